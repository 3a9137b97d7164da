// The floating bar over a text selection, the buttons it shares with the
// table toolbar, and its more-menu.

#include "core/i18n/i18n.hpp"
#include "core/i18n/text.hpp"
#include "core/theme/theme.hpp"
#include "src/editor/link/elements.hpp"
#include "src/editor/overlays/overlays.hpp"
#include "src/editor/overlays/steps.hpp"
#include "src/editor/overlays/toolbar.hpp"
#include "src/shortcuts/shortcuts.hpp"

namespace velto::editor {

namespace {

// A block that cannot be found counts as left aligned, so callers need not check the id first.
model::Alignment alignment_of(const EditorCore& core, BlockId block) {
    const Block* b = core.block(block);
    return b ? b->align : model::Alignment::Left;
}

}  // namespace

// With a cell or block selection the first target block decides, even if later targets are aligned
// differently. An empty target list gives Left.
model::Alignment Editor::target_block_alignment() const {
    // A text selection's first target is its start block: no list of targets needed.
    if (!core.cell_selection && !core.block_selection) return alignment_of(core, core.ordered_selection().start_block);
    const auto targets = core.target_blocks();
    return targets.empty() ? model::Alignment::Left : alignment_of(core, targets.front());
}

}  // namespace velto::editor

namespace velto::overlays {

namespace {

constexpr std::uint32_t TOOLBAR_CURRENT = 0x1456F0;
// Distance from the bar's edge to a drop-down. The button row is 40 high, so the list stands 4
// clear of it.
constexpr float TOOLBAR_TOP_GAP = 44;
// The thirteen buttons and separators with their gaps and padding; with the border 425.
constexpr float TEXT_TOOLBAR_ROW_WIDTH = 423;

// One row of the alignment list, shared by both toolbars. Each toolbar has its own element id for
// the row, while `action` and `default_hint` are only used to build the shortcut text in the
// tooltip.
struct ToolbarAlignRow {
    std::string_view id;
    std::string_view table_id;
    std::string_view icon;
    std::string_view label;
    std::string_view action;
    std::string_view default_hint;
    model::Alignment align;
};
constexpr std::array<ToolbarAlignRow, 3> TOOLBAR_ALIGN_ROWS = {{
    {"ta-l", "tta-l", "align-left", "左对齐", "editor::AlignLeft", "⌘ + Shift + L", model::Alignment::Left},
    {"ta-c", "tta-c", "align-center", "居中对齐", "editor::AlignCenter", "⌘ + Shift + E", model::Alignment::Center},
    {"ta-r", "tta-r", "align-right", "右对齐", "editor::AlignRight", "⌘ + Shift + R", model::Alignment::Right},
}};

// One vertical alignment choice for table cells. An empty `value` stands for top: a cell without a
// stored alignment is shown as top aligned, and choosing top stores no value.
struct ValignRow {
    std::string_view id;
    std::string_view icon;
    std::string_view label;
    std::optional<std::string_view> value;
};
constexpr std::array<ValignRow, 3> VALIGN_ROWS = {{
    {"tta-t", "valign-top", "顶部对齐", std::nullopt},
    {"tta-m", "valign-middle", "垂直居中", "middle"},
    {"tta-b", "valign-bottom", "底部对齐", "bottom"},
}};

// Left and any value not named here share the left icon.
std::string_view align_icon(model::Alignment a) {
    switch (a) {
    case model::Alignment::Center: return "align-center";
    case model::Alignment::Right: return "align-right";
    default: return "align-left";
    }
}

// Stops a wheel event at the panel, so that turning the wheel over a long list does not also reach
// the handlers of what contains it.
fw::AnyElement swallow_scroll(fw::Div panel) {
    return fw::into_any(std::move(panel).on_scroll_wheel(
        [](const fw::ScrollWheelEvent&, fw::Window&, fw::App& app) { app.stop_propagation(); }));
}

}  // namespace

// ---- shared buttons and drop-downs

fw::Div toolbar_button(fw::ElementId id) {
    // The common shell of a toolbar button, 24 high and at least 24 wide. It is kept from
    // shrinking because both bars have a fixed row width that is the exact sum of their parts.
    // Callers add the width, the icon and the press handler.
    return style::hover_bg_tint_10(fw::div()
                                       .id(std::move(id))
                                       .h(24)
                                       .min_w(24)
                                       .flex_none()
                                       .flex_row()
                                       .items_center()
                                       .justify_center()
                                       .cursor_pointer()
                                       .rounded(4));
}

fw::Div toolbar_separator() { return fw::div().w(1).h(20).flex_none().bg(ui::rgb_color(0xDEE0E3)); }

// Tells for each mark whether the selection has it, in the order of `MARK_BUTTONS`. Callers index
// the result and that table with the same number, so the two must stay in step.
std::array<bool, 5> mark_states(const Editor& ed) {
    // Built once, on the first call, and reused in later frames. The predicates do not depend on
    // the editor: each holds a copy of a pointer to one bool member of the text style and reads
    // that member from the style it is given.
    static const std::array<std::function<bool(const model::TextStyle&)>, 5> preds = [] {
        std::array<std::function<bool(const model::TextStyle&)>, 5> out;
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = [flag = MARK_BUTTONS[i].flag](const model::TextStyle& s) { return s.*flag; };
        return out;
    }();
    const std::vector<bool> on = ed.selection_has_styles(preds);
    std::array<bool, 5> out{};
    // Relies on `selection_has_styles` returning at least one entry per predicate, in the same
    // order.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = on[i];
    return out;
}

// Builds a bold-style toggle: an active mark gets a blue icon on a light blue ground. Both
// toolbars use it and pass different ids, so the same mark keeps a separate element identity in
// each bar.
fw::AnyElement mark_button(std::string_view id, const MarkButton& mark, bool active, EditorContext& cx) {
    auto button = toolbar_button(std::string(id))
                      .w(24)
                      .child(editor_ui::icon(mark.icon, 18, ui::rgb_color(active ? TOOLBAR_CURRENT : 0x2B2F36)));
    if (active) button.bg(ui::rgb_color(0xE0E9FF));
    // The handler keeps a copy of the mark's index instead of a reference to `mark`. It closes an
    // open drop-down first, then toggles the mark on whatever is selected at the time of the
    // press.
    button.on_mouse_down(fw::MouseButton::Left, on_press(
                                                    [index = mark.mark](Editor& e, EditorContext& ecx) {
                                                        e.close_popover();
                                                        e.toggle_mark(index, ecx);
                                                    },
                                                    cx));
    return fw::into_any(ui::Tooltip::attach(
        std::move(button),
        ui::tooltip_text(mark.label, shortcuts::shortcut_hint(mark.action, mark.default_hint), mark.markdown),
        ui::TooltipPlacement::Above));
}

// Points up only while the open popover equals `value`, so at most the caret of the open drop-down
// is turned.
fw::AnyElement dropdown_caret(const Editor& ed, const Popover& value) {
    return fw::into_any(editor_ui::icon(ed.overlay == value ? "caret-up" : "caret-down", 12, ui::rgb_color(0x8F959E)));
}

namespace {

// A 44 wide button with an icon and the caret that opens the drop-down `P`.
template <class P>
fw::AnyElement dropdown_button(const Editor& ed, std::string_view id, std::string_view icon, EditorContext& cx) {
    // A default-built `P` serves both as the value compared with the open popover and as the value
    // the press stores. The two must be equal for the button to show as open, so `P` has to be a
    // popover type that carries no per-opening data.
    const Popover value = P{};
    auto button = toolbar_button(std::string(id))
                      .w(44)
                      .gap(6)
                      .child(editor_ui::icon(icon, 18, ui::rgb_color(0x2B2F36)))
                      .child(dropdown_caret(ed, value));
    if (ed.overlay == value) button = open_button_style(std::move(button));
    // Set, not toggled: pressing an open button keeps its list open.
    button.on_mouse_down(fw::MouseButton::Left, on_press(
                                                    [](Editor& e, EditorContext& ecx) {
                                                        e.overlay = P{};
                                                        ecx.notify();
                                                    },
                                                    cx));
    return fw::into_any(std::move(button));
}

}  // namespace

// A button in two halves under one rounded outline: the letter applies the last used colours at
// once, the caret opens the colour panel. The halves take `name` with 0 and 1 as ids, which keeps
// their hover states apart and distinct from the outer element.
fw::AnyElement color_split_button(const Editor& ed, std::string_view name, bool panel_open, EditorContext& cx) {
    std::optional<fw::Hsla> swatch;
    // The fill stays empty when no background was used yet or when the theme does not know its
    // name; the letter is then drawn without a ground.
    if (ed.last_background)
        if (auto c = theme::accent_color(*ed.last_background)) swatch = ui::fw_color(*c);
    // Starts from the default text colour, which stays in place when no text colour was used yet
    // or its name has no entry in the model's table.
    theme::Hsla letter = theme::rgb_color(0x1F2329);
    if (ed.last_text_color)
        if (auto m = model::text_colour(*ed.last_text_color)) letter = theme::from_model_color(*m);
    if (ed.last_background) letter = theme::adapt_background(letter);

    auto glyph = fw::div()
                     .size(20)
                     .rounded(2)
                     .flex_row()
                     .items_center()
                     .justify_center()
                     .text_size(16)
                     .text_color(ui::fw_color(letter))
                     .child(std::string("A"));
    if (swatch) glyph.bg(*swatch);
    auto letter_half = style::hover_bg_1f2329_05(fw::div()
                                                     .id(fw::ElementId(std::string(name), 0))
                                                     .size(24)
                                                     .flex_none()
                                                     .flex_row()
                                                     .items_center()
                                                     .justify_center()
                                                     .child(std::move(glyph)));
    letter_half.on_mouse_down(fw::MouseButton::Left, on_press(
                                                         [](Editor& e, EditorContext& ecx) {
                                                             // Closing comes first, so an open colour panel goes
                                                             // away when the last colours are applied directly.
                                                             e.close_popover();
                                                             e.apply_last_colors(ecx);
                                                         },
                                                         cx));
    auto caret_half = style::hover_bg_1f2329_05(
        fw::div()
            .id(fw::ElementId(std::string(name), 1))
            .w(20)
            .h(24)
            .flex_none()
            .flex_row()
            .items_center()
            .justify_center()
            .child(editor_ui::icon(panel_open ? "caret-up" : "caret-down", 12, ui::rgb_color(0x8F959E))));
    // Keeps the caret half tinted while the panel is open, not only under the pointer. The alpha
    // 0x0D of 255 is about 5 percent, and the colour is passed through the theme before use.
    if (panel_open)
        caret_half.bg(ui::fw_color(theme::adapt_color(theme::hex_hsla(0x1F2329, static_cast<float>(0x0D) / 255.0f))));
    caret_half.on_mouse_down(fw::MouseButton::Left, on_press(
                                                        [](Editor& e, EditorContext& ecx) {
                                                            // Sets the popover whatever was open before, so
                                                            // pressing the caret again keeps the panel open, as
                                                            // with the other drop-downs of the bars.
                                                            e.overlay = popover::ColorPanel{};
                                                            ecx.notify();
                                                        },
                                                        cx));
    return fw::into_any(style::hover_bg_1f2329_05(fw::div()
                                                      .id(std::string(name))
                                                      .h(24)
                                                      .flex_none()
                                                      .flex_row()
                                                      .rounded(4)
                                                      .overflow_hidden()
                                                      .cursor_pointer()
                                                      .child(std::move(letter_half))
                                                      .child(std::move(caret_half))));
}

// The absolute holder of a drop-down, placed against the bar, which is the positioned parent.
// `left` is the x of the button that opens it. Only the turn-into list can open upward: it is then
// pinned by its bottom edge and grows up as rows are added. For other popovers `upward` is
// ignored.
fw::Div dropdown_container(std::string_view id, bool upward, const Popover& value, float left) {
    auto holder = fw::div().id(std::string(id)).absolute().left(left);
    if (upward && value.is<popover::TurnInto>()) return std::move(holder).bottom(TOOLBAR_TOP_GAP);
    return std::move(holder).top(TOOLBAR_TOP_GAP);
}

fw::Div menu_divider() { return fw::div().h(1).m_y(4).flex_none().bg(ui::rgb_color(0xDEE0E3)); }

// Translates `label` itself, so callers pass the untranslated text. The label takes up the free
// width, which is what pushes a check added afterwards to the right end of the row.
fw::Div turn_menu_row(fw::ElementId id, std::string_view icon, std::string_view label) {
    return style::hover_bg_tint_08(
        fw::div()
            .id(std::move(id))
            .h(32)
            .flex_none()
            .p_x(8)
            .flex_row()
            .items_center()
            .rounded(4)
            .text_size(14)
            .line_height(22)
            .text_color(ui::rgb_color(0x1F2329))
            .cursor_pointer()
            .child(editor_ui::icon(icon, 18, ui::rgb_color(0x2B2F36)))
            .child(fw::div().flex_1().ml(19).whitespace_nowrap().child(std::string(i18n::tr(label)))));
}

// Must come after the label is in place, as the check is simply the next child in the row.
fw::Div append_check(fw::Div row) {
    return std::move(row).child(editor_ui::icon("check", 14, ui::rgb_color(TOOLBAR_CURRENT)));
}

// Turns a text position into a caret box using the recorded anchor: the x of its left edge, its
// top and its height. Gives nothing when the position has no anchor this frame, which the text
// toolbar takes as a reason not to show.
std::optional<CaretBox> caret_bounds(Editor& ed, BlockId block, std::size_t offset) {
    const ResolvedAnchor a = record_anchor(ed, {AnchorKind::TextPosition, 0, block, offset});
    if (!a.found) return std::nullopt;
    return CaretBox{a.bounds.left(), a.bounds.top(), a.bounds.size.height};
}

// ---- drop-downs

namespace {

// The turn-into list of a toolbar: the text toolbar's twelve rows, or the
// table toolbar's eleven without the callout.
fw::AnyElement turn_dropdown(const model::BlockKind& reference, bool table, DropDirection dir, EditorContext& cx) {
    // The list is as tall as the space on the chosen side allows, up to a fixed maximum, and
    // scrolls beyond that. The width and the ids differ from the block menu's own section, and
    // each toolbar has its own id so their scroll positions are not shared.
    auto panel = editor_ui::popover_panel()
                     .id(table ? "ttb-turn-menu" : "tb-turn-menu")
                     .w(200)
                     .p(8)
                     .max_h(std::min(dir.available, TURN_MENU_MAX_HEIGHT))
                     .overflow_y_scroll()
                     .flex_col();
    for (std::size_t i = 0; i < menus::TURN_INTO_ROWS.size(); ++i) {
        const menus::TurnIntoRow& row = menus::TURN_INTO_ROWS[i];
        model::BlockKind kind = row.build();
        // The skipped row still uses up its index, so the ids of the remaining rows match their
        // positions in `TURN_INTO_ROWS` in both toolbars.
        if (table && kind.tag() == model::BlockTag::Callout) continue;
        auto line =
            turn_menu_row(fw::ElementId(table ? "ttt" : "tt", static_cast<std::int64_t>(i)), row.icon, row.label);
        // Has to run before the handler below is made, because that moves `kind` away.
        if (turn_row_current(kind, reference)) line = append_check(std::move(line));
        line.on_mouse_down(fw::MouseButton::Left, on_press(
                                                      [kind = std::move(kind)](Editor& e, EditorContext& ecx) {
                                                          e.close_popover();
                                                          e.turn_into(kind, false, ecx);
                                                      },
                                                      cx));
        panel.child(std::move(line));
    }
    return swallow_scroll(std::move(panel));
}

// Builds the alignment list of both toolbars. The text version marks the current row by colour
// alone; the table version is wider, adds a check to it and appends the vertical choices for
// cells.
fw::AnyElement align_dropdown(const Editor& ed, bool table, EditorContext& cx) {
    const model::Alignment current = ed.target_block_alignment();
    auto panel =
        editor_ui::popover_panel().id(table ? "ttb-align-menu" : "tb-align-menu").w(table ? 232 : 180).p(8).flex_col();
    for (const ToolbarAlignRow& a : TOOLBAR_ALIGN_ROWS) {
        const bool on = a.align == current;
        auto row = menu_item_row(std::string(table ? a.table_id : a.id), a.icon, a.label, std::nullopt, false,
                                 on ? TOOLBAR_CURRENT : 0x1F2329, on ? TOOLBAR_CURRENT : 0x2B2F36);
        if (table && on) row = append_check(std::move(row));
        row.on_mouse_down(fw::MouseButton::Left, on_press(
                                                     [align = a.align](Editor& e, EditorContext& ecx) {
                                                         e.close_popover();
                                                         // The targets are looked up when the row is pressed,
                                                         // not when the list is built, so the change goes to
                                                         // the selection as it is at that moment.
                                                         // `after_edit` follows the change to the core, as in
                                                         // the other editing handlers here.
                                                         e.core.set_blocks_align(e.core.target_blocks(), align);
                                                         e.after_edit(ecx);
                                                     },
                                                     cx));
        panel.child(ui::Tooltip::attach(
            std::move(row), ui::tooltip_text(a.label, shortcuts::shortcut_hint(a.action, a.default_hint), std::nullopt),
            table ? ui::TooltipPlacement::Beside : ui::TooltipPlacement::Above));
    }
    if (table) {
        panel.child(menu_divider());
        // The first selected cell stands for the whole selection. Without one, `valign` stays
        // empty and the top row is marked.
        const model::TableCell* first = ed.core.first_selected_cell();
        const std::optional<std::string> valign = first ? first->valign : std::nullopt;
        for (const ValignRow& v : VALIGN_ROWS) {
            // With "middle" stored, the top row fails because `valign` is set, the middle row
            // matches by name and the bottom row does not. With nothing stored only the top row is
            // on.
            const bool on = v.value ? (valign && *valign == *v.value) : !valign;
            auto row = menu_item_row(std::string(v.id), v.icon, v.label, std::nullopt, false,
                                     on ? TOOLBAR_CURRENT : 0x1F2329, on ? TOOLBAR_CURRENT : 0x2B2F36);
            if (on) row = append_check(std::move(row));
            // The handler owns its copy of the value. For the top row that copy is empty, which is
            // what is then passed for the selected cells.
            row.on_mouse_down(fw::MouseButton::Left,
                              on_press(
                                  [value = v.value ? std::optional<std::string>(*v.value) : std::nullopt](
                                      Editor& e, EditorContext& ecx) {
                                      e.close_popover();
                                      e.core.set_cells_valign(value);
                                      e.after_edit(ecx);
                                  },
                                  cx));
            panel.child(std::move(row));
        }
    }
    return fw::into_any(std::move(panel));
}

}  // namespace

// ---- the more-menu

bool open_web_address(std::string_view url, EditorContext& cx) {
    if (!url.starts_with("https://")) return false;
    return cx.app().open_url(url).has_value();
}

// Does no searching itself: it emits an event with the selected text and leaves the search to
// whoever listens to the editor.
void search_library_for_selection(Editor& ed, EditorContext& cx) {
    ed.close_popover();
    cx.emit(editor::EditorEvent{editor::event::SearchLibrary{ed.core.selected_text()}});
    cx.notify();
}

// Builds the search address from the selected text. The result of opening it is dropped, so on
// failure the menu closes and nothing else happens.
void search_web_for_selection(Editor& ed, EditorContext& cx) {
    ed.close_popover();
    (void)open_web_address(web_search_url(ed.core.selected_text(), web_search_host()), cx);
    cx.notify();
}

// The two rows act on a completed click, while the bar's own buttons act as soon as the mouse goes
// down. The wrapper keeps presses on the panel, including its padding, from reaching the page.
fw::AnyElement render_more_menu(EditorContext& cx) {
    auto search = link::icon_menu_row("tm-search", "search", i18n::tr("文档库内搜索"));
    search.on_click(cx.listener([](Editor& e, const fw::ClickEvent&, fw::Window&, EditorContext& ecx) {
        search_library_for_selection(e, ecx);
    }));
    auto web = link::icon_menu_row("tm-web", "globe", i18n::tr("网页搜索"));
    web.on_click(cx.listener(
        [](Editor& e, const fw::ClickEvent&, fw::Window&, EditorContext& ecx) { search_web_for_selection(e, ecx); }));
    return fw::into_any(editor_ui::swallow_presses(editor_ui::popover_panel()
                                                       .id("tb-more-menu")
                                                       .w(200)
                                                       .p_y(8)
                                                       .flex_col()
                                                       .child(std::move(search))
                                                       .child(std::move(web))));
}

// ---- the text toolbar

std::optional<fw::AnyElement> text_toolbar(Editor& ed, fw::Window& window, EditorContext& cx) {
    // Start and end are in document order whichever way the selection was made. The head is looked
    // up separately below, because it is the moving end and may be either of the two.
    const editor::OrderedSelection sel = ed.core.ordered_selection();
    // A selection that starts in the title gets no bar.
    if (sel.start_block == 0) return std::nullopt;
    const ResolvedAnchor start = record_anchor(ed, {AnchorKind::TextPosition, 0, sel.start_block, sel.start_offset});
    const auto end = caret_bounds(ed, sel.end_block, sel.end_offset);
    const auto head = caret_bounds(ed, ed.core.selection.head.block, ed.core.selection.head.offset);
    // The origin needs the start, end and head positions together, so the bar is left out for this
    // frame if one of them has no anchor.
    if (!start.found || !end || !head) return std::nullopt;

    // The bar is placed against the page list's viewport, and the direction of the turn-into list
    // then depends on the resulting y and the window height, so the order of these two steps is
    // fixed.
    const fw::Point at = text_toolbar_origin(start.bounds, *end, *head, ed.page_list->viewport());
    const DropDirection dir = turn_menu_direction(at.y, window.viewport_size().height);
    const model::BlockKind* start_kind = ed.core.block_kind(sel.start_block);
    // Falls back to a paragraph when the start block cannot be found. `reference` supplies the
    // button's icon and the checked row in the turn-into list.
    const model::BlockKind reference = start_kind ? *start_kind : model::BlockKind(model::BlockKind::Paragraph{});
    std::uint8_t level = 0;
    if (const auto* h = std::get_if<model::BlockKind::Heading>(&reference)) level = h->level;
    const Popover& open = ed.overlay;

    // The children add up to 311: three 44 wide buttons, six of 24, two separators of 1 and one of
    // 9 with its margins. Twelve gaps of 8 and 16 of padding make 423. Adding or resizing a button
    // means changing the width constant and the `left` values used below.
    auto row = fw::div().w(TEXT_TOOLBAR_ROW_WIDTH).h(40).p_x(8).flex_row().items_center().gap(8);
    row.child(dropdown_button<popover::TurnInto>(ed, "tb-turn", block_kind_icon(reference.tag(), level), cx));
    row.child(toolbar_separator());
    row.child(dropdown_button<popover::Align>(ed, "tb-align",
                                              align_icon(editor::alignment_of(ed.core, sel.start_block)), cx));
    row.child(toolbar_separator());
    const std::array<bool, 5> marks = mark_states(ed);
    // The fifth mark is held back so that the link button can stand between the fourth and it; it
    // is added below with index 4.
    for (std::size_t i = 0; i < 4; ++i) row.child(mark_button(MARK_BUTTONS[i].text_id, MARK_BUTTONS[i], marks[i], cx));
    auto link = toolbar_button("tb-link").w(24).child(editor_ui::icon("link", 18, ui::rgb_color(0x2B2F36)));
    // The same path as the shortcut.
    link.on_mouse_down(fw::MouseButton::Left,
                       on_press([](Editor& e, EditorContext& ecx) { e.edit_link_at_selection(ecx); }, cx));
    row.child(ui::Tooltip::attach(
        std::move(link), ui::tooltip_text("链接", shortcuts::shortcut_hint("editor::Link", "⌘ + K"), std::nullopt),
        ui::TooltipPlacement::Above));
    row.child(mark_button(MARK_BUTTONS[4].text_id, MARK_BUTTONS[4], marks[4], cx));
    row.child(color_split_button(ed, "tb-color", open.is<popover::ColorPanel>(), cx));
    row.child(fw::div().w(1).h(40).m_x(4).flex_none().bg(ui::rgb_color(0xDEE0E3)));
    auto more = toolbar_button("tb-more").w(24).child(editor_ui::icon("layout-grid", 18, ui::rgb_color(0x2B2F36)));
    if (open.is<popover::MoreMenu>()) more = open_button_style(std::move(more));
    more.on_mouse_down(fw::MouseButton::Left, on_press(
                                                  [](Editor& e, EditorContext& ecx) {
                                                      e.overlay = popover::MoreMenu{};
                                                      ecx.notify();
                                                  },
                                                  cx));
    row.child(std::move(more));

    auto bar = editor_ui::swallow_presses(editor_ui::popover_panel().id("toolbar").relative().child(std::move(row)));
    const Popover& value = open;
    // The `left` values are the x of the opening buttons. The alignment button starts at 8 + 44 +
    // 8 + 1 + 8 = 69 and the colour button at 322, after five more 24 wide buttons. Popovers that
    // do not belong to this bar fall to the default and leave it without a drop-down.
    switch (open.tag()) {
    case PopoverTag::TurnInto:
        bar.child(dropdown_container("tb-drop", dir.upward, value, 8).child(turn_dropdown(reference, false, dir, cx)));
        break;
    case PopoverTag::Align:
        bar.child(dropdown_container("tb-drop", false, value, 69).child(align_dropdown(ed, false, cx)));
        break;
    case PopoverTag::ColorPanel:
        bar.child(dropdown_container("tb-drop", false, value, 322)
                      .child(render_color_panel(ed, ColorPanelMode::Selection, 0, cx)));
        break;
    case PopoverTag::MoreMenu:
        bar.child(fw::div().absolute().left(382).top(TOOLBAR_TOP_GAP).child(render_more_menu(cx)));
        break;
    default: break;
    }
    // Anchors and the origin share one coordinate space, while the popover is placed relative to
    // the overlay layer. `layer_origin` is read without a check, so it must be set before this
    // runs.
    const fw::Point layer = to_layer(at, *ed.layer_origin);
    return anchored_popover(layer.x, layer.y, fw::Corner::TopLeft, fw::into_any(std::move(bar)));
}

// ---- the table toolbar

std::optional<fw::AnyElement> table_toolbar(Editor& ed, fw::Window& window, EditorContext& cx) {
    // No bar is shown while a table gesture is under way.
    if (ed.table_ui.gesture) return std::nullopt;
    const auto rect = ed.core.cell_selection_rect();
    if (!rect || !ed.core.cell_selection) return std::nullopt;
    const auto& [r, table] = *rect;
    const std::uint8_t mode = ed.core.cell_selection->mode;
    // Looks up the recorded position of one grid line of the selected table. Axis 1 takes column
    // lines and axis 0 row lines.
    const auto line = [&](std::uint8_t axis, std::uint64_t index) {
        return record_anchor(ed, {AnchorKind::TableLine, axis, table, index});
    };
    const ResolvedAnchor c1 = line(1, r.left);
    const ResolvedAnchor c2 = line(1, r.right);
    const ResolvedAnchor top = line(0, r.top);
    const ResolvedAnchor bottom = line(0, r.bottom);
    const ResolvedAnchor col0 = line(1, 0);
    if (!c1.found || !c2.found || !top.found || !bottom.found || !col0.found) return std::nullopt;
    const TableLines lines{r.top, c1.bounds, c2.bounds, top.bounds, bottom.bounds, col0.bounds};
    const fw::Point at = table_toolbar_origin(mode, lines, ed.page_list->viewport());
    const DropDirection dir = turn_menu_direction(at.y, window.viewport_size().height);

    const auto ids = ed.core.selected_cell_block_ids();
    // The first block in the selected cells stands for the selection in the turn-into icon and
    // list. No blocks, or one that cannot be found, gives a paragraph.
    const model::BlockKind* first_kind = ids.empty() ? nullptr : ed.core.block_kind(ids.front());
    const model::BlockKind reference = first_kind ? *first_kind : model::BlockKind(model::BlockKind::Paragraph{});
    std::uint8_t level = 0;
    if (const auto* h = std::get_if<model::BlockKind::Heading>(&reference)) level = h->level;
    const Popover& open = ed.overlay;

    // Cells: 14 buttons and separators; whole rows or columns add a separator and the delete button.
    const float row_width = mode == editor::CellSelection::CELLS ? 424 : 465;
    // In cell mode the fourteen children add up to 304; thirteen gaps of 8 and 16 of padding make
    // 424. The delete button adds a gap, a separator of 1, another gap and 24, which is 41, hence
    // 465.
    auto row = fw::div().w(row_width).h(40).p_x(8).flex_row().items_center().gap(8);
    // Whether a merged cell is selected and how many cells are selected decide between a greyed
    // icon, a split button and a merge button.
    const TableMergeState merge =
        table_merge_state(ed.core.selected_merged_cell().has_value(), ed.core.selected_cells().size());
    if (merge == TableMergeState::Disabled) {
        // No tooltip, hover or press handler; the bar still keeps the press from the page.
        row.child(fw::div()
                      .id("ttb-merge")
                      .size(24)
                      .flex_none()
                      .flex_row()
                      .items_center()
                      .justify_center()
                      .child(editor_ui::icon("merge-cells", 18, ui::rgb_color(0xBBBFC4))));
    } else {
        const bool split = merge == TableMergeState::Split;
        auto button = toolbar_button("ttb-merge")
                          .w(24)
                          .child(editor_ui::icon(split ? "split-cells" : "merge-cells", 18, ui::rgb_color(0x2B2F36)));
        // The choice between split and merge is captured when the button is built, so a press does
        // what the icon shows.
        button.on_mouse_down(fw::MouseButton::Left, on_press(
                                                        [split](Editor& e, EditorContext& ecx) {
                                                            e.close_popover();
                                                            if (split) e.core.split_selected_cell();
                                                            else e.core.merge_selected_cells();
                                                            e.after_edit(ecx);
                                                        },
                                                        cx));
        row.child(ui::Tooltip::attach(std::move(button), std::string(i18n::tr(split ? "拆分单元格" : "合并单元格")),
                                      ui::TooltipPlacement::Above));
    }
    row.child(toolbar_separator());
    const bool bg_open = open.is<popover::CellBackground>();
    auto bg = toolbar_button("ttb-bg").w(24).child(editor_ui::icon("palette", 18, ui::rgb_color(0x2B2F36)));
    if (bg_open) bg = open_button_style(std::move(bg));
    bg.on_mouse_down(fw::MouseButton::Left, on_press(
                                                [](Editor& e, EditorContext& ecx) {
                                                    // Unlike the other drop-down buttons, this one
                                                    // toggles: a second press closes the panel.
                                                    if (e.overlay.is<popover::CellBackground>()) e.close_popover();
                                                    else e.overlay = popover::CellBackground{};
                                                    ecx.notify();
                                                },
                                                cx));
    // The tooltip is left off while the panel is open.
    if (bg_open) row.child(std::move(bg));
    else
        row.child(
            ui::Tooltip::attach(std::move(bg), std::string(i18n::tr("单元格背景颜色")), ui::TooltipPlacement::Above));
    row.child(toolbar_separator());
    row.child(dropdown_button<popover::TurnInto>(ed, "ttb-turn", block_kind_icon(reference.tag(), level), cx));
    row.child(toolbar_separator());
    // Uses the same lookup as the alignment list, so the icon and the marked row agree.
    row.child(dropdown_button<popover::Align>(ed, "ttb-align", align_icon(ed.target_block_alignment()), cx));
    row.child(toolbar_separator());
    const std::array<bool, 5> marks = mark_states(ed);
    for (std::size_t i = 0; i < MARK_BUTTONS.size(); ++i)
        row.child(mark_button(MARK_BUTTONS[i].table_id, MARK_BUTTONS[i], marks[i], cx));
    row.child(color_split_button(ed, "ttb-color", open.is<popover::ColorPanel>(), cx));
    if (mode != editor::CellSelection::CELLS) {
        row.child(toolbar_separator());
        auto del = toolbar_button("ttb-del").w(24).child(
            editor_ui::icon("bin", 18, ui::rgb_color(ed.table_ui.delete_preview ? 0xF54A45 : 0x2B2F36)));
        // Hovering sets a flag in the editor's table state, which also turns the bin red. The
        // early return avoids asking for another frame when nothing changed.
        del.on_hover(cx.listener([](Editor& e, const bool& inside, fw::Window&, EditorContext& ecx) {
            if (e.table_ui.delete_preview == inside) return;
            e.table_ui.delete_preview = inside;
            ecx.notify();
        }));
        del.on_mouse_down(fw::MouseButton::Left, on_press(
                                                     [](Editor& e, EditorContext& ecx) {
                                                         e.close_popover();
                                                         // The flag outlives the button, and the bar may
                                                         // vanish with the deleted rows before a hover-out
                                                         // arrives. Without this reset a later bar could
                                                         // start with a red bin.
                                                         e.table_ui.delete_preview = false;
                                                         e.core.delete_selected_rows_or_columns();
                                                         e.after_edit(ecx);
                                                     },
                                                     cx));
        row.child(ui::Tooltip::attach(std::move(del),
                                      std::string(i18n::tr(mode == editor::CellSelection::ROWS ? "删除行" : "删除列")),
                                      ui::TooltipPlacement::Above));
    }

    auto bar =
        editor_ui::swallow_presses(editor_ui::popover_panel().id("table-toolbar").relative().child(std::move(row)));
    const Popover& value = open;
    // The offsets follow from the row as in the text toolbar: the background button starts at 8 +
    // 24 + 8 + 1 + 8 = 49, turn-into at 49 + 24 + 17 = 90, alignment at 90 + 44 + 17 = 151 and
    // colour at 151 + 44 + 17 + 160 = 372. The delete button comes last, so it shifts none of
    // them.
    switch (open.tag()) {
    case PopoverTag::TurnInto:
        bar.child(dropdown_container("ttb-drop", dir.upward, value, 90).child(turn_dropdown(reference, true, dir, cx)));
        break;
    case PopoverTag::Align:
        bar.child(dropdown_container("ttb-drop", false, value, 151).child(align_dropdown(ed, true, cx)));
        break;
    case PopoverTag::ColorPanel:
        bar.child(dropdown_container("ttb-drop", false, value, 372)
                      .child(render_color_panel(ed, ColorPanelMode::Selection, 0, cx)));
        break;
    // The braces are required: without a scope of its own, `first` would be jumped over by the
    // default label. The panel gets the first selected cell's background, or none without such a
    // cell.
    case PopoverTag::CellBackground: {
        const model::TableCell* first = ed.core.first_selected_cell();
        bar.child(fw::div()
                      .absolute()
                      .left(49)
                      .top(TOOLBAR_TOP_GAP)
                      .child(render_cell_bg_panel(first ? first->background : std::nullopt, cx)));
        break;
    }
    default: break;
    }
    const fw::Point layer = to_layer(at, *ed.layer_origin);
    return anchored_popover(layer.x, layer.y, fw::Corner::TopLeft, fw::into_any(std::move(bar)));
}

}  // namespace velto::overlays

namespace velto::overlays::steps {

void text_toolbar(Editor& ed, fw::Window& window, EditorContext& cx, Out& out) {
    // The qualifier is needed because this step has the same name as the function it calls and
    // would hide it.
    if (auto bar = overlays::text_toolbar(ed, window, cx)) out.push_back(std::move(*bar));
}

void table_toolbar(Editor& ed, fw::Window& window, EditorContext& cx, Out& out) {
    if (auto bar = overlays::table_toolbar(ed, window, cx)) out.push_back(std::move(*bar));
}

// Follows the same pattern, but the bar is built by a method of the editor.
void file_toolbar(Editor& ed, fw::Window& window, EditorContext& cx, Out& out) {
    if (auto bar = ed.render_file_toolbar(window, cx)) out.push_back(std::move(*bar));
}

}  // namespace velto::overlays::steps
