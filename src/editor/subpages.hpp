#pragma once
// The sub-page list block: the open document's children in the document
// tree, each opened by a press on its row. The block holds nothing of its
// own, so every such block of a document lists the same children.

#include <optional>
#include <string>

#include "framework/app/elements.hpp"
#include "src/editor/blocks/block.hpp"

namespace velto::render {

// The "doc" icon when there is no icon text, else the icon at 16 px.
fw::AnyElement document_icon(const std::optional<std::string>& icon);

fw::AnyElement render_subpage_list(RenderPass& pass, BlockId block, fw::Window& window);

// A primary press on a row: the press stops here and the editor asks for
// the document to be opened. Does nothing once the editor is gone.
void on_subpage_row_mouse_down(const fw::WeakEntity<editor::Editor>& editor, const std::string& doc_id, fw::App& app);

}  // namespace velto::render
