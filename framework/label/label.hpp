#pragma once
// Connects the element layer to the text system: text() and styled_text()
// labels are measured and painted by fw::TextSystem, and svg() reads the
// embedded asset table.

#include <memory>
#include <string>
#include <vector>

#include "framework/app/elements.hpp"
#include "framework/text/text.hpp"

namespace fw {

// Installs the text system as the label layouter and the asset table as the
// asset loader. Call once at start-up (tests: once per process).
void install_text_system(std::shared_ptr<TextSystem> text_system);
// The installed text system, for elements that shape their own lines; null
// before install_text_system.
std::shared_ptr<TextSystem> installed_text_system();

// A label with its own runs (byte lengths over `text`); the runs' colours and
// decorations win over the inherited text style.
AnyElement styled_text(std::string text, std::vector<TextRun> runs);

// The run an inherited text style stands for, `len` bytes long.
TextRun run_for_style(const TextStyle& style, std::size_t len);

}  // namespace fw
