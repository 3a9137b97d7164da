#include <limits>

#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"
#include "src/workspace/workspace.hpp"

namespace velto::app {

// The sidebar's own width rule, so the column, its drag and the frame agree.
float Workspace::sidebar_width_bounds(float window_width) {
    return sidebar::clamp_width(window_width, std::numeric_limits<float>::max());
}

float Workspace::drawn_sidebar_width(float window_width) const {
    return sidebar::clamp_width(window_width, sidebar_width);
}

}  // namespace velto::app
