/*
 * Computes home page geometry and small text and lookup results from the arguments alone, with no
 * state kept. scrollbar_thumb turns a scroll offset into a thumb position and
 * scrollbar_drag_offset goes the other way; both use offsets that run from 0 down to minus the
 * scrollable height.
 */
#include <algorithm>

#include "src/home/home.hpp"

namespace velto::home {

SearchBoxFit search_box_fit(float window_width, bool sidebar_visible, float sidebar_width, float title_width) {
    const float w = window_width;
    // The outer max keeps clamp's upper bound at 240 or more, since std::clamp is undefined when
    // the bounds cross; at a width of 700, w - 540 is only 160.
    const float s =
        sidebar_visible ? std::clamp(sidebar_width, 240.f, std::max(240.f, std::min(w - 540.f, 800.f))) : 0.f;
    const float pad = sidebar_visible ? 26.f : 92.f;
    const float half = (w - s) / 2;
    const float f = std::min({360.f, w - s - 320.f, 2 * std::min(half - 211.f, half - title_width - pad - 16.f)});
    return {f, (w - s - f) / 2, f >= 120, f >= 200};
}

std::string box_hint_text(std::string_view hint) {
    std::string out;
    for (std::size_t i = 0; i < hint.size();) {
        if (hint.substr(i, 3) == " + ") {
            out += ' ';
            i += 3;
        } else {
            out += hint[i++];
        }
    }
    return out;
}

std::optional<fw::Bounds> scrollbar_thumb(fw::Bounds strip, ScrollMetrics m, const ScrollbarDrag& drag) {
    const float v = m.viewport;
    const float c = drag.dragging ? drag.content_height : m.content;
    if (!(c > v + 1)) return std::nullopt;
    const float h = strip.size.height;
    // While dragging, content and thumb height stay as they were at the press, so the thumb keeps
    // its size under the pointer. Otherwise a 400 viewport over 1600 of content gives 400 * 400 /
    // 1600 = 100, if THUMB_MIN is no larger.
    const float t = drag.dragging ? drag.thumb_height : std::min(h, std::max(THUMB_MIN, v * v / c));
    const float r = std::clamp(-m.offset / (c - v), 0.f, 1.f);
    return fw::Bounds{{strip.origin.x, strip.origin.y + (h - t) * r}, {strip.size.width, t}};
}

float scrollbar_drag_offset(float pointer_y, fw::Bounds strip, const ScrollbarDrag& drag, float max_scroll) {
    const float room = std::max(strip.size.height - drag.thumb_height, 1.f);
    const float r = std::clamp((pointer_y - drag.grab_offset - strip.origin.y) / room, 0.f, 1.f);
    return -r * max_scroll;
}

std::optional<fw::Bounds> element_bounds(const BoundsMap& map, std::string_view id) {
    auto it = map.find(std::string(id));
    if (it == map.end()) return std::nullopt;
    return it->second;
}

}  // namespace velto::home
