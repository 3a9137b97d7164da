/*
 * Builds small tables with known cell texts, reshapes them, and compares the outcome with a short
 * printout of the spans. Many tests start from grid, set a merged cell with span, call one table
 * operation, and read the result through spans and text_of. A normalised table has an entry at
 * each position: an anchor with its spans, or a covered placeholder with colspan 0. The last tests
 * turn to rows, whose cells are shared between copies of a table until one copy writes to them.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/model/model.hpp"

using namespace velto::model;

namespace {

// A normalised rows x cols table whose cells hold their "r,c" as text.
Table grid(std::size_t rows, std::size_t cols) {
    Table t;
    t.widths.assign(cols, 100.0f);
    for (std::size_t r = 0; r < rows; ++r) {
        auto& row = t.rows.emplace_back();
        for (std::size_t c = 0; c < cols; ++c) {
            TableCell cell = TableCell::create();
            cell.blocks[0].text = RichText::plain(std::to_string(r) + "," + std::to_string(c));
            row.push_back(std::move(cell));
        }
    }
    return t;
}

// Spans of every position, "c/r" for anchors and "-" for covered cells.
std::vector<std::string> spans(const Table& t) {
    std::vector<std::string> out;
    for (const auto& row : t.rows) {
        std::string line;
        for (const auto& cell : row) {
            if (!line.empty()) line += ' ';
            line += cell.colspan == 0 ? "-" : std::to_string(cell.colspan) + "/" + std::to_string(cell.rowspan);
        }
        out.push_back(line);
    }
    return out;
}

// Each block adds its text and a semicolon, so a cell with one empty block gives ";" while a cell
// with no blocks gives an empty string.
std::string text_of(const TableCell& cell) {
    std::string out;
    for (const Block& b : cell.blocks) out += b.text.text + ";";
    return out;
}

// Sets the raw values and leaves it to normalize to clamp them and mark the covered cells, so a
// later call works on a normalised table.
void span(Table& t, std::size_t r, std::size_t c, std::uint32_t cs, std::uint32_t rs) {
    t.rows[r][c].colspan = cs;
    t.rows[r][c].rowspan = rs;
    t.normalize();
}

}  // namespace

TEST(Table, NormalizeShapes) {
    Table empty;
    empty.normalize();
    ASSERT_EQ(empty.rows.size(), 1u);
    ASSERT_EQ(empty.rows[0].size(), 1u);
    EXPECT_EQ(empty.widths, std::vector<float>{100.0f});
    EXPECT_EQ(empty.rows[0][0].blocks.size(), 1u);

    // Three widths against rows of two cells: the larger count wins, and both rows gain a cell.
    Table more_widths = grid(2, 2);
    more_widths.widths.push_back(80.0f);
    more_widths.normalize();
    EXPECT_EQ(spans(more_widths), (std::vector<std::string>{"1/1 1/1 1/1", "1/1 1/1 1/1"}));

    Table long_row = grid(1, 2);
    long_row.rows[0].push_back(TableCell::create());
    long_row.normalize();
    EXPECT_EQ(long_row.widths, (std::vector<float>{100.0f, 100.0f, 100.0f}));

    Table header = grid(2, 1);
    header.header_rows = 3;
    header.normalize();
    EXPECT_EQ(header.header_rows, 2u);
}

TEST(Table, NormalizeClampsSpans) {
    // From column 1 of 3 only two columns remain, so a colspan of 5 becomes 2; a rowspan of 0 is
    // raised to 1.
    Table wide = grid(2, 3);
    span(wide, 0, 1, 5, 0);
    EXPECT_EQ(spans(wide), (std::vector<std::string>{"1/1 2/1 -", "1/1 1/1 1/1"}));

    // Content under another cell's span is dropped; a stale placeholder becomes a cell.
    Table covered = grid(2, 2);
    // The fields are set directly because both changes have to be in place before normalize runs;
    // span would normalise between them.
    covered.rows[0][0].colspan = 2;
    covered.rows[1][1] = TableCell::covered();
    covered.normalize();
    EXPECT_EQ(spans(covered), (std::vector<std::string>{"2/1 -", "1/1 1/1"}));
    EXPECT_TRUE(covered.rows[0][1].blocks.empty());
    EXPECT_EQ(covered.rows[1][1].blocks.size(), 1u);
    EXPECT_TRUE(covered.rows[1][1].blocks[0].text.is_empty());

    // A span that runs into a position covered from the row above is cut.
    Table cut = grid(2, 4);
    // Cell (0,2) reaches down over (1,2). Cell (1,1) asks for columns 1 to 3 but meets that
    // position at column 2, so it keeps one column, and (1,3) stays a cell of its own.
    cut.rows[0][2].rowspan = 2;
    cut.rows[1][1].colspan = 3;
    cut.normalize();
    EXPECT_EQ(spans(cut), (std::vector<std::string>{"1/1 1/1 1/2 1/1", "1/1 1/1 - 1/1"}));

    // Two spans of this size add up to more than 32 bits can hold, yet the result must be the 2 x
    // 2 that fits.
    Table huge = grid(2, 2);
    span(huge, 0, 0, 4'000'000'000u, 4'000'000'000u);
    EXPECT_EQ(spans(huge), (std::vector<std::string>{"2/2 -", "- -"}));
}

TEST(Table, CoveringCellAndExpandRect) {
    Table t = grid(3, 4);
    span(t, 0, 0, 2, 2);
    span(t, 1, 2, 2, 2);
    // A covered position answers with the row and column of its anchor; an uncovered one answers
    // with itself, as (2,1) does.
    EXPECT_EQ(t.covering_cell(1, 1), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
    EXPECT_EQ(t.covering_cell(2, 1), (std::pair<std::uint64_t, std::uint64_t>{2, 1}));
    EXPECT_EQ(t.covering_cell(2, 3), (std::pair<std::uint64_t, std::uint64_t>{1, 2}));

    // Touching the first merged cell grows to it, and the growth reaches the second.
    EXPECT_EQ(t.expand_rect({0, 1, 0, 1}), (CellRect{0, 0, 1, 1}));
    // Row 1, columns 1 to 2 touches both merged cells, so the rectangle takes in rows 0 to 2 and
    // columns 0 to 3. Its fields are top, left, bottom and right, all inclusive.
    EXPECT_EQ(t.expand_rect({1, 1, 1, 2}), (CellRect{0, 0, 2, 3}));
    EXPECT_EQ(t.expand_rect({2, 1, 0, 0}), (CellRect{2, 1, 0, 0}));
    EXPECT_TRUE((CellRect{0, 0, 1, 1}).contains(1, 0));
    EXPECT_FALSE((CellRect{0, 0, 1, 1}).contains(2, 0));
}

TEST(Table, InsertColumnsAroundMergedCells) {
    // Column 1 lies inside the merged cell, which widens from 2 to 3 columns, while the row below
    // gets an ordinary new cell.
    Table inside = grid(2, 3);
    span(inside, 0, 0, 2, 1);
    inside.insert_column(1);
    EXPECT_EQ(spans(inside), (std::vector<std::string>{"3/1 - - 1/1", "1/1 1/1 1/1 1/1"}));
    EXPECT_EQ(inside.widths.size(), 4u);

    Table at_anchor = grid(2, 3);
    span(at_anchor, 0, 1, 2, 1);
    at_anchor.insert_column(1);
    EXPECT_EQ(spans(at_anchor), (std::vector<std::string>{"1/1 1/1 2/1 -", "1/1 1/1 1/1 1/1"}));
    EXPECT_EQ(text_of(at_anchor.rows[0][2]), "0,1;");

    Table rows = grid(2, 2);
    span(rows, 0, 0, 1, 2);
    rows.insert_row(1);
    EXPECT_EQ(spans(rows), (std::vector<std::string>{"1/3 1/1", "- 1/1", "- 1/1"}));
    rows.insert_row(99);
    EXPECT_EQ(rows.rows.size(), 4u);
}

TEST(Table, DeleteColumnsAndRows) {
    // The range is half-open: columns 1 and 2 go, and the whole merged cell with them, so "0,3"
    // moves to column 1.
    Table whole = grid(2, 4);
    span(whole, 0, 1, 2, 1);
    whole.delete_columns(1, 3);
    EXPECT_EQ(spans(whole), (std::vector<std::string>{"1/1 1/1", "1/1 1/1"}));
    EXPECT_EQ(text_of(whole.rows[0][1]), "0,3;");

    Table part = grid(2, 4);
    span(part, 0, 1, 3, 1);
    part.delete_columns(2, 3);
    EXPECT_EQ(spans(part), (std::vector<std::string>{"1/1 2/1 -", "1/1 1/1 1/1"}));

    Table clamp = grid(2, 2);
    clamp.delete_columns(1, 99);
    EXPECT_EQ(clamp.widths.size(), 1u);
    clamp.delete_columns(5, 9);  // empty range
    EXPECT_EQ(clamp.widths.size(), 1u);

    Table rows = grid(4, 2);
    span(rows, 0, 0, 1, 3);
    rows.delete_rows(1, 2);
    EXPECT_EQ(spans(rows), (std::vector<std::string>{"1/2 1/1", "- 1/1", "1/1 1/1"}));

    Table all = grid(2, 2);
    all.delete_rows(0, 2);
    EXPECT_EQ(spans(all), (std::vector<std::string>{"1/1 1/1"}));
}

TEST(Table, MoveOrder) {
    // A case gives the item count, the start and end of the moved run, and the gap it goes to,
    // counted before the move. The order lists the old index at each new place, and first is where
    // the run now starts: moving item 0 of 4 to gap 4 gives 1, 2, 3, 0 and first = 4 - 1 = 3. A
    // gap inside the run changes nothing, and an end of 9 is cut to the count of 3.
    struct Case {
        std::uint64_t n, s, e, g;
        std::vector<std::uint64_t> order;
        std::uint64_t first;
    } cases[] = {
        {4, 1, 3, 0, {1, 2, 0, 3}, 0},
        {4, 1, 3, 2, {0, 1, 2, 3}, 1},
        {4, 0, 1, 4, {1, 2, 3, 0}, 3},
        {3, 2, 9, 0, {2, 0, 1}, 0},
    };
    for (const auto& c : cases) {
        auto [order, first] = move_order(c.n, c.s, c.e, c.g);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(first, c.first);
    }

    Table t = grid(4, 1);
    t.move_rows(1, 3, 0);
    EXPECT_EQ(text_of(t.rows[0][0]), "1,0;");
    EXPECT_EQ(text_of(t.rows[2][0]), "0,0;");

    Table cols = grid(1, 3);
    cols.widths = {10, 20, 30};
    cols.move_columns(2, 3, 0);
    EXPECT_EQ(cols.widths, (std::vector<float>{30, 10, 20}));
    EXPECT_EQ(text_of(cols.rows[0][0]), "0,2;");

    // A moved span that runs into other anchors is cut by normalisation.
    Table cut = grid(2, 3);
    // Column 0 goes to the end and takes the anchor with it. With no column left to its right, the
    // colspan of 2 becomes 1, and the placeholder left behind becomes a cell.
    span(cut, 0, 0, 2, 1);
    cut.move_columns(0, 1, 3);
    EXPECT_EQ(spans(cut), (std::vector<std::string>{"1/1 1/1 1/1", "1/1 1/1 1/1"}));
}

TEST(Table, MergeAndSplit) {
    Table empty = grid(2, 2);
    for (auto& row : empty.rows)
        for (auto& cell : row) cell.blocks[0].text = RichText{};
    empty.rows[0][0].background = "red";
    empty.rows[1][1].background = "blue";
    // Taken before the merge, because the merged cell gets a fresh block when none of the cells
    // has content.
    BlockId old_id = empty.rows[0][0].blocks[0].id;
    empty.merge({0, 0, 1, 1});
    EXPECT_EQ(spans(empty), (std::vector<std::string>{"2/2 -", "- -"}));
    ASSERT_EQ(empty.rows[0][0].blocks.size(), 1u);
    EXPECT_NE(empty.rows[0][0].blocks[0].id, old_id);
    EXPECT_EQ(empty.rows[0][0].background, "red");

    Table text = grid(2, 2);
    text.rows[0][1].blocks[0].text = RichText{};
    text.rows[1][0].blocks[0] = Block::of_kind(BlockKind::Code{});  // an empty code block is no content
    // Contents are joined in reading order and empty blocks are left out, so only "0,0" and "1,1"
    // remain.
    text.merge({0, 0, 1, 1});
    EXPECT_EQ(text_of(text.rows[0][0]), "0,0;1,1;");

    Table single = grid(2, 2);
    span(single, 0, 0, 2, 1);
    Table before = single;
    single.merge({0, 1, 0, 1});  // grows to the one merged cell: nothing to merge
    EXPECT_EQ(single, before);

    Table split = grid(3, 3);
    split.merge({0, 0, 1, 1});
    // Splitting turns the four positions back into cells but does not share out the text: the
    // joined blocks stay at the anchor, and (1,1) starts with one empty block, shown as ";".
    split.split_cell(0, 0);
    EXPECT_EQ(spans(split), (std::vector<std::string>{"1/1 1/1 1/1", "1/1 1/1 1/1", "1/1 1/1 1/1"}));
    EXPECT_EQ(text_of(split.rows[0][0]), "0,0;0,1;1,0;1,1;");
    EXPECT_EQ(text_of(split.rows[1][1]), ";");
}

TEST(Table, TakeAnchorsAndRebuild) {
    Table t = grid(2, 2);
    span(t, 0, 0, 2, 1);
    // Moves the anchors out with their spans, leaving no rows until rebuild lays them out again.
    // Four positions with one covered give three placements.
    auto placements = t.take_anchors();
    EXPECT_TRUE(t.rows.empty());
    ASSERT_EQ(placements.size(), 3u);
    EXPECT_EQ(placements[0].colspan, 2u);
    placements.push_back(CellPlacement{5, 0, 1, 1, TableCell::create()});  // outside: dropped
    t.rebuild(2, std::move(placements));
    EXPECT_EQ(spans(t), (std::vector<std::string>{"2/1 -", "1/1 1/1"}));

    Table hits = grid(2, 2);
    span(hits, 1, 0, 2, 1);
    auto ids = hits.text_block_ids();
    EXPECT_EQ(ids.size(), 3u);
}

TEST(Table, OutOfShapeInputIsClampedNotLost) {
    Table t = grid(2, 2);
    span(t, 0, 0, 2, 2);
    // The far corner, where adding one would wrap to 0, is cut to the last row and column. Growing
    // over the merged cell then moves the left edge from 1 to 0.
    EXPECT_EQ(t.expand_rect({0, 1, UINT64_MAX, UINT64_MAX}), (CellRect{0, 0, 1, 1}));

    // Rows longer than the widths: the extra cells count as columns.
    Table wide = grid(1, 3);
    wide.widths.resize(1);
    wide.insert_column(0);
    ASSERT_EQ(wide.rows[0].size(), 4u);
    EXPECT_EQ(text_of(wide.rows[0][3]), "0,2;");

    Table empty;
    // These positions lie outside the table. covering_cell hands back the position it was asked
    // for, and insert_row ends with two rows of one cell, the new row and the one an empty table
    // is given.
    empty.merge({0, 0, 3, 3});
    empty.split_cell(4, 4);
    EXPECT_EQ(empty.covering_cell(2, 2), (std::pair<std::uint64_t, std::uint64_t>{2, 2}));
    empty.insert_row(7);
    EXPECT_EQ(spans(empty), (std::vector<std::string>{"1/1", "1/1"}));
}

// Every kind of write to a row takes cells of its own: the version it was
// copied from keeps its cells, and the rows not written stay shared.
TEST(TableRow, AWriteCopiesOnlyTheRowItReaches) {
    const Table before = grid(4, 3);
    // Each case writes to row 2 of a copy. Setting the front colspan to the 1 it already has
    // changes no value, yet it still ends the sharing. TableCell{} has no blocks, so its text is
    // empty.
    struct Case {
        const char* name;
        std::function<void(TableRow&)> write;
        std::vector<std::string> texts;  // of the written row after
    } cases[] = {
        {"cell", [](TableRow& row) { row[1].blocks[0].text = RichText::plain("x"); }, {"2,0;", "x;", "2,2;"}},
        {"front", [](TableRow& row) { row.front().colspan = 1; }, {"2,0;", "2,1;", "2,2;"}},
        {"iterate",
         [](TableRow& row) {
             for (TableCell& cell : row) cell.blocks.clear();
         },
         {"", "", ""}},
        {"insert at a place read while shared",
         [](TableRow& row) {
             // The iterator points into cells that are still shared, so insert has to carry the
             // place over to the cells the row takes for itself.
             const TableRow& read = row;
             row.insert(read.begin() + 1, TableCell{});
         },
         {"2,0;", "", "2,1;", "2,2;"}},
        {"erase at a place read while shared",
         [](TableRow& row) {
             const TableRow& read = row;
             row.erase(read.begin() + 1);
         },
         {"2,0;", "2,2;"}},
        {"push", [](TableRow& row) { row.push_back(TableCell{}); }, {"2,0;", "2,1;", "2,2;", ""}},
        {"resize", [](TableRow& row) { row.resize(1); }, {"2,0;"}},
        {"clear", [](TableRow& row) { row.clear(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table copy = before;
        for (std::size_t r = 0; r < 4; ++r) ASSERT_TRUE(copy.rows[r].shares(before.rows[r]));
        c.write(copy.rows[2]);
        std::vector<std::string> texts;
        // Read through const, because a non-const loop over the row counts as a write and would
        // end the sharing by itself.
        for (const TableCell& cell : std::as_const(copy).rows[2]) texts.push_back(text_of(cell));
        EXPECT_EQ(texts, c.texts);
        for (std::size_t r : {0u, 1u, 3u}) EXPECT_TRUE(copy.rows[r].shares(before.rows[r]));
        EXPECT_FALSE(copy.rows[2].shares(before.rows[2]));
        for (std::size_t col = 0; col < 3; ++col)
            EXPECT_EQ(text_of(before.rows[2][col]), "2," + std::to_string(col) + ";");
    }
}

TEST(TableRow, RowsCompareByTheirCells) {
    const Table t = grid(2, 2);
    Table same = t;
    same.rows[1] = TableRow(std::vector<TableCell>(t.rows[1].begin(), t.rows[1].end()));
    EXPECT_FALSE(same.rows[1].shares(t.rows[1]));
    EXPECT_EQ(same, t);
    same.rows[1][0].rowspan = 1;  // as it was: still equal
    EXPECT_EQ(same, t);
    same.rows[1][0].background = "red";
    EXPECT_NE(same, t);
    EXPECT_EQ(TableRow{}, TableRow(std::vector<TableCell>{}));
    EXPECT_TRUE(TableRow{}.empty());
}

// What a row remembers of its cells (their size for the undo history, their
// tallest span for the view) holds for every version of the document: one
// that shares it, one that copied it, and one that wrote to it after it was
// last shared and then shared it again.
TEST(TableRow, WhatARowRemembersFollowsEveryVersion) {
    BlockList doc;
    doc.push_back(Block::paragraph("before"));
    Block block = Block::of_kind(BlockKind::Table{});
    velto::model::get<Table>(block.kind) = grid(4, 3);
    doc.push_back(std::move(block));
    auto walked = [](const BlockList& list) {
        std::uint64_t total = 0;
        walk_blocks(list, [&](const Block& b) { estimate_size(b, total); });
        return total;
    };
    auto expect_facts = [&](const BlockList& list, const char* which) {
        SCOPED_TRACE(which);
        EXPECT_EQ(estimated_size(list), walked(list));
        // A copy shares every row: what the rows remember is read, or noted.
        const Table t = velto::model::get<Table>(std::as_const(list)[1].kind);
        for (const TableRow& row : t.rows) {
            // Counted afresh from the cells. Covered cells are skipped, and a row with no taller
            // anchor gives 1.
            std::uint32_t tallest = 1;
            for (const TableCell& cell : row)
                if (cell.colspan != 0) tallest = std::max(tallest, cell.rowspan);
            EXPECT_EQ(row.tallest_span(), tallest);
        }
    };
    auto cell = [](BlockList& list, std::size_t r, std::size_t c) -> TableCell& {
        return velto::model::get<Table>(list[1].kind).rows[r][c];
    };
    BlockList shared = doc;
    expect_facts(shared, "remembered while shared");
    cell(doc, 2, 1).blocks[0].text = RichText::plain(std::string(500, 'x'));
    cell(doc, 1, 2).rowspan = 2;
    expect_facts(doc, "the version that wrote");
    expect_facts(shared, "the version it was copied from");
    // The two versions must differ in size, or a stale value could pass the checks above.
    EXPECT_NE(estimated_size(doc), estimated_size(shared));

    shared = BlockList{};  // the rows are the document's alone again
    // With no other holder there is no need for a copy that would discard old facts, so the writes
    // themselves must do it. The heights go both ways: row 0 rises to 3, and row 1 falls from 2 to
    // 1.
    cell(doc, 0, 0).blocks[0].text = RichText::plain(std::string(300, 'y'));
    cell(doc, 0, 0).rowspan = 3;
    cell(doc, 2, 1).blocks[0].text = RichText::plain("short");
    cell(doc, 1, 2).rowspan = 1;
    const BlockList again = doc;
    expect_facts(again, "written alone, then shared again");
}
