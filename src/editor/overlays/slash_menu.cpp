/*
 * Draws the insert menu with its side submenus for each frame, and turns pointer events on them
 * into edits. One renderer serves three openings: a typed "/", the insert menu at a block's
 * handle, and the insert submenu of the block menu. It finds an anchor, asks the editor for the
 * matching rows, has them laid out as pieces, and pushes the panel and, where the highlighted row
 * calls for one, a submenu beside it. The event handlers change no elements themselves: they store
 * a highlighted row or a hovered size in the editor and ask for a new frame, or call
 * apply_slash_item, which edits the document. The renderer and the handlers must agree on which
 * opening is active and where its highlight is kept.
 */
#include "src/editor/overlays/slash_menu.hpp"

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "src/editor/blocks/block.hpp"
#include "src/editor/overlays/steps.hpp"

namespace velto::overlays {

namespace {

using menus::SlashKind;
using menus::SlashPiece;

// Typed is the menu opened by "/" in the text, Insert the popover of its own, and Below the
// submenu inside the block menu, whose choice lands under the block.
enum class Place : std::uint8_t { Typed, Insert, Below };

fw::Hsla ink(float alpha) { return ui::fw_color(theme::adapt_color(theme::hex_hsla(0x1F2329, alpha))); }

// What one frame of the menu works from.
struct Frame {
    Place place = Place::Typed;
    // Holds indexes into SLASH_ITEMS, in display order. With rows {4, 7, 9}, position 1 stands for
    // item 7.
    std::vector<std::size_t> rows;
    // A position in rows, not an item index.
    std::uint64_t highlighted = overlays::NO_ROW;
};

// Paints the highlight alone and adds no hover style: the pointer shows because row_events moves
// the highlight to the row under it. That way no two rows are lit at once.
template <class E>
E highlight_or_hover(E&& e, bool highlighted) {
    if (highlighted) return std::move(e).bg(ink(0.08f));
    return std::move(e);
}

fw::AnyElement group_header(std::uint8_t group) {
    return fw::into_any(fw::div()
                            .flex_none()
                            .h(32)
                            .p_x(4)
                            .flex_row()
                            .items_center()
                            .text_size(14)
                            .text_color(ui::rgb_color(0x646A73))
                            .child(std::string(i18n::tr(menus::SLASH_GROUPS[group].title))));
}

// Takes both numbers of a row: position, its place in the frame's rows, is what the highlight
// stores, while index finds the item. The kind and level are copied into the listener, so a later
// press does not depend on this frame's data.
fw::Div row_events(fw::Div e, std::size_t position, std::size_t index, bool submenu, EditorContext& cx) {
    const menus::SlashItem& item = menus::SLASH_ITEMS[index];
    return std::move(e)
        .on_mouse_move(cx.listener([position](Editor& ed, const fw::MouseMoveEvent&, fw::Window&, EditorContext& ecx) {
            slash::set_highlight(ed, position, ecx);
        }))
        .on_mouse_down(fw::MouseButton::Left,
                       cx.listener([kind = item.kind, level = item.level, submenu](
                                       Editor& ed, const fw::MouseDownEvent&, fw::Window&, EditorContext& ecx) {
                           // Runs for submenu rows too, so a press on one goes no further even
                           // though it chooses nothing.
                           ecx.app().stop_propagation();
                           // A submenu row is used through its submenu.
                           if (!submenu) slash::choose_item(ed, kind, level, ecx);
                       }));
}

// Passes false for submenu, so a press on a cell applies its item at once. The title is not drawn
// and shows in the tooltip instead.
fw::AnyElement grid_cell(std::size_t position, std::size_t index, bool highlighted, EditorContext& cx) {
    const menus::SlashItem& item = menus::SLASH_ITEMS[index];
    auto cell = fw::div()
                    .id(fw::ElementId("slash", static_cast<std::int64_t>(index)))
                    .size(24)
                    .flex_none()
                    .flex_row()
                    .items_center()
                    .justify_center()
                    .rounded(4)
                    .cursor_pointer()
                    .child(editor_ui::icon(item.icon, 18, ui::rgb_color(0x2B2F36)));
    cell = highlight_or_hover(std::move(cell), highlighted);
    cell = row_events(std::move(cell), position, index, false, cx);
    return fw::into_any(ui::Tooltip::attach(
        std::move(cell), menus::hint_tooltip_text(item.title, menus::slash_item_hint(item.kind, item.level)),
        ui::TooltipPlacement::Below));
}

// Lays the piece out six cells to a line. With 8 items the lines start at 0 and 6, and the second
// holds 2 cells plus spacers up to 6; without these, justify_between would push its two icons to
// opposite ends.
fw::AnyElement grid(const Frame& f, const SlashPiece& piece, EditorContext& cx) {
    auto column = fw::div().flex_none().mb(8).p_x(4).flex_col().gap(12);
    for (std::size_t start = 0; start < piece.count; start += 6) {
        std::vector<fw::AnyElement> cells;
        const std::size_t end = std::min(start + 6, piece.count);
        for (std::size_t k = start; k < end; ++k) {
            // The piece counts from its own start, so its first position is added to get a place
            // in f.rows.
            const std::size_t pos = piece.first + k;
            cells.push_back(grid_cell(pos, f.rows[pos], pos == f.highlighted, cx));
        }
        push_spacer_cells(cells, end - start, 6);
        column.child(fw::div().flex_row().justify_between().children(std::move(cells)));
    }
    return fw::into_any(std::move(column));
}

fw::AnyElement list_row(const Frame& f, std::size_t position, EditorContext& cx) {
    const std::size_t index = f.rows[position];
    const menus::SlashItem& item = menus::SLASH_ITEMS[index];
    // Whether a row has a submenu depends on the opening as well as on the item. The same answer
    // drives the chevron and the press handler, so a row with a chevron does not apply on a press.
    const bool submenu = menus::has_submenu(index, f.place == Place::Typed);
    auto row = fw::div()
                   .id(fw::ElementId("slash", static_cast<std::int64_t>(index)))
                   .flex_none()
                   .h(32)
                   .p_x(4)
                   .flex_row()
                   .items_center()
                   .rounded(4)
                   .cursor_pointer()
                   .child(fw::div().size(24).flex_none().flex_row().items_center().justify_center().child(
                       editor_ui::icon(item.icon, 18, ui::rgb_color(item.icon_color))))
                   .child(fw::div().ml(16).flex_1().flex_basis(0).text_size(14).line_height(22).truncate().child(
                       std::string(i18n::tr(item.title))));
    if (submenu) row.child(editor_ui::icon("chevron-right", 16, ui::rgb_color(0x646A73)));
    row = highlight_or_hover(std::move(row), position == f.highlighted);
    return fw::into_any(row_events(std::move(row), position, index, submenu, cx));
}

fw::AnyElement empty_row() {
    return fw::into_any(fw::div()
                            .flex_none()
                            .h(32)
                            .p_x(8)
                            .flex_row()
                            .items_center()
                            .text_size(14)
                            .text_color(ui::rgb_color(0x646A73))
                            .child(std::string(i18n::tr("未能找到相关结果"))));
}

// ---- submenus

fw::AnyElement size_picker(Editor& ed, SlashKind kind, std::uint8_t level, EditorContext& cx) {
    const menus::SizeVariant& v = menus::size_variant(kind);
    // The hovered size is {rows, columns} counted from 1, with {0, 0} for none.
    const auto hover = ed.insert_list()->size_hover;
    const bool marked = menus::size_marked(v, hover);
    auto title = fw::div()
                     .mt(12)
                     .mb(12)
                     .p_x(12)
                     .h(20)
                     .flex_row()
                     .justify_between()
                     .text_size(12)
                     .line_height(20)
                     .text_color(ui::rgb_color(0x646A73))
                     .child(std::string(i18n::tr(v.title)))
                     .child(fw::div()
                                .flex_none()
                                .w(36)
                                .ml(8)
                                .text_color(ui::rgb_color(0x1F2329))
                                .opacity(marked ? 1.0f : 0.0f)
                                .child(menus::size_count_text(kind, hover)));
    // The press handler sits on the grid and not on the cells, so a press in the gap between two
    // cells uses the size last hovered. The hover is cleared when the pointer leaves the whole
    // grid, not when it crosses a gap.
    auto grid = fw::div()
                    .id("size-grid")
                    .m_x(12)
                    .mb(12)
                    .border(1)
                    .border_color(ui::rgb_color(0xDEE0E3))
                    .rounded(2)
                    .overflow_hidden()
                    .cursor_pointer()
                    .flex_col()
                    .on_hover(cx.listener([](Editor& e, const bool& inside, fw::Window&, EditorContext& ecx) {
                        if (!inside) slash::leave_size_grid(e, ecx);
                    }))
                    .on_mouse_down(fw::MouseButton::Left,
                                   cx.listener([minimum = v.minimum, kind, level](Editor& e, const fw::MouseDownEvent&,
                                                                                  fw::Window&, EditorContext& ecx) {
                                       ecx.app().stop_propagation();
                                       slash::choose_size(e, minimum, kind, level, ecx);
                                   }));
    for (std::uint32_t r = 0; r < v.rows; ++r) {
        // Cells are 6 apart and 12 from the grid's border. The outer margins sit on the first and
        // last lines and cells, so the border area still belongs to the grid and takes presses.
        auto line = fw::div().flex_row().h(v.cell_height).mt(r == 0 ? 12 : 6);
        if (r + 1 == v.rows) line.mb(12);
        for (std::uint32_t c = 0; c < v.columns; ++c) {
            const menus::CellLook look = menus::size_cell_look(v, hover, r, c);
            const std::uint32_t fill = look == menus::CellLook::Fixed    ? 0xE0E9FF
                                       : look == menus::CellLook::Marked ? 0x94B4FF
                                                                         : 0xF2F3F5;
            // Marked and fixed cells get a border in their own fill colour, which hides it; plain
            // cells keep a visible edge.
            const std::uint32_t edge = look == menus::CellLook::Plain ? 0xEFF0F1 : fill;
            auto cell = fw::div()
                            .id(fw::ElementId("size-cell", static_cast<std::int64_t>(r * v.columns + c)))
                            .flex_1()
                            .flex_basis(0)
                            .h(v.cell_height)
                            .mr(c + 1 == v.columns ? 12 : 6)
                            .border(2)
                            .bg(ui::rgb_color(fill))
                            .border_color(ui::rgb_color(edge));
            if (c == 0) cell.ml(12);
            if (look == menus::CellLook::Fixed) cell.cursor(fw::CursorStyle::OperationNotAllowed);
            cell.on_mouse_move(
                cx.listener([r, c](Editor& e, const fw::MouseMoveEvent&, fw::Window&, EditorContext& ecx) {
                    // Turns loop counters from 0 into sizes from 1: the cell at r 1, c 2 reports 2
                    // rows and 3 columns.
                    slash::hover_size_cell(e, r + 1, c + 1, ecx);
                }));
            line.child(std::move(cell));
        }
        grid.child(std::move(line));
    }
    const bool dark = theme::dark_appearance();
    auto panel = fw::div()
                     .id("size-picker")
                     .w(v.width)
                     .bg(dark ? ui::fw_color(theme::hex_hsla(0x2C2C2E, 1)) : fw::white())
                     .border(1)
                     .border_color(ui::rgb_color(0xDEE0E3))
                     .rounded(6)
                     .shadow({{editor_ui::shadow_ink(dark ? 0.3f : 0.1f, false), {0, 6}, 24, 0}})
                     .font_family(".SystemUIFont")
                     .flex_col()
                     .child(std::move(title))
                     .child(std::move(grid));
    return fw::into_any(editor_ui::swallow_presses(std::move(panel)));
}

fw::AnyElement button_type_menu(EditorContext& cx) {
    auto panel = editor_ui::popover_panel()
                     .id("btn-type-menu")
                     .w(200)
                     .p(8)
                     .flex_col()
                     .child(fw::div()
                                .h(32)
                                .p_x(8)
                                .flex_row()
                                .items_center()
                                .text_size(12)
                                .text_color(ui::fw_color(theme::token_text_caption()))
                                .child(std::string(i18n::tr("选择按钮类型"))));
    // These rows use a plain hover style and have no stored highlight, so moving over them leaves
    // the menu's highlighted row, and with it this submenu, as it is.
    for (std::size_t i = 0; i < menus::BUTTON_TYPE_ROWS.size(); ++i) {
        const menus::ButtonTypeRow& row = menus::BUTTON_TYPE_ROWS[i];
        auto line = fw::div()
                        .id(fw::ElementId("btn-type", static_cast<std::int64_t>(i)))
                        .h(32)
                        .p_x(8)
                        .flex_row()
                        .items_center()
                        .gap(12)
                        .rounded(4)
                        .cursor_pointer()
                        .child(editor_ui::icon(row.icon, 16, ui::fw_color(theme::token_text_code())))
                        .child(fw::div().text_size(13).line_height(20).child(std::string(i18n::tr(row.label))))
                        .on_mouse_down(fw::MouseButton::Left,
                                       cx.listener([action = row.action](Editor& e, const fw::MouseDownEvent&,
                                                                         fw::Window&, EditorContext& ecx) {
                                           ecx.app().stop_propagation();
                                           slash::choose_button_type(e, action, ecx);
                                       }));
        panel.child(style::hover_bg_theme(std::move(line)));
    }
    return fw::into_any(editor_ui::swallow_presses(std::move(panel)));
}

}  // namespace

// Pushes nothing when no menu is open or its anchor can't be found. The typed menu is tested
// first, in the same order as in set_highlight, so drawing and pointer events refer to the same
// menu.
void render_slash_menu(Editor& ed, float viewport_height, std::vector<fw::AnyElement>& out, EditorContext& cx) {
    Frame f;
    if (ed.slash_menu.open) f.place = Place::Typed;
    else if (ed.overlay.is<popover::InsertMenu>()) f.place = Place::Insert;
    else if (ed.overlay.in_insert_submenu()) f.place = Place::Below;
    else return;
    const auto list_scroll = ed.insert_list()->scroll.handle;

    // The anchor: x, and the two edges the menu may open from.
    float x = 0;
    // The menu hangs down from below or, when it opens upward, stands on above. For typed text
    // these are the bottom and top of the trigger's bounds, so the menu doesn't cover its line.
    float below = 0;
    float above = 0;
    // Set for the Below opening alone, and takes the place of both edges there.
    std::optional<float> fixed_top;
    if (f.place == Place::Typed) {
        const ResolvedAnchor a =
            record_anchor(ed, {AnchorKind::TextPosition, 0, ed.slash_menu.block, ed.slash_menu.trigger});
        if (!a.found) return;
        x = a.bounds.left();
        below = a.bounds.bottom();
        above = a.bounds.top();
    } else {
        const bool plus = f.place == Place::Insert;
        const auto handle = block_handle_bounds(ed, ed.overlay.block(), plus);
        if (!handle) return;
        if (plus) {
            x = handle->right() + 4;
            // Both edges are the handle's top, since the menu stands to the right of the handle
            // and has no line to keep clear of.
            below = above = handle->top();
        } else {
            x = handle->left() + menus::SLASH_MENU_WIDTH;
            const BlockKind* kind = ed.core.block_kind(ed.overlay.block());
            // The offset depends on the block's kind; a block that can't be found passes no tag.
            const auto tag = kind ? std::optional(kind->tag()) : std::nullopt;
            fixed_top = handle->bottom() + menus::insert_below_offset(tag) - 8;
        }
    }

    f.rows = ed.slash_menu_items();
    // Reads the same three slots that set_highlight writes. A new opening needs a branch in both
    // places.
    f.highlighted = f.place == Place::Typed    ? ed.slash_menu.highlighted
                    : f.place == Place::Insert ? ed.overlay.as<popover::InsertMenu>()->row
                                               : ed.overlay.as<popover::BlockMenu>()->submenu_row;
    const bool typed = f.place == Place::Typed;
    // A query turns the grids into plain rows. The other two openings have no typed query, so they
    // stay in grid mode.
    const bool grid_mode = !typed || ed.slash_query().empty();
    const menus::SlashLayout layout = menus::slash_layout(f.rows, grid_mode, f.highlighted, typed);

    auto list = fw::div()
                    .id("slash-list")
                    .w(230)
                    .max_h(menus::SLASH_LIST_MAX_HEIGHT)
                    .overflow_y_scroll()
                    .track_scroll(list_scroll)
                    .p(8)
                    .flex_col();
    for (const SlashPiece& piece : layout.pieces) {
        switch (piece.kind) {
        // For a header, piece.first is a group number; for a grid or a row it is a position in
        // f.rows.
        case SlashPiece::Header: list.child(group_header(static_cast<std::uint8_t>(piece.first))); break;
        case SlashPiece::Grid: list.child(grid(f, piece, cx)); break;
        case SlashPiece::Row: list.child(list_row(f, piece.first, cx)); break;
        case SlashPiece::Empty: list.child(empty_row()); break;
        }
    }
    // The thumb and the submenu are placed from this offset while drawing, so they would lag
    // behind the list if scrolling did not ask for a new frame. The wheel listener below does just
    // that.
    const float scroll = list_scroll->offset().y;
    auto panel = editor_ui::popover_panel()
                     .id("slash-menu")
                     .w(menus::SLASH_MENU_WIDTH)
                     .relative()
                     .child(std::move(list))
                     .on_scroll_wheel(cx.listener(
                         [](Editor&, const fw::ScrollWheelEvent&, fw::Window&, EditorContext& ecx) { ecx.notify(); }));
    if (layout.scrolls()) {
        const menus::Thumb t = menus::slash_thumb(layout.visible_height, layout.content_height, scroll);
        panel.child(fw::div().absolute().right(3).top(t.top).w(8).h(t.height).rounded_full().bg(ink(0.3f)));
    }

    // Positions up to here are in the window's terms, and to_layer shifts each one by this origin
    // just before it is pushed.
    const fw::Point origin = *ed.layer_origin;
    const float v = layout.visible_height;
    float menu_top = 0;
    if (fixed_top) {
        menu_top = menus::insert_below_top(*fixed_top, v, viewport_height);
        const fw::Point at = to_layer({x, menu_top}, origin);
        out.push_back(anchored_popover(at.x, at.y, fw::Corner::TopLeft,
                                       fw::into_any(editor_ui::swallow_presses(std::move(panel)))));
    } else if (menus::opens_upward(viewport_height, below)) {
        // The panel is pinned by its bottom left corner, so this top is worked out for the
        // submenu's sake. With above at 600 and a visible height of 300 it is 298.
        menu_top = above - (v + 2);
        const fw::Point at = to_layer({x, above}, origin);
        out.push_back(anchored_popover(at.x, at.y, fw::Corner::BottomLeft,
                                       fw::into_any(editor_ui::swallow_presses(std::move(panel)))));
    } else {
        menu_top = below;
        const fw::Point at = to_layer({x, below}, origin);
        out.push_back(anchored_popover(at.x, at.y, fw::Corner::TopLeft,
                                       fw::into_any(editor_ui::swallow_presses(std::move(panel)))));
    }

    // Without a submenu row the work ends here. The lookup that follows relies on slash_layout
    // giving a top only when the highlight is a valid position in f.rows.
    if (!layout.submenu_row_top) return;
    const menus::SlashItem& item = menus::SLASH_ITEMS[f.rows[f.highlighted]];
    const bool button = item.kind == SlashKind::Button;
    const float height = button ? menus::BUTTON_TYPE_MENU_HEIGHT : menus::size_variant(item.kind).height;
    // Combines the menu's top, the row's place in the list and the scroll offset, so the submenu
    // follows its row; its own height and the viewport's go in as well to fit it on screen.
    const float top = menus::submenu_top(menu_top, *layout.submenu_row_top, scroll, height, viewport_height);
    const fw::Point at = to_layer({x + menus::SLASH_SUBMENU_OFFSET, top}, origin);
    out.push_back(anchored_popover(at.x, at.y, fw::Corner::TopLeft,
                                   button ? button_type_menu(cx) : size_picker(ed, item.kind, item.level, cx)));
}

}  // namespace velto::overlays

namespace velto::overlays::steps {

void slash_menus(Editor& ed, float viewport_height, fw::Window&, EditorContext& cx, Out& out) {
    render_slash_menu(ed, viewport_height, out, cx);
}

}  // namespace velto::overlays::steps

namespace velto::slash {

// Expects a position in the shown rows, not an item index. Mouse moves arrive often, so an
// unchanged row returns early and asks for no new frame.
void set_highlight(Editor& ed, std::uint64_t row, EditorContext& cx) {
    std::uint64_t* slot = nullptr;
    if (ed.slash_menu.open) slot = &ed.slash_menu.highlighted;
    else if (auto* insert = ed.overlay.as<overlays::popover::InsertMenu>()) slot = &insert->row;
    else if (ed.overlay.in_insert_submenu()) slot = &ed.overlay.as<overlays::popover::BlockMenu>()->submenu_row;
    if (!slot || *slot == row) return;
    *slot = row;
    // A size hovered in one row's picker must not show up as marked in the next one's.
    ed.insert_list()->size_hover = {0, 0};
    cx.notify();
}

void choose_item(Editor& ed, menus::SlashKind kind, std::uint8_t level, EditorContext& cx) {
    ed.apply_slash_item(kind, level, std::nullopt, model::ButtonAction::OpenLink, cx);
}

// Does nothing once the menu has gone, or while the pointer stays within one cell, which spares a
// redraw for each small move.
void hover_size_cell(Editor& ed, std::uint32_t rows, std::uint32_t columns, EditorContext& cx) {
    auto* list = ed.insert_list();
    if (!list || list->size_hover == std::pair{rows, columns}) return;
    list->size_hover = {rows, columns};
    cx.notify();
}

// Stores {0, 0}, the value for no size, through the same check for a change.
void leave_size_grid(Editor& ed, EditorContext& cx) { hover_size_cell(ed, 0, 0, cx); }

// Refuses a size when both numbers are at or under the minimum. With a minimum of 1, {1, 1} is
// refused while {1, 3} passes; with 0, {1, 1} passes and the cleared {0, 0} is refused.
void choose_size(Editor& ed, std::uint32_t minimum, menus::SlashKind kind, std::uint8_t level, EditorContext& cx) {
    const auto* list = ed.insert_list();
    if (!list) return;
    // Copied out first, because applying the item closes the popover that the list state may
    // belong to.
    const auto size = list->size_hover;
    if (size.first <= minimum && size.second <= minimum) return;
    ed.apply_slash_item(kind, level, size, model::ButtonAction::OpenLink, cx);
}

// The level is 0 because the Button case does not read it; the action alone tells one button type
// from another.
void choose_button_type(Editor& ed, model::ButtonAction action, EditorContext& cx) {
    ed.apply_slash_item(menus::SlashKind::Button, 0, std::nullopt, action, cx);
}

}  // namespace velto::slash
