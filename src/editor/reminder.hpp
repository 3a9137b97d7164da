#pragma once
// Reminders in rich text: the local-time arithmetic, labels, chip colours and
// remind-before choices every reminder screen shares, the popover's state
// and commands, and the notifier the app-wide reminder check hands due ones
// to. Reminder times come from files: every instant is clamped to the years
// 1..9999 before local-time arithmetic, so none overflows.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/model.hpp"
#include "framework/app/app.hpp"
#include "src/input/text_field.hpp"
#include "src/text/text.hpp"

namespace velto::editor {
class Editor;
}

namespace velto::reminder {

inline constexpr std::int64_t DAY_MS = 86'400'000;
inline constexpr std::int64_t HALF_HOUR_MS = 1'800'000;
// An all-day event stands at 23:59:59 of its local day.
inline constexpr std::int64_t WHOLE_DAY_END = 86'399'000;
inline constexpr std::int64_t SAME_DAY_1800 = -21'599'000;

// `t` kept within 0001-01-01 .. 9999-12-31 (UTC), where every computation here is exact.
std::int64_t clamp_instant(std::int64_t t);
// Local day number, day start and time of day of an instant.
std::int64_t local_day(std::int64_t t);
std::int64_t local_day_start(std::int64_t t);
std::int64_t local_time_of_day(std::int64_t t);

struct RemindBeforeChoice {
    std::string label;  // translated
    std::int64_t offset = 0;
    bool operator==(const RemindBeforeChoice&) const = default;
};

// The timed set, or the all-day set; "当天 (18:00)" is offered only while it is the current offset.
std::vector<RemindBeforeChoice> remind_before_options(bool whole_day, std::int64_t current_offset);
std::string remind_before_label(bool whole_day, std::int64_t offset);
// The 48 half hours, plus `time_of_day` at its sorted place when it is none of them.
std::vector<std::int64_t> time_choices(std::int64_t time_of_day);
// "9:05", "9：30 pm" and the like as a time of day in ms; none for any other shape.
std::optional<std::int64_t> parse_time_text(std::string_view text);

std::string display_label(const model::Reminder& r, std::string_view separator);
// The chip's short label: 今天, 明天, 本周三, 3月7日, with " 09:00" for timed ones.
std::string reminder_date_label(const model::Reminder& r, std::int64_t now);
text::ReminderChipColors chip_color(std::int64_t event, std::int64_t now);
// Re-times a reminder whose all-day or notify flag changes; the offset goes
// back to the first choice of the new set.
model::Reminder with_flags(const model::Reminder& r, bool whole_day, bool notify, std::int64_t now);
std::string notification_text(const model::Reminder& r);

// How far down the time list opens: row `index` of `rows` in view, 32 px
// rows in a 240 px viewport, never past the end.
float time_list_offset(std::size_t rows, std::size_t index);
// The rows [first, last) of a list scrolled down by `scrolled` px that show
// in its 240 px viewport, with two more on either side.
std::pair<std::size_t, std::size_t> rows_in_view(std::size_t rows, float scrolled);

// The 42 local day numbers of a reminder calendar page, weeks from Sunday.
std::array<std::int64_t, 42> calendar_days(std::int64_t year, std::int32_t month);

// Which of the popover's two drop-down lists is open, if either.
// Time and Offset also number the two fields the lists open under.
enum class OpenList : std::uint8_t { Time = 0, Offset = 1, None = 2 };

// The reminder popover's state, one per editor; the popover is open while
// the editor's overlay is the reminder's.
struct ReminderState {
    fw::Task refresh_task;
    model::BlockId block = 0;
    std::uint64_t offset = 0;
    std::int64_t shown_year = 1970;
    std::int32_t shown_month = 1;
    OpenList mode = OpenList::None;
    fw::Entity<input::TextField> time_field;
    std::array<std::shared_ptr<std::optional<fw::Bounds>>, 2> box_bounds{std::make_shared<std::optional<fw::Bounds>>(),
                                                                         std::make_shared<std::optional<fw::Bounds>>()};
    std::shared_ptr<fw::ScrollHandle> time_list_scroll = fw::scroll_handle();
};

// Shows one due reminder as a desktop notification (or prints it under
// KZV_SCRIPT); title and text travel as values, nothing is interpreted.
void notify(fw::App& app, const std::string& title, const model::Reminder& r);

}  // namespace velto::reminder
