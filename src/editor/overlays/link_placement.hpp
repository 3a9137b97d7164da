#pragma once
// Where the link panel and the link card go, from the rectangles of the
// link's laid-out text (window coordinates, one per visual line).

#include <optional>
#include <span>

#include "src/editor/overlays/placement.hpp"

namespace velto::overlays {

inline constexpr float LINK_CARD_WIDTH = 315;
inline constexpr float LINK_CARD_HEIGHT = 42;
inline constexpr float LINK_CARD_GAP = 7;

// The panel's top-left, in window coordinates: at the range start's x, under
// the range's last line; an empty range sits one line under the caret's top.
fw::Point link_panel_point(fw::Point start_caret, std::span<const fw::Bounds> range_rects, float line_height);

// The smallest rectangle holding all of them; none for none.
std::optional<fw::Bounds> union_of(std::span<const fw::Bounds> rects);

// The card, centred on the link: above it (bottom-left corner 7 px over its
// top) when it lies at least a card and a gap under the page's visible top,
// else 7 px under its bottom. None without rectangles.
std::optional<Placement> link_card_placement(std::span<const fw::Bounds> link_rects, float viewport_top,
                                             fw::Point origin);

}  // namespace velto::overlays
