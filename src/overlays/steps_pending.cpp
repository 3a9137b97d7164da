// Stand-ins for the pieces of the overlay pass that are not built yet: each
// draws nothing. A piece's own file replaces its line here.

#include "src/overlays/steps.hpp"

namespace velto::overlays::steps {

void image_toolbar(Editor&, fw::Window&, EditorContext&, Out&) {}

}  // namespace velto::overlays::steps
