#pragma once
// Helpers of the table operations shared by the editing sources: the cells
// in a rectangle and the width a column is stored with.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/model/model.hpp"

namespace velto::editor::detail {

// The anchor cells whose own position lies in the rectangle, row by row.
std::vector<std::pair<std::uint64_t, std::uint64_t>> anchors_in(const model::Table& table, const model::CellRect& rect);

// A column width as stored: at least 50, whole, halves away from zero; 50 for a width that is not a number.
float stored_width(float width);

}  // namespace velto::editor::detail
