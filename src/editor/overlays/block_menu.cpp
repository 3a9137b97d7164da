// The context menu of one block, opened from its gutter grip: turn-into
// cells, the indent (and alignment) and colour submenus, cut, copy, delete,
// the table's header switches and the insert-below submenu's row.

#include "src/editor/overlays/block_menu.hpp"

#include "core/i18n/i18n.hpp"
#include "core/i18n/text.hpp"
#include "core/theme/theme.hpp"
#include "src/editor/overlays/overlays.hpp"
#include "src/editor/overlays/steps.hpp"
#include "src/shortcuts/shortcuts.hpp"

namespace velto::overlays {

namespace {

namespace bm = editor::block_menu;
using model::BlockTag;

// More than a colour: menu_item_row compares the text colour with this value to decide that a row
// is inactive, so an active row must not use it for its text.
constexpr std::uint32_t DISABLED = 0xBBBFC4;
constexpr std::uint32_t CURRENT = 0x1456F0;
// These numbers are stored in the open menu's submenu field next to INSERT_SUBMENU, so the three
// must stay distinct.
constexpr std::uint64_t INDENT_SUBMENU = 0;
constexpr std::uint64_t COLOR_SUBMENU = 1;

// The label is source text that menu_item_row passes through translation. The action and default
// hint go together to the shortcut lookup for the tooltip.
struct AlignRow {
    std::string_view label;
    std::string_view id;
    std::string_view icon;
    std::string_view action;
    std::string_view default_hint;
    model::Alignment align;
};
// The order here is the order of the rows on screen.
constexpr std::array<AlignRow, 3> ALIGN_ROWS = {{
    {"左对齐", "al-l", "align-left", "editor::AlignLeft", "⌘ + Shift + L", model::Alignment::Left},
    {"居中对齐", "al-c", "align-center", "editor::AlignCenter", "⌘ + Shift + E", model::Alignment::Center},
    {"右对齐", "al-r", "align-right", "editor::AlignRight", "⌘ + Shift + R", model::Alignment::Right},
}};

// A row that runs a command on press; the press never reaches the page.
fw::Div command_row(fw::Div row, BlockId block, BlockMenuCommand command, EditorContext& cx) {
    // The command is moved into the listener and handed on from there without being moved out, so
    // the same row can run it again on a later press. The block travels as an id and is looked up
    // anew by the command.
    return std::move(row).on_mouse_down(
        fw::MouseButton::Left, cx.listener([block, command = std::move(command)](Editor& ed, const fw::MouseDownEvent&,
                                                                                 fw::Window&, EditorContext& ecx) {
            ecx.app().stop_propagation();
            ed.block_menu_command(block, command, ecx);
        }));
}

// Moving over a row of the main menu opens its submenu, or closes the open one.
template <class E>
E opens_submenu(E&& e, std::optional<std::uint64_t> submenu, EditorContext& cx) {
    // Callers pass temporaries or moved elements, so E is a plain type and the element comes back
    // by value; a named element passed without a move would make E a reference.
    return std::move(e).on_mouse_move(
        cx.listener([submenu](Editor& ed, const fw::MouseMoveEvent&, fw::Window&, EditorContext& ecx) {
            set_block_submenu(ed, submenu, ecx);
        }));
}

fw::AnyElement turn_section(const model::Block& block, const BlockMenuVariant& v, EditorContext& cx) {
    // The mode filters the shared table, so i below is the position among the rows shown, not in
    // the table. It serves as the cell's id, which therefore can differ for the same row between
    // modes.
    const auto rows = menus::turn_into_rows_for(menus::TURN_INTO_ROWS, v.mode);
    auto section = fw::div().flex_row().flex_wrap().p(4).gap_x(12.5f).gap_y(12);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const menus::TurnIntoRow& row = *rows[i];
        const bool current = turn_into_current(row, block);
        auto cell = style::hover_bg_tint_08(
            icon_cell(fw::ElementId("turn", static_cast<std::int64_t>(i)), row.icon, current ? CURRENT : 0x2B2F36));
        if (current) cell.bg(ui::rgb_color(0xE0E9FF));
        // The target kind is built now, while drawing, and stored in the command; the press does
        // not go back to the row.
        cell = command_row(std::move(cell), block.id, bm::TurnInto{row.build()}, cx);
        section.child(ui::Tooltip::attach(std::move(cell),
                                          menus::hint_tooltip_text(row.menu_label, menus::turn_into_hint(row.label)),
                                          ui::TooltipPlacement::Above));
    }
    return fw::into_any(std::move(section));
}

// Draws the state only. The switch has no handler of its own; the menu row that holds it takes the
// press.
fw::AnyElement header_switch(bool on) {
    const fw::Hsla knob =
        theme::dark_appearance() ? ui::fw_color(theme::Hsla{0.667f, 0.022f, 0.176f, 1}) : ui::rgb_color(0xFFFFFF);
    // With 2 of padding on each side, the 28 by 16 track leaves 24 by 12 inside. The 12 wide knob
    // fills that height and has 12 left to travel, which aligning it to the end uses up when the
    // switch is on.
    auto track = fw::div()
                     .w(28)
                     .h(16)
                     .flex_none()
                     .p(2)
                     .rounded_full()
                     .flex_row()
                     .bg(ui::rgb_color(on ? 0x336DF4 : 0xBBBFC4))
                     .child(fw::div().size(12).rounded_full().bg(knob));
    if (on) track.justify_end();
    return fw::into_any(std::move(track));
}

// The panel is placed absolutely, so top is measured from the container around the main menu, not
// from the window.
fw::AnyElement indent_submenu(const Editor& ed, const model::Block& block, const BlockMenuVariant& v, float top,
                              EditorContext& cx) {
    auto panel = editor_ui::popover_panel()
                     .id("bm-indent-sub")
                     .absolute()
                     .left(BLOCK_SUBMENU_LEFT)
                     .top(top)
                     .w(BLOCK_MENU_WIDTH)
                     .p(8)
                     .flex_col();
    // The colour flag also decides on alignment: a block without a colour row gets the two indent
    // rows alone, with no separator above them.
    if (v.color_row) {
        for (const AlignRow& a : ALIGN_ROWS) {
            const std::uint32_t colour = block.align == a.align ? CURRENT : 0x1F2329;
            auto row = menu_item_row(std::string(a.id), a.icon, a.label, std::nullopt, false, colour,
                                     block.align == a.align ? CURRENT : 0x2B2F36);
            row = command_row(std::move(row), block.id, bm::Align{a.align}, cx);
            panel.child(ui::Tooltip::attach(
                std::move(row),
                ui::tooltip_text(a.label, shortcuts::shortcut_hint(a.action, a.default_hint), std::nullopt),
                ui::TooltipPlacement::Beside));
        }
        panel.child(menu_separator());
    }
    // Builds one of three forms: a grey row without a command, a plain active row, or an active
    // row with a tooltip when there is a hint.
    const auto indent_row = [&](std::string_view id, std::string_view icon, std::string_view label, bool enabled,
                                BlockMenuCommand command, std::optional<std::string_view> hint) -> fw::AnyElement {
        if (!enabled) {
            // Greyed: the press stops here and does nothing.
            return fw::into_any(editor_ui::swallow_presses(
                menu_item_row(std::string(id), icon, label, std::nullopt, false, DISABLED, DISABLED)));
        }
        auto row = command_row(menu_item_row(std::string(id), icon, label, std::nullopt, false), block.id,
                               std::move(command), cx);
        if (!hint) return fw::into_any(std::move(row));
        return fw::into_any(ui::Tooltip::attach(std::move(row), ui::tooltip_text(label, hint, std::nullopt),
                                                ui::TooltipPlacement::Beside));
    };
    // Whether the block can move in or out is asked each time the panel is drawn, so the grey
    // state follows the document from frame to frame.
    panel.child(
        indent_row("in-inc", "indent-increase", "增加缩进", ed.core.can_indent(block.id), bm::Indent{}, std::nullopt));
    panel.child(indent_row("in-dec", "indent-decrease", "减少缩进", ed.core.can_outdent(block.id), bm::Outdent{},
                           "Shift + Tab"));
    // Covers the gaps too: a press on the padding or the separator hits no row, yet must not reach
    // the page below.
    return fw::into_any(editor_ui::swallow_presses(std::move(panel)));
}

}  // namespace

// The label is translated here, so callers pass the source text; a trailing text is shown as it is
// given.
fw::Div menu_item_row(fw::ElementId id, std::string_view icon, std::string_view label,
                      std::optional<std::string_view> trailing, bool highlighted, std::uint32_t text_rgb,
                      std::uint32_t icon_rgb) {
    auto row = fw::div()
                   .id(std::move(id))
                   .flex_none()
                   .h(MENU_ROW_HEIGHT)
                   .p_x(8)
                   .rounded(4)
                   .flex_row()
                   .items_center()
                   .child(editor_ui::icon(icon, 18, ui::rgb_color(icon_rgb)))
                   .child(fw::div()
                              .ml(19)
                              .flex_1()
                              .whitespace_nowrap()
                              .text_size(14)
                              .line_height(22)
                              .text_color(ui::rgb_color(text_rgb))
                              .child(std::string(i18n::tr(label))));
    if (trailing) {
        // The character is a marker for a submenu and is drawn as an icon; any other trailing text
        // appears as small grey text.
        if (*trailing == "›") row.child(editor_ui::icon("chevron-right", 14, ui::rgb_color(0x646A73)));
        else row.child(fw::div().text_size(12).text_color(ui::rgb_color(0x646A73)).child(std::string(*trailing)));
    }
    if (highlighted) row.bg(editor_ui::shadow_ink(0.08f));
    // Leaves before the pointer cursor and hover tint are added. The test looks at the text colour
    // alone, so greying just the icon would leave the row looking active.
    if (text_rgb == DISABLED) return row;
    return style::hover_bg_tint_08(std::move(row).cursor_pointer());
}

// An 18 icon centred in a 24 square leaves 3 free on each side.
fw::Div icon_cell(fw::ElementId id, std::string_view icon, std::uint32_t icon_rgb) {
    return fw::div()
        .id(std::move(id))
        .size(24)
        .flex_none()
        .rounded(4)
        .flex_row()
        .items_center()
        .justify_center()
        .cursor_pointer()
        .child(editor_ui::icon(icon, 18, ui::rgb_color(icon_rgb)));
}

// The height adds up as 4 of padding, a line of 1 and 4 of padding, 9 in all.
fw::Div menu_separator() { return fw::div().flex_none().h(9).p_y(4).child(fw::div().h(1).bg(ui::rgb_color(0xDEE0E3))); }

void set_block_submenu(Editor& ed, std::optional<std::uint64_t> submenu, EditorContext& cx) {
    auto* menu = ed.overlay.as<popover::BlockMenu>();
    // Mouse moves arrive in a stream while the pointer crosses a row. Leaving when nothing changes
    // keeps each of them from asking for a new frame.
    if (!menu || menu->submenu == submenu) return;
    menu->submenu = submenu;
    // The insert submenu starts afresh each time it is entered, without the row or list state of
    // its last opening.
    if (submenu == INSERT_SUBMENU) {
        menu->submenu_row = NO_ROW;
        menu->insert_list = {};
    }
    cx.notify();
}

// Gives none when the block is gone or its handle has no known place, as there is then nothing to
// hang the menu from.
std::optional<fw::AnyElement> render_block_menu(Editor& ed, BlockId block, std::optional<std::uint64_t> submenu,
                                                EditorContext& cx) {
    const model::Block* b = ed.core.block(block);
    if (!b) return std::nullopt;
    // False asks for the grip form, since the grip is what opens this menu; an empty paragraph
    // would otherwise be measured with the plus button.
    const auto handle = block_handle_bounds(ed, block, false);
    if (!handle) return std::nullopt;
    const BlockTag tag = b->tag();
    const BlockMenuVariant v = block_menu_variant(tag);
    // Rows without a submenu, and the separators, pass none, so moving onto them closes whichever
    // submenu is open.
    const auto main_row = [&](fw::Div row) { return opens_submenu(std::move(row), std::nullopt, cx); };
    const auto separator = [&] { return opens_submenu(menu_separator(), std::nullopt, cx); };

    auto menu = editor_ui::popover_panel().id("block-menu").w(BLOCK_MENU_WIDTH).p(BLOCK_MENU_PADDING).flex_col();
    if (!v.table && v.mode != menus::TurnIntoMode::None) {
        menu.child(turn_section(*b, v, cx));
        menu.child(separator());
    }
    // The row stays highlighted while its submenu is open, even after the pointer has left it for
    // the panel.
    menu.child(opens_submenu(menu_item_row("bm-indent", v.indent_icon, v.indent_label, "›", submenu == INDENT_SUBMENU),
                             INDENT_SUBMENU, cx));
    if (v.color_row)
        menu.child(opens_submenu(menu_item_row("bm-color", "palette", "颜色", "›", submenu == COLOR_SUBMENU),
                                 COLOR_SUBMENU, cx));
    menu.child(separator());
    menu.child(
        main_row(command_row(menu_item_row("bm-cut", "scissors", "剪切", std::nullopt, false), block, bm::Cut{}, cx)));
    menu.child(
        main_row(command_row(menu_item_row("bm-copy", "copy", "复制", std::nullopt, false), block, bm::Copy{}, cx)));
    menu.child(main_row(
        command_row(menu_item_row("bm-del", "trash-2", "删除", std::nullopt, false), block, bm::Delete{}, cx)));
    menu.child(separator());
    if (v.table) {
        // The variant and the block's kind are checked apart: if the kind holds no table, both
        // switches read as off.
        const auto* table = model::get_if<model::Table>(&b->kind);
        // Header rows are a count and the switch has two states, so one header row or three both
        // show as on.
        const bool header_row = table && table->header_rows > 0;
        const bool header_col = table && table->header_column;
        menu.child(main_row(command_row(
            menu_item_row("bm-hrow", "header-row", "标题行", std::nullopt, false).child(header_switch(header_row)),
            block, bm::ToggleHeaderRow{}, cx)));
        menu.child(main_row(command_row(
            menu_item_row("bm-hcol", "header-col", "标题列", std::nullopt, false).child(header_switch(header_col)),
            block, bm::ToggleHeaderColumn{}, cx)));
        menu.child(main_row(command_row(menu_item_row("bm-dist", "distribute-cols", "均分列宽", std::nullopt, false),
                                        block, bm::DistributeColumns{}, cx)));
        menu.child(separator());
    }
    // Moving over this row only stores the submenu's number; the panels added below are those for
    // indent and colour.
    menu.child(
        opens_submenu(menu_item_row("bm-add", "square-plus", "在下方添加", "›", submenu == overlays::INSERT_SUBMENU),
                      std::optional<std::uint64_t>(overlays::INSERT_SUBMENU), cx));

    // Relative, so that the submenus' left and top count from the menu's corner. Being absolute,
    // they do not change the container's size.
    auto container = fw::div().relative().child(std::move(menu));
    // The panel has 8 of padding, so it starts 8 higher to bring its first row level with the row
    // that opened it: a row top of 60 gives a panel top of 52, and the padding leads back to 60.
    if (submenu == INDENT_SUBMENU) container.child(indent_submenu(ed, *b, v, indent_row_top(tag) - 8, cx));
    // The number alone is not enough; the panel also needs a variant that has the colour row to
    // hang beside.
    if (submenu == COLOR_SUBMENU && v.color_row)
        container.child(fw::div()
                            .absolute()
                            .left(BLOCK_SUBMENU_LEFT)
                            .top(color_row_top(tag) - 8)
                            .child(render_color_panel(ed, ColorPanelMode::Block, block, cx)));
    // The handle's rectangle is in window coordinates while the popover is placed within the
    // layer, hence the conversion. A handle ending at y 200 puts the menu at 204 in the window.
    // The layer origin is dereferenced unchecked, so it must be set by now.
    const fw::Point at = to_layer({handle->left(), handle->bottom() + 4}, *ed.layer_origin);
    return anchored_popover(at.x, at.y, fw::Corner::TopLeft,
                            fw::into_any(editor_ui::swallow_presses(std::move(container))));
}

}  // namespace velto::overlays

namespace velto::overlays::steps {

// Run this step only while the overlay is a block menu, because the pointer is dereferenced
// without a test. When the menu cannot be placed nothing is added to the output, but the overlay
// itself stays open.
void block_menu(Editor& ed, fw::Window&, EditorContext& cx, Out& out) {
    const auto& open = *ed.overlay.as<popover::BlockMenu>();
    if (auto menu = render_block_menu(ed, open.block, open.submenu, cx)) out.push_back(std::move(*menu));
}

}  // namespace velto::overlays::steps
