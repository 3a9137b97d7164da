#pragma once
// The builders of the overlay pass's pieces, each under the condition the
// pass checks for it. A builder appends nothing when its piece cannot be
// built this frame (its anchor or target is missing).

#include <vector>

#include "src/editor/view.hpp"

namespace velto::overlays::steps {

using editor::Editor;
using editor::EditorContext;
using model::BlockId;
using model::BlockKind;
using Out = std::vector<fw::AnyElement>;

// The popover step, by tag of the open popover.
void block_menu(Editor& ed, fw::Window& window, EditorContext& cx, Out& out);
void link_panel(Editor& ed, fw::Window& window, EditorContext& cx, Out& out);
void code_language_menu(Editor& ed, fw::Window& window, EditorContext& cx, Out& out);
void emoji_picker(Editor& ed, fw::Window& window, EditorContext& cx, Out& out);
void formula_editor(Editor& ed, fw::Window& window, EditorContext& cx, Out& out);
void cover_menu(Editor& ed, fw::Window& window, EditorContext& cx, Out& out);
void cover_panel(Editor& ed, fw::Window& window, EditorContext& cx, Out& out);
void button_panel(Editor& ed, fw::Window& window, EditorContext& cx, Out& out);
void reminder_popover(Editor& ed, fw::Window& window, EditorContext& cx, Out& out);

// The following steps, in the pass's order.
// Slash menu, insert menu, the block menu's insert submenu, size picker and
// button type menu; always called.
void slash_menus(Editor& ed, float viewport_height, fw::Window& window, EditorContext& cx, Out& out);
void mention_list(Editor& ed, fw::Window& window, EditorContext& cx, Out& out);
void callout_bar(Editor& ed, BlockId callout, fw::Window& window, EditorContext& cx, Out& out);
void text_toolbar(Editor& ed, fw::Window& window, EditorContext& cx, Out& out);
void table_toolbar(Editor& ed, fw::Window& window, EditorContext& cx, Out& out);
void image_toolbar(Editor& ed, fw::Window& window, EditorContext& cx, Out& out);
void file_toolbar(Editor& ed, fw::Window& window, EditorContext& cx, Out& out);
void link_card(Editor& ed, fw::Window& window, EditorContext& cx, Out& out);
void hover_cards(Editor& ed, fw::Window& window, EditorContext& cx, Out& out);
void button_action_list(Editor& ed, fw::Window& window, EditorContext& cx, Out& out);
void reminder_time_list(Editor& ed, fw::Window& window, EditorContext& cx, Out& out);
void countdown_dialog(Editor& ed, fw::Window& window, EditorContext& cx, Out& out);

}  // namespace velto::overlays::steps
