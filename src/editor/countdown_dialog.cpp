// The countdown settings dialog's commands: opening from a block, the four
// duration fields, the pickers' state and the confirmation that writes the
// block in one undo step.

#include <fmt/format.h>

#include <algorithm>

#include "core/i18n/i18n.hpp"
#include "core/time/time.hpp"
#include "src/editor/countdown.hpp"
#include "src/editor/view.hpp"
#include "src/ui/widgets.hpp"

namespace velto::editor {

using namespace std::chrono_literals;
using input::TextField;
using input::TextFieldEvent;

namespace {

// Gives null both for a missing block and for one of another kind. The pointer refers to data
// inside the core's block, so it must not be held across an edit.
const model::CountdownBlock* countdown_of(const EditorCore& core, BlockId id) {
    const Block* block = core.block(id);
    if (!block || block->tag() != model::BlockTag::Countdown) return nullptr;
    return &model::get<model::CountdownBlock>(block->kind);
}

}  // namespace

// Has to run before the dialog is used, because the four field entities do not exist until then.
// Field i takes its limits from FIELDS[i], so days, hours, minutes and seconds keep this order
// throughout the dialog.
void Editor::start_countdowns(EditorContext& cx) {
    for (std::size_t i = 0; i < countdown.fields.size(); ++i) {
        countdown.fields[i] = cx.app().make<TextField>([&](fw::Context<TextField>&) {
            TextField f = TextField::create(std::string_view{});
            f.font_size = 13;
            f.line_height = 20;
            f.digits_only = true;
            f.max_chars = countdown::FIELDS[i].max_chars;
            return f;
        });
        // The index is captured by value, which lets one handler tell the four fields apart.
        subscriptions.push_back(
            cx.subscribe(countdown.fields[i], [i](Editor& ed, const fw::Entity<TextField>&, const TextFieldEvent& e,
                                                  EditorContext& ecx) { ed.on_countdown_field_event(i, e, ecx); }));
    }
    countdown.ticker = cx.every(250ms, [](Editor& ed, EditorContext& ecx) { ed.countdown_tick(ecx); });
}

// Copies the block's settings into the working values; the block itself stays untouched until
// countdown_confirm. Does nothing if the block is gone or is no countdown.
void Editor::open_countdown_dialog(BlockId id, EditorContext& cx) {
    const auto* cd = countdown_of(core, id);
    if (!cd) return;
    const std::int64_t now = cx.now_millis();
    const auto local = time::local_datetime(now / 1000);
    // Date and time fall back separately: a block with a readable date but an unreadable time
    // keeps its date and takes the current local time.
    const auto date = countdown::parse_date(cd->date);
    const auto clock = countdown::parse_time(cd->time);
    // The fields show the stored numbers and not a split of `duration`, which holds one second
    // more than was chosen.
    const std::array<std::uint32_t, 4> numbers{cd->days, cd->hours, cd->minutes, cd->seconds};
    for (std::size_t i = 0; i < 4; ++i)
        (void)countdown.fields[i].update(
            cx.app(), [&](TextField& f, fw::Context<TextField>& fcx) { f.update_set_number(fcx, numbers, i); });
    close_popover();
    slash_menu.open = false;
    auto& st = countdown;
    st.palette_block.reset();
    // A flag left true would keep the palette from closing at the next leave, because
    // countdown_palette_hover waits for both to be false.
    st.color_button_hovered = false;
    st.palette_hovered = false;
    // Must be set before set_countdown_mode below, which stores the mode only while the dialog is
    // open.
    st.dialog = countdown::DIALOG_OPEN;
    st.target_block = id;
    st.year = date ? date->year : local.year;
    st.month = date ? date->month : static_cast<std::int32_t>(local.month);
    st.day = date ? date->day : static_cast<std::int32_t>(local.day);
    st.hour = static_cast<std::int32_t>(clock ? clock->first : local.hour);
    st.minute = static_cast<std::int32_t>(clock ? clock->second : local.minute);
    st.shown_year = st.year;
    st.shown_month = st.month;
    st.notify = cd->notify;
    set_countdown_mode(cd->timing, cx);
    if (auto* w = cx.app().window(window_id)) st.dialog_focus.focus(*w);
    cx.notify();
}

void Editor::close_countdown_dialog(EditorContext& cx) {
    if (!countdown.open()) return;
    countdown.dialog = countdown::DIALOG_CLOSED;
    focus_self(cx);
    cx.notify();
}

void Editor::set_countdown_mode(std::uint8_t mode, EditorContext& cx) {
    if (countdown.open()) countdown.mode = mode;
    // In mode 1 the length comes from the chosen date, so the duration fields are greyed.
    const fw::Hsla color = mode == 1 ? ui::rgb_color(0x9C9FA0) : ui::fw_color(theme::token_color(theme::UiToken::text));
    for (auto& field : countdown.fields)
        (void)field.update(cx.app(),
                           [&](TextField& f, fw::Context<TextField>& fcx) { f.update_set_color(fcx, color); });
    cx.notify();
}

// `dialog` doubles as the picker's state: values from 0 up name the open picker, so opening one
// replaces another. `field` matters for the list alone.
void Editor::open_countdown_picker(std::int64_t picker, std::uint64_t field, EditorContext& cx) {
    auto& st = countdown;
    if (!st.open()) return;
    // FIELDS and the field entities have four entries, so a larger index must not get past this
    // point.
    if (picker == countdown::PICKER_LIST && field > 3) return;
    st.dialog = picker;
    st.picker_field = field;
    if (picker == countdown::PICKER_LIST) {
        const auto rows = countdown::FIELDS[field].rows;
        const auto value = countdown::read_field(st.fields[field].read(cx.app()).text);
        // Text that is no number starts at row 0, and a number beyond the list at its last row:
        // 250 days with 100 rows gives row 99.
        const std::uint64_t row = value ? std::min<std::uint64_t>(*value, rows - 1) : 0;
        st.field_list_scroll->set_offset({0, countdown::list_offset_for_row(row, rows)});
    } else if (picker == countdown::PICKER_CALENDAR) {
        // The calendar reopens at the chosen month, whatever page was shown before.
        st.shown_year = st.year;
        st.shown_month = st.month;
    } else {
        st.hour_scroll->set_offset({0, countdown::list_offset_for_row(static_cast<std::uint64_t>(st.hour), 24)});
        st.minute_scroll->set_offset({0, countdown::list_offset_for_row(static_cast<std::uint64_t>(st.minute), 60)});
    }
    cx.notify();
}

void Editor::read_countdown_fields(EditorContext& cx) {
    for (std::size_t i = 0; i < 4; ++i) {
        (void)countdown.fields[i].update(cx.app(), [&](TextField& f, fw::Context<TextField>& fcx) {
            // Empty or unreadable text becomes 0 and larger values drop to the field's limit: "75"
            // minutes turns into "59" and "007" days into "7". Text already in that form is left
            // alone.
            const std::uint32_t v = std::min(countdown::read_field(f.text).value_or(0), countdown::FIELDS[i].largest);
            const std::string shown = std::to_string(v);
            if (shown != f.text) f.set_text(fcx, shown);
        });
    }
}

// Works out the length, writes the block and closes the dialog. The start moment, the check
// against the target and the length all use the one `now` read here, so they agree to the
// millisecond.
void Editor::countdown_confirm(EditorContext& cx) {
    read_countdown_fields(cx);
    auto& st = countdown;
    if (!st.open()) return;
    const std::int64_t now = cx.now_millis();
    std::array<std::uint32_t, 4> v{};
    for (std::size_t i = 0; i < 4; ++i)
        v[i] =
            std::min(countdown::read_field(st.fields[i].read(cx.app()).text).value_or(0), countdown::FIELDS[i].largest);
    double length = 0;
    if (st.mode == 1) {
        // The chosen date is 1..9999 and the time 0..23:59, so the product fits.
        const std::int64_t target =
            time::local_to_unix(st.year, static_cast<std::uint32_t>(st.month), static_cast<std::uint32_t>(st.day),
                                static_cast<std::uint32_t>(st.hour), static_cast<std::uint32_t>(st.minute)) *
            1000;
        // Returns before the checkpoint, so a refused date leaves the dialog open, the block
        // unchanged and no undo step.
        if (target <= now) {
            show_toast(ToastLevel::Error, i18n::tr("设置的倒计时时间必须晚于当前 GMT+8 的时间"), cx);
            return;
        }
        length = static_cast<double>(target - now) / 1000.0;
    } else {
        // 1 day, 2 hours, 3 minutes and 4 seconds give 93784. All zeros are accepted as a length
        // of 0.
        length = static_cast<double>(v[0]) * 86'400 + v[1] * 3'600 + v[2] * 60 + v[3];
    }
    core.checkpoint(EditKind::Structural);
    // The block may have disappeared while the dialog was open; then nothing is written, but the
    // dialog still closes.
    if (Block* b = core.block_mut(st.target_block); b && b->tag() == model::BlockTag::Countdown) {
        auto& cd = model::get<model::CountdownBlock>(b->kind);
        // time_left rounds elapsed time up and so takes off a full second 1 ms after the start.
        // The extra second makes up for that: 90 s is stored as 91 and shows 90 at once instead of
        // 89.
        cd.duration = length + 1.0;
        cd.start_time = now;
        cd.notify = st.notify;
        cd.timing = st.mode;
        // Numbers, date and time are stored in both modes, so the next opening finds the settings
        // of the unused mode as well.
        cd.days = v[0];
        cd.hours = v[1];
        cd.minutes = v[2];
        cd.seconds = v[3];
        cd.date = fmt::format("{:04}-{:02}-{:02}", st.year, st.month, st.day);
        cd.time = fmt::format("{:02}:{:02}", st.hour, st.minute);
    }
    // Makes the next tick treat the block as newly seen. Otherwise going from an old remembered 5
    // s to a new length of 0 would count as an ending and could raise the message.
    st.shown_seconds.erase(st.target_block);
    close_countdown_dialog(cx);
    after_edit(cx);
}

void Editor::on_countdown_field_event(std::size_t index, TextFieldEvent e, EditorContext& cx) {
    auto& st = countdown;
    switch (e) {
    case TextFieldEvent::Changed:
        // The open list follows the typing, but stays put for values beyond its rows, such as 250
        // in the list of 100 days.
        if (st.dialog == countdown::PICKER_LIST && st.picker_field == index) {
            const auto rows = countdown::FIELDS[index].rows;
            if (auto v = countdown::read_field(st.fields[index].read(cx.app()).text); v && *v < rows)
                st.field_list_scroll->set_offset({0, countdown::list_offset_for_row(*v, rows)});
        }
        cx.notify();
        break;
    // Submitting a field tidies the numbers, closes an open picker and moves the focus to the
    // dialog; it does not confirm the settings.
    case TextFieldEvent::Submit:
        read_countdown_fields(cx);
        if (st.open()) st.dialog = countdown::DIALOG_OPEN;
        if (auto* w = cx.app().window(window_id)) st.dialog_focus.focus(*w);
        cx.notify();
        break;
    case TextFieldEvent::Cancel:
        // Cancel goes back one level at a time: an open picker closes first, and the next cancel
        // closes the dialog.
        if (st.dialog >= 0) {
            st.dialog = countdown::DIALOG_OPEN;
            cx.notify();
        } else {
            close_countdown_dialog(cx);
        }
        break;
    default: break;
    }
}

}  // namespace velto::editor

namespace velto::overlays {

void countdown_item_click(editor::Editor& ed, std::uint64_t value, editor::EditorContext& cx) {
    auto& st = ed.countdown;
    // open_countdown_picker checks the field index for the list alone, so it is limited again
    // before indexing.
    const std::size_t field = std::min<std::uint64_t>(st.picker_field, 3);
    (void)st.fields[field].update(cx.app(), [&](input::TextField& f, fw::Context<input::TextField>& fcx) {
        f.set_text(fcx, std::to_string(value));
    });
    if (st.open()) st.dialog = countdown::DIALOG_OPEN;
    if (auto* w = cx.app().window(ed.window_id)) st.dialog_focus.focus(*w);
    cx.notify();
}

// Column 1 sets the hour and any other column the minute. `dialog` is left as it is, so the wheels
// stay open and both can be set in turn.
void countdown_wheel_click(editor::Editor& ed, std::int64_t column, std::uint64_t value, editor::EditorContext& cx) {
    auto& st = ed.countdown;
    if (st.open()) (column == 1 ? st.hour : st.minute) = static_cast<std::int32_t>(std::min<std::uint64_t>(value, 59));
    cx.notify();
}

// Takes the day as a day count and turns it into year, month and day. Choosing a day also closes
// the calendar, while the block waits for the confirmation.
void countdown_day_click(editor::Editor& ed, std::int64_t day, editor::EditorContext& cx) {
    auto& st = ed.countdown;
    if (st.open()) {
        const auto date = time::civil_from_days(day);
        // The pages stay within the years 1..9999, and so do their days.
        st.year = std::clamp<std::int64_t>(date.year, 1, 9999);
        st.month = static_cast<std::int32_t>(date.month);
        st.day = static_cast<std::int32_t>(date.day);
        st.dialog = countdown::DIALOG_OPEN;
    }
    cx.notify();
}

}  // namespace velto::overlays
