// Hover cards of inline objects, the reminder popover with its lists and the
// countdown pickers, in GMT+8: the placement rules as tables, then a user
// resting the pointer, clicking and typing in a test window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "core/time/time.hpp"
#include "framework/label/label.hpp"
#include "framework/text/text.hpp"
#include "src/editor/button.hpp"
#include "src/editor/countdown.hpp"
#include "src/editor/reminder.hpp"
#include "src/editor/overlays/inline_objects.hpp"
#include "src/ui/widgets.hpp"
#include "tests/src/editor/overlays/editor_overlays.hpp"

namespace velto::overlays::testing {
namespace {

using namespace std::chrono_literals;
using namespace velto::editor;
using namespace velto::editor::testing;

// Runs while the file's globals are initialised, and must stay above NINE, which is built from
// local times. In a POSIX TZ string the sign is reversed, so CST-8 means eight hours ahead of UTC.
// tzset() makes the C library take up the new value.
const bool zone_fixed = [] {
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
    return true;
}();

// 2025-03-07 10:00:30 in GMT+8.
constexpr std::int64_t NOW = 1'741'312'830'000;

// Turns a local date and time into Unix milliseconds; the conversion itself yields seconds. For
// 2025-03-07 10:00 the result is 1741312800000, which is 30 s before NOW.
std::int64_t local_ms(std::int64_t y, std::uint32_t mo, std::uint32_t d, std::uint32_t h = 0, std::uint32_t mi = 0) {
    return time::local_to_unix(y, mo, d, h, mi) * 1000;
}

// ---- pure rules

TEST(HoverCardTimer, ChangesAsTheRuleSays) {
    using T = std::optional<int>;
    using P = std::optional<std::pair<bool, int>>;
    // Objects are plain numbers here. `candidate` is the one under the pointer and `shown` the one
    // whose card is up. `pending` is a waiting timer: true for a show and false for a hide, with
    // the object it concerns.
    struct Case {
        T candidate, shown;
        P pending;
        CardChange want;
    };
    const Case cases[] = {
        {{}, {}, {}, CardChange::Cancel},
        {{}, {}, std::pair{true, 1}, CardChange::Cancel},  // the object was left before its card showed
        {{}, 1, {}, CardChange::Hide},
        {{}, 1, std::pair{false, 1}, CardChange::Keep},   // a hide already waits
        {1, 1, std::pair{false, 1}, CardChange::Cancel},  // back on the shown object
        {2, 1, {}, CardChange::Show},
        {2, {}, std::pair{true, 2}, CardChange::Keep},  // moves on the same object keep the delay
        {3, {}, std::pair{true, 2}, CardChange::Show},  // another object starts its own delay
        {2, 1, std::pair{false, 1}, CardChange::Show},
    };
    for (const auto& c : cases)
        EXPECT_EQ(card_change(c.candidate, c.shown, c.pending), c.want)
            << c.candidate.value_or(0) << " " << c.shown.value_or(0);
}

TEST(InlinePlacement, CardsPopoverAndList) {
    // The chip is given in window coordinates and the placements are relative to this origin,
    // hence the subtractions of 20 and 10 in the expected points.
    const fw::Point origin{20, 10};
    const fw::Bounds chip = fw::bounds(300, 200, 60, 20);
    // The reminder card: 57 px below the chip, else above it.
    EXPECT_EQ(reminder_card_placement(chip, 277, origin), (Placement{{190 - 20, 220 - 10}, fw::Corner::TopLeft}));
    // The limit traced: the chip ends at 200 + 20 = 220, and 220 + 57 = 277 still goes below. One
    // pixel less and the card hangs from the chip's top at 200, anchored by its bottom corner so
    // that it grows upwards.
    EXPECT_EQ(reminder_card_placement(chip, 276, origin), (Placement{{190 - 20, 200 - 10}, fw::Corner::BottomLeft}));
    // The button card starts 9 px right of the chip's left edge, and its bottom is 4 px above the
    // chip.
    EXPECT_EQ(button_card_placement(chip, origin), (Placement{{309 - 20, 196 - 10}, fw::Corner::BottomLeft}));

    EXPECT_FLOAT_EQ(reminder_popover_height(true, false), 460);
    EXPECT_FLOAT_EQ(reminder_popover_height(false, false), 490);
    EXPECT_FLOAT_EQ(reminder_popover_height(false, true), 520);
    struct Popover {
        float chip_y, window_height, page_top;
        fw::Corner corner;
    };
    const Popover popovers[] = {
        {100, 800, 0, fw::Corner::TopLeft},      // fits below
        {600, 800, 60, fw::Corner::BottomLeft},  // more room above
        {300, 560, 60, fw::Corner::TopLeft},     // too little below, and less above: still below
    };
    // With a height of 490, the first chip ends at 120 and the popover at 610, inside 800. The
    // second chip ends at 620, which leaves 180 px below but 540 px between the page's top at 60
    // and the chip.
    for (const auto& c : popovers) {
        const fw::Bounds at = fw::bounds(300, c.chip_y, 60, 20);
        const Placement p = reminder_popover_placement(at, 490, c.window_height, c.page_top, {});
        EXPECT_EQ(p.corner, c.corner) << c.chip_y;
        // The popover starts 157 px left of the chip's centre, which is 300 + 30 = 330, whichever
        // side it opens on.
        EXPECT_FLOAT_EQ(p.at.x, 330 - 157);
        // The anchor is the edge of the chip that the popover touches: the bottom when it opens
        // downwards, the top when it opens upwards.
        EXPECT_FLOAT_EQ(p.at.y, c.corner == fw::Corner::TopLeft ? c.chip_y + 20 : c.chip_y);
    }

    // Four rows give 146. By the same sum 49 rows would need 1586, so the next line shows the cap
    // at 242.
    EXPECT_FLOAT_EQ(reminder_list_height(4), 4 * 32 + 16 + 2);
    EXPECT_FLOAT_EQ(reminder_list_height(49), 242);
    const fw::Bounds box = fw::bounds(40, 300, 174, 30);
    // The list opens 4 px under the box, at 300 + 30 + 4 = 334, and ends at 576. It needs 8 px
    // more to the window's edge, so 584 is the smallest window that keeps it below; at 583 it
    // flips above, to 54.
    EXPECT_FLOAT_EQ(reminder_list_top(box, 49, 800), 334);
    EXPECT_FLOAT_EQ(reminder_list_top(box, 49, 583), 300 - 4 - 242);  // 583 - 8 < 334 + 242
    EXPECT_FLOAT_EQ(reminder_list_top(box, 49, 584), 334);
}

TEST(InlinePlacement, CountdownPickersStayInTheWindow) {
    struct Case {
        fw::Bounds field;
        fw::Size picker, window;
        fw::Point want;
    };
    // Below a field the picker starts 4 px under it: 100 + 30 + 4 = 134. In the third case it
    // would end at 594 + 316 = 910, past 700, so it goes above. In the narrow window the right
    // limit would give 200 - 278 - 8 = -86, and the left margin of 8 wins.
    const Case cases[] = {
        {fw::bounds(860, 100, 60, 30), {64, 240}, {900, 700}, {900 - 64 - 8, 134}},     // right edge: ends 8 before
        {fw::bounds(2, 100, 60, 30), {64, 240}, {900, 700}, {8, 134}},                  // left edge
        {fw::bounds(300, 560, 278, 30), {278, 316}, {900, 700}, {300, 560 - 4 - 316}},  // no room below
        {fw::bounds(300, 100, 60, 30), {278, 316}, {200, 700}, {8, 134}},               // narrow window
    };
    for (const auto& c : cases) EXPECT_EQ(countdown::picker_origin(c.field, c.picker, c.window), c.want);
}

TEST(ReminderLists, TimeRowsAndOffsets) {
    ASSERT_TRUE(zone_fixed);
    i18n::ENGLISH.store(false);
    const std::int64_t at_0917 = 9 * 3'600'000 + 17 * 60'000;
    // A day has 48 half-hour rows. A time between two of them gets a row of its own, in order:
    // 00:00 to 09:00 fill rows 0 to 18, so 09:17 becomes row 19 and the list has 49.
    const auto odd = reminder::time_choices(at_0917);
    ASSERT_EQ(odd.size(), 49u);
    EXPECT_EQ(odd[19], at_0917) << "between 09:00 and 09:30";
    EXPECT_FLOAT_EQ(reminder::time_list_offset(odd.size(), 19), 19 * 32 - 88);
    const auto even = reminder::time_choices(9 * 3'600'000 + 1'800'000);
    EXPECT_EQ(even.size(), 48u);
    // The offset is kept within the content. Row 0 would give -88 and becomes 0. Row 47 would give
    // 1416, but the content of 1552 less the 240 in view allows no more than 1312.
    EXPECT_FLOAT_EQ(reminder::time_list_offset(even.size(), 0), 0);
    EXPECT_FLOAT_EQ(reminder::time_list_offset(even.size(), 47), 48 * 32 + 16 - 240) << "never past the end";

    struct View {
        std::size_t rows;
        float scrolled;
        std::pair<std::size_t, std::size_t> want;
    };
    // Ranges are half open. The numbers fit rows of 32 after a padding of 8, with two spare rows
    // on both sides: at 520, (520 - 8) / 32 = 16 gives 14, and (520 + 240 - 8) / 32 = 23.5,
    // rounded up to 24, gives 26. Negative offsets and NaN count as 0, and a huge one still yields
    // the last two rows.
    const View views[] = {
        {49, 0, {0, 10}},   {49, 520, {14, 26}}, {49, 1344, {39, 49}},         {49, 1e9f, {47, 49}},
        {49, -50, {0, 10}}, {4, 0, {0, 4}},      {49, std::nanf(""), {0, 10}},
    };
    for (const auto& v : views) EXPECT_EQ(reminder::rows_in_view(v.rows, v.scrolled), v.want) << v.scrolled;

    // The number of choices depends on the current offset: the same whole-day list has five rows
    // for SAME_DAY_1800 and four for the offset on the next line.
    EXPECT_EQ(reminder::remind_before_options(true, reminder::SAME_DAY_1800).size(), 5u);
    EXPECT_EQ(reminder::remind_before_options(true, -53'999'000).size(), 4u);
    EXPECT_EQ(reminder::remind_before_label(false, -600'000), "提前 10 分钟");
    // The label follows the language at the time of the call, so the same offset of -600 000 ms
    // reads differently after the switch.
    i18n::ENGLISH.store(true);
    EXPECT_EQ(reminder::remind_before_label(false, -600'000), "10 minutes before");
    i18n::ENGLISH.store(false);
}

TEST(Calendars, FirstCellByWeekStart) {
    struct Case {
        std::int64_t year;
        std::uint32_t month;
        bool sunday_first;
        time::CivilDate first;
    };
    // 1 February 2026 is a Sunday, so its page starts with the month itself. 1 March 2025 is a
    // Saturday, so six days of February come first. 1 September 2025 is a Monday: it opens the
    // Monday-first page, while the Sunday-first one begins a day earlier.
    const Case cases[] = {
        {2026, 2, true, {2026, 2, 1}},   {2025, 3, true, {2025, 2, 23}}, {2025, 9, true, {2025, 8, 31}},
        {2025, 6, false, {2025, 5, 26}}, {2025, 9, false, {2025, 9, 1}},
    };
    for (const auto& c : cases) {
        const auto days = c.sunday_first ? reminder::calendar_days(c.year, static_cast<std::int32_t>(c.month))
                                         : time::month_grid(c.year, c.month, 0);
        const auto first = time::civil_from_days(days.front());
        EXPECT_EQ((std::tuple{first.year, first.month, first.day}),
                  (std::tuple{c.first.year, c.first.month, c.first.day}))
            << c.year << "-" << c.month;
        // A page is six full weeks whatever the month: 42 cells, so the last day lies 41 after the
        // first.
        EXPECT_EQ(days.back() - days.front(), 41);
    }
    // February 2026 ends its page with 14 March.
    const auto last = time::civil_from_days(reminder::calendar_days(2026, 2).back());
    // 41 days after 1 February: the 28 days of February fill the first 28 cells, and the remaining
    // 14 run to 14 March.
    EXPECT_EQ((std::pair{last.month, last.day}), (std::pair{3u, 14u}));
}

// ---- in a window

struct Objects : EditorFixture {
    // With `glyphs`, real fonts from the start: the editor's fields shape with
    // the services installed when they are made.
    explicit Objects(Document doc, std::shared_ptr<fw::TextSystem> glyphs = nullptr)
        : EditorFixture(std::move(doc), [glyphs](fw::TestApp& t) {
              t.platform().set_now_millis(NOW);
              install_services(t, glyphs);
          }) {
        // Every new window starts in Chinese. A test that wants English has to switch after
        // constructing it, as a switch made before would be undone here.
        i18n::ENGLISH.store(false);
        install_services(t, glyphs);
        settle();
    }
    // Without real fonts the fake services are used. The clock in the services is pinned to NOW,
    // the same instant as the platform's. The struct is moved away at the end, so anything that
    // changes it has to come first.
    static void install_services(fw::TestApp& t, const std::shared_ptr<fw::TextSystem>& glyphs) {
        auto services = glyphs ? text::standard_services(t.app(), glyphs) : text::testing::fake_services();
        button::install_object_services(services);
        services.now_millis = [] { return NOW; };
        text::install_app_services(std::move(services));
    }
    // Anchors resolve against the last frame's layout, so a change needs two frames.
    void settle() {
        update([](Editor&, EditorContext& cx) { cx.notify(); });
        update([](Editor&, EditorContext& cx) { cx.notify(); });
    }
    // Finds an object of the first block by its place from left to right. Plain and boxed chips
    // are kept in two lists, so they are merged and sorted by x. The order ignores y, so the index
    // follows reading order only while the objects share one line.
    std::optional<text::ChipPlacement> chip(std::size_t index = 0) {
        const auto& layout = ed().layout->at(id(0));
        std::vector<text::ChipPlacement> all(layout.chips.begin(), layout.chips.end());
        all.insert(all.end(), layout.boxed_chips.begin(), layout.boxed_chips.end());
        std::ranges::sort(all, {}, &text::ChipPlacement::x);
        if (index >= all.size()) return std::nullopt;
        return all[index];
    }
    // A missing chip fails the test and gives the point 0, 0, so the caller goes on with a
    // harmless position instead of reading an empty optional.
    fw::Point chip_centre(std::size_t index = 0) {
        const auto c = chip(index);
        EXPECT_TRUE(c);
        return c ? fw::Point{c->x + c->width / 2, c->y + c->height / 2} : fw::Point{};
    }
    void move_to(fw::Point p) {
        t.simulate_mouse_move(p);
        settle();
    }
    // Moves the test clock, not real time, and then draws, so that a card whose timer ran out is
    // in the frame that shown() looks at.
    void wait(fw::Duration d) {
        t.advance_clock(d);
        settle();
    }
    bool shown(const fw::ElementId& id) { return t.bounds_of(id).has_value(); }
    // An ASSERT in a helper ends only the helper. After a missed click the test is marked as
    // failed, but its remaining lines still run.
    void click(const fw::ElementId& id) {
        ASSERT_TRUE(t.simulate_click(id)) << id.text();
        settle();
    }
    // The move comes before the button goes down, so the press arrives with the pointer already
    // over its target, as from a real mouse.
    void press_at(fw::Point p) {
        t.simulate_mouse_move(p);
        t.simulate_mouse_down(p);
        t.simulate_mouse_up(p);
        settle();
    }
    const reminder::ReminderState& rm() { return ed().reminder; }
    // Returns a copy of the reminder at offset 0 of the first block. It dereferences without a
    // check, so the reminder must still be in the text.
    model::Reminder reminder() { return *core().reminder_at(id(0), 0); }
    std::string field() { return rm().time_field.read(t.app()).text; }
    // Selects the field's content before typing, so the new text replaces the old time instead of
    // being added to it. Nothing is committed here; the caller presses Enter or clicks elsewhere.
    void type_time(std::string text) {
        rm().time_field.read(t.app()).focus_handle.focus(*t.window());
        settle();
        keys("cmd-a");
        type(std::move(text));
        settle();
    }
    // Opens the popover the way a user does, by pressing the first chip, so the reminder has to be
    // the leftmost object.
    void open_popover() {
        press_at(chip_centre());
        ASSERT_TRUE(ed().reminder_open());
        ASSERT_TRUE(shown("rm-popover"));
    }
    std::optional<fw::Hsla> fill_of(const fw::ElementId& id) { return painted_fill(t, id); }
};

// A paragraph holding the objects and then `after`, above a paragraph "below".
struct WithObjects : Objects {
    // The objects go in at the caret one after another, so their order in the list is their order
    // on the line, and `after` follows the last one. An object takes three offsets of the text:
    // the second one is at 3, and text behind two of them starts at 6.
    WithObjects(const std::vector<std::variant<model::Reminder, model::InlineButton>>& objects,
                std::string_view after = "", std::shared_ptr<fw::TextSystem> glyphs = nullptr)
        : Objects(doc_of({para(""), para("below")}), std::move(glyphs)) {
        caret(id(0), 0);
        update([&](Editor& e, EditorContext&) {
            for (const auto& o : objects) {
                if (auto* r = std::get_if<model::Reminder>(&o)) (void)e.core.insert_reminder(*r);
                else (void)e.core.insert_button(std::get<model::InlineButton>(o));
            }
            if (!after.empty()) (void)e.core.insert_text(after);
        });
        settle();
    }
};

// Due at 09:00 with a notice 900 000 ms, or 15 minutes, earlier. It is not a whole-day reminder,
// and by NOW it is already an hour old.
const model::Reminder NINE{local_ms(2025, 3, 7, 9, 0), local_ms(2025, 3, 7, 9, 0) - 900'000, true, false};

model::InlineButton button(std::string label) {
    model::InlineButton b;
    b.label = std::move(label);
    b.target = "https://example.com";
    return b;
}

TEST(HoverCards, ShowAfterTheirDelayStayOnTheCardAndHideAfterLeaving) {
    WithObjects f({NINE, button("Go")}, " text");
    struct Case {
        std::size_t chip;
        fw::Duration delay;
        const char* card;
    };
    // Both kinds run in the same window. The first card has to be gone at the end of its round, so
    // it cannot disturb the delay of the second.
    for (const Case c : {Case{0, 600ms, "rm-card"}, Case{1, 200ms, "btn-card"}}) {
        f.move_to(f.chip_centre(c.chip));
        // Stops 10 ms short of the delay. The move after it is followed by just those 10 ms, so
        // the card can show in time only if the move left the timer alone.
        f.wait(c.delay - 10ms);
        EXPECT_FALSE(f.shown(c.card)) << c.card;
        f.move_to({f.chip_centre(c.chip).x + 1, f.chip_centre(c.chip).y});  // a move does not restart the delay
        f.wait(10ms);
        ASSERT_TRUE(f.shown(c.card)) << c.card;
        f.move_to(f.t.bounds_of(c.card)->center());
        f.wait(1s);
        EXPECT_TRUE(f.shown(c.card)) << c.card << " stays while the pointer is on it";
        // A spot away from the chips and the card. The two waits below add up to the 300 ms after
        // which the card hides.
        f.move_to({850, 650});
        f.wait(290ms);
        EXPECT_TRUE(f.shown(c.card)) << c.card;
        f.wait(10ms);
        EXPECT_FALSE(f.shown(c.card)) << c.card << " hides 0.3 s after the pointer left";
    }
}

TEST(HoverCards, NoneOverASelectionAndThePenOpensThePanel) {
    WithObjects f({button("Go"), button("Two")}, " text");
    // The two buttons take offsets 0 to 6, so this selects the first three characters of the text
    // behind them.
    f.select({f.id(0), 6}, {f.id(0), 9});
    f.move_to(f.chip_centre(0));
    f.wait(1s);
    EXPECT_FALSE(f.shown("btn-card")) << "a selection spanning characters shows no card";

    // A bare caret replaces the selection, so cards are allowed again.
    f.caret(f.id(0), 6);
    f.move_to(f.chip_centre(0));
    f.wait(150ms);
    // By the next check 300 ms have passed in total, more than the 200 ms a button needs, but only
    // 150 of them on this one. The last 50 ms complete its own delay.
    f.move_to(f.chip_centre(1));
    f.wait(150ms);
    EXPECT_FALSE(f.shown("btn-card")) << "the second button starts its own delay";
    f.wait(50ms);
    ASSERT_TRUE(f.shown("btn-card"));
    EXPECT_EQ(f.ed().inline_card.card_target, (InlineTarget{f.id(0), 3}));
    f.move_to(f.t.bounds_of("btn-edit")->center());
    f.click("btn-edit");
    EXPECT_TRUE(f.ed().overlay.is<overlays::popover::ButtonPanel>());
    // The panel gets the offset of the button whose card was open, 3 for the second one, and
    // opening it clears the card's target.
    EXPECT_EQ(f.ed().button_panel.offset, 3u);
    EXPECT_FALSE(f.ed().inline_card.card_target);
    EXPECT_FALSE(f.shown("btn-card"));
}

TEST(HoverCards, ReminderCardTextFollowsTheLanguage) {
    for (const bool english : {false, true}) {
        WithObjects f({NINE});
        i18n::ENGLISH.store(english);
        f.update([&](Editor& e, EditorContext& cx) { e.show_inline_card_now(true, {f.id(0), 0}, cx); });
        // The pending entry is filled in by hand to match the object, so the card comes up without
        // waiting out the 600 ms delay.
        f.update([&](Editor& e, EditorContext& cx) {
            e.inline_card.pending = {true, {f.id(0), 0}};
            e.show_inline_card_now(true, {f.id(0), 0}, cx);
        });
        f.settle();
        ASSERT_TRUE(f.shown("rm-card"));
        // The date is worded by the current language, while the separator between date and time is
        // passed in by the caller.
        EXPECT_EQ(reminder::display_label(NINE, english ? ", " : "，"),
                  english ? "2025-03-07, 09:00" : "2025年3月7日，09:00");
        i18n::ENGLISH.store(false);
    }
}

TEST(ReminderPopover, TheTimeListOpensScrolledToTheReminder) {
    const std::int64_t at_0917 = local_ms(2025, 3, 7, 9, 17);
    WithObjects f({model::Reminder{at_0917, at_0917, true, false}});
    f.open_popover();
    EXPECT_FALSE(f.shown(fw::ElementId("rm-list", 0)));
    f.click("rm-time");
    EXPECT_EQ(f.rm().mode, reminder::OpenList::Time);
    ASSERT_TRUE(f.shown(fw::ElementId("rm-list", 0)));
    // The scrollable height covers every row, 49 * 32 + 16 = 1584, although only the rows near the
    // view are built.
    EXPECT_FLOAT_EQ(f.rm().time_list_scroll->content_size().height, 49 * 32 + 16) << "49 rows";
    EXPECT_TRUE(f.shown(fw::ElementId("rm-opt", 18)));
    EXPECT_FALSE(f.shown(fw::ElementId("rm-opt", 48))) << "rows far out of view are not built";
    // Scroll offsets are negative as the content moves up. Row 19 gives 19 * 32 - 88 = 520, the
    // value from the table in TimeRowsAndOffsets.
    EXPECT_FLOAT_EQ(f.rm().time_list_scroll->offset().y, -(19 * 32 - 88));
    EXPECT_TRUE(f.fill_of(fw::ElementId("rm-opt", 19))) << "09:17 is the selected row";
    const auto list = *f.t.bounds_of(fw::ElementId("rm-list", 0));
    // Far more than the 1584 px of content, so the list has to stop at its end by itself.
    f.t.simulate_scroll(list.center(), {0, -5000});
    f.settle();
    ASSERT_TRUE(f.shown(fw::ElementId("rm-opt", 48))) << "scrolled to the end, 23:30 is built";
    EXPECT_TRUE(f.t.bounds_of(fw::ElementId("rm-opt", 48))->bottom() <= list.bottom());
    f.click("rm-time");
    EXPECT_EQ(f.rm().mode, reminder::OpenList::Time) << "a second press keeps the time list";
    f.click("rm-jet");
    EXPECT_EQ(f.rm().mode, reminder::OpenList::Offset);
    ASSERT_TRUE(f.shown(fw::ElementId("rm-list", 1)));
    // Row 6 stands for one day before: the notice moves to 86 400 000 ms ahead of the due time,
    // and picking it closes the list.
    f.click(fw::ElementId("rm-opt", 6));
    EXPECT_EQ(f.rm().mode, reminder::OpenList::None);
    EXPECT_EQ(f.reminder().notify_time, at_0917 - 86'400'000) << "提前 1 天";
    f.click("rm-jet");
    f.click("rm-jet");
    EXPECT_EQ(f.rm().mode, reminder::OpenList::None) << "a second press closes the remind-before list";
}

TEST(ReminderPopover, TypedTimes) {
    struct Case {
        const char* typed;
        std::int64_t want;
    };
    const std::int64_t nine = NINE.expire_time;
    // The first two are accepted: a full-width colon and a 12-hour time, both 21:30. The others
    // fall back to 09:00: hour 24, minute 60, no colon, and no minutes after the colon.
    const Case cases[] = {
        {"21\uFF1A30", local_ms(2025, 3, 7, 21, 30)},
        {"9:30 PM", local_ms(2025, 3, 7, 21, 30)},
        {"24:00", nine},
        {"9:60", nine},
        {"930", nine},
        {"9:", nine},
    };
    for (const auto& c : cases) {
        WithObjects f({NINE});
        f.open_popover();
        f.type_time(c.typed);
        EXPECT_EQ(f.rm().mode, reminder::OpenList::Time) << "typing opens the time list";
        f.keys("enter");
        EXPECT_EQ(f.reminder().expire_time, c.want) << c.typed;
        // The notice moves along with the due time: at 21:30 it is 21:15, still 15 minutes ahead.
        // A refused text leaves both as they were.
        EXPECT_EQ(f.reminder().notify_time - f.reminder().expire_time, -900'000) << c.typed;
        EXPECT_EQ(f.field(), c.want == nine ? "09:00" : "21:30") << c.typed;
        EXPECT_EQ(f.rm().mode, reminder::OpenList::None) << c.typed;
    }
}

TEST(ReminderPopover, APressOnThePageCommitsTheTypedTime) {
    WithObjects f({NINE});
    f.open_popover();
    f.type_time("10:45");
    const auto popover = *f.t.bounds_of("rm-popover");
    // A point 100 px to the right of the popover, on the page. No Enter was pressed, so this press
    // alone has to commit 10:45 and close the popover.
    f.press_at({popover.right() + 100, popover.top() + 5});
    EXPECT_EQ(f.reminder().expire_time, local_ms(2025, 3, 7, 10, 45));
    EXPECT_FALSE(f.ed().reminder_open());
    EXPECT_FALSE(f.shown("rm-popover"));
}

TEST(ReminderPopover, DaysFlagsAndADeletedReminder) {
    WithObjects f({NINE});
    f.open_popover();
    // 2 April is a greyed cell of the March page.
    f.click(fw::ElementId("rm-day", time::days_from_civil(2025, 4, 2)));
    // Picking a day changes the date and keeps the time of 09:00. The calendar turns to the month
    // of the picked day.
    EXPECT_EQ(f.reminder().expire_time, local_ms(2025, 4, 2, 9, 0));
    EXPECT_EQ((std::pair{f.rm().shown_year, f.rm().shown_month}), (std::pair{std::int64_t{2025}, 4}));
    // Turning the page changes only the month on show; the reminder stays on 2 April, as the
    // whole-day check below confirms.
    f.click("rm-prev");
    EXPECT_EQ(f.rm().shown_month, 3);

    f.click("rm-set-time");
    EXPECT_TRUE(f.reminder().is_whole_day);
    // A whole-day reminder is stored as the start of its day plus WHOLE_DAY_END, and the time
    // field disappears with it.
    EXPECT_EQ(f.reminder().expire_time, local_ms(2025, 4, 2) + reminder::WHOLE_DAY_END);
    EXPECT_EQ(reminder::remind_before_label(true, f.reminder().notify_time - f.reminder().expire_time), "当天 (09:00)");
    EXPECT_FALSE(f.shown("rm-time"));
    f.click("rm-notify");
    EXPECT_FALSE(f.reminder().should_notify);
    EXPECT_FALSE(f.shown("rm-jet"));

    // Emptying the paragraph deletes the reminder behind the open popover. The next change then
    // finds nothing to write to: it reports this in a toast and closes the popover.
    f.update([&](Editor& e, EditorContext&) { *e.core.text_block_mut(f.id(0)) = RichText::plain(""); });
    f.update([&](Editor& e, EditorContext& cx) { e.set_reminder_date(time::days_from_civil(2025, 4, 3), cx); });
    ASSERT_TRUE(f.ed().image.toast);
    EXPECT_EQ(*f.ed().image.toast->message, "该提醒已被删除。");
    EXPECT_FALSE(f.ed().reminder_open());
    EXPECT_FALSE(f.shown("rm-popover"));
}

// The month grid is kept between frames; what it shows still follows the
// pointer, the marked day, the appearance and the language.
TEST(ReminderPopover, TheKeptCalendarFollowsWhatItShows) {
    WithObjects f({NINE});
    f.open_popover();
    // Day cells are named by their day number, so the same id finds the same date after every
    // redraw.
    const fw::ElementId seventh("rm-day", time::days_from_civil(2025, 3, 7));
    const fw::ElementId eighth("rm-day", time::days_from_civil(2025, 3, 8));
    auto tok = [](theme::UiToken t) { return ui::fw_color(theme::token_color(t)); };
    EXPECT_EQ(f.fill_of(seventh), tok(theme::UiToken::primary));
    EXPECT_FALSE(f.fill_of(eighth));

    f.type_time("10:");
    EXPECT_EQ(f.fill_of(seventh), tok(theme::UiToken::primary)) << "typing a time keeps the grid";
    // Kept from the light appearance, so the check after the switch can tell that the two themes
    // differ before comparing the painted fill.
    const auto light_hover = tok(theme::UiToken::fill_hover);
    // The pointer stays on the 8th during the theme change, so a grid kept from the light frame
    // would show the old hover colour.
    f.move_to(f.t.bounds_of(eighth)->center());
    EXPECT_EQ(f.fill_of(eighth), light_hover);

    theme::set_system_dark(true);
    (void)theme::update_dark_mode("dark");
    f.settle();
    ASSERT_NE(tok(theme::UiToken::fill_hover), light_hover);
    EXPECT_EQ(f.fill_of(eighth), tok(theme::UiToken::fill_hover)) << "the hover fill of the dark appearance";
    theme::set_system_dark(false);
    (void)theme::update_dark_mode("light");
    f.move_to(f.t.bounds_of("rm-month")->center());
    EXPECT_FALSE(f.fill_of(eighth)) << "the hover fill goes with the pointer";

    f.update([](Editor& e, EditorContext& cx) { e.set_reminder_date(time::days_from_civil(2025, 3, 8), cx); });
    f.settle();
    EXPECT_EQ(f.fill_of(eighth), tok(theme::UiToken::primary));
    EXPECT_FALSE(f.fill_of(seventh)) << "the mark moves to the new day";

    // The width of the title stands in for its text: it changes when the title is laid out again
    // in the other language.
    const float chinese = f.t.bounds_of("rm-month")->size.width;
    i18n::ENGLISH.store(true);
    f.settle();
    EXPECT_NE(f.t.bounds_of("rm-month")->size.width, chinese) << "2025-03 replaces 2025年 3月";
    i18n::ENGLISH.store(false);
}

TEST(ReminderPopover, EscapeClosesTheListThenThePopover) {
    WithObjects f({NINE});
    f.open_popover();
    // Typing opens the time list, which gives the first Escape something to close. That press also
    // drops the uncommitted "7"; the second one closes the popover.
    f.type_time("7");
    f.keys("escape");
    EXPECT_EQ(f.rm().mode, reminder::OpenList::None);
    EXPECT_EQ(f.field(), "09:00") << "the typed text goes back";
    f.keys("escape");
    EXPECT_FALSE(f.ed().reminder_open());
    EXPECT_TRUE(f.ed().overlay.is_none());
}

TEST(ReminderPopover, TheEditorsEscapeClosesItWhole) {
    WithObjects f({NINE});
    f.open_popover();
    ASSERT_TRUE(f.ed().reminder_open());
    // Calls the editor's own escape instead of sending a key to the focused field. The overlay and
    // the reminder state must both be cleared, because they are tracked separately.
    f.update([](Editor& e, EditorContext& cx) { e.escape(cx); });
    EXPECT_TRUE(f.ed().overlay.is_none());
    EXPECT_FALSE(f.ed().reminder_open()) << "no popover state left marked open";
    EXPECT_FALSE(f.shown("rm-popover"));
}

TEST(ReminderPopover, NotOpenedInReadingMode) {
    WithObjects f({NINE});
    f.update([](Editor& e, EditorContext& cx) { e.set_read_mode(true, cx); });
    // Calls the opening method directly, so it is the method itself that has to refuse in reading
    // mode and show the notice.
    f.update([&](Editor& e, EditorContext& cx) { e.open_reminder_popover(f.id(0), 0, cx); });
    EXPECT_FALSE(f.ed().reminder_open());
    ASSERT_TRUE(f.ed().image.toast);
    EXPECT_EQ(*f.ed().image.toast->message, READ_MODE_NOTICE);
}

Block countdown_block() { return Block::of_kind(model::CountdownBlock{}); }

TEST(CountdownPickers, DrawnByTheOverlayLayer) {
    Objects f(doc_of({countdown_block(), para("")}));
    f.update([&](Editor& e, EditorContext& cx) { e.open_countdown_dialog(f.id(0), cx); });
    f.settle();
    (void)f.ed().countdown.fields[0].update(f.t.app(), [](input::TextField& tf, auto& cx) { tf.set_text(cx, "250"); });
    f.click("cd-d");
    ASSERT_EQ(f.ed().countdown.dialog, countdown::PICKER_LIST);
    ASSERT_TRUE(f.shown(fw::ElementId("cd-list", 0)));
    // The list is scrolled as far as row 93: 93 * 32 = 2976. The typed 250 is no row of the list,
    // so the view rests near the end with nothing marked.
    EXPECT_FLOAT_EQ(f.ed().countdown.field_list_scroll->offset().y, -2976);
    const fw::Hsla chosen = ui::fw_color(theme::token_color(theme::UiToken::fill_turninto_active));
    for (std::int64_t v : {93, 99}) {
        // A row may have some other fill, so only the chosen colour is ruled out. Both are
        // compared after rounding to 8 bits a channel.
        const auto fill = f.fill_of(fw::ElementId("cd-item", v));
        EXPECT_FALSE(fill && fw::to_rgba8(*fill) == fw::to_rgba8(chosen)) << "250 marks no row: " << v;
    }
    f.click(fw::ElementId("cd-item", 99));
    // Picking from the list fills the field and closes the list again, while the dialog itself
    // stays open.
    EXPECT_EQ(f.ed().countdown.fields[0].read(f.t.app()).text, "99");
    EXPECT_EQ(f.ed().countdown.dialog, countdown::DIALOG_OPEN);

    // The wheels stay open while the hour and the minute are picked.
    f.update([](Editor& e, EditorContext& cx) {
        e.set_countdown_mode(1, cx);
        e.countdown.hour = 6;
        e.countdown.minute = 44;
    });
    f.click("cd-time");
    ASSERT_EQ(f.ed().countdown.dialog, countdown::PICKER_WHEELS);
    f.click(fw::ElementId("cd-item", 7));  // the hour wheel's row comes first
    f.click(fw::ElementId("cd-item", 45));
    // Both picks went through the same open picker, each changing its own wheel: 6:44 becomes
    // 7:45.
    EXPECT_EQ((std::pair{f.ed().countdown.hour, f.ed().countdown.minute}), (std::pair{7, 45}));
    EXPECT_EQ(f.ed().countdown.dialog, countdown::PICKER_WHEELS);
}

// The reminder popover with its time list, and the two hover cards, in both
// appearances and languages.
TEST(InlinePictures, SavedUnderTheBuildFolder) {
    // Real fonts are needed to get readable pictures. The same text system is shared by all the
    // windows below and passed in on construction, since fields shape with the services present
    // when they are made.
    auto ts = std::make_shared<fw::TextSystem>();
    fw::install_text_system(ts);
    const auto dir = std::filesystem::path(VELTO_TEST_OUTPUT) / "inline_objects";
    std::filesystem::create_directories(dir);
    for (const bool dark : {false, true}) {
        for (const bool english : {false, true}) {
            theme::set_system_dark(dark);
            (void)theme::update_dark_mode(dark ? "dark" : "light");
            const std::int64_t at_0917 = local_ms(2025, 3, 7, 9, 17);
            WithObjects f({model::Reminder{at_0917, at_0917 - 900'000, true, false}, button("Go")}, " text", ts);
            // Set after the window is made, because its constructor switches back to Chinese.
            i18n::ENGLISH.store(english);
            f.settle();
            const std::string suffix = std::string(dark ? "dark" : "light") + (english ? "-en" : "-zh");
            f.move_to(f.chip_centre(0));
            f.wait(600ms);
            EXPECT_TRUE(f.shown("rm-card"));
            ASSERT_TRUE(f.t.save_png(dir / ("reminder-card-" + suffix + ".png")));
            // Goes straight from the reminder to the button while the first card is up. The 500 ms
            // waited below cover both the 300 ms for hiding and the button's own delay of 200 ms.
            f.move_to(f.chip_centre(1));
            f.wait(300ms);
            f.wait(200ms);
            EXPECT_TRUE(f.shown("btn-card"));
            ASSERT_TRUE(f.t.save_png(dir / ("button-card-" + suffix + ".png")));
            f.open_popover();
            f.click("rm-time");
            ASSERT_TRUE(f.t.save_png(dir / ("reminder-popover-" + suffix + ".png")));
            // Pressing this while the time list is open switches to the remind-before list, so the
            // popover need not be opened again.
            f.click("rm-jet");
            ASSERT_TRUE(f.t.save_png(dir / ("reminder-offsets-" + suffix + ".png")));

            // The countdown gets a window of its own. Constructing it resets the language once
            // more, so the line below has to repeat the choice.
            Objects g(doc_of({Block::of_kind(model::CountdownBlock{}), para("")}), ts);
            i18n::ENGLISH.store(english);
            g.update([&](Editor& e, EditorContext& cx) {
                e.open_countdown_dialog(g.id(0), cx);
                e.set_countdown_mode(1, cx);
                e.countdown.hour = 7;
                e.countdown.minute = 45;
            });
            g.settle();
            g.click("cd-time");
            ASSERT_TRUE(g.t.save_png(dir / ("countdown-wheels-" + suffix + ".png")));
        }
    }
    // Language, theme and text services are global. They go back to Chinese, light and the fake
    // fonts, so that later tests do not measure text with real ones.
    i18n::ENGLISH.store(false);
    theme::set_system_dark(false);
    (void)theme::update_dark_mode("light");
    text::install_app_services(text::testing::fake_services());
}

}  // namespace
}  // namespace velto::overlays::testing
