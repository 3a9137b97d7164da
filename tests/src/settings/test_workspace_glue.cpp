/*
 * Runs settings operations against real workspace windows over a temporary library and checks what
 * each window, the process-wide settings and the saved file show afterwards. An operation goes in
 * through one window's settings host or its workspace, and where saves are queued the app runs
 * until idle before the results are read. Language, dark mode and the list of theme files are
 * shared by the whole process, so a change made in one window has to show in the others. An open
 * popover serves as the probe for a refresh: it closes when the editors are refreshed and stays
 * open otherwise.
 */
#include "tests/src/workspace/workspace_fixture.hpp"

#include <algorithm>
#include <fstream>
#include <mutex>

#include "core/store/store.hpp"
#include "core/theme/theme.hpp"
#include "src/ui/widgets.hpp"

using namespace workspace_test;
namespace settings = velto::settings;

namespace {

// The page's operations on real workspaces: one window's change reaches the
// others through their own updates, and a failure stays in its window.
class SettingsOnWorkspaces : public WorkspaceTest {
protected:
    // The host is taken from the workspace inside that workspace's own update, so what fn does
    // counts as asked for by this window.
    void with_host(const fw::Entity<app::Workspace>& ws, const std::function<void(settings::Host&)>& fn) {
        act(ws, [&](app::Workspace& w, fw::Context<app::Workspace>& cx) { fn(*w.settings_host(cx)); });
    }
    // Opens the insert menu under the first block, as typing "/" there does.
    void open_popover(const fw::Entity<app::Workspace>& ws) {
        auto ed = velto::editor::editor_of(*read(ws).editor());
        // A failed ASSERT leaves only this helper, not the calling test, so a test that depends on
        // the popover checks popover_open itself.
        ASSERT_TRUE(ed);
        (void)ed->update(t.app(), [](velto::editor::Editor& e, velto::editor::EditorContext& cx) {
            // The overlay is set directly instead of by key presses. front() needs a document with
            // at least one block.
            e.overlay = velto::overlays::popover::InsertMenu{e.core.document.blocks.front().id};
            cx.notify();
        });
        t.run_until_idle();
    }
    // Counts an overlay of any kind, not just the insert menu.
    bool popover_open(const fw::Entity<app::Workspace>& ws) { return !page_editor(ws).overlay.is_none(); }
    bool has_menu(std::string_view title) {
        const auto& menus = t.app().menus();
        return std::ranges::any_of(menus, [&](const fw::Menu& m) { return m.title == title; });
    }
};

TEST_F(SettingsOnWorkspaces, EnglishIsSavedAndRebuildsTheMenus) {
    open_library();
    auto first = open_window();
    auto second = open_window();
    // The menus are put in while the language is still Chinese, so the later title "File" can only
    // come from a rebuild.
    app::install_app_menus(t.app());
    ASSERT_TRUE(has_menu("文件"));
    with_host(first, [](settings::Host& h) { settings::set_language(h, 1); });
    t.run_until_idle();
    EXPECT_TRUE(velto::settings::ENGLISH.load());
    EXPECT_TRUE(has_menu("File"));
    EXPECT_FALSE(read(first).notice);
    EXPECT_FALSE(read(second).notice);
    // The match is on the raw text, so the space after the colon is part of what the writer has to
    // produce.
    EXPECT_NE(workspace_test::read_file(root / "preferences.json").find("\"english\": true"), std::string::npos);
}

TEST_F(SettingsOnWorkspaces, EnglishClosesTheOpenPopoverInTheEditorOfEveryWindow) {
    // Each window gets a document of its own, so the second popover cannot close merely because
    // both windows show the same one.
    const std::string a = add_document("一", "正文", 2), b = add_document("二", "正文", 1);
    open_library();
    auto first = open_window({.document_id = a});
    auto second = open_window({.document_id = b});
    open_popover(first);
    open_popover(second);
    ASSERT_TRUE(popover_open(first) && popover_open(second));
    // Neither the language nor the theme nor the look changes: nothing closes.
    with_host(second, [](settings::Host& h) { settings::toggle_remote_images(h); });
    EXPECT_TRUE(popover_open(first) && popover_open(second));
    // Asked for in the first window only; the second has to follow through its own update.
    with_host(first, [](settings::Host& h) { settings::set_language(h, 1); });
    EXPECT_FALSE(popover_open(first));
    EXPECT_FALSE(popover_open(second));
}

TEST_F(SettingsOnWorkspaces, AFailedSaveIsNoticedOnlyInTheWindowThatAsked) {
    open_library();
    auto first = open_window();
    auto second = open_window();
    // A folder at the file's path makes the save fail, since a file cannot be written over it.
    fs::create_directories(root / "preferences.json");
    with_host(second, [](settings::Host& h) { settings::set_language(h, 1); });
    t.run_until_idle();
    ASSERT_TRUE(read(second).notice);
    // Only the prefix is compared; the reason after it is left open.
    EXPECT_TRUE(read(second).notice->starts_with("设置保存失败: "));
    EXPECT_EQ(read(second).notice_kind, app::NoticeKind::Error);
    EXPECT_FALSE(read(first).notice);
    // A save that fails also leaves the language as it was, so memory and disk do not part.
    EXPECT_FALSE(velto::settings::ENGLISH.load());
}

TEST_F(SettingsOnWorkspaces, SectionsAndPagesGoThroughTheWorkspace) {
    open_library();
    auto ws = open_window();
    act(ws, [](app::Workspace& w, fw::Context<app::Workspace>& cx) {
        w.open_settings_section(settings::SettingsSection::About, cx);
    });
    EXPECT_EQ(read(ws).page, app::PageKind::Settings);
    EXPECT_EQ(read(ws).settings_page.section, settings::SettingsSection::About);
    // The host's page number ends up as the workspace's own page kind: PAGE_TRASH becomes
    // PageKind::Trash.
    with_host(ws, [](settings::Host& h) { h.set_page(settings::PAGE_TRASH); });
    EXPECT_EQ(read(ws).page, app::PageKind::Trash);
}

TEST_F(SettingsOnWorkspaces, PreferenceWritesTakeTheirTurnWithTheLibrarysOtherWriters) {
    // The folder's lock is one per process: a write beside a store job that
    // holds it would end the program, so writes queue on the library's worker.
    open_library();
    auto ws = open_window();
    auto& shared = *velto::shared_store::shared(t.app());
    std::vector<bool> seen;
    // Queues a store job that reports whether the preferences file exists yet. Its answer goes
    // into seen in the order the jobs finish.
    auto look = [&] {
        shared.run(
            t.app(),
            [this](velto::store::Store& s, velto::store::ParsedFiles&) {
                // Held while the file is looked for, so this job is one of the lock holders that
                // the write must not meet.
                auto guard = velto::store::lock_library(s);
                return fs::exists(root / "preferences.json");
            },
            [&](bool exists, fw::App&) { seen.push_back(exists); });
    };
    act(ws, [&](app::Workspace& w, fw::Context<app::Workspace>& cx) {
        // Three jobs go in during one update: look, write, look. With the queue's order kept, the
        // first look finds no file and the second finds it, hence {false, true}. A write made at
        // once, outside the queue, would give {true, true}.
        look();
        settings::toggle_remote_images(*w.settings_host(cx));
        look();
    });
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_FALSE(velto::settings::preferences_get().remote_images);
}

// The main window watches the themes folder from its start; a quick note does not.
TEST_F(SettingsOnWorkspaces, AThemeFileChangedOutsideIsSeenWhileTheProgramRuns) {
    open_library();
    {
        // Cleared to "not listed yet", which is different from a list that is empty. The mutex is
        // taken in a small scope at each look, so it is not held while windows open or the clock
        // runs.
        std::lock_guard lock(settings::THEME_FILES().mutex);
        settings::THEME_FILES().files.reset();
    }
    auto note = open_window({.quick_note = true});
    {
        std::lock_guard lock(settings::THEME_FILES().mutex);
        EXPECT_FALSE(settings::THEME_FILES().files) << "a quick note lists nothing";
    }
    auto ws = open_window();
    {
        std::lock_guard lock(settings::THEME_FILES().mutex);
        // The list is present but empty: the main window has looked and found no theme files.
        ASSERT_TRUE(settings::THEME_FILES().files);
        EXPECT_TRUE(settings::THEME_FILES().files->empty());
    }
    open_popover(ws);
    // The same step of the clock brings in the new file further down, so here it shows that a look
    // without changes refreshes nothing.
    t.advance_clock(800ms);
    t.run_until_idle();
    EXPECT_TRUE(popover_open(ws)) << "an unchanged folder reloads nothing";

    fs::create_directories(root / "themes");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the clock moves.
    std::ofstream(root / "themes" / "mine.css") << ":root { --text: #112233; }";
    t.advance_clock(800ms);
    t.run_until_idle();
    {
        std::lock_guard lock(settings::THEME_FILES().mutex);
        ASSERT_TRUE(settings::THEME_FILES().files);
        EXPECT_EQ(settings::THEME_FILES().files->size(), 1u);
    }
    EXPECT_FALSE(popover_open(ws)) << "the windows were refreshed with the reloaded themes";
}

// The window's system appearance, as the platform reports a switch.
TEST_F(SettingsOnWorkspaces, TheSystemAppearanceCountsOnlyWhileThePreferenceFollowsIt) {
    open_library();
    auto ws = open_window();
    // Asked for up front so that the field exists when its placeholder colour is checked in the
    // loop.
    act(ws, [](app::Workspace& w, fw::Context<app::Workspace>& cx) { (void)w.search_field_entity(cx); });
    open_popover(ws);
    struct Case {
        std::string_view appearance;
        bool system_dark;
        bool dark;
    };
    // An empty appearance follows the system; "light" and "dark" override it. In the third case
    // the system goes dark and the look has to stay light.
    const Case cases[] = {{"", true, true}, {"", false, false}, {"light", true, false}, {"dark", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + std::string(c.appearance) + (c.system_dark ? "' dark" : "' light"));
        velto::settings::Preferences prefs;
        prefs.english = false;
        prefs.appearance = std::string(c.appearance);
        velto::settings::preferences_apply(prefs);
        // Read after the preference is applied, so only a change brought by the appearance event
        // below counts as a switch.
        const bool was_dark = velto::theme::DARK_MODE.load();
        const auto appearance = c.system_dark ? fw::Appearance::Dark : fw::Appearance::Light;
        // The platform's value is set before the window's handler is called, so code that asks the
        // platform gets the same answer as the event carries.
        t.platform().set_appearance(appearance);
        t.test_window()->handlers().appearance(appearance);
        t.run_until_idle();
        EXPECT_EQ(velto::theme::DARK_MODE.load(), c.dark);
        if (was_dark == c.dark) continue;
        // A switch lays the page out again and gives both search fields the
        // placeholder colour of the new look.
        EXPECT_FALSE(popover_open(ws));
        const fw::Hsla placeholder = app::search_placeholder_color();
        EXPECT_EQ(read(ws).shortcut_search.read(t.app()).placeholder_color, placeholder);
        ASSERT_TRUE(read(ws).search_field);
        EXPECT_EQ(read(ws).search_field->read(t.app()).placeholder_color, placeholder);
        // Red 31, green 34 and blue 37 have a spread of 6 and a largest plus smallest of 68. That
        // gives hue 60 * (4 - 3/6) = 210 degrees, saturation 6/68 = 0.0882 and lightness 34/255 =
        // 0.1333.
        if (!c.dark) {
            // #1F2225 at 0.3.
            EXPECT_NEAR(placeholder.h, 210.f / 360.f, 1e-3f);
            EXPECT_NEAR(placeholder.s, 0.0882353f, 1e-3f);
            EXPECT_NEAR(placeholder.l, 0.1333333f, 1e-3f);
            EXPECT_NEAR(placeholder.a, 0.3f, 1e-3f);
        } else {
            // In the dark look the colour only has to differ from the light one; its exact value
            // is not fixed here.
            EXPECT_NE(placeholder, velto::ui::fw_color(velto::theme::hex_hsla(0x1F2225, 0.3f))) << "adapted";
        }
        // The switch closed the popover, so it is opened again for the next case. A case without a
        // switch leaves it open.
        open_popover(ws);
    }
    // Puts the process-wide look back for later tests. The system flag goes first, because the
    // empty preference on the next line takes its answer from it.
    velto::theme::set_system_dark(false);
    (void)velto::theme::update_dark_mode("");
}

}  // namespace
