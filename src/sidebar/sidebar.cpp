/*
 * Keeps the sidebar's rules on width, batch selection, list contents and menu placement, and draws
 * the section headers and small shared controls. Rows become a flat list of headers, spacers and
 * document lines in items_of, which cached_items calls with a remembered tree and list_items
 * without one. Most functions work on plain values or on State; the header handlers change State
 * through Host::update. When the rows change under an open menu, row_menu_places has to be called
 * with the old rows first, and close_row_menu_if_moved afterwards with its result and the new
 * rows.
 */
#include "src/sidebar/sidebar.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/flags/flags.hpp"
#include "core/i18n/i18n.hpp"
#include "core/tree/tree.hpp"
#include "src/sidebar/detail.hpp"

namespace velto::sidebar {

using detail::ink;

// The upper bound is itself raised to MIN_WIDTH, so the result stays within a valid range however
// narrow the window is. In such a window the minimum wins and the reserve for the rest of the
// window is given up.
float clamp_width(float window_width, float wanted) {
    float most = std::max(std::min(window_width - WIDTH_RESERVE, MAX_WIDTH), MIN_WIDTH);
    return std::min(most, std::max(wanted, MIN_WIDTH));
}

// Adds or removes `id` and returns false in one case: the id is not selected and the selection is
// full. As a side effect it starts batch mode and unfolds the document section, even when the id
// is then refused. Removing the last id leaves an empty selection, so batch mode stays on.
bool toggle_batch_selection(State& state, std::string_view id) {
    state.section_collapsed[1] = false;
    if (!state.batch) state.batch.emplace();
    auto& batch = *state.batch;
    auto it = std::find(batch.begin(), batch.end(), id);
    if (it != batch.end()) {
        batch.erase(it);
        return true;
    }
    // Checked after the removal above, so a full selection can still be reduced.
    if (batch.size() >= SELECTION_LIMIT) return false;
    batch.emplace_back(id);
    return true;
}

// The batch is kept in the order of picking; this gives it the order of the rows. With rows a, b,
// c and a batch of c, a, x the result is a, c, as x has no row. `chosen` holds views into `batch`,
// which must stay unchanged during the call.
std::vector<std::string> batch_in_row_order(std::span<const DocRow> rows, std::span<const std::string> batch) {
    std::unordered_set<std::string_view> chosen(batch.begin(), batch.end());
    std::vector<std::string> out;
    for (const DocRow& r : rows) {
        // Erasing on a match means an id that occurs twice in the rows is returned once.
        if (chosen.erase(r.id)) out.push_back(r.id);
    }
    return out;
}

// Yields the values that check_box draws: 0 none, 1 some, 2 all. "All" is capped at
// SELECTION_LIMIT, so a full selection counts as complete even when there are more rows. With no
// rows and nothing selected the result is 0, because of the test for a non-empty selection. Counts
// alone are compared, not ids.
std::uint8_t select_all_state(std::size_t selected, std::size_t rows) {
    if (selected > 0 && selected >= std::min(rows, SELECTION_LIMIT)) return 2;
    return selected > 0 ? 1 : 0;
}

// Gives the selection that a click on the header box should lead to. From the full state it is
// empty, so the click clears; otherwise it is the leading rows up to the limit, which replace a
// partial selection rather than add to it.
std::vector<std::string> select_all(std::span<const DocRow> rows, std::size_t selected) {
    std::vector<std::string> out;
    if (select_all_state(selected, rows.size()) == 2) return out;
    std::size_t n = std::min(rows.size(), SELECTION_LIMIT);
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(rows[i].id);
    return out;
}

// Works out two things: `point` and `corner` for the layer that draws the menu, and `left` and
// `top` as the menu's upper left corner, from which submenu_origin starts. The latter relies on
// ROW_MENU_HEIGHT matching the drawn menu.
MenuPlacement place_row_menu(const RowMenu& menu, float height) {
    MenuPlacement p;
    float x = menu.anchor.x, y = menu.anchor.y;
    // A negative x is a button anchor as stored by render_doc_rows, with y at the button's top. An
    // x of -201 gives a left edge of 201.
    if (x < 0) {
        p.left = -x;
        // The menu goes below the button if it ends at least 8 px above the window's bottom edge,
        // and above the button otherwise. In a window 600 high it flips once its lower end would
        // pass 592.
        if (y + MENU_BUTTON_HEIGHT + ROW_MENU_HEIGHT > height - 8) {
            p.corner = fw::Corner::BottomLeft;
            // The bottom left corner is placed 2 px above the button, so `top` has to subtract the
            // menu height from there.
            p.point = {p.left, y - 2};
            p.top = y - 2 - ROW_MENU_HEIGHT;
        } else {
            p.point = {p.left, y + MENU_BUTTON_HEIGHT};
            p.top = p.point.y;
        }
        return p;
    }
    // The number is limited to 3 before the cast, so it names one of the four corners used below.
    p.corner = fw::Corner(std::min<std::uint8_t>(menu.corner, 3));
    p.point = {x, y};
    bool right = p.corner == fw::Corner::TopRight || p.corner == fw::Corner::BottomRight;
    bool bottom = p.corner == fw::Corner::BottomLeft || p.corner == fw::Corner::BottomRight;
    // The point may be any corner of the menu, so the upper left one is derived from it: with a
    // right-hand corner at x 500 the menu's left edge is 320.
    p.left = right ? x - 180 : x;
    p.top = bottom ? y - ROW_MENU_HEIGHT : y;
    return p;
}

// The horizontal step is the menu's 180 px width plus a 4 px gap. A menu at 100, 50 puts the
// submenu at 284, 189.
fw::Point submenu_origin(const MenuPlacement& menu) { return {menu.left + 184, menu.top + 139}; }

namespace {

// Lists the sidebar from top to bottom: pinned header, pinned rows, spacer, document header,
// document rows. The pinned part appears only if some row is pinned. `built` may be null, and a
// tree is then made for this call alone. The items point at the rows instead of copying them, so
// the rows must outlive the list.
std::vector<Item> items_of(std::span<const DocRow> rows, const tree::EntryTree<DocRow>* built, const IdSet& expanded,
                           const std::array<bool, 2>& collapsed) {
    std::vector<Item> items;
    bool any_pinned = std::any_of(rows.begin(), rows.end(), [](const DocRow& r) { return r.pinned; });
    bool doc_rows = !collapsed[1];
    // With nothing pinned and the documents folded there is one header to show, and no tree is
    // needed.
    if (!any_pinned && !doc_rows) return {{Item::Kind::DocHeader}};
    std::optional<tree::EntryTree<DocRow>> fresh;
    if (!built) built = &fresh.emplace(tree::build_entry_tree(rows));
    const auto& tree = *built;
    if (any_pinned) {
        items.push_back({Item::Kind::PinnedHeader});
        if (!collapsed[0]) {
            // Rows on a cycle keep an emptied entry: they are still named as parents.
            for (const DocRow& r : rows)
                if (r.pinned) items.push_back({Item::Kind::Pinned, &r, 0, tree.children.contains(r.id)});
        }
        // Added even when the pinned section is folded, since its header is still there to be set
        // apart.
        items.push_back({Item::Kind::Spacer});
    }
    items.push_back({Item::Kind::DocHeader});
    if (!doc_rows) return items;
    auto visible = tree::visible_rows(tree, [&](std::string_view id) { return expanded.contains(id); });
    items.reserve(items.size() + visible.size());
    for (const auto& v : visible) {
        // A document row counts as a parent if its list of children is not empty, whereas pinned
        // rows ask whether the tree has an entry at all.
        items.push_back({Item::Kind::Doc, v.row, v.depth, !tree.children_of(v.row->id).empty()});
    }
    return items;
}

}  // namespace

// Builds the tree anew when one is needed. Use cached_items where a State with its memo is at
// hand.
std::vector<Item> list_items(std::span<const DocRow> rows, const IdSet& expanded,
                             const std::array<bool, 2>& collapsed) {
    return items_of(rows, nullptr, expanded, collapsed);
}

// Finds the list positions of the document whose menu is open. A sole pinned document with both
// sections unfolded stands at 1 and 4: header 0, pinned row 1, spacer 2, header 3, document row 4.
// The result is empty if no menu is open or the document is folded away.
std::vector<std::size_t> row_menu_places(const State& state, std::span<const DocRow> rows) {
    std::vector<std::size_t> at;
    if (!state.row_menu.doc) return at;
    const auto items = list_items(rows, state.expanded, state.section_collapsed);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].row && items[i].row->id == *state.row_menu.doc) at.push_back(i);
    return at;
}

// An open menu keeps the window position it was given, so it is closed once its row is no longer
// at the same place in the list. If a row is inserted above, 4 becomes 5 and the menu goes.
void close_row_menu_if_moved(State& state, const std::vector<std::size_t>& before, std::span<const DocRow> after) {
    if (!state.row_menu.doc) return;
    const auto now = row_menu_places(state, after);
    // The test for an empty result is needed as well: a document hidden both before and after
    // would otherwise compare as unmoved.
    if (now.empty() || now != before) state.row_menu = {};
}

// Remembers two stages. The tree depends on the rows alone; the items depend on the tree, the
// expanded set and the folded sections. Unfolding a document therefore rebuilds the items but
// keeps the tree. A caller still holding an earlier list keeps it alive through its shared
// pointer.
std::shared_ptr<const std::vector<Item>> cached_items(State& state, std::span<const DocRow> rows,
                                                      std::optional<std::uint64_t> rows_version) {
    ItemMemo& memo = *state.memo;
    // The tree is tested first, so the first call counts as changed whatever the keys say.
    bool same_rows = memo.tree && memo.keys.same(rows, rows_version);
    if (same_rows && memo.items && memo.collapsed == state.section_collapsed && memo.expanded == state.expanded)
        return memo.items;
    if (!same_rows) {
        memo.tree = tree::build_entry_tree(rows);
        memo.keys.take(rows, rows_version);
    }
    memo.items =
        std::make_shared<const std::vector<Item>>(items_of(rows, &*memo.tree, state.expanded, state.section_collapsed));
    // Stored as copies, because the state's own set is edited in place and could not be compared
    // with itself later.
    memo.expanded = state.expanded;
    memo.collapsed = state.section_collapsed;
    return memo.items;
}

// Pinned and document rows take the default branch. render_sections draws its headers with the
// same HEADER_HEIGHT.
float item_height(Item::Kind kind) {
    switch (kind) {
    case Item::Kind::PinnedHeader:
    case Item::Kind::DocHeader: return HEADER_HEIGHT;
    case Item::Kind::Spacer: return SPACER_HEIGHT;
    default: return ROW_HEIGHT;
    }
}

// ---- buttons ----

fw::Div section_button(fw::ElementId id, std::string_view icon_name) {
    // A 22 px box with 3 px of padding, which leaves exactly the 16 px of the icon. The caller
    // adds the click handler.
    return ui::hover_tint(fw::div()
                              .id(std::move(id))
                              .flex_row()
                              .items_center()
                              .justify_center()
                              .flex_none()
                              .size(22)
                              .p(3)
                              .rounded(6)
                              .cursor_pointer()
                              .child(ui::icon(icon_name, 16, ui::rgb_color(detail::SECONDARY_ICON))));
}

// `enabled` changes looks alone: a disabled button has a paler icon and neither hover tint nor
// pointer, but keeps its tooltip. No click handler is attached here, so the caller must leave it
// out for a disabled button.
fw::Div icon_button(fw::ElementId id, std::string_view icon_name, std::string_view tooltip, bool enabled) {
    // Copied before `id` is moved into the outer element. The id doubles as the group name that
    // lets the inner box react to hovering the outer one.
    std::string group = id.text();
    auto inner = fw::div().flex_row().items_center().justify_center().size_full().rounded(8).child(
        ui::icon(icon_name, 17, enabled ? ui::rgb_color(detail::ICON_INK) : ink(ui::TEXT_COLOR, 0.3f)));
    if (enabled) inner.group_hover(group, ui::background_refinement(ui::black_alpha(0.045f)));
    auto outer = fw::div().id(std::move(id)).group(group).flex_none().w(36).h(32).child(std::move(inner));
    if (enabled) outer.cursor_pointer();
    return ui::tooltip(std::move(outer), tooltip, std::nullopt);
}

// Draws a box for the states of select_all_state and takes no clicks itself; the element around it
// does. `hover_group` names the group whose hover tints the border, so rows passing "doc-row"
// light the box from anywhere on the row.
fw::Div check_box(std::uint8_t state, bool disabled, std::string_view hover_group) {
    auto box = fw::div().flex_row().items_center().justify_center().flex_none().size(14).rounded(4);
    if (state == 2) {
        return std::move(box).bg(ui::rgb_color(ui::ACCENT_COLOR)).child(ui::icon("todo-check", 12, fw::white()));
    }
    if (state == 1) {
        return std::move(box).bg(ui::rgb_color(ui::ACCENT_COLOR)).child(fw::div().w(8).h(2).rounded(1).bg(fw::white()));
    }
    // Any state other than 1 and 2 ends up here as an empty box, and `disabled` matters for this
    // one alone.
    box.border(1);
    if (disabled) return std::move(box).border_color(ui::black_alpha(0.08f)).bg(ui::rgb_color(0xF7F7F7));
    return std::move(box)
        .border_color(ui::rgb_color(0x9C9FA0))
        .bg(ui::surface_fill())
        .group_hover(std::string(hover_group), ui::border_color_refinement(ui::rgb_color(ui::ACCENT_COLOR)));
}

namespace detail {

// The id also serves as the hover group, so icon and label change together. Whoever adds a child
// that should follow suit, such as the chevron of the download entry, has to name that same id as
// its group.
fw::Div menu_item(std::string_view id, std::string_view icon, std::string_view label, fw::Hsla color) {
    std::string group(id);
    return ui::menu_row_id(id, id)
        .m_x(0)
        .child(ui::group_hover_style(fw::div().flex_row().child(ui::icon(icon, 16, color)), group))
        // A label longer than the 180 px menu allows ("Remove from favorites")
        // ends in an ellipsis inside its row.
        .child(fw::div().flex_1().min_w(0).overflow_hidden().truncate().text_color(color).child(
            ui::label_button(label, group, fw::white())));
}

}  // namespace detail

// ---- sections ----

namespace {

using i18n::english;

// For three documents this gives "Selected: 3" or "已选 3 项". render_row_menu formats the same
// wording for its heading, so change both.
std::string count_text(std::size_t n) {
    return english() ? fmt::format("Selected: {}", n) : fmt::format("已选 {} 项", n);
}

// Shared by the normal and the batch form of the document header, which keeps the button in the
// same place when the mode changes.
fw::Div add_button(const std::shared_ptr<Host>& host) {
    auto button =
        section_button("section-add", "plus")
            .ml(2)
            .mr(4)
            .on_click([host](const fw::ClickEvent&, fw::Window&, fw::App& app) { host->create_document(app); });
    return ui::tooltip(std::move(button), "新建文档", std::nullopt);
}

}  // namespace

// Draws the header for section `index`, where 1 is the document section. While a batch exists that
// section gets a different header, with the select-all box, the count and the exit button in place
// of the title and its fold control.
fw::AnyElement render_sections(const std::array<bool, 2>& section_collapsed,
                               const std::optional<std::vector<std::string>>& batch, std::span<const DocRow> rows,
                               std::size_t index, std::string_view title, std::shared_ptr<Host> host) {
    std::string id = fmt::format("section-{}", index);
    auto header = fw::div().id(fw::ElementId(id)).group(id).flex_row().items_center().h(HEADER_HEIGHT).pt(6).pl(4);
    if (index == 1 && batch) {
        std::size_t n = batch->size();
        // The next selection is worked out now from the rows being drawn and carried by the
        // handler, so a click applies what the box displayed.
        auto all = fw::div()
                       .id("batch-all")
                       .ml(6)
                       .size(14)
                       .flex_none()
                       .flex_row()
                       .items_center()
                       .justify_center()
                       .cursor_pointer()
                       .child(check_box(select_all_state(n, rows.size()), false, "batch-all"))
                       .on_click([host, next = select_all(rows, n)](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                           // Batch mode may have ended by the time the click arrives, and the
                           // click must not start it again.
                           host->update(app, [&](State& s) {
                               if (s.batch) *s.batch = next;
                           });
                       });
        auto exit = ui::hover_highlight(fw::div()
                                            .id("batch-exit")
                                            .flex_none()
                                            .ml(8)
                                            .h(22)
                                            .p_x(10)
                                            .flex_row()
                                            .items_center()
                                            .rounded(7)
                                            .border(1)
                                            .border_color(ui::black_alpha(0.075f))
                                            .bg(ui::surface_fill())
                                            .shadow(ui::small_shadow())
                                            .cursor_pointer()
                                            .text_size(12)
                                            .line_height(18)
                                            .child(std::string(i18n::tr("退出"))))
                        .on_click([host](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                            // The menu is closed along with the selection, because a batch menu
                            // left open would have no documents to act on.
                            host->update(app, [](State& s) {
                                s.batch.reset();
                                s.row_menu.doc.reset();
                            });
                        });
        return fw::into_any(std::move(header)
                                .child(std::move(all))
                                .child(fw::div()
                                           .flex_1()
                                           .min_w(0)
                                           .ml(8)
                                           .text_size(13)
                                           .line_height(20)
                                           .text_color(ui::rgb_color(ui::TEXT_COLOR))
                                           .whitespace_nowrap()
                                           .child(count_text(n)))
                                .child(ui::tooltip(std::move(exit), "退出批量操作", std::nullopt))
                                .child(add_button(host)));
    }
    bool collapsed = section_collapsed[std::min<std::size_t>(index, 1)];
    auto chevron = ui::icon(collapsed ? "chevron-right" : "chevron-down", 10, ui::rgb_color(detail::SECONDARY_ICON));
    auto chevron_box = fw::div().flex_row().child(std::move(chevron));
    // A folded section shows its chevron permanently; an open one reveals it while the header is
    // hovered.
    if (!collapsed) chevron_box = ui::group_hover_show(std::move(chevron_box).opacity(0), id);
    // The id contains the fold state, such as "section-title-1-true", so the open and the folded
    // title are distinct elements.
    auto title_box = ui::hover_tint(fw::div()
                                        .id(fw::ElementId(fmt::format("section-title-{}-{}", index, collapsed)))
                                        .flex_row()
                                        .items_center()
                                        .p_x(4)
                                        .h(22)
                                        .rounded(6)
                                        .cursor_pointer()
                                        .child(fw::div()
                                                   .text_size(13)
                                                   .line_height(20)
                                                   .font_weight(600)
                                                   .text_color(ui::rgb_color(detail::SECTION_TITLE))
                                                   .pr(4)
                                                   .whitespace_nowrap()
                                                   .child(std::string(i18n::tr(title))))
                                        .child(std::move(chevron_box)))
                         .on_click([host, index](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                             host->update(app, [index](State& s) { s.section_collapsed[index] ^= true; });
                         });
    header.child(ui::tooltip(std::move(title_box), collapsed ? "点击展开" : "点击折叠", std::nullopt))
        .child(fw::div().flex_1());
    if (index == 1) {
        auto batch =
            section_button("section-batch", "batch").on_click([host](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                // Starts with an empty selection. The section is unfolded so that the rows with
                // their check boxes are in view, and a menu opened for a single row is closed.
                host->update(app, [](State& s) {
                    s.batch.emplace();
                    s.section_collapsed[1] = false;
                    s.row_menu.doc.reset();
                });
            });
        header.child(ui::tooltip(std::move(batch), "批量操作", std::nullopt)).child(add_button(host));
    }
    return fw::into_any(std::move(header));
}

}  // namespace velto::sidebar
