// The countdown settings dialog as drawn over the window, and the three
// pickers that hang below its controls: the value list of a duration field,
// the month calendar and the hour and minute wheels.

#include <fmt/format.h>

#include <algorithm>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "core/time/time.hpp"
#include "src/editor/countdown.hpp"
#include "src/editor/view.hpp"
#include "src/editor/overlays/editor_ui.hpp"
#include "src/editor/overlays/inline_objects.hpp"
#include "src/editor/overlays/overlays.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/transfer/transfer.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"

namespace velto::countdown {

namespace {

using editor::Editor;
using editor::EditorContext;

// Stays the same in both appearances, so text and icons on a primary fill remain white in dark
// mode; only white_surface swaps it for DARK_SURFACE.
constexpr fw::Hsla WHITE{0, 0, 1, 1};
constexpr fw::Hsla DARK_SURFACE{0.6667f, 0.0222f, 0.1765f, 1};
fw::Hsla surface() { return theme::dark_appearance() ? DARK_SURFACE : ui::token_color(theme::UiToken::bg_body); }
// Differs from surface() in light appearance alone, where it gives pure white instead of the
// theme's body colour. In dark appearance both return DARK_SURFACE.
fw::Hsla white_surface() { return theme::dark_appearance() ? DARK_SURFACE : WHITE; }
fw::StyleFn hover_border() { return ui::border_color_refinement(ui::black_alpha(0.16f)); }

using Press = std::function<void(Editor&, EditorContext&)>;
using overlays::press;

// Turns an editor action into a click listener. It holds the editor weakly, so a listener kept by
// the element tree does not keep the editor alive, and the result of the update is dropped, so a
// failed one passes silently.
fw::Listener<fw::ClickEvent> click(fw::WeakEntity<Editor> weak, Press fn) {
    return [weak = std::move(weak), fn = std::move(fn)](const fw::ClickEvent&, fw::Window&, fw::App& app) {
        (void)weak.update(app, [&](Editor& e, EditorContext& cx) { fn(e, cx); });
    };
}
// Builds a callback that stores an element's latest bounds under a name, overwriting the earlier
// ones. render_pickers looks up the same names to place a popover, so a renamed id must change in
// both places. The map is shared because the callback runs after the render call that made it has
// returned.
std::function<void(fw::Bounds, fw::Window&, fw::App&)> record(std::shared_ptr<BoundsMap> map, std::string name) {
    return [map = std::move(map), name = std::move(name)](fw::Bounds b, fw::Window&, fw::App&) { (*map)[name] = b; };
}

fw::Div option_card(std::string_view id, bool selected) {
    auto card = fw::div()
                    .id(std::string(id))
                    .p(16)
                    .border(1)
                    .rounded(10)
                    .border_color(ui::token_color(selected ? theme::UiToken::primary : theme::UiToken::line_border));
    // The setters change card in place and their result is dropped, so card is still complete when
    // it is returned, despite the std::move. The rest of the file relies on this too.
    if (!selected) std::move(card).cursor(fw::CursorStyle::PointingHand).hover(hover_border());
    return card;
}

fw::Div radio_label(bool selected, std::string_view text) {
    return fw::div()
        .flex()
        .flex_row()
        .items_center()
        .child(transfer::radio_dot(selected))
        .child(fw::div().ml(8).line_height(22).child(fw::text(std::string(i18n::tr(text)))));
}

// The id serves twice: as the element id and as the key its bounds are stored under.
fw::Div value_chip(bool enabled, const std::shared_ptr<BoundsMap>& bounds, std::string_view id, std::string text,
                   bool active) {
    auto chip = fw::div()
                    .id(std::string(id))
                    .relative()
                    .h(20)
                    .line_height(20)
                    .rounded(3)
                    .on_bounds(record(bounds, std::string(id)));
    if (!enabled) std::move(chip).bg(ui::rgb_color(0xF1F2F3));
    // active counts only together with enabled: in duration mode both chips are grey, whatever
    // picker is open.
    if (enabled && active) std::move(chip).bg(ui::token_color(theme::UiToken::fill_turninto_active));
    if (enabled)
        std::move(chip).hover(ui::background_refinement(ui::token_color(theme::UiToken::fill_turninto_active)));
    return std::move(chip).child(fw::text(std::move(text)));
}

// Gives only the look of a button; the caller adds the click handler. The text is a lookup key for
// i18n::tr, not the final label.
fw::Div dialog_button(std::string_view id, std::string_view text, bool primary) {
    const bool dark = theme::dark_appearance();
    auto b = fw::div()
                 .id(std::string(id))
                 .ml(8)
                 .h(30)
                 .p_x(14)
                 .flex()
                 .items_center()
                 .rounded(9)
                 .border(1)
                 .cursor(fw::CursorStyle::PointingHand)
                 .line_height(20)
                 .shadow({{fw::Hsla{0, 0, 0, dark ? 0.15f : 0.05f}, {0, 1}, 1.5f, 0}});
    if (primary) {
        // The border takes the same colour as the fill in the normal, hovered and pressed states;
        // changing one without the other would show a rim.
        std::move(b)
            .bg(ui::token_color(theme::UiToken::primary))
            .border_color(ui::token_color(theme::UiToken::primary))
            .text_color(WHITE)
            .font_weight(600)
            .hover([](fw::StyleRefinement r) {
                return std::move(r).bg(ui::rgb_color(0x2F74E0)).border_color(ui::rgb_color(0x2F74E0));
            })
            .active([](fw::StyleRefinement r) {
                return std::move(r).bg(ui::rgb_color(0x2660C0)).border_color(ui::rgb_color(0x2660C0));
            });
    } else {
        std::move(b)
            .bg(white_surface())
            .border_color(ui::token_color(theme::UiToken::button_border))
            .hover(ui::background_refinement(ui::rgb_color(0xF7F7F7)))
            .active(ui::background_refinement(ui::rgb_color(0xF1F2F3)));
    }
    return std::move(b).child(fw::text(std::string(i18n::tr(text))));
}

// One duration field with its unit label. The index must be valid for both FIELDS and st.fields,
// as it is used on each unchecked; render_dialog passes 0 to 3.
fw::Div field_group(const CountdownState& st, std::size_t i, fw::WeakEntity<Editor> weak) {
    const auto& spec = FIELDS[i];
    const bool date_mode = st.mode == 1;
    auto box = fw::div()
                   .id(std::string(spec.id))
                   .relative()
                   .w(50)
                   .h(30)
                   .pl(12)
                   .flex()
                   .items_center()
                   .overflow_hidden()
                   .border(1)
                   .rounded(8)
                   .cursor(fw::CursorStyle::PointingHand)
                   .on_bounds(record(st.field_bounds, std::string(spec.id)))
                   .child(fw::div().w_full().child(fw::AnyView(st.fields[i])));
    if (date_mode) {
        // In date mode the field is greyed and a transparent layer, added after the input and
        // stretched over the whole box, takes the press. A press on a greyed field therefore
        // switches to duration mode rather than landing in the text input.
        std::move(box)
            .bg(ui::rgb_color(0xF1F2F3))
            .border_color(ui::token_color(theme::UiToken::line_border))
            .child(fw::div().absolute().inset(0).on_mouse_down(
                fw::MouseButton::Left,
                press(weak, true, [](Editor& e, EditorContext& cx) { e.set_countdown_mode(0, cx); })));
    } else {
        // Both tests are needed: Escape and the panel's capture handler reset only dialog, so
        // picker_field still holds the last index after its list has closed.
        const bool open = st.dialog == PICKER_LIST && st.picker_field == i;
        std::move(box).bg(surface()).border_color(
            ui::token_color(open ? theme::UiToken::primary : theme::UiToken::line_border));
        if (!open) std::move(box).hover(hover_border());
        // When this runs, the capture handler on the dialog panel has already set dialog back to
        // DIALOG_OPEN, so open_countdown_picker starts from a state with no picker open, even if
        // this field's own list was showing.
        std::move(box).on_mouse_down(fw::MouseButton::Left, press(weak, false, [i](Editor& e, EditorContext& cx) {
                                         e.open_countdown_picker(PICKER_LIST, i, cx);
                                     }));
    }
    auto group = fw::div()
                     .flex()
                     .flex_row()
                     .items_center()
                     .child(std::move(box))
                     .child(fw::div().ml(8).line_height(22).child(fw::text(std::string(i18n::tr(spec.unit)))));
    if (i > 0) std::move(group).ml(16);
    return group;
}

// The box with the chosen date and time. Numbers are padded with zeros: year 2025, month 3, day 7,
// hour 9 and minute 5 read as "2025-03-07" and "09:05".
fw::Div date_row(const CountdownState& st, fw::WeakEntity<Editor> weak) {
    const bool date_mode = st.mode == 1;
    const std::string date = fmt::format("{:04}-{:02}-{:02}", st.year, st.month, st.day);
    const std::string clock = fmt::format("{:02}:{:02}", st.hour, st.minute);
    auto date_chip = value_chip(date_mode, st.field_bounds, "cd-date", date, st.dialog == PICKER_CALENDAR);
    auto time_chip = value_chip(date_mode, st.field_bounds, "cd-time", clock, st.dialog == PICKER_WHEELS);
    // The chips answer presses only in date mode. The box around them opens the calendar, so the
    // time chip needs a handler of its own to reach the wheels.
    if (date_mode) {
        std::move(date_chip).on_mouse_down(fw::MouseButton::Left, press(weak, true, [](Editor& e, EditorContext& cx) {
                                               e.open_countdown_picker(PICKER_CALENDAR, 0, cx);
                                           }));
        std::move(time_chip).on_mouse_down(fw::MouseButton::Left, press(weak, true, [](Editor& e, EditorContext& cx) {
                                               e.open_countdown_picker(PICKER_WHEELS, 0, cx);
                                           }));
    }
    auto stamp = fw::div()
                     .id("cd-stamp")
                     .relative()
                     .w(278)
                     .h(30)
                     .p_x(12)
                     .flex()
                     .items_center()
                     .border(1)
                     .rounded(8)
                     .cursor(fw::CursorStyle::PointingHand)
                     .on_bounds(record(st.field_bounds, "cd-stamp"));
    if (date_mode) {
        // A dialog value of 0 or more means that some picker is open, and a negative one that none
        // is. The border is thus highlighted for the calendar and the wheels alike, and the hover
        // effect is left off meanwhile.
        std::move(stamp)
            .bg(surface())
            .border_color(ui::token_color(st.dialog >= 0 ? theme::UiToken::primary : theme::UiToken::line_border))
            .on_mouse_down(fw::MouseButton::Left, press(weak, false, [](Editor& e, EditorContext& cx) {
                               e.open_countdown_picker(PICKER_CALENDAR, 0, cx);
                           }));
        if (st.dialog < 0) std::move(stamp).hover(hover_border());
    } else {
        // No handler is added here: in duration mode a press on the box goes on to the option card
        // around it, whose handler switches to date mode.
        std::move(stamp)
            .bg(ui::rgb_color(0xF1F2F3))
            .border_color(ui::token_color(theme::UiToken::line_border))
            .text_color(ui::rgb_color(0x9C9FA0));
    }
    // The chip area grows from a basis of zero to fill the free width, which pushes the calendar
    // icon to the right end of the box.
    return fw::div().mt(12).flex().flex_row().child(
        std::move(stamp)
            .child(fw::div()
                       .flex_grow()
                       .flex_shrink()
                       .flex_basis(fw::px(0))
                       .flex()
                       .items_center()
                       .child(std::move(date_chip))
                       .child(fw::div().w(10))
                       .child(std::move(time_chip)))
            .child(fw::div().ml(10).child(editor_ui::icon("calendar", 16, ui::rgb_color(0x9C9FA0)))));
}

// Bottom row of the dialog: the reminder checkbox on the left, cancel and confirm on the right.
// The checkbox only flips a flag in the dialog state.
fw::Div footer(const CountdownState& st, fw::WeakEntity<Editor> weak) {
    auto check = fw::div().w(16).h(16).flex_none().flex().items_center().justify_center().rounded(4);
    if (st.notify)
        std::move(check).bg(ui::token_color(theme::UiToken::primary)).child(editor_ui::icon("check", 12, WHITE));
    else std::move(check).border(1).border_color(ui::token_color(theme::UiToken::todo_box)).bg(white_surface());
    auto notify =
        fw::div()
            .id("cd-notify")
            .flex()
            .items_center()
            .cursor(fw::CursorStyle::PointingHand)
            .on_mouse_down(fw::MouseButton::Left, press(weak, false,
                                                        [](Editor& e, EditorContext& cx) {
                                                            // The flag changes only while the dialog is open,
                                                            // whereas the redraw is requested in either case.
                                                            if (e.countdown.open())
                                                                e.countdown.notify = !e.countdown.notify;
                                                            cx.notify();
                                                        }))
            .child(std::move(check))
            .child(fw::div().ml(8).line_height(22).child(fw::text(std::string(i18n::tr("倒计时结束时显示气泡提醒")))));
    // These two act on a completed click, not on the press. The press comes first and passes the
    // panel's capture handler, so read_countdown_fields has been called by the time
    // countdown_confirm runs.
    auto buttons =
        fw::div()
            .flex()
            .flex_row()
            .child(dialog_button("cd-cancel", "取消", false)
                       .on_click(click(weak, [](Editor& e, EditorContext& cx) { e.close_countdown_dialog(cx); })))
            .child(dialog_button("cd-ok", "确定", true).on_click(click(weak, [](Editor& e, EditorContext& cx) {
                e.countdown_confirm(cx);
            })));
    return fw::div()
        .mt(24)
        .flex()
        .flex_row()
        .items_center()
        .justify_between()
        .child(std::move(notify))
        .child(std::move(buttons));
}

// One row of a picker list: a value in the list's form, highlighted when chosen.
fw::Div list_row(std::int64_t v, std::string label, bool chosen) {
    // flex_none keeps a row at its full height of 32. Without it the rows could shrink to fit the
    // list's fixed height instead of overflowing and scrolling.
    auto row = fw::div()
                   .id(fw::ElementId("cd-item", v))
                   .flex_none()
                   .m_x(5)
                   .h(32)
                   .p_x(8)
                   .rounded(4)
                   .flex()
                   .items_center()
                   .text_size(13)
                   .line_height(20)
                   .cursor(fw::CursorStyle::PointingHand)
                   .child(fw::text(std::move(label)));
    // The chosen row keeps its highlight under the pointer, as only the other rows get a hover
    // fill.
    if (chosen)
        return std::move(row)
            .text_color(ui::token_color(theme::UiToken::primary))
            .bg(ui::token_color(theme::UiToken::fill_turninto_active));
    return std::move(row)
        .text_color(ui::token_color(theme::UiToken::text))
        .hover(ui::background_refinement(ui::token_color(theme::UiToken::fill_hover)));
}

// Builds a scrolling list of the values 0 to rows - 1. Column 0 is the value list of a duration
// field, 1 the hours and 2 the minutes. Padded labels have two digits, so 7 shows as "07" on a
// wheel but as "7" in a field's list. An empty chosen value highlights no row.
fw::Div picker_list(std::int64_t column, std::uint64_t rows, std::optional<std::uint64_t> chosen, bool padded,
                    std::shared_ptr<fw::ScrollHandle> scroll, fw::WeakEntity<Editor> weak) {
    // The height is fixed while the content is not: 60 minutes need 60 * 32 + 16 = 1936, so the
    // list scrolls inside its 240. The handle comes from the editor's state, so the scroll
    // position does not start afresh with each render.
    auto list = fw::div()
                    .id(fw::ElementId("cd-list", column))
                    .flex()
                    .flex_col()
                    .h(240)
                    .pt(8)
                    .pb(8)
                    .overflow_y_scroll()
                    .track_scroll(std::move(scroll));
    for (std::uint64_t v = 0; v < rows; ++v) {
        // Comparing the optional directly with v is false when it is empty, so that case needs no
        // separate test.
        auto row =
            list_row(static_cast<std::int64_t>(v), padded ? fmt::format("{:02}", v) : std::to_string(v), chosen == v);
        std::move(list).child(std::move(row).on_mouse_down(fw::MouseButton::Left,
                                                           press(weak, true, [column, v](Editor& e, EditorContext& cx) {
                                                               // The column decides the handler. Column 0 passes
                                                               // just the value, while the wheels share one handler
                                                               // and must say which of them was pressed.
                                                               if (column == 0)
                                                                   overlays::countdown_item_click(e, v, cx);
                                                               else overlays::countdown_wheel_click(e, column, v, cx);
                                                           })));
    }
    return list;
}

// Draws the month in shown_year and shown_month, which need not be the month of the chosen date.
// The time now is in milliseconds and serves only to mark today.
fw::AnyElement calendar(const Editor& ed, std::int64_t now, fw::WeakEntity<Editor> weak) {
    const auto& st = ed.countdown;
    const bool english = i18n::english();
    // For March 2025 the title is "2025-03" in English and "2025年 3月" otherwise.
    const std::string title = english ? fmt::format("{}-{:02}", st.shown_year, st.shown_month)
                                      : fmt::format("{}年 {}月", st.shown_year, st.shown_month);
    // Makes one arrow button; step is -1 for the previous month and 1 for the next. It is captured
    // by value because the handler runs long after this lambda's arguments are gone.
    auto nav = [&](std::string_view name, std::string_view icon, std::int64_t step) {
        return overlays::small_icon_button(std::string(name), icon, 16, ui::token_color(theme::UiToken::text_caption))
            .on_mouse_down(fw::MouseButton::Left, press(weak, true, [step](Editor& e, EditorContext& cx) {
                               if (!e.countdown.open()) return;
                               // Year and month are stepped together and both written back, since
                               // going back from month 1 also changes the year.
                               const auto [y, m] = time::step_month(
                                   e.countdown.shown_year, static_cast<std::uint32_t>(e.countdown.shown_month), step);
                               // Only the displayed month moves. The chosen year, month and day
                               // stay as they are, so paging through the calendar never alters the
                               // countdown.
                               e.countdown.shown_year = y;
                               e.countdown.shown_month = m;
                               cx.notify();
                           }));
    };
    auto header = fw::div()
                      .pt(15)
                      .pr(15)
                      .pb(10)
                      .pl(23)
                      .flex()
                      .items_center()
                      .justify_between()
                      .child(fw::div().text_size(13).line_height(22).font_weight(600).child(fw::text(title)))
                      .child(fw::div()
                                 .flex()
                                 .flex_row()
                                 .gap(4)
                                 .child(nav("cd-prev", "chevron-left", -1))
                                 .child(nav("cd-next", "chevron-right", 1)));
    auto weekdays = fw::div().mb(4).flex().flex_row().justify_between();
    // Weeks begin on Monday here. The grid below must start its weeks on the same day, or the
    // numbers would stand under the wrong headings.
    for (std::string_view d : {"一", "二", "三", "四", "五", "六", "日"})
        std::move(weekdays).child(fw::div()
                                      .w(32)
                                      .h(32)
                                      .flex()
                                      .items_center()
                                      .justify_center()
                                      .text_size(12)
                                      .text_color(ui::token_color(theme::UiToken::text_placeholder))
                                      .child(fw::text(std::string(i18n::tr(d)))));
    // local_datetime is given seconds, hence the division: 1700000000000 becomes 1700000000. Using
    // local time makes the mark for today move at the user's own midnight.
    const auto today = time::local_datetime(now / 1000);
    // Today, the chosen date and the cells are all turned into day numbers, so that one integer
    // comparison is enough even where the cells belong to different months.
    const std::int64_t today_n = time::days_from_civil(today.year, today.month, today.day);
    const std::int64_t chosen_n =
        time::days_from_civil(st.year, static_cast<std::uint32_t>(st.month), static_cast<std::uint32_t>(st.day));
    // The loops read 42 cells, row by row: row 2, column 3 is cell 17. There are six rows whatever
    // the month, so the grid is always 6 * 32 + 5 * 4 = 212 high, and render_pickers can work with
    // one fixed calendar size.
    const auto cells = time::month_grid(st.shown_year, static_cast<std::uint32_t>(st.shown_month), 0);
    auto grid = fw::div().flex().flex_col().gap(4);
    for (std::size_t r = 0; r < 6; ++r) {
        // Week rows and headings share the cell width of 32 and the same justify_between, which
        // keeps the columns aligned.
        auto row = fw::div().flex().flex_row().justify_between();
        for (std::size_t c = 0; c < 7; ++c) {
            const std::int64_t n = cells[r * 7 + c];
            const auto date = time::civil_from_days(n);
            auto cell = fw::div()
                            .id(fw::ElementId("cd-day", n))
                            .w(32)
                            .h(32)
                            .flex()
                            .items_center()
                            .justify_center()
                            .rounded(8)
                            .text_size(13)
                            .cursor(fw::CursorStyle::PointingHand)
                            .child(fw::text(std::to_string(date.day)));
            // The order of the tests sets the priority: the chosen day first, then today, then
            // days of the shown month, then days of its neighbours. Today is therefore marked even
            // when it appears as a neighbouring month's day, and if it is also the chosen day it
            // looks chosen.
            if (n == chosen_n) {
                std::move(cell).bg(ui::token_color(theme::UiToken::primary)).text_color(WHITE).font_weight(600);
            } else {
                if (n == today_n) std::move(cell).text_color(ui::token_color(theme::UiToken::primary)).font_weight(600);
                else if (static_cast<std::int64_t>(date.month) == st.shown_month)
                    std::move(cell).text_color(ui::token_color(theme::UiToken::text));
                else std::move(cell).text_color(ui::token_color(theme::UiToken::text_placeholder));
                std::move(cell).hover(ui::background_refinement(ui::token_color(theme::UiToken::fill_hover)));
            }
            // Days of the neighbouring months can be pressed as well. The handler gets the day
            // number, which identifies the date without regard to the month shown.
            std::move(row).child(std::move(cell).on_mouse_down(
                fw::MouseButton::Left,
                press(weak, true, [n](Editor& e, EditorContext& cx) { overlays::countdown_day_click(e, n, cx); })));
        }
        std::move(grid).child(std::move(row));
    }
    return fw::into_any(editor_ui::popover_panel()
                            .w(278)
                            .child(std::move(header))
                            .child(fw::div().pl(15).pr(15).pb(16).child(std::move(weekdays)).child(std::move(grid))));
}

}  // namespace

// Draws the dimming mask with the dialog panel centred in it. Open pickers are not part of this
// element; render_pickers returns them separately for a layer of their own.
fw::AnyElement render_dialog(const Editor& ed, fw::Size window, fw::WeakEntity<Editor> weak) {
    const auto& st = ed.countdown;
    // Two cards, mode 0 for a duration and mode 1 for a date, above the footer. The selected card
    // keeps its press handler too, so a press there sets the mode it already has.
    auto body =
        fw::div()
            .pl(24)
            .pr(24)
            .pb(24)
            .child(option_card("cd-opt-dur", st.mode == 0)
                       .on_mouse_down(
                           fw::MouseButton::Left,
                           press(weak, false, [](Editor& e, EditorContext& cx) { e.set_countdown_mode(0, cx); }))
                       .child(radio_label(st.mode == 0, "输入倒计时时长"))
                       .child(fw::div()
                                  .mt(12)
                                  .flex()
                                  .flex_row()
                                  .child(field_group(st, 0, weak))
                                  .child(field_group(st, 1, weak))
                                  .child(field_group(st, 2, weak))
                                  .child(field_group(st, 3, weak))))
            .child(option_card("cd-opt-date", st.mode == 1)
                       .mt(16)
                       .on_mouse_down(
                           fw::MouseButton::Left,
                           press(weak, false, [](Editor& e, EditorContext& cx) { e.set_countdown_mode(1, cx); }))
                       .child(radio_label(st.mode == 1, "选择具体日期"))
                       .child(date_row(st, weak)))
            .child(footer(st, weak));
    // Placed against the panel, which is relative. It takes up 20 + 28 = 48 from the right edge,
    // and the title's right padding of 56 keeps the text clear of it.
    auto close = fw::div()
                     .id("cd-close")
                     .absolute()
                     .top(22)
                     .right(20)
                     .w(28)
                     .h(28)
                     .flex()
                     .items_center()
                     .justify_center()
                     .rounded(8)
                     .cursor(fw::CursorStyle::PointingHand)
                     .hover(ui::background_refinement(ui::token_color(theme::UiToken::fill_hover_strong)))
                     .active(ui::background_refinement(ui::token_color(theme::UiToken::fill_pressed)))
                     .child(editor_ui::icon("x", 18, ui::token_color(theme::UiToken::text_caption)))
                     .on_click(click(weak, [](Editor& e, EditorContext& cx) { e.close_countdown_dialog(cx); }));
    // Runs in the capture phase, before the handlers of the controls inside the panel. Each press
    // first reads the typed fields and closes any open picker; the pressed control may then open
    // its own. In the later phase the reset would undo what the control had just opened.
    auto first_phase = [weak](const fw::MouseDownEvent&, fw::Window&, fw::App& app) {
        (void)weak.update(app, [](Editor& e, EditorContext& cx) {
            e.read_countdown_fields(cx);
            if (e.countdown.open()) e.countdown.dialog = DIALOG_OPEN;
            cx.notify();
        });
    };
    // A left press that gets this far is stopped here, because the mask behind closes the dialog
    // on a left press. Right presses need no such stop, as the mask has no handler for them.
    auto panel = fw::div()
                     .id("cd-dialog")
                     .relative()
                     .w(600)
                     .rounded(16)
                     .bg(surface())
                     .shadow(ui::fw_shadows(theme::shadow_xl()))
                     .text_size(13)
                     .text_color(ui::token_color(theme::UiToken::text))
                     .capture_mouse_down(fw::MouseButton::Left, first_phase)
                     .capture_mouse_down(fw::MouseButton::Right, first_phase)
                     .on_mouse_down(fw::MouseButton::Left, [](const fw::MouseDownEvent&, fw::Window&,
                                                              fw::App& app) { app.stop_propagation(); })
                     .child(fw::div().pt(24).pr(56).pb(24).pl(24).text_size(15).line_height(24).font_weight(600).child(
                         fw::text(std::string(i18n::tr("倒计时设置")))))
                     .child(std::move(body))
                     .child(std::move(close));
    // Fills the window and occludes what is below, so the page gets no mouse input while the
    // dialog is up. It tracks dialog_focus, which is how key presses reach the Escape handler. A
    // left press outside the panel closes the dialog.
    auto mask =
        fw::div()
            .id("cd-mask")
            .key_context(shortcuts::key_context::COUNTDOWN_DIALOG)
            .track_focus(st.dialog_focus)
            .w(window.width)
            .h(window.height)
            .flex()
            .items_center()
            .justify_center()
            .bg(fw::Hsla{0, 0, 0, 0.55f})
            .font_family(".SystemUIFont")
            .occlude()
            .on_key_down([weak](const fw::KeyDownEvent& k, fw::Window&, fw::App& app) {
                // Other keys are left to travel on, so typing and shortcuts are not swallowed
                // here.
                if (k.keystroke.key != "escape") return;
                app.stop_propagation();
                (void)weak.update(app, [](Editor& e, EditorContext& cx) {
                    // Escape works in two steps: with a picker open it closes just the picker, and
                    // only without one does it close the dialog.
                    if (e.countdown.dialog >= 0) {
                        e.countdown.dialog = DIALOG_OPEN;
                        cx.notify();
                    } else {
                        e.close_countdown_dialog(cx);
                    }
                });
            })
            .on_mouse_down(fw::MouseButton::Left,
                           press(weak, false, [](Editor& e, EditorContext& cx) { e.close_countdown_dialog(cx); }))
            .child(std::move(panel));
    // layer_origin is dereferenced unchecked, here and in render_pickers, so it must be set before
    // either is called.
    return overlays::floating_at({0, 0}, *ed.layer_origin, overlays::COUNTDOWN_DIALOG_LAYER,
                                 fw::into_any(std::move(mask)));
}

// Returns the open picker placed at its control, or nothing when no picker is open or the control
// has no recorded bounds. It needs the app to read the current field text and the time.
std::optional<fw::AnyElement> render_pickers(const Editor& ed, fw::Size window, fw::App& app,
                                             fw::WeakEntity<Editor> weak) {
    const auto& st = ed.countdown;
    if (st.dialog < 0) return std::nullopt;
    // These names must match the ids passed to record(). The calendar hangs from the whole date
    // box, the wheels from the time chip. An index beyond the last field is clamped to 3, here and
    // in the reads below.
    const std::string_view anchor = st.dialog == PICKER_LIST ? FIELDS[std::min<std::uint64_t>(st.picker_field, 3)].id
                                    : st.dialog == PICKER_CALENDAR ? std::string_view("cd-stamp")
                                                                   : std::string_view("cd-time");
    const auto found = st.field_bounds->find(anchor);
    // Bounds exist only after the control has been laid out once; until then the picker is left
    // out rather than drawn in a wrong place.
    if (found == st.field_bounds->end()) return std::nullopt;
    const fw::Bounds b = found->second;
    // Fixed sizes, used for placing before the content is laid out. The widths repeat those set on
    // the panels below, so change them together or the popover may cross the window edge.
    const fw::Size size = st.dialog == PICKER_LIST       ? fw::Size{64, 240}
                          : st.dialog == PICKER_CALENDAR ? fw::Size{278, 316}
                                                         : fw::Size{115, 242};
    const fw::Point at = picker_origin(b, size, window);
    fw::AnyElement content;
    if (st.dialog == PICKER_LIST) {
        const auto& spec = FIELDS[std::min<std::uint64_t>(st.picker_field, 3)];
        // The value comes from the field's present text, so the highlight follows what is typed.
        // Text that read_field gives no value for highlights nothing, and neither does a number
        // past the last row.
        const auto value = read_field(st.fields[std::min<std::uint64_t>(st.picker_field, 3)].read(app).text);
        content = fw::into_any(editor_ui::popover_panel().w(64).child(
            picker_list(0, spec.rows, value ? std::optional<std::uint64_t>(*value) : std::nullopt, false,
                        st.field_list_scroll, weak)));
    } else if (st.dialog == PICKER_CALENDAR) {
        content = calendar(ed, app.now_millis(), weak);
    } else {
        // Wraps a padded list as one wheel. The column, 1 or 2, is what the click handler later
        // uses to tell hours from minutes. Two wheels of 56 and the divider of 1 make 113, which
        // fits in the panel's 115.
        auto wheel = [&](std::int64_t column, std::uint64_t rows, std::int32_t chosen,
                         std::shared_ptr<fw::ScrollHandle> scroll) {
            return fw::div().w(56).flex_none().flex().flex_col().child(
                picker_list(column, rows, static_cast<std::uint64_t>(chosen), true, std::move(scroll), weak));
        };
        // Sized as placed: an absolutely placed popover of no width would squeeze the wheels to nothing.
        content = fw::into_any(editor_ui::popover_panel()
                                   .w(115)
                                   .flex()
                                   .flex_row()
                                   .overflow_hidden()
                                   .child(wheel(1, 24, st.hour, st.hour_scroll))
                                   .child(fw::div().w(1).h(240).bg(ui::token_color(theme::UiToken::line_divider)))
                                   .child(wheel(2, 60, st.minute, st.minute_scroll)));
    }
    // occlude keeps presses on the picker from also reaching the dialog under it, where they would
    // close the picker or hit a control.
    return overlays::floating_at(at, *ed.layer_origin, overlays::COUNTDOWN_PICKER_LAYER,
                                 fw::into_any(fw::div().occlude().child(std::move(content))));
}

// Places a popover 4 below its anchor with left edges aligned, moving it left or above when it
// would come closer than 8 to the window's right or bottom edge.
fw::Point picker_origin(fw::Bounds anchor, fw::Size popover, fw::Size window) {
    // With a window 1000 wide, a popover of 278 and an anchor at 800, the limit is 1000 - 278 - 8
    // = 714, so left is 714. The max is applied last, so in a very narrow window the left margin
    // of 8 wins over the right one.
    const float left = std::max(std::min(anchor.origin.x, window.width - popover.width - 8), 8.f);
    float top = anchor.origin.y + anchor.size.height + 4;
    // Example: an anchor at y 500 with height 30 gives top 534. A popover of 316 would end at 850,
    // beyond 792 in a window 800 high, so it goes above the anchor, at 500 - 4 - 316 = 180.
    if (top + popover.height > window.height - 8) top = anchor.origin.y - 4 - popover.height;
    return {left, top};
}

}  // namespace velto::countdown
