/*
 * Builds the sidebar column: a top bar, then either the settings navigation with a back footer, or
 * the home row, the document list and a footer. render_sidebar is the entry. It clamps the width,
 * checks on a running rename, and asks column_key to reduce what is on show to one hash. With a
 * hash, build_column runs as the builder of a retained element; without one it runs directly.
 * Handlers reach State through Host::update. A press on the edge sets State::resizing, which makes
 * the next build add resize_overlay to follow the pointer.
 */
#include <fmt/format.h>

#include <algorithm>

#include "core/flags/flags.hpp"
#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "framework/app/retained.hpp"
#include "src/sidebar/detail.hpp"
#include "src/sidebar/sidebar.hpp"

namespace velto::sidebar {

using detail::ink;

namespace {

using i18n::english;

// The shape shared by "nav-home", "ft-settings" and "ft-back".
fw::Div nav_row(fw::ElementId id, std::string_view icon, fw::Hsla icon_color, std::string label, bool selected) {
    auto row = fw::div()
                   .id(std::move(id))
                   .flex_row()
                   .items_center()
                   .h(30)
                   .pl(6)
                   .pr(4)
                   .rounded(9)
                   .cursor_pointer()
                   .text_size(13)
                   .line_height(20)
                   .child(fw::div().flex_none().size(20).mr(9).flex_row().items_center().justify_center().child(
                       ui::icon(icon, 18, icon_color)))
                   .child(fw::div().whitespace_nowrap().child(std::move(label)));
    // A selected row skips hover_tint, so its fixed background stays the same under the pointer.
    if (selected) return std::move(row).bg(ui::black_alpha(0.072f)).text_color(ui::rgb_color(ui::TEXT_COLOR));
    return ui::hover_tint(std::move(row).text_color(ink(ui::TEXT_COLOR, 0.85f)));
}

fw::Div column_divider() { return fw::div().flex_none().m_x(17).h(1).bg(ui::black_alpha(0.035f)); }

fw::AnyElement settings_footer(const std::shared_ptr<Host>& host) {
    std::string label(i18n::tr("设置"));
    return fw::into_any(fw::div().flex_none().pt(6).pb(10).p_x(14).child(
        nav_row("ft-settings", "settings-gear", ink(ui::TEXT_COLOR, 0.6f), label, false)
            .on_click(
                [host](const fw::ClickEvent&, fw::Window&, fw::App& app) { host->set_page(app, Page::Settings); })));
}

// The destination is fixed when the footer is built, not when it is clicked. This also holds for a
// kept column, because column_key hashes open_id and editor_open, so a change in either leads to a
// new handler. An open document whose editor is not open leads to Home.
fw::AnyElement back_footer(const Frame& frame, const std::shared_ptr<Host>& host) {
    std::string label(i18n::tr("返回"));
    bool to_document = frame.open_id && frame.editor_open;
    auto back = nav_row("ft-back", "arrow-left", ink(ui::TEXT_COLOR, 0.6f), label, false)
                    .on_click([host, to_document](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                        host->set_page(app, to_document ? Page::Document : Page::Home);
                    });
    return fw::into_any(fw::div().flex_none().pt(6).pb(10).p_x(14).child(
        ui::Tooltip::attach(std::move(back), ui::tooltip_label(label, "Esc"), ui::TooltipPlacement::Below)));
}

// Needs state.batch to be engaged, since it is dereferenced at once; build_column checks this
// before choosing the bar over the settings footer. An engaged but empty batch is allowed and
// draws the buttons disabled.
fw::AnyElement batch_bar(const State& state, std::span<const DocRow> rows, const std::shared_ptr<Host>& host) {
    // The ids are worked out once per build and copied into each handler, so a click acts on the
    // selection as it was drawn.
    auto ids = batch_in_row_order(rows, *state.batch);
    bool enabled = !state.batch->empty();
    // op itself captures by reference and is used only inside this function. The click handler it
    // makes outlives the call, so that one captures host, ids and action by value.
    auto op = [&](std::string_view id, std::string_view icon, std::string_view tip, auto action) {
        return icon_button(fw::ElementId(id), icon, tip, enabled)
            .on_click([host, ids, action](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                // The handler is attached whether or not the button is enabled, so an empty
                // selection has to be turned away here as well.
                if (ids.empty()) return;
                // The row menu is closed before the action runs, so it does not stay open over a
                // dialog or a list that the action changes.
                host->update(app, [](State& s) { s.row_menu.doc.reset(); });
                action(*host, app, ids);
            });
    };
    return fw::into_any(
        fw::div()
            .id("batch-bar")
            .flex_none()
            .h(46)
            .m_x(12)
            .flex_row()
            .items_center()
            .gap(4)
            .child(op("bt-copy", "copy", "创建副本",
                      [](Host& h, fw::App& app, const std::vector<std::string>& v) { h.duplicate_selected(app, v); }))
            .child(op("bt-move", "folder-input", "移动到",
                      [](Host& h, fw::App& app, const std::vector<std::string>& v) { h.open_move_dialog(app, v); }))
            .child(op("bt-delete", "bin", "删除", [](Host& h, fw::App& app, const std::vector<std::string>& v) {
                h.request_delete(app, v, true);
            })));
}

// Keeps the list's heights equal to the items' and its top item in place.
void sync_list(fw::ListState& list, const std::vector<Item>& items) {
    // The last item is declared 8 px taller to match the pb(8) that render_item in doc_list gives
    // it. The two must change together, or the list would place its end by a height that the row
    // does not have.
    detail::sync_heights(list, items.size(),
                         [&](std::size_t i) { return item_height(items[i].kind) + (i + 1 == items.size() ? 8 : 0); });
}

// Brings the list's count and heights in line with the items, then hands the list a renderer that
// draws one item by index. The renderer is kept by the element and runs after this function has
// returned, so what it needs is gathered into a shared RowView or copied into the closure.
fw::AnyElement doc_list(State& state, const Frame& frame, const std::shared_ptr<Host>& host) {
    auto items = cached_items(state, frame.rows, frame.rows_version);
    sync_list(*state.list, *items);

    auto view = std::make_shared<RowView>();
    view->page = frame.page;
    if (frame.open_id) view->open_id = std::string(*frame.open_id);
    if (state.batch) view->batch.emplace(state.batch->begin(), state.batch->end());
    // This is a pointer into State, unlike the values copied around it, so State must stay at its
    // address for as long as the renderer can run.
    view->expanded = &state.expanded;
    view->menu_doc = state.row_menu.doc;
    // A negative x in the anchor is read as a marker rather than as a position.
    view->menu_on_button = state.row_menu.anchor.x < 0;
    if (state.rename) {
        view->rename_id = state.rename->id;
        view->rename_field = state.rename->field;
    }
    view->bounds = state.bounds;
    view->host = host;
    auto collapsed = state.section_collapsed;
    auto batch = state.batch;
    auto rows = frame.rows;

    auto render_item = [items, view, collapsed, batch, rows, host](std::size_t i, fw::Window&,
                                                                   fw::App&) -> fw::AnyElement {
        // The index is not checked. It stays in range because sync_list gave the list the size of
        // this same vector, which the closure keeps alive.
        const Item& item = (*items)[i];
        auto box = fw::div().p_x(14);
        if (i + 1 == items->size()) box.pb(8);
        switch (item.kind) {
        case Item::Kind::PinnedHeader:
            // The 0 here and the 1 below say which section a header stands for;
            // State::section_collapsed likewise has one flag for each of the two.
            return fw::into_any(std::move(box).child(render_sections(collapsed, batch, rows, 0, "置顶", host)));
        case Item::Kind::DocHeader:
            return fw::into_any(std::move(box).child(render_sections(collapsed, batch, rows, 1, "我的文档", host)));
        case Item::Kind::Spacer: return fw::into_any(std::move(box).child(fw::div().h(SPACER_HEIGHT)));
        case Item::Kind::Pinned:
            // Pinned rows are drawn at depth 0, whereas rows of the document tree below pass their
            // own depth for indentation.
            return fw::into_any(
                std::move(box).child(render_doc_rows(*view, *item.row, "pinned", 0, item.has_children)));
        case Item::Kind::Doc:
            return fw::into_any(
                std::move(box).child(render_doc_rows(*view, *item.row, "doc", item.depth, item.has_children)));
        }
        return fw::into_any(std::move(box));
    };
    return fw::into_any(fw::div()
                            .id("doc-list")
                            .flex_1()
                            .min_h(0)
                            .flex_col()
                            .child(fw::list(state.list, std::move(render_item)).flex_1().min_h(0)));
}

// Ends the rename once its field has lost the focus it was given.
void watch_rename_focus(const State& state, fw::Window& window, fw::App& app, const std::shared_ptr<Host>& host) {
    // This runs on every render, before column_key, so a loss of focus is noticed by comparing the
    // field's focus now with what the last render stored in had_focus.
    if (!state.rename) return;
    bool focused = state.rename->field.read(app).focus_handle.is_focused(window);
    auto& had = *state.rename->had_focus;
    if (focused) {
        // Remembering that focus was seen keeps a field that has not received it yet from ending
        // its own rename on the first render.
        had = true;
    } else if (had) {
        // Cleared before the deferred call is queued, so another render that comes first does not
        // queue finish_rename a second time. The call is deferred because the column is still
        // being rendered from the state that it would change.
        had = false;
        app.defer([host](fw::App& a) { finish_rename(a, host, true); });
    }
}

fw::AnyElement resize_handle(float width, bool resizing, const std::shared_ptr<Host>& host) {
    auto line = fw::div().absolute().top(0).bottom(0).left(5).w(2).rounded(1);
    if (resizing) {
        line.bg(ui::rgb_color(ui::ACCENT_COLOR));
    } else {
        line.group_hover("sidebar-resize", ui::background_refinement(ui::rgb_color(ui::ACCENT_COLOR)));
    }
    return fw::into_any(
        fw::div()
            .id("sidebar-resize")
            .group("sidebar-resize")
            .absolute()
            .top(0)
            .bottom(0)
            .left(width - 6)
            .w(15)
            .cursor(fw::CursorStyle::ResizeLeftRight)
            .child(std::move(line))
            .on_mouse_down(fw::MouseButton::Left, [host](const fw::MouseDownEvent&, fw::Window& window, fw::App& app) {
                app.stop_propagation();
                float w = window.viewport_size().width;
                host->update(app, [w](State& s) {
                    // The stored width may lie outside the limits for the present window, while
                    // render_sidebar shows the clamped one. Storing the clamped value makes the
                    // drag start from what is on screen, and a press without a move then saves
                    // that same width.
                    s.width = clamp_width(w, s.width);
                    s.resizing = true;
                });
            }));
}

}  // namespace

void detail::sync_heights(fw::ListState& list, std::size_t count, const std::function<float(std::size_t)>& height) {
    if (list.item_count() != count) {
        // The scroll position is read before reset and put back after it. The item is clamped to
        // the new last index: with item 7 at the top and a count falling from 10 to 4, the list
        // goes to item 3. An empty list is left out because count - 1 would wrap round.
        auto top = list.logical_scroll_top();
        list.reset(count);
        if (count > 0) list.scroll_to({std::min(top.item, count - 1), top.offset});
    }
    // Every height is asked for on each call, even when the count is the same, since items can
    // change kind without changing in number. The list is told only about those that differ.
    for (std::size_t i = 0; i < count; ++i) {
        float h = height(i);
        if (list.height(i) != h) list.set_height(i, h);
    }
}

// Covers the window during a drag so that the cursor shape holds and nothing below reacts.
// build_column adds it while State::resizing is set, and it goes away with the next build after
// end clears the flag.
fw::AnyElement resize_overlay(const std::shared_ptr<Host>& host, fw::Window& window) {
    auto size = window.viewport_size();
    // Both listeners may call this for one drag. The first call clears resizing and saves the
    // width; later ones find it cleared and save nothing. The locals are captured by reference, so
    // it relies on update running its function before it returns.
    auto end = [host](fw::App& app) {
        float width = 0;
        bool ended = false;
        host->update(app, [&](State& s) {
            if (!s.resizing) return;
            s.resizing = false;
            width = s.width;
            ended = true;
        });
        if (ended) host->save_width(app, width);
    };
    auto overlay = fw::div()
                       .id("sidebar-resize-overlay")
                       .absolute()
                       .top(0)
                       .left(0)
                       .w(size.width)
                       .h(size.height)
                       .cursor(fw::CursorStyle::ResizeLeftRight)
                       .occlude();
    // Window-wide listeners, so the drag follows the pointer beyond the
    // window's edge and a release anywhere ends it.
    overlay.child(fw::canvas([](fw::Bounds, fw::Window&, fw::App&) { return 0; },
                             [host, end](fw::Bounds, int&, fw::Window& w, fw::App&) {
                                 w.on_mouse_event<fw::MouseMoveEvent>([host, end](const fw::MouseMoveEvent& e,
                                                                                  fw::DispatchPhase phase,
                                                                                  fw::Window& w, fw::App& app) {
                                     // A listener is called in more than one dispatch phase;
                                     // acting in the bubble phase alone handles each event once.
                                     if (phase != fw::DispatchPhase::Bubble) return;
                                     // A move without the left button held means that the release
                                     // was not seen, so the drag ends here instead of following a
                                     // free pointer.
                                     if (e.pressed_button != fw::MouseButton::Left) {
                                         end(app);
                                         return;
                                     }
                                     // The pointer's x serves directly as the width because the
                                     // column's left edge is at x = 0.
                                     float shown = clamp_width(w.viewport_size().width, e.position.x);
                                     host->update(app, [shown](State& s) {
                                         // A move that arrives after the drag has ended must not
                                         // change the width that was just saved.
                                         if (s.resizing) s.width = shown;
                                     });
                                 });
                                 w.on_mouse_event<fw::MouseUpEvent>([end](const fw::MouseUpEvent& e,
                                                                          fw::DispatchPhase phase, fw::Window&,
                                                                          fw::App& app) {
                                     if (phase == fw::DispatchPhase::Bubble && e.button == fw::MouseButton::Left)
                                         end(app);
                                 });
                             })
                      .absolute()
                      .inset(0));
    // The sidebar starts at the window's origin, so the layer covers the window.
    return fw::into_any(fw::deferred(std::move(overlay)).priority(5));
}

namespace {

// What the kept column shows, or none while it holds something that cannot
// be kept: the rename field (a view), an open menu or a drag (window layers),
// a pending reveal (the list scrolls at its next prepaint), the settings
// sections (the settings page's own), or parts the owner gave no key for.
std::optional<std::uint64_t> column_key(State& state, const Frame& frame, float width, fw::Window& window) {
    // Without corner buttons or an update pill there is nothing for the owner to key, so a missing
    // parts_key is accepted and hashed as 0 below.
    if (frame.settings_nav || ((frame.corner_buttons || frame.update_pill) && !frame.parts_key)) return std::nullopt;
    if (state.rename || state.row_menu.doc || state.resizing || state.list->reveal_pending()) return std::nullopt;
    fw::KeyHasher h;
    h.u64(frame.parts_key.value_or(0)).f32(width).f32(window.viewport_size().height);
    // Whether a document is open is hashed as its own flag, so that no id and an empty id give
    // different input.
    h.u64(static_cast<std::uint64_t>(frame.page)).flag(frame.editor_open).flag(frame.open_id.has_value());
    if (frame.open_id) h.text(*frame.open_id);
    h.u64(themes::STYLE_GENERATION.load(std::memory_order_relaxed)).flag(theme::dark_appearance()).flag(english());
    h.u64(state.shown.generation_for(frame.rows, frame.rows_version));
    h.flag(state.section_collapsed[0]).flag(state.section_collapsed[1]);
    // The expanded set in any order.
    std::uint64_t expanded = 0;
    // A sum does not depend on the order of its terms, so equal sets give equal keys however they
    // iterate. Unsigned overflow simply wraps. The + 1 lets an id whose hash is 0 still count, and
    // the set's size is hashed beside the sum.
    for (const std::string& id : state.expanded)
        expanded += std::hash<std::string_view>{}(id)*0x9E3779B97F4A7C15ull + 1;
    h.u64(state.expanded.size()).u64(expanded);
    // The flag separates an empty batch from none, because they show different footers: the
    // disabled batch bar and the settings row.
    h.flag(state.batch.has_value());
    if (state.batch)
        for (const std::string& id : *state.batch) h.text(id);
    const fw::ListState& list = *state.list;
    // The scroll position is part of the key, so scrolling the list builds the column again rather
    // than showing the rows at their old place.
    h.u64(list.item_count()).u64(list.logical_scroll_top().item).f32(list.logical_scroll_top().offset);
    return h.finish();
}

fw::AnyElement build_column(State& state, const Frame& frame, const std::shared_ptr<Host>& host, fw::Window& window,
                            float width, bool kept) {
    bool settings_side = frame.page == Page::Trash || frame.page == Page::Settings;
    auto top_bar = fw::div().flex_none().h(48).flex_row().items_center().pl(16).pr(12);
    if (frame.corner_buttons) top_bar.child(frame.corner_buttons());
    // This empty child takes up the free width and pushes the update pill to the right end of the
    // bar.
    top_bar.child(fw::div().flex_1());
    if (frame.update_pill) top_bar.child(frame.update_pill());

    // A kept column is laid out on its own, so it takes the window's height
    // rather than its parent's.
    auto column = fw::div()
                      .id("sidebar")
                      .relative()
                      .flex_none()
                      .w(width)
                      .flex_col()
                      .font_family(".SystemUIFont")
                      .text_color(ui::rgb_color(ui::TEXT_COLOR))
                      .child(std::move(top_bar));
    if (kept) column.h(window.viewport_size().height);
    else column.h_full();

    if (settings_side) {
        auto nav = fw::div().flex_1().min_h(0).flex_col();
        if (frame.settings_nav) nav.child(frame.settings_nav());
        column.child(std::move(nav)).child(column_divider()).child(back_footer(frame, host));
    } else {
        bool home = frame.page == Page::Home;
        auto nav_home = nav_row("nav-home", home ? "home-filled" : "home",
                                home ? ui::rgb_color(detail::ICON_INK) : ink(ui::TEXT_COLOR, 0.6f),
                                std::string(i18n::tr("主页")), home)
                            .on_click([host](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                                host->set_page(app, Page::Home);
                            });
        column.child(fw::div().flex_none().pt(8).pb(4).p_x(14).child(std::move(nav_home)))
            .child(doc_list(state, frame, host))
            .child(column_divider())
            .child(state.batch ? batch_bar(state, frame.rows, host) : settings_footer(host));
        column.children(detail::render_row_menu(state, frame.rows, host, window));
    }
    // Added after the content, so the handle lies above the rows along the column's edge.
    column.child(resize_handle(width, state.resizing, host));
    if (state.resizing) column.child(resize_overlay(host, window));
    return fw::into_any(std::move(column));
}

}  // namespace

fw::AnyElement render_sidebar(State& state, const Frame& frame, std::shared_ptr<Host> host, fw::Window& window) {
    state.bounds->clear();
    float width = clamp_width(window.viewport_size().width, state.width);
    // Has to come before the key is taken and the column possibly reused, or the check would
    // depend on the column being built.
    watch_rename_focus(state, window, window.app(), host);
    // A keystroke in the document changes nothing here: the column is then
    // neither built, laid out nor painted again.
    const std::optional<std::uint64_t> key = column_key(state, frame, width, window);
    if (!key) return build_column(state, frame, host, window, width, false);
    // The builder captures this call's locals by reference and is valid only until render_sidebar
    // returns. Whatever build_column comes to read from State or Frame must also enter column_key,
    // or a kept column would go on showing the old value.
    return fw::retained(window, "sidebar-column", *key, width,
                        [&] { return build_column(state, frame, host, window, width, true); });
}

}  // namespace velto::sidebar
