// The reminder popover: a month calendar, the set-time and remind check
// rows with their boxes, and, as a floating layer of its own, the
// drop-down list of times or remind-before choices. Every press writes
// through the reminder commands; nothing waits for a confirm.

#include <fmt/format.h>

#include <algorithm>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "core/time/time.hpp"
#include "framework/app/retained.hpp"
#include "src/editor/page/page.hpp"
#include "src/editor/reminder.hpp"
#include "src/editor/overlays/editor_ui.hpp"
#include "src/editor/overlays/inline_objects.hpp"
#include "src/editor/overlays/overlays.hpp"
#include "src/editor/overlays/steps.hpp"
#include "src/shortcuts/catalogue.hpp"

namespace velto::reminder {

namespace {

using editor::Editor;
using editor::EditorContext;
using overlays::press;

// The checked box is filled and has no border; the unchecked one has a border and a surface colour
// that follows the light or dark appearance. The size is 16 in both cases, so toggling does not
// move the label.
fw::Div checkbox(bool checked) {
    auto box = fw::div().size(16).flex_none().flex().items_center().justify_center().rounded(4);
    if (checked)
        return std::move(box)
            .bg(ui::token_color(theme::UiToken::primary))
            .child(editor_ui::icon("check", 12, fw::white()));
    return std::move(box)
        .border(1)
        .border_color(ui::token_color(theme::UiToken::todo_box))
        .bg(theme::dark_appearance() ? ui::DARK_SURFACE : fw::white());
}

// Only draws the row. The caller attaches the press listener, so the label toggles the setting as
// well as the box.
fw::Div check_row(std::string_view id, bool checked, std::string label) {
    return fw::div()
        .id(std::string(id))
        .h(22)
        .mb(8)
        .flex()
        .flex_row()
        .items_center()
        .cursor_pointer()
        .child(checkbox(checked).mr(8))
        .child(fw::div().line_height(22).child(fw::text(std::move(label))));
}

// Index 0 is the time box and 1 the remind-before box, matching box_bounds. Each layout stores the
// box's window rectangle in that shared cell, where popover_press tests presses against it and
// reminder_time_list reads where to open.
fw::Div field_box(const ReminderState& st, std::size_t index, bool active) {
    auto box = fw::div()
                   .id(index == 0 ? "rm-time" : "rm-jet")
                   .w(174)
                   .h(30)
                   .pl(10)
                   .pr(8)
                   .flex()
                   .flex_row()
                   .items_center()
                   .rounded(9)
                   .border(1)
                   .cursor_pointer()
                   .bg(theme::dark_appearance() ? ui::DARK_SURFACE : ui::fw_color(theme::token_bg_body()))
                   .on_bounds([cell = st.box_bounds[index]](fw::Bounds b, fw::Window&, fw::App&) { *cell = b; });
    // An active box keeps its primary border and gets no hover shade.
    if (active) return std::move(box).border_color(ui::token_color(theme::UiToken::primary));
    return style::hover_shade(std::move(box).border_color(ui::token_color(theme::UiToken::line_border)));
}

fw::Div chevron() {
    return fw::div().flex_none().ml(8).flex().items_center().child(
        editor_ui::icon("chevron-down", 12, ui::token_color(theme::UiToken::text_caption)));
}

fw::Div calendar_nav_button(fw::WeakEntity<Editor> weak, std::string_view id, std::string_view icon,
                            std::int64_t step) {
    // The press stops at the button, so popover_press does not run for it and a month step does
    // not commit the typed time there.
    return overlays::small_icon_button(std::string(id), icon, 16, ui::token_color(theme::UiToken::text_caption))
        .on_mouse_down(fw::MouseButton::Left, press(std::move(weak), true, [step](Editor& e, EditorContext& cx) {
                           e.step_reminder_month(step, cx);
                       }));
}

// The panel's 314 less its two border pixels.
constexpr float CALENDAR_WIDTH = 312;

// Sunday comes first, in the same column order as the days of calendar_grid. The strings are also
// the keys passed to i18n::tr.
constexpr std::string_view WEEKDAYS_FROM_SUNDAY[] = {"日", "一", "二", "三", "四", "五", "六"};

// The month on show, its marked day and today (local day numbers).
struct CalendarFacts {
    std::int64_t year = 0;
    std::int32_t month = 0;
    // Day numbers, not instants: they are compared directly with the values from calendar_days, so
    // the time of day must already be removed.
    std::int64_t marked = 0;
    std::int64_t today = 0;
    bool english = false;
};

// Builds the header, the weekday row and six weeks from the facts and the weak handle alone.
// Anything else it came to draw would also have to enter the key in calendar(), or a kept grid
// would go on showing the old value.
fw::Div calendar_grid(const CalendarFacts& f, fw::WeakEntity<Editor> weak) {
    // March 2025 reads "2025-03" in English and "2025年 3月" otherwise; only the English form pads
    // the month.
    const std::string title =
        f.english ? fmt::format("{}-{:02}", f.year, f.month) : fmt::format("{}年 {}月", f.year, f.month);
    auto header =
        fw::div()
            .flex()
            .flex_row()
            .items_center()
            .justify_between()
            .pl(8)
            .pb(10)
            .child(fw::div().id("rm-month").text_size(13).line_height(22).font_weight(600).child(fw::text(title)))
            .child(fw::div()
                       .flex()
                       .flex_row()
                       .gap(4)
                       .child(calendar_nav_button(weak, "rm-prev", "chevron-left", -1))
                       .child(calendar_nav_button(weak, "rm-next", "chevron-right", 1)));
    auto cell = [](fw::ElementId id) {
        return fw::div().id(std::move(id)).size(32).flex().items_center().justify_center();
    };
    auto weekdays = fw::div().flex().flex_row().justify_between().mb(4);
    for (std::size_t i = 0; i < 7; ++i)
        weekdays.child(fw::div()
                           .size(32)
                           .flex()
                           .items_center()
                           .justify_center()
                           .text_size(12)
                           .text_color(ui::token_color(theme::UiToken::text_placeholder))
                           .child(fw::text(std::string(i18n::tr(WEEKDAYS_FROM_SUNDAY[i])))));
    // The fixed height spreads the rows: the weekday row takes 32 + 4 and six weeks take 192, so
    // 20 of the 248 is left for the six gaps between them.
    auto body = fw::div().flex().flex_col().h(248).justify_between().child(std::move(weekdays));
    const auto days = calendar_days(f.year, f.month);
    // Six weeks are drawn for every month, so the popover keeps its height while months are
    // stepped. Days are read row by row: week 2, column 3 is index 17.
    for (std::size_t w = 0; w < 6; ++w) {
        auto week = fw::div().flex().flex_row().justify_between();
        for (std::size_t d = 0; d < 7; ++d) {
            const std::int64_t day = days[w * 7 + d];
            const auto date = time::civil_from_days(day);
            auto c = cell(fw::ElementId("rm-day", day))
                         .rounded(8)
                         .text_size(13)
                         .cursor_pointer()
                         .child(fw::text(std::to_string(date.day)));
            // The order sets the priority: the marked day wins over today, and today wins over the
            // dimmed colour of days outside the month. The marked day also gets no hover
            // background, which would cover its fill.
            if (day == f.marked) {
                std::move(c).bg(ui::token_color(theme::UiToken::primary)).text_color(fw::white()).font_weight(600);
            } else {
                if (day == f.today) std::move(c).text_color(ui::token_color(theme::UiToken::primary)).font_weight(600);
                else if (date.year != f.year || static_cast<std::int32_t>(date.month) != f.month)
                    std::move(c).text_color(ui::token_color(theme::UiToken::text_placeholder));
                else std::move(c).text_color(ui::token_color(theme::UiToken::text));
                std::move(c).hover(ui::background_refinement(ui::token_color(theme::UiToken::fill_hover)));
            }
            // Not stopped: the popover's own press follows and closes an open list.
            week.child(std::move(c).on_mouse_down(fw::MouseButton::Left,
                                                  press(weak, false, [day](Editor& e, EditorContext& cx) {
                                                      // The popover may have closed between drawing and
                                                      // the press, so the state is touched only while it
                                                      // is still open.
                                                      if (!e.reminder_open()) return;
                                                      const auto on = time::civil_from_days(day);
                                                      // A day of the previous or next month can be pressed
                                                      // too; the grid then moves to that day's month so
                                                      // that the marked day stays in view.
                                                      e.reminder.shown_year = on.year;
                                                      e.reminder.shown_month = static_cast<std::int32_t>(on.month);
                                                      e.reminder.mode = OpenList::None;
                                                      e.set_reminder_date(day, cx);
                                                  })));
        }
        body.child(std::move(week));
    }
    // The top padding stands in for a margin: a kept subtree's own margins do not count.
    return fw::div().pt(12).p_x(10).child(fw::div().p(16).child(std::move(header)).child(std::move(body)));
}

// The month grid is kept between frames while nothing it shows changes, so
// typing a time or scrolling the time list does not build and lay out its
// 42 days again.
fw::AnyElement calendar(const Editor& ed, const model::Reminder& r, std::int64_t now, fw::Window& window,
                        fw::WeakEntity<Editor> weak) {
    // Both instants are reduced to local day numbers, so the key stays the same within a day and
    // changes when the local date does.
    const CalendarFacts f{ed.reminder.shown_year, ed.reminder.shown_month, local_day(r.expire_time), local_day(now),
                          i18n::english()};
    // Every fact the grid draws goes into the key, since an equal key reuses the kept subtree.
    page::KeyHasher h;
    h.u64(static_cast<std::uint64_t>(f.year)).u64(static_cast<std::uint64_t>(f.month));
    h.u64(static_cast<std::uint64_t>(f.marked)).u64(static_cast<std::uint64_t>(f.today)).flag(f.english);
    // Colours are read from the theme while the grid is built, so a style change or a switch
    // between light and dark must change the key as well.
    h.u64(themes::STYLE_GENERATION.load(std::memory_order_relaxed)).flag(theme::dark_appearance());
    return fw::retained(window, "rm-calendar", h.finish(), CALENDAR_WIDTH,
                        [&] { return fw::into_any(calendar_grid(f, weak)); });
}

// The listeners copy whole_day, notify and now from this frame, so a toggle acts on the state the
// user saw when pressing. The time box exists only for a timed reminder and the remind-before box
// only while notification is on.
fw::Div footer(const Editor& ed, const model::Reminder& r, std::int64_t now, fw::Window& window, fw::App& app,
               fw::WeakEntity<Editor> weak) {
    const auto& st = ed.reminder;
    const bool whole_day = r.is_whole_day;
    const bool notify = r.should_notify;
    // The box is ticked when the reminder has a time, which is the reverse of the stored whole-day
    // flag.
    auto set_time = fw::div().mt(20).child(
        check_row("rm-set-time", !whole_day, std::string(i18n::tr("设置时间")))
            .on_mouse_down(fw::MouseButton::Left, press(weak, true, [=](Editor& e, EditorContext& cx) {
                               e.toggle_reminder_all_day(whole_day, notify, now, cx);
                           })));
    if (!whole_day) {
        const auto& field = st.time_field.read(app);
        // Typing in the field counts as active too, so the box stays highlighted with its list
        // closed.
        const bool active = st.mode == OpenList::Time || field.focus_handle.is_focused(window);
        set_time.child(
            field_box(st, 0, active)
                .child(fw::div().flex_1().min_w(0).flex().flex_row().items_center().child(fw::AnyView(st.time_field)))
                .child(chevron())
                .on_mouse_down(fw::MouseButton::Left, press(weak, true, [](Editor& e, EditorContext& cx) {
                                   e.toggle_reminder_list(OpenList::Time, cx);
                               })));
    }
    auto remind = fw::div().mt(16).child(
        check_row("rm-notify", notify, std::string(i18n::tr("提醒")))
            .on_mouse_down(fw::MouseButton::Left, press(weak, true, [=](Editor& e, EditorContext& cx) {
                               e.toggle_reminder_notify(whole_day, notify, now, cx);
                           })));
    if (notify) {
        // Negative when the notification comes first: ten minutes ahead is -600000 ms.
        // reminder_time_list computes the same difference to mark its selected row, so the two
        // must stay alike.
        const std::int64_t offset = clamp_instant(r.notify_time) - clamp_instant(r.expire_time);
        remind.child(field_box(st, 1, st.mode == OpenList::Offset)
                         .child(fw::div().flex_1().min_w(0).overflow_hidden().text_size(13).line_height(20).child(
                             fw::text(remind_before_label(whole_day, offset))))
                         .child(chevron())
                         .on_mouse_down(fw::MouseButton::Left, press(weak, true, [](Editor& e, EditorContext& cx) {
                                            e.toggle_reminder_list(OpenList::Offset, cx);
                                        })));
    }
    return fw::div()
        .border_t(1)
        .border_color(ui::token_color(theme::UiToken::line_divider))
        .pr(24)
        .pb(24)
        .pl(24)
        .text_size(13)
        .child(std::move(set_time))
        .child(std::move(remind));
}

// A cell with no rectangle yet counts as outside. The shared pointer itself must not be null.
bool inside(const std::shared_ptr<std::optional<fw::Bounds>>& cell, fw::Point p) {
    return *cell && (*cell)->contains(p);
}

// A press that reached the popover itself: the typed time counts, and an
// open list closes unless the press was on its own box.
void popover_press(Editor& e, fw::Point p, EditorContext& cx) {
    auto& st = e.reminder;
    // Left presses on either box stop at the box, so a press found inside one here comes another
    // way, such as with the right button, which the boxes do not handle.
    const bool in0 = inside(st.box_bounds[0], p);
    const bool in1 = inside(st.box_bounds[1], p);
    if (in0) {
        // Inside the time box the typed text is left uncommitted, so editing can go on; only the
        // other box's list closes.
        if (st.mode == OpenList::Offset && !in1) st.mode = OpenList::None;
    } else {
        // The typed time is committed before the list closes. A press in the remind-before box
        // also commits it, but leaves that box's own list open.
        e.commit_reminder_time(cx);
        if (st.mode == OpenList::Time || (st.mode == OpenList::Offset && !in1)) st.mode = OpenList::None;
    }
    cx.notify();
}

}  // namespace

}  // namespace velto::reminder

namespace velto::overlays {

// An estimate used to choose the side before the panel is laid out. A timed reminder that notifies
// gives 490 + 30 = 520; a whole-day one that does not gives 460. Changes to the footer's rows or
// margins should be matched here.
float reminder_popover_height(bool whole_day, bool notify) {
    return (whole_day ? 460.f : 490.f) + (notify ? 30.f : 0.f);
}

Placement reminder_popover_placement(fw::Bounds chip, float height, float window_height, float page_top,
                                     fw::Point origin) {
    const float below = window_height - chip.bottom();
    const float above = chip.top() - page_top;
    // Half of the panel's 314 width is 157, which centres the panel on the chip.
    const float left = chip.left() + chip.size.width / 2 - 157;
    // Opens upwards only if it does not fit below and there is more room above. With the chip from
    // 680 to 700, a window of 900 and the page top at 50, 520 exceeds the 200 below and 630 is
    // free above, so it flips. When neither side fits, the larger one wins, and a tie stays below.
    if (height > below && above > below) return {to_layer({left, chip.top()}, origin), fw::Corner::BottomLeft};
    return {to_layer({left, chip.bottom()}, origin), fw::Corner::TopLeft};
}

// Rows are 32 high and the list pads 8 at each end. Three rows give 96 + 16 + 2 = 114; from seven
// rows on the cap holds the result at 242. The row height and the 240 must match those in
// reminder_time_list.
float reminder_list_height(std::size_t rows) { return std::min(static_cast<float>(rows) * 32 + 16, 240.f) + 2; }

float reminder_list_top(fw::Bounds box, std::size_t rows, float window_height) {
    const float h = reminder_list_height(rows);
    const float below = box.bottom() + 4;
    // Eight rows under a box from 670 to 700 in a window of 900 would end at 704 + 242 = 946, past
    // 892, so the list starts at 670 - 4 - 242 = 424 and ends 4 above the box.
    return window_height - 8 < below + h ? box.top() - 4 - h : below;
}

// Returns the element without a listener, so the caller can add its own press handling, as
// calendar_nav_button does.
fw::Div small_icon_button(fw::ElementId id, std::string_view icon, float icon_size, fw::Hsla color) {
    return style::hover_theme_bg(fw::div()
                                     .id(std::move(id))
                                     .size(24)
                                     .flex()
                                     .items_center()
                                     .justify_center()
                                     .rounded(4)
                                     .cursor_pointer()
                                     .child(editor_ui::icon(icon, icon_size, color)));
}

fw::AnyElement floating_at(fw::Point window_point, fw::Point origin, int layer, fw::AnyElement content) {
    // The point is made relative to the layer because the outer element sits at the layer's top
    // left. Deferring the inner one draws it after the ordinary elements, ordered by `layer`, so
    // the list can lie over the popover.
    const fw::Point at = to_layer(window_point, origin);
    return fw::into_any(fw::div().absolute().top(0).left(0).child(
        fw::deferred(fw::div().absolute().left(at.x).top(at.y).child(std::move(content))).priority(layer)));
}

}  // namespace velto::overlays

namespace velto::overlays::steps {

namespace {

// The reminder the popover edits, while it is drawn at all.
std::optional<model::Reminder> edited_reminder(const Editor& ed) {
    const auto& st = ed.reminder;
    const auto* open = ed.overlay.as<popover::Reminder>();
    // The open overlay and the reminder state each name a block and an offset. If they differ, the
    // state belongs to another reminder, and nothing is drawn rather than editing the wrong one.
    if (!open || open->block != st.block || open->offset != st.offset) return std::nullopt;
    return ed.core.reminder_at(st.block, st.offset);
}

}  // namespace

// Draws the panel for the reminder under edit and places it by the chip's last laid-out bounds.
// Presses inside reach popover_press unless a control stops them; presses outside and Escape close
// it.
void reminder_popover(Editor& ed, fw::Window& window, EditorContext& cx, Out& out) {
    const auto r = edited_reminder(ed);
    if (!r) return;
    // Recorded before the check, so a chip that is not laid out yet is still in the frame's anchor
    // list and can cause another frame once its position is known.
    const ResolvedAnchor chip = record_anchor(ed, {AnchorKind::InlineObject, 0, ed.reminder.block, ed.reminder.offset});
    if (!chip.found) return;
    // Read once, so the calendar's today and the footer's listeners use the same instant.
    const std::int64_t now = cx.now_millis();
    auto weak = cx.weak_self();
    auto panel = editor_ui::raised_panel()
                     .w(314)
                     .child(reminder::calendar(ed, *r, now, window, weak))
                     .child(reminder::footer(ed, *r, now, window, cx.app(), weak));
    // Both buttons run popover_press, but only the left press is kept from the elements below.
    auto on_press = [weak](bool stop) {
        return [weak, stop](const fw::MouseDownEvent& e, fw::Window&, fw::App& app) {
            if (stop) app.stop_propagation();
            (void)weak.update(app, [&](Editor& ed, EditorContext& c) { reminder::popover_press(ed, e.position, c); });
        };
    };
    auto popover = fw::div()
                       .id("rm-popover")
                       .key_context(shortcuts::key_context::REMINDER_POPOVER)
                       .pt(5)
                       .pb(10)
                       .occlude()
                       .on_mouse_down(fw::MouseButton::Left, on_press(true))
                       .on_mouse_down(fw::MouseButton::Right, on_press(false))
                       // A press anywhere else on the page counts the typed time before the popover closes.
                       .on_mouse_down_out([weak](const fw::MouseDownEvent&, fw::Window&, fw::App& app) {
                           (void)weak.update(app, [](Editor& e, EditorContext& c) {
                               // The order matters: the typed time is committed while the reminder
                               // is still the open one, then the popover closes. The test skips a
                               // popover that something else has already closed.
                               if (!e.reminder_open()) return;
                               e.commit_reminder_time(c);
                               e.close_reminder_popover(c);
                           });
                       })
                       .on_key_down([weak](const fw::KeyDownEvent& k, fw::Window&, fw::App& app) {
                           // Other keys pass on untouched. Escape stops here and closes the
                           // popover without committing the typed time in this listener.
                           if (k.keystroke.key != "escape") return;
                           app.stop_propagation();
                           (void)weak.update(app, [](Editor& e, EditorContext& c) { e.close_reminder_popover(c); });
                       })
                       .child(std::move(panel));
    // Room above the chip is measured from the top of the page's viewport, not the window's, so
    // the popover does not count the area over the page as free.
    const float page_top = ed.page_list->viewport().top();
    const Placement p =
        reminder_popover_placement(chip.bounds, reminder_popover_height(r->is_whole_day, r->should_notify),
                                   window.viewport_size().height, page_top, *ed.layer_origin);
    out.push_back(anchored_popover(p.at.x, p.at.y, p.corner, fw::into_any(std::move(popover))));
}

// Draws the open drop-down as a separate layer beside its box, outside the popover's element. It
// needs an open list, a matching reminder and a box that has been laid out; if one is missing, no
// list is added.
void reminder_time_list(Editor& ed, fw::Window& window, EditorContext& cx, Out& out) {
    const auto& st = ed.reminder;
    if (st.mode != reminder::OpenList::Time && st.mode != reminder::OpenList::Offset) return;
    const auto r = edited_reminder(ed);
    if (!r) return;
    // The mode doubles as the index of the box, so Time must stay 0 and Offset 1, in step with the
    // indexes given to field_box. Other modes have already returned.
    const auto box = *st.box_bounds[static_cast<std::size_t>(st.mode)];
    if (!box) return;
    struct Row {
        std::string label;
        // Milliseconds in both lists: a time since local midnight, or the notification's distance
        // from the reminder's time.
        std::int64_t value;
        bool selected;
    };
    std::vector<Row> rows;
    const bool times = st.mode == reminder::OpenList::Time;
    if (times) {
        // The current time of day is passed to time_choices and compared with each choice to mark
        // the selected row. A value of 34200000 is labelled 09:30: 9 whole hours, and 570 minutes
        // modulo 60.
        const std::int64_t tod = reminder::local_time_of_day(r->expire_time);
        for (std::int64_t v : reminder::time_choices(tod))
            rows.push_back({fmt::format("{:02}:{:02}", v / 3'600'000, v / 60'000 % 60), v, v == tod});
    } else {
        const std::int64_t offset = reminder::clamp_instant(r->notify_time) - reminder::clamp_instant(r->expire_time);
        for (auto& c : reminder::remind_before_options(r->is_whole_day, offset))
            rows.push_back({std::move(c.label), c.offset, c.offset == offset});
    }
    auto weak = cx.weak_self();
    auto list = fw::div()
                    .id(fw::ElementId("rm-list", static_cast<std::size_t>(st.mode)))
                    .flex()
                    .flex_col()
                    .max_h(240)
                    .pt(8)
                    .pb(8)
                    .overflow_y_scroll();
    // Only the time list shares its scroll handle, since its offset decides which rows are built.
    // The offset is negated because it falls below zero as the list scrolls down.
    if (times) std::move(list).track_scroll(st.time_list_scroll);
    // The time list builds only the rows in view (and two either side);
    // spacers keep its height, so the scroll range stays that of every row.
    const auto [first, last] = times ? reminder::rows_in_view(rows.size(), -st.time_list_scroll->offset().y)
                                     : std::pair<std::size_t, std::size_t>{0, rows.size()};
    // Stands in for the rows above the view. With 48 rows and 10 to 19 built, the spacers are 320
    // and 896 high; with 320 of rows that makes 1536, the same as 48 rows of 32. Changing the row
    // height means changing both spacers.
    if (first > 0) list.child(fw::div().flex_none().h(static_cast<float>(first) * 32));
    for (std::size_t i = first; i < last; ++i) {
        auto row = fw::div()
                       .id(fw::ElementId("rm-opt", static_cast<std::int64_t>(i)))
                       .h(32)
                       .m_x(5)
                       .p_x(8)
                       .flex_none()
                       .flex()
                       .flex_row()
                       .items_center()
                       .rounded(4)
                       .text_size(13)
                       .line_height(20)
                       .cursor_pointer()
                       .child(fw::text(std::move(rows[i].label)));
        if (rows[i].selected)
            std::move(row)
                .bg(ui::token_color(theme::UiToken::fill_turninto_active))
                .text_color(ui::token_color(theme::UiToken::primary));
        else std::move(row).hover(ui::background_refinement(ui::token_color(theme::UiToken::fill_hover)));
        // Copied out because `rows` is gone by the time the listener runs.
        const std::int64_t value = rows[i].value;
        list.child(std::move(row).on_mouse_down(
            fw::MouseButton::Left, overlays::press(weak, true, [times, value](Editor& e, EditorContext& c) {
                // The list closes first, then the choice is written, and focus goes back to the
                // editor last, so the time field does not keep it after a pick.
                if (e.reminder_open()) e.reminder.mode = reminder::OpenList::None;
                if (times) e.set_reminder_time(value, c);
                else e.set_reminder_offset(value, c);
                e.focus_self(c);
            })));
    }
    if (last < rows.size()) list.child(fw::div().flex_none().h(static_cast<float>(rows.size() - last) * 32));
    // Presses on the panel that no row handles, such as on its padding, are swallowed rather than
    // reaching what lies below. The width follows the box but is at least 166.
    auto panel = editor_ui::swallow_presses(
        editor_ui::popover_panel().w(std::max(box->size.width, 166.f)).child(std::move(list)));
    // Uses the full row count, not the rows built, so the list does not jump or change sides while
    // scrolling.
    const fw::Point at{box->left(), reminder_list_top(*box, rows.size(), window.viewport_size().height)};
    out.push_back(floating_at(at, *ed.layer_origin, REMINDER_LIST_LAYER, fw::into_any(std::move(panel))));
}

}  // namespace velto::overlays::steps
