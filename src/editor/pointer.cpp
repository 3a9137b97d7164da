// The left button and the pointer on the page: presses place the caret and
// select, moves continue the drag in progress or track the hover, and a
// release ends the press and opens a pressed link.

#include <utility>

#include "src/editor/caret/caret.hpp"
#include "src/editor/view.hpp"

namespace velto::editor {

namespace {

// How far the page's content has moved up (down when negative) since the
// last layout placed its rows: a rectangle that layout recorded now stands
// this much higher on screen, until the next frame lays the page out again.
// The first row the layout showed stood where it was recorded; it now stands
// where the scroll top puts it, over the heights that layout measured.
float scrolled_since_layout(const fw::ListState& list) {
    const auto [first, last] = list.visible_range();
    const std::optional<fw::Bounds> laid = first < last ? list.bounds_for_item(first) : std::nullopt;
    if (!laid) return 0;
    const fw::ListState::ScrollTop top = list.logical_scroll_top();
    const float now = list.viewport().top() - top.offset + list.offset_of(first) - list.offset_of(top.item);
    return laid->top() - now;
}

}  // namespace

void Editor::on_mouse_down(const fw::MouseDownEvent& event, fw::Window&, EditorContext& cx) {
    focus_self(cx);
    close_popover();
    toolbar_hidden = false;
    slash_menu.open = false;
    marked_range.reset();

    // While a link card shows, the first press only hides it.
    link_hover.task.cancel();
    if (link_hover.card_shown) {
        hide_link_card(cx);
        return;
    }
    link_hover.link.reset();
    pressed_link_url.reset();
    press_point.reset();

    const bool shift = event.modifiers.shift;
    const fw::Point point = event.position;
    if (!shift) {
        if (press_inline_object(point)) {
            cx.app().stop_propagation();
            cx.notify();
            return;
        }
        if (event.click_count == 1 && !read_mode && press_in_gap(point)) {
            press_point = point;
            core.block_selection.reset();
            cx.notify();
            return;
        }
    }

    const auto pos = hit_test(point);
    if (!pos) return;
    if (!shift && !read_mode && press_formula(*pos, point, cx)) {
        cx.app().stop_propagation();
        return;
    }
    if (!shift) pressed_link_url = link_url_at(*pos);

    core.block_selection.reset();
    goal_x.reset();
    const auto clicks = static_cast<std::uint32_t>(std::max(event.click_count, 1));
    caret::place_press(core, *pos, clicks, shift);
    if (shift) {
        toolbar_hidden = false;
        (void)select_table_cells_at(point, cx);
    }
    // Only a single press starts a selecting drag.
    pressing = clicks == 1;
    restart_cursor_blink(cx);
    cx.notify();
}

void Editor::on_mouse_move(const fw::MouseMoveEvent& event, fw::Window&, EditorContext& cx) {
    if (continue_drag(event, cx)) return;
    const bool held = event.pressed_button == fw::MouseButton::Left;
    if (pressing) {
        if (held) drag_select_to(event.position, cx);
        else on_mouse_up(std::nullopt, cx);  // the release happened where the page could not see it
    }
    if (event.pressed_button || overlay.is<popover::CalloutPalette>() || read_mode) return;
    // Links and the neighbours' hovers (images, inline cards) both follow the pointer.
    track_link_hover(event.position, cx);
    track_inline_hover(event.position, cx);
    track_image_hover(event.position, cx);
    if (overlay.is_gutter_menu()) return;
    // A move that reaches the page after a scroll but before the frame that
    // lays the page out again meets the rectangles of the last layout: it is
    // read where the content stood then, so the block under the pointer on
    // screen wins, not the one the pointer was over before the scroll.
    const fw::Point at{event.position.x, event.position.y + scrolled_since_layout(*page_list)};
    const auto hovered = caret::gutter_hover(gutter_blocks, *block_bounds, at);
    if (hovered && hovered != hovered_block) {
        hovered_block = hovered;
        cx.notify();
    }
}

void Editor::on_mouse_up(std::optional<fw::Point> position, EditorContext& cx) {
    pressed_inline.reset();
    if (!pressing) return;
    if (position && !select_table_cells_at(*position, cx)) {
        if (auto hit = hit_test(*position); hit && *hit != core.selection.head) core.selection.head = *hit;
    }
    // A click opens the link it pressed; a drag that selected text does not.
    if (auto url = std::exchange(pressed_link_url, std::nullopt); url && core.selection.is_collapsed())
        open_link(*url, cx);
    pressing = false;
    cx.notify();
}

void Editor::on_root_mouse_move(const fw::MouseMoveEvent& event, fw::Window& window, EditorContext& cx) {
    if (cover_ui.edit.state == cover::CoverEdit::DRAGGING) {
        drag_cover(event, cx);
        return;
    }
    on_mouse_move(event, window, cx);
}

// Every gesture's end runs; each ignores a release that is not its own.
void Editor::on_root_mouse_up(fw::Point position, EditorContext& cx) {
    end_cover_drag(cx);
    // An image resize or crop drag; a resize that changed the image reports it.
    end_image_drag(cx);
    commit_column_resize(cx);
    finish_table_gesture(cx);
    finish_block_drag(position, cx);
    activate_inline_object(position, cx);
    gap_click_insert(position, cx);
    on_mouse_up(position, cx);
}

}  // namespace velto::editor
