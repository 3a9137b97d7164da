#pragma once
// The page's own vertical scrollbar: a thumb along the right edge of a
// track canvas, computed each frame from the page list's scroll position and
// dragged through listeners the paint installs. The drag state lives with
// the editor, so a drag survives the frames it spans.

#include <cstdint>
#include <memory>
#include <optional>

#include "framework/app/elements.hpp"
#include "framework/app/window.hpp"

namespace velto::render {

struct ScrollbarState {
    std::uint32_t dragging = 0;
    float grab_offset = 0;  // the pointer's distance below the thumb's top at the press
    // Frozen at the press so the thumb keeps its size under the pointer.
    float content_height = 0;
    float thumb_height = 0;
    bool hovered = false;
};

// What the scroll container reports: the distance scrolled from the top.
struct ScrollMetrics {
    float scrolled = 0;
    float content = 0;
    float viewport = 0;
    bool operator==(const ScrollMetrics&) const = default;
};

struct ScrollThumb {
    float top = 0;
    float height = 0;
    float content = 0;
    float viewport = 0;
    fw::Bounds hitbox;  // the 12 px lane at the track's right edge
    bool operator==(const ScrollThumb&) const = default;
};

// None while the content fits (not more than the viewport and a pixel).
std::optional<ScrollThumb> scrollbar_prepaint(const ScrollbarState& state, fw::Bounds track, ScrollMetrics metrics);

// The scrolled distance a drag asks for with the pointer at `pointer_y`;
// the top of the track gives 0 and its bottom exactly the end.
float scrollbar_drag_distance(const ScrollbarState& state, fw::Bounds track, float pointer_y, float content,
                              float viewport);

struct ThumbLook {
    float width = 4;
    fw::Hsla color;
};
ThumbLook thumb_look(const ScrollbarState& state);

// The page list as a scroll container: its measured heights, and the
// estimate for items not measured yet.
ScrollMetrics list_scroll_metrics(const fw::ListState& list);
void scroll_list_to(fw::ListState& list, float distance);

// Draws the thumb and installs this frame's press, move and release listeners.
void scrollbar_paint(fw::Bounds track, const std::optional<ScrollThumb>& thumb,
                     const std::shared_ptr<ScrollbarState>& state, const std::shared_ptr<fw::ListState>& list,
                     fw::Window& window);

}  // namespace velto::render
