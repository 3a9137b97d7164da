#pragma once
// The small pieces the link panel, the link card and the text toolbar's more
// menu are built from: the bordered field row, the card's square buttons and
// the icon rows of the link menus.

#include <string_view>

#include "framework/app/elements.hpp"
#include "src/input/text_field.hpp"

namespace velto::link {

// A 280 x 30 row holding the field; its border is the primary colour while
// the field has the focus.
fw::Div input_row(const fw::Entity<input::TextField>& field, fw::Window& window, fw::App& app);
// A 24 x 24 button with that id, 8 px after its left neighbour; the caller
// adds the icon, the tooltip and the click.
fw::Div icon_button(fw::ElementId id);
// An editor menu row: a 16 px icon and the label (already translated).
fw::Div icon_menu_row(fw::ElementId id, std::string_view icon, std::string_view label);

}  // namespace velto::link
