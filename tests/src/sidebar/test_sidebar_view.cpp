// The sidebar as a user meets it: rows, the tree, selection mode, the row
// menu, renaming and the resize handle, drawn headless.

#include "tests/src/sidebar/sidebar_fixture.hpp"

namespace sidebar_test {
namespace {

using namespace std::chrono_literals;

// Parents, a grandchild at depth 3, a cycle, a pinned child, blank titles.
std::vector<DocRow> fixture_rows() {
    // x and y name each other as parent, so neither leads up to a root. The order counts as well:
    // b comes second, and the rename test reads it as rows[1].
    return {doc("a", "Alpha"),
            doc("b", "Beta", "a"),
            doc("c", "Gamma", "b"),
            doc("d", "Delta", "c"),
            doc("p", "Pinned kid", "a", true),
            doc("x", "Loop X", "y"),
            doc("y", "Loop Y", "x"),
            doc("u", "   "),
            doc("e", "")};
}

TEST_F(SidebarTest, RowsShowTheTreeAndOpenOnPress) {
    open(fixture_rows());
    EXPECT_TRUE(drawn("pinned-p")) << "the pinned child is listed in 置顶";
    EXPECT_FALSE(drawn("doc-p")) << "its parent is collapsed";
    EXPECT_TRUE(drawn("doc-x"));
    EXPECT_TRUE(drawn("doc-y")) << "rows on a cycle are roots";
    EXPECT_TRUE(shows("未命名文档")) << "blank titles";

    press("arrow-doc-a");
    EXPECT_TRUE(state().side.expanded.contains("a"));
    EXPECT_EQ(state().open_id, std::nullopt) << "the triangle does not open";
    EXPECT_TRUE(drawn("doc-p")) << "listed twice, with distinct ids";
    EXPECT_TRUE(drawn("pinned-p"));

    // a is already open from the press on its arrow; b and c complete the path down to d.
    act([](Owner& o) { o.side.expanded.insert({"b", "c"}); });
    auto row = bounds("doc-d");
    auto icon = bounds("arrow-doc-d");
    EXPECT_EQ(icon.left() - row.left(), 3 * 18 + 6) << "depth 3 pads 60";

    press("doc-b");
    EXPECT_EQ(state().open_id, "b");
    // The whole log is compared, which also shows that the earlier press on the arrow logged
    // nothing.
    EXPECT_EQ(log(), (std::vector<std::string>{"open b"}));
    save("rows-zh-light.png");

    velto::settings::ENGLISH = true;
    velto::theme::DARK_MODE = true;
    // The switches are globals outside the window's state, so the window is told to draw again
    // before its text is read.
    t.window()->refresh();
    t.run_until_idle();
    EXPECT_TRUE(shows("Untitled"));
    save("rows-en-dark.png");
}

TEST_F(SidebarTest, SectionsCollapseAndTheFooterSwitchesPages) {
    open(fixture_rows());
    // The sections fold separately: index 0 is 置顶 and index 1 is the document section.
    press("section-title-1-false");
    EXPECT_TRUE(state().side.section_collapsed[1]);
    EXPECT_FALSE(drawn("doc-a"));
    EXPECT_TRUE(drawn("pinned-p")) << "置顶 stays open";
    press("section-title-0-false");
    EXPECT_FALSE(drawn("pinned-p"));

    press("ft-settings");
    EXPECT_EQ(state().page, sidebar::Page::Settings);
    EXPECT_TRUE(drawn("ft-back"));
    EXPECT_FALSE(drawn("doc-list"));
    press("ft-back");
    EXPECT_EQ(state().page, sidebar::Page::Home) << "no document is open";
    press("section-add");
    EXPECT_EQ(log().back(), "create");
}

TEST_F(SidebarTest, SelectionModeSelectsAndRunsBatchOperations) {
    std::vector<DocRow> rows = fixture_rows();
    // With the nine fixture rows this makes 129, well over the 50 that can be selected.
    for (int i = 0; i < 120; ++i) rows.push_back(doc("n" + std::to_string(i), "Note " + std::to_string(i)));
    open(rows, {1000, 900});

    act([](Owner& o) { o.side.section_collapsed[1] = true; });
    press("doc-list");  // nothing under the list's blank part acts
    act([](Owner& o) { o.side.section_collapsed[1] = false; });
    clear_log();

    // No batch exists yet: Shift on a row starts the mode with that row already selected.
    press("doc-a", fw::MouseButton::Left, {.shift = true});
    ASSERT_TRUE(state().side.batch);
    EXPECT_EQ(*state().side.batch, (std::vector<std::string>{"a"}));
    EXPECT_TRUE(log().empty()) << "a Shift-click selects instead of opening";
    EXPECT_TRUE(drawn("check-a"));
    EXPECT_FALSE(drawn("more-doc-a")) << "doc rows lose their menu button";
    EXPECT_TRUE(drawn("more-pinned-p")) << "pinned rows keep theirs";
    save("selection-zh-light.png");
    velto::settings::ENGLISH = true;
    velto::theme::DARK_MODE = true;
    act([](Owner&) {});
    EXPECT_TRUE(shows("Selected: 1"));
    save("selection-en-dark.png");
    // Restored because the labels checked later in this test are Chinese.
    velto::settings::ENGLISH = false;
    velto::theme::DARK_MODE = false;

    press("batch-all");
    EXPECT_EQ(state().side.batch->size(), 50u);
    EXPECT_EQ(state().side.batch->front(), "a") << "the first rows of the list";
    press("batch-all");
    // An empty batch is not the same as no batch: an empty list means the mode is on with nothing
    // chosen, an unset one means it is off.
    ASSERT_TRUE(state().side.batch) << "selection mode stays on";
    EXPECT_TRUE(state().side.batch->empty());

    clear_log();
    press("bt-copy");
    EXPECT_TRUE(log().empty()) << "nothing to copy";

    act([](Owner& o) {
        o.side.batch->clear();
        // n70 to n119 are 50 rows, exactly the limit, and leave n0 unselected for the next press.
        for (int i = 70; i < 120; ++i) o.side.batch->push_back("n" + std::to_string(i));
    });
    press("doc-n0");
    EXPECT_EQ(state().side.batch->size(), 50u) << "the 51st is refused";
    // Still n70: a refused row is not let in by dropping the oldest one.
    EXPECT_EQ(state().side.batch->front(), "n70");
    hover("check-n0");
    // The tooltip shows only after a delay, so the test clock is moved on instead of really
    // waiting.
    t.advance_clock(1s);
    t.run_until_idle();
    EXPECT_TRUE(shows("无法选中，选择的页面数已到达上限", 12)) << "the limit's tooltip";

    press("doc-n0", fw::MouseButton::Right);
    EXPECT_EQ(state().side.row_menu.doc, std::nullopt) << "no menu for a refused row";
    // The selection order differs from the row order on purpose. a belongs to the batch, so a
    // right press on it opens the menu for the whole batch.
    act([](Owner& o) { o.side.batch = std::vector<std::string>{"n70", "a", "x"}; });
    press("doc-a", fw::MouseButton::Right);
    EXPECT_TRUE(state().side.row_menu.batch_menu);
    EXPECT_TRUE(drawn("batch-menu"));
    EXPECT_TRUE(shows("已选 3 项", 12));
    save("batch-menu-zh-light.png");
    press("bm-move");
    EXPECT_EQ(log().back(), "move a,x,n70") << "row order";
    // Asking to move leaves the batch alone, so only the dialog is cleared and the copy below
    // still has its three rows.
    act([](Owner& o) { o.move.reset(); });

    press("bt-copy");
    EXPECT_EQ(log().back(), "copy-all a,x,n70");
    EXPECT_FALSE(state().side.batch) << "a batch copy leaves the mode";

    press("section-batch");
    ASSERT_TRUE(state().side.batch);
    press("batch-exit");
    EXPECT_FALSE(state().side.batch);
}

TEST_F(SidebarTest, RowMenuPlacesItselfAndFollowsTheHover) {
    std::vector<DocRow> rows;
    for (int i = 0; i < 40; ++i) rows.push_back(doc("r" + std::to_string(i), "Row " + std::to_string(i)));
    // r3 is pinned so that its menu offers removal from 置顶 later in the test.
    rows[3].pinned = true;
    open(rows, {1000, 700});

    // A button near the top: the menu hangs 22 below its top edge.
    hover("doc-r0");
    auto button = bounds("more-doc-r0");
    press("more-doc-r0");
    ASSERT_EQ(state().side.row_menu.doc, "r0");
    EXPECT_EQ(bounds("row-menu").top(), button.top() + 22);
    EXPECT_EQ(bounds("row-menu").left(), button.left() + 1);
    save("row-menu-zh-light.png");

    hover("rm-download");
    EXPECT_TRUE(state().side.row_menu.submenu_open);
    EXPECT_TRUE(drawn("rm-download-menu"));
    hover("rm-md");
    EXPECT_TRUE(state().side.row_menu.submenu_open) << "moving onto the submenu keeps it";
    // The submenu is a box of its own, so the check for presses outside the menu has to count both
    // boxes as inside.
    t.simulate_mouse_down(bounds("rm-download-menu").origin + fw::Point{3, 3});
    t.run_until_idle();
    EXPECT_EQ(state().side.row_menu.doc, "r0") << "a press inside the submenu keeps the menu";
    hover("rm-rename");
    EXPECT_FALSE(drawn("rm-download-menu"));

    press_at({900, 650});
    EXPECT_EQ(state().side.row_menu.doc, std::nullopt) << "a press outside closes";

    // A button 200 px above the bottom: the menu opens upward.
    act([](Owner& o) { o.side.row_menu = {"r1", {-1 - 20.f, 500}}; });
    // The negative x says that the menu belongs to a button, whose top edge is at 500; the menu's
    // bottom is then 500 - 2.
    EXPECT_EQ(bounds("row-menu").bottom(), 498);

    press("rm-pin");
    EXPECT_EQ(log().back(), "pin r1");
    EXPECT_EQ(state().side.row_menu.doc, std::nullopt);
    press("doc-r3", fw::MouseButton::Right);
    EXPECT_FALSE(state().side.row_menu.batch_menu);
    EXPECT_TRUE(shows("从“置顶”移除"));
    press("rm-del");
    EXPECT_EQ(log().back(), "delete r3");
}

// The menu keeps its 180 px; a label longer than its row ("Remove from
// favorites") ends in an ellipsis inside the row instead of running past it.
TEST_F(SidebarTest, RowMenuLabelsStayInsideTheirRowsInBothLanguages) {
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "en" : "zh");
        velto::settings::ENGLISH = english;
        std::vector<DocRow> rows = {doc("s", "Starred", std::nullopt, true)};
        // Any value but zero means starred. A row both pinned and starred shows the labels for
        // removing it, such as the long one named above.
        rows[0].starred = 1;
        open(rows, {1000, 700});
        act([](Owner& o) { o.side.row_menu = {"s", {-1 - 20.f, 100}}; });
        EXPECT_EQ(bounds("row-menu").size.width, 180);
        for (const char* id :
             {"rm-window", "rm-copy", "rm-move", "rm-pin", "rm-star", "rm-download", "rm-rename", "rm-del"}) {
            SCOPED_TRACE(id);
            const fw::Bounds row = bounds(fw::ElementId(id));
            // Counts the glyphs so that a row that drew none fails instead of passing with no
            // comparison made.
            int glyphs = 0;
            for (auto* g : t.scene().all<fw::GlyphRunPrimitive>()) {
                if (!row.contains(g->origin)) continue;
                // A 13 px glyph that starts less than half an em before the
                // row's right edge ends past it.
                for (const fw::Glyph& glyph : g->glyphs) {
                    ++glyphs;
                    // Glyph positions are relative to their run, so the run's origin is added
                    // first.
                    EXPECT_LE(g->origin.x + glyph.position.x + 6.5f, row.right());
                }
            }
            EXPECT_GT(glyphs, 0);
        }
    }
}

TEST_F(SidebarTest, RenameCommitsOnEnterAndBlurAndCancelsOnEscape) {
    open(fixture_rows());
    struct Case {
        std::string how;
        std::string title;
    };
    for (const Case& c : {Case{"enter", "Renamed"}, Case{"escape", "Beta"}, Case{"blur", "Renamed"}}) {
        SCOPED_TRACE(c.how);
        // Undoes the pass before, which may have left the title as "Renamed" and a expanded. Each
        // case starts with spaces around the title and with b hidden under a collapsed a.
        act([](Owner& o) {
            for (auto& r : o.rows)
                if (r.id == "b") r.title = "  Beta ";
            o.side.expanded.clear();
        });
        act([](Owner& o) { o.side.row_menu = {"b", {200, 200}}; });
        press("rm-rename");
        ASSERT_TRUE(state().side.rename);
        // b sits under the collapsed a, so renaming has to expand a first; otherwise the field
        // would have no row to appear in.
        EXPECT_TRUE(state().side.expanded.contains("a")) << "the row is revealed";
        EXPECT_EQ(state().side.rename->field.read(t.app()).text, "Beta") << "trimmed";
        EXPECT_FALSE(drawn("more-doc-b"));
        t.simulate_keystrokes("cmd-a");
        // Types as an input method does: "Ren" is provisional text that the commit must replace,
        // not text that stays in front of it.
        t.simulate_preedit("Ren");
        t.simulate_commit("Renamed");
        t.run_until_idle();
        if (c.how == "enter") save("rename-zh-light.png");
        if (c.how == "enter") t.simulate_keystrokes("enter");
        if (c.how == "escape") t.simulate_keystrokes("escape");
        if (c.how == "blur") {
            t.window()->blur();
            // Losing focus sends no key to the field, so a redraw is asked for before the state is
            // read.
            t.window()->refresh();
        }
        t.run_until_idle();
        EXPECT_FALSE(state().side.rename);
        // Escape leaves the stored title with its spaces: the trimmed text existed only in the
        // field.
        EXPECT_EQ(state().rows[1].title, c.title == "Beta" ? "  Beta " : c.title);
    }
}

TEST_F(SidebarTest, DraggingTheHandleResizesAndSavesOnce) {
    open(fixture_rows(), {1600, 700});
    struct Case {
        float to_x, shown;
    };
    // In a window of 1600, 50 is raised to 240, 500 is kept and 1400 is cut to 800.
    for (auto c : {Case{50, 240}, Case{500, 500}, Case{1400, 800}}) {
        clear_log();
        // The handle moves with the sidebar's edge, so its place is read again on each pass.
        auto handle = bounds("sidebar-resize");
        t.simulate_mouse_down(handle.center());
        t.run_until_idle();
        EXPECT_TRUE(drawn("sidebar-resize-overlay"));
        // The stop halfway gives the drag two moves, so a write for each move would show up in the
        // log.
        t.simulate_mouse_move({c.to_x / 2, 300}, fw::MouseButton::Left);
        t.simulate_mouse_move({c.to_x, 300}, fw::MouseButton::Left);
        t.run_until_idle();
        EXPECT_EQ(bounds("sidebar").size.width, c.shown);
        EXPECT_TRUE(log().empty()) << "nothing is written during the drag";
        t.simulate_mouse_up({c.to_x, 300});
        t.run_until_idle();
        // One entry, with the width after clamping: a drag to 50 logs "width 240".
        EXPECT_EQ(log(), (std::vector<std::string>{"width " + std::to_string(int(c.shown))}));
        EXPECT_FALSE(drawn("sidebar-resize-overlay"));
    }
}

TEST_F(SidebarTest, TheDocumentListDrawsOnlyWhatMeetsTheViewport) {
    std::vector<DocRow> rows;
    for (int i = 0; i < 1200; ++i) rows.push_back(doc("r" + std::to_string(i), "Row " + std::to_string(i)));
    open(rows, {1000, 700});
    EXPECT_TRUE(drawn("doc-r0"));
    EXPECT_FALSE(drawn("doc-r100"));
    auto list = bounds("doc-list");
    EXPECT_EQ(bounds("doc-r1").top() - bounds("doc-r0").top(), sidebar::ROW_HEIGHT);
    // A negative y scrolls down. 25 steps of 2000 ask for 50000 in all, and the list has to stop
    // at its last row.
    for (int i = 0; i < 25; ++i) t.simulate_scroll(list.center(), {0, -2000});
    t.run_until_idle();
    EXPECT_TRUE(drawn("doc-r1199")) << "scrolled to the end";
    EXPECT_FALSE(drawn("doc-r0"));
}

}  // namespace
}  // namespace sidebar_test
