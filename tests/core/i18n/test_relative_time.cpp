/*
 * Checks the wording of three time formatters by giving them a moment and a hand-built clock
 * instead of the system time. Each table row goes through run, which picks the formatter by its
 * tag, once with the clock's last flag false for Chinese and once true for English. Civil times
 * are written as UTC+8 wall-clock times and the table's clocks carry the same offset, so the
 * expected hours can be read straight from the row.
 */
#include "core/i18n/relative_time.hpp"

#include <gtest/gtest.h>

#include "core/time/time.hpp"

using namespace velto;

namespace {

constexpr std::int64_t OFFSET = 8 * 3600;

// Turns a UTC+8 wall-clock time into UTC seconds since the epoch by taking the offset off at the
// end: 2026-03-10 04:00 becomes the instant 2026-03-09 20:00 UTC.
std::uint64_t at(std::int64_t y, std::uint32_t mo, std::uint32_t d, std::uint32_t h, std::uint32_t mi) {
    return static_cast<std::uint64_t>(time::days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 - OFFSET);
}

enum class Fn { Relative, WithClock, Ago };

struct Case {
    Fn fn;
    std::uint64_t now;
    std::uint64_t moment;
    std::string_view zh;
    std::string_view en;
};

std::string run(Fn fn, std::uint64_t moment, const ui::Clock& c) {
    switch (fn) {
    case Fn::Relative: return ui::relative_time_text(moment, c);
    case Fn::WithClock: return ui::relative_time_with_clock(moment, c);
    case Fn::Ago: return ui::time_ago_text(moment, c);
    }
    return {};
}

}  // namespace

// Rows sit close to the limits: 59 seconds is still now, 60 is a minute, and 3599 / 60 rounds down
// to 59. Past an hour, the first two formatters go by calendar day: at 00:20, 23:40 the evening
// before is 40 minutes ago, but 22:20 is yesterday. time_ago_text counts hours up to 86399
// seconds, then gives the date.
TEST(RelativeTime, EveryRungInBothLanguages) {
    const std::uint64_t noon = at(2026, 3, 10, 12, 0);
    const std::uint64_t new_year = at(2026, 1, 1, 0, 30);
    const std::uint64_t after_midnight = at(2026, 3, 10, 0, 20);
    const Case cases[] = {
        {Fn::Relative, noon, noon, "刚刚", "just now"},
        {Fn::Relative, noon, noon + 500, "刚刚", "just now"},
        {Fn::Relative, noon, noon - 59, "刚刚", "just now"},
        {Fn::Relative, noon, noon - 60, "1 分钟前", "1 min ago"},
        {Fn::Relative, noon, noon - 3599, "59 分钟前", "59 min ago"},
        {Fn::Relative, noon, at(2026, 3, 10, 9, 5), "今天 09:05", "Today 09:05"},
        {Fn::Relative, noon, at(2026, 3, 9, 23, 0), "昨天 23:00", "Yesterday 23:00"},
        {Fn::Relative, noon, at(2026, 3, 8, 8, 0), "前天 08:00", "Two days ago 08:00"},
        {Fn::Relative, noon, at(2026, 3, 5, 9, 7), "3月5日 09:07", "03-05 09:07"},
        {Fn::Relative, noon, at(2025, 12, 31, 18, 0), "2025年12月31日", "2025-12-31"},
        {Fn::Relative, new_year, at(2025, 12, 31, 22, 0), "昨天 22:00", "Yesterday 22:00"},
        {Fn::Relative, after_midnight, at(2026, 3, 9, 23, 40), "40 分钟前", "40 min ago"},
        {Fn::Relative, after_midnight, at(2026, 3, 9, 22, 20), "昨天 22:20", "Yesterday 22:20"},

        {Fn::WithClock, noon, noon, "刚刚", "just now"},
        {Fn::WithClock, noon, noon - 60, "1 分钟前", "1 min ago"},
        {Fn::WithClock, noon, at(2026, 3, 10, 9, 5), "今天 09:05", "Today 09:05"},
        {Fn::WithClock, noon, at(2026, 3, 9, 23, 0), "昨天 23:00", "Yesterday 23:00"},
        {Fn::WithClock, noon, at(2026, 3, 8, 8, 0), "3月8日", "03-08"},
        {Fn::WithClock, noon, at(2025, 12, 31, 18, 0), "2025年12月31日", "2025-12-31"},
        {Fn::WithClock, new_year, at(2025, 12, 31, 22, 0), "昨天 22:00", "Yesterday 22:00"},

        {Fn::Ago, noon, noon, "几秒前", "a few seconds ago"},
        {Fn::Ago, noon, noon + 10, "几秒前", "a few seconds ago"},
        {Fn::Ago, noon, noon - 60, "1 分钟前", "1 min ago"},
        {Fn::Ago, noon, noon - 3600, "1 小时前", "1 hours ago"},
        {Fn::Ago, noon, noon - 86399, "23 小时前", "23 hours ago"},
        {Fn::Ago, noon, noon - 86400, "2026年3月9日", "2026-03-09"},
        {Fn::Ago, noon, at(2024, 3, 5, 10, 0), "2024年3月5日", "2024-03-05"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.fn, c.moment, {c.now, OFFSET, false}), c.zh) << static_cast<int>(c.fn) << " " << c.zh;
        EXPECT_EQ(run(c.fn, c.moment, {c.now, OFFSET, true}), c.en) << static_cast<int>(c.fn) << " " << c.en;
    }
}

TEST(RelativeTime, OffsetDecidesTheDayAndClockBeforeEpochReadsAsNow) {
    // 2026-03-09 20:00 UTC is the 10th at UTC+8.
    std::uint64_t now = at(2026, 3, 10, 12, 0);
    std::uint64_t moment = at(2026, 3, 10, 4, 0);
    EXPECT_EQ(ui::relative_time_text(moment, {now, OFFSET, true}), "Today 04:00");
    // The same two instants read in UTC: now is 04:00 on the 10th and the moment 20:00 on the 9th,
    // so the offset alone changes the day.
    EXPECT_EQ(ui::relative_time_text(moment, {now, 0, true}), "Yesterday 20:00");
    EXPECT_EQ(ui::relative_time_text(moment, {0, OFFSET, false}), "刚刚");
    EXPECT_EQ(ui::time_ago_text(UINT64_MAX, {now, OFFSET, true}), "a few seconds ago");
    // Adding the offset to this clock would pass the 64-bit limit, so the check asks for some
    // text, not for its wording.
    EXPECT_FALSE(ui::time_ago_text(0, {UINT64_MAX, OFFSET, true}).empty());
}
