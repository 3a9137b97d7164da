/*
 * Implements the block tree of a document: ids, copies, extracted text and mentions, fold states,
 * tidying, size estimates, and BlockList, the copy-on-write list that holds the blocks. A filled
 * list keeps either a lone node in one_ or a root of shared chunks with running ends. Snapshots
 * share these pieces, so reads go through const access, and edits unshare the root and the chunk
 * they touch and call forget on that chunk. Sharing also governs the caches: what is computed
 * about a chunk is stored while another holder keeps it from changing.
 */
#include "core/model/model.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <memory>
#include <stdexcept>
#include <unordered_set>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/model/kind_facts.hpp"

namespace velto::model {

bool BlockKind::is_text() const { return is_text_kind(tag()); }

// Ids start at 1, which leaves 0 free: BlockList::Chunk::may_hold reads a highest id of 0 as not
// set yet. The atomic counter lets several threads make blocks without handing out an id twice.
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

// Blocks inside table cells hang from the kind and not from children, so they need a walk of their
// own; without it the cells of a copied table would keep the ids of the original.
void Block::renew_ids() {
    id = next_block_id();
    for (Block& child : children) child.renew_ids();
    if (auto* table = model::get_if<Table>(&kind)) {
        for (auto& row : table->rows)
            for (auto& cell : row)
                for (Block& block : cell.blocks) block.renew_ids();
    }
}

// Needed when a copy is to live beside its original: carry_view_state and the fold maps look
// blocks up by id and count on ids being unique in a document. The original keeps its ids, as just
// the copy is renumbered.
Block Block::clone_with_fresh_ids() const {
    Block copy = *this;
    copy.renew_ids();
    return copy;
}

// Both overloads keep the block's id and replace just its children. This one leaves the source as
// it was; the one below reuses a temporary's storage.
Block Block::with_children(BlockList list) const& {
    Block copy = *this;
    copy.children = std::move(list);
    return copy;
}

Block Block::with_children(BlockList list) && {
    children = std::move(list);
    return std::move(*this);
}

// A new cell holds one empty paragraph, the same filler that tidy_blocks puts into a cell that has
// lost its blocks.
TableCell TableCell::create() {
    TableCell cell;
    cell.blocks.push_back(Block::paragraph(""));
    return cell;
}

// Makes the cells this row's own before handing them out, and clears what was remembered about
// them, since the caller may change anything through the reference. Don't hold that reference
// across a copy of the row: the copy may share the same cells, and a late write would reach both.
TableRow::Cells& TableRow::cells_mut() {
    if (!cells_) cells_ = std::make_shared<Shared>();
    Shared& own = detail::own(cells_);
    own.estimate.store(BlockList::UNKNOWN, std::memory_order_relaxed);
    own.tallest.store(0, std::memory_order_relaxed);
    return own.cells;
}

namespace {

// `compute()`, remembered in `slot` while `frozen` (no edit can reach what
// it is about): found there again, or noted there.
template <class T, class Compute>
T remembered(std::atomic<T>& slot, T unknown, bool frozen, Compute compute) {
    // While an edit is still possible the slot is neither read nor written, so a value noted
    // earlier cannot be taken for the present one. Relaxed order is enough: the slot holds the
    // complete value, and threads that race here compute the same one.
    if (frozen)
        if (const T known = slot.load(std::memory_order_relaxed); known != unknown) return known;
    const T value = compute();
    if (frozen) slot.store(value, std::memory_order_relaxed);
    return value;
}

}  // namespace

// The maximum starts at 1, so a computed result cannot be mistaken for the 0 that marks an unknown
// one. Cells with a colspan of 0 don't count: rowspans of 1 and 3 beside a 5 whose colspan is 0
// give 3.
std::uint32_t TableRow::tallest_span() const {
    if (!cells_) return 1;
    return remembered(cells_->tallest, 0u, cells_.use_count() > 1, [&] {
        std::uint32_t tallest = 1;
        for (const TableCell& cell : cells_->cells)
            if (cell.colspan != 0) tallest = std::max(tallest, cell.rowspan);
        return tallest;
    });
}

// frozen tells that something above the row is shared. The row's own count can be 1 while a shared
// block higher up already keeps edits away, so both are considered, and the result is passed on to
// the cells' lists.
std::uint64_t TableRow::estimate(bool frozen) const {
    if (!cells_) return 0;
    frozen = frozen || cells_.use_count() > 1;
    return remembered(cells_->estimate, BlockList::UNKNOWN, frozen, [&] {
        std::uint64_t total = 0;
        for (const TableCell& cell : cells_->cells) total += cell.blocks.estimate(frozen);
        return total;
    });
}

// Returns one static vector, so a row that has allocated no cells can still give out a reference
// that stays valid.
const TableRow::Cells& TableRow::empty_cells() {
    static const Cells none;
    return none;
}

Document Document::create() {
    Document doc;
    doc.blocks.push_back(Block::paragraph(""));
    return doc;
}

// Blocks without text are skipped before the separator is written, so the texts "a", "" and "b"
// give "a\nb" with no blank line between.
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

// Turns a block's text into plain pieces and mentions by walking the runs, whose lengths place
// them in the text. A mention becomes a segment of its own with a target, a formula gives its
// source, and the rest is flattened: "see ", a mention and "!" make three segments, while "see ",
// a formula and "!" make one.
std::vector<TextSegment> block_segments(const RichText& text) {
    std::vector<TextSegment> segments;
    std::size_t at = 0;
    std::string_view all(text.text);
    for (const StyleRun& run : text.runs) {
        std::string_view piece = piece_of(all, at, run.len);
        // Moved on before the object cases, whose continue would otherwise leave the following
        // runs at the wrong offset.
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
            // An object without a case above leaves a single space in place of its placeholder,
            // however many bytes that takes. A newline becomes a space too, so a segment from here
            // stays on one line.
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

// Gives one entry per mentioned document and block, in walk order. If the fifth block visited
// mentions A, B and again A, two entries result, both with ordinal 4 and the same segments; a
// later block that mentions A adds another.
std::vector<MentionRef> Document::mentions() const {
    std::vector<MentionRef> out;
    std::uint64_t counter = 0;
    walk_blocks(blocks, [&](const Block& block) {
        // Counted before the early return, so the ordinal is the block's place among all the
        // visited blocks and not among those with mentions.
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
            // Built at the first mention found and reused for the block's others; a block that
            // holds some other kind of object never pays for it.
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

// The pointers lead into this document and last only until it is edited, as a mutable access may
// replace a shared block by a copy. If an id occurs twice, the block met first is kept.
std::unordered_map<BlockId, const Block*> Document::blocks_by_id() const {
    std::unordered_map<BlockId, const Block*> out;
    walk_blocks(blocks, [&](const Block& block) { out.emplace(block.id, &block); });
    return out;
}

namespace {

// Reads through const access, so asking copies nothing. An id missing from the map counts as no
// difference: a block without a recorded state keeps its own flag.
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
        // as_const picks the reading access; the mutable one below would copy a shared block even
        // if none of its flags changed. A parent is still opened when only a descendant differs,
        // because the path down to it has to be writable.
        if (!folds_differ(std::as_const(blocks)[i], folds)) continue;
        Block& block = blocks[i];
        if (auto it = folds.find(block.id); it != folds.end()) block.folded = it->second;
        apply_folds(block.children, folds);
    }
}

}  // namespace

namespace {

void record_subtree(const Block& block, std::unordered_map<BlockId, bool>& folds) {
    walk_subtree(block, [&](const Block& inner) { record_fold_state(inner, folds); });
}

}  // namespace

// Chunks and blocks that both documents share hold the same fold states, and
// ids are unique in a document, so only the blocks each side holds alone are
// compared: an undo costs what the step changed, not the whole document.
void Document::carry_view_state(const Document& current, Document& restored) {
    // Copies the fold flags of the current document into a restored snapshot. With the very same
    // blocks in both there is nothing to carry.
    if (restored.blocks.empty() || current.blocks.shares_all(restored.blocks)) return;
    const auto mine = current.blocks.node_runs();
    const auto theirs = restored.blocks.node_runs();
    using RunSet = std::unordered_set<const void*>;
    using NodeSet = std::unordered_set<const Block*>;
    RunSet mine_runs, their_runs;
    for (const auto& [key, nodes] : mine) mine_runs.insert(key);
    for (const auto& [key, nodes] : theirs) their_runs.insert(key);
    // An edited chunk is a copy that still points at most of the same blocks, so chunks alone are
    // too coarse. If a chunk a, b, c became a, x, c, its key differs on both sides, but only b and
    // x are held by one side alone.
    NodeSet mine_nodes, their_nodes;
    for (const auto& [key, nodes] : mine)
        if (!their_runs.contains(key))
            for (const auto& node : nodes) mine_nodes.insert(node.get());
    for (const auto& [key, nodes] : theirs)
        if (!mine_runs.contains(key))
            for (const auto& node : nodes) their_nodes.insert(node.get());

    // Flags come from the current side, and just from blocks the restored side does not hold, with
    // everything below them.
    std::unordered_map<BlockId, bool> folds;
    for (const auto& [key, nodes] : mine) {
        if (their_runs.contains(key)) continue;
        for (const auto& node : nodes)
            if (!their_nodes.contains(node.get())) record_subtree(*node, folds);
    }
    // The positions are collected before anything is written: theirs holds spans into the restored
    // list, which a mutable access may change. Setting flags moves no block, so the positions stay
    // right during the writing loop.
    std::vector<std::size_t> alone;
    std::size_t base = 0;
    for (const auto& [key, nodes] : theirs) {
        if (!mine_runs.contains(key)) {
            for (std::size_t i = 0; i < nodes.size(); ++i)
                if (!mine_nodes.contains(nodes[i].get())) alone.push_back(base + i);
        }
        // Shared chunks count here as well, since the positions are those of the whole list.
        base += nodes.size();
    }
    BlockList& blocks = restored.blocks;
    for (std::size_t i : alone) {
        if (!folds_differ(std::as_const(blocks)[i], folds)) continue;
        Block& block = blocks[i];
        if (auto it = folds.find(block.id); it != folds.end()) block.folded = it->second;
        apply_folds(block.children, folds);
    }
}

// Trims Unicode white space at both ends and leaves the inside alone: two spaces, "a b" and one
// more space give start 2, end 5 and so "a b". A title with nothing left gets the fixed fallback.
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
        // ICU gives a negative value for malformed UTF-8, which ends the trimming there. i moves
        // only past white space, so a character that is not trimmed stays whole.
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

// Adds the block's own share to total and leaves children and table cells to BlockList::estimate.
// Ten bytes of text in two runs add 232 + 10 + 400 = 642.
void estimate_size(const Block& block, std::uint64_t& total) {
    total += 232 + block.text.text.size() + 200 * block.text.runs.size();
    if (const auto* raw = model::get_if<kinds::Raw>(&block.kind)) total += raw->xml.size();
}

std::uint64_t BlockList::estimate(const Block& block, bool frozen) {
    std::uint64_t total = 0;
    estimate_size(block, total);
    total += block.children.estimate(frozen);
    if (const auto* table = model::get_if<Table>(&block.kind))
        for (const TableRow& row : table->rows) total += row.estimate(frozen);
    return total;
}

// A sum is remembered only for a chunk that no edit can reach: one shared with
// another list, directly or through a shared root or block above it.
std::uint64_t BlockList::estimate(bool frozen) const {
    // A lone block has no chunk to note a sum in, so it is counted again each time; sums inside
    // its children may still be found.
    if (one_) return estimate(*one_, frozen || one_.use_count() > 1);
    if (!root_) return 0;
    frozen = frozen || root_.use_count() > 1;
    std::uint64_t total = 0;
    for (const auto& chunk : root_->chunks) {
        // A stored sum is used even if the chunk is no longer shared: the edits below call forget
        // on a chunk before they change it.
        std::uint64_t known = chunk->estimate.load(std::memory_order_relaxed);
        if (known != UNKNOWN) {
            total += known;
            continue;
        }
        // A shared root fixes the chunks under it, a shared chunk its blocks, and a shared block
        // what it holds. The flag is passed down so that lists deep inside can note their sums
        // although their own counts are 1.
        const bool fixed = frozen || chunk.use_count() > 1;
        std::uint64_t sum = 0;
        for (const Node& node : chunk->nodes) sum += estimate(*node, fixed || node.use_count() > 1);
        if (fixed) chunk->estimate.store(sum, std::memory_order_relaxed);
        total += sum;
    }
    return total;
}

std::uint64_t estimated_size(const BlockList& blocks) { return blocks.estimate(false); }

void record_fold_state(const Block& block, std::unordered_map<BlockId, bool>& folds) { folds[block.id] = block.folded; }

// Appends what this one block refers to, without its children and without dropping duplicates. A
// file card can be the block itself or an object inside its text, hence the two lookups.
void collect_asset_paths(const Block& block, std::vector<std::string>& paths) {
    if (const auto* image = model::get_if<ImageBlock>(&block.kind)) paths.push_back(image->source.value);
    if (const auto* file = model::get_if<FileCard>(&block.kind); file && file->source.kind == "path")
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
    // A grid without empty columns keeps its ratios exactly, whatever they add up to.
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
    // A sum of 0 would make the division below meaningless, so such ratios stay as they are.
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
    // Has to recognise whatever tidy_blocks would change. A rule added there but not here would
    // have no effect, and the chunk could even be remembered as tidy.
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
        for (const auto& row : model::get<Table>(block.kind).rows) {
            for (const auto& cell : row) {
                // A cell with a colspan of 0 may be empty; the same condition guards the filler in
                // tidy_blocks.
                if (cell.blocks.empty() && cell.colspan != 0) return true;
                for (const Block& inner : cell.blocks)
                    if (needs_tidy(inner)) return true;
            }
        }
        break;
    case BlockTag::Paragraph:
    case BlockTag::Heading:
    case BlockTag::Bulleted:
    case BlockTag::Numbered:
    case BlockTag::Todo:
    case BlockTag::Code:
    case BlockTag::Divider:
    case BlockTag::Image:
    case BlockTag::Column:
    case BlockTag::SubPageList:
    case BlockTag::Countdown:
    case BlockTag::File:
    case BlockTag::Raw: break;
    }
    for (const Block& child : block.children)
        if (needs_tidy(child)) return true;
    return false;
}

}  // namespace

// Chunks found tidy while shared are remembered as such, so that tidying after
// an edit reads the chunks the edit touched and not the whole list.
void tidy_blocks(BlockList& blocks) {
    // A const view for the checks further down, because indexing the mutable list may copy shared
    // chunks and blocks.
    const BlockList& view = blocks;
    std::vector<std::size_t> untidy;
    if (blocks.one_) {
        if (needs_tidy(*blocks.one_)) untidy.push_back(0);
    } else if (blocks.root_) {
        const bool frozen = blocks.root_.use_count() > 1;
        std::size_t base = 0;
        for (const auto& chunk : blocks.root_->chunks) {
            // A chunk marked tidy is passed over, yet its size still goes into base, or the
            // positions of later chunks would be off.
            if (!chunk->tidy.load(std::memory_order_relaxed)) {
                bool clean = true;
                for (std::size_t i = 0; i < chunk->nodes.size(); ++i) {
                    if (!needs_tidy(*chunk->nodes[i])) continue;
                    untidy.push_back(base + i);
                    clean = false;
                }
                if (clean && (frozen || chunk.use_count() > 1)) chunk->tidy.store(true, std::memory_order_relaxed);
            }
            base += chunk->nodes.size();
        }
    }
    // Nothing untidy: no empty container to drop and no grid to dissolve either.
    if (untidy.empty()) return;
    // Nothing is removed from this list before the loop ends, so the collected positions stay
    // valid.
    for (std::size_t i : untidy) {
        Block& block = blocks[i];
        // Children go first, since cleaning them can empty their parent: a quote that holds only
        // an empty callout loses it here, and the erase_if below then drops the quote.
        tidy_blocks(block.children);
        if (auto* table = model::get_if<Table>(&block.kind)) {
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
    // A grid with fewer than two columns is replaced by the blocks of its remaining column, if it
    // has one. With such a grid at 3 and two blocks in its column, these land at 3 and 4 and the
    // scan goes on at 5; they were tidied as part of the grid.
    for (std::size_t i = 0; i < blocks.size();) {
        if (view[i].tag() != BlockTag::Grid || view[i].children.size() >= 2) {
            ++i;
            continue;
        }
        BlockList lifted;
        // Taken out before the erase, which would destroy the column together with the grid.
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

// Each block moves into a node of its own, so that lists can later share it singly.
BlockList::BlockList(std::vector<Block> blocks) {
    std::vector<Node> nodes;
    nodes.reserve(blocks.size());
    for (Block& block : blocks) nodes.push_back(std::make_shared<Block>(std::move(block)));
    insert_nodes(0, std::move(nodes));
}

const Block& BlockList::at(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("BlockList::at");
    return (*this)[i];
}

Block& BlockList::at(std::size_t i) {
    if (i >= size()) throw std::out_of_range("BlockList::at");
    return (*this)[i];
}

// Gives the nodes of the chunk around index i and the range [lo, hi) they cover, so that a caller
// can step inside the chunk without locating each block again. For i = 120 at offset 20 in a chunk
// of 50, lo is 100 and hi is 150. The pointer is good only until the list changes.
void BlockList::chunk_of(std::ptrdiff_t i, const Node*& base, std::ptrdiff_t& lo, std::ptrdiff_t& hi) const {
    if (one_) {
        base = &one_;
        lo = 0;
        hi = 1;
        return;
    }
    auto [k, offset] = locate(static_cast<std::size_t>(i));
    const Chunk& chunk = *root_->chunks[k];
    base = chunk.nodes.data();
    lo = i - static_cast<std::ptrdiff_t>(offset);
    hi = lo + static_cast<std::ptrdiff_t>(chunk.nodes.size());
}

// Unshares from the top down, because the chunk slot that is replaced must belong to this list's
// own root. The node given back may still be shared with a snapshot: before writing to the block,
// the caller has to make that its own too.
BlockList::Node& BlockList::mutable_node(std::size_t i) {
    if (one_) return one_;
    Root& root = unshare(root_);
    auto [k, offset] = locate(i);
    Chunk& chunk = unshare(root.chunks[k]);
    chunk.forget();
    return chunk.nodes[offset];
}

// The ends before chunk `from` are kept.
void BlockList::renumber(Root& root, std::size_t from) {
    // ends[k] is the index just past chunk k, so sizes 3, 4 and 2 give 3, 7 and 9. It must be run
    // after any change to a chunk's size, from the first chunk affected or an earlier one.
    root.ends.resize(root.chunks.size());
    // An erase may have removed the chunk that from names, so it is held to the chunks there are.
    from = std::min(from, root.chunks.size());
    std::size_t total = from == 0 ? 0 : root.ends[from - 1];
    for (std::size_t k = from; k < root.chunks.size(); ++k) {
        total += root.chunks[k]->nodes.size();
        root.ends[k] = total;
    }
}

// Replaces the content and picks the form by count: nothing, a lone node, one chunk, or full
// chunks with the rest in the last one. The nodes come by value, so they keep their blocks alive
// when clear drops the old content.
void BlockList::rebuild(std::vector<Node> nodes) {
    clear();
    if (nodes.empty()) return;
    if (nodes.size() == 1) {
        one_ = std::move(nodes.front());
        return;
    }
    auto root = std::make_shared<Root>();
    if (nodes.size() <= CHUNK) {
        // One chunk takes the vector as it is: short lists are built by the
        // hundred thousand.
        root->chunks.push_back(std::make_shared<Chunk>(std::move(nodes)));
    } else {
        root->chunks.reserve((nodes.size() + CHUNK - 1) / CHUNK);
        for (std::size_t at = 0; at < nodes.size(); at += CHUNK) {
            std::size_t end = std::min(nodes.size(), at + CHUNK);
            root->chunks.push_back(std::make_shared<Chunk>(
                std::vector<Node>(std::make_move_iterator(nodes.begin() + static_cast<std::ptrdiff_t>(at)),
                                  std::make_move_iterator(nodes.begin() + static_cast<std::ptrdiff_t>(end)))));
        }
    }
    renumber(*root);
    root_ = std::move(root);
}

// Gives a root that may be edited, turning a lone node into a chunk of one first. Moving out of
// one_ leaves it null, so the two forms are not set together. The list must not be empty, which
// insert_nodes sees to before it calls.
BlockList::Root& BlockList::rooted() {
    if (one_) {
        std::vector<Node> nodes;
        nodes.push_back(std::move(one_));
        auto root = std::make_shared<Root>();
        root->chunks.push_back(std::make_shared<Chunk>(std::move(nodes)));
        renumber(*root);
        root_ = std::move(root);
    }
    return unshare(root_);
}

// Lists the stretches of nodes in order, each under a key for identity: equal keys mean the same
// blocks. The spans point into this list, even at its member one_, so they don't survive an edit
// or the list itself.
std::vector<std::pair<const void*, std::span<const BlockList::Node>>> BlockList::node_runs() const {
    std::vector<std::pair<const void*, std::span<const Node>>> runs;
    if (one_) {
        runs.emplace_back(one_.get(), std::span<const Node>(&one_, 1));
    } else if (root_) {
        runs.reserve(root_->chunks.size());
        for (const auto& chunk : root_->chunks) runs.emplace_back(chunk.get(), std::span<const Node>(chunk->nodes));
    }
    return runs;
}

void BlockList::insert_nodes(std::size_t at, std::vector<Node> nodes) {
    if (nodes.empty()) return;
    if (empty()) {
        rebuild(std::move(nodes));
        return;
    }
    Root& root = rooted();
    std::size_t k = 0, offset = 0;
    // locate finds existing blocks only, so a position at or past the end becomes the end of the
    // last chunk.
    if (at >= size()) {
        k = root.chunks.size() - 1;
        offset = root.chunks[k]->nodes.size();
    } else {
        std::tie(k, offset) = locate(at);
    }
    Chunk& chunk = unshare(root.chunks[k]);
    chunk.forget();
    chunk.nodes.insert(chunk.nodes.begin() + static_cast<std::ptrdiff_t>(offset),
                       std::make_move_iterator(nodes.begin()), std::make_move_iterator(nodes.end()));
    if (chunk.nodes.size() > CHUNK_MAX) {
        // Cut the grown chunk into chunks of the usual size.
        std::vector<Node> all = std::move(chunk.nodes);
        std::vector<std::shared_ptr<Chunk>> pieces;
        for (std::size_t from = 0; from < all.size(); from += CHUNK) {
            std::size_t end = std::min(all.size(), from + CHUNK);
            pieces.push_back(std::make_shared<Chunk>(
                std::vector<Node>(std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(from)),
                                  std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(end)))));
        }
        // The nodes were moved out above because this erase ends the life of chunk, a reference
        // into the list's chunks.
        root.chunks.erase(root.chunks.begin() + static_cast<std::ptrdiff_t>(k));
        root.chunks.insert(root.chunks.begin() + static_cast<std::ptrdiff_t>(k), pieces.begin(), pieces.end());
    }
    // Chunks before k kept their sizes, so their ends still hold.
    renumber(root, k);
}

// Removes the blocks in [first, last); a last beyond the end is allowed. After the special cases
// first must name an existing block, since locate looks it up.
void BlockList::erase_range(std::size_t first, std::size_t last) {
    if (first >= last) return;
    if (first == 0 && last >= size()) {
        clear();
        return;
    }
    // Removing the lone block was handled just above, so what arrives here lies wholly past it.
    if (one_) return;
    Root& root = unshare(root_);
    auto [k, offset] = locate(first);
    std::size_t left = last - first;
    std::size_t touched = k;
    // With sizes 4, 4, 4 and the range [2, 9), the first chunk loses two blocks, the second goes
    // as a whole without being copied, and the third loses one, which leaves 2 and 3. k moves on
    // only past a chunk that stays, because an erased one is replaced by its successor.
    while (left > 0 && k < root.chunks.size()) {
        std::size_t in_chunk = root.chunks[k]->nodes.size();
        std::size_t count = std::min(left, in_chunk - offset);
        if (offset == 0 && count == in_chunk) {
            root.chunks.erase(root.chunks.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            Chunk& chunk = unshare(root.chunks[k]);
            chunk.forget();
            auto from = chunk.nodes.begin() + static_cast<std::ptrdiff_t>(offset);
            chunk.nodes.erase(from, from + static_cast<std::ptrdiff_t>(count));
            ++k;
        }
        left -= count;
        offset = 0;
    }
    // Small neighbours at the cut join, so that the chunks stay few.
    std::size_t lo = touched == 0 ? 0 : touched - 1;
    for (std::size_t j = lo; j + 1 < root.chunks.size() && j <= touched + 1;) {
        if (root.chunks[j]->nodes.size() + root.chunks[j + 1]->nodes.size() > CHUNK) {
            ++j;
            continue;
        }
        Chunk& joined = unshare(root.chunks[j]);
        joined.forget();
        // The neighbour may still belong to a snapshot, so its nodes are copied and not moved. j
        // stays where it is afterwards, so the joined chunk can take in the next one too if both
        // still fit.
        const auto& next = root.chunks[j + 1]->nodes;
        joined.nodes.insert(joined.nodes.end(), next.begin(), next.end());
        root.chunks.erase(root.chunks.begin() + static_cast<std::ptrdiff_t>(j) + 1);
    }
    // Joining may have changed the chunk before the cut, so the numbering starts at lo and not at
    // the first chunk touched.
    renumber(root, lo);
}

// gone needs one flag per block, in list order. The kept nodes are shared rather than copied, and
// rebuild packs them into fresh chunks.
void BlockList::keep_only(const std::vector<bool>& gone) {
    std::vector<Node> kept;
    std::size_t i = 0;
    for (const auto& [key, nodes] : node_runs()) {
        for (const Node& node : nodes)
            if (!gone[i++]) kept.push_back(node);
    }
    rebuild(std::move(kept));
}

void BlockList::push_back(const Block& block) { emplace_back(block); }

void BlockList::push_back(Block&& block) { emplace_back(std::move(block)); }

// The block is copied before the list changes, so it may be one of this list's own. Go on with the
// returned iterator, which stands on the new block; pos may still refer to the old layout.
BlockList::iterator BlockList::insert(const_iterator pos, const Block& block) {
    std::vector<Node> one{std::make_shared<Block>(block)};
    insert_nodes(index_of(pos), std::move(one));
    return iterator(this, pos.index_);
}

BlockList::iterator BlockList::insert(const_iterator pos, Block&& block) {
    std::vector<Node> one;
    one.push_back(std::make_shared<Block>(std::move(block)));
    insert_nodes(index_of(pos), std::move(one));
    return iterator(this, pos.index_);
}

BlockList::iterator BlockList::insert(const_iterator pos, std::initializer_list<Block> blocks) {
    return insert(pos, blocks.begin(), blocks.end());
}

// Puts the same nodes into this list instead of copies, so both lists share the blocks and their
// ids until one of them is edited.
BlockList::iterator BlockList::insert_list(const_iterator pos, const BlockList& blocks) {
    if (blocks.empty()) return iterator(this, pos.index_);
    // Copied out first: the list may be this one.
    std::vector<Node> shared;
    shared.reserve(blocks.size());
    for (const auto& [key, nodes] : blocks.node_runs()) shared.insert(shared.end(), nodes.begin(), nodes.end());
    insert_nodes(index_of(pos), std::move(shared));
    return iterator(this, pos.index_);
}

// The returned iterator stands at the old position, which now holds the block that followed or is
// the end.
BlockList::iterator BlockList::erase(const_iterator pos) {
    erase_range(index_of(pos), index_of(pos) + 1);
    return iterator(this, pos.index_);
}

BlockList::iterator BlockList::erase(const_iterator first, const_iterator last) {
    erase_range(index_of(first), index_of(last));
    return iterator(this, first.index_);
}

std::vector<Block> BlockList::to_vector() const {
    std::vector<Block> out;
    out.reserve(size());
    for (const Block& block : *this) out.push_back(block);
    return out;
}

// The ids are gathered only while the chunk is shared (directly or through a
// shared root) and so cannot change; a chunk that an edit can reach is scanned.
bool BlockList::Chunk::may_hold(BlockId id, bool frozen, long uses) const {
    // The ends are stored after the list, so ends that are set belong to it.
    if (high.load(std::memory_order_acquire) != 0 &&
        (id < low.load(std::memory_order_relaxed) || id > high.load(std::memory_order_relaxed)))
        return false;
    const std::vector<BlockId>* known = ids.load(std::memory_order_acquire);
    if (!known) {
        // True means only that the chunk has to be searched. Ids gathered while an edit is
        // possible could go stale, so none are gathered here.
        if (!frozen && uses <= 1) return true;
        auto made = std::make_unique<std::vector<BlockId>>();
        for (const Node& node : nodes) walk_subtree(*node, [&](const Block& block) { made->push_back(block.id); });
        // Sorted for the binary search, and so that the first and last ids are the bounds tested
        // above.
        std::sort(made->begin(), made->end());
        const std::vector<BlockId>* expected = nullptr;
        // Several threads may gather the same ids at once. The first to store them hands its
        // vector to the chunk; the others drop theirs and read the stored one.
        if (ids.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
            known = made.release();
            if (!known->empty()) {
                low.store(known->front(), std::memory_order_relaxed);
                // high goes last and with release order, so a reader that finds it set also sees
                // the matching low.
                high.store(known->back(), std::memory_order_release);
            }
        } else {
            known = expected;
        }
    }
    return std::binary_search(known->begin(), known->end(), id);
}

// Gives the next range at or after from that is worth searching for the id, or {total, total} if
// none is left. With ends 3, 7, 9 and from 4, a hit in the second chunk gives {4, 7}; to go on
// searching, call again from 7. The ids cover whole subtrees, so the range may hold an ancestor of
// the block rather than the block itself.
std::pair<std::size_t, std::size_t> BlockList::id_run(BlockId id, std::size_t from) const {
    const std::size_t total = size();
    if (from >= total) return {total, total};
    if (one_) return {from, total};
    const auto& chunks = root_->chunks;
    // One chunk: the list above it has already narrowed the search.
    if (chunks.size() == 1) return {from, total};
    const bool frozen = root_.use_count() > 1;
    for (std::size_t k = locate(from).first; k < chunks.size(); ++k) {
        if (!chunks[k]->may_hold(id, frozen, chunks[k].use_count())) continue;
        const std::size_t start = k == 0 ? 0 : root_->ends[k - 1];
        return {std::max(from, start), root_->ends[k]};
    }
    return {total, total};
}

namespace {
std::uint64_t fold(std::uint64_t h, std::uint64_t v) {
    // The rotation makes the order count: folding a and then b generally gives another result than
    // b and then a, so a swap of blocks shows in the digest.
    h = std::rotl(h, 23) ^ v;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}
}  // namespace

// As the ids, a chunk's part is remembered only while the chunk is shared
// (directly or through a shared root) and so cannot change.
std::uint64_t BlockList::digest(BlockDigest digest) const {
    // Works chunk by chunk, each part starting from the chunk's size. The same blocks cut into
    // chunks differently can therefore give different digests: a different digest does not prove
    // different content.
    std::uint64_t h = fold(0x6C697374ull, size());
    // One block folds as a chunk of one would.
    if (one_) return fold(h, fold(1, digest(*one_)));
    if (!root_) return h;
    const bool frozen = root_.use_count() > 1;
    for (const auto& chunk : root_->chunks) {
        const Chunk::Digest* known = chunk->digest.load(std::memory_order_acquire);
        // A chunk stores the result of one digest function along with that function. A call with
        // another one computes its part anew and leaves the stored one in place.
        if (known && known->by == digest) {
            h = fold(h, known->value);
            continue;
        }
        std::uint64_t part = chunk->nodes.size();
        for (const Node& node : chunk->nodes) part = fold(part, digest(*node));
        if (!known && (frozen || chunk.use_count() > 1)) {
            auto made = std::make_unique<Chunk::Digest>(Chunk::Digest{digest, part});
            const Chunk::Digest* expected = nullptr;
            if (chunk->digest.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel,
                                                      std::memory_order_acquire))
                (void)made.release();
        }
        h = fold(h, part);
    }
    return h;
}

namespace {
// 255 stands for anything that is not a heading. It is above the real levels, so such a block is
// never taken for one that encloses another.
std::uint8_t own_heading_level(const Block& block) {
    const auto* heading = std::get_if<kinds::Heading>(&block.kind);
    return heading ? heading->level : 255;
}
}  // namespace

// As the ids, a chunk's headings are remembered only while the chunk is
// shared (directly or through a shared root) and so cannot change.
bool BlockList::under_folded_heading(std::size_t index, std::uint8_t level) const {
    // Walks back from index, stopping at each heading above the current level: a folded one
    // settles it, an open one lowers the level. For a folded level 1 heading, an open level 2
    // heading and a paragraph asked about with 255, the level drops to 2, and then the folded
    // heading answers true. At level 1 nothing can enclose the block.
    index = std::min(index, size());
    if (index == 0 || level <= 1) return false;
    // The first `count` blocks of a chunk, last first.
    auto look_back = [&level](const Chunk& chunk, std::size_t count) {
        for (std::size_t j = count; j-- > 0 && level > 1;) {
            const Block& block = *chunk.nodes[j];
            const std::uint8_t own = own_heading_level(block);
            if (own >= level) continue;
            if (block.folded) return true;
            level = own;
        }
        return false;
    };
    // index has been held to the size and is not 0, so the lone block is the one before it.
    if (one_) return own_heading_level(*one_) < level && one_->folded;
    const auto& chunks = root_->chunks;
    auto [k, offset] = locate(index - 1);
    if (look_back(*chunks[k], offset + 1)) return true;
    const bool frozen = root_.use_count() > 1;
    while (k-- > 0 && level > 1) {
        const auto& chunk = chunks[k];
        std::uint16_t known = chunk->headings.load(std::memory_order_relaxed);
        if (known == HEADINGS_UNKNOWN) {
            // Sums up the chunk in one number: the lowest heading level in the low byte, plus a
            // flag if some heading is folded. The folded one need not be the lowest, so the flag
            // alone decides nothing and look_back still has to check.
            std::uint8_t lowest = 255;
            bool folded = false;
            for (const Node& node : chunk->nodes) {
                const std::uint8_t own = own_heading_level(*node);
                lowest = std::min(lowest, own);
                folded = folded || (own != 255 && node->folded);
            }
            known = static_cast<std::uint16_t>(lowest | (folded ? HEADING_FOLDED : 0));
            if (frozen || chunk.use_count() > 1) chunk->headings.store(known, std::memory_order_relaxed);
        }
        const auto lowest = static_cast<std::uint8_t>(known & 0xFF);
        if (lowest >= level) continue;
        // With no folded heading the walk through it only lowers the level.
        if ((known & HEADING_FOLDED) == 0) {
            level = lowest;
            continue;
        }
        if (look_back(*chunk, chunk->nodes.size())) return true;
    }
    return false;
}

// Gives the ranges of this list whose chunks the earlier list does not hold. The grain is a chunk,
// so unchanged blocks beside an edit are included, and a chunk that was merely dropped leaves no
// range. With ends 3, 7, 9 and a new second chunk, the answer is {3, 7}.
std::vector<std::pair<std::size_t, std::size_t>> BlockList::runs_changed_since(const BlockList& before) const {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    if (empty() || shares_all(before)) return out;
    // Without chunks on both sides there is nothing to match, so the whole list counts as changed.
    if (one_ || !before.root_) return {{0, size()}};
    const auto& mine = root_->chunks;
    const auto& theirs = before.root_->chunks;
    // An edit keeps the chunks before and after it: only the middle is compared as sets.
    std::size_t lo = 0;
    while (lo < mine.size() && lo < theirs.size() && mine[lo] == theirs[lo]) ++lo;
    std::size_t mine_hi = mine.size(), theirs_hi = theirs.size();
    while (mine_hi > lo && theirs_hi > lo && mine[mine_hi - 1] == theirs[theirs_hi - 1]) {
        --mine_hi;
        --theirs_hi;
    }
    std::unordered_set<const Chunk*> kept;
    for (std::size_t j = lo; j < theirs_hi; ++j) kept.insert(theirs[j].get());
    for (std::size_t k = lo; k < mine_hi; ++k) {
        if (kept.contains(mine[k].get())) continue;
        const std::size_t start = k == 0 ? 0 : root_->ends[k - 1];
        // Neighbouring ranges are joined: if the second and third chunks are both new, the result
        // is {3, 9} and not two pairs.
        if (!out.empty() && out.back().second == start) {
            out.back().second = root_->ends[k];
        } else {
            out.emplace_back(start, root_->ends[k]);
        }
    }
    return out;
}

// Counts how many blocks at the front and at the back are the same objects in both lists. For a,
// b, c, d against a, x, c, d that is {1, 2}. Blocks are compared by address, so an equal copy
// counts as changed. The two counts together never exceed the shorter list.
std::pair<std::size_t, std::size_t> BlockList::shared_ends(const BlockList& old, const BlockList& now) {
    const std::size_t n = std::min(old.size(), now.size());
    if (n == 0) return {0, 0};
    if (old.shares_all(now)) return {n, 0};
    std::size_t prefix = 0, suffix = 0;
    // A chunk both lists hold at the same place holds the same blocks: whole
    // chunks are passed over first, so an edit far from either end costs the
    // chunks rather than every block. From the back, the chunks passed over
    // are the same ones, so the next pair is as far from either end.
    if (old.root_ && now.root_) {
        const Root& ro = *old.root_;
        const Root& rn = *now.root_;
        for (std::size_t k = 0; k < ro.chunks.size() && k < rn.chunks.size(); ++k) {
            // The ends have to agree as well, so that the chunk stands at the same index in both
            // lists.
            if (ro.chunks[k] != rn.chunks[k] || ro.ends[k] != rn.ends[k]) break;
            prefix = ro.ends[k];
        }
        for (std::size_t i = ro.chunks.size(), j = rn.chunks.size(); i > 0 && j > 0; --i, --j) {
            const std::size_t size = ro.ends[i - 1] - (i == 1 ? 0 : ro.ends[i - 2]);
            // The second test stops before a chunk that would overlap the prefix, which can happen
            // when the lists differ in length.
            if (ro.chunks[i - 1] != rn.chunks[j - 1] || suffix + size > n - prefix) break;
            suffix += size;
        }
    }
    auto o = old.begin() + static_cast<std::ptrdiff_t>(prefix);
    auto b = now.begin() + static_cast<std::ptrdiff_t>(prefix);
    while (prefix < n - suffix && &*o == &*b) {
        ++prefix;
        ++o;
        ++b;
    }
    // Stepping the same iterators keeps their chunk cached.
    auto oe = old.end() - static_cast<std::ptrdiff_t>(suffix);
    auto be = now.end() - static_cast<std::ptrdiff_t>(suffix);
    while (suffix < n - prefix) {
        --oe;
        --be;
        if (&*oe != &*be) break;
        ++suffix;
    }
    return {prefix, suffix};
}

bool BlockList::equal_blocks(const BlockList& other) const {
    if (size() != other.size()) return false;
    // Erasing can leave a single block in a chunk, so a list with one_ set may face one with a
    // root. Indexing works for both forms.
    if (one_ || other.one_) {
        // Both hold one block.
        const Block& a = (*this)[0];
        const Block& b = other[0];
        return &a == &b || a == b;
    }
    const auto& mine = root_->chunks;
    const auto& theirs = other.root_->chunks;
    // The lists may be cut into chunks at different places, so each side has its own chunk and
    // position. The walk relies on chunks not being empty; erase_range drops a chunk that loses
    // its last block.
    std::size_t a = 0, b = 0, i = 0, j = 0;
    while (a < mine.size() && b < theirs.size()) {
        // A shared chunk can be skipped whole only if both sides stand at its start; otherwise its
        // blocks face different ones.
        if (i == 0 && j == 0 && mine[a] == theirs[b]) {
            ++a;
            ++b;
            continue;
        }
        const Node& x = mine[a]->nodes[i];
        const Node& y = theirs[b]->nodes[j];
        // The same node on both sides needs no deep comparison, which keeps the check cheap for
        // lists that share most blocks.
        if (x != y && !(*x == *y)) return false;
        if (++i == mine[a]->nodes.size()) {
            ++a;
            i = 0;
        }
        if (++j == theirs[b]->nodes.size()) {
            ++b;
            j = 0;
        }
    }
    return true;
}

}  // namespace velto::model
