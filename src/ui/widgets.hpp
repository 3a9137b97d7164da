#pragma once
// The shared widget kit: buttons, surfaces, menu rows, caption buttons, check
// boxes, the notice toast and the rounded-shape painters every screen builds
// with. Builders are stateless and attach no click handler (clicks are the
// caller's); hover and press feedback comes from the installers in tooltip.hpp.
// Colours follow the dark appearance at the call, so screens call them in
// every render.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/theme/theme.hpp"
#include "framework/app/elements.hpp"
#include "framework/app/window.hpp"

namespace velto::ui {

// A theme colour as the framework takes it (no adaptation here).
inline fw::Hsla fw_color(theme::Hsla c) { return {c.h, c.s, c.l, c.a}; }
// A theme token's colour, as the framework paints it.
inline fw::Hsla token_color(theme::UiToken t) { return fw_color(theme::token_color(t)); }
// #RRGGBB through the dark-appearance adapter.
inline fw::Hsla rgb_color(std::uint32_t rgb) { return fw_color(theme::rgb_color(rgb)); }
// Black at `alpha`, adapted (a grey wash in the light appearance, a light one in the dark).
inline fw::Hsla black_alpha(float alpha) { return fw_color(theme::adapt_color(theme::hex_hsla(0x000000, alpha))); }
// The backdrop behind a modal dialog: black at a quarter, not adapted, so it
// dims the window behind in the dark appearance too.
inline constexpr fw::Hsla MODAL_MASK{0, 0, 0, 0.25f};

// The one fill of the secondary button, card, dialog, popover, toast and
// unchecked check box in the dark appearance (#2C2C2E), not adapted.
inline constexpr fw::Hsla DARK_SURFACE{0.6667f, 0.0222f, 0.1765f, 1.0f};
inline constexpr std::uint32_t TEXT_COLOR = 0x1F2225;
inline constexpr std::uint32_t ACCENT_COLOR = 0x3A85F7;

// White through the adapter, or the fixed dark surface in the dark appearance.
fw::Hsla surface_fill(std::uint32_t light_rgb = 0xFFFFFF);
// The small shadow of buttons and cards (stronger in the dark appearance).
std::vector<fw::BoxShadow> small_shadow();
// A theme shadow list in the framework's form.
std::vector<fw::BoxShadow> fw_shadows(std::span<const theme::BoxShadow> shadows);

// ---- icons and buttons ----

// "icons/{name}.svg" at `size` square, fixed in flex rows, drawn in `color`
// exactly as given (adapt it first when it should follow the appearance).
fw::Svg icon(std::string_view name, float size, fw::Hsla color);
// 32 x 32, an 18 px icon; blocks the pointer for what lies beneath and keeps
// a left press from reaching its ancestors.
fw::Div icon_button(fw::ElementId id, std::string_view icon_name);
// 18 px round button with a white "x".
fw::Div close_button(fw::ElementId id);
// `label` is the Chinese text; translated under the English flag at the call.
fw::Div primary_button(fw::ElementId id, std::string_view label);
fw::Div secondary_button(fw::ElementId id, std::string_view label);

// One caption button of a window that draws its own caption; `tooltip` is
// already in the UI language. The click is the window's caption command.
fw::Div caption_button(fw::ElementId id, fw::WindowControlArea area, std::string_view tooltip);
// Minimise, maximise or restore, and close, at the window's top right, inside
// the caption's drag area; asks the window whether it is maximised.
fw::Div window_caption_buttons(const fw::Window& window);
// 16 px box, ticked when checked.
fw::Div todo_checkbox(bool checked);

// ---- surfaces ----

fw::Div card_surface();
// Blocks the pointer, so a click inside never reaches the backdrop.
fw::Div dialog_surface(fw::ElementId id);
fw::Div popover_surface();

// ---- menu rows and colour-swapping labels ----

// A 32 px menu row that is also the hover group `group`; accent while hovered.
fw::Div menu_row(fw::ElementId id, std::string group);
fw::Div menu_row_id(std::string_view id, std::string_view group);
// The translated label drawn twice; while `group` is hovered the copy in
// `hover_color` shows and the plain one hides (both keep the layout place).
fw::Div label_button(std::string_view label, std::string group, fw::Hsla hover_color);
fw::Div label_button_id(std::string label, std::string group, fw::Hsla hover_color);
// A menu row without side margins, grouped by its own id, whose label turns white on hover.
fw::Div menu_row_button(std::string_view id, std::string_view label);

// ---- the notice ----

// Notice kinds: 0 success, 1 error, 2 information.
struct ToastMark {
    std::string_view glyph;
    float glyph_size = 0;
    std::uint32_t color = 0;
    bool operator==(const ToastMark&) const = default;
};
// A kind outside the table shows as information.
ToastMark toast_mark(std::uint8_t kind);

inline constexpr float TOAST_SECONDS = 3.0f;
inline constexpr float TOAST_FADE_SECONDS = 0.3f;
// Seconds since `started` (0 when the clock went backwards).
float toast_elapsed(fw::Instant started, fw::Instant now);
// 1 until the last 0.3 s, then a linear fade; none once the notice is gone.
std::optional<float> toast_opacity(float elapsed);

// The notice shown at `started`, as a deferred overlay across the window at
// y = 32, or nothing once it has expired. While it fades it asks `window` for
// the next frame; before that the owner must redraw at 2.7 s itself.
std::optional<fw::AnyElement> toast(fw::Instant started, std::uint8_t kind, std::string_view message,
                                    fw::Window& window);

// ---- rounded shapes ----

// The outline of a rounded rectangle over `b`, clockwise from the top edge;
// the radius is clamped to 0 .. half the shorter side.
std::vector<fw::PathCommand> rounded_rect_outline(fw::Bounds b, float radius);
// The four corner pieces outside a rounded rectangle of `b` (top left, top
// right, bottom right, bottom left); none when the clamped radius is 0. An
// outset widens each piece past `b`'s edges, over the edge pixels that the
// square content below only partly covers.
std::vector<std::vector<fw::PathCommand>> rounded_corner_masks(fw::Bounds b, float radius, float outset = 0);

// Paint step of rounded_rect_fill: the outline over `bounds`, filled.
void rounded_rect_paint(fw::Bounds bounds, fw::Hsla color, float radius, fw::Window& window);
// A relatively positioned container whose first child paints a white rounded
// rectangle over it; the caller sizes it and adds children.
fw::Div rounded_rect_fill(float radius);
// A canvas over its parent that paints the four corner masks in `color`
// (unadapted), `outset` past its edges: square content under it looks rounded.
fw::AnyElement rounded_rect_path(float radius, fw::Hsla color, float outset = 0);

// ---- tooltip pointer outlines ----

// Each begins a new sub-path and skips a point equal to the one before.
// Base on the vertical line through x, blunt tip 1.6 high pointing left.
void tooltip_arrow_left(fw::PathBuilder& path, float x, float y, float s);
// The mirror image, tip pointing right.
void tooltip_arrow_right(fw::PathBuilder& path, float x, float y, float s);
// Base on y = c, half-width h, tip towards y = e cut 1.6 wide at 12 % from it.
void tooltip_arrow_vertical(fw::PathBuilder& path, float x, float h, float c, float e);

// ---- small element adjustments ----

// Replaces the image's identity.
fw::Img with_element_id(fw::Img image, fw::ElementId id);

}  // namespace velto::ui

namespace velto::shortcuts {

// Row `index` of `count` in the shortcuts page's group list: full width, with
// a faint divider below every row but the last.
fw::Div divided_row(std::size_t index, std::size_t count, fw::AnyElement item);

}  // namespace velto::shortcuts
