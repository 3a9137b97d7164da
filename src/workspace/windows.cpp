/*
 * Finds the workspace behind a window and arranges closing and quitting around saves. A registry
 * maps window ids to weak handles, and a lookup compares the entry with the live window's root
 * view, so a stale entry yields nothing. Quitting visits the windows one at a time: a successful
 * save leads on to the next window, a failed one ends the chain, and quit_now finishes once none
 * is left.
 */
#include <cstdio>
#include <map>

#include "src/workspace/workspace.hpp"
#include "src/workspace/quick_note_state.hpp"

namespace velto::app {

namespace {

// Which workspace is the root view of which window.
struct WorkspaceWindows {
    std::map<std::uint64_t, fw::WeakEntity<Workspace>> by_window;
};

}  // namespace

void register_workspace_window(fw::App& app, const fw::WindowHandle& window, fw::WeakEntity<Workspace> ws) {
    if (!app.has_global<WorkspaceWindows>()) app.set_global(WorkspaceWindows{});
    app.global<WorkspaceWindows>().by_window[window.id()] = std::move(ws);
}

std::optional<fw::Entity<Workspace>> workspace_of(fw::App& app, const fw::WindowHandle& window) {
    auto* reg = app.try_global<WorkspaceWindows>();
    fw::Window* w = app.window(window.id());
    if (!reg || !w) return std::nullopt;
    auto it = reg->by_window.find(window.id());
    if (it == reg->by_window.end() || it->second.id() != w->root_view().entity_id()) return std::nullopt;
    // Empty too when the workspace itself is gone, as the registry does not keep it alive.
    return it->second.upgrade();
}

std::vector<fw::Entity<Workspace>> workspaces(fw::App& app) {
    std::vector<fw::Entity<Workspace>> out;
    for (const auto& handle : app.windows())
        if (auto ws = workspace_of(app, handle)) out.push_back(std::move(*ws));
    return out;
}

void Workspace::close_window(fw::Context<Workspace>& cx) {
    quick_note::save_window_sizes(cx.app());
    // Looks the window up again by its id when it runs, as it may have waited behind a failed
    // save's dialog until the user answered.
    auto remove = [](Workspace& ws, fw::Context<Workspace>& cx) {
        if (fw::Window* w = cx.app().window(ws.window_.id())) w->remove_window();
    };
    with_saved(cx, remove);
}

void Workspace::open_in_new_window(std::string id, fw::Context<Workspace>& cx) {
    sidebar.row_menu.doc.reset();
    cx.notify();
    // Opening a window inside this workspace's update would draw it while
    // this one is still borrowed.
    cx.app().defer([id = std::move(id)](fw::App& app) { quick_note::open_quick_note_window(id, app); });
}

void Workspace::save_before_quit(fw::Context<Workspace>& cx, std::function<void(bool, fw::App&)> done) {
    quick_note::save_window_sizes(cx.app());
    save_current(cx, [done = std::move(done)](Workspace& ws, bool ok, fw::Context<Workspace>& cx) {
        if (!ok) {
            // "重试" runs the whole quit again, so windows not yet visited
            // still save, and a failing one can still stop it.
            ws.raise_save_failed([](Workspace&, fw::Context<Workspace>& cx) { save_all_and_quit(cx.app()); }, cx);
        }
        done(ok, cx.app());
    });
}

namespace {

// With three workspace windows, index 0 is asked first; its successful answer calls this again
// with `next` = 1, and so on until 3 ends the loop and quits. The list is copied into the answer's
// callback because the answer may come after this call has returned.
void save_from(fw::App& app, std::vector<fw::WindowHandle> windows, std::size_t next) {
    for (; next < windows.size(); ++next) {
        auto ws = workspace_of(app, windows[next]);
        if (!ws) continue;
        auto started = ws->update(app, [&](Workspace& w, fw::Context<Workspace>& cx) {
            w.save_before_quit(cx, [windows, next](bool ok, fw::App& app) {
                if (ok) save_from(app, windows, next + 1);
            });
        });
        if (started) return;  // the answer goes on with the next window
    }
    quit_now(app);
}

}  // namespace

void save_all_and_quit(fw::App& app) { save_from(app, app.windows(), 0); }

void quit_now(fw::App& app) {
    for (auto& ws : workspaces(app))
        (void)ws.update(app, [](Workspace& w, fw::Context<Workspace>& cx) { w.save_current(cx); });
    // The drain follows the saves so that the jobs they queue are finished before the application
    // quits.
    if (auto* shared = shared_store::shared(app)) shared->drain(app);
    app.quit();
}

void close_window(fw::App& app, const fw::WindowHandle& window) {
    auto ws = workspace_of(app, window);
    if (!ws) {
        std::fprintf(stderr, "无法关闭笔记窗口：%s\n", fw::WINDOW_CLOSED);
        return;
    }
    (void)ws->update(app, [](Workspace& w, fw::Context<Workspace>& cx) { w.close_window(cx); });
}

void quit_when_no_windows(fw::App& app) {
    // With no window left there is no workspace to save, so quit_now only drains the store and
    // quits.
    if (app.windows().empty()) quit_now(app);
}

}  // namespace velto::app
