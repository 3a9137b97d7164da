#pragma once
// The import and export commands of a window: their path dialogs, the
// background work and the answers the workspace shows. The file work itself
// is src/transfer's.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/app.hpp"
#include "framework/app/window.hpp"
#include "src/transfer/transfer.hpp"
#include "src/workspace/workspace.hpp"

namespace velto::transfer {

// Opens the export dialog for `id`, its scope back at text only.
void open_export_dialog(app::Workspace& ws, std::string id, fw::Context<app::Workspace>& cx);
// "导出": closes the dialog and exports the target, asking for the path.
void start_export(app::Workspace& ws, fw::Context<app::Workspace>& cx);
// "导入为文档…": asks for the files and imports them.
void start_import(app::Workspace& ws, fw::Context<app::Workspace>& cx);

// The save dialog's options: "{stem}.md" in ~/Downloads.
fw::NewPathOptions export_path_options(const std::string& suggested_name);
// The open dialog's options: several files of the import extensions.
fw::PathPromptOptions import_path_options();

}  // namespace velto::transfer
