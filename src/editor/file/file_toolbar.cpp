// The file toolbar over the card that holds the caret, and the popover over
// an inline file chip: download, the full-screen preview and the three
// presentations of a file (text, card, preview).

#include <algorithm>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "src/editor/blocks/detail.hpp"
#include "src/editor/file/file_view.hpp"
#include "src/editor/view.hpp"
#include "src/editor/overlays/editor_ui.hpp"
#include "src/editor/overlays/inline_objects.hpp"
#include "src/editor/overlays/overlays.hpp"
#include "src/ui/text_runs.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"

namespace velto::editor {

namespace {

using theme::UiToken;

// The press stops at the button and never moves the caret.
template <class F>
auto press(fw::WeakEntity<Editor> weak, F fn) {
    // Adapts `fn` to the listener shape: the mouse event is dropped, so the callers' lambdas only
    // take the editor and its context.
    return render::detail::stop_and_update(std::move(weak), [fn = std::move(fn)](Editor& ed, const fw::MouseDownEvent&,
                                                                                 EditorContext& cx) { fn(ed, cx); });
}

// One row of the button table, shared by the toolbar and the popover.
struct Button {
    // Both the element id and the key that button_of looks up; it has to match the ids that
    // toolbar_layout and popover_layout emit.
    std::string_view id;
    std::string_view icon;
    // The untranslated text; with_tip passes it through i18n::tr when the tooltip is built.
    std::string_view label;
};

// The order here does not set the order on screen, which comes from the layout's `ids`. Only the
// first entry's place matters, as button_of falls back to it.
constexpr Button BUTTONS[] = {
    {"ftb-full", "maximize", "全屏"},
    {"ftb-download", "download", "下载"},
    {"ftb-text", "view-text", "文本视图"},
    {"ftb-card", "view-card", "卡片视图"},
    {"ftb-preview", "view-preview", "预览视图"},
    {"fcard-download", "download", "下载"},
    {"fcard-text", "view-text", "文本视图"},
    {"fcard-card", "view-card", "卡片视图"},
    {"fcard-preview", "view-preview", "预览视图"},
};

// An id that is not in the table yields the first entry, so a button added to a layout but not
// here would show the full-screen icon and label.
const Button& button_of(std::string_view id) {
    for (const auto& b : BUTTONS)
        if (b.id == id) return b;
    return BUTTONS[0];
}

// Highlighting changes two things, the icon's colour and the fill behind it. The press handler is
// not set here; button_row adds it.
fw::Div button(std::string_view id, bool highlighted) {
    const Button& b = button_of(id);
    auto el = file::toolbar_button(id).child(
        editor_ui::icon(b.icon, 18, ui::token_color(highlighted ? UiToken::primary : UiToken::text_code)));
    if (highlighted) return std::move(el).bg(ui::token_color(UiToken::fill_turninto_active));
    return el;
}

// Takes the finished button, because what comes back is an opaque element: handlers must be
// attached before this call.
fw::AnyElement with_tip(fw::Div el, std::string_view id) {
    return fw::into_any(ui::tooltip(std::move(el), i18n::tr(button_of(id).label), std::nullopt));
}

// The panel swallows left presses itself, so one that lands on the padding, a gap or the bar does
// not reach the page underneath.
fw::Div panel_of(std::string_view id, float width, fw::Div row) {
    return editor_ui::popover_panel()
        .id(std::string(id))
        .w(width)
        .child(std::move(row))
        .on_mouse_down(fw::MouseButton::Left,
                       [](const fw::MouseDownEvent&, fw::Window&, fw::App& app) { app.stop_propagation(); });
}

// The panel's row: each button of the layout with the press `on` gives it
// (none: no handler), the bar between them.
template <class On>
fw::Div button_row(const file::ToolbarLayout& layout, On on) {
    // The padding and gap of 8 are counted into the widths that toolbar_layout and popover_layout
    // compute by hand; change them together.
    auto row = fw::div().h(40).pl(8).pr(8).gap(8).flex().flex_row().items_center();
    for (std::string_view bid : layout.ids) {
        if (bid == "divider") {
            row.child(file::toolbar_divider());
            continue;
        }
        const bool lit = std::ranges::find(layout.highlighted, bid) != layout.highlighted.end();
        auto el = button(bid, lit);
        // `on` decides by id what a press does; an empty Press leaves the button drawn but without
        // a handler.
        if (auto handler = on(bid)) el.on_mouse_down(fw::MouseButton::Left, std::move(*handler));
        row.child(with_tip(std::move(el), bid));
    }
    return row;
}

using Press = std::optional<fw::Listener<fw::MouseDownEvent>>;

}  // namespace

std::optional<fw::AnyElement> Editor::render_file_toolbar(fw::Window& window, EditorContext& cx) {
    const auto& sel = core.selection;
    // Any one of these hides the toolbar: it belongs to a lone caret in a focused, editable page
    // with no menu, overlay, press or drag under way.
    if (!focused(window) || core.block_selection || core.cell_selection || !sel.is_collapsed() || read_mode ||
        !overlay.is_none() || slash_menu.open || pressing || drag_ui.in_progress || drag_ui.block.active())
        return std::nullopt;
    // The selection is collapsed here, so its head is the caret.
    const BlockId id = sel.head.block;
    const Block* block = core.block(id);
    if (!block || block->tag() != BlockTag::File) return std::nullopt;
    const auto card = model::get<model::FileCard>(block->kind);

    const auto anchor = overlays::record_anchor(*this, {overlays::AnchorKind::FileCard, 0, id, 0});
    if (!anchor.found) return std::nullopt;
    const fw::Bounds bounds = anchor.bounds;
    // Without recorded page bounds the whole window counts as the visible area.
    const fw::Bounds visible = page_bounds->value_or(fw::Bounds{{0, 0}, window.viewport_size()});
    // A card scrolled fully out of view gets no toolbar, rather than one pinned to the edge by
    // toolbar_position.
    if (!ui::bounds_overlap(bounds, visible)) return std::nullopt;

    const auto layout = file::toolbar_layout(card.name, card.view_type);
    auto weak = cx.weak_self();
    // Handlers run after this render has returned, so they capture the block id or copied values,
    // never the `block` pointer.
    auto row = button_row(layout, [&](std::string_view bid) -> Press {
        if (bid == "ftb-full")
            return press(weak,
                         [source = card.source](Editor& ed, EditorContext& c) { ed.open_file_preview(source, c); });
        if (bid == "ftb-download")
            return press(weak, [id](Editor& ed, EditorContext& c) {
                // Looks the block up again at press time: it may have been removed or changed type
                // since the toolbar was drawn.
                const Block* b = ed.core.block(id);
                if (b && b->tag() == BlockTag::File) ed.save_file_copy(model::get<model::FileCard>(b->kind), c);
            });
        if (bid == "ftb-text")
            return press(weak, [id](Editor& ed, EditorContext& c) {
                ed.core.card_to_inline(id);
                ed.after_edit(c);
            });
        // Only the card and preview buttons get this far, as the other ids returned above and
        // button_row handles the divider itself.
        const std::uint8_t view = bid == "ftb-preview" ? 1 : 0;
        return press(weak, [id, view](Editor& ed, EditorContext& c) { ed.set_file_card_view(id, view, c); });
    });
    const fw::Point at = file::toolbar_position(bounds, visible, layout.width);
    // toolbar_position answers in window pixels while the popover is placed relative to its layer,
    // so the layer's origin is taken off: x 310 with an origin at 60 becomes 250.
    const fw::Point origin = *layer_origin;
    return overlays::anchored_popover(at.x - origin.x, at.y - origin.y, fw::Corner::TopLeft,
                                      fw::into_any(panel_of("file-toolbar", layout.width, std::move(row))));
}

std::optional<fw::AnyElement> Editor::render_file_card_popover(BlockId block, std::size_t offset,
                                                               const model::FileCard& object, fw::Window&,
                                                               EditorContext& cx) {
    // The chip sits inside a text block, so the block id alone is not enough and the offset is
    // needed to find it.
    const auto anchor = overlays::record_anchor(*this, {overlays::AnchorKind::InlineObject, 0, block, offset});
    if (!anchor.found) return std::nullopt;
    const auto layout = file::popover_layout(object.name);
    auto weak = cx.weak_self();
    auto row = button_row(layout, [&](std::string_view bid) -> Press {
        if (bid == "fcard-download")
            return press(weak, [object](Editor& ed, EditorContext& c) {
                // The popover is closed before the save starts; the handler works on its own copy
                // of `object`, so closing cannot invalidate it.
                ed.hide_inline_card(c);
                ed.save_file_copy(object, c);
            });
        if (bid == "fcard-text") return std::nullopt;  // already the text view
        const std::uint8_t view = bid == "fcard-preview" ? 1 : 0;
        return press(weak, [block, offset, view](Editor& ed, EditorContext& c) {
            // When the conversion is refused nothing else happens: the popover stays and no edit
            // is reported.
            if (!ed.core.inline_to_card(block, offset, view)) return;
            ed.hide_inline_card(c);
            ed.focus_self(c);
            ed.after_edit(c);
        });
    });
    auto panel = panel_of("file-card-pop", layout.width, std::move(row));
    // Reports the pointer entering and leaving the panel, which lies outside the chip's own
    // bounds.
    panel.on_hover([weak](bool hovered, fw::Window&, fw::App& app) {
        (void)weak.update(app, [&](Editor& ed, EditorContext& c) { overlays::inline_card_hover(ed, hovered, c); });
    });
    const fw::Bounds b = anchor.bounds;
    const fw::Point origin = *layer_origin;
    // Centred over the chip: left 200, width 100 and a panel of 147 give 176.5. Unlike the
    // toolbar, x is not clamped to the visible area.
    const float x = b.left() + b.size.width / 2 - layout.width / 2;
    // The anchor is the panel's bottom-left corner, so y is where the panel ends, 4 above the
    // chip, and its height need not be known.
    return overlays::anchored_popover(x - origin.x, b.top() - 4 - origin.y, fw::Corner::BottomLeft,
                                      fw::into_any(std::move(panel)));
}

}  // namespace velto::editor
