#include <algorithm>

#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"
#include "src/workspace/workspace.hpp"

namespace velto::app {

namespace {

constexpr float SIDEBAR_MIN_WIDTH = 240;
constexpr float SIDEBAR_MAX_WIDTH = 800;
// What the sidebar leaves of the window to the page.
constexpr float PAGE_MIN_WIDTH = 540;

}  // namespace

float Workspace::sidebar_width_bounds(float window_width) {
    return std::max(std::min(window_width - PAGE_MIN_WIDTH, SIDEBAR_MAX_WIDTH), SIDEBAR_MIN_WIDTH);
}

float Workspace::drawn_sidebar_width(float window_width) const {
    return std::min(sidebar_width_bounds(window_width), std::max(sidebar_width, SIDEBAR_MIN_WIDTH));
}

void Workspace::start_sidebar_resize(float window_width, fw::Context<Workspace>& cx) {
    sidebar_width = drawn_sidebar_width(window_width);
    sidebar_resizing = true;
    cx.notify();
}

void Workspace::drag_sidebar(float x, float window_width, fw::Context<Workspace>& cx) {
    sidebar_width = std::clamp(x, SIDEBAR_MIN_WIDTH, sidebar_width_bounds(window_width));
    cx.notify();
}

void Workspace::finish_sidebar_resize(fw::Context<Workspace>& cx) {
    if (!sidebar_resizing) return;
    sidebar_resizing = false;
    cx.notify();
    auto* shared = shared_store::shared(cx.app());
    if (!shared) return;
    // A failed write keeps the width for this run only, as the stored file says.
    shared->run(
        cx.app(),
        [width = sidebar_width](store::Store& s, store::ParsedFiles&) {
            auto settings = store::load_settings(s);
            settings.sidebar_width = width;
            return store::save_settings(s, settings).has_value();
        },
        [](bool, fw::App&) {});
}

fw::AnyElement Workspace::render_sidebar_resize_handle(float width, fw::Context<Workspace>& cx) {
    const fw::Hsla accent = ui::rgb_color(ui::ACCENT_COLOR);
    auto line = fw::div().absolute().top(0).bottom(0).left(5).w(2).rounded(1).group_hover(
        "sidebar-resize", ui::background_refinement(accent));
    if (sidebar_resizing) line.bg(accent);
    return fw::into_any(
        fw::div()
            .id("sidebar-resize")
            .absolute()
            .top(0)
            .bottom(0)
            .left(width - 6)
            .w(15)
            .cursor(fw::CursorStyle::ResizeLeftRight)
            .group("sidebar-resize")
            .on_mouse_down(fw::MouseButton::Left, cx.listener([](Workspace& ws, const fw::MouseDownEvent&,
                                                                 fw::Window& w, fw::Context<Workspace>& cx) {
                cx.stop_propagation();
                ws.start_sidebar_resize(w.viewport_size().width, cx);
            }))
            .child(std::move(line)));
}

fw::AnyElement Workspace::render_sidebar_resize_overlay(fw::Context<Workspace>& cx) {
    // Window-wide listeners, so the drag follows the pointer beyond the
    // window's edge and a release anywhere ends it.
    auto follow =
        fw::canvas([](fw::Bounds, fw::Window&, fw::App&) { return 0; },
                   [weak = cx.weak_self()](fw::Bounds, int&, fw::Window& w, fw::App&) {
                       w.on_mouse_event<fw::MouseMoveEvent>(
                           [weak](const fw::MouseMoveEvent& e, fw::DispatchPhase phase, fw::Window& w, fw::App& app) {
                               if (phase != fw::DispatchPhase::Bubble) return;
                               (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                                   if (e.pressed_button == fw::MouseButton::Left)
                                       ws.drag_sidebar(e.position.x, w.viewport_size().width, cx);
                                   else ws.finish_sidebar_resize(cx);
                               });
                           });
                       w.on_mouse_event<fw::MouseUpEvent>([weak](const fw::MouseUpEvent& e, fw::DispatchPhase phase,
                                                                 fw::Window&, fw::App& app) {
                           if (phase != fw::DispatchPhase::Bubble || e.button != fw::MouseButton::Left) return;
                           (void)weak.update(
                               app, [](Workspace& ws, fw::Context<Workspace>& cx) { ws.finish_sidebar_resize(cx); });
                       });
                   })
            .absolute()
            .inset(0);
    auto overlay = fw::div()
                       .id("sidebar-resize-overlay")
                       .absolute()
                       .inset(0)
                       .cursor(fw::CursorStyle::ResizeLeftRight)
                       .occlude()
                       .child(std::move(follow));
    return fw::into_any(fw::deferred(std::move(overlay)).priority(4));
}

}  // namespace velto::app
