#pragma once
// The colour vocabulary of the colour panels and the block menu's rules, as
// pure functions over plain values: which swatch shows as current, what a
// press on it applies, which turn-into cell is the block's kind, and where
// the menu's rows sit. The builders derive all of this afresh every frame.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/model/model.hpp"
#include "src/editor/overlays/menus.hpp"

namespace velto::overlays {

// ---- colours

struct NamedColor {
    std::optional<std::string_view> name;  // none: the default text colour
    std::uint32_t rgb = 0;
};

extern const std::array<NamedColor, 8> TEXT_COLORS;
extern const std::array<std::optional<std::string_view>, 16> BACKGROUND_COLORS;
extern const std::array<std::optional<std::string_view>, 8> CALLOUT_BORDER_COLORS;
extern const std::array<std::optional<std::string_view>, 16> CALLOUT_FILL_COLORS;
// What "随机" picks from, in this order.
extern const std::array<std::string_view, 7> RANDOM_CALLOUT_COLORS;

// 0: the panel colours the text selection; 1: one given block.
enum class ColorPanelMode : std::uint8_t { Selection = 0, Block = 1 };

struct CurrentColors {
    std::optional<model::ColorName> text;
    std::optional<model::ColorName> background;
    bool operator==(const CurrentColors&) const = default;
};

// The colours of the run with start <= offset < end; none for both past the
// last character, in an empty text or without a text.
CurrentColors colors_at(const model::RichText* text, std::size_t offset);

struct SwatchState {
    bool selected = false;
    std::optional<std::string_view> applies;  // none: the press clears the colour
    bool operator==(const SwatchState&) const = default;
};

// A swatch of `row` (none: the no-colour swatch) against the colour in
// effect, compared byte for byte. A second press on the colour in effect
// clears it unless `press_sets_again` (the cell panel sets it again).
SwatchState swatch_state(std::optional<std::string_view> row, const std::optional<model::ColorName>& current,
                         bool press_sets_again = false);
// The background grid of the colour panel compares the folded name: a
// current "medium-red" marks "red".
SwatchState background_swatch_state(std::optional<std::string_view> row,
                                    const std::optional<model::ColorName>& current);

// The colour "随机" picks from 16 random bytes (big-endian, modulo 7).
std::string_view random_callout_color(const std::array<std::uint8_t, 16>& random);

// ---- the block menu

struct BlockMenuVariant {
    bool table = false;
    menus::TurnIntoMode mode = menus::TurnIntoMode::None;
    std::string_view indent_label;
    std::string_view indent_icon;
    bool color_row = false;  // also the alignment rows
    bool operator==(const BlockMenuVariant&) const = default;
};

BlockMenuVariant block_menu_variant(model::BlockTag kind);
// Whether a turn-into row is the block's current kind: on a callout every
// row but its own is judged by the callout's children, all of which must
// have the row's kind (headings: its level too).
bool turn_into_current(const menus::TurnIntoRow& row, const model::Block& block);

inline constexpr float BLOCK_MENU_WIDTH = 247;
inline constexpr float BLOCK_MENU_PADDING = 8;
// The submenus start 4 to the right of the menu.
inline constexpr float BLOCK_SUBMENU_LEFT = 251;
inline constexpr float TURN_SECTION_HEIGHT = 68;
inline constexpr float MENU_SEPARATOR_HEIGHT = 9;
inline constexpr float MENU_ROW_HEIGHT = 32;

// Row tops below the menu's top edge.
float indent_row_top(model::BlockTag kind);
float color_row_top(model::BlockTag kind);
// "在下方添加", which the insert-below submenu aligns with.
float add_row_top(model::BlockTag kind);

}  // namespace velto::overlays
