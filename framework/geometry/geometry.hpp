/*
 * Defines small value types for boxes, per-side and per-corner values, and colours. Box operations
 * return new values and leave their operands unchanged. Colours are held as Hsla and turned into
 * Rgba8 for byte output; out-of-range components are kept until to_rgba8 wraps the hue and clamps
 * the rest.
 */
#pragma once
// Plain geometry and colour values shared by layout, scene and elements.
// Logical pixels throughout; the platform multiplies by the scale factor.

#include <algorithm>
#include <cstdint>
#include <string>

namespace fw {

struct Point {
    float x = 0;
    float y = 0;
    bool operator==(const Point&) const = default;
    Point operator+(Point o) const { return {x + o.x, y + o.y}; }
    Point operator-(Point o) const { return {x - o.x, y - o.y}; }
};

struct Size {
    float width = 0;
    float height = 0;
    bool operator==(const Size&) const = default;
};

struct Bounds {
    Point origin;
    Size size;
    bool operator==(const Bounds&) const = default;

    float left() const { return origin.x; }
    float top() const { return origin.y; }
    float right() const { return origin.x + size.width; }
    float bottom() const { return origin.y + size.height; }
    Point center() const { return {origin.x + size.width / 2, origin.y + size.height / 2}; }
    bool empty() const { return size.width <= 0 || size.height <= 0; }
    // Half-open, so adjacent boxes never both contain a point on their shared edge.
    bool contains(Point p) const { return p.x >= left() && p.x < right() && p.y >= top() && p.y < bottom(); }
    // Strict comparisons mean boxes that only share an edge do not intersect, in keeping with the
    // half-open contains().
    bool intersects(const Bounds& o) const {
        return left() < o.right() && o.left() < right() && top() < o.bottom() && o.top() < bottom();
    }
    // Boxes that do not overlap give a zero extent, never a negative one: x ranges 0..10 and
    // 20..30 give l = 20, r = 10 and width 0.
    Bounds intersect(const Bounds& o) const {
        float l = std::max(left(), o.left()), t = std::max(top(), o.top());
        float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
        return {{l, t}, {std::max(0.f, r - l), std::max(0.f, b - t)}};
    }
    Bounds offset(Point d) const { return {origin + d, size}; }
    // Each side moves in by d, so the size shrinks by 2 * d and stops at zero. A width of 10 with
    // d = 6 becomes 0, though the origin still moves by 6. A negative d grows the box.
    Bounds inset(float d) const {
        return {{origin.x + d, origin.y + d}, {std::max(0.f, size.width - 2 * d), std::max(0.f, size.height - 2 * d)}};
    }
};

inline Bounds bounds(float x, float y, float w, float h) { return {{x, y}, {w, h}}; }

// Field order is clockwise from the top, which matters for brace initialisation.
template <class T>
struct Edges {
    T top{};
    T right{};
    T bottom{};
    T left{};
    bool operator==(const Edges&) const = default;
    static Edges all(T v) { return {v, v, v, v}; }
};

// Clockwise from the top left.
template <class T>
struct Corners {
    T top_left{};
    T top_right{};
    T bottom_right{};
    T bottom_left{};
    bool operator==(const Corners&) const = default;
    static Corners all(T v) { return {v, v, v, v}; }
};

// Hue, saturation and lightness in 0..1, alpha in 0..1.
struct Hsla {
    float h = 0;
    float s = 0;
    float l = 0;
    float a = 0;
    bool operator==(const Hsla&) const = default;

    bool transparent() const { return a <= 0; }
    // Scales the existing alpha instead of replacing it, so two calls with 0.5 on an opaque colour
    // leave 0.25.
    Hsla opacity(float f) const { return {h, s, l, a * f}; }
};

struct Rgba8 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba8&) const = default;
};

// The result is fully opaque; bits above the low 24 are ignored.
Hsla rgb(std::uint32_t rrggbb);
// 0xRRGGBBAA, as colour tables write it.
Hsla rgba(std::uint32_t rrggbbaa);
Hsla hsla(float h, float s, float l, float a);
Hsla black();
Hsla white();
Hsla transparent_black();
Rgba8 to_rgba8(const Hsla& c);
Hsla from_rgba8(Rgba8 c);
std::string to_hex(const Hsla& c);  // "#RRGGBBAA", for test messages

}  // namespace fw
