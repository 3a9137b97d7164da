#pragma once
// Two pieces of the frame the screens it places share.

#include <optional>
#include <vector>

#include "src/workspace/workspace.hpp"

namespace velto::app {

// A modal dialog over the window: the 25 % black mask, deferred at priority 3.
fw::AnyElement modal_layer(fw::ElementId mask_id, fw::Div dialog);
// Grow and shrink from a zero basis, minimum width 0, full height.
fw::Div fill_rest();

}  // namespace velto::app
