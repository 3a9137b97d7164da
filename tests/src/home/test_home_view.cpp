/*
 * Drives the home page's list view in a test window: sorting, tabs, column headers, row menus, the
 * scrollbar, empty states and texts in two languages and appearances. The fixture opens the page
 * over a set of rows with host callbacks that count or record each call, and a placeholder stands
 * in for the card grid. Simulated clicks and moves change the shared HomeState, and the tests then
 * read that state, element bounds, painted primitives and the settings file saved in a temporary
 * library. Language and appearance are globals that must be set before the page opens or be
 * followed by a redraw.
 */
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "core/store/files.hpp"
#include "src/home/home.hpp"
#include "src/ui/widgets.hpp"
#include "tests/src/ui/ui_fixture.hpp"

using namespace velto;
using namespace velto::home;

namespace {

// Creation is 100 before modification, so both dates sort alike; modified must be at least 100 or
// the unsigned subtraction wraps. An opened value of 0 stands for a document that was not visited.
DocRow doc(std::string id, std::string title, std::uint64_t modified, std::uint64_t opened = 0) {
    DocRow r;
    r.id = std::move(id);
    r.title = std::move(title);
    r.created = modified - 100;
    r.modified = modified;
    r.opened = opened;
    return r;
}

// A small library: four documents, one starred, one pinned, one untitled.
std::vector<DocRow> library() {
    // Sorting by last visit gives d1 (…900), d2 (…500), d4 (…400), d3 (…200): the two rows without
    // a visit take their place by modification time. The pin on d2 does not lift it to the top.
    std::vector<DocRow> rows{doc("d1", "Weekly plan", 1'700'000'300, 1'700'000'900), doc("d2", "", 1'700'000'500),
                             doc("d3", "读书笔记", 1'700'000'100, 1'700'000'200), doc("d4", "Budget", 1'700'000'400)};
    rows[0].icon = "📘";
    rows[1].pinned = true;
    rows[3].starred = 1'700'000'450;
    return rows;
}

// Owns its rows, unlike a view that points into the fixture, so changing a test's own vector after
// opening has no effect on the page.
struct Harness {
    std::shared_ptr<HomeState> state;
    std::vector<DocRow> rows;
    HomeFrame frame;
    std::shared_ptr<const HomeHost> host;
    fw::AnyElement render(fw::Window& w, fw::Context<Harness>&) {
        // Set at each draw because the harness is returned by value when the view opens; a pointer
        // taken earlier could refer to the rows of an object that has since been moved.
        frame.rows = &rows;
        return fw::into_any(fw::div()
                                .size_full()
                                .flex_row()
                                .bg(ui::surface_fill())
                                .text_color(ui::rgb_color(ui::TEXT_COLOR))
                                .child(render_home(state, frame, host, w)));
    }
};

class HomeView : public ui::kit_test::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        dir =
            std::filesystem::temp_directory_path() / ("velto-home-view-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Points the store at the temporary directory, so a saved view lands in a settings file
        // that settings_file() can read back.
        lib.root = dir;
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        KitTest::TearDown();
    }

    void open(std::vector<DocRow> rows, bool grid = false, fw::Size size = {1280, 800}, bool sidebar = true) {
        // The state belongs to the fixture and survives a second open() in the same test; only the
        // choice of list or grid is set again, so tab and sort carry over.
        state->grid = grid;
        auto h = std::make_shared<HomeHost>();
        h->open_search = [this](fw::App&) { ++searches; };
        h->create_document = [this](fw::App&) { ++creates; };
        h->open_document = [this](fw::App&, const std::string& id) { opened.push_back(id); };
        h->save_view = [this](fw::App&, HomeSort sort, bool g) {
            // Counts the call first and then really writes the settings, so tests can tell how
            // often a save was asked for and also whether it worked.
            ++saves;
            if (auto r = save_home_view(lib, sort, g); !r) errors.push_back(save_failed_line(r.error()));
        };
        h->corner_buttons = [](fw::Window&) { return fw::into_any(fw::div().id("corner-buttons").w(56).h(24)); };
        h->card_grid = [this](const std::vector<const DocRow*>& sorted, fw::Window&) {
            // Runs at each draw, so the list is emptied first and holds the order of the latest
            // frame. The placeholder lets tests check which rows the grid receives without drawing
            // cards.
            grid_ids.clear();
            for (const DocRow* r : sorted) grid_ids.push_back(r->id);
            return fw::into_any(fw::div().id("card-grid").flex_grow());
        };
        host = h;
        t.open_view<Harness>(size, [&](fw::Window&, fw::Context<Harness>&) {
            // The frame starts without rows, since render() fills in that pointer.
            return Harness{state, std::move(rows), HomeFrame{nullptr, sidebar, 280}, host};
        });
        t.run_until_idle();
    }
    // Whether `text`, shaped at `size` in the UI font, is painted inside `area`.
    bool shows(std::string_view text, float size, fw::Bounds area, float weight = 400) {
        fw::TextRun run;
        run.len = text.size();
        run.font.weight = weight;
        // Glyph ids are compared, not characters, so the text is shaped with the same text system,
        // size and weight that the page is expected to use.
        const auto line = ui::kit_test::text_system()->shape_line(text, size, std::span(&run, 1));
        std::vector<std::uint32_t> want;
        for (auto& r : line.runs)
            for (auto& g : r.glyphs) want.push_back(g.id);
        std::vector<std::uint32_t> painted;
        for (auto* g : t.scene().all<fw::GlyphRunPrimitive>())
            if (area.contains(g->origin) && g->font_size == size)
                for (auto& glyph : g->glyphs) painted.push_back(glyph.id);
        return !want.empty() && std::search(painted.begin(), painted.end(), want.begin(), want.end()) != painted.end();
    }
    // Document ids of the list rows, top to bottom.
    std::vector<std::string> shown(std::initializer_list<const char*> ids) {
        // Rows that are not laid out are left out, so the result shows both the filter and the
        // order. Pairs sort by their top edge first.
        std::vector<std::pair<float, std::string>> found;
        for (const char* id : ids)
            if (auto b = t.bounds_of(fmt::format("home-row-{}", id))) found.push_back({b->top(), id});
        std::sort(found.begin(), found.end());
        std::vector<std::string> out;
        for (auto& f : found) out.push_back(f.second);
        return out;
    }
    std::string settings_file() const {
        auto b = store::read_file(dir / "settings.json");
        // A missing file reads as an empty string, which makes the text searches fail with an
        // ordinary message.
        return b ? *b : std::string();
    }
    bool stored_list() const {
        auto parsed = store::parse_settings(settings_file());
        // Records a parse failure by itself. A caller that expects false would otherwise take an
        // unreadable file for a stored grid view.
        EXPECT_TRUE(parsed);
        return parsed && parsed->home_list;
    }
    // Returns void because ASSERT_TRUE needs that. A failed click leaves just this helper, and the
    // calling test carries on after the recorded failure.
    void click(const fw::ElementId& id) {
        ASSERT_TRUE(t.simulate_click(id)) << id.text();
        t.run_until_idle();
    }

    std::shared_ptr<HomeState> state = std::make_shared<HomeState>();
    std::shared_ptr<const HomeHost> host;
    std::filesystem::path dir;
    store::Store lib;
    int searches = 0, creates = 0, saves = 0;
    std::vector<std::string> opened, errors, grid_ids;
};

// Deduces to an initializer_list, whose array lives as long as this namespace-scope object, so it
// can be passed to shown() repeatedly.
const auto ALL = {"d1", "d2", "d3", "d4"};

TEST_F(HomeView, SortModesTabsAndViews) {
    open(library());
    EXPECT_EQ(shown(ALL), (std::vector<std::string>{"d1", "d2", "d4", "d3"}));  // last visited

    // Modes 1, 2 and 3 yield the same order for this library, so the stored name is what tells
    // them apart. Mode 0 comes last: it brings back the initial order, which the grid check
    // further down relies on.
    struct Case {
        std::uint8_t mode;
        std::vector<std::string> order;
        const char* stored;
    };
    const Case cases[] = {
        {1, {"d2", "d4", "d1", "d3"}, "\"modified\""},
        {2, {"d2", "d4", "d1", "d3"}, "\"created\""},
        {3, {"d2", "d4", "d1", "d3"}, "\"title\""},  // "" < "Budget" < "Weekly plan" < "读书笔记"
        {0, {"d1", "d2", "d4", "d3"}, "\"visited\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Offsets other than zero, so the check after the click proves that a new sort order
        // scrolls both views back to the top, the hidden grid included.
        state->list_scroll->set_offset(-5);
        state->grid_scroll->set_offset(-7);
        click("home-sort");
        ASSERT_TRUE(t.bounds_of("sort-menu"));
        // Its top-right corner 4 px below the button's bottom-right corner.
        const fw::Bounds menu = bounds("sort-menu"), button = bounds("home-sort");
        EXPECT_FLOAT_EQ(menu.right(), button.right());
        EXPECT_FLOAT_EQ(menu.top(), button.bottom() + 4);
        EXPECT_FLOAT_EQ(menu.size.width, 200);
        click(fmt::format("home-order-{}", c.mode));
        EXPECT_FALSE(t.bounds_of("sort-menu"));
        EXPECT_EQ(shown(ALL), c.order);
        EXPECT_EQ(state->list_scroll->offset(), 0);
        EXPECT_EQ(state->grid_scroll->offset(), 0);
        // The quotes are part of the search text, so the name has to stand in the file as a
        // complete JSON string.
        EXPECT_NE(settings_file().find(c.stored), std::string::npos) << settings_file();
        EXPECT_TRUE(stored_list()) << settings_file();
    }
    // Taken after the sort choices, so the tab clicks can be shown to add no save and the two grid
    // clicks to add exactly two.
    const int saved = saves;

    // Tabs save nothing and close the menu; the favourites tab adds its column.
    click("home-sort");
    click("home-tab-star");
    EXPECT_FALSE(t.bounds_of("sort-menu"));
    EXPECT_EQ(shown(ALL), (std::vector<std::string>{"d4"}));
    EXPECT_TRUE(t.bounds_of("home-col-收藏时间"));
    click("home-tab-recent");
    EXPECT_FALSE(t.bounds_of("home-col-收藏时间"));
    EXPECT_EQ(saves, saved);

    // The grid (drawn elsewhere) replaces the list; choosing it again saves again.
    click("home-grid");
    EXPECT_FALSE(t.bounds_of("home-rows"));
    EXPECT_TRUE(t.bounds_of("card-grid"));
    // The grid is handed the same order as the list, so sorting happens before the view is chosen.
    EXPECT_EQ(grid_ids, (std::vector<std::string>{"d1", "d2", "d4", "d3"}));
    EXPECT_FALSE(stored_list()) << settings_file();
    click("home-grid");
    EXPECT_EQ(saves, saved + 2);
    click("home-list");
    EXPECT_TRUE(t.bounds_of("home-rows"));
    // Covers every save in this test, as the callback collects each failed one here.
    EXPECT_TRUE(errors.empty());
}

TEST_F(HomeView, TheActiveColumnOpensTheSortMenu) {
    open(library());
    // Visited marks "最近访问"; the other labels do nothing.
    click("home-col-修改时间");
    EXPECT_FALSE(state->sort_menu_open);
    click("home-col-最近访问");
    EXPECT_TRUE(state->sort_menu_open);
    // Its toggles close it again rather than closing and reopening it.
    click("home-col-最近访问");
    EXPECT_FALSE(state->sort_menu_open);
    click("home-sort");
    EXPECT_TRUE(state->sort_menu_open);
    click("home-sort");
    EXPECT_FALSE(state->sort_menu_open);
    click("home-sort");
    // A press outside the open menu closes it.
    t.simulate_mouse_down({600, 700});
    t.simulate_mouse_up({600, 700});
    t.run_until_idle();
    EXPECT_FALSE(state->sort_menu_open);
}

TEST_F(HomeView, RowsOpenDocumentsAndTheirMenus) {
    open(library());
    click("home-row-d3");
    EXPECT_EQ(opened, (std::vector<std::string>{"d3"}));

    // Measured before the click, because the expected menu anchor is worked out from it: the
    // button's right edge, 2 px under its bottom.
    const fw::Bounds more = bounds("home-more-d4");
    click("home-more-d4");
    EXPECT_EQ(opened.size(), 1u);  // the document stays closed
    EXPECT_EQ(state->row_menu, (RowMenuState{"d4", {more.right(), more.bottom() + 2}, 0, 0, true}));
    // The row whose menu is open is tinted, and so is its more button.
    hover_away();
    EXPECT_EQ(fill_of("home-row-d4"), ui::black_alpha(0.045f));
    EXPECT_EQ(fill_of("home-more-d4"), ui::black_alpha(0.06f));
    // A row without an open menu must look different, or a tint on all rows would pass as well.
    EXPECT_NE(fill_of("home-row-d3"), ui::black_alpha(0.045f));

    const fw::Point p = bounds("home-row-d1").center();
    t.simulate_mouse_down(p, fw::MouseButton::Right);
    t.simulate_mouse_up(p, fw::MouseButton::Right);
    t.run_until_idle();
    // A right press replaces the menu of d4 directly; the anchor is the pointer itself and the
    // below-button flag is off.
    EXPECT_EQ(state->row_menu, (RowMenuState{"d1", p, 0, 0, false}));
    EXPECT_EQ(opened.size(), 1u);

    // Before a more button was ever laid out nothing opens.
    HomeState fresh;
    // The button's position comes from the state's last layout, and a new state has none, so the
    // call must leave the target empty.
    open_row_menu_below(fresh, "d1", "home-more-d1");
    EXPECT_FALSE(fresh.row_menu.target);
}

TEST_F(HomeView, ScrollbarDragFollowsThePointerAndEndsOutsideTheWindow) {
    std::vector<DocRow> rows;
    // Times fall as the index rises, so r000 is the top row.
    for (int i = 0; i < 100; ++i) rows.push_back(doc(fmt::format("r{:03}", i), "Row", 1'700'000'000 - i));
    open(std::move(rows));
    const fw::Bounds list = bounds("home-rows");
    // Offsets are zero at the top and negative further down, so the end of the list is at
    // -max_scroll: the height of 100 rows less the visible part.
    const float max_scroll = 100 * ROW_HEIGHT - list.size.height;
    // The scrollbar strip ends 24 px right of the rows. This point is 4 px inside that edge and
    // near the top, where the thumb rests before any scrolling.
    const fw::Point grip{list.right() + 24 - 4, list.top() + 10};

    t.simulate_mouse_down(grip);
    t.run_until_idle();
    ASSERT_TRUE(state->list_drag->dragging);
    t.simulate_mouse_move({grip.x, list.bottom() + 300}, fw::MouseButton::Left);
    t.run_until_idle();
    // The pointer is 300 px below the list, yet the offset stops at the last row instead of
    // running past it.
    EXPECT_FLOAT_EQ(state->list_scroll->offset(), -max_scroll);
    // Leaving the strip sideways keeps scrolling; above the top stops at 0.
    t.simulate_mouse_move({100, list.top() - 200}, fw::MouseButton::Left);
    t.run_until_idle();
    EXPECT_FLOAT_EQ(state->list_scroll->offset(), 0);
    t.simulate_mouse_move({grip.x, list.top() + list.size.height / 2}, fw::MouseButton::Left);
    t.run_until_idle();
    const float mid = state->list_scroll->offset();
    // Thumb and list positions are not compared to the pixel here; half way down must simply give
    // a value strictly between both ends.
    EXPECT_LT(mid, 0);
    EXPECT_GT(mid, -max_scroll);
    EXPECT_FALSE(opened.size());  // the press never reached a row

    // Released outside the window: the first move back in ends the drag.
    t.simulate_mouse_move({grip.x, list.top() + 40});
    t.run_until_idle();
    // A move that reports no pressed button means the release was missed. It ends the drag and
    // does not scroll, so the offset stays where the last real drag step put it.
    EXPECT_FALSE(state->list_drag->dragging);
    EXPECT_FLOAT_EQ(state->list_scroll->offset(), mid);
}

TEST_F(HomeView, ThumbWidensAndDarkensUnderThePointer) {
    std::vector<DocRow> rows;
    for (int i = 0; i < 100; ++i) rows.push_back(doc(fmt::format("r{:03}", i), "Row", 1'700'000'000 - i));
    open(std::move(rows));
    const fw::Bounds list = bounds("home-rows");
    const float strip_right = list.right() + 24;
    // The thumb: the last quad painted at the strip's right edge.
    auto thumb = [&]() -> std::optional<fw::Quad> {
        // Keeps overwriting the match because later quads are painted on top. The thumb's right
        // edge stays 2 px inside the strip, so the search works at either width.
        std::optional<fw::Quad> found;
        for (auto* q : t.scene().all<fw::Quad>())
            if (std::abs(q->bounds.right() - (strip_right - 2)) < 0.01f) found = *q;
        return found;
    };
    struct Step {
        std::string name;
        float width;
        float alpha;
    };
    // The steps build on each other: the pointer moves onto the thumb and then presses at that
    // same point. Width goes from 4 to 6 on hover and holds during the drag, while the tint
    // darkens each time.
    const Step steps[] = {{"idle", 4, 0.22f}, {"hovered", 6, 0.32f}, {"dragged", 6, 0.40f}};
    const fw::Point grip{strip_right - 4, list.top() + 10};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.name == "hovered") t.simulate_mouse_move(grip);
        if (step.name == "dragged") t.simulate_mouse_down(grip);
        t.run_until_idle();
        auto q = thumb();
        ASSERT_TRUE(q);
        EXPECT_FLOAT_EQ(q->bounds.size.width, step.width);
        // The background is a variant, and std::get throws if it holds anything but a plain
        // colour.
        EXPECT_EQ(std::get<fw::Hsla>(q->background), ui::black_alpha(step.alpha));
    }
    t.simulate_mouse_up(grip);
}

TEST_F(HomeView, EmptyStatesAndTheHeaderWithoutSidebar) {
    std::vector<DocRow> rows = library();
    // With no star times left, the favourites tab has nothing to list even though the library
    // still has documents.
    for (auto& r : rows) r.starred = 0;
    open(rows);
    // The favourites list without favourites keeps its header row.
    click("home-tab-star");
    EXPECT_TRUE(t.bounds_of("home-col-收藏时间"));
    EXPECT_TRUE(t.bounds_of("home-rows"));
    save("home/empty-favourites.png");
    click("home-grid");
    // In the grid an empty tab shows neither column header nor rows, unlike the list, which keeps
    // both.
    EXPECT_FALSE(t.bounds_of("home-col-title"));
    EXPECT_FALSE(t.bounds_of("home-rows"));
    // The sidebar is visible in this test, and the corner buttons belong to the page without one.
    EXPECT_FALSE(t.bounds_of("corner-buttons"));
    EXPECT_FLOAT_EQ(bounds("header-search").size.width, 360);
}

// In a 1000 px page the four time columns of the favourites are narrow: the
// header labels stay on their 24 px line, and the empty state stands 72 px
// under the header instead of in the middle of the page.
TEST_F(HomeView, NarrowFavouritesHeaderAndItsEmptyState) {
    std::vector<DocRow> rows = library();
    for (auto& r : rows) r.starred = 0;
    // Opens the page twice with the same state, so the second round starts on the favourites tab;
    // clicking that tab again is harmless.
    for (bool english : {false, true}) {
        SCOPED_TRACE(english);
        settings::ENGLISH = english;
        open(rows, false, {1000, 800}, false);
        click("home-tab-star");
        save(english ? "home/empty-favourites-narrow-en.png" : "home/empty-favourites-narrow-zh.png");
        // Column ids are the Chinese labels in both languages, so the same ids find the columns in
        // the English round. A wrapped label would be taller than 24 px.
        for (const char* column : {"home-col-修改时间", "home-col-创建时间", "home-col-最近访问", "home-col-收藏时间"})
            EXPECT_FLOAT_EQ(bounds(column).size.height, 24) << column;
        std::optional<fw::Bounds> illustration;
        for (auto* s : t.scene().all<fw::SvgPrimitive>())
            if (s->path == "illus/empty-list.svg") illustration = s->bounds;
        ASSERT_TRUE(illustration);
        EXPECT_FLOAT_EQ(illustration->top(), bounds("home-rows").top() + 72);
    }
    // The language is global, so it is put back before another test draws.
    settings::ENGLISH = false;
}

TEST_F(HomeView, HiddenSidebarShowsTheCornerButtonsAndNarrowsTheBox) {
    open({}, true, {700, 600}, false);
    save("home/empty-zh.png");
    const fw::Bounds header = bounds("page-header");
    EXPECT_FLOAT_EQ(bounds("corner-buttons").left(), header.left() + 16);
    // p = 92: f = 2 x min(350 - 211, 350 - T - 92 - 16) = 278 for a short title.
    EXPECT_FLOAT_EQ(bounds("header-search").size.width, 278);
    EXPECT_TRUE(shows("主页", 17, header, 600));
    // The area starts at y = 100, so a match has to come from the page body and not from the
    // header.
    EXPECT_TRUE(shows("当前列表暂无内容", 13, {{0, 100}, {700, 500}}));
}

TEST_F(HomeView, EnglishTexts) {
    settings::ENGLISH = true;
    theme::DARK_MODE = true;
    open(library());
    save("home/list-en-dark.png");
    theme::DARK_MODE = false;
    // Changing the flag repaints nothing, so the scene would still hold the dark frame without
    // this.
    redraw();
    EXPECT_TRUE(shows("Home", 17, bounds("page-header"), 600));
    EXPECT_TRUE(shows("Search documents…", 13, bounds("header-search")));
    EXPECT_TRUE(shows("My documents", 13, bounds("home-tab-recent")));
    EXPECT_TRUE(shows("Last visited", 13, bounds("home-sort")));
    // The element keeps its Chinese id; only the painted label is translated.
    EXPECT_TRUE(shows("Recently visited", 13, bounds("home-col-最近访问"), 600));
    EXPECT_TRUE(shows("Untitled", 15, bounds("home-row-d2")));
    save("home/list-en.png");
}

TEST_F(HomeView, ChineseListLightAndDark) {
    theme::DARK_MODE = true;
    open(library());
    save("home/list-zh-dark.png");
    theme::DARK_MODE = false;
    redraw();
    EXPECT_TRUE(shows("未命名文档", 15, bounds("home-row-d2")));
    EXPECT_TRUE(shows("⌘ J", 11, bounds("header-search")));
    save("home/list-zh.png");
    click("home-sort");
    hover("home-order-2");
    save("home/sort-menu-zh.png");
    // Switching the appearance while the list is up recolours its rows.
    theme::DARK_MODE = true;
    redraw();
    save("home/sort-menu-zh-dark.png");
    // Row titles are the runs painted at size 15. Their colour is compared with the text colour
    // computed while dark is on, so rows left over from the light frame would fail.
    const fw::Bounds row = bounds("home-row-d4");
    std::size_t titles = 0;
    for (auto* g : t.scene().all<fw::GlyphRunPrimitive>())
        if (row.contains(g->origin) && g->font_size == 15) {
            EXPECT_EQ(g->color, ui::rgb_color(ui::TEXT_COLOR));
            ++titles;
        }
    // Makes sure the loop met at least one title; otherwise no colour would have been compared.
    EXPECT_GT(titles, 0u);
}

}  // namespace
