/*
 * Draws a table as a plain grid of cells for the drag preview. The column widths are settled
 * first, and each cell's span and pixel width are then derived from them, so the grid tracks and
 * the cell contents agree. The blocks inside a cell are rendered through the caller's pass and
 * therefore use its caches and flags.
 */
#include "src/editor/drag/preview.hpp"

#include <algorithm>

#include "src/editor/blocks/table_geometry.hpp"
#include "src/ui/widgets.hpp"

namespace velto::drag {

namespace {

constexpr std::uint32_t CELL_BORDER = 0xDEE0E3;
constexpr std::uint32_t HEADER_FILL = 0xF2F3F5;

// A cell's own background wins over the header fill. One that does not resolve to a colour gives
// no fill at all, even in a header cell.
std::optional<fw::Hsla> cell_fill(const model::TableCell& cell, bool header) {
    if (cell.background) {
        if (auto m = model::background_colour(*cell.background)) return ui::fw_color(theme::from_model_color(*m));
        return std::nullopt;
    }
    if (header) return ui::rgb_color(HEADER_FILL);
    return std::nullopt;
}

}  // namespace

fw::AnyElement render_table_preview(const model::Table& table, const model::Block& block, render::RenderPass& pass,
                                    const render::BlockRenderCtx&, fw::Window& window) {
    const editor::Editor& ed = *pass.editor;
    // A column of this table being resized shows at its live width.
    std::optional<std::pair<std::size_t, float>> live;
    // The gesture may belong to another table, so its id is compared before the width is taken
    // over.
    if (ed.table_ui.gesture && ed.table_ui.gesture->table() == block.id)
        if (const auto* resize = std::get_if<tables::gesture::ResizeColumn>(&*ed.table_ui.gesture))
            live = std::pair{static_cast<std::size_t>(resize->column), resize->width};
    const std::vector<float> widths = tables::shown_widths(table.widths, live);
    std::vector<fw::TrackSize> tracks;
    tracks.reserve(widths.size());
    for (float w : widths) tracks.push_back(fw::TrackSize::px(w));
    auto grid = fw::div()
                    .grid()
                    .grid_template_columns(std::move(tracks))
                    .grid_auto_rows(fw::TrackSize::auto_())
                    .w(tables::width_before(widths, widths.size()));

    const fw::Hsla border = ui::rgb_color(CELL_BORDER);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto& row = table.rows[r];
        for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c) {
            const model::TableCell& cell = row[c];
            // Such a slot gets no item, but c still advances, so the cells after it keep their
            // columns.
            if (cell.colspan < 1) continue;
            // The span is cut at the last column: with widths 100, 80 and 120, a cell at c = 1
            // with colspan 3 ends at 3 and is 200 wide.
            const std::size_t end = std::min<std::size_t>(c + cell.colspan, widths.size());
            const float width = tables::width_before(widths, end) - tables::width_before(widths, c);
            const bool header = r < table.header_rows || (c == 0 && table.header_column);
            auto item = fw::div()
                            .row_start(static_cast<int>(r) + 1)
                            .row_span(static_cast<int>(std::clamp<std::size_t>(cell.rowspan, 1, table.rows.size() - r)))
                            .col_start(static_cast<int>(c) + 1)
                            .col_span(static_cast<int>(end - c))
                            .w(width)
                            .pt(8)
                            .pr(8)
                            .pl(8)
                            .pb(9)
                            .border_color(border)
                            .border_r(1)
                            .border_b(1);
            // Each cell draws its right and bottom border; only the first row and column add the
            // outer top and left, so shared edges are not doubled.
            if (r == 0) (void)item.border_t(1);
            if (c == 0) (void)item.border_l(1);
            if (auto fill = cell_fill(cell, header)) (void)item.bg(*fill);
            render::BlockRenderCtx inner;
            // Takes off the 8 px padding on either side, never going below zero in a narrow
            // column.
            inner.width = std::max(0.f, width - 16);
            inner.compact = true;
            item.child(render::render_child_blocks(pass, cell.blocks, inner, window));
            grid.child(std::move(item));
        }
    }
    return fw::into_any(fw::div().child(std::move(grid)));
}

}  // namespace velto::drag
