// The move-to dialog and the document menu, drawn headless over the stand-in
// owner.

#include "src/ui/widgets.hpp"
#include "tests/src/sidebar/sidebar_fixture.hpp"

namespace sidebar_test {
namespace {

using namespace std::chrono_literals;

// Drives the move dialog and the document menu with simulated presses, hovers and keystrokes, and
// judges them by the owner's state, its log of host calls, and what the scene drew. A test opens
// the fixture on tree_rows, puts the owner into the wanted state through act or a host call, then
// presses elements by id. The rows form two small trees, a over b over c and e over f, with s on
// its own and u with a blank title. Language and dark mode are global switches, set before the
// views that depend on them.
std::vector<DocRow> tree_rows() {
    return {doc("a", "Alpha"),        doc("b", "Beta", "a"),       doc("c", "Gamma", "b"), doc("e", "Echo"),
            doc("f", "Foxtrot", "e"), doc("s", "small abc notes"), doc("u", "  ")};
}

TEST_F(SidebarTest, MoveDialogChoosesATargetAndMoves) {
    open(tree_rows());
    // The row menu is put on b directly; rm-move then opens the dialog with b as the document to
    // move.
    act([](Owner& o) { o.side.row_menu = {"b", {200, 200}}; });
    press("rm-move");
    ASSERT_TRUE(state().move);
    EXPECT_FALSE(drawn("row-menu")) << "opening closes the row menu";

    auto ok = state().move->target;
    EXPECT_EQ(ok.kind, tree::MoveTarget::Kind::Unset);
    save("move-zh-light.png");
    clear_log();
    press("move-ok");
    EXPECT_TRUE(log().empty()) << "OK is dimmed until a target is chosen";
    EXPECT_TRUE(state().move);

    EXPECT_FALSE(drawn("move-b")) << "the moved document is hidden";
    // b is a's only child and is the one being moved, so a has nothing to expand. The arrow's box
    // takes no press of its own; row a behind it does and becomes the target.
    press("move-arrow-a");
    EXPECT_FALSE(state().move->expanded.contains("a")) << "a's only child is moved: no arrow";
    press("move-arrow-e");
    EXPECT_TRUE(state().move->expanded.contains("e"));
    EXPECT_EQ(state().move->target.kind, tree::MoveTarget::Kind::Document) << "the inert box of a passes to its row";
    EXPECT_EQ(state().move->target.id, "a") << "the arrow of e does not choose";
    EXPECT_TRUE(drawn("move-f"));
    press("move-arrow-e");
    EXPECT_FALSE(drawn("move-f"));

    press("move-a");
    EXPECT_EQ(state().move->target, (tree::MoveTarget{tree::MoveTarget::Kind::Document, "a"}));
    press("move-ok");
    EXPECT_EQ(log(), (std::vector<std::string>{"moved b -> a"}));
    EXPECT_FALSE(state().move);
}

TEST_F(SidebarTest, MoveDialogSearchesTitles) {
    open(tree_rows());
    act([](Owner&) {});
    host->open_move_dialog(t.app(), {"e"});
    t.run_until_idle();
    // The parent of a moved row loses its arrow when all its children go.
    struct Case {
        std::string typed;
        std::vector<std::string> shown, hidden;
    };
    // "ABC" finds "small abc notes" whatever the case; three spaces trim to an empty query and
    // leave the tree; 未命名 finds u by the label shown for its blank title; foxtrot names f, which
    // moves along with its parent e.
    for (const Case& c :
         {Case{"ABC", {"move-hit-s"}, {"move-root", "move-s"}}, Case{"   ", {"move-root", "move-a"}, {"move-hit-a"}},
          Case{"未命名", {"move-hit-u"}, {"move-hit-s"}}, Case{"foxtrot", {}, {"move-hit-f", "move-root"}}}) {
        SCOPED_TRACE(c.typed);
        // Selects the old text so that the new text replaces it; otherwise the second case would
        // search for "ABC" followed by spaces.
        t.simulate_keystrokes("cmd-a");
        t.simulate_text(c.typed);
        t.run_until_idle();
        for (auto& id : c.shown) EXPECT_TRUE(drawn(fw::ElementId(id))) << id;
        for (auto& id : c.hidden) EXPECT_FALSE(drawn(fw::ElementId(id))) << id;
    }
    // The field still holds the last case, foxtrot, so this check depends on that case staying
    // last.
    EXPECT_TRUE(shows("无搜索结果")) << "the moved document is not a hit";
    save("move-search-zh-light.png");

    t.simulate_keystrokes("cmd-a");
    t.simulate_text("abc");
    t.run_until_idle();
    press("move-hit-s");
    // Emptying the field brings the tree back; the target lives in the dialog's state, not in the
    // hit that was pressed.
    t.simulate_keystrokes("cmd-a backspace");
    t.run_until_idle();
    EXPECT_EQ(state().move->target.id, "s") << "the choice survives the mode switch";
    t.simulate_keystrokes("escape");
    t.run_until_idle();
    EXPECT_FALSE(state().move) << "the field's cancel closes";
}

TEST_F(SidebarTest, MoveDialogClosesOnTheBackdropAndEndsBatchMode) {
    open(tree_rows());
    act([](Owner& o) { o.side.batch = std::vector<std::string>{"c", "a"}; });
    press("bt-move");
    ASSERT_TRUE(state().move);
    EXPECT_EQ(state().move->ids, (std::vector<std::string>{"a", "c"})) << "row order";
    t.simulate_mouse_down(bounds("move-dialog").origin + fw::Point{40, 40});
    t.run_until_idle();
    EXPECT_TRUE(state().move) << "a press inside stays";
    EXPECT_FALSE(drawn("move-a"));
    EXPECT_TRUE(drawn("move-e"));
    press("move-root");
    press("move-ok");
    EXPECT_EQ(log().back(), "moved a,c -> top");
    EXPECT_FALSE(state().side.batch);

    EXPECT_FALSE(drawn("bt-move")) << "the batch bar is gone with the mode";
    // The finished move ended batch mode, and bt-move is drawn only in that mode, so the mode is
    // set again.
    act([](Owner& o) { o.side.batch = std::vector<std::string>{"a"}; });
    press("bt-move");
    press_at({5, 5});
    EXPECT_FALSE(state().move) << "the backdrop closes";

    velto::settings::ENGLISH = true;
    velto::theme::DARK_MODE = true;
    // The backdrop press cancelled the dialog but not batch mode, so bt-move is still there to
    // press.
    press("bt-move");
    EXPECT_TRUE(shows("Move from My documents to", 15));
    save("move-en-dark.png");
}

// The tree's rows are laid out by a list of their own, away from the
// dialog's text style: their titles still take the dialog's ink, so they stay
// readable on the dark surface.
TEST_F(SidebarTest, MoveDialogTitlesTakeTheDialogsInk) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        velto::theme::DARK_MODE = dark;
        open(tree_rows());
        host->open_move_dialog(t.app(), {"e"});
        t.run_until_idle();
        for (const char* id : {"move-root", "move-a", "move-s"}) {
            const fw::Bounds row = bounds(fw::ElementId(id));
            // Counted because the colour check runs only for glyph runs that are found: a row
            // without text would otherwise pass.
            int titles = 0;
            for (auto* g : t.scene().all<fw::GlyphRunPrimitive>())
                if (row.contains(g->origin)) {
                    ++titles;
                    EXPECT_EQ(g->color, velto::ui::rgb_color(velto::ui::TEXT_COLOR)) << id;
                }
            EXPECT_GT(titles, 0) << id;
        }
    }
}

TEST_F(SidebarTest, DocumentMenuPanelsFollowTheHover) {
    auto rows = tree_rows();
    open(rows, {1000, 700});
    act([](Owner& o) {
        o.open_id = "a";
        o.menu.open = true;
    });
    auto menu = bounds("doc-menu");
    EXPECT_EQ(menu.right(), 880) << "without an anchor: (W - 120, 60)";
    EXPECT_EQ(menu.top(), 60);
    EXPECT_EQ(menu.size.height, 430 + 2) << "eleven rows, six dividers, the padding and the surface's border";

    struct Case {
        const char* row;
        const char* panel;
    };
    for (auto c : {Case{"dm-width", "dm-width-panel"}, Case{"dm-download", "dm-download-menu"},
                   Case{"dm-more", "dm-more-menu"}}) {
        // Each hover replaces the panel of the row before. The menu is 200 wide, so its left edge
        // is 880 - 200 = 680 and each panel ends at 676.
        hover(c.row);
        EXPECT_TRUE(drawn(c.panel)) << c.row;
        EXPECT_EQ(bounds(c.panel).right(), menu.left() - 4);
    }
    save("docmenu-more-zh-light.png");
    hover("dm-find");
    EXPECT_EQ(state().menu.panel, docmenu::DocMenuPanel::None);
    clear_log();
    hover("dm-more");
    press("dm-more");
    EXPECT_TRUE(state().menu.open) << "a panel row neither closes the menu nor acts";
    EXPECT_EQ(state().menu.panel, docmenu::DocMenuPanel::More);
    EXPECT_TRUE(log().empty());

    hover("dm-width");
    save("docmenu-width-zh-light.png");
    auto panel = bounds("dm-width-panel");
    // The pointer leaves the dm-width row for a spot on the panel itself. If leaving the row
    // closed the panel, its cards could not be reached.
    t.simulate_mouse_move({panel.left() + 5, panel.top() + 5});
    t.run_until_idle();
    EXPECT_TRUE(drawn("dm-width-panel")) << "moving into the panel keeps it";
    press("pw-wide");
    EXPECT_EQ(log().back(), "width-of a 1");
    EXPECT_TRUE(drawn("dm-width-panel")) << "the panel stays open";
    EXPECT_EQ(state().rows[0].width, velto::store::PageWidth::wide);
    // Takes the first quad with exactly the card's bounds and compares its border with the accent
    // colour; with no such quad the answer is false.
    auto selected = [&](const char* id) {
        for (auto* q : t.scene().all<fw::Quad>())
            if (q->bounds == bounds(id)) return q->border_color == velto::ui::rgb_color(velto::ui::ACCENT_COLOR);
        return false;
    };
    EXPECT_TRUE(selected("pw-wide"));
    EXPECT_FALSE(selected("pw-standard"));

    hover("dm-download");
    save("docmenu-download-zh-light.png");
    press("dm-md");
    EXPECT_EQ(log().back(), "export a");
    EXPECT_FALSE(state().menu.open);
}

TEST_F(SidebarTest, DocumentMenuRowsActAndCloseIt) {
    open(tree_rows(), {1000, 700});
    struct Case {
        const char* row;
        std::string logged;
    };
    // Row a outlives the delete case, since the owner only logs it: the later cases and the label
    // read after the loop still use a.
    for (auto c : {Case{"dm-find", "find"}, Case{"dm-pin", "pin a"}, Case{"dm-star", "star a"},
                   Case{"dm-copy", "copy a"}, Case{"dm-info", "info"}, Case{"dm-delete", "delete a"},
                   Case{"dm-shortcuts", "shortcuts"}, Case{"dm-move", "move a"}}) {
        act([](Owner& o) {
            o.open_id = "a";
            o.menu.open = true;
            o.move.reset();
        });
        press(c.row);
        EXPECT_EQ(log().back(), c.logged) << c.row;
        EXPECT_FALSE(state().menu.open) << c.row;
    }
    act([](Owner& o) {
        o.move.reset();
        o.menu.open = true;
    });
    EXPECT_TRUE(shows("从“置顶”移除")) << "the pin took";
    press_at({20, 600});
    EXPECT_FALSE(state().menu.open) << "a press outside closes";

    act([](Owner& o) {
        o.menu.open = true;
        o.menu.panel = docmenu::DocMenuPanel::More;
    });
    press("dm-refs");
    EXPECT_EQ(log().back(), "refs hide");
    act([](Owner& o) {
        o.open_id.reset();
        o.menu.open = true;
    });
    EXPECT_FALSE(drawn("doc-menu")) << "no open document, no menu";
}

TEST_F(SidebarTest, DocumentMenuPanelsStayInsideTheWindow) {
    open(tree_rows(), {1000, 700});
    act([](Owner& o) {
        o.open_id = "a";
        o.menu.open = true;
        o.menu.panel = docmenu::DocMenuPanel::PageWidth;
        *o.menu.anchor = fw::bounds(150, 10, 28, 28);
    });
    EXPECT_EQ(bounds("doc-menu").left(), 178) << "178 - 200 would leave the window: it hangs from its top-left";
    EXPECT_EQ(bounds("doc-menu").top(), 44);
    // The menu's left edge is at 178, so the panel would end at 174 and start left of 8; it is
    // pushed right instead.
    EXPECT_EQ(bounds("dm-width-panel").left(), 8) << "the panel is kept 8 inside";
    velto::settings::ENGLISH = true;
    velto::theme::DARK_MODE = true;
    act([](Owner& o) { *o.menu.anchor = fw::bounds(900, 10, 28, 28); });
    save("docmenu-width-en-dark.png");
}

TEST_F(SidebarTest, ADocumentMenuThatWouldLeaveTheWindowSwitchesCorner) {
    // The menu's top-right corner goes 6 below the anchor's bottom-right.
    struct Case {
        const char* what;
        fw::Bounds anchor;
        // The menu is 200 by 432 in a window of 1000 by 700, with 8 kept free. Anchor (900, 10)
        // gives the corner (928, 44), so left is 928 - 200 = 728. From y 500 the corner is at 534,
        // and 534 + 432 = 966 is too low, so the menu's bottom goes to 534. From y 250 the corner
        // is at 284: 716 is too low and 284 - 432 is negative, so the top becomes 260.
        float left, top;
    } cases[] = {
        {"fits", fw::bounds(900, 10, 28, 28), 728, 44},
        {"too low: its bottom-right", fw::bounds(900, 500, 28, 28), 728, 534 - 432},
        {"too far left: its top-left", fw::bounds(100, 10, 28, 28), 128, 44},
        {"both: its bottom-left", fw::bounds(100, 500, 28, 28), 128, 534 - 432},
        // Neither corner fits a window this short: pushed inside as before.
        {"no corner fits", fw::bounds(900, 250, 28, 28), 728, 700 - 8 - 432},
    };
    open(tree_rows(), {1000, 700});
    for (const Case& c : cases) {
        act([&](Owner& o) {
            o.open_id = "a";
            o.menu.open = true;
            *o.menu.anchor = c.anchor;
        });
        EXPECT_EQ(bounds("doc-menu").left(), c.left) << c.what;
        EXPECT_EQ(bounds("doc-menu").top(), c.top) << c.what;
    }
}

}  // namespace
}  // namespace sidebar_test
