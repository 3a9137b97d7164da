#pragma once
// The overlay layer over the editor's page: everything that floats above it
// (the open popover, the menus that follow typed triggers, the bars and cards
// that follow the selection or the pointer) and the gutter handle. Built into
// the editor's own target, since every piece reads the Editor.
//
// The page render calls render_overlays once per frame before laying the
// page out, adds the elements in order to the page's outer container, takes
// `Editor::resolved_anchors` and, after layout, asks for one more frame when
// overlays::anchors_moved says so. The block renderer adds
// render_block_handle's element to the one block that shows the handle.

#include <cstddef>
#include <optional>
#include <vector>

#include "src/editor/view.hpp"
#include "src/editor/overlays/editor_ui.hpp"
#include "src/editor/overlays/numbering.hpp"
#include "src/editor/overlays/placement.hpp"

namespace velto::overlays {

using editor::Editor;
using editor::EditorContext;
using model::BlockId;
using model::BlockKind;

// A press listener that runs `fn` as an update of the Editor while it
// lives; `stop` keeps the press from the elements below.
template <class F>
fw::Listener<fw::MouseDownEvent> press(fw::WeakEntity<Editor> weak, bool stop, F fn) {
    return [weak = std::move(weak), stop, fn = std::move(fn)](const fw::MouseDownEvent&, fw::Window&, fw::App& app) {
        if (stop) app.stop_propagation();
        (void)weak.update(app, [&](Editor& ed, EditorContext& cx) { fn(ed, cx); });
    };
}

// A press listener that keeps the press from the page, then runs `fn` as an
// update of the Editor.
template <class F>
auto on_press(F fn, EditorContext& cx) {
    return press(cx.weak_self(), true, std::move(fn));
}

// `element` with a left press that stops there and runs `fn`.
template <class E, class F>
E on_left_press(E&& element, EditorContext& cx, F fn) {
    return std::move(element).on_mouse_down(fw::MouseButton::Left, on_press(std::move(fn), cx));
}

// This frame's floating elements, in drawing order; empty in read mode.
// Writes only `ed.resolved_anchors`.
std::vector<fw::AnyElement> render_overlays(Editor& ed, fw::Window& window, EditorContext& cx);

// The anchor's window bounds in the last layout.
std::optional<fw::Bounds> anchor_bounds(const Editor& ed, const OverlayAnchor& anchor);
// Looks the anchor up and appends the result, found or not, to the pass's list.
ResolvedAnchor record_anchor(Editor& ed, const OverlayAnchor& anchor);

// ---- the ordered-number menu (tag 3)

// What a frame of the menu saw of its item; its handlers act on these.
struct NumberMenuFacts {
    BlockId block = 0;
    editor::ListNumber numbers;
    std::uint64_t depth = 0;
    float x = 0;
    float y = 0;
};

// The press on a numbered item's marker at window point `press`.
void open_list_number_menu(Editor& ed, BlockId block, fw::Point press, std::uint64_t depth, EditorContext& cx);
std::optional<fw::AnyElement> render_list_number_menu(Editor& ed, fw::Window& window, EditorContext& cx);
// Rows 0 "继续之前的编号", 1 "开始新列表", 2 "修改编号值".
void list_number_action(Editor& ed, std::size_t row, const NumberMenuFacts& facts, EditorContext& cx);
// The enabled confirm button.
void list_number_confirm(Editor& ed, EditorContext& cx);

// ---- the gutter handle

enum class HandleVariant : std::uint8_t { Plus, Kind };

// What the gutter knows of a block: its variant and where the handle goes.
std::optional<HandleFacts> block_handle_facts(const Editor& ed, BlockId block);
// Whether the block renderer draws the handle for `block` this frame: never
// in read mode, while selecting with the pointer or with the slash menu
// open; the target of an open insert or block menu keeps its handle, and
// otherwise the hovered block shows one while its top is in view.
bool shows_block_handle(const Editor& ed, BlockId block);
// The handle for `block`, or none when the block does not exist. Its
// position is relative to the block's own top-left corner, so the caller
// adds it to the block's element (which must be positioned).
std::optional<fw::AnyElement> render_block_handle(Editor& ed, BlockId block, float first_line_height,
                                                  EditorContext& cx);
// A left press on a handle.
void block_handle_click(Editor& ed, BlockId block, HandleVariant variant, fw::Point press, EditorContext& cx);
// The handle's window rectangle in the last layout (plus: the plus button's
// size), recording the block and first-caret anchors; none while the block
// is not laid out.
std::optional<fw::Bounds> block_handle_bounds(Editor& ed, BlockId block, bool plus);

}  // namespace velto::overlays
