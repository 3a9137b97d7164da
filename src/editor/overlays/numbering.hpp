#pragma once
// The start value typed into the ordered-number menu, in the style of the
// item's depth (decimal, letters, Roman), and which of the menu's actions
// apply to an item.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/editor/editor.hpp"

namespace velto::numbering {

// The typed value, or none when the text is not a number of the depth's
// style. Surrounding white space and ASCII case do not matter. At Roman
// depths exactly what the list marker writes is accepted: canonical numerals
// up to model::ROMAN_LIMIT and plain decimal above it. "0" gives 0 at
// decimal depths.
std::optional<std::uint32_t> parse_list_number(std::string_view text, std::uint64_t depth);

// Rows "继续之前的编号", "开始新列表", "修改编号值": whether each applies.
std::array<bool, 3> list_number_rows_enabled(const editor::ListNumber& facts);

// The number field's pre-filled text: the item's marker without its dots.
std::string marker_text(std::uint32_t number, std::uint64_t depth);

}  // namespace velto::numbering
