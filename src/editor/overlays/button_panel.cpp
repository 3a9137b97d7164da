/*
 * Draws the edit panel of an inline button and the action list under its select, and handles their
 * input. Each frame the two step functions at the end check that the panel is showing, then build
 * elements from `ed.button_panel`. Handlers change that state and notify, or call an Editor
 * command. Colour picks stay in the draft `edited`, and "确定" hands over to `save_button_panel`.
 * Panel and list are separate popovers joined by `select_bounds`: the select writes its measured
 * bounds there, and the list's placement and the press capture read them.
 */
#include "src/editor/overlays/button_panel.hpp"

#include <array>
#include <string>
#include <utility>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "src/editor/blocks/block.hpp"
#include "src/editor/page/page.hpp"
#include "src/editor/overlays/anchors.hpp"
#include "src/editor/overlays/editor_ui.hpp"
#include "src/editor/overlays/overlays.hpp"
#include "src/editor/overlays/steps.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/ui/tooltip.hpp"

namespace velto::overlays {

namespace {

using editor::Editor;
using editor::EditorContext;

// Combined with the "light-" and "deep-" prefixes in `palette`, these give the 16 colour names,
// such as "light-red". Their order is the order of the swatches from left to right.
constexpr std::array<std::string_view, 8> HUES = {"red",  "orange",  "green",  "wathet",
                                                  "blue", "carmine", "purple", "neutral"};
constexpr fw::Hsla DARK_FIELD{0.6667f, 0.0222f, 0.1765f, 1};

// Also used by `panel_input` and `panel_button` in velto::button, which reach it because they are
// in this same translation unit. The dark value is a near-neutral grey, lightness 0.1765 or about
// 45 of 255.
fw::Hsla field_background() { return theme::dark_appearance() ? DARK_FIELD : ui::token_color(theme::UiToken::bg_body); }

std::string_view action_label(model::ButtonAction action) { return i18n::tr(button::default_label(action)); }

// `title` is a translation key, not finished text. The section comes back by value so that the
// caller can append its controls; the last one drops the 16 px gap that would otherwise add to the
// footer's padding.
fw::Div section(std::string_view title, bool last) {
    auto s = fw::div().flex().flex_col().child(
        fw::div().text_size(13).line_height(20).pb(6).child(fw::text(std::string(i18n::tr(title)))));
    if (!last) std::move(s).mb(16);
    return s;
}

fw::Div swatch(const std::string& name, bool chosen, EditorContext& cx) {
    auto s = fw::div()
                 .id("btn-color-" + name)
                 .relative()
                 .flex_none()
                 .w(23)
                 .h(23)
                 .rounded(6)
                 .border(1)
                 .border_color(ui::token_color(theme::UiToken::swatch_border))
                 .bg(button::button_colors(name).background)
                 .cursor_pointer()
                 .on_click(cx.listener([name](Editor& e, const fw::ClickEvent&, fw::Window&, EditorContext& c) {
                     // `name` is captured as a copy, since the string it comes from is a local of
                     // the loop in `palette` and is gone by the time of the click.
                     button_color_click(e, name, c);
                 }));
    // The ring is an absolute child, so choosing a swatch doesn't move its neighbours. At 27 it
    // stands out 2 px on each side of the 23 px swatch; the third pixel of the -3 offset covers
    // the swatch's own border.
    if (chosen)
        std::move(s).child(fw::div().absolute().top(-3).left(-3).w(27).h(27).rounded(8).border(2).border_color(
            ui::token_color(theme::UiToken::primary)));
    return s;
}

fw::Div palette(const button::ButtonPanelState& p, EditorContext& cx) {
    // The draft's colour is normalised before it is compared, as the test below is plain string
    // equality with names of the form "deep-blue". If no name matches, no swatch gets the ring.
    const std::string chosen = button::normalize_color_name(p.edited.color);
    auto rows = fw::div().flex().flex_col().gap(6);
    for (std::string_view tone : {"light-", "deep-"}) {
        auto row = fw::div().flex().flex_row().justify_between();
        for (std::string_view hue : HUES) {
            const std::string name = std::string(tone) + std::string(hue);
            row.child(swatch(name, name == chosen, cx));
        }
        rows.child(std::move(row));
    }
    return rows;
}

// Every layout stores the select's window bounds through `on_bounds` in the shared `select_bounds`
// cell. Without them the list isn't drawn and a press on the select can't be told from one
// elsewhere in the panel.
fw::Div action_select(const button::ButtonPanelState& p, EditorContext& cx) {
    auto select =
        fw::div()
            .id("btn-action")
            .h(30)
            .p_x(10)
            .flex()
            .flex_row()
            .items_center()
            .rounded(9)
            .border(1)
            .bg(field_background())
            .border_color(ui::token_color(p.action_menu_open ? theme::UiToken::primary : theme::UiToken::line_border))
            .cursor_pointer()
            .on_bounds([cell = p.select_bounds](fw::Bounds b, fw::Window&, fw::App&) { *cell = b; })
            .child(fw::div().flex_1().text_size(13).line_height(20).whitespace_nowrap().truncate().child(
                fw::text(std::string(action_label(p.edited.action)))))
            .child(editor_ui::icon("chevron-down", 12, ui::token_color(theme::UiToken::text_caption)).ml(8));
    if (!p.action_menu_open) select = style::hover_shade(std::move(select));
    return on_left_press(std::move(select), cx, button_action_select_press);
}

// The scrolling middle of the panel. `flex_1` with `min_h(0)` lets it shrink below the height of
// its contents, so at the panel's maximum height the fields scroll and the footer stays in view.
fw::Div content(Editor& ed, fw::Window& window, EditorContext& cx) {
    const auto& p = ed.button_panel;
    const fw::Hsla danger = ui::token_color(theme::UiToken::danger);
    const bool link = p.edited.action == model::ButtonAction::OpenLink;
    const auto focused = [&](const fw::Entity<input::TextField>& f) {
        return f.read(cx.app()).focus_handle.is_focused(window);
    };

    auto text =
        section("按钮文字", false)
            .child(button::panel_input(danger, p.label_field, p.label_error.has_value(), focused(p.label_field)));
    // `label_error` is both flag and message: its presence turns the border to danger and its
    // value is the text shown. The link field has just a flag, with one fixed message.
    if (p.label_error) text.child(button::panel_error_text(danger, *p.label_error));

    auto body = fw::div()
                    .id("btn-panel-content")
                    .flex_1()
                    .min_h(0)
                    .overflow_y_scroll()
                    .pt(12)
                    .pl(12)
                    .pr(12)
                    .child(std::move(text))
                    .child(section("按钮颜色", false).child(palette(p, cx)))
                    .child(section("执行操作", !link).child(action_select(p, cx)));
    // The address section exists only while the draft's action is OpenLink. That is why the action
    // section above takes `!link` as its `last` argument: it keeps its bottom margin when the
    // address follows.
    if (link) {
        auto address = section("超链接地址", true)
                           .child(button::panel_input(danger, p.link_field, p.link_invalid, focused(p.link_field)));
        if (p.link_invalid) address.child(button::panel_error_text(danger, "超链接不合法，请重新输入"));
        body.child(std::move(address));
    }
    return body;
}

fw::Div footer(EditorContext& cx) {
    const auto click = [&](fw::Div b, void (*fn)(Editor&, EditorContext&)) {
        return std::move(b).on_click(
            cx.listener([fn](Editor& e, const fw::ClickEvent&, fw::Window&, EditorContext& c) { fn(e, c); }));
    };
    return fw::div()
        .flex_none()
        .pt(16)
        .pr(12)
        .pb(12)
        .pl(12)
        .flex()
        .flex_row()
        .justify_end()
        .child(click(button::panel_button("btn-cancel", "取消", false), button_panel_cancel_click))
        .child(click(button::panel_button("btn-ok", "确定", true), button_panel_ok_click));
}

fw::Div panel(Editor& ed, fw::Window& window, EditorContext& cx) {
    // Capture handlers run before those of the children, so an open list closes before the pressed
    // control acts. A fresh listener is made for each of the two mouse buttons.
    const auto capture = [&] {
        return cx.listener([](Editor& e, const fw::MouseDownEvent& m, fw::Window&, EditorContext& c) {
            button_panel_capture_press(e, m.position, c);
        });
    };
    return editor_ui::swallow_presses(editor_ui::raised_panel()
                                          .id("btn-panel")
                                          .key_context(shortcuts::key_context::BUTTON_PANEL)
                                          .w(BUTTON_PANEL_WIDTH)
                                          .max_h(BUTTON_PANEL_MAX_HEIGHT)
                                          .flex()
                                          .flex_col()
                                          .text_size(13)
                                          .text_color(ui::token_color(theme::UiToken::text)))
        .capture_mouse_down(fw::MouseButton::Left, capture())
        .capture_mouse_down(fw::MouseButton::Right, capture())
        .on_key_down(cx.listener([](Editor& e, const fw::KeyDownEvent& k, fw::Window&, EditorContext& c) {
            // Keys that aren't taken go on unhindered.
            if (button_panel_key_down(e, k.keystroke, c)) c.app().stop_propagation();
        }))
        .child(content(ed, window, cx))
        .child(footer(cx));
}

// The 26 px height is counted in BUTTON_ACTION_LIST_HEIGHT (2 × 26 + 10 + 2 = 64), so the two must
// change together, or a list opening upwards lands at the wrong distance from the select.
fw::Div action_row(std::size_t index, model::ButtonAction action, bool current, EditorContext& cx) {
    const fw::Hsla primary = ui::token_color(theme::UiToken::primary);
    auto row = fw::div()
                   .id(fw::ElementId("btn-action-opt", static_cast<std::int64_t>(index)))
                   .m_x(5)
                   .h(26)
                   .p_x(8)
                   .flex()
                   .flex_row()
                   .items_center()
                   .rounded(4)
                   .line_height(20)
                   .cursor_pointer()
                   .child(fw::div().flex_1().whitespace_nowrap().child(fw::text(std::string(action_label(action)))));
    if (current) std::move(row).text_color(primary).child(editor_ui::icon("check", 12, primary));
    row = style::hover_bg_theme(std::move(row));
    return on_left_press(std::move(row), cx,
                         [action](Editor& e, EditorContext& c) { button_action_option_click(e, action, c); });
}

// Both conditions are needed: the panel state must be open, and the current overlay must name the
// same block and offset. If another popover has taken the overlay, neither panel nor list is
// drawn, whatever the state says.
bool panel_shown(const Editor& ed) {
    const auto& p = ed.button_panel;
    return p.open() && ed.overlay == popover::ButtonPanel{p.block, p.offset};
}

}  // namespace

// With a window of 800, a page top of 50 and a button from 576 to 600, there is 200 below and 526
// above, so the panel goes up. With 400 or more below it goes down even if there is more room
// above, and equal room also means down.
bool button_panel_opens_up(fw::Bounds button, float window_height, float page_top) {
    const float below = window_height - button.bottom();
    const float above = button.top() - page_top;
    return below < above && below < 400;
}

// The direction is decided in window coordinates; `origin` plays no part in it and is just passed
// on for the resulting point.
Placement button_panel_placement(fw::Bounds button, float window_height, float page_top, fw::Point origin) {
    return button_panel_opens_up(button, window_height, page_top) ? above_anchor(button, 4, origin)
                                                                  : below_anchor(button, 4, origin);
}

// In a window of 800 the limit is 792. A select ending at 700 gives 704, and 704 + 64 = 768 fits.
// One from 710 to 740 would reach 808, so the list goes above it, at 710 - 4 - 64 = 642.
float button_action_list_top(fw::Bounds select, float window_height) {
    const float below = select.bottom() + 4;
    if (below + BUTTON_ACTION_LIST_HEIGHT > window_height - 8) return select.top() - 4 - BUTTON_ACTION_LIST_HEIGHT;
    return below;
}

// Changes the draft alone, so the document keeps its colour until the panel is saved. A click that
// arrives once the panel is closed is ignored.
void button_color_click(Editor& ed, std::string_view name, EditorContext& cx) {
    auto& p = ed.button_panel;
    if (!p.open()) return;
    p.edited.color = std::string(name);
    p.action_menu_open = false;
    cx.notify();
}

void button_action_select_press(Editor& ed, EditorContext& cx) {
    auto& p = ed.button_panel;
    if (!p.open()) return;
    p.action_menu_open = !p.action_menu_open;
    cx.notify();
}

// Neither the draft nor the list's open flag is touched here; both are left to
// `pick_button_action`.
void button_action_option_click(Editor& ed, model::ButtonAction action, EditorContext& cx) {
    ed.pick_button_action(action, cx);
}

void button_panel_capture_press(Editor& ed, fw::Point at, EditorContext& cx) {
    auto& p = ed.button_panel;
    if (!p.action_menu_open) return;
    // A press on the select is left to its own handler. Were the list closed here first, the
    // toggle that follows would find it closed and open it again.
    if (*p.select_bounds && page::contains_inclusive(**p.select_bounds, at)) return;
    p.action_menu_open = false;
    cx.notify();
}

// Only a bare Escape counts; with a modifier held the key is reported as not taken. With the list
// open it takes two presses to leave the panel: the first closes the list, the second the panel.
bool button_panel_key_down(Editor& ed, const fw::Keystroke& key, EditorContext& cx) {
    if (key.key != "escape" || key.control || key.alt || key.shift || key.platform) return false;
    auto& p = ed.button_panel;
    if (p.action_menu_open) {
        p.action_menu_open = false;
        cx.notify();
    } else {
        ed.close_button_panel(cx);
    }
    return true;
}

// Takes the same way out as Escape, without a call to save.
void button_panel_cancel_click(Editor& ed, EditorContext& cx) { ed.close_button_panel(cx); }

void button_panel_ok_click(Editor& ed, EditorContext& cx) { ed.save_button_panel(cx); }

}  // namespace velto::overlays

namespace velto::button {

// An error outranks focus, so a faulty field keeps its danger border while being typed in. The
// hover shade is added just in the plain state, and the border is 1 px wide in all three, so a
// change of state doesn't shift the layout.
fw::Div panel_input(fw::Hsla danger, const fw::Entity<input::TextField>& field, bool error, bool focused) {
    auto box = fw::div()
                   .h(30)
                   .p_x(10)
                   .flex()
                   .items_center()
                   .rounded(9)
                   .border(1)
                   .bg(overlays::field_background())
                   .child(fw::div().w_full().flex().flex_row().child(fw::AnyView(field)));
    if (error) return std::move(box).border_color(danger);
    if (focused) return std::move(box).border_color(ui::token_color(theme::UiToken::primary));
    return style::hover_shade(std::move(box).border_color(ui::token_color(theme::UiToken::line_border)));
}

fw::Div panel_error_text(fw::Hsla color, std::string_view message) {
    return fw::div().pt(4).text_size(12).line_height(18).text_color(color).child(
        fw::text(std::string(i18n::tr(message))));
}

// The 8 px left margin is what separates the footer's two buttons. The plain variant shares its
// fill with the input fields.
fw::Div panel_button(fw::ElementId id, std::string_view label, bool primary) {
    auto b = fw::div()
                 .id(std::move(id))
                 .h(30)
                 .ml(8)
                 .p_x(14)
                 .rounded(9)
                 .border(1)
                 .flex()
                 .items_center()
                 .cursor_pointer()
                 .text_size(13)
                 .line_height(20)
                 .child(fw::text(std::string(i18n::tr(label))));
    if (primary) {
        const fw::Hsla blue = ui::token_color(theme::UiToken::primary);
        std::move(b).bg(blue).border_color(blue).text_color(fw::white()).font_weight(600);
        return style::active_bg_primary(style::hover_bg_primary(std::move(b)));
    }
    std::move(b).bg(overlays::field_background()).border_color(ui::token_color(theme::UiToken::button_border));
    return style::active_bg_theme(style::hover_bg_1f2329_05(std::move(b)));
}

}  // namespace velto::button

namespace velto::overlays::steps {

void button_panel(Editor& ed, fw::Window& window, EditorContext& cx, Out& out) {
    if (!panel_shown(ed)) return;
    auto& p = ed.button_panel;
    // The lookup comes before the `found` check because it also records the anchor, which the
    // redraw check relies on when the button isn't laid out yet.
    const ResolvedAnchor anchor = record_anchor(ed, {AnchorKind::InlineObject, 0, p.block, p.offset});
    // A button inserted this frame shows next frame: the surface's redraw
    // check sees its anchor appear.
    if (!anchor.found) return;
    const Placement at = button_panel_placement(anchor.bounds, window.viewport_size().height,
                                                ed.page_list->viewport().top(), *ed.layer_origin);
    out.push_back(anchored_popover(at.at.x, at.at.y, at.corner, fw::into_any(panel(ed, window, cx))));
}

void button_action_list(Editor& ed, fw::Window& window, EditorContext& cx, Out& out) {
    if (!panel_shown(ed)) return;
    const auto& p = ed.button_panel;
    // The list needs the select's measured bounds, for its place and its width, so it is skipped
    // until a layout has delivered them.
    if (!p.action_menu_open || !*p.select_bounds) return;
    const fw::Bounds select = **p.select_bounds;
    auto list = editor_ui::swallow_presses(
        editor_ui::popover_panel().id("btn-action-list").w(select.size.width).pt(5).pb(5).text_size(13));
    // A draft whose action isn't among BUTTON_LIST_ACTIONS leaves every row unchecked.
    for (std::size_t i = 0; i < std::size(BUTTON_LIST_ACTIONS); ++i)
        list.child(action_row(i, BUTTON_LIST_ACTIONS[i], BUTTON_LIST_ACTIONS[i] == p.edited.action, cx));
    // The choice of above or below needs window coordinates, as it compares with the window's
    // height; only the finished point is moved to the layer's origin.
    const fw::Point at =
        to_layer({select.left(), button_action_list_top(select, window.viewport_size().height)}, *ed.layer_origin);
    // The list hangs on the layer and not inside the panel, whose scrolling content would clip it.
    // The absolute holder at 0, 0 takes no room in the layout, and `deferred` paints the list
    // later, at its own priority.
    auto holder = fw::anchored().position_mode(fw::AnchorPosition::Local).position(at).anchor(fw::Corner::TopLeft);
    holder.child(fw::into_any(std::move(list)));
    out.push_back(fw::into_any(
        fw::div().absolute().top(0).left(0).child(fw::deferred(std::move(holder)).priority(BUTTON_ACTION_LAYER))));
}

}  // namespace velto::overlays::steps
