// Pointer gestures over tables: selecting cells by dragging from the caret's
// cell, selecting and moving whole rows or columns from their handles,
// resizing a column from its strip, and the auto-scroll of a row drag.

#include <algorithm>
#include <chrono>
#include <vector>

#include "src/editor/blocks/table_geometry.hpp"
#include "src/editor/page/page.hpp"
#include "src/editor/view.hpp"

namespace velto::editor {

namespace {

using tables::BandRect;
using tables::TableAxis;
namespace gesture = tables::gesture;

// The handle strips of one axis as the last layout recorded them, for as
// long as the table still has the index.
std::vector<BandRect> bands_of(const Editor& ed, BlockId table, TableAxis axis) {
    std::vector<BandRect> out;
    const Table* t = ed.core.table(table);
    if (!t) return out;
    // Stopping at the first index without recorded bounds keeps a band's position in the vector
    // equal to its row or column index. Skipping the gap instead would shift the later bands by
    // one.
    const std::size_t count = axis == TableAxis::Row ? t->row_count() : t->column_count();
    for (std::size_t i = 0; i < count; ++i) {
        auto it = ed.table_line_bounds->find({table, static_cast<std::uint8_t>(axis), i});
        if (it == ed.table_line_bounds->end()) break;
        const fw::Bounds& b = it->second;
        out.push_back({b.left(), b.top(), b.size.width, b.size.height});
    }
    return out;
}

std::uint8_t mode_of(TableAxis axis) {
    return axis == TableAxis::Row ? editor::CellSelection::ROWS : editor::CellSelection::COLUMNS;
}

editor::CellSelection band_selection(BlockId table, TableAxis axis, std::uint64_t anchor, std::uint64_t head) {
    editor::CellSelection s;
    s.table = table;
    s.mode = mode_of(axis);
    (axis == TableAxis::Row ? s.anchor_row : s.anchor_col) = anchor;
    (axis == TableAxis::Row ? s.head_row : s.head_col) = head;
    return s;
}

}  // namespace

// The text selection's anchor names the fixed corner and the pointer the moving one. With the
// anchor in row 1, column 1 and the pointer over row 2, column 3, the selection runs from (1, 1)
// to (2, 3). False means no cell selection was set: the anchor is outside a table, no band was
// hit, or the pointer is in the anchor's own cell.
bool Editor::select_table_cells_at(fw::Point point, EditorContext& cx) {
    const auto cell = core.table_cell_of(core.selection.anchor.block);
    if (!cell) return false;
    const Table* t = core.table(cell->table);
    if (!t) return false;
    const BlockId table = cell->table;
    const std::uint64_t ar = cell->row;
    const std::uint64_t ac = cell->cell;
    // Until a cell selection exists in this table the pointer must hit a band. After that it is
    // clamped to the bands, so dragging past the table's edge keeps extending.
    const bool extending = core.cell_selection && core.cell_selection->table == table;
    const auto rows = bands_of(*this, table, TableAxis::Row);
    const auto cols = bands_of(*this, table, TableAxis::Column);
    auto find = [&](const std::vector<BandRect>& bands, TableAxis axis, float v) {
        return extending ? tables::band_at_clamped(bands, axis, v) : tables::band_at(bands, axis, v);
    };
    const auto row = find(rows, TableAxis::Row, point.y);
    if (!row) return false;
    const auto col = find(cols, TableAxis::Column, point.x);
    if (!col) return false;
    // The comparison below uses the cell that covering_cell returns, not the raw band indices, so
    // a position covered by the anchor's cell counts as that cell.
    const auto [r, c] = t->covering_cell(*row, *col);
    if (r != ar || c != ac) {
        const editor::CellSelection s{table, ar, ac, r, c, editor::CellSelection::CELLS};
        if (extending) {
            core.cell_selection = s;
            cx.notify();
            return true;
        }
        // The text selection collapses onto its anchor, not its head, because the next move looks
        // the starting cell up from that anchor again.
        core.selection.head = core.selection.anchor;
        core.block_selection.reset();
        core.cell_selection = s;
        close_popover();
        cx.notify();
        return true;
    }
    // Back in the starting cell, the cell selection is dropped and false is returned.
    if (extending) {
        core.cell_selection.reset();
        cx.notify();
    }
    return false;
}

void Editor::press_table_handle(BlockId table, TableAxis axis, std::uint64_t index, fw::Point point, bool shift,
                                EditorContext& cx) {
    if (read_mode) return;
    focus_self(cx);
    close_popover();
    slash_menu.open = false;
    drag_ui.in_progress = false;
    table_ui.delete_preview = false;
    const std::uint8_t mode = mode_of(axis);
    // An old anchor is reused only from the same table and axis; a column selection says nothing
    // about which row to extend from.
    const bool same_mode =
        core.cell_selection && core.cell_selection->table == table && core.cell_selection->mode == mode;
    if (shift) {
        // With rows selected from anchor 2, a shift press on row 5 selects 2 to 5. Without a
        // matching selection the pressed band is its own anchor.
        std::uint64_t anchor = index;
        if (same_mode)
            anchor = axis == TableAxis::Row ? core.cell_selection->anchor_row : core.cell_selection->anchor_col;
        core.select_cells(band_selection(table, axis, anchor, index));
        table_ui.gesture = gesture::SelectBands{table, axis};
        cx.notify();
        return;
    }
    if (same_mode)
        if (auto rect = core.cell_selection_rect(); rect && rect->second == table) {
            const std::uint64_t first = axis == TableAxis::Row ? rect->first.top : rect->first.left;
            const std::uint64_t last = axis == TableAxis::Row ? rect->first.bottom : rect->first.right;
            // A press inside the selected range leaves the selection alone so the whole range can
            // be dragged. With rows 2 to 4 selected, pressing row 3 stores index 3, first 2 and
            // last 4; finish_table_gesture narrows to row 3 if no drag followed.
            if (first <= index && index <= last) {
                table_ui.gesture = gesture::MoveBands{std::nullopt, table,   index,   first, last, point.x,
                                                      point.y,      point.x, point.y, axis,  false};
                cx.notify();
                return;
            }
        }
    core.select_cells(band_selection(table, axis, index, index));
    table_ui.gesture = gesture::SelectBands{table, axis};
    cx.notify();
}

void Editor::start_column_resize(BlockId table, std::uint64_t column, float width, float x, EditorContext& cx) {
    if (read_mode) return;
    // The starting width stays fixed as the base while the second copy follows the pointer. The
    // document is not changed until finish_table_gesture.
    table_ui.gesture = gesture::ResizeColumn{table, column, x, width, width};
    cx.notify();
}

void Editor::update_table_gesture(fw::Point point, bool held, EditorContext& cx) {
    if (!table_ui.gesture) return;
    // A move without the button held ends the gesture, so a release that was not seen directly
    // still commits it.
    if (!held) {
        finish_table_gesture(cx);
        return;
    }
    if (auto* resize = std::get_if<gesture::ResizeColumn>(&*table_ui.gesture)) {
        // Each width is worked out from the start values, not from the last width, so clamping or
        // rounding in one move does not carry into the next.
        resize->width = tables::resize_width(resize->start_width, resize->start_x, point.x);
        cx.notify();
        return;
    }
    if (auto* select = std::get_if<gesture::SelectBands>(&*table_ui.gesture)) {
        const auto row =
            tables::band_at_clamped(bands_of(*this, select->table, TableAxis::Row), TableAxis::Row, point.y);
        const auto col =
            tables::band_at_clamped(bands_of(*this, select->table, TableAxis::Column), TableAxis::Column, point.x);
        if (!row || !col || !core.cell_selection || core.cell_selection->table != select->table) return;
        editor::CellSelection s = *core.cell_selection;
        // The axis not being selected keeps its head at 0, so pointer movement along it does not
        // count as a change below.
        const std::uint64_t head_row = select->axis == TableAxis::Row ? *row : 0;
        const std::uint64_t head_col = select->axis == TableAxis::Row ? 0 : *col;
        if (s.head_row == head_row && s.head_col == head_col) return;
        s.head_row = head_row;
        s.head_col = head_col;
        core.cell_selection = s;
        cx.notify();
        return;
    }
    auto& move = std::get<gesture::MoveBands>(*table_ui.gesture);
    move.x = point.x;
    move.y = point.y;
    // Movement must exceed 2 on either axis: 2 to the right is still a press, 3 starts a drag.
    // Once set, the flag stays set even if the pointer comes back.
    if (!move.moved && (std::abs(point.x - move.press_x) > 2 || std::abs(point.y - move.press_y) > 2)) {
        move.moved = true;
        drag_ui.in_progress = true;
    }
    // This runs after the position and the moved flag are updated, since it reads both and returns
    // early for a press that has not moved.
    table_drop_gap();
    cx.notify();
}

void Editor::finish_table_gesture(EditorContext& cx) {
    // Taking the gesture out first leaves none active while the edit runs, and makes a second call
    // return at once.
    auto taken = std::exchange(table_ui.gesture, std::nullopt);
    if (!taken) return;
    table_ui.autoscroll_tick.reset();
    if (auto* resize = std::get_if<gesture::ResizeColumn>(&*taken)) {
        if (core.set_column_width(resize->table, resize->column, resize->width)) after_edit(cx);
    } else if (auto* move = std::get_if<gesture::MoveBands>(&*taken)) {
        if (move->moved) {
            drag_ui.in_progress = false;
            // Without a drop gap the rows or columns stay where they are, and after_edit runs only
            // if the model reports a move.
            if (move->drop && core.move_selected_rows_or_columns(move->drop->gap)) after_edit(cx);
        } else {
            core.select_cells(band_selection(move->table, move->axis, move->index, move->index));
        }
    }
    cx.notify();
}

void Editor::table_drop_gap() {
    if (!table_ui.gesture) return;
    auto* move = std::get_if<gesture::MoveBands>(&*table_ui.gesture);
    if (!move || !move->moved) return;
    const Table* t = core.table(move->table);
    if (!t) {
        move->drop.reset();
        return;
    }
    const auto cols = bands_of(*this, move->table, TableAxis::Column);
    const auto rows = bands_of(*this, move->table, TableAxis::Row);
    // Without recorded page bounds the right limit is the largest float, which in effect means no
    // limit.
    float view_right = std::numeric_limits<float>::max();
    if (*page_bounds) view_right = (*page_bounds)->right();
    move->drop = tables::drop_gap(*t, cols, rows, {move->axis, move->first, move->last, move->x, move->y, view_right});
}

void Editor::table_autoscroll(fw::Window& window, EditorContext& cx) {
    const auto* move = table_ui.gesture ? std::get_if<gesture::MoveBands>(&*table_ui.gesture) : nullptr;
    if (!move || !move->moved) return;
    // Scrolling moves the rows under a resting pointer, so the gap is worked out again here and
    // not only on pointer moves.
    table_drop_gap();
    const fw::Bounds view = page_list->viewport();
    const auto step = page::auto_scroll_step(move->y, view.top(), view.size.height, table_ui.autoscroll_tick, cx.now());
    // An empty step ends the chain of frames. A step of 0 scrolls nothing but still asks for the
    // next frame.
    if (!step) return;
    if (*step != 0) page::scroll_content_up(*page_list, *step);
    window.request_animation_frame();
}

void Editor::insert_table_row_or_column(BlockId table, bool column, std::uint64_t gap, EditorContext& cx) {
    if (read_mode) return;
    core.block_selection.reset();
    core.insert_row_or_column(table, column, gap);
    // The hovered gap was an index into the table before the insertion, so it is cleared.
    table_ui.insert_hover = {};
    focus_self(cx);
    after_edit(cx);
}

// Returns true when a drag consumed the move. A table gesture is served before a column divider
// drag, and for both a move without the left button finishes the drag.
bool Editor::continue_table_drag(const fw::MouseMoveEvent& e, EditorContext& cx) {
    const bool held = e.pressed_button == fw::MouseButton::Left;
    if (table_ui.gesture) {
        update_table_gesture(e.position, held, cx);
        return true;
    }
    if (column_ui.divider_drag) {
        if (held) drag_column_divider(e.position.x, cx);
        else commit_column_resize(cx);
        return true;
    }
    return false;
}

}  // namespace velto::editor
