#pragma once
// The column layout's arithmetic as plain values: the divider's snapping,
// the percentage badge, the blend of a column growing in and the widths of
// the side-by-side arrangement. Nothing here needs a window.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/model.hpp"

namespace velto::columns {

inline constexpr float SIDE_BY_SIDE_MIN_WIDTH = 578;
inline constexpr float GAP = 20;
inline constexpr std::size_t MAX_COLUMNS = 10;
inline constexpr float INSERT_ANIM_SECS = 0.25f;

// The travel `d` (a fraction of the layout's width) of the divider between
// columns at `a` and `b`, snapped to the equal split or to a tenth and kept
// so that each column holds at least 1/24; none when the pair is narrower
// than 1/12 together and does not move. All in 32-bit floats.
std::optional<float> snapped_travel(float a, float b, float d);

// Refills `working` from `ratios` with the divider right of `left` moved for
// a pointer at x; false (and `working` untouched) when nothing moves.
// Allocates nothing once `working` has the room.
bool drag_divider(std::span<const float> ratios, std::size_t left, float start_x, float width, float x,
                  std::vector<float>& working);

// The badge of a shown ratio: "33%", "13%", "0%".
std::string badge_text(float ratio);

// The ratios shown `elapsed` seconds after a column was inserted: from
// `from` towards `stored`, complete after 250 ms; `stored` alone when the
// lengths differ.
std::vector<float> blended_ratios(std::span<const float> from, std::span<const float> stored, float elapsed);

struct Arrangement {
    bool side_by_side = false;
    // Per child, its share of the room and the width handed to its blocks.
    std::vector<float> shares;
    std::vector<float> content_widths;
};

// How `ratios` lay out in `width` (the page's `top_level` layouts reach 2 px
// further on each side).
Arrangement arrange(std::span<const float> ratios, float width, bool top_level);

// The n columns of a new layout, equal in ratio (1/n in 32-bit floats), each
// holding one empty paragraph; ids are taken column, paragraph, column, ….
std::vector<model::Block> equal_columns(std::size_t n);

}  // namespace velto::columns
