// The overlay pass's countdown step: the settings dialog while it is open
// and, above it, the picker it has open.

#include "src/editor/countdown.hpp"
#include "src/editor/overlays/steps.hpp"

namespace velto::overlays::steps {

void countdown_dialog(Editor& ed, fw::Window& window, EditorContext& cx, Out& out) {
    if (!ed.countdown.open()) return;
    const fw::Size size = window.viewport_size();
    out.push_back(countdown::render_dialog(ed, size, cx.weak_self()));
    if (auto picker = countdown::render_pickers(ed, size, cx.app(), cx.weak_self())) out.push_back(std::move(*picker));
}

}  // namespace velto::overlays::steps
