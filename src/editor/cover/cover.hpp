#pragma once
// The document cover's geometry and its repositioning state: the image
// covers the full-width box, the overflowing axis is cropped, and a drag
// moves the visible part along that axis. Plain values; the editor draws
// the cover and feeds the pointer through these.

#include <cstdint>
#include <optional>

#include "framework/geometry/geometry.hpp"

namespace velto::cover {

// The cover's repositioning state.
struct CoverEdit {
    static constexpr std::uint32_t REPOSITIONING = 0;
    static constexpr std::uint32_t DRAGGING = 1;
    static constexpr std::uint32_t OFF = 2;

    std::uint32_t state = OFF;
    fw::Point press;            // pointer at the press that started the drag
    float offset_at_press = 0;  // image offset along the overflowing axis then
    fw::Point start;            // the document's position when repositioning began
    fw::Point current;          // the position shown while repositioning
    bool moved = false;
    bool repositioning() const { return state != OFF; }
    bool operator==(const CoverEdit&) const = default;
};

// What the last frame drew: the image's natural size (when known) and the box.
struct CoverGeometry {
    bool natural_known = false;
    float image_width = 0;
    float image_height = 0;
    float box_width = 0;
    float box_height = 0;
    bool operator==(const CoverGeometry&) const = default;
};

// Where the image goes inside the box.
struct CoverPlacement {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
    bool wider = false;  // the image is relatively wider: x is the moving axis
    float overflow = 0;  // drawn size beyond the box along that axis
    bool operator==(const CoverPlacement&) const = default;
};

// The box's height: 27 % of the window, 400 px at most.
float box_height(float viewport_height);

// The image scaled to cover the box; `position` is the fraction of the drawn
// size the image is moved from its centred place along the overflowing axis,
// kept inside the box's edges. None while the natural size is unknown or
// degenerate.
std::optional<CoverPlacement> place(const CoverGeometry& geometry, fw::Point position);

// The image offset (left or top) of a position along the moving axis.
float offset_of(const CoverPlacement& placement);

// A pointer move while dragging: the new position (6 decimals) on the moving
// axis, the other coordinate as it was. None when nothing can move.
std::optional<fw::Point> drag_to(const CoverGeometry& geometry, const CoverEdit& edit, fw::Point pointer);

}  // namespace velto::cover
