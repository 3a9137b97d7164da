/*
 * Builds plain versions of the sidebar, the home header, the settings page, the theme options and
 * the popup menus as element trees. Each build reads the workspace's fields. The listeners it
 * attaches change those fields or call workspace methods, and the next build shows the result. A
 * popup is open while its field says so: an id in row_menu, a name in theme_menu, or the
 * doc_menu_open flag. The menu builders return nothing when their popup is closed. Popups are
 * placed from pointer positions or from bounds that an earlier layout stored.
 */
#include "src/workspace/frame_stubs.hpp"

#include <algorithm>

#include "core/i18n/i18n.hpp"
#include "core/settings/settings.hpp"
#include "core/themes/themes.hpp"
#include "src/ui/widgets.hpp"
#include "src/workspace/modes.hpp"

namespace velto::app {

namespace {

// Upper bound on the rows built for each sidebar render: with 100 documents the first 40 get
// elements, with 5 all of them do.
constexpr std::size_t STUB_SIDEBAR_ROWS = 40;

// Returns the Div itself, not an AnyElement, so callers can still chain font_weight or on_click.
// The fixed height with flex_none keeps a row at 32 px in a full column, and a long title is cut
// instead of wrapped.
fw::Div stub_row(fw::ElementId id, std::string label) {
    return fw::div()
        .id(std::move(id))
        .h(32)
        .flex_none()
        .flex_row()
        .items_center()
        .p_x(12)
        .m_x(8)
        .rounded(6)
        .text_size(13)
        .whitespace_nowrap()
        .truncate()
        .cursor_pointer()
        .child(std::move(label));
}

// Adapts a function of workspace and context to the framework's click signature. The function is
// copied into the listener because it runs after the build has returned, so anything it needs must
// be captured by value.
template <class F>
auto on_click(fw::Context<Workspace>& cx, F fn) {
    return cx.listener(
        [fn](Workspace& ws, const fw::ClickEvent&, fw::Window&, fw::Context<Workspace>& cx) { fn(ws, cx); });
}

// Takes a plain function pointer, so only lambdas without captures fit; the state to clear has to
// be reachable from the workspace. The redraw is requested here, and the close function need not
// do it.
auto close_on_press_outside(fw::Context<Workspace>& cx, void (*close)(Workspace&)) {
    return cx.listener([close](Workspace& ws, const fw::MouseDownEvent&, fw::Window&, fw::Context<Workspace>& cx) {
        close(ws);
        cx.notify();
    });
}

}  // namespace

// Settings and Trash get a short column with a way back; the other pages get home, the document
// list and settings.
fw::AnyElement frame_stub_sidebar(Workspace& ws, float width, fw::Context<Workspace>& cx) {
    auto column = fw::div().id("sidebar").w(width).h_full().flex_none().flex_col();
    column.child(fw::div().h(48).flex_none());
    if (ws.page == PageKind::Settings || ws.page == PageKind::Trash) {
        column.child(stub_row("settings-nav-title", std::string(i18n::tr("设置"))).font_weight(600));
        // The empty growing element takes the spare height and so pushes the back row to the
        // bottom.
        column.child(fw::div().flex_grow());
        column.child(
            stub_row("ft-back", std::string(i18n::tr("返回"))).on_click(on_click(cx, [](Workspace& ws, auto& cx) {
                // Going back to the document needs both an open id and a live editor; with either
                // missing, the home page is the target.
                ws.set_page(ws.open_id() && ws.editor() ? PageKind::Document : PageKind::Home, cx);
            })));
        return fw::into_any(std::move(column));
    }
    column.child(
        stub_row("sidebar-home", std::string(i18n::tr("主页"))).on_click(on_click(cx, [](Workspace& ws, auto& cx) {
            ws.set_page(PageKind::Home, cx);
        })));
    // A zero basis with zero minimum height lets the list take just the height left over and
    // scroll inside it. Without them its content could push the settings row out of the column.
    // The scroll handle belongs to the workspace, so the position outlasts this build.
    auto list = fw::div()
                    .id("doc-list")
                    .flex_grow()
                    .flex_shrink()
                    .flex_basis(fw::px(0))
                    .min_h(0)
                    .flex_col()
                    .overflow_y_scroll()
                    .track_scroll(ws.sidebar_scroll);
    const std::size_t n = std::min(ws.rows.size(), STUB_SIDEBAR_ROWS);
    for (std::size_t i = 0; i < n; ++i) {
        const DocRow& r = ws.rows[i];
        // The id is copied into the listener, since the row reference is good only while the rows
        // stay unchanged. The prefix keeps element ids apart from the fixed ones: id "a1" gives
        // "doc-row-a1".
        list.child(stub_row(fw::ElementId("doc-row-" + r.id), settings::display_title(r.title))
                       .on_click(on_click(cx, [id = r.id](Workspace& ws, auto& cx) { ws.open_document(id, cx); })));
    }
    column.child(std::move(list));
    column.child(
        stub_row("ft-settings", std::string(i18n::tr("设置"))).on_click(on_click(cx, [](Workspace& ws, auto& cx) {
            ws.set_page(PageKind::Settings, cx);
        })));
    return fw::into_any(std::move(column));
}

// The sort button writes its bounds into the workspace's layout_bounds map under "home-sort" at
// layout. The callback holds the map's pointer and not the workspace, which is only borrowed
// during the build.
fw::AnyElement frame_stub_home(Workspace& ws, fw::Context<Workspace>& cx) {
    return fw::into_any(fw::div().id("home").flex_grow().h_full().flex_col().p(24).child(
        fw::div()
            .flex_row()
            .items_center()
            .pr(140)
            .child(fw::div().flex_grow().text_size(20).font_weight(600).child(std::string(i18n::tr("主页"))))
            .child(ui::icon_button("home-sort", "list")
                       .on_bounds(
                           [map = ws.layout_bounds](fw::Bounds b, fw::Window&, fw::App&) { (*map)["home-sort"] = b; })
                       .on_click(on_click(cx, [](Workspace& ws, auto& cx) {
                           ws.sort_menu_open = !ws.sort_menu_open;
                           cx.notify();
                       })))));
}

fw::AnyElement frame_stub_settings(Workspace& ws, fw::Context<Workspace>& cx) {
    auto page = fw::div().id("settings-page").flex_grow().h_full().flex_col().gap(12).p(24);
    page.child(fw::div()
                   .id("shortcut-search")
                   .track_focus(ws.shortcut_search_focus)
                   .w(240)
                   .h(32)
                   .border(1)
                   .border_color(ui::black_alpha(0.1f))
                   .rounded(6)
                   .on_mouse_down(fw::MouseButton::Left,
                                  cx.listener([](Workspace& ws, const fw::MouseDownEvent&, fw::Window& w,
                                                 fw::Context<Workspace>&) { ws.shortcut_search_focus.focus(w); })));
    // The theme picker exists only in section 1. Its bounds go to theme_picker_anchor through a
    // captured pointer.
    if (ws.settings_section == 1)
        page.child(fw::div()
                       .id("theme-picker")
                       .w(160)
                       .h(32)
                       .border(1)
                       .border_color(ui::black_alpha(0.1f))
                       .rounded(6)
                       .on_bounds([cell = ws.theme_picker_anchor](fw::Bounds b, fw::Window&, fw::App&) { *cell = b; })
                       .on_mouse_down(fw::MouseButton::Left, cx.listener([](Workspace& ws, const fw::MouseDownEvent&,
                                                                            fw::Window&, fw::Context<Workspace>& cx) {
                           // An open menu keeps the name it holds; a second press must not
                           // overwrite it with the saved theme.
                           if (ws.theme_menu) return;
                           // Storing the current theme's name both opens the menu and decides
                           // which option is highlighted.
                           ws.theme_menu = settings::preferences_get().theme_name();
                           cx.notify();
                       })));
    return fw::into_any(std::move(page));
}

// Makes one row per registered theme, in registry order, with the id "tm-" plus the theme's name.
// The row that matches theme_menu gets a tint; with the menu closed none does.
std::vector<fw::AnyElement> frame_stub_theme_options(Workspace& ws, fw::Context<Workspace>&) {
    std::vector<fw::AnyElement> out;
    for (const auto& entry : themes::registry_entries()) {
        auto row = ui::menu_row(fw::ElementId("tm-" + entry.name), "tm-" + entry.name).child(entry.display_name);
        if (ws.theme_menu && *ws.theme_menu == entry.name) row.bg(ui::black_alpha(0.045f));
        out.push_back(fw::into_any(std::move(row)));
    }
    return out;
}

// True means the key was used. Escape closes the menu by emptying theme_menu; other keys are left
// to the caller.
bool frame_stub_theme_menu_key(Workspace& ws, const fw::KeyDownEvent& event, fw::Context<Workspace>& cx) {
    if (event.keystroke.key != "escape") return false;
    ws.theme_menu.reset();
    cx.notify();
    return true;
}

// Uses no key, so each one stays available to the caller.
bool frame_stub_recorder_key_down(Workspace&, const fw::KeyDownEvent&, fw::Context<Workspace>&) { return false; }

std::optional<fw::AnyElement> frame_stub_row_menus(Workspace& ws, fw::Context<Workspace>& cx) {
    // The id is looked up again at each build, so the menu vanishes if its row was removed while
    // it was open.
    if (!ws.row_menu.id || !ws.row(*ws.row_menu.id)) return std::nullopt;
    const bool batch = ws.row_menu.batch;
    auto menu = ui::popover_surface()
                    .id(batch ? "batch-menu" : "row-menu")
                    .w(180)
                    .p_x(5)
                    .p_y(6)
                    .flex_col()
                    .on_mouse_down_out(close_on_press_outside(cx, [](Workspace& ws) { ws.row_menu.id.reset(); }))
                    .child(stub_row(batch ? "bm-delete" : "rm-del", std::string(i18n::tr("删除"))));
    // Priority 2 stays below the 3 that modal_layer uses.
    return fw::into_any(
        fw::deferred(fw::anchored().position({std::abs(ws.row_menu.x), ws.row_menu.y}).child(std::move(menu)))
            .priority(2));
}

std::optional<fw::AnyElement> frame_stub_doc_menu(Workspace& ws, fw::Context<Workspace>& cx) {
    // The open flag alone is not enough: the anchor is empty until its bounds have been stored,
    // and there is no place for the menu before that.
    if (!ws.doc_menu_open || !*ws.doc_menu_anchor) return std::nullopt;
    const fw::Bounds a = **ws.doc_menu_anchor;
    // A press on the anchor must not close the menu here, or the button's own toggle would find it
    // closed and open it again.
    auto menu = ui::popover_surface()
                    .id("doc-menu")
                    .w(220)
                    .p_y(6)
                    .flex_col()
                    .on_mouse_down_out(cx.listener(
                        [](Workspace& ws, const fw::MouseDownEvent& e, fw::Window&, fw::Context<Workspace>& cx) {
                            // The more button toggles the menu itself.
                            if (*ws.doc_menu_anchor && (*ws.doc_menu_anchor)->contains(e.position)) return;
                            ws.doc_menu_open = false;
                            cx.notify();
                        }))
                    .child(stub_row("dm-info", std::string(i18n::tr("文档信息")))
                               .on_click(on_click(cx, [](Workspace& ws, auto& cx) { ws.show_document_info(cx); })));
    // The menu's top right corner sits 4 px under the anchor's bottom right corner. An anchor at
    // (700, 10) sized 30 by 30 puts it at (730, 44).
    return fw::into_any(fw::deferred(fw::anchored()
                                         .position({a.origin.x + a.size.width, a.origin.y + a.size.height + 4})
                                         .anchor(fw::Corner::TopRight)
                                         .child(std::move(menu)))
                            .priority(2));
}

}  // namespace velto::app
