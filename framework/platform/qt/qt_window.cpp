/*
 * Maps a window point to the resize edges it lies on, combined as bits.
 */
#include "framework/platform/qt/qt_window.hpp"

namespace fw::platform::qt {

std::uint8_t resize_edges(Point p, Size size, float band) {
    if (size.width < 4 * band || size.height < 4 * band) return EDGE_NONE;
    if (p.x < 0 || p.y < 0 || p.x >= size.width || p.y >= size.height) return EDGE_NONE;
    std::uint8_t edges = EDGE_NONE;
    if (p.x < band) edges |= EDGE_LEFT;
    // With width 100 and band 6, x = 94 is on the right edge, 93 is not.
    if (p.x >= size.width - band) edges |= EDGE_RIGHT;
    if (p.y < band) edges |= EDGE_TOP;
    if (p.y >= size.height - band) edges |= EDGE_BOTTOM;
    return edges;
}

}  // namespace fw::platform::qt
