/*
 * Draws an overlay scrollbar for a uniform list and lets the pointer drag it. Each frame, prepaint
 * measures the list and places the thumb, then paint draws it and registers mouse handlers that
 * capture that frame's thumb. The shared ScrollbarDrag carries hover and drag state from one frame
 * to the next, while the scroll position itself lives in the source's handle.
 */
#include "src/home/home.hpp"
#include "src/ui/widgets.hpp"

namespace velto::home {

namespace {

struct ThumbFrame {
    std::optional<fw::Bounds> thumb;
    fw::Bounds strip;
    float max_scroll = 0;
};

float content_of(const ScrollSource& s) {
    return s.handle->item_height() * static_cast<float>(s.count) + s.padding_bottom;
}

ScrollMetrics metrics_of(const ScrollSource& source, fw::Window& window) {
    const auto list = window.bounds_of(source.list_id);
    // The bottom padding goes into both viewport and content, so it cancels out of the scroll
    // range: 30 rows of 40 in a 600 high list with padding 24 give 1224 - 624 = 600.
    const float viewport = (list ? list->size.height : 0) + source.padding_bottom;
    const float content = content_of(source);
    return {viewport, content, source.handle->offset()};
}

}  // namespace

fw::AnyElement scrollbar(ScrollSource source, std::shared_ptr<ScrollbarDrag> drag) {
    auto prepaint = [source, drag](fw::Bounds strip, fw::Window& window, fw::App&) {
        const ScrollMetrics m = metrics_of(source, window);
        ThumbFrame f{scrollbar_thumb(strip, m, *drag), strip, std::max(0.f, m.content - m.viewport)};
        if (f.thumb) window.insert_hitbox(window.current_gid(), *f.thumb, false);
        return f;
    };
    auto paint = [source, drag](fw::Bounds, ThumbFrame& f, fw::Window& window, fw::App&) {
        if (!f.thumb) {
            // With no thumb to hold, a drag in progress ends here, and no handlers are registered
            // for the frame.
            drag->dragging = false;
            return;
        }
        const fw::Bounds thumb = *f.thumb;
        drag->hovered = thumb.contains(window.mouse_position());
        const float b = drag->hovered || drag->dragging ? 6.f : 4.f;
        const float alpha = drag->dragging ? 0.40f : drag->hovered ? 0.32f : 0.22f;
        fw::Quad q;
        // The bar's right edge stays 2 px inside the thumb's box, so growing from 4 to 6 px on
        // hover widens it to the left.
        q.bounds = {{thumb.right() - 2 - b, thumb.top()}, {b, thumb.size.height}};
        q.background = ui::black_alpha(alpha);
        q.corner_radii = fw::Corners<float>::all(b / 2);
        window.paint_quad(q);

        const fw::Bounds strip = f.strip;
        const float max_scroll = f.max_scroll;
        const float content = content_of(source);
        window.on_mouse_event<fw::MouseDownEvent>(
            [drag, thumb, content](const fw::MouseDownEvent& e, fw::DispatchPhase phase, fw::Window& w, fw::App& app) {
                // A press on the thumb stores the content and thumb heights for the whole drag,
                // plus the grip point: a thumb top of 150 and a press at 170 give 20.
                // scrollbar_drag_offset subtracts that again, so the thumb does not jump to the
                // pointer.
                if (phase != fw::DispatchPhase::Bubble || e.button != fw::MouseButton::Left ||
                    !thumb.contains(e.position))
                    return;
                *drag = {true, e.position.y - thumb.top(), content, thumb.size.height, drag->hovered};
                app.stop_propagation();
                w.refresh();
            });
        window.on_mouse_event<fw::MouseMoveEvent>(
            [drag, thumb, strip, max_scroll, handle = source.handle](const fw::MouseMoveEvent& e,
                                                                     fw::DispatchPhase phase, fw::Window& w, fw::App&) {
                if (phase != fw::DispatchPhase::Bubble) return;
                if (drag->dragging) {
                    if (e.pressed_button == fw::MouseButton::Left) {
                        handle->set_offset(scrollbar_drag_offset(e.position.y, strip, *drag, max_scroll));
                    } else {
                        // The release happened outside the window.
                        drag->dragging = false;
                    }
                    w.refresh();
                } else if (thumb.contains(e.position) != drag->hovered) {
                    // paint works out hovered, so crossing the thumb's edge only has to ask for a
                    // new frame.
                    w.refresh();
                }
            });
        window.on_mouse_event<fw::MouseUpEvent>(
            [drag](const fw::MouseUpEvent& e, fw::DispatchPhase phase, fw::Window& w, fw::App&) {
                if (phase != fw::DispatchPhase::Bubble || e.button != fw::MouseButton::Left || !drag->dragging) return;
                drag->dragging = false;
                w.refresh();
            });
    };
    return fw::into_any(
        fw::canvas(std::move(prepaint), std::move(paint)).absolute().top(0).right(0).bottom(0).w(SCROLLBAR_WIDTH));
}

}  // namespace velto::home
