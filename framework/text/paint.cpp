/*
 * Turns shaped lines into positioned backgrounds, glyph runs, underlines and strikethroughs, and
 * those into window primitives. The decorations of a line become byte spans, each visual line
 * becomes a byte slice with its x range, and paint_slice intersects the two and appends to one
 * LinePaint. Byte indices into the line's text are what ties glyphs, spans and slices together.
 */
#include <algorithm>

#include "framework/text/text.hpp"

namespace fw {

namespace {

// Byte range of every decoration run, in order.
struct Span {
    std::size_t start, end;
    const DecorationRun* run;
};

// The spans point into line.decorations, so the line must outlive them unchanged. Lengths 3 and 2
// give [0, 3) and [3, 5).
std::vector<Span> decoration_spans(const ShapedLine& line) {
    std::vector<Span> out;
    std::size_t at = 0;
    for (const auto& d : line.decorations) {
        out.push_back({at, at + d.len, &d});
        at += d.len;
    }
    return out;
}

// An index past the last span takes the last run; null comes back only when there are no spans.
const DecorationRun* decoration_at(const std::vector<Span>& spans, std::size_t index) {
    for (const auto& s : spans)
        if (index >= s.start && index < s.end) return s.run;
    return spans.empty() ? nullptr : spans.back().run;
}

struct VisualSlice {
    std::size_t start, end;  // bytes of the visual line
    float x_start, x_end;    // in the unwrapped line
    float top;
};

// dx is where the slice's left edge lands. A glyph at 130 in the unwrapped line, in a slice
// starting at 100 with dx 10, is drawn at 40.
void paint_slice(const ShapedLine& line, const VisualSlice& v, float dx, float y, float line_height,
                 const std::vector<Span>& spans, LinePaint& out) {
    // Spare height is split evenly above and below: line height 20, ascent 12 and descent 4 put
    // the baseline 14 below y.
    const float baseline = y + (line_height - line.ascent - line.descent) * 0.5f + line.ascent;

    for (const auto& s : spans) {
        std::size_t a = std::max(s.start, v.start), b = std::min(s.end, v.end);
        if (a >= b) continue;
        float x0 = line.x_for_index(a), x1 = b >= v.end ? v.x_end : line.x_for_index(b);
        float left = dx + x0 - v.x_start, width = x1 - x0;
        if (width <= 0) continue;
        if (s.run->background_color && !s.run->background_color->transparent()) {
            auto& bgs = out.backgrounds;
            Bounds r{{left, y}, {width, line_height}};
            // Neighbouring runs of one colour become one box, so no seam shows.
            if (!bgs.empty() && bgs.back().color == *s.run->background_color &&
                std::abs(bgs.back().bounds.right() - left) < 0.01f && bgs.back().bounds.top() == y)
                bgs.back().bounds.size.width += width;
            else bgs.push_back({r, *s.run->background_color});
        }
        if (const auto& u = s.run->underline) {
            float t = std::max(0.5f, u->thickness);
            // At font size 16 and thickness 1 this lies 1.6 + 0.5 = 2.1 below the baseline.
            float uy = baseline + std::max(1.0f, line.font_size * 0.1f) + t * 0.5f;
            out.underlines.push_back({{left, uy}, width, t, u->color.value_or(s.run->color), u->wavy});
        }
        if (const auto& st = s.run->strikethrough) {
            float t = std::max(0.5f, st->thickness);
            out.strikethroughs.push_back(
                {{left, baseline - line.font_size * 0.3f}, width, t, st->color.value_or(s.run->color), false});
        }
    }

    for (const auto& run : line.runs) {
        // Points into out.glyph_runs, whose elements move when it grows, so it is taken again
        // after each push_back.
        GlyphRunPaint* current = nullptr;
        for (const auto& g : run.glyphs) {
            if (g.index < v.start || g.index >= v.end) continue;
            // A glyph gets one colour, that of its cluster's first byte, even if the cluster
            // reaches into the next run.
            const DecorationRun* d = decoration_at(spans, g.index);
            Hsla color = d ? d->color : black();
            if (color.transparent()) continue;
            if (!current || current->color != color || current->color_glyphs != g.is_emoji) {
                out.glyph_runs.push_back({run.font_id, line.font_size, color, g.is_emoji, {}});
                current = &out.glyph_runs.back();
            }
            current->glyphs.push_back({g.id, {dx + g.position.x - v.x_start, baseline + g.position.y}});
        }
    }
}

}  // namespace

LinePaint paint_line(const ShapedLine& line, Point origin, float line_height) {
    LinePaint out;
    auto spans = decoration_spans(line);
    paint_slice(line, {0, line.len + 1, 0, line.width, 0}, origin.x, origin.y, line_height, spans, out);
    return out;
}

LinePaint paint_wrapped_line(const WrappedLine& line, Point origin, float line_height, std::span<const float> line_tops,
                             TextAlign align, float align_width) {
    LinePaint out;
    const auto& l = line.unwrapped;
    auto spans = decoration_spans(l);
    std::size_t n = line.visual_line_count();
    for (std::size_t k = 0; k < n; ++k) {
        VisualSlice v;
        v.start = line.visual_line_start(k);
        // The last row ends one past the text, as the single slice in paint_line does; the others
        // end where the next begins.
        v.end = k + 1 < n ? line.visual_line_start(k + 1) : l.len + 1;
        v.x_start = l.x_for_index(v.start);
        v.x_end = k + 1 < n ? l.x_for_index(v.end) : l.width;
        // Rows without a given top continue below the last one: tops {0, 20} and line height 20
        // put row 3 at 20 + 2 * 20 = 60.
        v.top = k < line_tops.size()
                    ? line_tops[k]
                    : (line_tops.empty() ? 0 : line_tops.back()) +
                          static_cast<float>(k + (line_tops.empty() ? 0 : 1) - line_tops.size()) * line_height;
        float shift = 0;
        float w = v.x_end - v.x_start;
        // A row wider than align_width stays at the left edge instead of moving out past it. With
        // 100 to fill and a row of 60, right shifts by 40 and centre by 20.
        if (align == TextAlign::right) shift = std::max(0.0f, align_width - w);
        else if (align == TextAlign::center) shift = std::max(0.0f, (align_width - w) * 0.5f);
        paint_slice(l, v, origin.x + shift, origin.y + v.top, line_height, spans, out);
    }
    return out;
}

// Backgrounds come first and strikethroughs last, so primitives painted in this order put text
// over its background and the strike over the text.
std::vector<PrimitiveKind> line_primitives(const LinePaint& paint) {
    std::vector<PrimitiveKind> out;
    out.reserve(paint.backgrounds.size() + paint.glyph_runs.size() + paint.underlines.size() +
                paint.strikethroughs.size());
    for (const auto& b : paint.backgrounds) {
        Quad q;
        q.bounds = b.bounds;
        q.background = b.color;
        out.emplace_back(std::move(q));
    }
    for (const auto& r : paint.glyph_runs) {
        GlyphRunPrimitive g;
        g.font = r.font_id.value;
        g.font_size = r.font_size;
        g.color = r.color;
        g.color_emoji = r.color_glyphs;
        g.origin = r.glyphs.empty() ? Point{} : r.glyphs.front().origin;
        std::vector<Glyph> glyphs;
        glyphs.reserve(r.glyphs.size());
        // Glyphs are stored relative to the first one, which sits at zero: x origins 10 and 18
        // become 0 and 8.
        for (const auto& gl : r.glyphs) glyphs.push_back({gl.id, gl.origin - g.origin});
        g.glyphs = GlyphList(std::move(glyphs));
        out.emplace_back(std::move(g));
    }
    for (const auto& u : paint.underlines) out.emplace_back(Underline{u.origin, u.width, u.thickness, u.color, u.wavy});
    for (const auto& s : paint.strikethroughs) out.emplace_back(Strikethrough{s.origin, s.width, s.thickness, s.color});
    return out;
}

}  // namespace fw
