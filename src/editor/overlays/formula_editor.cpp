// The formula editor under an inline or display formula: its source in a
// multi-line field, written into the document on every keystroke.

#include <string>

#include "core/i18n/i18n.hpp"
#include "src/editor/overlays/edit_popovers.hpp"
#include "src/editor/overlays/overlays.hpp"
#include "src/editor/overlays/popover_rules.hpp"
#include "src/editor/overlays/steps.hpp"

namespace velto::editor {

std::optional<std::pair<BlockId, std::size_t>> Editor::formula_at(BlockId block, fw::Point point) const {
    auto it = layout->find(block);
    if (it == layout->end()) return std::nullopt;
    for (const auto* chips : {&it->second.chips, &it->second.boxed_chips})
        for (const text::ChipPlacement& c : *chips)
            if (fw::Bounds{{c.x, c.y}, {c.width, c.height}}.contains(point))
                return core.math_at(block, c.index) ? std::optional(std::pair{block, std::size_t{c.index}})
                                                    : std::nullopt;
    return std::nullopt;
}

bool Editor::press_formula(TextPos pos, fw::Point point, EditorContext& cx) {
    const auto formula = formula_at(pos.block, point);
    if (!formula) return false;
    open_formula_editor(formula->first, formula->second, cx);
    return true;
}

}  // namespace velto::editor

namespace velto::overlays::steps {

void formula_editor(Editor& ed, fw::Window& window, EditorContext& cx, Out& out) {
    // Not laid out (scrolled away, or not drawn yet): nothing this frame. The
    // page's anchor check draws once more when the chip appears, so the pass
    // itself never asks for frames.
    const auto& open = *ed.overlay.as<popover::Formula>();
    const ResolvedAnchor anchor = record_anchor(ed, {AnchorKind::InlineObject, 0, open.block, open.offset});
    if (!anchor.found) return;

    const bool focused = open.latex.entity.read(cx.app()).focus_handle.is_focused(window);
    const fw::Hsla blue = ui::rgb_color(0x336DF4);
    auto input = fw::div()
                     .id("equation-input")
                     .rounded(6)
                     .border(1)
                     .border_color(focused ? blue : ui::rgb_color(0xD0D3D6))
                     .pt(8)
                     .pb(8)
                     .p_x(12)
                     .max_h(500)
                     .overflow_hidden()
                     .flex()
                     .child(fw::AnyView(open.latex.entity));
    auto hint = fw::div()
                    .mt(8)
                    .text_size(12)
                    .line_height(20)
                    .text_color(ui::rgb_color(0x8F959E))
                    .child(std::string(i18n::tr("按 ESC 完成输入")));
    auto panel = editor_ui::swallow_presses(editor_ui::raised_panel()
                                                .id("equation-editor")
                                                .w(400)
                                                .pt(16)
                                                .p_x(16)
                                                .pb(8)
                                                .flex_col()
                                                .child(style::hover_border_given(std::move(input), blue))
                                                .child(std::move(hint)));
    // The panel grows with the source's lines: its last height decides the side.
    const auto drawn = window.bounds_of(fw::ElementId("equation-editor"));
    const Placement p = overlays::formula_editor(anchor.bounds, drawn ? drawn->size.height : FORMULA_EDITOR_HEIGHT,
                                                 window.viewport_size().height, *ed.layer_origin);
    out.push_back(anchored_popover(p.at.x, p.at.y, p.corner, fw::into_any(std::move(panel))));
}

}  // namespace velto::overlays::steps
