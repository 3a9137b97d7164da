/*
 * Checks the calendar arithmetic against known dates, with the process zone fixed at eight hours
 * east of UTC. Most conversions are tested in both directions: seconds to local date and back, day
 * numbers to civil dates and back. The zone is set during static initialisation, since the offset
 * is read only once. Month grids and month steps build on the same day numbers.
 */
#include "core/time/time.hpp"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

using namespace velto;

namespace {

// The offset is read once per process: fix the zone before any test asks.
const bool zone_fixed = [] {
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
    return true;
}();

TEST(Time, OffsetIsTheProcessZone) {
    ASSERT_TRUE(zone_fixed);
    // POSIX zone strings count westward, so "CST-8" lies east of UTC: 8 * 3600 = 28800.
    EXPECT_EQ(time::local_utc_offset(), 28800);
}

TEST(Time, LocalDatetime) {
    struct Case {
        std::int64_t secs;
        time::LocalDateTime want;
    };
    // Negative times round down, not towards zero: -1 plus 28800 is 28799 seconds into the day,
    // which is 07:59. One second before local midnight, -28801, already belongs to the day before.
    const Case cases[] = {
        {0, {1970, 1, 1, 8, 0}},
        {-1, {1970, 1, 1, 7, 59}},
        {1'700'000'000, {2023, 11, 15, 6, 13}},
        {951'840'000, {2000, 3, 1, 0, 0}},
        {-28'801, {1969, 12, 31, 23, 59}},
        {-11'676'096'000 - 28'800, {1600, 1, 1, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(time::local_datetime(c.secs), c.want) << c.secs;
}

TEST(Time, DayNumbersAndWeekdays) {
    EXPECT_EQ(time::days_from_civil(2000, 2, 29), 11016);
    EXPECT_EQ(time::days_from_civil(1969, 12, 31), -1);
    EXPECT_EQ(time::days_from_civil(1600, 1, 1), -135140);
    EXPECT_EQ(time::days_from_civil(1970, 1, 1), 0);
    // Weekdays count from Monday as 0, so Tuesday 29 February 2000 is 1 and Thursday 1 January
    // 1970 is 3.
    EXPECT_EQ(time::weekday(2000, 2, 29), 1u);
    EXPECT_EQ(time::weekday(1969, 12, 31), 2u);
    EXPECT_EQ(time::weekday(1970, 1, 1), 3u);
    EXPECT_EQ(time::weekday(1600, 1, 1), 5u);
}

TEST(Time, LocalToUnixInvertsLocalDatetime) {
    EXPECT_EQ(time::local_to_unix(2000, 3, 1, 0, 0), 951'840'000);
    // All three times are whole minutes. Local dates carry no seconds, so any other value could
    // not come back unchanged.
    for (std::int64_t t : {std::int64_t{0}, std::int64_t{-86'400 * 400}, std::int64_t{4'102'444'800}}) {
        auto d = time::local_datetime(t);
        EXPECT_EQ(time::local_to_unix(d.year, d.month, d.day, d.hour, d.minute), t) << t;
    }
}

TEST(Time, ExtremeValuesDoNotTrap) {
    // Reminder times come from files: any 64-bit value must compute.
    (void)time::local_datetime(INT64_MAX / 1000);
    (void)time::local_datetime(INT64_MIN / 1000);
    (void)time::days_from_civil(INT64_MAX, 13, 4'000'000'000u);
    (void)time::local_to_unix(INT64_MIN, 0, 0, 4'000'000'000u, 4'000'000'000u);
    // Getting here is the whole check; the values computed above have no expected result.
    SUCCEED();
}

TEST(Time, CivilFromDaysInvertsDayNumbers) {
    struct Case {
        std::int64_t days;
        time::CivilDate want;
    };
    const Case cases[] = {
        {0, {1970, 1, 1}},       {-1, {1969, 12, 31}}, {11016, {2000, 2, 29}},
        {-135140, {1600, 1, 1}}, {-719162, {1, 1, 1}}, {2'932'896, {9999, 12, 31}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(time::civil_from_days(c.days), c.want) << c.days;
        // The way back must give the same day number, from year 1 up to the end of year 9999.
        EXPECT_EQ(time::days_from_civil(c.want.year, c.want.month, c.want.day), c.days);
    }
    (void)time::civil_from_days(INT64_MAX);
    (void)time::civil_from_days(INT64_MIN);
}

TEST(Time, MonthGridStartsOnTheGivenWeekday) {
    const auto day = [](std::int64_t y, std::uint32_t m, std::uint32_t d) { return time::days_from_civil(y, m, d); };
    struct Case {
        std::int64_t year;
        std::uint32_t month;
        std::uint32_t week_start;
        std::int64_t first;
    };
    // A week_start of 0 means Monday and 6 means Sunday, the same numbering as weekday.
    const Case cases[] = {
        // February 2021 starts on a Monday: the Monday page opens with it.
        {2021, 2, 0, day(2021, 2, 1)},
        {2021, 2, 6, day(2021, 1, 31)},
        // August 2021 starts on a Sunday: six days before it on a Monday page.
        {2021, 8, 0, day(2021, 7, 26)},
        {2021, 8, 6, day(2021, 8, 1)},
    };
    for (const auto& c : cases) {
        const auto grid = time::month_grid(c.year, c.month, c.week_start);
        EXPECT_EQ(grid.front(), c.first) << c.year << "-" << c.month << " from " << c.week_start;
        // A page always spans 42 days, six full weeks, even for February 2021, which fills exactly
        // four when weeks start on Monday.
        EXPECT_EQ(grid.back(), c.first + 41);
    }
    EXPECT_EQ(time::civil_from_days(time::month_grid(2021, 2, 0).back()), (time::CivilDate{2021, 3, 14}));
}

TEST(Time, MonthStepsWrapYearsAndStayInRange) {
    using P = std::pair<std::int64_t, std::uint32_t>;
    EXPECT_EQ(time::step_month(2025, 12, 1), (P{2026, 1}));
    EXPECT_EQ(time::step_month(2025, 1, -1), (P{2024, 12}));
    // Eighteen months back from June 2025 crosses two year ends: December 2024, then December
    // 2023.
    EXPECT_EQ(time::step_month(2025, 6, -18), (P{2023, 12}));
    EXPECT_EQ(time::step_month(1, 1, -1), (P{1, 1}));
    EXPECT_EQ(time::step_month(9999, 12, 1), (P{9999, 12}));
    // Steps stop at January of year 1 and December of 9999. Even a month of 40 with extreme year
    // and step values must end inside that range.
    EXPECT_EQ(time::step_month(INT64_MAX, 40, INT64_MIN), (P{1, 1}));
}

TEST(Time, NowIsAfterTheEpoch) {
    auto s = time::now_secs();
    auto ms = time::now_millis();
    EXPECT_GT(s, 1'600'000'000);
    // Seconds are read first, so the later millisecond reading cannot fall behind them unless the
    // clock is set back.
    EXPECT_GE(ms / 1000, s);
}

}  // namespace
