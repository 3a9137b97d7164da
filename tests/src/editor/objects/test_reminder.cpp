// The reminder chip's labels, colours, choices and re-timing, in GMT+8.
#include "src/editor/reminder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/i18n/i18n.hpp"
#include "core/time/time.hpp"
#include "src/ui/widgets.hpp"

namespace velto::reminder {
namespace {

// Set during static initialisation, before any test turns a local time into Unix time. The minus
// sign in POSIX notation means east of Greenwich, so this is UTC+8.
const bool zone_fixed = [] {
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
    return true;
}();

// Switches the language for one scope. The old value is saved and restored by the destructor, so a
// failed ASSERT that leaves a test early cannot leak the setting into the next one.
struct English {
    explicit English(bool on) : was(i18n::ENGLISH.exchange(on)) {}
    ~English() { i18n::ENGLISH.store(was); }
    bool was;
};

// Unix ms of a local (GMT+8) time.
std::int64_t at(std::int64_t y, std::uint32_t mo, std::uint32_t d, std::uint32_t h = 0, std::uint32_t mi = 0) {
    return time::local_to_unix(y, mo, d, h, mi) * 1000;
}

// The offset is added to the event time, so a notice before the event needs a negative one:
// -900'000 is 15 minutes early.
model::Reminder timed(std::int64_t event, std::int64_t offset = 0) { return {event, event + offset, true, false}; }

// 28'800 s is eight hours. If this fails, the local dates in the other tests cannot be relied on
// either.
TEST(Reminder, ZoneIsFixed) { ASSERT_EQ(time::local_utc_offset(), 28800) << zone_fixed; }

TEST(Reminder, RemindBeforeChoices) {
    English zh(false);
    EXPECT_EQ(remind_before_options(false, 0).size(), 9u);
    // -53'999'000 ms takes 23:59:59 back to 09:00, the usual notice for an all-day event.
    const auto whole = remind_before_options(true, -53'999'000);
    ASSERT_EQ(whole.size(), 4u);
    EXPECT_EQ(whole.front().label, "当天 (09:00)");
    // The offset passed in decides which same-day time the first choice offers.
    EXPECT_EQ(remind_before_options(true, SAME_DAY_1800).front().label, "当天 (18:00)");
    // An all-day event at M + 23:59:59 notifies at 09:00 that day and 09:00 a week before.
    const std::int64_t m = at(2025, 3, 7);
    EXPECT_EQ(m + WHOLE_DAY_END + whole[0].offset, at(2025, 3, 7, 9));
    EXPECT_EQ(m + WHOLE_DAY_END + whole[3].offset, at(2025, 2, 28, 9));
    struct Case {
        bool whole_day;
        std::int64_t offset;
        bool english;
        std::string want;
    };
    // INT64_MIN has no positive counterpart in int64, so the label has to find its size without a
    // plain negation; divided by 60'000 it gives the minutes shown. An all-day offset of 0 matches
    // no same-day choice and is labelled in minutes.
    const Case cases[] = {
        {false, -86'400'000, false, "提前 1 天"},        {false, -60'000, false, "提前 1 分钟"},
        {false, -60'000, true, "1 minutes before"},      {true, 0, false, "提前 0 分钟"},
        {true, SAME_DAY_1800, true, "Same day (18:00)"}, {false, INT64_MIN, false, "提前 153722867280912 分钟"},
    };
    for (const auto& c : cases) {
        English lang(c.english);
        EXPECT_EQ(remind_before_label(c.whole_day, c.offset), c.want) << c.offset;
    }
}

// The list has one entry for each half hour, 48 in all. A time in between is inserted in sorted
// order: 09:30 has index 19, so 09:35 lands at 20. Even -1, outside the day, is kept and comes
// first.
TEST(Reminder, TimeChoicesInsertAnOddTime) {
    EXPECT_EQ(time_choices(9 * 3'600'000 + 1'800'000).size(), 48u);
    const auto odd = time_choices(9 * 3'600'000 + 35 * 60'000);
    ASSERT_EQ(odd.size(), 49u);
    EXPECT_EQ(odd[20], 9 * 3'600'000 + 35 * 60'000);
    EXPECT_EQ(time_choices(23 * 3'600'000 + 53 * 60'000).back(), 23 * 3'600'000 + 53 * 60'000);
    EXPECT_EQ(time_choices(-1).front(), -1);
}

TEST(Reminder, ParseTypedTime) {
    struct Case {
        std::string_view text;
        std::optional<std::int64_t> want;
    };
    const auto hm = [](std::int64_t h, std::int64_t m) { return std::optional(h * 3'600'000 + m * 60'000); };
    // The full-width colon typed with a Chinese keyboard is accepted. PM adds twelve hours to 9:30
    // but leaves 12:00 at noon. Seconds, a missing colon, a three-digit hour and values out of
    // range are rejected.
    const Case cases[] = {
        {"9:05", hm(9, 5)},
        {"09:05", hm(9, 5)},
        {"9\uFF1A05", hm(9, 5)},
        {"21:5", hm(21, 5)},
        {"9:30 PM", hm(21, 30)},
        {"12:00 pm", hm(12, 0)},
        {"24:00", {}},
        {"9:60", {}},
        {"930", {}},
        {"29:00", {}},
        {"9:30:00", {}},
        {"", {}},
        {"12pm", {}},
        {"123:00", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_time_text(c.text), c.want) << c.text;
}

TEST(Reminder, ChipLabels) {
    // Tuesday 31 March 2026 at 10:00.
    const std::int64_t now = at(2026, 3, 31, 10);
    struct Case {
        model::Reminder r;
        bool english;
        std::string want;
    };
    // The label grows with distance: a relative day, a weekday of this or next week, month and
    // day, then the year as well. All-day reminders leave out the time, so the 15:00 in those rows
    // must not appear.
    const Case cases[] = {
        {{at(2026, 3, 31, 15), 0, false, true}, false, "今天"},
        {{at(2026, 3, 30, 15), 0, false, true}, false, "昨天"},
        {{at(2026, 4, 1, 15), 0, false, true}, false, "本周三"},
        {{at(2026, 4, 6, 15), 0, false, true}, false, "下周一"},
        {{at(2026, 4, 20, 15), 0, false, true}, false, "4月20日"},
        {{at(2027, 1, 1, 15), 0, false, true}, false, "2027年1月1日"},
        {timed(at(2026, 3, 31, 9, 5)), false, "今天 09:05"},
        {timed(at(2026, 4, 20, 9)), true, "04-20 09:00"},
        {timed(at(2027, 1, 1, 9)), true, "2027-01-01 09:00"},
    };
    for (const auto& c : cases) {
        English lang(c.english);
        EXPECT_EQ(reminder_date_label(c.r, now), c.want);
    }
    English en(true);
    EXPECT_EQ(reminder_date_label(timed(at(2026, 4, 1, 9)), at(2026, 3, 31, 10)), "This Wed 09:00");
    EXPECT_EQ(reminder_date_label(timed(at(2025, 3, 8, 9)), at(2025, 3, 7, 10)), "Tomorrow 09:00");
    // A notification may be read on another day, so it carries the full date, not a relative one.
    EXPECT_EQ(notification_text(timed(at(2025, 3, 7, 14, 30))), "Reminder: 2025-03-07 14:30");
}

// The smallest and largest int64 would overflow careless date arithmetic. The calls whose results
// are dropped only have to return.
TEST(Reminder, HostileTimesStillLabel) {
    English zh(false);
    for (std::int64_t t : {INT64_MIN, INT64_MAX, std::int64_t{-1}}) {
        const model::Reminder r{t, t, true, false};
        EXPECT_FALSE(reminder_date_label(r, at(2026, 3, 31)).empty());
        EXPECT_FALSE(notification_text(r).empty());
        (void)chip_color(t, at(2026, 3, 31));
        (void)with_flags(r, true, true, t);
        (void)with_flags(r, false, false, t);
    }
    // A time beyond the calendar's range is held at the last day of year 9999.
    EXPECT_EQ(notification_text({INT64_MAX, 0, true, true}), "日期提醒：9999年12月31日");
}

TEST(Reminder, ChipColours) {
    // A fixed now lets the limits be tested to the millisecond.
    const std::int64_t now = at(2026, 3, 31, 10);
    EXPECT_EQ(chip_color(now, now).text, ui::rgb_color(0x2F74E0));
    // One millisecond past the event is enough for the overdue colour; the exact moment still has
    // the normal one.
    EXPECT_EQ(chip_color(now - 1, now).text, ui::rgb_color(0xFB2C36));
    // 6 * 24 + 23 = 167 hours, one short of a week, so the event counts as soon. At exactly
    // 604'800'000 ms, seven days, the normal colour is back.
    const auto soon = chip_color(now + (6 * 24 + 23) * 3'600'000LL, now);
    EXPECT_EQ(soon.text, ui::rgb_color(0xFF6900));
    EXPECT_EQ(soon.icon, ui::rgb_color(0xFE9A00));
    EXPECT_EQ(chip_color(now + 604'800'000, now).text, ui::rgb_color(0x2F74E0));
}

TEST(Reminder, FlagsRetimeTheEvent) {
    const std::int64_t event = at(2025, 3, 7, 9);
    // Starts with a 15-minute notice, so the checks below can tell whether an offset was kept or
    // reset.
    const auto r = timed(event, -900'000);
    // All-day and back at 14:47 gives 14:30 on the reminder's own day.
    const auto whole = with_flags(r, true, true, at(2025, 3, 10, 14, 47));
    EXPECT_EQ(whole.expire_time, at(2025, 3, 7) + WHOLE_DAY_END);
    // The 15 minutes are not carried over: turning all-day on sets the notice to 09:00 of the same
    // day.
    EXPECT_EQ(whole.notify_time - whole.expire_time, -53'999'000);
    const auto back = with_flags(whole, false, true, at(2025, 3, 10, 14, 47));
    EXPECT_EQ(back.expire_time, at(2025, 3, 7, 14, 30));
    // Going back to a timed reminder resets the offset as well, to the moment of the event.
    EXPECT_EQ(back.notify_time, back.expire_time);
    // At 23:40 the result is 00:00 of the reminder's own day; it must not slip into the next date.
    EXPECT_EQ(with_flags(whole, false, true, at(2025, 3, 10, 23, 40)).expire_time, at(2025, 3, 7));
    // Notify off and on resets the offset to the first choice.
    const auto off = with_flags(r, false, false, event);
    EXPECT_EQ(with_flags(off, false, true, event).notify_time, event);
    // When neither flag changes, the reminder comes back untouched, with its 15-minute offset.
    EXPECT_EQ(with_flags(r, false, true, event), r);
}

}  // namespace
}  // namespace velto::reminder
