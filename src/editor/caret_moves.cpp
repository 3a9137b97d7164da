// The editor's caret moves: each reads the caches of the last frame, applies
// the computed move to the core and notifies.

#include <utility>

#include "src/editor/caret/caret.hpp"
#include "src/editor/view.hpp"

namespace velto::editor {

// Bundles the layouts and rectangles of the last frame into the one type that caret moves, hit
// testing and scroll planning read.
page::LayoutCache Editor::layout_cache() const {
    return page::LayoutCache{layout, block_bounds, cell_rects, image_rects};
}

// Returns a reference to shared storage, so use it at once: after an edit, a later call may refill
// caret_cache in place. Both orders are matched against change_counter, which therefore has to
// change whenever the visible blocks do.
const render::CaretOrder& Editor::caret_order() const {
    // The page walk built the order for the document it walked; a key that
    // arrives before the next frame after an edit gets one built here once.
    if (walked_for == core.change_counter) return page_walk->walk.caret;
    if (caret_cache_for != core.change_counter) {
        caret_cache.clear();
        caret_cache.append(core.visible_blocks());
        caret_cache.finish();
        caret_cache_for = core.change_counter;
    }
    return caret_cache;
}

namespace {

// What every caret move does besides moving: a composition in progress ends
// and an extended selection may show the floating toolbar again.
void after_move(Editor& ed, bool extend, EditorContext& cx) {
    ed.marked_range.reset();
    if (extend) ed.toolbar_hidden = false;
    cx.notify();
}

}  // namespace

void Editor::move_caret_horizontal(bool right, bool by_word, bool extend, EditorContext& cx) {
    const render::CaretOrder& order = caret_order();
    const auto cache = layout_cache();
    const caret::CaretMove move = caret::move_horizontal({core, order, cache}, right, by_word, extend);
    // Passing no x means a horizontal step drops the goal even when it goes nowhere.
    goal_x = caret::apply_move(core, move, std::nullopt);
    after_move(*this, extend, cx);
}

void Editor::move_caret_vertical(bool down, bool extend, EditorContext& cx) {
    const render::CaretOrder& order = caret_order();
    const auto cache = layout_cache();
    const caret::CaretMove move = caret::move_vertical({core, order, cache}, goal_x, down, extend, read_mode);
    // goal_x goes in twice: move_vertical aims at it, and apply_move returns it when the move says
    // Keep.
    goal_x = caret::apply_move(core, move, goal_x);
    // A move to the trailing paragraph collapses the selection even while extending, so it must
    // not count as an extended selection here.
    after_move(*this, extend && move.kind != caret::CaretMove::Kind::TrailingParagraph, cx);
}

std::size_t Editor::visual_line_boundary(bool end, bool extend, EditorContext& cx) {
    const render::CaretOrder& order = caret_order();
    const auto cache = layout_cache();
    const caret::CaretMove move = caret::line_boundary({core, order, cache}, end, extend);
    goal_x = caret::apply_move(core, move, std::nullopt);
    after_move(*this, extend, cx);
    return core.selection.head.offset;
}

std::optional<TextPos> Editor::hit_test(fw::Point point) const {
    const render::CaretOrder& order = caret_order();
    const auto cache = layout_cache();
    return caret::hit_test({core, order, cache}, point);
}

void Editor::drag_select_to(fw::Point point, EditorContext& cx) {
    // Table cell selection gets the drag first; when it takes it, the text selection's head stays
    // where it is.
    if (select_table_cells_at(point, cx)) return;
    const render::CaretOrder& order = caret_order();
    const auto cache = layout_cache();
    if (caret::drag_select_to(core, {core, order, cache}, point)) cx.notify();
}

void Editor::apply_pending_scroll(fw::ListState& list, const page::ItemOf& item_of, EditorContext& cx) {
    if (pending_scroll.kind == PendingScroll::None) return;
    // The request is cleared before it is planned, so it is served once unless the plan asks for
    // another try below.
    const PendingScroll taken = std::exchange(pending_scroll, PendingScroll{});
    page::PendingScroll request;
    switch (taken.kind) {
    case PendingScroll::TextPosition: request.kind = page::PendingScroll::POSITION; break;
    case PendingScroll::Block: request.kind = page::PendingScroll::BLOCK; break;
    default: request.kind = page::PendingScroll::CARET; break;
    }
    request.block = taken.block;
    request.offset = taken.offset;
    // The page's counter has eight bits: 300 is held at 255, where a bare cast would wrap to 44.
    request.attempts = static_cast<std::uint8_t>(std::min<std::uint32_t>(taken.attempts, 255));
    page::CaretTarget caret{core.selection.head.block, core.selection.head.offset, std::nullopt};
    if (core.block_selection) caret.selection_last = core.block_selection->last;
    const page::ScrollPlan plan = page::plan_pending_scroll(request, layout_cache(), caret, list.viewport(), item_of);
    page::apply_scroll_plan(list, plan);
    // Another try keeps the original target and takes over the plan's attempt count; resetting the
    // count here would lose track of the tries already made.
    if (plan.rearm) {
        pending_scroll = taken;
        pending_scroll.attempts = plan.rearm->attempts;
    }
    if (plan.request_frame) cx.notify();
}

}  // namespace velto::editor
