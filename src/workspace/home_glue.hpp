#pragma once
// Where a workspace window meets its home page: the page's state kept per
// window, its host calls into the workspace, and the saving of the view.

#include <memory>

#include "src/home/home.hpp"
#include "src/workspace/workspace.hpp"

namespace velto::app {

// The window's home state, made on first use from the workspace's view
// fields (read from "settings.json" when the workspace was created).
std::shared_ptr<home::HomeState> home_state(Workspace& ws, fw::App& app);

// The home page for the workspace's content area; call it from the
// workspace render while the page is PageKind::Home.
fw::AnyElement render_home_page(Workspace& ws, fw::Window& window, fw::Context<Workspace>& cx);

// Saves the view on the library's worker, after every earlier job, so the
// last choice is the one in the file; a failure is printed, not shown.
void save_home_view(fw::App& app, home::HomeSort sort, bool grid);

}  // namespace velto::app
