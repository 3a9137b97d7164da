/*
 * Converts colours between 8-bit RGBA and floating-point HSLA. The packed-integer constructors
 * split their argument into bytes and go through from_rgba8, while to_hex goes through to_rgba8.
 */
#include "framework/geometry/geometry.hpp"

#include <cmath>

#include <fmt/format.h>

namespace fw {

Hsla from_rgba8(Rgba8 c) {
    float r = c.r / 255.f, g = c.g / 255.f, b = c.b / 255.f;
    float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    float l = (mx + mn) / 2, h = 0, s = 0;
    // Greys have equal channels and keep h = s = 0; without this test the divisions by d would be
    // by zero.
    if (mx != mn) {
        float d = mx - mn;
        s = l > 0.5f ? d / (2 - mx - mn) : d / (mx + mn);
        // Adding 6 keeps the hue positive: r=1, g=0, b=0.5 gives -0.5 + 6 = 5.5, then 5.5 / 6 =
        // 0.917.
        if (mx == r) h = (g - b) / d + (g < b ? 6 : 0);
        else if (mx == g) h = (b - r) / d + 2;
        else h = (r - g) / d + 4;
        h /= 6;
    }
    return {h, s, l, c.a / 255.f};
}

Hsla rgb(std::uint32_t v) { return from_rgba8({std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), 255}); }

Hsla rgba(std::uint32_t v) {
    return from_rgba8({std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
}

Hsla hsla(float h, float s, float l, float a) { return {h, s, l, a}; }
Hsla black() { return {0, 0, 0, 1}; }
Hsla white() { return {0, 0, 1, 1}; }
Hsla transparent_black() { return {0, 0, 0, 0}; }

// One step of 1 is enough to wrap t, as callers pass a wrapped hue shifted by at most a third.
static float hue_to_rgb(float p, float q, float t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.f / 6) return p + (q - p) * 6 * t;
    if (t < 0.5f) return q;
    if (t < 2.f / 3) return p + (q - p) * (2.f / 3 - t) * 6;
    return p;
}

Rgba8 to_rgba8(const Hsla& c) {
    // Hue is cyclic, so it wraps instead of clamping: -0.25 becomes 0.75.
    float h = c.h - std::floor(c.h);
    float s = std::clamp(c.s, 0.f, 1.f), l = std::clamp(c.l, 0.f, 1.f);
    float r = l, g = l, b = l;
    if (s > 0) {
        float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
        float p = 2 * l - q;
        r = hue_to_rgb(p, q, h + 1.f / 3);
        g = hue_to_rgb(p, q, h);
        b = hue_to_rgb(p, q, h - 1.f / 3);
    }
    auto byte = [](float v) { return std::uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255)); };
    return {byte(r), byte(g), byte(b), byte(c.a)};
}

std::string to_hex(const Hsla& c) {
    Rgba8 v = to_rgba8(c);
    return fmt::format("#{:02X}{:02X}{:02X}{:02X}", v.r, v.g, v.b, v.a);
}

}  // namespace fw
