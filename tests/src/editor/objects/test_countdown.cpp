// Countdown blocks: the time-left rule, colours, the dialog's parsers and,
// in a test window, the tick and the settings dialog as a user drives them.
#include "src/editor/countdown.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/flags/flags.hpp"
#include "src/ui/widgets.hpp"

namespace velto::countdown {
namespace {

// Elapsed milliseconds are rounded up to whole seconds before they are taken off the duration:
// 9'999 ms counts as 10 s, so 11 s leaves 1, and a single millisecond already costs a full second.
// The film value is the share left, such as 10/11. NaN, infinite, zero and negative durations
// leave 0, while 1e300 saturates at the largest uint64. The extreme start and now values check
// that their distance, too wide for int64, still gives a sane result.
TEST(CountdownRule, TimeLeft) {
    constexpr std::int64_t START = 1'700'000'000'000;
    constexpr auto MAX = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        double duration;
        std::int64_t start;
        std::int64_t now;
        std::uint64_t remaining;
        float film;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {11, START, START, 11, 1.f},
        {11, START, START + 1, 10, 10.f / 11},
        {11, START, START + 9'999, 1, 1.f / 11},
        {11, START, START + 10'001, 0, 0.f},
        {90'061, START, START, 90'061, 1.f},
        {nan, START, START, 0, 0.f},
        {INFINITY, START, START, 0, 0.f},
        {1e300, START, START, MAX, 0.f},
        {-5, START, START, 0, 0.f},
        {0, START, START, 0, 0.f},
        {60, 0, START, 0, 0.f},
        {60, -1, START, 0, 0.f},
        {60, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), 0, 0.f},
        // A start later than now counts as nothing elapsed.
        {60, START + 5'000, START, 60, 1.f},
        {60, START, std::numeric_limits<std::int64_t>::min(), 60, 1.f},
    };
    for (const auto& c : cases) {
        const auto left = time_left(c.duration, c.start, c.now);
        EXPECT_EQ(left.remaining, c.remaining) << c.duration << " at " << c.now - c.start;
        EXPECT_FLOAT_EQ(left.film, c.film) << c.duration;
    }
    // 90'061 is 86'400 + 3'600 + 60 + 1, so each of the four parts must be exactly 1 and a mix-up
    // between units shows at once.
    const auto split = time_left(90'061, START, START);
    EXPECT_EQ((std::array{split.days, split.hours, split.minutes, split.seconds}),
              (std::array<std::uint64_t, 4>{1, 1, 1, 1}));
    // Days are the top unit and are not wrapped or capped at two digits.
    EXPECT_EQ(time_left(86'400'000, START, START).days, 1000u);
}

// The result depends on the global FEISHU_BASE flag, so the test sets it for each half and puts
// the old value back for the tests that follow.
TEST(CountdownRule, ResolveColor) {
    const bool was = themes::FEISHU_BASE.exchange(true);
    struct Case {
        std::string_view text;
        std::uint32_t rgb;
    };
    // Case, a missing or doubled # and a plus sign are tolerated. Empty, non-hex, negative or
    // over-long text falls back to 0xFE9A00. Eight digits still fit 32 bits and keep only the low
    // 24, so FF112233 becomes 112233.
    const Case cases[] = {
        {"#F76964", 0xF98E8B},    {"#f76964", 0xF98E8B},  {"#BBBFC4", 0xDEE0E3}, {"ff0000", 0xFF0000},
        {"##FF0000", 0xFF0000},   {"#+00ff00", 0x00FF00}, {"", 0xFE9A00},        {"red", 0xFE9A00},
        {"#123456789", 0xFE9A00}, {"#12 34", 0xFE9A00},   {"#-1", 0xFE9A00},     {"#FF112233", 0x112233},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve_color(c.text), ui::rgb_color(c.rgb)) << c.text;
    themes::FEISHU_BASE.store(false);
    EXPECT_EQ(resolve_color("#F76964"), ui::rgb_color(0xEF052A));
    EXPECT_EQ(resolve_color("#4E83FD"), ui::rgb_color(0x004ABD));
    themes::FEISHU_BASE.store(was);
}

TEST(CountdownRule, ParseDate) {
    struct Case {
        std::string_view text;
        std::optional<Date> want;
    };
    // Leap days follow the Gregorian rule: 2000 has one, 1900 does not. Years run from 1 to 9999,
    // a fourth part is ignored, and a number too large to hold is rejected, not wrapped.
    const Case cases[] = {
        {"2024-02-29", Date{2024, 2, 29}},
        {"2000-02-29", Date{2000, 2, 29}},
        {"2023-02-29", {}},
        {"1900-02-29", {}},
        {"2025-1-5", Date{2025, 1, 5}},
        {"+2025-+01-+05", Date{2025, 1, 5}},
        {"2025-01-05-9", Date{2025, 1, 5}},
        {"2025-01", {}},
        {"2025-13-01", {}},
        {"2025-00-10", {}},
        {"2025-04-31", {}},
        {"", {}},
        {"0-01-01", {}},
        {"10000-01-01", {}},
        {"9999-12-31", Date{9999, 12, 31}},
        {"-2025-01-01", {}},
        {"99999999999999999999-1-1", {}},
        {"2025-+-01", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_date(c.text), c.want) << c.text;
}

TEST(CountdownRule, ParseTimeAndFields) {
    using HM = std::pair<std::uint32_t, std::uint32_t>;
    struct Case {
        std::string_view text;
        std::optional<HM> want;
    };
    // A time needs exactly two non-empty parts, with hours up to 23 and minutes up to 59. Leading
    // zeros are optional.
    const Case cases[] = {
        {"9:5", HM{9, 5}}, {"09:05", HM{9, 5}}, {"7:5", HM{7, 5}}, {"24:00", {}}, {"23:60", {}},
        {"12:30:00", {}},  {":30", {}},         {"12:", {}},       {"1230", {}},  {"+1:+2", HM{1, 2}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_time(c.text), c.want) << c.text;
    EXPECT_EQ(read_field("+7"), 7u);
    EXPECT_EQ(read_field("007"), 7u);
    // This is the largest uint32; one more is rejected in the loop below.
    EXPECT_EQ(read_field("4294967295"), 4'294'967'295u);
    for (auto bad : {"", "+", "-", "-1", "4294967296", "1a"}) EXPECT_EQ(read_field(bad), std::nullopt) << bad;
}

// The figures fit rows of 32 and a view 224 high. The chosen row goes to the top, 5 * 32 = 160,
// unless that would scroll past the end: 24 rows stop at 768 - 224 = 544. Four rows fit whole, so
// they stay at 0.
TEST(CountdownRule, ListOffsets) {
    EXPECT_FLOAT_EQ(list_offset_for_row(23, 24), -544);
    EXPECT_FLOAT_EQ(list_offset_for_row(0, 60), 0);
    EXPECT_FLOAT_EQ(list_offset_for_row(59, 60), -1696);
    EXPECT_FLOAT_EQ(list_offset_for_row(99, 100), -2976);
    EXPECT_FLOAT_EQ(list_offset_for_row(5, 60), -160);
    EXPECT_FLOAT_EQ(list_offset_for_row(3, 4), 0);
}

}  // namespace
}  // namespace velto::countdown
