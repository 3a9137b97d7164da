/*
 * Builds the parts the editor's popovers share: tinted icons, panel surfaces, menu rows, blank
 * grid cells and the wrapper that floats content above the page. Both panel surfaces come from one
 * private builder and differ only in their shadow. Nothing is kept between calls; callers finish
 * the returned element and hand it on, for instance to anchored_popover.
 */
#include "src/editor/overlays/editor_ui.hpp"

#include <fmt/format.h>

#include "core/theme/theme.hpp"

namespace velto::editor_ui {

namespace {

// The alpha of 1 is only a starting value; shadow_ink overwrites it.
constexpr theme::Hsla SHADOW_INK{0.6f, 0.1389f, 0.1412f, 1.0f};

fw::Div panel(float offset_y, float blur) {
    // The shadow is not adapted: in the dark appearance it is only stronger.
    const float alpha = theme::dark_appearance() ? 0.30f : 0.10f;
    return fw::div()
        .bg(ui::surface_fill())
        .border(1)
        .border_color(ui::rgb_color(0xDEE0E3))
        .rounded(6)
        .shadow({{shadow_ink(alpha, false), {0, offset_y}, blur, 0}})
        .font_family(".SystemUIFont")
        .text_color(ui::rgb_color(0x1F2329));
}

}  // namespace

fw::Svg icon(std::string_view name, float size, fw::Hsla color) {
    return fw::svg(fmt::format("editor-icons/{}.svg", name)).size(fw::px(size)).flex_none().text_color(color);
}

// Sets the alpha before adapting, so the adaptation works on the colour as it will be used.
fw::Hsla shadow_ink(float alpha, bool adapt) {
    theme::Hsla c = SHADOW_INK;
    c.a = alpha;
    return ui::fw_color(adapt ? theme::adapt_color(c) : c);
}

fw::Div popover_panel() { return panel(4, 8); }

fw::Div raised_panel() { return panel(6, 24); }

// The 4 px side margin keeps the rounded hover fill clear of the panel's edges.
fw::Div menu_row(fw::ElementId id) {
    return style::hover_bg_tint_08(fw::div()
                                       .id(std::move(id))
                                       .h(32)
                                       .m_x(4)
                                       .p_x(8)
                                       .flex_row()
                                       .items_center()
                                       .gap(12)
                                       .rounded(4)
                                       .text_size(14)
                                       .line_height(22)
                                       .text_color(ui::rgb_color(0x1F2329))
                                       .cursor_pointer());
}

// Takes the panel by value, so callers must go on with the returned one. The listener stops left
// presses only.
fw::Div swallow_presses(fw::Div panel) {
    return std::move(panel).occlude().on_mouse_down(
        fw::MouseButton::Left, [](const fw::MouseDownEvent&, fw::Window&, fw::App& app) { app.stop_propagation(); });
}

}  // namespace velto::editor_ui

namespace velto::overlays {

// Deferring draws the content after the page, and the priority orders it among the deferred
// layers: at 1 it lies beneath the countdown dialog's 10.
fw::AnyElement anchored_popover(float x, float y, fw::Corner corner, fw::AnyElement content) {
    auto box = fw::anchored().position_mode(fw::AnchorPosition::Local).position({x, y}).anchor(corner);
    box.child(std::move(content));
    // The holder sits at the layer's top-left with no size of its own, so
    // the popover neither takes room in the page nor is clipped by it.
    return fw::into_any(
        fw::div().absolute().top(0).left(0).child(fw::deferred(std::move(box)).priority(POPOVER_LAYER)));
}

// Appends after the cells already there. A range of 30 to 35 adds five, and an empty one adds
// none.
void push_spacer_cells(std::vector<fw::AnyElement>& cells, std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) cells.push_back(fw::into_any(fw::div().size(24).flex_none()));
}

}  // namespace velto::overlays
