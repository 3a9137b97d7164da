#pragma once
// Moments as short texts relative to now: Unix seconds in, Chinese or English
// out. Each text has an overload with now, the local UTC offset (seconds east)
// and the language given, and one that reads the clock, the process's offset
// and the English flag.

#include <cstdint>
#include <string>

namespace velto::ui {

struct Clock {
    std::uint64_t now = 0;
    std::int64_t utc_offset = 0;
    bool english = false;
};

// Home cards and search results: just now, minutes, today / yesterday / two
// days ago with the clock, month and day with the clock, or the full date.
std::string relative_time_text(std::uint64_t moment, const Clock& clock);
std::string relative_time_text(std::uint64_t moment);

// Editor popovers: as above, but the clock only for today and yesterday.
std::string relative_time_with_clock(std::uint64_t moment, const Clock& clock);
std::string relative_time_with_clock(std::uint64_t moment);

// Age in the document information panel: seconds, minutes, hours, or the date.
std::string time_ago_text(std::uint64_t moment, const Clock& clock);
std::string time_ago_text(std::uint64_t moment);

Clock current_clock();

}  // namespace velto::ui
