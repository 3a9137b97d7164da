/*
 * Builds the fragment that a copy takes from the document and converts fragments to and from XML
 * and plain text. selection_fragment tries a block selection, a cell rectangle, a range within one
 * block and a range across blocks, in that order. For the last it numbers the visible blocks with
 * visible_index, clones the target blocks, cuts their text and lets trim_after remove what lies
 * past the end. The cutting is done on copies, so the document stays as it is.
 */
#include "core/editor/core_copy.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/docxml/docxml.hpp"

namespace velto::editor {

namespace {

// Declared early because this function and the next call each other on the way down the tree.
std::optional<std::size_t> first_visible_in(const BlockList& blocks, const VisibleIndex& index);

// The earliest caret position inside a block's subtree, the block itself excluded.
std::optional<std::size_t> first_visible_inside(const Block& block, const VisibleIndex& index) {
    std::optional<std::size_t> first = first_visible_in(block.children, index);
    // A table keeps its blocks in its cells rather than in children, so both places are searched
    // and the smaller position wins.
    if (const auto* table = model::get_if<Table>(&block.kind)) {
        for (const auto& row : table->rows)
            for (const auto& cell : row)
                if (auto inner = first_visible_in(cell.blocks, index); inner && (!first || *inner < *first))
                    first = inner;
    }
    return first;
}

std::optional<std::size_t> first_visible_in(const BlockList& blocks, const VisibleIndex& index) {
    std::optional<std::size_t> first;
    for (const Block& block : blocks) {
        std::optional<std::size_t> at;
        // A visible block answers with its own position and its subtree isn't searched; only
        // blocks without a caret position are looked into.
        if (auto it = index.find(block.id); it != index.end()) {
            at = it->second;
        } else {
            at = first_visible_inside(block, index);
        }
        if (at && (!first || *at < *first)) first = at;
    }
    return first;
}

Document fragment_document(const std::vector<Block>& fragment) {
    Document doc;
    doc.blocks = BlockList(fragment);
    return doc;
}

}  // namespace

VisibleIndex visible_index(const std::vector<VisibleBlock>& order) {
    VisibleIndex out;
    out.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) out.emplace(order[i].id, i);
    // If an id came up twice, emplace would keep its first position.
    return out;
}

// Blocks are recognised by id, so the copied list must still carry the document's ids when this
// runs.
void trim_after(BlockList& blocks, std::size_t end_index, BlockId end_block, std::size_t end_offset,
                const VisibleIndex& index) {
    model::erase_if(blocks, [&](const Block& block) {
        if (auto it = index.find(block.id); it != index.end()) return it->second > end_index;
        // A container or table wholly after the end would otherwise be copied as a shell, or whole.
        const auto first = first_visible_inside(block, index);
        // With an end index of 4, a table whose first visible block is at 5 goes and one starting
        // at 3 stays. With nothing visible inside, first is empty and the block is kept.
        return first && *first > end_index;
    });
    for (Block& block : blocks) {
        if (block.id == end_block) block.text = block.text.slice(0, std::min(block.text.len(), end_offset));
        trim_after(block.children, end_index, end_block, end_offset, index);
    }
}

std::vector<Block> EditorCore::selection_fragment() const {
    if (block_selection) {
        // One map for the whole loop, in place of a tree search for each id.
        const auto by_id = document.blocks_by_id();
        std::vector<Block> out;
        for (BlockId id : selected_blocks())
            if (auto it = by_id.find(id); it != by_id.end()) out.push_back(it->second->clone());
        return out;
    }
    if (cell_selection_rect()) return copy_selected_cells();

    const auto& [anchor, head] = selection;
    if (anchor.block == head.block) {
        if (const RichText* text = text_block(anchor.block)) {
            // Part of any text block copies as a plain paragraph: its kind stays behind.
            Block part = Block::paragraph("");
            part.text = text->slice(std::min(anchor.offset, head.offset), std::max(anchor.offset, head.offset));
            return {std::move(part)};
        }
        // A block without text has nothing to cut and is copied whole.
        if (const Block* found = block(anchor.block)) return {found->clone()};
        return {};
    }

    const VisibleIndex index = visible_index(visible_blocks());
    const auto a = index.find(anchor.block);
    const auto h = index.find(head.block);
    // If either end is outside the caret order, the range can't be placed and nothing is copied.
    if (a == index.end() || h == index.end()) return {};
    // The anchor may lie after the head, so both are put in caret order before any cutting.
    const bool forward = a->second <= h->second;
    const TextPos start = forward ? anchor : head;
    const TextPos end = forward ? head : anchor;
    const std::size_t start_index = std::min(a->second, h->second);
    const std::size_t end_index = std::max(a->second, h->second);

    const auto by_id = document.blocks_by_id();
    const auto targets = target_blocks();
    std::vector<Block> out;
    out.reserve(targets.size());
    for (BlockId id : targets) {
        const auto found = by_id.find(id);
        if (found == by_id.end()) continue;
        Block copy = found->second->clone();
        // For a range from offset 3 of block 2 to offset 5 of block 4, block 2 loses its first 3,
        // block 3 stays whole and block 4 keeps its first 5. Targets without a caret position skip
        // this step.
        if (auto n = index.find(id); n != index.end() && n->second >= start_index && n->second <= end_index) {
            const std::size_t len = copy.text.len();
            const std::size_t from = n->second == start_index ? start.offset : 0;
            const std::size_t to = n->second == end_index ? end.offset : len;
            // Only the two end blocks are cut; the rest keep their text as it is.
            if (from != 0 || to < len) copy.text = copy.text.slice(from, std::max(from, to));
        }
        // The clone brings all its children along even when the selection ends among them, so
        // those past the end are cut here.
        trim_after(copy.children, end_index, end.block, end.offset, index);
        out.push_back(std::move(copy));
    }
    return out;
}

std::string fragment_xml(const std::vector<Block>& fragment) {
    return docxml::write_document(fragment_document(fragment));
}

std::vector<Block> fragment_from_xml(std::string_view xml) {
    auto doc = docxml::parse_document(xml);
    if (!doc) return {};
    return doc->blocks.to_vector();
}

std::string fragment_plain_text(const std::vector<Block>& fragment) { return fragment_document(fragment).plain_text(); }

}  // namespace velto::editor
