#pragma once
// What Copy and Cut take out of a document, and the clipboard forms of such a
// fragment. EditorCore::selection_fragment builds the fragment itself.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/editor/editor.hpp"

namespace velto::editor {

// Each block's position in the caret order (EditorCore::visible_blocks).
using VisibleIndex = std::unordered_map<BlockId, std::size_t, IdHash>;

VisibleIndex visible_index(const std::vector<VisibleBlock>& order);

// Cuts a copied block list at the end of a selection: blocks that come after
// the end block in the caret order are removed, the end block keeps its text
// up to the end offset, and the same applies to every remaining block's
// children. Blocks outside the caret order (containers, tables, folded
// content) stay unless everything visible inside them lies past the end.
void trim_after(BlockList& blocks, std::size_t end_index, BlockId end_block, std::size_t end_offset,
                const VisibleIndex& index);

// The clipboard's rich form: a document with an empty title whose blocks are
// the fragment, in the XML document form.
std::string fragment_xml(const std::vector<Block>& fragment);
// The blocks of such a text, with fresh ids; empty when it does not parse or
// holds no block.
std::vector<Block> fragment_from_xml(std::string_view xml);
// The non-empty texts of every block, children and table cells included, in
// document order, one per line.
std::string fragment_plain_text(const std::vector<Block>& fragment);

}  // namespace velto::editor
