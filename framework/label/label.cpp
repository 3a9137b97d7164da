#include "framework/label/label.hpp"

#include "framework/app/window.hpp"
#include "framework/assets/assets.hpp"

namespace fw {
namespace {

class SystemLayouter : public TextLayouter {
public:
    explicit SystemLayouter(std::shared_ptr<TextSystem> ts) : ts_(std::move(ts)) {}

    // The label's own runs, read in place, or one run of its style kept in `own`.
    static std::span<const TextRun> runs_for(const TextLabel& label, TextRun& own) {
        if (label.runs) return *static_cast<const std::vector<TextRun>*>(label.runs.get());
        own = run_for_style(label.style, label.text.size());
        return {&own, 1};
    }

    // Lines break a hair past the width a label is given, when measuring and
    // when painting alike: the width the layout hands back has been through
    // its sums and may fall a few ulps short of the label's own width, which
    // must not make a one-line label measure as two.
    static constexpr float WRAP_SLACK = 0.5f;

    LabelOptions options(const TextLabel& label, std::optional<float> width) const {
        LabelOptions o;
        if (width) o.width = *width + WRAP_SLACK;
        o.wrap = !label.style.nowrap;
        o.truncate = label.style.truncate;
        if (label.style.line_clamp) o.line_clamp = *label.style.line_clamp;
        return o;
    }

    Size measure(const TextLabel& label, std::optional<float> wrap, bool min_content) override {
        const TextStyle& s = label.style;
        TextRun own;
        auto runs = runs_for(label, own);
        if (min_content) {
            if (s.nowrap && s.truncate) return {0, s.line_height()};
            if (s.nowrap)
                return ts_->layout_label(label.text, s.font_size, s.line_height(), runs, options(label, std::nullopt))
                    .size;
            // The widest piece the label's line breaker keeps whole: a word,
            // or one CJK character with the marks that cling to it.
            float widest = 0;
            std::size_t start = 0;
            for (const auto& line : ts_->shape_text(label.text, s.font_size, runs)) {
                const std::string_view text = std::string_view(label.text).substr(start, line.unwrapped.len);
                widest = std::max(widest, min_label_width(text, line.unwrapped));
                start += line.unwrapped.len + 1;
            }
            return {
                widest,
                ts_->layout_label(label.text, s.font_size, s.line_height(), runs, options(label, widest)).size.height};
        }
        Size size = ts_->layout_label(label.text, s.font_size, s.line_height(), runs, options(label, wrap)).size;
        // A line kept whole by the slack takes the width it was given.
        if (wrap && size.width > *wrap && size.width <= *wrap + WRAP_SLACK) size.width = *wrap;
        return size;
    }

    void paint(const TextLabel& label, Bounds bounds, Window& window) override {
        const TextStyle& s = label.style;
        TextRun own;
        auto runs = runs_for(label, own);
        LabelLayout layout =
            ts_->layout_label(label.text, s.font_size, s.line_height(), runs, options(label, bounds.size.width));
        TextAlign align = s.align == TextAlignment::Center  ? TextAlign::center
                          : s.align == TextAlignment::Right ? TextAlign::right
                                                            : TextAlign::left;
        float y = bounds.top();
        for (const auto& line : layout.lines) {
            LinePaint lp =
                paint_wrapped_line(line, {bounds.left(), y}, layout.line_height, {}, align, bounds.size.width);
            for (auto& prim : line_primitives(lp)) window.paint_primitive(std::move(prim));
            y += layout.line_height * float(line.visual_line_count());
        }
    }

private:
    std::shared_ptr<TextSystem> ts_;
};

}  // namespace

TextRun run_for_style(const TextStyle& style, std::size_t len) {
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

namespace {
// Weak: the installed layouter owns the text system, as before.
std::weak_ptr<TextSystem>& text_system_slot() {
    static std::weak_ptr<TextSystem> slot;
    return slot;
}
}  // namespace

std::shared_ptr<TextSystem> installed_text_system() { return text_system_slot().lock(); }

void install_text_system(std::shared_ptr<TextSystem> text_system) {
    text_system_slot() = text_system;
    set_frame_finished_hook([ts = std::weak_ptr<TextSystem>(text_system)] {
        if (auto t = ts.lock()) t->finish_frame();
    });
    set_text_layouter(std::make_shared<SystemLayouter>(std::move(text_system)));
    set_asset_loader([](std::string_view path) -> std::optional<std::string> {
        auto text = assets::load_text(path);
        if (!text) return std::nullopt;
        return std::string(*text);
    });
}

AnyElement styled_text(std::string text, std::vector<TextRun> runs) {
    return text_label(std::move(text), std::make_shared<const std::vector<TextRun>>(std::move(runs)));
}

}  // namespace fw
