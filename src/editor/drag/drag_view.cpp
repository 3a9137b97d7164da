// The block drag in the editor: its gestures, the work of each frame while
// it lasts, the highlight of the blocks it moved, and the overlays that every
// pointer drag lays over the editor (block, table band, column divider and
// image handle drags).

#include <algorithm>
#include <chrono>
#include <cmath>

#include "src/editor/blocks/block.hpp"
#include "src/editor/drag/badge.hpp"
#include "src/editor/page/page.hpp"
#include "src/editor/view.hpp"
#include "src/ui/widgets.hpp"

namespace velto::editor {

namespace {

constexpr std::uint32_t DROP_BLUE = 0x1456F0;
constexpr float CONTAINER_ALPHA = 0.09803922f;
// Both the width of one level bar and the distance from one bar to the next. The coloured part is
// 2 px narrower, so neighbouring bars show as separate pieces of 23 px.
constexpr float LEVEL_STEP = 25;
constexpr float PREVIEW_DROP = 28;  // the card hangs this far below the pointer
// A dragged block without a recorded height counts as one line when the
// preview decides how many blocks it can show.
constexpr float UNDRAWN_HEIGHT = 26;

float distance(fw::Point a, fw::Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Also painted behind each level bar, where it shows as the gap between two bars.
fw::Hsla card_background() {
    if (theme::dark_appearance()) return {0.6666667f, 0.0222f, 0.1765f, 1};
    return {0, 0, 1, 1};
}

// Covers the editor root, keeps the gesture's cursor wherever the pointer
// goes and hands the pointer to the editor as the root would.
fw::Div drag_layer(std::string_view id, fw::CursorStyle cursor, EditorContext& cx) {
    // The layer occludes what lies under it, so its own listeners pass moves and the left release
    // on to the editor's root handlers.
    auto layer = fw::div().id(fw::ElementId(std::string(id))).absolute().inset(0).cursor(cursor).occlude();
    layer.on_mouse_move(cx.listener([](Editor& ed, const fw::MouseMoveEvent& e, fw::Window& w, EditorContext& ecx) {
        ed.on_root_mouse_move(e, w, ecx);
    }));
    layer.on_mouse_up(fw::MouseButton::Left,
                      cx.listener([](Editor& ed, const fw::MouseUpEvent& e, fw::Window&, EditorContext& ecx) {
                          ed.on_root_mouse_up(e.position, ecx);
                      }));
    return layer;
}

// The table, column and block layers go through here and so share one priority; the image layer is
// added without deferring.
fw::AnyElement deferred_layer(fw::Div layer) { return fw::into_any(fw::deferred(std::move(layer)).priority(4)); }

}  // namespace

// Only records a possible drag at the press. Nothing changes on screen until drag_blocks sees the
// pointer travel more than START_DISTANCE. Read mode, an unknown block, a grid and a column leave
// the drag state as it was.
void Editor::start_block_drag(BlockId block, fw::Point at, EditorContext&) {
    if (read_mode) return;
    const model::BlockKind* kind = core.block_kind(block);
    if (!kind || kind->tag() == model::BlockTag::Grid || kind->tag() == model::BlockTag::Column) return;
    drag::BlockDrag d;
    std::vector<BlockId> selected;
    if (core.block_selection) selected = core.selected_blocks();
    // The whole selection moves only when it has two blocks or more and the pressed one is among
    // them. With blocks 3, 4 and 5 selected, pressing 4 drags all three, while pressing 9 drags 9
    // alone.
    if (selected.size() >= 2 && std::ranges::find(selected, block) != selected.end()) {
        d.state = drag::DragState::Selection;
        d.saved_selection = *core.block_selection;
        d.ids = std::move(selected);
    } else {
        d.state = drag::DragState::One;
        d.ids = {block};
    }
    // Measured once, at the press. Without a rectangle the size stays (0, 0), and
    // render_drag_overlays then leaves out the preview card.
    if (auto b = drag::blocks_bounds(core, *block_bounds, d.ids)) d.size = b->size;
    d.press = d.pointer = at;
    drag_ui.block = std::move(d);
    // One store per drag, reused by the preview of each frame until the drag ends.
    drag_ui.preview_store = std::make_shared<text::TextStore>();
}

void Editor::drag_blocks(fw::Point at, bool button_down, EditorContext& cx) {
    // A move without the left button means the release was missed. The drag then ends at the last
    // recorded pointer position; when no drag is active, finish_block_drag returns early.
    if (!button_down) {
        finish_block_drag(std::nullopt, cx);
        return;
    }
    if (!drag_ui.block.active()) return;
    drag_ui.block.pointer = at;
    if (!drag_ui.block.started) {
        // Travel of exactly 2 px is still a press: a move by (1, 1) is about 1.41 and starts
        // nothing, one by (2, 1) is about 2.24 and starts the drag.
        if (distance(at, drag_ui.block.press) <= drag::START_DISTANCE) return;
        drag_ui.block.started = true;
        // The handle's press selected the pressed block for its menu.
        if (drag_ui.block.state == drag::DragState::Selection) core.block_selection = drag_ui.block.saved_selection;
        close_popover();
        slash_menu.open = false;
        toolbar_hidden = true;
    }
    if (distance(at, drag_ui.block.press) > drag::DROP_DISTANCE) drag_ui.block.went_far = true;
    // Searched against the rectangles of the last frame; track_block_drag repeats the search each
    // frame, since scrolling moves the blocks under a resting pointer.
    drag_ui.block.target = block_drop_target(at, drag_ui.block.ids);
    cx.notify();
}

// Ends the drag and drops the blocks if the release qualifies. The state is taken out and replaced
// by an idle one first, so a release that is reported twice finds no active drag the second time
// and cannot move the blocks again.
void Editor::finish_block_drag(std::optional<fw::Point> release, EditorContext& cx) {
    drag::BlockDrag d = std::exchange(drag_ui.block, drag::BlockDrag{});
    if (!d.active()) return;
    drag_ui.preview_store.reset();
    // A press that never became a drag has not touched the selection or the toolbar, so there is
    // nothing to restore.
    if (!d.started) return;
    toolbar_hidden = false;
    // The release must lie more than 10 px from the press, wherever the pointer went in between:
    // dragging far out and back to 6 px drops nothing. The target is the one last found by a move
    // or a frame. drop_blocks stands last in the condition, so the document is untouched when an
    // earlier test fails.
    const fw::Point end = release.value_or(d.pointer);
    // A drop in read mode would only be rolled back with a notice.
    if (!read_mode && distance(end, d.press) > drag::DROP_DISTANCE && d.target &&
        core.drop_blocks(d.ids, d.target->target, drag::drop_place(d.target->side))) {
        core.block_selection.reset();
        // Starts the clock of the highlight; the ids can be moved out here because drop_blocks has
        // already used them.
        drag_ui.moved = drag::MovedBlocks{std::move(d.ids), cx.now()};
        after_edit(cx);
    }
    cx.notify();
}

// Gives no target when the pointer is outside the page's viewport, so releasing there moves
// nothing.
std::optional<drag::DropTarget> Editor::block_drop_target(fw::Point at, std::span<const BlockId> dragged) const {
    if (!page::contains_inclusive(page_list->viewport(), at)) return std::nullopt;
    // Must stay declared before the query, which refers to this set instead of holding its own.
    const drag::IdSet ids(dragged.begin(), dragged.end());
    drag::DropQuery q(*block_bounds, ids, at);
    // Has to run before the search, which relies on this index to visit only drawn siblings.
    q.index_drawn(core);
    return drag::drop_target(core, q, dragged);
}

std::optional<fw::AnyElement> Editor::moved_block_highlight(BlockId block, fw::Instant now) const {
    if (!drag_ui.moved || std::ranges::find(drag_ui.moved->ids, block) == drag_ui.moved->ids.end()) return std::nullopt;
    const auto alpha = drag::highlight_alpha(std::chrono::duration<float>(now - drag_ui.moved->at).count());
    if (!alpha) return std::nullopt;
    fw::Hsla color = ui::fw_color(theme::adapt_color(theme::Hsla{0.6166667f, 0.88f, 0.5098039f, 0.18f}));
    // The opacity scales the colour's own alpha: an alpha of 0.18 at half opacity becomes 0.09.
    color.a *= std::clamp(*alpha, 0.f, 1.f);
    return fw::into_any(fw::div().absolute().inset(0).rounded(3).bg(color));
}

// The work of one frame: notices a lost release, refreshes the drop target, scrolls near the
// viewport's edges and expires the highlight. It asks for another frame only while a started drag
// or a highlight still needs one.
void Editor::track_block_drag(fw::Window& window, EditorContext& cx) {
    if (drag_ui.block.active()) {
        const bool down = window.held_button() == fw::MouseButton::Left;
        // The first frame only samples the button. If it is not reported as held then, the value
        // stays 0 and the lost-release test below never ends this drag.
        if (drag_ui.block.button_seen == 2) {
            drag_ui.block.button_seen = down ? 1 : 0;
        } else if (drag_ui.block.button_seen == 1 && !down) {
            // The release went where no listener saw it.
            drag_ui.block = drag::BlockDrag{};
            // Unlike finish_block_drag, this path moves no blocks. The store and the toolbar still
            // have to be reset here, because the idle state just assigned covers neither.
            drag_ui.preview_store.reset();
            toolbar_hidden = false;
        }
    }
    if (drag_ui.block.active() && drag_ui.block.started) {
        drag_ui.block.target = block_drop_target(drag_ui.block.pointer, drag_ui.block.ids);
        const fw::Bounds view = page_list->viewport();
        // A missing or zero step leaves the list where it is. The scroll follows the target
        // search, so its effect on the target shows from the next frame.
        if (auto step = page::auto_scroll_step(drag_ui.block.pointer.y, view.top(), view.size.height,
                                               drag_ui.block.last_scroll, cx.now());
            step && *step != 0)
            page::scroll_content_up(*page_list, *step);
        // Without this, scrolling would stop as soon as the pointer rests, since no move event
        // would bring a new frame.
        window.request_animation_frame();
    }
    if (drag_ui.moved) {
        if (!page::timer_running(drag_ui.moved->at, cx.now(), page::MOVED_BLOCKS_TIME)) drag_ui.moved.reset();
        else window.request_animation_frame();
    }
}

std::vector<fw::AnyElement> Editor::render_drag_overlays(fw::Window& window, EditorContext& cx) {
    std::vector<fw::AnyElement> out;
    // Rectangles and pointer are in window coordinates while the overlays are placed relative to
    // the page, so the origin is subtracted throughout: a line at x 340 on a page starting at 240
    // gets left 100. Without recorded page bounds the origin is (0, 0).
    const fw::Point origin = *page_bounds ? (*page_bounds)->origin : fw::Point{};

    if (column_ui.divider_drag)
        out.push_back(deferred_layer(drag_layer("col-drag-overlay", fw::CursorStyle::ResizeLeftRight, cx)));

    if (table_ui.gesture) {
        if (std::holds_alternative<tables::gesture::ResizeColumn>(*table_ui.gesture)) {
            out.push_back(deferred_layer(drag_layer("table-drag-overlay", fw::CursorStyle::ResizeLeftRight, cx)));
        } else if (const auto* move = std::get_if<tables::gesture::MoveBands>(&*table_ui.gesture);
                   move && move->moved) {
            // Both ends count: bands 2 to 4 give 3. A reversed range counts as 1, which also keeps
            // the unsigned subtraction from wrapping.
            const std::uint64_t count = move->last >= move->first ? move->last - move->first + 1 : 1;
            auto layer = drag_layer("table-drag-overlay", fw::CursorStyle::ClosedHand, cx);
            layer.child(fw::div()
                            .absolute()
                            .left(move->x - origin.x)
                            .top(move->y - origin.y)
                            .child(render::table_drag_badge(move->axis == tables::TableAxis::Column, count)));
            out.push_back(deferred_layer(std::move(layer)));
        }
    }

    // Present from the press on, before the drag has started, because the full layer further down
    // appears only after that. The canvas has no size and serves only to register the window's
    // listeners when it is painted.
    if (drag_ui.block.active()) {
        // Moves and the release outside the editor still reach the drag.
        out.push_back(fw::into_any(
            fw::canvas([](fw::Bounds, fw::Window&, fw::App&) { return 0; },
                       [weak = cx.weak_self()](fw::Bounds, int&, fw::Window& w, fw::App&) {
                           w.on_mouse_event<fw::MouseMoveEvent>(
                               [weak](const fw::MouseMoveEvent& e, fw::DispatchPhase phase, fw::Window&, fw::App& app) {
                                   // Acting in the capture phase alone handles each event once,
                                   // before the elements under the pointer get it. The weak handle
                                   // keeps the listener from prolonging the editor's life.
                                   if (phase != fw::DispatchPhase::Capture) return;
                                   (void)weak.update(app, [&](Editor& ed, EditorContext& ecx) {
                                       ed.drag_blocks(e.position, e.pressed_button == fw::MouseButton::Left, ecx);
                                   });
                               });
                           w.on_mouse_event<fw::MouseUpEvent>([weak](const fw::MouseUpEvent& e, fw::DispatchPhase phase,
                                                                     fw::Window&, fw::App& app) {
                               // Releasing another button leaves the drag running.
                               if (phase != fw::DispatchPhase::Capture || e.button != fw::MouseButton::Left) return;
                               (void)weak.update(
                                   app, [&](Editor& ed, EditorContext& ecx) { ed.finish_block_drag(e.position, ecx); });
                           });
                       })
                .absolute()
                .top(0)
                .left(0)
                .size(0)));
    }

    if (drag_ui.block.active() && drag_ui.block.started) {
        auto layer = drag_layer("block-drag-overlay", fw::CursorStyle::ClosedHand, cx);
        const fw::Hsla blue = ui::rgb_color(DROP_BLUE);
        if (const auto& t = drag_ui.block.target) {
            // Added before the line and the bars so that they are drawn over the fill.
            if (t->container) {
                fw::Hsla fill = blue;
                fill.a *= CONTAINER_ALPHA;
                layer.child(fw::div()
                                .id("drop-container")
                                .absolute()
                                .left(t->container->left() - origin.x)
                                .top(t->container->top() - origin.y)
                                .w(t->container->size.width)
                                .h(t->container->size.height)
                                .rounded(3)
                                .bg(fill));
            }
            layer.child(fw::div()
                            .id("drop-line")
                            .absolute()
                            .left(t->line.left() - origin.x)
                            .top(t->line.top() - origin.y)
                            .w(t->line.size.width)
                            .h(2)
                            .rounded(1)
                            .bg(blue));
            const std::uint64_t n = std::min<std::uint64_t>(t->level, drag::MAX_CHAIN);
            fw::Hsla bar = blue;
            // More levels give more solid bars: n = 1 gives floor(170.67) / 255, about 0.67, and n
            // = 2 gives 192 / 255, about 0.75.
            bar.a = std::floor((1 - 1.f / static_cast<float>(n + 2)) * 256) / 255;
            for (std::uint64_t i = 0; i < n; ++i) {
                // Going into a block, the bars run right from the line's left edge; closing
                // levels, they run left of it. With the line at 300, one level into puts a bar at
                // 300, and two closed levels put bars at 275 and 250.
                const float step = LEVEL_STEP * static_cast<float>(t->into ? i : i + 1);
                const float x = t->into ? t->line.left() + step : t->line.left() - step;
                layer.child(fw::div()
                                .id(fw::ElementId("drop-level", static_cast<std::int64_t>(i)))
                                .absolute()
                                .left(x - origin.x)
                                .top(t->line.top() - origin.y)
                                .w(LEVEL_STEP)
                                .h(2)
                                .bg(card_background())
                                .child(fw::div().w(LEVEL_STEP - 2).h_full().bg(bar)));
            }
        }
        if (drag_ui.block.size.width > 0) layer.child(render_drag_preview(origin, window, cx));
        out.push_back(deferred_layer(std::move(layer)));
    }

    if (image.crop_mode == CropMode::Edges)
        out.push_back(fw::into_any(drag_layer("image-drag-layer", fw::CursorStyle::Crosshair, cx)));
    return out;
}

// Renders the dragged blocks anew into a card under the pointer. The scale narrows the width the
// blocks are laid out in and caps the card's height; whatever is taller is cut off.
fw::AnyElement Editor::render_drag_preview(fw::Point origin, fw::Window& window, EditorContext& cx) {
    const fw::Size size = drag_ui.block.size;
    const float s = drag::preview_scale(size);
    const bool dark = theme::dark_appearance();
    auto card = fw::div()
                    .id("drag-preview")
                    .absolute()
                    .left(drag_ui.block.pointer.x - origin.x)
                    .top(drag_ui.block.pointer.y - origin.y + PREVIEW_DROP)
                    .w(size.width * s)
                    .max_h(size.height * s)
                    .overflow_hidden()
                    .rounded(5)
                    .border(1)
                    .border_color(ui::rgb_color(0xDEE0E3))
                    .bg(card_background())
                    .shadow({fw::BoxShadow{fw::Hsla{0.6f, 0.1389f, 0.1412f, dark ? 0.3f : 0.1f}, {0, 6}, 24, 0}});

    // Its own caches: the preview's layouts never land in the page's.
    render::RenderPass pass;
    pass.editor = this;
    pass.text_layouts = std::make_shared<text::LayoutMap>();
    // The drop search reads the editor's own map. Sharing it would let the card's copies replace
    // the positions of the blocks on the page.
    pass.block_bounds = std::make_shared<std::unordered_map<BlockId, fw::Bounds>>();
    pass.read_only = true;
    pass.drag_preview = true;
    // Images draw their picture from the editor's own sources.
    pass.live = this;
    pass.cx = &cx;
    pass.text_store = drag_ui.preview_store ? drag_ui.preview_store : std::make_shared<text::TextStore>();
    pass.handle = cx.weak_self();
    render::BlockRenderCtx ctx;
    // The 4 px equal the card's two 1 px borders plus the 2 px left padding of each block.
    ctx.width = std::max(0.f, size.width * s - 4);
    ctx.top_level = true;

    auto content = fw::div().flex().flex_col();
    // A selection of thousands of blocks shows only what fits in the card.
    const float budget = size.height;
    // Adds up full-size recorded heights, so it is compared with the unscaled height. At a budget
    // of 300, drawn blocks of 290 and one undrawn block of 26 make 316 and end the loop.
    float shown = 0;
    std::optional<float> previous_after;
    for (BlockId id : drag_ui.block.ids) {
        // An id that no longer leads to a block in the document is skipped.
        const auto path = core.block_path(id);
        if (!path) continue;
        const auto at = editor::siblings_at_path(core.document.blocks, *path);
        if (!at || at->second >= at->first->size()) continue;
        const model::BlockList& siblings = *at->first;
        const auto index = static_cast<std::size_t>(at->second);
        const model::Block& block = siblings[index];
        const auto [before, after] = render::block_gap_pair(block, ctx);
        // Neighbouring gaps collapse to the larger one: 8 after and 12 before give 12, not 20. The
        // first block gets no gap.
        content.child(fw::div()
                          .pl(2)
                          .mt(previous_after ? std::max(*previous_after, before) : 0.f)
                          .child(render::render_block(pass, block, siblings, index, ctx, window)));
        previous_after = after;
        const auto drawn = block_bounds->find(id);
        shown += drawn != block_bounds->end() ? drawn->second.size.height : UNDRAWN_HEIGHT;
        // Tested after the block was added, so the one that crosses the budget is still included
        // and the card is not left empty by a small budget.
        if (shown > budget) break;
    }
    return fw::into_any(std::move(card).child(std::move(content)));
}

// Offers the move to the image drag, then the block drag, then the table drag, and stops at the
// first that takes it. An active block drag counts as having taken the move even if that move
// ended it.
bool Editor::continue_drag(const fw::MouseMoveEvent& e, EditorContext& cx) {
    if (continue_image_drag(e, cx)) return true;
    if (drag_ui.block.active()) {
        drag_blocks(e.position, e.pressed_button == fw::MouseButton::Left, cx);
        return true;
    }
    return continue_table_drag(e, cx);
}

}  // namespace velto::editor
