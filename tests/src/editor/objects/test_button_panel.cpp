// The inline button's edit panel in a test window: typing, Tab, the action
// list, swatches, Escape and saving, as a user drives them; and where the
// panel and its list go near the window's edges.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "framework/label/label.hpp"
#include "framework/text/text.hpp"
#include "src/editor/button.hpp"
#include "src/editor/overlays/button_panel.hpp"
#include "tests/src/editor/editor_fixture.hpp"

namespace velto::editor::testing {
namespace {

using model::ButtonAction;

// The colour stays at the model's default, which the tests below see as "light-blue". Tests
// compare whole buttons against this, so a stray change to any compared field shows up.
model::InlineButton button_of(std::string label, ButtonAction action = ButtonAction::OpenLink,
                              std::string target = "https://example.com") {
    model::InlineButton b;
    b.label = std::move(label);
    b.action = action;
    b.target = std::move(target);
    return b;
}

// A paragraph holding one button, its panel open.
struct PanelFixture : EditorFixture {
    // The button goes through the core into an empty paragraph with the caret at 0, so it always
    // sits at offset 0, where open() and stored() look for it.
    explicit PanelFixture(const model::InlineButton& b, bool english = false,
                          std::shared_ptr<fw::TextSystem> shaper = nullptr)
        : EditorFixture(doc_of({para("")})) {
        // The language is a global read outside the fixture, so it is set before the panel opens
        // and put back to false by the destructor. Without that, an English case would change the
        // messages and default labels later tests expect.
        i18n::ENGLISH.store(english);
        auto services = shaper ? text::standard_services(t.app(), shaper) : text::testing::fake_services();
        // The object services are added while this pointer is still held, because the next line
        // moves it away.
        button::install_object_services(services);
        text::install_app_services(std::move(services));
        caret(id(0), 0);
        update([&](Editor& e, EditorContext& cx) {
            (void)e.core.insert_button(b);
            cx.notify();
        });
        open();
    }
    ~PanelFixture() { i18n::ENGLISH.store(false); }
    // Tests call this again to reopen the panel on the same button after it has closed.
    void open() {
        update([&](Editor& e, EditorContext& cx) {
            // A hover card over the button, which the panel replaces.
            e.inline_card.card_target = InlineTarget{id(0), 0};
            e.open_button_panel(id(0), 0, cx);
        });
    }
    const button::ButtonPanelState& p() { return ed().button_panel; }
    // True picks the label field and false the link field, here and in focused().
    const input::TextField& field(bool label) { return (label ? p().label_field : p().link_field).read(t.app()); }
    bool focused(bool label) { return field(label).focus_handle.is_focused(*t.window()); }
    // This asks whether the element has bounds in the window, so it checks what is on screen,
    // while p() checks the panel's state. Several tests look at both.
    bool drawn(const fw::ElementId& id) { return t.bounds_of(id).has_value(); }
    bool link_drawn() { return drawn(fw::ElementId("text-field", static_cast<std::int64_t>(field(false).id))); }
    void click(const fw::ElementId& id) {
        // A failed ASSERT leaves only this helper, and the calling test runs on, so later failures
        // may just follow from a missed click.
        ASSERT_TRUE(t.simulate_click(id)) << id.text();
        t.run_until_idle();
    }
    // Reads the button from the document, not the panel's edited copy, which is how tests tell a
    // saved change from a draft. It dereferences the lookup, so a button must exist at offset 0.
    model::InlineButton stored() { return *core().button_at(id(0), 0); }
};

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The panel opens up only when less than 400 px lie below the button and more lie above it,
// counted from the page's visible top. A top of 580 leaves 1000 - 600 = 400, so it opens down; 581
// leaves 399 and flips. At 650 there are 330 below, but with the page top at 400 only 250 above,
// so it stays down.
TEST(ButtonPanelPlacement, OpensUpOnlyWhenBelowIsShortAndSmaller) {
    struct Case {
        const char* name;
        float button_top;  // a 20 px high button in a 1000 px window
        float page_top;
        bool up;
    };
    const Case cases[] = {
        {"plenty of room below", 100, 60, false},
        {"399 below, more above", 581, 60, true},
        {"exactly 400 below", 580, 60, false},
        {"330 below, 590 above", 650, 60, true},
        {"the page's visible top leaves less above", 650, 400, false},
        {"at the window's bottom", 970, 60, true},
    };
    for (const auto& c : cases) {
        const fw::Bounds b{{40, c.button_top}, {60, 20}};
        EXPECT_EQ(overlays::button_panel_opens_up(b, 1000, c.page_top), c.up) << c.name;
        // The last argument is an origin subtracted from the result, so x is 40 - 10 = 30. Opening
        // down from 100 gives 100 + 20 + 4 - 20 = 104. Opening up from 581 gives 557 as the bottom
        // left corner, so the panel's height is not needed to place it.
        const auto placed = overlays::button_panel_placement(b, 1000, c.page_top, {10, 20});
        const overlays::Placement want =
            c.up ? overlays::Placement{{30, c.button_top - 4 - 20}, fw::Corner::BottomLeft}
                 : overlays::Placement{{30, c.button_top + 20 + 4 - 20}, fw::Corner::TopLeft};
        EXPECT_EQ(placed, want) << c.name;
    }
}

// A select at 594 puts the list's end at 594 + 30 + 4 + 64 = 692, which still fits, so its top is
// 628. At 595 the end would be 693, so the list goes above, at 595 - 4 - 64 = 527.
TEST(ButtonPanelPlacement, TheActionListFlipsAboveTheSelectNearTheBottom) {
    struct Case {
        float select_top;  // 30 px high; window 700 high
        float want;
    };
    // The list below ends at top + 30 + 4 + 64; it may reach 692.
    const Case cases[] = {{500, 534}, {594, 628}, {595, 595 - 68}, {680, 612}};
    for (const auto& c : cases)
        EXPECT_EQ(overlays::button_action_list_top({{20, c.select_top}, {246, 30}}, 700), c.want) << c.select_top;
}

TEST(ButtonPanel, OpensOnItsButtonWithTheLabelSelected) {
    PanelFixture f(button_of("Go"));
    ASSERT_TRUE(f.drawn("btn-panel"));
    EXPECT_FALSE(f.ed().inline_card.card_target) << "the hover card makes way";
    EXPECT_TRUE(f.focused(true));
    // With the whole label selected, the first typed text replaces it; many tests below rely on
    // this when they call type() straight after opening.
    EXPECT_EQ(f.field(true).text, "Go");
    EXPECT_EQ(f.field(true).start, 0u);
    EXPECT_EQ(f.field(true).end, 2u);
    EXPECT_EQ(f.field(false).text, "https://example.com");
    const auto label = f.t.bounds_of(fw::ElementId("text-field", static_cast<std::int64_t>(f.field(true).id)));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->size.height, 20) << "the field shows its line";
    // The panel and the box each have a 1 px border.
    EXPECT_EQ(label->size.width, 270 - 2 - 2 * 12 - 2 - 2 * 10) << "and fills its box";
    const auto panel = *f.t.bounds_of("btn-panel");
    EXPECT_EQ(panel.size.width, 270);
    const auto& laid = f.ed().layout->at(f.id(0));
    // The layout keeps chips in two lists and the button may be in either. The sum of one makes
    // the indexing on the next line valid.
    ASSERT_EQ(laid.chips.size() + laid.boxed_chips.size(), 1u);
    const auto chip = laid.chips.empty() ? laid.boxed_chips[0] : laid.chips[0];
    EXPECT_NEAR(panel.top(), chip.y + chip.height + 4, 0.5) << "under the button";
    EXPECT_NEAR(panel.left(), chip.x, 0.5);
}

// The limit counts characters, not bytes: 200 of these are 600 bytes in UTF-8 and still pass. The
// same check runs while typing and again on saving, and an error on saving keeps the panel open
// and the stored label as it was.
TEST(ButtonPanel, TheLabelIsCheckedWhenSaved) {
    struct Case {
        const char* name;
        std::string typed;
        std::optional<std::string_view> error;
    };
    const Case cases[] = {
        {"spaces only", "   ", "按钮不能为空"},
        {"200 characters", repeat("字", 200), std::nullopt},
        {"201 characters", repeat("字", 201), "按钮文字不能超过 200 个字"},
        {"leading spaces kept", "  Go", std::nullopt},
    };
    for (const auto& c : cases) {
        PanelFixture f(button_of("Go"));
        f.type(c.typed);
        EXPECT_EQ(f.p().label_error, c.error) << c.name << ": checked as typed";
        f.click("btn-ok");
        EXPECT_EQ(f.p().open(), c.error.has_value()) << c.name;
        EXPECT_EQ(f.stored().label, c.error ? "Go" : c.typed) << c.name;
        if (c.error) {
            EXPECT_TRUE(f.drawn("btn-panel")) << c.name << ": still drawn with its message";
        }
    }
}

TEST(ButtonPanel, TheLivePreviewShowsTheFirst200Characters) {
    PanelFixture f(button_of("Go"));
    f.type(repeat("字", 201));
    // The preview is cut to 200 characters even though the field holds 201, a length that saving
    // refuses. It answers only for the button being edited, and gives nothing once the panel is
    // closed.
    const auto live = f.ed().button_panel_preview(f.id(0), 0);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->label, repeat("字", 200));
    EXPECT_FALSE(f.ed().button_panel_preview(f.id(0), 3)) << "another offset";
    f.click("btn-cancel");
    EXPECT_FALSE(f.ed().button_panel_preview(f.id(0), 0));
    EXPECT_EQ(f.stored().label, "Go") << "cancel writes nothing";
    // One button spans offsets 0 to 3 in its paragraph, so 3 is the position just after it.
    EXPECT_EQ(f.core().selection.head, (TextPos{f.id(0), 3})) << "the caret ends after the button";
    EXPECT_TRUE(f.ed().focus_handle.is_focused(*f.t.window()));
}

TEST(ButtonPanel, TabMovesBetweenTheFieldsOnlyForTheLinkAction) {
    PanelFixture f(button_of("打开超链接"));
    f.keys("tab");
    EXPECT_TRUE(f.focused(false));
    EXPECT_EQ(f.field(false).end - f.field(false).start, f.field(false).text.size()) << "all of the link selected";
    // This link would be refused on saving. It is typed here so that the end of the test can show
    // that changing the action drops it.
    f.type("javascript:alert(1)");
    f.keys("shift-tab");
    EXPECT_TRUE(f.focused(true));

    f.click("btn-action");
    ASSERT_TRUE(f.drawn("btn-action-list"));
    // The option ids carry a number for the action: 1 picks DuplicatePage, and 2 is the follow
    // action.
    EXPECT_FALSE(f.drawn(fw::ElementId("btn-action-opt", 2))) << "following a page is not offered";
    f.click(fw::ElementId("btn-action-opt", 1));
    EXPECT_FALSE(f.drawn("btn-action-list"));
    EXPECT_EQ(f.p().edited.action, ButtonAction::DuplicatePage);
    EXPECT_EQ(f.field(true).text, "创建副本") << "the untouched default label follows";
    EXPECT_FALSE(f.link_drawn()) << "no link section";
    f.keys("tab");
    EXPECT_TRUE(f.focused(true)) << "Tab stays in the label";

    f.click("btn-ok");
    EXPECT_FALSE(f.p().open()) << "the bad link is not checked any more";
    // The target is stored empty, so neither the typed link nor the original one survives the
    // change of action.
    EXPECT_EQ(f.stored(), button_of("创建副本", ButtonAction::DuplicatePage, ""));
}

// A label counts as default if it matches the old action's default in either language, whatever
// the current one, and the new label comes in the current language. The match is exact: one
// trailing space makes it a typed label, which is kept. The link is emptied in each case.
TEST(ButtonPanel, ADefaultLabelFollowsTheActionWhileATypedOneStays) {
    struct Case {
        const char* label;
        bool english;
        const char* want;
    };
    const Case cases[] = {
        {"打开超链接", false, "创建副本"}, {"Open link", true, "Duplicate"}, {"打开超链接", true, "Duplicate"},
        {"Open link", false, "创建副本"},  {"Go there", false, "Go there"},  {"打开超链接 ", false, "打开超链接 "},
    };
    for (const auto& c : cases) {
        PanelFixture f(button_of(c.label), c.english);
        f.update([](Editor& e, EditorContext& cx) { e.pick_button_action(ButtonAction::DuplicatePage, cx); });
        EXPECT_EQ(f.field(true).text, c.want) << c.label;
        EXPECT_EQ(f.p().edited.label, c.want) << c.label << ": and the preview";
        EXPECT_TRUE(f.field(false).text.empty()) << c.label;
    }
}

TEST(ButtonPanel, AFollowButtonKeepsItsActionUntilAnotherIsChosen) {
    PanelFixture f(button_of("关注文档更新", ButtonAction::FollowPage, ""));
    f.click("btn-action");
    EXPECT_FALSE(f.drawn(fw::ElementId("btn-action-opt", 2)));
    f.keys("escape");
    // Escape closed only the list, and the label still has focus with its text selected, so this
    // replaces the whole label.
    f.type("Follow");
    f.click("btn-ok");
    EXPECT_EQ(f.stored(), button_of("Follow", ButtonAction::FollowPage, ""));
}

TEST(ButtonPanel, EscapeClosesTheListBeforeThePanel) {
    PanelFixture f(button_of("Go"));
    f.click("btn-action");
    ASSERT_TRUE(f.drawn("btn-action-list"));
    f.keys("escape");
    EXPECT_FALSE(f.drawn("btn-action-list"));
    EXPECT_TRUE(f.drawn("btn-panel"));
    f.keys("escape");
    EXPECT_FALSE(f.drawn("btn-panel"));
    EXPECT_TRUE(f.ed().overlay.is_none());
    EXPECT_EQ(f.stored().label, "Go");

    // Reopened to check that a swatch click does not take the keyboard away from the panel. The
    // colour was only in the draft, so Escape discards it.
    f.open();
    f.click("btn-color-deep-red");
    f.keys("escape");
    EXPECT_FALSE(f.p().open()) << "after a swatch click too";
    EXPECT_EQ(f.stored().color, "light-blue");
}

TEST(ButtonPanel, PressesInsideThePanelCloseTheList) {
    PanelFixture f(button_of("Go"));
    f.click("btn-action");
    f.click("btn-action");
    EXPECT_FALSE(f.p().action_menu_open) << "a second press on the select";
    f.click("btn-action");
    // The click both closes the list and picks the colour; it is not swallowed as a mere
    // dismissal.
    f.click("btn-color-deep-red");
    EXPECT_FALSE(f.p().action_menu_open) << "a swatch";
    EXPECT_EQ(f.p().edited.color, "deep-red");
    f.click("btn-action");
    f.click(fw::ElementId("text-field", static_cast<std::int64_t>(f.field(true).id)));
    EXPECT_FALSE(f.p().action_menu_open) << "anywhere else in the panel";
    EXPECT_TRUE(f.p().open());
}

TEST(ButtonPanel, ASavedChangeIsOneUndoStepAndNoChangeIsNone) {
    PanelFixture f(button_of("Go"));
    const std::size_t changes = f.count(0);
    f.click("btn-ok");
    EXPECT_FALSE(f.p().open());
    EXPECT_EQ(f.count(0), changes) << "saving unchanged writes nothing";

    f.open();
    f.click("btn-color-light-green");
    f.keys("tab");
    f.type("example.org");
    f.keys("enter");
    EXPECT_FALSE(f.p().open());
    EXPECT_EQ(f.stored(), []() {
        auto b = button_of("Go", ButtonAction::OpenLink, "http://example.org");
        b.color = "light-green";
        return b;
    }());
    // Colour and link come back together, and the single undo does not reach further back to
    // remove the inserted button.
    f.update([](Editor& e, EditorContext& cx) { e.undo(cx); });
    EXPECT_EQ(f.stored(), button_of("Go")) << "one step back to the old colour and link";
}

TEST(ButtonPanel, ABadLinkKeepsThePanelOpenUntilEdited) {
    PanelFixture f(button_of("Go"));
    f.keys("tab");
    f.type("javascript:alert(1)");
    // Unlike the label, the link's error is looked for here only after saving; the refused save
    // leaves the stored target alone.
    f.click("btn-ok");
    EXPECT_TRUE(f.p().link_invalid);
    EXPECT_TRUE(f.link_drawn());
    EXPECT_EQ(f.stored().target, "https://example.com");
    f.type("x");
    EXPECT_FALSE(f.p().link_invalid) << "editing the link clears its error";
}

TEST(ButtonPanel, TheSlashMenuOpensThePanelOnTheNewButton) {
    PanelFixture f(button_of("Go"));
    // Cancelling leaves the caret after the first button, which is why the new one lands at offset
    // 3.
    f.click("btn-cancel");
    f.update([](Editor& e, EditorContext& cx) {
        e.apply_slash_item(menus::SlashKind::Button, 0, std::nullopt, ButtonAction::DuplicatePage, cx);
    });
    ASSERT_TRUE(f.p().open());
    EXPECT_EQ(f.p().offset, 3u) << "the button inserted after the first";
    EXPECT_TRUE(f.drawn("btn-panel"));
    EXPECT_TRUE(f.focused(true));
    EXPECT_EQ(f.field(true).text, "创建副本");
    EXPECT_FALSE(f.link_drawn());
}

// The panel with a label error, and with its action list open, in both
// appearances and languages.
TEST(ButtonPanelPictures, SavedUnderTheBuildFolder) {
    // One real text system is shared by all four pictures; the other tests shape text with the
    // fake services.
    auto ts = std::make_shared<fw::TextSystem>();
    fw::install_text_system(ts);
    const auto dir = std::filesystem::path(VELTO_TEST_OUTPUT) / "objects";
    std::filesystem::create_directories(dir);
    for (const bool dark : {false, true}) {
        for (const bool english : {false, true}) {
            // The appearance is set before the fixture is built, so the panel is drawn in it from
            // the start.
            theme::set_system_dark(dark);
            (void)theme::update_dark_mode(dark ? "dark" : "light");
            PanelFixture f(button_of(english ? "Open link" : "打开超链接"), english, ts);
            // Both fields emptied show their placeholders and messages.
            f.keys("backspace");
            // Each field's text is wholly selected when it gains focus this way, so one backspace
            // empties it.
            f.keys("tab");
            f.keys("backspace");
            f.click("btn-ok");
            const std::string suffix = std::string(dark ? "dark" : "light") + (english ? "-en" : "-zh");
            ASSERT_TRUE(f.t.save_png(dir / ("button-panel-error-" + suffix + ".png")));
            f.keys("shift-tab");
            f.type(english ? "Download" : "下载");
            f.click("btn-color-deep-purple");
            f.click("btn-action");
            ASSERT_TRUE(f.t.save_png(dir / ("button-panel-actions-" + suffix + ".png")));
        }
    }
    // Appearance and text services are global, so both are put back for the tests that run after
    // this one.
    theme::set_system_dark(false);
    (void)theme::update_dark_mode("light");
    text::install_app_services(text::testing::fake_services());
}

}  // namespace
}  // namespace velto::editor::testing
