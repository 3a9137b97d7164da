// The trash page: the trashed documents as a virtual list of 48 px rows,
// each with its location and the time left, and the row menu that asks
// before restoring or deleting for good.

#include <unordered_map>

#include "core/i18n/i18n.hpp"
#include "core/settings/settings.hpp"
#include "core/time/time.hpp"
#include "src/search/search.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/shortcuts/shortcuts.hpp"
#include "src/trash/trash.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"
#include "src/workspace/dialogs.hpp"

namespace velto::app {

namespace {

using FocusSearchAction = shortcuts::CatalogueAction<shortcuts::action_index("workspace::FocusSearch")>;

// The uniform list counts on rows of one height, so trash_row sets exactly this and keeps the row
// from shrinking.
constexpr float ROW_HEIGHT = 48;

// Both the ellipsis button and a right click end here. There is one menu slot, so opening a menu
// replaces the one before. `corner` tells which corner of the menu sits at `at`: 1 for the top
// right, anything else for the top left.
void open_trash_menu(fw::WeakEntity<Workspace> weak, std::string id, fw::Point at, std::uint8_t corner, fw::App& app) {
    (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
        ws.trash_menu = Workspace::TrashMenu{std::move(id), at, corner};
        cx.notify();
    });
}

// What the list needs to draw its rows without going back to the workspace. A parent missing from
// `parents` is not among the live rows.
struct PageRows {
    std::vector<store::TrashEntry> entries;
    // Parent id to its display title, for the location cell.
    std::unordered_map<std::string, std::string> parents;
};

// Builds one row of four cells: title, location, time left and the menu button. `now` comes from
// the caller, so the rows of one frame count from the same moment.
fw::AnyElement trash_row(const store::TrashEntry& e, bool first, bool menu_open, const PageRows& page,
                         std::uint64_t now, fw::WeakEntity<Workspace> weak) {
    const fw::Hsla grey = ui::rgb_color(0x737477);
    auto row = fw::div().id(fw::ElementId("trash-row-" + e.id)).h(ROW_HEIGHT).flex_none().flex_row().items_center();
    // The first row goes without a line because the header above it already has one along its
    // bottom.
    if (!first) row.border_t(1).border_color(ui::black_alpha(0.045f));
    // Set after the line above so that it overrides the border colour. The border turns
    // transparent instead of going away, which keeps its pixel and stops the content from shifting
    // while the menu is open.
    if (menu_open) row.bg(ui::black_alpha(0.045f)).border_color(fw::Hsla{0, 0, 0, 0}).rounded(6);
    row = ui::hover_tint_rounded(std::move(row));

    // The title takes what the fixed cells leave: they use 168 + 168 + 48 = 384, so a row 1000
    // wide gives it 616. The zero minimum width lets a long title be cut off instead of pushing
    // those cells out.
    auto title = fw::div().flex_grow().flex_basis(fw::px(0)).min_w(0).pl(24).flex_row().items_center();
    if (e.icon)
        title.child(
            fw::div().size(24).flex_none().mr(10).flex_row().items_center().justify_center().text_size(18).child(
                *e.icon));
    else title.child(search::default_doc_icon());
    title.child(fw::div()
                    .min_w(0)
                    .text_size(15)
                    .line_height(22)
                    .text_color(ui::rgb_color(ui::TEXT_COLOR))
                    .whitespace_nowrap()
                    .truncate()
                    .child(search::shown_title(e.title)));

    std::string location = trash_location(e, page.parents);
    auto where = fw::div()
                     .w(168)
                     .flex_none()
                     .pl(16)
                     .flex_row()
                     .items_center()
                     .gap(4)
                     .child(ui::icon("library", 16, ui::rgb_color(0x9C9FA0)))
                     .child(fw::div().min_w(0).text_size(13).text_color(grey).whitespace_nowrap().truncate().child(
                         std::move(location)));
    auto left = fw::div().w(168).flex_none().pl(20).text_size(13).text_color(grey).child(
        trash::remaining_time_text(e.deleted, now));

    auto more = search::icon_button(fw::ElementId("trash-more-" + e.id), "ellipsis", 16, grey);
    // Keeps the button tinted for as long as its menu is open, not just under the pointer.
    if (menu_open) more.bg(ui::black_alpha(0.06f));
    // Press and click are both stopped here, so neither is also handled by an element around the
    // button.
    more = ui::hover_tint_strong(std::move(more))
               .on_mouse_down(fw::MouseButton::Left,
                              [](const fw::MouseDownEvent&, fw::Window&, fw::App& app) { app.stop_propagation(); })
               .on_click([weak, id = e.id](const fw::ClickEvent& c, fw::Window&, fw::App& app) {
                   app.stop_propagation();
                   // The menu's top right corner goes 12 right of the pointer and 14 below it, so
                   // it opens leftwards from the button at the row's right end. A click at 900,
                   // 300 puts that corner at 912, 314.
                   open_trash_menu(weak, id, {c.up.position.x + 12, c.up.position.y + 14}, 1, app);
               });
    return fw::into_any(std::move(row)
                            .on_mouse_down(fw::MouseButton::Right,
                                           [weak, id = e.id](const fw::MouseDownEvent& m, fw::Window&, fw::App& app) {
                                               // A right click puts the menu's top left corner
                                               // right at the pointer.
                                               open_trash_menu(weak, id, m.position, 0, app);
                                           })
                            .child(std::move(title))
                            .child(std::move(where))
                            .child(std::move(left))
                            .child(fw::div().w(48).flex_none().flex_row().justify_end().pr(12).child(std::move(more))));
}

}  // namespace

// Maps the parents of trashed documents to their titles, as far as the parents are still live. A
// parent that is itself in the trash or gone for good gets no entry, and trash_location then falls
// back to the top level.
std::unordered_map<std::string, std::string> trash_parent_titles(const std::vector<DocRow>& rows,
                                                                 const std::vector<store::TrashEntry>& entries) {
    // One map of the rows, not a scan of them per entry.
    std::unordered_map<std::string_view, const DocRow*> by_id;
    // Keys and pointers refer into `rows` and last only for this call; the map that is returned
    // holds its own strings.
    by_id.reserve(rows.size());
    for (const auto& r : rows) by_id.emplace(r.id, &r);
    std::unordered_map<std::string, std::string> out;
    // Siblings deleted from the same parent share one entry, so its title is worked out once.
    for (const auto& e : entries)
        if (e.parent && !out.contains(*e.parent))
            if (auto it = by_id.find(*e.parent); it != by_id.end())
                out.emplace(*e.parent, search::shown_title(it->second->title));
    return out;
}

// An entry without a parent and one whose parent has no known title read the same, as lying in My
// documents.
std::string trash_location(const store::TrashEntry& entry,
                           const std::unordered_map<std::string, std::string>& parent_titles) {
    if (entry.parent)
        if (auto it = parent_titles.find(*entry.parent); it != parent_titles.end()) return it->second;
    return std::string(i18n::tr("我的文档"));
}

fw::AnyElement render_trash_page(Workspace& ws, fw::Window& window, fw::Context<Workspace>& cx) {
    auto page = fw::div().id("trash-page").flex_grow().flex_basis(fw::px(0)).min_h(0).h_full().flex_col();

    // The click handler runs long after this render, so it keeps a handle and not the window
    // reference.
    const auto handle = ws.window_handle();
    auto search =
        ui::icon_button("trash-search", "search").on_click([handle](const fw::ClickEvent&, fw::Window&, fw::App& app) {
            // After this event, so the window's action reaches a workspace that is not busy.
            app.defer([handle](fw::App& a) {
                (void)handle.update(a, [](fw::Window& w, fw::App& a2) {
                    if (auto id = a2.actions().template id_of<FocusSearchAction>()) w.dispatch_action(*id);
                });
            });
        });
    const std::string hint(shortcuts::shortcut_hint("workspace::FocusSearch", "⌘ + J"));
    page.child(
        trash::page_header(
            "回收站", 26, ws.sidebar_visible, [&ws, &cx](fw::Window&) { return ws.render_corner_buttons(cx); }, window)
            .child(ui::tooltip(std::move(search), "搜索", std::string_view(hint))));

    // An empty trash returns here, before the column header and the list.
    if (ws.trash_rows.empty()) {
        page.child(trash::empty_state("illus/empty-trash.svg", std::string(i18n::tr("回收站暂无内容"))));
        return fw::into_any(std::move(page));
    }
    page.child(fw::div()
                   .h(33)
                   .flex_none()
                   .m_x(24)
                   .flex_row()
                   .items_center()
                   .border_b(1)
                   .border_color(ui::black_alpha(0.045f))
                   .child(trash::header_cell(false, "标题"))
                   .child(trash::header_cell(true, "位置"))
                   .child(trash::header_cell(true, "剩余时间"))
                   .child(fw::div().w(48).flex_none()));

    // The frame's own copy: the list draws its rows after this render returns.
    auto rows = std::make_shared<PageRows>();
    rows->entries = ws.trash_rows;
    rows->parents = trash_parent_titles(ws.rows, rows->entries);

    // A clock set before the epoch gives a negative number, which the unsigned type would turn
    // into a huge one: -1 would become 2^64 - 1. It is held at 0 instead.
    const std::uint64_t now = static_cast<std::uint64_t>(std::max<std::int64_t>(time::now_secs(), 0));
    // The id is copied out so that the list's closure can mark the row without reading the
    // workspace.
    const std::optional<std::string> open_menu = ws.trash_menu ? std::optional(ws.trash_menu->id) : std::nullopt;
    auto weak = cx.weak_self();
    auto list = fw::uniform_list(
                    "trash-list", rows->entries.size(),
                    [rows, now, open_menu, weak](std::pair<std::size_t, std::size_t> range, fw::Window&, fw::App&) {
                        std::vector<fw::AnyElement> out;
                        // Builds just the rows asked for. The end of the range is exclusive, and
                        // the check against the size keeps a range reaching past the entries from
                        // reading out of bounds.
                        for (std::size_t i = range.first; i < range.second && i < rows->entries.size(); ++i) {
                            const auto& e = rows->entries[i];
                            // `first` goes by the place in the whole list, not in the range, so a
                            // row scrolled to the top keeps its line. An unset open_menu compares
                            // unequal to any id.
                            out.push_back(trash_row(e, i == 0, open_menu == e.id, *rows, now, weak));
                        }
                        return out;
                    })
                    .track_scroll(ws.trash_scroll)
                    .size_full();
    // The list fills the box; the padding is the box's, so rows keep clear of the edges.
    page.child(fw::div().flex_grow().flex_basis(fw::px(0)).min_h(0).p_x(24).pb(24).flex_col().child(std::move(list)));
    return fw::into_any(std::move(page));
}

// Gives the row menu as an element, or nothing when none is open. The page is checked too, so a
// menu still set after leaving the trash is not drawn over another page.
std::optional<fw::AnyElement> render_trash_menu(Workspace& ws, fw::Context<Workspace>& cx) {
    if (!ws.trash_menu || ws.page != PageKind::Trash) return std::nullopt;
    // Makes the click handler for either item. It closes the menu and leaves a pending
    // confirmation; nothing is restored or deleted until that is answered.
    auto choose = [&](bool restore) {
        return cx.listener([restore](Workspace& ws, const fw::ClickEvent&, fw::Window&, fw::Context<Workspace>& cx) {
            // Checked again because the click comes after the render, and the menu may have been
            // closed in between.
            if (!ws.trash_menu) return;
            // The id is copied before the reset below destroys the menu that holds it.
            std::vector<std::string> ids{ws.trash_menu->id};
            ws.trash_menu.reset();
            if (restore) ws.pending_confirm = confirm::Restore{std::move(ids)};
            else ws.pending_confirm = confirm::Purge{std::move(ids)};
            cx.notify();
        });
    };
    auto menu =
        ui::popover_surface()
            .id("trash-menu")
            // At least 160: the English labels are longer than the Chinese ones.
            .min_w(160)
            .p_y(6)
            .flex_col()
            .on_mouse_down_out(
                cx.listener([](Workspace& ws, const fw::MouseDownEvent&, fw::Window&, fw::Context<Workspace>& cx) {
                    // A press anywhere outside the menu closes it without choosing.
                    ws.trash_menu.reset();
                    cx.notify();
                }))
            .child(
                trash::menu_item("tm-restore", "restore", "恢复", ui::rgb_color(ui::TEXT_COLOR)).on_click(choose(true)))
            .child(trash::menu_item("tm-purge", "bin", "彻底删除", ui::rgb_color(0xE7000B)).on_click(choose(false)));
    const auto corner = ws.trash_menu->corner == 1 ? fw::Corner::TopRight : fw::Corner::TopLeft;
    // Anchored at the stored point, so the menu's place does not depend on the page's layout or on
    // its row still being drawn.
    return fw::into_any(
        fw::deferred(fw::anchored().position(ws.trash_menu->at).anchor(corner).child(std::move(menu))).priority(2));
}

}  // namespace velto::app
