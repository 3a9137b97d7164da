/*
 * Turns a measured text into placed lines and chips, then answers geometry questions about them.
 * prepare_layout comes first: it takes over the measured lines, cuts them into visual lines and
 * places the chips. The TextLayout methods then map a byte offset to a point, an x to an offset
 * and a range to rectangles, and hit_test_blocks picks a block before asking its layout. All of
 * them share one coordinate rule: a glyph's x in the unwrapped line, less the visual line's
 * `x_start`, plus its `x_shift`, plus the bounds' origin.
 */
#include <algorithm>
#include <cmath>

#include "src/text/detail.hpp"
#include "src/text/text.hpp"

namespace velto::text {

namespace {

// Tells a hard line end from a soft wrap: true when no visual line follows, or the next one
// belongs to another logical line.
bool last_of_logical(const std::vector<VisualLine>& lines, std::size_t k) {
    return k + 1 >= lines.size() || lines[k + 1].line != lines[k].line;
}

// A boundary names the glyph that starts a visual line; one that names no
// glyph (a line edited since it was wrapped) ends the text there.
std::pair<std::size_t, float> boundary_point(const fw::ShapedLine& line, const fw::WrapBoundary& b) {
    if (b.run_ix >= line.runs.size() || b.glyph_ix >= line.runs[b.run_ix].glyphs.size()) return {line.len, line.width};
    const auto& g = line.runs[b.run_ix].glyphs[b.glyph_ix];
    // A glyph index beyond the line is cut to its length, so the offsets built from it stay inside
    // the line.
    return {std::min(g.index, line.len), g.position.x};
}

}  // namespace

std::optional<std::size_t> TextLayout::visual_line_of(std::uint64_t index) const {
    if (visual_lines.empty()) return std::nullopt;
    for (std::size_t k = 0; k < visual_lines.size(); ++k) {
        const auto& v = visual_lines[k];
        if (v.start <= index && (index < v.end || (index == v.end && last_of_logical(visual_lines, k)))) return k;
    }
    // An offset that no line covers, such as one past the text's end, falls on the last visual
    // line.
    return visual_lines.size() - 1;
}

// Gives the top left corner of the text at an offset, not its baseline. `shift` moves it below the
// extra room a tall chip took at the top of the line.
fw::Point TextLayout::position_for_index(std::uint64_t index) const {
    auto k = visual_line_of(index);
    if (!k) return bounds.origin;
    const auto& v = visual_lines[*k];
    if (v.line >= lines.size()) return {bounds.origin.x + v.x_shift, bounds.origin.y + v.top + v.shift};
    const auto& l = lines[v.line];
    // The subtraction is unsigned, so an offset before the line's start must become 0 first.
    const std::uint64_t local = index > l.offset ? index - l.offset : 0;
    // A glyph at 130 in the unwrapped line, on a visual line that starts at 100, is shifted by 10
    // and has its origin at 20, lands at 130 - 100 + 10 + 20 = 60.
    const float x = detail::x_at(l.line->unwrapped, local) - v.x_start + v.x_shift + bounds.origin.x;
    return {x, bounds.origin.y + v.top + v.shift};
}

// The reverse of position_for_index: `x` is in the coordinates of `bounds`, and the answer is kept
// within the given visual line. A line number past the last gives the end of the text, or 0 when
// there are no lines.
std::uint64_t TextLayout::index_for_x(std::uint64_t visual_line, float x) const {
    if (visual_line >= visual_lines.size()) return visual_lines.empty() ? 0 : visual_lines.back().end;
    const auto& v = visual_lines[visual_line];
    if (v.line >= lines.size()) return v.start;
    const auto& l = lines[v.line];
    const auto& shaped = l.line->unwrapped;
    float local = x - bounds.origin.x - v.x_shift + v.x_start;
    // Written as a negated test so that a NaN becomes 0 along with the negative values.
    if (!(local >= 0)) local = 0;

    // The nearest cluster edge; ties go to the earlier one. Past the last
    // glyph the line end competes with that glyph's start, so a click on the
    // left half of the last character lands before it.
    std::uint64_t b = shaped.len;
    bool found = false;
    std::size_t prev_index = 0;
    float prev_x = 0;
    for (const auto& run : shaped.runs) {
        for (const auto& g : run.glyphs) {
            if (g.position.x >= local) {
                // With edges at 0, 10 and 20, a point at 14 stops at the glyph at 20; 6 < 4 fails,
                // so the glyph at 10 wins. At 15 the test 5 < 5 fails too, which settles the tie.
                b = (g.position.x - local < local - prev_x) ? g.index : prev_index;
                found = true;
                break;
            }
            prev_index = g.index;
            prev_x = g.position.x;
        }
        if (found) break;
    }
    // With the last glyph at 20 and a width of 30, a point at 24 gives 6 >= 4 and lands before
    // that glyph; at 26 the line end is kept.
    if (!found && (shaped.width - local >= local - prev_x) && !shaped.runs.empty()) {
        // A line whose runs hold no glyphs has no previous index to offer, so its end stands.
        bool any = false;
        for (const auto& run : shaped.runs) any = any || !run.glyphs.empty();
        if (any) b = prev_index;
    }
    // The nearest edge may lie on another visual line of the same logical line. The inner max
    // keeps the upper limit from falling below the lower one, which std::clamp does not allow.
    // Under a placeholder both limits are 0, so any x answers 0.
    std::uint64_t r = std::clamp<std::uint64_t>(l.offset + b, v.start, std::max(v.start, v.end));

    const bool soft_wrap = visual_line + 1 < visual_lines.size() && visual_lines[visual_line + 1].line == v.line;
    if (soft_wrap && v.start < v.end && r == v.end) {
        // A caret at the wrap would show on the next line: stay before the
        // last cluster of this one.
        std::uint64_t last = v.start;
        for (const auto& run : shaped.runs)
            for (const auto& g : run.glyphs) {
                std::uint64_t at = l.offset + g.index;
                if (at >= v.start && at < v.end) last = std::max(last, at);
            }
        // For a wrapped line over [0, 3) with glyphs at 0, 1 and 2, a point at its far right gives
        // 2 instead of 3, since visual_line_of puts 3 on the next line.
        r = last;
    }
    return r;
}

// One rectangle for each visual line the half-open range [a, b) touches, in line order.
std::vector<fw::Bounds> TextLayout::rects_for_range(std::uint64_t a, std::uint64_t b) const {
    std::vector<fw::Bounds> out;
    for (std::size_t k = 0; k < visual_lines.size(); ++k) {
        const auto& v = visual_lines[k];
        const std::uint64_t lo = std::max(a, v.start);
        const std::uint64_t hi = std::min(b, v.end);
        // The second case keeps an empty line inside the range: in "a\n\nb" the range 0 to 4
        // covers the line at offset 2, whose start and end are equal.
        if (!(hi > lo || (hi == lo && v.start >= a && v.end < b))) continue;
        if (v.line >= lines.size()) continue;
        const auto& l = lines[v.line];
        auto screen_x = [&](std::uint64_t i) {
            const std::uint64_t local = i > l.offset ? i - l.offset : 0;
            return detail::x_at(l.line->unwrapped, local) - v.x_start + v.x_shift + bounds.origin.x;
        };
        const float left = screen_x(lo);
        float right = screen_x(hi);
        // A selected line break shows as 5 px past the line's end, which also gives an empty line
        // a visible width. Soft wraps get none.
        if (v.end < b && last_of_logical(visual_lines, k)) right += 5;
        // The height is the text's line height, not the visual line's own, which a tall chip may
        // have stretched.
        out.push_back(fw::bounds(left, bounds.origin.y + v.top + v.shift, right - left, line_height));
    }
    return out;
}

// Visual lines are in text order, so the last one holds the highest logical line number and sets
// the size of the result.
std::vector<std::uint64_t> TextLayout::visual_line_counts() const {
    if (visual_lines.empty()) return {};
    std::vector<std::uint64_t> counts(visual_lines.back().line + 1, 0);
    for (const auto& v : visual_lines)
        if (v.line < counts.size()) ++counts[v.line];
    return counts;
}

// Consumes the measure: its lines move into the layout. `line_boxes` must hold one box for each
// visual line in the order measure_block_text wrote them, as they are matched by a running count.
// With `text_empty` the lines shown are a placeholder's, so all their offsets become 0.
PreparedLayout prepare_layout(MeasuredText measured, fw::Bounds bounds, std::uint8_t alignment, bool text_empty,
                              bool code_text, float font_size) {
    PreparedLayout out;
    TextLayout& layout = out.layout;
    layout.lines = std::move(measured.lines);
    // Stands in for missing lines, because the code below and the layout's methods follow the
    // pointer unchecked.
    static const auto no_line = std::make_shared<const fw::WrappedLine>();
    for (auto& ol : layout.lines)
        if (!ol.line) ol.line = no_line;
    layout.bounds = bounds;
    layout.line_height = measured.line_height;
    layout.font_size = font_size;
    layout.code_text = code_text;

    std::size_t box = 0;
    float top = 0;
    layout.visual_lines.reserve(std::max(measured.line_boxes.size(), layout.lines.size()));
    // One buffer for every line: a long code text has thousands.
    std::vector<std::pair<std::size_t, float>> points;
    for (std::size_t k = 0; k < layout.lines.size(); ++k) {
        const auto& ol = layout.lines[k];
        const auto& shaped = ol.line->unwrapped;
        // Start, wrap points and end of the line: each neighbouring pair is a visual line. A line
        // of 12 bytes and 120 px wrapped at byte 5, x 50, gives [0, 5) from x 0 and [5, 12) from x
        // 50.
        points.assign(1, {0, 0.f});
        for (const auto& b : ol.line->wrap_boundaries) points.push_back(boundary_point(shaped, b));
        points.push_back({shaped.len, shaped.width});
        for (std::size_t j = 0; j + 1 < points.size(); ++j) {
            VisualLine v;
            // Boundaries keep their order, so start never passes end.
            const std::size_t s = points[j].first;
            const std::size_t e = std::max(points[j + 1].first, s);
            v.start = text_empty ? 0 : ol.offset + s;
            v.end = text_empty ? 0 : ol.offset + e;
            v.line = k;
            v.top = top;
            if (box < measured.line_boxes.size()) {
                v.height = measured.line_boxes[box].height;
                v.shift = measured.line_boxes[box].shift;
            } else {
                v.height = measured.line_height;
                v.shift = 0;
            }
            ++box;
            v.x_start = points[j].second;
            const float width = points[j + 1].second - points[j].second;
            // In 300 px a line of 120 is shifted by 180 when right aligned and by 90 when centred.
            // A line wider than the bounds has negative room and stays at the left edge.
            const float room = bounds.size.width - width;
            if (alignment == 2) v.x_shift = std::max(room, 0.f);
            else if (alignment == 1) v.x_shift = std::max(room * 0.5f, 0.f);
            top += v.height;
            layout.visual_lines.push_back(v);
        }
    }

    for (const auto& chip : measured.chips) {
        if (!chip) continue;
        auto k = layout.visual_line_of(chip->byte_index);
        if (!k) continue;
        const auto& v = layout.visual_lines[*k];
        const auto& ol = layout.lines[v.line];
        const auto& shaped = ol.line->unwrapped;
        const std::uint64_t local = chip->byte_index > ol.offset ? chip->byte_index - ol.offset : 0;
        const float x = detail::x_at(shaped, local) - v.x_start + v.x_shift + bounds.origin.x;
        float y = bounds.origin.y + v.top + v.shift;
        // Such a chip hangs from the line's centre rather than its top. The formula must match the
        // `centre` in measure_block_text, or the chip leaves the room reserved for it.
        if (!chip->own_extent)
            y += (measured.line_height - shaped.ascent - shaped.descent) * 0.5f + shaped.ascent - 0.375f * font_size;
        const fw::Bounds box_bounds = fw::bounds(x + chip->x_offset, y + chip->y_offset, chip->width, chip->height);
        const ChipPlacement placement{chip->byte_index, box_bounds.origin.x, box_bounds.origin.y, chip->width,
                                      chip->height};
        (chip->own_extent ? layout.boxed_chips : layout.chips).push_back(placement);
        // The anchor is the point before the chip's own offsets are added.
        out.chips.push_back({box_bounds, {x, y}, chip});
    }
    return out;
}

// Picks the candidate nearest to the point and the offset nearest within it. Vertical distance
// decides first and horizontal distance breaks ties; on a full tie the earlier candidate stays.
// The answer is empty when no candidate has a layout.
std::optional<std::pair<model::BlockId, std::uint64_t>> hit_test_blocks(fw::Point p,
                                                                        std::span<const model::BlockId> candidates,
                                                                        const LayoutMap& layouts) {
    if (candidates.empty() || layouts.empty()) return std::nullopt;
    const TextLayout* best = nullptr;
    model::BlockId best_id = 0;
    float best_dy = 0, best_dx = 0;
    for (auto id : candidates) {
        auto it = layouts.find(id);
        if (it == layouts.end()) continue;
        const fw::Bounds& b = it->second.bounds;
        // Zero while the point is level with the block, so blocks side by side are told apart by
        // `dx` alone.
        const float dy = p.y < b.top() ? b.top() - p.y : (p.y > b.bottom() ? p.y - b.bottom() : 0.f);
        const float dx = p.x < b.left() ? b.left() - p.x : (p.x > b.right() ? p.x - b.right() : 0.f);
        if (!best || dy < best_dy || (dy == best_dy && dx < best_dx)) {
            best = &it->second;
            best_id = id;
            best_dy = dy;
            best_dx = dx;
        }
    }
    if (!best) return std::nullopt;
    if (best->visual_lines.empty()) return std::pair{best_id, std::uint64_t{0}};
    const float ly = p.y - best->bounds.origin.y;
    // Starting from the last line makes a point below all lines land there; one above the block
    // takes the first line.
    std::size_t n = best->visual_lines.size() - 1;
    if (ly < 0) {
        n = 0;
    } else {
        for (std::size_t k = 0; k < best->visual_lines.size(); ++k)
            if (best->visual_lines[k].top + best->visual_lines[k].height > ly) {
                n = k;
                break;
            }
    }
    return std::pair{best_id, best->index_for_x(n, p.x)};
}

}  // namespace velto::text
