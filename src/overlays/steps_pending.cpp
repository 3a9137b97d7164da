// Stand-ins for the pieces of the overlay pass that are not built yet: each
// draws nothing. A piece's own file replaces its line here.

#include "src/overlays/steps.hpp"

namespace velto::overlays::steps {

void link_panel(Editor&, fw::Window&, EditorContext&, Out&) {}
void code_language_menu(Editor&, fw::Window&, EditorContext&, Out&) {}
void formula_editor(Editor&, fw::Window&, EditorContext&, Out&) {}
void button_panel(Editor&, fw::Window&, EditorContext&, Out&) {}
void reminder_popover(Editor&, fw::Window&, EditorContext&, Out&) {}

void mention_list(Editor&, fw::Window&, EditorContext&, Out&) {}
void link_card(Editor&, fw::Window&, EditorContext&, Out&) {}
void hover_cards(Editor&, fw::Window&, EditorContext&, Out&) {}
void button_action_list(Editor&, fw::Window&, EditorContext&, Out&) {}
void reminder_time_list(Editor&, fw::Window&, EditorContext&, Out&) {}

}  // namespace velto::overlays::steps
