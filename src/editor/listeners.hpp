#pragma once
// The listeners the editor's render hangs on its elements each frame: the 69
// editor actions behind one gate, the read-mode key filter, the root's move
// and release listeners, the page's press and file-drop listeners and the
// table of contents' pin. Each holds only a weak handle to the editor.

#include <cstddef>
#include <span>
#include <string_view>

#include "src/editor/view.hpp"

namespace velto::editor::listeners {

// The editor's action names, in the order their listeners are registered.
std::span<const std::string_view> action_names();

// Whether an editor action is the editor's to take: not while the countdown
// dialog is open, and only while the editor holds the window's focus.
// Otherwise the action goes on to the next handler and nothing changes.
bool takes_actions(const Editor& ed, const fw::Window& window);

// Runs one editor action by its index in `action_names`, behind the gate;
// whether it was taken.
bool run_action(std::size_t index, fw::Window& window, fw::App& app, const fw::WeakEntity<Editor>& editor);

// The root element's listeners: the actions, the read-mode key filter (read
// mode only), the pointer move and the release chain.
void add_root_listeners(fw::Div& root, bool read_mode, EditorContext& cx);

// The page element's left press and the drop of files from outside.
void add_page_listeners(fw::Div& page, EditorContext& cx);

// Files dragged from outside moved over the window (or left it): the drop
// target is the block edge nearest the pointer inside the page, else none.
void drag_files_over(Editor& ed, const fw::FileDropEvent& e, fw::Bounds page, EditorContext& cx);

// The pin of the table of contents: the opposite of what the button showed.
void toggle_catalogue_pin(Editor& ed, bool shown_pinned, EditorContext& cx);

}  // namespace velto::editor::listeners
