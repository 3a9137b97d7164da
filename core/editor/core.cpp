/*
 * Holds the selection side of the editor: a text selection with two ends, an optional block
 * selection and an optional cell selection, all naming blocks by id. Text ends are compared by
 * their place in the caret order from visible_blocks, while block selections are resolved in flat
 * id lists from collect_block_ids, one of the visible blocks and one of all blocks. Whatever sets
 * a block selection here also clears the cell selection, and target_blocks and select_all look at
 * the block selection before the text selection.
 */
#include "core/editor/detail.hpp"

#include <algorithm>

namespace velto::editor {

namespace {

using detail::index_in;
using detail::order_ends;

// Overload for plain id lists; the one taken from detail searches the caret order.
std::optional<std::size_t> index_in(const std::vector<BlockId>& ids, BlockId id) {
    auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) return std::nullopt;
    return static_cast<std::size_t>(it - ids.begin());
}

bool is_kind(const Block& block, std::initializer_list<BlockTag> tags) {
    return std::find(tags.begin(), tags.end(), block.tag()) != tags.end();
}

}  // namespace

// With a non-empty title the caret starts in the second entry of the caret order, if there is one;
// otherwise it keeps the default position.
EditorCore::EditorCore(Document doc) : document(std::move(doc)) {
    TextPos start;
    if (!document.title.is_empty()) {
        auto order = visible_blocks();
        if (order.size() > 1) start = TextPos{order[1].id, 0};
    }
    selection = Selection::caret(start);
}

// Block and cell selections hold ids of the old document, so they are dropped. The text selection
// is kept and repaired instead, which is why validate_selection has to run after the new document
// is in place.
void EditorCore::replace_document(Document doc) {
    ++change_counter;
    document = std::move(doc);
    block_selection.reset();
    cell_selection.reset();
    last_checkpoint.reset();
    changed = false;
    validate_selection();
}

// Repairs both ends on their own. An end in a text block has its offset snapped; an end in a block
// that is in the caret order but has no text gets offset 0; any other end moves to the second
// entry of the order, or to block 0 when there is none.
void EditorCore::validate_selection() {
    // The caret order is built only for an end that is not in a text block.
    std::optional<std::vector<VisibleBlock>> order_cache;
    auto order_of = [&]() -> const std::vector<VisibleBlock>& {
        if (!order_cache) order_cache = visible_blocks();
        return *order_cache;
    };
    auto fix = [&](TextPos& pos) {
        if (const RichText* text = text_block(pos.block)) {
            pos.offset = text->snap(pos.offset);
            return;
        }
        const auto& order = order_of();
        if (pos.block != 0 && index_in(order, pos.block)) {
            pos.offset = 0;
            return;
        }
        pos = TextPos{order.size() > 1 ? order[1].id : 0, 0};
    };
    fix(selection.anchor);
    fix(selection.head);
}

// Returns the two ends in document order. Within one block comparing offsets is enough, so the
// caret order is not walked at all.
OrderedSelection EditorCore::ordered_selection() const {
    const auto& [anchor, head] = selection;
    if (anchor.block == head.block)
        return {anchor.block, std::min(anchor.offset, head.offset), anchor.block, std::max(anchor.offset, head.offset)};
    // Where each end stands in caret order, walked only as far as both ends;
    // an end outside the order counts as the start, as order_ends has it.
    std::size_t k = 0;
    std::optional<std::size_t> a, h;
    walk_visible([&](const VisibleBlock& entry, const Block*) {
        if (entry.id == anchor.block) a = k;
        if (entry.id == head.block) h = k;
        ++k;
        return !(a && h);
    });
    // The strict comparison keeps the anchor first on a tie. With the anchor at place 5 and the
    // head at 2, the head comes first; with the anchor not found and the head at 3, the anchor
    // counts as 0 and stays first.
    const bool head_first = h.value_or(0) < a.value_or(0);
    const TextPos& first = head_first ? head : anchor;
    const TextPos& last = head_first ? anchor : head;
    return {first.block, first.offset, last.block, last.offset};
}

// Gives the part of one block's text that the selection covers. For a selection from offset 3 in A
// to offset 2 in C with a 7-byte B between them, A yields 3 to its length, B yields 0 to 7 and C
// yields 0 to 2. An id outside the selection, or an end missing from the order, yields nullopt.
std::optional<std::pair<std::size_t, std::size_t>> EditorCore::selection_range_in(
    BlockId id, const std::vector<VisibleBlock>& order) const {
    const auto& [anchor, head] = selection;
    if (anchor.block == head.block) {
        if (id != anchor.block) return std::nullopt;
        return std::pair{std::min(anchor.offset, head.offset), std::max(anchor.offset, head.offset)};
    }
    auto [first, last] = order_ends(selection, order);
    auto i = index_in(order, first.block);
    auto j = index_in(order, last.block);
    auto k = index_in(order, id);
    if (!i || !j || !k || *k < *i || *k > *j) return std::nullopt;
    std::size_t start = *k == *i ? first.offset : 0;
    std::size_t end = *k == *j ? last.offset : text_len(id);
    return std::pair{start, end};
}

// Tells only whether the block lies between the ends, so a block counts even when the covered part
// of its text is empty.
bool EditorCore::block_in_selection(BlockId id, const std::vector<VisibleBlock>& order) const {
    const auto& [anchor, head] = selection;
    if (anchor.block == head.block) return id == anchor.block;
    auto [first, last] = order_ends(selection, order);
    auto i = index_in(order, first.block);
    auto j = index_in(order, last.block);
    auto k = index_in(order, id);
    return i && j && *i != *j && k && *i <= *k && *k <= *j;
}

std::string EditorCore::selected_text() const {
    auto order = visible_blocks();
    auto [first, last] = order_ends(selection, order);
    std::size_t t = index_in(order, first.block).value_or(0);
    // A last end missing from the order falls back to the first, and the max keeps the range from
    // running backwards.
    std::size_t v = std::max(index_in(order, last.block).value_or(t), t);
    std::string out;
    for (std::size_t i = t; i <= v && i < order.size(); ++i) {
        const VisibleBlock& entry = order[i];
        if (!entry.is_text) continue;
        const RichText* text = text_block(entry.id);
        if (!text) continue;
        // Offsets are validated after edits; snapping keeps a stale one from splitting a character.
        std::size_t end = entry.id == last.block ? text->snap(last.offset) : text->len();
        // Capping start at end matters when both ends are in one block: the lengths are unsigned,
        // so a start past the end would make end - start wrap.
        std::size_t start = entry.id == first.block ? std::min(text->snap(first.offset), end) : 0;
        // The newline depends on text already gathered, so empty blocks at the front add no line
        // while later ones do: "", "ab", "", "c" gives "ab", an empty line, then "c".
        if (!out.empty()) out += '\n';
        out.append(text->text, start, end - start);
    }
    return out;
}

// Drops each id that has an ancestor in the same list, so that an operation on the result does not
// reach a nested block twice. The order of the ids is kept, and an id without a path stays in.
std::vector<BlockId> EditorCore::outermost(const std::vector<BlockId>& ids, const PathMap& paths) const {
    const detail::IdSet listed(ids.begin(), ids.end());
    std::vector<BlockId> out;
    for (BlockId id : ids) {
        bool nested = false;
        if (auto it = paths.find(id); it != paths.end()) {
            const BlockPath& path = it->second;
            // Only proper prefixes of the path are tried, since the full path leads to the block
            // itself.
            for (std::size_t len = 1; len < path.size() && !nested; ++len) {
                const Block* ancestor = block_at_path(document.blocks, BlockPath(path.begin(), path.begin() + len));
                nested = ancestor && ancestor->id != id && listed.contains(ancestor->id);
            }
        }
        if (!nested) out.push_back(id);
    }
    return out;
}

// The ends are found among the visible blocks, but the range is cut from the list of all blocks,
// so hidden blocks between the ends are included. Either end may come first. An end that is no
// longer visible makes the result empty.
std::vector<BlockId> EditorCore::selected_blocks() const {
    if (!block_selection) return {};
    std::vector<BlockId> visible;
    collect_block_ids(document.blocks, true, visible);
    auto f = index_in(visible, block_selection->first);
    auto l = index_in(visible, block_selection->last);
    if (!f || !l) return {};
    std::size_t lo = std::min(*f, *l);
    std::size_t hi = std::max(*f, *l);
    std::vector<BlockId> all;
    collect_block_ids(document.blocks, false, all);
    auto start = index_in(all, visible[lo]);
    auto hi_at = index_in(all, visible[hi]);
    if (!start || !hi_at || *hi_at < *start) return {};

    PathMap paths = build_path_map(document.blocks);
    std::optional<BlockPath> parent;
    if (auto it = paths.find(visible[hi]); it != paths.end()) parent = parent_path(it->second);
    std::optional<BlockId> next_visible;
    if (hi + 1 < visible.size()) next_visible = visible[hi + 1];

    std::vector<BlockId> range(all.begin() + static_cast<std::ptrdiff_t>(*start),
                               all.begin() + static_cast<std::ptrdiff_t>(*hi_at) + 1);
    // Takes in hidden blocks that follow the last selected one, up to the next visible block and
    // within the same parent. With A, H, Z visible and x hidden beside H, selecting A to H gives
    // A, H, x. Were x a child of H, outermost would drop it again.
    for (std::size_t j = *hi_at + 1; j < all.size(); ++j) {
        if (next_visible && all[j] == *next_visible) break;
        if (parent) {
            auto it = paths.find(all[j]);
            if (it == paths.end() || !path_starts_with(it->second, *parent)) break;
        }
        range.push_back(all[j]);
    }
    return outermost(range, paths);
}

// Picks the blocks a command acts on: block selection first, then cell selection, then the blocks
// the text selection touches. An end missing from the caret order counts as its first entry, and
// entries with id 0 are left out.
std::vector<BlockId> EditorCore::target_blocks() const {
    if (block_selection) return selected_blocks();
    if (cell_selection) return selected_cell_blocks();
    auto order = visible_blocks();
    std::size_t a = index_in(order, selection.anchor.block).value_or(0);
    std::size_t h = index_in(order, selection.head.block).value_or(0);
    std::vector<BlockId> ids;
    for (std::size_t i = std::min(a, h); i <= std::max(a, h); ++i)
        if (order[i].id != 0) ids.push_back(order[i].id);
    if (ids.empty()) return ids;
    return outermost(ids, build_path_map(document.blocks));
}

std::optional<std::pair<CellRect, BlockId>> EditorCore::cell_selection_rect() const {
    if (!cell_selection) return std::nullopt;
    const Block* table_block = block(cell_selection->table);
    if (!table_block) return std::nullopt;
    const auto* table = model::get_if<Table>(&table_block->kind);
    if (!table) return std::nullopt;
    // The empty check keeps size() - 1 from wrapping to a huge index.
    const std::uint64_t last_row = table->rows.empty() ? 0 : table->rows.size() - 1;
    const std::uint64_t last_col = table->widths.empty() ? 0 : table->widths.size() - 1;
    const CellSelection& cs = *cell_selection;
    // Stored cells may lie beyond the table's present size, so they are clamped before being
    // ordered. In a table of 3 rows, anchor row 5 and head row 1 become 2 and 1, giving top 1 and
    // bottom 2.
    std::uint64_t r1 = std::min(cs.anchor_row, last_row), r2 = std::min(cs.head_row, last_row);
    std::uint64_t c1 = std::min(cs.anchor_col, last_col), c2 = std::min(cs.head_col, last_col);
    CellRect rect{std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
    if (cs.mode == CellSelection::ROWS) {
        rect.left = 0;
        rect.right = last_col;
    } else if (cs.mode == CellSelection::COLUMNS) {
        rect.top = 0;
        rect.bottom = last_row;
    }
    return std::pair{table->expand_rect(rect), table_block->id};
}

// Leaves every selection as it was when the id is 0 or unknown; on success the text selection is
// still kept underneath.
const Block* EditorCore::select_block(BlockId id) {
    if (id == 0) return nullptr;
    const Block* found = block(id);
    if (!found) return nullptr;
    block_selection = BlockSelection{id, id};
    cell_selection.reset();
    return found;
}

// Lists the scopes around a block from the innermost outwards, starting with the block itself if
// it is a callout or table. A paragraph in a top-level callout gives the callout, then the default
// scope. Since that last scope is in every list, any two lists share at least one entry.
std::vector<SelectScope> EditorCore::select_scopes(const BlockPath& path) const {
    std::vector<SelectScope> scopes;
    for (std::size_t len = path.size(); len >= 1; --len) {
        BlockPath prefix(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(len));
        const Block* reached = block_at_path(document.blocks, prefix);
        if (reached && is_kind(*reached, {BlockTag::Callout, BlockTag::Table}))
            scopes.push_back(SelectScope{SelectScope::Block, reached->id});
        if (const auto* cell = std::get_if<CellStep>(&prefix.back())) {
            prefix.pop_back();
            if (const Block* table = block_at_path(document.blocks, prefix))
                scopes.push_back(SelectScope{SelectScope::Cell, table->id, cell->row, cell->cell});
        }
    }
    scopes.push_back(SelectScope{});
    return scopes;
}

std::vector<BlockId> EditorCore::scope_blocks(const SelectScope& scope) const {
    std::vector<BlockId> ids;
    switch (scope.kind) {
    case SelectScope::Cell: {
        const Block* found = block(scope.id);
        const auto* table = found ? model::get_if<Table>(&found->kind) : nullptr;
        // A row or cell index outside the table gives an empty list, which select_all passes over.
        if (table && scope.row < table->rows.size() && scope.cell < table->rows[scope.row].size())
            for (const Block& b : table->rows[scope.row][scope.cell].blocks) ids.push_back(b.id);
        break;
    }
    case SelectScope::Block: ids.push_back(scope.id); break;
    case SelectScope::Document:
        for (const Block& b : document.blocks) ids.push_back(b.id);
        break;
    }
    return ids;
}

// Each call widens the selection by one stage. With the caret in the text "abc" inside a callout,
// the first call selects 0 to 3, the next selects the callout as a block, and the next all
// top-level blocks. When nothing wider is left, the selection stays as it is. An empty text block
// skips the first stage.
void EditorCore::select_all() {
    OrderedSelection ordered = ordered_selection();
    if (!block_selection && ordered.start_block == ordered.end_block) {
        const RichText* text = text_block(ordered.start_block);
        if (text && !text->is_empty() && !(ordered.start_offset == 0 && ordered.end_offset == text->len())) {
            selection = Selection{{ordered.start_block, 0}, {ordered.start_block, text->len()}};
            return;
        }
    }
    // Stays empty when the selection starts in block 0, which leaves the default scope as the only
    // candidate.
    std::vector<BlockId> current;
    if (block_selection) {
        current = selected_blocks();
    } else if (ordered.start_block == 0) {
    } else if (ordered.start_block == ordered.end_block) {
        current.push_back(ordered.start_block);
    } else {
        current = target_blocks();
    }

    std::vector<SelectScope> candidates{SelectScope{}};
    if (!current.empty()) {
        PathMap paths = build_path_map(document.blocks);
        std::vector<std::vector<SelectScope>> lists;
        for (BlockId id : current) {
            auto it = paths.find(id);
            lists.push_back(it == paths.end() ? std::vector<SelectScope>{SelectScope{}} : select_scopes(it->second));
        }
        candidates.clear();
        // Keeps the scopes shared by all current blocks. Going through the first list preserves
        // its order, so the tightest common scope is tried first.
        for (const SelectScope& scope : lists.front()) {
            bool everywhere = std::all_of(lists.begin() + 1, lists.end(), [&](const std::vector<SelectScope>& list) {
                return std::find(list.begin(), list.end(), scope) != list.end();
            });
            if (everywhere) candidates.push_back(scope);
        }
    }

    std::vector<BlockId> visible;
    collect_block_ids(document.blocks, true, visible);
    const detail::IdSet shown(visible.begin(), visible.end());
    for (const SelectScope& scope : candidates) {
        std::vector<BlockId> list = scope_blocks(scope);
        // Skipping a scope equal to the current selection is what lets a repeated call move on to
        // the next wider one.
        if (list.empty() || list == current) continue;
        // Both ends must be visible blocks, because selected_blocks looks them up in the visible
        // list.
        std::optional<BlockId> first, last;
        for (BlockId id : list) {
            if (!shown.contains(id)) continue;
            if (!first) first = id;
            last = id;
        }
        if (!first) continue;
        block_selection = BlockSelection{*first, *last};
        cell_selection.reset();
        return;
    }
}

// Moves the block selection one step, or with extend moves only its last end while the first stays
// put. Steps stay among visible blocks with the same enclosing table, or with none.
void EditorCore::move_block_selection(bool down, bool extend) {
    if (!block_selection) return;
    const BlockId first = block_selection->first;
    const BlockId last = block_selection->last;
    BlockId m = last;
    PathMap paths = build_path_map(document.blocks);
    auto context_of = [&](BlockId id) -> std::optional<BlockId> {
        auto it = paths.find(id);
        return it == paths.end() ? std::nullopt : table_of_path(it->second);
    };
    const std::optional<BlockId> context = context_of(m);
    std::vector<BlockId> visible;
    collect_block_ids(document.blocks, true, visible);
    std::vector<BlockId> candidates;
    for (BlockId id : visible)
        if (context_of(id) == context) candidates.push_back(id);
    // The dereferenced fallbacks below rely on this check: at this point m equals last, so last is
    // known to be among the candidates.
    if (!index_in(candidates, m)) return;

    std::vector<BlockId> selected = selected_blocks();
    std::optional<BlockId> found;
    if (down) {
        if (!extend && !selected.empty()) m = selected.back();
        std::size_t pos = index_in(candidates, m).value_or(*index_in(candidates, last));
        if (extend) {
            if (pos + 1 < candidates.size()) found = candidates[pos + 1];
        } else {
            std::optional<BlockPath> m_path;
            if (auto it = paths.find(m); it != paths.end()) m_path = it->second;
            // A plain step down passes over everything inside the block it leaves. With B nested
            // in A and C after them, moving down from A lands on C, while extending would take B.
            for (std::size_t i = pos + 1; i < candidates.size() && !found; ++i) {
                auto it = paths.find(candidates[i]);
                bool inside = m_path && it != paths.end() && path_starts_with(it->second, *m_path);
                if (!inside) found = candidates[i];
            }
        }
        if (!found) {
            // Past the last block outside a table, a plain step down turns into a caret in the
            // trailing paragraph. Inside a table, or when extending, nothing moves.
            if (!extend && !context) {
                BlockId id = trailing_paragraph();
                block_selection.reset();
                cell_selection.reset();
                selection = Selection::caret(TextPos{id, 0});
            }
            return;
        }
    } else {
        if (!extend && !selected.empty()) m = selected.front();
        std::size_t pos = index_in(candidates, m).value_or(*index_in(candidates, last));
        if (pos == 0) return;
        found = candidates[pos - 1];
    }
    if (extend) {
        block_selection = BlockSelection{first, *found};
    } else if (block(*found)) {
        block_selection = BlockSelection{*found, *found};
    }
    cell_selection.reset();
}

// Selects the caret's block together with its neighbour in the given direction, or the block alone
// when there is no neighbour to extend to.
void EditorCore::select_caret_block(bool down) {
    BlockId head = selection.head.block;
    if (head == 0 || !block(head)) return;
    block_selection = BlockSelection{head, head};
    cell_selection.reset();
    move_block_selection(down, true);
}

// Selects from the current block to the first or last block of its container. Block 0 has no path
// to climb, so it selects all top-level blocks.
void EditorCore::select_blocks_to_edge(bool to_end) {
    BlockId current = block_selection ? block_selection->last : selection.head.block;
    if (current == 0) {
        if (document.blocks.empty()) return;
        const BlockList& top = document.blocks;
        block_selection = BlockSelection{top.front().id, top.back().id};
        cell_selection.reset();
        return;
    }
    auto path = block_path(current);
    if (!path) return;
    std::size_t len = path->size();
    // Climbs out of nested items until the parent is a quote, callout or column, or the top is
    // reached. For a sub-item of a list item in a callout, the list item becomes the start and the
    // callout's children the range.
    while (len > 1) {
        if (std::holds_alternative<CellStep>((*path)[len - 1])) break;
        const Block* parent = block_at_path(document.blocks, BlockPath(path->begin(), path->begin() + len - 1));
        if (!parent || is_kind(*parent, {BlockTag::Quote, BlockTag::Callout, BlockTag::Column})) break;
        --len;
    }
    BlockPath direct(path->begin(), path->begin() + static_cast<std::ptrdiff_t>(len));
    const Block* ancestor = block_at_path(document.blocks, direct);
    auto place = siblings_at_path(document.blocks, direct);
    if (!ancestor || !place || place->first->empty()) return;
    const BlockList& container = *place->first;
    block_selection = BlockSelection{ancestor->id, to_end ? container.back().id : container.front().id};
    cell_selection.reset();
}

// Unfolds what hides either end. The hidden test runs anew for each end, so nothing more is done
// for the second if unfolding for the first already showed it.
void EditorCore::reveal_selection() {
    BlockId ends[2] = {selection.anchor.block, selection.head.block};
    if (block_selection) {
        ends[0] = block_selection->first;
        ends[1] = block_selection->last;
    }
    for (BlockId id : ends) {
        if (id == 0 || !is_hidden(id)) continue;
        ++change_counter;
        bool unfolded = false;
        unfold_to(document.blocks, id, unfolded);
        changed = changed || unfolded;
    }
}

// Returns whether anything had to be unfolded. The change counter moves in either case, but
// changed is set only by a real unfold.
bool EditorCore::reveal_block(BlockId id) {
    ++change_counter;
    bool unfolded = false;
    unfold_to(document.blocks, id, unfolded);
    changed = changed || unfolded;
    return unfolded;
}

}  // namespace velto::editor
