#pragma once
// The slash menu in its three places (typed after "/" or "、", the insert
// menu of a block's plus button, the block menu's insert-below submenu), and
// the submenus of its highlighted row: the table and columns size picker and
// the button type menu.

#include <cstdint>
#include <vector>

#include "src/editor/overlays/overlays.hpp"

namespace velto::overlays {

// Appends nothing, the menu, or the menu and its submenu.
void render_slash_menu(Editor& ed, float viewport_height, std::vector<fw::AnyElement>& out, EditorContext& cx);

}  // namespace velto::overlays

namespace velto::slash {

using editor::Editor;
using editor::EditorContext;

// The pointer over a row (position in the menu's row list).
void set_highlight(Editor& ed, std::uint64_t row, EditorContext& cx);
void choose_item(Editor& ed, menus::SlashKind kind, std::uint8_t level, EditorContext& cx);
void hover_size_cell(Editor& ed, std::uint32_t rows, std::uint32_t columns, EditorContext& cx);
void leave_size_grid(Editor& ed, EditorContext& cx);
// Inserts the pointed size when it is above `minimum`.
void choose_size(Editor& ed, std::uint32_t minimum, menus::SlashKind kind, std::uint8_t level, EditorContext& cx);
void choose_button_type(Editor& ed, model::ButtonAction action, EditorContext& cx);

}  // namespace velto::slash
