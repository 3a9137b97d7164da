#include "core/model/model.hpp"

#include <atomic>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace velto::model {

BlockId next_block_id() {
    static std::atomic<BlockId> counter{1};
    return counter.fetch_add(1, std::memory_order_seq_cst);
}

Block Block::paragraph(std::string_view text) {
    Block block;
    block.text = RichText::plain(text);
    block.id = next_block_id();
    return block;
}

Block Block::of_kind(BlockKind kind) {
    Block block;
    block.kind = std::move(kind);
    block.id = next_block_id();
    return block;
}

void Block::renew_ids() {
    id = next_block_id();
    for (Block& child : children) child.renew_ids();
    if (auto* table = std::get_if<Table>(&kind)) {
        for (auto& row : table->rows)
            for (auto& cell : row)
                for (Block& block : cell.blocks) block.renew_ids();
    }
}

Block Block::clone_with_fresh_ids() const {
    Block copy = *this;
    copy.renew_ids();
    return copy;
}

Block Block::with_children(BlockList list) const& {
    Block copy = *this;
    copy.children = std::move(list);
    return copy;
}

Block Block::with_children(BlockList list) && {
    children = std::move(list);
    return std::move(*this);
}

TableCell TableCell::create() {
    TableCell cell;
    cell.blocks.push_back(Block::paragraph(""));
    return cell;
}

Document Document::create() {
    Document doc;
    doc.blocks.push_back(Block::paragraph(""));
    return doc;
}

std::string Document::plain_text() const {
    std::string out;
    walk_blocks(blocks, [&](const Block& block) {
        if (block.text.text.empty()) return;
        if (!out.empty()) out += '\n';
        out += block.text.plain_text();
    });
    return out;
}

namespace {

// A contribution joins the last segment unless that one is a mention.
void add_plain(std::vector<TextSegment>& segments, std::string_view piece) {
    if (segments.empty() || segments.back().target) segments.push_back(TextSegment{});
    segments.back().text.append(piece);
}

std::vector<TextSegment> block_segments(const RichText& text) {
    std::vector<TextSegment> segments;
    std::size_t at = 0;
    std::string_view all(text.text);
    for (const StyleRun& run : text.runs) {
        std::string_view piece = piece_of(all, at, run.len);
        at += run.len;
        const InlineObject* object = run.style.object ? &*run.style.object : nullptr;
        if (object) {
            if (const auto* mention = std::get_if<DocMention>(&object->value)) {
                segments.push_back(TextSegment{mention->label, mention->doc_id});
                continue;
            }
            if (const auto* formula = std::get_if<InlineFormula>(&object->value)) {
                add_plain(segments, formula->latex);
                continue;
            }
        }
        std::string flat;
        flat.reserve(piece.size());
        for (std::size_t pos = 0; pos < piece.size();) {
            if (piece.substr(pos).starts_with(OBJECT_CHAR)) {
                flat += ' ';
                pos += OBJECT_CHAR.size();
            } else {
                flat += piece[pos] == '\n' ? ' ' : piece[pos];
                ++pos;
            }
        }
        add_plain(segments, flat);
    }
    return segments;
}

}  // namespace

std::vector<MentionRef> Document::mentions() const {
    std::vector<MentionRef> out;
    std::uint64_t counter = 0;
    walk_blocks(blocks, [&](const Block& block) {
        std::uint64_t ordinal = counter++;
        if (!has_object_char(block.text.text)) return;
        std::optional<std::vector<TextSegment>> segments;
        std::size_t first_of_block = out.size();
        for (const StyleRun& run : block.text.runs) {
            if (!run.style.object) continue;
            const auto* mention = std::get_if<DocMention>(&run.style.object->value);
            if (!mention) continue;
            bool seen = false;
            for (std::size_t i = first_of_block; i < out.size(); ++i) seen = seen || out[i].doc_id == mention->doc_id;
            if (seen) continue;
            if (!segments) segments = block_segments(block.text);
            out.push_back(MentionRef{mention->doc_id, *segments, ordinal});
        }
    });
    return out;
}

std::vector<Reminder> Document::reminders() const {
    std::vector<Reminder> out;
    walk_blocks(blocks, [&](const Block& block) {
        for (const StyleRun& run : block.text.runs) {
            if (!run.style.object) continue;
            if (const auto* reminder = std::get_if<Reminder>(&run.style.object->value)) out.push_back(*reminder);
        }
    });
    return out;
}

std::unordered_map<BlockId, const Block*> Document::blocks_by_id() const {
    std::unordered_map<BlockId, const Block*> out;
    walk_blocks(blocks, [&](const Block& block) { out.emplace(block.id, &block); });
    return out;
}

namespace {

bool folds_differ(const Block& block, const std::unordered_map<BlockId, bool>& folds) {
    if (auto it = folds.find(block.id); it != folds.end() && it->second != block.folded) return true;
    for (const Block& child : block.children)
        if (folds_differ(child, folds)) return true;
    return false;
}

// Touches only the blocks whose flag changes, so a restored snapshot keeps
// sharing the rest of its tree.
void apply_folds(BlockList& blocks, const std::unordered_map<BlockId, bool>& folds) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (!folds_differ(std::as_const(blocks)[i], folds)) continue;
        Block& block = blocks[i];
        if (auto it = folds.find(block.id); it != folds.end()) block.folded = it->second;
        apply_folds(block.children, folds);
    }
}

}  // namespace

void Document::carry_view_state(const Document& current, Document& restored) {
    restored.icon = current.icon;
    std::unordered_map<BlockId, bool> folds;
    walk_blocks(current.blocks, [&](const Block& block) { record_fold_state(block, folds); });
    apply_folds(restored.blocks, folds);
}

std::string display_title(std::string_view title) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(title.data());
    const auto length = static_cast<std::int32_t>(title.size());
    auto is_space_at = [&](std::int32_t& i, bool forward) {
        UChar32 c;
        std::int32_t at = i;
        if (forward) {
            U8_NEXT(bytes, at, length, c);
        } else {
            U8_PREV(bytes, 0, at, c);
        }
        if (c < 0 || !u_isUWhiteSpace(c)) return false;
        i = at;
        return true;
    };
    std::int32_t start = 0;
    while (start < length && is_space_at(start, true)) {}
    std::int32_t end = length;
    while (end > start && is_space_at(end, false)) {}
    if (start >= end) return "未命名文档";
    return std::string(title.substr(start, end - start));
}

void estimate_size(const Block& block, std::uint64_t& total) {
    total += 232 + block.text.text.size() + 200 * block.text.runs.size();
    if (const auto* raw = std::get_if<kinds::Raw>(&block.kind)) total += raw->xml.size();
}

void record_fold_state(const Block& block, std::unordered_map<BlockId, bool>& folds) { folds[block.id] = block.folded; }

void collect_asset_paths(const Block& block, std::vector<std::string>& paths) {
    if (const auto* image = std::get_if<ImageBlock>(&block.kind)) paths.push_back(image->source.value);
    if (const auto* file = std::get_if<FileCard>(&block.kind); file && file->source.kind == "path")
        paths.push_back(file->source.value);
    for (const StyleRun& run : block.text.runs) {
        if (!run.style.object) continue;
        const auto* file = std::get_if<FileCard>(&run.style.object->value);
        if (file && file->source.kind == "path") paths.push_back(file->source.value);
    }
}

CountdownBlock new_countdown() { return CountdownBlock{}; }

InlineButton button_object(ButtonAction action) {
    InlineButton button;
    switch (action) {
    case ButtonAction::OpenLink: button.label = "打开超链接"; break;
    case ButtonAction::DuplicatePage: button.label = "创建副本"; break;
    case ButtonAction::FollowPage: button.label = "关注文档更新"; break;
    }
    button.action = action;
    return button;
}

namespace {

bool is_empty_leaf(const Block& block) { return block.children.empty(); }

void tidy_grid(Block& grid) {
    bool any_empty = false;
    for (const Block& child : grid.children) any_empty = any_empty || is_empty_leaf(child);
    if (!any_empty) return;
    double total = 0;
    double removed = 0;
    for (const Block& child : grid.children) {
        if (const auto* column = std::get_if<kinds::Column>(&child.kind)) {
            total += column->width_ratio;
            if (is_empty_leaf(child)) removed += column->width_ratio;
        }
    }
    erase_if(grid.children, is_empty_leaf);
    double left = total - removed;
    if (left > 0 && !grid.children.empty()) {
        for (Block& child : grid.children) {
            if (auto* column = std::get_if<kinds::Column>(&child.kind))
                column->width_ratio = static_cast<float>(column->width_ratio / left);
        }
    }
}

// Whether tidying would change anything in the block or below it. Tidying
// reads through this first: a mutable access copies a block that an undo
// snapshot shares, so touching every block would copy the whole tree.
bool needs_tidy(const Block& block) {
    switch (block.tag()) {
    case BlockTag::Quote:
    case BlockTag::Callout:
        if (block.children.empty()) return true;
        break;
    case BlockTag::Grid:
        if (block.children.size() < 2) return true;
        for (const Block& child : block.children)
            if (is_empty_leaf(child)) return true;
        break;
    case BlockTag::Table:
        for (const auto& row : std::get<Table>(block.kind).rows) {
            for (const auto& cell : row) {
                if (cell.blocks.empty() && cell.colspan != 0) return true;
                for (const Block& inner : cell.blocks)
                    if (needs_tidy(inner)) return true;
            }
        }
        break;
    default: break;
    }
    for (const Block& child : block.children)
        if (needs_tidy(child)) return true;
    return false;
}

}  // namespace

void tidy_blocks(BlockList& blocks) {
    const BlockList& view = blocks;
    for (std::size_t i = 0; i < view.size(); ++i) {
        if (!needs_tidy(view[i])) continue;
        Block& block = blocks[i];
        tidy_blocks(block.children);
        if (auto* table = std::get_if<Table>(&block.kind)) {
            for (auto& row : table->rows) {
                for (auto& cell : row) {
                    tidy_blocks(cell.blocks);
                    if (cell.blocks.empty() && cell.colspan != 0) cell.blocks.push_back(Block::paragraph(""));
                }
            }
        } else if (block.tag() == BlockTag::Grid) {
            tidy_grid(block);
        }
    }
    erase_if(blocks, [](const Block& block) {
        return (block.tag() == BlockTag::Quote || block.tag() == BlockTag::Callout) && block.children.empty();
    });
    for (std::size_t i = 0; i < blocks.size();) {
        if (view[i].tag() != BlockTag::Grid || view[i].children.size() >= 2) {
            ++i;
            continue;
        }
        BlockList lifted;
        if (!blocks[i].children.empty()) lifted = std::move(blocks[i].children.front().children);
        blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
        std::size_t count = lifted.size();
        blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(i), std::make_move_iterator(lifted.begin()),
                      std::make_move_iterator(lifted.end()));
        i += count;
    }
}

}  // namespace velto::model

namespace velto::model {

BlockList::BlockList(std::initializer_list<Block> blocks) { insert(cend(), blocks.begin(), blocks.end()); }

BlockList::BlockList(std::vector<Block> blocks) {
    nodes_.reserve(blocks.size());
    for (Block& block : blocks) nodes_.push_back(std::make_shared<Block>(std::move(block)));
}

void BlockList::push_back(const Block& block) { nodes_.push_back(std::make_shared<Block>(block)); }

void BlockList::push_back(Block&& block) { nodes_.push_back(std::make_shared<Block>(std::move(block))); }

BlockList::iterator BlockList::insert(const_iterator pos, const Block& block) {
    auto at = index_of(pos);
    nodes_.insert(nodes_.begin() + at, std::make_shared<Block>(block));
    return iterator(nodes_.data() + at);
}

BlockList::iterator BlockList::insert(const_iterator pos, Block&& block) {
    auto at = index_of(pos);
    nodes_.insert(nodes_.begin() + at, std::make_shared<Block>(std::move(block)));
    return iterator(nodes_.data() + at);
}

BlockList::iterator BlockList::insert(const_iterator pos, std::initializer_list<Block> blocks) {
    return insert(pos, blocks.begin(), blocks.end());
}

BlockList::iterator BlockList::insert_list(const_iterator pos, const BlockList& blocks) {
    auto at = index_of(pos);
    nodes_.insert(nodes_.begin() + at, blocks.nodes_.begin(), blocks.nodes_.end());
    return iterator(nodes_.data() + at);
}

BlockList::iterator BlockList::erase(const_iterator pos) {
    auto at = index_of(pos);
    nodes_.erase(nodes_.begin() + at);
    return iterator(nodes_.data() + at);
}

BlockList::iterator BlockList::erase(const_iterator first, const_iterator last) {
    auto at = index_of(first);
    nodes_.erase(nodes_.begin() + at, nodes_.begin() + index_of(last));
    return iterator(nodes_.data() + at);
}

std::vector<Block> BlockList::to_vector() const {
    std::vector<Block> out;
    out.reserve(nodes_.size());
    for (const Node& node : nodes_) out.push_back(*node);
    return out;
}

bool BlockList::operator==(const BlockList& other) const {
    if (nodes_.size() != other.nodes_.size()) return false;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (nodes_[i] != other.nodes_[i] && !(*nodes_[i] == *other.nodes_[i])) return false;
    }
    return true;
}

}  // namespace velto::model
