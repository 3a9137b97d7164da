#pragma once
// The cover menu and the cover panel: choosing, repositioning and removing
// the document's cover, and the gallery of built-in covers. The gallery's
// thumbnails are decoded in background jobs, once per run; until one is ready
// its place shows a plain tile.

#include <string_view>

#include "framework/app/element.hpp"
#include "src/editor/view.hpp"

namespace velto::overlays {

using editor::Editor;
using editor::EditorContext;

// The panel's height for the room between the cover button's bottom and the
// window's: the room less 17, kept within 120 and 520.
float cover_panel_height(float room_below);

// One row of the cover menu: the icon, then the label on one line. The
// caller's press handler stops the press.
fw::Div cover_menu_item(fw::ElementId id, std::string_view icon, std::string_view label);

void open_cover_panel(Editor& ed, EditorContext& cx);
void start_cover_reposition(Editor& ed, EditorContext& cx);
void remove_cover(Editor& ed, EditorContext& cx);
void upload_cover(Editor& ed, EditorContext& cx);
void random_cover(Editor& ed, EditorContext& cx);
// `name` as "aurora-3".
void pick_gallery_cover(Editor& ed, std::string_view name, EditorContext& cx);

}  // namespace velto::overlays
