/*
 * Builds the workspace window on each render and routes its keys and actions. The root element
 * holds the sidebar column, the current page and the caption buttons, followed by the menus,
 * dialogs and toast that are open. Handlers mostly change state on the workspace and ask for a
 * redraw, and the next render reads that state to decide what to draw. A key press passes through
 * the capture handler on its way down to the focused element and the bubble handler on its way
 * back, and stopping it in the first keeps it from the second. Escape is split between the two
 * according to whether the editor may see it first.
 */
#include "core/settings/settings.hpp"
#include "core/theme/theme.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/ui/widgets.hpp"
#include "src/update/update.hpp"
#include "src/workspace/dialogs.hpp"
#include "src/workspace/frame_stubs.hpp"
#include "src/workspace/home_glue.hpp"
#include "src/workspace/transfer_ops.hpp"
#include "src/workspace/workspace.hpp"

namespace velto::app {

namespace {

using shortcuts::action_index;
// The index is a template argument, so action_index has to be evaluated at compile time.
template <std::size_t N>
using Action = shortcuts::CatalogueAction<N>;

// hsla(210°, 6.7 %, 94.1 %, 0.84) laid over the opaque page colour: nothing
// behind an X11 window would show through, so the mix is painted opaque.
fw::Hsla root_fill() {
    const theme::Hsla fill = theme::adapt_color(theme::Hsla{210.f / 360.f, 0.067f, 0.941f, 0.84f});
    const theme::Rgba top = theme::hsla_to_rgba(fill);
    const theme::Rgba base = theme::hsla_to_rgba(theme::rgb_color(0xFFFFFF));
    // Ordinary "over" blending per channel: at alpha 0.84, a top value of 0.94 over a base of 1
    // gives 0.94 × 0.84 + 1 × 0.16, about 0.95. The result is then given alpha 1.
    auto mix = [&](float t, float b) { return t * top.a + b * (1 - top.a); };
    return ui::fw_color(theme::rgba_to_hsla(mix(top.r, base.r), mix(top.g, base.g), mix(top.b, base.b), 1));
}

// An action handler that runs on the workspace and redraws the window.
template <class A, class F>
void handle(fw::Div& root, fw::Context<Workspace>& cx, F fn) {
    root.on_action<A>(cx.listener([fn](Workspace& ws, const A&, fw::Window& w, fw::Context<Workspace>& cx) {
        fn(ws, w, cx);
        // Redrawing here lets a handler that only flips a flag, such as the one for the sidebar,
        // leave out its own notify.
        cx.notify();
    }));
}

}  // namespace

// A zero basis with growth gives the element whatever width its siblings leave. The zero minimum
// width lets it shrink below the width of its content, so a wide page cannot push the layout past
// the window.
fw::Div fill_rest() { return fw::div().flex_grow().flex_shrink().flex_basis(fw::px(0)).min_w(0).h_full(); }

// The cast selects the overload that takes the enum; with a plain byte this function would call
// itself.
void Workspace::open_settings_section(std::uint8_t section, fw::Context<Workspace>& cx) {
    // A byte past the last section shows the last one.
    open_settings_section(static_cast<settings::SettingsSection>(std::min<std::uint8_t>(section, 4)), cx);
}

// Closes the document menu, then opens the find bar; without an editor only the menu closes. It
// asks for no redraw itself, and the two actions that call it get theirs from handle.
void Workspace::find_in_doc(bool replace, fw::Window& window, fw::Context<Workspace>& cx) {
    doc_menu.open = false;
    doc_menu.panel = docmenu::DocMenuPanel::None;
    if (editor_) editor_->open_find(window, cx.app(), replace);
}

// Takes the root by value and hands it back with the handlers attached, so the caller must go on
// with the returned element.
fw::Div Workspace::with_workspace_actions(fw::Div root, fw::Context<Workspace>& cx) {
    using W = fw::Window;
    using C = fw::Context<Workspace>;
    handle<Action<action_index("workspace::CloseWindow")>>(root, cx,
                                                           [](Workspace& ws, W&, C& cx) { ws.close_window(cx); });
    handle<Action<action_index("workspace::FocusSearch")>>(root, cx, [](Workspace& ws, W& w, C& cx) {
        // The action works as a toggle: a second press closes the search.
        if (!ws.search_open) return ws.open_search(w, cx);
        ws.close_search_dialog(cx);
    });
    handle<Action<action_index("workspace::Minimize")>>(root, cx, [](Workspace&, W& w, C&) { w.minimize(); });
    handle<Action<action_index("workspace::Zoom")>>(root, cx, [](Workspace&, W& w, C&) { w.zoom(); });
    handle<Action<action_index("workspace::ToggleFullScreen")>>(root, cx,
                                                                [](Workspace&, W& w, C&) { w.toggle_fullscreen(); });
    handle<Action<action_index("workspace::OpenSettings")>>(
        root, cx, [](Workspace& ws, W&, C& cx) { ws.set_page(PageKind::Settings, cx); });
    handle<Action<action_index("workspace::OpenAbout")>>(
        root, cx, [](Workspace& ws, W&, C& cx) { ws.open_settings_section(4, cx); });
    handle<Action<action_index("workspace::CheckForUpdates")>>(root, cx, [](Workspace& ws, W&, C& cx) {
        ws.open_settings_section(4, cx);
        update::check_now(true, cx.app());
    });
    handle<Action<action_index("workspace::GoHome")>>(
        root, cx, [](Workspace& ws, W&, C& cx) { ws.set_page(PageKind::Home, cx); });
    handle<Action<action_index("workspace::NewDoc")>>(root, cx,
                                                      [](Workspace& ws, W&, C& cx) { ws.create_document(cx); });
    // The import with its file dialog lives with the transfer screens.
    handle<Action<action_index("workspace::ImportDoc")>>(root, cx, [](Workspace& ws, W&, C& cx) {
        // Both the document menu and the sidebar's row menu are closed first, so neither is left
        // open behind the import.
        ws.doc_menu.open = false;
        ws.doc_menu.panel = docmenu::DocMenuPanel::None;
        ws.sidebar.row_menu.doc.reset();
        transfer::start_import(ws, cx);
    });
    handle<Action<action_index("workspace::ToggleSidebar")>>(
        root, cx, [](Workspace& ws, W&, C&) { ws.sidebar_visible = !ws.sidebar_visible; });
    handle<Action<action_index("workspace::ToggleShortcuts")>>(
        root, cx, [](Workspace& ws, W&, C&) { ws.shortcuts_open = !ws.shortcuts_open; });
    handle<Action<action_index("workspace::FindInDoc")>>(
        root, cx, [](Workspace& ws, W& w, C& cx) { ws.find_in_doc(false, w, cx); });
    handle<Action<action_index("workspace::ReplaceInDoc")>>(root, cx, [](Workspace& ws, W& w, C& cx) {
        // A document in reading mode gets plain find, without the replace part. If there is no
        // open document or no row for it, r is null and replace is requested, which does nothing
        // unless there is an editor.
        const DocRow* r = ws.open_id_ ? ws.row(*ws.open_id_) : nullptr;
        ws.find_in_doc(!(r && r->reading), w, cx);
    });
    handle<Action<action_index("workspace::EditMode")>>(
        root, cx, [](Workspace& ws, W&, C& cx) { ws.set_mode(DocMode::Editing, cx); });
    handle<Action<action_index("workspace::ReadMode")>>(
        root, cx, [](Workspace& ws, W&, C& cx) { ws.set_mode(DocMode::Reading, cx); });
    return root;
}

void Workspace::on_capture_key(const fw::KeyDownEvent& event, fw::Window&, fw::Context<Workspace>& cx) {
    // Shortcut recording comes before everything else, so a key it takes, Escape included, closes
    // nothing.
    if (record_shortcut_key(event, cx)) return;
    if (event.keystroke.key != "escape") return;
    // One press closes one thing: the dialog first, then the row menu, then batch mode.
    if (pending_confirm || export_request) {
        export_request.reset();
        cancel_pending_action(cx);
        cx.stop_propagation();
        return;
    }
    // Before the editor, which has its own use for Escape.
    if (mode_menu_open) {
        mode_menu_open = false;
        cx.stop_propagation();
        cx.notify();
        return;
    }
    // While the search or a rename is open, Escape is passed on and batch mode stays. Otherwise,
    // with a row menu open in batch mode, the first press closes the menu and the second ends the
    // batch.
    if (sidebar.batch && !search_open && !sidebar.rename) {
        if (sidebar.row_menu.doc) sidebar.row_menu.doc.reset();
        else sidebar.batch.reset();
        cx.stop_propagation();
        cx.notify();
    }
}

void Workspace::on_bubble_key(const fw::KeyDownEvent& event, fw::Window& window, fw::Context<Workspace>& cx) {
    // This stands before the Escape test because the theme picker is offered every key while its
    // menu is open.
    if (settings_page.theme_menu && settings::theme_picker_key(*settings_host(cx), event.keystroke.key)) {
        cx.stop_propagation();
        return;
    }
    if (event.keystroke.key != "escape") return;
    if (page == PageKind::Settings) {
        // Escape in the focused shortcut search box must not leave the settings page, so it is let
        // through unhandled.
        if (shortcut_search.read(cx.app()).focus_handle.is_focused(window)) return;
        // Goes back to the document if one is still open with its editor, and to the home page
        // otherwise.
        set_page(open_id_ && editor_ ? PageKind::Document : PageKind::Home, cx);
        cx.stop_propagation();
        return;
    }
    if (trash_menu) {
        trash_menu.reset();
        cx.stop_propagation();
        cx.notify();
        return;
    }
    if (info_open || doc_menu.open) {
        // The focus call depends on info_open, so it has to come before the flag is cleared. The
        // info panel and the document menu close on the same press.
        if (info_open) focus_page(cx);
        info_open = false;
        doc_menu.open = false;
        doc_menu.panel = docmenu::DocMenuPanel::None;
        cx.stop_propagation();
        cx.notify();
    }
}

// The other pages return a finished element straight away; only the document page is put together
// below the switch. Without an editor it still shows its top bar over an empty holder.
fw::AnyElement Workspace::render_page(fw::Window& window, fw::Context<Workspace>& cx) {
    switch (page) {
    case PageKind::Home: return render_home_page(*this, window, cx);
    case PageKind::Trash: return render_trash_page(*this, window, cx);
    case PageKind::Settings: return render_settings_page(window, cx);
    case PageKind::Document: break;
    }
    auto holder = fill_rest().id("editor-holder").relative().flex_col().items_center().overflow_y_scroll();
    if (editor_) holder.child(render_editor_timed(window, cx));
    // The zero minimum height lets this row shrink to the space under the top bar, so a long
    // document scrolls inside the holder instead of stretching the page.
    auto body = fw::div().flex_grow().flex_shrink().flex_basis(fw::px(0)).min_h(0).flex_row().child(std::move(holder));
    // The shortcuts panel is a sibling of the scrolling holder, so it takes width from the editor
    // and does not scroll with it. It is drawn on the document page only, though shortcuts_open
    // can be toggled from other pages.
    if (shortcuts_open) body.child(render_shortcuts_panel(*this, cx));
    auto page_column = fill_rest().id("document-page").flex_col().child(render_top_bar(window, cx));
    // A save problem is placed between the top bar and the body, outside the scrolling part, and
    // stays in view.
    if (auto problem = render_save_problem(cx)) page_column.child(std::move(*problem));
    return fw::into_any(std::move(page_column).child(std::move(body)));
}

fw::AnyElement Workspace::render(fw::Window& window, fw::Context<Workspace>& cx) {
    // Bounds of the home screen's sort button are only good while it is drawn.
    if (page != PageKind::Home) layout_bounds->erase("home-sort");
    keep_keyboard_in_dialog(window, cx);

    auto root = fw::div()
                    .id("workspace")
                    .key_context(shortcuts::key_context::WORKSPACE)
                    .track_focus(focus_handle)
                    .relative()
                    .size_full()
                    .flex_row()
                    .bg(root_fill())
                    .font_family(".SystemUIFont")
                    .text_color(ui::rgb_color(ui::TEXT_COLOR))
                    .capture_key_down(cx.listener([](Workspace& ws, const fw::KeyDownEvent& e, fw::Window& w,
                                                     fw::Context<Workspace>& cx) { ws.on_capture_key(e, w, cx); }))
                    .on_key_down(cx.listener([](Workspace& ws, const fw::KeyDownEvent& e, fw::Window& w,
                                                fw::Context<Workspace>& cx) { ws.on_bubble_key(e, w, cx); }));
    root = with_workspace_actions(std::move(root), cx);

    // The document page takes the theme's body colour; every other page is white.
    const fw::Hsla page_fill =
        page == PageKind::Document ? ui::fw_color(theme::token_bg_body()) : ui::rgb_color(0xFFFFFF);
    sidebar::Frame parts;
    // These callbacks capture cx by reference, so they are valid only during this render call and
    // must not be stored for later.
    parts.corner_buttons = [this, &cx] { return render_corner_buttons(cx); };
    parts.update_pill = [&cx]() -> fw::AnyElement {
        auto pill = settings::render_update_pill(cx.app());
        // The callback has to return an element, so an empty div stands for "no update to show".
        return pill ? std::move(*pill) : fw::into_any(fw::div());
    };
    // On the trash and settings pages the column lists the settings sections
    // above its way back.
    if (page == PageKind::Settings || page == PageKind::Trash)
        parts.settings_nav = [this, &cx] { return render_settings_nav(cx); };
    else parts.parts_key = corner_parts_key(cx);
    // The column draws itself only while the sidebar is shown; a running
    // drag's overlay stays either way.
    root.child(render_sidebar_column(window, cx, std::move(parts)));
    root.child(fill_rest().id("note").relative().flex().bg(page_fill).child(render_page(window, cx)));
    root.child(ui::window_caption_buttons(window));

    // A closed menu or dialog returns nullopt and adds no child to the root.
    auto layer = [&](std::optional<fw::AnyElement> e) {
        if (e) root.child(std::move(*e));
    };
    layer(render_move_dialog_layer(window, cx));
    for (auto& menu : render_doc_menu_layers(window, cx)) root.child(std::move(menu));
    layer(render_mode_menu(cx));
    layer(render_trash_menu(*this, cx));
    layer(render_doc_info(*this, cx));
    layer(render_theme_menu(window, cx));
    layer(render_confirm(*this, cx));
    layer(render_export_dialog(*this, cx));
    layer(render_search_dialog(*this, window, cx));
    // A notice that is set may still produce no toast, since ui::toast is given the time it was
    // shown and can return nothing.
    if (notice)
        if (auto toast = ui::toast(notice_shown_at, static_cast<std::uint8_t>(notice_kind), *notice, window))
            root.child(std::move(*toast));
    return fw::into_any(std::move(root));
}

}  // namespace velto::app
