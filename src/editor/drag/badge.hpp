#pragma once
// The ghost of table rows or columns being dragged: a coloured handle and a
// label that counts them. The caller places it at the pointer.

#include <cstdint>
#include <string>

#include "framework/app/elements.hpp"

namespace velto::render {

// "共 3 行" in Chinese, "3 rows" in English (the noun stays plural for one).
std::string table_drag_badge_text(bool columns, std::uint64_t count, bool english);

// Absolutely positioned; a row badge has its handle on the left, a column
// badge its handle 10 px above the label.
fw::AnyElement table_drag_badge(bool columns, std::uint64_t count);

}  // namespace velto::render
