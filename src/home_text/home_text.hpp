#pragma once
// A block text with inline formulas as the home screen's card miniatures draw
// it: wrapped at the width the layout gives, each formula widened to its real
// width, tall formulas growing only their own line, each visual line aligned
// on its own, and equation numbers counting on from the block's offset. It
// draws only; each formula is a preview piece of the math module, fitted to
// the wrap width, and one that does not lay out shows its grey label.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/model/model.hpp"
#include "framework/app/element.hpp"
#include "framework/layout/layout.hpp"
#include "framework/text/text.hpp"
#include "src/math/math.hpp"
#include "src/text/text.hpp"

namespace velto::home_text {

inline constexpr float DEFAULT_WRAP_WIDTH = 193.2f;

struct FormulaPiece {
    std::size_t offset = 0;  // of its U+FFFC in the text
    std::string latex;
    bool operator==(const FormulaPiece&) const = default;
};

// The text as it is shaped: every formula's U+FFFC swapped for "–" (three
// bytes too, so offsets stay), the runs holding a formula made transparent
// with no underline or strikethrough, and each formula's own colour.
struct PreparedText {
    std::string text;
    std::vector<FormulaPiece> formulas_found;
    std::vector<std::pair<std::size_t, fw::Hsla>> colors;
    std::vector<fw::TextRun> runs;
};
PreparedText prepare_text(std::string_view text, std::span<const model::StyleRun> style_runs,
                          std::span<const fw::TextRun> text_runs);

// One formula ready to place; its id is the offset of its U+FFFC in the
// text, and a display piece stands on a line of its own.
using LaidFormula = std::shared_ptr<const math::PreviewFormula>;
// In text order, fitted to `available_width`, numbering from `first_number`
// on; a formula without a colour of its own takes the card's ink.
std::vector<LaidFormula> layout_formulas(std::span<const FormulaPiece> formulas_found,
                                         std::span<const std::pair<std::size_t, fw::Hsla>> colors,
                                         float available_width, std::uint32_t first_number, fw::TextSystem& text);

// Moves every glyph right by the widening of the formulas before it and wraps
// the widened line at `wrap_width` with a forced break around each formula
// that stands alone.
fw::WrappedLine widen_formula_glyphs(std::string_view line_text, fw::ShapedLine line,
                                     std::span<const LaidFormula> formulas, std::size_t line_start, float wrap_width);
// (byte index, x) of each visual line's start and the line's end.
std::vector<std::pair<std::size_t, float>> break_list(const fw::WrappedLine& line);
// The formulas whose offsets lie in [line_start + start, line_start + end).
std::vector<const LaidFormula*> formulas_in_segment(std::span<const LaidFormula> formulas, std::size_t line_start,
                                                    std::size_t start, std::size_t end);
// The visual line's left offset for `align` (0 left, 1 centre, 2 right);
// never negative, and 0 for a width that is not a number.
float align_offset(std::uint8_t align, float wrap_width, float line_width);

struct PlacedFormula {
    LaidFormula formula;
    fw::Point position;  // left edge and baseline, from the element's origin
};

struct HomeTextLayout {
    std::vector<fw::WrappedLine> lines;
    std::vector<std::vector<float>> line_tops;     // per hard line, each visual line's text offset
    std::vector<std::vector<float>> line_offsets;  // per hard line, each visual line's alignment offset
    std::vector<PlacedFormula> formulas;
    float width = 0;
    float height = 0;
};

struct HomeTextInput {
    std::string text;
    std::vector<model::StyleRun> style_runs;
    std::vector<fw::TextRun> text_runs;
    float font_size = 16;
    float line_height = 26;
    std::uint32_t first_equation_number = 0;
    std::uint8_t align = 0;
};

// The layout at one wrap width (the measure step, without a window).
HomeTextLayout measure_text(const PreparedText& prepared, const HomeTextInput& input, float wrap_width,
                            fw::TextSystem& text);
// The wrap width of a measure call: the known width, else a definite
// available width, else 193.2 px; at least 1.
float wrap_width_for(fw::layout::KnownSize known, fw::layout::AvailableSpace available);

class HomeText : public fw::Element {
public:
    explicit HomeText(HomeTextInput input) : input_(std::move(input)) {}
    fw::layout::NodeId request_layout(fw::Window& window, fw::App& app) override;
    fw::Size measure(fw::layout::KnownSize known, fw::layout::AvailableSpace width);
    void prepaint(fw::Bounds, fw::Window&, fw::App&) override {}
    void paint(fw::Bounds bounds, fw::Window& window, fw::App& app) override;

private:
    HomeTextInput input_;
    std::shared_ptr<PreparedText> prepared_;
    std::shared_ptr<HomeTextLayout> layout_ = std::make_shared<HomeTextLayout>();
};

fw::AnyElement home_text(HomeTextInput input);

}  // namespace velto::home_text
