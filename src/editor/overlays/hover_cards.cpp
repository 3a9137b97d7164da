// The overlay pass's hover card of the inline object the pointer rests on:
// a file chip's popover, a reminder's date card or a button's edit card.

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "src/editor/reminder.hpp"
#include "src/editor/overlays/editor_ui.hpp"
#include "src/editor/overlays/inline_objects.hpp"
#include "src/editor/overlays/overlays.hpp"
#include "src/editor/overlays/steps.hpp"

namespace velto::overlays {

namespace {

// Each frame the step reads the card target held in `inline_card`, asks the core which object sits
// at that block and offset, and pushes at most one card. A file's card comes from the editor
// itself; the reminder and button builders first record the chip as an anchor and give nothing
// when it has no bounds. Both share the listeners that report the pointer back, so
// `pointer_on_card` is state that the drawn card writes and the editor's scheduling follows.
constexpr float REMINDER_CARD_WIDTH = 280;
// The wrapper's 5 px top padding, the 40 px row, two borders and 10 px below.
constexpr float REMINDER_CARD_HEIGHT = 57;
// The pen's 24 px square, 8 px of padding on both sides and two borders: 24 + 16 + 2 = 42. It only
// centres the card, so it has to follow any change to the padding or the pen.
constexpr float BUTTON_CARD_WIDTH = 42;

// Hover and left presses of a card: the card holds the pointer, the page never sees the press.
template <class E>
E card_listeners(E&& card, fw::WeakEntity<Editor> weak) {
    // The listeners outlive this call, so they hold a weak handle: a card does not keep its editor
    // alive, and the result of an update on an editor that is gone is dropped.
    return std::move(card)
        .on_hover([weak](bool hovered, fw::Window&, fw::App& app) {
            (void)weak.update(app, [&](Editor& e, EditorContext& c) { inline_card_hover(e, hovered, c); });
        })
        .on_mouse_down(fw::MouseButton::Left,
                       [](const fw::MouseDownEvent&, fw::Window&, fw::App& app) { app.stop_propagation(); });
}

std::optional<fw::AnyElement> render_button_card(Editor& ed, BlockId block, std::size_t offset, EditorContext& cx) {
    const auto anchor = record_anchor(ed, {AnchorKind::InlineObject, 0, block, offset});
    if (!anchor.found) return std::nullopt;
    auto weak = cx.weak_self();
    // Block and offset are captured by value because the click comes after this function has
    // returned.
    auto pen = small_icon_button("btn-edit", "pen-line", 18, ui::fw_color(theme::token_text_code()))
                   .on_click([weak, block, offset](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                       (void)weak.update(
                           app, [&](Editor& e, EditorContext& c) { button_card_edit_click(e, block, offset, c); });
                   });
    auto edit = ui::Tooltip::attach(style::active_bg_theme(std::move(pen)), std::string(i18n::tr("编辑")),
                                    ui::TooltipPlacement::Below);
    auto card = card_listeners(editor_ui::popover_panel().id("btn-card").p(8).child(std::move(edit)), weak);
    const Placement p = button_card_placement(anchor.bounds, *ed.layer_origin);
    return anchored_popover(p.at.x, p.at.y, p.corner, fw::into_any(std::move(card)));
}

}  // namespace

Placement reminder_card_placement(fw::Bounds chip, float window_height, fw::Point origin) {
    const float left = chip.left() + chip.size.width / 2 - REMINDER_CARD_WIDTH / 2;
    // An exact fit still goes below: in a window 800 high, a chip whose bottom is at 743 gets the
    // card below (743 + 57 = 800), one at 744 gets it above.
    if (chip.bottom() + REMINDER_CARD_HEIGHT <= window_height)
        return {to_layer({left, chip.bottom()}, origin), fw::Corner::TopLeft};
    // Anchored by its bottom corner, the card needs no height here to end at the chip's top.
    return {to_layer({left, chip.top()}, origin), fw::Corner::BottomLeft};
}

Placement button_card_placement(fw::Bounds chip, fw::Point origin) {
    // A button 60 wide at left 100 and top 200 puts the card's bottom-left corner at 100 + 30 - 21
    // = 109 across and 196 down, before the shift to the layer.
    return {to_layer({chip.left() + chip.size.width / 2 - BUTTON_CARD_WIDTH / 2, chip.top() - 4}, origin),
            fw::Corner::BottomLeft};
}

std::optional<fw::AnyElement> render_reminder_card(Editor& ed, BlockId block, std::size_t offset,
                                                   const model::Reminder& reminder, float window_height,
                                                   EditorContext& cx) {
    const auto anchor = record_anchor(ed, {AnchorKind::InlineObject, 0, block, offset});
    if (!anchor.found) return std::nullopt;
    const bool english = i18n::english();
    auto row = fw::div()
                   .h(40)
                   .p_x(16)
                   .flex()
                   .items_center()
                   .justify_center()
                   .text_size(13)
                   .line_height(20)
                   .text_color(ui::fw_color(theme::token_text()))
                   .child(fw::text(reminder::display_label(reminder, english ? ", " : "，")));
    // The padding belongs to the element that carries the hover listener, so the 5 px strip
    // between chip and panel already counts as the card.
    auto card = card_listeners(fw::div().id("rm-card").pt(5).pb(10).child(
                                   editor_ui::popover_panel().w(REMINDER_CARD_WIDTH).child(std::move(row))),
                               cx.weak_self());
    const Placement p = reminder_card_placement(anchor.bounds, window_height, *ed.layer_origin);
    return anchored_popover(p.at.x, p.at.y, p.corner, fw::into_any(std::move(card)));
}

void inline_card_hover(Editor& ed, bool hovered, EditorContext& cx) {
    ed.inline_card.pointer_on_card = hovered;
    // Called after the flag is stored, so the scheduling sees the pointer's new state on entering
    // and on leaving.
    ed.schedule_inline_card(cx);
}

void button_card_edit_click(Editor& ed, BlockId block, std::size_t offset, EditorContext& cx) {
    // The arguments are copies, so hiding the card first cannot take away the position the panel
    // opens at.
    ed.hide_inline_card(cx);
    ed.open_button_panel(block, offset, cx);
}

}  // namespace velto::overlays

namespace velto::overlays::steps {

void hover_cards(Editor& ed, fw::Window& window, EditorContext& cx, Out& out) {
    if (!ed.inline_card.card_target) return;
    // A copy of the target, so the builders below do not depend on `inline_card` staying
    // unchanged.
    const auto [block, offset] = *ed.inline_card.card_target;
    std::optional<fw::AnyElement> card;
    if (auto file = ed.core.file_object_at(block, offset)) {
        card = ed.render_file_card_popover(block, offset, *file, window, cx);
    } else if (auto r = ed.core.reminder_at(block, offset)) {
        card = render_reminder_card(ed, block, offset, *r, window.viewport_size().height, cx);
    } else if (ed.core.button_at(block, offset)) {
        card = render_button_card(ed, block, offset, cx);
    }
    // Empty when the position no longer holds one of the three objects, or when its builder found
    // no place for it.
    if (card) out.push_back(std::move(*card));
}

}  // namespace velto::overlays::steps
