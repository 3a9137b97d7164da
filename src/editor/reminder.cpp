/*
 * Does the date arithmetic, wording and colours of reminders, and runs the popover that edits one.
 * Instants are UTC milliseconds, which the helpers shift by the local offset to find days and
 * times of day. Commands that change the reminder pass a function to `edit_reminder`, which reads
 * the reminder afresh from the document, applies the function, saves a real difference and
 * rewrites the time field. The popover keeps only the block and offset of its reminder, not a
 * copy. `start_reminders` has to run before the popover opens, since it creates the time field.
 */
#include "src/editor/reminder.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/i18n/i18n.hpp"
#include "core/i18n/text.hpp"
#include "core/theme/theme.hpp"
#include "core/time/time.hpp"
#include "src/editor/view.hpp"
#include "src/ui/widgets.hpp"

namespace velto::reminder {

namespace {

// A day inside the years 1..9999, so that any local offset keeps them there.
constexpr std::int64_t MIN_INSTANT = -62'135'510'400'000;  // 0001-01-02 UTC
constexpr std::int64_t MAX_INSTANT = 253'402'214'399'000;  // 9999-12-30 23:59:59 UTC

// Rounds towards minus infinity, where `/` rounds towards zero. One millisecond before the epoch,
// `floor_div(-1, DAY_MS)` gives day -1 and not day 0, so instants before 1970 land on the right
// day.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

using i18n::english;

std::int64_t offset_ms() { return time::local_utc_offset() * 1000; }

struct Row {
    std::string_view label;
    std::int64_t offset;
};
// Offsets are relative to the event, negative meaning earlier. The order matters beyond display:
// `with_flags` takes the first row as its default.
constexpr Row TIMED[] = {
    {"事件发生时", 0},           {"提前 5 分钟", -300'000},   {"提前 15 分钟", -900'000}, {"提前 30 分钟", -1'800'000},
    {"提前 1 小时", -3'600'000}, {"提前 2 小时", -7'200'000}, {"提前 1 天", -86'400'000}, {"提前 2 天", -172'800'000},
    {"提前 1 周", -604'800'000},
};
// Measured from 23:59:59, where an all-day event stands: 86'399'000 - 53'999'000 = 32'400'000,
// which is 09:00. Each further day takes off another 86'400'000.
constexpr Row WHOLE_DAY[] = {
    {"当天 (18:00)", SAME_DAY_1800},     {"当天 (09:00)", -53'999'000},       {"提前 1 天 (09:00)", -140'399'000},
    {"提前 2 天 (09:00)", -226'799'000}, {"提前 1 周 (09:00)", -658'799'000},
};

constexpr std::string_view WEEKDAYS[] = {"一", "二", "三", "四", "五", "六", "日"};

// Local civil date and time of an instant.
time::LocalDateTime local(std::int64_t t) { return time::local_datetime(floor_div(clamp_instant(t), 1000)); }

std::string full_date(const time::LocalDateTime& d) {
    return english() ? fmt::format("{}-{:02}-{:02}", d.year, d.month, d.day)
                     : fmt::format("{}年{}月{}日", d.year, d.month, d.day);
}

}  // namespace

std::int64_t clamp_instant(std::int64_t t) { return std::clamp(t, MIN_INSTANT, MAX_INSTANT); }

std::int64_t local_day(std::int64_t t) { return floor_div(clamp_instant(t) + offset_ms(), DAY_MS); }

// The day number counts local days, so the offset is taken off again to get back to UTC. At UTC+8,
// local day 0 starts at -28'800'000.
std::int64_t local_day_start(std::int64_t t) { return local_day(t) * DAY_MS - offset_ms(); }

// Because `local_day` rounds down, the result stays within 0 .. DAY_MS - 1 even before 1970.
std::int64_t local_time_of_day(std::int64_t t) { return clamp_instant(t) + offset_ms() - local_day(t) * DAY_MS; }

std::vector<RemindBeforeChoice> remind_before_options(bool whole_day, std::int64_t current_offset) {
    std::vector<RemindBeforeChoice> out;
    if (!whole_day) {
        for (const auto& r : TIMED) out.push_back({std::string(i18n::tr(r.label)), r.offset});
        return out;
    }
    for (const auto& r : WHOLE_DAY) {
        if (r.offset == SAME_DAY_1800 && current_offset != SAME_DAY_1800) continue;
        out.push_back({std::string(i18n::tr(r.label)), r.offset});
    }
    return out;
}

std::string remind_before_label(bool whole_day, std::int64_t offset) {
    // Passing `offset` as the current one brings the 18:00 row into the all-day set, so that it
    // finds its own label. An offset outside the set is worded in minutes: -600'000 gives 10.
    for (auto& c : remind_before_options(whole_day, offset))
        if (c.offset == offset) return std::move(c.label);
    // Negating the smallest offset would overflow; a minute count cannot.
    const std::int64_t minutes = -(offset / 60'000);
    return english() ? fmt::format("{} minutes before", minutes) : fmt::format("提前 {} 分钟", minutes);
}

std::vector<std::int64_t> time_choices(std::int64_t time_of_day) {
    std::vector<std::int64_t> out;
    out.reserve(49);
    for (std::int64_t i = 0; i < 48; ++i) out.push_back(i * HALF_HOUR_MS);
    // 9:05 is 32'700'000 and goes in at index 19, between 09:00 and 09:30. 09:00 is there already,
    // so the list keeps its 48 entries.
    const auto at = std::lower_bound(out.begin(), out.end(), time_of_day);
    if (at == out.end() || *at != time_of_day) out.insert(at, time_of_day);
    return out;
}

// Turns the full-width colon, three bytes in UTF-8, into a plain one, notes a "pm" anywhere in
// either case, then keeps only digits and colons. "9：30 PM" becomes "9:30" with `pm` set, which is
// 21:30 or 77'400'000 ms.
std::optional<std::int64_t> parse_time_text(std::string_view text) {
    std::string s;
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, 3) == "\uFF1A") {
            s.push_back(':');
            i += 3;
        } else {
            s.push_back(text[i++]);
        }
    }
    std::string lower = s;
    // The `unsigned char` parameter matters: the text may hold UTF-8 bytes, and a negative value
    // passed to `std::tolower` is undefined behaviour.
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool pm = lower.find("pm") != std::string::npos;
    const std::string kept = strings::digits_and_colons(s);
    const auto colon = kept.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string_view hour = std::string_view(kept).substr(0, colon);
    const std::string_view minute = std::string_view(kept).substr(colon + 1);
    // Takes one or two digits, the first of two no higher than `max_first`. Minutes of "75" fail
    // on the 7, and "1:2:3" fails because a colon is left in the minutes. An hour of "29" passes
    // here and is caught by the check against 23.
    auto part_ok = [](std::string_view p, char max_first) {
        if (p.empty() || p.size() > 2 || p.find(':') != std::string_view::npos) return false;
        return p.size() == 1 || p[0] <= max_first;
    };
    if (!part_ok(hour, '2') || !part_ok(minute, '5')) return std::nullopt;
    auto value = [](std::string_view p) {
        std::int64_t v = 0;
        for (char c : p) v = v * 10 + (c - '0');
        return v;
    };
    std::int64_t h = value(hour);
    if (h > 23) return std::nullopt;
    // Hours from 12 up are left alone, so "12:15 pm" stays 12:15 and "21:30 pm" stays 21:30.
    if (pm && h < 12) h += 12;
    return h * 3'600'000 + value(minute) * 60'000;
}

std::string display_label(const model::Reminder& r, std::string_view separator) {
    // An event before 1970 is shown as instant 0 here; `reminder_date_label` has no such floor.
    const auto d = local(std::max<std::int64_t>(r.expire_time, 0));
    if (r.is_whole_day) return full_date(d);
    return full_date(d) + fmt::format("{}{:02}:{:02}", separator, d.hour, d.minute);
}

std::string reminder_date_label(const model::Reminder& r, std::int64_t now) {
    const auto date = local(r.expire_time);
    const auto today = local(now);
    std::string label;
    if (date.year != today.year) {
        label = full_date(date);
    } else {
        const std::int64_t d = local_day(r.expire_time);
        const std::int64_t t = local_day(now);
        // The distance in weeks that start on Monday. Day 0, 1 January 1970, was a Thursday, so
        // adding 3 puts Mondays on multiples of 7: Sunday, day 3, gives 6 / 7 = 0 and Monday, day
        // 4, gives 7 / 7 = 1.
        const std::int64_t w = floor_div(d + 3, 7) - floor_div(t + 3, 7);
        const bool same_month = date.month == today.month;
        // The order of these tests counts: today and tomorrow also have `w` 0 or 1, and would get
        // a weekday name if that branch came first.
        if ((w == 0 || w == 1) && d == t) {
            label = i18n::tr("今天");
        } else if (w >= -1 && w <= 1 && same_month && date.day + 1 == today.day) {
            label = i18n::tr("昨天");
        } else if ((w == 0 || w == 1) && same_month && date.day == today.day + 1) {
            label = i18n::tr("明天");
        } else if (w == 0 || w == 1) {
            const auto name = i18n::tr(WEEKDAYS[time::weekday(date.year, date.month, date.day)]);
            // The format is picked at run time, so it needs `fmt::runtime`; fmt otherwise wants a
            // constant string it can check while compiling.
            if (english()) label = fmt::format(fmt::runtime(w == 0 ? "This {}" : "Next {}"), name);
            else label = fmt::format(fmt::runtime(w == 0 ? "本周{}" : "下周{}"), name);
        } else {
            label = english() ? fmt::format("{:02}-{:02}", date.month, date.day)
                              : fmt::format("{}月{}日", date.month, date.day);
        }
    }
    if (!r.is_whole_day) label += fmt::format(" {:02}:{:02}", date.hour, date.minute);
    return label;
}

text::ReminderChipColors chip_color(std::int64_t event, std::int64_t now) {
    // Clamping both first keeps the subtraction below from overflowing on extreme stored times.
    // The 604'800'000 ms it is compared with are seven days.
    event = clamp_instant(event);
    now = clamp_instant(now);
    if (event < now) return {ui::rgb_color(0xFB2C36), ui::rgb_color(0xFB2C36)};
    if (event > now && event - now < 604'800'000) return {ui::rgb_color(0xFF6900), ui::rgb_color(0xFE9A00)};
    return {ui::rgb_color(0x2F74E0), ui::fw_color(theme::token_primary())};
}

// Changing only the notify flag keeps the event but still resets the offset. Turning all-day on
// moves the event to 23:59:59 of its local day; turning it off keeps the date and takes the time
// of day from `now`.
model::Reminder with_flags(const model::Reminder& r, bool whole_day, bool notify, std::int64_t now) {
    if (whole_day == r.is_whole_day && notify == r.should_notify) return r;
    const std::int64_t event_in = clamp_instant(r.expire_time);
    const std::int64_t offset = clamp_instant(r.notify_time) - event_in;
    std::int64_t event = event_in;
    if (whole_day != r.is_whole_day) {
        const std::int64_t start = local_day_start(event_in);
        if (whole_day) {
            event = start + WHOLE_DAY_END;
        } else {
            const std::int64_t m = local_time_of_day(now);
            // Rounds the present time down to a half hour: 14:47 is 53'220'000 ms, 29 whole half
            // hours, so the event goes to 14:30. From 23:30 on it goes to the start of its day
            // instead.
            event = m < 84'600'000 ? start + m / HALF_HOUR_MS * HALF_HOUR_MS : start;
        }
    }
    // Neither set can be empty, as the all-day one skips at most its 18:00 row, so `front()` is
    // valid. An all-day reminder already at 18:00 keeps that offset, because passing it in puts
    // the row first.
    const std::int64_t new_offset = remind_before_options(whole_day, offset).front().offset;
    return {event, event + new_offset, notify, whole_day};
}

std::string notification_text(const model::Reminder& r) {
    const std::string label = display_label(r, " ");
    return english() ? fmt::format("Reminder: {}", label) : fmt::format("日期提醒：{}", label);
}

float time_list_offset(std::size_t rows, std::size_t index) {
    // The list is its 32 px rows plus 16 px of padding, so 48 rows scroll at most 1536 + 16 - 240
    // = 1312 px. Index 18 gives 488, which leaves that row 96 px below the top edge, near the
    // middle.
    const std::int64_t end = std::max<std::int64_t>(0, static_cast<std::int64_t>(rows) * 32 + 16 - 240);
    const std::int64_t row = std::max<std::int64_t>(0, static_cast<std::int64_t>(index) * 32 - 88);
    return static_cast<float>(std::min(end, row));
}

std::pair<std::size_t, std::size_t> rows_in_view(std::size_t rows, float scrolled) {
    // The 8 px padding stands above the first row; NaN counts as the top.
    float top = scrolled - 8;
    if (!(top > 0)) top = 0;
    // Capped before the cast, since converting a float too large for `std::size_t` is undefined
    // behaviour.
    top = std::min(top, static_cast<float>(rows) * 32);
    const auto at = static_cast<std::size_t>(top / 32);
    // With 48 rows scrolled by 488 px, `top` is 480, `at` is 15 and the result is [13, 25). In
    // integers 240 / 32 is 7; of the 3 added, one covers a row cut by the edge and two are spare.
    return {at > 2 ? at - 2 : 0, std::min(rows, at + 240 / 32 + 3)};
}

// The month is clamped while still signed; a negative one would become a huge number in the cast.
std::array<std::int64_t, 42> calendar_days(std::int64_t year, std::int32_t month) {
    return time::month_grid(std::clamp<std::int64_t>(year, 1, 9999),
                            static_cast<std::uint32_t>(std::clamp(month, 1, 12)), 6);
}

void notify(fw::App& app, const std::string& title, const model::Reminder& r) {
    const std::string body = notification_text(r);
    if (std::getenv("KZV_SCRIPT")) {
        std::printf("notification: %s / %s\n", title.c_str(), body.c_str());
        // Flushed at once, because stdout is usually held in a buffer when it goes to a pipe or a
        // file.
        std::fflush(stdout);
        return;
    }
    app.show_notification({title, body}).detach();
}

}  // namespace velto::reminder

namespace velto::editor {

using namespace std::chrono_literals;

void Editor::start_reminders(EditorContext& cx) {
    reminder.time_field = cx.app().make<input::TextField>([](fw::Context<input::TextField>&) {
        auto f = input::TextField::create(std::string_view{});
        f.font_size = 13;
        f.line_height = 20;
        return f;
    });
    subscriptions.push_back(cx.subscribe(
        reminder.time_field, [](Editor& ed, const fw::Entity<input::TextField>&, const input::TextFieldEvent& e,
                                EditorContext& ecx) { ed.reminder_popover_action(e, ecx); }));
    // Chips change their words and colours as time passes.
    reminder.refresh_task = cx.every(30s, [](Editor&, EditorContext& ecx) { ecx.notify(); });
}

void Editor::open_reminder_popover(BlockId block, std::size_t offset, EditorContext& cx) {
    const auto r = core.reminder_at(block, offset);
    if (!r) return;
    if (read_mode) {
        show_toast(ToastLevel::Error, i18n::tr(READ_MODE_NOTICE), cx);
        return;
    }
    hide_inline_card(cx);
    hide_link_card(cx);
    // Taken from the local day, not the UTC one, so the calendar opens on the page that holds the
    // event's date.
    const auto date = time::civil_from_days(reminder::local_day(r->expire_time));
    reminder.block = block;
    reminder.offset = offset;
    reminder.shown_year = date.year;
    reminder.shown_month = static_cast<std::int32_t>(date.month);
    reminder.mode = reminder::OpenList::None;
    set_reminder_field_text(r->expire_time, cx);
    core.block_selection.reset();
    slash_menu.open = false;
    mention_menu.open = false;
    overlay = popover::Reminder{block, offset};
    cx.notify();
}

void Editor::close_reminder_popover(EditorContext& cx) {
    // Closes only its own popover, so another one that has taken the overlay stays open. Focus
    // returns to the editor either way.
    if (reminder_open()) close_popover();
    focus_self(cx);
    cx.notify();
}

void Editor::set_reminder_field_text(std::int64_t event, EditorContext& cx) {
    const std::int64_t tod = reminder::local_time_of_day(event);
    const std::string text = fmt::format("{:02}:{:02}", tod / 3'600'000, tod / 60'000 % 60);
    (void)reminder.time_field.update(
        cx.app(), [&](input::TextField& f, fw::Context<input::TextField>& fcx) { f.set_text(fcx, text); });
}

// `change` runs before this returns, so callers may capture their locals by reference. The two
// compare flags name the time that counts as a difference; with both set any field does, which is
// how a switched flag is saved even when the times stay equal.
void Editor::edit_reminder(const std::function<model::Reminder(const model::Reminder&)>& change, bool compare_event,
                           bool compare_notify, EditorContext& cx) {
    if (!reminder_open()) return;
    const auto r = core.reminder_at(reminder.block, reminder.offset);
    if (!r) {
        show_toast(ToastLevel::Error, i18n::tr("该提醒已被删除。"), cx);
        close_reminder_popover(cx);
        return;
    }
    const model::Reminder next = change(*r);
    const bool differs = (compare_event && next.expire_time != r->expire_time) ||
                         (compare_notify && next.notify_time != r->notify_time) ||
                         (compare_event && compare_notify && next != *r);
    if (differs) {
        core.update_reminder(reminder.block, reminder.offset, next);
        after_edit(cx);
    }
    // Runs even when nothing was saved, so the field shows the reminder's time again in its
    // two-digit form.
    set_reminder_field_text(next.expire_time, cx);
    cx.notify();
}

void Editor::set_reminder_time(std::int64_t time_of_day, EditorContext& cx) {
    edit_reminder(
        [&](const model::Reminder& r) {
            const std::int64_t event = reminder::clamp_instant(r.expire_time);
            const std::int64_t moved =
                reminder::local_day_start(event) + std::clamp<std::int64_t>(time_of_day, 0, reminder::DAY_MS - 1);
            // The notice moves by the same amount as the event, which keeps the lead: an event at
            // 09:00 with its notice at 08:45, set to 10:00, notifies at 09:45.
            return model::Reminder{moved, reminder::clamp_instant(r.notify_time) + (moved - event), r.should_notify,
                                   r.is_whole_day};
        },
        true, false, cx);
}

void Editor::set_reminder_offset(std::int64_t offset, EditorContext& cx) {
    edit_reminder(
        [&](const model::Reminder& r) {
            const std::int64_t event = reminder::clamp_instant(r.expire_time);
            // The notice cannot fall after the event: a positive offset becomes 0, and the
            // earliest is 30 days before.
            return model::Reminder{event, event + std::clamp<std::int64_t>(offset, -reminder::DAY_MS * 30, 0),
                                   r.should_notify, r.is_whole_day};
        },
        false, true, cx);
}

void Editor::set_reminder_date(std::int64_t day, EditorContext& cx) {
    edit_reminder(
        [&](const model::Reminder& r) {
            const std::int64_t event = reminder::clamp_instant(r.expire_time);
            // The bounds are the day numbers of 0001-01-01 and 9999-12-31, and clamping to them
            // keeps the multiplication from overflowing. A shift by whole days leaves the time of
            // day and the lead as they were.
            const std::int64_t shift =
                (std::clamp<std::int64_t>(day, -719'162, 2'932'896) - reminder::local_day(event)) * reminder::DAY_MS;
            return model::Reminder{event + shift, reminder::clamp_instant(r.notify_time) + shift, r.should_notify,
                                   r.is_whole_day};
        },
        true, false, cx);
}

// `whole_day` and `notify` are the flags as they stand before the press; the one being toggled is
// inverted here, so callers must not invert it themselves.
void Editor::toggle_reminder_all_day(bool whole_day, bool notify, std::int64_t now, EditorContext& cx) {
    edit_reminder([&](const model::Reminder& r) { return reminder::with_flags(r, !whole_day, notify, now); }, true,
                  true, cx);
}

void Editor::toggle_reminder_notify(bool whole_day, bool notify, std::int64_t now, EditorContext& cx) {
    edit_reminder([&](const model::Reminder& r) { return reminder::with_flags(r, whole_day, !notify, now); }, true,
                  true, cx);
}

// Turns the calendar page only; the reminder keeps its date until `set_reminder_date` is called.
void Editor::step_reminder_month(std::int64_t step, EditorContext& cx) {
    if (!reminder_open()) return;
    const auto [y, m] = time::step_month(reminder.shown_year, static_cast<std::uint32_t>(reminder.shown_month), step);
    reminder.shown_year = y;
    reminder.shown_month = static_cast<std::int32_t>(m);
    cx.notify();
}

void Editor::reminder_popover_action(input::TextFieldEvent e, EditorContext& cx) {
    auto& st = reminder;
    switch (e) {
    case input::TextFieldEvent::Changed:
        // Typing opens the time list, taking the place of the remind-before list if that was open.
        if (reminder_open() && (st.mode == reminder::OpenList::None || st.mode == reminder::OpenList::Offset))
            st.mode = reminder::OpenList::Time;
        cx.notify();
        break;
    case input::TextFieldEvent::Submit:
        commit_reminder_time(cx);
        if (reminder_open()) st.mode = reminder::OpenList::None;
        focus_self(cx);
        cx.notify();
        break;
    case input::TextFieldEvent::Cancel:
        // Cancel works in two steps: with a list open it closes the list and puts the stored time
        // back over the typed text; with none open it closes the popover.
        if (st.mode == reminder::OpenList::None || !reminder_open()) {
            close_reminder_popover(cx);
            break;
        }
        st.mode = reminder::OpenList::None;
        if (auto r = core.reminder_at(st.block, st.offset)) set_reminder_field_text(r->expire_time, cx);
        cx.notify();
        break;
    default: break;
    }
}

void Editor::toggle_reminder_list(reminder::OpenList which, EditorContext& cx) {
    auto& st = reminder;
    if (!reminder_open() || which == reminder::OpenList::None) return;
    if (st.mode == which) {
        // A second press closes the remind-before list; the time list stays for typing.
        if (which == reminder::OpenList::Offset) st.mode = reminder::OpenList::None;
        cx.notify();
        return;
    }
    st.mode = which;
    if (which == reminder::OpenList::Offset) {
        focus_self(cx);
    } else {
        (void)st.time_field.update(cx.app(), [&](input::TextField& f, fw::Context<input::TextField>& fcx) {
            if (auto* w = cx.app().window(window_id)) f.focus_handle.focus(*w);
            f.update_select_all(fcx);
        });
        if (auto r = core.reminder_at(st.block, st.offset)) {
            const auto choices = reminder::time_choices(reminder::local_time_of_day(r->expire_time));
            // The search finds a row even for a time like 9:05, because `time_choices` inserts the
            // time it is given.
            const auto at = std::ranges::find(choices, reminder::local_time_of_day(r->expire_time));
            const float y = reminder::time_list_offset(choices.size(), static_cast<std::size_t>(at - choices.begin()));
            // Scrolling down is a negative offset: for 09:00, row 18 of 48, `y` is 488 and the
            // list is set to -488.
            st.time_list_scroll->set_offset({0, -y});
        }
    }
    cx.notify();
}

void Editor::commit_reminder_time(EditorContext& cx) {
    auto& st = reminder;
    if (!reminder_open()) return;
    const auto r = core.reminder_at(st.block, st.offset);
    if (!r) return;
    const auto typed = reminder::parse_time_text(st.time_field.read(cx.app()).text);
    // Text that cannot be read, or that names the time already set, saves nothing. The field is
    // rewritten from the reminder, so "9:00" turns back into "09:00".
    if (!typed || *typed == reminder::local_time_of_day(r->expire_time)) {
        set_reminder_field_text(r->expire_time, cx);
        cx.notify();
        return;
    }
    set_reminder_time(*typed, cx);
}

}  // namespace velto::editor
