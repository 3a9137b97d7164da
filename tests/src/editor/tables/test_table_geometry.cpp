// Table geometry without a window: widths as drawn, strips, insert buttons
// and lines, band lookup, the drop gap of row and column drags, the pinned
// header and the auto-scroll step.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "src/editor/blocks/table_geometry.hpp"

namespace velto::tables {
namespace {

// Checks the table functions that turn stored widths, measured bands and a pointer position into
// what is drawn or dropped. Small builders make a plain table and the row and column bands a view
// would record for it, with the grid's corner at (100, 90). The tests then pass these to the
// lookups, the drop-gap search, the header pinning and the row culling, and compare exact pixel
// results, many at the edges of a range or with damaged input.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// A rows × cols table of plain cells, every column `width` wide.
model::Table grid(std::size_t rows, std::size_t cols, float width = 100) {
    model::Table t;
    t.widths.assign(cols, width);
    t.rows.assign(rows, std::vector<model::TableCell>(cols, model::TableCell{}));
    return t;
}

// Bands as the view lays them out: columns at x = 110.., 10 high at y = 90;
// rows at y = 100.., 10 wide at x = 100.
std::vector<BandRect> column_bands(const std::vector<float>& widths) {
    // The first column starts at 110 because the row handles take the 10 px from x = 100. These
    // bands must match the widths of the table passed beside them to drop_gap.
    std::vector<BandRect> out;
    float x = 110;
    for (float w : widths) {
        out.push_back({x, 90, w, 10});
        x += w;
    }
    return out;
}
std::vector<BandRect> row_bands(std::size_t rows, float height = 40) {
    std::vector<BandRect> out;
    for (std::size_t i = 0; i < rows; ++i) out.push_back({100, 100 + height * float(i), 10, height});
    return out;
}

// Widths from 1 to 10000 are drawn as stored. Anything below 1 and anything not finite falls back
// to 50, so 0.5 is shown as 50 and not as 1, and positive infinity as 50 and not as 10000; a
// finite width above 10000 is cut to 10000.
TEST(TableWidths, DamagedAndHugeStoredWidthsAreClampedForDrawingOnly) {
    struct Case {
        float stored, shown;
    } cases[] = {{100, 100}, {1, 1},     {0.5f, 50},     {0, 50},           {-20, 50},     {NaN, 50},
                 {Inf, 50},  {-Inf, 50}, {10000, 10000}, {10000.5f, 10000}, {1e30f, 10000}};
    for (const Case& c : cases) EXPECT_EQ(shown_width(c.stored), c.shown) << c.stored;

    const std::vector<float> stored{100, NaN, 200};
    EXPECT_EQ(shown_widths(stored, std::nullopt), (std::vector<float>{100, 50, 200}));
    EXPECT_EQ(shown_widths(stored, std::pair<std::size_t, float>{2, 75}), (std::vector<float>{100, 50, 75}));
    // A resize naming a column that no longer exists changes nothing.
    EXPECT_EQ(shown_widths(stored, std::pair<std::size_t, float>{3, 75}), (std::vector<float>{100, 50, 200}));
}

TEST(TableWidths, GridOfThreeColumnsPlacesStripsButtonsAndLines) {
    const std::vector<float> w{100, 150, 200};
    EXPECT_EQ(HANDLE + width_before(w, 3), 460);
    // A strip begins 7 px before its column's right border, counted from the grid's left edge: 10
    // + 100 - 7 = 103, and for column 1, 10 + 250 - 7 = 253.
    EXPECT_EQ(resize_strip_left(w, 0), 103);
    EXPECT_EQ(resize_strip_left(w, 1), 253);
    EXPECT_EQ(resize_strip_left(w, 2), 453);

    // The left edge is relative to the column that carries the button. With `after` set, the
    // column's width is added: 200 - 8.5 = 191.5, or 200 - 11 = 189 when hovered. Gap 0 sits 3 px
    // further right than the other gaps until it is hovered.
    struct Case {
        std::size_t gap;
        bool after, hovered;
        float width, left;
    } cases[] = {
        {0, false, false, 100, -5.5f}, {1, false, false, 150, -8.5f}, {2, false, false, 200, -8.5f},
        {3, true, false, 200, 191.5f}, {0, false, true, 100, -11},    {3, true, true, 200, 189},
    };
    for (const Case& c : cases)
        EXPECT_EQ(column_insert_left(c.gap, c.after, c.width, c.hovered), c.left) << c.gap << c.hovered;

    // The line starts 1 px before the border it marks: 10 + 0 - 1 = 9, and for gap 2, 10 + 250 - 1
    // = 259.
    EXPECT_EQ(column_insert_line_left(w, 0), 9);
    EXPECT_EQ(column_insert_line_left(w, 2), 259);
    EXPECT_EQ(column_insert_line_left(w, 9), 459);  // past the end: the full width
    // A width that is not a number never reaches a sum.
    EXPECT_EQ(width_before(std::vector<float>{NaN, 10}, 2), 10);
}

// The width is the starting width plus the pointer's travel, at least 50: 100 + (430 - 500) = 30
// becomes 50. The minimum also holds for a column that began narrower, and it is the answer for a
// pointer position that is not finite.
TEST(TableWidths, ResizeKeepsFiftyPixelsAtLeast) {
    struct Case {
        float start_width, start_x, x, width;
    } cases[] = {{100, 500, 430, 50}, {100, 500, 553.6f, 153.6f}, {100, 500, 500, 100},
                 {100, 500, NaN, 50}, {100, 500, Inf, 50},        {40, 0, 0, 50}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(resize_width(c.start_width, c.start_x, c.x), c.width) << c.x;
}

// A band includes its start and excludes its end, so 140 belongs to row 1 and 220 to no row. The
// clamped lookup sends positions before the first band to it and positions past the end to the
// last; NaN also ends at the last.
TEST(TableBands, PlainAndClampedLookup) {
    const auto rows = row_bands(3);  // [100,140) [140,180) [180,220)
    struct Case {
        float v;
        std::optional<std::size_t> plain, clamped;
    } cases[] = {
        {100, 0, 0},
        {139.9f, 0, 0},
        {140, 1, 1},
        {219.9f, 2, 2},
        {220, std::nullopt, 2},
        {99, std::nullopt, 0},
        {-1e9f, std::nullopt, 0},
        {NaN, std::nullopt, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(band_at(rows, TableAxis::Row, c.v), c.plain) << c.v;
        EXPECT_EQ(band_at_clamped(rows, TableAxis::Row, c.v), c.clamped) << c.v;
    }
    // Clamping needs a band to clamp to, so an empty list still gives nothing.
    EXPECT_EQ(band_at_clamped({}, TableAxis::Row, 0), std::nullopt);
    EXPECT_EQ(band_at(column_bands({100, 150}), TableAxis::Column, 215), 1u);
}

// One dragged run of bands, `first` to `last` inclusive, and the pointer. Gap n lies before band
// n, and the gap equal to the band count lies after the last one.
struct DropCase {
    const char* name;
    TableAxis axis;
    std::uint64_t first, last;
    float x, y;
    std::optional<std::uint64_t> gap;
};

// Dropping columns 1 and 2 at gap 1, 2 or 3 would leave the order as it is, so those gaps give
// nothing. The pointer may stray a little outside: x = 95 still finds gap 0, but 89 is 21 px left
// of the columns and 241 is 21 px below the rows. On the right, 475 and 509 count as the trailing
// gap while 511 is already outside.
TEST(TableDropGap, ColumnsOneAndTwoOfFourNeverOfferTheirOwnGaps) {
    // Columns at x 110, 210, 310, 410, ending at 510; rows at y 100..220.
    const model::Table t = grid(3, 4);
    const auto cols = column_bands(t.widths);
    const auto rows = row_bands(3);
    const DropCase cases[] = {
        {"left edge", TableAxis::Column, 1, 2, 95, 150, 0},
        {"just inside the left edge", TableAxis::Column, 1, 2, 128, 150, 0},
        {"start of column 1", TableAxis::Column, 1, 2, 212, 150, std::nullopt},
        {"between 1 and 2", TableAxis::Column, 1, 2, 310, 150, std::nullopt},
        {"end of column 2", TableAxis::Column, 1, 2, 405, 150, std::nullopt},
        {"trailing zone 40 px inside the right edge", TableAxis::Column, 1, 2, 475, 150, 4},
        {"right edge", TableAxis::Column, 1, 2, 509, 150, 4},
        {"middle of column 3", TableAxis::Column, 1, 2, 440, 150, std::nullopt},
        {"past the right edge", TableAxis::Column, 1, 2, 511, 150, std::nullopt},
        {"too far left", TableAxis::Column, 1, 2, 89, 150, std::nullopt},
        {"too far below", TableAxis::Column, 1, 2, 300, 241, std::nullopt},
        {"over the handle row", TableAxis::Column, 0, 0, 305, 85, 2},
        {"column 0 moved next to column 1's end", TableAxis::Column, 0, 0, 300, 150, 2},
        {"column 3 moved to gap 1", TableAxis::Column, 3, 3, 215, 150, 1},
    };
    for (const DropCase& c : cases) {
        // The last value is the right edge of the visible area, set far beyond the table here so
        // that it cuts nothing.
        const auto got = drop_gap(t, cols, rows, {c.axis, c.first, c.last, c.x, c.y, 2000});
        EXPECT_EQ(got ? std::optional(got->gap) : std::nullopt, c.gap) << c.name;
    }
}

// Gap 2 would split the merged cell, so it is refused along the whole row, even with the pointer
// over column 0. Gap 3, just below the merge, is allowed.
TEST(TableDropGap, RowsAndTheMergedCellThatBlocksAGap) {
    model::Table t = grid(4, 2);
    // Column 1 merged over rows 1 and 2.
    t.rows[1][1].rowspan = 2;
    // A merge keeps its covered cells in the grid, so each row still has one entry per column.
    t.rows[2][1] = model::TableCell::covered();
    const auto cols = column_bands(t.widths);
    const auto rows = row_bands(4);  // [100,140) [140,180) [180,220) [220,260)
    const DropCase cases[] = {
        {"top edge", TableAxis::Row, 3, 3, 150, 95, 0},
        {"gap 1", TableAxis::Row, 3, 3, 150, 142, 1},
        {"gap 2 from column 0", TableAxis::Row, 3, 3, 150, 182, std::nullopt},
        {"gap 2 from the merged column", TableAxis::Row, 3, 3, 250, 182, std::nullopt},
        {"below the merge, gap 3", TableAxis::Row, 0, 0, 250, 222, 3},
        {"bottom edge, 20 px either side", TableAxis::Row, 0, 0, 150, 278, 4},
        {"moved row's own gaps", TableAxis::Row, 1, 1, 150, 142, std::nullopt},
    };
    for (const DropCase& c : cases) {
        const auto got = drop_gap(t, cols, rows, {c.axis, c.first, c.last, c.x, c.y, 2000});
        EXPECT_EQ(got ? std::optional(got->gap) : std::nullopt, c.gap) << c.name;
    }
}

TEST(TableDropGap, LinePositionsAndWhatEndsTheGap) {
    const model::Table t = grid(3, 3);
    const auto cols = column_bands(t.widths);
    const auto rows = row_bands(3);
    // Before band 1: 1 px before its border; after the last band: at its end.
    EXPECT_EQ(drop_gap(t, cols, rows, {TableAxis::Column, 0, 0, 312, 150, 2000}), (DropGap{2, 209}));
    // Line positions count from the grid's corner at (100, 90). The rows end at 220, and 220 - 90
    // = 130; before row 0 the line is at 100 - 90 - 1 = 9.
    EXPECT_EQ(drop_gap(t, cols, rows, {TableAxis::Row, 0, 0, 150, 235, 2000}), (DropGap{3, 130}));
    EXPECT_EQ(drop_gap(t, cols, rows, {TableAxis::Row, 2, 2, 150, 100, 2000}), (DropGap{0, 9}));
    // The visible area's right edge cuts the trailing zone.
    EXPECT_EQ(drop_gap(t, cols, rows, {TableAxis::Column, 0, 0, 405, 150, 300}), std::nullopt);
    // Both lists of bands are needed, even for a row drag, since the pointer is checked against
    // the table's extent on both axes.
    EXPECT_EQ(drop_gap(t, {}, rows, {TableAxis::Row, 0, 0, 150, 150, 2000}), std::nullopt);
    EXPECT_EQ(drop_gap(t, cols, rows, {TableAxis::Row, 0, 0, NaN, 150, 2000}), std::nullopt);
    // Bands of rows the table no longer has give nothing.
    EXPECT_EQ(drop_gap(grid(1, 3), cols, rows, {TableAxis::Row, 0, 0, 150, 182, 2000}), std::nullopt);
}

// The header is pushed down until its top is 26 px below the clip line: 600 + 26 - 510 = 116. It
// never leaves the table, so with the clip at 2000 it stops where its bottom meets the grid's: 900
// - 40 - 510 = 350.
TEST(TablePin, OffsetHeaderAndCoverRectangles) {
    const PinRect grid_rect{100, 500, 460, 400};  // bottom at 900
    // The header row at 510, 40 high.
    struct Case {
        const char* name;
        float top, clip_top, offset;
    } cases[] = {
        {"below the line", 510, 400, 0},    {"reaches the line", 510, 484, 0},
        {"scrolled under", 510, 600, 116},  {"held at the table's bottom", 510, 2000, 350},
        {"clip not a number", 510, NaN, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(pin_header(grid_rect, c.top, 40, c.clip_top).offset, c.offset) << c.name;

    const Pin pinned = pin_header(grid_rect, 510, 40, 600);
    ASSERT_TRUE(pinned.header && pinned.cover);
    EXPECT_EQ(*pinned.header, (PinRect{110, 626, 450, 40}));
    // The cover hides what scrolls past above the header. It starts 16 px left of the grid, ends
    // at the grid's right edge (84 + 476 = 560) and meets the header's top exactly (599.5 + 26.5 =
    // 626).
    EXPECT_EQ(*pinned.cover, (PinRect{84, 599.5f, 476, 26.5f}));
    EXPECT_FALSE(pin_header(grid_rect, 510, 40, 400).header);
    // A grid whose height is not a number has no room: nothing pins.
    const Pin broken = pin_header({100, 500, 460, NaN}, 510, 40, 600);
    EXPECT_EQ(broken.offset, 0);
    EXPECT_FALSE(broken.header);
}

// A header cell that spans into row 1 rules pinning out, because the header row could not move
// without cutting through it.
TEST(TablePin, OnlyAHeaderRowWithoutTallCellsPins) {
    model::Table t = grid(3, 2);
    EXPECT_FALSE(header_pinnable(t));
    t.header_rows = 1;
    EXPECT_TRUE(header_pinnable(t));
    t.rows[0][1].rowspan = 2;
    t.rows[1][1] = model::TableCell::covered();
    EXPECT_FALSE(header_pinnable(t));
}

TEST(TableLongRows, MergedRowsAndRowsOutOfView) {
    model::Table t = grid(5, 2);
    t.rows[1][0].rowspan = 3;
    t.rows[2][0] = model::TableCell::covered();
    t.rows[3][0] = model::TableCell::covered();
    t.rows[4][1].rowspan = 9;  // a damaged span past the last row
    // Each row touched by a vertical merge is marked, not just the one that holds the cell. The
    // span of 9 in the last row is cut at the table's end and still marks row 4.
    EXPECT_EQ(merged_rows(t), (std::vector<bool>{false, true, true, true, true}));

    using Span = std::optional<std::pair<float, float>>;
    // The view is 0 to 900 with a margin of 200, so a row is out of view once it ends above -200
    // or starts below 1100. A row without a usable last position counts as in view, so it gets
    // built and measured.
    struct Case {
        Span last;
        bool out;
    } cases[] = {{std::nullopt, false},       {Span{{0, 40}}, false},     {Span{{-300, -201}}, true},
                 {Span{{-300, -199}}, false}, {Span{{1101, 1140}}, true}, {Span{{1099, 1140}}, false},
                 {Span{{NaN, 40}}, false}};
    for (const Case& c : cases) EXPECT_EQ(row_out_of_view(c.last, 0, 900, 200), c.out);
}

}  // namespace
}  // namespace velto::tables
