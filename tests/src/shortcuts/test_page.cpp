/*
 * Drives the shortcuts section of the settings page in a drawn window: search, dividers, removing
 * and resetting keys, and pictures of the page. A test calls start, often with overrides for
 * shortcuts.json, then clicks elements by id. Results are read from what is drawn, from the
 * overrides in memory and from the file on disk. start has to come before any click or key press,
 * because it opens the windows and loads the keys. The board's count of Bold actions shows whether
 * a key press reached its binding.
 */
#include "tests/src/shortcuts/page_fixture.hpp"

#include <sys/stat.h>

using namespace shortcut_page_test;

namespace {

// An action's name is also the element id of its row; "reset-" or "clear-" in front of it gives
// the row's buttons.
const std::string PAGE_BOLD = "editor::Bold";

class ShortcutPage : public ShortcutPageTest {
protected:
    // The click puts the focus in the field. Its old text is then selected, so the typed filter
    // replaces the previous one instead of adding to it.
    void search(std::string_view text) {
        click("shortcut-search");
        act(ws, [&](app::Workspace& w, fw::Context<app::Workspace>&) {
            (void)w.shortcut_search.update(
                t.app(),
                [](velto::input::TextField& f, fw::Context<velto::input::TextField>& cx) { f.update_select_all(cx); });
        });
        t.simulate_text(std::string(text));
        t.run_until_idle();
    }
    std::size_t rows_drawn() {
        std::size_t n = 0;
        // A row counts once it has bounds, even when it is scrolled out of view.
        for (const auto& row : shortcuts::shortcut_rows(&global())) n += drawn(row.action);
        return n;
    }
    // Whether anything of the element is painted visibly now.
    bool visible(const std::string& id) {
        // Bounds alone are not enough, since a hidden button keeps its place in the layout. Only
        // text counts: some glyph run that starts inside the bounds must have an opacity above
        // zero.
        auto b = t.bounds_of(fw::ElementId(id));
        if (!b) return false;
        auto painted = painted_in(*b);
        return std::ranges::any_of(painted, [](const fw::Primitive* p) { return p->opacity > 0; });
    }
};

TEST_F(ShortcutPage, SearchMatchesLabelsInBothLanguagesAndKeys) {
    start();
    // Taken before any search, as the number that a blank filter must bring back.
    const std::size_t all = rows_drawn();
    ASSERT_GT(all, 50u);
    struct Case {
        const char* filter;
        std::vector<std::string> found;
        std::vector<std::string> not_found;
    };
    const std::vector<Case> cases = {
        {"   ", {PAGE_BOLD, "editor::Save"}, {}},
        // The English label, while the page is in Chinese.
        {"Save", {"editor::Save"}, {PAGE_BOLD}},
        {"  SAVE document ", {"editor::Save"}, {PAGE_BOLD}},
        {"加粗", {PAGE_BOLD}, {"editor::Save"}},
        // The symbol of Ctrl in the display text, the word in the stored keys.
        {"⌃", {PAGE_BOLD, "editor::Save"}, {}},
        {"ctrl-b", {PAGE_BOLD}, {"editor::Save"}},
    };
    // All cases run on the same page, so each one also checks that the filter before it is gone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        search(c.filter);
        for (const auto& id : c.found) EXPECT_TRUE(drawn(id)) << id;
        for (const auto& id : c.not_found) EXPECT_FALSE(drawn(id)) << id;
        EXPECT_FALSE(drawn("shortcut-no-match"));
    }
    search("   ");
    EXPECT_EQ(rows_drawn(), all) << "a blank filter shows every row";
    search("zzzz");
    EXPECT_EQ(rows_drawn(), 0u);
    EXPECT_TRUE(drawn("shortcut-no-match"));
}

// Rows of a group are parted by a faint line; a group's last row has none.
TEST_F(ShortcutPage, RowsOfAGroupArePartedByADivider) {
    start();
    auto dividers = [&] {
        std::size_t n = 0;
        // A divider is known only by how it is painted: a border of 1 on a single edge in this
        // faint black. A change to its look has to be made here too, or nothing is counted.
        for (auto* q : t.scene().all<fw::Quad>())
            n += q->border_widths == fw::Edges<float>{0, 0, 1, 0} && q->border_color == velto::ui::black_alpha(0.045f);
        return n;
    };
    search("   ");
    // Shows that the count does find dividers, without which the zero below would prove nothing.
    EXPECT_GT(dividers(), 10u);
    search("ctrl-b");
    ASSERT_TRUE(drawn(PAGE_BOLD));
    EXPECT_EQ(rows_drawn(), 1u);
    EXPECT_EQ(dividers(), 0u) << "one row alone in its group";
}

TEST_F(ShortcutPage, SearchLowerCasesBeyondAscii) {
    // The filter is trimmed and lower-cased once here; row_matches is then given text already in
    // that form.
    EXPECT_EQ(shortcuts::search_filter("  ÄBC\t"), "äbc");
    // The keys "ctrl-b" are displayed as "⌃ B", which is why the filter "⌃ b" finds this row.
    shortcuts::ShortcutRow row{"x::Y", "", "ctrl-b"};
    shortcuts::ActionLabel label{0, "中文", "Éclair"};
    EXPECT_TRUE(shortcuts::row_matches(row, label, "écl"));
    EXPECT_TRUE(shortcuts::row_matches(row, label, "⌃ b"));
    EXPECT_FALSE(shortcuts::row_matches(row, label, "alt"));
}

TEST_F(ShortcutPage, ResetShowsOnlyForChangedRowsAndNotWhileRecording) {
    // An override in the file is what makes a row changed; Italic has none and offers no Reset.
    start(R"({"editor::Bold": "ctrl-alt-b"})");
    EXPECT_TRUE(drawn("reset-" + PAGE_BOLD));
    EXPECT_FALSE(drawn("reset-editor::Italic"));
    click(PAGE_BOLD);
    EXPECT_FALSE(drawn("reset-" + PAGE_BOLD)) << "hidden while its row records";
    EXPECT_FALSE(drawn("clear-" + PAGE_BOLD));
    EXPECT_TRUE(drawn("shortcut-recorder"));
    // Cancelling leaves the old override alone, so Reset is back for the next click.
    click("shortcut-cancel");
    click("reset-" + PAGE_BOLD);
    EXPECT_FALSE(drawn("reset-" + PAGE_BOLD));
    // The last override is gone but the file stays, holding an empty object.
    EXPECT_EQ(file(), "{}");
    EXPECT_EQ(shortcuts::overridden_actions(global().overrides), std::vector<std::string>{});
}

TEST_F(ShortcutPage, RemoveShowsOnRowHoverAndUnbinds) {
    start();
    reveal(PAGE_BOLD);
    // Outside the window, so that no row starts out hovered.
    t.simulate_mouse_move({-50, -50});
    ASSERT_TRUE(drawn("clear-" + PAGE_BOLD));
    EXPECT_FALSE(visible("clear-" + PAGE_BOLD)) << "hidden until the pointer is over the row";
    t.simulate_mouse_move(t.bounds_of(fw::ElementId(PAGE_BOLD))->center());
    EXPECT_TRUE(visible("clear-" + PAGE_BOLD));
    click("clear-" + PAGE_BOLD);
    // Unbinding is stored as an empty string. Leaving the entry out would mean the default key
    // instead.
    EXPECT_NE(file().find("\"editor::Bold\": \"\""), std::string::npos) << file();
    EXPECT_FALSE(drawn("clear-" + PAGE_BOLD)) << "an unbound row has nothing to remove";
    EXPECT_TRUE(drawn("reset-" + PAGE_BOLD));
    press("ctrl-b");
    EXPECT_EQ(bold_count(), 0);
}

TEST_F(ShortcutPage, RemoveOnAnotherRowEndsTheRecordingWithoutStoringIt) {
    start();
    click(PAGE_BOLD);
    press("ctrl-alt-j");
    // The file is written for Italic's change, and the unsaved stroke for Bold must not go along
    // with it.
    act(ws, [](app::Workspace& w, fw::Context<app::Workspace>& cx) { w.clear_shortcut("editor::Italic", cx); });
    EXPECT_FALSE(state().recording_action);
    EXPECT_EQ(file().find("ctrl-alt-j"), std::string::npos);
}

TEST_F(ShortcutPage, ResetAllKeepsTheGlobalKey) {
    start(R"({"global": "ctrl-shift-k"})");
    EXPECT_FALSE(drawn("shortcuts-reset-all")) << "the global key alone is no change of the page's";
    click(PAGE_BOLD);
    press("ctrl-alt-b enter");
    ASSERT_TRUE(drawn("shortcuts-reset-all"));
    // Starts a recording so that Reset all is pressed in the middle of one.
    click("editor::Italic");
    click("shortcuts-reset-all");
    EXPECT_FALSE(state().recording_action) << "Reset all ends the recording";
    // Bold's override is gone, while the entry for the global key is kept.
    EXPECT_EQ(global().overrides, (shortcuts::Overrides{{"global", "ctrl-shift-k"}}));
    EXPECT_EQ(file(), shortcuts::write_overrides(global().overrides));
    EXPECT_FALSE(drawn("shortcuts-reset-all"));
    EXPECT_FALSE(drawn("reset-" + PAGE_BOLD));
    press("ctrl-b");
    EXPECT_EQ(bold_count(), 1);
}

TEST_F(ShortcutPage, ResetAllUnbindsDefaultsThatClashWithTheGlobalKey) {
    // Ctrl+B as the global key leaves Bold without its default.
    start(R"({"global": "ctrl-b", "editor::Italic": "ctrl-alt-i"})");
    click("shortcuts-reset-all");
    // Bold's default Ctrl+B belongs to the global key here, so dropping its override would bring
    // the clash back; it gets an empty one instead. Italic's default is free, so its override
    // simply goes.
    EXPECT_EQ(global().overrides.at(PAGE_BOLD), "");
    EXPECT_FALSE(global().overrides.contains("editor::Italic"));
}

TEST_F(ShortcutPage, ResetAllWriteFailureIsThePageError) {
    start(R"({"editor::Bold": "ctrl-alt-b"})");
    // A folder where the file should be cannot be replaced by a write.
    fs::remove(root / "shortcuts.json");
    fs::create_directory(root / "shortcuts.json");
    // Something inside keeps the folder from being replaced or removed as an empty one.
    fs::create_directory(root / "shortcuts.json" / "keep");
    click("shortcuts-reset-all");
    ASSERT_TRUE(state().shortcut_error);
    // The empty action name marks an error of the whole page; an error of a row carries its
    // action.
    EXPECT_EQ(state().shortcut_error->first, "");
    EXPECT_TRUE(drawn("shortcut-page-error"));
    EXPECT_EQ(global().overrides.at(PAGE_BOLD), "ctrl-alt-b") << "the overrides in memory stay";
    // The override kept in memory is still the one in force, so Bold answers to its changed key.
    press("ctrl-alt-b");
    EXPECT_EQ(bold_count(), 1) << "the bindings are installed either way";
    // The next shortcut operation clears it.
    click(PAGE_BOLD);
    EXPECT_FALSE(drawn("shortcut-page-error"));
}

struct Look {
    // Goes into the picture's file name and, without its dash, into the test's name.
    const char* name;
    bool english;
    const char* appearance;
};

class ShortcutPagePicture : public ShortcutPage, public ::testing::WithParamInterface<Look> {};

// One row recording with its conflict line and a message, for looking at.
TEST_P(ShortcutPagePicture, Saved) {
    const Look& look = GetParam();
    settings::Preferences prefs;
    prefs.english = look.english;
    prefs.appearance = look.appearance;
    // Language and look are set before start, so the page is drawn in them from the first frame.
    settings::preferences_apply(prefs);
    (void)velto::theme::update_dark_mode(look.appearance);
    start(R"({"editor::Bold": "ctrl-alt-b"})", {1000, 760});
    click(shortcuts::shortcut_rows(&global()).front().action);
    // ctrl-i, b, c and d fill the four strokes allowed; e is refused, and that brings up the
    // message.
    press("ctrl-i b c d e");
    EXPECT_TRUE(drawn("shortcut-error"));
    EXPECT_TRUE(drawn("shortcut-recorder"));
    fs::create_directories(fs::path(VELTO_TEST_OUTPUT));
    // The picture is not compared with another one; the test fails only if it cannot be written.
    auto saved = t.save_png(fs::path(VELTO_TEST_OUTPUT) / (std::string("shortcuts-") + look.name + ".png"));
    ASSERT_TRUE(saved) << saved.error();
}

INSTANTIATE_TEST_SUITE_P(Looks, ShortcutPagePicture,
                         ::testing::Values(Look{"zh-light", false, "light"}, Look{"zh-dark", false, "dark"},
                                           Look{"en-light", true, "light"}, Look{"en-dark", true, "dark"}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "zh-light" becomes "zhlight".
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
