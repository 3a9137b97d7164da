/*
 * Words a moment by its age first and by the calendar second. The public texts share the first two
 * steps, under a minute and under an hour, and then differ in when they turn to days and dates.
 * Now, offset and language travel together in a Clock, so one call uses one consistent set of
 * them.
 */
#include "core/i18n/relative_time.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "core/i18n/i18n.hpp"
#include "core/time/time.hpp"

namespace velto::ui {

namespace {

// Far beyond any real moment, and small enough that adding an offset cannot overflow.
constexpr std::uint64_t MAX_MOMENT = std::numeric_limits<std::int64_t>::max() / 4;

// The calendar fields of a moment at the given offset. time::local_datetime
// applies the process's own offset, so shift by the difference.
time::LocalDateTime local(std::uint64_t moment, std::int64_t utc_offset) {
    // The cap comes before the cast, so a huge unsigned value cannot turn negative.
    auto secs = static_cast<std::int64_t>(std::min(moment, MAX_MOMENT));
    // With utc_offset 28800 and a process offset of 3600 this passes secs + 25200; local_datetime
    // adds 3600, which makes 28800 in total.
    return time::local_datetime(secs + utc_offset - time::local_utc_offset());
}

bool same_day(const time::LocalDateTime& a, const time::LocalDateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

// A moment in the future gives 0 and so reads as just now; a plain unsigned subtraction would wrap
// to a huge age.
std::uint64_t elapsed(std::uint64_t moment, const Clock& c) { return c.now > moment ? c.now - moment : 0; }

std::string minutes_ago(std::uint64_t d, bool english) {
    return english ? fmt::format("{} min ago", d / 60) : fmt::format("{} 分钟前", d / 60);
}

std::string full_date(const time::LocalDateTime& t, bool english) {
    return english ? fmt::format("{}-{:02}-{:02}", t.year, t.month, t.day)
                   : fmt::format("{}年{}月{}日", t.year, t.month, t.day);
}

std::string month_day(const time::LocalDateTime& t, bool english) {
    return english ? fmt::format("{:02}-{:02}", t.month, t.day) : fmt::format("{}月{}日", t.month, t.day);
}

enum class Day { Today, Yesterday, DayBefore, Other };

// Compares calendar dates, not ages: at 00:30 a moment from 22:00 is Yesterday though only 9000
// seconds old. Stepping back stops at 0 when now is smaller than the step.
Day which_day(const time::LocalDateTime& t, const Clock& c) {
    auto back = [&](std::uint64_t secs) { return local(c.now > secs ? c.now - secs : 0, c.utc_offset); };
    if (same_day(t, local(c.now, c.utc_offset))) return Day::Today;
    if (same_day(t, back(86400))) return Day::Yesterday;
    if (same_day(t, back(172800))) return Day::DayBefore;
    return Day::Other;
}

}  // namespace

Clock current_clock() {
    // A system clock set before 1970 is raised to 0, as a negative value would wrap in the
    // unsigned field.
    return {static_cast<std::uint64_t>(std::max<std::int64_t>(time::now_secs(), 0)), time::local_utc_offset(),
            i18n::english()};
}

std::string relative_time_text(std::uint64_t moment, const Clock& c) {
    std::uint64_t d = elapsed(moment, c);
    if (d < 60) return std::string(i18n::tr("刚刚", c.english));
    if (d < 3600) return minutes_ago(d, c.english);
    auto t = local(moment, c.utc_offset);
    switch (which_day(t, c)) {
    case Day::Today: return fmt::format("{} {:02}:{:02}", i18n::tr("今天", c.english), t.hour, t.minute);
    case Day::Yesterday: return fmt::format("{} {:02}:{:02}", i18n::tr("昨天", c.english), t.hour, t.minute);
    case Day::DayBefore: return fmt::format("{} {:02}:{:02}", i18n::tr("前天", c.english), t.hour, t.minute);
    case Day::Other: break;
    }
    // Comes after the day checks, so on 1 January a moment from 31 December still reads as
    // yesterday and not as a full date.
    if (t.year == local(c.now, c.utc_offset).year)
        return c.english ? fmt::format("{:02}-{:02} {:02}:{:02}", t.month, t.day, t.hour, t.minute)
                         : fmt::format("{}月{}日 {:02}:{:02}", t.month, t.day, t.hour, t.minute);
    return full_date(t, c.english);
}

std::string relative_time_with_clock(std::uint64_t moment, const Clock& c) {
    std::uint64_t d = elapsed(moment, c);
    if (d < 60) return std::string(i18n::tr("刚刚", c.english));
    if (d < 3600) return minutes_ago(d, c.english);
    auto t = local(moment, c.utc_offset);
    switch (which_day(t, c)) {
    case Day::Today:
        return c.english ? fmt::format("Today {:02}:{:02}", t.hour, t.minute)
                         : fmt::format("今天 {:02}:{:02}", t.hour, t.minute);
    case Day::Yesterday:
        return c.english ? fmt::format("Yesterday {:02}:{:02}", t.hour, t.minute)
                         : fmt::format("昨天 {:02}:{:02}", t.hour, t.minute);
    // DayBefore ends up here with Other and is shown as a date without the clock.
    default: break;
    }
    if (t.year == local(c.now, c.utc_offset).year) return month_day(t, c.english);
    return full_date(t, c.english);
}

// Goes by age alone for the first day: 86399 seconds give 23 hours, even across midnight. From
// 86400 on it shows the date, with the year even when that is the current one.
std::string time_ago_text(std::uint64_t moment, const Clock& c) {
    std::uint64_t d = elapsed(moment, c);
    if (d < 60) return std::string(i18n::tr("几秒前", c.english));
    if (d < 3600) return minutes_ago(d, c.english);
    // No singular: the English reads "1 hours ago".
    if (d < 86400) return c.english ? fmt::format("{} hours ago", d / 3600) : fmt::format("{} 小时前", d / 3600);
    return full_date(local(moment, c.utc_offset), c.english);
}

std::string relative_time_text(std::uint64_t moment) { return relative_time_text(moment, current_clock()); }
std::string relative_time_with_clock(std::uint64_t moment) { return relative_time_with_clock(moment, current_clock()); }
std::string time_ago_text(std::uint64_t moment) { return time_ago_text(moment, current_clock()); }

}  // namespace velto::ui
