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

fw::AnyElement frame_stub_sidebar(Workspace& ws, float width, fw::Context<Workspace>& cx);
fw::AnyElement frame_stub_home(Workspace& ws, fw::Context<Workspace>& cx);
fw::AnyElement frame_stub_settings(Workspace& ws, fw::Context<Workspace>& cx);
std::vector<fw::AnyElement> frame_stub_theme_options(Workspace& ws, fw::Context<Workspace>& cx);
// Whether the theme menu took the key.
bool frame_stub_theme_menu_key(Workspace& ws, const fw::KeyDownEvent& event, fw::Context<Workspace>& cx);
// Whether the shortcut recorder took the key.
bool frame_stub_recorder_key_down(Workspace& ws, const fw::KeyDownEvent& event, fw::Context<Workspace>& cx);
std::optional<fw::AnyElement> frame_stub_row_menus(Workspace& ws, fw::Context<Workspace>& cx);
std::optional<fw::AnyElement> frame_stub_doc_menu(Workspace& ws, fw::Context<Workspace>& cx);

}  // namespace velto::app
