#pragma once
// Interaction styles of the editor's chrome (the table-of-contents pin, the
// image viewer's close button). Each replaces a style of its kind the
// element already had; colours are adapted to the appearance when applied.

#include <string>
#include <string_view>

#include "core/theme/theme.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"

namespace velto::render {

// Text #3A85F7 while the pointer is anywhere over the hover group.
template <ui::BuiltElement E>
E group_hover_accent(E&& e, std::string_view group) {
    const fw::Hsla accent = ui::fw_color(theme::adapt_color(theme::hex_hsla(0x3A85F7, 1)));
    return std::move(e).group_hover(std::string(group), ui::text_color_refinement(accent));
}

}  // namespace velto::render

namespace velto::style {

// Background #303335 at 75 % under the pointer.
template <ui::BuiltElement E>
E hover_bg_303335(E&& e) {
    return std::move(e).hover(
        ui::background_refinement(ui::fw_color(theme::adapt_color(theme::hex_hsla(0x303335, 0.75f)))));
}

// Background #1F2329 at 20 % while pressed.
template <ui::BuiltElement E>
E active_bg_tint_20(E&& e) {
    return std::move(e).active(
        ui::background_refinement(ui::fw_color(theme::adapt_color(theme::hex_hsla(0x1F2329, 0.2f)))));
}

}  // namespace velto::style
