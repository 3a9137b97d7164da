#pragma once
// Help content of the keyboard-shortcuts panel: section titles and the rows
// of the editing-key and Markdown tables. Texts are Chinese and translated
// when drawn; hints written with "⌘" are shown as they stand.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "framework/app/elements.hpp"

namespace velto::modes {

struct HintText {
    std::string_view icon;
    std::string_view label;
    std::string_view hint;
};
// An absent entry is a 24 px gap.
using HintEntry = std::optional<HintText>;

std::span<const HintEntry> editing_hints();
std::span<const HintEntry> markdown_hints();

fw::AnyElement section_title(std::string_view text);
// Appends one element per entry, in table order.
void hint_rows(std::span<const HintEntry> table, std::vector<fw::AnyElement>& out);

}  // namespace velto::modes
