#pragma once
// The selection toolbars' shared buttons and drop-downs, and the text and table toolbars.
// Rebuilt every frame from the Editor; handlers run as updates of it.

#include <cstdint>
#include <optional>
#include <string_view>

#include "src/editor/overlays/block_menu.hpp"
#include "src/editor/overlays/toolbars.hpp"

namespace velto::overlays {

// ---- shared buttons and drop-downs

// 24 high, at least 24 wide, hovered in the 10 % ink; the caller sets the width.
fw::Div toolbar_button(fw::ElementId id);
fw::Div toolbar_separator();
// Whether every selected character has each of MARK_BUTTONS' marks, in one walk.
std::array<bool, 5> mark_states(const Editor& ed);
// Drawn active (#E0E9FF, blue icon) from mark_states.
fw::AnyElement mark_button(std::string_view id, const MarkButton& mark, bool active, EditorContext& cx);
fw::AnyElement dropdown_caret(const Editor& ed, const Popover& value);
// The remembered colours' letter and the caret that opens the colour panel.
fw::AnyElement color_split_button(const Editor& ed, std::string_view name, bool panel_open, EditorContext& cx);
// The holder of an open drop-down inside its toolbar: top 44, or bottom 44
// for an upward turn-into list.
fw::Div dropdown_container(std::string_view id, bool upward, const Popover& value, float left);
fw::Div menu_divider();
fw::Div turn_menu_row(fw::ElementId id, std::string_view icon, std::string_view label);
fw::Div append_check(fw::Div row);
template <ui::BuiltElement E>
E open_button_style(E&& e) {
    return std::move(e).bg(editor_ui::shadow_ink(0.10f));
}
// The caret at a text position, recorded among the frame's anchors.
std::optional<CaretBox> caret_bounds(Editor& ed, BlockId block, std::size_t offset);

// ---- the toolbars

std::optional<fw::AnyElement> text_toolbar(Editor& ed, fw::Window& window, EditorContext& cx);
std::optional<fw::AnyElement> table_toolbar(Editor& ed, fw::Window& window, EditorContext& cx);
// Over the image being cropped or captioned, or holding the caret.
std::optional<fw::AnyElement> image_toolbar(Editor& ed, fw::Window& window, EditorContext& cx);
fw::AnyElement render_more_menu(EditorContext& cx);
// The more-menu's two actions on the selected text.
void search_library_for_selection(Editor& ed, EditorContext& cx);
void search_web_for_selection(Editor& ed, EditorContext& cx);
// The one way out to the system's handler for a web address; only https passes.
bool open_web_address(std::string_view url, EditorContext& cx);

}  // namespace velto::overlays
