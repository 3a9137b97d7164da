/*
 * Turns rectangles and flags the caller has already measured into toolbar positions, button lists
 * and a search address, keeping no state between calls. The origin functions share one pattern: x
 * comes from an anchor held to the visible area's margin, and y is tried above the target first,
 * then below it when the first would start above the visible area. For an image the button list
 * comes first, since its width is an input to the origin.
 */
#include "src/editor/overlays/toolbars.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "src/editor/link/link.hpp"

namespace velto::overlays {

fw::Point text_toolbar_origin(fw::Bounds start, CaretBox end, CaretBox head, fw::Bounds visible) {
    const float x = std::max(head.x - TEXT_TOOLBAR_HALF_WIDTH, visible.left() + 8);
    float y = start.top() - 45;
    if (y < visible.top()) y = end.top + end.line_height + 5;
    return {x, y};
}

float table_toolbar_half_width(std::uint8_t mode) { return mode == 0 ? 212.0f : 232.5f; }

fw::Point table_toolbar_origin(std::uint8_t mode, const TableLines& l, fw::Bounds visible) {
    const float left = l.first_column.left();
    const float centre = left + (l.last_column.right() - left) / 2;
    const float x = std::max(centre - table_toolbar_half_width(mode), visible.left() + 12);
    float y = l.top_row > 0 ? l.top.top() - 57 : l.column0.bottom() - 64;
    if (y < visible.top()) y = l.bottom.bottom() + 15;
    return {x, y};
}

TableMergeState table_merge_state(bool one_merged_cell, std::size_t selected_cells) {
    if (one_merged_cell) return TableMergeState::Split;
    return selected_cells < 2 ? TableMergeState::Disabled : TableMergeState::Merge;
}

// With the toolbar at 500 in an 800 viewport, below is 800 - 500 - 52 = 248 and above is 492, so
// the list opens upward. Full height below wins even when there is more room above, and a tie goes
// down.
DropDirection turn_menu_direction(float toolbar_top, float viewport_height) {
    const float below = std::max(viewport_height - toolbar_top - 52, 0.0f);
    const float above = std::max(toolbar_top - 8, 0.0f);
    if (below >= TURN_MENU_MAX_HEIGHT) return {false, below};
    if (above > below) return {true, above};
    return {false, below};
}

bool turn_row_current(const model::BlockKind& row, const model::BlockKind& reference) {
    if (row.tag() != reference.tag()) return false;
    const auto* a = std::get_if<model::BlockKind::Heading>(&row);
    const auto* b = std::get_if<model::BlockKind::Heading>(&reference);
    return !a || a->level == b->level;
}

// A position in this array is not the mark number: strikethrough stands second but carries mark 3.
const std::array<MarkButton, 5> MARK_BUTTONS = {{
    {"tb-b", "ttb-b", "粗体", "editor::Bold", "⌘ + B", "**文本** 空格", "bold", 0, &model::TextStyle::bold},
    {"tb-s", "ttb-s", "删除线", "editor::Strike", "⌘ + Shift + X", "~~文本~~ 空格", "strikethrough", 3,
     &model::TextStyle::strikethrough},
    {"tb-i", "ttb-i", "斜体", "editor::Italic", "⌘ + I", "*文本* 空格", "italic", 1, &model::TextStyle::italic},
    {"tb-u", "ttb-u", "下划线", "editor::Underline", "⌘ + U", "~文本~ 空格", "underline", 2,
     &model::TextStyle::underline},
    {"tb-code", "ttb-code", "代码", "editor::InlineCode", "⌘ + Control + C", "`代码`", "code", 4,
     &model::TextStyle::code},
}};

std::vector<ImageButton> image_toolbar_buttons(const ImageFacts& f) {
    std::vector<ImageButton> out;
    if (f.local_file) {
        out.push_back(ImageButton::Crop);
        if (f.crop_exists) out.push_back(ImageButton::Reset);
        out.push_back(ImageButton::Divider);
    }
    for (ImageButton b :
         {ImageButton::Caption, ImageButton::Divider, ImageButton::Left, ImageButton::Center, ImageButton::Right})
        out.push_back(b);
    return out;
}

float image_toolbar_width(const std::vector<ImageButton>& buttons) {
    float s = 18;
    for (ImageButton b : buttons) s += b == ImageButton::Divider ? 1 : 24;
    // The guard keeps size() - 1 from wrapping on an empty list. Crop, Divider, Caption, Divider,
    // Left, Center, Right gives 18 + 5 * 24 + 2 + 6 * 8 = 188.
    return buttons.empty() ? s : s + 8 * static_cast<float>(buttons.size() - 1);
}

fw::Point image_toolbar_origin(fw::Bounds image, float width, fw::Bounds visible) {
    // The right-hand limit is applied last, so in an area narrower than width + 16 the right
    // margin holds and the left one gives way.
    const float x = std::min(std::max(image.center().x - width / 2, visible.left() + 8), visible.right() - width - 8);
    float y = image.top() - 50;
    if (visible.top() > y) y = image.bottom() + 8;
    return {x, y};
}

bool image_too_small(fw::Size displayed) { return displayed.width < 32 || displayed.height < 32; }

std::string web_search_url(std::string_view text, std::string_view host) {
    return fmt::format("https://{}/s?wd={}", host, link::percent_encode(text));
}

std::string_view web_search_host() { return VELTO_WEB_SEARCH_HOST; }

}  // namespace velto::overlays
