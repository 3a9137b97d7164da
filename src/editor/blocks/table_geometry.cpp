// Table geometry as free functions; see table_geometry.hpp.

#include "src/editor/blocks/table_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace velto::tables {

namespace {

// Turns column widths, handle bands and pointer positions into drawing positions and drop targets,
// holding no state between calls. Damaged widths are replaced or counted as 0 before they are
// summed, so one bad column can't spoil the positions after it. A drag goes through drop_gap,
// which looks the pointer up in the bands, widens the hit to the whole merged cell, and accepts a
// gap only if it moves something and cuts no merge. The later functions pin the header row and
// tell which rows are tied by merges or out of view.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.f; }

}  // namespace

float shown_width(float stored) {
    if (!std::isfinite(stored) || stored < 1) return MIN_COLUMN_WIDTH;
    return std::min(stored, MAX_SHOWN_WIDTH);
}

std::vector<float> shown_widths(std::span<const float> stored, std::optional<std::pair<std::size_t, float>> resized) {
    std::vector<float> out;
    out.reserve(stored.size());
    for (const float w : stored) out.push_back(shown_width(w));
    // The live width passes through the same limits as a stored one; an index past the last column
    // is ignored.
    if (resized && resized->first < out.size()) out[resized->first] = shown_width(resized->second);
    return out;
}

float width_before(std::span<const float> widths, std::size_t k) {
    float sum = 0;
    const std::size_t end = std::min(k, widths.size());
    for (std::size_t i = 0; i < end; ++i) sum += finite_or_zero(widths[i]);
    return sum;
}

float resize_width(float start_width, float start_x, float x) {
    // From width 120, a drag from x 300 to 340 gives 160, and one to 200 gives 20, raised to 50.
    // There is no upper limit here; shown_widths applies it when drawing.
    const float w = start_width + x - start_x;
    if (!std::isfinite(w)) return MIN_COLUMN_WIDTH;
    return std::max(w, MIN_COLUMN_WIDTH);
}

float resize_strip_left(std::span<const float> widths, std::size_t i) {
    // For widths 100 and 60, column 1 ends at 10 + 160 = 170, so its strip starts at 163.
    return HANDLE + width_before(widths, i + 1) - 7;
}

float column_insert_left(std::size_t gap, bool after, float width, bool hovered) {
    const float x0 = after ? finite_or_zero(width) : 0.f;
    if (hovered) return x0 - 11;
    return (gap == 0 && !after) ? -5.5f : x0 - 8.5f;
}

float column_insert_line_left(std::span<const float> widths, std::size_t k) { return width_before(widths, k) + 9; }

std::optional<std::size_t> band_at(std::span<const BandRect> bands, TableAxis axis, float v) {
    for (std::size_t i = 0; i < bands.size(); ++i)
        if (bands[i].start(axis) <= v && v < bands[i].end(axis)) return i;
    return std::nullopt;
}

std::optional<std::size_t> band_at_clamped(std::span<const BandRect> bands, TableAxis axis, float v) {
    if (bands.empty()) return std::nullopt;
    if (auto i = band_at(bands, axis, v)) return i;
    // A v in a space between two bands, or one that is not a number, also ends up at the last
    // band.
    return v < bands.front().start(axis) ? 0 : bands.size() - 1;
}

namespace {

// Whether a line before `g` along `axis` runs between cells, cutting no merged cell.
bool gap_clear_of_merges(const model::Table& table, TableAxis axis, std::uint64_t g) {
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto& row = table.rows[r];
        for (std::size_t c = 0; c < row.size(); ++c) {
            const model::TableCell& cell = row[c];
            // A colspan of 0 marks a cell that is not drawn itself, so it blocks nothing.
            if (cell.colspan == 0) continue;
            const std::uint64_t start = axis == TableAxis::Column ? c : r;
            const std::uint64_t span =
                std::max<std::uint64_t>(axis == TableAxis::Column ? cell.colspan : cell.rowspan, 1);
            // Both borders of a cell stay open: a colspan of 2 at column 1 refuses gap 2 but
            // allows 1 and 3.
            if (start < g && g < start + span) return false;
        }
    }
    return true;
}

bool gap_valid(const model::Table& table, const DropQuery& q, std::uint64_t g, std::size_t n) {
    // Gaps touching the moved span would leave the order as it is. Moving 2 to 3 refuses gaps 2, 3
    // and 4.
    if (!(g < q.first || g > q.last + 1)) return false;
    return g == 0 || g >= n || gap_clear_of_merges(table, q.axis, g);
}

// Needs at least one band. Inner positions start 1 px before the border, so the 2 px line
// straddles it; the end gap's line starts right at the outer edge.
DropGap placed(std::span<const BandRect> bands, TableAxis axis, std::uint64_t g) {
    const float origin = bands.front().start(axis);
    if (g < bands.size()) return {g, bands[g].start(axis) - origin + 9};
    return {g, bands.back().end(axis) - origin + 10};
}

}  // namespace

std::optional<DropGap> drop_gap(const model::Table& table, std::span<const BandRect> columns,
                                std::span<const BandRect> rows, const DropQuery& q) {
    if (columns.empty() || rows.empty() || q.axis == TableAxis::None) return std::nullopt;
    const float left = columns.front().x;
    const float right = columns.back().x + columns.back().w;
    const float top = rows.front().y;
    const float bottom = rows.back().y + rows.back().h;
    if (!(left - 20 <= q.x && q.x <= std::min(q.view_right, right) && top - 20 <= q.y && q.y <= bottom + 20))
        return std::nullopt;

    const bool cols = q.axis == TableAxis::Column;
    const std::span<const BandRect> bands = cols ? columns : rows;
    const std::size_t n = bands.size();
    const float p = cols ? q.x : q.y;

    std::optional<std::uint64_t> edge;
    if (std::abs(p - bands.front().start(q.axis)) <= 20) edge = 0;
    else if (std::abs((cols ? right - 20 : bottom) - p) <= 20) edge = n;
    // A refused edge gap is not final: the lookup by cell below may still find another one.
    if (edge && gap_valid(table, q, *edge, n)) return placed(bands, q.axis, *edge);

    // A pointer over the handles just before the grid counts as being in the first column or row,
    // since band_at would find nothing there.
    const float x = (left - 26 <= q.x && q.x < left) ? left : q.x;
    const float y = (top - 26 <= q.y && q.y < top) ? top : q.y;
    const auto row = band_at(rows, TableAxis::Row, y);
    const auto col = band_at(columns, TableAxis::Column, x);
    if (!row || !col || *row >= table.rows.size()) return std::nullopt;
    // Over a merged cell, the gap is measured from the borders of the whole cell, not of the
    // single band under the pointer.
    const auto [ra, ca] = table.covering_cell(*row, *col);
    const std::uint64_t j0 = cols ? ca : ra;
    if (j0 >= n) return std::nullopt;
    std::uint64_t span = 1;
    if (ra < table.rows.size() && ca < table.rows[ra].size()) {
        const model::TableCell& cell = table.rows[ra][ca];
        span = std::max<std::uint64_t>(cols ? cell.colspan : cell.rowspan, 1);
    }
    // A span reaching past the last band is cut there, keeping the index into bands valid.
    const std::uint64_t j1 = std::min<std::uint64_t>(j0 + span - 1, n - 1);
    std::uint64_t g = 0;
    // With a cell from 100 to 200, a pointer at 115 picks the gap before it, 185 the gap after it,
    // and 150 none. The start wins when both are near.
    if (std::abs(p - bands[j0].start(q.axis)) <= 20) g = j0;
    else if (std::abs(bands[j1].end(q.axis) - p) <= 20) g = j1 + 1;
    else return std::nullopt;
    if (!gap_valid(table, q, g, n)) return std::nullopt;
    return placed(bands, q.axis, g);
}

Pin pin_header(PinRect grid, float top, float height, float clip_top) {
    Pin pin;
    // The room left below the header caps the offset, so the pinned row stops at the grid's bottom
    // instead of leaving it.
    float room = (grid.y + grid.h) - (top + height);
    if (!(room >= 0)) room = 0;  // negative or not a number
    float f = clip_top + 26 - top;
    if (std::isnan(f)) f = 0;
    // The header still lies below its pinned place, so nothing is drawn over the grid.
    if (f < 0) return pin;
    pin.offset = std::min(f, room);
    if (!(pin.offset > 0) || !std::isfinite(grid.x) || !std::isfinite(grid.w) || !std::isfinite(height)) {
        pin.offset = std::isfinite(pin.offset) ? std::max(pin.offset, 0.f) : 0.f;
        return pin;
    }
    pin.header = PinRect{grid.x + HANDLE, top + pin.offset, grid.w - HANDLE, height};
    // With top -50, clip_top 0 and enough room, the offset is 76, the header sits at 26 and the
    // cover runs from -0.5 to 26. At small offsets the first term keeps the cover from reaching
    // more than 10.5 px above the row's own place.
    const float cover_top = std::max(top - 10.5f, top + pin.offset - 26.5f);
    pin.cover = PinRect{grid.x - 16, cover_top, grid.w + 16, top + pin.offset - cover_top};
    return pin;
}

bool header_pinnable(const model::Table& table) {
    if (table.header_rows == 0 || table.rows.empty()) return false;
    for (const model::TableCell& cell : table.rows.front())
        if (cell.colspan != 0 && cell.rowspan >= 2) return false;
    return true;
}

std::vector<bool> merged_rows(const model::Table& table) {
    std::vector<bool> tied(table.rows.size(), false);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const std::uint32_t span = table.rows[r].tallest_span();
        if (span < 2) continue;
        // A span of 3 in row 1 ties rows 1, 2 and 3, cut at the table's end.
        const std::size_t end = std::min<std::size_t>(r + span, tied.size());
        for (std::size_t k = r; k < end; ++k) tied[k] = true;
    }
    return tied;
}

bool row_out_of_view(std::optional<std::pair<float, float>> last, float view_top, float view_bottom, float margin) {
    if (!last || !std::isfinite(last->first) || !std::isfinite(last->second)) return false;
    // Both comparisons are strict, so a row just touching the widened span still counts as in
    // view.
    return last->second < view_top - margin || last->first > view_bottom + margin;
}

}  // namespace velto::tables
