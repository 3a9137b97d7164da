#pragma once
// The simplified table the drag preview draws in place of the full one: the
// grid of cells with their borders, header fill and blocks, without handles,
// toolbars or selection.

#include "src/editor/blocks/block.hpp"

namespace velto::drag {

fw::AnyElement render_table_preview(const model::Table& table, const model::Block& block, render::RenderPass& pass,
                                    const render::BlockRenderCtx& ctx, fw::Window& window);

}  // namespace velto::drag
