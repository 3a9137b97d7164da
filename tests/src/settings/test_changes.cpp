#include "tests/src/settings/settings_fixture.hpp"

#include "src/shortcuts/shortcuts.hpp"

using namespace settings_test;
using settings::SettingsSection;

namespace {

class Changes : public SettingsTest {};

TEST_F(Changes, ChoosingEnglishWhenTheFileCannotBeWrittenKeepsChineseAndSaysSoInChinese) {
    auto page = open_page();
    // A folder in the file's place refuses the write, whoever runs the test.
    fs::create_directories(prefs_file());
    click(fw::ElementId("lang", 1));
    ASSERT_EQ(state(page).errors.size(), 1u);
    EXPECT_TRUE(state(page).errors[0].starts_with("设置保存失败: ")) << state(page).errors[0];
    EXPECT_GT(state(page).errors[0].size(), std::string("设置保存失败: ").size()) << "the error's own text follows";
    EXPECT_FALSE(settings::ENGLISH.load());
    EXPECT_FALSE(settings::preferences_get().english);
    EXPECT_EQ(state(page).refreshes, 0);
    // The next change starts again from the installed record.
    fs::remove(prefs_file());
    click("pref-remote");
    EXPECT_FALSE(prefs_on_disk().english);
    EXPECT_FALSE(prefs_on_disk().remote_images);
}

TEST_F(Changes, ChoosingEnglishRefreshesEveryWindowOnceAndRebuildsTheMenus) {
    auto first = open_page();
    auto second = open_page();
    // The second window is the one drawn last, so the click lands there.
    click(fw::ElementId("lang", 1));
    EXPECT_TRUE(settings::ENGLISH.load());
    EXPECT_TRUE(prefs_on_disk().english);
    EXPECT_EQ(state(first).refreshes, 1);
    EXPECT_EQ(state(second).refreshes, 1);
    EXPECT_FALSE(state(first).popover_open);
    EXPECT_EQ(state(second).menu_builds, 1);
    EXPECT_TRUE(shows("settings-nav-Some(General)", "General"));
}

TEST_F(Changes, TheAppearanceAlreadyInEffectIsSavedWithoutARefresh) {
    theme::set_system_dark(true);
    install(settings::Preferences{.english = false});
    ASSERT_TRUE(theme::DARK_MODE.load());
    auto page = open_page();
    show(page, SettingsSection::Appearance);
    click(fw::ElementId("appearance", 2));
    EXPECT_EQ(prefs_on_disk().appearance, "dark");
    EXPECT_EQ(state(page).refreshes, 0);
    click(fw::ElementId("appearance", 1));
    EXPECT_FALSE(theme::DARK_MODE.load());
    EXPECT_EQ(state(page).refreshes, 1);
    theme::set_system_dark(false);
}

TEST_F(Changes, SwitchesSaveAndRedrawOnlyTheirOwnWindow) {
    auto first = open_page();
    auto second = open_page();
    click("pref-remote");
    click("pref-update");
    const auto saved = prefs_on_disk();
    EXPECT_FALSE(saved.remote_images);
    EXPECT_FALSE(saved.auto_update);
    EXPECT_EQ(settings::preferences_get(), saved);
    EXPECT_EQ(state(first).refreshes + state(second).refreshes, 0);
}

TEST_F(Changes, ChangesMadeWhileAWriteRunsBuildOnEachOther) {
    auto page = open_page();
    with_host(page, [](settings::Host& h) {
        settings::toggle_remote_images(h);
        settings::toggle_auto_update(h);
        settings::toggle_remote_images(h);
        EXPECT_TRUE(settings::save_in_flight(h.app()));
        // Nothing is installed before its write is answered.
        EXPECT_TRUE(settings::preferences_get().remote_images);
    });
    t.run_until_idle();
    EXPECT_FALSE(settings::save_in_flight(t.app()));
    const auto saved = prefs_on_disk();
    EXPECT_TRUE(saved.remote_images);
    EXPECT_FALSE(saved.auto_update);
    EXPECT_EQ(settings::preferences_get(), saved);
}

TEST_F(Changes, TheHotKeySwitchTellsTheHostBothWays) {
    auto page = open_page();
    with_host(page, [](settings::Host& h) { settings::toggle_quick_hotkey(h); });
    t.run_until_idle();
    with_host(page, [](settings::Host& h) { settings::toggle_quick_hotkey(h); });
    t.run_until_idle();
    EXPECT_EQ(state(page).hotkey_changes, (std::vector<bool>{false, true}));
}

TEST_F(Changes, AWindowClosedBeforeItsWriteIsAnsweredStillGetsTheRecordInstalled) {
    {
        auto page = open_page();
        with_host(page, [](settings::Host& h) { settings::set_appearance(h, 2); });
    }
    t.app().remove_window(t.window()->id());
    t.run_until_idle();
    EXPECT_EQ(settings::preferences_get().appearance, "dark");
    EXPECT_TRUE(theme::DARK_MODE.load());
}

// ---- navigation ----

class Navigation : public SettingsTest {};

TEST_F(Navigation, ListsSixRowsInOrderWithTheShownOneHighlighted) {
    auto page = open_page();
    show(page, SettingsSection::Shortcuts);
    std::vector<float> tops;
    int highlighted = 0;
    for (const auto& entry : settings::nav_entries()) {
        const auto id = fw::ElementId(settings::nav_id(entry));
        tops.push_back(bounds(id).top());
        if (fill_of(id) == ui_black(0.072f)) ++highlighted;
    }
    EXPECT_TRUE(std::ranges::is_sorted(tops));
    EXPECT_EQ(settings::nav_id(settings::nav_entries()[4]), "settings-nav-None");
    EXPECT_EQ(settings::nav_id(settings::nav_entries()[3]), "settings-nav-Some(Library)");
    EXPECT_EQ(highlighted, 1);
    EXPECT_EQ(fill_of("settings-nav-Some(Shortcuts)"), ui_black(0.072f));
    EXPECT_TRUE(shows("settings-nav-Some(Library)", "文档库"));

    click("settings-nav-None");
    EXPECT_EQ(state(page).page, settings::PAGE_TRASH);
    EXPECT_EQ(fill_of("settings-nav-None"), ui_black(0.072f));
    EXPECT_NE(fill_of("settings-nav-Some(Shortcuts)"), ui_black(0.072f));
    click("settings-nav-Some(About)");
    EXPECT_EQ(state(page).page, settings::PAGE_SETTINGS);
    EXPECT_EQ(state(page).state.section, SettingsSection::About);
}

TEST_F(Navigation, ClickingTheShownSectionScrollsToTheTopAndClosesTheThemeMenu) {
    auto page = open_page({900, 400});
    show(page, SettingsSection::Appearance);
    click("theme-picker");
    ASSERT_TRUE(state(page).state.theme_menu);
    state(page).state.scroll->set_offset({0, -120});
    click("settings-nav-Some(Appearance)");
    EXPECT_FALSE(state(page).state.theme_menu);
    EXPECT_EQ(state(page).state.scroll->offset(), (fw::Point{0, 0}));
    EXPECT_FALSE(drawn("theme-menu"));
}

TEST_F(Navigation, HidingTheSidebarMovesTheCornerButtonsIntoTheTopBar) {
    auto page = open_page();
    auto icon_of = [&](const fw::ElementId& id) {
        const fw::Bounds b = bounds(id);
        for (auto* s : t.scene().all<fw::SvgPrimitive>())
            if (b.contains(s->bounds.center())) return s->path;
        return std::string();
    };
    EXPECT_EQ(icon_of("settings-collapse"), "icons/panel-left-close.svg");
    const float nav_left = bounds("settings-collapse").left();
    click("settings-collapse");
    EXPECT_EQ(icon_of("settings-collapse"), "icons/panel-left-open.svg");
    EXPECT_FALSE(state(page).sidebar);
    EXPECT_FALSE(drawn("settings-nav-Some(General)"));
    const fw::Bounds collapse = bounds("settings-collapse");
    const fw::Bounds page_box = bounds("settings-page");
    EXPECT_EQ(page_box.left(), 0);
    EXPECT_LT(collapse.bottom(), page_box.top() + 48);
    EXPECT_EQ(collapse.left(), 20) << "padding 16 and margin 4";
    EXPECT_EQ(collapse.left(), nav_left);
    EXPECT_TRUE(drawn("settings-home"));
    click("settings-home");
    EXPECT_EQ(state(page).page, settings::PAGE_HOME);
}

TEST_F(Navigation, ResetAllAppearsOnlyForABindingOtherThanTheGlobalKey) {
    auto page = open_page();
    velto::shortcuts::Shortcuts shortcuts;
    shortcuts.overrides = {{"global", "cmd-shift-space"}};
    t.app().set_global(shortcuts);
    show(page, SettingsSection::Shortcuts);
    EXPECT_FALSE(drawn("shortcuts-reset-all"));
    t.app().global<velto::shortcuts::Shortcuts>().overrides["editor::Bold"] = "cmd-shift-b";
    t.window()->refresh();
    t.run_until_idle();
    EXPECT_LE(bounds("settings-page").size.width, 1000);
    click("shortcuts-reset-all");
    EXPECT_EQ(state(page).resets, 1);
}

}  // namespace
