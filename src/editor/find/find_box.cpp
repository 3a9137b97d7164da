// The "find-box" panel in the top-right corner of the editor: two tabs, the
// query with its counter, in the replace tab the replacement, and the buttons.

#include "src/editor/find/find_box.hpp"

#include <fmt/format.h>

#include "core/i18n/i18n.hpp"
#include "src/editor/overlays/editor_ui.hpp"

namespace velto::find {

namespace {

using editor::Editor;
using editor::EditorContext;

// The accent shared by the selected tab, the border of the focused input and the enabled primary
// button.
constexpr std::uint32_t PRIMARY = 0x1456F0;

// Turns an action on the editor into a mouse listener. `fn` is copied into a non-mutable lambda,
// so it must be copyable and callable as const.
template <class Fn>
auto on_click(EditorContext& cx, Fn fn) {
    return cx.listener([fn](Editor& ed, const fw::MouseDownEvent&, fw::Window&, EditorContext& ecx) {
        // Stopped before the action runs, so the same press does not go on to the elements behind
        // the button.
        ecx.app().stop_propagation();
        fn(ed, ecx);
    });
}

// Makes an owned string of the translation, which the elements can keep after `text` is gone.
std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

fw::Div label(std::string_view text) {
    return fw::div().text_size(13).line_height(20).text_color(ui::rgb_color(0x1F2329)).child(tr(text));
}

}  // namespace

// `current` counts from zero and the display from one: index 2 of 12 matches reads "3 / 12". With
// matches but no current one it still reads "0 / 0", so the total appears only once a match is
// current.
std::string counter_text(const editor::FindState& state) {
    if (!state.has_current() || state.matches.empty()) return "0 / 0";
    return fmt::format("{} / {}", state.current + 1, state.matches.size());
}

// `selected` is whether this tab is showing now, `replace_tab` which tab a press asks for. The two
// are independent: the find tab passes false for the second even while it is selected.
fw::AnyElement tab_button(std::string_view id, std::string_view text, bool selected, bool replace_tab,
                          EditorContext& cx) {
    auto tab = fw::div()
                   .id(fw::ElementId(std::string(id)))
                   .relative()
                   .h_full()
                   .flex()
                   .flex_row()
                   .items_center()
                   .cursor_pointer()
                   .text_size(15)
                   .child(tr(text))
                   .on_mouse_down(fw::MouseButton::Left, on_click(cx, [replace_tab](Editor& ed, EditorContext& ecx) {
                                      // A press on the selected tab also gets here; the button
                                      // does not filter it out.
                                      ed.select_find_tab(replace_tab, ecx);
                                  }));
    if (selected) {
        std::move(tab).text_color(ui::rgb_color(PRIMARY)).font_weight(600);
        // The underline is absolute against the tab, which is relative and as high as the header,
        // so it sits on the header's lower edge and does not shift the label.
        tab.child(fw::div().absolute().left(0).right(0).bottom(0).h(2).rounded(1).bg(ui::rgb_color(PRIMARY)));
        return fw::into_any(std::move(tab));
    }
    // Only an unselected tab reacts to hover; the selected one returned above and keeps its accent
    // colour.
    const fw::Hsla hover = ui::rgb_color(0x1F2329);
    return fw::into_any(std::move(tab).text_color(ui::rgb_color(0x646A73)).hover([hover](fw::StyleRefinement s) {
        return std::move(s).text_color(hover);
    }));
}

// Gives the look only. `enabled` changes colours, hover and cursor but blocks no press, so the
// caller must leave the handler off a disabled button, as render_find_box does.
fw::Div text_button(bool enabled, std::string_view id, std::string_view text, bool primary) {
    const bool dark = theme::dark_appearance();
    // 80 wide, wider when a label ("Previous match") needs it: a label never wraps.
    auto button = fw::div()
                      .id(fw::ElementId(std::string(id)))
                      .min_w(80)
                      .p_x(8)
                      .whitespace_nowrap()
                      .h(30)
                      .flex_none()
                      .flex()
                      .items_center()
                      .justify_center()
                      .rounded(9)
                      .border(1)
                      .text_size(13)
                      .child(fw::text(tr(text)));
    // The shadow is three times as strong in the dark appearance, 0.15 against 0.05.
    std::move(button).shadow({fw::BoxShadow{fw::Hsla{0, 0, 0, dark ? 0.15f : 0.05f}, {0, 1}, 1.5f, 0}});
    if (primary) {
        std::move(button).text_color(fw::white()).font_weight(600);
        if (enabled) {
            std::move(button).bg(ui::rgb_color(PRIMARY)).border_color(ui::rgb_color(PRIMARY));
            const fw::Hsla hover = ui::rgb_color(0x2F74E0);
            std::move(button).hover(
                [hover](fw::StyleRefinement s) { return std::move(s).bg(hover).border_color(hover); });
        } else {
            // Disabled is a paler fill with a fully transparent border. The border keeps its width
            // of 1, so the button does not change size when matches appear or vanish.
            std::move(button)
                .bg(ui::fw_color(theme::adapt_color(theme::hex_hsla(0x3A85F7, 0.4f))))
                .border_color(fw::Hsla{0, 0, 0, 0});
        }
    } else {
        std::move(button).bg(ui::rgb_color(0xFFFFFF)).border_color(ui::black_alpha(0.075f));
        // A secondary button shows its state in the text alone: its fill and border are the same
        // either way, and only an enabled one gets a hover fill.
        std::move(button).text_color(ui::rgb_color(enabled ? 0x1F2329 : 0xBBBFC4));
        if (enabled) {
            const fw::Hsla hover = ui::rgb_color(0xF7F7F7);
            std::move(button).hover([hover](fw::StyleRefinement s) { return std::move(s).bg(hover); });
        }
    }
    return enabled ? std::move(button).cursor_pointer()
                   : std::move(button).cursor(fw::CursorStyle::OperationNotAllowed);
}

// Frames a text field that lives outside this function: the entity is embedded as a view, so its
// text and caret survive the rebuild of the box around it on each render. Without a counter the
// field has the row to itself.
fw::Div input_box(const fw::Entity<input::TextField>& field, std::optional<std::string> counter, fw::Window& window,
                  fw::App& app) {
    // Read anew at each render, so the accent border follows the focus only when a focus change
    // leads to a redraw.
    const bool focused = field.read(app).focus_handle.is_focused(window);
    const bool dark = theme::dark_appearance();
    auto row = fw::div()
                   .flex()
                   .flex_row()
                   .items_center()
                   .h(30)
                   .p_x(10)
                   .gap(8)
                   .rounded(9)
                   .border(1)
                   .border_color(ui::rgb_color(focused ? PRIMARY : 0xDEE0E3))
                   .bg(dark ? fw::Hsla{0.6667f, 0.0222f, 0.1765f, 1} : ui::rgb_color(0xFFFFFF))
                   .child(fw::AnyView(field));
    // The counter does not shrink, so a long query cannot squeeze it.
    if (counter)
        row.child(fw::div()
                      .flex_none()
                      .text_size(12)
                      .line_height(20)
                      .text_color(ui::rgb_color(0x646A73))
                      .child(std::move(*counter)));
    return row;
}

}  // namespace velto::find

namespace velto::editor {

std::optional<fw::AnyElement> Editor::render_find_box(fw::Window& window, EditorContext& cx) {
    // A closed box yields no element at all, rather than a hidden one.
    if (!find.open()) return std::nullopt;
    const bool replacing = find.replace_row;
    // One flag governs all the buttons: without a match there is nothing to step to or replace, so
    // they are disabled together.
    const bool any = !find.matches.empty();
    const bool dark = theme::dark_appearance();
    fw::App& app = cx.app();

    // Absolute in the header, so it takes no part in the row of tabs. 24 high at an offset of 10,
    // it is centred in the header's 44: 10 + 24 + 10.
    auto close = style::hover_bg_tint_10(fw::div()
                                             .id("find-close")
                                             .absolute()
                                             .top(10)
                                             .right(10)
                                             .w(24)
                                             .h(24)
                                             .flex()
                                             .items_center()
                                             .justify_center()
                                             .rounded(4)
                                             .cursor_pointer()
                                             .child(editor_ui::icon("x", 16, ui::rgb_color(0x646A73))))
                     .active(ui::background_refinement(editor_ui::shadow_ink(0.12f)))
                     .on_mouse_down(fw::MouseButton::Left,
                                    find::on_click(cx, [](Editor& ed, EditorContext& ecx) { ed.close_find(ecx); }));
    // Relative, because the close button is positioned against it. Exactly one tab is selected, as
    // both take their state from `replacing`.
    auto header = fw::div()
                      .relative()
                      .h(44)
                      .p_x(20)
                      .flex()
                      .flex_row()
                      .gap(24)
                      .border_b(1)
                      .border_color(ui::fw_color(theme::adapt_color(theme::Hsla{0.6f, 0.1389f, 0.1412f, 0.15f})))
                      .child(find::tab_button("find-tab", "查找", !replacing, false, cx))
                      .child(find::tab_button("replace-tab", "替换", replacing, true, cx))
                      .child(std::move(close));

    auto find_group = fw::div().mt(16).flex_col();
    // The captions tell two fields apart, so with the find field alone both the caption and the
    // space of 6 below it are left out.
    if (replacing) find_group.child(find::label("查找"));
    find_group.child(
        fw::div().mt(replacing ? 6 : 0).child(find::input_box(find_field, find::counter_text(find), window, app)));

    // The replacement's group is added in the replace tab only, but `replace_field` belongs to the
    // editor, so its text is not lost with the group when the tab changes.
    auto body = fw::div().p_x(20).pb(20).flex_col().child(std::move(find_group));
    if (replacing)
        body.child(fw::div()
                       .mt(14)
                       .flex_col()
                       .child(find::label("替换为"))
                       .child(fw::div().mt(6).child(find::input_box(replace_field, std::nullopt, window, app))));

    // Joins look and action, so that a button drawn as disabled has no handler of its own. `fn` is
    // a generic parameter since each lambda passed in has its own type. `cx` is captured by
    // reference, so this helper must not outlive the render.
    auto button = [&](std::string_view id, std::string_view text, bool primary, auto fn) {
        auto b = find::text_button(any, id, text, primary);
        if (!any) return b;
        // Both returns must have the same type for the lambda's return type to be deduced, so the
        // result is stored as a plain Div like `b`.
        fw::Div clickable = std::move(b).on_mouse_down(fw::MouseButton::Left, find::on_click(cx, fn));
        return clickable;
    };
    // Aligned to the right. Buttons appear in the order they are added, so the two replace buttons
    // come before the step buttons, which keep their place at the right end in both tabs.
    auto buttons = fw::div().mt(20).flex().flex_row().gap(8).justify_end();
    if (replacing) {
        buttons.child(button("find-replace-all", "全部替换", true,
                             [](Editor& ed, EditorContext& ecx) { ed.replace_all_matches(ecx); }));
        buttons.child(button("find-replace", "替换", false,
                             [](Editor& ed, EditorContext& ecx) { ed.replace_current_match(ecx); }));
    }
    // The tooltip names the key for the same step. It is attached to whatever `button` returns, so
    // it is there on a disabled button as well.
    buttons.child(ui::Tooltip::attach(
        button("find-prev", "上一处", false, [](Editor& ed, EditorContext& ecx) { ed.step_find(false, ecx); }),
        "Shift + Enter", ui::TooltipPlacement::Below));
    // The same call as the previous button's with the direction flag reversed: true steps forward,
    // false back.
    buttons.child(ui::Tooltip::attach(
        button("find-next", "下一处", false, [](Editor& ed, EditorContext& ecx) { ed.step_find(true, ecx); }), "Enter",
        ui::TooltipPlacement::Below));
    // Added last, because the body is a column and the buttons belong under the fields.
    body.child(std::move(buttons));

    auto panel = editor_ui::popover_panel()
                     .id("find-box")
                     .absolute()
                     .top(8)
                     .right(16)
                     // 404 wide; wider only when a language's button row needs more.
                     .min_w(404)
                     .cursor(fw::CursorStyle::Arrow)
                     .shadow({fw::BoxShadow{fw::Hsla{0.6f, 0.1389f, 0.1412f, dark ? 0.3f : 0.1f}, {0, 6}, 24, 0}})
                     .child(std::move(header))
                     .child(std::move(body));
    // Covers presses that no button took, such as those on the padding or on a disabled button,
    // which has no handler to stop them.
    return fw::into_any(editor_ui::swallow_presses(std::move(panel)));
}

}  // namespace velto::editor
