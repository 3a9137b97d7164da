// Tables and column layouts in a real editor, driven by the pointer as a
// user would: row and column handles, Shift-clicks, moving rows, resizing a
// column, selecting cells by drag, insert buttons, divider drags, adding
// columns and read mode; with pictures of both in light and dark.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <fmt/format.h>

#include "core/flags/flags.hpp"
#include "core/theme/theme.hpp"
#include "src/editor/blocks/block.hpp"
#include "src/ui/widgets.hpp"
#include "tests/src/editor/editor_fixture.hpp"

namespace velto::editor::testing {
namespace {

using tables::TableAxis;

// Runs a real editor on a small document with a table or a column layout, sends it pointer and key
// input, and compares the drawn bounds with the document's state. The fixtures find handles,
// strips and gaps by element id, which they compute from the block's id. Gestures go through
// press, move and release: the editor keeps the running gesture in its UI state, shows it while it
// moves, and changes the document on release. Later tests compare frames drawn from kept rows and
// cells with frames built afresh. Dark mode is a global, so tests that switch it on switch it off
// again.
std::string cell_text(std::size_t r, std::size_t c) { return fmt::format("r{}c{}", r, c); }

// A rows × cols table whose cells read "r0c0", "r0c1", … and whose columns
// are 100, 150, 200, … px wide.
Block table_block(std::size_t rows, std::size_t cols) {
    model::Table t;
    for (std::size_t c = 0; c < cols; ++c) t.widths.push_back(100.f + 50.f * float(c));
    for (std::size_t r = 0; r < rows; ++r) {
        std::vector<model::TableCell> row;
        for (std::size_t c = 0; c < cols; ++c) {
            model::TableCell cell;
            cell.blocks.push_back(Block::paragraph(cell_text(r, c)));
            row.push_back(std::move(cell));
        }
        t.rows.push_back(std::move(row));
    }
    return Block::of_kind(BlockKind(std::move(t)));
}

// Each column gets the ratio 1 / columns and one paragraph with text, so a test can tell this
// content from an empty paragraph added later.
Block grid_block(std::size_t columns) {
    BlockList children;
    for (std::size_t i = 0; i < columns; ++i) {
        Block col = Block::of_kind(BlockKind::Column{1.f / float(columns)});
        col.children.push_back(Block::paragraph(fmt::format("col {}", i)));
        children.push_back(std::move(col));
    }
    return Block::of_kind(BlockKind::Grid{}).with_children(std::move(children));
}

fw::Point centre(const fw::Bounds& b) { return {b.left() + b.size.width / 2, b.top() + b.size.height / 2}; }

// Places the block under test between two paragraphs, so it is block 1 and the paragraph after it
// is block 2. The helpers read the table anew from the core on each call, so they follow edits and
// undo.
struct TableFixture : EditorFixture {
    explicit TableFixture(Block block) : EditorFixture(doc_of({para("before"), std::move(block), para("after")})) {
        t.run_until_idle();
    }
    BlockId table() { return id(1); }
    const model::Table& tbl() { return *core().table(table()); }
    // Gives the first block of a cell, so the cell must hold at least one; do not use it for the
    // covered part of a merge.
    BlockId cell_block(std::size_t r, std::size_t c) { return tbl().rows[r][c].blocks[0].id; }
    std::string text_at(std::size_t r, std::size_t c) { return tbl().rows[r][c].blocks[0].text.text; }
    // Each kind of control has its own name and offset within the table's range of 8192 numbers.
    // Offsets such as 8192 and 10240 reach into the range of the next id, so the name is what
    // keeps those elements apart. Both have to match what the view uses.
    fw::ElementId el(std::string_view name, std::uint64_t offset, std::uint64_t i) {
        return fw::ElementId(std::string(name), std::int64_t(table() * 8192 + offset + i));
    }
    // A missing element is reported with its id but does not stop the test: googletest's ASSERT
    // macros need a function returning void, so this returns empty bounds and carries on.
    fw::Bounds bounds(const fw::ElementId& e) {
        auto b = t.bounds_of(e);
        EXPECT_TRUE(b) << e.text();
        return b.value_or(fw::Bounds{});
    }
    fw::Point row_handle(std::size_t i) { return centre(bounds(el("trow", 4096, i))); }
    fw::Point col_handle(std::size_t i) { return centre(bounds(el("tcol", 0, i))); }
    // The caret in a cell shows the table's controls.
    void caret_in_cell(std::size_t r, std::size_t c) {
        // The selection is written straight into the core without a click, so nothing else asks
        // for a redraw; the notify below does. Tests that need handles, strips or insert buttons
        // call this first.
        const BlockId block = cell_block(r, c);
        update([&](Editor& e, EditorContext& cx) {
            e.core.selection = Selection::caret({block, 0});
            cx.notify();
        });
    }
    // The press is fully handled before the release is sent, so the release meets the state that
    // the press left behind.
    void click(fw::Point p, fw::Modifiers m = {}) {
        t.simulate_mouse_down(p, fw::MouseButton::Left, m);
        t.run_until_idle();
        t.simulate_mouse_up(p, fw::MouseButton::Left, m);
        t.run_until_idle();
    }
    // Needs at least one point, since the release goes to the last one. Each move is handled on
    // its own, so the gesture sees the intermediate positions and not just the final one.
    void drag(fw::Point from, std::vector<fw::Point> through) {
        t.simulate_mouse_down(from);
        t.run_until_idle();
        for (fw::Point p : through) {
            t.simulate_mouse_move(p, fw::MouseButton::Left);
            t.run_until_idle();
        }
        t.simulate_mouse_up(through.back());
        t.run_until_idle();
    }
    // Without a cell selection this returns a default one, so a test that must know whether one
    // exists checks the optional itself.
    CellSelection cells() { return core().cell_selection.value_or(CellSelection{}); }
};

TEST(TableView, GridTracksStripsAndBands) {
    TableFixture f(table_block(3, 3));
    f.caret_in_cell(0, 0);
    // The column handles begin after the 10 px taken by the row handles, so the grid's left edge
    // lies 10 px before the first of them. The strip positions 103, 253 and 453 count from there.
    const float grid_left = f.bounds(f.el("tcol", 0, 0)).left() - 10;
    struct Case {
        std::size_t column;
        float strip_left, handle_width;
    } cases[] = {{0, 103, 100}, {1, 253, 150}, {2, 453, 200}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(f.bounds(f.el("tres", 10240, c.column)).left() - grid_left, c.strip_left) << c.column;
        EXPECT_FLOAT_EQ(f.bounds(f.el("tcol", 0, c.column)).size.width, c.handle_width) << c.column;
    }
    // Every row's and column's strip is recorded, and the first cell lines up with the page's text.
    for (std::uint8_t axis : {0, 1})
        for (std::uint64_t i = 0; i < 3; ++i)
            EXPECT_TRUE(f.ed().table_line_bounds->contains({f.table(), axis, i})) << int(axis) << i;
    // The key is the table, an axis and an index; axis 0 stands for rows and axis 1 for columns.
    // Row bands start at the grid's left edge, where their handles are.
    const auto first_row = f.ed().table_line_bounds->at({f.table(), 0, 0});
    EXPECT_FLOAT_EQ(first_row.left(), grid_left);
    EXPECT_TRUE(f.t.bounds_of(f.el("tcol-ins", 2048, 3)));  // the button after the last column
}

TEST(TableView, DamagedWidthsDrawClampedAndStayStored) {
    Block b = table_block(1, 3);
    auto& t = model::get<model::Table>(b.kind);
    t.widths = {std::numeric_limits<float>::quiet_NaN(), 0.2f, 1e9f};
    TableFixture f(std::move(b));
    f.caret_in_cell(0, 0);
    EXPECT_FLOAT_EQ(f.bounds(f.el("tcol", 0, 0)).size.width, 50);
    EXPECT_FLOAT_EQ(f.bounds(f.el("tcol", 0, 1)).size.width, 50);
    EXPECT_FLOAT_EQ(f.bounds(f.el("tcol", 0, 2)).size.width, 10000);
    // NaN is unequal to itself, so an equality check could not show that the stored value
    // survived. Drawing replaces it by 50 on screen without writing that back.
    EXPECT_TRUE(std::isnan(f.tbl().widths[0]));
    EXPECT_EQ(f.tbl().widths[2], 1e9f);
}

TEST(TableGestures, RowAndColumnHandlesSelectAndExtend) {
    TableFixture f(table_block(3, 3));
    f.caret_in_cell(0, 0);
    // A click on a row handle, then dragging across the others and beyond the table.
    f.drag(f.row_handle(0), {f.row_handle(1), f.row_handle(2), {f.row_handle(2).x, 5000}});
    EXPECT_EQ(f.cells().mode, CellSelection::ROWS);
    EXPECT_EQ(f.cells().anchor_row, 0u);
    // The drag ended at y = 5000, far below the table, and the head stays on the last row:
    // positions past the end count as the last band.
    EXPECT_EQ(f.cells().head_row, 2u);
    EXPECT_FALSE(f.ed().table_ui.gesture);

    // Shift-click on a column while rows are selected starts a column selection ...
    f.click(f.col_handle(1), {.shift = true});
    EXPECT_EQ(f.cells().mode, CellSelection::COLUMNS);
    EXPECT_EQ(f.cells().anchor_col, 1u);
    EXPECT_EQ(f.cells().head_col, 1u);
    // ... and a second one extends it from its anchor.
    f.click(f.col_handle(2), {.shift = true});
    EXPECT_EQ(f.cells().anchor_col, 1u);
    EXPECT_EQ(f.cells().head_col, 2u);
}

// A press on a selected row may be the start of moving all three, so the selection cannot shrink
// to one row until the button comes up without a drag.
TEST(TableGestures, ClickInsideThreeSelectedRowsKeepsOnlyThatRow) {
    TableFixture f(table_block(3, 2));
    f.caret_in_cell(0, 0);
    f.drag(f.row_handle(0), {f.row_handle(2)});
    ASSERT_EQ(f.cells().head_row, 2u);
    f.click(f.row_handle(1));
    EXPECT_EQ(f.cells().mode, CellSelection::ROWS);
    EXPECT_EQ(f.cells().anchor_row, 1u);
    EXPECT_EQ(f.cells().head_row, 1u);
    EXPECT_EQ(f.count(0), 0u);  // nothing changed
}

TEST(TableGestures, DraggingARowToTheBottomMovesItInOneUndoStep) {
    TableFixture f(table_block(3, 2));
    f.caret_in_cell(0, 0);
    // The row must be selected before the next press. A drag from an unselected handle extends a
    // selection, as in the tests above, while a drag from a selected one moves the rows.
    f.click(f.row_handle(0));
    const fw::Bounds last = f.bounds(f.el("trow", 4096, 2));
    // 2 px above the last row's bottom edge lies in the trailing zone, which stands for gap 3. The
    // point is also 40 px right of the handles, so the move does not depend on staying over them.
    const fw::Point bottom{f.row_handle(0).x + 40, last.bottom() - 2};
    f.t.simulate_mouse_down(f.row_handle(0));
    f.t.run_until_idle();
    f.t.simulate_mouse_move({bottom.x, bottom.y - 30}, fw::MouseButton::Left);
    f.t.run_until_idle();
    f.t.simulate_mouse_move(bottom, fw::MouseButton::Left);
    f.t.run_until_idle();
    ASSERT_TRUE(f.ed().table_ui.gesture);
    // This refers into the running gesture, which ends with the release, so it must not be used
    // after the mouse-up below.
    const auto& move = std::get<tables::gesture::MoveBands>(*f.ed().table_ui.gesture);
    ASSERT_TRUE(move.drop);
    EXPECT_EQ(move.drop->gap, 3u);
    EXPECT_TRUE(f.ed().drag_ui.in_progress);
    f.t.simulate_mouse_up(bottom);
    f.t.run_until_idle();
    // Row 0 dropped into gap 3 ends up as row 2, because taking it out moves the others up by one:
    // r1, r2, r0.
    EXPECT_EQ(f.text_at(0, 0), "r1c0");
    EXPECT_EQ(f.text_at(2, 0), "r0c0");
    EXPECT_FALSE(f.ed().drag_ui.in_progress);
    // In these tests count(0) is 0 while nothing has been changed and 1 after one undoable change.
    EXPECT_EQ(f.count(0), 1u);
    f.update([](Editor& e, EditorContext& cx) { e.undo(cx); });
    EXPECT_EQ(f.text_at(0, 0), "r0c0");
    EXPECT_EQ(f.text_at(2, 0), "r2c0");
}

// The live width follows the pointer exactly, for example 123.6, and the release stores it rounded
// to whole pixels, 124. Both keep the minimum of 50. If the result equals the old width, no undo
// step is recorded.
TEST(TableGestures, ResizeStripSetsTheWidth) {
    struct Case {
        const char* name;
        float travel, stored;
        bool changed;
    } cases[] = {
        {"narrower than 50", -70, 50, true}, {"by 23.6", 23.6f, 124, true}, {"back to the start", 0, 100, false}};
    for (const Case& c : cases) {
        TableFixture f(table_block(2, 2));
        f.caret_in_cell(0, 0);
        const fw::Point start = centre(f.bounds(f.el("tres", 10240, 0)));
        f.t.simulate_mouse_down(start);
        f.t.run_until_idle();
        // First goes 15 px too far and then back to the target. The width must depend on the
        // distance from the start and not on the sum of moves, and the case that ends at the start
        // has really moved in between.
        f.t.simulate_mouse_move({start.x + c.travel + 15, start.y}, fw::MouseButton::Left);
        f.t.run_until_idle();
        f.t.simulate_mouse_move({start.x + c.travel, start.y}, fw::MouseButton::Left);
        f.t.run_until_idle();
        EXPECT_NEAR(f.bounds(f.el("tcol", 0, 0)).size.width, std::max(100 + c.travel, 50.f), 0.01) << c.name;
        f.t.simulate_mouse_up({start.x + c.travel, start.y});
        f.t.run_until_idle();
        EXPECT_EQ(f.tbl().widths[0], c.stored) << c.name;
        EXPECT_EQ(f.count(0), c.changed ? 1u : 0u) << c.name;
    }
}

TEST(TableGestures, DragFromTheCaretsCellIntoTheNextAndBack) {
    TableFixture f(table_block(2, 2));
    f.caret_in_cell(0, 0);
    // The cells' bounds are taken before the press, so the drag aims at where the cells lay when
    // it began.
    const fw::Bounds c00 = f.ed().block_bounds->at(f.cell_block(0, 0));
    const fw::Bounds c01 = f.ed().block_bounds->at(f.cell_block(0, 1));
    f.t.simulate_mouse_down(centre(c00));
    f.t.run_until_idle();
    f.t.simulate_mouse_move(centre(c01), fw::MouseButton::Left);
    f.t.run_until_idle();
    ASSERT_TRUE(f.core().cell_selection);
    EXPECT_EQ(f.cells().mode, CellSelection::CELLS);
    EXPECT_EQ(f.cells().head_col, 1u);
    // While cells are selected, the text selection is folded to a caret, so the two kinds of
    // selection do not show at once.
    EXPECT_TRUE(f.core().selection.is_collapsed());
    f.t.simulate_mouse_move(centre(c00), fw::MouseButton::Left);
    f.t.run_until_idle();
    // Back in the cell where the press began, the cell selection is dropped altogether and not
    // reduced to that one cell.
    EXPECT_FALSE(f.core().cell_selection);
    f.t.simulate_mouse_up(centre(c00));
    f.t.run_until_idle();
}

// A press in a cell and a drag: inside that cell the text is selected;
// once the pointer crosses into another cell the table takes the move and
// selects cells; a block drag in progress takes the move before both.
TEST(TableGestures, APressedDragSelectsTextInItsCellThenCellsUnlessABlockDragHoldsThePointer) {
    TableFixture f(table_block(2, 2));
    // Gives a point just right of and slightly below the top of the given text offset, so that it
    // falls inside the line of text and not on its border.
    const auto at = [&](std::size_t r, std::size_t c, std::size_t offset) {
        fw::Point p = f.ed().layout->at(f.cell_block(r, c)).position_for_index(offset);
        return fw::Point{p.x + 1, p.y + 4};
    };
    const BlockId c00 = f.cell_block(0, 0);
    f.t.simulate_mouse_down(at(0, 0, 1));
    f.t.run_until_idle();
    f.t.simulate_mouse_move(at(0, 0, 3), fw::MouseButton::Left);
    f.t.run_until_idle();
    EXPECT_EQ(f.core().selection, (Selection{{c00, 1}, {c00, 3}})) << "within the cell the press selects text";
    EXPECT_FALSE(f.core().cell_selection);
    f.t.simulate_mouse_move(at(1, 1, 2), fw::MouseButton::Left);
    f.t.run_until_idle();
    ASSERT_TRUE(f.core().cell_selection) << "the table took the move";
    EXPECT_EQ(f.cells().mode, CellSelection::CELLS);
    EXPECT_EQ(f.cells().head_row, 1u);
    EXPECT_EQ(f.cells().head_col, 1u);
    EXPECT_EQ(f.core().selection, Selection::caret({c00, 1})) << "the text selection folds to the press";
    f.t.simulate_mouse_up(at(1, 1, 2));
    f.t.run_until_idle();

    // Again from the first cell, but a block drag from the gutter grip now
    // holds the pointer: crossing into another cell selects no cells.
    f.t.simulate_mouse_down(at(0, 0, 1));
    f.t.run_until_idle();
    // The press itself has to clear the cells selected above; otherwise the check after the move
    // could not tell old cells from new ones.
    ASSERT_FALSE(f.core().cell_selection);
    // Starts dragging the paragraph after the table while the press in the cell is still held, so
    // both gestures could claim the next move.
    f.update([&](Editor& e, EditorContext& cx) { e.start_block_drag(f.id(2), at(0, 0, 1), cx); });
    f.t.simulate_mouse_move(at(1, 1, 2), fw::MouseButton::Left);
    f.t.run_until_idle();
    EXPECT_FALSE(f.core().cell_selection) << "the block drag took the move";
    EXPECT_EQ(f.core().selection, Selection::caret({c00, 1}));
}

TEST(TableView, RowsFarOutOfViewAreSpacersOfTheirHeight) {
    Block block = table_block(80, 2);
    // Rows of different heights far down, so each row's band must be its own.
    for (std::size_t r : {50, 63})
        for (int k = 0; k < 3; ++k) model::get<model::Table>(block.kind).rows[r][1].blocks.push_back(para("more"));
    TableFixture f(std::move(block));
    f.caret_in_cell(0, 0);
    // This refers to the editor's own map, so reads after a redraw see the new frame's bands;
    // `before` holds copies for that reason.
    const auto& bands = *f.ed().table_line_bounds;
    std::vector<fw::Bounds> before;
    for (std::size_t r = 0; r < 80; ++r) before.push_back(bands.at({f.table(), 0, r}));
    // If rows 49 and 50 had the same height, the comparison below could not tell a row's own
    // remembered height from a common one.
    ASSERT_GT(before[50].size.height, before[49].size.height);
    // The next frame builds only the rows near the window; the others keep their place.
    f.update([](Editor&, EditorContext& cx) { cx.notify(); });
    // A row handle exists only for a row that was built, so it tells built rows from spacers. The
    // bands, by contrast, are recorded for all 80 rows.
    EXPECT_TRUE(f.t.bounds_of(f.el("trow", 4096, 0)));
    EXPECT_FALSE(f.t.bounds_of(f.el("trow", 4096, 79)));
    for (std::size_t r = 0; r < 80; ++r) {
        const fw::Bounds now = bands.at({f.table(), 0, r});
        EXPECT_FLOAT_EQ(now.top(), before[r].top()) << r;
        EXPECT_FLOAT_EQ(now.size.height, before[r].size.height) << r;
    }
    const fw::Bounds last_after = bands.at({f.table(), 0, 79});
    // A drag across the rows still reaches the last one, below the window.
    f.t.simulate_mouse_down(f.row_handle(0));
    f.t.run_until_idle();
    const fw::Point far{f.row_handle(0).x, last_after.top() + 5};
    // The point lies below the window, so the gesture is driven by a direct call. The flag says
    // whether the button is still down: true extends the selection to row 79, and the same call
    // with false ends the gesture.
    f.update([&](Editor& e, EditorContext& cx) { e.update_table_gesture(far, true, cx); });
    EXPECT_EQ(f.cells().head_row, 79u);
    f.update([&](Editor& e, EditorContext& cx) { e.update_table_gesture(far, false, cx); });
    EXPECT_FALSE(f.ed().table_ui.gesture);
}

TEST(TableView, TypingFarDownALongTableKeepsTheCaretsRowInView) {
    TableFixture f(table_block(80, 2));
    f.caret_in_cell(0, 0);
    // Row 70 lies far below the window, drawn as a spacer until the caret goes there.
    f.caret(f.cell_block(70, 0), 0);
    const float window_height = f.t.window()->viewport_size().height;
    // The row is checked after each key and not just at the end, so a single frame that loses the
    // caret's row, or scrolls it out of the window, is caught.
    for (int typed = 1; typed <= 3; ++typed) {
        f.type("x");
        SCOPED_TRACE(typed);
        const auto row = f.t.bounds_of(f.el("trow", 4096, 70));
        ASSERT_TRUE(row);
        EXPECT_GE(row->top(), 0.f);
        EXPECT_LE(row->bottom(), window_height);
    }
    // The caret moves along with the typing: starting at offset 0, three keys put xxx before the
    // old text.
    EXPECT_EQ(f.text_at(70, 0), "xxxr70c0");
}

TEST(TableView, RowsAJumpBringsIntoViewAreDrawnWithoutFurtherInput) {
    TableFixture f(table_block(80, 2));
    f.caret_in_cell(0, 0);
    // To the paragraph after the table, as cmd-end goes: the page follows the
    // caret down past rows the last frames drew as spacers.
    f.keys("cmd-end");
    ASSERT_EQ(f.core().selection.head.block, f.id(2));
    const float window_height = f.t.window()->viewport_size().height;
    const auto& bands = *f.ed().table_line_bounds;
    int in_view = 0;
    for (std::size_t r = 0; r < 80; ++r) {
        const fw::Bounds band = bands.at({f.table(), 0, r});
        // Skips rows that lie wholly above or below the window; those may be spacers. A row that
        // shows even partly must have been built.
        if (band.bottom() <= 0 || band.top() >= window_height) continue;
        ++in_view;
        EXPECT_TRUE(f.t.bounds_of(f.el("trow", 4096, r))) << "row " << r << " is in view but not drawn";
    }
    // Guards against an empty check: if the page had not scrolled so that the table's end is on
    // screen, the loop would pass without testing anything.
    EXPECT_GT(in_view, 3);
}

TEST(TableView, CellsFarOutOfViewSidewaysKeepTheirRowsHeight) {
    // Twelve columns, 100 to 650 px wide: the last ones lie far right of the window.
    Block b = table_block(3, 12);
    // Row 1 owes its height to this cell in the last column, which lies thousands of pixels to the
    // right. A row measured from its visible cells alone would come out too low.
    auto& far = model::get<model::Table>(b.kind).rows[1][11];
    for (int i = 0; i < 3; ++i) far.blocks.push_back(Block::paragraph(fmt::format("more {}", i)));
    TableFixture f(std::move(b));
    f.caret_in_cell(0, 0);
    const auto& bands = *f.ed().table_line_bounds;
    const float tall = bands.at({f.table(), 0, 1}).size.height;
    const float plain = bands.at({f.table(), 0, 2}).size.height;
    // The comparison after the next frame proves something only if the far cell really makes its
    // row taller.
    ASSERT_GT(tall, plain);

    f.update([](Editor&, EditorContext& cx) { cx.notify(); });
    // Once the first frame has measured the cell it is left out, so its block has no bounds, yet
    // the row below still reads the full height.
    EXPECT_FALSE(f.ed().block_bounds->contains(f.cell_block(1, 11)));
    EXPECT_TRUE(f.ed().block_bounds->contains(f.cell_block(1, 0)));
    EXPECT_FLOAT_EQ(bands.at({f.table(), 0, 1}).size.height, tall);
    EXPECT_FLOAT_EQ(bands.at({f.table(), 0, 2}).size.height, plain);
    // The caret's cell is built wherever it is.
    f.caret_in_cell(1, 11);
    EXPECT_TRUE(f.ed().block_bounds->contains(f.cell_block(1, 11)));
}

// The editor's blocks drawn `scrolled` px above the window's top, as a page
// scrolled down shows them.
struct Scrolled {
    fw::Entity<Editor> editor;
    float scrolled = 0;
    // Draws the editor's blocks through the same render pass as the editor, but in a plain
    // container with a negative top margin, so a scroll offset is exact and needs no scroll
    // events. The width of 664 is given both to the block context and to the wrapper, so that
    // layout arithmetic and drawn box agree.
    fw::AnyElement render(fw::Window& window, fw::Context<Scrolled>& cx) {
        const Editor& ed = editor.read(cx.app());
        const render::CaretOrder order = ed.caret_order();
        const render::SelectionSpan span = render::SelectionSpan::of(ed.core.selection, order);
        render::RenderPass pass = render::editor_pass(ed, order, span, editor.downgrade());
        render::BlockRenderCtx ctx;
        ctx.width = 664;
        ctx.top_level = true;
        return fw::into_any(fw::div().size_full().p_x(60).child(fw::div().mt(-scrolled).w(664).child(
            render::render_child_blocks(pass, ed.core.document.blocks, ctx, window))));
    }
};

TEST(TableView, HeaderRowPinsBelowTheTopWhileItsTableShows) {
    Block b = table_block(20, 2);
    model::get<model::Table>(b.kind).header_rows = 1;
    TableFixture f(std::move(b));
    struct Case {
        float scrolled;
        bool pinned;
    } cases[] = {{0, false}, {300, true}};
    for (const Case& c : cases) {
        // The map belongs to the editor and outlives a view, so an entry left by an earlier frame
        // would look like a pin made by this one.
        f.ed().table_ui.pinned_headers->clear();
        auto view = f.t.open_view<Scrolled>({900, 700}, [&](fw::Window&, fw::Context<Scrolled>&) {
            return Scrolled{f.editor, c.scrolled};
        });
        f.t.run_until_idle();
        const auto& pins = *f.ed().table_ui.pinned_headers;
        ASSERT_EQ(pins.contains(f.table()), c.pinned) << c.scrolled;
        if (!c.pinned) continue;
        // The header sits 26 px below the top, its handles right above it.
        EXPECT_FLOAT_EQ(pins.at(f.table()).top(), 26);
        // Axis 1 holds the column handles. They are 10 px high and end where the header starts, so
        // their top is 26 - 10 = 16.
        EXPECT_FLOAT_EQ(f.ed().table_line_bounds->at({f.table(), 1, 0}).top(), 16);
        ASSERT_TRUE(f.t.save_png(std::filesystem::path(VELTO_TEST_OUTPUT) / "table-pinned-light.png"));
        // Rows below keep scrolling under it.
        EXPECT_LT(f.ed().table_line_bounds->at({f.table(), 0, 1}).top(), 26);
    }
}

TEST(TableView, AClickOnThePinnedHeaderPutsTheCaretInTheHeader) {
    Block b = table_block(40, 2);
    model::get<model::Table>(b.kind).header_rows = 1;
    TableFixture f(std::move(b));
    f.caret_in_cell(20, 1);
    // Scrolling by 500 px takes the header row out of the window while much of the 40-row table is
    // still on screen, which is when the header pins.
    f.t.simulate_scroll({450, 350}, {0, -500});
    f.t.run_until_idle();
    const auto& pins = *f.ed().table_ui.pinned_headers;
    ASSERT_TRUE(pins.contains(f.table()));
    const fw::Bounds header = pins.at(f.table());
    // Row 1 has scrolled up under the pinned header row.
    EXPECT_LT(f.ed().table_line_bounds->at({f.table(), 0, 1}).top(), header.top());
    // At this point the pinned header lies over body rows that scrolled beneath it. The press has
    // to reach the header's cell, 30 px into column 0, and not the row under it.
    f.click({header.left() + 30, header.top() + header.size.height / 2});
    EXPECT_EQ(f.core().selection.head.block, f.cell_block(0, 0));
}

TEST(TableView, InsertButtonsHoverAndInsert) {
    TableFixture f(table_block(2, 3));
    f.caret_in_cell(0, 0);
    const fw::Point button = centre(f.bounds(f.el("tcol-ins", 2048, 1)));
    f.t.simulate_mouse_move(button);
    f.t.run_until_idle();
    // The hover names the table, the axis and the gap, here the gap before column 1. The button's
    // drawing and the insert line depend on it.
    EXPECT_EQ(f.ed().table_ui.insert_hover, (tables::TableInsertHover{f.table(), TableAxis::Column, 1}));
    // The plus grows from its centre over 200 ms.
    f.t.advance_clock(std::chrono::milliseconds(100));
    f.t.run_until_idle();
    const fw::Bounds half = f.bounds(f.el("table-pin", 2048, 1));
    // 100 ms is half of the growth, so the plus is 11 px of its full 22 wide.
    EXPECT_NEAR(half.size.width, 11, 0.5);
    // This brings the total to 250 ms, past the end of the growth, so the full size is checked
    // without depending on the exact last frame.
    f.t.advance_clock(std::chrono::milliseconds(150));
    f.t.run_until_idle();
    const fw::Bounds full = f.bounds(f.el("table-pin", 2048, 1));
    EXPECT_FLOAT_EQ(full.size.width, 22);
    EXPECT_FLOAT_EQ(full.size.height, 24);
    // The middle of the half-grown plus must equal the middle of the full one, which is its left
    // edge plus 11.
    EXPECT_NEAR(half.left() + half.size.width / 2, full.left() + 11, 0.01);
    f.click(centre(f.bounds(f.el("tcol-ins", 2048, 1))));
    EXPECT_EQ(f.tbl().column_count(), 4u);
    // The insert shifts the gaps, so the old hover would now point at a different place; it is
    // cleared and not kept for the new column.
    EXPECT_EQ(f.ed().table_ui.insert_hover.axis, TableAxis::None);
    EXPECT_EQ(f.count(0), 1u);
    // The button after the last row lights the line along the table's bottom edge.
    f.t.simulate_mouse_move(centre(f.bounds(f.el("trow-ins", 6144, 2))));
    f.t.run_until_idle();
    const fw::Bounds line = f.bounds(f.el("trow-line", 8192, 2));
    const fw::Bounds last_row = f.bounds(f.el("trow", 4096, 1));
    // The line is 2 px high and centred on the table's bottom edge, so it reaches 1 px below the
    // last row.
    EXPECT_FLOAT_EQ(line.bottom(), last_row.bottom() + 1);
    EXPECT_FLOAT_EQ(line.size.height, 2);
    EXPECT_FLOAT_EQ(line.left(), last_row.left() + 11);
    f.click(centre(f.bounds(f.el("trow-ins", 6144, 2))));
    EXPECT_EQ(f.tbl().row_count(), 3u);
    EXPECT_FALSE(f.t.bounds_of(f.el("trow-line", 8192, 2)));
}

TEST(TableView, SelectedCellsTurnDangerWhileTheDeletePreviewShows) {
    TableFixture f(table_block(2, 2));
    f.caret_in_cell(0, 0);
    // Looks through the drawn quads for a solid fill of the token's colour in the current theme.
    // Quads with another kind of background are skipped.
    auto has_fill = [&](theme::UiToken token) {
        const fw::Hsla want = ui::fw_color(theme::token_color(token));
        for (const fw::Quad* q : f.t.scene().all<fw::Quad>())
            if (const auto* c = std::get_if<fw::Hsla>(&q->background); c && *c == want) return true;
        return false;
    };
    struct Case {
        bool preview;
        // The preview replaces the usual selection overlay, so the two must not appear together:
        // without it only the overlay shows, with it the danger fill and its bar.
        bool danger, overlay, bar;
    } cases[] = {{false, false, true, false}, {true, true, false, true}};
    for (const Case& c : cases) {
        f.update([&](Editor& e, EditorContext& cx) {
            e.core.select_cells({f.table(), 0, 0, 0, 0, CellSelection::COLUMNS});
            e.table_ui.delete_preview = c.preview;
            cx.notify();
        });
        EXPECT_EQ(has_fill(theme::UiToken::danger_cell), c.danger) << c.preview;
        EXPECT_EQ(has_fill(theme::UiToken::selection), c.overlay) << c.preview;
        EXPECT_EQ(has_fill(theme::UiToken::danger_bar), c.bar) << c.preview;
    }
    // A handle press ends the preview.
    f.click(f.row_handle(1));
    EXPECT_FALSE(f.ed().table_ui.delete_preview);
}

TEST(TableView, ReadModeDrawsCellsWithoutControls) {
    TableFixture f(table_block(2, 2));
    f.caret_in_cell(0, 0);
    f.update([](Editor& e, EditorContext& cx) { e.set_read_mode(true, cx); });
    EXPECT_FALSE(f.t.bounds_of(f.el("tcol-ins", 2048, 0)));
    EXPECT_FALSE(f.t.bounds_of(f.el("tres", 10240, 0)));
    // The row handle still has bounds in read mode, so the click reaches its place; the point is
    // that pressing there selects nothing and changes nothing.
    f.click(f.row_handle(0));
    EXPECT_FALSE(f.core().cell_selection);
    EXPECT_EQ(f.count(0), 0u);
}

TEST(TableGestures, ADraggedRowHeldNearAnEdgeScrollsThePageAndMovesItsDropLine) {
    // A table taller than the view, so rows lie beyond its bottom edge.
    TableFixture f(table_block(30, 2));
    f.caret_in_cell(0, 0);
    const fw::Point handle = f.row_handle(0);
    // Selects row 0, so that the press below starts moving it and not a new selection.
    f.click(handle);
    const fw::Bounds view = f.ed().page_list->viewport();
    auto table_top = [&] { return f.ed().block_bounds->at(f.table()).top(); };
    // Gives the gap the running move would drop into, or nothing. It looks inside the gesture, so
    // a gesture must be running when it is called, which is asserted before its first use.
    auto gap = [&]() -> std::optional<std::uint64_t> {
        const auto* move = std::get_if<tables::gesture::MoveBands>(&*f.ed().table_ui.gesture);
        if (!move || !move->drop) return std::nullopt;
        return move->drop->gap;
    };
    f.t.simulate_mouse_down(handle);
    f.t.simulate_mouse_move({handle.x, handle.y + 30}, fw::MouseButton::Left);
    // 10 px above the bottom of the view: the first frame there only starts the clock.
    f.t.simulate_mouse_move({handle.x, view.bottom() - 10}, fw::MouseButton::Left);
    ASSERT_TRUE(f.ed().table_ui.gesture);
    const float top_before = table_top();
    const auto gap_before = gap();
    // 20 ms at 600 px a second is 12 px. The table's top goes up by that amount as the page
    // scrolls down.
    f.t.advance_clock(std::chrono::milliseconds(20));
    EXPECT_NEAR(table_top(), top_before - 12, 0.5f);  // 600 px a second
    // A frame that comes 2 s late moves 0.05 s worth at most.
    f.t.platform().set_now(f.t.now() + std::chrono::seconds(2));
    f.t.run_until_idle();
    // The late frame adds 0.05 × 600 = 30 px to the first 12, which makes 42. Without the limit, 2
    // s would have moved the page by 1200 px at once.
    EXPECT_NEAR(table_top(), top_before - 42, 0.5f);
    // Four frames of 50 ms add 30 px each: 42 + 120 = 162.
    for (int i = 0; i < 4; ++i) f.t.advance_clock(std::chrono::milliseconds(50));
    EXPECT_NEAR(table_top(), top_before - 162, 1.f);
    ASSERT_TRUE(gap_before && gap());
    EXPECT_GT(*gap(), *gap_before);  // the rows scrolled in under the pointer
    // Clear of the edges the page rests.
    f.t.simulate_mouse_move({handle.x, view.top() + view.size.height / 2}, fw::MouseButton::Left);
    const float resting = table_top();
    f.t.advance_clock(std::chrono::milliseconds(50));
    EXPECT_FLOAT_EQ(table_top(), resting);
    // Away from the edges the scroll timer is dropped as well, so the next approach to an edge
    // starts its clock anew and does not count the resting time.
    EXPECT_FALSE(f.ed().table_ui.autoscroll_tick);
    // Near the top edge it scrolls back up.
    f.t.simulate_mouse_move({handle.x, view.top() + 5}, fw::MouseButton::Left);
    f.t.advance_clock(std::chrono::milliseconds(50));
    // The move to the top edge starts the clock, and 50 ms later the page has gone back by 0.05 ×
    // 600 = 30 px.
    EXPECT_NEAR(table_top(), resting + 30, 0.5f);
    f.t.simulate_mouse_up({handle.x, view.top() + 5});
    EXPECT_FALSE(f.ed().table_ui.gesture);
    // The release must stop the scrolling together with the gesture; a timer left behind would
    // move the page with no drag going on.
    EXPECT_FALSE(f.ed().table_ui.autoscroll_tick);
}

// ---- column layouts

struct GridFixture : EditorFixture {
    // The layout follows one paragraph and is therefore block 1.
    explicit GridFixture(std::size_t columns) : EditorFixture(doc_of({para("before"), grid_block(columns)})) {}
    BlockId grid() { return id(1); }
    // Gap n lies after column n, so there are as many gaps as columns, the last one at the
    // layout's right edge. A layout holds at most ten columns, so gap numbers stay within the 16
    // set aside for each grid id.
    fw::ElementId gap_el(std::string_view name, std::size_t gap) {
        return fw::ElementId(std::string(name), std::int64_t(grid() * 16 + gap));
    }
    std::vector<float> ratios() { return core().column_ratios(grid()); }
};

TEST(ColumnLayout, DividerDragSnapsStoresAndUndoesInOneStep) {
    GridFixture f(2);
    const auto hot = f.t.bounds_of(f.gap_el("gap-hot", 0));
    ASSERT_TRUE(hot);
    const float width = f.ed().block_bounds->at(f.grid()).size.width;
    const fw::Point start = centre(*hot);
    f.t.simulate_mouse_down(start);
    f.t.run_until_idle();
    ASSERT_TRUE(f.ed().column_ui.divider_drag);
    // The travel is a share of the layout's width: 0.5 + 0.095 = 0.595, which snaps to 0.6.
    f.t.simulate_mouse_move({start.x + width * 0.095f, start.y}, fw::MouseButton::Left);
    f.t.run_until_idle();
    // While the drag runs, the new ratios are kept in its working list. The release stores them in
    // the document, so the whole drag is one undo step.
    EXPECT_NEAR(f.ed().column_ui.divider_drag->working[0], 0.6f, 1e-5);
    // No add buttons while the divider moves.
    EXPECT_FALSE(f.t.bounds_of(f.gap_el("gap-add", 0)));
    f.t.simulate_mouse_up({start.x + width * 0.095f, start.y});
    f.t.run_until_idle();
    EXPECT_FALSE(f.ed().column_ui.divider_drag);
    EXPECT_NEAR(f.ratios()[0], 0.6f, 1e-5);
    EXPECT_NEAR(f.ratios()[1], 0.4f, 1e-5);
    EXPECT_EQ(f.count(0), 1u);
    f.update([](Editor& e, EditorContext& cx) { e.undo(cx); });
    EXPECT_FLOAT_EQ(f.ratios()[0], 0.5f);
}

TEST(ColumnLayout, AMoveWithTheButtonUpCommitsAndTheLastGapStartsNoDrag) {
    GridFixture f(2);
    const fw::Point start = centre(*f.t.bounds_of(f.gap_el("gap-hot", 0)));
    f.t.simulate_mouse_down(start);
    f.t.simulate_mouse_move({start.x + 100, start.y}, fw::MouseButton::Left);
    f.t.run_until_idle();
    // The release happened where the editor could not see it.
    f.t.simulate_mouse_move({start.x + 100, start.y});
    f.t.run_until_idle();
    EXPECT_FALSE(f.ed().column_ui.divider_drag);
    // The check is just that the left column grew: 100 px is a share that depends on the page's
    // width, and it may snap.
    EXPECT_GT(f.ratios()[0], 0.5f);
    EXPECT_EQ(f.count(0), 1u);

    // The gap after the last column can be hovered and clicked, but it has no column on its right
    // to take room from, so a press there starts no divider drag.
    const auto last = f.t.bounds_of(f.gap_el("gap-hot", 1));
    ASSERT_TRUE(last);
    f.t.simulate_mouse_down(centre(*last));
    f.t.run_until_idle();
    EXPECT_FALSE(f.ed().column_ui.divider_drag);
    f.t.simulate_mouse_up(centre(*last));
    f.t.run_until_idle();
}

TEST(ColumnLayout, AddButtonsUpToTenColumns) {
    GridFixture f(9);
    for (std::size_t gap = 0; gap < 9; ++gap) EXPECT_TRUE(f.t.bounds_of(f.gap_el("gap-add", gap))) << gap;
    // Position 9 is behind the last of nine columns. With the tenth in place the layout is full,
    // and the buttons disappear from each gap.
    f.update([&](Editor& e, EditorContext& cx) { e.insert_grid_column(f.grid(), 9, cx); });
    EXPECT_EQ(f.ratios().size(), 10u);
    EXPECT_EQ(f.count(0), 1u);
    for (std::size_t gap = 0; gap < 10; ++gap) EXPECT_FALSE(f.t.bounds_of(f.gap_el("gap-add", gap))) << gap;
    // The core refuses an eleventh: no animation, no change.
    f.ed().column_ui.insert_anims.clear();
    f.update([&](Editor& e, EditorContext& cx) { e.insert_grid_column(f.grid(), 10, cx); });
    EXPECT_EQ(f.ratios().size(), 10u);
    EXPECT_TRUE(f.ed().column_ui.insert_anims.empty());
}

TEST(ColumnLayout, InsertedColumnGrowsInOverAQuarterSecond) {
    GridFixture f(2);
    f.update([&](Editor& e, EditorContext& cx) { e.insert_grid_column(f.grid(), 1, cx); });
    const Block& grid = f.doc().blocks[1];
    // Times are taken from the animation's own start, so the test asks for an exact moment and
    // does not wait for a clock.
    const auto started = f.ed().column_ui.insert_anims.at(f.grid()).started;
    const auto half = f.ed().shown_column_ratios(grid, started + std::chrono::milliseconds(125));
    ASSERT_EQ(half.size(), 3u);
    // The blend runs from 0.5, 0, 0.5 to three thirds. Halfway, the old columns are at 0.4167 and
    // the new one at 0.1667.
    EXPECT_NEAR(half[0], 0.4167, 1e-4);
    EXPECT_NEAR(half[1], 0.1667, 1e-4);
    // At 250 ms the animation is over, and the false result says that none is left that would need
    // another frame.
    EXPECT_FALSE(f.ed().age_column_insert_anims(started + std::chrono::milliseconds(250)));
}

TEST(ColumnLayout, AFillerPressAppendsOneParagraphAndNarrowRoomStacks) {
    GridFixture f(2);
    const BlockId column = f.doc().blocks[1].children[0].id;
    // The left column ends in a paragraph with text: the press adds an empty one.
    f.update([&](Editor& e, EditorContext& cx) { e.press_column_filler(column, cx); });
    EXPECT_EQ(f.doc().blocks[1].children[0].children.size(), 2u);
    EXPECT_EQ(f.core().selection.head.block, f.doc().blocks[1].children[0].children[1].id);
    // The column now ends in an empty paragraph, so a second press has nothing to add and the
    // count stays at 2.
    f.update([&](Editor& e, EditorContext& cx) { e.press_column_filler(column, cx); });
    EXPECT_EQ(f.doc().blocks[1].children[0].children.size(), 2u);

    // Inside three callouts the room is below 578 px on the standard page: stacked, no gaps.
    Block inner = of_kind(BlockKind::Callout{"💡", std::nullopt, std::nullopt, std::nullopt}, "", {});
    inner.children.push_back(grid_block(2));
    Block middle = of_kind(BlockKind::Callout{"💡", std::nullopt, std::nullopt, std::nullopt}, "", {});
    middle.children.push_back(std::move(inner));
    Block outer = of_kind(BlockKind::Callout{"💡", std::nullopt, std::nullopt, std::nullopt}, "", {});
    outer.children.push_back(std::move(middle));
    EditorFixture nested(doc_of({std::move(outer)}));
    // The path goes through the outer, the middle and the inner callout to the grid.
    const BlockId grid = nested.doc().blocks[0].children[0].children[0].children[0].id;
    EXPECT_FALSE(nested.t.bounds_of(fw::ElementId("gap", std::int64_t(grid * 16))));
    // The same gap exists in the layout that stands directly on the page, so its absence above
    // comes from the narrow room and not from a wrong element id.
    EXPECT_TRUE(f.t.bounds_of(f.gap_el("gap", 0)));
}

TEST(ColumnLayout, NewLayoutReplacesAnEmptyParagraph) {
    struct Case {
        std::size_t columns;
        float ratio;
    } cases[] = {{2, 0.5f}, {3, 0.33333334f}};
    for (const Case& c : cases) {
        EditorFixture f(doc_of({para("before"), para("")}));
        f.caret(f.id(1), 0);
        f.update([&](Editor& e, EditorContext& cx) { e.insert_column_layout(c.columns, cx); });
        // The layout takes the place of the empty paragraph, and a new empty paragraph follows it,
        // so there is still a line to type on below the layout.
        ASSERT_EQ(f.doc().blocks.size(), 3u);
        const Block& layout = f.doc().blocks[1];
        ASSERT_EQ(layout.tag(), model::BlockTag::Grid);
        EXPECT_EQ(f.core().column_ratios(layout.id), std::vector<float>(c.columns, c.ratio));
        EXPECT_TRUE(f.doc().blocks[2].text.text.empty());
        EXPECT_EQ(f.core().selection.head, (TextPos{layout.children[0].children[0].id, 0}));
        // Nothing was there to grow from, so a new layout appears at its final ratios; the
        // animation belongs to columns added to an existing layout.
        EXPECT_TRUE(f.ed().column_ui.insert_anims.empty());
        EXPECT_EQ(f.count(0), 1u);
    }
}

TEST(ColumnLayout, ReadModePressesChangeNothing) {
    GridFixture f(3);
    f.update([](Editor& e, EditorContext& cx) { e.set_read_mode(true, cx); });
    const std::vector<float> before = f.ratios();
    // The hot strip may or may not be drawn in read mode. If it is, a full drag on it must have no
    // effect.
    if (auto hot = f.t.bounds_of(f.gap_el("gap-hot", 0))) {
        f.t.simulate_mouse_down(centre(*hot));
        f.t.simulate_mouse_move({centre(*hot).x + 80, centre(*hot).y}, fw::MouseButton::Left);
        f.t.simulate_mouse_up({centre(*hot).x + 80, centre(*hot).y});
        f.t.run_until_idle();
    }
    EXPECT_FALSE(f.t.bounds_of(f.gap_el("gap-add", 0)));
    // Calls the editor's methods directly, since missing buttons alone would not prove that they
    // refuse to change a read-only page.
    f.update([&](Editor& e, EditorContext& cx) {
        e.insert_grid_column(f.grid(), 1, cx);
        e.start_column_drag(f.grid(), 0, 0, cx);
        e.press_column_filler(f.doc().blocks[1].children[0].id, cx);
    });
    EXPECT_EQ(f.ratios(), before);
    EXPECT_FALSE(f.ed().column_ui.divider_drag);
    EXPECT_EQ(f.doc().blocks[1].children[0].children.size(), 1u);
    EXPECT_EQ(f.count(0), 0u);
}

// ---- rows kept between frames

// Rows away from the caret are drawn from last frame's copy; a change to
// one of them, to the theme, or to the rows above still shows at once.
TEST(TableKeptRows, ChangesAwayFromTheCaretStillShow) {
    struct Case {
        const char* what;
        // Edits the document behind the editor's commands, which is why the text cases raise the
        // change counter themselves.
        std::function<void(TableFixture&, Editor&)> change;
        bool taller;      // row 4 grows and row 5 moves down with it
        bool moved;       // row 4 and its texts move down
        bool recoloured;  // row 4's quads change colour
    };
    // 60 letters do not fit on one line in a column of 100 or 150 px, so the cell wraps and its
    // row grows.
    const std::string long_text(60, 'w');
    const Case cases[] = {
        {"text of a kept row's cell",
         [&](TableFixture& f, Editor& e) {
             e.core.block_mut(f.cell_block(4, 1))->text = model::RichText::plain(long_text);
             ++e.core.change_counter;
         },
         true, false, false},
        {"text of the caret's row above",
         [&](TableFixture& f, Editor& e) {
             e.core.block_mut(f.cell_block(1, 0))->text = model::RichText::plain(long_text);
             ++e.core.change_counter;
         },
         false, true, false},
        {"dark mode", [](TableFixture&, Editor&) { theme::DARK_MODE = true; }, false, false, true},
    };
    for (const Case& c : cases) {
        TableFixture f(table_block(6, 3));
        f.caret_in_cell(1, 0);
        f.t.run_until_idle();
        const fw::Bounds row4 = f.bounds(f.el("trow", 4096, 4));
        const fw::Bounds row5 = f.bounds(f.el("trow", 4096, 5));
        // This text is in a cell that no case edits. It can move only with its row, which shows
        // whether a kept row's contents follow it.
        const fw::Bounds text4 = f.bounds(fw::ElementId("editor-text", std::int64_t(f.cell_block(4, 2))));
        // Collects the border colours of the quads that lie within row 4, with 1 px to spare for
        // borders. The band is read on each call, because the row may have moved since the last
        // one.
        auto colours = [&] {
            std::set<std::string> out;
            const fw::Bounds band = f.bounds(f.el("trow", 4096, 4));
            for (const auto* q : f.t.scene().all<fw::Quad>())
                if (q->bounds.top() >= band.top() - 1 && q->bounds.bottom() <= band.bottom() + 1)
                    out.insert(fw::to_hex(q->border_color));
            return out;
        };
        const auto before = colours();
        f.update([&](Editor& e, EditorContext& cx) {
            c.change(f, e);
            cx.notify();
        });
        f.t.run_until_idle();
        const fw::Bounds now4 = f.bounds(f.el("trow", 4096, 4));
        const fw::Bounds now5 = f.bounds(f.el("trow", 4096, 5));
        if (c.taller) {
            EXPECT_GT(now4.size.height, row4.size.height) << c.what;
            // Row 5 must move by exactly the growth of row 4; a kept row put back at its old place
            // would overlap it or leave a gap.
            EXPECT_FLOAT_EQ(now5.top() - row5.top(), now4.size.height - row4.size.height) << c.what;
        } else {
            EXPECT_FLOAT_EQ(now4.size.height, row4.size.height) << c.what;
        }
        // A kept row placed lower by a taller row above: its texts go with it.
        const float shift = now4.top() - row4.top();
        const fw::Bounds now_text4 = f.bounds(fw::ElementId("editor-text", std::int64_t(f.cell_block(4, 2))));
        EXPECT_FLOAT_EQ(now_text4.top() - text4.top(), shift) << c.what;
        EXPECT_EQ(shift > 0, c.moved) << c.what;
        EXPECT_EQ(colours() != before, c.recoloured) << c.what;
        // The loop variable is a reference into the array, so subtracting the array's start gives
        // the case's number for the file name.
        const std::string name = fmt::format("table-kept-{}.png", &c - cases);
        ASSERT_TRUE(f.t.save_png(std::filesystem::path(VELTO_TEST_OUTPUT) / name));
        theme::DARK_MODE = false;
    }
}

// A kept row's key is taken from the frame before while the document holds
// the same row; a search that starts matching its text still shows in it,
// and each step's frame equals one built afresh.
TEST(TableKeptRows, AKeptRowsKeyStandsWithItsRowAndASearchStillShows) {
    TableFixture f(table_block(6, 3));
    f.caret_in_cell(1, 0);
    f.t.run_until_idle();
    auto expect_as_fresh = [&](const char* what) {
        // This has to be a copy, since the next frame replaces the window's scene. Raising the
        // style generation makes the kept rows invalid, so the following redraw builds them anew
        // and the two scenes can be compared.
        const fw::Scene kept = f.t.scene();
        themes::STYLE_GENERATION.fetch_add(1);
        f.update([](Editor&, EditorContext& cx) { cx.notify(); });
        EXPECT_EQ(kept, f.t.scene()) << what << ": as drawn from rows built afresh";
    };
    // Counts the remembered keys whose row still shares its storage with the document's row. An
    // edit gives a row storage of its own, so its old key no longer counts.
    auto rows_remembered = [&] {
        std::size_t shared = 0;
        for (const auto& [at, known] : *f.ed().table_ui.kept_row_keys)
            shared += at.first == f.table() && known.row.shares(f.tbl().rows[at.second]);
        return shared;
    };
    f.type("x");
    f.t.run_until_idle();
    // Six rows less the one being typed in.
    EXPECT_EQ(rows_remembered(), 5u) << "every row but the caret's, after a key in the caret's";
    expect_as_fresh("a key");

    f.update([](Editor& e, EditorContext& cx) { e.open_find(false, cx); });
    f.t.run_until_idle();
    const fw::Scene before = f.t.scene();
    (void)f.ed().find_field.update(f.t.app(), [](input::TextField& field, fw::Context<input::TextField>& cx) {
        // Replaces the whole search text with r4c1, which occurs in one cell of row 4, away from
        // the caret. The document itself does not change, so the key must take the search into
        // account too.
        input::text_field_replace_range(field, cx, 0, field.text.size(), "r4c1");
    });
    f.t.run_until_idle();
    EXPECT_NE(f.t.scene(), before) << "the match shows in its kept row";
    expect_as_fresh("a search match");
}

// In the caret's row, which is built every frame, the other cells' contents
// are kept: a key builds none of them, a change to one builds it again, and
// every step's frame equals one built afresh (a new style generation builds
// every kept subtree again).
TEST(TableKeptCells, TheCaretsRowKeepsItsOtherCellsAndTheyMatchAFreshFrame) {
    Block b = table_block(4, 4);
    auto& table = model::get<model::Table>(b.kind);
    // The table mixes a header column, a wrapped text, a vertical alignment and a background, so
    // the comparison with a fresh frame covers cells that are placed and painted in different
    // ways.
    table.header_column = true;
    table.rows[2][1].blocks[0].text = model::RichText::plain(std::string(40, 'w') + " wraps");
    table.rows[2][2].valign = "middle";
    table.rows[2][2].background = "blue";
    TableFixture f(std::move(b));
    f.caret_in_cell(2, 3);
    f.keys("cmd-right");
    auto builds = [&] { return f.t.window()->kept_builds(); };
    struct Step {
        const char* what;
        std::function<void()> run;
        bool builds;  // builds a kept subtree
    };
    // The steps run in this order on one editor, each starting from what the previous one left:
    // the last key, for instance, goes into the cell the caret has just moved to.
    const Step steps[] = {
        {"a key in the caret's cell", [&] { f.type("x"); }, false},
        {"another key", [&] { f.type("y"); }, false},
        {"a neighbour's text changes",
         [&] {
             f.update([&](Editor& e, EditorContext& cx) {
                 e.core.block_mut(f.cell_block(2, 0))->text = model::RichText::plain("now longer than it was");
                 ++e.core.change_counter;
                 cx.notify();
             });
         },
         true},
        {"the caret moves into the wrapped cell", [&] { f.caret_in_cell(2, 1); }, true},
        {"a key there", [&] { f.type("z"); }, false},
        {"dark mode",
         [&] {
             theme::DARK_MODE = true;
             f.update([](Editor&, EditorContext& cx) { cx.notify(); });
         },
         true},
    };
    for (const Step& step : steps) {
        const std::uint64_t before = builds();
        step.run();
        f.t.run_until_idle();
        EXPECT_EQ(builds() > before, step.builds) << step.what;
        const fw::Scene kept = f.t.scene();
        // A copy taken before the fresh frame overwrites the map, so the measured extents can be
        // compared as well as the drawn primitives.
        const auto extents = *f.ed().table_ui.row_extents;
        themes::STYLE_GENERATION.fetch_add(1);
        f.update([](Editor&, EditorContext& cx) { cx.notify(); });
        const fw::Scene& fresh = f.t.scene();
        // Stops here if the counts differ, because the loop below reads both lists by the same
        // index.
        ASSERT_EQ(fresh.primitives.size(), kept.primitives.size()) << step.what;
        std::size_t differ = 0;
        for (std::size_t i = 0; i < kept.primitives.size(); ++i) differ += kept.primitives[i] != fresh.primitives[i];
        EXPECT_EQ(differ, 0u) << step.what << ": primitives that differ from a fresh frame";
        EXPECT_EQ(*f.ed().table_ui.row_extents, extents) << step.what << ": the rows' and cells' extents";
    }
    theme::DARK_MODE = false;

    // A kept content lies where the cell's own layout puts it: the same
    // contents, laid out in their row once the caret leaves it, take the
    // same boxes.
    f.caret_in_cell(2, 3);
    // Reads the content boxes of columns 0 to 2 in row 2, the caret's neighbours. Content is
    // recorded under axis 3, with the row in the upper 32 bits of the index and the column in the
    // lower ones.
    auto contents_of_row_2 = [&] {
        std::map<std::uint64_t, fw::Bounds> out;
        for (std::size_t c = 0; c < 3; ++c)
            out[c] = f.ed().table_ui.row_extents->at({f.table(), 3, (std::uint64_t(2) << 32) | c});
        return out;
    };
    const auto kept_contents = contents_of_row_2();
    // With the caret in row 0, row 2 is an ordinary row again and lays out its own cells, which
    // gives the boxes to compare with.
    f.caret_in_cell(0, 3);
    EXPECT_EQ(contents_of_row_2(), kept_contents);
}

// The column handles are kept as one strip while the table is quiet: they
// lie and look as when a text selection has them built one by one.
TEST(TableKeptCells, TheKeptColumnStripMatchesHandlesBuiltOneByOne) {
    TableFixture f(table_block(3, 4));
    f.caret_in_cell(1, 1);
    // Takes the bounds of the four handles and copies of the quads around them, from 20 px above
    // to 1 px below. They have to be copies, because the next frame replaces the scene they come
    // from.
    auto strip = [&] {
        std::vector<fw::Bounds> handles;
        for (std::size_t c = 0; c < 4; ++c) handles.push_back(f.bounds(f.el("tcol", 0, c)));
        std::vector<fw::Quad> quads;
        for (const auto* q : f.t.scene().all<fw::Quad>())
            if (q->bounds.bottom() <= handles[0].bottom() + 1 && q->bounds.top() >= handles[0].top() - 20)
                quads.push_back(*q);
        return std::pair{handles, quads};
    };
    const auto kept = strip();
    const std::uint64_t builds = f.t.window()->kept_builds();
    f.type("a");
    EXPECT_EQ(f.t.window()->kept_builds(), builds) << "a key builds no kept subtree";
    f.update([&](Editor& e, EditorContext& cx) {
        // Two characters are selected, so the table is no longer quiet and the handles are built
        // singly. The result must equal the kept strip in both place and look.
        e.core.selection = {{f.cell_block(1, 1), 0}, {f.cell_block(1, 1), 2}};
        cx.notify();
    });
    const auto built = strip();
    EXPECT_EQ(built.first, kept.first);
    EXPECT_EQ(built.second, kept.second);
}

// Caption fields are looked for only in tables holding a code block or an
// image: one put into a cell of a table that had none gets its field.
TEST(TableView, ACodeBlockPutIntoACellGetsItsCaptionField) {
    TableFixture f(table_block(4, 3));
    f.caret_in_cell(0, 0);
    f.t.run_until_idle();
    // The table starts without any caption field, so one found later must come from the inserted
    // block.
    EXPECT_TRUE(f.ed().caption_fields.empty());
    // The block is made outside the update so that its id is known afterwards; the copy put into
    // the cell keeps that id.
    const Block code = Block::of_kind(BlockKind::Code{});
    f.update([&](Editor& e, EditorContext& cx) {
        model::get<model::Table>(e.core.block_mut(f.table())->kind).rows[2][1].blocks.push_back(code);
        cx.notify();
    });
    f.t.run_until_idle();
    EXPECT_TRUE(f.ed().caption_fields.contains(code.id));
}

// ---- pictures

TEST(TableSample, PaintsATableAndAColumnDragLightAndDark) {
    for (bool dark : {false, true}) {
        theme::DARK_MODE = dark;
        {
            Block b = table_block(3, 3);
            auto& t = model::get<model::Table>(b.kind);
            t.header_rows = 1;
            // Cell (1,1) spans two columns, so the entry to its right has to be marked as covered.
            t.rows[1][1].colspan = 2;
            t.rows[1][2] = model::TableCell::covered();
            TableFixture f(std::move(b));
            f.caret_in_cell(2, 0);
            f.update([&](Editor& e, EditorContext& cx) {
                // Selects in row 2 up to column 1, so the picture shows a selection along with the
                // header, the merge and the hovered insert button.
                CellSelection s;
                s.table = f.table();
                s.anchor_row = 2;
                s.head_row = 2;
                s.head_col = 1;
                e.core.cell_selection = s;
                cx.notify();
            });
            f.t.simulate_mouse_move(centre(f.bounds(f.el("trow-ins", 6144, 1))));
            f.t.run_until_idle();
            auto saved =
                f.t.save_png(std::filesystem::path(VELTO_TEST_OUTPUT) / (dark ? "table-dark.png" : "table-light.png"));
            ASSERT_TRUE(saved) << saved.error();
        }
        {
            GridFixture f(3);
            const fw::Point start = centre(*f.t.bounds_of(f.gap_el("gap-hot", 0)));
            f.t.simulate_mouse_down(start);
            // The picture is taken with the button still down, so it shows the divider in the
            // middle of a drag; the release comes after saving.
            f.t.simulate_mouse_move({start.x + 60, start.y}, fw::MouseButton::Left);
            f.t.run_until_idle();
            auto saved = f.t.save_png(std::filesystem::path(VELTO_TEST_OUTPUT) /
                                      (dark ? "columns-drag-dark.png" : "columns-drag-light.png"));
            ASSERT_TRUE(saved) << saved.error();
            f.t.simulate_mouse_up({start.x + 60, start.y});
            f.t.run_until_idle();
        }
        theme::DARK_MODE = false;
    }
}

}  // namespace
}  // namespace velto::editor::testing
