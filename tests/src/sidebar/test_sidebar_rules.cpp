// The sidebar's rules over plain values: width, selection, menu placement,
// the list's items, the move dialog's query and lines, the document menu's
// placement.

#include <gtest/gtest.h>

#include <functional>

#include "core/flags/flags.hpp"
#include "src/docmenu/docmenu.hpp"
#include "src/sidebar/move_dialog.hpp"
#include "src/sidebar/sidebar.hpp"

namespace {

namespace sidebar = velto::sidebar;
namespace tree = velto::tree;
namespace docmenu = velto::docmenu;
using velto::store::DocRow;

// Calls the rules behind the sidebar, the move dialog and the document menu as plain functions and
// compares what they return, with nothing drawn. doc builds the input rows, and their order in the
// vector is the order the list and selection rules keep. toggle_batch_selection changes the State
// it is given and cached_items keeps its memo there, so the order of calls matters in the tests
// that use them.
DocRow doc(std::string id, std::optional<std::string> parent = std::nullopt, bool pinned = false) {
    DocRow r;
    r.id = id;
    r.title = "T " + id;
    r.parent = std::move(parent);
    r.pinned = pinned;
    return r;
}

TEST(SidebarWidth, ClampsToTheWindowAndTheLimits) {
    struct Case {
        float window, wanted, shown;
    };
    // A window of 1000 cuts 600 down to 460, and at 1600 the width stops at 800. The lower limit
    // wins over the window: widths of 700 and even 0 still give 240.
    for (auto c : {Case{700, 1000, 240}, Case{700, 280, 240}, Case{1600, 1000, 800}, Case{1600, 100, 240},
                   Case{1000, 300, 300}, Case{1000, 600, 460}, Case{1600, 50, 240}, Case{0, 280, 240}}) {
        EXPECT_EQ(sidebar::clamp_width(c.window, c.wanted), c.shown) << c.window << " " << c.wanted;
    }
}

TEST(SidebarSelection, ToggleKeepsOrderAndStopsAtTheLimit) {
    sidebar::State s;
    s.section_collapsed[1] = true;
    EXPECT_TRUE(sidebar::toggle_batch_selection(s, "a"));
    EXPECT_FALSE(s.section_collapsed[1]) << "selecting opens 我的文档";
    EXPECT_TRUE(sidebar::toggle_batch_selection(s, "b"));
    EXPECT_TRUE(sidebar::toggle_batch_selection(s, "c"));
    EXPECT_TRUE(sidebar::toggle_batch_selection(s, "b"));
    EXPECT_EQ(*s.batch, (std::vector<std::string>{"a", "c"}));

    // Fills the batch from two entries up to the limit. The ASSERT also guards the loop: a refused
    // toggle would leave the size as it is, and the loop would never end.
    for (int i = 0; s.batch->size() < sidebar::SELECTION_LIMIT; ++i)
        ASSERT_TRUE(sidebar::toggle_batch_selection(s, "x" + std::to_string(i)));
    EXPECT_FALSE(sidebar::toggle_batch_selection(s, "one-more"));
    EXPECT_EQ(s.batch->size(), sidebar::SELECTION_LIMIT);
    EXPECT_TRUE(sidebar::toggle_batch_selection(s, "a")) << "removing still works at the limit";
}

TEST(SidebarSelection, SelectAllTakesTheMostRecentRows) {
    std::vector<DocRow> rows;
    for (int i = 0; i < 120; ++i) rows.push_back(doc("d" + std::to_string(i)));
    auto all = sidebar::select_all(rows, 0);
    ASSERT_EQ(all.size(), 50u);
    EXPECT_EQ(all.front(), "d0");
    EXPECT_EQ(all.back(), "d49");
    // The second argument is the number of rows selected now. At 50, the most that can be
    // selected, the result is empty, so the same button also clears.
    EXPECT_TRUE(sidebar::select_all(rows, 50).empty()) << "a second click empties";

    struct Case {
        std::size_t selected, rows;
        std::uint8_t state;
    };
    // 0 is none, 1 is some and 2 is all, where all means the smaller of the row count and the
    // limit: 50 of 120 gives 2, 49 of 120 gives 1. No rows at all gives 0, not 2.
    for (auto c : {Case{0, 0, 0}, Case{0, 30, 0}, Case{29, 30, 1}, Case{30, 30, 2}, Case{49, 120, 1}, Case{50, 120, 2}})
        EXPECT_EQ(sidebar::select_all_state(c.selected, c.rows), c.state) << c.selected << "/" << c.rows;
}

TEST(SidebarSelection, BatchOperationsUseRowOrderAndDropGoneIds) {
    std::vector<DocRow> rows{doc("a"), doc("b"), doc("c")};
    std::vector<std::string> batch{"c", "gone", "a"};
    EXPECT_EQ(sidebar::batch_in_row_order(rows, batch), (std::vector<std::string>{"a", "c"}));
}

TEST(RowMenuPlacement, OpensUpwardNearTheBottom) {
    struct Case {
        float y;
        fw::Corner corner;
        float point_y, top;
    };
    float h = 700;
    // A button 200 px above the bottom: 200 < 314 + 8, so the menu goes up.
    for (auto c : {Case{h - 200, fw::Corner::BottomLeft, h - 202, h - 202 - 292}, Case{60, fw::Corner::TopLeft, 82, 82},
                   Case{h - 8 - 314, fw::Corner::TopLeft, h - 8 - 292, h - 8 - 292}}) {
        // An x below zero marks a menu opened from a row's button, with y the button's top edge.
        // The menu then starts 22 below that edge or ends 2 above it. At y 378, 378 + 22 + 292 =
        // 692 = 700 - 8, so it just fits downward; at y 500 it would reach 814.
        sidebar::RowMenu m{"a", {-1 - 100.f, c.y}};
        auto p = sidebar::place_row_menu(m, h);
        EXPECT_EQ(p.corner, c.corner) << c.y;
        EXPECT_EQ(p.point.y, c.point_y) << c.y;
        EXPECT_EQ(p.top, c.top) << c.y;
        // The submenu is measured from top, not from point, because point is the bottom edge of a
        // menu that opens upward: 206 + 139 = 345.
        EXPECT_EQ(sidebar::submenu_origin(p).y, c.top + 139);
    }
    sidebar::RowMenu at_pointer{"a", {300, 400}};
    auto p = sidebar::place_row_menu(at_pointer, h);
    EXPECT_EQ(p.point, (fw::Point{300, 400}));
    EXPECT_EQ(p.corner, fw::Corner::TopLeft);
    EXPECT_EQ(sidebar::submenu_origin(p), (fw::Point{484, 539}));
}

TEST(SidebarItems, PinnedChildrenShowTwiceAndCyclesFlatten) {
    // c is pinned and also lies under p. x and y are each other's parent and z hangs below that
    // cycle, so none of the three leads up to a top-level row.
    std::vector<DocRow> rows{doc("p"), doc("c", "p", true), doc("x", "y"), doc("y", "x"), doc("z", "x")};
    sidebar::IdSet expanded{"p"};
    auto items = sidebar::list_items(rows, expanded, {false, false});
    using K = sidebar::Item::Kind;
    std::vector<std::pair<K, std::string>> got;
    for (auto& i : items) got.push_back({i.kind, i.row ? i.row->id : ""});
    std::vector<std::pair<K, std::string>> want{{K::PinnedHeader, ""}, {K::Pinned, "c"}, {K::Spacer, ""},
                                                {K::DocHeader, ""},    {K::Doc, "p"},    {K::Doc, "c"},
                                                {K::Doc, "x"},         {K::Doc, "y"},    {K::Doc, "z"}};
    EXPECT_EQ(got, want);
    EXPECT_TRUE(items[4].has_children);
    EXPECT_EQ(items[5].depth, 1u);
    EXPECT_FALSE(items[6].has_children) << "rows on a cycle lose their children";

    rows[0].pinned = true;
    auto pinned_parent = sidebar::list_items(rows, expanded, {false, false});
    ASSERT_EQ(pinned_parent[1].row->id, "p");
    EXPECT_TRUE(pinned_parent[1].has_children) << "a pinned parent shows the folder";
    rows[0].pinned = false;

    auto collapsed = sidebar::list_items(rows, expanded, {true, true});
    ASSERT_EQ(collapsed.size(), 3u);
    EXPECT_EQ(collapsed[2].kind, K::DocHeader);
    auto none_pinned = sidebar::list_items(std::vector<DocRow>{doc("a")}, {}, {false, false});
    EXPECT_EQ(none_pinned.front().kind, K::DocHeader) << "no 置顶 header without pinned rows";
}

TEST(SidebarItems, TheMemoEqualsAFreshBuild) {
    std::vector<DocRow> rows{doc("a"), doc("b", "a"), doc("c"), doc("d", "c")};
    sidebar::State s;
    s.expanded = {"a", "c"};
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    // The steps build on each other: s carries the memo from one to the next, and the changes are
    // made in place to the same rows and state. "grown" may also move the rows to new memory, so
    // their old addresses cannot be relied on.
    for (const Step& step :
         {Step{"first", [] {}}, Step{"nothing", [] {}}, Step{"parent in place", [&] { rows[1].parent = "c"; }},
          Step{"pinned", [&] { rows[2].pinned = true; }}, Step{"expanded", [&] { s.expanded.erase("c"); }},
          Step{"order", [&] { rows[3].order = 5; }}, Step{"collapsed", [&] { s.section_collapsed[0] = true; }},
          Step{"grown", [&] { rows.push_back(doc("e", "a")); }}}) {
        step.change();
        EXPECT_EQ(*sidebar::cached_items(s, rows), sidebar::list_items(rows, s.expanded, s.section_collapsed))
            << step.what;
    }
}

TEST(MoveQuery, TrimsAndLowerCasesFully) {
    struct Case {
        std::string_view text, query;
    };
    // Lower-casing covers full Unicode: the sigma at the end of a word becomes ς, not σ, and İ
    // becomes two code points, so a query can have more characters than the text. U+3000, the wide
    // space, is trimmed as well.
    for (auto c : {Case{"ABC", "abc"}, Case{"  Abc \t", "abc"}, Case{"   ", ""}, Case{"ÄÖÜ", "äöü"},
                   Case{"\u3000ΣΑΣ\u3000", "σας"}, Case{"İ", "i\u0307"}}) {
        EXPECT_EQ(tree::move_query(c.text), c.query) << c.text;
    }
}

TEST(MoveLines, HideMovedSubtreesAndTheirArrows) {
    // a > b > c; a > d; e > f (f is moved, so e has no arrow).
    std::vector<DocRow> rows{doc("a"), doc("b", "a"), doc("c", "b"), doc("d", "a"), doc("e"), doc("f", "e")};
    rows[1].title = "ABC notes";
    rows[3].title = "xabcx";
    rows[4].title = "  ";
    tree::MoveDialog d;
    d.ids = {"b", "f"};
    // b is expanded too, yet c stays hidden: a moved document takes its whole subtree out of the
    // lines.
    d.expanded = {"a", "b", "e"};
    using K = tree::MoveLine::Kind;
    // An empty query gives the tree with the root line first; a query with text gives a flat list
    // of hits without it.
    auto lines = tree::move_lines(rows, d, "");
    std::vector<std::string> ids;
    for (auto& l : lines) ids.push_back(l.row ? l.row->id : "root");
    EXPECT_EQ(ids, (std::vector<std::string>{"root", "a", "d", "e"}));
    EXPECT_TRUE(lines[1].arrow) << "a keeps d";
    EXPECT_FALSE(lines[3].arrow) << "e's only child is moved";

    auto hits = tree::move_lines(rows, d, "abc");
    ASSERT_EQ(hits.size(), 1u) << "b is moved; d matches";
    EXPECT_EQ(hits[0].kind, K::Hit);
    EXPECT_EQ(hits[0].row->id, "d");
    for (bool english : {false, true}) {
        velto::settings::ENGLISH = english;
        // e has a blank title, so it is matched by the label shown in its place. Only its child f
        // is moved, so e itself can still be found.
        auto untitled = tree::move_lines(rows, d, english ? "untit" : "未命名");
        ASSERT_EQ(untitled.size(), 1u);
        EXPECT_EQ(untitled[0].kind, K::Hit) << "untitled is found in the interface's language";
    }
    auto none = tree::move_lines(rows, d, "zzz");
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].kind, K::NoResults);
}

TEST(DocMenuPlacement, AnchorsAndPanels) {
    EXPECT_EQ(docmenu::menu_point(std::nullopt, 1000), (fw::Point{880, 60}));
    EXPECT_EQ(docmenu::menu_point(fw::bounds(900, 10, 28, 28), 1000), (fw::Point{928, 44}));
    struct Case {
        docmenu::DocMenuPanel panel;
        // dy is how far below the menu's top the panel starts. Its x does not depend on the panel:
        // from a right edge of 500, 500 - 200 - 4 = 296, just left of the menu.
        float dy;
    };
    for (auto c : {Case{docmenu::DocMenuPanel::PageWidth, 0}, Case{docmenu::DocMenuPanel::Download, 225},
                   Case{docmenu::DocMenuPanel::More, 311}})
        EXPECT_EQ(docmenu::panel_point({500, 100}, c.panel), (fw::Point{296, 100 + c.dy}));
    EXPECT_TRUE(docmenu::touches(fw::bounds(0, 0, 10, 10), {10, 10})) << "edges count as inside";
    EXPECT_FALSE(docmenu::touches(fw::bounds(0, 0, 10, 10), {10.5f, 5}));
}

}  // namespace
