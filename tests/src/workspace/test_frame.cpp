// The window's frame as a user drives it: keys, clicks and the mouse over a
// temporary library.

#include <fmt/format.h>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "framework/label/label.hpp"
#include "src/ui/widgets.hpp"
#include "src/workspace/modes.hpp"
#include "src/workspace/quick_note_state.hpp"
#include "src/workspace/startup.hpp"
#include "src/workspace/home_glue.hpp"
#include "tests/src/workspace/workspace_fixture.hpp"

namespace workspace_test {
namespace {

// Adds what a test of the drawn frame needs: key bindings, input helpers that run the app until it
// is idle, readers for the painted scene, and readers that open the library on disk again. Element
// helpers work from the bounds of what is currently drawn, so a state changed directly has to be
// drawn before it can be looked up or clicked.
class FrameTest : public WorkspaceTest {
public:
    // The case tables call these through a FrameTest reference.
    using WorkspaceTest::read;
    using WorkspaceTest::t;

    void SetUp() override {
        WorkspaceTest::SetUp();
        velto::main::install_text_and_assets();
        // The bindings belong to the app and not to a window, so installing them once here lets
        // keys() reach the workspace actions in whichever window a test opens.
        app::bind_workspace_keys(t.app());
    }

    fw::Entity<app::Workspace> open_sized(fw::Size size, app::Workspace::Options options = {}) {
        auto ws = t.open_view<app::Workspace>(
            size, [&](fw::Window& w, fw::Context<app::Workspace>& cx) { return app::Workspace(options, w, cx); });
        // Running until idle lets the first frame be drawn, without which bounds_of() would find
        // no elements.
        t.run_until_idle();
        return ws;
    }

    // A document under `parent`, written straight to the index.
    std::string add_child(const std::string& title, const std::string& parent, std::uint64_t modified) {
        auto id = add_document(title, "", modified);
        // add_document() has already written the row, so the library is opened again here to set
        // the parent link in the stored index. The tests do this before they open a window, which
        // then loads the finished tree.
        auto s = store::open_library_at(root);
        s->index[id].parent = parent;
        // The function returns a value, so EXPECT is used: gtest's ASSERT macros need a function
        // that returns void.
        EXPECT_TRUE(store::save_index(*s));
        return id;
    }
    void set_reading_on_disk(const std::string& id) {
        auto s = store::open_library_at(root);
        // Indexing with an unknown id would add a blank row under it, so pass the id of a document
        // that exists.
        s->index[id].reading = true;
        ASSERT_TRUE(store::save_index(*s));
    }

    void dispatch(std::string_view action) {
        // Looks the action up by its registered name and sends it to the window directly, so the
        // result does not depend on a key binding. An unknown name fails here. The ASSERT leaves
        // this helper alone, and the calling test carries on.
        auto id = t.app().actions().id_of(action);
        ASSERT_TRUE(id) << action;
        t.window()->dispatch_action(*id);
        t.run_until_idle();
    }
    void keys(std::string_view sequence) {
        t.simulate_keystrokes(sequence);
        t.run_until_idle();
    }
    void click(const char* id) {
        // The click lands on an element that is drawn at that moment. As in dispatch(), a failure
        // ends the helper and not the test, so one missing button can bring further failures after
        // it.
        ASSERT_TRUE(t.simulate_click(fw::ElementId(id))) << id << " is drawn";
        t.run_until_idle();
    }
    void redraw(const fw::Entity<app::Workspace>& ws) {
        // Changes nothing but marks the workspace as changed, so it is drawn again. This is needed
        // after a change made outside the workspace, such as the language flag or the style
        // generation.
        act(ws, [](app::Workspace&, auto& cx) { cx.notify(); });
    }
    bool editor_focused(const fw::Entity<app::Workspace>& ws) { return page_editor(ws).focused(*t.window()); }

    // The fill painted exactly over the element.
    std::optional<fw::Hsla> fill_of(const char* id) {
        auto b = t.bounds_of(fw::ElementId(id));
        if (!b) return std::nullopt;
        // A quad counts if its bounds equal the element's exactly and its background is a plain
        // colour. The first match in scene order is returned, and nothing is returned if the
        // element is not drawn or no such quad exists.
        for (auto* q : t.scene().all<fw::Quad>())
            if (q->bounds == *b)
                if (auto* c = std::get_if<fw::Hsla>(&q->background)) return *c;
        return std::nullopt;
    }
    // Glyphs of `text` as the label at `size` and `weight` shapes them, and
    // those painted inside the element (or in layers above the page).
    static std::vector<std::uint32_t> shaped(std::string_view text, float size, float weight = 400) {
        fw::TextRun run;
        // The run's length is in bytes and covers the whole text, so one font and weight apply
        // throughout. For "周报" in UTF-8 that is 6 and not 2.
        run.len = text.size();
        run.font.weight = weight;
        auto line = fw::installed_text_system()->shape_line(text, size, std::span(&run, 1));
        std::vector<std::uint32_t> ids;
        // A line can come back as several runs, for example where a fallback font supplies some of
        // the characters. Their glyph ids are joined in order to give one list to compare.
        for (auto& r : line.runs)
            for (auto& g : r.glyphs) ids.push_back(g.id);
        return ids;
    }
    std::vector<std::uint32_t> painted_in(const char* id) {
        std::vector<std::uint32_t> ids;
        auto b = t.bounds_of(fw::ElementId(id));
        if (!b) return ids;
        // A run is judged by its starting point alone, taken half a pixel to the right and one
        // pixel up, so that one starting exactly on the element's edge still counts. All glyphs of
        // a matching run are taken, even those that reach past the element.
        for (auto* g : t.scene().all<fw::GlyphRunPrimitive>())
            if (b->contains({g->origin.x + 0.5f, g->origin.y - 1}))
                for (auto& glyph : g->glyphs) ids.push_back(glyph.id);
        return ids;
    }
    std::vector<std::uint32_t> painted_above_page() {
        std::vector<std::uint32_t> ids;
        // Glyphs from any layer above the page are collected together. A tooltip can be compared
        // this way as long as no menu or dialog with text is open at the same time.
        for (const auto& p : t.scene().primitives)
            if (auto* g = std::get_if<fw::GlyphRunPrimitive>(&p.kind); g && p.layer > 0)
                for (auto& glyph : g->glyphs) ids.push_back(glyph.id);
        return ids;
    }

    // Index writes fail from now on, as on a full disk.
    void block_index_writes() { fs::create_directories(root / "index.json.tmp" / "x"); }
    void unblock_index_writes() { fs::remove_all(root / "index.json.tmp"); }

    // Both disk readers open the library again, so they show what has been written and not what
    // the window remembers.
    store::Settings disk_settings() { return store::load_settings(*store::open_library_at(root)); }
    // at() throws for an id missing from the index, so a lost row shows up as a failure and not as
    // a blank row that might pass.
    store::InfoRow disk_row(const std::string& id) { return store::open_library_at(root)->index.at(id); }

    // The document open before an action is dispatched. The NewDoc case compares with it to see
    // that another one has taken its place.
    std::string before_id;

    fs::path png_dir() {
        auto out = fs::path(VELTO_TEST_OUTPUT) / "workspace";
        fs::create_directories(out);
        return out;
    }
};

// ---- the sidebar's width ----

TEST_F(FrameTest, TheSidebarWidthStaysBetween240AndWhatLeaves540ForThePage) {
    // The drawn width is the stored one, cut to at most 800 and at most the window less 540, and
    // then raised to at least 240. At 1000 wide, 1000 - 540 = 460, so 500 is drawn as 460 while
    // 380 stays. At 700 wide only 160 would be left, and the minimum of 240 wins. At 1600 wide
    // 1060 would be left, and the limit of 800 applies.
    struct Case {
        float window;
        float stored;
        float drawn;
    } cases[] = {{700, 280, 240},  {700, 600, 240},  {1600, 900, 800},
                 {1000, 200, 240}, {1000, 380, 380}, {1000, 500, 460}};
    open_library();
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} wide, stored {}", c.window, c.stored));
        auto ws = open_sized({c.window, 700});
        act(ws, [&](app::Workspace& w, auto& cx) {
            // The field is set directly, which skips the limits a drag applies. That way the
            // drawing code has to deal with an out-of-range value itself.
            w.sidebar_width = c.stored;
            cx.notify();
        });
        auto side = t.bounds_of("sidebar");
        ASSERT_TRUE(side);
        EXPECT_EQ(side->size.width, c.drawn);
        EXPECT_EQ(read(ws).sidebar_width, c.stored) << "drawing leaves the stored width alone";
        auto handle = t.bounds_of("sidebar-resize");
        ASSERT_TRUE(handle);
        // The handle lies across the sidebar's edge, 6 inside it and 9 beyond. With a width of 240
        // it covers 234 to 249.
        EXPECT_EQ(handle->origin.x, c.drawn - 6);
        EXPECT_EQ(handle->size.width, 15);
        t.window()->remove_window();
        t.run_until_idle();
    }
}

TEST_F(FrameTest, DraggingTheEdgeClampsAndReleasingOutsideTheWindowWritesTheWidth) {
    open_library();
    auto ws = open_sized({1400, 700});
    act(ws, [](app::Workspace& w, auto& cx) {
        // In a 1400 wide window the page's share would allow 860, so the limit of 800 decides, and
        // 900 is drawn as 800.
        w.sidebar_width = 900;
        cx.notify();
    });
    const fw::Point grip = t.bounds_of("sidebar-resize")->center();
    t.simulate_mouse_down(grip);
    t.run_until_idle();
    EXPECT_TRUE(read(ws).sidebar.resizing);
    EXPECT_EQ(read(ws).sidebar_width, 800) << "a drag starts from the drawn width";
    ASSERT_TRUE(t.bounds_of("sidebar-resize-overlay"));

    struct Step {
        float x;
        float width;
    } steps[] = {{100, 240}, {500, 500}, {2000, 800}};
    // The width follows the pointer's x and not the distance moved. The grip was at 800 - 6 + 7.5
    // = 801.5, and adding the distance to 800 would give 498.5 for x 500, where exactly 500 is
    // expected. The other two steps run into the limits of 240 and 800.
    for (const auto& s : steps) {
        t.simulate_mouse_move({s.x, 300}, fw::MouseButton::Left);
        t.run_until_idle();
        EXPECT_EQ(read(ws).sidebar_width, s.width) << "x " << s.x;
        EXPECT_EQ(t.bounds_of("sidebar")->size.width, s.width);
    }
    // The stored width is optional and still unset here, although the width in memory has changed
    // three times.
    EXPECT_FALSE(disk_settings().sidebar_width) << "nothing is written during the drag";
    // The release is at x 1500, outside the 1400 wide window. The drag still has to end there and
    // write the last clamped width.
    t.simulate_mouse_up({1500, 300});
    t.run_until_idle();
    EXPECT_FALSE(read(ws).sidebar.resizing);
    EXPECT_FALSE(t.bounds_of("sidebar-resize-overlay"));
    EXPECT_EQ(disk_settings().sidebar_width, 800.f);

    // A move without the button (released where the window never heard it) ends a drag too.
    t.simulate_mouse_down(t.bounds_of("sidebar-resize")->center());
    t.simulate_mouse_move({300, 300}, fw::MouseButton::Left);
    t.simulate_mouse_move({320, 300});
    t.run_until_idle();
    EXPECT_FALSE(read(ws).sidebar.resizing);
    // The stored value is 300 and not 320: the move without a button ends the drag but its own
    // position is not taken as a width.
    EXPECT_EQ(disk_settings().sidebar_width, 300.f);
}

// ---- the top bar ----

TEST_F(FrameTest, TheBreadcrumbFoldsTheMiddleAncestorsFromThreeOn) {
    // Two ancestors are shown in full. With five, the first and the last stay and the three
    // between them fold into one mark, whose tooltip names them from the top down.
    struct Case {
        std::size_t ancestors;
        std::vector<std::string> shown;  // crumb titles, "…" for the fold
        const char* folded;
    } cases[] = {{0, {}, nullptr}, {2, {"A1", "A2"}, nullptr}, {5, {"A1", "…", "A5"}, "A2 / A3 / A4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ancestors);
        std::vector<std::string> chain;
        std::string parent;
        // The chain is built from the top down, each new document becoming the parent of the next,
        // so chain.front() is the outermost ancestor and chain.back() is the leaf's own parent.
        for (std::size_t i = 1; i <= c.ancestors; ++i) {
            auto title = fmt::format("A{}", i);
            parent = parent.empty() ? add_document(title, "", 100 + i) : add_child(title, parent, 100 + i);
            chain.push_back(parent);
        }
        auto leaf = parent.empty() ? add_document("Leaf", "", 1000) : add_child("Leaf", parent, 1000);
        open_library();
        auto ws = open_window({.document_id = leaf});
        ASSERT_EQ(*read(ws).open_id(), leaf);

        auto crumbs = app::doc_ancestors(read(ws).rows, leaf);
        std::vector<std::string> shown;
        // The layout yields positions in crumbs, with an empty entry standing for the fold. The
        // loop turns it into titles for the comparison and checks that the matching element was
        // drawn.
        for (const auto& item : app::breadcrumb_layout(crumbs.size())) {
            shown.push_back(item ? crumbs[*item].title : "…");
            EXPECT_TRUE(t.bounds_of(item ? fw::ElementId("crumb-" + crumbs[*item].id) : fw::ElementId("crumb-more")));
        }
        EXPECT_EQ(shown, c.shown);
        // Visits the ancestors between the first and the last, which is A2 to A4 for a chain of
        // five and none for a chain of two. Writing i + 1 < size keeps an empty chain from
        // wrapping round, as size - 1 would on an unsigned number.
        for (std::size_t i = 1; i + 1 < chain.size(); ++i)
            EXPECT_FALSE(t.bounds_of(fw::ElementId("crumb-" + chain[i]))) << "folded";
        EXPECT_EQ(t.bounds_of("crumb-more").has_value(), c.folded != nullptr);
        if (c.folded) {
            EXPECT_EQ(app::folded_crumbs_tooltip(crumbs), c.folded);
            t.simulate_mouse_move(t.bounds_of("crumb-more")->center());
            // The pointer has to rest on the mark for the whole delay before the tooltip is
            // painted, so the test clock is moved on by that amount.
            t.advance_clock(fw::TOOLTIP_DELAY);
            t.run_until_idle();
            EXPECT_EQ(painted_above_page(), shaped(c.folded, 12));
        }
        if (!chain.empty()) {
            // A crumb opens its document.
            click(("crumb-" + chain.front()).c_str());
            EXPECT_EQ(*read(ws).open_id(), chain.front());
        }
        t.window()->remove_window();
        t.run_until_idle();
        // The library folder is emptied once the window is closed, so that the next case starts
        // without these documents.
        fs::remove_all(root);
        fs::create_directories(root);
    }
}

TEST_F(FrameTest, ALoopOrAHugeDepthInTheParentLinksStaysBounded) {
    std::vector<app::DocRow> rows(3);
    rows[0].id = "a";
    rows[0].parent = "b";
    rows[1].id = "b";
    rows[1].parent = "c";
    rows[1].title = "B";
    rows[2].id = "c";
    rows[2].parent = "a";
    rows[2].title = "";
    auto crumbs = app::doc_ancestors(rows, "a");
    // The links run a to b to c and back to a. The walk from a collects b and c and stops when it
    // meets a again. Crumbs are listed with the outermost first, so c comes before b, and c's
    // empty title reads as untitled.
    ASSERT_EQ(crumbs.size(), 2u);
    EXPECT_EQ(crumbs[0].title, "未命名文档");
    EXPECT_EQ(crumbs[1].title, "B");

    // A chain thousands deep still names only twenty in the tooltip.
    std::vector<app::DocRow> deep(5000);
    for (std::size_t i = 0; i < deep.size(); ++i) {
        deep[i].id = deep[i].title = std::to_string(i);
        // Row i has row i + 1 as its parent, and the last row, 4999, has none. Document 0
        // therefore has the ancestors 1 to 4999, listed from 4999 down to 1.
        if (i + 1 < deep.size()) deep[i].parent = std::to_string(i + 1);
    }
    crumbs = app::doc_ancestors(deep, "0");
    ASSERT_EQ(crumbs.size(), 4999u);
    EXPECT_EQ(app::breadcrumb_layout(crumbs.size()).size(), 3u);
    const auto tip = app::folded_crumbs_tooltip(crumbs);
    // The first crumb, 4999, and the last, 1, stay visible, so the folded ones begin at 4998.
    // Twenty names run from 4998 to 4979, and the closing mark stands for the rest.
    EXPECT_TRUE(tip.starts_with("4998 / 4997 / ")) << tip;
    EXPECT_TRUE(tip.ends_with(" / 4979 / …")) << tip;
}

// The frame reuses the chain it found while its links hold; every change to
// the rows must still show in the next breadcrumb.
TEST_F(FrameTest, TheReusedBreadcrumbFollowsEveryChangeOfTheRows) {
    // Builds fresh rows for each case: leaf under p1, p1 under p2, and other standing apart. A
    // change made in one case cannot reach the next.
    auto make = [] {
        std::vector<app::DocRow> rows(4);
        const char* ids[] = {"leaf", "p1", "p2", "other"};
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i].id = rows[i].title = ids[i];
        rows[0].parent = "p1";
        rows[1].parent = "p2";
        return rows;
    };
    struct Case {
        const char* name;
        std::function<void(std::vector<app::DocRow>&)> change;
    } cases[] = {
        {"nothing", [](auto&) {}},
        {"an ancestor renamed", [](auto& r) { r[2].title = "P2"; }},
        {"moved under another parent", [](auto& r) { r[1].parent = "other"; }},
        {"moved to the top level", [](auto& r) { r[0].parent.reset(); }},
        {"a row added in front", [](auto& r) { r.insert(r.begin(), app::DocRow{.id = "new"}); }},
        {"an ancestor removed", [](auto& r) { r.erase(r.begin() + 2); }},
        {"rows re-sorted", [](auto& r) { std::reverse(r.begin(), r.end()); }},
        {"a listed parent appears",
         [](auto& r) {
             r[2].parent = "late";
             r.push_back(app::DocRow{.id = "late"});
         }},
    };
    for (const auto& c : cases) {
        auto rows = make();
        // The first call fills the cache from the unchanged rows, so that it can be out of date
        // when the rows change underneath it.
        std::vector<std::size_t> cache;
        (void)app::doc_ancestors(rows, "leaf", cache);
        c.change(rows);
        // The call without a cache gives the expected chain. Asking twice with the same cache also
        // checks what the first call left in it, since a wrong refill would show only the second
        // time.
        EXPECT_EQ(app::doc_ancestors(rows, "leaf", cache), app::doc_ancestors(rows, "leaf")) << c.name;
        EXPECT_EQ(app::doc_ancestors(rows, "leaf", cache), app::doc_ancestors(rows, "leaf")) << c.name << ", again";
    }
}

TEST_F(FrameTest, TheTitleFollowsTypingAndAnEmptyTitleReadsUntitled) {
    auto id = add_document("", "", 1000);
    open_library();
    auto ws = open_window({.document_id = id});
    // The comparison is by glyph ids, so the size and weight given here have to match those the
    // title is drawn with.
    EXPECT_EQ(painted_in("top-bar-title"), shaped("未命名文档", 14, 600));
    type(ws, "周报");
    EXPECT_EQ(painted_in("top-bar-title"), shaped("周报", 14, 600));
}

// The sidebar and the top bar are kept between frames while what they show
// holds, so a keystroke in the body builds neither, only its own row. Each step changes what
// they show the way a user does, and the kept frame must equal one built
// afresh: a new style generation builds every kept subtree again.
TEST_F(FrameTest, TheKeptSidebarAndTopBarFollowEveryChangeAndAKeyInTheBodyBuildsNeither) {
    const std::string parent = add_document("Parent", "body", 3000);
    const std::string child = add_child("Child", parent, 2000);
    std::vector<std::string> notes;
    // Forty notes make the list long enough to scroll. Their modified times run from 100 to 139,
    // below those of the parent and the child.
    for (int i = 0; i < 40; ++i) notes.push_back(add_document(fmt::format("Note {}", i), "", 100 + i));
    open_library();
    auto ws = open_window({.document_id = child});
    // Moves the caret to the end of the document, so that the letters below go into the body and
    // not into the title.
    keys("cmd-end");

    // The counter grows with each kept subtree that is built, so the differences below tell how
    // much a key press caused to be built again.
    const std::uint64_t before = t.window()->kept_builds();
    for (const char* letter : {"a", "b", "c"}) {
        t.simulate_text(letter);
        t.run_until_idle();
    }
    // Each builds the one kept row it types in: the body's row holds its caret
    // and is kept too, the page painting the caret over it.
    EXPECT_EQ(t.window()->kept_builds(), before + 3) << "keys in the body";
    const std::uint64_t typed = t.window()->kept_builds();
    type(ws, "!");
    t.run_until_idle();
    EXPECT_GE(t.window()->kept_builds(), typed + 2) << "a key in the title changes the row and the top bar";

    auto press = [&](const std::string& id, fw::MouseButton button) {
        auto b = t.bounds_of(fw::ElementId(id));
        ASSERT_TRUE(b) << id << " is drawn";
        // Unlike click(), this takes a mouse button and an id put together at run time, so it can
        // open a row's menu with the right button.
        t.simulate_mouse_down(b->center(), button);
        t.simulate_mouse_up(b->center(), button);
        t.run_until_idle();
    };
    // The pointer off the buttons, so a button's open look is not its hover look.
    auto away = [&] {
        t.simulate_mouse_move({600, 650});
        t.run_until_idle();
    };
    // The steps run in order in one window, and each starts from what the one before left. A menu
    // is closed by the step after the one that opens it, and selection mode has to be on before a
    // row can be selected, so reordering them changes what is tested.
    struct Step {
        const char* what;
        std::function<void()> run;
    } steps[] = {
        {"a key in the body",
         [&] {
             t.simulate_text("z");
             t.run_until_idle();
         }},
        {"a key in the title", [&] { type(ws, "s"); }},
        {"the sidebar hidden", [&] { dispatch("workspace::ToggleSidebar"); }},
        {"the sidebar shown", [&] { dispatch("workspace::ToggleSidebar"); }},
        {"the section collapsed", [&] { click("section-title-1-false"); }},
        {"the section expanded", [&] { click("section-title-1-true"); }},
        {"the parent folded", [&] { press("arrow-doc-" + parent, fw::MouseButton::Left); }},
        {"selection mode", [&] { click("section-batch"); }},
        {"a row selected", [&] { press("doc-" + notes[39], fw::MouseButton::Left); }},
        {"selection mode left", [&] { keys("escape"); }},
        {"the list scrolled",
         [&] {
             t.simulate_scroll(t.bounds_of("doc-list")->center(), {0, -200});
             t.run_until_idle();
             // Makes sure the list really moved. Without this the step could compare two
             // unscrolled frames and prove nothing.
             EXPECT_GT(read(ws).sidebar.list->logical_scroll_top().item, 0u);
         }},
        {"another document opened", [&] { press("doc-" + notes[20], fw::MouseButton::Left); }},
        {"the row menu opened", [&] { press("doc-" + notes[21], fw::MouseButton::Right); }},
        {"the row menu closed", [&] { keys("escape"); }},
        {"the mode menu opened",
         [&] {
             click("doc-mode");
             away();
         }},
        {"the mode menu closed", [&] { keys("escape"); }},
        {"the document menu opened",
         [&] {
             click("doc-more");
             away();
         }},
        {"the document menu closed", [&] { keys("escape"); }},
        {"a save error",
         [&] {
             act(ws, [](app::Workspace& w, auto& cx) {
                 w.save_error = "保存失败：磁盘已满";
                 cx.notify();
             });
         }},
        {"English",
         [&] {
             velto::settings::Preferences prefs;
             prefs.english = true;
             velto::settings::preferences_apply(prefs);
             redraw(ws);
         }},
        {"a narrower window",
         [&] {
             t.window()->resize_content({900, 700});
             t.run_until_idle();
         }},
    };
    for (const Step& step : steps) {
        step.run();
        // The scene is copied because the redraw below replaces it. Raising the style generation
        // then makes the kept subtrees build again, and that fresh frame is the reference to
        // compare with.
        const fw::Scene kept = t.scene();
        velto::themes::STYLE_GENERATION.fetch_add(1);
        redraw(ws);
        const fw::Scene& fresh = t.scene();
        // Equal counts are asserted first because the loop uses the same index in both lists.
        ASSERT_EQ(fresh.primitives.size(), kept.primitives.size()) << step.what;
        std::size_t differ = 0;
        for (std::size_t i = 0; i < kept.primitives.size(); ++i) differ += kept.primitives[i] != fresh.primitives[i];
        EXPECT_EQ(differ, 0u) << step.what << ": primitives that differ from a fresh frame";
    }
}

TEST_F(FrameTest, TheSidebarButtonsShowOnlyWhileTheSidebarIsHidden) {
    open_library();
    auto ws = open_window();
    EXPECT_FALSE(t.bounds_of("open-sidebar"));
    EXPECT_EQ(t.bounds_of("top-bar")->size.height, 48);
    dispatch("workspace::ToggleSidebar");
    EXPECT_FALSE(t.bounds_of("sidebar"));
    EXPECT_FALSE(t.bounds_of("sidebar-resize"));
    EXPECT_EQ(t.bounds_of("open-sidebar")->size.width, 30);
    click("header-home");
    EXPECT_EQ(read(ws).page, app::PageKind::Home);
    // Returns to the document page first, since the button with the id "open-sidebar" sits in that
    // page's top bar.
    act(ws, [](app::Workspace& w, auto& cx) { w.set_page(app::PageKind::Document, cx); });
    click("open-sidebar");
    EXPECT_TRUE(read(ws).sidebar_visible);
    EXPECT_TRUE(t.bounds_of("sidebar"));
}

// On the settings and trash pages the sidebar lists the settings sections and
// still ends with its divider, the way back and the resize handle.
TEST_F(FrameTest, TheSettingsNavigationKeepsTheWayBackAndTheResizeHandle) {
    open_library();
    auto ws = open_window();
    for (app::PageKind page : {app::PageKind::Settings, app::PageKind::Trash}) {
        SCOPED_TRACE(int(page));
        act(ws, [&](app::Workspace& w, auto& cx) { w.set_page(page, cx); });
        ASSERT_TRUE(t.bounds_of("settings-nav"));
        EXPECT_TRUE(t.bounds_of("sidebar-resize"));
        auto back = t.bounds_of("ft-back");
        ASSERT_TRUE(back);
        // The way back has to lie below the whole list of sections, so the two must not overlap.
        EXPECT_GT(back->top(), t.bounds_of("settings-nav")->bottom());
        EXPECT_EQ(back->size.height, 30);
        click("ft-back");
        EXPECT_EQ(read(ws).page, app::PageKind::Document) << "a document is open";
    }
}

// With the sidebar hidden, the home and trash headers start with the corner
// buttons that bring it back.
TEST_F(FrameTest, HomeAndTrashHeadersCarryTheCornerButtonsWhileTheSidebarIsHidden) {
    open_library();
    auto ws = open_window();
    for (app::PageKind page : {app::PageKind::Home, app::PageKind::Trash}) {
        SCOPED_TRACE(int(page));
        act(ws, [&](app::Workspace& w, auto& cx) {
            w.set_page(page, cx);
            // The sidebar is hidden again in each round, because the click at the end of the round
            // before brought it back.
            w.sidebar_visible = false;
            cx.notify();
        });
        auto collapse = t.bounds_of("settings-collapse");
        ASSERT_TRUE(collapse);
        EXPECT_TRUE(t.bounds_of("settings-home"));
        EXPECT_FLOAT_EQ(collapse->left(), t.bounds_of("page-header")->left() + 16 + 4);
        click("settings-collapse");
        EXPECT_TRUE(read(ws).sidebar_visible);
        EXPECT_FALSE(t.bounds_of("settings-collapse") && t.bounds_of("page-header")->contains(collapse->center()))
            << "with the sidebar shown the header has no corner buttons";
    }
}

TEST_F(FrameTest, TheTopBarButtonsMoreSearchAndNew) {
    open_library();
    auto ws = open_window();
    const auto first = *read(ws).open_id();
    click("doc-more");
    EXPECT_TRUE(read(ws).doc_menu.open);
    ASSERT_TRUE(*read(ws).doc_menu.anchor) << "the menu's anchor is the button";
    EXPECT_EQ(**read(ws).doc_menu.anchor, *t.bounds_of("doc-more"));
    // A second press on the same button has to close the menu and not open it afresh.
    click("doc-more");
    EXPECT_FALSE(read(ws).doc_menu.open);
    click("doc-search");
    EXPECT_TRUE(read(ws).search_open);
    // The search dialog opened by the click is closed again by its shortcut, so that the next
    // click reaches the button for a new document.
    keys("cmd-j");
    click("doc-new");
    EXPECT_NE(*read(ws).open_id(), first);
    // The test added no document, yet the window began with one open, so the new one makes two.
    EXPECT_EQ(read(ws).rows.size(), 2u);
}

// Texts written with "⌘" are shown as written, and a hint comes from the
// shortcut tables, on this platform too.
TEST_F(FrameTest, TopBarTooltipsInBothLanguagesKeepTheCommandMark) {
    struct Case {
        bool english;
        const char* id;
        const char* tip;
    } cases[] = {{false, "open-sidebar", "展开侧栏（⌘ + ]）"},
                 {true, "open-sidebar", "Show sidebar（⌘ + ]）"},
                 {false, "doc-search", "搜索(⌘ + J)"},
                 {true, "doc-search", "Search (⌘ + J)"},
                 {false, "doc-new", "新建文档"},
                 {true, "header-home", "Back to Home"}};
    open_library();
    auto ws = open_window();
    act(ws, [](app::Workspace& w, auto& cx) {
        // The cases include buttons that are drawn only while the sidebar is hidden.
        w.sidebar_visible = false;
        cx.notify();
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tip);
        velto::settings::ENGLISH = c.english;
        // The pointer first goes to a neutral place, so that each case begins a new hover. The
        // first two cases use the same button, and without this the pointer would already be on it
        // when the language changes.
        t.simulate_mouse_move({600, 400});
        redraw(ws);
        t.simulate_mouse_move(t.bounds_of(fw::ElementId(c.id))->center());
        t.advance_clock(fw::TOOLTIP_DELAY);
        t.run_until_idle();
        EXPECT_EQ(painted_above_page(), shaped(c.tip, 12));
    }
}

// ---- the page area ----

TEST_F(FrameTest, ThePageIsWhiteExceptTheDocumentPageWhichTakesTheThemesBody) {
    open_library();
    auto ws = open_window();
    // In these colours a lightness of 1 with an alpha of 1 is opaque white. The document page's
    // expected fill is taken from the theme, so the case follows the theme in use.
    struct Case {
        app::PageKind page;
        fw::Hsla fill;
    } cases[] = {{app::PageKind::Home, fw::Hsla{0, 0, 1, 1}},
                 {app::PageKind::Trash, fw::Hsla{0, 0, 1, 1}},
                 {app::PageKind::Settings, fw::Hsla{0, 0, 1, 1}},
                 {app::PageKind::Document, velto::ui::fw_color(velto::theme::token_bg_body())}};
    for (const auto& c : cases) {
        act(ws, [&](app::Workspace& w, auto& cx) { w.set_page(c.page, cx); });
        auto fill = fill_of("note");
        ASSERT_TRUE(fill) << int(c.page);
        EXPECT_EQ(*fill, c.fill) << int(c.page);
    }
    // The root is opaque: nothing behind an X11 window shows through.
    auto root_fill = fill_of("workspace");
    ASSERT_TRUE(root_fill);
    EXPECT_EQ(root_fill->a, 1);
    // The window's own fill is a little darker than white, which sets it apart from the white
    // pages tested above.
    EXPECT_LT(root_fill->l, 0.99f);
}

// ---- actions and keys ----

TEST_F(FrameTest, EveryWorkspaceActionDoesWhatItsNameSays) {
    // Each action comes with a check of the state it has to leave behind. The check receives the
    // fixture as an argument, which is why read and t are made public in the fixture.
    struct Case {
        const char* action;
        std::function<bool(FrameTest&, const fw::Entity<app::Workspace>&)> done;
    };
    const Case cases[] = {
        {"workspace::Minimize", [](FrameTest& f, auto&) { return f.t.test_window()->minimized(); }},
        {"workspace::Zoom", [](FrameTest& f, auto&) { return f.t.window()->is_maximized(); }},
        {"workspace::ToggleFullScreen", [](FrameTest& f, auto&) { return f.t.test_window()->is_fullscreen(); }},
        {"workspace::OpenSettings", [](FrameTest& f, auto& ws) { return f.read(ws).page == app::PageKind::Settings; }},
        {"workspace::OpenAbout",
         [](FrameTest& f, auto& ws) {
             return f.read(ws).page == app::PageKind::Settings &&
                    f.read(ws).settings_page.section == velto::settings::SettingsSection::About;
         }},
        {"workspace::CheckForUpdates",
         [](FrameTest& f, auto& ws) {
             return f.read(ws).page == app::PageKind::Settings &&
                    f.read(ws).settings_page.section == velto::settings::SettingsSection::About;
         }},
        {"workspace::GoHome", [](FrameTest& f, auto& ws) { return f.read(ws).page == app::PageKind::Home; }},
        {"workspace::NewDoc", [](FrameTest& f, auto& ws) { return *f.read(ws).open_id() != f.before_id; }},
        {"workspace::ImportDoc",
         [](FrameTest& f, auto& ws) { return !f.read(ws).doc_menu.open && !f.read(ws).sidebar.row_menu.doc; }},
        {"workspace::ToggleSidebar",
         [](FrameTest& f, auto& ws) { return !f.read(ws).sidebar_visible && !f.t.bounds_of("sidebar"); }},
        {"workspace::ToggleShortcuts",
         [](FrameTest& f, auto& ws) { return f.read(ws).shortcuts_open && f.t.bounds_of("shortcuts"); }},
        {"workspace::FindInDoc",
         [](FrameTest& f, auto& ws) {
             return f.page_editor(ws).find.open() && !f.page_editor(ws).find.replace_row && !f.read(ws).doc_menu.open;
         }},
        {"workspace::ReplaceInDoc",
         [](FrameTest& f, auto& ws) { return f.page_editor(ws).find.open() && f.page_editor(ws).find.replace_row; }},
        {"workspace::FocusSearch", [](FrameTest& f, auto& ws) { return f.read(ws).search_open; }},
        {"workspace::CloseWindow", [](FrameTest& f, auto&) { return f.t.app().windows().empty(); }},
    };
    open_library();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        auto ws = open_window();
        before_id = *read(ws).open_id();
        act(ws, [](app::Workspace& w, auto& cx) {
            // The document menu is opened before every action, so that the checks for a closed
            // menu have something to detect. ImportDoc and FindInDoc rely on this.
            w.doc_menu.open = true;
            cx.notify();
        });
        dispatch(c.action);
        EXPECT_TRUE(c.done(*this, ws));
        // After CloseWindow there is no window left, so the pointer is tested before it is used.
        // The other actions leave one open, which must go before the next case.
        if (t.window()) t.window()->remove_window();
        t.run_until_idle();
    }
}

TEST_F(FrameTest, FocusSearchOpensTheSearchAndAgainClosesItAndReturnsToTheEditor) {
    open_library();
    auto ws = open_window();
    ASSERT_TRUE(editor_focused(ws));
    keys("cmd-j");
    EXPECT_TRUE(read(ws).search_open);
    EXPECT_TRUE(t.bounds_of("search-dialog"));
    // The dialog being open is not enough: the focus must be in its field, so that typing goes
    // into the search at once.
    EXPECT_TRUE(read(ws).search_field->read(t.app()).focus_handle.is_focused(*t.window()));
    keys("cmd-j");
    EXPECT_FALSE(read(ws).search_open);
    EXPECT_FALSE(t.bounds_of("search-dialog"));
    EXPECT_TRUE(editor_focused(ws));
}

TEST_F(FrameTest, ReplaceInReadingModeOpensTheFindBarWithoutTheReplaceRow) {
    auto id = add_document("T", "", 1000);
    // The flag is stored before the window opens, so the document is loaded in reading mode
    // without a switch that would itself save or show a notice.
    set_reading_on_disk(id);
    open_library();
    auto ws = open_window();
    keys("cmd-shift-h");
    EXPECT_TRUE(page_editor(ws).find.open());
    EXPECT_FALSE(page_editor(ws).find.replace_row);
}

TEST_F(FrameTest, EscapeClosesTheDialogFirstThenTheRowMenuThenBatchMode) {
    auto id = add_document("T", "", 1000);
    open_library();
    auto ws = open_window();
    bool waited = false;
    // Four things are pending at once: selection mode, a row menu, a dialog, and the action that
    // waits for the dialog's answer. Each escape below has to take away one layer and leave those
    // beneath it.
    act(ws, [&](app::Workspace& w, auto& cx) {
        w.sidebar.batch = std::vector<std::string>{id};
        w.sidebar.row_menu.doc = id;
        w.request_refs_visibility(true, cx);
        w.pending_continuation = [&](app::Workspace&, auto&) { waited = true; };
    });
    ASSERT_TRUE(t.bounds_of("confirm-dialog"));
    ASSERT_TRUE(t.bounds_of("row-menu"));

    keys("escape");
    EXPECT_FALSE(read(ws).pending_confirm);
    // Escape counts as a refusal, so the waiting action is thrown away. The waited flag would show
    // if it had been run on the way.
    EXPECT_FALSE(read(ws).pending_continuation) << "dropped, never run";
    EXPECT_FALSE(waited);
    EXPECT_TRUE(read(ws).sidebar.row_menu.doc);
    keys("escape");
    EXPECT_FALSE(read(ws).sidebar.row_menu.doc);
    EXPECT_FALSE(t.bounds_of("row-menu"));
    EXPECT_TRUE(read(ws).sidebar.batch);
    keys("escape");
    EXPECT_FALSE(read(ws).sidebar.batch);

    // Batch mode stays while the search dialog is open or a row is being renamed.
    for (int blocker = 0; blocker < 2; ++blocker) {
        act(ws, [&](app::Workspace& w, auto&) {
            // An empty list still counts as selection mode, because what matters is whether the
            // optional is set and not how many rows it holds.
            w.sidebar.batch = std::vector<std::string>{};
            // Round 0 has the search open and no rename, round 1 a rename and no search. Each
            // blocker is therefore tested by itself.
            w.search_open = blocker == 0;
            if (blocker == 1) w.sidebar.rename = velto::sidebar::Rename{id};
            else w.sidebar.rename.reset();
        });
        keys("escape");
        EXPECT_TRUE(read(ws).sidebar.batch) << blocker;
    }
}

TEST_F(FrameTest, EscapeClosesTheDocumentMenuAndTheInformationPanel) {
    open_library();
    auto ws = open_window();
    click("doc-more");
    act(ws, [](app::Workspace& w, auto& cx) { w.show_document_info(cx); });
    EXPECT_TRUE(read(ws).info_open);
    EXPECT_FALSE(read(ws).doc_menu.open) << "the panel closes the menu";
    keys("escape");
    EXPECT_FALSE(read(ws).info_open);
    click("doc-more");
    keys("escape");
    EXPECT_FALSE(read(ws).doc_menu.open);
}

TEST_F(FrameTest, EscapeLeavesTheSettingsPageUnlessTheShortcutSearchHasTheFocus) {
    struct Case {
        const char* name;
        bool document;
        bool search_focused;
        app::PageKind after;
    } cases[] = {{"with a document", true, false, app::PageKind::Document},
                 {"without a document", false, false, app::PageKind::Home},
                 {"in the shortcut search", true, true, app::PageKind::Settings}};
    auto id = add_document("T", "", 1000);
    open_library();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A document that cannot be read leaves the window without one.
        auto ws = open_window({.document_id = c.document ? id : std::string(36, 'a')});
        // An id of 36 letters "a" belongs to no document here, so the window opens without an
        // editor. This check makes sure that each case starts from the state its name gives.
        ASSERT_EQ(read(ws).editor() != nullptr, c.document);
        keys("cmd-,");
        ASSERT_EQ(read(ws).page, app::PageKind::Settings);
        // A dialog over the page takes the first press alone.
        act(ws, [](app::Workspace& w, auto& cx) { w.request_refs_visibility(true, cx); });
        keys("escape");
        EXPECT_FALSE(read(ws).pending_confirm);
        EXPECT_EQ(read(ws).page, app::PageKind::Settings);
        if (c.search_focused) {
            act(ws, [](app::Workspace& w, auto& cx) {
                w.open_settings_section(velto::settings::SettingsSection::Shortcuts, cx);
            });
            ASSERT_TRUE(t.bounds_of("shortcut-search"));
            // The focus is given by a real press on the field, as a user would do it.
            t.simulate_mouse_down(t.bounds_of("shortcut-search")->center());
            t.simulate_mouse_up(t.bounds_of("shortcut-search")->center());
            t.run_until_idle();
        }
        keys("escape");
        // Leaving the settings leads to the document if one is open and to the home page
        // otherwise. In the third case the focused search field keeps the escape from leaving the
        // page.
        EXPECT_EQ(read(ws).page, c.after);
        t.window()->remove_window();
        t.run_until_idle();
    }
}

TEST_F(FrameTest, OpeningInANewWindowClosesTheRowMenuAndShowsTheDocumentThere) {
    auto other = add_document("Other", "", 1000);
    add_document("T", "", 2000);
    open_library();
    auto ws = open_window();
    act(ws, [&](app::Workspace& w, auto& cx) {
        w.sidebar.row_menu.doc = other;
        w.open_in_new_window(other, cx);
    });
    EXPECT_FALSE(read(ws).sidebar.row_menu.doc);
    auto all = app::workspaces(t.app());
    ASSERT_EQ(all.size(), 2u);
    // The list holds the first window and then the one just opened, so index 1 is the new one.
    const app::Workspace& note = all[1].read(t.app());
    EXPECT_TRUE(note.quick_note);
    ASSERT_TRUE(note.open_id());
    EXPECT_EQ(*note.open_id(), other);
    EXPECT_FALSE(note.sidebar_visible);

    // A quick-note window like the menu's: its title, its size centred on the
    // display, and a place in the list the next one cascades from.
    EXPECT_EQ(t.platform().windows().back()->title(), "velto.md · 快速笔记");
    ASSERT_TRUE(t.app().has_global<velto::quick_note::QuickWindows>());
    const auto& handles = t.app().global<velto::quick_note::QuickWindows>().handles;
    ASSERT_EQ(handles.size(), 1u);
    auto bounds = handles[0].update(t.app(), [](fw::Window& w, fw::App&) { return w.window_bounds(); });
    ASSERT_TRUE(bounds);
    // Centring explains the numbers: on a display of 1920 by 1080, (1920 - 640) / 2 = 640 and
    // (1080 - 800) / 2 = 140.
    EXPECT_EQ(*bounds, (fw::Bounds{{640, 140}, {640, 800}}));
}

// ---- page menus ----

TEST_F(FrameTest, TheSortMenuHangsFromItsButtonAndAChoiceIsStored) {
    open_library();
    auto ws = open_window();
    // Fetches the home page's state through the workspace on each call, so that the checks read
    // the current values.
    auto home = [&] {
        std::shared_ptr<velto::home::HomeState> state;
        act(ws, [&](app::Workspace& w, auto& cx) { state = app::home_state(w, cx.app()); });
        return state;
    };
    act(ws, [](app::Workspace& w, auto& cx) { w.set_page(app::PageKind::Home, cx); });
    click("home-sort");
    redraw(ws);
    auto menu = t.bounds_of("sort-menu");
    auto button = t.bounds_of("home-sort");
    ASSERT_TRUE(menu && button);
    EXPECT_EQ(menu->size.width, 200);
    // The right edges of menu and button line up, so the menu grows to the left, and it starts 4
    // below the button.
    EXPECT_EQ(menu->origin.x + menu->size.width, button->origin.x + button->size.width);
    EXPECT_EQ(menu->origin.y, button->origin.y + button->size.height + 4);

    click("home-order-3");
    EXPECT_EQ(home()->sort, velto::home::HomeSort::Title);
    EXPECT_FALSE(t.bounds_of("sort-menu"));
    // The choice is written at once under the name "title", without a wait for the clock or for
    // the window to close.
    EXPECT_EQ(disk_settings().home_sort, "title");

    // A press anywhere else closes it.
    click("home-sort");
    ASSERT_TRUE(t.bounds_of("sort-menu"));
    // Pressing the button down is enough to close the menu. No release is sent.
    t.simulate_mouse_down({500, 600});
    t.run_until_idle();
    EXPECT_FALSE(home()->sort_menu_open);
}

TEST_F(FrameTest, ThePickerPressKeepsTheThemeMenuWhichTakesKeysFirst) {
    open_library();
    auto ws = open_window();
    act(ws,
        [](app::Workspace& w, auto& cx) { w.open_settings_section(velto::settings::SettingsSection::Appearance, cx); });
    click("theme-picker");
    redraw(ws);
    // The press that opens the menu must not also count as a press elsewhere, which would close it
    // again. The menu is therefore checked after another redraw.
    ASSERT_TRUE(read(ws).settings_page.theme_menu);
    ASSERT_TRUE(t.bounds_of("theme-menu"));
    // Escape goes to the menu, not to the settings page's way back.
    keys("escape");
    EXPECT_FALSE(read(ws).settings_page.theme_menu);
    EXPECT_EQ(read(ws).page, app::PageKind::Settings);
    click("theme-picker");
    ASSERT_TRUE(read(ws).settings_page.theme_menu);
    t.simulate_mouse_down({900, 650});
    t.run_until_idle();
    EXPECT_FALSE(read(ws).settings_page.theme_menu) << "a press elsewhere closes it";
}

// ---- modes ----

TEST_F(FrameTest, ReadModeOnAReadingDocumentNeitherSavesNorTellsTheUser) {
    auto id = add_document("T", "", 1000);
    set_reading_on_disk(id);
    open_library();
    auto ws = open_window();
    // The flag is set by hand although nothing was typed. A save would clear it, so finding it
    // still set shows that none took place.
    act(ws, [](app::Workspace& w, auto&) { w.unsaved = true; });
    keys("cmd-alt-v");
    EXPECT_TRUE(read(ws).unsaved) << "no save";
    EXPECT_FALSE(read(ws).notice);
}

TEST_F(FrameTest, ReadModeWaitsForAFailedSaveAndDiscardingSwitches) {
    auto id = add_document("T", "", 1000);
    open_library();
    auto ws = open_window();
    // The file now differs from what the window loaded, so saving the edit typed next is refused.
    // That is how the switch to reading mode meets a failed save.
    change_on_disk(id, "别处");
    type(ws, "!");
    keys("cmd-alt-v");
    ASSERT_TRUE(read(ws).pending_confirm);
    // The mode stays as it was while the question is open. Discarding the edit then lets the
    // waiting switch go ahead.
    EXPECT_EQ(read(ws).current_mode(), app::DocMode::Editing);
    click("confirm-discard");
    EXPECT_EQ(read(ws).current_mode(), app::DocMode::Reading);
    EXPECT_TRUE(page_editor(ws).read_mode);
    EXPECT_TRUE(disk_row(id).reading);
    ASSERT_TRUE(read(ws).notice);
    EXPECT_EQ(*read(ws).notice, "已切换为阅读模式");
    EXPECT_EQ(read(ws).notice_kind, app::NoticeKind::Info);
    // The focus returns from the dialog to the editor, so the next key press goes to the page.
    EXPECT_TRUE(editor_focused(ws));
}

TEST_F(FrameTest, PressingEInReadingModeSwitchesBackToEditing) {
    auto id = add_document("T", "", 1000);
    set_reading_on_disk(id);
    open_library();
    auto ws = open_window();
    ASSERT_TRUE(page_editor(ws).read_mode);
    // A plain letter works as a command here because the page is being read and not edited.
    keys("e");
    EXPECT_EQ(read(ws).current_mode(), app::DocMode::Editing);
    EXPECT_FALSE(page_editor(ws).read_mode);
    EXPECT_FALSE(disk_row(id).reading);
    ASSERT_TRUE(read(ws).notice);
    EXPECT_EQ(*read(ws).notice, "已切换为编辑模式");
}

TEST_F(FrameTest, TheHelpTablesKeepTheirGapAndTheirKeysAsWritten) {
    std::vector<fw::AnyElement> rows;
    velto::modes::hint_rows(velto::modes::markdown_hints(), rows);
    EXPECT_EQ(rows.size(), 18u);
    // An empty entry in the table stands for a gap between two groups. It keeps its place in the
    // list, so positions after it are counted with the gap included.
    EXPECT_FALSE(velto::modes::markdown_hints()[11]) << "a gap between the code block and bold";
    EXPECT_EQ(velto::modes::markdown_hints()[10]->hint, "``` 空格 或 ``` 代码语言 空格");
    const auto editing = velto::modes::editing_hints();
    ASSERT_EQ(editing.size(), 7u);
    // Key names go through the translation like any other text, and they have to come out
    // unchanged in both languages.
    for (bool english : {false, true}) EXPECT_EQ(velto::i18n::tr(editing[0]->hint, english), "E");
    EXPECT_EQ(velto::i18n::tr(editing[1]->hint, true), "⌘C / ⌘X / ⌘V");
}

// ---- the document's view settings ----

TEST_F(FrameTest, AFailedIndexWriteRestoresTheShownValueAndSaysSo) {
    // Each case pairs a change with a check that the old value still stands. Where the editor
    // holds its own copy of the value, the check covers both the row and the editor, so that one
    // cannot be restored without the other.
    struct Case {
        const char* name;
        std::function<void(app::Workspace&, fw::Context<app::Workspace>&)> change;
        std::function<bool(FrameTest&, const fw::Entity<app::Workspace>&)> unchanged;
    } cases[] = {
        {"page width", [](auto& w, auto& cx) { w.set_page_width(*w.open_id(), store::PageWidth::wide, cx); },
         [](FrameTest& f, auto& ws) {
             return f.read(ws).row(*f.read(ws).open_id())->width == store::PageWidth::standard &&
                    f.page_editor(ws).page_width_mode == std::uint8_t(store::PageWidth::standard);
         }},
        {"information line", [](auto& w, auto& cx) { w.set_info_options(true, true, false, cx); },
         [](FrameTest& f, auto& ws) { return f.read(ws).row(*f.read(ws).open_id())->info == store::Meta{}; }},
        {"references", [](auto& w, auto& cx) { w.set_refs_hidden(true, cx); },
         [](FrameTest& f, auto& ws) {
             return !f.read(ws).row(*f.read(ws).open_id())->refs_hidden && !f.page_editor(ws).doc_directory.refs_hidden;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        add_document("T", "", 1000);
        open_library();
        auto ws = open_window();
        block_index_writes();
        act(ws, c.change);
        EXPECT_TRUE(c.unchanged(*this, ws));
        ASSERT_TRUE(read(ws).notice);
        EXPECT_EQ(read(ws).notice_kind, app::NoticeKind::Error);
        EXPECT_FALSE(read(ws).notice->empty());
        unblock_index_writes();
        // The same change is made again with writes allowed. The check must now fail, which shows
        // that it does react to the change and did not pass by accident.
        act(ws, c.change);
        EXPECT_FALSE(c.unchanged(*this, ws)) << "a write that succeeds keeps the value";
        t.window()->remove_window();
        t.run_until_idle();
        fs::remove_all(root);
        fs::create_directories(root);
    }
}

TEST_F(FrameTest, AReadingModeThatCannotBeStoredStaysForThisRunWithANotice) {
    auto id = add_document("T", "", 1000);
    open_library();
    auto ws = open_window();
    block_index_writes();
    keys("cmd-alt-v");
    // A mode is treated differently from the view settings above: when it cannot be stored it
    // stays in effect in the window, and only the stored row keeps the old value.
    EXPECT_EQ(read(ws).current_mode(), app::DocMode::Reading);
    EXPECT_TRUE(page_editor(ws).read_mode);
    ASSERT_TRUE(read(ws).notice);
    EXPECT_EQ(read(ws).notice_kind, app::NoticeKind::Error);
    unblock_index_writes();
    EXPECT_FALSE(disk_row(id).reading);
}

TEST_F(FrameTest, HidingReferencesAsksUnlessTheUserSaidNotToAndShowingAlwaysAsks) {
    // The saved wish not to be asked counts for hiding alone. The third case sets it and asks to
    // show the references, and the question still comes.
    struct Case {
        bool show;
        bool no_ask;
        bool asks;
    } cases[] = {{false, false, true}, {false, true, false}, {true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("show {} no_ask {}", c.show, c.no_ask));
        auto id = add_document("T", "", 1000);
        open_library();
        auto s = store::open_library_at(root);
        store::Settings settings;
        settings.refs_hide_no_ask = c.no_ask;
        // The settings are stored before the window opens, so that it starts with the user's
        // choice already in place.
        ASSERT_TRUE(store::save_settings(*s, settings));
        auto ws = open_window();
        act(ws, [&](app::Workspace& w, auto& cx) { w.request_refs_visibility(c.show, cx); });
        EXPECT_EQ(read(ws).pending_confirm.has_value(), c.asks);
        if (c.asks) {
            // The pending question is one of several kinds, and get_if gives null for a different
            // kind. The ASSERT therefore comes before the field is read.
            auto* refs = std::get_if<app::confirm::References>(&*read(ws).pending_confirm);
            ASSERT_NE(refs, nullptr);
            EXPECT_EQ(refs->show, c.show);
        } else {
            // Without a question the change is applied at once, both in the window and in the
            // stored row.
            EXPECT_TRUE(read(ws).row(id)->refs_hidden);
            EXPECT_TRUE(disk_row(id).refs_hidden);
        }
        t.window()->remove_window();
        t.run_until_idle();
        fs::remove_all(root);
        fs::create_directories(root);
    }
}

TEST_F(FrameTest, DocumentInformationCountsWordsCharactersAndTheFile) {
    // Title and body are counted together. Each Chinese character is a word of its own and a run
    // of Latin letters is one word, so "周报" with "本周 done." gives 2 + 2 + 1 = 5. Characters leave
    // out white space: 2 + 2 + 5 = 9, the full stop included. In the last case the tab, the space
    // and the wide space add nothing, which leaves A, b and c.
    struct Case {
        const char* title;
        const char* body;
        std::uint64_t words;
        std::uint64_t characters;
    } cases[] = {{"", "", 0, 0}, {"周报", "本周 done.", 5, 9}, {"A b", "\t c\u3000", 3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto id = add_document(c.title, c.body, 1000);
        open_library();
        auto ws = open_window();
        act(ws, [](app::Workspace& w, auto& cx) { w.show_document_info(cx); });
        const auto& info = read(ws).doc_info;
        EXPECT_EQ(info.words, c.words);
        EXPECT_EQ(info.characters, c.characters);
        // The size is that of the document's file on disk, not the length of its text.
        EXPECT_EQ(info.size, fs::file_size(doc_file(id)));
        EXPECT_EQ(info.created, read(ws).row(id)->created);
        EXPECT_TRUE(read(ws).info_focus.is_focused(*t.window()));
        t.window()->remove_window();
        t.run_until_idle();
        fs::remove_all(root);
        fs::create_directories(root);
    }
}

// ---- what the user sees ----

TEST_F(FrameTest, TheDocumentPageSortMenuAndHelpRowsInBothAppearancesAndLanguages) {
    // The test saves pictures for each look to be viewed by a person. It checks that the elements
    // are drawn and the files are written, and compares no pixels.
    struct Look {
        const char* name;
        bool dark;
        bool english;
    } looks[] = {
        {"light-zh", false, false}, {"dark-zh", true, false}, {"light-en", false, true}, {"dark-en", true, true}};
    std::string parent;
    for (const char* title : {"项目", "二〇二六", "第四季度", "十二月", "周会"})
        parent = parent.empty() ? add_document(title, "", 100) : add_child(title, parent, 100);
    // The leaf has five ancestors, enough for the breadcrumb to fold, so that the pictures show
    // the fold with its tooltip.
    auto leaf = add_child("周报", parent, 1000);
    open_library();
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        // Language and theme are set before the window opens, so its first frame is already built
        // with them.
        velto::settings::ENGLISH = look.english;
        velto::theme::update_dark_mode(look.dark ? "dark" : "light");
        auto ws = open_sized({1200, 760}, {.document_id = leaf});
        act(ws, [](app::Workspace& w, auto& cx) {
            // The error text is put in by hand, so it has to be chosen by language here. No save
            // has failed.
            w.save_error = velto::settings::ENGLISH ? "Save failed: disk full" : "保存失败：磁盘已满";
            w.shortcuts_open = true;
            cx.notify();
        });
        ASSERT_TRUE(t.bounds_of("crumb-more"));
        t.simulate_mouse_move(t.bounds_of("crumb-more")->center());
        t.advance_clock(fw::TOOLTIP_DELAY);
        t.run_until_idle();
        auto png = t.save_png(png_dir() / fmt::format("frame-document-{}.png", look.name));
        EXPECT_TRUE(png) << (png ? "" : png.error());

        act(ws, [](app::Workspace& w, auto& cx) {
            w.set_page(app::PageKind::Home, cx);
            // The menu is opened through the page's state and not by a click, so the workspace is
            // redrawn below before the menu is looked up.
            app::home_state(w, cx.app())->sort_menu_open = true;
        });
        redraw(ws);
        ASSERT_TRUE(t.bounds_of("sort-menu"));
        png = t.save_png(png_dir() / fmt::format("frame-sort-menu-{}.png", look.name));
        EXPECT_TRUE(png) << (png ? "" : png.error());
        t.window()->remove_window();
        t.run_until_idle();
    }
    // The last look leaves the dark theme on. The setting is not tied to a window, so it is put
    // back for whatever runs next.
    velto::theme::update_dark_mode("light");
}

}  // namespace
}  // namespace workspace_test
