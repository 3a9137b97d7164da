// The small bar over a hovered callout: its palette button opens the
// callout's colour panel, which hangs under the bar.

#include "src/editor/overlays/block_menu.hpp"
#include "src/editor/overlays/overlays.hpp"
#include "src/editor/overlays/steps.hpp"

namespace velto::overlays {

namespace {

// 46 wide with the panel's border; the panel (230) centres under it.
constexpr float BAR_HALF_WIDTH = 23;
// With its border the bar is 42 high (40 + 2), so a rise of 51 leaves 9 px between it and the
// callout.
constexpr float BAR_RISE = 51;
constexpr float PANEL_TOP = 46;
// Centring 230 under 46 gives (46 - 230) / 2 = -92; the remaining pixel is the bar's left border.
// A change to either width has to be carried over here.
constexpr float PANEL_LEFT = -93;

bool panel_open_for(const Editor& ed, BlockId callout) {
    return ed.overlay.is<popover::CalloutPalette>() && ed.overlay.block() == callout;
}

}  // namespace

// Does nothing while any overlay is open, so a pointer crossing the button can't replace another
// popover.
void hover_callout_palette(Editor& ed, BlockId callout, EditorContext& cx) {
    if (!ed.overlay.is_none()) return;
    ed.overlay = popover::CalloutPalette{callout};
    cx.notify();
}

// After a hover has opened the panel, the first press closes it. Over another popover, where
// hovering does nothing, a press puts this panel in its place.
void press_callout_palette(Editor& ed, BlockId callout, EditorContext& cx) {
    cx.app().stop_propagation();
    if (panel_open_for(ed, callout)) ed.close_popover();
    else ed.overlay = popover::CalloutPalette{callout};
    cx.notify();
}

std::optional<fw::AnyElement> render_callout_bar(Editor& ed, BlockId callout, EditorContext& cx) {
    const ResolvedAnchor anchor = record_anchor(ed, {AnchorKind::Block, 0, callout, 0});
    if (!anchor.found) return std::nullopt;
    const bool open = panel_open_for(ed, callout);
    auto button = style::hover_bg_tint_10(icon_cell("callout-palette", "palette", 0x2B2F36));
    if (open) button.bg(editor_ui::shadow_ink(0.10f));
    button
        .on_hover(cx.listener([callout](Editor& e, const bool& inside, fw::Window&, EditorContext& ecx) {
            if (inside) hover_callout_palette(e, callout, ecx);
        }))
        .on_mouse_down(fw::MouseButton::Left,
                       cx.listener([callout](Editor& e, const fw::MouseDownEvent&, fw::Window&, EditorContext& ecx) {
                           press_callout_palette(e, callout, ecx);
                       }));
    auto bar = editor_ui::popover_panel()
                   .id("callout-bar")
                   .relative()
                   .child(fw::div().w(44).h(40).p_x(10).flex_row().items_center().child(std::move(button)));
    // As a child of the bar the panel moves with it and shares its `swallow_presses` wrapper.
    if (open)
        bar.child(fw::div().absolute().top(PANEL_TOP).left(PANEL_LEFT).child(render_callout_panel(ed, callout, cx)));
    const fw::Bounds b = anchor.bounds;
    // A callout at left 100, top 300 and 600 wide puts the bar at x = 100 + 300 - 23 = 377 and y =
    // 300 - 51 = 249 in the window, before the shift to the layer's origin.
    const fw::Point at = to_layer({b.left() + b.size.width / 2 - BAR_HALF_WIDTH, b.top() - BAR_RISE}, *ed.layer_origin);
    return anchored_popover(at.x, at.y, fw::Corner::TopLeft, fw::into_any(editor_ui::swallow_presses(std::move(bar))));
}

}  // namespace velto::overlays

namespace velto::overlays::steps {

void callout_bar(Editor& ed, BlockId callout, fw::Window&, EditorContext& cx, Out& out) {
    if (auto bar = render_callout_bar(ed, callout, cx)) out.push_back(std::move(*bar));
}

}  // namespace velto::overlays::steps
