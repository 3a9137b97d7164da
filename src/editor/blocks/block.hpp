#pragma once
// One block's element, whatever its kind, and the per-row state the block
// renderers read. The main render builds one `RenderPass` per row (or per
// page for a static copy) and calls `render_block` for it; runs of siblings
// call it once per visible sibling.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/model/model.hpp"
#include "core/theme/theme.hpp"
#include "framework/app/window.hpp"
#include "src/editor/render/render.hpp"
#include "src/editor/view.hpp"
#include "src/text/element.hpp"
#include "src/ui/tooltip.hpp"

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
    // The editor drawing its own page, inside its update: what the gutter
    // handle's listeners are built with. Absent for a static copy.
    editor::Editor* live = nullptr;
    editor::EditorContext* cx = nullptr;
    bool editor_focused = false;
    bool read_only = false;  // a static copy: no handles, recording, caret or selection
    // The block whose caret the editor paints over the page: its text paints none.
    std::optional<BlockId> caret_drawn_over;
    // The floating copy of dragged blocks: tables draw a simplified grid.
    bool drag_preview = false;
    // Where the pass's text keeps its layouts between frames; the editor's when unset.
    text::SharedTextStore text_store;
    // The editor's entity, which the presses on markers, boxes and handles update.
    fw::WeakEntity<editor::Editor> handle;
};

// A pass over the editor's shared maps for one frame, focus and recording
// off; `order` and `span` must outlive it.
RenderPass editor_pass(const editor::Editor& ed, const CaretOrder& order, const SelectionSpan& span,
                       fw::WeakEntity<editor::Editor> handle);

// The element of one block: `siblings[index]`, drawn under `ctx`.
fw::AnyElement render_block(RenderPass& pass, const Block& block, const BlockList& siblings, std::size_t index,
                            const BlockRenderCtx& ctx, fw::Window& window);

// ---- rows kept between frames

// Blocks whose look comes from the document and the editor state a kept
// row's key covers; anything with objects, code, images or other late
// content is built every frame.
bool keepable(const Block& b);
// Whether the editor draws state of its own on any block: search matches
// or heading numbers. Without, a block looks as it is.
bool draws_shown_state(const editor::Editor& ed);
// Adds the editor state drawn on a block and its children to a row key:
// search matches and heading numbers.
void hash_shown_state(const editor::Editor& ed, const Block& b, page::KeyHasher& h);

// ---- runs

// A column of the visible siblings, each in a wrapper whose top margin is its gap.
fw::AnyElement render_child_blocks(RenderPass& pass, const BlockList& siblings, const BlockRenderCtx& ctx,
                                   fw::Window& window);
// The indented container of a text-like block's nested children; an empty
// element when the block has none, is folded or its children are rows.
fw::AnyElement render_block_children(RenderPass& pass, const Block& block, const BlockRenderCtx& ctx,
                                     fw::Window& window);

// ---- text blocks

// The text style of a block's text. `level_or_done` is the heading level
// for headings and 1 for a done to-do.
text::BlockTextStyle block_text_style(model::BlockTag kind, std::uint8_t level_or_done, const BlockRenderCtx& ctx);
// The style of `block` itself (its level or done flag read from the kind).
text::BlockTextStyle block_text_style(const Block& block, const BlockRenderCtx& ctx);
// A text element for `block` filled from the editor: selection, caret,
// composition and equation numbers; sets `style.underline_links`.
text::BlockTextElement block_text_fields(const RenderPass& pass, BlockId id, const Block& block,
                                         text::BlockTextStyle style, std::uint8_t alignment,
                                         std::optional<std::string> placeholder);
fw::AnyElement render_text_block(RenderPass& pass, const Block& block, const BlockRenderCtx& ctx, fw::Window& window);

// ---- fold handles

// Whether the editor shows its block handle (and an open block's fold
// handle) on this block: not in read mode, no held press, no slash menu, no
// block drag, and its block or insert menu is open or it is hovered.
bool is_handle_block(const editor::Editor& ed, BlockId id);
// The handle's quarter turn, 0 pointing down and 1 pointing right, `elapsed`
// seconds after the block's fold state changed (none: at rest).
float fold_turn(bool folded, std::optional<float> elapsed);
std::optional<fw::AnyElement> render_fold_handle(RenderPass& pass, const Block& block, const BlockRenderCtx& ctx,
                                                 fw::Window& window);
void on_fold_handle_mouse_down(editor::Editor& ed, BlockId id, editor::EditorContext& cx);

// ---- list items

// The number a numbered item shows: counted back to the start of its run or
// to the nearest explicit start, saturating at the 32-bit maximum.
std::uint32_t list_number(const BlockList& siblings, std::size_t index);
fw::AnyElement render_list_item(RenderPass& pass, const Block& block, const BlockList& siblings, std::size_t index,
                                const BlockRenderCtx& ctx, fw::Window& window);
void on_todo_box_mouse_down(editor::Editor& ed, BlockId id, fw::Window& window, editor::EditorContext& cx);
void on_ordered_number_mouse_down(editor::Editor& ed, BlockId id, std::uint64_t depth, fw::Point pointer,
                                  editor::EditorContext& cx);

// ---- quotes, callouts, dividers

// What a kept-verbatim element shows: its tag and that it is preserved.
std::string raw_element_label(std::string_view tag, bool english);
// The ring two pixels outside a callout whose menu is open.
fw::Div with_callout_ring(fw::Div element);
void on_callout_emoji_mouse_down(editor::Editor& ed, BlockId id, editor::EditorContext& cx);
// The marks a themed divider paints in `bounds`: dots, one bar or dashes
// `thickness` high on the middle line.
std::vector<fw::Bounds> divider_marks(fw::Bounds bounds, float thickness, theme::BorderStyle style);
// Paints `divider_marks` with the theme's divider width, style and colour.
void paint_divider(fw::Bounds bounds, fw::Window& window);

// ---- tables and column layouts

fw::AnyElement render_table_block(RenderPass& pass, const Block& block, const BlockRenderCtx& ctx, fw::Window& window);
fw::AnyElement render_columns_block(RenderPass& pass, const Block& block, const BlockRenderCtx& ctx,
                                    fw::Window& window);

// ---- neighbours

// A builder of the gutter handle in place of the overlay layer's own (which
// the editor's page draws when none is set).
using BlockHandleBuilder =
    std::function<fw::AnyElement(const editor::Editor&, BlockId, float line_height, fw::Window&)>;
BlockHandleBuilder& block_handle_builder();

}  // namespace velto::render

namespace velto::style {

// Hover: the theme's fill_hover colour (the base's default when unset).
template <ui::BuiltElement E>
E hover_bg_theme(E&& e) {
    return std::move(e).hover(ui::background_refinement(ui::fw_color(theme::token_color(theme::UiToken::fill_hover))));
}

}  // namespace velto::style
