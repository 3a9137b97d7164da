/*
 * Carries out the editor's table edits: selecting, merging and splitting cells, changing rows and
 * columns, and copying a rectangle. A table edit first finds its target through const lookups and
 * returns early when there is nothing to do; it then calls checkpoint, gets the table from
 * table_mut, changes it and calls normalize. The methods share cell_selection, block_selection and
 * the caret in selection, so edits that shift cells must rewrite or reset the cell selection
 * before placing the caret. Positions are zero-based grid positions, and covered cells keep a slot
 * in their row.
 */
#include "core/editor/table_ops.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/editor/detail.hpp"

namespace velto::editor {

namespace detail {

// Both bounds are inclusive, and each row is checked against its own length, so a rectangle
// reaching past the table or a short row gives fewer cells. In a 2x2 rectangle whose top-left cell
// spans both columns, the result is (0,0), (1,0), (1,1). A merged cell anchored outside the
// rectangle is not reported.
std::vector<std::pair<std::uint64_t, std::uint64_t>> anchors_in(const Table& table, const CellRect& rect) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (std::uint64_t r = rect.top; r <= rect.bottom && r < table.rows.size(); ++r)
        for (std::uint64_t c = rect.left; c <= rect.right && c < table.rows[r].size(); ++c)
            if (!table.rows[r][c].is_covered()) out.emplace_back(r, c);
    return out;
}

float stored_width(float width) {
    // std::max returns its first argument when the comparison fails, so a NaN would pass through
    // the clamp below; it has to be caught first. 72.5 is stored as 73, 12 as 50.
    if (std::isnan(width)) return 50.0f;
    return std::round(std::max(width, 50.0f));
}

}  // namespace detail

namespace {

// A cleared cell gets a paragraph rather than an empty list, so caret_into_cell has a leaf to land
// on.
BlockList one_empty_paragraph() {
    BlockList blocks;
    blocks.push_back(Block::paragraph(""));
    return blocks;
}

// One undo step that changes every selected cell; nothing without a selected table.
template <typename Change>
bool change_selected_cells(EditorCore& core, Change change) {
    auto rect = core.cell_selection_rect();
    if (!rect) return false;
    // Positions are gathered rather than pointers, since the table to change is fetched only after
    // the checkpoint.
    const auto cells = detail::anchors_in(*core.table(rect->second), rect->first);
    core.checkpoint(EditKind::Structural);
    Table* grid = core.table_mut(rect->second);
    for (const auto& [r, c] : cells) change(grid->rows[r][c]);
    // Runs once after the loop, so the gathered positions hold for every call of `change`.
    grid->normalize();
    return true;
}

}  // namespace

// Id 0 stands for no block; an unknown id or a block of another kind also gives nullptr.
const Table* EditorCore::table(BlockId id) const {
    const Block* found = id == 0 ? nullptr : block(id);
    return found ? model::get_if<Table>(&found->kind) : nullptr;
}

Table* EditorCore::table_mut(BlockId id) {
    // The const lookup comes first, so block_mut is called just for ids known to name a table.
    if (!table(id)) return nullptr;
    return model::get_if<Table>(&block_mut(id)->kind);
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> EditorCore::selected_cells() const {
    auto rect = cell_selection_rect();
    if (!rect) return {};
    return detail::anchors_in(*table(rect->second), rect->first);
}

// Counts anchors, not positions: a selection over one 2x2 merged cell spans four positions but has
// one anchor, so it qualifies. A single cell with both spans at 1 does not.
std::optional<CellOf> EditorCore::selected_merged_cell() const {
    auto cells = selected_cells();
    if (cells.size() != 1) return std::nullopt;
    const auto [r, c] = cells.front();
    const model::TableCell& cell = table(cell_selection->table)->rows[r][c];
    if (cell.colspan <= 1 && cell.rowspan <= 1) return std::nullopt;
    return CellOf{cell_selection->table, r, c};
}

// The pointer leads into the table itself, so use it before the next edit.
const model::TableCell* EditorCore::first_selected_cell() const {
    auto cells = selected_cells();
    if (cells.empty()) return nullptr;
    return &table(cell_selection->table)->rows[cells.front().first][cells.front().second];
}

// Takes the ids of the blocks directly in each cell and does not descend into nested ones;
// selected_cell_block_ids leaves the gathering to collect_text_block_ids.
std::vector<BlockId> EditorCore::selected_cell_blocks() const {
    std::vector<BlockId> out;
    for (const auto& [r, c] : selected_cells())
        for (const Block& b : table(cell_selection->table)->rows[r][c].blocks) out.push_back(b.id);
    return out;
}

std::vector<BlockId> EditorCore::selected_cell_block_ids() const {
    std::vector<BlockId> out;
    for (const auto& [r, c] : selected_cells())
        collect_text_block_ids(table(cell_selection->table)->rows[r][c].blocks, out);
    return out;
}

// Positions past the end are clamped, so callers may pass an index that a deletion has just
// removed. On failure the caret stays where it was.
bool EditorCore::caret_into_cell(BlockId table_id, std::uint64_t row, std::uint64_t col) {
    const Table* grid = table(table_id);
    // Without the emptiness tests, size() - 1 below would wrap to a huge number.
    if (!grid || grid->rows.empty() || grid->widths.empty()) return false;
    row = std::min<std::uint64_t>(row, grid->rows.size() - 1);
    col = std::min<std::uint64_t>(col, grid->widths.size() - 1);
    // A covered position leads to the cell that covers it, so the caret lands in a merged cell
    // from any position inside it.
    const auto [r, c] = grid->covering_cell(row, col);
    if (r >= grid->rows.size() || c >= grid->rows[r].size()) return false;
    std::optional<BlockId> leaf = first_leaf_block(grid->rows[r][c].blocks);
    if (!leaf) return false;
    selection = Selection::caret({*leaf, 0});
    return true;
}

// Block and cell selection are not kept together, so the first is dropped. The caret goes to the
// anchor corner, not the head.
void EditorCore::select_cells(const CellSelection& cells) {
    block_selection.reset();
    cell_selection = cells;
    caret_into_cell(cells.table, cells.anchor_row, cells.anchor_col);
}

void EditorCore::merge_selected_cells() {
    auto rect = cell_selection_rect();
    // A single anchor, even one of a merged cell, leaves nothing to join, so no undo step is made.
    if (!rect || detail::anchors_in(*table(rect->second), rect->first).size() < 2) return;
    const auto [area, id] = *rect;
    checkpoint(EditKind::Structural);
    Table* grid = table_mut(id);
    grid->merge(area);
    grid->normalize();
    block_selection.reset();
    cell_selection = CellSelection{id, area.top, area.left, area.top, area.left, CellSelection::CELLS};
    caret_into_cell(id, area.top, area.left);
}

void EditorCore::split_selected_cell() {
    auto merged = selected_merged_cell();
    if (!merged) return;
    const model::TableCell& cell = table(merged->table)->rows[merged->row][merged->cell];
    // The spans are read before the split, because they size the new selection. A cell at row 1,
    // column 2 with rowspan 2 and colspan 3 leaves rows 1 to 2 and columns 2 to 4 selected. A span
    // of 0 counts as 1, so the end never falls before the start.
    const std::uint64_t cols = std::max<std::uint32_t>(cell.colspan, 1);
    const std::uint64_t rows = std::max<std::uint32_t>(cell.rowspan, 1);
    checkpoint(EditKind::Structural);
    Table* grid = table_mut(merged->table);
    grid->split_cell(merged->row, merged->cell);
    grid->normalize();
    block_selection.reset();
    cell_selection = CellSelection{merged->table,           merged->row,         merged->cell, merged->row + rows - 1,
                                   merged->cell + cols - 1, CellSelection::CELLS};
    caret_into_cell(merged->table, merged->row, merged->cell);
}

void EditorCore::insert_row_or_column(BlockId table_id, bool column, std::uint64_t index) {
    if (!table(table_id)) return;
    checkpoint(EditKind::Structural);
    Table* grid = table_mut(table_id);
    if (column) grid->insert_column(index);
    else grid->insert_row(index);
    grid->normalize();
    // The old selection's positions refer to the grid before the insertion, so it is dropped
    // rather than shifted.
    cell_selection.reset();
    if (column) caret_into_cell(table_id, 0, index);
    else caret_into_cell(table_id, index, 0);
}

void EditorCore::delete_selected_rows_or_columns() {
    if (!cell_selection || cell_selection->mode == CellSelection::CELLS) return;
    // A copy, because cell_selection is reset before the mode and table id are last used.
    const CellSelection cs = *cell_selection;
    const Table* grid = table(cs.table);
    if (!grid) return;
    const bool rows_mode = cs.mode == CellSelection::ROWS;
    // The span as selected: merged cells reaching past it are trimmed, not followed.
    const std::uint64_t count = rows_mode ? grid->rows.size() : grid->widths.size();
    const std::uint64_t last = count == 0 ? 0 : count - 1;
    // The head may lie before the anchor, and either may lie past the end. In five rows, anchor 4
    // and head 2 give start 2 and end 4, passed on as 2 and 5.
    const std::uint64_t a = std::min(rows_mode ? cs.anchor_row : cs.anchor_col, last);
    const std::uint64_t b = std::min(rows_mode ? cs.head_row : cs.head_col, last);
    const std::uint64_t start = std::min(a, b), end = std::max(a, b);
    cell_selection.reset();
    // A span over all rows or columns, or a count of 0, skips this branch and removes the table
    // block instead.
    if (!(start == 0 && end + 1 >= count)) {
        checkpoint(EditKind::Structural);
        Table* edited = table_mut(cs.table);
        if (rows_mode) edited->delete_rows(start, end + 1);
        else edited->delete_columns(start, end + 1);
        edited->normalize();
        // What followed the deleted span now stands at `start`. If the span was last, as with rows
        // 2 to 4 of five, caret_into_cell clamps 2 to 1.
        if (rows_mode) caret_into_cell(cs.table, start, 0);
        else caret_into_cell(cs.table, 0, start);
        return;
    }
    // The whole table goes; the caret lands where the table's first cell stood in the caret order.
    std::optional<std::size_t> remembered;
    // Must run before remove_block, while the table's cells can still be read. Only the first row
    // holding an anchor is consulted.
    for (const auto& row : grid->rows) {
        auto anchor = std::find_if(row.begin(), row.end(), [](const model::TableCell& c) { return !c.is_covered(); });
        if (anchor == row.end()) continue;
        if (auto leaf = first_leaf_block(anchor->blocks)) remembered = detail::index_in(visible_blocks(), *leaf);
        break;
    }
    remove_block(cs.table);
    const auto order = visible_blocks();
    // Replaces the caret that remove_block has just set. Without a remembered index, or with one
    // past the end, the last visible block is used.
    const VisibleBlock& entry = remembered && *remembered < order.size() ? order[*remembered] : order.back();
    selection = Selection::caret({entry.id, 0});
}

void EditorCore::remove_block(BlockId id) {
    if (id == 0 || !block(id)) return;
    checkpoint(EditKind::Structural);
    // The index is taken while the block is still in the document; a block absent from the visible
    // order counts as 0.
    const std::size_t remembered = detail::index_in(visible_blocks(), id).value_or(0);
    take_block(id);
    tidy_document();
    const auto order = visible_blocks();
    // Position 0 is avoided when a later entry exists: remembered 0 becomes 1, and remembered 4
    // with four entries left becomes 3. With one entry, index 1 is out of range and the last entry
    // is used.
    const std::size_t index = std::max<std::size_t>(std::min(remembered, order.size() - 1), 1);
    const VisibleBlock& entry = index < order.size() ? order[index] : order.back();
    selection = Selection::caret({entry.id, 0});
}

// `gap` is a boundary: gap g lies before row or column g, and a gap equal to the count lies after
// the last.
bool EditorCore::move_selected_rows_or_columns(std::uint64_t gap) {
    if (!cell_selection || cell_selection->mode == CellSelection::CELLS) return false;
    auto rect = cell_selection_rect();
    if (!rect) return false;
    const bool rows_mode = cell_selection->mode == CellSelection::ROWS;
    const auto [area, id] = *rect;
    const std::uint64_t count = rows_mode ? table(id)->rows.size() : table(id)->widths.size();
    gap = std::min(gap, count);
    const std::uint64_t start = rows_mode ? area.top : area.left;
    const std::uint64_t end = rows_mode ? area.bottom : area.right;
    // A gap inside the span or at either edge changes nothing: for rows 1 to 2 these are gaps 1, 2
    // and 3. Returning here avoids an empty undo step.
    if (start <= gap && gap <= end + 1) return false;
    checkpoint(EditKind::Structural);
    Table* grid = table_mut(id);
    if (rows_mode) grid->move_rows(start, end + 1, gap);
    else grid->move_columns(start, end + 1, gap);
    grid->normalize();
    // Moving forward, the span's own length drops out ahead of the gap. Rows 1 to 2 moved to gap 4
    // end up at 2 to 3; moved to gap 0, at 0 to 1.
    const std::uint64_t first = gap < start ? gap : gap - (end - start + 1);
    const std::uint64_t last = first + (end - start);
    block_selection.reset();
    if (rows_mode) {
        cell_selection = CellSelection{id, first, 0, last, 0, CellSelection::ROWS};
        caret_into_cell(id, first, 0);
    } else {
        cell_selection = CellSelection{id, 0, first, 0, last, CellSelection::COLUMNS};
        caret_into_cell(id, 0, first);
    }
    return true;
}

// Replaces just the blocks, so spans, background and alignment stay. The caret is placed anew
// because the block it stood in may be gone.
void EditorCore::clear_selected_cells() {
    if (change_selected_cells(*this, [](model::TableCell& cell) { cell.blocks = one_empty_paragraph(); }))
        caret_into_cell(cell_selection->table, cell_selection->anchor_row, cell_selection->anchor_col);
}

// An empty optional is assigned like any other value and so removes the colour.
void EditorCore::set_cells_background(const std::optional<model::ColorName>& color) {
    change_selected_cells(*this, [&](model::TableCell& cell) { cell.background = color; });
}

void EditorCore::set_cells_valign(const std::optional<std::string>& valign) {
    change_selected_cells(*this, [&](model::TableCell& cell) { cell.valign = valign; });
}

bool EditorCore::set_column_width(BlockId table_id, std::uint64_t col, float width) {
    const Table* grid = table(table_id);
    const float stored = detail::stored_width(width);
    // The rounded width is compared, so asking for 120.3 on a column stored as 120 makes no undo
    // step.
    if (!grid || col >= grid->widths.size() || grid->widths[col] == stored) return false;
    checkpoint(EditKind::Structural);
    Table* edited = table_mut(table_id);
    edited->widths[col] = stored;
    edited->normalize();
    return true;
}

void EditorCore::distribute_columns(BlockId table_id) {
    if (!table(table_id)) return;
    checkpoint(EditKind::Structural);
    Table* grid = table_mut(table_id);
    if (!grid->widths.empty()) {
        float sum = 0.0f;
        for (float w : grid->widths) sum += w;
        // Widths 60, 100 and 101 become 87 each. Rounding can change the total: 50 and 51 become
        // 51 each.
        const float each = std::round(sum / static_cast<float>(grid->widths.size()));
        std::fill(grid->widths.begin(), grid->widths.end(), each);
    }
    grid->normalize();
}

void EditorCore::toggle_header_row(BlockId table_id) {
    if (!table(table_id)) return;
    checkpoint(EditKind::Structural);
    Table* grid = table_mut(table_id);
    // Any non-zero count goes to 0, so a table with two header rows loses both, and the next
    // toggle brings back one.
    grid->header_rows = grid->header_rows == 0 ? 1 : 0;
    grid->normalize();
}

void EditorCore::toggle_header_column(BlockId table_id) {
    if (!table(table_id)) return;
    checkpoint(EditKind::Structural);
    Table* grid = table_mut(table_id);
    grid->header_column = !grid->header_column;
    grid->normalize();
}

std::vector<Block> EditorCore::copy_selected_cells() const {
    auto rect = cell_selection_rect();
    if (!rect) return {};
    const auto [area, id] = *rect;
    const Table& source = *table(id);
    Table copy;
    for (std::uint64_t c = area.left; c <= area.right && c < source.widths.size(); ++c)
        copy.widths.push_back(source.widths[c]);
    for (std::uint64_t r = area.top; r <= area.bottom && r < source.rows.size(); ++r) {
        const auto& row = source.rows[r];
        auto& out = copy.rows.emplace_back();
        for (std::uint64_t c = area.left; c <= area.right && c < row.size(); ++c) out.push_back(row[c]);
    }
    // Header settings carry over only when the rectangle starts at the table's first row or
    // column, where the headers are.
    copy.header_rows = area.top == 0 ? source.header_rows : 0;
    copy.header_column = area.left == 0 && source.header_column;
    copy.normalize();
    // Fresh ids keep the returned block distinct from the table still in the document.
    return {Block::of_kind(std::move(copy)).clone_with_fresh_ids()};
}

}  // namespace velto::editor
