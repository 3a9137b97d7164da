#pragma once
// The block menu of the gutter grip, the colour panels and the callout bar.
// Each builder reads the Editor afresh every frame and returns an element
// its owner places; handlers run as updates of the Editor.

#include <cstdint>
#include <optional>
#include <string_view>

#include "src/editor/view.hpp"
#include "src/editor/overlays/editor_ui.hpp"
#include "src/editor/overlays/overlays.hpp"
#include "src/editor/overlays/swatches.hpp"

namespace velto::overlays {

using editor::BlockMenuCommand;
using editor::Editor;
using editor::EditorContext;
using model::BlockId;

// One row of the block menu and the toolbars' menus: the icon at 18, the
// translated label, and a trailing "›" (drawn as a chevron) or a shortcut
// text. A row in the disabled grey #BBBFC4 gets no hover and no pointer.
fw::Div menu_item_row(fw::ElementId id, std::string_view icon, std::string_view label,
                      std::optional<std::string_view> trailing, bool highlighted, std::uint32_t text_rgb = 0x1F2329,
                      std::uint32_t icon_rgb = 0x2B2F36);
// A 24 px square button holding an icon at 18; the caller adds its hover.
fw::Div icon_cell(fw::ElementId id, std::string_view icon, std::uint32_t icon_rgb);
// A 9 px separator line of the menus.
fw::Div menu_separator();

// The menu for `block` under its grip, with `submenu` (0 indent and align,
// 1 colour, 2 insert below) open; none while the block or its grip is not
// laid out this frame.
std::optional<fw::AnyElement> render_block_menu(Editor& ed, BlockId block, std::optional<std::uint64_t> submenu,
                                                EditorContext& cx);
// The pointer over a row of the menu: opens `submenu`, none closes the open one.
void set_block_submenu(Editor& ed, std::optional<std::uint64_t> submenu, EditorContext& cx);

// ---- swatches

fw::Div swatch_frame(fw::ElementId id, bool selected, bool faint_border, fw::Div content);
fw::Div text_swatch_glyph(std::uint32_t rgb);
fw::Div none_swatch();
fw::AnyElement panel_label(std::string_view label);
// An equal-width button of a panel's bottom row.
fw::Div panel_button(fw::ElementId id, std::string_view label);

// The colours in effect where the panel works: the first selected cell's or
// block's first run, else the start of the text selection; mode 1 reads the
// block's own background.
CurrentColors panel_colors(const Editor& ed, ColorPanelMode mode, BlockId block);

fw::AnyElement render_color_panel(const Editor& ed, ColorPanelMode mode, BlockId block, EditorContext& cx);
fw::AnyElement render_callout_panel(const Editor& ed, BlockId callout, EditorContext& cx);
fw::AnyElement render_cell_bg_panel(const std::optional<model::ColorName>& current, EditorContext& cx);
// A pick in the cell panel: closes it and colours every selected cell, one undo step.
void pick_cell_background(Editor& ed, const std::optional<model::ColorName>& color, EditorContext& cx);

// ---- the callout bar

// The bar over `callout` (with its panel while that is open); none while the
// callout is not laid out.
std::optional<fw::AnyElement> render_callout_bar(Editor& ed, BlockId callout, EditorContext& cx);
// The palette button: hovering opens the panel, a press toggles it.
void hover_callout_palette(Editor& ed, BlockId callout, EditorContext& cx);
void press_callout_palette(Editor& ed, BlockId callout, EditorContext& cx);

}  // namespace velto::overlays
