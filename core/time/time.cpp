/*
 * Converts between Unix seconds, day numbers and calendar dates, and reads the clock. Day numbers
 * are the common currency: days_from_civil and civil_from_days translate them, and the weekday,
 * month page and local time functions build on those two. The local offset is the only shared
 * state, fixed at first use.
 */
#include "core/time/time.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace velto::time {

namespace {

// Eight hours in seconds, used when the clock or the local time cannot be read.
constexpr std::int64_t FALLBACK_OFFSET = 8 * 3600;

// Integer division rounding towards negative infinity.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    // Plain division truncates towards zero, so a negative inexact quotient needs one less: -1 / 7
    // gives 0 and becomes -1.
    std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

std::int64_t init_local_utc_offset() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || ::localtime_r(&now, &local) == nullptr) return FALLBACK_OFFSET;
    return static_cast<std::int64_t>(local.tm_gmtoff);
}

}  // namespace

std::int64_t local_utc_offset() {
    // A function-local static is initialised once, even when several threads arrive together.
    static const std::int64_t offset = init_local_utc_offset();
    return offset;
}

std::int64_t days_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day) {
    // Wrapping arithmetic: unvalidated arguments must not be undefined behaviour.
    auto wrap = [](unsigned long long v) { return static_cast<std::int64_t>(v); };
    // Years are counted from March, which puts the leap day last; January and February therefore
    // belong to the year before. 1970-01-01 becomes year 1969, era 4, year 369 of the era and day
    // 306 of that year, which sums to 719468 and gives 0 after the final subtraction.
    std::int64_t y = (month <= 2) ? wrap(static_cast<unsigned long long>(year) - 1) : year;
    std::int64_t era = floor_div(y, 400);
    std::int64_t yoe = y - era * 400;
    std::int64_t doy =
        (153 * ((static_cast<std::int64_t>(month) + 9) % 12) + 2) / 5 + static_cast<std::int64_t>(day) - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return wrap(static_cast<unsigned long long>(era) * 146097ULL + static_cast<unsigned long long>(doe) - 719468ULL);
}

std::int64_t local_to_unix(std::int64_t year, std::uint32_t month, std::uint32_t day, std::uint32_t hour,
                           std::uint32_t minute) {
    // Unsigned arithmetic wraps where signed overflow would be undefined. The offset is subtracted
    // because the arguments are local time: 08:00 on 1970-01-01 at 28800 seconds east gives 0.
    unsigned long long t = static_cast<unsigned long long>(days_from_civil(year, month, day)) * 86400ULL +
                           static_cast<unsigned long long>(hour) * 3600ULL +
                           static_cast<unsigned long long>(minute) * 60ULL -
                           static_cast<unsigned long long>(local_utc_offset());
    return static_cast<std::int64_t>(t);
}

CivilDate civil_from_days(std::int64_t days) {
    constexpr std::int64_t LIMIT = 1'000'000'000'000'000;
    days = std::clamp(days, -LIMIT, LIMIT);
    std::int64_t z = days + 719468;
    std::int64_t era = floor_div(z, 146097);
    std::int64_t doe = z - era * 146097;
    // Takes the leap days out of the day count before dividing by 365. Day 59 has doe 135139, so
    // (135139 - 92 + 3 - 0) / 365 = 370; doy is then 0, the first of March 1970.
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    CivilDate out;
    out.day = static_cast<std::uint32_t>(doy - (153 * mp + 2) / 5 + 1);
    out.month = static_cast<std::uint32_t>(mp < 10 ? mp + 3 : mp - 9);
    out.year = yoe + era * 400 + (out.month <= 2 ? 1 : 0);
    return out;
}

std::array<std::int64_t, 42> month_grid(std::int64_t year, std::uint32_t month, std::uint32_t week_start) {
    const std::int64_t first_day = days_from_civil(year, month, 1);
    // Days from the week start to the 1st; adding 7 keeps it from going negative. A Thursday (3)
    // with Sunday weeks (6) gives (3 + 7 - 6) % 7 = 4.
    const std::int64_t back = (static_cast<std::int64_t>(weekday(year, month, 1)) + 7 - week_start % 7) % 7;
    std::array<std::int64_t, 42> cells{};
    for (std::size_t k = 0; k < cells.size(); ++k) cells[k] = first_day - back + static_cast<std::int64_t>(k);
    return cells;
}

std::pair<std::int64_t, std::uint32_t> step_month(std::int64_t year, std::uint32_t month, std::int64_t step) {
    year = std::clamp<std::int64_t>(year, 1, 9999);
    month = std::clamp<std::uint32_t>(month, 1, 12);
    step = std::clamp<std::int64_t>(step, -120'000, 120'000);
    // Months are counted in one number, so a step crosses years by itself: January 2024 less one
    // is 24287, which is 2023 * 12 + 11, December 2023. The clamps above keep the sum from
    // overflowing, and this one stops at January of year 1 and December 9999.
    const std::int64_t e = std::clamp<std::int64_t>(year * 12 + (month - 1) + step, 12, 9999 * 12 + 11);
    return {floor_div(e, 12), static_cast<std::uint32_t>(e - floor_div(e, 12) * 12 + 1)};
}

LocalDateTime local_datetime(std::int64_t unix_secs) {
    std::int64_t t = static_cast<std::int64_t>(static_cast<unsigned long long>(unix_secs) +
                                               static_cast<unsigned long long>(local_utc_offset()));
    // Floor division keeps s within 0 to 86399 before the epoch too: t = -1 is day -1 at second
    // 86399, or 23:59.
    std::int64_t days = floor_div(t, 86400);
    std::int64_t s = t - days * 86400;
    const CivilDate date = civil_from_days(days);
    LocalDateTime out;
    out.year = date.year;
    out.month = date.month;
    out.day = date.day;
    out.hour = static_cast<std::uint32_t>(s / 3600);
    out.minute = static_cast<std::uint32_t>((s % 3600) / 60);
    return out;
}

std::uint32_t weekday(std::int64_t year, std::uint32_t month, std::uint32_t day) {
    // Day 0 was a Thursday, hence the 3; the 7 offsets the negative remainders of earlier days.
    std::int64_t r = (days_from_civil(year, month, day) % 7 + 3 + 7) % 7;
    return static_cast<std::uint32_t>(r);
}

std::int64_t now_secs() {
    auto d = std::chrono::system_clock::now().time_since_epoch();
    if (d.count() < 0) return 0;
    return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

std::int64_t now_millis() {
    auto d = std::chrono::system_clock::now().time_since_epoch();
    if (d.count() < 0) return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

}  // namespace velto::time
