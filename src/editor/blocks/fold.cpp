// The triangle left of a foldable block's first line: down while open, a
// quarter turn to the right while folded; a press folds or unfolds.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "src/editor/overlays/overlays.hpp"
#include "src/editor/blocks/block.hpp"
#include "src/ui/widgets.hpp"

namespace velto::render {

namespace {

constexpr float TURN_SECONDS = 0.2f;
constexpr std::string_view GROUP = "fold-handler";

}  // namespace

bool is_handle_block(const editor::Editor& ed, BlockId id) { return overlays::shows_block_handle(ed, id); }

float fold_turn(bool folded, std::optional<float> elapsed) {
    float t = 1;
    if (elapsed) t = std::clamp(*elapsed / TURN_SECONDS, 0.f, 1.f);
    const float e = 1 - std::pow(1 - t, 3.f);
    return folded ? e : 1 - e;
}

std::optional<fw::AnyElement> render_fold_handle(RenderPass& pass, const Block& block, const BlockRenderCtx& ctx,
                                                 fw::Window& window) {
    if (ctx.compact || ctx.no_handles || pass.read_only) return std::nullopt;
    const editor::Editor& ed = *pass.editor;
    // The cheap test first: most blocks are neither folded nor under the pointer.
    if (!block.folded && !is_handle_block(ed, block.id)) return std::nullopt;
    if (!ed.core.is_foldable(block.id)) return std::nullopt;

    const float h = block_text_style(block, ctx).line_height;
    float inset = -20;
    float pad = 2;
    if (const Block* parent = ed.core.parent_block(block.id)) {
        if (parent->tag() == model::BlockTag::Column) pad = 0;
        else if (parent->tag() == model::BlockTag::Quote) inset = -34;
    }
    std::optional<float> elapsed;
    if (ed.fold_turn && ed.fold_turn->first == block.id)
        elapsed = std::chrono::duration<float>(window.app().now() - ed.fold_turn->second).count();
    const float degrees = -90.f * fold_turn(block.folded, elapsed);

    auto icon = fw::svg("editor-icons/triangle-down.svg")
                    .size(16)
                    .flex_none()
                    .text_color(ui::fw_color(theme::token_text_caption()))
                    .group_hover(std::string(GROUP), ui::text_color_refinement(ui::fw_color(theme::token_text())))
                    .with_rotation(degrees);
    auto handle = fw::div()
                      .id(fw::ElementId(block.folded ? "unfold" : "fold", static_cast<std::int64_t>(block.id)))
                      .group(std::string(GROUP))
                      .absolute()
                      .left(inset)
                      .top((h - 16) / 2)
                      .w(16 + pad)
                      .h(16)
                      .pl(pad)
                      .cursor_pointer()
                      .child(std::move(icon))
                      .on_mouse_down(fw::MouseButton::Left, [weak = pass.handle, id = block.id](
                                                                const fw::MouseDownEvent&, fw::Window&, fw::App& app) {
                          // The press is the handle's; the page below must not move the caret too.
                          app.stop_propagation();
                          (void)weak.update(app, [&](editor::Editor& e, editor::EditorContext& cx) {
                              on_fold_handle_mouse_down(e, id, cx);
                          });
                      });
    return fw::into_any(ui::tooltip(std::move(handle), block.folded ? "展开" : "收起", std::nullopt));
}

void on_fold_handle_mouse_down(editor::Editor& ed, BlockId id, editor::EditorContext& cx) {
    ed.core.toggle_fold(id);
    ed.core.validate_selection();
    // Folding is a way of reading: in read mode it stands and is not reverted as an edit.
    if (ed.read_snapshot) ed.read_snapshot = ed.core.document.clone();
    ed.fold_turn = std::pair{id, cx.app().now()};
    ed.after_edit(cx);
}

}  // namespace velto::render
