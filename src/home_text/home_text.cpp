/*
 * Lays out and paints a block of text that has formulas set into its lines. Preparing swaps each
 * formula's placeholder for a transparent dash, measuring widens that dash to the formula's width
 * and wraps the result, and painting draws the text lines first and the formulas over the gaps.
 * Byte offsets into the prepared text tie a formula to its glyph through all the steps. Measuring
 * writes into a layout cell that painting reads, so it has to run before paint.
 */
#include "src/home_text/home_text.hpp"

#include <algorithm>
#include <cmath>

#include "core/theme/theme.hpp"
#include "core/utf8/utf8.hpp"
#include "framework/app/window.hpp"
#include "framework/label/label.hpp"
#include "src/math/math.hpp"

namespace velto::home_text {

namespace {

constexpr std::string_view OBJECT_CHAR = "\xEF\xBF\xBC";
constexpr std::string_view DASH = "\xE2\x80\x93";

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.f; }

fw::Hsla ink() {
    const auto c = theme::rgb_color(0x1F2225);
    return {c.h, c.s, c.l, c.a};
}

fw::TextAlign text_align(std::uint8_t align) {
    return align == 1 ? fw::TextAlign::center : align == 2 ? fw::TextAlign::right : fw::TextAlign::left;
}

}  // namespace

// Both run lists are walked from byte 0 by adding up their lengths. In "a", U+FFFC, "b" the
// formula is found at offset 1, and after the swap "b" is still at offset 4.
PreparedText prepare_text(std::string_view text, std::span<const model::StyleRun> style_runs,
                          std::span<const fw::TextRun> text_runs) {
    PreparedText out;
    std::size_t at = 0;
    for (const auto& run : style_runs) {
        // Clamped so that runs longer than the text never reach past it.
        const std::size_t end = std::min<std::size_t>(at + run.len, text.size());
        if (run.style.object)
            if (const auto* f = std::get_if<model::InlineFormula>(&run.style.object->value))
                for (std::size_t i = text.find(OBJECT_CHAR, at); i != std::string_view::npos && i + 3 <= end;
                     i = text.find(OBJECT_CHAR, i + 3))
                    out.formulas_found.push_back({i, f->latex});
        at = end;
    }
    out.text = std::string(text);
    for (const auto& p : out.formulas_found) out.text.replace(p.offset, 3, DASH);
    out.runs.assign(text_runs.begin(), text_runs.end());
    std::size_t start = 0;
    for (auto& run : out.runs) {
        const std::size_t end = start + run.len;
        bool holds = false;
        for (const auto& p : out.formulas_found)
            if (p.offset >= start && p.offset < end) {
                // The colour is saved before the alpha is zeroed below, since the formula is later
                // drawn in it. The whole run turns transparent, not just the dash.
                out.colors.push_back({p.offset, run.color});
                holds = true;
            }
        if (holds) {
            run.color.a = 0;
            run.underline.reset();
            run.strikethrough.reset();
        }
        start = end;
    }
    return out;
}

std::vector<LaidFormula> layout_formulas(std::span<const FormulaPiece> formulas_found,
                                         std::span<const std::pair<std::size_t, fw::Hsla>> colors,
                                         float available_width, std::uint32_t first_number, fw::TextSystem& text) {
    std::vector<LaidFormula> out;
    out.reserve(formulas_found.size());
    std::uint32_t number = first_number;
    for (const auto& found : formulas_found) {
        fw::Hsla color = ink();
        for (const auto& [offset, c] : colors)
            if (offset == found.offset) color = c;
        out.push_back(math::inline_formula_element(found.offset, found.latex, available_width, color, number, text));
        // One source can hold several numbered equations: if the first formula has two and starts
        // at 5, the next starts at 7.
        number += math::equation_number_count(found.latex);
    }
    return out;
}

// The shifts are collected per byte while the glyphs still stand at their shaped places, because
// the dash is measured from them. Only then are the glyphs moved and the line wrapped.
fw::WrappedLine widen_formula_glyphs(std::string_view line_text, fw::ShapedLine line,
                                     std::span<const LaidFormula> formulas, std::size_t line_start, float wrap_width) {
    const std::size_t len = line.len;
    std::vector<float> shift(len + 1, 0.f);
    float s = 0;
    std::vector<text::ChipBreak> breaks;
    for (std::size_t i = 0; i < len;) {
        // Stored before any widening at this byte, so the dash itself stays put and only what
        // follows moves. A dash 10 wide with a formula 50 wide moves the later glyphs by 40.
        shift[i] = s;
        for (const auto& f : formulas)
            if (f->id == line_start + i) {
                const float dash = line.x_for_index(i + 3) - line.x_for_index(i);
                s += finite_or_zero(f->width - dash);
                breaks.push_back({i, f->display});
            }
        // At least one byte, so the loop ends even if decoding reports a length of 0.
        const std::size_t step = std::max<std::size_t>(utf8::decode_at(line_text, i).len, 1);
        for (std::size_t k = 1; k < step && i + k <= len; ++k) shift[i + k] = s;
        i += step;
    }
    shift[len] = s;
    for (auto& run : line.runs)
        for (auto& g : run.glyphs) g.position.x += shift[std::min(g.index, len)];
    line.width += s;
    fw::WrappedLine out;
    // Wrapping needs the widened positions and must come before line is moved away below.
    out.wrap_boundaries = text::wrap_line(line_text, line, wrap_width, breaks);
    out.wrap_width = wrap_width;
    out.unwrapped = std::move(line);
    return out;
}

std::vector<std::pair<std::size_t, float>> break_list(const fw::WrappedLine& line) {
    // Neighbouring entries bound one visual line, so n entries describe n - 1 lines. An empty hard
    // line gives {0, 0} and {1, 0}, which still counts as one line.
    std::vector<std::pair<std::size_t, float>> out{{0, 0.f}};
    for (const auto& b : line.wrap_boundaries) {
        if (b.run_ix >= line.unwrapped.runs.size()) continue;
        const auto& glyphs = line.unwrapped.runs[b.run_ix].glyphs;
        if (b.glyph_ix >= glyphs.size()) continue;
        out.push_back({glyphs[b.glyph_ix].index, glyphs[b.glyph_ix].position.x});
    }
    out.push_back({line.unwrapped.len + 1, line.unwrapped.width});
    return out;
}

std::vector<const LaidFormula*> formulas_in_segment(std::span<const LaidFormula> formulas, std::size_t line_start,
                                                    std::size_t start, std::size_t end) {
    // The pointers refer into the caller's span, which must outlive them. The range is half open,
    // so a formula right at a break belongs to the later line only.
    std::vector<const LaidFormula*> out;
    for (const auto& f : formulas)
        if (f->id >= line_start + start && f->id < line_start + end) out.push_back(&f);
    return out;
}

float align_offset(std::uint8_t align, float wrap_width, float line_width) {
    float f = 0;
    if (align == 1) f = (wrap_width - line_width) * 0.5f;
    else if (align == 2) f = wrap_width - line_width;
    // A line wider than the wrap width starts at the left edge. At wrap width 200 a line of 150
    // gets 25 when centred and 50 when right aligned.
    return std::isfinite(f) && f > 0 ? f : 0.f;
}

float wrap_width_for(fw::layout::KnownSize known, fw::layout::AvailableSpace available) {
    float w = DEFAULT_WRAP_WIDTH;
    if (known.width) w = *known.width;
    else if (available.kind == fw::layout::AvailableSpace::Kind::Definite) w = available.value;
    return std::max(finite_or_zero(w), 1.f);
}

HomeTextLayout measure_text(const PreparedText& prepared, const HomeTextInput& input, float w, fw::TextSystem& ts) {
    HomeTextLayout out;
    out.width = w;
    const auto formulas = layout_formulas(prepared.formulas_found, prepared.colors, w, input.first_equation_number, ts);
    const float line_height = finite_or_zero(input.line_height);
    auto hard = ts.shape_text(prepared.text, input.font_size, prepared.runs);
    float y = 0;
    std::size_t line_start = 0;
    for (auto& h : hard) {
        const std::string_view line_text = std::string_view(prepared.text)
                                               .substr(std::min(line_start, prepared.text.size()),
                                                       std::min(h.unwrapped.len, prepared.text.size() - line_start));
        // Read here because h.unwrapped is moved away in the next statement.
        const float ascent = finite_or_zero(h.unwrapped.ascent), descent = finite_or_zero(h.unwrapped.descent);
        auto wrapped = widen_formula_glyphs(line_text, std::move(h.unwrapped), formulas, line_start, w);
        // Baseline measured from the top of the line box, with the spare height split evenly:
        // ascent 12, descent 4 and line height 26 give 17.
        const float c = ascent + (line_height - ascent - descent) * 0.5f;
        const auto breaks = break_list(wrapped);
        std::vector<float> tops, offsets;
        for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
            const auto [start, start_x] = breaks[k];
            const auto [end, end_x] = breaks[k + 1];
            const auto inside = formulas_in_segment(formulas, line_start, start, end);
            // The box starts at the plain line height and grows only where a formula sticks out.
            // With the baseline at 17, a formula ascent of 30 gives top -13, so the line becomes
            // 39 high and its text starts 13 lower.
            float top = 0, bottom = line_height;
            for (const auto* f : inside) {
                top = std::min(top, c - finite_or_zero((*f)->ascent));
                bottom = std::max(bottom, c + finite_or_zero((*f)->depth));
            }
            const float f_off = align_offset(input.align, w, end_x - start_x);
            for (const auto* f : inside) {
                // Positions run along the unwrapped line, so the visual line's own start is taken
                // off before aligning.
                const float x = wrapped.unwrapped.x_for_index((*f)->id - line_start) - start_x + f_off;
                out.formulas.push_back({*f, {x, y - top + c}});
            }
            tops.push_back(y - top);
            offsets.push_back(f_off);
            y += bottom - top;
        }
        // The extra one steps over the newline between hard lines, which is not part of either
        // line's length.
        line_start += wrapped.unwrapped.len + 1;
        out.lines.push_back(std::move(wrapped));
        out.line_tops.push_back(std::move(tops));
        out.line_offsets.push_back(std::move(offsets));
    }
    out.height = std::max(y, line_height);
    return out;
}

namespace {

fw::Size measure_into(HomeTextLayout& cell, const PreparedText& prepared, const HomeTextInput& input,
                      fw::layout::KnownSize known, fw::layout::AvailableSpace width) {
    // Each call overwrites the shared cell, so paint shows the layout of the last width measured.
    const float w = wrap_width_for(known, width);
    if (auto ts = fw::installed_text_system()) {
        cell = measure_text(prepared, input, w, *ts);
    } else {
        // Nothing to shape with: one empty line box.
        cell = HomeTextLayout{};
        cell.width = w;
        cell.height = finite_or_zero(input.line_height);
    }
    return {cell.width, cell.height};
}

}  // namespace

fw::layout::NodeId HomeText::request_layout(fw::Window& window, fw::App&) {
    prepared_ = std::make_shared<PreparedText>(prepare_text(input_.text, input_.style_runs, input_.text_runs));
    fw::layout::Style ls;
    ls.width = fw::layout::Length::percent(100);
    // The callback holds shared pointers and its own copy of the input rather than this, so it
    // does not depend on the element staying where it is.
    auto prepared = prepared_;
    auto cell = layout_;
    auto input = std::make_shared<const HomeTextInput>(input_);
    return window.request_measured_layout(
        ls, [prepared, cell, input](fw::layout::KnownSize known, fw::layout::AvailableSpace width,
                                    fw::layout::AvailableSpace) {
            return measure_into(*cell, *prepared, *input, known, width);
        });
}

fw::Size HomeText::measure(fw::layout::KnownSize known, fw::layout::AvailableSpace width) {
    if (!prepared_)
        prepared_ = std::make_shared<PreparedText>(prepare_text(input_.text, input_.style_runs, input_.text_runs));
    return measure_into(*layout_, *prepared_, input_, known, width);
}

void HomeText::paint(fw::Bounds bounds, fw::Window& window, fw::App&) {
    const auto& l = *layout_;
    for (std::size_t i = 0; i < l.lines.size(); ++i) {
        const auto paint = fw::paint_wrapped_line(l.lines[i], bounds.origin, input_.line_height, l.line_tops[i],
                                                  text_align(input_.align), l.width);
        for (auto& p : fw::line_primitives(paint)) window.paint_primitive(std::move(p));
    }
    for (const auto& placed : l.formulas) {
        const auto& f = *placed.formula;
        // The placed point is on the baseline, and the formula's own offset moves it sideways
        // only.
        const fw::Point origin{bounds.origin.x + placed.position.x + f.offset, bounds.origin.y + placed.position.y};
        if (const auto* layout = std::get_if<math::SharedLayout>(&f.content); layout && *layout) {
            std::vector<fw::PrimitiveKind> out;
            math::item_primitives((*layout)->items, origin, out);
            if ((*layout)->tag)
                math::item_primitives((*layout)->tag->items,
                                      {origin.x + (*layout)->width + math::PREVIEW_TAG_SPACING, origin.y}, out);
            for (auto& p : out) window.paint_primitive(std::move(p));
        } else if (const auto* label = std::get_if<fw::ShapedLine>(&f.content)) {
            // paint_line is given the top of the line here, so the ascent is taken off the
            // baseline.
            const auto paint =
                fw::paint_line(*label, {origin.x, origin.y - label->ascent}, label->ascent + label->descent);
            for (auto& p : fw::line_primitives(paint)) window.paint_primitive(std::move(p));
        }
    }
}

fw::AnyElement home_text(HomeTextInput input) { return fw::AnyElement(std::make_unique<HomeText>(std::move(input))); }

}  // namespace velto::home_text
