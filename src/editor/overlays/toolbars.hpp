#pragma once
// Where the selection toolbars go and what they hold, as pure functions over
// plain values (window coordinates): the text toolbar over a selection, the
// table toolbar over cells, the image toolbar over an image, the turn-into
// drop-down's direction, and the web search address of the more-menu.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/model.hpp"
#include "framework/geometry/geometry.hpp"

namespace velto::overlays {

// A caret rectangle as the toolbars read it.
struct CaretBox {
    float x = 0;
    float top = 0;
    float line_height = 0;
};

// ---- the text toolbar

inline constexpr float TEXT_TOOLBAR_HALF_WIDTH = 212.5f;
// Top-left corner: centred on the head, kept 8 inside the page area's left,
// 45 above the first line, or 5 under the last line when that is above the area.
fw::Point text_toolbar_origin(fw::Bounds start, CaretBox end, CaretBox head, fw::Bounds visible);

// ---- the table toolbar

// The rectangle's lines as the last layout recorded them.
struct TableLines {
    std::uint64_t top_row = 0;
    fw::Bounds first_column;  // column C1
    fw::Bounds last_column;   // column C2
    fw::Bounds top;           // row T
    fw::Bounds bottom;        // row B
    fw::Bounds column0;
};
// 212 for cells, 232.5 for whole rows or columns (the delete button widens it).
float table_toolbar_half_width(std::uint8_t mode);
fw::Point table_toolbar_origin(std::uint8_t mode, const TableLines& lines, fw::Bounds visible);
// The merge button: split exactly one merged cell, merge two or more cells.
enum class TableMergeState : std::uint8_t { Split, Disabled, Merge };
TableMergeState table_merge_state(bool one_merged_cell, std::size_t selected_cells);

// ---- the turn-into drop-down

inline constexpr float TURN_MENU_MAX_HEIGHT = 338;
struct DropDirection {
    bool upward = false;
    float available = 0;
    bool operator==(const DropDirection&) const = default;
};
// From the toolbar's top edge and the window viewport's height.
DropDirection turn_menu_direction(float toolbar_top, float viewport_height);
// A heading row is current for a heading of its level; any other row for its tag.
bool turn_row_current(const model::BlockKind& row, const model::BlockKind& reference);

// ---- the mark buttons

struct MarkButton {
    std::string_view text_id;
    std::string_view table_id;
    std::string_view label;
    std::string_view action;
    std::string_view default_hint;
    std::string_view markdown;
    std::string_view icon;
    std::size_t mark = 0;  // as Editor::toggle_mark numbers them
    bool model::TextStyle::*flag = nullptr;
};
extern const std::array<MarkButton, 5> MARK_BUTTONS;

// ---- the image toolbar

enum class ImageButton : std::uint8_t { Crop, Reset, Divider, Caption, Left, Center, Right };
struct ImageFacts {
    bool local_file = false;
    bool cropping = false;     // crop mode on for this image
    bool crop_exists = false;  // in crop mode: the box is not the whole image; else a valid stored crop
};
std::vector<ImageButton> image_toolbar_buttons(const ImageFacts& facts);
// W = S + 8 (n - 1): 18 for padding and border, buttons 24, dividers 1.
float image_toolbar_width(const std::vector<ImageButton>& buttons);
fw::Point image_toolbar_origin(fw::Bounds image, float width, fw::Bounds visible);
// Below 32 px unrounded in either dimension the crop toggle refuses, so the
// button is disabled by the same rule.
bool image_too_small(fw::Size displayed);

// ---- the more-menu's web search

// https://<host>/s?wd=<the text, percent-encoded>.
std::string web_search_url(std::string_view text, std::string_view host);
// The host of the search engine, set when the program is configured.
std::string_view web_search_host();

}  // namespace velto::overlays
