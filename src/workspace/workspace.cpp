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

namespace velto::app {

namespace {

using shortcuts::action_index;
using shortcuts::CatalogueAction;
using CloseWindowAction = CatalogueAction<action_index("workspace::CloseWindow")>;
using NewDocAction = CatalogueAction<action_index("workspace::NewDoc")>;
using GoHomeAction = CatalogueAction<action_index("workspace::GoHome")>;
using MinimizeAction = CatalogueAction<action_index("workspace::Minimize")>;
using ZoomAction = CatalogueAction<action_index("workspace::Zoom")>;
using FullScreenAction = CatalogueAction<action_index("workspace::ToggleFullScreen")>;

bool english() { return settings::ENGLISH.load(std::memory_order_relaxed); }

}  // namespace

std::atomic<std::uint64_t>& editor_render_nanos() {
    static std::atomic<std::uint64_t> nanos{0};
    return nanos;
}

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
    subscriptions_.push_back(window.observe_appearance([](fw::Window& w, fw::App& app) {
        theme::set_system_dark(w.appearance() == fw::Appearance::Dark);
        if (theme::update_dark_mode(settings::preferences_get().appearance))
            for (const auto& handle : app.windows())
                if (fw::Window* any = app.window(handle.id())) any->refresh();
    }));
    window.on_should_close([weak](fw::Window&, fw::App& app) {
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

    shared->run(
        cx.app(), [](store::Store& s, store::ParsedFiles&) { return store::load_settings(s); },
        [weak](store::Settings settings, fw::App& app) {
            (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                ws.sidebar_width = settings.sidebar_width.value_or(280.f);
                ws.home_sort = home_sort_from(settings.home_sort);
                ws.home_cards = !settings.home_list;
                cx.notify();
            });
        });

    if (options.document_id) open_document(*options.document_id, cx);
    else if (quick_note || rows.empty()) create_document(cx);
    else open_document(rows.front().id, cx);
    reload_rows(cx);

    auto warnings = shared->take_warnings();
    if (!warnings.empty()) {
        std::string joined;
        for (const auto& w : warnings) {
            if (!joined.empty()) joined += english() ? "; " : "；";
            joined += settings::translate_message(w);
        }
        show_notice(NoticeKind::Error, joined, cx);
        save_error = joined;
    }
}

fw::AnyElement Workspace::render_editor_timed(fw::Window& window, fw::Context<Workspace>& cx) {
    const auto t0 = std::chrono::steady_clock::now();
    auto element = editor_->view().render(window, cx.app());
    const auto spent = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0);
    editor_render_nanos().fetch_add(std::uint64_t(spent.count()), std::memory_order_relaxed);
    return element;
}

fw::AnyElement Workspace::render(fw::Window& window, fw::Context<Workspace>& cx) {
    // The top bar as far as this window needs it: the live title and the
    // last save error, with room on the right for the caption buttons.
    std::string title;
    if (editor_) title = settings::display_title(editor_->document(cx.app()).title.text);
    auto top_bar = fw::div()
                       .id("top-bar")
                       .relative()
                       .h(48)
                       .flex_none()
                       .flex_row()
                       .items_center()
                       .pl(16)
                       .pr(163)
                       .window_control_area(fw::WindowControlArea::Drag)
                       .child(fw::div()
                                  .min_w(0)
                                  .flex_row()
                                  .items_center()
                                  .gap(12)
                                  .child(fw::div()
                                             .id("top-bar-title")
                                             .min_w(0)
                                             .text_size(14)
                                             .line_height(20)
                                             .font_weight(600)
                                             .text_color(ui::rgb_color(ui::TEXT_COLOR))
                                             .whitespace_nowrap()
                                             .truncate()
                                             .child(title))
                                  .child(save_error ? std::optional(fw::div()
                                                                        .id("save-error")
                                                                        .min_w(0)
                                                                        .max_w(220)
                                                                        .text_size(12)
                                                                        .line_height(18)
                                                                        .text_color(ui::rgb_color(0xFB2C36))
                                                                        .whitespace_nowrap()
                                                                        .truncate()
                                                                        .child(*save_error))
                                                    : std::nullopt));

    auto holder = fw::div()
                      .id("editor-holder")
                      .relative()
                      .flex_grow()
                      .flex_shrink()
                      .flex_basis(fw::px(0))
                      .min_w(0)
                      .h_full()
                      .flex_col()
                      .items_center()
                      .overflow_y_scroll();
    if (editor_ && page == PageKind::Document) holder.child(render_editor_timed(window, cx));

    auto note =
        fw::div()
            .id("note")
            .relative()
            .flex_grow()
            .flex_shrink()
            .flex_basis(fw::px(0))
            .min_w(0)
            .h_full()
            .flex()
            .bg(ui::rgb_color(0xFFFFFF))
            .child(fw::div()
                       .flex_grow()
                       .flex_shrink()
                       .flex_basis(fw::px(0))
                       .min_w(0)
                       .h_full()
                       .flex_col()
                       .child(std::move(top_bar))
                       .child(fw::div().flex_grow().flex_shrink().flex_basis(fw::px(0)).min_h(0).flex_row().child(
                           std::move(holder))));

    auto root =
        fw::div()
            .id("workspace")
            .key_context("Workspace")
            .track_focus(focus_handle)
            .capture_key_down(cx.listener([](Workspace& ws, const fw::KeyDownEvent& e, fw::Window&,
                                             fw::Context<Workspace>& cx) { ws.record_shortcut_key(e, cx); }))
            .relative()
            .size_full()
            .flex_row()
            .bg(ui::rgb_color(0xFFFFFF))
            .font_family(".SystemUIFont")
            .text_color(ui::rgb_color(ui::TEXT_COLOR))
            .on_action<CloseWindowAction>(cx.listener(
                [](Workspace& ws, const auto&, fw::Window&, fw::Context<Workspace>& cx) { ws.close_window(cx); }))
            .on_action<NewDocAction>(cx.listener(
                [](Workspace& ws, const auto&, fw::Window&, fw::Context<Workspace>& cx) { ws.create_document(cx); }))
            .on_action<GoHomeAction>(cx.listener([](Workspace& ws, const auto&, fw::Window&,
                                                    fw::Context<Workspace>& cx) { ws.set_page(PageKind::Home, cx); }))
            .on_action<MinimizeAction>([](const auto&, fw::Window& w, fw::App&) { w.minimize(); })
            .on_action<ZoomAction>([](const auto&, fw::Window& w, fw::App&) { w.zoom(); })
            .on_action<FullScreenAction>([](const auto&, fw::Window& w, fw::App&) { w.toggle_fullscreen(); })
            .child(std::move(note))
            .child(ui::window_caption_buttons(window));

    if (pending_confirm && pending_confirm->kind == ConfirmKind::SaveFailed) root.child(render_save_failed(cx));
    if (notice)
        if (auto toast = ui::toast(notice_shown_at, static_cast<std::uint8_t>(notice_kind), *notice, window))
            root.child(std::move(*toast));
    return fw::into_any(std::move(root));
}

fw::AnyElement Workspace::render_save_failed(fw::Context<Workspace>& cx) {
    std::string detail = save_error ? *save_error : std::string(i18n::tr("保存失败"));
    // The template ends the message with its own full stop.
    if (detail.ends_with('.')) detail.pop_back();
    else if (detail.ends_with("。")) detail.resize(detail.size() - std::string_view("。").size());
    const std::string body =
        english()
            ? fmt::format(
                  "{}. Retry, or cancel and export a copy using More → Download as. Discarding changes will "
                  "lose your unsaved work.",
                  detail)
            : fmt::format(
                  "{}。可以重试，或先取消并通过右上角“...”→“下载为”导出一份副本；放弃修改将丢失本次未保存的内容。",
                  detail);
    auto stop = [](const fw::MouseDownEvent&, fw::Window&, fw::App& app) { app.stop_propagation(); };
    auto dialog =
        ui::dialog_surface("confirm-dialog")
            .w(400)
            .pt(20)
            .p_x(24)
            .pb(24)
            .flex_col()
            .on_mouse_down(fw::MouseButton::Left, stop)
            .child(
                fw::div().text_size(15).line_height(22).font_weight(600).child(std::string(i18n::tr("文档保存失败"))))
            .child(fw::div().mt(8).text_size(13).line_height(20).text_color(ui::rgb_color(ui::TEXT_COLOR)).child(body))
            .child(
                fw::div()
                    .mt(24)
                    .flex_row()
                    .items_center()
                    .gap(12)
                    .child(fw::div().flex_grow().flex_shrink().flex_basis(fw::px(0)))
                    .child(ui::secondary_button("confirm-cancel", "取消")
                               .on_click(cx.listener([](Workspace& ws, const fw::ClickEvent&, fw::Window&,
                                                        fw::Context<Workspace>& cx) { ws.cancel_pending_action(cx); })))
                    .child(ui::secondary_button("confirm-discard", "放弃修改")
                               .text_color(ui::rgb_color(0xE7000B))
                               .on_click(cx.listener(
                                   [](Workspace& ws, const fw::ClickEvent&, fw::Window&, fw::Context<Workspace>& cx) {
                                       ws.resolve_pending_action(false, cx);
                                   })))
                    .child(ui::primary_button("confirm-ok", "重试")
                               .on_click(cx.listener(
                                   [](Workspace& ws, const fw::ClickEvent&, fw::Window&, fw::Context<Workspace>& cx) {
                                       ws.resolve_pending_action(true, cx);
                                   }))));
    auto mask = fw::div()
                    .id("confirm-mask")
                    .absolute()
                    .inset(0)
                    .flex()
                    .items_center()
                    .justify_center()
                    .bg(fw::Hsla{0, 0, 0, 0.25f})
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
