#pragma once
// The kit's one-line text: drawn in the text style it inherits, with one
// optional coloured byte range (a search match), CJK punctuation in the CJK
// font, and, when the inherited style carries a truncation string ("…"),
// cut to the room it gets with that string at the end. Never wraps.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app/elements.hpp"
#include "framework/text/text.hpp"

namespace velto::ui {

struct TextHighlight {
    std::size_t start = 0;
    std::size_t end = 0;
    fw::Hsla color;
    bool operator==(const TextHighlight&) const = default;
};

// A line drawn up to `max_width` beyond its room is not cut; half a pixel of
// slack absorbs rounding of the measured width.
inline constexpr float TRUNCATE_SLACK = 0.5f;

// Bytes of `text` kept before the truncation string: whole characters, as
// many as fit with `overflow_width` after them in `max_width`, measured on
// the shaped full line. 0 when not even the first one fits.
std::size_t truncation_cut(std::string_view text, const fw::ShapedLine& line, float overflow_width, float max_width);

// The runs over the first `cut` bytes, followed by one run for the
// truncation string: a copy of the last run in ".SystemUIFont".
std::vector<fw::TextRun> truncated_runs(std::span<const fw::TextRun> runs, std::size_t cut, std::size_t overflow_len,
                                        const fw::TextRun& fallback);

class HighlightText : public fw::Element {
public:
    explicit HighlightText(std::string text, std::optional<TextHighlight> highlight = std::nullopt);

    fw::layout::NodeId request_layout(fw::Window& window, fw::App& app) override;
    void prepaint(fw::Bounds bounds, fw::Window& window, fw::App& app) override;
    void paint(fw::Bounds bounds, fw::Window& window, fw::App& app) override;

    // Laid-out state of one frame, shared with the measure callback.
    struct Frame {
        std::shared_ptr<fw::TextSystem> text_system;
        std::string text;
        std::vector<fw::TextRun> runs;
        fw::TextRun base;
        std::optional<std::string> overflow;
        float font_size = 16;
        float line_height = 20;
        std::optional<fw::ShapedLine> line_cache;
    };

private:
    std::string text_;
    std::optional<TextHighlight> highlight_;
    std::shared_ptr<Frame> frame_;
    std::optional<fw::ShapedLine> line_;
};

}  // namespace velto::ui
