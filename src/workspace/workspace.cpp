#include "src/workspace/workspace.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "core/flags/flags.hpp"
#include "core/i18n/i18n.hpp"
#include "core/settings/settings.hpp"
#include "core/theme/theme.hpp"
#include "src/shortcuts/catalogue.hpp"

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

fw::Hsla color(std::uint32_t rgb) {
    auto c = theme::rgb_color(rgb);
    return {c.h, c.s, c.l, c.a};
}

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
    subscriptions_.push_back(window.observe_appearance([](fw::Window& w, fw::App& app) {
        theme::set_system_dark(w.appearance() == fw::Appearance::Dark);
        if (theme::update_dark_mode(settings::preferences_get().appearance))
            for (const auto& handle : app.windows())
                if (fw::Window* any = app.window(handle.id())) any->refresh();
    }));
    window.on_should_close([weak](fw::Window&, fw::App& app) {
        auto answer = weak.update(app, [](Workspace& ws, fw::Context<Workspace>& cx) {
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

fw::AnyElement Workspace::render(fw::Window& window, fw::Context<Workspace>& cx) {
    const bool dark = theme::dark_appearance();
    auto caption_button = [&](const char* id, const char* glyph, fw::WindowControlArea area, bool danger) {
        return fw::div()
            .id(id)
            .w(46)
            .h_full()
            .flex()
            .items_center()
            .justify_center()
            .text_size(14)
            .text_color(color(0x5F6368))
            .window_control_area(area)
            .hover([danger](auto s) { return s.bg(danger ? color(0xE81123) : color(0xEDEEF0)); })
            .child(glyph);
    };

    std::string title;
    if (open_id_)
        if (const DocRow* r = row(*open_id_)) title = settings::display_title(r->title);
    auto caption = fw::div()
                       .id("caption")
                       .flex()
                       .flex_row()
                       .items_center()
                       .h(40)
                       .w_full()
                       .flex_none()
                       .child(fw::div()
                                  .id("caption-drag")
                                  .flex()
                                  .flex_row()
                                  .items_center()
                                  .gap(10)
                                  .flex_grow()
                                  .h_full()
                                  .pl(20)
                                  .window_control_area(fw::WindowControlArea::Drag)
                                  .child(fw::div().text_size(13).text_color(color(0x1F2225)).truncate().child(title))
                                  .child(save_error ? std::optional(fw::div()
                                                                        .id("save-error")
                                                                        .text_size(12)
                                                                        .text_color(color(0xE7000B))
                                                                        .truncate()
                                                                        .child(*save_error))
                                                    : std::nullopt))
                       .child(caption_button("caption-minimize", "—", fw::WindowControlArea::Minimize, false))
                       .child(caption_button("caption-maximize", "□", fw::WindowControlArea::Maximize, false))
                       .child(caption_button("caption-close", "✕", fw::WindowControlArea::Close, true));

    auto page_area = fw::div().id("page").flex().flex_col().items_center().flex_grow().w_full().overflow_y_scroll();
    if (editor_ && page == PageKind::Document) {
        const auto t0 = std::chrono::steady_clock::now();
        auto element = editor_->view().render(window, cx.app());
        editor_render_nanos().fetch_add(
            std::uint64_t(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count()),
            std::memory_order_relaxed);
        page_area.child(std::move(element));
    }

    auto root =
        fw::div()
            .id("workspace")
            .key_context("Workspace")
            .track_focus(focus_handle)
            .relative()
            .size_full()
            .flex()
            .flex_col()
            .bg(dark ? fw::rgb(0x1E1F22) : fw::rgb(0xFFFFFF))
            .text_color(color(0x1F2225))
            .on_action<CloseWindowAction>(cx.listener(
                [](Workspace& ws, const auto&, fw::Window&, fw::Context<Workspace>& cx) { ws.close_window(cx); }))
            .on_action<NewDocAction>(cx.listener(
                [](Workspace& ws, const auto&, fw::Window&, fw::Context<Workspace>& cx) { ws.create_document(cx); }))
            .on_action<GoHomeAction>(cx.listener([](Workspace& ws, const auto&, fw::Window&,
                                                    fw::Context<Workspace>& cx) { ws.set_page(PageKind::Home, cx); }))
            .on_action<MinimizeAction>([](const auto&, fw::Window& w, fw::App&) { w.minimize(); })
            .on_action<ZoomAction>([](const auto&, fw::Window& w, fw::App&) { w.zoom(); })
            .on_action<FullScreenAction>([](const auto&, fw::Window& w, fw::App&) { w.toggle_fullscreen(); })
            .child(std::move(caption))
            .child(std::move(page_area));

    if (float opacity = notice_opacity(cx.now()); opacity > 0) {
        if (opacity < 1) window.request_animation_frame();
        static constexpr std::uint32_t MARK[] = {0x00C950, 0xE7000B, 0x3A85F7};
        static constexpr const char* GLYPH[] = {"✓", "✕", "i"};
        const auto kind = static_cast<std::size_t>(notice_kind);
        root.child(fw::div().absolute().top(56).left(0).right(0).flex().justify_center().child(
            fw::div()
                .id("notice")
                .flex()
                .flex_row()
                .items_center()
                .gap(8)
                .p_x(16)
                .p_y(9)
                .rounded(8)
                .opacity(opacity)
                .bg(dark ? fw::rgb(0x2C2C2E) : fw::rgb(0xFFFFFF))
                .border(1)
                .border_color(color(0xE5E6E8))
                .shadow({{fw::rgba(0x0000001A), {0, 8}, 24, 0}})
                .text_size(13)
                .child(fw::div().text_color(color(MARK[kind])).child(GLYPH[kind]))
                .child(*notice)));
    }

    if (pending_confirm && pending_confirm->kind == ConfirmKind::SaveFailed) {
        auto button = [&](const char* id, std::string_view label, bool primary, auto on_click) {
            return fw::div()
                .id(id)
                .h(32)
                .p_x(14)
                .flex()
                .items_center()
                .rounded(6)
                .text_size(13)
                .cursor_pointer()
                .bg(primary ? color(0x3A85F7) : color(0xF2F3F5))
                .text_color(primary ? fw::rgb(0xFFFFFF) : color(0x1F2225))
                .on_click(cx.listener(on_click))
                .child(std::string(label));
        };
        root.child(
            fw::div()
                .id("confirm-mask")
                .absolute()
                .inset(0)
                .flex()
                .items_center()
                .justify_center()
                .bg(fw::rgba(0x00000040))
                .occlude()
                .child(fw::div()
                           .id("confirm-dialog")
                           .w(400)
                           .flex()
                           .flex_col()
                           .gap(12)
                           .p(24)
                           .rounded(12)
                           .bg(dark ? fw::rgb(0x2C2C2E) : fw::rgb(0xFFFFFF))
                           .child(fw::div().text_size(16).font_weight(600).child(std::string(i18n::tr("文档保存失败"))))
                           .child(fw::div()
                                      .text_size(13)
                                      .text_color(color(0x646A73))
                                      .child(save_error ? *save_error : std::string(i18n::tr("保存失败"))))
                           .child(fw::div()
                                      .flex()
                                      .flex_row()
                                      .justify_end()
                                      .gap(8)
                                      .child(button("confirm-cancel", i18n::tr("取消"), false,
                                                    [](Workspace& ws, const fw::ClickEvent&, fw::Window&,
                                                       fw::Context<Workspace>& cx) { ws.cancel_pending_action(cx); }))
                                      .child(button(
                                          "confirm-discard", i18n::tr("放弃修改"), false,
                                          [](Workspace& ws, const fw::ClickEvent&, fw::Window&,
                                             fw::Context<Workspace>& cx) { ws.resolve_pending_action(false, cx); }))
                                      .child(button(
                                          "confirm-ok", i18n::tr("重试"), true,
                                          [](Workspace& ws, const fw::ClickEvent&, fw::Window&,
                                             fw::Context<Workspace>& cx) { ws.resolve_pending_action(true, cx); })))));
    }
    return fw::into_any(std::move(root));
}

std::expected<fw::WindowHandle, std::string> open_workspace_window(fw::App& app, const fw::WindowOptions& options,
                                                                   Workspace::Options ws_options) {
    return app.open_window(options, [ws_options](fw::Window& window, fw::App& app) -> fw::AnyView {
        auto ws = app.make<Workspace>([&](fw::Context<Workspace>& cx) { return Workspace(ws_options, window, cx); });
        return fw::AnyView(ws);
    });
}

}  // namespace velto::app
