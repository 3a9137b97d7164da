// A plain stand-in until every kind has its own renderer: text-bearing
// blocks draw their text through the block text element, the rest a box
// whose rectangle is what a press on it hits.

#include "src/editor/blocks/block.hpp"

namespace velto::render {

fw::AnyElement render_block(RenderPass& pass, const Block& block, const BlockList&, std::size_t,
                            const BlockRenderCtx& ctx, fw::Window&) {
    const editor::Editor& ed = *pass.editor;
    if (pass.rendered_ids && !ctx.compact && !ctx.no_handles && !pass.read_only) pass.rendered_ids->push_back(block.id);
    if (const model::RichText* text = ed.core.text_block(block.id)) {
        text::BlockTextElement e;
        e.block_id = block.id;
        e.text = *text;
        e.layouts = pass.text_layouts;
        e.store = ed.text_store;
        e.id = fw::ElementId("editor-text", static_cast<std::int64_t>(block.id));
        if (!pass.read_only) {
            const auto& sel = ed.core.selection;
            if (sel.head.block == block.id && !ed.core.block_selection) {
                e.caret = sel.head.offset;
                e.caret_visible = ed.caret_visible && pass.editor_focused;
            }
            if (pass.selection && pass.visible_order)
                if (auto range = pass.selection->range_in(block.id, text->text.size(), *pass.visible_order);
                    range && range->first < range->second)
                    e.selection = text::ByteRange{range->first, range->second};
            if (ed.marked_range && ed.marked_range->block == block.id)
                e.marked = text::ByteRange{ed.marked_range->start, ed.marked_range->end};
        }
        return fw::into_any(std::move(e));
    }
    return fw::into_any(
        fw::div()
            .id(fw::ElementId("editor-block", static_cast<std::int64_t>(block.id)))
            .h(24)
            .on_bounds([bounds = pass.block_bounds, id = block.id](fw::Bounds b, fw::Window&, fw::App&) {
                if (bounds) (*bounds)[id] = b;
            }));
}

}  // namespace velto::render
