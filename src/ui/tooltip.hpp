#pragma once
// Tooltips and the fixed pointer reactions of the kit. The tooltip is a dark
// bubble that the program places beside the element it explains, with a small
// pointer aimed at it; the installers give an element one of a few hover,
// pressed or group-hover looks, each replacing the earlier one in its slot.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/i18n/text.hpp"
#include "framework/app/elements.hpp"
#include "framework/app/window.hpp"
#include "src/ui/widgets.hpp"

namespace velto::ui {

// An element being built (an rvalue), as the fluent chain hands it on.
template <class E>
concept BuiltElement = !std::is_lvalue_reference_v<E>;

// 0 below (what ui::tooltip uses), 1 above, 2 beside. Any byte but 2 is a
// vertical placement, and only 1 prefers the room above.
enum class TooltipPlacement : std::uint8_t { Below = 0, Above = 1, Beside = 2 };

// The pointer of a placed bubble, in window coordinates.
struct TooltipArrow {
    enum class Kind : std::uint8_t { Left, Right, Vertical };
    Kind kind = Kind::Vertical;
    // Left / Right: the base's x on the bubble edge and the pointer's centre y.
    // Vertical: the pointer's centre x and the base's y on the bubble edge.
    float x = 0;
    float y = 0;
    float tip = 0;  // Vertical only: the y the tip points to
    bool operator==(const TooltipArrow&) const = default;
};

struct TooltipGeometry {
    fw::Point origin;  // the bubble's top-left corner, window coordinates
    TooltipArrow arrow;
    bool operator==(const TooltipGeometry&) const = default;
};

inline constexpr float TOOLTIP_GAP = 8;
inline constexpr float TOOLTIP_ARROW_HALF_WIDTH = 5;

// The text's lines, split at every "\n"; empty pieces count, so there is at least one.
std::vector<std::string_view> tooltip_lines(std::string_view text);
// W = widest line + 20, H = 18 per line + 12.
fw::Size tooltip_bubble_size(float widest_line, std::size_t line_count);
// Where a bubble of `bubble` size goes for `anchor` in a window of `viewport`,
// and its pointer. Kept on screen on the side it cannot spare: a vertical
// bubble never starts left of the window, a beside one never above it.
TooltipGeometry place_tooltip(fw::Bounds anchor, fw::Size bubble, fw::Size viewport, TooltipPlacement placement);
// Adds the pointer's outline (half-width 5) to `path`.
void add_tooltip_arrow(fw::PathBuilder& path, const TooltipArrow& arrow);
// #2A2C2F, or #3A3B3D in the dark appearance; fixed, not adapted.
fw::Hsla tooltip_bubble_color();
// Paint callback of the pointer canvas: the outline, closed and filled in the
// bubble colour. Window coordinates; the canvas bounds do not matter.
void tooltip_arrow_paint(fw::Bounds bounds, TooltipArrow& arrow, fw::Window& window, fw::App& app);

// One shown tooltip; built by the builder that Tooltip::attach installs and
// never changed afterwards.
class Tooltip {
public:
    std::shared_ptr<const std::string> text;  // final text; "\n" starts a line
    fw::Point origin;                         // where the framework puts the view: pointer + (1, 1)
    std::optional<fw::Bounds> anchor;         // the element at its latest prepaint, when recorded
    TooltipPlacement placement = TooltipPlacement::Below;

    fw::AnyElement render(fw::Window& window, fw::Context<Tooltip>& cx);

    // Gives `element` this tooltip: a zero-size canvas child records the
    // element's bounds every frame, and the element's tooltip builder
    // (replacing an earlier one) shows a new Tooltip anchored to them.
    template <BuiltElement E>
    static E attach(E&& element, std::string text, TooltipPlacement placement);

    using AnchorCell = std::shared_ptr<std::optional<fw::Bounds>>;
    static fw::AnyElement anchor_recorder(AnchorCell cell);
    static std::function<fw::AnyView(fw::Window&, fw::App&)> builder(std::string text, AnchorCell cell,
                                                                     TooltipPlacement placement);
};

template <BuiltElement E>
E Tooltip::attach(E&& element, std::string text, TooltipPlacement placement) {
    auto cell = std::make_shared<std::optional<fw::Bounds>>();
    return std::move(element).child(anchor_recorder(cell)).tooltip(builder(std::move(text), cell, placement));
}

// The everyday tooltip: the translated label, then "（hint）" when a hint is
// given (full-width parentheses, even for an empty hint), shown below.
template <BuiltElement E>
E tooltip(E&& element, std::string_view label, std::optional<std::string_view> hint) {
    return Tooltip::attach(std::move(element), tooltip_label(label, hint), TooltipPlacement::Below);
}

// ---- hover, pressed and group-hover installers ----
// Each takes an element being built and returns it with one refinement slot
// replaced whole; constant colours follow the dark appearance at the call.

// The refinements themselves, for elements outside the fluent chain.
fw::StyleFn background_refinement(fw::Hsla color);
fw::StyleFn text_color_refinement(fw::Hsla color);
fw::StyleFn border_color_refinement(fw::Hsla color);
fw::StyleFn opacity_refinement(float opacity);
// Black at 4.5 %, radius 6, transparent border.
fw::StyleFn rounded_tint_refinement();

// Hover: black at 4.5 %, adapted.
template <BuiltElement E>
E hover_tint(E&& e) {
    return std::move(e).hover(background_refinement(black_alpha(0.045f)));
}
// Hover: black at 6 %, adapted.
template <BuiltElement E>
E hover_tint_strong(E&& e) {
    return std::move(e).hover(background_refinement(black_alpha(0.06f)));
}
// Hover: black at 36 %, adapted.
template <BuiltElement E>
E hover_tint_deep(E&& e) {
    return std::move(e).hover(background_refinement(black_alpha(0.36f)));
}
// Hover: black at 4.5 %, radius 6 and a transparent border.
template <BuiltElement E>
E hover_tint_rounded(E&& e) {
    return std::move(e).hover(rounded_tint_refinement());
}
// Hover: #F7F7F7, adapted.
template <BuiltElement E>
E hover_highlight(E&& e) {
    return std::move(e).hover(background_refinement(rgb_color(0xF7F7F7)));
}
// Hover: the accent #3A85F7, adapted.
template <BuiltElement E>
E hover_accent(E&& e) {
    return std::move(e).hover(background_refinement(rgb_color(ACCENT_COLOR)));
}
// Pressed: black at 9 %, adapted.
template <BuiltElement E>
E active_tint(E&& e) {
    return std::move(e).active(background_refinement(black_alpha(0.09f)));
}
// Pressed: #F1F2F3, adapted.
template <BuiltElement E>
E active_highlight(E&& e) {
    return std::move(e).active(background_refinement(rgb_color(0xF1F2F3)));
}
// While `group` is hovered: white text, not adapted.
template <BuiltElement E>
E group_hover_style(E&& e, std::string_view group) {
    return std::move(e).group_hover(std::string(group), text_color_refinement(fw::white()));
}
// While `group` is hovered: invisible, but still in the layout.
template <BuiltElement E>
E group_hover_hide(E&& e, std::string_view group) {
    return std::move(e).group_hover(std::string(group), opacity_refinement(0));
}
// While `group` is hovered: fully opaque (for elements transparent until then).
template <BuiltElement E>
E group_hover_show(E&& e, std::string_view group) {
    return std::move(e).group_hover(std::string(group), opacity_refinement(1));
}

}  // namespace velto::ui

namespace velto::style {

// Hover: the theme's fill_hover_strong colour.
template <ui::BuiltElement E>
E hover_theme_bg(E&& e) {
    return std::move(e).hover(ui::background_refinement(ui::fw_color(theme::token_fill_hover_strong())));
}
// Hover: the theme's text colour.
template <ui::BuiltElement E>
E hover_theme_text(E&& e) {
    return std::move(e).hover(ui::text_color_refinement(ui::fw_color(theme::token_text())));
}
// Hover: a darker border, black at 16 %, adapted.
template <ui::BuiltElement E>
E hover_shade(E&& e) {
    return std::move(e).hover(ui::border_color_refinement(ui::black_alpha(0.16f)));
}
// Hover: `color` exactly as given.
template <ui::BuiltElement E>
E hover_bg(E&& e, fw::Hsla color) {
    return std::move(e).hover(ui::background_refinement(color));
}
// Pressed: `color` exactly as given.
template <ui::BuiltElement E>
E active_bg(E&& e, fw::Hsla color) {
    return std::move(e).active(ui::background_refinement(color));
}

}  // namespace velto::style

namespace velto::app {

// The workspace's spelling of ui::group_hover_style.
template <ui::BuiltElement E>
E group_hover_style(E&& e, std::string_view group) {
    return ui::group_hover_style(std::move(e), group);
}

}  // namespace velto::app
