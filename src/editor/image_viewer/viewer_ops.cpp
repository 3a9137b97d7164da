// Opening the image viewer on an image block, and the viewer's neighbours
// that the drawing asks the host for.

#include "src/editor/view.hpp"

namespace velto::editor {

void Editor::open_lightbox(BlockId block, EditorContext& cx) {
    lightbox::ViewerState& v = image.viewer;
    std::vector<BlockId> images;
    model::walk_blocks(core.document.blocks, [&](const Block& b) {
        if (std::holds_alternative<BlockKind::Image>(b.kind)) images.push_back(b.id);
    });
    auto it = std::ranges::find(images, block);
    if (it == images.end()) return;
    const lightbox::ViewerState fresh;
    v.open = true;
    v.images = std::move(images);
    v.index = static_cast<std::size_t>(it - v.images.begin());
    v.opened = cx.now();
    v.closing.reset();
    v.controls_changed = cx.now();
    v.controls_shown = true;
    v.refit_pending = true;
    v.zoom = 1;
    v.pan = {};
    v.rotation = 0;
    v.actual_size = false;
    v.panning = false;
    v.rotated.reset();
    v.rotated_for.reset();
    (void)fresh;
    if (auto* window = cx.app().window(window_id)) v.focus.focus(*window);
    cx.notify();
}

}  // namespace velto::editor
