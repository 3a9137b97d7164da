#pragma once
// What the page header's controls decide beyond drawing: whether a cover
// position may be stored, and the document-information button.

#include <optional>
#include <span>
#include <vector>

#include "framework/geometry/geometry.hpp"
#include "src/editor/view.hpp"

namespace velto::editor {

// The position "确认" stores: the edited one when it moved from where
// editing began. A position that is not finite (a degenerate image or box,
// a damaged file) is never stored, so the document cannot be corrupted.
std::optional<fw::Point> cover_position_to_store(fw::Point start, fw::Point current);

// "展示文档信息": shows the document information again and hands the three
// display flags to the workspace.
void show_doc_info(Editor& ed, EditorContext& cx);

}  // namespace velto::editor

namespace velto::render {

// A tinted guide behind a nested row: the ancestor's depth and its colour.
struct TreeGuide {
    std::size_t depth = 0;
    fw::Hsla color;
};

// One element per guide, from 2 px left of the guide's indent to 2 px past
// the row's right edge; the last row of that ancestor's subtree rounds its
// bottom corners.
std::vector<fw::Div> ref_tree_guides(const page::PageItems& items, std::size_t index,
                                     std::span<const TreeGuide> guides);

}  // namespace velto::render
