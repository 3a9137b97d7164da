#pragma once
// Pieces of the frame the screens it places share.

#include <optional>
#include <vector>

#include "src/workspace/workspace.hpp"

namespace velto::app {

// A modal dialog over the window: the 25 % black mask, deferred at priority 3.
fw::AnyElement modal_layer(fw::ElementId mask_id, fw::Div dialog);
// A dialog that holds the keyboard while it is open: it tracks the
// workspace's dialog_focus, and every key but Escape stops at it, so none
// reaches the page, the sidebar or the window's shortcuts behind it; Escape
// goes on to the workspace, which closes the dialog.
fw::Div dialog_holding_keys(fw::Div dialog, Workspace& ws);
// Grow and shrink from a zero basis, minimum width 0, full height.
fw::Div fill_rest();

}  // namespace velto::app
