#pragma once
// The pure rules of the code-language menu, the formula editor and the
// mention list: the language search, where each popover goes, and which
// part of a mention row's title is highlighted. Plain values in and out, so
// the views call them and the tests check them as tables.

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/geometry/geometry.hpp"
#include "src/editor/overlays/placement.hpp"

namespace velto::menus {

// Display names of model::CODE_LANGUAGES whose folded name starts with the
// trimmed, folded query, then those that only contain it, each in table
// order; all 71 for a blank query. Ids and aliases are not searched (typed
// fences go through model::find_code_language instead).
std::vector<std::string_view> filter_code_languages(std::string_view query);

}  // namespace velto::menus

namespace velto::overlays {

inline constexpr float CODE_LANGUAGE_ROW_HEIGHT = 36;
inline constexpr float CODE_LANGUAGE_LIST_MAX_HEIGHT = 288;
inline constexpr float CODE_LANGUAGE_MENU_WIDTH = 240;
inline constexpr float MENTION_LIST_WIDTH = 280;
// Less room than this under the trigger opens the mention list upwards.
inline constexpr float MENTION_MIN_ROOM_BELOW = 380;

// The menu's estimated height for `rows` rows shown (the no-match row counts
// as one): the list, capped, plus the search row and the panel's padding.
float code_language_menu_height(std::size_t rows);
// Under the code block's top right, 27 px in from its right edge; upwards
// (bottom at the block's top + 4) when it would pass the window's bottom
// margin and its top then stays 8 px or more from the window's top.
Placement code_language_menu(fw::Bounds block, std::size_t rows, float window_height, fw::Point origin);

// The formula editor's height with one line of source, until it was drawn once.
inline constexpr float FORMULA_EDITOR_HEIGHT = 112;
// 4 px under the formula's chip; above it (bottom 4 px over the chip's top)
// when a panel `height` tall would pass the window's bottom margin and its top
// then stays 8 px or more from the window's top.
Placement formula_editor(fw::Bounds formula, float height, float window_height, fw::Point origin);

// From the trigger's left edge: below its bottom, or above its top when less
// than MENTION_MIN_ROOM_BELOW lies between its bottom and `content_bottom`.
Placement mention_list(fw::Bounds trigger, float content_bottom, fw::Point origin);

// The bytes of `title` drawn in the match colour for a folded query: the
// first match in the folded title, applied to `title` itself only when both
// ends fall on its character boundaries (folding may change lengths); none
// for an empty query or no match.
std::optional<std::pair<std::size_t, std::size_t>> title_highlight(std::string_view title,
                                                                   std::string_view query_lower);

}  // namespace velto::overlays
