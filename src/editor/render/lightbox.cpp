/*
 * Works out from a ViewerState what one frame shows, and applies a zoom step to it. The fades
 * depend on the times stored in the state and the caller's now, so no opacity is kept between
 * frames. Apart from zoom_by, which writes zoom and pan, these functions leave the state alone.
 */
#include "src/editor/render/lightbox.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

namespace velto::lightbox {

namespace {

float seconds_since(fw::Instant t, fw::Instant now) {
    return std::max(0.f, std::chrono::duration<float>(now - t).count());
}

}  // namespace

float hidden_fraction(const ViewerState& v, fw::Instant now) {
    if (v.closing) return std::min(seconds_since(*v.closing, now) / FADE_SECONDS, 1.f);
    const float t = std::min(seconds_since(v.opened, now) / FADE_SECONDS, 1.f);
    return (1 - t) * (1 - t) * (1 - t);
}

float controls_opacity(const ViewerState& v, fw::Instant now) {
    const float u = 1 - std::min(seconds_since(v.controls_changed, now) / FADE_SECONDS, 1.f);
    const float e = 1 - u * u * u;
    return v.controls_shown ? e : 1 - e;
}

bool animating(const ViewerState& v, fw::Instant now) {
    const float fade = FADE_SECONDS;
    return v.closing || seconds_since(v.opened, now) < fade || seconds_since(v.controls_changed, now) < fade;
}

fw::Bounds picture_box(fw::Size natural, std::uint8_t rotation, float zoom, fw::Point pan, fw::Size view) {
    float w = natural.width, h = natural.height;
    if (rotation % 2 == 1) std::swap(w, h);
    const fw::Size shown{w * zoom, h * zoom};
    return fw::Bounds{{view.width / 2 + pan.x - shown.width / 2, view.height / 2 + pan.y - shown.height / 2}, shown};
}

Toolbar toolbar(const ViewerState& v) {
    Toolbar t;
    const std::size_t n = v.images.size();
    t.counter = fmt::format("{}/{}", v.index + 1, n);
    t.zoom = fmt::format("{}%", static_cast<long>(std::lround(v.zoom * 100)));
    t.prev = v.index > 0;
    t.next = v.index + 1 < n;
    // The limits carry a little slack, so rounding in the clamped zoom can't leave a button
    // enabled at either end.
    t.zoom_out = v.zoom > 0.1001f;
    t.zoom_in = v.zoom < 4.9999f;
    t.at_actual_size = v.actual_size && std::abs(v.zoom - 1) < 0.01f;
    return t;
}

void zoom_by(ViewerState& v, float factor) {
    const float z = std::clamp(v.zoom * factor, MIN_ZOOM, MAX_ZOOM);
    // Pan is measured from the view's centre, so scaling it by the clamped ratio keeps the same
    // picture point there: 4.8 times 1.15 clamps to 5, and a pan of 48 becomes 50.
    if (v.zoom > 0) v.pan = {v.pan.x * z / v.zoom, v.pan.y * z / v.zoom};
    v.zoom = z;
    v.actual_size = false;
}

}  // namespace velto::lightbox
