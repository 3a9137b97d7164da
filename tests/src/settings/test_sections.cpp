/*
 * Drives the settings page as a user would: it opens the page, switches section, clicks or sends
 * keys, then reads drawn fills and texts, page state and the preferences on disk. Preferences
 * installed from outside the page need a window refresh and an idle run before the drawing can be
 * checked. The preview tests draw a theme sample on a plain board instead, and the screen tests
 * mainly save pictures. Themes come from the built-ins plus files written under the themes folder
 * of the test root.
 */
#include "tests/src/settings/settings_fixture.hpp"

#include <fmt/format.h>

#include "core/store/files.hpp"

using namespace settings_test;
using settings::SettingsSection;

namespace {

// Reads the appearance on each call, so a test may switch between light and dark and still compare
// with the right colour: white in light, a mid grey in dark.
fw::Hsla chosen_fill() {
    return theme::dark_appearance() ? fw::Hsla{0.6667f, 0.0149f, 0.3941f, 1} : velto::ui::rgb_color(0xFFFFFF);
}

// Adds theme set-up to the common fixture: files in the user's themes folder and a change of theme
// that leaves the other preferences alone.
class Sections : public SettingsTest {
protected:
    // A user theme of its own and an edited craft, next to the built-ins.
    void write_user_themes() {
        auto craft = themes::builtin_css("craft");
        ASSERT_TRUE(craft);
        // Both files start from the built-in craft text, so they parse. A new name makes a theme
        // of the user's own; the built-in's file name with changed text makes an edited built-in.
        write_file(root / "themes" / "mine.css", themes::rename_theme_text(*craft, "Mine"));
        write_file(root / "themes" / "craft.css", *craft + "\n/* tweaked */\n");
    }
    void use_theme(std::string name, bool all = true) {
        // Starts from the current preferences, so language and appearance set earlier in a test
        // survive the change of theme.
        settings::Preferences prefs = settings::preferences_get();
        prefs.theme = std::move(name);
        install(prefs, all);
    }
};

TEST_F(Sections, GeneralFollowsTheLanguage) {
    install(settings::Preferences{.english = true});
    auto page = open_page();
    // Segment 1 is English and segment 0 Chinese.
    EXPECT_EQ(fill_of(fw::ElementId("lang", 1)), chosen_fill());
    EXPECT_NE(fill_of(fw::ElementId("lang", 0)), chosen_fill());
    EXPECT_TRUE(shows("settings-page", "Interface language"));
    EXPECT_TRUE(shows("settings-page", "Download web images"));
    click(fw::ElementId("lang", 0));
    EXPECT_FALSE(settings::ENGLISH.load());
    EXPECT_TRUE(shows("settings-page", "界面语言"));
    // The language change must refresh the windows exactly once.
    EXPECT_EQ(state(page).refreshes, 1);
}

TEST_F(Sections, TheAppearanceControlShowsOnlyExactValues) {
    struct Case {
        std::string_view appearance;
        std::int64_t chosen;
    };
    // Matching is exact, including case: "Dark", "LIGHT" and the unknown "system" fall back to
    // segment 0, just like an empty value.
    const Case cases[] = {{"", 0}, {"light", 1}, {"dark", 2}, {"Dark", 0}, {"LIGHT", 0}, {"system", 0}};
    auto page = open_page();
    show(page, SettingsSection::Appearance);
    for (const Case& c : cases) {
        settings::Preferences prefs = settings::preferences_get();
        prefs.appearance = std::string(c.appearance);
        install(prefs);
        // The preferences were replaced behind the page's back, so the window has to be told to
        // draw again.
        t.window()->refresh();
        t.run_until_idle();
        // Checks all three segments for each value, so a second highlighted segment fails as
        // surely as a missing one.
        for (std::int64_t i = 0; i < 3; ++i)
            EXPECT_EQ(fill_of(fw::ElementId("appearance", i)) == chosen_fill(), i == c.chosen)
                << "'" << c.appearance << "' segment " << i;
    }
}

// A stored name may belong to a theme that no longer exists. The page then shows the first
// registry entry, and the menu opens with that entry highlighted instead of the stored name.
TEST_F(Sections, AnUnknownThemeNameShowsTheFirstEntry) {
    use_theme("no-such-theme");
    auto page = open_page();
    show(page, SettingsSection::Appearance);
    const auto entries = themes::registry_entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(settings::current_theme_entry().name, entries.front().name);
    EXPECT_TRUE(shows("theme-picker", entries.front().display_name));
    click("theme-picker");
    EXPECT_EQ(state(page).state.theme_menu, entries.front().name);
}

TEST_F(Sections, TheCssRowAndTheMenuBadgesTellBuiltInEditedAndOwnThemesApart) {
    write_user_themes();
    struct Case {
        std::string_view theme;
        std::optional<std::string_view> remove_label;
        std::optional<std::string_view> badge;
        bool built_in_text;
    };
    // An untouched built-in has no remove button and no badge. An edited one can be restored to
    // its default, and a theme of the user's own can be deleted.
    const Case cases[] = {
        {"notion", std::nullopt, std::nullopt, true},
        {"craft", "恢复默认", "已修改", false},
        {"mine", "删除", "自定义", false},
    };
    auto page = open_page();
    show(page, SettingsSection::Appearance);
    for (const Case& c : cases) {
        use_theme(std::string(c.theme));
        t.window()->refresh();
        t.run_until_idle();
        SCOPED_TRACE(std::string(c.theme));
        EXPECT_EQ(drawn("theme-remove"), c.remove_label.has_value());
        if (c.remove_label) {
            EXPECT_TRUE(shows("theme-remove", *c.remove_label, 12));
        }
        // The fixed text for built-in themes must appear for notion alone; the two themes with a
        // file describe that file instead.
        EXPECT_EQ(settings::css_description(settings::current_theme_entry(), root) == "内置主题", c.built_in_text);
        // The rows exist only while the menu is open. The second click below closes it again, so
        // the next case starts from a closed menu.
        click("theme-picker");
        const fw::ElementId row("theme-opt-" + std::string(c.theme));
        if (c.badge) {
            EXPECT_TRUE(shows(row, *c.badge, 11));
        }
        click("theme-picker");
    }
}

TEST_F(Sections, TheCssFileIsShownRelativeToTheLibraryWhenInsideIt) {
    struct Case {
        fs::path file;
        fs::path library;
        std::string shown;
    };
    // The second case has a trailing slash on the library. In the third, "/library2" begins with
    // the letters of "/lib" but is another folder, so a plain text prefix test would be wrong. A
    // file equal to the library has no relative part left and is shown in full.
    const Case cases[] = {
        {"/lib/themes/x.css", "/lib", "themes/x.css"},
        {"/lib/themes/x.css", "/lib/", "themes/x.css"},
        {"/library2/themes/x.css", "/lib", "/library2/themes/x.css"},
        {"/elsewhere/x.css", "/lib", "/elsewhere/x.css"},
        {"/lib", "/lib", "/lib"},
    };
    for (const Case& c : cases) {
        themes::ThemeEntry e;
        e.path = c.file;
        EXPECT_EQ(settings::css_description(e, c.library), c.shown) << c.file;
    }
}

TEST_F(Sections, DocumentsShowTheFolderAndOpenTheTrash) {
    auto page = open_page();
    show(page, SettingsSection::Library);
    EXPECT_TRUE(shows("settings-page", velto::store::library_root().string(), 12));
    EXPECT_TRUE(shows("settings-page", "删除的文档保留 30 天后自动清除。", 12));
    click("reveal-library");
    // The test platform records the paths it is asked to reveal, so the click can be checked by
    // its argument.
    EXPECT_EQ(t.platform().services().revealed_paths, std::vector<fs::path>{root});
    click("open-trash");
    // The trash is a page of its own, not a section, so the click changes the page number.
    EXPECT_EQ(state(page).page, settings::PAGE_TRASH);
    EXPECT_EQ(fill_of("settings-nav-None"), ui_black(0.072f));
}

TEST_F(Sections, TheDarkAppearanceDrawsTheCardsOnTheDarkSurface) {
    auto page = open_page();
    // Measured once in light. The same centre is used again after the switch to dark, which relies
    // on the row keeping its place.
    const fw::Bounds row = bounds("pref-remote");
    // Finds the card behind the row by its look: a top border of 1, a corner radius of 12, and
    // bounds around the row's centre. It reads the current scene at each call, so it can run again
    // after a repaint.
    auto card_fills = [&] {
        std::vector<fw::Hsla> out;
        for (auto* q : t.scene().all<fw::Quad>())
            if (q->border_widths.top == 1 && q->corner_radii.top_left == 12 && q->bounds.contains(row.center()))
                if (auto* solid = std::get_if<fw::Hsla>(&q->background)) out.push_back(*solid);
        return out;
    };
    // Comparing whole lists also demands that exactly one card surrounds the row.
    EXPECT_EQ(card_fills(), std::vector<fw::Hsla>{velto::ui::rgb_color(0xFFFFFF)});
    install(settings::Preferences{.english = false, .appearance = "dark"});
    t.window()->refresh();
    t.run_until_idle();
    EXPECT_EQ(card_fills(), std::vector<fw::Hsla>{velto::ui::DARK_SURFACE});
    (void)page;
}

// ---- theme picker ----

class Picker : public Sections {};

TEST_F(Picker, OpensOnTheCurrentRowAndTheHighlightFollowsThePointer) {
    use_theme("notion");
    auto page = open_page();
    show(page, SettingsSection::Appearance);
    click("theme-picker");
    ASSERT_EQ(state(page).state.theme_menu, "notion");
    // The highlighted row carries this faint fill, and on opening it is the current theme's row.
    EXPECT_EQ(fill_of("theme-opt-notion"), ui_black(0.045f));
    const fw::Bounds picker = bounds("theme-picker");
    EXPECT_GE(bounds("theme-menu").top(), picker.bottom());

    t.simulate_mouse_move(bounds("theme-opt-obsidian").center());
    t.run_until_idle();
    EXPECT_EQ(state(page).state.theme_menu, "obsidian");
    // A point just inside the menu's corner lies on its edge, not on a row, so the pointer has
    // left the rows without leaving the menu.
    t.simulate_mouse_move(bounds("theme-menu").origin + fw::Point{2, 1});
    t.run_until_idle();
    EXPECT_EQ(state(page).state.theme_menu, "obsidian") << "leaving a row keeps it highlighted";

    // The check stays on the current theme.
    auto has_check = [&](std::string_view name) {
        // The check mark is an image without an id, so it is searched for by position inside the
        // slot that the row reserves for it.
        const fw::Bounds slot = bounds(fw::ElementId("theme-opt-" + std::string(name) + "-check"));
        for (auto* s : t.scene().all<fw::SvgPrimitive>())
            if (slot.contains(s->bounds.center())) return true;
        return false;
    };
    // Hovering moved the highlight to obsidian but chose nothing, so the mark must not follow it.
    EXPECT_TRUE(has_check("notion"));
    EXPECT_FALSE(has_check("obsidian"));
}

TEST_F(Picker, APressOutsideClosesAndAPressOnThePickerDoesNotReopen) {
    auto page = open_page();
    show(page, SettingsSection::Appearance);
    click("theme-picker");
    ASSERT_TRUE(state(page).state.theme_menu);
    // The press lands outside the menu yet on the button that opens it. If the press closed the
    // menu and the click then toggled it, it would be open again, so the state is read after the
    // whole click.
    click("theme-picker");
    EXPECT_FALSE(state(page).state.theme_menu) << "the second click closes it for good";
    click("theme-picker");
    ASSERT_TRUE(state(page).state.theme_menu);
    // This point is away from both the menu and the picker button.
    t.simulate_mouse_down({900, 700});
    t.simulate_mouse_up({900, 700});
    t.run_until_idle();
    EXPECT_FALSE(state(page).state.theme_menu);
    EXPECT_FALSE(drawn("theme-menu"));
}

TEST_F(Picker, ARowPressChoosesTheThemeAndRefreshesTheWindows) {
    auto page = open_page();
    show(page, SettingsSection::Appearance);
    click("theme-picker");
    // Read only after the click, because opening the menu is what loads the full list.
    const auto entries = themes::registry_entries();
    ASSERT_GE(entries.size(), 4u) << "the first opening loads every theme";
    click("theme-opt-obsidian");
    EXPECT_FALSE(state(page).state.theme_menu);
    // The choice must arrive in the file, in the preferences in memory and in the resolved entry,
    // with a single refresh for all of it.
    EXPECT_EQ(prefs_on_disk().theme, "obsidian");
    EXPECT_EQ(settings::preferences_get().theme_name(), "obsidian");
    EXPECT_EQ(state(page).refreshes, 1);
    EXPECT_EQ(settings::current_theme_entry().name, "obsidian");
}

TEST_F(Picker, TheCssButtonsActOnTheCurrentTheme) {
    write_user_themes();
    use_theme("mine");
    std::vector<fs::path> opened;
    // Replaces the opener, so edited files are noted down and not launched. It refers to the local
    // vector, so it is cleared at the end, before that vector goes away.
    settings::set_local_file_opener([&](const fs::path& p) { opened.push_back(p); });
    auto page = open_page();
    show(page, SettingsSection::Appearance);

    click("theme-edit");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.back(), root / "themes" / "mine.css");

    // Duplicating writes a new file, opens it and makes the copy the current theme, so the
    // selection is no longer "mine".
    click("theme-duplicate");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_TRUE(fs::exists(opened.back()));
    EXPECT_NE(settings::preferences_get().theme, "mine");

    // The copy is current now; without this step the remove button would act on the copy instead.
    use_theme("mine");
    click("theme-remove");
    EXPECT_FALSE(fs::exists(root / "themes" / "mine.css"));
    // Removing the current theme leaves the preference without a target, so it goes back to craft
    // and the feishu flag is off.
    EXPECT_EQ(prefs_on_disk().theme, "craft");
    EXPECT_FALSE(prefs_on_disk().feishu);
    settings::set_local_file_opener({});
}

// ---- the preview ----

class Preview : public SettingsTest {
protected:
    // Builds an entry in memory from the built-in craft theme with some values overridden, so a
    // test names only the values it is about. When craft cannot be parsed, the failure is recorded
    // and a base theme stands in, which avoids reading an empty result.
    themes::ThemeEntry entry_with(std::vector<std::pair<std::string_view, theme::ThemeValue>> values) {
        auto craft = themes::builtin_css("craft");
        auto parsed = themes::parse_theme_css(craft.value_or(""));
        EXPECT_TRUE(parsed);
        theme::Theme th = parsed ? parsed->theme : theme::Theme::with_base(0);
        for (auto& [k, v] : values) th.values[k] = v;
        themes::ThemeEntry e;
        e.name = "t";
        e.theme = std::make_shared<const theme::Theme>(std::move(th));
        return e;
    }
    void draw(const themes::ThemeEntry& e, float scale = 0.78f) {
        // The entry is captured by value, because the board may draw again after this call has
        // returned.
        open_board({1400, 900}, [e, scale](fw::Window&) {
            return fw::into_any(fw::div().w(1300).h(880).child(settings::theme_preview(e, scale)));
        });
    }
};

TEST_F(Preview, ClampsTheMarkerColumnAndTheContentWidth) {
    // Both values lie outside their limits: an indent of 4 is raised to 10, and a page width of
    // 5000 is cut to 760. The board is 1300 wide, so it is the limit and not the window that
    // decides.
    draw(entry_with({{"list.indent", 4.0f}, {"page.width", 5000.0f}}));
    EXPECT_EQ(bounds("preview-marker").size.width, 10);
    EXPECT_EQ(bounds("preview-content").size.width, 760);
}

TEST_F(Preview, TheNumberColumnFollowsTheThemeSwitch) {
    for (bool numbers : {false, true}) {
        draw(entry_with({{"pre.numbers", numbers}}));
        EXPECT_EQ(drawn(fw::ElementId("preview-line-number", 0)), numbers);
        if (numbers) {
            // Index 2 is the third line, so the sample needs at least three lines of code.
            EXPECT_EQ(bounds(fw::ElementId("preview-line-number", 2)).size.width, 16);
        }
    }
}

// A mark counts only when its end lies within the length. With n marks, (n - 1) * step + mark size
// must not exceed it: three dots of 2 at a step of 4.5 need 2 * 4.5 + 2 = 11. A length of 0 gives
// no marks.
TEST_F(Preview, RulesCountWholeMarksOnly) {
    struct Case {
        float length, width;
        std::uint8_t style;
        std::size_t marks;
    };
    const Case cases[] = {
        {100, 1, 1, 1},    // solid: one bar
        {10, 2, 0, 2},     // dots at 0 and 4.5; a third at 9 would end at 11
        {11, 2, 0, 3},     // ... and here it fits exactly
        {20, 4, 2, 3},     // dashes at 0, 8 and 16 end at 4, 12 and 20
        {19.9f, 4, 2, 2},  // the third would end past the edge
        {0, 1, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settings::rule_marks(c.length, c.width, c.style), c.marks)
            << c.length << " " << c.width << " " << int(c.style);
}

TEST_F(Preview, TheWholeSampleOfEachBuiltInTheme) {
    for (std::string_view look : {"light", "dark"}) {
        install(settings::Preferences{.english = false, .appearance = std::string(look)}, true);
        for (const auto& entry : themes::registry_entries()) {
            // Each board keeps its own copy of the entry, so drawing does not depend on the loop's
            // reference.
            open_board({700, 1000}, [entry](fw::Window&) {
                return fw::into_any(fw::div().w(700).h(1000).child(settings::theme_preview(entry, 0.78f)));
            });
            // The code block stands for the sample having been drawn; the rest is left to the
            // saved picture.
            EXPECT_TRUE(drawn("preview-code")) << entry.name;
            save(fmt::format("preview-{}-{}.png", entry.name, look));
            t.app().remove_window(t.window()->id());
        }
    }
}

// ---- screens ----

class Screens : public Sections {};

TEST_F(Screens, EverySectionInBothAppearancesAndLanguages) {
    // Written before the loop, so the menu pictures include an edited theme and a custom one
    // beside the built-ins.
    write_user_themes();
    const std::pair<SettingsSection, std::string_view> shown[] = {
        {SettingsSection::General, "general"},
        {SettingsSection::Appearance, "appearance"},
        {SettingsSection::Library, "documents"},
        {SettingsSection::About, "about"},
    };
    // Two languages times two appearances make four passes. Each saves four sections and one open
    // menu, so 20 pictures in all.
    for (bool english : {false, true}) {
        for (std::string_view look : {"light", "dark"}) {
            settings::Preferences prefs;
            prefs.english = english;
            prefs.appearance = std::string(look);
            prefs.theme = "craft";
            install(prefs, true);
            auto page = open_page({1000, 900});
            for (auto [section, name] : shown) {
                show(page, section);
                t.run_until_idle();
                save(fmt::format("{}-{}-{}.png", name, look, english ? "en" : "zh"));
            }
            // The loop above ends on About, where there is no picker to click.
            show(page, SettingsSection::Appearance);
            click("theme-picker");
            save(fmt::format("theme-menu-{}-{}.png", look, english ? "en" : "zh"));
            t.app().remove_window(t.window()->id());
            // Lets the closed window's remaining work finish before the next pass installs other
            // preferences.
            t.run_until_idle();
        }
    }
}

}  // namespace

TEST_F(Picker, KeysMoveStayAtTheEndsChooseAndClose) {
    use_theme("craft");
    auto page = open_page();
    show(page, SettingsSection::Appearance);
    click("theme-picker");
    std::vector<std::string> names;
    // Collected after the menu has opened, when every theme is loaded, so the order matches the
    // rows that the keys walk through.
    for (const auto& e : velto::themes::registry_entries()) names.push_back(e.name);
    ASSERT_GE(names.size(), 3u);
    // Sends one key to the picker through a host that lives only for this call, and returns
    // whether the picker took it. If the page could not be updated, the result stays empty and
    // counts as not taken.
    auto key = [&](std::string_view k) {
        std::optional<bool> taken;
        (void)page.update(t.app(), [&](Page& p, fw::Context<Page>& cx) {
            PageHost host(p, cx);
            taken = settings::theme_picker_key(host, k);
        });
        t.run_until_idle();
        return taken.value_or(false);
    };
    // Sets the highlight directly, so the ends are tested without walking the whole list.
    state(page).state.theme_menu = names.front();
    EXPECT_TRUE(key("up"));
    EXPECT_EQ(state(page).state.theme_menu, names.front()) << "up on the first stays";
    state(page).state.theme_menu = names.back();
    EXPECT_TRUE(key("down"));
    EXPECT_EQ(state(page).state.theme_menu, names.back()) << "down on the last stays";
    EXPECT_TRUE(key("up"));
    // One step up from the last entry; the size check above keeps this index valid.
    EXPECT_EQ(state(page).state.theme_menu, names[names.size() - 2]);
    EXPECT_FALSE(key("a")) << "other keys go on";
    EXPECT_TRUE(state(page).state.theme_menu);

    // The highlighted theme is gone: Enter chooses the first.
    state(page).state.theme_menu = "no-such-theme";
    EXPECT_TRUE(key("enter"));
    EXPECT_FALSE(state(page).state.theme_menu);
    while (settings::save_in_flight(t.app())) t.run_until_idle();
    // Read only after the pending save has finished. The stale highlight must not be stored as a
    // theme name.
    EXPECT_EQ(velto::settings::preferences_get().theme_name(), names.front());

    click("theme-picker");
    ASSERT_TRUE(state(page).state.theme_menu);
    EXPECT_TRUE(key("escape"));
    EXPECT_FALSE(state(page).state.theme_menu);
    EXPECT_FALSE(key("escape")) << "a closed menu takes nothing";
}
