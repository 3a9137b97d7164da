/*
 * Drives an editor through the EditorHandle interface that the workspace uses, and checks the
 * result in the editor behind it. HandleFixture opens a window on a new handle, records the events
 * it sends and gives the tests direct access to the Editor. Calls go in through the handle or as
 * simulated keys, and run_until_idle lets their effects settle before the checks. The title and
 * icon index read through text::cached_pair is shared between editors, so the index test runs its
 * steps in a fixed order on two of them. The other tests cover the opening mode, loading a core
 * state, the make_editor entry point and the icon's part in undo.
 */
#include "src/editor/handle.hpp"
#include "tests/src/editor/editor_fixture.hpp"

namespace {

using namespace velto;
using namespace velto::editor;
using namespace velto::editor::testing;

// Members are destroyed in reverse order, so the subscription and the handle go before the TestApp
// they belong to.
struct HandleFixture {
    fw::TestApp t;
    std::shared_ptr<app::EditorHandle> handle;
    std::vector<EditorEvent> events;
    fw::Subscription subscription;

    // Services, actions and key bindings are put in place before the window opens, so the editor
    // meets them from its first frame. The init is moved into the handle, so a fixture opens
    // exactly one document.
    explicit HandleFixture(app::EditorInit init) {
        (void)test_library();
        text::install_app_services(text::testing::fake_services());
        EXPECT_TRUE(shortcuts::register_actions(t.app().actions()));
        EXPECT_TRUE(shortcuts::default_editor_bindings(t.app().keymap(), t.app().actions()));
        t.open_window({800, 600}, [&](fw::Window& w, fw::App& app) {
            handle = make_editor_handle(std::move(init), w, app);
            return handle->view();
        });
        // Subscribing comes after the window is open, so events sent while the editor was being
        // made are not recorded. The callback holds this, so the fixture must stay where it was
        // constructed.
        subscription = handle->subscribe(t.app(), [this](const EditorEvent& e, fw::App&) { events.push_back(e); });
        handle->focus(*t.window(), t.app());
        t.run_until_idle();
    }
    // read() gives a const Editor, and the cast lets tests set state such as the selection
    // directly. A write made this way does not go through update(), so nothing is notified of it.
    Editor& ed() { return const_cast<Editor&>(editor_of(*handle)->read(t.app())); }
};

TEST(EditorHandle, OpensInTheRowsModeAndServesTheWorkspaceCalls) {
    app::EditorInit init;
    init.id = "own";
    init.document = doc_of({para("one"), para("two")});
    init.row = store::InfoRow{};
    // The row's flag alone decides the mode here, and it is why the typed "a" further down is
    // refused.
    init.row->reading = true;
    init.row->modified = 1234;
    HandleFixture f(std::move(init));
    ASSERT_TRUE(editor_of(*f.handle));
    EXPECT_TRUE(f.handle->read_mode(f.t.app()));
    EXPECT_EQ(f.ed().modified_secs, 1234u);
    EXPECT_EQ(f.handle->document(f.t.app()).blocks.size(), 2u);

    // A refused key shows the editor's notice, which the window can take.
    ASSERT_TRUE(f.t.simulate_keystrokes("a"));
    f.t.run_until_idle();
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(tag(f.events[0]), 9);
    // Taking the notice also clears it, so a second call finds none.
    EXPECT_TRUE(f.handle->take_notice(f.t.app()));
    EXPECT_FALSE(f.handle->take_notice(f.t.app()));

    const BlockId second = f.handle->document(f.t.app()).blocks[1].id;
    // Revealing moves the caret to the block's start and leaves a pending scroll to that block.
    f.handle->reveal_block(f.t.app(), second);
    EXPECT_EQ(f.ed().core.selection, Selection::caret({second, 0}));
    EXPECT_EQ(f.ed().pending_scroll.kind, PendingScroll::Block);

    // The entry for "x" gives its modified time and then its opened time in seconds, while "own"
    // gives neither. The final true is what refs_hidden shows afterwards.
    f.handle->refresh_doc_index(
        f.t.app(), {{"own", "Own", std::nullopt}, {"x", "Xylophone", std::nullopt, 1'700'000'000, 1'700'000'100}}, {},
        true);
    ASSERT_EQ(f.ed().doc_directory.doc_summaries->size(), 2u);
    // The library's seconds arrive as the milliseconds the mention list orders by.
    EXPECT_EQ((*f.ed().doc_directory.doc_summaries)[1].modified, 1'700'000'000'000u);
    EXPECT_EQ((*f.ed().doc_directory.doc_summaries)[1].opened, 1'700'000'100'000u);
    EXPECT_TRUE(f.ed().doc_directory.refs_hidden);
    // The open document is never offered as a mention of itself.
    const auto candidates = f.ed().filter_mention_candidates();
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].id, "x");

    f.handle->set_read_mode(f.t.app(), false);
    // The clone is a separate core: typing "!" at offset 3, the end of "one", changes nothing in
    // the editor until load_core_state hands it over.
    EditorCore other = f.handle->clone_core(f.t.app());
    other.selection = Selection::caret({other.document.blocks[0].id, 3});
    other.insert_text("!");
    // Events from the earlier steps are dropped here, so that the check below concerns the load
    // alone.
    f.events.clear();
    f.handle->load_core_state(f.t.app(), other);
    f.t.run_until_idle();
    EXPECT_EQ(f.handle->document(f.t.app()).blocks[0].text.text, "one!");
    EXPECT_TRUE(f.events.empty()) << "a loaded state reports no change";
}

// The library's index (the titles and icons mentions show) follows each
// editor's changes of its list, whether it is made anew, changed in place or
// left by another editor of the very same list; an editor whose list another
// one replaced makes it anew rather than change that one's in place.
TEST(EditorHandle, TheLibraryIndexFollowsTheListsOfEveryEditor) {
    app::EditorInit init;
    init.id = "own";
    init.document = doc_of({para("one")});
    HandleFixture f(std::move(init));
    std::shared_ptr<app::EditorHandle> second;
    // The second editor lives in another window of the same app, so both write to one index while
    // each keeps its own list.
    f.t.open_window({400, 300}, [&](fw::Window& w, fw::App& app) {
        app::EditorInit other;
        other.id = "other";
        other.document = doc_of({para("x")});
        second = make_editor_handle(std::move(other), w, app);
        return second->view();
    });
    ASSERT_TRUE(second);
    // Turns an index entry into text to compare: "Bravo 🐝" for a title with an icon, "Alpha"
    // without one, and "-" for an id the index does not know.
    auto cached = [](std::string_view id) {
        auto entry = text::cached_pair(id);
        if (!entry) return std::string("-");
        return entry->title + (entry->icon ? " " + *entry->icon : "");
    };
    using Docs = std::vector<app::DocEntry>;
    struct Step {
        const char* name;
        app::EditorHandle* editor;
        Docs docs;
        std::string index;  // of "a", "b" and "c"
    };
    // The order matters, since each step starts from the lists and the index the previous one
    // left. Step three, for instance, makes "a" and "b" vanish from the index because the second
    // editor's list holds "c" alone.
    const Step steps[] = {
        {"made anew", f.handle.get(), {{"a", "Alpha"}, {"b", "Beta"}}, "Alpha|Beta|-"},
        {"changed in place", f.handle.get(), {{"a", "Alpha", std::nullopt, 5}, {"b", "Bravo", "🐝"}}, "Alpha|Bravo 🐝|-"},
        {"another editor's list", second.get(), {{"c", "Gamma"}}, "-|-|Gamma"},
        {"the first after the other", f.handle.get(), {{"a", "Alpha"}, {"b", "Bravo 2"}}, "Alpha|Bravo 2|-"},
        {"the other takes the same list", second.get(), {{"a", "Alpha"}, {"b", "Bravo 2"}}, "Alpha|Bravo 2|-"},
        {"the other changes it in place", second.get(), {{"a", "Aleph"}, {"b", "Bravo 2"}}, "Aleph|Bravo 2|-"},
        {"the first after the other's change", f.handle.get(), {{"a", "Alpha"}, {"b", "Bravo 3"}}, "Alpha|Bravo 3|-"},
        {"other documents", f.handle.get(), {{"b", "Bravo 3"}, {"c", "Gamma"}}, "-|Bravo 3|Gamma"},
    };
    for (const Step& step : steps) {
        step.editor->refresh_doc_index(f.t.app(), step.docs, {}, false);
        EXPECT_EQ(cached("a") + "|" + cached("b") + "|" + cached("c"), step.index) << step.name;
        // The editor's own list is checked next to the shared index, because one could be right
        // while the other is stale.
        const auto& listed = *editor_of(*step.editor)->read(f.t.app()).doc_directory.doc_summaries;
        ASSERT_EQ(listed.size(), step.docs.size()) << step.name;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(listed[i].id, step.docs[i].id) << step.name;
            EXPECT_EQ(listed[i].title, step.docs[i].title) << step.name;
            // Seconds become milliseconds here too: the 5 given for "Alpha" in the second step is
            // listed as 5000.
            EXPECT_EQ(listed[i].modified, step.docs[i].modified * 1000) << step.name;
        }
    }
}

// Goes through app::make_editor rather than make_editor_handle, and editor_of finding an Editor
// behind the result shows which implementation that entry point gives.
TEST(EditorHandle, WindowsOpenThisEditor) {
    fw::TestApp t;
    std::shared_ptr<app::EditorHandle> handle;
    t.open_window({400, 300}, [&](fw::Window& w, fw::App& app) {
        app::EditorInit init;
        init.document = doc_of({para("x")});
        handle = app::make_editor(std::move(init), w, app);
        return handle->view();
    });
    ASSERT_TRUE(handle);
    EXPECT_TRUE(editor_of(*handle));
}

TEST(EditorHandle, UndoBringsBackTheIconOfItsCheckpoint) {
    // With edit_first, "!" is typed while the old icon is set, so one undo takes back both the
    // text and the icon. Without it there is no checkpoint to return to, and the new icon stays.
    struct Case {
        const char* name;
        std::optional<std::string> before, after;
        bool edit_first;  // an edit between the icon and the change makes a checkpoint
        std::optional<std::string> undone;
    };
    const Case cases[] = {
        {"icon changed after an edit", "🌟", "🐶", true, "🌟"},
        {"icon added after an edit", std::nullopt, "🐶", true, std::nullopt},
        {"icon removed after an edit", "🌟", std::nullopt, true, "🌟"},
        {"no checkpoint before the change", "🌟", "🐶", false, "🐶"},
    };
    for (const auto& c : cases) {
        app::EditorInit init;
        init.id = "own";
        init.document = doc_of({para("one")});
        init.document.icon = c.before;
        HandleFixture f(std::move(init));
        const BlockId block = f.handle->document(f.t.app()).blocks[0].id;
        // Offset 3 is the end of "one", so the typed mark gives "one!".
        f.ed().core.selection = Selection::caret({block, 3});
        if (c.edit_first) {
            f.t.simulate_text("!");
            f.t.run_until_idle();
        }
        (void)editor_of(*f.handle)->update(f.t.app(),
                                           [&](Editor& e, EditorContext& cx) { e.set_doc_icon(c.after, cx); });
        f.t.run_until_idle();
        // Confirms that the change took hold first, or an icon that never changed would pass as
        // undone.
        ASSERT_EQ(f.handle->document(f.t.app()).icon, c.after) << c.name;
        ASSERT_TRUE(f.t.simulate_keystrokes("cmd-z")) << c.name;
        f.t.run_until_idle();
        EXPECT_EQ(f.handle->document(f.t.app()).icon, c.undone) << c.name;
        EXPECT_EQ(f.handle->document(f.t.app()).blocks[0].text.text, "one") << c.name;
        // Nothing was undone in this case, so there is nothing to redo.
        if (!c.edit_first) continue;
        // Redo puts the later icon back with the edit.
        ASSERT_TRUE(f.t.simulate_keystrokes("cmd-shift-z")) << c.name;
        f.t.run_until_idle();
        EXPECT_EQ(f.handle->document(f.t.app()).icon, c.after) << c.name;
        EXPECT_EQ(f.handle->document(f.t.app()).blocks[0].text.text, "one!") << c.name;
    }
}

}  // namespace
