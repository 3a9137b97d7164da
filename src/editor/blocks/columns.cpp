// The column layout block: its columns side by side (or stacked below 578 px),
// the gaps between them with their divider lines and add buttons, the badges
// of a divider drag, and the editor operations those controls run.

#include <algorithm>
#include <chrono>
#include <string>

#include <fmt/format.h>

#include "core/i18n/i18n.hpp"
#include "core/i18n/text.hpp"
#include "src/editor/blocks/block.hpp"
#include "src/editor/blocks/columns_geometry.hpp"
#include "src/editor/blocks/detail.hpp"
#include "src/ui/widgets.hpp"

namespace velto {

namespace editor {

namespace {

// Turns pointer actions on a column layout into editor state and draws that state. A divider
// press, its moves and its release pass through start_column_drag, drag_column_divider and
// commit_column_resize, and the document's ratios change only at the release. Inserting a column
// changes the document at once and leaves an animation record behind. The renderer reads both
// through shown_column_ratios, has columns::arrange turn the ratios into widths, and places a gap
// after each column when they stand side by side. The gaps share column_ui.hovered_gap and
// column_ui.divider_drag, which decide what is lit, pinned or hidden.
std::vector<float> stored_ratios(const Block& grid) {
    std::vector<float> out;
    out.reserve(grid.children.size());
    for (const Block& child : grid.children) {
        const auto* col = std::get_if<model::kinds::Column>(&child.kind);
        out.push_back(col ? col->width_ratio : 0.f);
    }
    return out;
}

}  // namespace

// A running drag wins over an insert animation, and that over the stored ratios. The drag is
// matched by grid id, so other layouts keep showing their own values. A finished animation that is
// still in the map does no harm, since the blend then equals the stored ratios.
std::vector<float> Editor::shown_column_ratios(const Block& grid, fw::Instant now) const {
    if (column_ui.divider_drag && column_ui.divider_drag->grid == grid.id) return column_ui.divider_drag->working;
    std::vector<float> stored = stored_ratios(grid);
    if (auto it = column_ui.insert_anims.find(grid.id); it != column_ui.insert_anims.end()) {
        const float elapsed = std::chrono::duration<float>(now - it->second.started).count();
        return columns::blended_ratios(it->second.from, stored, elapsed);
    }
    return stored;
}

// Needs the layout's recorded bounds, because pointer travel is later measured as a fraction of
// its width. Without bounds, or without a column to the right of `left`, no drag begins.
void Editor::start_column_drag(BlockId grid, std::size_t left, float x, EditorContext& cx) {
    if (read_mode) return;
    const auto bounds = block_bounds->find(grid);
    if (bounds == block_bounds->end()) return;
    std::vector<float> ratios = core.column_ratios(grid);
    const float width = bounds->second.size.width;
    // Written as a negation so that a NaN width is refused along with zero and negative ones.
    if (!(width > 0) || left + 1 >= ratios.size()) return;
    // An unfinished insert blend would otherwise show again after the release and pull the columns
    // away from where they were dropped.
    column_ui.insert_anims.erase(grid);
    // Two copies: `ratios` stays as it was at the press and `working` is rewritten on each move,
    // so snapping and rounding do not add up over a drag.
    std::vector<float> working = ratios;
    column_ui.divider_drag = columns::ColumnDividerDrag{grid, std::move(ratios), std::move(working), left, x, width};
    cx.notify();
}

void Editor::drag_column_divider(float x, EditorContext& cx) {
    if (!column_ui.divider_drag) return;
    auto& d = *column_ui.divider_drag;
    if (columns::drag_divider(d.ratios, d.left, d.start_x, d.width, x, d.working)) cx.notify();
}

// Taking the drag out of column_ui first makes a second release a no-op. The notify comes even
// when the core reports no change, because the badges have to disappear.
void Editor::commit_column_resize(EditorContext& cx) {
    auto drag = std::exchange(column_ui.divider_drag, std::nullopt);
    if (!drag) return;
    core.set_column_ratios(drag->grid, drag->working);
    if (core.changed) after_edit(cx);
    cx.notify();
}

// The old ratios are read before the core inserts, then get a 0 where the new column went, so both
// ends of the blend have equal length. With 0.5 and 0.5 and index 1 the animation starts from 0.5,
// 0, 0.5. An index past the end is treated as appending. If the core adds nothing, no animation
// starts.
void Editor::insert_grid_column(BlockId grid, std::uint64_t index, EditorContext& cx) {
    if (read_mode) return;
    std::vector<float> before = core.column_ratios(grid);
    if (!core.insert_grid_column(grid, index).added) return;
    before.insert(before.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(index, before.size())), 0.f);
    // Finished animations go as a new one starts, so the map never grows.
    (void)age_column_insert_anims(cx.app().now());
    column_ui.insert_anims[grid] = {std::move(before), cx.app().now()};
    // A hovered gap is remembered by its index, and the insertion renumbers the gaps that follow.
    column_ui.hovered_gap.reset();
    focus_self(cx);
    after_edit(cx);
}

void Editor::press_column_filler(BlockId column, EditorContext& cx) {
    if (read_mode) return;
    core.child_trailing_paragraph(column);
    focus_self(cx);
    after_edit(cx);
}

// Zero is refused because the caret goes into the first column's paragraph, which must exist;
// counts above MAX_COLUMNS are cut to it.
void Editor::insert_column_layout(std::size_t count, EditorContext& cx) {
    if (read_mode || count == 0) return;
    BlockList children;
    for (Block& column : columns::equal_columns(std::min(count, columns::MAX_COLUMNS)))
        children.push_back(std::move(column));
    Block layout = Block::of_kind(BlockKind::Grid{}).with_children(std::move(children));
    // Read now, because the layout is moved into the core on the next line and must not be used
    // afterwards.
    const BlockId first = layout.children.front().children.front().id;
    const BlockId made = core.insert_block(std::move(layout));
    core.text_block_after(made);
    core.selection = Selection::caret({first, 0});
    after_edit(cx);
}

// Drops the animations that have run their full time and tells whether any are still running. One
// aged exactly INSERT_ANIM_SECS counts as finished, which agrees with the strict comparison in
// render_columns_block.
bool Editor::age_column_insert_anims(fw::Instant now) {
    std::erase_if(column_ui.insert_anims, [&](const auto& entry) {
        return std::chrono::duration<float>(now - entry.second.started).count() >= columns::INSERT_ANIM_SECS;
    });
    return !column_ui.insert_anims.empty();
}

}  // namespace editor

namespace render {

namespace {

using namespace detail;
using editor::Editor;

// Makes one number out of grid and gap for element ids and group names: grid 3, gap 2 gives 50.
// Numbers of different grids stay apart as long as the gap is below 16, so raising MAX_COLUMNS
// beyond that needs a larger factor.
std::int64_t gap_number(BlockId grid, std::size_t gap) { return static_cast<std::int64_t>(grid * 16 + gap); }

// Whether the column backgrounds are filled.
bool grid_controls(const Editor& ed, const Block& grid) {
    // The order of these tests matters: a drag or a hovered gap shows the fill even under a block
    // selection, while the caret test at the end counts only without one.
    if (ed.column_ui.divider_drag && ed.column_ui.divider_drag->grid == grid.id) return !ed.read_mode;
    if (ed.read_mode) return false;
    if (ed.column_ui.hovered_gap && ed.column_ui.hovered_gap->grid == grid.id) return true;
    if (ed.core.block_selection) return false;
    return ui::tree_contains(grid, ed.core.selection.head.block);
}

// Makes the hover listener for one strip or one add button. Leaving clears the shared state only
// if it still names this very target, so when the pointer passes from strip to button and the
// button's enter comes first, the strip's late leave does not wipe it.
auto gap_hover(const RenderPass& pass, BlockId grid, std::size_t gap, bool on_add) {
    return [weak = pass.handle, grid, gap, on_add](bool entered, fw::Window&, fw::App& app) {
        (void)weak.update(app, [&](Editor& ed, editor::EditorContext& cx) {
            const columns::ColumnGapHover mine{grid, gap, on_add};
            if (entered) ed.column_ui.hovered_gap = mine;
            else if (ed.column_ui.hovered_gap == mine) ed.column_ui.hovered_gap.reset();
            else return;
            cx.notify();
        });
    };
}

// Builds the gap to the right of column `gap`. The last one has no column beyond it, so it gets
// neither a coloured line nor a drag listener, only the add button.
fw::AnyElement gap_element(const RenderPass& pass, const Block& grid, std::size_t gap, bool last, bool dragging,
                           fw::Window& window) {
    const Editor& ed = *pass.editor;
    const std::int64_t n = gap_number(grid.id, gap);
    const auto& hover = ed.column_ui.hovered_gap;
    const bool on_this = hover && hover->grid == grid.id && hover->gap == gap;
    const bool read = ed.read_mode || pass.read_only;
    // Decides opacity alone: a cold strip remains in the tree, so its hover listener can still
    // report the pointer that makes it hot.
    const bool hot = (on_this || (dragging && ed.column_ui.divider_drag->left == gap)) && !ed.pressing && !read;
    const bool pinned = on_this && hover->on_add_button && !dragging;
    const bool dragged = dragging && ed.column_ui.divider_drag->left == gap;

    auto line = fw::div().w(2).flex_grow().flex_shrink().flex_basis(0).min_h(26).rounded(2);
    // The gap's number is part of the group name, so hovering colours this gap's line and not
    // those of its neighbours.
    const std::string group = fmt::format("gap-hs-{}", n);
    if (!last) {
        line.bg((dragged || pinned) ? tok(theme::UiToken::primary_500) : tok(theme::UiToken::line_border));
        // Left out during a drag, so other dividers do not light up as the pointer crosses them.
        if (!dragging) line.group_hover(group, ui::background_refinement(tok(theme::UiToken::primary_500)));
    }
    auto hot_band = fw::div()
                        .id(fw::ElementId("gap-hot", n))
                        .group(group)
                        .flex_grow()
                        .flex_shrink()
                        .flex_basis(0)
                        .min_h(26)
                        .w_full()
                        .p_y(4)
                        .p_x(5)
                        .flex()
                        .flex_col()
                        .items_center()
                        .justify_center()
                        .child(std::move(line));
    // Presses that would change a document open for reading are not taken.
    if (!last && !read)
        hot_band.cursor(fw::CursorStyle::ResizeLeftRight)
            .on_mouse_down(
                fw::MouseButton::Left,
                detail::stop_and_update(pass.handle, [id = grid.id, gap](Editor& e, const fw::MouseDownEvent& ev,
                                                                         editor::EditorContext& cx) {
                    e.start_column_drag(id, gap, ev.position.x, cx);
                }));
    auto band = fw::div().absolute().left(0).right(0).flex().flex_col().justify_center();
    // With the add button hovered the line grows by 14 px at the top and 22 px at the bottom,
    // marking where the new column would go.
    if (pinned) band.top(-6).bottom(-14);
    else band.top(8).bottom(8);
    band.child(std::move(hot_band));

    auto strip = fw::div()
                     .id(fw::ElementId("gap-strip", n))
                     .absolute()
                     .top(0)
                     .bottom(0)
                     .left(4)
                     .w(12)
                     .opacity(hot ? 1.f : 0.f)
                     .on_hover(gap_hover(pass, grid.id, gap, false))
                     .child(std::move(band));
    // A full layout offers no button, and none appears during a drag or while reading.
    if (grid.children.size() < columns::MAX_COLUMNS && !dragging && !read) {
        auto add = fw::div()
                       .id(fw::ElementId("gap-add", n))
                       .absolute()
                       .top(-15)
                       .left(-2)
                       .size(16)
                       .flex()
                       .items_center()
                       .justify_center()
                       .cursor_pointer()
                       .on_hover(gap_hover(pass, grid.id, gap, true))
                       .on_mouse_down(fw::MouseButton::Left,
                                      detail::stop_and_update(pass.handle,
                                                              [id = grid.id, gap](Editor& e, const fw::MouseDownEvent&,
                                                                                  editor::EditorContext& cx) {
                                                                  // The new column takes the index after the gap's
                                                                  // left neighbour: gap 0 inserts at 1, and the last
                                                                  // gap of three columns inserts at 3, the end.
                                                                  e.insert_grid_column(id, gap + 1, cx);
                                                              }));
        if (pinned) {
            // Grows out of the point (8, 4) of the button each time it appears.
            const fw::ElementId pin_id("gap-add-pin", n);
            // The icon's centre stays put while it grows: left 8 - 11t plus half the width 22t is
            // 8 for every t, and the top works out to 4 likewise. At t = 1 it measures 22 by 24 at
            // (-3, -8).
            const float t = fw::animation_progress(window, pin_id, std::chrono::milliseconds(150), false);
            add.child(fw::svg("editor-icons/column-add.svg")
                          .id(pin_id)
                          .absolute()
                          .top(4 - 12 * t)
                          .left(8 - 11 * t)
                          .w(22 * t)
                          .h(24 * t)
                          .opacity(t));
        } else add.child(fw::div().size(3).rounded(9999).bg(tinted(0xC9CACB, 1)));
        strip.child(ui::tooltip(std::move(add), i18n::tr("新增分栏"), std::nullopt));
    }
    auto el = fw::div().id(fw::ElementId("gap", n)).relative().w(columns::GAP).flex_none().child(std::move(strip));
    // Placed just outside the layout's right edge and out of the row's flow, so it takes no width;
    // arrange() likewise subtracts only n - 1 gaps.
    if (last) el.absolute().top(0).bottom(0).left(fw::percent(100));
    return fw::into_any(std::move(el));
}

}  // namespace

// Ratios are fetched once per frame and serve both the widths and the badges, so the two agree
// during a drag.
fw::AnyElement render_columns_block(RenderPass& pass, const Block& block, const BlockRenderCtx& ctx,
                                    fw::Window& window) {
    const Editor& ed = *pass.editor;
    const fw::Instant now = window.app().now();
    const std::vector<float> ratios = ed.shown_column_ratios(block, now);
    // A column growing in redraws every frame until it is in place.
    if (auto it = ed.column_ui.insert_anims.find(block.id);
        it != ed.column_ui.insert_anims.end() &&
        std::chrono::duration<float>(now - it->second.started).count() < columns::INSERT_ANIM_SECS)
        window.request_animation_frame();
    const columns::Arrangement a = columns::arrange(ratios, ctx.width, ctx.top_level);
    const bool controls = !pass.read_only && grid_controls(ed, block);
    const bool read = ed.read_mode || pass.read_only;
    const bool dragging = ed.column_ui.divider_drag && ed.column_ui.divider_drag->grid == block.id;
    const std::string group = fmt::format("grid-{}", block.id);

    auto container = fw::div().group(group).relative().flex();
    a.side_by_side ? container.flex_row() : container.flex_col();
    // These 2 px on each side are the 4 px that arrange() adds to the room of a top-level layout;
    // change them together.
    if (ctx.top_level) container.ml(-2).mr(-2);
    for (std::size_t i = 0; i < block.children.size(); ++i) {
        const Block& child = block.children[i];
        const float share = i < a.shares.size() ? a.shares[i] : 0.f;
        auto column = fw::div().relative().flex().flex_col().min_w(0).pl(2).pr(2);
        BlockRenderCtx inner = ctx;
        // A layout nested in a column must not claim the extra page margin again.
        inner.top_level = false;
        inner.before_gap_only = true;
        if (a.side_by_side) {
            // With a zero basis the row is divided purely by share, whatever the columns contain.
            column.flex_basis(0).flex_grow(share).flex_shrink(1);
            inner.width = a.content_widths[i];
        } else {
            inner.width = ctx.width;
            // Stacked columns have no gap element between them, so the spacing is taken from the
            // first block of the lower column.
            if (i > 0 && !child.children.empty() && !ctx.compact)
                column.mt(block_gap_pair(child.children.front(), ctx).first);
        }
        // Added before the blocks and positioned absolutely, so the fill takes no room and reaches
        // 4 px past the column on each side.
        auto background = fw::div().absolute().inset(-4).rounded(5);
        if (controls) background.bg(tok(theme::UiToken::block_bg_area));
        else if (!read) background.group_hover(group, ui::background_refinement(tok(theme::UiToken::block_bg_area)));
        column.child(std::move(background));
        column.child(render_child_blocks(pass, child.children, inner, window));
        column.child(fw::div().absolute().top(0).left(0).size_full().on_bounds(
            [bounds = pass.block_bounds, id = child.id](fw::Bounds b, fw::Window&, fw::App&) {
                if (bounds) (*bounds)[id] = b;
            }));
        if (dragging)
            column.child(fw::div().absolute().top(-2).right(-2).child(
                fw::deferred(fw::div()
                                 .p_x(5)
                                 .rounded(6)
                                 .bg(tinted(0x141517, 0.75f))
                                 .font_family(".SystemUIFont")
                                 .text_size(11)
                                 .line_height(18)
                                 .text_color(tok(theme::UiToken::bg_body))
                                 .child(fw::text(columns::badge_text(i < ratios.size() ? ratios[i] : 0.f))))));
        if (a.side_by_side) {
            // Takes the height left under a shorter column's blocks, so a press there reaches
            // press_column_filler.
            auto filler = fw::div().flex_grow().flex_shrink().flex_basis(0);
            if (!read)
                filler.on_mouse_down(
                    fw::MouseButton::Left,
                    detail::stop_and_update(
                        pass.handle, [id = child.id](Editor& e, const fw::MouseDownEvent&, editor::EditorContext& cx) {
                            e.press_column_filler(id, cx);
                        }));
            column.child(std::move(filler));
        }
        container.child(std::move(column));
        if (a.side_by_side)
            container.child(gap_element(pass, block, i, i + 1 == block.children.size(), dragging, window));
    }
    // The release commits the drag wherever it happens.
    if (dragging) {
        auto commit = [weak = pass.handle](const fw::MouseUpEvent&, fw::Window&, fw::App& app) {
            (void)weak.update(app, [](Editor& e, editor::EditorContext& cx) { e.commit_column_resize(cx); });
        };
        // Both listeners are needed because the pointer may be outside the layout at release;
        // should both fire, the second finds no drag and does nothing.
        container.on_mouse_up(fw::MouseButton::Left, commit).on_mouse_up_out(fw::MouseButton::Left, commit);
    }
    return fw::into_any(std::move(container));
}

}  // namespace render

}  // namespace velto
