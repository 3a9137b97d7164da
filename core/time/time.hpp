#pragma once
// Calendar arithmetic with one fixed local UTC offset for every date, past
// and future: there is no time-zone database.

#include <array>
#include <cstdint>
#include <utility>

namespace velto::time {

struct LocalDateTime {
    std::int64_t year = 1970;
    std::uint32_t month = 1;
    std::uint32_t day = 1;
    std::uint32_t hour = 0;
    std::uint32_t minute = 0;
    bool operator==(const LocalDateTime&) const = default;
};

// Seconds east of UTC, read once per process and never changed afterwards.
std::int64_t local_utc_offset();

// Proleptic Gregorian day number: days since 1970-01-01, negative before it.
// Arguments are not validated; out-of-range months or days still compute.
std::int64_t days_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day);

std::int64_t local_to_unix(std::int64_t year, std::uint32_t month, std::uint32_t day, std::uint32_t hour,
                           std::uint32_t minute);

LocalDateTime local_datetime(std::int64_t unix_secs);

struct CivilDate {
    std::int64_t year = 1970;
    std::uint32_t month = 1;
    std::uint32_t day = 1;
    bool operator==(const CivilDate&) const = default;
};

// The inverse of days_from_civil. Day numbers beyond ±10^15 are clamped
// there (more than any Unix second count reaches), so none overflows.
CivilDate civil_from_days(std::int64_t days);

// The 42 day numbers of a month page: six weeks from the first day on or
// before the 1st of the month that is `week_start` (0 Monday ... 6 Sunday).
std::array<std::int64_t, 42> month_grid(std::int64_t year, std::uint32_t month, std::uint32_t week_start);

// One month page forward or back (`step` months), the year kept in 1..9999.
std::pair<std::int64_t, std::uint32_t> step_month(std::int64_t year, std::uint32_t month, std::int64_t step);

// 0 Monday ... 6 Sunday.
std::uint32_t weekday(std::int64_t year, std::uint32_t month, std::uint32_t day);

// 0 when the clock reads earlier than the epoch.
std::int64_t now_secs();
std::int64_t now_millis();

}  // namespace velto::time
