/*
 * Checks table operations of the editor core: widths, merging, splitting, deleting, moving,
 * inserting, copying and typing in cells. A test usually sets up a table block, passes a copy to
 * an Editing, selects cells, runs one operation, then reads back the grid, the caret and the
 * history length. Many operations act on the current cell selection, so select_cells must come
 * before them. The local block stays as it was and serves as the expected state after an undo, and
 * as the source of ids.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tests/core/editor/fixtures.hpp"

using namespace velto::editor;
using namespace velto::editor::testing;

namespace {

// A table block whose top-left cell spans `cols` columns and `rows` rows.
Block merged_table(std::size_t total_rows, std::size_t total_cols, std::uint32_t rows, std::uint32_t cols) {
    // Sizes and spans are both given as rows, then columns. The spans are written before
    // normalize() so that it sees them.
    Block t = table(total_rows, total_cols);
    table_of(t).rows[0][0].colspan = cols;
    table_of(t).rows[0][0].rowspan = rows;
    table_of(t).normalize();
    return t;
}

// The id must name a table, because the result is dereferenced unchecked. The tests fetch the grid
// again after an edit or undo instead of holding on to the reference.
const Table& grid(const Editing& e, BlockId id) { return *e.core.table(id); }

// In ROWS mode only the two row fields matter and the column fields are left at 0; cols_sel does
// the reverse.
CellSelection rows_sel(BlockId t, std::uint64_t a, std::uint64_t h) { return {t, a, 0, h, 0, CellSelection::ROWS}; }
CellSelection cols_sel(BlockId t, std::uint64_t a, std::uint64_t h) { return {t, 0, a, 0, h, CellSelection::COLUMNS}; }

}  // namespace

TEST(TableOps, ColumnWidths) {
    struct Case {
        float width;
        float stored;
    };
    // Widths are rounded to whole numbers and kept at 50 or more: 120.4 gives 120, 120.5 gives
    // 121, and NaN ends at the minimum.
    const Case cases[] = {
        {30.0f, 50.0f}, {120.4f, 120.0f}, {120.5f, 121.0f}, {std::numeric_limits<float>::quiet_NaN(), 50.0f}};
    for (const Case& c : cases) {
        Block t = table(1, 2);
        Editing e(doc_of({t}));
        EXPECT_TRUE(e.core.set_column_width(t.id, 1, c.width)) << c.width;
        EXPECT_EQ(grid(e, t.id).widths[1], c.stored) << c.width;
        EXPECT_FALSE(e.core.set_column_width(t.id, 1, c.stored)) << "the stored value again";
        EXPECT_FALSE(e.core.set_column_width(t.id, 2, 200.0f)) << "past the last column";
        // Only the first call changed anything. The repeated value and the missing column return
        // false and add no undo step.
        EXPECT_EQ(e.core.history.size(), 1u);
    }
    Block t = table(1, 3);
    // The sum is kept and shared out evenly: 100 + 100 + 151 = 351, and 351 / 3 = 117.
    table_of(t).widths = {100.0f, 100.0f, 151.0f};
    Editing e(doc_of({t}));
    e.core.distribute_columns(t.id);
    EXPECT_EQ(grid(e, t.id).widths, (std::vector<float>{117.0f, 117.0f, 117.0f}));
    ASSERT_TRUE(e.core.undo());
    EXPECT_EQ(grid(e, t.id).widths[2], 151.0f);
}

TEST(TableOps, MergeGrowsOverACutSpanAndNeedsTwoCells) {
    Block t = merged_table(3, 3, 2, 2);  // (0,0) covers rows 0..1, columns 0..1
    Editing e(doc_of({t}));
    // (1,1) lies under the merged cell, so this selects that one cell.
    e.core.select_cells({t.id, 1, 1, 1, 1, CellSelection::CELLS});
    e.core.merge_selected_cells();
    EXPECT_TRUE(e.core.history.empty()) << "one selected cell does not merge";

    // Rows and columns 1 to 2 cut through the span at 0 to 1, so the area grows to 0 to 2 both
    // ways and the merge takes the whole grid.
    e.core.select_cells({t.id, 1, 1, 2, 2, CellSelection::CELLS});
    e.core.merge_selected_cells();
    const auto& anchor = grid(e, t.id).rows[0][0];
    EXPECT_EQ(anchor.colspan, 3u);
    EXPECT_EQ(anchor.rowspan, 3u);
    // The selection shrinks to the slot of the merged cell, although that cell covers nine.
    EXPECT_EQ(e.core.cell_selection, (CellSelection{t.id, 0, 0, 0, 0, CellSelection::CELLS}));
    EXPECT_EQ(e.core.selected_merged_cell(), (CellOf{t.id, 0, 0}));
    EXPECT_EQ(e.core.history.size(), 1u);
    ASSERT_TRUE(e.core.undo());
    EXPECT_EQ(grid(e, t.id), table_of(t));
}

TEST(TableOps, SplitSelectsTheAreaTheCellCovered) {
    Block t = merged_table(3, 3, 3, 2);
    Editing e(doc_of({t}));
    e.core.select_cells({t.id, 0, 0, 0, 0, CellSelection::CELLS});
    e.core.split_selected_cell();
    // The cell covered rows 0 to 2 and columns 0 to 1, so the head goes to (2,1) and 3 * 2 = 6
    // cells are selected.
    EXPECT_EQ(e.core.cell_selection, (CellSelection{t.id, 0, 0, 2, 1, CellSelection::CELLS}));
    EXPECT_EQ(e.core.selected_cells().size(), 6u);
    // The first cell keeps its paragraph through the split, so the id from the local table still
    // finds it.
    EXPECT_EQ(e.head(), (TextPos{cell_block(t, 0, 0).id, 0}));
    ASSERT_TRUE(e.core.undo());
    EXPECT_EQ(grid(e, t.id).rows[0][0].rowspan, 3u);
}

TEST(TableOps, DeletingRowsOrColumns) {
    struct Case {
        const char* name;
        // Points to rows_sel or cols_sel, which lets one table of cases cover both directions.
        CellSelection (*sel)(BlockId, std::uint64_t, std::uint64_t);
        std::uint64_t from, to;
        std::size_t rows_left, cols_left;
    };
    const Case cases[] = {
        {"rows 0..1 of three", rows_sel, 0, 1, 1, 3},
        {"last row", rows_sel, 2, 2, 2, 3},
        {"last column", cols_sel, 2, 2, 3, 2},
        {"head past the end is clamped", cols_sel, 1, 9, 3, 1},
    };
    for (const Case& c : cases) {
        Block t = table(3, 3);
        // The paragraph after the table gives the caret somewhere else to go, so the check that it
        // stays in the table means something.
        Editing e(doc_of({t, para("after")}));
        e.core.select_cells(c.sel(t.id, c.from, c.to));
        e.core.delete_selected_rows_or_columns();
        EXPECT_EQ(grid(e, t.id).rows.size(), c.rows_left) << c.name;
        EXPECT_EQ(grid(e, t.id).widths.size(), c.cols_left) << c.name;
        EXPECT_FALSE(e.core.cell_selection) << c.name;
        EXPECT_TRUE(e.core.table_cell_of(e.head().block)) << c.name << ": the caret stays in the table";
        ASSERT_TRUE(e.core.undo()) << c.name;
        EXPECT_EQ(grid(e, t.id), table_of(t)) << c.name;
    }
}

// When no row or column would be left, the table goes and the caret moves to the block after it,
// or else to the last block. If the table was the only block, an empty paragraph takes its place.
TEST(TableOps, DeletingEveryRowRemovesTheTable) {
    {
        Block t = table(3, 2);
        Block after = para("after");
        Editing e(doc_of({para("before"), t, after}));
        e.core.select_cells(rows_sel(t.id, 0, 2));
        e.core.delete_selected_rows_or_columns();
        EXPECT_FALSE(e.block(t.id));
        EXPECT_EQ(e.head(), (TextPos{after.id, 0}));
        EXPECT_EQ(e.core.history.size(), 1u);
    }
    {
        Block before = para("before");
        Block t = table(2, 2);
        Editing e(doc_of({before, t}));
        // Selecting every column removes the table just as selecting every row does.
        e.core.select_cells(cols_sel(t.id, 0, 1));
        e.core.delete_selected_rows_or_columns();
        EXPECT_EQ(e.head().block, e.top().back().id) << "the last block when the table was last";
    }
    {
        Block t = table(1, 1);
        Editing e(doc_of({t}));
        e.core.select_cells(rows_sel(t.id, 0, 0));
        e.core.delete_selected_rows_or_columns();
        ASSERT_EQ(e.top().size(), 1u);
        EXPECT_EQ(e.top()[0].tag(), BlockTag::Paragraph);
        EXPECT_EQ(e.head(), (TextPos{e.top()[0].id, 0}));
        ASSERT_TRUE(e.core.undo());
        EXPECT_TRUE(e.block(t.id));
    }
}

TEST(TableOps, RowModeDeletesAsSelectedButMovesGrown) {
    Block t = merged_table(4, 2, 2, 1);  // (0,0) covers rows 0..1
    Editing e(doc_of({t}));
    // Only row 1 is selected, but the cell above reaches into it. A move must take rows 0 and 1
    // together, while a delete removes row 1 alone and cuts the span from 2 to 1.
    e.core.select_cells(rows_sel(t.id, 1, 1));
    EXPECT_FALSE(e.core.move_selected_rows_or_columns(0)) << "grown to rows 0..1, gap 0 is its edge";
    e.core.delete_selected_rows_or_columns();
    EXPECT_EQ(grid(e, t.id).rows.size(), 3u);
    EXPECT_EQ(grid(e, t.id).rows[0][0].rowspan, 1u);
}

TEST(TableOps, MovingRows) {
    struct Case {
        std::uint64_t gap;
        bool moved;
        std::uint64_t first, last;
    };
    // A gap is the place before the row of that number, counted before the move. Rows 2 and 3 are
    // selected, so gaps 2 to 4 change nothing. Gap 5 is the end: with two rows taken out, they
    // land at 5 - 2 = 3. Gap 99 is clamped to the end.
    const Case cases[] = {{2, false, 2, 3}, {3, false, 2, 3}, {4, false, 2, 3},
                          {0, true, 0, 1},  {5, true, 3, 4},  {99, true, 3, 4}};
    for (const Case& c : cases) {
        Block t = table(5, 1);
        // The paragraph's id follows its row, so it shows where the row went when the cells are
        // otherwise alike.
        const BlockId moved_first = cell_block(t, 2, 0).id;
        Editing e(doc_of({t}));
        e.core.select_cells(rows_sel(t.id, 2, 3));
        EXPECT_EQ(e.core.move_selected_rows_or_columns(c.gap), c.moved) << c.gap;
        EXPECT_EQ(e.core.history.size(), c.moved ? 1u : 0u) << c.gap;
        EXPECT_EQ(e.core.cell_selection, rows_sel(t.id, c.first, c.last)) << c.gap;
        EXPECT_EQ(grid(e, t.id).rows[c.first][0].blocks.front().id, moved_first) << c.gap;
        EXPECT_EQ(e.head(), (TextPos{moved_first, 0})) << c.gap;
    }
}

TEST(TableOps, InsertColumnPastTheEnd) {
    Block t = table(2, 2);
    Editing e(doc_of({t}));
    e.core.select_cells({t.id, 0, 0, 1, 1, CellSelection::CELLS});
    // True inserts a column and false a row. Index 2 is just past the last column; the new one is
    // 100 wide, the cell selection is dropped and the caret goes to its top cell.
    e.core.insert_row_or_column(t.id, true, 2);
    ASSERT_EQ(grid(e, t.id).widths.size(), 3u);
    EXPECT_EQ(grid(e, t.id).widths[2], 100.0f);
    EXPECT_FALSE(e.core.cell_selection);
    EXPECT_EQ(e.head(), (TextPos{grid(e, t.id).rows[0][2].blocks.front().id, 0}));
    // Row index 9 is clamped to the end, so the new row is number 2.
    e.core.insert_row_or_column(t.id, false, 9);
    EXPECT_EQ(grid(e, t.id).rows.size(), 3u);
    EXPECT_EQ(e.head(), (TextPos{grid(e, t.id).rows[2][0].blocks.front().id, 0}));
    e.core.insert_row_or_column(12345, false, 0);
    EXPECT_EQ(e.core.history.size(), 2u) << "an id that names no table does nothing";
}

TEST(TableOps, CellContentsAndLooks) {
    Block t = merged_table(2, 3, 1, 2);
    cell_block(t, 0, 0).text = RichText::plain("x");
    cell_block(t, 1, 2).text = RichText::plain("y");
    table_of(t).rows[0][0].background = "red";
    Editing e(doc_of({t}));
    // The corner (0,1) lies under the merged cell, so the area grows to column 0. It has six slots
    // but five cells, since (0,1) is not listed on its own.
    e.core.select_cells({t.id, 0, 1, 1, 2, CellSelection::CELLS});
    EXPECT_EQ(e.core.selected_cells(),
              (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
    EXPECT_EQ(e.core.selected_cell_blocks().size(), 5u);
    EXPECT_EQ(e.core.target_blocks(), e.core.selected_cell_blocks()) << "what block operations act on";
    e.core.set_cells_valign(std::string("middle"));
    // std::nullopt removes the background that was set to red above.
    e.core.set_cells_background(std::nullopt);
    e.core.clear_selected_cells();
    EXPECT_EQ(e.core.history.size(), 3u);
    const auto& cell = grid(e, t.id).rows[0][0];
    EXPECT_EQ(cell.colspan, 2u) << "clearing keeps spans";
    EXPECT_EQ(cell.valign, "middle");
    EXPECT_FALSE(cell.background);
    EXPECT_EQ(cell.blocks.size(), 1u);
    EXPECT_NE(cell.blocks.front().id, cell_block(t, 0, 0).id) << "a new paragraph";
    EXPECT_TRUE(cell.blocks.front().text.is_empty());
    EXPECT_TRUE(e.core.cell_selection);
    // Takes back only the clearing, the last of three steps, so the old paragraph returns with its
    // id and text.
    ASSERT_TRUE(e.core.undo());
    EXPECT_EQ(e.text(cell_block(t, 1, 2).id), "y");
}

TEST(TableOps, CopyingCells) {
    Block t = table(3, 3);
    table_of(t).header_rows = 1;
    table_of(t).header_column = true;
    table_of(t).widths = {60.0f, 70.0f, 80.0f};
    cell_block(t, 1, 0).text = RichText::plain("a");
    Editing e(doc_of({t}));
    // Rows 1 to 2 and columns 0 to 1: the copy leaves out the header row, keeps the header column
    // and takes the first two widths.
    e.core.select_cells({t.id, 1, 0, 2, 1, CellSelection::CELLS});
    auto fragment = e.core.copy_selected_cells();
    ASSERT_EQ(fragment.size(), 1u);
    const Table& copy = table_of(fragment[0]);
    EXPECT_EQ(copy.widths, (std::vector<float>{60.0f, 70.0f}));
    EXPECT_EQ(copy.rows.size(), 2u);
    EXPECT_EQ(copy.header_rows, 0u) << "starts below the header";
    EXPECT_TRUE(copy.header_column) << "starts at column 0";
    EXPECT_EQ(copy.rows[0][0].blocks.front().text.text, "a");
    // Cells and table get new ids, so the copy can stand in the same document as its source
    // without two blocks sharing an id.
    EXPECT_NE(copy.rows[0][0].blocks.front().id, cell_block(t, 1, 0).id);
    EXPECT_NE(fragment[0].id, t.id);
    EXPECT_TRUE(e.core.history.empty());
    // Without a cell selection there is nothing to copy, and the result is empty.
    e.core.cell_selection.reset();
    EXPECT_TRUE(e.core.copy_selected_cells().empty());
}

TEST(TableOps, HeadersToggleAndUndo) {
    Block t = table(2, 2);
    Editing e(doc_of({t}));
    e.core.toggle_header_row(t.id);
    e.core.toggle_header_column(t.id);
    EXPECT_EQ(grid(e, t.id).header_rows, 1u);
    EXPECT_TRUE(grid(e, t.id).header_column);
    e.core.toggle_header_row(t.id);
    EXPECT_EQ(grid(e, t.id).header_rows, 0u);
    // Undoes only the last toggle, which had switched the header row off again.
    ASSERT_TRUE(e.core.undo());
    EXPECT_EQ(grid(e, t.id).header_rows, 1u);
}

TEST(TableOps, TextBlocksOfSelectedCellsReachIntoNestedBlocks) {
    Block t = table(1, 2);
    Block inner = table(1, 1);
    Block quoted = para("q");
    // The cell holds a quote with a paragraph and a nested table, so the text blocks sit one level
    // further down than the cell's own blocks.
    table_of(t).rows[0][0].blocks = BlockList{container(BlockKind::Quote{}, {quoted}), inner};
    Editing e(doc_of({t}));
    e.core.select_cells({t.id, 0, 0, 0, 0, CellSelection::CELLS});
    EXPECT_EQ(e.core.selected_cell_blocks().size(), 2u) << "top-level blocks only";
    // Unlike selected_cell_blocks, this goes down into the quote and the nested table, but not
    // into the cell next to the selected one.
    const auto ids = e.core.selected_cell_block_ids();
    EXPECT_NE(std::find(ids.begin(), ids.end(), quoted.id), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), cell_block(inner, 0, 0).id), ids.end());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), cell_block(t, 0, 1).id), ids.end()) << "unselected cell";
    EXPECT_EQ(e.head(), (TextPos{quoted.id, 0})) << "the caret goes to the cell's first leaf";
}

// A keystroke in a cell copies that cell's row and no other: the undo step
// before it keeps reading the very rows the document still holds.
TEST(TableOps, TypingInACellCopiesOnlyItsRow) {
    Block t = table(5, 3);
    const BlockId target = cell_block(t, 3, 1).id;
    Editing e(doc_of({para("before"), t}));
    e.caret(target, 0);
    e.core.insert_text("a");
    // Without this step the two insertions could join into one, and the last history entry would
    // not be the state just before "b".
    e.core.backspace();  // another kind: a step of its own
    e.core.insert_text("b");
    ASSERT_EQ(e.text(target), "b");
    ASSERT_GE(e.core.history.size(), 2u);
    const Table& now = grid(e, t.id);
    // The last history entry holds the document before "b" was typed, when the cell was empty
    // again after the backspace.
    const auto& step = e.core.history.back()->document.blocks;
    // Index 1 is the table, after the paragraph. std::as_const keeps this a plain read, since
    // mutable access could itself copy what is being compared.
    const Table& before = table_of(std::as_const(step)[1]);
    // Four rows must still share their storage with the undo step; only row 3, which holds the
    // target cell, may differ.
    for (std::size_t r = 0; r < 5; ++r) EXPECT_EQ(now.rows[r].shares(before.rows[r]), r != 3) << "row " << r;
    EXPECT_EQ(before.rows[3][1].blocks.front().text.text, "");
    ASSERT_TRUE(e.core.undo());
    EXPECT_EQ(e.text(target), "");
}
