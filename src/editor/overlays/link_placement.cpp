/*
 * Computes where the link popovers go without touching editor state: link_card_placement measures
 * the link through union_of in window coordinates and passes only the finished point through
 * to_layer.
 */
#include "src/editor/overlays/link_placement.hpp"

#include <algorithm>

namespace velto::overlays {

fw::Point link_panel_point(fw::Point start_caret, std::span<const fw::Bounds> range_rects, float line_height) {
    if (range_rects.empty()) return {start_caret.x, start_caret.y + line_height};
    return {start_caret.x, range_rects.back().bottom()};
}

std::optional<fw::Bounds> union_of(std::span<const fw::Bounds> rects) {
    if (rects.empty()) return std::nullopt;
    // Seeded from the first rectangle, not from zeros, which would drag the box to the window's
    // origin.
    float l = rects[0].left(), t = rects[0].top(), r = rects[0].right(), b = rects[0].bottom();
    for (const fw::Bounds& x : rects.subspan(1)) {
        l = std::min(l, x.left());
        t = std::min(t, x.top());
        r = std::max(r, x.right());
        b = std::max(b, x.bottom());
    }
    return fw::Bounds{{l, t}, {r - l, b - t}};
}

std::optional<Placement> link_card_placement(std::span<const fw::Bounds> link_rects, float viewport_top,
                                             fw::Point origin) {
    const auto box = union_of(link_rects);
    if (!box) return std::nullopt;
    const float x = box->center().x - LINK_CARD_WIDTH / 2;
    // With viewport_top at 100, the link's top must be at least 149 (42 + 7 lower) for the card to
    // go above.
    if (box->top() - (LINK_CARD_HEIGHT + LINK_CARD_GAP) >= viewport_top)
        return Placement{to_layer({x, box->top() - LINK_CARD_GAP}, origin), fw::Corner::BottomLeft};
    return Placement{to_layer({x, box->bottom() + LINK_CARD_GAP}, origin), fw::Corner::TopLeft};
}

}  // namespace velto::overlays
