/*
 * Converts between a cover's stored position, a fraction of the drawn image, and the pixel offset
 * at which the image is drawn. place goes from position to offset; drag_to calls it for the moving
 * axis and its limits, then runs the same formula backwards on the pointer's travel. Nothing is
 * kept between calls, so the caller has to store the point drag_to returns.
 */
#include <algorithm>
#include <cmath>

#include "src/editor/cover/cover.hpp"

namespace velto::cover {

// The cap takes over at a window height of about 1481 px; a 1000 px window gives 270.
float box_height(float viewport_height) { return std::min(0.27f * viewport_height, 400.f); }

std::optional<CoverPlacement> place(const CoverGeometry& g, fw::Point position) {
    // A side that is zero, infinite or NaN would make every offset infinite or NaN.
    auto usable = [](float side) { return std::isfinite(side) && side > 0; };
    if (!g.natural_known || !usable(g.image_width) || !usable(g.image_height) || !usable(g.box_width) ||
        !usable(g.box_height))
        return std::nullopt;
    CoverPlacement p;
    // The image is relatively taller, so the width fits and the height is cropped. A 1600 x 1600
    // image in a 1000 x 400 box is drawn 1000 x 1000 with an overflow of 600; position.y 0 gives
    // top -300, and 0.1 gives 100 - 300 = -200.
    if (g.image_width / g.image_height <= g.box_width / g.box_height) {
        p.width = g.box_width;
        p.height = g.image_height * g.box_width / g.image_width;
        p.overflow = p.height - g.box_height;
        // Rounding can leave the overflow slightly below zero; the max keeps the lower bound from
        // passing the upper one, which std::clamp doesn't allow.
        p.top = std::clamp(position.y * p.height - p.overflow / 2, -std::max(p.overflow, 0.f), 0.f);
    } else {
        p.wider = true;
        p.height = g.box_height;
        p.width = g.image_width * g.box_height / g.image_height;
        p.overflow = p.width - g.box_width;
        p.left = std::clamp(position.x * p.width - p.overflow / 2, -std::max(p.overflow, 0.f), 0.f);
    }
    return p;
}

float offset_of(const CoverPlacement& placement) { return placement.wider ? placement.left : placement.top; }

std::optional<fw::Point> drag_to(const CoverGeometry& g, const CoverEdit& edit, fw::Point pointer) {
    const auto p = place(g, edit.current);
    if (!p) return std::nullopt;
    // Travel is measured from the press, not from the previous move, so rounding doesn't add up
    // over a drag.
    const float travel = p->wider ? pointer.x - edit.press.x : pointer.y - edit.press.y;
    const float offset = std::clamp(edit.offset_at_press + travel, -std::max(p->overflow, 0.f), 0.f);
    const float size = p->wider ? p->width : p->height;
    // Inverse of the formula in place: with overflow 600 and size 1000, an offset of -200 gives
    // (-200 + 300) / 1000 = 0.1.
    const double fraction = (double(offset) + double(p->overflow) * 0.5) / double(size);
    const auto value = static_cast<float>(std::round(fraction * 1e6) / 1e6);
    // A press or pointer that is not a number would carry into the document.
    if (!std::isfinite(value)) return std::nullopt;
    fw::Point out = edit.current;
    (p->wider ? out.x : out.y) = value;
    return out;
}

}  // namespace velto::cover
