/*
 * Draws single settings controls on small boards and reads back what was painted: quads, fills,
 * glyphs and sizes. The later tests turn update statuses into titles, buttons and pills, first
 * through the plain view functions, then through drawn elements backed by an installed updater
 * whose processes fail at once. The language is the shared flag settings::ENGLISH, so tests that
 * set it to true put it back to false. Tests that loop over boards close each window before
 * opening the next.
 */
#include "tests/src/settings/settings_fixture.hpp"

#include <fmt/format.h>

#include "src/shortcuts/keys.hpp"
#include "src/update/update.hpp"

using namespace settings_test;
namespace update = velto::update;

namespace {

class Controls : public SettingsTest {};

// The knob has no id of its own, so it is found by shape: a 15 by 15 quad whose centre lies inside
// the track.
TEST_F(Controls, SwitchesPutTheWhiteKnobOnTheirSide) {
    for (bool dark : {false, true}) {
        install(settings::Preferences{.english = false, .appearance = dark ? "dark" : "light"});
        open_board({300, 100}, [](fw::Window&) {
            return fw::into_any(fw::div()
                                    .flex_col()
                                    .gap(8)
                                    .child(settings::toggle_switch("on", true))
                                    .child(settings::toggle_switch("off", false)));
        });
        for (bool on : {true, false}) {
            const fw::Bounds track = bounds(on ? "on" : "off");
            EXPECT_EQ(track.size, (fw::Size{32, 19}));
            // Stays empty when no quad matches, which the assertion below turns into a failure
            // before the value is read.
            std::optional<fw::Bounds> knob;
            for (auto* q : t.scene().all<fw::Quad>())
                if (q->bounds.size == fw::Size{15, 15} && track.contains(q->bounds.center())) {
                    knob = q->bounds;
                    EXPECT_EQ(std::get<fw::Hsla>(q->background), fw::white()) << "dark " << dark;
                }
            ASSERT_TRUE(knob);
            // The knob keeps a gap of 2 to its own side. In a track 32 wide, a knob of 15 starts
            // at 32 - 2 - 15 = 15 when on and at 2 when off.
            EXPECT_EQ(on ? track.right() - knob->right() : knob->left() - track.left(), 2);
        }
        // Checked inside the appearance loop, so the blue of a switched-on track must be the same
        // in light and dark.
        EXPECT_EQ(fill_of("on"), velto::ui::rgb_color(0x3A85F7));
        t.app().remove_window(t.window()->id());
    }
}

TEST_F(Controls, SegmentedShowsNoChoiceOutOfRangeAndReportsEveryClick) {
    static constexpr std::string_view LABELS[] = {"一", "二", "三"};
    std::vector<std::size_t> chosen;
    // The chosen index 7 lies past the three labels (valid are 0 to 2), so no segment may carry a
    // fill.
    open_board({400, 100}, [&](fw::Window&) {
        return fw::into_any(
            settings::segmented("seg", LABELS, 7, [&](std::size_t i, fw::App&) { chosen.push_back(i); }));
    });
    for (std::int64_t i = 0; i < 3; ++i) EXPECT_EQ(fill_of(fw::ElementId("seg", i)), std::nullopt) << i;
    // The board keeps passing 7 whatever is clicked, and the second click hits the same segment
    // again. Both must reach the callback, so a repeated choice is not swallowed.
    click(fw::ElementId("seg", 2));
    click(fw::ElementId("seg", 2));
    EXPECT_EQ(chosen, (std::vector<std::size_t>{2, 2}));
}

TEST_F(Controls, RowsDropdownsAndHairlinesKeepTheirMeasures) {
    // Sixty wide letters cannot fit the 220 allowed for the dropdown, which forces the label to be
    // cut.
    const std::string long_label(60, 'W');
    open_board({800, 400}, [&](fw::Window&) {
        // Built anew on each draw, because the elements are moved into the section and cannot be
        // used twice.
        std::vector<fw::AnyElement> rows;
        rows.push_back(fw::into_any(settings::row("标签", std::nullopt, fw::into_any(fw::div())).id("plain")));
        rows.push_back(
            fw::into_any(settings::row("标签", "说明", fw::into_any(settings::dropdown_button("dd", long_label, false)))
                             .id("described")));
        rows.push_back(fw::into_any(settings::row("最后", std::nullopt, fw::into_any(fw::div())).id("last")));
        return fw::into_any(fw::div().w(700).child(settings::section(std::nullopt, std::move(rows))));
    });
    // A row without a description is exactly 48 high; a description line makes the row grow
    // instead of being squeezed in.
    EXPECT_EQ(bounds("plain").size.height, 48);
    EXPECT_GT(bounds("described").size.height, 48);
    EXPECT_EQ(bounds("dd").size.width, 220);
    const auto painted = glyphs_in(bounds("dd"));
    // Shapes a short text that ends in the ellipsis, so its last glyph can be compared with the
    // last one painted in the button.
    const auto cut = shaped("WW…");
    ASSERT_FALSE(painted.empty());
    EXPECT_EQ(painted.back(), cut.back()) << "a cut label ends in …";
    EXPECT_LT(painted.size(), long_label.size());

    // Hairlines under the first two rows only.
    int hairlines = 0;
    // A hairline is told from a card outline by its borders: 1 at the bottom and none at the top.
    // Three rows need two of them, since the last row has none.
    for (auto* q : t.scene().all<fw::Quad>())
        if (q->border_widths.bottom == 1 && q->border_widths.top == 0) {
            ++hairlines;
            // Each line must end no lower than the top of the last row, with less than one unit of
            // slack.
            EXPECT_LT(q->bounds.bottom(), bounds("last").top() + 1);
        }
    EXPECT_EQ(hairlines, 2);
}

TEST_F(Controls, TheCaptureFieldShowsBindingPromptAndStrokesAtOneHeight) {
    // The shown text counts only when keys is empty; with a binding, the expected text is computed
    // from keys, so those entries leave it blank.
    struct Case {
        std::string_view keys;
        bool recording;
        std::string_view shown;
    };
    // Covers both recording states with and without keys. The prompt appears only while recording
    // with no strokes yet; once there are strokes they replace it.
    const Case cases[] = {
        {"", false, "未设置"},
        {"", true, "按下新的组合键…"},
        {"cmd-b", true, ""},
        {"cmd-b", false, ""},
    };
    // Holds the height of the case before. Comparing each case with its predecessor makes all four
    // equal without fixing a number, so the row does not jump when recording starts.
    std::optional<float> height;
    for (const Case& c : cases) {
        open_board({400, 100}, [&](fw::Window&) {
            return fw::into_any(settings::shortcut_capture_field_with_id("cap", c.keys, c.recording));
        });
        // A binding shows in the shortcut page's own display form.
        const std::string shown =
            c.keys.empty() ? std::string(c.shown) : velto::shortcuts::sequence_display_text(c.keys);
        EXPECT_TRUE(shows("cap", shown, 12)) << c.keys << " " << c.recording;
        const float h = bounds("cap").size.height;
        if (height) {
            EXPECT_EQ(h, *height);
        }
        height = h;
        EXPECT_GE(bounds("cap").size.width, 144);
        t.app().remove_window(t.window()->id());
    }
}

TEST_F(Controls, ThemeMessagesListErrorsThenEightIgnoredEntries) {
    const std::vector<std::string> errors = {"a.css: 无法读取", "b.css: 语法错误"};
    std::vector<std::string> ignored;
    for (int i = 0; i < 10; ++i) ignored.push_back(fmt::format("p.x{}", i));
    for (bool english : {false, true}) {
        settings::ENGLISH = english;
        const auto lines = settings::theme_message_lines(errors, ignored);
        // Must stop the test on a mismatch, because the lines below index up to 9.
        ASSERT_EQ(lines.size(), 10u);
        EXPECT_EQ(lines[0], errors[0]);
        EXPECT_EQ(lines[1], errors[1]);
        // Only the prefix is translated; the full-width colon stays in both languages, and error
        // lines carry no prefix at all.
        EXPECT_EQ(lines[2], english ? "Ignored：p.x0" : "未生效：p.x0");
        EXPECT_EQ(lines[9], english ? "Ignored：p.x7" : "未生效：p.x7");
    }
    settings::ENGLISH = false;
    EXPECT_TRUE(settings::theme_message_lines({}, {}).empty());
}

// ---- update section and pill ----

update::Manifest release() { return {"0.2.0", "https://example.org/x", 10, "sig"}; }

TEST_F(Controls, TheUpdateSectionAndPillFollowEveryStatus) {
    // An empty optional means the part must be absent, not that it goes unchecked. Only the title
    // is compared in both languages; pill_clickable is read only when a pill exists.
    struct Case {
        update::UpdateStatus status;
        std::string_view title_zh, title_en;
        std::optional<std::string_view> detail_en;
        std::optional<std::string_view> button;
        std::optional<std::string_view> pill_en;
        bool pill_clickable;
    };
    // The states that are busy or waiting (Checking, Downloading, InstallPending) offer no button.
    // A pill appears from Available to InstallPending, and can be clicked only where the user has
    // a step to take: Available and Ready. Failed shows the raw error as its detail and offers the
    // check again.
    const Case cases[] = {
        {update::Idle{}, "软件更新", "Software update", std::nullopt, "update-check", std::nullopt, false},
        {update::Unsupported{}, "软件更新", "Software update",
         "This copy cannot update itself. Download new versions from the website.", "update-check", std::nullopt,
         false},
        {update::Checking{}, "正在检查更新…", "Checking for updates…", std::nullopt, std::nullopt, std::nullopt, false},
        {update::UpToDate{}, "已是最新版本", "velto.md is up to date", std::nullopt, "update-check", std::nullopt,
         false},
        {update::Available{release()}, "新版本 0.2.0 可用", "Version 0.2.0 is available", std::nullopt,
         "update-download", "Update", true},
        {update::Downloading{release()}, "正在下载 0.2.0…", "Downloading 0.2.0…", std::nullopt, std::nullopt,
         "Downloading…", false},
        {update::Ready{release(), "/tmp/x"}, "0.2.0 已准备好", "0.2.0 is ready to install",
         "velto.md restarts to finish; open documents are saved first.", "update-install", "Restart to Update", true},
        {update::InstallPending{release()}, "0.2.0 将在退出后安装", "0.2.0 installs when velto.md quits", std::nullopt,
         std::nullopt, "Updates on quit", false},
        {update::Failed{"curl: (6) Could not resolve host"}, "更新失败", "Update failed",
         "curl: (6) Could not resolve host", "update-check", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title_en);
        settings::ENGLISH = false;
        EXPECT_EQ(settings::update_view(c.status).title, c.title_zh);
        // The views pick their language when they are called, so the flag has to change before
        // each call.
        settings::ENGLISH = true;
        const auto view = settings::update_view(c.status);
        EXPECT_EQ(view.title, c.title_en);
        EXPECT_EQ(view.detail, c.detail_en ? std::optional<std::string>(*c.detail_en) : std::nullopt);
        EXPECT_EQ(view.button_id, c.button ? std::optional<std::string>(*c.button) : std::nullopt);
        const auto pill = settings::pill_view(c.status);
        EXPECT_EQ(pill.has_value(), c.pill_en.has_value());
        if (pill) {
            EXPECT_EQ(pill->label, *c.pill_en);
            EXPECT_EQ(pill->clickable, c.pill_clickable);
            // No pill label names the version, so the tooltip has to.
            EXPECT_NE(pill->tooltip.find("0.2.0"), std::string::npos);
        }
    }
    settings::ENGLISH = false;
}

TEST_F(Controls, TheSectionDrivesTheUpdaterAndThePillHidesWhileIdle) {
    update::UpdateContext ctx;
    // The updater sees no environment variables, so the machine running the test cannot influence
    // it.
    ctx.env = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    // Nothing leaves the machine: every program run fails at once.
    ctx.run = [](const std::vector<std::string>&, std::size_t) -> std::expected<update::ProcessOutput, std::string> {
        return std::unexpected(std::string("offline"));
    };
    // Has to come before the board opens, since the section and the pill are rendered from the
    // app's updater. With automatic updates off, the click below is what sets a check going.
    update::install_updater(t.app(), update::AppHooks{.auto_update = [] { return false; }}, ctx);
    open_board({600, 200}, [&](fw::Window& w) {
        auto pill = settings::render_update_pill(w.app());
        auto root = fw::div().w(500).flex_col().child(settings::render_update_section(w.app()));
        // The pill is an optional element, so an idle updater adds no child at all rather than an
        // empty one.
        if (pill) std::move(root).child(std::move(*pill));
        return fw::into_any(std::move(root));
    });
    EXPECT_FALSE(drawn("update-pill"));
    ASSERT_TRUE(drawn("update-check"));
    const auto before = update::current_status(t.app());
    click("update-check");
    // Only a change is asserted, not which status follows, because the failing process may already
    // have ended the check.
    EXPECT_NE(update::current_status(t.app()), before) << "the click reaches the updater";
}

}  // namespace
