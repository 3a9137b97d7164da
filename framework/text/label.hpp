#pragma once
// Plain labels of the element tree (text(), styled_text()) measured and painted
// by the text system. Install once at start-up:
//   fw::install_text_layouter(std::make_shared<fw::TextSystem>());

#include <memory>
#include <string>
#include <vector>

#include "framework/app/elements.hpp"
#include "framework/text/text.hpp"

namespace fw {

class TextSystemLayouter : public TextLayouter {
public:
    explicit TextSystemLayouter(std::shared_ptr<TextSystem> text_system) : text_system_(std::move(text_system)) {}
    Size measure(const TextLabel& label, std::optional<float> wrap_width, bool min_content) override;
    void paint(const TextLabel& label, Bounds bounds, Window& window) override;
    TextSystem& text_system() { return *text_system_; }

private:
    std::shared_ptr<TextSystem> text_system_;
};

void install_text_layouter(std::shared_ptr<TextSystem> text_system);

// A label drawn with its own runs; they should cover `text` (a short cover is
// extended with the last run, as in shape_line).
AnyElement styled_text(std::string text, std::vector<TextRun> runs);

// The run a label's inherited style gives its whole text, and the runs it is
// drawn with (its own when styled_text made it).
TextRun style_run(const TextStyle& style, std::size_t len);
std::vector<TextRun> label_runs(const TextLabel& label);
LabelOptions label_options(const TextStyle& style, std::optional<float> width);

}  // namespace fw
