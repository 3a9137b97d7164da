#pragma once
// The floating pieces of inline objects: the hover cards of reminders and
// buttons, and the reminder popover with its drop-down list. Placement is
// pure over window rectangles (the results are in layer coordinates); the
// builders read the editor.

#include <cstddef>
#include <optional>

#include "src/editor/view.hpp"
#include "src/editor/overlays/placement.hpp"

namespace velto::overlays {

using editor::Editor;
using editor::EditorContext;
using model::BlockId;

// ---- hover cards

// Centred on the chip, 280 wide: below it while its 57 px fit above the
// window's bottom, else above it.
Placement reminder_card_placement(fw::Bounds chip, float window_height, fw::Point origin);
// The 42 px card centred 4 px above the button.
Placement button_card_placement(fw::Bounds chip, fw::Point origin);

// None while the chip has no bounds this frame.
std::optional<fw::AnyElement> render_reminder_card(Editor& ed, BlockId block, std::size_t offset,
                                                   const model::Reminder& reminder, float window_height,
                                                   EditorContext& cx);
// The hover listener of every card: the card stays while the pointer is on it.
void inline_card_hover(Editor& ed, bool hovered, EditorContext& cx);
// The pen of a button's card: the panel opens and the card goes.
void button_card_edit_click(Editor& ed, BlockId block, std::size_t offset, EditorContext& cx);

// ---- the reminder popover

// 460 all-day or 490 timed, and 30 more for the remind-before box.
float reminder_popover_height(bool whole_day, bool notify);
// Centred on the chip; upwards only when it does not fit below and there
// is more room above (from `page_top`, the visible page's top) than below.
Placement reminder_popover_placement(fw::Bounds chip, float height, float window_height, float page_top,
                                     fw::Point origin);
// The list's outer height for `rows` rows, borders included.
float reminder_list_height(std::size_t rows);
// The list's top in window coordinates: 4 below its box, or 4 above it
// when it would pass 8 px from the window's bottom.
float reminder_list_top(fw::Bounds box, std::size_t rows, float window_height);

// A 24 px square button with a centred icon and the strong hover fill:
// the calendars' month steps and the button card's pen.
fw::Div small_icon_button(fw::ElementId id, std::string_view icon, float icon_size, fw::Hsla color);

// `content` with its top-left at a window point, on deferred `layer`,
// unclamped: the layers above the popovers' own.
fw::AnyElement floating_at(fw::Point window_point, fw::Point origin, int layer, fw::AnyElement content);

}  // namespace velto::overlays
