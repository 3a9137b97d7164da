// The ordered-number menu: continue the previous list, start a new one, or
// type a start value in the style of the item's depth.

#include <array>
#include <string_view>

#include "core/i18n/i18n.hpp"
#include "src/editor/overlays/overlays.hpp"

namespace velto::overlays {

namespace {

// A row's index is also its meaning: list_number_action switches on it and
// list_number_rows_enabled returns its flags in the same order, so the three must be reordered
// together.
constexpr std::array<std::string_view, 3> ACTION_LABELS = {"继续之前的编号", "开始新列表", "修改编号值"};

// A disabled row returns before the listener is attached, which is the only thing that keeps its
// action from running. The listener captures facts by value, because the caller's copy is a local
// of one render and is gone when the press arrives.
fw::Div action_row(std::size_t row, bool enabled, const NumberMenuFacts& facts, EditorContext& cx) {
    auto div = fw::div()
                   .id(fw::ElementId("ordered-number-action", static_cast<std::int64_t>(row)))
                   .h(32)
                   .p_x(12)
                   .flex_row()
                   .items_center()
                   .rounded(4)
                   .text_size(14)
                   .child(std::string(i18n::tr(ACTION_LABELS[row])));
    if (!enabled) return std::move(div).text_color(ui::rgb_color(0xBBBFC4));
    return style::hover_bg_tint_08(std::move(div).text_color(ui::rgb_color(0x1F2329)).cursor_pointer())
        .on_mouse_down(fw::MouseButton::Left,
                       cx.listener([row, facts](Editor& e, const fw::MouseDownEvent&, fw::Window&, EditorContext& ecx) {
                           ecx.app().stop_propagation();
                           list_number_action(e, row, facts, ecx);
                       }));
}

// The button's state is worked out at each render with the parser that confirm_list_start uses, so
// the two agree on what is acceptable. At depth 1, "ab" gives 1 * 26 + 2 = 28 and enables the
// button, while "a1" gives none and leaves it grey without a handler.
fw::Div number_field_form(const fw::Entity<input::TextField>& field, const NumberMenuFacts& facts, EditorContext& cx) {
    const bool confirmable = numbering::parse_list_number(field.read(cx.app()).text, facts.depth).has_value();
    auto confirm = fw::div()
                       .id("ordered-number-confirm")
                       .h(32)
                       .flex_row()
                       .items_center()
                       .justify_center()
                       .rounded(4)
                       .text_size(14)
                       .child(std::string(i18n::tr("确定")));
    if (confirmable) {
        confirm.bg(ui::rgb_color(0x1456F0))
            .text_color(fw::white())
            .cursor_pointer()
            .on_mouse_down(fw::MouseButton::Left,
                           cx.listener([](Editor& e, const fw::MouseDownEvent&, fw::Window&, EditorContext& ecx) {
                               ecx.app().stop_propagation();
                               // No parsed value is captured here; confirm_list_start reads the
                               // field again at the press.
                               list_number_confirm(e, ecx);
                           }));
    } else {
        confirm.bg(editor_ui::shadow_ink(0.08f)).text_color(ui::rgb_color(0xBBBFC4));
    }
    return fw::div()
        .flex_col()
        .gap(8)
        .child(fw::div().text_size(14).child(std::string(i18n::tr("新编号为"))))
        .child(fw::div()
                   .id("ordered-number-input")
                   .h(32)
                   .p_x(8)
                   .flex_row()
                   .items_center()
                   .border(1)
                   .border_color(ui::rgb_color(0x1456F0))
                   .rounded(4)
                   .child(fw::AnyView(field)))
        .child(std::move(confirm));
}

// Shared ending of the actions that set a start. It closes the popover, so pointers into
// ed.overlay must not be used after this call.
void close_to_editor(Editor& ed, EditorContext& cx) {
    ed.close_popover();
    ed.focus_self(cx);
    cx.notify();
    ed.after_edit(cx);
}

}  // namespace

void open_list_number_menu(Editor& ed, BlockId block, fw::Point press, std::uint64_t depth, EditorContext& cx) {
    if (ed.read_mode) return;
    ed.toolbar_hidden = true;
    // The corner is computed once from the press and stored in the overlay, so later renders and
    // the switch to the number field keep the menu in place. layer_origin is dereferenced
    // unchecked and must be set by now.
    const Placement p = list_number_menu(press, *ed.layer_origin);
    // The leading false opens the menu on its action rows, with no number field made yet.
    ed.overlay = popover::Numbering{false, block, p.at.x, p.at.y, depth};
    ed.focus_self(cx);
    cx.notify();
}

std::optional<fw::AnyElement> render_list_number_menu(Editor& ed, fw::Window&, EditorContext& cx) {
    const auto* open = ed.overlay.as<popover::Numbering>();
    if (!open) return std::nullopt;
    // Numbers are read from the core at each render instead of being kept in the overlay. If the
    // block has no list number any more, nothing is drawn, though the overlay value itself stays
    // set.
    const auto numbers = ed.core.list_number(open->block);
    if (!numbers) return std::nullopt;
    const NumberMenuFacts facts{open->block, *numbers, open->depth, open->x, open->y};

    auto panel = editor_ui::swallow_presses(editor_ui::popover_panel().id("ordered-number-menu").p(8));
    if (open->editing) {
        panel.w(240).child(number_field_form(open->number.entity, facts, cx));
    } else {
        // For an item numbered 3 whose continuation is 5, all three rows are enabled. For an item
        // numbered 1 without a continuation, only the last one is.
        const auto enabled = numbering::list_number_rows_enabled(*numbers);
        panel.w(184);
        for (std::size_t row = 0; row < ACTION_LABELS.size(); ++row)
            panel.child(action_row(row, enabled[row], facts, cx));
    }
    return anchored_popover(facts.x, facts.y, fw::Corner::TopLeft, fw::into_any(std::move(panel)));
}

// Enabled flags are not checked here; the function relies on action_row wiring up enabled rows
// only. An enabled first row has a continuation, so the fallback to 1 matters only to other
// callers.
void list_number_action(Editor& ed, std::size_t row, const NumberMenuFacts& facts, EditorContext& cx) {
    switch (row) {
    case 0:
        ed.core.set_list_start(facts.block, facts.numbers.continuation.value_or(1), true);
        close_to_editor(ed, cx);
        break;
    case 1:
        ed.core.set_list_start(facts.block, 1, false);
        close_to_editor(ed, cx);
        break;
    case 2: {
        const std::string marker = numbering::marker_text(facts.numbers.number, facts.depth);
        // Choosing to type a value replaces the rows with a field in the same popover, carrying
        // over block, corner and depth. The field starts with the current marker, such as "iv" for
        // 4 at a Roman depth.
        popover::Numbering menu{true, facts.block, facts.x, facts.y, facts.depth};
        menu.number = ed.popover_field(
            "编号", [](Editor& e, input::TextFieldEvent ev, EditorContext& c) { e.on_number_field_event(ev, c); }, cx);
        // This separate handle is needed because menu is moved into the overlay before the field
        // is focused.
        const auto field = menu.number.entity;
        (void)field.update(cx.app(), [&](input::TextField& f, fw::Context<input::TextField>& fcx) {
            f.update_set_text_selected(fcx, marker);
        });
        // The move hands the field and its event subscription to the overlay; left in the local,
        // both would be dropped at the end of this case.
        ed.overlay = std::move(menu);
        if (auto* w = cx.app().window(ed.window_id)) field.read(cx.app()).focus_handle.focus(*w);
        cx.notify();
        break;
    }
    default: break;
    }
}

void list_number_confirm(Editor& ed, EditorContext& cx) { ed.confirm_list_start(cx); }

}  // namespace velto::overlays

namespace velto::editor {

void Editor::confirm_list_start(EditorContext& cx) {
    const auto* open = overlay.as<popover::Numbering>();
    if (!open || !open->editing) return;
    // A value that does not parse is refused: the menu stays open with the
    // field as typed. A start of 0 closes the menu and the core keeps the list.
    const auto start = numbering::parse_list_number(open->number.entity.read(cx.app()).text, open->depth);
    if (!start) return;
    // open points into overlay, so the block must be read here, before close_to_editor closes the
    // popover.
    core.set_list_start(open->block, *start, false);
    overlays::close_to_editor(*this, cx);
}

}  // namespace velto::editor
