/*
 * Builds the home page's element tree for one frame: the header, the tab row, one of three bodies
 * (empty notice, card grid or list) and the sort menu while it is open. Click handlers write the
 * new choice into the shared HomeState and ask the window to refresh, so a change shows when
 * render_home next reads that state. Laid-out bounds travel the same way: the sort button records
 * its own during layout, and the menu is placed from them when a later frame is built. Opening the
 * search, creating a document and saving the view go out through HomeHost callbacks, which are
 * tested before the call because they may be empty.
 */
#include "src/home/home.hpp"

#include <fmt/format.h>

#include "core/flags/flags.hpp"
#include "core/i18n/i18n.hpp"
#include "framework/label/label.hpp"
#include "src/trash/trash.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"

namespace velto::home {

namespace {

constexpr std::uint32_t GREY = 0x737477;
constexpr float SORT_MENU_WIDTH = 200;

using i18n::english;
// For wording given here in both languages instead of being looked up by i18n::tr. The result is a
// view of one of the arguments, so these must outlive its use; the callers pass literals.
std::string_view pick(std::string_view zh, std::string_view en) { return english() ? en : zh; }

// Gives search_box_fit the room the title takes, so size 17 and weight 600 have to match how the
// header draws the title. With no text system installed the width counts as 0 and the fit is
// worked out as if there were no title.
float title_width(std::string_view title) {
    auto ts = fw::installed_text_system();
    if (!ts) return 0;
    fw::Font font;
    font.weight = 600;
    return ts->measure(title, 17, font);
}

// Drawn only when the fit says there is room. It is positioned absolutely by fit.left, so the
// parent bar must be the positioned element; the label may shrink to nothing (min_w 0) and
// truncates, while the hint keeps its size.
fw::AnyElement search_box(const SearchBoxFit& fit, const HomeFrame& frame,
                          const std::shared_ptr<const HomeHost>& host) {
    const fw::Hsla grey = ui::rgb_color(GREY);
    auto box = ui::hover_tint_strong(fw::div()
                                         .id("header-search")
                                         .absolute()
                                         .top(8)
                                         .left(fit.left)
                                         .w(fit.width)
                                         .h(32)
                                         .flex_row()
                                         .items_center()
                                         .gap(8)
                                         .p_x(10)
                                         .rounded(9)
                                         .bg(ui::black_alpha(0.045f))
                                         .cursor_pointer())
                   .child(ui::icon("search", 15, grey))
                   .child(fw::div()
                              .flex_grow()
                              .flex_shrink()
                              .flex_basis(0)
                              .min_w(0)
                              .text_size(13)
                              .text_color(grey)
                              .whitespace_nowrap()
                              .overflow_hidden()
                              .truncate()
                              .child(std::string(i18n::tr("搜索文档…"))));
    // The hint is shortened for the box, so "⌘ + J" reads "⌘ J" here while the tooltip below keeps
    // the full form. The returned value is dropped and `box` is used again afterwards, which
    // relies on the builder changing the element in place.
    if (fit.hint)
        std::move(box).child(fw::div()
                                 .flex_none()
                                 .text_size(11)
                                 .text_color(ui::rgb_color(0x9C9FA0))
                                 .child(box_hint_text(frame.focus_search_hint)));
    // The press ends at the box, so handlers for presses on the elements around it do not also act
    // on it; opening the search waits for the click.
    std::move(box)
        .on_mouse_down(fw::MouseButton::Left,
                       [](const fw::MouseDownEvent&, fw::Window&, fw::App& app) { app.stop_propagation(); })
        .on_click([host](const fw::ClickEvent&, fw::Window&, fw::App& app) {
            if (host->open_search) host->open_search(app);
        });
    return fw::into_any(
        ui::tooltip(std::move(box), pick("搜索文档", "Search documents"), std::string_view(frame.focus_search_hint)));
}

fw::AnyElement header(const std::shared_ptr<HomeState>&, const HomeFrame& frame,
                      const std::shared_ptr<const HomeHost>& host, fw::Window& window) {
    const float w = window.viewport_size().width;
    const auto fit = search_box_fit(w, frame.sidebar_visible, frame.sidebar_width, title_width(i18n::tr("主页")));
    // The bar is made relative because the search box takes its left and top from it.
    auto bar = trash::page_header("主页", 26, frame.sidebar_visible, host->corner_buttons, window).relative();
    if (fit.box) {
        std::move(bar).child(search_box(fit, frame, host));
    } else {
        // Without room for the box, an icon button in the bar's normal flow opens the same search
        // and carries the same tooltip.
        auto button = ui::icon_button("home-search", "search")
                          .mr(4)
                          .on_click([host](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                              if (host->open_search) host->open_search(app);
                          });
        std::move(bar).child(ui::tooltip(std::move(button), pick("搜索文档", "Search documents"),
                                         std::string_view(frame.focus_search_hint)));
    }
    auto add = ui::icon_button("home-new", "plus").on_click([host](const fw::ClickEvent&, fw::Window&, fw::App& app) {
        if (host->create_document) host->create_document(app);
    });
    return fw::into_any(
        std::move(bar).child(ui::tooltip(std::move(add), "新建文档", std::string_view(frame.new_doc_hint))));
}

// The record_bounds child stores this button's laid-out bounds under SORT_BUTTON_ID. The menu
// needs them twice: to find its position and to recognise a press on the button as one it must not
// treat as outside.
fw::Div sort_button(const std::shared_ptr<HomeState>& state) {
    const fw::Hsla grey = ui::rgb_color(GREY);
    auto button = ui::hover_tint(fw::div()
                                     .id("home-sort")
                                     .relative()
                                     .h(28)
                                     .p_x(10)
                                     .gap(6)
                                     .rounded(9)
                                     .flex_row()
                                     .items_center()
                                     .text_size(13)
                                     .text_color(grey)
                                     .cursor_pointer());
    if (state->sort_menu_open) std::move(button).bg(ui::black_alpha(0.06f));
    return std::move(button)
        .child(ui::icon("sort-down", 14, grey))
        .child(std::string(i18n::tr(home_sort_label(state->sort))))
        .child(record_bounds(state->bounds, std::string(SORT_BUTTON_ID)))
        .on_click([state](const fw::ClickEvent&, fw::Window& w, fw::App&) {
            // A plain flip works only because the menu's outside-press handler skips this button.
            // If the press had already cleared the flag, this click would turn false back into
            // true and the menu could not be closed from here.
            state->sort_menu_open = !state->sort_menu_open;
            w.refresh();
        });
}

// The empty growing element between the tabs and the sort button takes up the spare width and
// pushes the controls to the right edge. The two view buttons get opposite `active` flags from
// state->grid, so exactly one is marked.
fw::AnyElement tab_row(const std::shared_ptr<HomeState>& state, const std::shared_ptr<const HomeHost>& host) {
    return fw::into_any(
        fw::div()
            .h(28)
            .mt(12)
            .p_x(24)
            .flex_none()
            .flex_row()
            .items_center()
            .child(tab_button(state, "home-tab-recent", "我的文档", HomeTab::All))
            .child(tab_button(state, "home-tab-star", "收藏", HomeTab::Starred))
            .child(fw::div().flex_grow().flex_shrink().flex_basis(0))
            .child(sort_button(state))
            .child(
                ui::card_surface()
                    .rounded(9)
                    .ml(16)
                    .p(1)
                    .flex_row()
                    .gap(2)
                    .child(view_button(state, host, "home-grid", "view-grid", state->grid, "切换为宫格视图", true))
                    .child(view_button(state, host, "home-list", "view-list", !state->grid, "切换为列表视图", false))));
}

}  // namespace

fw::Div tab_button(const std::shared_ptr<HomeState>& state, fw::ElementId id, std::string_view label, HomeTab value) {
    auto button = fw::div()
                      .id(std::move(id))
                      .h(28)
                      .p_x(10)
                      .mr(8)
                      .rounded(9)
                      .flex_row()
                      .items_center()
                      .cursor_pointer()
                      .text_size(13)
                      .line_height(20)
                      .child(std::string(i18n::tr(label)));
    // The chosen tab has a fixed background and no hover tint; the other one is grey and tinted
    // under the pointer.
    if (state->tab == value) std::move(button).bg(ui::black_alpha(0.06f)).text_color(ui::rgb_color(ui::TEXT_COLOR));
    else button = ui::hover_tint(std::move(button).text_color(ui::rgb_color(GREY)));
    return std::move(button).on_click([state, value](const fw::ClickEvent&, fw::Window& w, fw::App&) {
        state->tab = value;
        state->sort_menu_open = false;
        w.refresh();
    });
}

// `value` is what a click stores in state->grid, while `active` only affects the look and the
// tooltip.
fw::Div view_button(const std::shared_ptr<HomeState>& state, const std::shared_ptr<const HomeHost>& host,
                    fw::ElementId id, std::string_view icon, bool active, std::string_view tooltip, bool value) {
    auto button = fw::div()
                      .id(std::move(id))
                      .w(30)
                      .h(24)
                      .rounded(7)
                      .flex_row()
                      .items_center()
                      .justify_center()
                      .cursor_pointer()
                      .child(ui::icon(icon, 14, ui::rgb_color(active ? 0x303335 : GREY)))
                      .on_click([state, host, value](const fw::ClickEvent&, fw::Window& w, fw::App& app) {
                          // Set before save_view is called, since that call passes state->grid on;
                          // in the other order the previous view would be saved.
                          state->grid = value;
                          // Choosing the active view saves again, as any choice does.
                          if (host->save_view) host->save_view(app, state->sort, state->grid);
                          state->sort_menu_open = false;
                          w.refresh();
                      });
    // The active button returns without a tooltip, whose text offers to switch to a view that is
    // already showing.
    if (active) return std::move(button).bg(ui::black_alpha(0.06f));
    return ui::Tooltip::attach(ui::hover_tint(std::move(button)), std::string(i18n::tr(tooltip)),
                               ui::TooltipPlacement::Below);
}

// The mode is stored first because save_view is handed state.sort. Both scroll handles are reset,
// not just the visible one, since the new order applies to either view. Redrawing is left to the
// caller, which has the window.
void choose_sort(HomeState& state, const HomeHost& host, HomeSort sort, fw::App& app) {
    state.sort = sort;
    if (host.save_view) host.save_view(app, state.sort, state.grid);
    state.sort_menu_open = false;
    state.list_scroll->set_offset(0);
    state.grid_scroll->set_offset(0);
}

std::optional<fw::AnyElement> render_sort_menu(const std::shared_ptr<HomeState>& state,
                                               const std::shared_ptr<const HomeHost>& host, fw::Window&) {
    if (!state->sort_menu_open) return std::nullopt;
    // The literal must equal SORT_BUTTON_ID, the key sort_button records under; with a different
    // text no bounds are found and the menu never appears. The bounds come from an earlier layout,
    // as this frame has not been laid out yet.
    const auto button = element_bounds(*state->bounds, "home-sort");
    if (!button) return std::nullopt;
    auto menu = ui::popover_surface()
                    .id("sort-menu")
                    .w(SORT_MENU_WIDTH)
                    .p_y(6)
                    .flex_col()
                    .occlude()
                    .on_mouse_down_out([state](const fw::MouseDownEvent& e, fw::Window& w, fw::App&) {
                        // A press on what toggles the menu is left to its click, which closes it.
                        for (std::string_view toggle : {SORT_BUTTON_ID, ACTIVE_COLUMN_ID})
                            if (auto b = element_bounds(*state->bounds, toggle); b && b->contains(e.position)) return;
                        state->sort_menu_open = false;
                        w.refresh();
                    });
    // The limit 4 covers the HomeSort values 0 to 3, so the menu lists them in enum order:
    // Visited, Modified, Created, Title. A further mode needs a higher limit to be offered.
    for (std::uint8_t n = 0; n < 4; ++n) {
        const auto sort = static_cast<HomeSort>(n);
        // One text serves as the row's id and as the group name its label shares, so it has to
        // differ from row to row: Created, value 2, gets "home-order-2".
        const std::string group = fmt::format("home-order-{}", n);
        auto row = ui::menu_row_id(group, group)
                       .child(ui::label_button(home_sort_label(sort), group, ui::rgb_color(0xFFFFFF)).flex_grow());
        if (sort == state->sort) std::move(row).child(ui::icon("check", 14, ui::rgb_color(0x303335)));
        std::move(menu).child(
            std::move(row).on_click([state, host, sort](const fw::ClickEvent&, fw::Window& w, fw::App& app) {
                choose_sort(*state, *host, sort, app);
                w.refresh();
            }));
    }
    // The menu hangs by its top right corner, 4 px under the button. For a button with right edge
    // 900 and bottom 84 the corner is at (900, 88), and the width of 200 puts the left edge at
    // 700. Deferring it draws it over the page body.
    return fw::into_any(fw::deferred(fw::anchored()
                                         .position({button->right(), button->bottom() + 4})
                                         .anchor(fw::Corner::TopRight)
                                         .child(std::move(menu)))
                            .priority(1));
}

fw::AnyElement render_home(const std::shared_ptr<HomeState>& state, const HomeFrame& frame,
                           const std::shared_ptr<const HomeHost>& host, fw::Window& window) {
    static const std::vector<DocRow> no_rows;
    // Both choices are const lvalues, so `rows` refers to the host's list without copying it, and
    // a frame without rows is treated as an empty library.
    const std::vector<DocRow>& rows = frame.rows ? *frame.rows : no_rows;
    // The result holds indices into `rows`, not rows, so it may only be used together with this
    // frame's list.
    const auto& order = state->order.update(rows, state->tab, state->sort, frame.rows_version);
    // Recorded again at this frame's layout only if the list shows an active column.
    state->bounds->erase(std::string(ACTIVE_COLUMN_ID));

    auto page = fw::div()
                    .flex_col()
                    .flex_grow()
                    .flex_shrink()
                    .flex_basis(0)
                    .min_w(0)
                    .h_full()
                    .child(header(state, frame, host, window))
                    .child(tab_row(state, host));
    // An empty order gives the notice in the grid under both tabs, but in the list only under All.
    // An empty Starred tab in list view goes on to render_list with no rows.
    if (order.empty() && (state->grid || state->tab == HomeTab::All)) {
        std::move(page).child(trash::empty_state("illus/empty-list.svg", std::string(i18n::tr("当前列表暂无内容"))));
    } else if (state->grid && host->card_grid) {
        // The grid takes pointers in display order: an order of 2, 0, 1 gives &rows[2], &rows[0],
        // &rows[1]. They point into the frame's row list and are good only while that list stays
        // unchanged.
        std::vector<const DocRow*> sorted;
        sorted.reserve(order.size());
        for (std::size_t i : order) sorted.push_back(&rows[i]);
        std::move(page).child(host->card_grid(sorted, window));
    } else {
        // A host without a card grid shows its documents as the list.
        std::move(page).child(render_list(state, rows, order, host));
    }
    if (auto menu = render_sort_menu(state, host, window)) std::move(page).child(std::move(*menu));
    return fw::into_any(std::move(page));
}

}  // namespace velto::home
