/*
 * Draws one line of the sidebar's document list and the menus that open from it, and runs renaming
 * in place. render_doc_rows turns a RowView and a DocRow into an element whose handlers change the
 * shared State through Host::update. A press on the ellipsis button or a right press stores a
 * RowMenu there, and detail::render_row_menu builds the menu layers from it. begin_rename puts a
 * text field into the state; finish_rename takes it out again and hands the text to the host.
 * Handlers hold copies of the document id and the shared host, because they run after the call
 * that built them has returned.
 */
#include <fmt/format.h>

#include <algorithm>

#include "core/i18n/i18n.hpp"
#include "core/settings/settings.hpp"
#include "core/tree/tree.hpp"
#include "core/utf8/utf8.hpp"
#include "src/sidebar/detail.hpp"
#include "src/sidebar/sidebar.hpp"

namespace velto::sidebar {

using detail::ink;

namespace {

// Clearing `doc` is what closes a menu, since render_row_menu draws nothing without it. The anchor
// and flags stay behind until an opening handler assigns a whole new RowMenu.
void close_menu(State& s) { s.row_menu.doc.reset(); }

// Builds the 20 px box at the start of a row. In the document section, a row with children shows
// its glyph at rest and swaps it for a fold triangle while the pointer is anywhere on the row.
// Other rows get the bare glyph and no press handler, so a press there is left to the row.
fw::AnyElement icon_box(const RowView& view, const DocRow& row, std::string_view section, bool has_children,
                        bool current) {
    std::string id = fmt::format("arrow-{}-{}", section, row.id);
    fw::Hsla color = current ? ui::rgb_color(ui::TEXT_COLOR) : ui::rgb_color(detail::SECONDARY_ICON);
    bool folder = has_children;
    fw::AnyElement glyph;
    // Having children outranks the row's own icon: a parent with an icon set is still drawn as a
    // folder. An empty icon string counts as none.
    if (folder) {
        glyph = fw::into_any(ui::icon("folder", 18, color));
    } else if (row.icon && !row.icon->empty()) {
        glyph = fw::into_any(fw::div().text_size(13).line_height(20).child(*row.icon));
    } else {
        glyph = fw::into_any(ui::icon("doc", 18, color));
    }
    auto box = fw::div()
                   .id(fw::ElementId(id))
                   .relative()
                   .flex_none()
                   .size(20)
                   .rounded(5)
                   .flex_row()
                   .items_center()
                   .justify_center();
    // Pinned rows are listed flat, so folding from there would change nothing beside the pointer.
    // The test is on the literal section name "doc".
    bool toggles = has_children && section == "doc";
    if (!toggles) return fw::into_any(std::move(box).child(std::move(glyph)));
    // `expanded` may be null in the view, and the row is then drawn as closed.
    bool open = view.expanded && view.expanded->contains(row.id);
    auto triangle = ui::icon("tree-triangle", 10, ui::rgb_color(0x9C9FA0));
    if (open) triangle.with_rotation(90);
    // Both glyphs sit in the same box. The triangle is laid over it absolutely and starts at
    // opacity 0, so the swap on hover does not shift the title.
    return fw::into_any(
        ui::active_tint(
            std::move(box)
                .hover(ui::background_refinement(ui::black_alpha(0.072f)))
                .child(ui::group_hover_hide(fw::div().flex_row().child(std::move(glyph)), "doc-row"))
                .child(ui::group_hover_show(
                    fw::div().absolute().inset(0).flex_row().items_center().justify_center().opacity(0).child(
                        std::move(triangle)),
                    "doc-row")))
            .on_mouse_down(fw::MouseButton::Left,
                           [host = view.host, doc = row.id](const fw::MouseDownEvent&, fw::Window&, fw::App& app) {
                               // The row opens its document on the same left press, so without
                               // this a fold click would open it too.
                               app.stop_propagation();
                               host->update(app, [&](State& s) {
                                   // erase returns 0 when the id was absent. An open document is
                                   // therefore closed by the erase alone, and a closed one falls
                                   // through to the insert.
                                   if (!s.expanded.erase(doc)) s.expanded.insert(doc);
                               });
                           }));
}

}  // namespace

// Lays out a row from left to right: batch check box, icon box, title or rename field, then the
// add and ellipsis buttons. Which of these appear depends on the section, on batch mode and on
// whether this row is being renamed. Later handlers rely on the inner buttons stopping their own
// presses, because the row itself acts on mouse down.
fw::AnyElement render_doc_rows(const RowView& view, const DocRow& row, std::string_view section, std::uint32_t depth,
                               bool has_children) {
    bool doc_section = section == "doc";
    bool batch_on = view.batch.has_value();
    // A pinned document is also listed in the document tree. Selection belongs to the tree, so its
    // pinned row stays unmarked.
    bool selected = doc_section && batch_on && view.batch->contains(row.id);
    bool current = view.page == Page::Document && view.open_id == row.id;
    bool renaming = view.rename_id == row.id;
    // The section is part of the id because one document can have two rows at once, for example
    // "doc-a" beside the same id under another section prefix.
    std::string row_id = fmt::format("{}-{}", section, row.id);
    auto host = view.host;

    // The left padding carries the tree depth: 6 px at depth 0, 24 px at depth 1 and 42 px at
    // depth 2.
    auto el = fw::div()
                  .id(fw::ElementId(row_id))
                  .group("doc-row")
                  .flex_row()
                  .items_center()
                  .h(30)
                  .mb(1)
                  .rounded(9)
                  .pl(float(depth) * 18 + 6)
                  .cursor_pointer()
                  .text_size(13);
    if (current || selected) {
        el.bg(ui::black_alpha(0.072f));
    } else {
        el = ui::hover_tint(std::move(el));
    }

    if (batch_on && doc_section) {
        // A full selection disables the boxes of unselected rows. Selected ones stay enabled, as
        // they can still be removed, which matches what toggle_batch_selection accepts.
        bool at_limit = view.batch->size() >= SELECTION_LIMIT && !selected;
        auto area = fw::div()
                        .id(fw::ElementId(fmt::format("check-{}", row.id)))
                        .flex_none()
                        .size(20)
                        .mr(4)
                        .flex_row()
                        .items_center()
                        .justify_center()
                        .child(check_box(selected ? 2 : 0, at_limit, "doc-row"));
        if (at_limit) area = ui::tooltip(std::move(area), detail::LIMIT_TOOLTIP, std::nullopt);
        el.child(std::move(area));
    }
    el.child(icon_box(view, row, section, has_children, current));

    // A row whose id matches but which has no field falls back to the plain title. Its buttons
    // stay hidden all the same, since they test `renaming` alone.
    if (renaming && view.rename_field) {
        el.child(fw::div()
                     .id(fw::ElementId(fmt::format("rename-{}", row.id)))
                     .flex_1()
                     .min_w(0)
                     .m_x(6)
                     .h(24)
                     .p_x(6)
                     .flex_row()
                     .items_center()
                     .rounded(6)
                     .bg(ui::surface_fill())
                     .border(1)
                     .border_color(ui::rgb_color(ui::ACCENT_COLOR))
                     .text_size(13)
                     .child(view.rename_field));
    } else {
        el.child(fw::div()
                     .pl(9)
                     .flex_1()
                     .min_w(0)
                     .line_height(30)
                     .overflow_hidden()
                     .whitespace_nowrap()
                     .truncate()
                     .text_color(current ? ui::rgb_color(ui::TEXT_COLOR) : ink(ui::TEXT_COLOR, 0.85f))
                     .child(settings::display_title(row.title)));
    }

    // Shown on hover in the document section. Batch mode and renaming leave it out, so that the
    // row then has one meaning for a press.
    if (doc_section && !renaming && !batch_on) {
        // The button takes its own handler for the press and creates the child on the click that
        // follows, while the row beneath reacts to the press itself.
        auto add = ui::group_hover_show(fw::div()
                                            .id(fw::ElementId(fmt::format("add-{}-{}", section, row.id)))
                                            .flex_none()
                                            .size(22)
                                            .p(3)
                                            .rounded(6)
                                            .opacity(0)
                                            .hover(ui::background_refinement(ui::black_alpha(0.072f)))
                                            .child(ui::icon("plus", 16, ui::rgb_color(detail::ICON_INK))),
                                        "doc-row")
                       .on_mouse_down(fw::MouseButton::Left, detail::stop)
                       .on_click([host, doc = row.id](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                           // The menu goes first, in an update of its own, before the host is
                           // asked for the new document.
                           host->update(app, close_menu);
                           host->create_child_document(app, doc);
                       });
        el.child(std::move(add));
    }

    // Pinned rows keep their ellipsis button in batch mode. Rows of the document section lose it
    // there and offer the batch menu on a right press instead.
    if (!renaming && !(doc_section && batch_on)) {
        std::string more_id = fmt::format("more-{}", row_id);
        // True while the menu opened from the button is showing, so the button stays drawn after
        // the pointer has left the row for the menu.
        bool held = view.menu_doc == row.id && view.menu_on_button;
        // on_bounds records where the button was laid out under `more_id`, and the press handler
        // reads that entry to anchor the menu to the button rather than to the pointer. The key
        // contains the section, so the two rows of a pinned document do not overwrite one another.
        auto more =
            fw::div()
                .id(fw::ElementId(more_id))
                .flex_none()
                .size(22)
                .mr(4)
                .flex_row()
                .items_center()
                .justify_center()
                .rounded(6)
                .hover(ui::background_refinement(ui::black_alpha(0.072f)))
                .child(ui::icon("ellipsis", 15, ui::rgb_color(detail::ICON_INK)))
                .on_bounds(
                    [bounds = view.bounds, more_id](fw::Bounds b, fw::Window&, fw::App&) { (*bounds)[more_id] = b; })
                .on_mouse_down(fw::MouseButton::Left, [host, bounds = view.bounds, more_id, doc = row.id](
                                                          const fw::MouseDownEvent& e, fw::Window&, fw::App& app) {
                    app.stop_propagation();
                    fw::Point anchor = e.position;
                    // A negative x marks a button anchor for place_row_menu. A button whose left
                    // edge is at 200 is stored as -201, and one at 0 as -1; the extra 1 keeps the
                    // edge at 0 distinguishable. With no recorded bounds the press position is
                    // used, as for a right press.
                    if (auto it = bounds->find(more_id); it != bounds->end())
                        anchor = {-1 - it->second.left(), it->second.top()};
                    host->update(app, [&](State& s) { s.row_menu = RowMenu{doc, anchor, false, false, 0}; });
                });
        if (doc_section) more.ml(2);
        if (held) {
            more.bg(ui::black_alpha(0.072f));
        } else {
            // Starting from opacity 0 keeps the button's place in the layout, so the title does
            // not change width on hover.
            more = ui::group_hover_show(std::move(more).opacity(0), "doc-row");
        }
        el.child(std::move(more));
    }

    el.on_mouse_down(
          fw::MouseButton::Left,
          [host, doc = row.id, doc_section, renaming](const fw::MouseDownEvent& e, fw::Window&, fw::App& app) {
              // A press inside the rename field also reaches this row and must not open the
              // document.
              if (renaming) return;
              // `select` is written inside the update and read right after it, so this depends on
              // update running the callback before it returns.
              bool select = false;
              host->update(app, [&](State& s) {
                  close_menu(s);
                  // Shift starts batch mode if it is off, because toggle_batch_selection creates
                  // the selection. Its result is ignored here: with the selection full, a press on
                  // an unselected row neither selects it nor opens it.
                  if (doc_section && (s.batch || e.modifiers.shift)) {
                      select = true;
                      toggle_batch_selection(s, doc);
                  }
              });
              if (!select) host->open_document(app, doc);
          })
        .on_mouse_down(fw::MouseButton::Right,
                       [host, doc = row.id, doc_section](const fw::MouseDownEvent& e, fw::Window&, fw::App& app) {
                           host->update(app, [&](State& s) {
                               bool batch_menu = s.batch && doc_section;
                               // In batch mode a right press on an unselected row selects it
                               // first, so the menu covers the row under the pointer. A row
                               // already selected must skip the toggle, which would remove it. If
                               // the selection is full, the toggle fails and no menu is opened.
                               if (batch_menu && std::find(s.batch->begin(), s.batch->end(), doc) == s.batch->end() &&
                                   !toggle_batch_selection(s, doc))
                                   return;
                               // The anchor is the pointer itself, so place_row_menu takes its
                               // other branch unless x is negative.
                               s.row_menu = RowMenu{doc, e.position, false, batch_menu, 0};
                           });
                       });
    return fw::into_any(std::move(el));
}

// ---- rename ----

void begin_rename(State& state, std::span<const DocRow> rows, const std::string& id, fw::Window& window, fw::App& app,
                  std::shared_ptr<Host> host) {
    // An id that is not among the rows leaves the state as it was, including any rename or menu in
    // progress.
    auto it = std::find_if(rows.begin(), rows.end(), [&](const DocRow& r) { return r.id == id; });
    if (it == rows.end()) return;
    // Copied out of the row, since the field keeps its own text. The selection below is counted in
    // bytes: "  Plan " is trimmed to "Plan" and selected from 0 to 4.
    std::string title(utf8::trim_space(it->title));
    auto field = app.make<input::TextField>([&](fw::Context<input::TextField>&) {
        auto f = input::TextField::create(std::string_view("未命名文档"));
        f.text = title;
        // Selected, so typing replaces the old title.
        f.start = 0;
        f.end = title.size();
        return f;
    });
    Rename rename{id, field, {}, std::make_shared<bool>(false)};
    // The subscription is stored in the Rename itself, so it lives as long as the rename does.
    // Events other than Submit and Cancel are ignored.
    rename.subscriptions.push_back(
        app.add_event_handler(field.id(), typeid(input::TextFieldEvent), [host](fw::App& a, const void* event) {
            auto e = *static_cast<const input::TextFieldEvent*>(event);
            if (e != input::TextFieldEvent::Submit && e != input::TextFieldEvent::Cancel) return;
            bool commit = e == input::TextFieldEvent::Submit;
            // Ending drops the subscription that is delivering this event.
            a.defer([host, commit](fw::App& a2) { finish_rename(a2, host, commit); });
        }));
    field.read(app).focus_handle.focus(window);
    // Assigning here also drops an earlier Rename with its field and subscriptions, without
    // passing its text to the host.
    state.rename = std::move(rename);
    // A row below a folded parent is not listed, and then its field would not be drawn either;
    // hence the expanded set is handed over.
    tree::reveal_in_tree(rows, id, state.expanded);
    state.row_menu.doc.reset();
}

// Ends the rename for both outcomes; `commit` decides whether the text reaches the host. The state
// is emptied inside the update and the host calls follow outside it. A second call finds no rename
// and returns early.
void finish_rename(fw::App& app, const std::shared_ptr<Host>& host, bool commit) {
    // Taken out of the state, and kept until the focus has moved on.
    std::optional<Rename> ended;
    host->update(app, [&](State& s) {
        ended = std::move(s.rename);
        // A moved-from optional still holds a value, so without the reset the state would go on
        // reporting a rename.
        s.rename.reset();
    });
    if (!ended) return;
    const fw::FocusHandle focus = ended->field.read(app).focus_handle;
    // The text is passed on as the field holds it, untrimmed and possibly empty.
    if (commit) host->rename_document(app, ended->id, ended->field.read(app).text);
    host->take_focus_from(app, focus);
}

// ---- menus ----

namespace {

fw::Div divider() { return fw::div().flex_none().h(1).m_x(8).m_y(5).bg(ui::black_alpha(0.08f)); }

// The 180 px surface of the row and batch menus; a press outside runs `close_out`.
fw::Div menu_surface(std::string_view id, fw::Listener<fw::MouseDownEvent> close_out) {
    // The width is repeated as a plain number in sidebar.cpp: place_row_menu subtracts 180 for
    // right-hand corners and submenu_origin adds 184. Change the three together.
    return ui::popover_surface()
        .id(fw::ElementId(id))
        .occlude()
        .w(180)
        .p_x(5)
        .p_y(6)
        .flex_col()
        .on_mouse_down_out(std::move(close_out));
}

// `corner` names the corner of the menu that lies on `point`, so BottomLeft makes the menu grow
// upwards from it.
fw::AnyElement menu_layer(fw::Div menu, fw::Point point, fw::Corner corner) {
    return fw::into_any(fw::deferred(fw::anchored().position(point).anchor(corner).child(std::move(menu))).priority(2));
}

}  // namespace

namespace detail {

// Returns the layers to draw: none when no menu is open or its document has left the rows, one for
// the batch menu or a plain row menu, and two when the download submenu is open beside the row
// menu. `submenu_bounds` is a cell shared with the handlers, written when the submenu is laid out
// and cleared when it is not shown.
std::vector<fw::AnyElement> render_row_menu(const State& state, std::span<const DocRow> rows,
                                            const std::shared_ptr<Host>& host, fw::Window& window) {
    std::vector<fw::AnyElement> out;
    const RowMenu& menu = state.row_menu;
    if (!menu.doc) {
        // Bounds left over from an earlier submenu would make `close_out` ignore presses in that
        // empty area.
        state.submenu_bounds->reset();
        return out;
    }
    auto it = std::find_if(rows.begin(), rows.end(), [&](const DocRow& r) { return r.id == *menu.doc; });
    if (it == rows.end()) {
        state.submenu_bounds->reset();
        return out;
    }
    const DocRow& row = *it;
    std::string doc = row.id;
    auto ink_main = ui::rgb_color(detail::ICON_INK);
    bool en = i18n::english();
    // The submenu is a separate layer, so a press on it counts as outside the row menu. Without
    // the bounds test that press would close the menu before the click on the submenu entry
    // arrived.
    auto close_out = [host, cell = state.submenu_bounds](const fw::MouseDownEvent& e, fw::Window&, fw::App& app) {
        if (*cell && (*cell)->contains(e.position)) return;
        host->update(app, close_menu);
    };

    if (menu.batch_menu) {
        std::size_t n = state.batch ? state.batch->size() : 0;
        // The ids are fixed when the menu is drawn. They follow the rows, not the order of
        // picking, and ids without a row are dropped, so there can be fewer of them than the count
        // `n` in the heading.
        auto ids = state.batch ? batch_in_row_order(rows, *state.batch) : std::vector<std::string>{};
        auto surface = menu_surface("batch-menu", close_out)
                           .child(fw::div()
                                      .h(32)
                                      .p_x(8)
                                      .flex_row()
                                      .items_center()
                                      .text_size(12)
                                      .text_color(ui::rgb_color(0x9C9FA0))
                                      .child(en ? fmt::format("Selected: {}", n) : fmt::format("已选 {} 项", n)))
                           .child(detail::menu_item("bm-copy", "copy", "创建副本", ink_main)
                                      .on_click([host, ids](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                                          host->update(app, close_menu);
                                          if (!ids.empty()) host->duplicate_selected(app, ids);
                                      }))
                           .child(detail::menu_item("bm-move", "folder-input", "移动到", ink_main)
                                      .on_click([host, ids](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                                          host->update(app, close_menu);
                                          if (!ids.empty()) host->open_move_dialog(app, ids);
                                      }))
                           .child(detail::menu_item("bm-delete", "bin", "删除", ink_main)
                                      .on_click([host, ids](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                                          host->update(app, close_menu);
                                          if (!ids.empty()) host->request_delete(app, ids, true);
                                      }));
        // The stored anchor is used directly, as batch menus are opened by a right press and have
        // no button to be placed against.
        out.push_back(menu_layer(std::move(surface), menu.anchor, fw::Corner(std::min<std::uint8_t>(menu.corner, 3))));
        return out;
    }

    MenuPlacement place = place_row_menu(menu, window.viewport_size().height);
    // Makes a hover listener that reacts to entering an item and ignores leaving it. The pointer
    // can therefore cross the 4 px gap between the menu and its submenu without the submenu
    // closing; entering another item closes it.
    auto hover_sets = [host](bool open) {
        return [host, open](bool entered, fw::Window&, fw::App& app) {
            if (!entered) return;
            host->update(app, [&](State& s) {
                if (s.row_menu.submenu_open != open) s.row_menu.submenu_open = open;
            });
        };
    };
    // Builds an ordinary entry, which also closes the submenu on hover. `action` receives the
    // host, app, window and document id at click time.
    auto item = [&](std::string_view id, std::string_view icon, std::string_view label, auto action) {
        return detail::menu_item(id, icon, label, ink_main)
            .on_hover(hover_sets(false))
            .on_click(
                [host, doc, action](const fw::ClickEvent&, fw::Window& w, fw::App& app) { action(host, app, w, doc); });
    };
    // Wraps an operation so that the menu is closed before it runs. It passes the host both as a
    // reference and as a shared pointer, the latter for operations that outlive the click.
    auto closing = [host](auto op) {
        return [op](const std::shared_ptr<Host>& h, fw::App& app, fw::Window& w, const std::string& id) {
            h->update(app, close_menu);
            op(*h, h, app, w, id);
        };
    };
    // This entry has no click handler: hovering it opens the submenu, which holds the actual
    // export choice.
    auto download =
        detail::menu_item("rm-download", "export", "下载", ink_main)
            .on_hover(hover_sets(true))
            .child(ui::group_hover_style(
                fw::div().flex_row().child(ui::icon("chevron-right", 10, ui::rgb_color(detail::SECONDARY_ICON))),
                "rm-download"));
    // The pointer is over the submenu while a choice is made, so the hover style alone would not
    // keep this entry marked.
    if (menu.submenu_open) {
        download.bg(ui::rgb_color(ui::ACCENT_COLOR)).text_color(fw::white());
    }
    // Written out rather than made with `item`, which draws its entries in the main ink.
    auto del = detail::menu_item("rm-del", "bin", "删除", ui::rgb_color(detail::DANGER))
                   .on_hover(hover_sets(false))
                   .on_click([host, doc](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                       host->update(app, close_menu);
                       host->request_delete(app, {doc}, false);
                   });
    auto surface =
        menu_surface("row-menu", close_out)
            .child(item(
                "rm-window", "copy", "在新窗口中打开",
                closing([](Host&, const std::shared_ptr<Host>& h, fw::App& app, fw::Window&, const std::string& id) {
                    // The deferred call holds the shared pointer, which keeps the host alive until
                    // it runs.
                    app.defer([h, id](fw::App& a) { h->open_in_new_window(a, id); });
                })))
            .child(item("rm-copy", "copy", "创建副本",
                        closing([](Host& h, const std::shared_ptr<Host>&, fw::App& app, fw::Window&,
                                   const std::string& id) { h.duplicate_document(app, id); })))
            .child(item("rm-move", "folder-input", "移动到",
                        closing([](Host& h, const std::shared_ptr<Host>&, fw::App& app, fw::Window&,
                                   const std::string& id) { h.open_move_dialog(app, {id}); })))
            .child(item("rm-pin", row.pinned ? "pin-off" : "pin", row.pinned ? "从“置顶”移除" : "添加到“置顶”",
                        closing([](Host& h, const std::shared_ptr<Host>&, fw::App& app, fw::Window&,
                                   const std::string& id) { h.toggle_pin(app, id); })))
            .child(item("rm-star", row.starred ? "star-off" : "star",
                        row.starred ? "取消收藏" : (en ? "Add to favorites" : "收藏"),
                        closing([](Host& h, const std::shared_ptr<Host>&, fw::App& app, fw::Window&,
                                   const std::string& id) { h.toggle_favourite(app, id); })))
            .child(divider())
            .child(std::move(download))
            .child(item("rm-rename", "square-pen", "重命名",
                        [](const std::shared_ptr<Host>& h, fw::App& app, fw::Window& w, const std::string& id) {
                            // Not wrapped in `closing`, as begin_rename in this file clears the
                            // menu as its last step.
                            h->begin_rename(app, w, id);
                        }))
            .child(divider())
            .child(std::move(del));
    out.push_back(menu_layer(std::move(surface), place.point, place.corner));

    if (menu.submenu_open) {
        // on_bounds fills the cell that `close_out` reads at the next press outside the row menu.
        auto sub = ui::popover_surface()
                       .id("rm-download-menu")
                       .occlude()
                       .w(130)
                       .p_x(5)
                       .p_y(6)
                       .flex_col()
                       .on_bounds([cell = state.submenu_bounds](fw::Bounds b, fw::Window&, fw::App&) { *cell = b; })
                       .child(ui::menu_row_button("rm-md", "Markdown")
                                  .on_click([host, doc](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                                      host->update(app, close_menu);
                                      host->open_export_dialog(app, doc);
                                  }));
        out.push_back(menu_layer(std::move(sub), submenu_origin(place), fw::Corner::TopLeft));
    } else {
        state.submenu_bounds->reset();
    }
    return out;
}

}  // namespace detail

}  // namespace velto::sidebar
