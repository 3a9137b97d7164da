#pragma once
// The editor as the workspace reaches it: every window opens its documents
// in this editor (app::make_editor).

#include <memory>
#include <optional>

#include "src/editor/view.hpp"
#include "src/editor/editor_handle.hpp"

namespace velto::editor {

std::shared_ptr<app::EditorHandle> make_editor_handle(app::EditorInit init, fw::Window& window, fw::App& app);
// The editor behind a handle made by make_editor_handle.
std::optional<fw::Entity<Editor>> editor_of(const app::EditorHandle& handle);

}  // namespace velto::editor
