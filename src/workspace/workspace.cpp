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

    // The first frame comes from index.json and the files on screen; the other parsed rows follow.
    rows = shared->index_rows();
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
    std::optional<std::string> opening = options.document_id;
    if (!opening && !quick_note && !rows.empty()) opening = rows.front().id;
    if (opening) open_document(*opening, cx);
    else if (quick_note) create_document(cx);
    // As many rows as the window is tall, for the sidebar and for home.
    const auto screen_rows =
        std::size_t(window.viewport_size().height / sidebar::item_height(sidebar::Item::Kind::Doc)) + 2;
    Continuation then;
    // index.json lists nothing, yet document files may be there (the index
    // and its backup lost): the listing decides between them and a new one.
    if (!chosen)
        then = [](Workspace& ws, fw::Context<Workspace>& cx) {
            if (ws.open_id_) return;
            if (ws.rows.empty()) ws.create_document(cx);
            else ws.open_document(ws.rows.front().id, cx);
        };
    load_rows_at_start(std::move(opening), screen_rows, std::move(then), cx);

    show_warnings(shared->take_warnings(), cx);
}

std::atomic<std::uint64_t>& editor_render_nanos() {
    static std::atomic<std::uint64_t> nanos{0};
    return nanos;
}

bool Workspace::dialog_in_front() const {
    return move_dialog || pending_confirm || export_request || info_open || search_open;
}

void Workspace::keep_keyboard_in_dialog(fw::Window& window, fw::Context<Workspace>& cx) {
    const bool holds = pending_confirm || export_request;
    if (holds == dialog_focus.is_focused(window)) return;
    if (holds) dialog_focus.focus(window);
    else focus_page(cx);
}

fw::Div dialog_holding_keys(fw::Div dialog, Workspace& ws) {
    return std::move(dialog)
        .track_focus(ws.dialog_focus)
        .capture_key_down([](const fw::KeyDownEvent& e, fw::Window&, fw::App& app) {
            if (e.keystroke.key != "escape") app.stop_propagation();
        });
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
