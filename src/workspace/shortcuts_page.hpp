#pragma once
// The shortcuts page of the settings: its header (search box and "Reset
// all"), its body of grouped rows, and the recorder panel drawn under the
// row being recorded. Everything shown is read afresh from the `Shortcuts`
// global and the window's `Workspace` on each redraw.

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "framework/app/app.hpp"
#include "framework/app/elements.hpp"
#include "framework/app/window.hpp"
#include "src/shortcuts/shortcuts.hpp"

namespace velto::app {
class Workspace;
}

namespace velto::shortcuts {

// The search text as the body filters by: trimmed, lower case.
std::string search_filter(std::string_view text);
// Whether `row` is kept for a non-empty `filter`: a label in either
// language, the keys' display text or the stored keys contain it.
bool row_matches(const ShortcutRow& row, const ActionLabel& label, std::string_view filter);

fw::AnyElement render_shortcuts_header(app::Workspace& ws, fw::Window& window, fw::Context<app::Workspace>& cx);
fw::AnyElement render_shortcut_settings(app::Workspace& ws, fw::Context<app::Workspace>& cx);
// The hint, the actions that saving would unbind, and Save and Cancel.
fw::AnyElement render_shortcut_recorder(app::Workspace& ws, fw::Context<app::Workspace>& cx);
// One titled, bordered box of a group's rows, each drawn by `build_row`.
fw::AnyElement group_section(int group, std::span<const ShortcutRow* const> rows,
                             const std::function<fw::AnyElement(const ShortcutRow&)>& build_row);

}  // namespace velto::shortcuts
