#pragma once
// The gap click: a press and release in the empty space next to a block that
// has no text to click into (an image, a divider, a table, ...) inserts an
// empty paragraph there. The search reads the rectangles of the last frame,
// as the drop search does, without dragged ids.

#include <utility>

#include "src/editor/drag/drag.hpp"

namespace velto::gap {

using drag::block_subtree_bounds;
using drag::DropQuery;
using drag::DropSide;

inline constexpr float GAP_REACH = 16;   // how close to a non-text block the point must be
inline constexpr float CLICK_SLOP = 10;  // how far the release may be from the press, on each axis

// Kinds a click cannot put the caret into: all but the text kinds and the column.
bool non_text(const model::Block& block);

// The slot the point's gap belongs to, side None when there is none. Above
// the first block only counts inside a quote, callout or column.
std::pair<model::BlockId, DropSide> gap_slot(const DropQuery& q, const model::BlockList& siblings, bool top_level);

}  // namespace velto::gap
