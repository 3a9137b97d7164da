/*
 * Connects the editor to its window for one frame at a time. editor_surface captures a
 * SurfaceFrame during render, surface_prepaint stores the new bounds in the editor and collects
 * the hovered link's rectangles, and surface_paint compares the captured state with the present
 * layout, installs input and mouse listeners, and ends with after_surface_paint. The bounds stored
 * by one frame become the origin captured by the next, so the capture has to come before prepaint.
 * Access to the editor from callbacks goes through a weak handle, and a vanished editor turns
 * those calls into no-ops.
 */
#include "src/editor/surface.hpp"

#include <utility>

#include "src/editor/listeners.hpp"
#include "src/editor/page/page.hpp"

namespace velto::editor {

// `update` wraps the result in an optional that is empty once the editor is gone, and `fn` must
// itself return an optional. Both layers collapse into one, so a caller cannot tell a missing
// editor from an editor with no answer. The const view keeps queries from changing the editor.
template <class F>
auto EditorInputHandler::read(F&& fn) -> std::invoke_result_t<F, const Editor&> {
    auto r = editor_.update(app_, [&](Editor& e, EditorContext&) { return fn(std::as_const(e)); });
    if (!r) return std::nullopt;
    return std::move(*r);
}

std::optional<fw::Utf16Selection> EditorInputHandler::selected_text_range() {
    return read([](const Editor& e) { return e.selected_text_range(); });
}
std::optional<fw::Utf16Range> EditorInputHandler::marked_text_range() {
    return read([](const Editor& e) { return e.marked_text_range(); });
}
std::optional<fw::RangeText> EditorInputHandler::text_for_range(fw::Utf16Range range) {
    return read([&](const Editor& e) { return e.text_for_range(range); });
}
// Edits need the mutable editor and its context, so they bypass `read`; text arriving after the
// editor is gone is dropped.
void EditorInputHandler::replace_text_in_range(std::optional<fw::Utf16Range> range, std::string_view text) {
    (void)editor_.update(app_, [&](Editor& e, EditorContext& cx) { e.replace_text_in_range(range, text, cx); });
}
void EditorInputHandler::replace_and_mark_text_in_range(std::optional<fw::Utf16Range> range, std::string_view text,
                                                        std::optional<fw::Utf16Range> selected) {
    (void)editor_.update(
        app_, [&](Editor& e, EditorContext& cx) { e.replace_and_mark_text_in_range(range, text, selected, cx); });
}
void EditorInputHandler::unmark_text() {
    (void)editor_.update(app_, [](Editor& e, EditorContext& cx) { e.unmark_text(cx); });
}
std::optional<fw::Bounds> EditorInputHandler::bounds_for_range(fw::Utf16Range range) {
    return read([&](const Editor& e) { return e.bounds_for_range(range); });
}
std::optional<std::size_t> EditorInputHandler::character_index_for_point(fw::Point point) {
    return read([&](const Editor& e) { return e.character_index_for_point(point); });
}

// Leaves the handler's bounds at their default, while surface_paint constructs its own handler
// with the surface's bounds.
std::shared_ptr<fw::InputHandler> make_input_handler(fw::WeakEntity<Editor> editor, fw::App& app) {
    return std::make_shared<EditorInputHandler>(std::move(editor), app);
}

}  // namespace velto::editor

namespace velto::render {

using editor::Editor;
using editor::EditorContext;

namespace {

// Of the crop modes only Edges and Move count, being the ones compared here. The answer is taken
// at render, so a gesture begun later is followed outside only once another frame has been
// painted.
bool in_gesture(const Editor& ed) {
    const editor::CropMode crop = ed.image.crop_mode;
    return ed.pressing || ed.column_ui.divider_drag || ed.table_ui.gesture || ed.drag_ui.block.active() ||
           ed.cover_ui.edit.state == cover::CoverEdit::DRAGGING || ed.image.resize.state != editor::ResizeState::None ||
           crop == editor::CropMode::Edges || crop == editor::CropMode::Move;
}

// Over the editor its root's listeners follow the gesture; these take the
// pointer wherever else it goes, out of the window included.
void follow_gesture_outside(const SurfaceFrame& frame, fw::Bounds bounds, fw::Window& window) {
    auto editor = frame.editor;
    window.on_mouse_event<fw::MouseMoveEvent>(
        [editor, bounds](const fw::MouseMoveEvent& e, fw::DispatchPhase phase, fw::Window& w, fw::App& app) {
            // Points inside, edges included, are left to the root's listeners; otherwise one move
            // would be applied twice.
            if (phase != fw::DispatchPhase::Bubble || page::contains_inclusive(bounds, e.position)) return;
            (void)editor.update(app, [&](Editor& ed, EditorContext& cx) { ed.on_root_mouse_move(e, w, cx); });
        });
    window.on_mouse_event<fw::MouseUpEvent>(
        [editor, bounds](const fw::MouseUpEvent& e, fw::DispatchPhase phase, fw::Window&, fw::App& app) {
            if (phase != fw::DispatchPhase::Bubble || page::contains_inclusive(bounds, e.position)) return;
            (void)editor.update(app, [&](Editor& ed, EditorContext& cx) { ed.on_root_mouse_up(e.position, cx); });
        });
}

}  // namespace

SurfaceFrame surface_frame(Editor& ed, page::LineSnapshot lines, EditorContext& cx) {
    SurfaceFrame f;
    f.lines = std::move(lines);
    f.editor = cx.weak_self();
    f.focus = ed.focus_handle;
    f.anchors = ed.resolved_anchors;
    // Still the bounds of the previous prepaint. Before the first one there are none, and the
    // missing origin makes popovers_stale report true.
    if (*ed.page_bounds) f.origin = (*ed.page_bounds)->origin;
    f.viewport = ed.page_list->viewport().size;
    f.read_mode = ed.read_mode;
    f.typing = ed.typing;
    f.gesture = in_gesture(ed);
    return f;
}

// A true result makes surface_paint request another frame, so this has to settle to false once the
// layout stops moving. That is why bits are compared: with ==, a lasting NaN would differ from
// itself and request frames without end.
bool popovers_stale(const SurfaceFrame& frame, fw::Point origin_now, fw::Size size_now,
                    const overlays::AnchorMaps& maps_now) {
    if (!frame.origin || !overlays::same_bits(*frame.origin, origin_now)) return true;
    if (!overlays::same_bits(frame.viewport, size_now)) return true;
    return overlays::anchors_moved(frame.anchors, origin_now, maps_now, origin_now);
}

// Adds a comparison of the line snapshot captured at render with the layout as it is now, made
// only when the popover check finds no change.
bool frame_stale(const SurfaceFrame& frame, fw::Bounds bounds, const Editor& ed) {
    if (popovers_stale(frame, bounds.origin, bounds.size, ed.anchor_maps())) return true;
    return page::lines_differ(frame.lines, *ed.layout);
}

// The bounds are stored even when no link is hovered. The rectangles stay empty when there is no
// hovered link, its block has no layout entry or the editor is gone, and paint then leaves the
// pointer style alone.
SurfacePrepaint surface_prepaint(const SurfaceFrame& frame, fw::Bounds bounds, fw::Window&, fw::App& app) {
    SurfacePrepaint state;
    (void)frame.editor.update(app, [&](Editor& ed, EditorContext&) {
        *ed.page_bounds = bounds;
        if (!ed.link_hover.link) return;
        if (auto it = ed.layout->find(ed.link_hover.link_block); it != ed.layout->end())
            state.link_rects = it->second.rects_for_range(ed.link_hover.link->first, ed.link_hover.link->second);
    });
    return state;
}

void surface_paint(const SurfaceFrame& frame, fw::Bounds bounds, SurfacePrepaint& state, fw::Window& window,
                   fw::App& app) {
    // Read mode takes no typed text nor composition.
    if (!frame.read_mode && frame.focus.is_focused(window))
        window.handle_input(frame.focus, bounds,
                            std::make_shared<editor::EditorInputHandler>(frame.editor, app, bounds));

    const fw::Point mouse = window.mouse_position();
    for (const fw::Bounds& r : state.link_rects)
        if (page::contains_inclusive(r, mouse)) window.set_cursor_style(fw::CursorStyle::PointingHand);

    // Anchors are resolved again here because the popovers were placed before this layout was
    // known. The request waits for the next frame, since this one is already being painted.
    bool stale = false;
    (void)frame.editor.update(app, [&](Editor& ed, EditorContext&) {
        stale = popovers_stale(frame, bounds.origin, bounds.size, ed.anchor_maps());
    });
    if (stale) {
        auto editor = frame.editor;
        app.on_next_frame([editor](fw::App& a) { notify_editor(editor, a); }).detach();
    }

    // Hiding and the listener go together: the first move clears `typing`, so the next frame does
    // not hide the pointer again.
    if (frame.typing) {
        window.set_cursor_hidden_until_move();
        auto editor = frame.editor;
        window.on_mouse_event<fw::MouseMoveEvent>(
            [editor](const fw::MouseMoveEvent&, fw::DispatchPhase phase, fw::Window&, fw::App& a) {
                if (phase != fw::DispatchPhase::Bubble) return;
                (void)editor.update(a, [](Editor& ed, EditorContext& cx) { reveal_pointer_on_move(ed, cx); });
            });
    }

    if (frame.gesture) follow_gesture_outside(frame, bounds, window);

    // Files dragged from outside are followed over the whole window, so the
    // drop target goes when they leave the page.
    auto editor = frame.editor;
    // Listens in the capture phase, so a bubble handler that stops the event cannot hide it from
    // the drop tracking.
    window.on_mouse_event<fw::FileDropEvent>(
        [editor, bounds](const fw::FileDropEvent& e, fw::DispatchPhase phase, fw::Window&, fw::App& a) {
            if (phase != fw::DispatchPhase::Capture) return;
            (void)editor.update(
                a, [&](Editor& ed, EditorContext& cx) { editor::listeners::drag_files_over(ed, e, bounds, cx); });
        });

    (void)frame.editor.update(app, [](Editor& ed, EditorContext& cx) { after_surface_paint(ed, cx); });
}

void reveal_pointer_on_move(Editor& ed, EditorContext& cx) {
    // The listener stays installed until the next paint, so further moves may arrive first; they
    // end here without another notify.
    if (!ed.typing) return;
    ed.typing = false;
    cx.notify();
}

void after_surface_paint(Editor& ed, EditorContext& cx) {
    ed.spawn_web_image_downloads(cx);
    ed.flush_file_thumbnail_requests(cx);
    // Before the pending scroll is taken: a picked entry holds while the page scrolls to it.
    if (ed.follow_active_heading()) redraw_task(cx.weak_self(), cx.app());
    // The page list scrolls by item while the pending scroll names a block, so the callback
    // translates a block id into its item.
    ed.apply_pending_scroll(
        *ed.page_list, [&ed](editor::BlockId id) { return item_of_block(ed.core, ed.page_items_view, id); }, cx);
}

void notify_editor(const fw::WeakEntity<Editor>& editor, fw::App& app) {
    (void)editor.update(app, [](Editor&, EditorContext& cx) { cx.notify(); });
}

void redraw_task(fw::WeakEntity<Editor> editor, fw::App& app) {
    // Deferred because after_surface_paint calls this from inside an editor update, and
    // notify_editor would enter `update` a second time.
    app.defer([editor = std::move(editor)](fw::App& a) { notify_editor(editor, a); });
}

// The frame is built right here, during render, and not inside the first callback, where later
// changes to the editor would already show. The pair carries it on to paint together with the
// prepaint result. Absolute placement at full size covers the parent without taking room in its
// layout.
fw::AnyElement editor_surface(Editor& ed, page::LineSnapshot lines, EditorContext& cx) {
    return fw::into_any(
        fw::canvas(
            [frame = surface_frame(ed, std::move(lines), cx)](fw::Bounds b, fw::Window& w, fw::App& app) {
                return std::pair{frame, surface_prepaint(frame, b, w, app)};
            },
            [](fw::Bounds b, std::pair<SurfaceFrame, SurfacePrepaint>& s, fw::Window& w, fw::App& app) {
                surface_paint(s.first, b, s.second, w, app);
            })
            .absolute()
            .top(0)
            .left(0)
            .size_full());
}

}  // namespace velto::render
