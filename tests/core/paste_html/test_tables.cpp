/*
 * Checks how HTML tables become table blocks: where cells land, how spans, widths and header rows
 * are read, and what happens at the size limits. The layout tests take the first table with
 * table_of and compare its fields, or the text drawing made by grid_of. The others look at the
 * whole block list, because captions and cells past the limits leave the table and become blocks
 * before or after it. texts_of flattens that list so their order can be compared as one string.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/paste_html/paste_html.hpp"

using namespace velto;

namespace {

// "A" anchor with its spans ("A2x1" for colspan 2, rowspan 1), "-" covered, one row per line.
std::string grid_of(const model::Table& table) {
    std::string out;
    for (const auto& row : table.rows) {
        for (const auto& cell : row) {
            // Covered places still take up a slot in the row, so each row of the drawing shows as
            // many entries as the row stores. The blank after each entry is part of the expected
            // strings.
            if (cell.is_covered()) out += "- ";
            else out += fmt::format("A{}x{} ", cell.colspan, cell.rowspan);
        }
        out += "\n";
    }
    return out;
}

// Looks through the top-level blocks alone and returns the first table as a copy, since the block
// list is gone when the function returns.
std::optional<model::Table> table_of(std::string_view html) {
    auto blocks = paste::html_to_blocks(html);
    for (const auto& block : blocks)
        if (const auto* table = model::get_if<model::Table>(&block.kind)) return *table;
    return std::nullopt;
}

TEST(Tables, PlainGridHasDefaultWidthsAndNoHeader) {
    auto table = table_of("<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>");
    ASSERT_TRUE(table);
    // Without any width in the HTML each column gets 100.
    EXPECT_EQ(table->widths, (std::vector<float>{100, 100}));
    EXPECT_EQ(table->header_rows, 0u);
    EXPECT_FALSE(table->header_column);
    EXPECT_EQ(table->rows[1][1].blocks[0].text.text, "d");
}

TEST(Tables, HeaderRows) {
    struct Row {
        const char* html;
        std::uint64_t header_rows;
    };
    // Leading rows count as header when they are in a thead, even with td cells, or when all their
    // cells are th. A mixed row does not count, and an empty first row keeps the count at 0
    // although the row after it is all th.
    const Row rows[] = {
        {"<table><tr><th>a</th><th>b</th></tr><tr><td>c</td><td>d</td></tr></table>", 1},
        {"<table><thead><tr><td>a</td></tr><tr><td>b</td></tr></thead><tr><td>c</td></tr></table>", 2},
        {"<table><tr><th>a</th><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>", 0},
        {"<table><tr></tr><tr><th>c</th></tr></table>", 0},
    };
    for (const Row& row : rows) {
        auto table = table_of(row.html);
        ASSERT_TRUE(table) << row.html;
        EXPECT_EQ(table->header_rows, row.header_rows) << row.html;
    }
}

TEST(Tables, SpansPlaceCellsOnTheGrid) {
    struct Row {
        const char* html;
        const char* grid;
    };
    // In the third case the rowspan of 5 starts in row two of three and is cut to 2. It covers the
    // first place of the last row, so c moves to the second column. That makes the grid two wide,
    // and the first two rows get a filler cell. A span of 0, or one that is no number, counts as
    // 1.
    const Row rows[] = {
        {"<table><tr><td colspan=2>a</td><td>b</td></tr><tr><td>c</td><td>d</td><td>e</td></tr></table>",
         "A2x1 - A1x1 \nA1x1 A1x1 A1x1 \n"},
        {"<table><tr><td rowspan='2'>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "A1x2 A1x1 \n- A1x1 \n"},
        {"<table><tr><td>a</td></tr><tr><td rowspan=5>b</td></tr><tr><td>c</td></tr></table>",
         "A1x1 A1x1 \nA1x2 A1x1 \n- A1x1 \n"},
        {"<table><tr><td colspan='0' rowspan='x'>a</td></tr></table>", "A1x1 \n"},
        // Blanks around a span go; a span with an ill-formed byte is no number.
        {"<table><tr><th colspan=' 2\t'>a</th></tr><tr><td colspan=\"2\xFF\">b</td><td>c</td></tr></table>",
         "A2x1 - \nA1x1 A1x1 \n"},
        // A short row is completed with filler cells.
        {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "A1x1 A1x1 \nA1x1 A1x1 \n"},
    };
    for (const Row& row : rows) {
        auto table = table_of(row.html);
        ASSERT_TRUE(table) << row.html;
        EXPECT_EQ(grid_of(*table), row.grid) << row.html;
    }
    // A filler cell prints like a real one, so the drawing can't tell them apart. This check shows
    // that it holds one empty block rather than none. The index 5 refers to the last entry above
    // and must follow it if cases are added or moved.
    auto short_row = table_of(rows[5].html);
    ASSERT_EQ(short_row->rows[1][1].blocks.size(), 1u);
    EXPECT_EQ(short_row->rows[1][1].blocks[0].text.text, "");
}

TEST(Tables, ColspanIsCappedAt64) {
    auto table = table_of("<table><tr><td colspan=100>a</td></tr></table>");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->column_count(), 64u);
    EXPECT_EQ(table->rows[0][0].colspan, 64u);
}

TEST(Tables, HostileRowspanStaysWithinTheRows) {
    // The rowspan still fits in 32 bits and is cut to the single row there is. The colspan does
    // not fit, and it counts as 1 instead of being capped at 64 as a colspan of 100 is.
    auto table = table_of("<table><tr><td rowspan=4294967295 colspan=99999999999>a</td></tr></table>");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->row_count(), 1u);
    EXPECT_EQ(table->rows[0][0].rowspan, 1u);
    EXPECT_EQ(table->rows[0][0].colspan, 1u);
}

TEST(Tables, CellsPastTheColumnLimitFollowTheTable) {
    std::string html = "<table><tr>";
    // The division rounds down, so adding 2 passes the limit whatever its value: a limit of 100
    // would give 3 cells and 192 columns. The final cell is then certain to start beyond the last
    // column.
    for (std::size_t i = 0; i < paste::MAX_TABLE_COLUMNS / 64 + 2; ++i) html += "<td colspan=64>c</td>";
    html += "<td>last</td></tr></table>";
    auto blocks = paste::html_to_blocks(html);
    // Some of the wide cells may also end up after the table, so the test fixes a minimum count
    // and then looks at the last block.
    ASSERT_GE(blocks.size(), 2u);
    const auto& table = model::get<model::Table>(blocks[0].kind);
    EXPECT_EQ(table.column_count(), paste::MAX_TABLE_COLUMNS);
    EXPECT_EQ(blocks.back().text.text, "last");
}

// A table of thousands of cells, walked in parts side by side: every cell's
// text lands in its own place and the cells past the column limit follow the
// table in their order.
TEST(Tables, LargeTablesKeepEveryCellInPlace) {
    const std::size_t rows = 3000;  // 66 columns fit under the cell limit
    const std::size_t limit = paste::MAX_TABLE_CELLS / rows;
    std::string html = "<table>";
    for (std::size_t r = 0; r < rows; ++r) {
        html += "<tr>";
        // This cell takes column 0 in rows 0 and 1. Both rows therefore begin their own cells at
        // column 1 here, and the checks further down skip the same places.
        if (r == 0) html += "<td rowspan=2>span</td>";
        for (std::size_t c = r < 2 ? 1 : 0; c < 2; ++c) html += fmt::format("<td>r{}c{}</td>", r, c);
        // Rows 7, 1007 and 2007 get two cells more than the limit. They stretch the table to its
        // full width and leave six cells without a place, spread over distant rows so that a
        // mix-up in order would show.
        if (r % 1000 == 7)
            for (std::size_t c = 2; c < limit + 2; ++c) html += fmt::format("<td>r{}c{}</td>", r, c);
        html += "</tr>";
    }
    html += "</table>";
    auto blocks = paste::html_to_blocks(html);
    ASSERT_FALSE(blocks.empty());
    const auto& table = model::get<model::Table>(blocks[0].kind);
    ASSERT_EQ(table.rows.size(), rows);
    ASSERT_EQ(table.column_count(), limit);
    EXPECT_EQ(table.rows[0][0].blocks[0].text.text, "span");
    EXPECT_TRUE(table.rows[1][0].is_covered());
    // A fatal check ends the test at the first wrong cell instead of reporting thousands of them.
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = r < 2 ? 1 : 0; c < 2; ++c)
            ASSERT_EQ(table.rows[r][c].blocks[0].text.text, fmt::format("r{}c{}", r, c)) << r << " " << c;
    std::vector<std::string> after;
    for (std::size_t i = 1; i < blocks.size(); ++i) after.push_back(blocks[i].text.text);
    // Rows come first, then columns: with a limit of 66 the list starts r7c66, r7c67, r1007c66.
    std::vector<std::string> expected;
    for (std::size_t r = 7; r < rows; r += 1000)
        for (std::size_t c = limit; c < limit + 2; ++c) expected.push_back(fmt::format("r{}c{}", r, c));
    EXPECT_EQ(after, expected);
}

TEST(Tables, ColumnWidths) {
    struct Row {
        const char* html;
        std::vector<float> widths;
    };
    // Pixel widths are rounded and have a floor, so 120.5 gives 121 and 30 gives 50, while
    // percentages fall back to 100. The width of a cell with a colspan is not shared out over its
    // columns. A col element wins over the cell, and a style width that can't be used hides the
    // width attribute instead of falling back to it.
    const Row rows[] = {
        {"<table><tr><td style='width: 120px'>a</td><td width='120'>b</td></tr></table>", {120, 120}},
        {"<table><tr><td width=30>a</td><td width='120.5'>b</td><td width='50%'>c</td></tr></table>", {50, 121, 100}},
        {"<table><colgroup><col span='2' width='200'></colgroup><tr><td>a</td><td>b</td><td>c</td></tr></table>",
         {200, 200, 100}},
        {"<table><tr><td colspan=2 width=300>a</td></tr></table>", {100, 100}},
        {"<table><col width='80'><tr><td width='300'>a</td></tr></table>", {80}},
        {"<table><tr><td style='width:auto' width='300'>a</td></tr></table>", {100}},
    };
    for (const Row& row : rows) {
        auto table = table_of(row.html);
        ASSERT_TRUE(table) << row.html;
        EXPECT_EQ(table->widths, row.widths) << row.html;
    }
}

TEST(Tables, CellsHoldTheirOwnContent) {
    // The bold around the table stops at the cell border, whereas the alignment set on the cell
    // itself reaches its paragraph. The empty cell still holds one block.
    auto blocks = paste::html_to_blocks("<b><table><tr><td style='text-align:right'>a</td><td></td></tr></table></b>");
    ASSERT_EQ(blocks.size(), 1u);
    const auto& table = model::get<model::Table>(blocks[0].kind);
    const auto& cell = table.rows[0][0].blocks;
    ASSERT_EQ(cell.size(), 1u);
    EXPECT_EQ(cell[0].text.text, "a");
    EXPECT_FALSE(cell[0].text.runs[0].style.bold);
    EXPECT_EQ(cell[0].align, model::Alignment::Right);
    EXPECT_EQ(table.rows[0][1].blocks.size(), 1u);
}

// The texts of the blocks, one per line, children and cells in document order.
std::string texts_of(const std::vector<model::Block>& blocks) {
    std::string out;
    model::walk_blocks(model::BlockList(blocks), [&](const model::Block& block) {
        // The marker shows where a table stands relative to its caption and to cells that left it,
        // as a table has no text to print.
        out += (block.tag() == model::BlockTag::Table ? "[table]" : block.text.text) + "\n";
    });
    return out;
}

// No table goes inside a cell, and a caption has no place in the table, but
// their text stays: an inner row is one paragraph with its cells tab-separated.
TEST(Tables, InnerTablesAndCaptionsKeepTheirText) {
    struct Row {
        const char* html;
        const char* texts;
    };
    // Inner rows are filled up to the width of the inner table, which is why z is followed by a
    // tab, but a colspan adds no tab after w. An inner row without text is dropped. A table two
    // levels down is joined into its cell with a space. Captions come out ahead of the table,
    // unless hidden, and select and button contents vanish.
    const Row rows[] = {
        {"<table><tr><td>a<table><tr><td>x</td><td>y</td></tr><tr><td>z</td></tr></table>b</td></tr></table>",
         "[table]\na\nx\ty\nz\t\nb\n"},
        {"<table><tr><td><table><tr><td><b>bold</b> <i>it</i></td><td colspan=2>w</td></tr></table></td></tr></table>",
         "[table]\nbold it\tw\n"},
        {"<table><tr><td><table><tr><td></td></tr><tr><td>q</td></tr></table></td></tr></table>", "[table]\nq\n"},
        {"<table><tr><td><table><tr><td><table><tr><td>deep</td></tr></table>1</td></tr></table></td></tr></table>",
         "[table]\ndeep 1\n"},
        {"<table><caption>cap <b>b</b></caption><tr><td>c</td></tr></table>", "cap b\n[table]\nc\n"},
        {"<table><caption>only</caption></table>", "only\n"},
        {"<table><caption style='display:none'>hidden</caption><tr><td>c</td></tr></table>", "[table]\nc\n"},
        {"<table><tr><td><select><option>o</option></select><button>b</button>t</td></tr></table>", "[table]\nt\n"},
    };
    for (const Row& row : rows) EXPECT_EQ(texts_of(paste::html_to_blocks(row.html)), row.texts) << row.html;
}

TEST(Tables, InnerTableRowsFollowTheCellAlignment) {
    // The inner row has no alignment of its own, so Center can only come from the outer cell.
    auto blocks = paste::html_to_blocks(
        "<table><tr><td style='text-align:center'><table><tr><td>x</td></tr></table></td></tr></table>");
    const auto& cell = model::get<model::Table>(blocks.at(0).kind).rows[0][0].blocks;
    ASSERT_EQ(cell.size(), 1u);
    EXPECT_EQ(cell[0].text.text, "x");
    EXPECT_EQ(cell[0].align, model::Alignment::Center);
    EXPECT_EQ(cell[0].tag(), model::BlockTag::Paragraph);
}

TEST(Tables, WithoutCellsThereIsNoTable) {
    // The second snippet has rows but no cells, and that is not enough to make a table or even an
    // empty paragraph.
    for (const char* html : {"<table></table>", "<table><tr></tr><tr></tr></table>"})
        EXPECT_TRUE(paste::html_to_blocks(html).empty()) << html;
}

}  // namespace
