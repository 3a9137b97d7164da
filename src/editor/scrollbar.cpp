/*
 * Turns a list's scroll position into a thumb rectangle, and pointer moves back into a scroll
 * position. list_scroll_metrics reads the list, scrollbar_prepaint places the thumb from those
 * numbers, and scrollbar_paint draws it and gives the mouse listeners their own copy. A press
 * freezes sizes in the shared ScrollbarState, later moves go through scrollbar_drag_distance to
 * scroll_list_to, and the following frame reads the new position.
 */
#include "src/editor/scrollbar.hpp"

#include <algorithm>

#include "core/theme/theme.hpp"
#include "src/ui/widgets.hpp"

namespace velto::render {

namespace {

constexpr float MIN_THUMB = 32;
constexpr float LANE = 12;

}  // namespace

std::optional<ScrollThumb> scrollbar_prepaint(const ScrollbarState& state, fw::Bounds track, ScrollMetrics m) {
    const bool dragging = state.dragging != 0;
    const float content = dragging ? state.content_height : m.content;
    const float v = m.viewport;
    // Both tests are negated comparisons so that a NaN height also ends here with no thumb.
    if (!(content > v + 1) || !(v > 0)) return std::nullopt;
    // The thumb takes the viewport's share of the content: 600 of 2400 gives 150. With 36000 of
    // content the share is 10, raised to 32, and a track shorter than that caps it.
    const float height =
        dragging ? state.thumb_height : std::min(std::max(v * v / content, MIN_THUMB), track.size.height);
    // During a drag the frozen content height meets the live scroll distance, so the ratio can
    // pass 1 and must be clamped.
    const float fraction = std::clamp(m.scrolled / (content - v), 0.f, 1.f);
    ScrollThumb t;
    t.top = track.top() + (track.size.height - height) * fraction;
    t.height = height;
    t.content = content;
    t.viewport = v;
    t.hitbox = {{track.right() - LANE, t.top}, {LANE, height}};
    return t;
}

float scrollbar_drag_distance(const ScrollbarState& state, fw::Bounds track, float pointer_y, float content,
                              float viewport) {
    const float room = std::max(track.size.height - state.thumb_height, 1.f);
    // With a 600 track, a 150 thumb and a grab offset of 20, a pointer 245 below the track's top
    // gives 225 / 450 = 0.5, half of the scrollable distance.
    const float f = std::clamp((pointer_y - state.grab_offset - track.top()) / room, 0.f, 1.f);
    const float end = std::max(content - viewport, 0.f);
    return f >= 1 ? end : f * end;
}

ThumbLook thumb_look(const ScrollbarState& state) {
    auto adapted = [](std::uint32_t rgb, float alpha) {
        return ui::fw_color(theme::adapt_color(theme::hex_hsla(rgb, alpha)));
    };
    // Dragging is tested first, so the thumb keeps its pressed look when the pointer slips off it.
    if (state.dragging) return {6, adapted(0x000000, 0.4f)};
    if (state.hovered) return {6, adapted(0x000000, 0.32f)};
    return {4, adapted(0x1F2329, 0.3f)};
}

ScrollMetrics list_scroll_metrics(const fw::ListState& list) {
    ScrollMetrics m;
    const auto top = list.logical_scroll_top();
    m.scrolled = list.offset_of(top.item) + top.offset;
    m.content = list.content_height();
    m.viewport = list.viewport().size.height;
    return m;
}

void scroll_list_to(fw::ListState& list, float distance) {
    const float estimate = list.estimated_height();
    const float left = std::max(distance, 0.f);
    // The first item whose bottom lies below the distance; offsets grow with
    // the index, so a binary search finds it.
    std::size_t lo = 0, hi = list.item_count();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        // offset_of(mid + 1) is the bottom of item mid. With heights 100, 200 and 300, a distance
        // of 250 ends at item 1 with 150 left over, and exactly 300 gives item 2 at 0.
        if (list.offset_of(mid + 1) > left) hi = mid;
        else lo = mid + 1;
    }
    if (lo < list.item_count()) {
        list.scroll_to({lo, left - list.offset_of(lo)});
        return;
    }
    // Past the last item: the list clamps to its end.
    if (list.item_count() > 0) {
        const std::size_t last = list.item_count() - 1;
        // Same heights, distance 650: 300 + 650 - 600 puts the offset at 350 in the last item, 50
        // past its bottom. An unmeasured last item counts with the estimate.
        list.scroll_to({last, list.height(last).value_or(estimate) + left - list.content_height()});
    }
}

void scrollbar_paint(fw::Bounds track, const std::optional<ScrollThumb>& thumb,
                     const std::shared_ptr<ScrollbarState>& state, const std::shared_ptr<fw::ListState>& list,
                     fw::Window& window) {
    if (!thumb) {
        // No listeners are installed without a thumb, so nothing later could end the drag.
        state->dragging = 0;
        return;
    }
    const bool over = thumb->hitbox.contains(window.mouse_position());
    if (over) window.set_cursor_style(fw::CursorStyle::Arrow);
    state->hovered = over;
    const ThumbLook look = thumb_look(*state);
    fw::Quad q;
    // The right edge stays 2 px inside the track, so a wider thumb grows to the left.
    q.bounds = {{track.right() - (2 + look.width), thumb->top}, {look.width, thumb->height}};
    q.background = look.color;
    q.corner_radii = fw::Corners<float>::all(look.width / 2);
    window.paint_quad(q);

    // The listeners run after this call returns, so they hold a copy and not the reference.
    const ScrollThumb t = *thumb;
    window.on_mouse_event<fw::MouseDownEvent>(
        [state, t](const fw::MouseDownEvent& e, fw::DispatchPhase phase, fw::Window& w, fw::App& app) {
            if (phase != fw::DispatchPhase::Bubble || e.button != fw::MouseButton::Left) return;
            if (!t.hitbox.contains(e.position)) return;
            state->dragging = 1;
            state->grab_offset = e.position.y - t.top;
            state->content_height = t.content;
            state->thumb_height = t.height;
            app.stop_propagation();
            w.refresh();
        });
    window.on_mouse_event<fw::MouseMoveEvent>(
        [state, list, track, t](const fw::MouseMoveEvent& e, fw::DispatchPhase phase, fw::Window& w, fw::App&) {
            if (phase != fw::DispatchPhase::Bubble) return;
            if (state->dragging) {
                if (e.pressed_button != fw::MouseButton::Left) {
                    // The release happened outside the window.
                    state->dragging = 0;
                } else {
                    // Metrics are read anew at each move, since measuring items during the drag
                    // can change the content height.
                    const ScrollMetrics now = list_scroll_metrics(*list);
                    const float f_end = scrollbar_drag_distance(*state, track, e.position.y, now.content, now.viewport);
                    scroll_list_to(*list, f_end);
                }
                w.refresh();
                return;
            }
            // Only crossing the thumb's edge asks for a redraw; the paint then updates `hovered`.
            if (t.hitbox.contains(e.position) != state->hovered) w.refresh();
        });
    window.on_mouse_event<fw::MouseUpEvent>(
        [state](const fw::MouseUpEvent& e, fw::DispatchPhase phase, fw::Window& w, fw::App&) {
            if (phase != fw::DispatchPhase::Bubble || e.button != fw::MouseButton::Left || !state->dragging) return;
            state->dragging = 0;
            w.refresh();
        });
}

}  // namespace velto::render
