/*
 * Draws one line of text over three passes. request_layout copies the inherited style into a new
 * Frame shared with the measure callback, which shapes the line on its first call. prepaint keeps
 * that line or builds a shortened one, and paint emits it. The order matters: without a shaped
 * line prepaint leaves nothing behind, and paint then draws nothing. The free functions that find
 * the cut and rebuild the runs work on byte offsets and keep no state.
 */
#include "src/ui/highlight_text.hpp"

#include <algorithm>
#include <cmath>

#include "core/utf8/utf8.hpp"
#include "framework/app/window.hpp"
#include "framework/label/label.hpp"
#include "src/ui/text_runs.hpp"

namespace velto::ui {

namespace {

constexpr std::string_view OVERFLOW_FONT = ".SystemUIFont";

fw::ShapedLine shape(const HighlightText::Frame& f, std::string_view text, std::span<const fw::TextRun> runs) {
    // Without a text system the result is a default line, so callers need no check of their own.
    if (!f.text_system) return {};
    return f.text_system->shape_line(text, f.font_size, runs);
}

}  // namespace

std::size_t truncation_cut(std::string_view text, const fw::ShapedLine& line, float overflow_width, float max_width) {
    std::size_t cut = 0;
    // Moves by whole characters, so the cut never lands inside a UTF-8 sequence. With one-byte
    // characters ending at 10, 20 and 30, an overflow width of 8 and a maximum of 29, the second
    // fits at 28 and the third does not, giving a cut of 2.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = at + utf8::decode_at(text, at).len;
        if (line.x_for_index(next) + overflow_width > max_width) break;
        cut = next;
        at = next;
    }
    return cut;
}

// Runs of 5 and 4 bytes with a cut of 7 and a 3-byte "…" give lengths 5, 2 and 3. The lengths must
// add up to the shortened text.
std::vector<fw::TextRun> truncated_runs(std::span<const fw::TextRun> runs, std::size_t cut, std::size_t overflow_len,
                                        const fw::TextRun& fallback) {
    std::vector<fw::TextRun> out;
    std::size_t left = cut;
    for (const auto& run : runs) {
        if (left == 0) break;
        fw::TextRun piece = run;
        piece.len = std::min(run.len, left);
        left -= piece.len;
        out.push_back(std::move(piece));
    }
    // Copied from the last run of the input, not the last one kept, so the truncation string has
    // the same look wherever the cut falls.
    fw::TextRun overflow = runs.empty() ? fallback : runs.back();
    overflow.len = overflow_len;
    overflow.font.family = OVERFLOW_FONT;
    out.push_back(std::move(overflow));
    return out;
}

HighlightText::HighlightText(std::string text, std::optional<TextHighlight> highlight)
    : text_(std::move(text)), highlight_(highlight) {}

fw::layout::NodeId HighlightText::request_layout(fw::Window& window, fw::App&) {
    const fw::TextStyle& style = window.text_style();
    // A new Frame for each layout, owned jointly with the callback, so a measurement never touches
    // another layout's data.
    auto f = std::make_shared<Frame>();
    f->text_system = fw::installed_text_system();
    f->base = fw::run_for_style(style, 0);
    f->font_size = style.font_size;
    f->line_height = style.line_height();
    f->overflow = style.truncate;
    std::vector<ByteRange> ranges;
    fw::Hsla color = f->base.color;
    if (highlight_) {
        ranges.push_back({highlight_->start, highlight_->end});
        color = highlight_->color;
    }
    f->runs = highlight_segments(f->base, text_, ranges, color);
    f->text = text_;
    frame_ = f;
    // Drops the previous frame's line, so paint cannot draw stale text if prepaint finds nothing.
    line_.reset();
    return window.request_measured_layout(
        fw::layout::Style{},
        [f](fw::layout::KnownSize known, fw::layout::AvailableSpace width, fw::layout::AvailableSpace) {
            // Shaped once per frame; prepaint reads the same line.
            if (!f->line_cache) f->line_cache = shape(*f, f->text, f->runs);
            // Rounded up so the box is not narrower than the line: 41.2 becomes 42.
            float w = std::ceil(f->line_cache->width);
            // Only text that may be truncated gives way to the offered width; other text reports
            // its full width even if that overflows.
            if (f->overflow) {
                if (known.width) w = std::min(w, *known.width);
                else if (width.is_definite()) w = std::min(w, width.value);
            }
            return fw::Size{w, f->line_height};
        });
}

void HighlightText::prepaint(fw::Bounds bounds, fw::Window&, fw::App&) {
    line_.reset();
    if (!frame_ || !frame_->line_cache) return;
    const Frame& f = *frame_;
    const fw::ShapedLine& full = *f.line_cache;
    // In a box 100 wide, a line of 100.4 is drawn whole and one of 100.6 is cut.
    if (!f.overflow || full.width <= bounds.size.width + TRUNCATE_SLACK) {
        line_ = full;
        return;
    }
    const std::string& ellipsis = *f.overflow;
    // No runs and a cut of 0 leave just the truncation string's run. The last run is passed as
    // fallback so it is measured in the style the final line gives it.
    std::vector<fw::TextRun> overflow_runs =
        truncated_runs({}, 0, ellipsis.size(), f.runs.empty() ? f.base : f.runs.back());
    const float e = shape(f, ellipsis, overflow_runs).width;
    const std::size_t cut = truncation_cut(f.text, full, e, bounds.size.width);
    // With a cut of 0 only the truncation string is left.
    std::string text = f.text.substr(0, cut) + ellipsis;
    line_ = shape(f, text, truncated_runs(f.runs, cut, ellipsis.size(), f.base));
}

void HighlightText::paint(fw::Bounds bounds, fw::Window& window, fw::App&) {
    if (!line_ || !frame_) return;
    // Skips lines that lie wholly outside the clip area.
    if (auto mask = window.content_mask(); mask && !bounds.intersects(mask->bounds)) return;
    fw::LinePaint lp = fw::paint_line(*line_, bounds.origin, frame_->line_height);
    for (auto& prim : fw::line_primitives(lp)) window.paint_primitive(std::move(prim));
}

}  // namespace velto::ui
