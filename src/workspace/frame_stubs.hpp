#pragma once
// Plain stand-ins for the screens the frame places, until their modules
// land: each draws the least its screen needs (its ids, its anchors, its
// focus) so the frame can be drawn and driven.

#include <optional>
#include <vector>

#include "src/workspace/workspace.hpp"

namespace velto::app {

// A modal dialog over the window: the 25 % black mask, deferred at priority 3.
fw::AnyElement modal_layer(fw::ElementId mask_id, fw::Div dialog);
// Grow and shrink from a zero basis, minimum width 0, full height.
fw::Div fill_rest();

fw::AnyElement frame_stub_trash(Workspace& ws, fw::Context<Workspace>& cx);
std::optional<fw::AnyElement> frame_stub_info_panel(Workspace& ws, fw::Context<Workspace>& cx);
// The confirmations other than the save failure.
std::optional<fw::AnyElement> frame_stub_confirm(Workspace& ws, fw::Context<Workspace>& cx);
std::optional<fw::AnyElement> frame_stub_export_dialog(Workspace& ws, fw::Context<Workspace>& cx);
std::optional<fw::AnyElement> frame_stub_search_dialog(Workspace& ws, fw::Context<Workspace>& cx);
fw::AnyElement frame_stub_shortcuts_panel(Workspace& ws, fw::Context<Workspace>& cx);

}  // namespace velto::app
