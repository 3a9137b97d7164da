// Countdown blocks, their settings dialog and inline buttons in a test
// window, driven as a user would: clicks, typed digits, Escape, the clock.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/i18n/i18n.hpp"
#include "core/time/time.hpp"
#include "core/theme/theme.hpp"
#include "framework/label/label.hpp"
#include "framework/text/text.hpp"
#include "src/editor/button.hpp"
#include "src/editor/countdown.hpp"
#include "tests/src/editor/editor_fixture.hpp"

namespace velto::editor::testing {
namespace {

using namespace std::chrono_literals;

// 2025-03-07 10:00:30 in GMT+8.
constexpr std::int64_t NOW = 1'741'312'830'000;

// Gives each test an editor on its own document, a wall clock that starts at NOW, Chinese labels
// and fake services. The object services are added to the set before it is moved into the global
// install, since the local copy is not usable afterwards.
struct ObjectsFixture : EditorFixture {
    explicit ObjectsFixture(Document doc)
        : EditorFixture(std::move(doc), [](fw::TestApp& t) { t.platform().set_now_millis(NOW); }) {
        i18n::ENGLISH.store(false);
        auto services = text::testing::fake_services();
        button::install_object_services(services);
        text::install_app_services(std::move(services));
        redraw();
    }
    // Marks the editor as changed so that it is drawn again. Tests call it before they look up
    // bounds or layout, which otherwise could still describe the previous state.
    void redraw() {
        update([](Editor&, EditorContext& cx) { cx.notify(); });
    }
    const countdown::CountdownState& st() { return ed().countdown; }
    // The block at this index must be a countdown. The reference points into the live document, so
    // fetch it again after an edit instead of keeping it.
    const model::CountdownBlock& cd(std::size_t i = 0) {
        return model::get<model::CountdownBlock>(doc().blocks[i].kind);
    }
    std::string field(std::size_t i) { return st().fields[i].read(t.app()).text; }
    // A failed ASSERT leaves only this helper, not the calling test: the failure is recorded, the
    // redraw is skipped and the test goes on.
    void click(const fw::ElementId& id) {
        ASSERT_TRUE(t.simulate_click(id)) << id.text();
        redraw();
    }
    // Opens the dialog through the editor method instead of a click, so dialog tests do not depend
    // on the block's hover controls.
    void open_dialog(std::size_t block = 0) {
        update([&](Editor& e, EditorContext& cx) { e.open_countdown_dialog(id(block), cx); });
        redraw();
    }
    // A running count; compare it with a value taken earlier in the same test, not with a fixed
    // number.
    std::size_t toasts() { return count(9); }
};

Block countdown_block(model::CountdownBlock cd = {}) { return Block::of_kind(std::move(cd)); }
fw::Point middle(const fw::Bounds& b) { return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}; }

// Runs during static initialisation, before any test converts a local time. POSIX offsets have the
// opposite sign to the usual notation, so CST-8 means UTC+8, and tzset makes the C library reread
// the variable.
const bool zone_fixed = [] {
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
    return true;
}();

// Confirming adds one second to what was entered, so four empty fields give 0 + 1 = 1 second
// instead of a countdown that has already ended.
TEST(CountdownDialog, AnEmptyDialogConfirmsAOneSecondCountdown) {
    ASSERT_TRUE(zone_fixed);
    ObjectsFixture f(doc_of({countdown_block(), para("")}));
    f.open_dialog();
    ASSERT_TRUE(f.t.bounds_of("cd-dialog"));
    // Clears all four number fields, so that confirming has to read empty text as zero.
    for (std::size_t i = 0; i < 4; ++i)
        (void)f.st().fields[i].update(f.t.app(), [](input::TextField& tf, auto& cx) { tf.set_text(cx, ""); });
    f.click("cd-ok");
    EXPECT_FALSE(f.st().open());
    EXPECT_DOUBLE_EQ(f.cd().duration, 1.0);
    // The countdown starts at the moment of confirming, taken from the test platform's clock.
    EXPECT_EQ(f.cd().start_time, NOW);
    EXPECT_EQ(f.cd().date, "2025-03-07");
    // Only hours and minutes are stored; the 30 seconds in NOW are dropped.
    EXPECT_EQ(f.cd().time, "10:00");
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(f.field(i), "0");
    // Duration, start, date and time were all written by one confirm, so a single undo must take
    // the block back to its unstarted state.
    f.update([](Editor& e, EditorContext& cx) { e.undo(cx); });
    EXPECT_EQ(f.cd().start_time, 0) << "one undo step";
}

// The field accepts any digits while the user types; the limit of 23 is applied on Enter.
TEST(CountdownDialog, HoursAboveTwentyThreeAreClampedOnEnter) {
    ObjectsFixture f(doc_of({countdown_block(), para("")}));
    f.open_dialog();
    f.click("cd-h");
    EXPECT_EQ(f.st().dialog, countdown::PICKER_LIST);
    // The field is focused explicitly so that the key presses below go to it; the list must still
    // be showing afterwards.
    f.st().fields[1].read(f.t.app()).focus_handle.focus(*f.t.window());
    EXPECT_TRUE(f.t.bounds_of(fw::ElementId("cd-list", 0)));
    // Selecting everything first makes the typed 99 replace the old digits instead of being added
    // to them.
    f.keys("cmd-a");
    f.type("99");
    EXPECT_EQ(f.field(1), "99");
    f.keys("enter");
    EXPECT_EQ(f.field(1), "23");
    // Enter closes just the picker and leaves the dialog open, so OK still has to be pressed.
    EXPECT_EQ(f.st().dialog, countdown::DIALOG_OPEN);
    f.click("cd-ok");
    EXPECT_EQ(f.cd().hours, 23u);
    // 23 * 3600 = 82'800, plus the second that confirming adds.
    EXPECT_DOUBLE_EQ(f.cd().duration, 23 * 3600 + 1.0);
}

TEST(CountdownDialog, PickingADayAndEscapingTwice) {
    ObjectsFixture f(doc_of({countdown_block(), para("")}));
    f.open_dialog();
    // In duration mode the first press on the date box only switches modes.
    f.click("cd-stamp");
    EXPECT_EQ(f.st().mode, 1);
    EXPECT_EQ(f.st().dialog, countdown::DIALOG_OPEN);
    f.click("cd-stamp");
    ASSERT_EQ(f.st().dialog, countdown::PICKER_CALENDAR);
    const std::int64_t day = time::days_from_civil(2025, 4, 2);  // a greyed day of the next month
    // Paging changes the shown month only. Going back to March matters, because the 2 April cell
    // is then clicked as a trailing day on March's page.
    f.click("cd-next");
    EXPECT_EQ(f.st().shown_month, 4);
    f.click("cd-prev");
    f.click(fw::ElementId("cd-day", day));
    // Choosing a day closes the calendar but keeps the dialog, and the choice takes its month from
    // the day clicked, not from the page shown.
    EXPECT_EQ(f.st().dialog, countdown::DIALOG_OPEN);
    EXPECT_EQ((std::tuple{f.st().year, f.st().month, f.st().day}), (std::tuple{std::int64_t{2025}, 4, 2}));
    // The dialog is in date mode by now, so one press is enough to open the calendar.
    f.click("cd-stamp");
    EXPECT_EQ(f.st().shown_month, 4) << "the calendar opens on the chosen month";
    f.keys("escape");
    EXPECT_EQ(f.st().dialog, countdown::DIALOG_OPEN) << "the first Escape closes only the calendar";
    f.keys("escape");
    EXPECT_FALSE(f.st().open());
    EXPECT_EQ(f.cd().start_time, 0) << "closing stores nothing";
}

// The stored time 07:05 is earlier than the clock's 10:00:30. OK must then show the notice, keep
// the dialog open and leave the block as it was; moving the target into the future lets the same
// dialog confirm.
TEST(CountdownDialog, APastTargetInDateModeIsRefused) {
    model::CountdownBlock stored;
    stored.timing = 1;
    stored.date = "2025-03-07";
    stored.time = "7:5";
    ObjectsFixture f(doc_of({countdown_block(stored), para("")}));
    f.open_dialog();
    // The stored text has no leading zeros, yet it must load as 7 and 5.
    EXPECT_EQ((std::pair{f.st().hour, f.st().minute}), (std::pair{7, 5}));
    f.click("cd-ok");
    EXPECT_TRUE(f.st().open());
    // Asserted, not just expected, because the next line dereferences the toast.
    ASSERT_TRUE(f.ed().image.toast);
    EXPECT_EQ(*f.ed().image.toast->message, "设置的倒计时时间必须晚于当前 GMT+8 的时间");
    // Comparing the whole block catches a partial write of any field.
    EXPECT_EQ(f.cd(), stored);
    // 10:05 today is 270 s after 10:00:30, plus the stored extra second.
    f.update([](Editor& e, EditorContext&) {
        // Sets the chosen time directly in the dialog state, so this test does not rely on the
        // time lists.
        e.countdown.hour = 10;
        e.countdown.minute = 5;
    });
    f.click("cd-ok");
    EXPECT_FALSE(f.st().open());
    EXPECT_DOUBLE_EQ(f.cd().duration, 271.0);
    // The time is written back with two digits for each part.
    EXPECT_EQ(f.cd().time, "10:05");
}

// The toast belongs to the step from above zero to zero. Two blocks share the same three seconds
// so that they make this step together, and a third has no time left from the start.
TEST(CountdownTick, TwoCountdownsEndingInOneTickGiveOneToast) {
    model::CountdownBlock running;
    running.duration = 3;
    running.start_time = NOW;
    model::CountdownBlock ended = running;
    ended.duration = 0;
    ObjectsFixture f(doc_of({countdown_block(running), countdown_block(running), countdown_block(ended), para("")}));
    const std::size_t before = f.toasts();
    // Two clocks are at work: advance_clock lets the 250 ms tick run, while set_now_millis moves
    // the wall time the countdown is worked out from. This first tick leaves the wall time at NOW,
    // so the running blocks are seen with 3 seconds left.
    f.t.advance_clock(250ms);
    f.redraw();
    EXPECT_EQ(f.toasts(), before) << "a countdown first seen at zero raises nothing";
    f.t.platform().set_now_millis(NOW + 1'500);  // 3 - ceil(1.5) = 1 left
    f.t.advance_clock(250ms);
    f.redraw();
    EXPECT_EQ(f.toasts(), before);
    // 2'001 ms rounds up to 3 s, and 3 - 3 = 0.
    f.t.platform().set_now_millis(NOW + 2'001);  // both reach 0 in the same tick
    f.t.advance_clock(250ms);
    f.redraw();
    EXPECT_EQ(f.toasts(), before + 1);
    ASSERT_TRUE(f.ed().image.toast);
    EXPECT_EQ(*f.ed().image.toast->message, "倒计时已结束");
    // One more tick at zero must stay silent, or the toast would come back every 250 ms.
    f.t.advance_clock(250ms);
    f.redraw();
    EXPECT_EQ(f.toasts(), before + 1);
}

// The palette is reached by two hovers, first the block and then its colour button. There is a
// redraw after each move, so that the next element is laid out before its bounds are read.
TEST(CountdownPalette, HoveringTheColourButtonOpensThePaletteAndASwatchSetsTheColour) {
    ObjectsFixture f(doc_of({countdown_block(), para("")}));
    // Element ids are built from a name and the block's id, which keeps several countdowns in one
    // document apart.
    const auto wrapper = f.t.bounds_of(fw::ElementId("countdown", static_cast<std::int64_t>(f.id(0))));
    ASSERT_TRUE(wrapper);
    f.t.simulate_mouse_move(middle(*wrapper));
    f.redraw();
    const auto color = f.t.bounds_of(fw::ElementId("cd-color", static_cast<std::int64_t>(f.id(0))));
    ASSERT_TRUE(color);
    f.t.simulate_mouse_move(middle(*color));
    f.redraw();
    ASSERT_TRUE(f.t.bounds_of(fw::ElementId("cd-swatch", 4)));
    f.click(fw::ElementId("cd-swatch", 4));
    EXPECT_EQ(f.cd().color, "#4E83FD");
    // Taken after the first colour change, so only a record made by the second click would alter
    // the size.
    const auto history = f.core().history.size();
    f.click(fw::ElementId("cd-swatch", 4));
    EXPECT_EQ(f.core().history.size(), history) << "the same colour again records nothing";
}

// The first block's one inline chip as last laid out, in window coordinates.
std::optional<text::ChipPlacement> chip_of(ObjectsFixture& f) {
    const auto& layout = f.ed().layout->at(f.id(0));
    // A chip may sit in either list. Unless there is exactly one in total the result is empty, so
    // the caller's ASSERT fails instead of the test clicking the wrong chip.
    if (layout.chips.size() + layout.boxed_chips.size() != 1) return std::nullopt;
    return layout.chips.empty() ? layout.boxed_chips[0] : layout.chips[0];
}

// An empty opened value means that the link must be refused with a toast and no address may reach
// the platform.
struct ButtonCase {
    std::string link;
    std::optional<std::string> opened;
};

TEST(InlineButtons, OpenLinkOpensOnlyWebAddresses) {
    const ButtonCase cases[] = {
        {"example.com", "http://example.com"},
        {"https://example.com/a?b=1", "https://example.com/a?b=1"},
        {"mailto:a@example.com", "mailto:a@example.com"},
        {"javascript:alert(1)", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // A new fixture for each case starts with no opened addresses, so the size check below
        // counts this click alone.
        ObjectsFixture f(doc_of({para("")}));
        f.caret(f.id(0), 0);
        model::InlineButton b;
        b.label = "Go";
        b.target = c.link;
        // The paragraph is empty and the caret is at 0, so the button becomes its only chip.
        f.update([&](Editor& e, EditorContext&) { (void)e.core.insert_button(b); });
        // The insert changes only the document; the chip's position exists once the editor has
        // been laid out again.
        f.redraw();
        const auto chip = chip_of(f);
        ASSERT_TRUE(chip);
        const fw::Point at{chip->x + chip->width / 2, chip->y + chip->height / 2};
        // Press and release at the same point form the click that opens the link.
        f.t.simulate_mouse_down(at);
        f.t.simulate_mouse_up(at);
        f.redraw();
        auto& opened = f.t.platform().services().opened_urls;
        if (c.opened) {
            ASSERT_EQ(opened.size(), 1u) << c.link;
            EXPECT_EQ(opened[0], *c.opened);
        } else {
            EXPECT_TRUE(opened.empty()) << c.link;
            ASSERT_TRUE(f.ed().image.toast) << c.link;
            EXPECT_EQ(*f.ed().image.toast->message, "超链接不合法，请重新输入");
        }
    }
}

// The target is one that a plain click would open, so the empty list can only come from the
// release landing away from the chip.
TEST(InlineButtons, ADragOffTheChipDoesNothing) {
    ObjectsFixture f(doc_of({para("")}));
    f.caret(f.id(0), 0);
    model::InlineButton b;
    b.target = "example.com";
    f.update([&](Editor& e, EditorContext&) { (void)e.core.insert_button(b); });
    f.redraw();
    const auto chip = chip_of(f);
    ASSERT_TRUE(chip);
    const fw::Point on{chip->x + 2, chip->y + 2};
    // The press lands 2 units inside the chip's corner, and the release 300 across and 200 down,
    // well clear of it.
    f.t.simulate_mouse_down(on);
    f.t.simulate_mouse_up({on.x + 300, on.y + 200});
    f.redraw();
    EXPECT_TRUE(f.t.platform().services().opened_urls.empty());
}

// Walks one panel through a label that is too long, a blank one, an unchanged one and one of
// exactly 200 characters. The first two set an error message, the third closes without a write and
// the last is stored.
TEST(ButtonPanel, LabelsAreCheckedAndOnlyAChangeIsSaved) {
    ObjectsFixture f(doc_of({para("")}));
    f.caret(f.id(0), 0);
    model::InlineButton b;
    b.label = "Go";
    b.target = "https://example.com";
    f.update([&](Editor& e, EditorContext&) { (void)e.core.insert_button(b); });
    // The 0 is the text offset of the button inside its block, the same key that button_at takes
    // below.
    f.update([&](Editor& e, EditorContext& cx) { e.open_button_panel(f.id(0), 0, cx); });
    ASSERT_TRUE(f.ed().button_panel.open());
    EXPECT_TRUE(f.ed().overlay.is<overlays::popover::ButtonPanel>());
    // Sets the field's text and then calls the Changed handler directly, which is what updates the
    // error and the edited copy checked below.
    const auto set_label = [&](std::string text) {
        (void)f.ed().button_panel.label_field.update(f.t.app(),
                                                     [&](input::TextField& tf, auto& cx) { tf.set_text(cx, text); });
        f.update([](Editor& e, EditorContext& cx) {
            e.on_button_panel_field_event(input::TextFieldEvent::Changed, true, cx);
        });
    };
    std::string long_label;
    // This character takes three bytes in UTF-8. 201 of them are 603 bytes, so the test can tell a
    // limit on characters from one on bytes.
    for (int i = 0; i < 201; ++i) long_label += "字";
    set_label(long_label);
    EXPECT_EQ(f.ed().button_panel.label_error, "按钮文字不能超过 200 个字");
    // The preview is cut after 200 whole characters, 600 bytes, and never inside one.
    EXPECT_EQ(f.ed().button_panel.edited.label.size(), 200u * 3) << "the preview shows the first 200";
    // While an error is set, saving neither closes the panel nor touches the document.
    f.update([](Editor& e, EditorContext& cx) { e.save_button_panel(cx); });
    EXPECT_TRUE(f.ed().button_panel.open()) << "nothing is written";
    EXPECT_EQ(f.core().button_at(f.id(0), 0)->label, "Go");
    // A label made only of spaces counts as empty.
    set_label("   ");
    EXPECT_EQ(f.ed().button_panel.label_error, "按钮不能为空");
    // Taken before the label returns to its stored text, so any change event sent by the save
    // would show up.
    const std::size_t changes = f.count(0);
    set_label("Go");
    f.update([](Editor& e, EditorContext& cx) { e.save_button_panel(cx); });
    EXPECT_FALSE(f.ed().button_panel.open());
    EXPECT_EQ(f.count(0), changes) << "an unchanged save writes nothing";
    EXPECT_EQ(f.core().selection.head, (TextPos{f.id(0), 3})) << "the caret ends after the button";
    // The unchanged save closed the panel, so it has to be opened again for the last case.
    f.update([&](Editor& e, EditorContext& cx) { e.open_button_panel(f.id(0), 0, cx); });
    // 200 is the longest label accepted, one less than the rejected one above.
    set_label(std::string(200, 'a'));
    f.update([](Editor& e, EditorContext& cx) { e.save_button_panel(cx); });
    EXPECT_EQ(f.core().button_at(f.id(0), 0)->label, std::string(200, 'a'));
    // Editing the label must not disturb the link.
    EXPECT_EQ(f.core().button_at(f.id(0), 0)->target, "https://example.com");
}

// Opens the popover by clicking the chip, then calls the editor's own methods for each control.
// Each step starts from the reminder the previous one left behind, so their order matters.
TEST(ReminderPopover, EditingAReminderFromItsChip) {
    // 09:00 on 2025-03-07 with a 15-minute notice.
    const std::int64_t nine = time::local_to_unix(2025, 3, 7, 9, 0) * 1000;
    ObjectsFixture f(doc_of({para("")}));
    f.caret(f.id(0), 0);
    // The values are event time, notice time, whether to notify and whether it is all-day. 900'000
    // ms is 15 minutes.
    f.update([&](Editor& e, EditorContext&) { (void)e.core.insert_reminder({nine, nine - 900'000, true, false}); });
    f.redraw();
    const auto chip = chip_of(f);
    ASSERT_TRUE(chip);
    const fw::Point at{chip->x + chip->width / 2, chip->y + chip->height / 2};
    f.t.simulate_mouse_down(at);
    f.t.simulate_mouse_up(at);
    f.redraw();
    ASSERT_TRUE(f.ed().reminder_open());
    EXPECT_TRUE(f.ed().overlay.is<overlays::popover::Reminder>());
    // The calendar opens on the month of the reminder's own date.
    EXPECT_EQ((std::pair{f.ed().reminder.shown_year, f.ed().reminder.shown_month}), (std::pair{std::int64_t{2025}, 3}));
    EXPECT_EQ(f.ed().reminder.time_field.read(f.t.app()).text, "09:00");
    // Reads the reminder again on each call and returns a copy, so every check sees the state
    // after the latest edit. It needs a reminder at offset 0 and must not be called once the text
    // has been wiped.
    const auto r = [&] { return *f.core().reminder_at(f.id(0), 0); };
    const std::size_t changes = f.count(0);

    // The time is given as milliseconds since midnight: 36'000'000 + 1'800'000 is 10:30, which is
    // 90 minutes after nine.
    f.update([](Editor& e, EditorContext& cx) { e.set_reminder_time(10 * 3'600'000 + 1'800'000, cx); });
    EXPECT_EQ(r().expire_time, nine + 90 * 60'000);
    EXPECT_EQ(r().notify_time - r().expire_time, -900'000) << "the offset is kept";
    EXPECT_EQ(f.ed().reminder.time_field.read(f.t.app()).text, "10:30");
    // The base count was taken before the first change, so a total of one more proves that this
    // repeat added nothing.
    f.update([](Editor& e, EditorContext& cx) { e.set_reminder_time(10 * 3'600'000 + 1'800'000, cx); });
    EXPECT_EQ(f.count(0), changes + 1) << "the same time again writes nothing";

    // Index 6 of the choices for a timed reminder is one day; checking the label guards against
    // the list being reordered.
    const auto day_before = reminder::remind_before_options(false, 0)[6];
    EXPECT_EQ(day_before.label, "提前 1 天");
    f.update([&](Editor& e, EditorContext& cx) { e.set_reminder_offset(day_before.offset, cx); });
    // The offset is measured from the event, which is now at 10:30, and it replaces the earlier 15
    // minutes.
    EXPECT_EQ(r().notify_time, r().expire_time - 86'400'000);

    // Unchecking "设置时间" makes it all-day; checking again at 14:47 gives 14:30.
    const std::int64_t at_1447 = time::local_to_unix(2025, 3, 7, 14, 47) * 1000;
    // The first argument is the new state of the time checkbox, so false turns the reminder into
    // an all-day one. The current time is passed in, which keeps the result independent of the
    // real clock.
    f.update([&](Editor& e, EditorContext& cx) { e.toggle_reminder_all_day(false, true, at_1447, cx); });
    EXPECT_TRUE(r().is_whole_day);
    // An all-day event is stored near the end of its local day: midnight plus WHOLE_DAY_END.
    EXPECT_EQ(r().expire_time, time::local_to_unix(2025, 3, 7, 0, 0) * 1000 + reminder::WHOLE_DAY_END);
    // The old 10:30 is not brought back; the time comes from the clock value passed in, cut to the
    // half hour.
    f.update([&](Editor& e, EditorContext& cx) { e.toggle_reminder_all_day(true, true, at_1447, cx); });
    EXPECT_EQ(r().expire_time, time::local_to_unix(2025, 3, 7, 14, 30) * 1000);
    f.update([&](Editor& e, EditorContext& cx) { e.toggle_reminder_notify(false, true, at_1447, cx); });
    EXPECT_FALSE(r().should_notify);

    // Dates are passed as whole civil days, not as milliseconds.
    const std::int64_t day = time::days_from_civil(2025, 3, 20);
    f.update([&](Editor& e, EditorContext& cx) { e.set_reminder_date(day, cx); });
    EXPECT_EQ(r().expire_time, time::local_to_unix(2025, 3, 20, 14, 30) * 1000) << "the time of day stays";

    // Deleting the reminder's text, then a day: the notice, and the popover closes.
    f.update([&](Editor& e, EditorContext&) { *e.core.text_block_mut(f.id(0)) = RichText::plain(""); });
    // The next edit is what notices the loss, so this call must report it instead of writing.
    f.update([&](Editor& e, EditorContext& cx) { e.set_reminder_date(day + 1, cx); });
    ASSERT_TRUE(f.ed().image.toast);
    EXPECT_EQ(*f.ed().image.toast->message, "该提醒已被删除。");
    EXPECT_FALSE(f.ed().reminder_open());
    EXPECT_TRUE(f.ed().overlay.is_none());
}

// 1 March 2025 is a Saturday, so that page has to begin six days earlier, on Sunday 23 February.
TEST(ReminderPopover, CalendarPagesStartOnSunday) {
    // 2026-02-01 is a Sunday: its page starts with it.
    EXPECT_EQ(reminder::calendar_days(2026, 2).front(), time::days_from_civil(2026, 2, 1));
    EXPECT_EQ(reminder::calendar_days(2025, 3).front(), time::days_from_civil(2025, 2, 23));
}

// Pictures of a countdown with its palette, the dialog with the calendar open
// and reminder and button chips, in both appearances and languages.
TEST(ObjectPictures, SavedUnderTheBuildFolder) {
    // One real text system is shared by all rounds, so the pictures contain drawn glyphs.
    auto ts = std::make_shared<fw::TextSystem>();
    fw::install_text_system(ts);
    const auto dir = std::filesystem::path(VELTO_TEST_OUTPUT) / "objects";
    std::filesystem::create_directories(dir);
    // Four rounds, each saving two pictures, give eight files. Language and appearance are part of
    // the file name, so no round overwrites another.
    for (const bool dark : {false, true}) {
        for (const bool english : {false, true}) {
            i18n::ENGLISH.store(english);
            theme::set_system_dark(dark);
            (void)theme::update_dark_mode(dark ? "dark" : "light");
            model::CountdownBlock cd;
            // 198'061 s with 20 s gone leaves 198'041, which is shown as 2 days, 7 hours, 0
            // minutes and 41 seconds.
            cd.duration = 90'061 + 3'600 * 30;
            cd.start_time = NOW - 20'000;
            cd.color = "#4E83FD";
            Block text = para("Chips: ");
            ObjectsFixture f(doc_of({countdown_block(cd), std::move(text), para("")}));
            i18n::ENGLISH.store(english);  // the fixture starts in Chinese
            // Replaces the fake services that the fixture has just installed. The clock is pinned
            // to NOW, so chip labels and colours do not change from one day to the next.
            auto services = text::standard_services(f.t.app(), ts);
            button::install_object_services(services);
            services.now_millis = [] { return NOW; };
            text::install_app_services(std::move(services));
            // "Chips: " is seven characters long, so the chips follow it on the same line.
            f.caret(f.id(1), 7);
            f.update([&](Editor& e, EditorContext&) {
                model::InlineButton blue;
                blue.label = english ? "Open link" : "打开超链接";
                blue.color = "deep-blue";
                (void)e.core.insert_button(blue);
                // Copied from the blue one, so the two buttons differ only in colour.
                model::InlineButton orange = blue;
                orange.color = "light-orange";
                (void)e.core.insert_button(orange);
                (void)e.core.insert_reminder({NOW + 3'600'000, NOW, true, false});
                (void)e.core.insert_reminder({NOW - 86'400'000, 0, false, true});
            });
            f.redraw();
            const auto id = static_cast<std::int64_t>(f.id(0));
            const auto wrapper = f.t.bounds_of(fw::ElementId("countdown", id));
            ASSERT_TRUE(wrapper);
            f.t.simulate_mouse_move(middle(*wrapper));
            f.redraw();
            if (auto color = f.t.bounds_of(fw::ElementId("cd-color", id))) f.t.simulate_mouse_move(middle(*color));
            f.redraw();
            const std::string suffix = std::string(dark ? "dark" : "light") + (english ? "-en" : "-zh");
            ASSERT_TRUE(f.t.save_png(dir / ("countdown-palette-" + suffix + ".png")));
            f.open_dialog();
            // The stored block is in duration mode, so the first click switches to date mode and
            // the second opens the calendar.
            f.click("cd-stamp");
            f.click("cd-stamp");
            ASSERT_TRUE(f.t.save_png(dir / ("countdown-dialog-" + suffix + ".png")));
        }
    }
    // Language, theme and services are global. They are set back here so that later tests do not
    // run in English, in the dark theme or with services built for a fixture that is gone.
    i18n::ENGLISH.store(false);
    theme::set_system_dark(false);
    (void)theme::update_dark_mode("light");
    text::install_app_services(text::testing::fake_services());
}

}  // namespace
}  // namespace velto::editor::testing
