#include "src/workspace/workspace.hpp"
#include "src/workspace/quick_note_state.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "core/flags/flags.hpp"
#include "core/i18n/i18n.hpp"
#include "core/settings/settings.hpp"
#include "core/theme/theme.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/ui/widgets.hpp"
#include "src/workspace/frame_stubs.hpp"

namespace velto::app {

Workspace::Workspace(Options options, fw::Window& window, fw::Context<Workspace>& cx)
    : quick_note(options.quick_note), sidebar_visible(!options.quick_note), window_(window.handle()) {
    // Every window reads the installed preferences; reloading the file here
    // would drop a change another window made but has not written yet.
    (void)settings::preferences_get();
    auto* shared = shared_store::shared(cx.app());
    if (!shared) {
        auto opened = store::open_library();
        if (!opened) {
            std::fprintf(stderr, "open document library: %s\n", opened.error().c_str());
            std::exit(EXIT_FAILURE);
        }
        cx.app().set_global(shared_store::SharedStore(std::move(*opened)));
        shared = shared_store::shared(cx.app());
    }
    register_workspace_window(cx.app(), window_, cx.weak_self());
    // Until a document opens, the window's own keys reach the root.
    focus_handle.focus(window);
    init_shortcut_search(cx);

    // The first frame comes from index.json; the parsed rows follow.
    for (auto& [id, info] : shared->index_snapshot()) {
        DocRow r;
        r.id = id;
        r.set_info_row(info);
        rows.push_back(std::move(r));
    }
    rows_by_modified(rows);

    auto weak = cx.weak_self();
    subscriptions_.push_back(window.observe_activation([weak](fw::Window& w, fw::App& app) {
        (void)weak.update(
            app, [&](Workspace& ws, fw::Context<Workspace>& cx) { ws.on_activation_changed(w.is_active(), cx); });
    }));
    // New windows open at the last size a window of the same kind had.
    subscriptions_.push_back(window.observe_bounds(
        [quick = quick_note](fw::Window& w, fw::App& app) { quick_note::remember_window_size(w, quick, app); }));
    subscriptions_.push_back(window.observe_appearance([weak](fw::Window& w, fw::App& app) {
        const bool dark = w.appearance() == fw::Appearance::Dark;
        (void)weak.update(app,
                          [&](Workspace& ws, fw::Context<Workspace>& cx) { ws.system_appearance_changed(dark, cx); });
    }));
    window.on_should_close([weak](fw::Window&, fw::App& app) {
        // Written whatever the document's state, also when nothing needs saving.
        quick_note::save_window_sizes(app);
        auto answer = weak.update(app, [](Workspace& ws, fw::Context<Workspace>& cx) {
            ws.stop_shortcut_recording(cx);
            if (!ws.unsaved) return true;
            // Save, then close; a failed save keeps the window with its dialog.
            ws.close_window(cx);
            return false;
        });
        return answer.value_or(true);
    });

    start_reminder_loop(cx.app());
    // A theme edited outside the program is seen while it runs.
    if (!quick_note) start_theme_watch(cx);

    shared->run(
        cx.app(), [](store::Store& s, store::ParsedFiles&) { return store::load_settings(s); },
        [weak](store::Settings settings, fw::App& app) {
            (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                ws.sidebar_width = settings.sidebar_width.value_or(280.f);
                ws.home_sort = home::home_sort_from(settings.home_sort);
                ws.home_cards = !settings.home_list;
                cx.notify();
            });
        });

    const bool chosen = options.document_id || quick_note || !rows.empty();
    if (options.document_id) open_document(*options.document_id, cx);
    else if (quick_note) create_document(cx);
    else if (!rows.empty()) open_document(rows.front().id, cx);
    if (chosen) {
        reload_rows(cx);
    } else {
        // index.json lists nothing, yet document files may be there (the index
        // and its backup lost): the listing decides between them and a new one.
        reload_rows(cx, [](Workspace& ws, fw::Context<Workspace>& cx) {
            if (ws.open_id_) return;
            if (ws.rows.empty()) ws.create_document(cx);
            else ws.open_document(ws.rows.front().id, cx);
        });
    }

    show_warnings(shared->take_warnings(), cx);
}

std::atomic<std::uint64_t>& editor_render_nanos() {
    static std::atomic<std::uint64_t> nanos{0};
    return nanos;
}

bool Workspace::dialog_in_front() const {
    return move_dialog || pending_confirm || export_request || info_open || search_open;
}

fw::AnyElement Workspace::render_editor_timed(fw::Window& window, fw::Context<Workspace>& cx) {
    editor_->set_covered(cx.app(), dialog_in_front());
    const auto t0 = std::chrono::steady_clock::now();
    auto element = editor_->view().render(window, cx.app());
    const auto spent = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0);
    editor_render_nanos().fetch_add(std::uint64_t(spent.count()), std::memory_order_relaxed);
    return element;
}

fw::AnyElement modal_layer(fw::ElementId mask_id, fw::Div dialog) {
    auto stop = [](const fw::MouseDownEvent&, fw::Window&, fw::App& app) { app.stop_propagation(); };
    auto mask = fw::div()
                    .id(std::move(mask_id))
                    .absolute()
                    .inset(0)
                    .flex()
                    .items_center()
                    .justify_center()
                    .bg(ui::MODAL_MASK)
                    .occlude()
                    .on_mouse_down(fw::MouseButton::Left, stop)
                    .child(std::move(dialog));
    return fw::into_any(fw::deferred(std::move(mask)).priority(3));
}

std::expected<fw::WindowHandle, std::string> open_workspace_window(fw::App& app, const fw::WindowOptions& options,
                                                                   Workspace::Options ws_options) {
    return app.open_window(options, [ws_options](fw::Window& window, fw::App& app) -> fw::AnyView {
        auto ws = app.make<Workspace>([&](fw::Context<Workspace>& cx) { return Workspace(ws_options, window, cx); });
        return fw::AnyView(ws);
    });
}

}  // namespace velto::app
