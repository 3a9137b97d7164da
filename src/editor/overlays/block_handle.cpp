// The handle in the gutter of the hovered block: a plus button on an empty
// paragraph, else the block's kind icon and a drag grip.

#include "src/editor/overlays/overlays.hpp"

namespace velto::overlays {

namespace {

using model::BlockTag;

// All three tests matter: a paragraph without text that still has nested blocks gets the grip, and
// so does one holding a single space.
bool empty_paragraph(const model::Block& b) {
    return b.kind.tag() == BlockTag::Paragraph && b.text.text.empty() && b.children.empty();
}

// Level 0 stands for any block that is not a heading, so the icon lookup can be called the same
// way for each kind.
std::uint8_t heading_level(const model::Block& b) {
    if (const auto* h = std::get_if<model::BlockKind::Heading>(&b.kind)) return h->level;
    return 0;
}

}  // namespace

// Drawing the handle and working out its rectangle both start from these facts, so the two agree
// on its form. Only the direct parent is tested for a quote; a block deeper inside one does not
// count.
std::optional<HandleFacts> block_handle_facts(const Editor& ed, BlockId block) {
    const model::Block* b = ed.core.block(block);
    if (!b) return std::nullopt;
    const model::Block* parent = ed.core.parent_block(block);
    return HandleFacts{b->kind.tag(), empty_paragraph(*b), ed.core.is_foldable(block),
                       parent && parent->kind.tag() == BlockTag::Quote};
}

bool shows_block_handle(const Editor& ed, BlockId block) {
    // No handles while blocks are being dragged: the drag shows its own preview.
    if (ed.read_mode || ed.pressing || ed.slash_menu.open || ed.drag_ui.block.started) return false;
    // An open gutter menu pins the handle to the menu's block. Hover is ignored then, so moving
    // the pointer into the menu or over another block does not move the handle.
    if (ed.overlay.is_gutter_menu()) return ed.overlay.block() == block;
    return ed.hovered_block == block && !ed.hovered_block_out_of_view;
}

std::optional<fw::AnyElement> render_block_handle(Editor& ed, BlockId block, float first_line_height,
                                                  EditorContext& cx) {
    const auto facts = block_handle_facts(ed, block);
    if (!facts) return std::nullopt;
    // The facts exist only when the block does, so this lookup cannot give null here.
    const model::Block& b = *ed.core.block(block);
    const HandleVariant variant = facts->plus ? HandleVariant::Plus : HandleVariant::Kind;
    // The target of an open block or insert menu shows that its menu is open.
    const bool menu_open = ed.overlay.is_gutter_menu_of(block);

    auto handle = style::hover_bg_eff0f1(fw::div()
                                             .id(fw::ElementId("handle", static_cast<std::int64_t>(block)))
                                             .h(HANDLE_HEIGHT)
                                             .w(handle_width(facts->plus))
                                             .flex_row()
                                             .items_center()
                                             .border(1)
                                             .border_color(ui::rgb_color(0xDEE0E3))
                                             .rounded(6)
                                             .bg(ui::rgb_color(menu_open ? 0xEFF0F1 : 0xFFFFFF)));
    if (variant == HandleVariant::Plus) {
        handle.justify_center().cursor_pointer().child(editor_ui::icon("plus", 14, ui::rgb_color(0x1F2329)));
    } else {
        const std::string_view kind_icon = block_kind_icon(facts->kind, heading_level(b));
        handle.cursor(fw::CursorStyle::OpenHand)
            .pl(1)
            .child(fw::div().size(24).flex_none().flex_row().items_center().justify_center().child(
                editor_ui::icon(kind_icon, 14, ui::rgb_color(block_kind_color(facts->kind)))))
            .child(editor_ui::icon("grip-vertical", 14, ui::rgb_color(0x8F959E)));
    }
    // The listener keeps the block's id, not a reference, because the document may change between
    // this frame and the press.
    handle.on_mouse_down(fw::MouseButton::Left, cx.listener([block, variant](Editor& e, const fw::MouseDownEvent& ev,
                                                                             fw::Window&, EditorContext& ecx) {
        block_handle_click(e, block, variant, ev.position, ecx);
    }));
    const fw::Point at = block_handle_offset(*facts, first_line_height);
    return anchored_popover(at.x, at.y, fw::Corner::TopLeft, fw::into_any(std::move(handle)));
}

// A press toggles the handle's menu: it closes the one open for this block, else replaces whatever
// overlay is open with the menu that fits the variant.
void block_handle_click(Editor& ed, BlockId block, HandleVariant variant, fw::Point press, EditorContext& cx) {
    cx.app().stop_propagation();
    // This comes before the toggle check, so a press on the grip can begin a drag even when it
    // also closes the menu.
    if (variant == HandleVariant::Kind) ed.start_block_drag(block, press, cx);
    if (ed.overlay.is_gutter_menu_of(block)) {
        // The second press on the same handle closes its menu.
        ed.close_popover();
        // Opening the block menu selected the block, so closing it drops that selection too.
        ed.core.block_selection.reset();
        cx.notify();
        return;
    }
    ed.focus_self(cx);
    ed.slash_menu.open = false;
    if (variant == HandleVariant::Plus) {
        ed.core.block_selection.reset();
        // The paragraph is empty, so offset 0 is the one place the caret can stand.
        ed.core.selection = editor::Selection::caret({block, 0});
        ed.overlay = popover::InsertMenu{block};
    } else {
        (void)ed.core.select_block(block);
        // The result of the selection is ignored: the menu opens either way.
        ed.overlay = popover::BlockMenu{block};
    }
    cx.notify();
}

std::optional<fw::Bounds> block_handle_bounds(Editor& ed, BlockId block, bool plus) {
    auto facts = block_handle_facts(ed, block);
    // Both anchors go through record_anchor before the early exit, so a block without facts or
    // bounds still has both asked for.
    const ResolvedAnchor bounds = record_anchor(ed, {AnchorKind::Block, 0, block, 0});
    const ResolvedAnchor caret = record_anchor(ed, {AnchorKind::TextPosition, 0, block, 0});
    if (!facts || !bounds.found) return std::nullopt;
    // The caller names the form, which overrides what the block's present content would give; the
    // block menu passes false to measure the grip form.
    facts->plus = plus;
    // A missing caret does not fail the call; the rectangle is then worked out from the block's
    // bounds alone.
    return block_handle_rect(*facts, bounds.bounds,
                             caret.found ? std::optional<fw::Bounds>(caret.bounds) : std::nullopt);
}

}  // namespace velto::overlays
