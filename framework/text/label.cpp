/*
 * Sizes and paints the element tree's text labels through a shared TextSystem. A label is first
 * reduced to styled runs and layout options, then laid out; measuring reads only the resulting
 * size, while painting lays the label out again at its final width and turns each line into window
 * primitives. No layout is handed from one step to the other, so both must derive runs and options
 * the same way for the painted text to fit the measured box.
 */
#include "framework/text/label.hpp"

#include <cmath>

#include "framework/app/window.hpp"

namespace fw {

TextRun style_run(const TextStyle& style, std::size_t len) {
    TextRun r;
    r.len = len;
    r.font.family = style.font_family;
    r.font.fallbacks = style.font_fallbacks;
    r.font.weight = style.font_weight;
    r.font.style = style.italic ? FontStyle::italic : FontStyle::normal;
    r.color = style.color;
    r.background_color = style.background;
    if (style.underline) r.underline = UnderlineStyle{};
    if (style.strikethrough) r.strikethrough = StrikethroughStyle{};
    return r;
}

std::vector<TextRun> label_runs(const TextLabel& label) {
    if (label.runs) {
        // The cast is unchecked: runs must point to a std::vector<TextRun>, which is what
        // styled_text stores. An empty vector falls through to a single run in the label's style.
        const auto& own = *std::static_pointer_cast<const std::vector<TextRun>>(label.runs);
        if (!own.empty()) return own;
    }
    return {style_run(label.style, label.text.size())};
}

LabelOptions label_options(const TextStyle& style, std::optional<float> width) {
    LabelOptions o;
    o.width = width;
    o.wrap = !style.nowrap;
    o.truncate = style.truncate;
    if (style.line_clamp) o.line_clamp = *style.line_clamp;
    return o;
}

Size TextSystemLayouter::measure(const TextLabel& label, std::optional<float> wrap_width, bool min_content) {
    const auto& st = label.style;
    auto runs = label_runs(label);
    if (min_content && !st.nowrap) {
        // The narrowest a wrapping label gets: its widest unbreakable piece.
        float widest = 0;
        // Byte offset of the line in the label's text. The extra 1 skips the newline that
        // shape_text leaves out: in "ab\ncde" the lines start at 0 and 3.
        std::size_t start = 0;
        for (const auto& l : text_system_->shape_text(label.text, st.font_size, runs)) {
            std::string_view line_text = std::string_view(label.text).substr(start, l.unwrapped.len);
            widest = std::max(widest, min_label_width(line_text, l.unwrapped));
            start += l.unwrapped.len + 1;
        }
        wrap_width = std::ceil(widest);
    }
    auto layout = text_system_->layout_label(label.text, st.font_size, st.line_height(), runs,
                                             label_options(st, wrap_width));
    float w = std::ceil(layout.size.width);
    // An ellipsis is kept even when no text fits beside it, so it can be wider than the width
    // offered; the cap keeps the reported size within that width.
    if (wrap_width && (st.truncate || min_content)) w = std::min(w, *wrap_width);
    return {w, std::max(layout.size.height, st.line_height())};
}

void TextSystemLayouter::paint(const TextLabel& label, Bounds bounds, Window& window) {
    const auto& st = label.style;
    auto runs = label_runs(label);
    auto layout = text_system_->layout_label(label.text, st.font_size, st.line_height(), runs,
                                             label_options(st, bounds.size.width));
    const float lh = st.line_height();
    const auto align = st.align == TextAlignment::Center ? TextAlign::center
                       : st.align == TextAlignment::Right ? TextAlign::right
                                                          : TextAlign::left;
    float y = bounds.top();
    std::vector<float> tops;
    for (const auto& line : layout.lines) {
        tops.clear();
        // Offsets are relative to y, so with a line height of 20 three rows get 0, 20 and 40.
        for (std::size_t k = 0; k < line.visual_line_count(); ++k) tops.push_back(static_cast<float>(k) * lh);
        auto paint = paint_wrapped_line(line, {bounds.left(), y}, lh, tops, align, bounds.size.width);
        for (auto& prim : line_primitives(paint)) window.paint_primitive(std::move(prim));
        y += static_cast<float>(line.visual_line_count()) * lh;
    }
}

void install_text_layouter(std::shared_ptr<TextSystem> text_system) {
    set_text_layouter(std::make_shared<TextSystemLayouter>(std::move(text_system)));
}

AnyElement styled_text(std::string text, std::vector<TextRun> runs) {
    return text_label(std::move(text), std::make_shared<const std::vector<TextRun>>(std::move(runs)));
}

}  // namespace fw
