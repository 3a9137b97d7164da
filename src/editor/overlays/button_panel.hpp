#pragma once
// The inline button's edit panel and the action list under its select: where
// they go (pure, over window coordinates), their building blocks and the
// handlers of their controls. The commands they call live on the Editor.

#include <string_view>

#include "core/model/model.hpp"
#include "framework/app/app.hpp"
#include "framework/app/elements.hpp"
#include "framework/geometry/geometry.hpp"
#include "framework/input/keystroke.hpp"
#include "src/input/text_field.hpp"
#include "src/editor/overlays/placement.hpp"

namespace velto::editor {
class Editor;
using EditorContext = fw::Context<Editor>;
}  // namespace velto::editor

namespace velto::overlays {

inline constexpr float BUTTON_PANEL_WIDTH = 270;
inline constexpr float BUTTON_PANEL_MAX_HEIGHT = 500;
// Two 26 px rows, 5 px padding above and below, the 1 px border.
inline constexpr float BUTTON_ACTION_LIST_HEIGHT = 64;

// Upwards when the room below the button is smaller than the room above it
// (down to the page's visible top) and smaller than 400.
bool button_panel_opens_up(fw::Bounds button, float window_height, float page_top);
// The panel's corner and point: 4 below the button's left, or 4 above it.
Placement button_panel_placement(fw::Bounds button, float window_height, float page_top, fw::Point origin);
// Window top of the action list: 4 under the select, or 4 above it when the
// list would pass 8 px above the window's bottom.
float button_action_list_top(fw::Bounds select, float window_height);

// The actions the list offers; a button following its page keeps that action
// until another is chosen, but it is never offered.
inline constexpr model::ButtonAction BUTTON_LIST_ACTIONS[] = {model::ButtonAction::OpenLink,
                                                              model::ButtonAction::DuplicatePage};

void button_color_click(editor::Editor& ed, std::string_view name, editor::EditorContext& cx);
void button_action_select_press(editor::Editor& ed, editor::EditorContext& cx);
void button_action_option_click(editor::Editor& ed, model::ButtonAction action, editor::EditorContext& cx);
// Any press inside the panel closes the list, except one on the select,
// which toggles it itself.
void button_panel_capture_press(editor::Editor& ed, fw::Point at, editor::EditorContext& cx);
// Escape closes an open list, else the panel; answers whether it took the key.
bool button_panel_key_down(editor::Editor& ed, const fw::Keystroke& key, editor::EditorContext& cx);
void button_panel_cancel_click(editor::Editor& ed, editor::EditorContext& cx);
void button_panel_ok_click(editor::Editor& ed, editor::EditorContext& cx);

}  // namespace velto::overlays

namespace velto::button {

// The 30 px box of a panel field: its border is `danger` on an error, the
// primary colour while focused, else the line colour.
fw::Div panel_input(fw::Hsla danger, const fw::Entity<input::TextField>& field, bool error, bool focused);
// The message under a field, translated.
fw::Div panel_error_text(fw::Hsla color, std::string_view message);
// "取消" and "确定" of the panel's footer; the label is translated.
fw::Div panel_button(fw::ElementId id, std::string_view label, bool primary);

}  // namespace velto::button
