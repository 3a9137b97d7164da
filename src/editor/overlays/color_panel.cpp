// The colour panel of text and blocks, the callout's colour panel and the
// table cells' background panel, with the swatch builders they share.

#include <fmt/format.h>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "src/editor/overlays/block_menu.hpp"

namespace velto::overlays {

namespace {

using model::ColorChange;
using model::ColorName;

constexpr float COLOUR_PANEL_WIDTH = 230;

// For the setters that take an optional colour: no name stays no colour.
std::optional<ColorName> owned(std::optional<std::string_view> name) {
    return name ? std::optional<ColorName>(ColorName(*name)) : std::nullopt;
}

// For `apply_colors`, where an absent name has to become an explicit `clear`. It differs from
// `keep`, which callers pass for the colour they don't mean to touch.
ColorChange change_to(std::optional<std::string_view> name) {
    return name ? ColorChange::set(ColorName(*name)) : ColorChange::clear();
}

// The side padding leaves the contents at most 230 - 10 - 10 = 210 px, across which the rows below
// spread their swatches.
fw::Div panel_shell(std::string_view id) {
    return editor_ui::swallow_presses(
        editor_ui::raised_panel().id(std::string(id)).w(COLOUR_PANEL_WIDTH).pt(4).pr(10).pb(12).pl(10).flex_col());
}

fw::Div swatch_row() { return fw::div().flex_row().justify_between(); }
// Unlike the row, the grid wraps, with 4 px between its lines.
fw::Div swatch_grid() { return fw::div().flex_row().flex_wrap().justify_between().gap_y(4); }

// Has no size of its own; `swatch_frame` gives it one.
fw::Div filled_square(fw::Hsla fill) { return fw::div().bg(fill); }

// The reset button spanning a panel's inner width.
fw::Div wide_button(std::string_view id, std::string_view label) {
    // Not the row button's zero basis: in the panel's column that would be its height.
    return panel_button(std::string(id), label).flex_none().flex_basis(fw::Length::auto_()).mt(12);
}

// Shared by the colour panel and the callout panel. They differ in `prefix`, which keeps the
// element ids apart, and in `apply`, which says where a picked colour goes.
fw::AnyElement text_row(const std::optional<ColorName>& current, std::string_view prefix,
                        std::function<void(Editor&, std::optional<std::string_view>, EditorContext&)> apply,
                        EditorContext& cx) {
    auto row = swatch_row();
    for (std::size_t i = 0; i < TEXT_COLORS.size(); ++i) {
        const SwatchState s = swatch_state(TEXT_COLORS[i].name, current);
        auto content = text_swatch_glyph(TEXT_COLORS[i].rgb);
        auto frame =
            swatch_frame({std::string(prefix), static_cast<std::int64_t>(i)}, s.selected, true, std::move(content));
        // The press applies `s.applies`, which `swatch_state` works out from the swatch and the
        // current colour, and not the swatch's own name. `apply` is copied into every handler, as
        // the handlers outlive this call.
        frame.on_mouse_down(
            fw::MouseButton::Left,
            on_press([apply, c = s.applies](Editor& ed, EditorContext& ecx) { apply(ed, c, ecx); }, cx));
        row.child(std::move(frame));
    }
    return fw::into_any(std::move(row));
}

}  // namespace

// ---- swatches

fw::Div swatch_frame(fw::ElementId id, bool selected, bool faint_border, fw::Div content) {
    // The content fills the frame exactly: 26 less a 2 px border on both sides is 22. Builders of
    // contents therefore set no size, and one set by them would be overridden here.
    content.size(22).flex_none().rounded(2);
    // In the dark the lightest fills come close to the panel's own colour:
    // there every swatch keeps the faint outline.
    if ((faint_border || theme::dark_appearance()) && !selected)
        content.border(1).border_color(editor_ui::shadow_ink(0.08f));
    // The selection border is always 2 px wide and merely transparent when unselected, so
    // selecting a swatch doesn't resize or move anything.
    return fw::div()
        .id(std::move(id))
        .size(26)
        .flex_none()
        .rounded(4)
        .border(2)
        .border_color(selected ? ui::rgb_color(0x336DF4) : fw::Hsla{0, 0, 0, 0})
        .flex_row()
        .items_center()
        .justify_center()
        .cursor_pointer()
        .child(std::move(content));
}

fw::Div text_swatch_glyph(std::uint32_t rgb) {
    return fw::div()
        .flex_row()
        .items_center()
        .justify_center()
        .text_size(14)
        .text_color(ui::rgb_color(rgb))
        .child(std::string("A"));
}

// Stands for "no colour" and is also the fallback where a name has no colour to show. Its surface
// follows the appearance: white in the light, a dark grey of lightness 0.1765 in the dark.
fw::Div none_swatch() {
    const fw::Hsla surface =
        theme::dark_appearance() ? ui::fw_color(theme::Hsla{2.0f / 3.0f, 0.0222f, 0.1765f, 1}) : fw::white();
    return fw::div().bg(surface).flex_row().items_center().justify_center().child(
        editor_ui::icon("swatch-none", 20, ui::rgb_color(0xBBBFC4)));
}

// `label` is the translation key; callers pass it untranslated.
fw::AnyElement panel_label(std::string_view label) {
    return fw::into_any(fw::div()
                            .mt(7)
                            .mb(4)
                            .text_size(12)
                            .line_height(20)
                            .text_color(ui::rgb_color(0x1F2329))
                            .child(std::string(i18n::tr(label))));
}

// `flex_1` shares a row's width equally among its buttons, but it acts along the parent's main
// axis, so a caller that places the button in a column has to undo it, as `wide_button` does. The
// three-argument `panel_button` of velto::button is a different function.
fw::Div panel_button(fw::ElementId id, std::string_view label) {
    return style::hover_bg_tint_08(fw::div()
                                       .id(std::move(id))
                                       .flex_1()
                                       .h(24)
                                       .rounded(6)
                                       .border(1)
                                       .border_color(ui::rgb_color(0xDEE0E3))
                                       .flex_row()
                                       .items_center()
                                       .justify_center()
                                       .text_size(12)
                                       .cursor_pointer()
                                       .child(std::string(i18n::tr(label))));
}

// ---- the colour panel

CurrentColors panel_colors(const Editor& ed, ColorPanelMode mode, BlockId block) {
    // Sources are tried in a fixed order: selected cells, then selected blocks, then the text
    // selection. `at` ends up as the one position whose colours stand for the whole selection;
    // later cells or blocks with other colours aren't looked at.
    const editor::EditorCore& core = ed.core;
    std::optional<std::pair<BlockId, std::size_t>> at;
    if (core.cell_selection) {
        const auto ids = core.selected_cell_block_ids();
        if (!ids.empty()) at = {ids.front(), 0};
    } else if (core.block_selection) {
        // One selected block (the block menu's case) needs no walk of the document.
        if (core.block_selection->first == core.block_selection->last && core.block(core.block_selection->first)) {
            // Offset 0 means the block's first run. The shortcut also requires that the block
            // still exists; otherwise the general path below decides.
            at = {core.block_selection->first, 0};
        } else {
            const auto ids = core.selected_blocks();
            if (!ids.empty()) at = {ids.front(), 0};
        }
    } else {
        // Ordered, so a selection dragged backwards is read from its earlier end too.
        const editor::OrderedSelection sel = core.ordered_selection();
        at = {sel.start_block, sel.start_offset};
    }
    // An empty list of selected ids leaves `at` unset, and the panel then shows the default
    // colours.
    CurrentColors colors = at ? colors_at(core.text_block(at->first), at->second) : CurrentColors{};
    // The background is replaced even when the run has a highlight of its own, as the block's fill
    // is what this mode edits. The text colour still comes from the run. A missing block gives no
    // background.
    if (mode == ColorPanelMode::Block) {
        const model::Block* b = core.block(block);
        colors.background = b ? b->background : std::nullopt;
    }
    return colors;
}

fw::AnyElement render_color_panel(const Editor& ed, ColorPanelMode mode, BlockId block, EditorContext& cx) {
    // Read anew for each frame, so the selected swatches follow an edit without any state kept in
    // the panel.
    const CurrentColors current = panel_colors(ed, mode, block);
    auto panel = panel_shell("color-panel");
    panel.child(panel_label("字体颜色"));
    // The same call serves both modes: `apply_colors` gets no block, so even in Block mode the
    // text colour doesn't go by `block`. Passing `keep` leaves the background as it is.
    panel.child(text_row(
        current.text, "fc",
        [](Editor& e, std::optional<std::string_view> c, EditorContext& ecx) {
            e.apply_colors(change_to(c), ColorChange::keep(), ecx);
        },
        cx));
    panel.child(panel_label("背景颜色"));
    auto grid = swatch_grid();
    for (std::size_t i = 0; i < BACKGROUND_COLORS.size(); ++i) {
        const std::optional<std::string_view> name = BACKGROUND_COLORS[i];
        const SwatchState s = background_swatch_state(name, current.background);
        std::optional<fw::Hsla> fill;
        if (name) {
            // The fill comes from a different source in each mode: the theme's accent colours for
            // a text selection, the model's highlight colours for a block. `fill` stays empty for
            // the nameless entry or a failed lookup, and `none_swatch` is drawn.
            if (mode == ColorPanelMode::Selection) {
                if (auto c = theme::accent_color(*name)) fill = ui::fw_color(*c);
            } else if (auto m = model::highlight_colour(*name)) {
                fill = ui::fw_color(theme::from_model_color(*m));
            }
        }
        auto frame = swatch_frame({"bc", static_cast<std::int64_t>(i)}, s.selected, i == 0,
                                  fill ? filled_square(*fill) : none_swatch());
        // `block` matters in Block mode only. There the background is set on that block directly;
        // in Selection mode it goes through `apply_colors` with the text colour kept.
        frame.on_mouse_down(fw::MouseButton::Left, on_press(
                                                       [mode, block, c = s.applies](Editor& e, EditorContext& ecx) {
                                                           if (mode == ColorPanelMode::Selection)
                                                               e.apply_colors(ColorChange::keep(), change_to(c), ecx);
                                                           else e.set_block_background(block, owned(c), ecx);
                                                       },
                                                       cx));
        grid.child(std::move(frame));
    }
    panel.child(std::move(grid));
    auto reset = wide_button("color-reset", "恢复默认");
    reset.on_mouse_down(fw::MouseButton::Left,
                        on_press(
                            [mode, block](Editor& e, EditorContext& ecx) {
                                // For a selection one call clears both colours together.
                                if (mode == ColorPanelMode::Selection) {
                                    e.apply_colors(ColorChange::clear(), ColorChange::clear(), ecx);
                                } else {
                                    // Two edits, so two undo steps.
                                    e.apply_colors(ColorChange::clear(), ColorChange::keep(), ecx);
                                    e.set_block_background(block, std::nullopt, ecx);
                                }
                            },
                            cx));
    panel.child(std::move(reset));
    return fw::into_any(std::move(panel));
}

// ---- the callout's panel

fw::AnyElement render_callout_panel(const Editor& ed, BlockId callout, EditorContext& cx) {
    // All three stay empty when the block is gone or is no longer a callout; the panel is still
    // drawn, with no current colour in any of its rows.
    std::optional<ColorName> text;
    std::optional<ColorName> border;
    std::optional<ColorName> fill;
    if (const model::BlockKind* kind = ed.core.block_kind(callout))
        if (const auto* c = model::get_if<model::BlockKind::Callout>(kind)) {
            text = c->text_color;
            border = c->border;
            fill = c->background;
        }

    auto panel = panel_shell("callout-panel");
    panel.child(panel_label("字体颜色"));
    // The colour goes to the callout by its id, not to the selection, so the caret can be
    // elsewhere. The border and fill handlers below work the same way.
    panel.child(text_row(
        text, "cf",
        [callout](Editor& e, std::optional<std::string_view> c, EditorContext& ecx) {
            e.set_callout_text_color(callout, owned(c), ecx);
        },
        cx));

    panel.child(panel_label("边框颜色"));
    auto borders = swatch_row();
    for (std::size_t i = 0; i < CALLOUT_BORDER_COLORS.size(); ++i) {
        const std::optional<std::string_view> name = CALLOUT_BORDER_COLORS[i];
        // Border and fill are matched each against its own current value, so a swatch can be
        // selected in both groups at once.
        const SwatchState s = swatch_state(name, border);
        std::optional<model::ModelColor> ring = name ? model::swatch_colour(*name) : std::nullopt;
        auto content =
            ring ? fw::div().border(2).border_color(ui::fw_color(theme::from_model_color(*ring))) : none_swatch();
        auto frame = swatch_frame({"cb", static_cast<std::int64_t>(i)}, s.selected, i == 0, std::move(content));
        frame.on_mouse_down(fw::MouseButton::Left, on_press(
                                                       [callout, c = s.applies](Editor& e, EditorContext& ecx) {
                                                           e.set_callout_border_color(callout, owned(c), ecx);
                                                       },
                                                       cx));
        borders.child(std::move(frame));
    }
    panel.child(std::move(borders));

    panel.child(panel_label("填充颜色"));
    auto fills = swatch_grid();
    for (std::size_t i = 0; i < CALLOUT_FILL_COLORS.size(); ++i) {
        const std::optional<std::string_view> name = CALLOUT_FILL_COLORS[i];
        const SwatchState s = swatch_state(name, fill);
        // Fills are looked up with `fill_colour`, borders with `swatch_colour`, so one name may be
        // drawn differently in the two groups.
        std::optional<model::ModelColor> colour = name ? model::fill_colour(*name) : std::nullopt;
        auto content = colour ? filled_square(ui::fw_color(theme::from_model_color(*colour))) : none_swatch();
        auto frame = swatch_frame({"cg", static_cast<std::int64_t>(i)}, s.selected, i == 0, std::move(content));
        frame.on_mouse_down(fw::MouseButton::Left, on_press(
                                                       [callout, c = s.applies](Editor& e, EditorContext& ecx) {
                                                           e.set_callout_background(callout, owned(c), ecx);
                                                       },
                                                       cx));
        fills.child(std::move(frame));
    }
    panel.child(std::move(fills));

    auto random = panel_button("callout-random", "随机");
    // The random bytes are drawn inside the handler, at the press. Drawn while building the panel,
    // they would be fixed before the press and change with every redraw.
    random.on_mouse_down(fw::MouseButton::Left,
                         on_press(
                             [callout](Editor& e, EditorContext& ecx) {
                                 // Written even when it picks the colours in effect.
                                 e.set_callout_palette(callout, random_callout_color(menus::random_uuid_bytes()), ecx);
                             },
                             cx));
    auto reset = panel_button("callout-reset", "恢复默认");
    reset.on_mouse_down(
        fw::MouseButton::Left,
        on_press([callout](Editor& e, EditorContext& ecx) { e.reset_callout_colors(callout, ecx); }, cx));
    // Both buttons grow from a zero basis, so they come out equally wide whatever their labels:
    // with 210 px inside, (210 - 8) / 2 = 101 each.
    panel.child(fw::div().mt(12).flex_row().gap(8).child(std::move(random)).child(std::move(reset)));
    return fw::into_any(std::move(panel));
}

// ---- the cells' background panel

void pick_cell_background(Editor& ed, const std::optional<ColorName>& color, EditorContext& cx) {
    // The edit is made on the core directly, so `after_edit` has to follow it. An empty `color` is
    // a valid value and is what the reset button passes.
    ed.close_popover();
    ed.core.set_cells_background(color);
    ed.after_edit(cx);
}

// The current colour is handed in by the caller, as this builder gets no Editor to read it from. A
// pick also closes the panel, through `pick_cell_background`, whereas the handlers of the other
// two panels contain no call to close.
fw::AnyElement render_cell_bg_panel(const std::optional<ColorName>& current, EditorContext& cx) {
    auto panel = panel_shell("cell-bg-panel");
    panel.child(panel_label("单元格背景颜色"));
    auto grid = swatch_grid();
    for (std::size_t i = 0; i < BACKGROUND_COLORS.size(); ++i) {
        const std::optional<std::string_view> name = BACKGROUND_COLORS[i];
        const SwatchState s = swatch_state(name, current, true);
        std::optional<model::ModelColor> colour = name ? model::highlight_colour(*name) : std::nullopt;
        auto content = colour ? filled_square(ui::fw_color(theme::from_model_color(*colour))) : none_swatch();
        auto frame = swatch_frame({"cbg", static_cast<std::int64_t>(i)}, s.selected, i == 0, std::move(content));
        // The name is turned into a ColorName when the handler is built, so the capture already
        // has the type `pick_cell_background` takes.
        frame.on_mouse_down(
            fw::MouseButton::Left,
            on_press([c = owned(s.applies)](Editor& e, EditorContext& ecx) { pick_cell_background(e, c, ecx); }, cx));
        grid.child(std::move(frame));
    }
    panel.child(std::move(grid));
    auto reset = wide_button("cell-bg-reset", "恢复默认");
    reset.on_mouse_down(
        fw::MouseButton::Left,
        on_press([](Editor& e, EditorContext& ecx) { pick_cell_background(e, std::nullopt, ecx); }, cx));
    panel.child(std::move(reset));
    return fw::into_any(std::move(panel));
}

}  // namespace velto::overlays
