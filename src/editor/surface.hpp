#pragma once
// The editor surface: a canvas over the whole editor that draws nothing. It
// takes the platform's text input for the editor, sets the pointer (a hand
// over the hovered link, hidden while typing), asks for one more frame when
// a popover's anchor moved in this layout, keeps following the gesture in
// progress when the pointer leaves the editor, and then runs the editor's
// deferred work of the frame.

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "src/editor/view.hpp"

namespace velto::editor {

// The platform's text-input calls, passed to the editor unchanged. `bounds`
// (window coordinates) is the surface, where the input method goes when the
// editor cannot place the caret.
class EditorInputHandler final : public fw::InputHandler {
public:
    EditorInputHandler(fw::WeakEntity<Editor> editor, fw::App& app, fw::Bounds bounds = {})
        : editor_(std::move(editor)), app_(app), bounds_(bounds) {}

    std::optional<fw::Utf16Selection> selected_text_range() override;
    std::optional<fw::Utf16Range> marked_text_range() override;
    std::optional<fw::RangeText> text_for_range(fw::Utf16Range range) override;
    void replace_text_in_range(std::optional<fw::Utf16Range> range, std::string_view text) override;
    void replace_and_mark_text_in_range(std::optional<fw::Utf16Range> range, std::string_view text,
                                        std::optional<fw::Utf16Range> selected) override;
    void unmark_text() override;
    std::optional<fw::Bounds> bounds_for_range(fw::Utf16Range range) override;
    std::optional<std::size_t> character_index_for_point(fw::Point point) override;

    fw::Bounds bounds() const { return bounds_; }

private:
    template <class F>
    auto read(F&& fn) -> std::invoke_result_t<F, const Editor&>;

    fw::WeakEntity<Editor> editor_;
    fw::App& app_;
    fw::Bounds bounds_;
};

}  // namespace velto::editor

namespace velto::render {

// What the render saw of the editor, for the surface of that frame.
struct SurfaceFrame {
    fw::WeakEntity<editor::Editor> editor;
    fw::FocusHandle focus;
    // The popovers' anchors as they were placed, taken from the editor.
    std::vector<overlays::ResolvedAnchor> anchors;
    // Visual lines per logical line of each block the last frame laid out.
    page::LineSnapshot lines;
    // The surface origin of the last frame and the page's size as known.
    std::optional<fw::Point> origin;
    fw::Size viewport;
    bool read_mode = false;
    bool typing = false;
    // A text press, a divider, table or block drag, a cover or image drag.
    bool gesture = false;
};

struct SurfacePrepaint {
    std::vector<fw::Bounds> link_rects;
};

// Captures the frame's state; the editor's anchor list is left empty.
// `lines` is taken before the render empties the layout caches.
SurfaceFrame surface_frame(editor::Editor& ed, page::LineSnapshot lines, editor::EditorContext& cx);

// Whether the popovers were placed from a layout other than this one: the
// origin or the size moved, an anchor resolves otherwise, or a block's
// lines wrap otherwise. Floats compare by their bits, so a NaN that stays
// NaN is no change.
bool popovers_stale(const SurfaceFrame& frame, fw::Point origin_now, fw::Size size_now,
                    const overlays::AnchorMaps& maps_now);
bool frame_stale(const SurfaceFrame& frame, fw::Bounds bounds, const editor::Editor& ed);

SurfacePrepaint surface_prepaint(const SurfaceFrame& frame, fw::Bounds bounds, fw::Window& window, fw::App& app);
void surface_paint(const SurfaceFrame& frame, fw::Bounds bounds, SurfacePrepaint& state, fw::Window& window,
                   fw::App& app);

// The pointer hidden by typing comes back at the first move.
void reveal_pointer_on_move(editor::Editor& ed, editor::EditorContext& cx);
// The frame's deferred work: downloads, thumbnails, the current heading, the pending scroll.
void after_surface_paint(editor::Editor& ed, editor::EditorContext& cx);
void notify_editor(const fw::WeakEntity<editor::Editor>& editor, fw::App& app);
// Draws the editor again soon, when it still exists.
void redraw_task(fw::WeakEntity<editor::Editor> editor, fw::App& app);

// The surface element of this frame.
fw::AnyElement editor_surface(editor::Editor& ed, page::LineSnapshot lines, editor::EditorContext& cx);

}  // namespace velto::render
