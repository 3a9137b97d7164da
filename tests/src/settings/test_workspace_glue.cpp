#include "tests/src/workspace/workspace_fixture.hpp"

#include <algorithm>

#include "core/store/store.hpp"

using namespace workspace_test;
namespace settings = velto::settings;

namespace {

// The page's operations on real workspaces: one window's change reaches the
// others through their own updates, and a failure stays in its window.
class SettingsOnWorkspaces : public WorkspaceTest {
protected:
    void with_host(const fw::Entity<app::Workspace>& ws, const std::function<void(settings::Host&)>& fn) {
        act(ws, [&](app::Workspace& w, fw::Context<app::Workspace>& cx) { fn(*w.settings_host(cx)); });
    }
    bool has_menu(std::string_view title) {
        const auto& menus = t.app().menus();
        return std::ranges::any_of(menus, [&](const fw::Menu& m) { return m.title == title; });
    }
};

TEST_F(SettingsOnWorkspaces, EnglishIsSavedAndRebuildsTheMenus) {
    open_library();
    auto first = open_window();
    auto second = open_window();
    app::install_app_menus(t.app());
    ASSERT_TRUE(has_menu("文件"));
    with_host(first, [](settings::Host& h) { settings::set_language(h, 1); });
    t.run_until_idle();
    EXPECT_TRUE(velto::settings::ENGLISH.load());
    EXPECT_TRUE(has_menu("File"));
    EXPECT_FALSE(read(first).notice);
    EXPECT_FALSE(read(second).notice);
    EXPECT_NE(read_file(root / "preferences.json").find("\"english\": true"), std::string::npos);
}

TEST_F(SettingsOnWorkspaces, AFailedSaveIsNoticedOnlyInTheWindowThatAsked) {
    open_library();
    auto first = open_window();
    auto second = open_window();
    fs::create_directories(root / "preferences.json");
    with_host(second, [](settings::Host& h) { settings::set_language(h, 1); });
    t.run_until_idle();
    ASSERT_TRUE(read(second).notice);
    EXPECT_TRUE(read(second).notice->starts_with("设置保存失败: "));
    EXPECT_EQ(read(second).notice_kind, app::NoticeKind::Error);
    EXPECT_FALSE(read(first).notice);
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
    auto look = [&] {
        shared.run(
            t.app(),
            [this](velto::store::Store& s, velto::store::ParsedFiles&) {
                auto guard = velto::store::lock_library(s);
                return fs::exists(root / "preferences.json");
            },
            [&](bool exists, fw::App&) { seen.push_back(exists); });
    };
    act(ws, [&](app::Workspace& w, fw::Context<app::Workspace>& cx) {
        look();
        settings::toggle_remote_images(*w.settings_host(cx));
        look();
    });
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_FALSE(velto::settings::preferences_get().remote_images);
}

TEST_F(SettingsOnWorkspaces, TheSystemAppearanceCountsOnlyWhileThePreferenceFollowsIt) {
    open_library();
    auto ws = open_window();
    struct Case {
        std::string_view appearance;
        bool system_dark;
        bool dark;
    };
    const Case cases[] = {{"", true, true}, {"", false, false}, {"light", true, false}, {"dark", false, true}};
    for (const Case& c : cases) {
        velto::settings::Preferences prefs;
        prefs.english = false;
        prefs.appearance = std::string(c.appearance);
        velto::settings::preferences_apply(prefs);
        act(ws, [&](app::Workspace& w, fw::Context<app::Workspace>& cx) {
            w.system_appearance_changed(c.system_dark, cx);
        });
        EXPECT_EQ(velto::theme::DARK_MODE.load(), c.dark) << "'" << c.appearance << "' " << c.system_dark;
    }
    velto::theme::set_system_dark(false);
    (void)velto::theme::update_dark_mode("");
}

}  // namespace
