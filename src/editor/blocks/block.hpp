#pragma once
// One block's element, whatever its kind, and the per-row state the block
// renderers read. The main render builds one `RenderPass` per row (or per
// page for a static copy) and calls `render_block` for it; runs of siblings
// call it once per visible sibling.

#include <cstddef>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "core/model/model.hpp"
#include "framework/app/window.hpp"
#include "src/editor/render/render.hpp"
#include "src/editor/view.hpp"

namespace velto::render {

struct RenderPass {
    // The block whose row is drawn when its nested children are rows of their own.
    std::optional<BlockId> row_block;
    const editor::Editor* editor = nullptr;
    // The caret's visible order and the text selection over it, for the
    // selection tests of every text in the pass.
    const CaretOrder* visible_order = nullptr;
    const SelectionSpan* selection = nullptr;
    // The first automatically numbered equation of each block's text.
    const math::EquationOffsets* equation_numbers = nullptr;
    const std::unordered_set<BlockId, editor::IdHash>* selected_blocks = nullptr;
    // Filled by the text elements while painting.
    text::SharedLayoutMap text_layouts;
    // Filled while painting: each drawn block's painted bounds.
    std::shared_ptr<std::unordered_map<BlockId, fw::Bounds>> block_bounds;
    // Every block drawn in this pass, in drawing order.
    std::vector<BlockId>* rendered_ids = nullptr;
    bool editor_focused = false;
    bool read_only = false;  // a static copy: no handles, recording, caret or selection
};

// The element of one block: `siblings[index]`, drawn under `ctx`.
fw::AnyElement render_block(RenderPass& pass, const Block& block, const BlockList& siblings, std::size_t index,
                            const BlockRenderCtx& ctx, fw::Window& window);

}  // namespace velto::render
