#include "framework/scene/scene.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <tuple>

namespace fw {

namespace {

// Antialiasing reaches into the next pixel; one more keeps rounding safe.
constexpr float FRINGE = 2;
// Beyond this share of the window a full repaint costs no more.
constexpr float FULL_SHARE = 0.6f;
// How far ahead a changed stretch is searched for the lists meeting again.
constexpr std::size_t RESYNC = 48;
// More boxes than this are merged into one.
constexpr std::size_t MAX_BOXES = 32;

struct Extent {
    float l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
    void add(Point p) {
        l = std::min(l, p.x);
        t = std::min(t, p.y);
        r = std::max(r, p.x);
        b = std::max(b, p.y);
    }
    Bounds grown(float d) const {
        if (l > r) return {};
        return {{l - d, t - d}, {r - l + 2 * d, b - t + 2 * d}};
    }
};

Bounds grow(const Bounds& b, float d) {
    return {{b.left() - d, b.top() - d}, {b.size.width + 2 * d, b.size.height + 2 * d}};
}

// Ink may reach an em before a glyph's pen, two past it (wide emoji,
// italics) and well above and below the baseline. `pens` is the box around
// the glyphs' pens, relative to the run's origin.
Bounds ink_around(const GlyphRunPrimitive& run, const Bounds& pens) {
    const float em = std::max(1.f, run.font_size);
    const Point at = run.origin + pens.origin;
    return {{at.x - em - FRINGE, at.y - 1.5f * em - FRINGE},
            {pens.size.width + 3 * em + 2 * FRINGE, pens.size.height + 2.25f * em + 2 * FRINGE}};
}

Bounds pens_of(std::span<const Glyph> glyphs) {
    if (glyphs.empty()) return {};
    Extent e;
    for (const Glyph& g : glyphs) e.add(g.position);
    return {{e.l, e.t}, {e.r - e.l, e.b - e.t}};
}

Bounds glyph_bounds(const GlyphRunPrimitive& run, std::span<const Glyph> glyphs) {
    if (glyphs.empty()) return {};
    return ink_around(run, pens_of(glyphs));
}

Bounds kind_bounds(const PrimitiveKind& kind) {
    return std::visit(
        [](const auto& v) -> Bounds {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Quad> || std::is_same_v<T, ImagePrimitive>) {
                return grow(v.bounds, FRINGE);
            } else if constexpr (std::is_same_v<T, Shadow>) {
                return grow(v.bounds, 2 * std::max(0.f, v.blur) + FRINGE);
            } else if constexpr (std::is_same_v<T, GlyphRunPrimitive>) {
                return v.glyphs.empty() ? Bounds{} : ink_around(v, v.glyphs.pens());
            } else if constexpr (std::is_same_v<T, Underline> || std::is_same_v<T, Strikethrough>) {
                float reach = 2 * std::max(1.f, v.thickness) + FRINGE;
                return {{v.origin.x - FRINGE, v.origin.y - reach}, {v.width + 2 * FRINGE, 2 * reach}};
            } else if constexpr (std::is_same_v<T, PathPrimitive>) {
                Extent e;
                Point current;
                for (const PathCommand& c : v.commands) {
                    if (c.kind == PathCommand::Kind::Close) continue;
                    if (c.kind == PathCommand::Kind::ArcTo) {
                        // The arc stays within its radii of both ends.
                        float rx = std::abs(c.c1.x), ry = std::abs(c.c1.y), rr = std::max(rx, ry);
                        for (Point p : {current, c.to}) {
                            e.add({p.x - 2 * rr, p.y - 2 * rr});
                            e.add({p.x + 2 * rr, p.y + 2 * rr});
                        }
                    } else if (c.kind == PathCommand::Kind::QuadTo) {
                        e.add(c.c1);
                    } else if (c.kind == PathCommand::Kind::CubicTo) {
                        e.add(c.c1);
                        e.add(c.c2);
                    }
                    e.add(c.to);
                    current = c.to;
                }
                return e.grown(std::max(0.f, v.stroke_width) + FRINGE);
            } else if constexpr (std::is_same_v<T, SvgPrimitive>) {
                if (v.rotation == 0) return grow(v.bounds, FRINGE);
                float half = std::hypot(v.bounds.size.width, v.bounds.size.height) / 2;
                Point c = v.bounds.center();
                return {{c.x - half - FRINGE, c.y - half - FRINGE}, {2 * (half + FRINGE), 2 * (half + FRINGE)}};
            } else {
                return {};
            }
        },
        kind);
}

// Out to whole pixels at `scale`, in window coordinates.
Bounds snapped(const Bounds& b, float scale) {
    float l = std::floor(b.left() * scale) / scale, t = std::floor(b.top() * scale) / scale;
    float r = std::ceil(b.right() * scale) / scale, btm = std::ceil(b.bottom() * scale) / scale;
    return {{l, t}, {r - l, btm - t}};
}

// What of `b` the primitive's mask lets show, antialiasing included.
Bounds masked(const Primitive& primitive, const Bounds& b) {
    return primitive.mask ? b.intersect(grow(primitive.mask->bounds, FRINGE)) : b;
}

// Two runs of text drawn in the same font, size, colour and place, under
// the same mask, opacity and layer: their pixels differ only where their
// glyphs do.
bool same_run_style(const Primitive& a, const GlyphRunPrimitive& x, const Primitive& b, const GlyphRunPrimitive& y) {
    return x.font == y.font && x.font_size == y.font_size && x.origin == y.origin && x.color == y.color &&
           x.color_emoji == y.color_emoji && a.mask == b.mask && a.opacity == b.opacity && a.layer == b.layer;
}

static_assert(sizeof(Glyph) == sizeof(std::uint32_t) + sizeof(Point), "a glyph's bytes are its fields");

// Whether two runs draw the same glyphs: one list shared by both (a kept
// row's run in two frames) needs no reading, and others are compared as
// bytes: the same bytes draw the same glyphs (a zero of the other sign only
// costs a repaint), and a long run's glyphs are most of what a frame's
// compare reads.
bool same_glyphs(const GlyphList& a, const GlyphList& b) {
    if (a.shares(b)) return true;
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Glyph)) == 0);
}

// Whether the two paint the same pixels, read as `==` reads them but for a
// run's glyphs (see same_glyphs).
bool paints_alike(const Primitive& a, const Primitive& b) {
    const auto* x = std::get_if<GlyphRunPrimitive>(&a.kind);
    const auto* y = std::get_if<GlyphRunPrimitive>(&b.kind);
    if (!x || !y) return a == b;
    return same_run_style(a, *x, b, *y) && same_glyphs(x->glyphs, y->glyphs);
}

}  // namespace

GlyphList::GlyphList(std::vector<Glyph> glyphs) {
    if (glyphs.empty()) return;
    const Bounds pens = pens_of(glyphs);
    shared_ = std::make_shared<const Shared>(Shared{std::move(glyphs), pens});
}

bool GlyphList::operator==(const GlyphList& other) const { return shares(other) || std::ranges::equal(*this, other); }

Bounds visual_bounds(const Primitive& primitive) { return masked(primitive, kind_bounds(primitive.kind)); }

std::vector<Bounds> repaint_area(const Scene& before, const Scene& after) {
    const Bounds window{{0, 0}, after.size};
    if (before.size != after.size || before.scale != after.scale || !(after.scale > 0)) return {window};
    const auto& a = before.primitives;
    const auto& b = after.primitives;
    std::vector<Bounds> boxes;
    auto add = [&](Bounds v) {
        v = v.intersect(window);
        if (v.empty()) return;
        v = snapped(v, after.scale);
        // Touching or overlapping the last box: one box (lines of one paragraph).
        if (!boxes.empty() && boxes.back().intersects(grow(v, 1))) {
            Bounds& last = boxes.back();
            float l = std::min(last.left(), v.left()), t = std::min(last.top(), v.top());
            float r = std::max(last.right(), v.right()), btm = std::max(last.bottom(), v.bottom());
            last = {{l, t}, {r - l, btm - t}};
        } else {
            boxes.push_back(v);
        }
    };
    auto changed = [&](const Primitive& p) { add(visual_bounds(p)); };
    // A run of text edited in place, drawn at the same spot in the same
    // style: only the glyphs between its common start and end changed, and
    // the kept ones paint the same pixels, so a letter typed at the end of a
    // long line repaints around that letter rather than the whole line.
    auto edited = [&](const Primitive& was, const Primitive& now) {
        const auto* x = std::get_if<GlyphRunPrimitive>(&was.kind);
        const auto* y = std::get_if<GlyphRunPrimitive>(&now.kind);
        if (!x || !y || !same_run_style(was, *x, now, *y)) {
            changed(was);
            changed(now);
            return;
        }
        const std::span<const Glyph> g(x->glyphs), h(y->glyphs);
        const std::size_t common = std::min(g.size(), h.size());
        std::size_t head = 0;
        while (head < common && g[head] == h[head]) ++head;
        std::size_t tail = 0;
        while (tail < common - head && g[g.size() - 1 - tail] == h[h.size() - 1 - tail]) ++tail;
        for (const auto& [run, glyphs, prim] : {std::tuple{x, g, &was}, std::tuple{y, h, &now}}) {
            // Up to the next kept glyph's pen too: a glyph's ink may reach
            // past its own pen by its advance (a three-em dash), which that
            // pen marks.
            const std::size_t end = std::min(glyphs.size(), glyphs.size() - tail + 1);
            if (end <= head) continue;
            add(masked(*prim, glyph_bounds(*run, glyphs.subspan(head, end - head))));
        }
    };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (paints_alike(a[i], b[j])) {
            ++i;
            ++j;
            continue;
        }
        // The nearest place the lists meet again, skipping `da` old and `db` new primitives.
        std::size_t skip_a = a.size() - i, skip_b = b.size() - j;
        bool met = false;
        for (std::size_t d = 1; d <= RESYNC && !met; ++d)
            for (std::size_t da = 0; da <= d; ++da) {
                std::size_t db = d - da;
                if (i + da < a.size() && j + db < b.size() && paints_alike(a[i + da], b[j + db])) {
                    skip_a = da;
                    skip_b = db;
                    met = true;
                    break;
                }
            }
        // Old and new primitives between the same two kept ones are taken
        // in pairs, in order, so the pairs keep their order among themselves.
        const std::size_t paired = std::min(skip_a, skip_b);
        for (std::size_t k = 0; k < paired; ++k) edited(a[i + k], b[j + k]);
        for (std::size_t k = paired; k < skip_a; ++k) changed(a[i + k]);
        for (std::size_t k = paired; k < skip_b; ++k) changed(b[j + k]);
        i += skip_a;
        j += skip_b;
        if (boxes.size() > MAX_BOXES) return {window};
    }
    for (; i < a.size(); ++i) changed(a[i]);
    for (; j < b.size(); ++j) changed(b[j]);
    float area = 0;
    for (const Bounds& box : boxes) area += box.size.width * box.size.height;
    if (boxes.size() > MAX_BOXES || area > FULL_SHARE * window.size.width * window.size.height) return {window};
    return boxes;
}

}  // namespace fw
