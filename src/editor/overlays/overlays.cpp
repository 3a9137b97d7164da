/*
 * Builds the elements laid over the document at each render. render_overlays drops the anchors
 * recorded last time, stops there in read mode, and otherwise runs the steps in a fixed order, all
 * appending to one output list. The open popover decides both what popover_step draws and which
 * toolbars and cards may appear beside it. Anchors resolved through record_anchor gather in the
 * editor until the next render clears them.
 */
#include "src/editor/overlays/overlays.hpp"

#include <cmath>

#include "src/editor/overlays/steps.hpp"

namespace velto::editor {

// The result borrows raw pointers from the editor, so it should be used at once and not kept.
overlays::AnchorMaps Editor::anchor_maps() const {
    return {layout.get(), block_bounds.get(), table_line_bounds.get(), image_rects.get(), file_card_rects.get()};
}

std::optional<fw::AnyElement> Editor::popover_below_anchor(fw::AnyElement content) const {
    // The outer dereference reaches the shared slot and the inner value is the anchor itself;
    // while that is empty there is nothing to place against.
    if (!*cover_anchor) return std::nullopt;
    const overlays::Placement p =
        overlays::cover_popover(**cover_anchor, core.document.cover.has_value(), *layer_origin);
    return overlays::anchored_popover(p.at.x, p.at.y, p.corner, std::move(content));
}

}  // namespace velto::editor

namespace velto::overlays {

namespace {

// Whether the open popover is one of `Ts` or nothing.
template <class... Ts>
bool none_or(const Popover& open) {
    // Lets a toolbar stay up under its own drop-downs: with Align in Ts an open Align menu passes,
    // while an open LinkPanel fails. With no Ts the fold is false and only an empty overlay
    // passes.
    return open.is_none() || (open.is<Ts>() || ...);
}

// The callout whose bar shows: the hovered one while nothing else holds the
// pointer, or the one whose colour panel is open.
std::optional<BlockId> callout_bar_target(const Editor& ed) {
    // A press on the grip that has hardly moved is still a click; once it
    // went far, it is a drag until the release, wherever the pointer is.
    const auto& d = ed.drag_ui.block;
    const bool dragging = d.active() && d.started && d.went_far;
    std::optional<BlockId> target;
    // An open palette pins the bar to its own block, wherever the pointer has moved since.
    if (ed.overlay.is<popover::CalloutPalette>()) target = ed.overlay.block();
    else if (ed.overlay.is_none() && !ed.pressing && !ed.slash_menu.open && !ed.hovered_block_out_of_view && !dragging)
        target = ed.hovered_block;
    if (!target) return std::nullopt;
    // The hovered block can be of any kind, and the lookup may find none, so both are ruled out
    // before the bar is shown.
    const BlockKind* kind = ed.core.block_kind(*target);
    if (!kind || kind->tag() != model::BlockTag::Callout) return std::nullopt;
    return target;
}

void popover_step(Editor& ed, fw::Window& window, EditorContext& cx, steps::Out& out) {
    using enum PopoverTag;
    // Each tag is listed and there is no default, so a compiler that warns about unhandled
    // enumerators will point here when a popover is added.
    switch (ed.overlay.tag()) {
    case BlockMenu: steps::block_menu(ed, window, cx, out); break;
    case Numbering:
        if (auto menu = render_list_number_menu(ed, window, cx)) out.push_back(std::move(*menu));
        break;
    case LinkPanel: steps::link_panel(ed, window, cx, out); break;
    case CodeLanguage: steps::code_language_menu(ed, window, cx, out); break;
    case EmojiPicker: steps::emoji_picker(ed, window, cx, out); break;
    case Formula: steps::formula_editor(ed, window, cx, out); break;
    case CoverMenu: steps::cover_menu(ed, window, cx, out); break;
    case CoverPanel: steps::cover_panel(ed, window, cx, out); break;
    case ButtonPanel: steps::button_panel(ed, window, cx, out); break;
    case Reminder: steps::reminder_popover(ed, window, cx, out); break;
    // The insert menu, the toolbar drop-downs and the callout panel are
    // drawn by the steps that own them.
    case None:
    case InsertMenu:
    case TurnInto:
    case Align:
    case ColorPanel:
    case MoreMenu:
    case CalloutPalette:
    case CellBackground: break;
    }
}

}  // namespace

std::optional<fw::Bounds> anchor_bounds(const Editor& ed, const OverlayAnchor& anchor) {
    return anchor_bounds(ed.anchor_maps(), anchor);
}

// Use this instead of anchor_bounds when the resolved anchor must also be remembered in the editor
// for this render.
ResolvedAnchor record_anchor(Editor& ed, const OverlayAnchor& anchor) {
    ResolvedAnchor r = resolve_anchor(ed.anchor_maps(), anchor);
    ed.resolved_anchors.push_back(r);
    return r;
}

std::vector<fw::AnyElement> render_overlays(Editor& ed, fw::Window& window, EditorContext& cx) {
    // Clearing comes before the read mode return, so switching to read mode leaves no anchors from
    // an earlier render behind.
    ed.resolved_anchors.clear();
    steps::Out out;
    if (ed.read_mode) return out;

    // open refers to the live overlay, while the three flags below are copies taken before any
    // step runs. The steps get a mutable editor, so a step that changed the overlay would affect
    // only the checks made through open.
    const Popover& open = ed.overlay;
    const bool none_open = ed.overlay.is_none();
    const bool collapsed = ed.core.selection.is_collapsed();
    const bool focused = ed.focused(window);

    popover_step(ed, window, cx, out);
    steps::slash_menus(ed, window.viewport_size().height, window, cx, out);
    if (ed.mention_menu.open) steps::mention_list(ed, window, cx, out);
    if (auto callout = callout_bar_target(ed)) steps::callout_bar(ed, *callout, window, cx, out);
    // The text toolbar needs a real text range and no cell selection; the table toolbar below
    // needs a cell selection, so the two are never added together.
    if (none_or<popover::TurnInto, popover::Align, popover::ColorPanel, popover::MoreMenu>(open) &&
        !ed.core.cell_selection && !ed.toolbar_hidden && !ed.pressing && !collapsed && !ed.core.block_selection &&
        !ed.slash_menu.open && focused)
        steps::text_toolbar(ed, window, cx, out);
    if (ed.core.cell_selection &&
        none_or<popover::TurnInto, popover::Align, popover::ColorPanel, popover::CellBackground>(open) &&
        !ed.toolbar_hidden && !ed.pressing && focused)
        steps::table_toolbar(ed, window, cx, out);
    const bool quiet = none_open && !ed.slash_menu.open && !ed.pressing;
    // Not while a crop handle is being dragged.
    if (quiet && ed.image.crop_mode != editor::CropMode::Edges) steps::image_toolbar(ed, window, cx, out);
    if (quiet && collapsed) {
        // A collapsed selection has a single position, so its head alone tells whether the caret
        // is on a file block.
        const BlockKind* kind = ed.core.block_kind(ed.core.selection.head.block);
        if (kind && kind->tag() == model::BlockTag::File) steps::file_toolbar(ed, window, cx, out);
    }
    if (ed.link_hover.card_shown && none_open) steps::link_card(ed, window, cx, out);
    if (none_open && collapsed) steps::hover_cards(ed, window, cx, out);
    // These two popovers are drawn in two parts: popover_step has already added the panel, and its
    // list is appended here.
    if (open.is<popover::ButtonPanel>()) steps::button_action_list(ed, window, cx, out);
    if (open.is<popover::Reminder>()) steps::reminder_time_list(ed, window, cx, out);
    // This step is called whatever popover, selection or focus there is; any condition for showing
    // the dialog is left to it.
    steps::countdown_dialog(ed, window, cx, out);
    return out;
}

}  // namespace velto::overlays
