#pragma once
// What a frame paints: a flat list of primitives in paint order. Each carries
// the clip (content mask) and opacity in force when it was painted. Plain
// data, so tests can inspect it and any painter can draw it.
//
// Glyph runs name their font face by an opaque id handed out by the text
// system; the Qt painter draws them through fw::platform::qt::paint_glyph_run
// (see framework/platform/qt/painter.hpp).

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "framework/geometry/geometry.hpp"

namespace fw {

struct LinearGradient {
    float angle = 180;  // degrees, CSS convention: 180 runs top to bottom
    Hsla from;
    Hsla to;
    float from_position = 0;  // 0..1 along the gradient line
    float to_position = 1;
    bool operator==(const LinearGradient&) const = default;
};

// Tag order: 0 solid colour, 1 linear gradient.
using Background = std::variant<Hsla, LinearGradient>;
inline std::size_t tag(const Background& b) { return b.index(); }

enum class BorderStyle : std::uint8_t { Solid, Dashed };

struct ContentMask {
    Bounds bounds;
    Corners<float> corner_radii;
    bool operator==(const ContentMask&) const = default;
};

struct Quad {
    Bounds bounds;
    Background background = Hsla{};
    Edges<float> border_widths;
    Hsla border_color;
    BorderStyle border_style = BorderStyle::Solid;
    Corners<float> corner_radii;
    bool operator==(const Quad&) const = default;
};

// `bounds` is the shape that casts the shadow (already offset and spread).
struct Shadow {
    Bounds bounds;
    Corners<float> corner_radii;
    Hsla color;
    float blur = 0;
    bool operator==(const Shadow&) const = default;
};

struct Glyph {
    std::uint32_t id = 0;
    Point position;  // relative to the run's origin (baseline)
    bool operator==(const Glyph&) const = default;
};

// A run's glyphs, never changed once made and shared by every copy of the
// run: a kept subtree's paint is replayed into each frame without copying
// its text, and two frames' runs holding the same list compare at once.
class GlyphList {
public:
    GlyphList() = default;
    GlyphList(std::initializer_list<Glyph> glyphs) : GlyphList(std::vector<Glyph>(glyphs)) {}
    explicit GlyphList(std::vector<Glyph> glyphs);

    std::size_t size() const { return shared_ ? shared_->glyphs.size() : 0; }
    bool empty() const { return size() == 0; }
    const Glyph* data() const { return shared_ ? shared_->glyphs.data() : nullptr; }
    const Glyph* begin() const { return data(); }
    const Glyph* end() const { return data() + size(); }
    const Glyph& operator[](std::size_t i) const { return shared_->glyphs[i]; }
    const Glyph& front() const { return shared_->glyphs.front(); }
    const Glyph& back() const { return shared_->glyphs.back(); }
    // The box around every glyph's pen (no ink), worked out when the list
    // was made; empty for no glyphs.
    Bounds pens() const { return shared_ ? shared_->pens : Bounds{}; }
    // The very same list, not only the same glyphs.
    bool shares(const GlyphList& other) const { return shared_ == other.shared_; }
    bool operator==(const GlyphList& other) const;

private:
    struct Shared {
        std::vector<Glyph> glyphs;
        Bounds pens;
    };
    std::shared_ptr<const Shared> shared_;
};

struct GlyphRunPrimitive {
    std::uint64_t font = 0;  // face handle from the text system
    float font_size = 0;
    Point origin;  // baseline start, window coordinates
    Hsla color;
    bool color_emoji = false;
    GlyphList glyphs;
    bool operator==(const GlyphRunPrimitive&) const = default;
};

struct Underline {
    Point origin;
    float width = 0;
    float thickness = 1;
    Hsla color;
    bool wavy = false;
    bool operator==(const Underline&) const = default;
};

struct Strikethrough {
    Point origin;
    float width = 0;
    float thickness = 1;
    Hsla color;
    bool operator==(const Strikethrough&) const = default;
};

struct PathCommand {
    enum class Kind : std::uint8_t { MoveTo, LineTo, QuadTo, CubicTo, ArcTo, Close };
    Kind kind = Kind::MoveTo;
    Point to;
    Point c1;  // control points; ArcTo: c1 = radii, c2.x = rotation degrees
    Point c2;
    bool large_arc = false;
    bool sweep = false;
    bool operator==(const PathCommand&) const = default;
};

// Build paths in window coordinates.
class PathBuilder {
public:
    PathBuilder& move_to(Point p) { return add({PathCommand::Kind::MoveTo, p, {}, {}}); }
    PathBuilder& line_to(Point p) { return add({PathCommand::Kind::LineTo, p, {}, {}}); }
    PathBuilder& quad_to(Point c, Point p) { return add({PathCommand::Kind::QuadTo, p, c, {}}); }
    PathBuilder& cubic_to(Point c1, Point c2, Point p) { return add({PathCommand::Kind::CubicTo, p, c1, c2}); }
    // SVG-style elliptical arc from the current point.
    PathBuilder& arc_to(Point radii, float rotation, bool large_arc, bool sweep, Point p) {
        return add({PathCommand::Kind::ArcTo, p, radii, {rotation, 0}, large_arc, sweep});
    }
    PathBuilder& close() { return add({PathCommand::Kind::Close, {}, {}, {}}); }
    std::vector<PathCommand> build() && { return std::move(commands_); }
    const std::vector<PathCommand>& commands() const { return commands_; }

private:
    PathBuilder& add(PathCommand c) {
        commands_.push_back(c);
        return *this;
    }
    std::vector<PathCommand> commands_;
};

struct PathPrimitive {
    std::vector<PathCommand> commands;
    Hsla color;
    float stroke_width = 0;  // 0 fills the path
    bool operator==(const PathPrimitive&) const = default;
};

// SVG drawn as a mask in one colour.
struct SvgPrimitive {
    Bounds bounds;
    std::string path;  // asset path, for inspection
    std::shared_ptr<const std::string> data;
    Hsla color;
    float rotation = 0;  // degrees about the centre
    bool operator==(const SvgPrimitive&) const = default;
};

// Decoded pixels, premultiplied-free RGBA8, row-major.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    bool operator==(const Bitmap&) const = default;
};

struct ImagePrimitive {
    Bounds bounds;
    Bounds source;  // the part of the bitmap that fills `bounds`, in bitmap pixels
    std::shared_ptr<const Bitmap> bitmap;
    Corners<float> corner_radii;
    bool grayscale = false;
    bool operator==(const ImagePrimitive&) const = default;
};

// Tag order is the variant order.
using PrimitiveKind = std::variant<Quad, Shadow, GlyphRunPrimitive, Underline, Strikethrough, PathPrimitive,
                                   SvgPrimitive, ImagePrimitive>;

struct Primitive {
    PrimitiveKind kind;
    std::optional<ContentMask> mask;
    float opacity = 1;
    std::uint32_t layer = 0;  // 0 the page, then one per deferred layer in paint order
    bool operator==(const Primitive&) const = default;
    std::size_t tag() const { return kind.index(); }
};

class Scene {
public:
    Size size;
    float scale = 1;
    std::vector<Primitive> primitives;

    void clear() { primitives.clear(); }
    template <class P>
    std::vector<const P*> all() const {
        std::vector<const P*> out;
        for (auto& p : primitives)
            if (auto* v = std::get_if<P>(&p.kind)) out.push_back(v);
        return out;
    }
    bool operator==(const Scene&) const = default;
};

// A box that holds every pixel the primitive can touch, its mask and
// antialiasing included; generous for glyphs, whose ink is known only to the
// text system.
Bounds visual_bounds(const Primitive& primitive);

// What must be repainted to turn a window showing `before` into `after`:
// whole-pixel boxes in window coordinates around the primitives that differ
// (those outside a common subsequence of the two lists, so every pixel
// outside the boxes is painted by the same primitives in the same order).
// Empty when nothing changed; the whole window when the size or scale
// changed or the boxes would cover most of it.
std::vector<Bounds> repaint_area(const Scene& before, const Scene& after);

}  // namespace fw
