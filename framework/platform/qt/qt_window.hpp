#pragma once
// Windows that draw their own caption have no system frame to resize them
// by: a thin band along their edges hands a press to the window system's
// resize instead. Pure, so tests need no display.

#include <cstdint>

#include "framework/geometry/geometry.hpp"

namespace fw::platform::qt {

inline constexpr float RESIZE_BAND = 6;

enum ResizeEdge : std::uint8_t { EDGE_NONE = 0, EDGE_LEFT = 1, EDGE_TOP = 2, EDGE_RIGHT = 4, EDGE_BOTTOM = 8 };

// The edges that `p` (window coordinates) lies on in a window of `size`; a
// corner gives two. Windows too small for two bands have none.
std::uint8_t resize_edges(Point p, Size size, float band = RESIZE_BAND);

}  // namespace fw::platform::qt
