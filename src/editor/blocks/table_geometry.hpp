#pragma once
// The table view's geometry as plain values: widths as drawn, grid tracks and
// the positions of strips, insert buttons and lines, the handle bands the
// gestures look rows and columns up in, the drop gap of a row or column drag,
// the pinned header row and the auto-scroll step. Nothing here needs a window.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/model/model.hpp"

namespace velto::tables {

enum class TableAxis : std::uint8_t { Row = 0, Column = 1, None = 2 };

// One handle strip as laid out: x, y, width, height in window pixels.
struct BandRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool operator==(const BandRect&) const = default;
    float start(TableAxis axis) const { return axis == TableAxis::Row ? y : x; }
    float end(TableAxis axis) const { return axis == TableAxis::Row ? y + h : x + w; }
};

// ---- widths and positions

inline constexpr float MIN_COLUMN_WIDTH = 50;
inline constexpr float MAX_SHOWN_WIDTH = 10000;
inline constexpr float HANDLE = 10;  // the row-handle track and the column-handle row

// A stored width as drawn: a damaged one (not finite, below 1 px) at 50 px,
// a huge one at 10,000. The stored value itself stays until a resize.
float shown_width(float stored);
// The widths to draw: each stored width shown, the live width of a resize
// in progress (`resized` column, when inside) in place of its own.
std::vector<float> shown_widths(std::span<const float> stored, std::optional<std::pair<std::size_t, float>> resized);
// The sum of `widths[0..min(k, n))`; non-finite entries count as 0.
float width_before(std::span<const float> widths, std::size_t k);
// The live width of a resize: at least 50, 50 when the pointer is not a number.
float resize_width(float start_width, float start_x, float x);
// The left edge of column i's resize strip in grid coordinates.
float resize_strip_left(std::span<const float> widths, std::size_t i);
// The left edge of a column insert button relative to its handle; `after`
// for the button past the last column, whose handle is `width` wide.
float column_insert_left(std::size_t gap, bool after, float width, bool hovered);
// The left edge of the column insertion line at gap k, in grid coordinates.
float column_insert_line_left(std::span<const float> widths, std::size_t k);

// ---- bands

// The first band whose interval holds v.
std::optional<std::size_t> band_at(std::span<const BandRect> bands, TableAxis axis, float v);
// As band_at, but a v outside every band takes band 0 when before it, else the last.
std::optional<std::size_t> band_at_clamped(std::span<const BandRect> bands, TableAxis axis, float v);

// ---- dragging rows or columns

struct DropGap {
    std::uint64_t gap = 0;
    float position = 0;  // grid coordinates of the 2 px drop line
    bool operator==(const DropGap&) const = default;
};

struct DropQuery {
    TableAxis axis = TableAxis::Row;
    std::uint64_t first = 0, last = 0;  // the moved span
    float x = 0, y = 0;                 // the pointer
    float view_right = 0;               // right edge of the editor's visible area
};

// Where the moved rows or columns would go, or none.
std::optional<DropGap> drop_gap(const model::Table& table, std::span<const BandRect> columns,
                                std::span<const BandRect> rows, const DropQuery& q);

// ---- pinned header

struct PinRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PinRect&) const = default;
};

struct Pin {
    float offset = 0;
    // While pinned: where the header row is drawn, and the page-coloured band above it.
    std::optional<PinRect> header;
    std::optional<PinRect> cover;
};

// The header of `grid` whose row lies at `top` with `height`, when the visible
// area starts at `clip_top`. Any value that is not a number counts as 0.
Pin pin_header(PinRect grid, float top, float height, float clip_top);
// Whether a header row can stay in view: a header row exists and none of
// its drawn cells spans two rows or more.
bool header_pinnable(const model::Table& table);

// ---- long tables

// Rows that a merged cell ties to a neighbour; they are always built.
std::vector<bool> merged_rows(const model::Table& table);
// Whether a row last laid out from `top` to `bottom` lies wholly outside the
// visible span, widened by `margin` on both sides; never for a row not yet measured.
bool row_out_of_view(std::optional<std::pair<float, float>> last, float view_top, float view_bottom, float margin);

}  // namespace velto::tables
