/*
 * Edits a table whose cells may span several rows and columns. The top-left cell of a span, its
 * anchor, holds the content and the span sizes, while the cells beneath it stay in the grid with
 * colspan 0. Inserting or deleting rows and columns first normalizes, then lifts the anchors out
 * with take_anchors, adjusts their positions and spans, and lets rebuild lay out a new grid.
 * normalize restores the grid rules after these edits and after moves. merge and split_cell change
 * cells in place.
 */
#include "core/model/model.hpp"

#include <algorithm>
#include <limits>

namespace velto::model {

namespace {

// Saturates instead of wrapping: a wrapped 2^32 would become 0, which marks a covered cell.
std::uint32_t span_u32(std::uint64_t value) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

// Blank text blocks do not count as content, so merge can leave them out.
bool has_content(const TableCell& cell) {
    for (const Block& block : cell.blocks) {
        if (!block.text.text.empty() || !block.children.empty() || !block.is_text()) return true;
    }
    return false;
}

}  // namespace

// Afterwards the grid has at least one row and one column, all rows are equally long with one
// width for each column, spans neither overlap nor leave the grid, and each cell with colspan 0
// lies under an anchor.
void Table::normalize() {
    // The widest of the width list and the rows sets the column count, so short rows are padded
    // and none is cut.
    std::size_t cols = std::max<std::size_t>(widths.size(), 1);
    for (const auto& row : rows) cols = std::max(cols, row.size());
    while (widths.size() < cols) widths.push_back(100.0f);
    if (rows.empty()) rows.emplace_back();
    for (auto& row : rows) {
        while (row.size() < cols) row.push_back(TableCell::create());
    }
    const std::size_t row_total = rows.size();
    // One flag per grid slot. The scan runs row by row from the left, so where spans collide the
    // anchor met first wins.
    std::vector<std::uint8_t> occupied(row_total * cols, 0);
    auto taken = [&](std::size_t r, std::size_t c) { return occupied[r * cols + c] != 0; };
    for (std::size_t r = 0; r < row_total; ++r) {
        for (std::size_t c = 0; c < cols; ++c) {
            TableCell& cell = rows[r][c];
            if (taken(r, c)) {
                // A cell under an earlier span becomes a covered placeholder, and its own content
                // goes with it.
                if (cell.colspan != 0) cell = TableCell::covered();
                continue;
            }
            // A covered cell that no span reaches becomes an ordinary empty cell.
            if (cell.colspan == 0) cell = TableCell::create();
            // The width is cut at the table's edge, then at the first slot taken from above. In a
            // table of 4 columns, a colspan of 5 at column 2 becomes 2.
            std::size_t cs = std::min<std::size_t>(cell.colspan, cols - c);
            for (std::size_t k = 1; k < cs; ++k) {
                if (taken(r, c + k)) {
                    cs = k;
                    break;
                }
            }
            // The height is settled after the width, because each further row must be free across
            // the whole final width. A rowspan of 0 counts as 1.
            std::size_t rs = std::min<std::size_t>(std::max<std::uint32_t>(cell.rowspan, 1), row_total - r);
            for (std::size_t k = 1; k < rs; ++k) {
                bool blocked = false;
                for (std::size_t j = c; j < c + cs && !blocked; ++j) blocked = taken(r + k, j);
                if (blocked) {
                    rs = k;
                    break;
                }
            }
            cell.colspan = static_cast<std::uint32_t>(cs);
            cell.rowspan = static_cast<std::uint32_t>(rs);
            for (std::size_t i = r; i < r + rs; ++i)
                for (std::size_t j = c; j < c + cs; ++j) occupied[i * cols + j] = 1;
        }
    }
    header_rows = std::min<std::uint64_t>(header_rows, row_total);
}

// Finds the anchor whose span contains a position by searching left and upward from it. With a 2
// by 2 anchor at (0, 0), asking for (1, 1) passes three covered cells and returns (0, 0). Without
// a match the position itself comes back.
std::pair<std::uint64_t, std::uint64_t> Table::covering_cell(std::uint64_t row, std::uint64_t col) const {
    if (row >= rows.size()) return {row, col};
    for (std::uint64_t i = row + 1; i-- > 0;) {
        const auto& cells = rows[i];
        if (cells.empty()) continue;
        // Starts at the last cell of a row too short to reach col. Testing before the decrement
        // lets the unsigned index stop after 0.
        for (std::uint64_t j = std::min<std::uint64_t>(col, cells.size() - 1) + 1; j-- > 0;) {
            const TableCell& cell = cells[j];
            if (cell.colspan != 0 && j + cell.colspan > col && i + cell.rowspan > row) return {i, j};
        }
    }
    return {row, col};
}

// Grows a rectangle with inclusive bounds until no merged cell is only partly inside.
CellRect Table::expand_rect(CellRect rect) const {
    if (rect.top > rect.bottom || rect.left > rect.right || rows.empty()) return rect;
    // Callers clamp to the grid; clamping again keeps a stale rectangle harmless.
    const std::uint64_t last_row = rows.size() - 1;
    std::size_t cols = 1;
    for (const auto& row : rows) cols = std::max(cols, row.size());
    const std::uint64_t last_col = cols - 1;
    rect.bottom = std::min(rect.bottom, last_row);
    rect.top = std::min(rect.top, rect.bottom);
    rect.right = std::min(rect.right, last_col);
    rect.left = std::min(rect.left, rect.right);
    // Growth can reach further merged cells, so passes repeat until one changes nothing. The loop
    // ends because the rectangle only grows and stays within the grid.
    for (bool changed = true; changed;) {
        changed = false;
        // The bounds of a pass are fixed here; area added during it is scanned in the next one.
        const CellRect pass = rect;
        for (std::uint64_t r = pass.top; r <= pass.bottom; ++r) {
            for (std::uint64_t c = pass.left; c <= pass.right; ++c) {
                auto [h, l] = covering_cell(r, c);
                if (h >= rows.size() || l >= rows[h].size()) continue;
                const TableCell& anchor = rows[h][l];
                std::uint64_t m = std::max<std::uint32_t>(anchor.colspan, 1);
                std::uint64_t o = std::max<std::uint32_t>(anchor.rowspan, 1);
                CellRect grown{std::min(rect.top, h), std::min(rect.left, l), std::max(rect.bottom, h + o - 1),
                               std::max(rect.right, l + m - 1)};
                grown.bottom = std::min(grown.bottom, last_row);
                grown.right = std::min(grown.right, last_col);
                if (grown != rect) {
                    rect = grown;
                    changed = true;
                }
            }
        }
    }
    return rect;
}

// Moves the anchors out with their positions and spans and drops the covered cells. The table has
// no rows afterwards, so callers read the row count first and must follow with rebuild.
std::vector<CellPlacement> Table::take_anchors() {
    std::vector<CellPlacement> out;
    auto old = std::move(rows);
    rows.clear();
    for (std::size_t r = 0; r < old.size(); ++r) {
        for (std::size_t c = 0; c < old[r].size(); ++c) {
            TableCell& cell = old[r][c];
            if (cell.colspan == 0) continue;
            std::uint64_t rowspan = cell.rowspan;
            std::uint64_t colspan = cell.colspan;
            out.push_back(CellPlacement{r, c, rowspan, colspan, std::move(cell)});
        }
    }
    return out;
}

// Lays placements out on a fresh grid. It takes the column count from widths, so callers must
// adjust those first.
void Table::rebuild(std::uint64_t row_count, std::vector<CellPlacement> placements) {
    const std::size_t cols = widths.size();
    // Bounded by the caller's grid: row_count never exceeds one more than the rows taken.
    std::vector<std::vector<std::optional<TableCell>>> grid(row_count, std::vector<std::optional<TableCell>>(cols));
    for (CellPlacement& p : placements) {
        // A span of 0 means that every row or column of the cell was deleted, so its content is
        // dropped here.
        if (p.row >= row_count || p.col >= cols || p.rowspan == 0 || p.colspan == 0) continue;
        // Limiting the span before adding keeps a huge value from overflowing the sum.
        const std::uint64_t row_end = std::min<std::uint64_t>(row_count, p.row + std::min(p.rowspan, row_count));
        const std::uint64_t col_end = std::min<std::uint64_t>(cols, p.col + std::min<std::uint64_t>(p.colspan, cols));
        // The whole area is marked covered first, and the anchor then takes the top-left slot; the
        // other order would erase it.
        for (std::uint64_t r = p.row; r < row_end; ++r)
            for (std::uint64_t c = p.col; c < col_end; ++c) grid[r][c] = TableCell::covered();
        p.cell.colspan = span_u32(p.colspan);
        p.cell.rowspan = span_u32(p.rowspan);
        grid[p.row][p.col] = std::move(p.cell);
    }
    rows.clear();
    rows.reserve(grid.size());
    for (auto& slots : grid) {
        auto& row = rows.emplace_back();
        row.reserve(slots.size());
        // Slots that no placement reached, such as a newly inserted row, become empty cells.
        for (auto& slot : slots) row.push_back(slot ? std::move(*slot) : TableCell::create());
    }
    normalize();
}

void Table::insert_column(std::uint64_t index) {
    normalize();  // placements beyond the widths would be dropped
    const std::uint64_t row_total = rows.size();
    index = std::min<std::uint64_t>(index, widths.size());
    auto placements = take_anchors();
    for (CellPlacement& p : placements) {
        // Anchors at or after the new column move right; a span that crosses the line stretches. A
        // cell at column 1 with colspan 3 moves for index 1, grows to 4 for index 2 and stays as
        // it is for index 4.
        if (p.col >= index) {
            ++p.col;
        } else if (index < p.col + p.colspan) {
            ++p.colspan;
        }
    }
    widths.insert(widths.begin() + static_cast<std::ptrdiff_t>(index), 100.0f);
    rebuild(row_total, std::move(placements));
}

void Table::insert_row(std::uint64_t index) {
    normalize();  // placements beyond the widths would be dropped
    const std::uint64_t row_total = rows.size();
    index = std::min<std::uint64_t>(index, row_total);
    auto placements = take_anchors();
    for (CellPlacement& p : placements) {
        // The same rule as for columns, applied to rows.
        if (p.row >= index) {
            ++p.row;
        } else if (index < p.row + p.rowspan) {
            ++p.rowspan;
        }
    }
    rebuild(row_total + 1, std::move(placements));
}

namespace {

// Maps a grid line across a deleted range [s, e).
std::uint64_t squeeze(std::uint64_t x, std::uint64_t s, std::uint64_t e) {
    if (x <= s) return x;
    if (x < e) return s;
    return x - (e - s);
}

}  // namespace

void Table::delete_columns(std::uint64_t start, std::uint64_t end) {
    normalize();
    end = std::min<std::uint64_t>(end, widths.size());
    if (start >= end) return;
    const std::uint64_t row_total = rows.size();
    auto placements = take_anchors();
    for (CellPlacement& p : placements) {
        // Mapping both edges shrinks the span by the deleted part. Deleting [2, 4) from a cell
        // over [1, 5) leaves [1, 3). A cell that starts in the range but ends beyond it keeps its
        // content and moves to start.
        std::uint64_t from = squeeze(p.col, start, end);
        std::uint64_t to = squeeze(p.col + p.colspan, start, end);
        p.col = from;
        p.colspan = to - from;
    }
    widths.erase(widths.begin() + static_cast<std::ptrdiff_t>(start),
                 widths.begin() + static_cast<std::ptrdiff_t>(end));
    rebuild(row_total, std::move(placements));
}

// Works as delete_columns does, on rows. Deleting every row leaves one empty row, which normalize
// adds.
void Table::delete_rows(std::uint64_t start, std::uint64_t end) {
    normalize();
    end = std::min<std::uint64_t>(end, rows.size());
    if (start >= end) return;
    const std::uint64_t row_total = rows.size();
    auto placements = take_anchors();
    for (CellPlacement& p : placements) {
        std::uint64_t from = squeeze(p.row, start, end);
        std::uint64_t to = squeeze(p.row + p.rowspan, start, end);
        p.row = from;
        p.rowspan = to - from;
    }
    rebuild(row_total - (end - start), std::move(placements));
}

// Returns the old indices in their new order, and the new position of the moved block. The gap is
// a line in the old numbering: with 5 items, moving [1, 3) to gap 4 gives 0, 3, 1, 2, 4 and
// position 2. A gap inside the moved range changes nothing.
std::pair<std::vector<std::uint64_t>, std::uint64_t> move_order(std::uint64_t count, std::uint64_t start,
                                                                std::uint64_t end, std::uint64_t gap) {
    end = std::min(end, count);
    start = std::min(start, end);
    std::vector<std::uint64_t> others;
    others.reserve(count - (end - start));
    for (std::uint64_t i = 0; i < count; ++i) {
        if (i < start || i >= end) others.push_back(i);
    }
    std::uint64_t k = 0;
    while (k < others.size() && others[k] < gap) ++k;
    std::vector<std::uint64_t> order;
    order.reserve(count);
    order.insert(order.end(), others.begin(), others.begin() + static_cast<std::ptrdiff_t>(k));
    for (std::uint64_t i = start; i < end; ++i) order.push_back(i);
    order.insert(order.end(), others.begin() + static_cast<std::ptrdiff_t>(k), others.end());
    return {std::move(order), k};
}

void Table::move_rows(std::uint64_t start, std::uint64_t end, std::uint64_t gap) {
    auto [order, first] = move_order(rows.size(), start, end, gap);
    std::vector<TableRow> moved;
    moved.reserve(rows.size());
    for (std::uint64_t i : order) moved.push_back(std::move(rows[i]));
    rows = std::move(moved);
    // Spans travel unchanged with their cells, so they are fitted to the new neighbours here.
    normalize();
}

void Table::move_columns(std::uint64_t start, std::uint64_t end, std::uint64_t gap) {
    // The order is built from the widths and then indexes every row, so each row must first have
    // one cell per width.
    normalize();
    auto [order, first] = move_order(widths.size(), start, end, gap);
    std::vector<float> new_widths;
    new_widths.reserve(order.size());
    for (std::uint64_t i : order) new_widths.push_back(widths[i]);
    widths = std::move(new_widths);
    for (auto& row : rows) {
        std::vector<TableCell> moved;
        moved.reserve(row.size());
        for (std::uint64_t i : order) moved.push_back(std::move(row[i]));
        row = std::move(moved);
    }
    normalize();
}

void Table::merge(CellRect rect) {
    if (rows.empty()) return;
    // Widening first means that no merged cell is cut by the edge of the new one.
    rect = expand_rect(rect);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> positions;
    for (std::uint64_t r = rect.top; r <= rect.bottom && r < rows.size(); ++r) {
        for (std::uint64_t c = rect.left; c <= rect.right && c < rows[r].size(); ++c) {
            if (rows[r][c].colspan != 0) positions.emplace_back(r, c);
        }
    }
    // Fewer than two anchors means that the area is already a single cell.
    if (positions.size() < 2) return;
    BlockList merged;
    for (auto [r, c] : positions) {
        // Every anchor, the top-left one included, becomes covered here; setting the spans below
        // turns that one back into an anchor. Contents are joined row by row, and blank cells add
        // nothing.
        TableCell taken = std::exchange(rows[r][c], TableCell::covered());
        if (has_content(taken)) {
            for (Block& block : taken.blocks) merged.push_back(std::move(block));
        }
        if (r == rect.top && c == rect.left) {
            TableCell& top_left = rows[r][c];
            top_left.background = std::move(taken.background);
            top_left.valign = std::move(taken.valign);
        }
    }
    if (merged.empty()) merged.push_back(Block::paragraph(""));
    if (rect.top >= rows.size() || rect.left >= rows[rect.top].size()) return;
    TableCell& top_left = rows[rect.top][rect.left];
    top_left.blocks = std::move(merged);
    // The bounds are inclusive, hence the plus 1: rows 1 to 3 give a rowspan of 3.
    top_left.rowspan = span_u32(rect.bottom - rect.top + 1);
    top_left.colspan = span_u32(rect.right - rect.left + 1);
}

// Only an anchor can be split; for other positions nothing happens. The content stays in the
// top-left cell, and the covered cells it releases become empty ones.
void Table::split_cell(std::uint64_t row, std::uint64_t col) {
    if (row >= rows.size() || col >= rows[row].size() || rows[row][col].colspan == 0) return;
    TableCell& anchor = rows[row][col];
    // The old spans are saved before the reset because the loop below needs them to find the
    // released cells.
    const std::uint64_t cs = anchor.colspan;
    const std::uint64_t rs = std::max<std::uint32_t>(anchor.rowspan, 1);
    anchor.colspan = 1;
    anchor.rowspan = 1;
    for (std::uint64_t r = row; r < row + rs && r < rows.size(); ++r) {
        for (std::uint64_t c = col; c < col + cs && c < rows[r].size(); ++c) {
            if (rows[r][c].colspan == 0) rows[r][c] = TableCell::create();
        }
    }
}

// Appends ids depth first: a block, then its children, then the cells of a table row by row.
// Covered cells are skipped.
void collect_text_block_ids(const BlockList& blocks, std::vector<BlockId>& out) {
    for (const Block& block : blocks) {
        if (block.is_text()) out.push_back(block.id);
        collect_text_block_ids(block.children, out);
        if (const auto* table = model::get_if<Table>(&block.kind)) {
            for (const auto& row : table->rows)
                for (const auto& cell : row)
                    if (cell.colspan != 0) collect_text_block_ids(cell.blocks, out);
        }
    }
}

std::vector<BlockId> Table::text_block_ids() const {
    std::vector<BlockId> out;
    for (const auto& row : rows)
        for (const auto& cell : row)
            if (cell.colspan != 0) collect_text_block_ids(cell.blocks, out);
    return out;
}

}  // namespace velto::model
