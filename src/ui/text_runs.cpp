/*
 * Turns byte boundaries into styled text runs, for highlighted lines and for code previews, and
 * tests rectangles for overlap. Both run builders go through each_segment, make one run per pair
 * of neighbouring boundaries, and style it by the first range that covers the whole segment. A
 * range thus shows fully only if its ends are boundaries too, which is why highlight_segments
 * hands the ranges to highlight_boundaries first.
 */
#include "src/ui/text_runs.hpp"

#include <bit>
#include <cstdint>

#include "core/theme/theme.hpp"

namespace velto {

namespace {

constexpr std::string_view CJK_PUNCTUATION_FONT = "PingFang SC";

fw::Hsla to_fw(theme::Hsla c) { return {c.h, c.s, c.l, c.a}; }

// Segment pairs (a, b) with a < b, skipping malformed or repeated boundaries.
template <typename Fn>
void each_segment(std::span<const std::size_t> segments, Fn fn) {
    // Starting at 1 means an empty list or a single boundary yields no segment. {0, 3, 3, 7}
    // yields (0, 3) and (3, 7).
    for (std::size_t i = 1; i < segments.size(); ++i)
        if (segments[i] > segments[i - 1]) fn(segments[i - 1], segments[i]);
}

}  // namespace

namespace ui {

std::vector<fw::TextRun> segment_runs(std::string_view text, std::span<const std::size_t> segments,
                                      const fw::TextRun& base, std::span<const ByteRange> ranges, fw::Hsla highlight) {
    std::vector<fw::TextRun> runs;
    runs.reserve(segments.size());
    each_segment(segments, [&](std::size_t start, std::size_t end) {
        fw::TextRun run = base;
        run.len = end - start;
        // The start test keeps substr from throwing when a boundary lies past the end of the text.
        if (start < text.size() && only_cjk_punctuation(text.substr(start, end - start)))
            run.font.family = CJK_PUNCTUATION_FONT;
        for (auto [rs, re] : ranges) {
            // Partial cover does not count: segment 2 to 5 keeps the base colour under a range of
            // 0 to 4.
            if (rs <= start && end <= re) {
                run.color = highlight;
                break;
            }
        }
        runs.push_back(std::move(run));
    });
    return runs;
}

std::vector<fw::TextRun> highlight_segments(const fw::TextRun& base, std::string_view text,
                                            std::span<const ByteRange> ranges, fw::Hsla highlight) {
    // The temporary boundary list lives until the full call ends, so viewing it through a span is
    // fine here.
    return segment_runs(text, highlight_boundaries(text, ranges), base, ranges, highlight);
}

bool bounds_overlap(const fw::Bounds& a, const fw::Bounds& b) {
    // IEEE total order, so -0 sorts before +0 and NaN at the ends, as a
    // comparison of the bit patterns gives.
    auto key = [](float f) {
        auto i = std::bit_cast<std::int32_t>(f);
        // For a negative float the shift yields a mask of all bits but the sign, which reverses
        // the order of negative magnitudes. -0 becomes -1 and so sorts just below +0, which stays
        // 0.
        return i ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(i >> 31) >> 1);
    };
    auto less = [&](float x, float y) { return key(x) < key(y); };
    return less(a.origin.x, b.origin.x + b.size.width) && less(b.origin.x, a.origin.x + a.size.width) &&
           less(a.origin.y, b.origin.y + b.size.height) && less(b.origin.y, a.origin.y + a.size.height);
}

}  // namespace ui

namespace home {

std::vector<fw::TextRun> code_preview_runs(std::span<const std::size_t> segments,
                                           std::span<const CodePreviewSpan> spans) {
    std::vector<fw::TextRun> runs;
    runs.reserve(segments.size());
    const fw::Hsla plain = to_fw(theme::rgb_color(0x303335));
    each_segment(segments, [&](std::size_t start, std::size_t end) {
        fw::TextRun run;
        run.len = end - start;
        run.font.family = "Consolas";
        run.font.weight = 400;
        run.color = plain;
        // The first covering span wins, so where spans nest, their order in the list decides.
        for (const auto& span : spans) {
            if (span.start <= start && end <= span.end) {
                run.color = span.color;
                run.font.style = span.style;
                break;
            }
        }
        runs.push_back(std::move(run));
    });
    return runs;
}

}  // namespace home

}  // namespace velto
