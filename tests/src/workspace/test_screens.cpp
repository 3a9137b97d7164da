// The window's sidebar, menus and start-up as the program builds them: the
// real page editor from the factory start-up installs, the default key
// tables, and the pointer and keys of a user.

#include <fmt/format.h>

#include "core/theme/theme.hpp"
#include "src/editor/handle.hpp"
#include "src/quick_note/quick_note.hpp"
#include "src/workspace/home_glue.hpp"
#include "src/workspace/startup.hpp"
#include "tests/src/workspace/workspace_fixture.hpp"

namespace workspace_test {
namespace {

// Adds to the base fixture what a user's window needs: the text system and assets, and the default
// key tables that let simulated chords such as cmd-n reach their actions. Language and theme are
// process-wide, not part of the test's application, so a test may change them freely only because
// TearDown sets both back.
class Screens : public WorkspaceTest {
protected:
    // The base set-up comes first, since the key tables are bound into the application it works
    // with.
    void SetUp() override {
        WorkspaceTest::SetUp();
        velto::main::install_text_and_assets();
        velto::main::bind_default_key_tables(t.app());
    }
    // Back to Chinese and light before the base tear-down. Without this, a test that ends in dark
    // English would change the messages the next one compares, such as the Chinese save errors.
    void TearDown() override {
        velto::settings::ENGLISH = false;
        velto::theme::update_dark_mode("light");
        WorkspaceTest::TearDown();
    }

    // A fatal assertion in a helper returns from the helper only, so the calling test goes on
    // after a missed element; callers therefore check the state they expect themselves. The idle
    // run lets the work started by the press finish before those checks.
    void click(const std::string& id) {
        ASSERT_TRUE(t.simulate_click(fw::ElementId(id))) << id << " is drawn";
        t.run_until_idle();
    }
    // The bounds are taken once, before the press, so press and release land on the same point
    // even if the press causes a redraw.
    void right_click(const std::string& id) {
        auto b = t.bounds_of(fw::ElementId(id));
        ASSERT_TRUE(b) << id << " is drawn";
        t.simulate_mouse_down(b->center(), fw::MouseButton::Right);
        t.simulate_mouse_up(b->center(), fw::MouseButton::Right);
        t.run_until_idle();
    }
    // An element counts as drawn when it has bounds. Tests pair this with the workspace's own
    // field, because a flag can be cleared while the menu is still on screen, and the reverse.
    bool drawn(const std::string& id) { return t.bounds_of(fw::ElementId(id)).has_value(); }

    // Needs a workspace that has an editor, as the pointer is dereferenced unchecked. Focus is
    // looked up in t.window(), so `ws` has to be the workspace shown in that window.
    bool editor_focused(const fw::Entity<app::Workspace>& ws) {
        auto ed = velto::editor::editor_of(*read(ws).editor());
        return ed && ed->read(t.app()).focus_handle.is_focused(*t.window());
    }
    // The accessor needs a mutable workspace and its context, so it runs inside an update and
    // hands the entity out through the optional.
    fw::Entity<velto::input::TextField> search_field(const fw::Entity<app::Workspace>& ws) {
        std::optional<fw::Entity<velto::input::TextField>> field;
        act(ws, [&](app::Workspace& w, auto& cx) { field = w.search_field_entity(cx); });
        return *field;
    }
    // Opens the library again from its folder, so the answer is what was written and not what a
    // window still holds in memory.
    store::Settings disk_settings() { return store::load_settings(*store::open_library_at(root)); }
    fs::path png_dir() {
        auto out = fs::path(VELTO_TEST_OUTPUT) / "workspace";
        fs::create_directories(out);
        return out;
    }
};

// ---- the row menu belongs to its document ----

TEST_F(Screens, ARefreshThatMovesOrDropsTheRowMenusDocumentClosesIt) {
    // One change to the library on disk, and whether the row menu outlives the reload that follows
    // it.
    struct Case {
        const char* what;
        // Changes the library behind the window's back, as another window would.
        std::function<void(const std::string& first)> change;
        bool stays_open;
    };
    // Beta, the newer of the two, starts as the first row with its menu open. A document of time
    // 9000 takes that place and pushes Beta to the second row, which closes the menu; a new title
    // leaves Beta where it was, so the menu stays.
    const Case cases[] = {
        {"nothing moved", [](const std::string&) {}, true},
        {"a newer document comes first", [this](const std::string&) { add_document("Newer", "", 9000); }, false},
        {"its own row changed in place", [this](const std::string& first) { change_on_disk(first, "Beta renamed"); },
         true},
        {"its document is gone", [this](const std::string& first) { fs::remove(doc_file(first)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder; a document left by the case before, such as the
        // one of time 9000, would change which row is first.
        fs::remove_all(root);
        fs::create_directories(root);
        add_document("Alpha", "", 1000);
        const std::string first = add_document("Beta", "", 2000);
        open_library();
        auto ws = open_window();
        right_click("doc-" + first);
        ASSERT_EQ(read(ws).sidebar.row_menu.doc, first);
        ASSERT_TRUE(drawn("rm-del"));
        c.change(first);
        // The change went to the disk only. This reload is where the window learns of it and
        // decides about the menu.
        act(ws, [](app::Workspace& w, auto& cx) { w.reload_rows(cx); });
        EXPECT_EQ(read(ws).sidebar.row_menu.doc.has_value(), c.stays_open);
        EXPECT_EQ(drawn("rm-del"), c.stays_open);
        if (c.stays_open) {
            // What it does is still for the row it stands beside.
            click("rm-del");
            ASSERT_TRUE(read(ws).pending_confirm);
            // Pressing delete only leaves a question pending. Its ids show which document the menu
            // was acting for, which has to be the row it was opened on.
            const auto* ask = std::get_if<app::confirm::Delete>(&*read(ws).pending_confirm);
            ASSERT_TRUE(ask);
            EXPECT_EQ(ask->ids, std::vector<std::string>{first});
        }
        // The window goes before the next round empties the folder and opens another one on it.
        t.window()->remove_window();
        t.run_until_idle();
    }
}

// A save in the window moves the open document up the list; a row menu open
// beside another row closes rather than stand beside the one that came there.
TEST_F(Screens, ASaveThatMovesTheOpenDocumentUpClosesTheRowMenu) {
    // The rows start as Alpha, Beta, Gamma by their times 3000, 2000 and 1000. Saving Gamma lists
    // it first and moves Alpha from the first row to the second, and Alpha's is the row with the
    // menu.
    const std::string first = add_document("Alpha", "", 3000);
    add_document("Beta", "", 2000);
    const std::string open = add_document("Gamma", "", 1000);
    open_library();
    auto ws = open_window();
    act(ws, [&](app::Workspace& w, auto& cx) { w.open_document(open, cx); });
    ASSERT_EQ(read(ws).open_id(), open);
    // Typed before the menu opens, so that the save is still waiting while the menu stands beside
    // Alpha.
    t.simulate_text("New ");
    right_click("doc-" + first);
    ASSERT_EQ(read(ws).sidebar.row_menu.doc, first);
    // Moves the simulated clock far enough for the autosave to come due; nothing really waits.
    t.advance_clock(600ms);
    t.run_until_idle();
    ASSERT_EQ(read(ws).rows.front().id, open) << "the autosave wrote it and listed it first";
    EXPECT_FALSE(read(ws).sidebar.row_menu.doc);
    EXPECT_FALSE(drawn("rm-del"));
}

// The library's times are whole seconds: a document made in the second of
// the previous one's last save is listed above it, in its own window and in
// the others, however the listing returns the two.
TEST_F(Screens, ADocumentMadeInTheSecondOfAnotherSaveIsListedFirstInEveryWindow) {
    const std::string existing = add_document("Existing", "", 1000);
    auto s = store::open_library_at(root);
    ASSERT_TRUE(s) << s.error();
    // The clock stands still, so every edit and every new document gets the same time and the
    // times alone cannot order the list.
    s->clock = [] { return std::int64_t{1'700'000'000'000}; };
    // Installed by hand in place of open_library(), because the fixed clock has to be in the store
    // before a window uses it. The store is moved from here and not used again.
    t.app().set_global(velto::shared_store::SharedStore(std::move(*s)));
    // The window opened second receives the keys. The first gets no input at all, and its list
    // still has to follow.
    auto other = open_window();
    auto ws = open_window();
    // Kept oldest first, so the expected list is this one reversed: after two rounds {existing, a,
    // b} has to be shown as b, a, existing.
    std::vector<std::string> made{existing};
    // An order left to chance could come out right once; it would hardly do so eight times in a
    // row.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        // An edit, then cmd-n at once: both written in one second.
        t.simulate_text("Note ");
        ASSERT_TRUE(t.simulate_keystrokes("cmd-n"));
        t.run_until_idle();
        ASSERT_TRUE(read(ws).open_id());
        // Makes sure the chord really opened another document; otherwise the same id would be
        // added twice and the list comparison below would mislead.
        ASSERT_NE(*read(ws).open_id(), made.back());
        made.push_back(*read(ws).open_id());
        for (const auto* w : {&ws, &other}) {
            std::vector<std::string> listed;
            for (const auto& r : read(*w).rows) listed.push_back(r.id);
            EXPECT_EQ(listed, std::vector<std::string>(made.rbegin(), made.rend()));
        }
    }
}

TEST_F(Screens, ADocumentWrittenInAQuickNoteIsListedInTheMainWindowAtOnce) {
    add_document("Text, headings and paragraphs", "", 2000);
    open_library();
    auto main = open_window();
    velto::quick_note::open_quick_note_window(std::nullopt, t.app());
    t.run_until_idle();
    // The window just opened is the last in the application's list.
    auto quick = app::workspace_of(t.app(), t.app().windows().back());
    ASSERT_TRUE(quick && read(*quick).quick_note && read(*quick).open_id());
    const std::string id = *read(*quick).open_id();
    ASSERT_TRUE(editor_focused(*quick));
    t.simulate_text("Quick note one");
    t.advance_clock(600ms);
    t.run_until_idle();
    auto doc = store::read_document(*store::open_library_at(root), id);
    ASSERT_TRUE(doc);
    // Title and body are searched together, so the check does not depend on which of them the
    // typed words went into.
    ASSERT_NE((doc->title.text + doc->plain_text()).find("Quick note one"), std::string::npos)
        << "the autosave wrote it";
    // The main window was never activated and reloaded nothing by itself.
    const auto* row = read(main).row(id);
    ASSERT_TRUE(row) << "listed as soon as the quick note's save is done";
    // Compared with the title read back from disk, so the row has to show what was saved and not
    // an earlier state.
    EXPECT_EQ(row->title, doc->title.text);
    EXPECT_EQ(read(main).rows.front().id, id) << "the newest first";
}

// ---- opening and creating documents ----

TEST_F(Screens, OpeningADocumentRevealsItAndClosesTheMenus) {
    // Other, with the latest time, is the document the window opens by itself. Parent therefore
    // stays collapsed, and Child has to be revealed when it is opened.
    const std::string parent = add_document("Parent", "", 1000);
    const std::string child = add_child("Child", parent, 500);
    const std::string other = add_document("Other", "", 3000);
    open_library();
    auto ws = open_window();
    ASSERT_EQ(read(ws).open_id(), other);
    EXPECT_FALSE(read(ws).sidebar.expanded.contains(parent));
    // Each menu as its button or right-click leaves it (one press closes the others).
    act(ws, [&](app::Workspace& w, auto& cx) {
        w.sidebar.row_menu.doc = other;
        w.doc_menu.open = true;
        w.doc_menu.panel = velto::docmenu::DocMenuPanel::PageWidth;
        w.mode_menu_open = true;
        // The fields above are set directly, so the window has to be told to draw again; the check
        // that all three menus are on screen depends on it.
        cx.notify();
    });
    ASSERT_TRUE(drawn("rm-del") && drawn("doc-menu") && drawn("mode-menu"));
    act(ws, [&](app::Workspace& w, auto& cx) { w.open_document(child, cx); });
    ASSERT_EQ(read(ws).open_id(), child);
    EXPECT_TRUE(read(ws).sidebar.expanded.contains(parent)) << "its collapsed ancestor opens";
    EXPECT_TRUE(drawn("doc-" + child));
    EXPECT_FALSE(read(ws).sidebar.row_menu.doc);
    EXPECT_FALSE(read(ws).doc_menu.open);
    // The panel inside the document menu is reset along with the menu, so that it does not come
    // back already unfolded the next time.
    EXPECT_EQ(read(ws).doc_menu.panel, velto::docmenu::DocMenuPanel::None);
    EXPECT_FALSE(read(ws).mode_menu_open);
    EXPECT_FALSE(drawn("rm-del") || drawn("doc-menu") || drawn("mode-menu"));
    EXPECT_TRUE(editor_focused(ws));

    // With the search dialog open the keys stay in its field.
    act(ws, [](app::Workspace& w, auto& cx) { w.open_search(*cx.app().window(w.window_handle().id()), cx); });
    ASSERT_TRUE(read(ws).search_open);
    // The document changes behind the dialog, but the editor must not take the focus from the
    // field being typed in.
    act(ws, [&](app::Workspace& w, auto& cx) { w.open_document(parent, cx); });
    ASSERT_EQ(read(ws).open_id(), parent);
    EXPECT_TRUE(search_field(ws).read(t.app()).focus_handle.is_focused(*t.window()));
    EXPECT_FALSE(editor_focused(ws));
}

TEST_F(Screens, CreatingADocumentClosesSearchInformationAndSortMenuAndEmptiesTheField) {
    add_document("Existing", "", 1000);
    open_library();
    auto ws = open_window();
    act(ws, [](app::Workspace& w, auto& cx) { w.open_search(*cx.app().window(w.window_handle().id()), cx); });
    // The opened search dialog has the focus, so these letters become the field's text, which
    // creating a document then has to clear.
    t.simulate_text("Exi");
    t.run_until_idle();
    ASSERT_EQ(search_field(ws).read(t.app()).text, "Exi");
    act(ws, [](app::Workspace& w, auto& cx) {
        w.info_open = true;
        app::home_state(w, cx.app())->sort_menu_open = true;
    });
    // A copy, since the workspace's own id is replaced by the action below.
    const std::string before = *read(ws).open_id();
    // What cmd-n and the top bar's "+" run.
    auto action = t.app().actions().id_of("workspace::NewDoc");
    ASSERT_TRUE(action);
    t.window()->dispatch_action(*action);
    t.run_until_idle();
    ASSERT_TRUE(read(ws).open_id());
    EXPECT_NE(*read(ws).open_id(), before);
    EXPECT_FALSE(read(ws).search_open);
    EXPECT_FALSE(read(ws).info_open);
    // home_state takes a mutable workspace while read gives a const one; the cast serves only to
    // look at the flag.
    EXPECT_FALSE(app::home_state(const_cast<app::Workspace&>(read(ws)), t.app())->sort_menu_open);
    EXPECT_EQ(search_field(ws).read(t.app()).text, "");
    EXPECT_TRUE(editor_focused(ws));
}

TEST_F(Screens, ChangingThePageClosesTheHomeSortMenu) {
    add_document("Existing", "", 1000);
    open_library();
    auto ws = open_window();
    // All three steps happen in one update, so leaving Home has to clear the flag by itself,
    // without a frame drawn in between.
    act(ws, [](app::Workspace& w, auto& cx) {
        w.set_page(app::PageKind::Home, cx);
        app::home_state(w, cx.app())->sort_menu_open = true;
        w.set_page(app::PageKind::Trash, cx);
    });
    t.run_until_idle();
    EXPECT_FALSE(app::home_state(const_cast<app::Workspace&>(read(ws)), t.app())->sort_menu_open);
}

// Keys typed right after cmd-n, before the program has had a turn to itself,
// go into the new document's title from wherever the focus was.
TEST_F(Screens, KeysTypedRightAfterNewDocumentLandInItsTitle) {
    // Where the focus is when the chord arrives. The steps capture nothing, which is what lets
    // them be plain function pointers.
    struct Case {
        const char* from;
        void (*before)(app::Workspace&, fw::Context<app::Workspace>&);
    };
    const Case cases[] = {
        {"the open document's editor", [](app::Workspace&, fw::Context<app::Workspace>&) {}},
        {"the search dialog's field",
         [](app::Workspace& w, fw::Context<app::Workspace>& cx) {
             w.open_search(*cx.app().window(w.window_handle().id()), cx);
         }},
        {"the home page",
         [](app::Workspace& w, fw::Context<app::Workspace>& cx) { w.set_page(app::PageKind::Home, cx); }},
    };
    const std::string existing = add_document("Existing", "body", 1000);
    open_library();
    auto ws = open_window();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        // New documents are listed on top, so the last row is still Existing in every round,
        // whatever the earlier rounds added.
        act(ws, [](app::Workspace& w, auto& cx) { w.open_document(w.rows.back().id, cx); });
        act(ws, c.before);
        const std::string before = read(ws).open_id().value_or("");
        // Chord and text are handed over back to back, and the program settles only after both. An
        // idle run between them would give the new document time to take the focus and would hide
        // letters lost or sent elsewhere.
        t.test_window()->simulate_input(fw::KeyDownEvent{*fw::Keystroke::parse("cmd-n"), false});
        t.test_window()->simulate_input(fw::TextInputEvent{"Plan"});
        t.run_until_idle();
        ASSERT_TRUE(read(ws).open_id());
        EXPECT_NE(*read(ws).open_id(), before);
        EXPECT_EQ(read(ws).page, app::PageKind::Document);
        EXPECT_EQ(editor_title(ws), "Plan");
        EXPECT_TRUE(editor_focused(ws));
        // Written, listed, and nothing of the keys went elsewhere.
        EXPECT_TRUE(fs::exists(doc_file(*read(ws).open_id())));
        EXPECT_TRUE(read(ws).row(*read(ws).open_id()));
        EXPECT_EQ(search_field(ws).read(t.app()).text, "");
        // The document that was open before is the likeliest wrong place for the letters, so its
        // title on disk has to be unchanged.
        EXPECT_EQ(disk_title(existing), "Existing");
    }
}

// A document whose file cannot be written leaves the one that was open.
TEST_F(Screens, ANewDocumentThatCannotBeWrittenReturnsToTheOpenOne) {
    const std::string existing = add_document("Existing", "", 1000);
    open_library();
    auto ws = open_window();
    ASSERT_EQ(read(ws).open_id(), existing);
    // A folder stands where the index's temporary file would be written, so the write fails. The
    // entry inside keeps it from being an empty folder that could simply be removed.
    fs::create_directories(root / "index.json.tmp" / "x");
    ASSERT_TRUE(t.simulate_keystrokes("cmd-n"));
    ASSERT_TRUE(read(ws).save_error);
    // Only the opening words are compared, in Chinese because the fixture runs with English off;
    // the reason after them is left open.
    EXPECT_TRUE(read(ws).save_error->starts_with("新建失败：")) << *read(ws).save_error;
    EXPECT_EQ(read(ws).open_id(), existing);
    // The id alone would not prove the return: the editor, too, has to show the old document again
    // and have the focus.
    EXPECT_EQ(editor_title(ws), "Existing");
    EXPECT_TRUE(editor_focused(ws));
}

TEST_F(Screens, ASubDocumentThatCannotBeMadeSaysSoInTheSaveStatus) {
    const std::string parent = add_document("Parent", "", 1000);
    open_library();
    auto ws = open_window();
    // Index writes fail, as on a full disk.
    fs::create_directories(root / "index.json.tmp" / "x");
    // What the row's "+" button calls.
    std::shared_ptr<velto::sidebar::Host> host;
    // The object the sidebar calls back is fetched inside an update but used after it has ended,
    // with the application instead of the workspace's context.
    act(ws, [&](app::Workspace& w, auto& cx) { host = w.sidebar_answers(cx); });
    host->create_child_document(t.app(), parent);
    t.run_until_idle();
    ASSERT_TRUE(read(ws).save_error);
    EXPECT_TRUE(read(ws).save_error->starts_with("新建失败：")) << *read(ws).save_error;
    EXPECT_FALSE(read(ws).notice) << "no notice, as for a new top-level document";
    // The parent stays open, so the failed child has not taken its place.
    EXPECT_EQ(read(ws).open_id(), parent);
}

// ---- the mode menu ----

TEST_F(Screens, TheModeMenuSwitchesBetweenEditingAndReading) {
    const std::string id = add_document("Notes", "body", 1000);
    open_library();
    auto ws = open_window();
    ASSERT_EQ(read(ws).open_id(), id);
    EXPECT_FALSE(drawn("mode-menu"));
    click("doc-mode");
    ASSERT_TRUE(read(ws).mode_menu_open);
    ASSERT_TRUE(drawn("mode-edit"));
    ASSERT_TRUE(drawn("mode-read"));

    // One press in the menu and what it should leave. The second mode-read finds reading mode
    // already on, so it closes the menu but announces nothing.
    struct Step {
        const char* press;
        bool reading;
        const char* notice;  // none: the mode stayed
    } steps[] = {
        {"mode-read", true, "已切换为阅读模式"},
        {"mode-read", true, nullptr},
        {"mode-edit", false, "已切换为编辑模式"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.press);
        // The first step finds the menu open from the checks above; later ones open it again,
        // because a choice closes it. Pressing the button while the menu is open would close it
        // instead.
        if (!read(ws).mode_menu_open) click("doc-mode");
        // Clears the message of the step before. Otherwise the announcement of the first mode-read
        // would still be there when the second expects none.
        act(ws, [](app::Workspace& w, auto&) { w.notice.reset(); });
        click(s.press);
        EXPECT_FALSE(read(ws).mode_menu_open) << "a choice closes the menu";
        EXPECT_FALSE(drawn("mode-menu"));
        // The workspace and its editor each report the mode, and the two have to agree after every
        // press.
        EXPECT_EQ(read(ws).current_mode() == app::DocMode::Reading, s.reading);
        EXPECT_EQ(read(ws).editor()->read_mode(t.app()), s.reading);
        if (s.notice) {
            ASSERT_TRUE(read(ws).notice);
            EXPECT_EQ(*read(ws).notice, s.notice);
        } else {
            EXPECT_FALSE(read(ws).notice);
        }
    }
    // Read from a newly opened library: the last step went back to editing, so the stored flag has
    // to be off again.
    EXPECT_FALSE(store::open_library_at(root)->index.at(id).reading);

    // Escape, a press elsewhere and the button again each close it.
    click("doc-mode");
    t.simulate_keystrokes("escape");
    t.run_until_idle();
    EXPECT_FALSE(read(ws).mode_menu_open);
    click("doc-mode");
    // A press at a point away from the menu is enough; no release is sent.
    t.simulate_mouse_down({500, 500});
    t.run_until_idle();
    EXPECT_FALSE(read(ws).mode_menu_open);
    click("doc-mode");
    // The second press has to end with the menu closed. If it first counted as a press elsewhere
    // and then as a press on the button, the menu would close and open again.
    click("doc-mode");
    EXPECT_FALSE(read(ws).mode_menu_open);
}

TEST_F(Screens, TheModeMenuInBothAppearancesAndLanguages) {
    add_document("周报", "本周完成的工作", 1000);
    open_library();
    struct Look {
        const char* name;
        bool dark;
        bool english;
    } looks[] = {
        {"light-zh", false, false}, {"dark-zh", true, false}, {"light-en", false, true}, {"dark-en", true, true}};
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        // Language and theme are set before the window opens, so its first frame already has them.
        velto::settings::ENGLISH = look.english;
        velto::theme::update_dark_mode(look.dark ? "dark" : "light");
        auto ws = open_sized({1000, 600});
        click("doc-mode");
        const auto menu = t.bounds_of(fw::ElementId("mode-menu"));
        const auto button = t.bounds_of(fw::ElementId("doc-mode"));
        ASSERT_TRUE(menu && button);
        // The menu hangs from its button: right edges in line and a gap of 6 below. Longer or
        // shorter labels in the other language must not shift that edge.
        EXPECT_EQ(menu->right(), button->right());
        EXPECT_EQ(menu->top(), button->bottom() + 6);
        // The picture is for looking at. It is not compared with anything; only a failure to write
        // it fails the test.
        auto png = t.save_png(png_dir() / fmt::format("mode-menu-{}.png", look.name));
        EXPECT_TRUE(png) << (png ? "" : png.error());
        t.window()->remove_window();
        t.run_until_idle();
    }
}

TEST_F(Screens, TheThemeMenuListsItsThemesInAScrollingList) {
    open_library();
    auto ws = open_window();
    act(ws,
        [](app::Workspace& w, auto& cx) { w.open_settings_section(velto::settings::SettingsSection::Appearance, cx); });
    click("theme-picker");
    ASSERT_TRUE(read(ws).settings_page.theme_menu);
    const auto list = t.bounds_of(fw::ElementId("theme-menu-list"));
    const auto menu = t.bounds_of(fw::ElementId("theme-menu"));
    ASSERT_TRUE(list && menu);
    // The width is fixed and the height has a ceiling, so a longer list of themes scrolls inside
    // the menu instead of making it taller.
    EXPECT_EQ(list->size.width, 200);
    EXPECT_LE(list->size.height, 302);
    EXPECT_TRUE(menu->contains(list->center()));
}

// ---- window, start-up and rename ----

TEST_F(Screens, TheCaptionsCloseWritesTheWindowSizeWithNothingToSave) {
    // A way to close the window and the size it is given beforehand. The sizes differ, so the
    // second case cannot pass on what the first one wrote.
    struct Case {
        const char* what;
        std::function<void()> close;
        std::array<float, 2> size;
    };
    const Case cases[] = {
        {"the caption's close button", [this] { click("window-close"); }, {1111, 777}},
        {"the system's close command", [this] { EXPECT_TRUE(t.test_window()->simulate_close_request()); }, {990, 660}},
    };
    add_document("Doc", "", 1000);
    open_library();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto ws = open_window();
        t.test_window()->simulate_resize({c.size[0], c.size[1]});
        t.run_until_idle();
        // With no edit waiting, the size cannot reach the disk as a by-product of saving a
        // document; closing has to write it.
        ASSERT_FALSE(read(ws).unsaved);
        c.close();
        t.run_until_idle();
        EXPECT_TRUE(t.app().windows().empty()) << "the window closed";
        EXPECT_EQ(disk_settings().window_size, c.size);
    }
}

TEST_F(Screens, ADocumentFileWithoutAnIndexRowIsOpenedAtStart) {
    const std::string id = add_document("Survivor", "kept text", 1000);
    fs::remove(root / "index.json");
    // Removes every other file whose name begins with index.json as well, so the row cannot come
    // back from a copy. The document's own file is then the only trace of it.
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.path().filename().string().starts_with("index.json")) fs::remove(entry.path());
    open_library();
    auto ws = open_window();
    ASSERT_TRUE(read(ws).open_id());
    EXPECT_EQ(*read(ws).open_id(), id);
    // An empty library gets a new document at start, so a count of two would mean the file was
    // found too late.
    EXPECT_EQ(read(ws).rows.size(), 1u) << "no new empty document beside it";
    EXPECT_EQ(read(ws).editor()->document(t.app()).title.text, "Survivor");
}

TEST_F(Screens, TheRenameFieldOpensWithTheTrimmedTitleSelected) {
    // The spaces are part of the stored title; the field has to leave them out.
    const std::string id = add_document("  Old title  ", "", 1000);
    open_library();
    auto ws = open_window();
    right_click("doc-" + id);
    click("rm-rename");
    ASSERT_TRUE(read(ws).sidebar.rename);
    const auto& field = read(ws).sidebar.rename->field.read(t.app());
    EXPECT_EQ(field.text, "Old title");
    EXPECT_EQ(field.start, 0u);
    // The selection runs from 0 to the end of the trimmed text, 9 for "Old title", so the first
    // typed letter replaces it all.
    EXPECT_EQ(field.end, field.text.size());
    t.simulate_text("New");
    t.simulate_keystrokes("enter");
    t.run_until_idle();
    // The open document is renamed through its editor, which saves it.
    t.advance_clock(std::chrono::seconds(1));
    t.run_until_idle();
    EXPECT_EQ(disk_title(id), "New") << "typing replaced the old title";
}

// Enter or Escape drops the field; the keys go back to the page it was
// typed over, so the window's shortcuts and typing work at once.
TEST_F(Screens, FinishingARenameGivesTheKeysBackToThePage) {
    // How the rename ends, which page lies under it, and whether the editor or the window's root
    // should have the focus afterwards.
    struct Case {
        const char* what;
        const char* key;
        app::PageKind page;
        bool to_editor;
    };
    const Case cases[] = {
        {"enter over a document", "enter", app::PageKind::Document, true},
        {"escape over a document", "escape", app::PageKind::Document, true},
        {"enter over the home page, which shows no editor", "enter", app::PageKind::Home, false},
    };
    const std::string id = add_document("Doc", "", 1000);
    open_library();
    auto ws = open_window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The document is opened again in each round, since the round before ended in a new one;
        // then the page under test is put over it.
        act(ws, [&](app::Workspace& w, auto& cx) {
            w.open_document(id, cx);
            w.set_page(c.page, cx);
        });
        right_click("doc-" + id);
        click("rm-rename");
        ASSERT_TRUE(read(ws).sidebar.rename);
        t.simulate_text("Renamed");
        t.simulate_keystrokes(c.key);
        t.run_until_idle();
        ASSERT_FALSE(read(ws).sidebar.rename);
        EXPECT_EQ(editor_focused(ws), c.to_editor);
        // Exactly one of the two holds the focus: the root takes it when the page has no editor to
        // give it to.
        EXPECT_EQ(read(ws).focus_handle.is_focused(*t.window()), !c.to_editor) << "the window's root";

        // Focus in the right place matters for this: a chord and letters typed straight after the
        // rename, with no click in between.
        t.simulate_keystrokes("cmd-n");
        t.simulate_text("Plan");
        t.run_until_idle();
        ASSERT_TRUE(read(ws).open_id());
        EXPECT_NE(*read(ws).open_id(), id) << "cmd-n made a new document";
        EXPECT_EQ(editor_title(ws), "Plan") << "and the keys after it went into its title";
    }
}

}  // namespace
}  // namespace workspace_test
