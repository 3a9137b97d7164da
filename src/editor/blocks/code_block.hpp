#pragma once
// The code block: its element and header actions, and the caption fields of
// code blocks and images.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/editor/blocks/block.hpp"
#include "src/editor/blocks/code_block_highlight.hpp"

namespace velto::render {

fw::AnyElement render_code_block(RenderPass& pass, const Block& block, std::string_view language, bool wrap,
                                 fw::Window& window);

// A header button box with the id (name, block id), in the active base's look.
fw::Div code_header_button(std::string_view name, BlockId id);
// The thin separator of the craft base, `right` from its item's right edge.
fw::Div code_header_separator(float right);

// Visual rows of each logical line of `text`: one each, or the stored counts
// of the last layout while wrapping (a 0 taken as 1, extra counts ignored).
std::vector<std::uint64_t> code_row_counts(std::string_view text, bool wrap, const std::vector<std::uint64_t>* stored);

// The key handed to the text element: it changes whenever the spans do.
std::string code_highlighter_key(std::string_view language, std::uint64_t revision);

// The block's spans for its text now, highlighting or fitting them when the
// text, language or theme changed; a long text also starts its background job.
const CodeHighlight& code_spans(const std::shared_ptr<CodeHighlights>& cache, BlockId id, std::string_view language,
                                std::string_view text, fw::App& app, fw::WeakEntity<editor::Editor> handle);

void on_code_language_mouse_down(editor::Editor& ed, BlockId id, editor::EditorContext& cx);
void on_code_wrap_mouse_down(editor::Editor& ed, BlockId id, editor::EditorContext& cx);
void on_code_fold_mouse_down(editor::Editor& ed, BlockId id, editor::EditorContext& cx);
// Reads the block's text now, so the clipboard never gets an older text.
void on_code_copy_mouse_down(const editor::Editor& ed, BlockId id, fw::App& app);
// Also the image caption's box.
void on_code_caption_mouse_down(editor::Editor& ed, editor::EditorContext& cx);

// ---- captions

// Creates the missing caption fields of `row` and the blocks inside it and
// brings the others up to date, leaving a field focused in `window` as the
// user typed it (no window: none is focused).
void caption_field(editor::Editor& ed, const Block& row, const fw::Window* window, editor::EditorContext& cx);
// Drops the caption fields, subscriptions, row counts and highlights of
// blocks no longer in the document, so they cannot grow without bound.
void prune_code_block_state(editor::Editor& ed);

}  // namespace velto::render

namespace velto::text {

struct CaptionEntry {
    model::BlockId block = 0;
    bool is_code = false;
    std::string caption;
    bool operator==(const CaptionEntry&) const = default;
};

// A code block's name (translated "代码块" when unnamed), an image's
// description (empty when none); nothing for other kinds.
std::optional<std::string> block_caption(const model::Block& block);
// The caption entries of a page row, in pre-order, table cells row by row.
std::vector<CaptionEntry> collect_captions(const model::Block& row);

}  // namespace velto::text

namespace velto::caption {

fw::Entity<input::TextField> new_field(fw::App& app, bool is_code, std::string_view caption);

}  // namespace velto::caption
