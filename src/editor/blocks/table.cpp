// The table block: a grid of cells drawn as block runs, with handle strips
// above the columns and left of the rows, insert buttons at every gap,
// resize strips, the selection of cells and the drop line of a row or
// column drag. Presses start the gestures of table_gestures.cpp.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "core/i18n/i18n.hpp"
#include "framework/app/retained.hpp"
#include "src/editor/blocks/block.hpp"
#include "src/editor/blocks/detail.hpp"
#include "src/editor/blocks/table_geometry.hpp"
#include "src/editor/page/page.hpp"
#include "src/ui/widgets.hpp"

namespace velto::render {

namespace {

using namespace detail;
using tables::TableAxis;
namespace gesture = tables::gesture;
using editor::Editor;
using model::CellRect;
using model::Table;

// Element numbers: the block id packed with an offset and an index, always
// paired with the element's own name.
std::int64_t packed(BlockId table, std::uint64_t offset, std::uint64_t index) {
    return static_cast<std::int64_t>(table * 8192 + offset + index);
}
fw::ElementId table_id(std::string_view name, BlockId table, std::uint64_t offset, std::uint64_t index) {
    return fw::ElementId(std::string(name), packed(table, offset, index));
}

struct TableFacts {
    const Table* table = nullptr;
    BlockId id = 0;
    std::vector<float> widths;
    float total = 0;
    std::optional<CellRect> selected;  // the cell selection's rectangle on this table
    std::uint8_t mode = editor::CellSelection::CELLS;
    const gesture::MoveBands* dragged = nullptr;  // rows or columns of this table being dragged
    const gesture::ResizeColumn* resizing = nullptr;
    bool controls = false;
    bool block_selected = false;
    bool delete_preview = false;
    bool read_mode = false;
};

std::optional<CellRect> selection_rect(const Editor& ed, const Table& t, BlockId id, std::uint8_t& mode) {
    const auto& cs = ed.core.cell_selection;
    if (!cs || cs->table != id || t.rows.empty() || t.widths.empty()) return std::nullopt;
    const std::uint64_t last_row = t.row_count() - 1;
    const std::uint64_t last_col = t.column_count() - 1;
    CellRect r{std::min(std::min(cs->anchor_row, cs->head_row), last_row),
               std::min(std::min(cs->anchor_col, cs->head_col), last_col),
               std::min(std::max(cs->anchor_row, cs->head_row), last_row),
               std::min(std::max(cs->anchor_col, cs->head_col), last_col)};
    mode = cs->mode;
    if (mode == editor::CellSelection::ROWS) r.left = 0, r.right = last_col;
    if (mode == editor::CellSelection::COLUMNS) r.top = 0, r.bottom = last_row;
    return t.expand_rect(r);
}

// Whether the handles and insert buttons show, and whether the table is
// selected as a block.
void decide_controls(const RenderPass& pass, TableFacts& f) {
    const Editor& ed = *pass.editor;
    const bool read = ed.read_mode || pass.read_only;
    if (pass.selected_blocks && pass.selected_blocks->contains(f.id)) {
        f.block_selected = true;
        f.controls = !read;
        return;
    }
    if (ed.core.block_selection && read) return;
    if (!ed.core.block_selection && !ed.core.selection.is_collapsed()) {
        const bool s = pass.selection && pass.visible_order && pass.selection->contains(f.id, *pass.visible_order);
        if (s || read) {
            f.block_selected = s;
            f.controls = s && !read;
            return;
        }
    }
    if (read) return;
    const bool own_cells = ed.core.cell_selection && ed.core.cell_selection->table == f.id;
    bool caret_here = false;
    if (!ed.core.block_selection)
        if (auto cell = ed.core.table_cell_of(ed.core.selection.head.block)) caret_here = cell->table == f.id;
    if ((ed.table_ui.insert_hover.axis != TableAxis::None && ed.table_ui.insert_hover.table == f.id) ||
        (ed.table_ui.gesture && ed.table_ui.gesture->table() == f.id) ||
        (pass.editor_focused ? (caret_here || own_cells) : own_cells)) {
        f.controls = true;
        return;
    }
    f.controls = ed.hovered_block == f.id && !ed.pressing;
}

// The 3 × 3 dot of an idle insert button or the plus icon of a hovered one.
fw::AnyElement insert_button(const RenderPass& pass, const TableFacts& f, TableAxis axis, std::uint64_t gap, bool after,
                             float extent, fw::Window& window) {
    const Editor& ed = *pass.editor;
    const bool column = axis == TableAxis::Column;
    const bool hovered = ed.table_ui.insert_hover.is(f.id, axis, gap);
    const std::uint64_t offset = column ? 2048 : 6144;
    auto button =
        fw::div().id(table_id(column ? "tcol-ins" : "trow-ins", f.id, offset, gap)).absolute().cursor_pointer();
    if (column) {
        button.left(tables::column_insert_left(gap, after, extent, hovered));
        if (hovered) button.top(-15.4f).w(22).h(24);
        else button.top(-14).w(15).h(16);
    } else {
        button.left(-15.5f);
        if (hovered) {
            button.w(24).h(22);
            after ? button.bottom(-10.5f) : button.top(-11.5f);
        } else {
            button.w(19).h(15);
            after ? button.bottom(-7) : button.top(-8);
        }
    }
    if (hovered) {
        // The plus grows from its centre each time it appears.
        const fw::ElementId pin_id = table_id("table-pin", f.id, offset, gap);
        const float t = fw::animation_progress(window, pin_id, std::chrono::milliseconds(200), false);
        const float w = column ? 22.f : 24.f;
        const float h = column ? 24.f : 22.f;
        button.child(fw::svg(column ? "editor-icons/column-add.svg" : "editor-icons/row-add.svg")
                         .id(pin_id)
                         .absolute()
                         .left(w * (1 - t) / 2)
                         .top(h * (1 - t) / 2)
                         .w(w * t)
                         .h(h * t)
                         .text_color(tok(theme::UiToken::primary_500)));
    } else
        button.child(fw::div()
                         .absolute()
                         .left(column ? 6.f : 8.f)
                         .top(column ? 6.6f : 6.f)
                         .size(3)
                         .rounded(9999)
                         .bg(tok(theme::UiToken::block_placeholder)));
    const BlockId table = f.id;
    button.on_hover([weak = pass.handle, table, axis, gap](bool entered, fw::Window&, fw::App& app) {
        (void)weak.update(app, [&](Editor& ed, editor::EditorContext& cx) {
            if (entered) ed.table_ui.insert_hover = {table, axis, gap};
            else if (ed.table_ui.insert_hover.is(table, axis, gap)) ed.table_ui.insert_hover = {};
            else return;
            cx.notify();
        });
    });
    button.on_mouse_down(
        fw::MouseButton::Left,
        detail::stop_and_update(pass.handle,
                                [table, column, gap](Editor& ed, const fw::MouseDownEvent&, editor::EditorContext& cx) {
                                    ed.insert_table_row_or_column(table, column, gap, cx);
                                }));
    return fw::into_any(ui::tooltip(std::move(button), i18n::tr(column ? "插入列" : "插入行"), std::nullopt));
}

// How far outside the window a row still counts as in view, so scrolling
// reaches built rows before they show.
constexpr float ROW_VIEW_MARGIN = 250;

// A line's band, and its place kept for the next frames.
std::function<void(fw::Bounds, fw::Window&, fw::App&)> line_recorder(const RenderPass& pass, BlockId table,
                                                                     TableAxis axis, std::uint64_t i) {
    return
        [bands = pass.editor->table_line_bounds, extents = pass.editor->table_ui.row_extents,
         key = overlays::TableLineKey{table, static_cast<std::uint8_t>(axis), i}](fw::Bounds b, fw::Window&, fw::App&) {
            (*bands)[key] = b;
            (*extents)[key] = b;
        };
}
std::function<void(fw::Bounds, fw::Window&, fw::App&)> column_recorder(const RenderPass& pass, BlockId table,
                                                                       std::uint64_t i) {
    return line_recorder(pass, table, TableAxis::Column, i);
}
std::function<void(fw::Bounds, fw::Window&, fw::App&)> row_recorder(const RenderPass& pass, BlockId table,
                                                                    std::uint64_t i) {
    return line_recorder(pass, table, TableAxis::Row, i);
}

// The bands of the rows [first, first + heights.size()) under one spacer,
// stacked from their last heights.
std::function<void(fw::Bounds, fw::Window&, fw::App&)> spacer_recorder(const RenderPass& pass, BlockId table,
                                                                       std::uint64_t first,
                                                                       std::vector<float> heights) {
    return [bands = pass.editor->table_line_bounds, extents = pass.editor->table_ui.row_extents, table, first,
            heights = std::move(heights)](fw::Bounds b, fw::Window& window, fw::App&) {
        float top = b.top();
        bool came_into_view = false;
        for (std::size_t k = 0; k < heights.size(); ++k) {
            const fw::Bounds row{{b.left(), top}, {b.size.width, heights[k]}};
            const overlays::TableLineKey key{table, static_cast<std::uint8_t>(TableAxis::Row), first + k};
            (*bands)[key] = row;
            (*extents)[key] = row;
            came_into_view = came_into_view || !tables::row_out_of_view(std::pair{row.top(), row.bottom()}, 0,
                                                                        window.viewport_size().height, ROW_VIEW_MARGIN);
            top += heights[k];
        }
        // A jump or a scroll brought rows of this spacer into view: the next
        // frame builds them, with no input needed to ask for it.
        if (came_into_view) window.refresh();
    };
}

// ---- the header row that stays in view

// Shared by one table's header wrappers for one frame: the grid's rectangle
// (written by a recorder laid out before them) and the offset they move by.
struct PinCell {
    tables::PinRect grid;
    float offset = 0;
    float clip_top = 0;  // top of the visible area outside the table's own scroller
};
using PinStore = std::shared_ptr<std::unordered_map<BlockId, fw::Bounds>>;

// Wraps a header cell or a column handle and moves it down while the header
// is pinned; the first wrapper computes the offset and records the header.
class PinnedHeaderCell : public fw::Element {
public:
    PinnedHeaderCell(fw::AnyElement child, std::shared_ptr<PinCell> pin, BlockId table, PinStore store)
        : child_(std::move(child)), pin_(std::move(pin)), table_(table), store_(std::move(store)) {}

    fw::layout::NodeId request_layout(fw::Window& window, fw::App& app) override {
        return child_.request_layout(window, app);
    }
    void prepaint(fw::Bounds bounds, fw::Window& window, fw::App& app) override {
        if (store_) {
            const tables::Pin pin = tables::pin_header(pin_->grid, bounds.top(), bounds.size.height, pin_->clip_top);
            pin_->offset = pin.offset;
            cover_.reset();
            if (pin.header) {
                (*store_)[table_] = {{pin.header->x, pin.header->y}, {pin.header->w, pin.header->h}};
                cover_ = fw::Bounds{{pin.cover->x, pin.cover->y}, {pin.cover->w, pin.cover->h}};
            }
        }
        shifted_ = pin_->offset;
        if (shifted_ != 0) window.push_element_offset({0, shifted_});
        child_.prepaint(window, app);
        if (shifted_ != 0) window.pop_element_offset();
    }
    void paint(fw::Bounds, fw::Window& window, fw::App& app) override {
        if (cover_) {
            fw::Quad q;
            q.bounds = *cover_;
            q.background = tok(theme::UiToken::bg_body);
            window.paint_quad(q);
        }
        child_.paint(window, app);
    }

private:
    fw::AnyElement child_;
    std::shared_ptr<PinCell> pin_;
    BlockId table_;
    PinStore store_;
    std::optional<fw::Bounds> cover_;
    float shifted_ = 0;
};

// Notes the visible area's top before the table's scroller clips to itself.
class ClipRecorder : public fw::Element {
public:
    ClipRecorder(fw::AnyElement child, std::shared_ptr<PinCell> pin) : child_(std::move(child)), pin_(std::move(pin)) {}
    fw::layout::NodeId request_layout(fw::Window& window, fw::App& app) override {
        return child_.request_layout(window, app);
    }
    void prepaint(fw::Bounds, fw::Window& window, fw::App& app) override {
        const auto mask = window.content_mask();
        pin_->clip_top = mask ? mask->bounds.top() : 0.f;
        child_.prepaint(window, app);
    }
    void paint(fw::Bounds, fw::Window& window, fw::App& app) override { child_.paint(window, app); }

private:
    fw::AnyElement child_;
    std::shared_ptr<PinCell> pin_;
};

fw::AnyElement pinned(fw::AnyElement child, const std::shared_ptr<PinCell>& pin, BlockId table, PinStore store) {
    return fw::AnyElement(std::make_unique<PinnedHeaderCell>(std::move(child), pin, table, std::move(store)));
}

fw::Hsla handle_fill(const TableFacts& f, bool selected_in_mode) {
    if (f.block_selected) return tok(theme::UiToken::table_bar_selected);
    if (!selected_in_mode) return tok(theme::UiToken::handle_active);
    if (f.delete_preview) return tok(theme::UiToken::danger_bar);
    return tok(theme::UiToken::primary);
}

// A handle strip whose rectangle goes to the band map every layout.
// The extents map also keeps each built cell's content height, under an
// axis of its own, for the stand-in of a cell scrolled out sideways.
constexpr std::uint8_t CELL_CONTENT = 3;
overlays::TableLineKey content_key(BlockId table, std::size_t r, std::size_t c) {
    return {table, CELL_CONTENT, (std::uint64_t(r) << 32) | std::uint64_t(c)};
}

// Cell paddings: the stand-in takes the same, so its row keeps its height.
float cell_pad_top(bool fs) { return fs ? 8.f : 9.f; }
constexpr float CELL_PAD_BOTTOM = 9;

// The grid lines a cell's row and column count from: the table's own grid
// has the handle column and row first; a kept row's grid holds one row.
struct GridLines {
    int row = 2;  // line of row r = r + row
    int col = 2;
};

fw::Div handle(const RenderPass& pass, const TableFacts& f, TableAxis axis, std::uint64_t i, fw::Window& window,
               GridLines lines = {}) {
    const bool column = axis == TableAxis::Column;
    auto h = fw::div()
                 .id(table_id(column ? "tcol" : "trow", f.id, column ? 0 : 4096, i))
                 .relative()
                 .on_bounds(axis == TableAxis::Row ? row_recorder(pass, f.id, i) : column_recorder(pass, f.id, i));
    if (column) h.row_start(1).col_start(int(i) + 2).h(tables::HANDLE);
    else h.col_start(1).row_start(int(i) + lines.row);
    if (!f.controls) return h;

    const std::size_t count = column ? f.widths.size() : f.table->row_count();
    const bool selected = f.selected &&
                          f.mode == (column ? editor::CellSelection::COLUMNS : editor::CellSelection::ROWS) &&
                          (column ? (f.selected->left <= i && i <= f.selected->right)
                                  : (f.selected->top <= i && i <= f.selected->bottom));
    if (i == 0) h.rounded_tl(4);
    if (i + 1 == count) column ? h.rounded_tr(4) : h.rounded_bl(4);
    h.bg(handle_fill(f, selected));
    if (!selected) h.hover(ui::background_refinement(tok(theme::UiToken::table_bar_hover)));
    const BlockId table = f.id;
    h.on_mouse_down(fw::MouseButton::Left,
                    detail::stop_and_update(pass.handle, [table, axis, i](Editor& ed, const fw::MouseDownEvent& e,
                                                                          editor::EditorContext& cx) {
                        ed.press_table_handle(table, axis, i, e.position, e.modifiers.shift, cx);
                    }));
    h.child(insert_button(pass, f, axis, i, false, column ? f.widths[i] : 0, window));
    if (i + 1 == count) h.child(insert_button(pass, f, axis, count, true, column ? f.widths[i] : 0, window));
    if (!column && pass.editor->table_ui.insert_hover.axis == TableAxis::Row &&
        pass.editor->table_ui.insert_hover.table == f.id) {
        const std::uint64_t gap = pass.editor->table_ui.insert_hover.gap;
        if (gap == i || (gap == count && i + 1 == count)) {
            auto line = fw::div()
                            .id(table_id("trow-line", f.id, 8192, gap))
                            .absolute()
                            .left(11)
                            .w(f.total - 1)
                            .h(2)
                            .bg(tok(theme::UiToken::primary_500));
            gap == i ? line.top(-1) : line.bottom(-1);
            h.child(std::move(line));
        }
    }
    return h;
}

// `kept`, when given, keys the cell's content, kept between frames while
// it holds (the cell's frame around it is built each time).
fw::AnyElement cell_element(RenderPass& pass, const TableFacts& f, std::size_t r, std::size_t c, fw::Window& window,
                            GridLines lines = {}, std::optional<std::uint64_t> kept = std::nullopt) {
    const Table& t = *f.table;
    const model::TableCell& cell = t.rows[r][c];
    const bool fs = feishu();
    const std::size_t rs = std::max<std::uint32_t>(cell.rowspan, 1);
    const std::size_t e = c + cell.colspan;
    const float w = tables::width_before(f.widths, std::min(e, f.widths.size())) - tables::width_before(f.widths, c);
    auto el = fw::div()
                  .row_start(int(r) + lines.row)
                  .row_end(int(r + rs) + lines.row)
                  .col_start(int(c) + lines.col)
                  .col_end(int(e) + lines.col)
                  .relative()
                  .flex()
                  .flex_col()
                  .w(w)
                  .pl(fs ? 8.f : 10.f)
                  .pr(fs ? 8.f : 10.f)
                  .pt(cell_pad_top(fs))
                  .pb(CELL_PAD_BOTTOM)
                  .border_r(1)
                  .border_b(1)
                  .border_color(tok(theme::UiToken::table_line));
    if (cell.valign == "middle") el.justify_center();
    else if (cell.valign == "bottom") el.justify_end();
    if (r == 0) el.border_t(1);
    if (c == 0) el.border_l(1);
    const float radius = fs ? 0.f : themes::current_theme()->number("table.radius");
    const bool last_col = e >= t.column_count();
    const bool last_row = r + rs >= t.row_count();
    if (radius > 0) {
        if (r == 0 && c == 0) el.rounded_tl(radius);
        if (r == 0 && last_col) el.rounded_tr(radius);
        if (c == 0 && last_row) el.rounded_bl(radius);
        if (last_col && last_row) el.rounded_br(radius);
    }
    const bool header = r < t.header_rows || (c == 0 && t.header_column);
    const bool selected = f.selected && f.selected->contains(r, c);
    std::optional<fw::Hsla> own;
    if (cell.background)
        if (auto bg = theme::background_color(*cell.background)) own = ui::fw_color(*bg);
    if (selected && f.delete_preview) el.bg(tok(theme::UiToken::danger_cell));
    else if (header) el.bg(own.value_or(tok(theme::UiToken::table_header)));
    else if (own) el.bg(*own);
    if (selected && f.dragged) el.opacity(0.8f);
    // Hit tests in a table look only among its own texts.
    if (!pass.read_only)
        el.on_bounds([cells = pass.editor->cell_rects, table = f.id](fw::Bounds b, fw::Window&, fw::App&) {
            cells->push_back({table, b});
        });

    BlockRenderCtx inner;
    inner.width = w - (fs ? 17.f : 21.f);
    inner.compact = true;
    inner.no_handles = true;
    auto content = [&] {
        return fw::div()
            .flex()
            .flex_col()
            .on_bounds([extents = pass.editor->table_ui.row_extents, key = content_key(f.id, r, c)](
                           fw::Bounds b, fw::Window&, fw::App&) { (*extents)[key] = b; })
            .child(render_child_blocks(pass, cell.blocks, inner, window));
    };
    if (kept) {
        // Laid out alone at the width the cell's padding and borders leave.
        const float width = inner.width - (c == 0 ? 1.f : 0.f);
        const auto id = static_cast<std::int64_t>(packed(f.id, 0, 0) ^ (std::uint64_t(r) << 20) ^ c);
        el.child(fw::retained(window, fw::ElementId("tcell-kept", id), *kept, width,
                              [&] { return fw::into_any(content().w(width)); }));
    } else {
        el.child(content());
    }
    if (selected && !f.delete_preview) el.child(fw::div().absolute().inset(0).bg(tok(theme::UiToken::selection)));
    return fw::into_any(std::move(el));
}

// A cell scrolled out of view sideways: nothing but its last height, so its
// row stays as tall as the cell would make it.
fw::AnyElement cell_stand_in(const Table& t, std::size_t r, std::size_t c, float content_height, GridLines lines = {}) {
    const model::TableCell& cell = t.rows[r][c];
    const std::size_t rs = std::max<std::uint32_t>(cell.rowspan, 1);
    auto el = fw::div()
                  .row_start(int(r) + lines.row)
                  .row_end(int(r + rs) + lines.row)
                  .col_start(int(c) + lines.col)
                  .col_end(int(c + cell.colspan) + lines.col)
                  .pt(cell_pad_top(feishu()))
                  .pb(CELL_PAD_BOTTOM)
                  .border_b(1)
                  .child(fw::div().h(content_height));
    if (r == 0) el.border_t(1);
    return fw::into_any(std::move(el));
}

// ---- rows kept between frames

// Whether a row may be drawn from last frame's copy: no selection, drag or
// preview touches the table, and the editor shows the document as it is.
bool table_quiet(const RenderPass& pass, const TableFacts& f) {
    const Editor& ed = *pass.editor;
    return !pass.read_only && !pass.drag_preview && ed.core.selection.is_collapsed() && !ed.core.block_selection &&
           !f.selected && !f.block_selected && !(ed.table_ui.gesture && ed.table_ui.gesture->table() == f.id) &&
           !ed.marked_range;
}

// What every kept row of the table shares: sizes, which columns are out of
// view, theme and language, and the maps its recorders write to.
std::uint64_t table_key(const RenderPass& pass, const TableFacts& f, const std::vector<bool>& column_out) {
    const Editor& ed = *pass.editor;
    const Table& t = *f.table;
    page::KeyHasher h;
    h.u64(f.id).u64(t.row_count()).u64(t.column_count()).u64(t.header_rows).flag(t.header_column);
    for (float w : f.widths) h.f32(w);
    for (bool out : column_out) h.flag(out);
    h.u64(themes::STYLE_GENERATION.load(std::memory_order_relaxed)).flag(theme::dark_appearance()).flag(feishu());
    h.flag(i18n::english());
    h.flag(ed.read_mode).flag(pass.editor_focused).flag(f.delete_preview).flag(f.controls);
    for (const void* map :
         {static_cast<const void*>(pass.text_layouts.get()), static_cast<const void*>(pass.block_bounds.get()),
          static_cast<const void*>(pass.text_store ? pass.text_store.get() : ed.text_store.get()),
          static_cast<const void*>(ed.cell_rects.get()), static_cast<const void*>(ed.table_ui.row_extents.get())})
        h.u64(reinterpret_cast<std::uintptr_t>(map));
    return h.finish();
}

// A cell's blocks and looks, and the editor state drawn on those blocks,
// into `h`; false when the cell cannot be kept. `digests` are the walk's of
// the table's cells, or none; `at` is the cell's index among them.
bool hash_cell(const RenderPass& pass, const model::TableCell& cell, std::span<const std::uint64_t> digests,
               std::size_t at, page::KeyHasher& h) {
    const std::uint64_t* digest = at < digests.size() ? &digests[at] : nullptr;
    // Three words a cell, and its texts only when it has them: a row's key
    // then fits the hasher's buffer.
    h.u64(std::uint64_t(cell.colspan) << 32 | cell.rowspan);
    h.u64((cell.valign ? 1u : 0u) | (cell.background ? 2u : 0u));
    h.u64(digest ? *digest : cell.blocks.digest(&block_hash));
    if (cell.valign) h.text(*cell.valign);
    if (cell.background) h.text(*cell.background);
    for (const Block& b : cell.blocks) {
        if (!keepable(b)) return false;
        hash_shown_state(*pass.editor, b, h);
    }
    return true;
}

// The row's own key: its cells' keys. None: the row is built.
// `digests` are the walk's of the table's cells, or none; `first` is the
// row's first cell among them.
std::optional<std::uint64_t> row_key(const RenderPass& pass, const Table& t, std::size_t r, std::uint64_t shared,
                                     std::span<const std::uint64_t> digests, std::size_t first) {
    page::KeyHasher h;
    h.u64(shared).u64(r);
    for (std::size_t c = 0; c < t.rows[r].size(); ++c)
        if (!hash_cell(pass, t.rows[r][c], digests, first + c, h)) return std::nullopt;
    return h.finish();
}

// `row_key`, taken from the last frame's while the document holds the very
// row it was worked out from and nothing is drawn on the cells' blocks from
// outside them; worked out and noted otherwise.
std::optional<std::uint64_t> kept_row_key(const RenderPass& pass, const Table& t, BlockId id, std::size_t r,
                                          std::uint64_t shared, std::span<const std::uint64_t> digests,
                                          std::size_t first, std::uint64_t frame) {
    const Editor& ed = *pass.editor;
    if (draws_shown_state(ed)) return row_key(pass, t, r, shared, digests, first);
    auto [at, fresh] = ed.table_ui.kept_row_keys->try_emplace({id, r});
    tables::KeptRowKey& known = at->second;
    if (fresh || known.shared != shared || !known.row.shares(t.rows[r]))
        known = {t.rows[r], shared, row_key(pass, t, r, shared, digests, first), frame};
    else known.frame = frame;
    return known.key;
}

// The key of one cell's content alone, for a cell in a row that is built.
std::optional<std::uint64_t> cell_key(const RenderPass& pass, const Table& t, std::size_t r, std::size_t c,
                                      std::uint64_t shared, std::span<const std::uint64_t> digests, std::size_t first) {
    page::KeyHasher h;
    h.u64(shared).u64(r).u64(c);
    if (!hash_cell(pass, t.rows[r][c], digests, first + c, h)) return std::nullopt;
    return h.finish();
}

}  // namespace

fw::AnyElement render_table_block(RenderPass& pass, const Block& block, const BlockRenderCtx&, fw::Window& window) {
    const Editor& ed = *pass.editor;
    TableFacts f;
    f.table = &model::get<model::Table>(block.kind);
    f.id = block.id;
    f.read_mode = ed.read_mode || pass.read_only;
    f.delete_preview = ed.table_ui.delete_preview;
    if (ed.table_ui.gesture && ed.table_ui.gesture->table() == block.id) {
        f.resizing = std::get_if<gesture::ResizeColumn>(&*ed.table_ui.gesture);
        const auto* move = std::get_if<gesture::MoveBands>(&*ed.table_ui.gesture);
        if (move && move->moved) f.dragged = move;
    }
    std::optional<std::pair<std::size_t, float>> live;
    if (f.resizing) live = std::pair{static_cast<std::size_t>(f.resizing->column), f.resizing->width};
    f.widths = tables::shown_widths(f.table->widths, live);
    f.total = tables::width_before(f.widths, f.widths.size());
    f.selected = selection_rect(ed, *f.table, block.id, f.mode);
    if (!pass.read_only) decide_controls(pass, f);

    const Table& t = *f.table;
    std::vector<fw::TrackSize> tracks{fw::TrackSize::px(tables::HANDLE)};
    for (float w : f.widths) tracks.push_back(fw::TrackSize::px(w));
    auto grid = fw::div()
                    .relative()
                    .grid()
                    .grid_template_columns(tracks)
                    .grid_auto_rows(fw::TrackSize::auto_())
                    .w(f.total + tables::HANDLE);
    // Rows first, so the header and handles paint over them.
    // Rows wholly out of view keep their place as spacers of their last height;
    // the header row and rows tied by a merge are always drawn.
    const std::vector<bool> merged = tables::merged_rows(t);
    const float view_bottom = window.viewport_size().height;
    std::vector<bool> spacer(t.row_count(), false);
    // The rows holding the selection's ends are built wherever they are, so
    // the caret has a layout to scroll to (a spacer would send the page back
    // to the table's top on every keystroke).
    std::vector<editor::CellOf> held;
    for (BlockId end : {ed.core.selection.head.block, ed.core.selection.anchor.block})
        if (auto cell = ed.core.table_cell_of(end); cell && cell->table == f.id) held.push_back(*cell);
    auto held_row = [&](std::size_t r) {
        return std::ranges::any_of(held, [&](const editor::CellOf& h) { return h.row == r; });
    };
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        if (r < t.header_rows || merged[r] || held_row(r)) continue;
        auto it = ed.table_ui.row_extents->find({f.id, 0, r});
        if (it == ed.table_ui.row_extents->end()) continue;
        spacer[r] =
            tables::row_out_of_view(std::pair{it->second.top(), it->second.bottom()}, 0, view_bottom, ROW_VIEW_MARGIN);
    }
    const bool pinnable = tables::header_pinnable(t);
    std::shared_ptr<PinCell> pin;
    if (pinnable) {
        pin = std::make_shared<PinCell>();
        grid.child(
            fw::div().absolute().top(0).left(0).size_full().on_bounds([pin](fw::Bounds b, fw::Window&, fw::App&) {
                pin->grid = {b.left(), b.top(), b.size.width, b.size.height};
            }));
    }
    // Columns wholly out of view sideways, by where their handles were last.
    const float view_right = window.viewport_size().width;
    std::vector<bool> column_out(t.column_count(), false);
    for (std::size_t c = 0; c < t.column_count(); ++c) {
        auto it = ed.table_ui.row_extents->find({f.id, static_cast<std::uint8_t>(TableAxis::Column), c});
        if (it != ed.table_ui.row_extents->end())
            column_out[c] = tables::row_out_of_view(std::pair{it->second.left(), it->second.right()}, 0, view_right,
                                                    ROW_VIEW_MARGIN);
    }
    auto held_cell = [&](std::size_t r, std::size_t c) {
        return std::ranges::any_of(held, [&](const editor::CellOf& h) { return h.row == r && h.cell == c; });
    };
    // The grid of one kept band: a row of cells, or the column handles.
    auto band_grid = [](std::vector<fw::TrackSize> columns, float width) {
        return fw::div()
            .grid()
            .grid_template_columns(std::move(columns))
            .grid_auto_rows(fw::TrackSize::auto_())
            .w(width);
    };
    // A row no merge ties to others, away from the caret, is kept between
    // frames as a grid of its own: a keystroke then builds only its row.
    const bool quiet = table_quiet(pass, f);
    const std::uint64_t shared = quiet ? table_key(pass, f, column_out) : 0;
    const std::uint64_t frame = window.frames_drawn();
    // The walk has just hashed every cell; its digests spare hashing them again.
    std::vector<std::size_t> first_cell(t.row_count() + 1, 0);
    for (std::size_t r = 0; r < t.row_count(); ++r) first_cell[r + 1] = first_cell[r] + t.rows[r].size();
    std::span<const std::uint64_t> digests = render::walked_cell_digests(*ed.page_walk, t);
    if (digests.size() != first_cell.back()) digests = {};
    // The row's cells, or stand-ins for those out of view, into `into`.
    // In a row that is built, `keep_cells` keeps each cell's content but the
    // caret's between frames; a kept row holds its cells' contents whole.
    auto row_cells = [&](std::size_t r, fw::Div& into, GridLines lines, bool keep_cells) {
        // One stand-in holds the height of the row's one-row cells out of view.
        std::optional<std::pair<std::size_t, float>> tallest_out;
        for (std::size_t c = 0; c < t.rows[r].size() && c < t.column_count(); ++c) {
            const std::uint32_t span = t.rows[r][c].colspan;
            if (span == 0) continue;
            bool out = r >= t.header_rows;
            for (std::size_t k = c; out && k < std::min<std::size_t>(c + span, t.column_count()); ++k)
                out = column_out[k];
            if (out && !held_cell(r, c)) {
                auto it = ed.table_ui.row_extents->find(content_key(f.id, r, c));
                if (it != ed.table_ui.row_extents->end()) {
                    const float h = it->second.size.height;
                    if (t.rows[r][c].rowspan > 1) into.child(cell_stand_in(t, r, c, h, lines));
                    else if (!tallest_out || h > tallest_out->second) tallest_out = std::pair{c, h};
                    continue;
                }
            }
            const std::optional<std::uint64_t> kept = keep_cells && quiet && !held_cell(r, c)
                                                          ? cell_key(pass, t, r, c, shared, digests, first_cell[r])
                                                          : std::nullopt;
            into.child(cell_element(pass, f, r, c, window, lines, kept));
        }
        if (tallest_out) into.child(cell_stand_in(t, r, tallest_out->first, tallest_out->second, lines));
    };
    std::vector<bool> kept_rows(t.row_count(), false);
    // A row whose insert button is hovered animates its plus: built each frame.
    auto row_hovered = [&](std::size_t r) {
        const auto& hover = ed.table_ui.insert_hover;
        return hover.table == f.id && hover.axis == TableAxis::Row && (hover.gap == r || hover.gap == r + 1);
    };
    for (std::size_t r = pinnable ? 1 : 0; r < t.row_count(); ++r) {
        if (spacer[r]) continue;
        const auto key = quiet && !merged[r] && !held_row(r) && !row_hovered(r)
                             ? kept_row_key(pass, t, f.id, r, shared, digests, first_cell[r], frame)
                             : std::nullopt;
        if (!key) {
            row_cells(r, grid, {}, true);
            continue;
        }
        const float width = f.total + tables::HANDLE;
        // Placed in the table's grid by itself; its id keeps its place in the
        // id path when rows before it turn into spacers or are built, as a new
        // path would lay it out again.
        const fw::GridArea area{{int(r) + 2, 0, 1}, {1, -1, 1}};
        grid.child(fw::retained(
            window, table_id("trow-kept", f.id, 12288, r), *key, width,
            [&] {
                auto row = band_grid(tracks, width);
                row_cells(r, row, {1 - int(r), 2}, false);
                // The handle after the cells, so it paints over them as in the table's grid.
                row.child(handle(pass, f, TableAxis::Row, r, window, {1 - int(r), 2}));
                return fw::into_any(std::move(row));
            },
            area));
        kept_rows[r] = true;
    }
    for (std::size_t r = 0; r < t.row_count();) {
        if (kept_rows[r]) {
            ++r;
            continue;
        }
        if (!spacer[r]) {
            grid.child(handle(pass, f, TableAxis::Row, r, window));
            ++r;
            continue;
        }
        // A run of rows out of view is one spacer; each row keeps its band.
        std::vector<float> heights;
        float height = 0;
        std::size_t end = r;
        for (; end < t.row_count() && spacer[end]; ++end) {
            heights.push_back(std::max(ed.table_ui.row_extents->at({f.id, 0, end}).size.height, 0.f));
            height += heights.back();
        }
        grid.child(fw::div()
                       .row_start(int(r) + 2)
                       .row_end(int(end) + 2)
                       .col_start(1)
                       .col_end(-1)
                       .h(height)
                       .on_bounds(spacer_recorder(pass, f.id, r, std::move(heights))));
        r = end;
    }
    const std::optional<std::uint64_t> header_key = pinnable && quiet && !merged[0] && !held_row(0) && !row_hovered(0)
                                                        ? kept_row_key(pass, t, f.id, 0, shared, digests, 0, frame)
                                                        : std::nullopt;
    // Rows no longer drawn as kept, here or in a table not drawn last frame,
    // let go of the cells their keys came from.
    std::erase_if(*ed.table_ui.kept_row_keys, [&](const auto& entry) {
        const std::uint64_t read = entry.second.frame;
        return read != frame && (entry.first.first == f.id || read + 1 < frame);
    });
    if (header_key) {
        // The pinned header row kept whole: one wrapper moves all its cells.
        auto kept = fw::retained(window, table_id("trow-kept", f.id, 12288, 0), *header_key, f.total, [&] {
            std::vector<fw::TrackSize> own(tracks.begin() + 1, tracks.end());
            auto row = band_grid(std::move(own), f.total);
            row_cells(0, row, {1, 1}, false);
            return fw::into_any(std::move(row));
        });
        grid.child(pinned(fw::into_any(fw::div()
                                           .id(table_id("trow-place", f.id, 12288, 0))
                                           .row_start(2)
                                           .col_start(2)
                                           .col_end(-1)
                                           .child(std::move(kept))),
                          pin, f.id, ed.table_ui.pinned_headers));
    } else if (pinnable) {
        bool first = true;
        for (std::size_t c = 0; c < t.rows[0].size() && c < t.column_count(); ++c) {
            if (t.rows[0][c].colspan == 0) continue;
            grid.child(pinned(cell_element(pass, f, 0, c, window), pin, f.id,
                              first ? ed.table_ui.pinned_headers : PinStore{}));
            first = false;
        }
    }
    // The column handles are kept as one strip while the table is quiet and
    // no column insert button animates its plus.
    const bool column_hovered =
        ed.table_ui.insert_hover.table == f.id && ed.table_ui.insert_hover.axis == TableAxis::Column;
    if (quiet && !column_hovered) {
        const float width = f.total + tables::HANDLE;
        auto strip = fw::retained(
            window, table_id("tcol-kept", f.id, 0, 0), shared, width,
            [&] {
                auto row = band_grid(tracks, width);
                for (std::size_t c = 0; c < t.column_count(); ++c)
                    row.child(handle(pass, f, TableAxis::Column, c, window));
                return fw::into_any(std::move(row));
            },
            fw::GridArea{{1, 0, 1}, {1, -1, 1}});
        grid.child(pinnable ? pinned(std::move(strip), pin, f.id, {}) : std::move(strip));
    } else {
        for (std::size_t c = 0; c < t.column_count(); ++c) {
            if (pinnable)
                grid.child(pinned(fw::into_any(handle(pass, f, TableAxis::Column, c, window)), pin, f.id, {}));
            else grid.child(handle(pass, f, TableAxis::Column, c, window));
        }
    }

    if (f.controls && column_hovered)
        grid.child(fw::div()
                       .absolute()
                       .left(tables::column_insert_line_left(f.widths, ed.table_ui.insert_hover.gap))
                       .top(11)
                       .bottom(0)
                       .w(2)
                       .bg(tok(theme::UiToken::primary_500)));
    if (f.block_selected)
        grid.child(fw::div().absolute().left(10).top(10).right(0).bottom(0).bg(tok(theme::UiToken::block_hover)));
    if (!f.read_mode) {
        const bool own_resize = f.resizing != nullptr;
        const bool any_press = ed.pressing || ed.table_ui.gesture.has_value();
        for (std::size_t i = 0; i < f.widths.size(); ++i) {
            const std::int64_t n = packed(f.id, 10240, i);
            const std::string group = fmt::format("tres-{}", n);
            auto line = fw::div().ml(5).w(2).h_full();
            if (own_resize && f.resizing->column == i) line.bg(tok(theme::UiToken::primary_500));
            else if (!own_resize && !any_press)
                line.group_hover(group, ui::background_refinement(tok(theme::UiToken::primary_500)));
            const BlockId table = f.id;
            const float width = f.widths[i];
            grid.child(fw::div()
                           .id(fw::ElementId("tres", n))
                           .group(group)
                           .absolute()
                           .left(tables::resize_strip_left(f.widths, i))
                           .top(10)
                           .bottom(0)
                           .w(10)
                           .cursor(fw::CursorStyle::ResizeLeftRight)
                           .on_mouse_down(
                               fw::MouseButton::Left,
                               detail::stop_and_update(pass.handle,
                                                       [table, i, width](Editor& e, const fw::MouseDownEvent& ev,
                                                                         editor::EditorContext& cx) {
                                                           e.start_column_resize(table, i, width, ev.position.x, cx);
                                                       }))
                           .child(std::move(line)));
        }
    }
    if (f.dragged && f.dragged->drop) {
        auto drop = fw::div().absolute().bg(tok(theme::UiToken::primary_500));
        if (f.dragged->axis == TableAxis::Column) drop.left(f.dragged->drop->position).top(0).bottom(0).w(2);
        else drop.top(f.dragged->drop->position).left(0).right(0).h(2);
        grid.child(std::move(drop));
    }
    // The release ends a gesture wherever it happens.
    if (ed.table_ui.gesture && ed.table_ui.gesture->table() == f.id) {
        auto finish = [weak = pass.handle](const fw::MouseUpEvent&, fw::Window&, fw::App& app) {
            (void)weak.update(app, [](Editor& e, editor::EditorContext& cx) { e.finish_table_gesture(cx); });
        };
        grid.on_mouse_up(fw::MouseButton::Left, finish).on_mouse_up_out(fw::MouseButton::Left, finish);
    }

    auto scroller = fw::div()
                        .id(piece_id("table", block.id))
                        .flex_grow()
                        .flex_shrink()
                        .flex_basis(0)
                        .min_w(0)
                        .ml(-26)
                        .mt(-26)
                        .mr(-12)
                        .mb(-12)
                        .pl(16)
                        .pt(16)
                        .pr(12)
                        .pb(12)
                        .overflow_x_scroll()
                        .child(std::move(grid));
    auto wrapper = fw::div().flex().child(std::move(scroller));
    if (pin) return fw::AnyElement(std::make_unique<ClipRecorder>(fw::into_any(std::move(wrapper)), pin));
    return fw::into_any(std::move(wrapper));
}

}  // namespace velto::render
