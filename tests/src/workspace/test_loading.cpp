// A window's rows at start: index.json first, then the documents on its first
// screen, then the whole listing, with the user's operations in between.
#include <functional>
#include <map>
#include <set>

#include <fmt/format.h>

#include "workspace_fixture.hpp"

namespace workspace_test {
namespace {

using velto::home::HomeSort;

// Pinned "p", top-level "a" "b" "c" in row order, "a1" under "a"; the
// times order home's cards a1, c, b, a, p, by creation b, a1, c, a, p.
std::vector<store::DocRow> screen_rows() {
    auto row = [](std::string id, std::uint64_t created, std::uint64_t modified) {
        store::DocRow r;
        r.id = std::move(id);
        r.created = created;
        r.modified = modified;
        return r;
    };
    std::vector<store::DocRow> rows{row("p", 1, 10), row("a", 2, 20), row("b", 9, 30), row("c", 4, 40),
                                    row("a1", 5, 50)};
    rows[0].pinned = true;
    rows[4].parent = "a";
    return rows;
}

TEST(FirstScreen, TheOpenDocumentThenTheSidebarThenHomesCards) {
    struct Case {
        const char* name;
        std::size_t count;
        std::optional<std::string> open;
        std::set<std::string> expanded;
        std::array<bool, 2> collapsed;
        HomeSort sort;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"a pinned row listed twice is taken once", 2, std::nullopt, {}, {}, HomeSort::Visited, {"p", "a1", "c"}},
        {"the open one first, an expanded child", 3, "b", {"a"}, {}, HomeSort::Visited, {"b", "p", "a", "a1", "c"}},
        {"a short library: every row", 10, std::nullopt, {}, {}, HomeSort::Visited, {"p", "a", "b", "c", "a1"}},
        {"no screen: the open one alone", 0, "c", {}, {}, HomeSort::Visited, {"c"}},
        {"documents folded: pinned, then cards",
         3,
         std::nullopt,
         {},
         {false, true},
         HomeSort::Visited,
         {"p", "a1", "c", "b"}},
        {"home by creation", 2, std::nullopt, {}, {}, HomeSort::Created, {"p", "b", "a1"}},
    };
    const auto rows = screen_rows();
    for (const auto& c : cases) {
        velto::sidebar::IdSet expanded;
        for (const auto& id : c.expanded) expanded.insert(id);
        const auto items = velto::sidebar::list_items(rows, expanded, c.collapsed);
        EXPECT_EQ(app::first_screen_ids(rows, items, c.sort, c.open, c.count), c.ids) << c.name;
    }
}

class StartLoad : public WorkspaceTest {
protected:
    // A window whose start has only begun: nothing the worker answers is in.
    fw::Entity<app::Workspace> open_unloaded(app::Workspace::Options options = {}) {
        std::optional<fw::Entity<app::Workspace>> ws;
        fw::WindowOptions o;
        o.bounds = fw::Bounds{{0, 0}, {1000, 700}};
        auto opened = t.app().open_window(o, [&](fw::Window& w, fw::App& app) -> fw::AnyView {
            ws = app.make<app::Workspace>(
                [&](fw::Context<app::Workspace>& cx) { return app::Workspace(options, w, cx); });
            return fw::AnyView(*ws);
        });
        EXPECT_TRUE(opened);
        return *ws;
    }
    // Runs `fn` in this turn, before any answer of the worker comes in.
    template <class F>
    void now(const fw::Entity<app::Workspace>& ws, F fn) {
        (void)ws.update(t.app(), [&](app::Workspace& w, fw::Context<app::Workspace>& cx) { fn(w, cx); });
    }
    std::map<std::string, std::string> titles(const fw::Entity<app::Workspace>& ws) {
        std::map<std::string, std::string> out;
        for (const auto& r : read(ws).rows) out[r.id] = r.title;
        return out;
    }
    std::map<std::string, std::string> disk_titles() {
        auto s = store::open_library_at(root);
        std::map<std::string, std::string> out;
        for (const auto& r : store::load_library(*s)) out[r.id] = r.title;
        return out;
    }
};

TEST_F(StartLoad, FirstScreenRowsComeInBeforeTheRestAndNeverOverAnEdit) {
    std::vector<std::string> ids;
    for (int i = 0; i < 6; ++i) ids.push_back(add_document(fmt::format("文档 {}", i), "正文", 1000 + i));
    open_library();
    auto ws = open_unloaded();
    for (const auto& r : read(ws).rows) EXPECT_TRUE(r.title.empty()) << "the index's rows alone";
    ASSERT_EQ(read(ws).rows.size(), 6u);

    const auto first = store::parse_document_files(root, std::vector<std::string>{ids[0], ids[1], ids[2]});
    ASSERT_EQ(first.size(), 3u);
    now(ws, [&](app::Workspace& w, auto& cx) {
        // Renamed in this window before the files came in.
        w.row_mut(ids[2])->title = "改过";
        w.fill_first_rows(first, cx);
    });
    auto shown = titles(ws);
    EXPECT_EQ(shown[ids[0]], "文档 0");
    EXPECT_EQ(shown[ids[1]], "文档 1");
    EXPECT_EQ(shown[ids[2]], "改过") << "a row changed meanwhile keeps its change";
    EXPECT_EQ(shown[ids[3]], "") << "the rest waits for the listing";

    t.run_until_idle();
    EXPECT_EQ(titles(ws), disk_titles());
    EXPECT_TRUE(read(ws).rows_loaded);
    // First-screen files that come after the listing change nothing.
    auto stale = first;
    stale.at(ids[0]).title = "旧的";
    act(ws, [&](app::Workspace& w, auto& cx) { w.fill_first_rows(stale, cx); });
    EXPECT_EQ(titles(ws), disk_titles());
}

// Renamed, moved, trashed and created while the rows are the index's alone:
// the listing that follows shows each change, and no row or parent link of
// a document not yet parsed is lost, on screen or on disk.
TEST_F(StartLoad, OperationsDuringTheLoadLoseNothing) {
    const auto parent = add_document("上级", "", 1000);
    const auto child_a = add_child("子一", parent, 1001);
    const auto child_b = add_child("子二", parent, 1002);
    const auto renamed = add_document("旧名", "", 1003);
    const auto moved = add_document("要移动", "", 1004);
    const auto trashed = add_document("要删除", "", 1005);
    for (int i = 0; i < 40; ++i) (void)add_document(fmt::format("其他 {}", i), "", 900 - i);
    const auto before = store::open_library_at(root)->index;
    open_library();

    auto ws = open_unloaded();
    now(ws, [&](app::Workspace& w, auto& cx) {
        w.rename_document(renamed, "新名", cx);
        w.move_documents({moved}, parent, cx);
        w.delete_to_trash({trashed}, cx);
        w.create_document(cx);
    });
    t.run_until_idle();

    const auto& w = read(ws);
    ASSERT_TRUE(w.rows_loaded);
    std::vector<std::string> fresh;
    for (const auto& r : w.rows)
        if (!before.contains(r.id)) fresh.push_back(r.id);
    ASSERT_EQ(fresh.size(), 1u) << "the new document is listed";
    const std::string made = fresh.front();
    EXPECT_EQ(w.rows.size(), before.size()) << "one trashed, one made";
    ASSERT_TRUE(w.row(renamed));
    EXPECT_EQ(w.row(renamed)->title, "新名");
    EXPECT_EQ(w.row(moved)->parent, parent);
    EXPECT_EQ(w.row(child_a)->parent, parent);
    EXPECT_EQ(w.row(child_b)->parent, parent);
    EXPECT_FALSE(w.row(trashed));
    EXPECT_TRUE(w.row(made));
    EXPECT_EQ(titles(ws), disk_titles());

    auto disk = store::open_library_at(root);
    ASSERT_TRUE(disk);
    for (const auto& [id, row] : before) {
        if (id == trashed) continue;
        ASSERT_TRUE(disk->index.contains(id)) << id;
        EXPECT_EQ(disk->index.at(id).parent, id == moved ? std::optional<std::string>(parent) : row.parent) << id;
    }
    EXPECT_TRUE(disk->index.contains(made));
    EXPECT_FALSE(disk->index.contains(trashed));
    EXPECT_TRUE(disk->trash.contains(trashed));
}

// A search typed before the listing ends finds what is in and follows the
// rest as it arrives, keeping the selected result.
TEST_F(StartLoad, ASearchTypedDuringTheLoadFollowsTheRowsThatArrive) {
    std::vector<std::string> alpha;
    for (int i = 0; i < 5; ++i) alpha.push_back(add_document(fmt::format("Alpha {}", i), "", 1000 + i));
    for (int i = 0; i < 5; ++i) (void)add_document(fmt::format("Beta {}", i), "alpha in the text", 900 + i);
    open_library();
    auto ws = open_unloaded();
    auto results = [&] {
        std::vector<std::string> out;
        for (const auto* r : read(ws).filtered_rows(t.app())) out.push_back(r->id);
        return out;
    };
    const auto first = store::parse_document_files(root, std::vector<std::string>{alpha[4], alpha[3]});
    now(ws, [&](app::Workspace& w, auto& cx) {
        w.fill_first_rows(first, cx);
        w.open_search(*cx.app().window(w.window_handle().id()), cx);
        (void)w.search_field_entity(cx).update(
            cx.app(),
            [](velto::input::TextField& f, fw::Context<velto::input::TextField>& fcx) { f.set_text(fcx, "alpha"); });
        w.move_search_selection(1, cx);
    });
    EXPECT_EQ(results(), (std::vector<std::string>{alpha[4], alpha[3]})) << "what is in";
    EXPECT_EQ(read(ws).search_selected, 1u);

    t.run_until_idle();
    const auto all = results();
    ASSERT_EQ(all.size(), 10u) << "five titles, then five texts";
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 5),
              (std::vector<std::string>{alpha[4], alpha[3], alpha[2], alpha[1], alpha[0]}));
    EXPECT_EQ(read(ws).search_selected, 1u);
}

// The user moves on while a document is still being read: a new document
// is made and typed into, or the open one is taken up again. The read that
// comes in afterwards leaves that editor, its text and its file alone.
TEST_F(StartLoad, AnOpenAnsweredAfterTheUserMovedOnLosesNothingTyped) {
    struct Case {
        const char* name;
        // The window settles on its first document before the user acts.
        bool settled;
        // Asks for the late read of `other`, then moves on; answers the id to be open.
        std::function<std::string(app::Workspace&, fw::Context<app::Workspace>&, const std::string& other)> move_on;
    };
    auto make = [](app::Workspace& w, fw::Context<app::Workspace>& cx) {
        w.create_document(cx);
        return *w.open_id();
    };
    const Case cases[] = {
        {"a new document before the first open is answered", false,
         [&](app::Workspace& w, auto& cx, const std::string&) { return make(w, cx); }},
        {"a new document before another document is answered", true,
         [&](app::Workspace& w, auto& cx, const std::string& other) {
             w.open_document(other, cx);
             return make(w, cx);
         }},
        {"the open document again before another is answered", true,
         [](app::Workspace& w, auto& cx, const std::string& other) {
             const std::string back = *w.open_id();
             w.open_document(other, cx);
             w.open_document(back, cx);
             return back;
         }},
    };
    (void)add_document("一篇", "", 1000);
    (void)add_document("另一篇", "", 2000);
    open_library();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ws = open_unloaded();
        if (c.settled) t.run_until_idle();
        std::string other;
        for (const auto& r : read(ws).rows)
            if (r.id != read(ws).open_id()) other = r.id;
        ASSERT_FALSE(other.empty());
        std::string open;
        std::string expected;
        now(ws, [&](app::Workspace& w, auto& cx) {
            open = c.move_on(w, cx, other);
            ASSERT_TRUE(w.editor());
            expected = w.editor()->document(cx.app()).title.text + "加的字";
            type_in_title(*w.editor(), cx.app(), "加的字");
        });
        t.run_until_idle();
        EXPECT_EQ(read(ws).open_id(), open);
        ASSERT_TRUE(read(ws).editor());
        EXPECT_EQ(editor_title(ws), expected);
        act(ws, [](app::Workspace& w, auto& cx) { w.save_current(cx); });
        EXPECT_FALSE(read(ws).unsaved);
        EXPECT_EQ(disk_title(open), expected);
        act(ws, [](app::Workspace& w, auto& cx) { w.close_window(cx); });
    }
}

}  // namespace
}  // namespace workspace_test
