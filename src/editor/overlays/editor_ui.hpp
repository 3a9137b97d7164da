#pragma once
// The shared look of the editor's popovers: icons from the editor's icon set,
// the two panel surfaces, the 32 px menu row, the placement wrapper of every
// floating element, and the hover and pressed styles the menus use. Colours
// follow the dark appearance at the call, so builders run in every render.

#include <cstddef>
#include <string_view>
#include <vector>

#include "framework/app/elements.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"

namespace velto::editor_ui {

// "editor-icons/{name}.svg" at `size` square, fixed in flex rows, drawn in
// `color` as given (adapt it first).
fw::Svg icon(std::string_view name, float size, fw::Hsla color);

// The shadow ink, HSLA (0.6, 0.1389, 0.1412) at `alpha`; adapted when `adapt`.
fw::Hsla shadow_ink(float alpha, bool adapt = true);

// White (the dark surface in the dark appearance), 1 px #DEE0E3 border,
// radius 6, one soft shadow, the UI font and #1F2329 text. Callers add the
// id, size, padding and children, and swallow presses (see swallow_presses).
fw::Div popover_panel();
// The same with the larger shadow of the big panels.
fw::Div raised_panel();
// One clickable 32 px row of an editor menu, hovered in the 8 % ink.
fw::Div menu_row(fw::ElementId id);

// A left press inside stops there, so the page never closes the popover for it.
fw::Div swallow_presses(fw::Div panel);

}  // namespace velto::editor_ui

namespace velto::overlays {

// Wraps `content` into a floating element of layer 1 whose `corner` sits at
// (x, y) from the top-left of the element it is added to (the overlay layer,
// or a block for its handle); kept 8 px inside the window.
fw::AnyElement anchored_popover(float x, float y, fw::Corner corner, fw::AnyElement content);

// One empty 24 x 24 cell per index in [first, end): the gaps of a grid.
void push_spacer_cells(std::vector<fw::AnyElement>& cells, std::size_t first, std::size_t end);

// The deferred layers above the page.
inline constexpr int POPOVER_LAYER = 1;
inline constexpr int BUTTON_ACTION_LAYER = 2;
inline constexpr int REMINDER_LIST_LAYER = 3;
inline constexpr int COUNTDOWN_DIALOG_LAYER = 10;
inline constexpr int COUNTDOWN_PICKER_LAYER = 11;

}  // namespace velto::overlays

namespace velto::style {

// Hover: the shadow ink at 8 %, adapted (the standard menu-row hover).
template <ui::BuiltElement E>
E hover_bg_tint_08(E&& e) {
    return std::move(e).hover(ui::background_refinement(editor_ui::shadow_ink(0.08f)));
}
// Hover: the shadow ink at 10 %, adapted.
template <ui::BuiltElement E>
E hover_bg_tint_10(E&& e) {
    return std::move(e).hover(ui::background_refinement(editor_ui::shadow_ink(0.10f)));
}
// Hover over primary (blue) buttons: #2F74E0.
template <ui::BuiltElement E>
E hover_bg_primary(E&& e) {
    return std::move(e).hover(ui::background_refinement(ui::rgb_color(0x2F74E0)));
}
// Hover of the gutter handle: #EFF0F1, adapted.
template <ui::BuiltElement E>
E hover_bg_eff0f1(E&& e) {
    return std::move(e).hover(ui::background_refinement(ui::rgb_color(0xEFF0F1)));
}
// Hover: black at 15 %, adapted.
template <ui::BuiltElement E>
E hover_bg_black_15(E&& e) {
    return std::move(e).hover(ui::background_refinement(ui::black_alpha(0.15f)));
}
// Hover: #1F2329 at alpha 0x0D, adapted.
template <ui::BuiltElement E>
E hover_bg_1f2329_05(E&& e) {
    return std::move(e).hover(ui::background_refinement(
        ui::fw_color(theme::adapt_color(theme::hex_hsla(0x1F2329, static_cast<float>(0x0D) / 255.0f)))));
}
// Hover: the border in `color` as given.
template <ui::BuiltElement E>
E hover_border_given(E&& e, fw::Hsla color) {
    return std::move(e).hover(ui::border_color_refinement(color));
}
// Hover: the theme's fill_hover_strong background and its text colour.
template <ui::BuiltElement E>
E hover_fill_strong(E&& e) {
    const fw::Hsla bg = ui::fw_color(theme::token_fill_hover_strong());
    const fw::Hsla fg = ui::fw_color(theme::token_text());
    return std::move(e).hover([bg, fg](fw::StyleRefinement s) { return std::move(s).bg(bg).text_color(fg); });
}
// Pressed primary (blue) buttons: #2660C0.
template <ui::BuiltElement E>
E active_bg_primary(E&& e) {
    return std::move(e).active(ui::background_refinement(ui::rgb_color(0x2660C0)));
}
// Pressed: the theme's fill_pressed colour.
template <ui::BuiltElement E>
E active_bg_theme(E&& e) {
    return std::move(e).active(
        ui::background_refinement(ui::fw_color(theme::token_color(theme::UiToken::fill_pressed))));
}
// Pressed: black at 20 %, adapted.
template <ui::BuiltElement E>
E active_bg_black_20(E&& e) {
    return std::move(e).active(ui::background_refinement(ui::black_alpha(0.20f)));
}

}  // namespace velto::style
