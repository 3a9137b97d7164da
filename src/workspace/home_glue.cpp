/*
 * Connects a window's workspace to the home page. State that must outlast one render (the home
 * state, the card previews and the child index) sits in app globals keyed by window id and is made
 * on first use. Each render builds a new host whose callbacks lead back into the workspace, then
 * passes it with a frame of current values to the home renderer. View changes go to the
 * workspace's fields first and then to the store.
 */
#include "src/workspace/home_glue.hpp"

#include <cstdio>
#include <unordered_map>

#include "core/flags/flags.hpp"
#include "core/i18n/i18n.hpp"
#include "src/home/grid.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/shortcuts/shortcuts.hpp"

namespace velto::app {

namespace {

using FocusSearchAction = shortcuts::CatalogueAction<shortcuts::action_index("workspace::FocusSearch")>;

// Keyed by window id, so two windows keep separate home states.
struct HomeStates {
    std::unordered_map<std::uint64_t, std::shared_ptr<home::HomeState>> by_window;
};

// Card previews live as long as their window's workspace asks for them.
struct CardCaches {
    std::unordered_map<std::uint64_t, std::shared_ptr<home::CardCache>> by_window;
};

// The rows' children by parent, made again only when the rows change.
struct ChildIndexes {
    struct Made {
        std::uint64_t rows_version = 0;
        std::shared_ptr<const home::ChildIndex> index;
    };
    std::unordered_map<std::uint64_t, Made> by_window;
};

// Returns the index for the current rows, rebuilding it when rows_version has moved. The test for
// a null index is needed because a new entry starts at version 0, which could equal the
// workspace's own. Replacing the entry leaves older indexes alive for the grid callbacks that
// still hold them.
std::shared_ptr<const home::ChildIndex> child_index(Workspace& ws, fw::App& app) {
    if (!app.has_global<ChildIndexes>()) app.set_global(ChildIndexes{});
    auto& made = app.global<ChildIndexes>().by_window[ws.window_handle().id()];
    if (!made.index || made.rows_version != ws.rows_version)
        made = {ws.rows_version, std::make_shared<const home::ChildIndex>(ws.rows)};
    return made.index;
}

std::shared_ptr<home::CardCache> card_cache(Workspace& ws, fw::App& app) {
    if (!app.has_global<CardCaches>()) app.set_global(CardCaches{});
    auto& slot = app.global<CardCaches>().by_window[ws.window_handle().id()];
    if (!slot) slot = std::make_shared<home::CardCache>();
    return slot;
}

}  // namespace

std::shared_ptr<home::HomeState> home_state(Workspace& ws, fw::App& app) {
    if (!app.has_global<HomeStates>()) app.set_global(HomeStates{});
    auto& slot = app.global<HomeStates>().by_window[ws.window_handle().id()];
    // The workspace's view fields seed the state only once; later renders return the same object
    // and do not read them again.
    if (!slot) {
        slot = std::make_shared<home::HomeState>();
        slot->sort = ws.home_sort;
        slot->grid = ws.home_cards;
    }
    return slot;
}

// Does nothing when no shared store exists. The two values are captured by copy because the job
// may run after this call has returned.
void save_home_view(fw::App& app, home::HomeSort sort, bool grid) {
    auto* shared = shared_store::shared(app);
    if (!shared) return;
    shared->run(
        app, [sort, grid](store::Store& s, store::ParsedFiles&) { return home::save_home_view(s, sort, grid); },
        [](std::expected<void, std::string> saved, fw::App&) {
            if (!saved) std::fputs(home::save_failed_line(saved.error()).c_str(), stderr);
        });
}

fw::AnyElement render_home_page(Workspace& ws, fw::Window& window, fw::Context<Workspace>& cx) {
    auto state = home_state(ws, cx.app());
    auto weak = cx.weak_self();
    auto host = std::make_shared<home::HomeHost>();
    const auto handle = ws.window_handle();
    // Deferred, so the window is updated and the action dispatched after the current update, not
    // inside it. The window is reached by handle, and nothing happens if the action has no id.
    host->open_search = [handle](fw::App& app) {
        app.defer([handle](fw::App& a) {
            (void)handle.update(a, [](fw::Window& w, fw::App& a2) {
                if (auto id = a2.actions().template id_of<FocusSearchAction>()) w.dispatch_action(*id);
            });
        });
    };
    // The weak reference lets the host's callbacks outlive the workspace without keeping it alive.
    host->create_document = [weak](fw::App& app) {
        (void)weak.update(app, [](Workspace& w, fw::Context<Workspace>& c) { w.create_document(c); });
    };
    host->open_document = [weak](fw::App& app, const std::string& id) {
        (void)weak.update(app, [&](Workspace& w, fw::Context<Workspace>& c) { w.open_document(id, c); });
    };
    // The fields are set before the save, so the workspace agrees with the page whatever the
    // write's outcome. The save is still asked for if the workspace is gone.
    host->save_view = [weak](fw::App& app, home::HomeSort sort, bool grid) {
        (void)weak.update(app, [&](Workspace& w, fw::Context<Workspace>&) {
            w.home_sort = sort;
            w.home_cards = grid;
        });
        save_home_view(app, sort, grid);
    };
    auto cache = card_cache(ws, cx.app());
    auto children = child_index(ws, cx.app());
    // Stays an empty path when there is no shared store.
    std::filesystem::path root;
    if (auto* shared = shared_store::shared(cx.app())) root = shared->root();
    const bool sidebar_visible = ws.sidebar_visible;
    const float sidebar_width = ws.sidebar_width;
    // Captures copies of the sidebar values, not the borrowed workspace. The host owns this
    // callback, so a strong pointer to the host in it would form a cycle and neither would be
    // freed; hence the weak one, locked for each call.
    host->card_grid = [state, cache, children, root, sidebar_visible, sidebar_width,
                       weak_host = std::weak_ptr<home::HomeHost>(host)](const std::vector<const store::DocRow*>& sorted,
                                                                        fw::Window& w) {
        // A fresh frame per call: language, flag and viewport width are read at that moment, while
        // the index and sidebar values are those of the surrounding render.
        auto frame = std::make_shared<home::GridFrame>();
        frame->sorted = sorted;
        frame->children = children;
        frame->library_root = root;
        frame->english = i18n::english();
        frame->feishu = settings::FEISHU.load(std::memory_order_relaxed);
        frame->geometry = home::grid_geometry(w.viewport_size().width, sidebar_visible, sidebar_width, sorted.size());
        return home::render_grid(state, std::move(frame), cache, weak_host.lock());
    };
    home::HomeFrame frame;
    // Borrowed, not copied: the rows must stay unchanged while render_home runs.
    frame.rows = &ws.rows;
    frame.rows_version = ws.rows_version;
    frame.sidebar_visible = ws.sidebar_visible;
    frame.sidebar_width = ws.sidebar_width;
    frame.focus_search_hint = std::string(shortcuts::shortcut_hint("workspace::FocusSearch", "⌘ + J"));
    frame.new_doc_hint = std::string(shortcuts::shortcut_hint("workspace::NewDoc", "⌘ + N"));
    // The header asks for the corner buttons while it is built; the host's
    // listeners outlive this frame, so the borrowed workspace leaves with it.
    host->corner_buttons = [&ws, &cx](fw::Window&) { return ws.render_corner_buttons(cx); };
    auto page = home::render_home(state, frame, host, window);
    host->corner_buttons = nullptr;
    return page;
}

}  // namespace velto::app
