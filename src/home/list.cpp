/*
 * Draws the document list: a header that marks the sorted time column, rows built for the range a
 * uniform list asks for, and a scrollbar over the side. Rows and their order arrive separately, so
 * sorting moves no rows. Mouse handlers write to the shared HomeState and refresh the window, and
 * the next render reads the open menu from it. Button menus are placed from the BoundsMap that
 * record_bounds fills, so a button has to be laid out once before its menu can open.
 */
#include <array>

#include <fmt/format.h>

#include "core/i18n/i18n.hpp"
#include "core/i18n/relative_time.hpp"
#include "core/settings/settings.hpp"
#include "src/home/home.hpp"
#include "src/search/search.hpp"
#include "src/trash/trash.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"

namespace velto::home {

namespace {

constexpr std::uint32_t LIST_GREY = 0x737477;
constexpr std::uint32_t HEADER_GREY = 0x88898B;

struct TimeColumn {
    std::string_view title;  // Chinese, also the id's tail
};
// The order is shared by index: active_column returns a position in this array and column_time
// switches on it. The fourth entry has to stay last, because render_list shows it by raising the
// count from 3 to 4 on the Starred tab.
constexpr std::array<TimeColumn, 4> COLUMNS{{{"修改时间"}, {"创建时间"}, {"最近访问"}, {"收藏时间"}}};

// Sorting by title gives nullopt, which equals no index in header_row, so no time column is then
// marked or opens the sort menu.
std::optional<std::size_t> active_column(HomeSort sort) {
    switch (sort) {
    case HomeSort::Visited: return 2;
    case HomeSort::Modified: return 0;
    case HomeSort::Created: return 1;
    case HomeSort::Title: break;
    }
    return std::nullopt;
}

std::uint64_t column_time(const DocRow& r, std::size_t kind) {
    switch (kind) {
    case 0: return r.modified;
    case 1: return r.created;
    // A zero opened time falls back to the modified one: opened 0 and modified 500 show 500.
    case 2: return r.opened != 0 ? r.opened : r.modified;
    default: return r.starred;
    }
}

// Header and rows both build their cells from these two helpers, which keeps the columns lined up.
// Growth is shared 3 to 1 from a zero basis, so the length of the text does not set the widths.
fw::Div title_cell() { return fw::div().flex_grow(3).flex_shrink().flex_basis(0).min_w(200); }
fw::Div time_cell() { return fw::div().flex_grow().flex_shrink().flex_basis(0).min_w(120).max_w(240); }

// The 24 px side margins, the 20 + 4 px label inset and the 60 px block at the end match the list
// margins, the 24 px cell inset and the button column of list_row. Change them together or the
// labels drift off their columns.
fw::AnyElement header_row(const std::shared_ptr<HomeState>& state, std::size_t columns) {
    auto header = fw::div()
                      .flex_row()
                      .items_center()
                      .flex_none()
                      .h(33)
                      .mt(10)
                      .m_x(24)
                      .border_b(1)
                      .border_color(ui::black_alpha(0.045f))
                      .child(title_cell().pl(20).child(fw::div()
                                                           .id("home-col-title")
                                                           .p_x(4)
                                                           .text_size(13)
                                                           .line_height(24)
                                                           .text_color(ui::rgb_color(HEADER_GREY))
                                                           .child(std::string(i18n::tr("标题")))));
    const auto active = active_column(state->sort);
    for (std::size_t k = 0; k < columns; ++k) {
        auto label = ui::hover_tint(fw::div()
                                        .id(fmt::format("home-col-{}", COLUMNS[k].title))
                                        .relative()
                                        .p_x(4)
                                        .flex_row()
                                        .items_center()
                                        .gap(4)
                                        .rounded(6)
                                        .text_size(13)
                                        .line_height(24)
                                        .min_w(0))
                         // Four narrow columns cut the title on its one line rather than wrap it
                         // out of the 33 px header.
                         .child(fw::div().min_w(0).whitespace_nowrap().overflow_hidden().truncate().child(
                             std::string(i18n::tr(COLUMNS[k].title))));
        // An empty active never equals k. The builder calls below drop their results, so they rely
        // on label being changed in place. Only this column records its bounds under
        // ACTIVE_COLUMN_ID and toggles the sort menu.
        if (active == k) {
            const fw::Hsla ink = ui::rgb_color(ui::TEXT_COLOR);
            std::move(label)
                .text_color(ink)
                .font_weight(600)
                .cursor_pointer()
                .child(ui::icon("sort-down", 12, ink))
                .child(record_bounds(state->bounds, std::string(ACTIVE_COLUMN_ID)));
            if (state->sort_menu_open) std::move(label).bg(ui::black_alpha(0.06f));
            std::move(label).on_click([state](const fw::ClickEvent&, fw::Window& w, fw::App&) {
                state->sort_menu_open = !state->sort_menu_open;
                w.refresh();
            });
        } else {
            std::move(label).text_color(ui::rgb_color(HEADER_GREY));
        }
        std::move(header).child(time_cell().pl(20).child(std::move(label)));
    }
    return fw::into_any(std::move(header).child(fw::div().w(60).flex_none()));
}

// index is the position in the sorted list and serves to leave out the first row's top border, as
// the header already draws a line there. The element id comes from row.id, so it follows the
// document when the order changes.
fw::AnyElement list_row(const std::shared_ptr<HomeState>& state, const DocRow& row, std::size_t index,
                        std::size_t columns, const std::shared_ptr<const HomeHost>& host) {
    const bool menu_open = state->row_menu.target == row.id;
    auto title =
        title_cell()
            .pl(24)
            .pr(16)
            .flex_row()
            .items_center()
            .child(doc_icon(row))
            .child(
                fw::div().min_w(0).text_size(15).line_height(22).whitespace_nowrap().overflow_hidden().truncate().child(
                    search::shown_title(row.title)));
    if (row.pinned)
        std::move(title).child(
            fw::div().ml(6).flex_none().child(ui::icon("pin-filled", 14, ui::rgb_color(ui::ACCENT_COLOR))));

    auto el = ui::hover_tint_rounded(fw::div()
                                         .id(fmt::format("home-row-{}", row.id))
                                         .h(ROW_HEIGHT)
                                         // Rows are laid out on their own, outside the page's text style.
                                         .text_color(ui::rgb_color(ui::TEXT_COLOR))
                                         .flex_row()
                                         .items_center()
                                         .cursor_pointer()
                                         .border_t(index == 0 ? 0.f : 1.f)
                                         .border_color(ui::black_alpha(0.045f)))
                  .child(std::move(title));
    if (menu_open) std::move(el).bg(ui::black_alpha(0.045f)).border_color(fw::Hsla{}).rounded(6);
    for (std::size_t k = 0; k < columns; ++k)
        std::move(el).child(time_cell()
                                .pl(24)
                                .text_size(13)
                                .text_color(ui::rgb_color(LIST_GREY))
                                .whitespace_nowrap()
                                .overflow_hidden()
                                .child(ui::relative_time_text(column_time(row, k))));
    // The handlers run after this call has returned, so they hold their own copy of the id and not
    // the row reference.
    const std::string id = row.id;
    return fw::into_any(
        std::move(el)
            .child(fw::div().w(60).flex_none().flex_row().justify_end().pr(12).child(
                more_button(state, row.id, fmt::format("home-more-{}", row.id))))
            .on_click([host, id](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                if (host->open_document) host->open_document(app, id);
            })
            .on_mouse_down(fw::MouseButton::Right, [state, id](const fw::MouseDownEvent& e, fw::Window& w, fw::App&) {
                // The menu hangs from the pointer here. The last field is false, which keeps
                // more_button from showing as pressed for this menu.
                state->row_menu = {id, e.position, 0, 0, false};
                w.refresh();
            }));
}

}  // namespace

// Adds an undrawn canvas that fills its parent and, before painting, writes that box into the map
// under id. The parent needs relative(), as both users here have, or the canvas stretches over an
// outer element. Elements that share an id overwrite each other, and nothing here removes an
// entry.
fw::AnyElement record_bounds(std::shared_ptr<BoundsMap> map, std::string id) {
    return fw::into_any(fw::canvas(
                            [map, id = std::move(id)](fw::Bounds b, fw::Window&, fw::App&) {
                                (*map)[id] = b;
                                return 0;
                            },
                            [](fw::Bounds, int&, fw::Window&, fw::App&) {})
                            .absolute()
                            .inset(0));
}

// Anchors the menu at the element's lower right corner with a 2 px gap: a button ending at x 300,
// y 80 gives 300, 82. With no recorded bounds the state is left alone, so no menu opens.
void open_row_menu_below(HomeState& state, const std::string& doc_id, std::string_view element_id) {
    const auto b = element_bounds(*state.bounds, element_id);
    if (!b) return;
    state.row_menu = {doc_id, {b->right(), b->bottom() + 2}, 0, 0, true};
}

fw::Div more_button(const std::shared_ptr<HomeState>& state, const std::string& doc_id, std::string element_id) {
    const auto& menu = state->row_menu;
    // Holds only for a menu opened from this button; a right-click menu on the same document fails
    // the below_button test, though its row is still tinted.
    const bool open_here = menu.target == doc_id && menu.below_button && menu.anchor.x > 0;
    auto button = ui::hover_tint_strong(fw::div()
                                            .id(element_id)
                                            .size(24)
                                            .relative()
                                            .flex_none()
                                            .flex_row()
                                            .items_center()
                                            .justify_center()
                                            .rounded(6)
                                            .cursor_pointer());
    if (open_here) std::move(button).bg(ui::black_alpha(0.06f));
    // The left press is stopped at the button so it does not go on to the row around it, whose
    // click opens the document. The click looks up the bounds under the same element_id that is
    // given to record_bounds.
    return std::move(button)
        .child(ui::icon("ellipsis", 16, ui::rgb_color(LIST_GREY)))
        .child(record_bounds(state->bounds, element_id))
        .on_mouse_down(fw::MouseButton::Left,
                       [](const fw::MouseDownEvent&, fw::Window&, fw::App& app) { app.stop_propagation(); })
        .on_click([state, doc_id, element_id](const fw::ClickEvent&, fw::Window& w, fw::App&) {
            open_row_menu_below(*state, doc_id, element_id);
            w.refresh();
        });
}

fw::Div doc_icon(const DocRow& row) {
    if (!row.icon) return search::default_doc_icon().mr(12);
    return fw::div().size(24).flex_none().mr(12).flex_row().items_center().justify_center().text_size(18).child(
        std::string(*row.icon));
}

// order holds indices into rows, and each must be below rows.size() because the lookup is
// unchecked. With rows A, B, C and order 2, 0 the list shows C, then A.
fw::AnyElement render_list(const std::shared_ptr<HomeState>& state, const std::vector<DocRow>& rows,
                           const std::vector<std::size_t>& order, const std::shared_ptr<const HomeHost>& host) {
    const std::size_t columns = state->tab == HomeTab::Starred ? 4 : 3;
    auto area = fw::div().relative().flex_col().flex_grow().flex_shrink().flex_basis(0).min_h(0);
    if (order.empty()) {
        // The empty state keeps its own height 72 px under the header; it is not
        // centred in the free space as on the other empty pages.
        std::move(area).child(
            fw::div()
                .id("home-rows")
                .flex_col()
                .flex_grow()
                .min_h(0)
                .child(fw::div().flex_none().flex_col().pt(72).child(
                    trash::empty_state("illus/empty-list.svg", std::string(i18n::tr("当前列表暂无内容")))
                        .flex_none()
                        .flex_basis(fw::Length::auto_()))));
    } else {
        // The list callback captures these plain pointers and can run after render_list has
        // returned. The caller has to keep both vectors alive and unchanged until the frame is
        // done; state and host are held by shared pointers.
        const std::vector<DocRow>* all = &rows;
        const std::vector<std::size_t>* sorted = &order;
        // The scrollbar finds the list's height through the same home-rows id. Its last argument
        // has to equal the list's 24 px bottom margin, since the strip spans the whole area and
        // the margin is added back in its metrics.
        std::move(area)
            .child(fw::uniform_list("home-rows", order.size(),
                                    [state, all, sorted, columns, host](std::pair<std::size_t, std::size_t> range,
                                                                        fw::Window&, fw::App&) {
                                        std::vector<fw::AnyElement> items;
                                        for (std::size_t i = range.first; i < range.second; ++i)
                                            items.push_back(list_row(state, (*all)[(*sorted)[i]], i, columns, host));
                                        return items;
                                    })
                       .track_scroll(state->list_scroll)
                       .flex_grow()
                       .flex_shrink()
                       .flex_basis(0)
                       .min_h(0)
                       .m_x(24)
                       .mb(24))
            .child(scrollbar({state->list_scroll, "home-rows", order.size(), 24}, state->list_drag));
    }
    return fw::into_any(fw::div()
                            .flex_col()
                            .flex_grow()
                            .flex_shrink()
                            .flex_basis(0)
                            .min_h(0)
                            .child(header_row(state, columns))
                            .child(std::move(area)));
}

}  // namespace velto::home
