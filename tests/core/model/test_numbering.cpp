/*
 * Checks the two sources of visible numbers: heading labels, worked out over a whole block tree
 * and looked up by block id, and list markers, which depend only on a number and a nesting depth.
 * The heading tests note block ids while building the tree and then ask for the labels in that
 * order.
 */
#include <gtest/gtest.h>

#include "core/model/model.hpp"

using namespace velto::model;

namespace {

Block heading(std::uint8_t level, bool numbered = true) { return Block::of_kind(BlockKind::Heading{level, numbered}); }

std::vector<std::string> labels_of(const BlockList& blocks, const std::vector<BlockId>& ids) {
    auto labels = heading_numbers(blocks);
    std::vector<std::string> out;
    // A heading without a number has no entry in the map, and "none" makes that visible in the
    // comparison.
    for (BlockId id : ids) out.push_back(labels.contains(id) ? labels.at(id) : "none");
    return out;
}

}  // namespace

TEST(HeadingNumbers, LevelsWithinOneScope) {
    struct Case {
        std::vector<std::uint8_t> levels;
        std::vector<std::string> labels;
    } cases[] = {
        {{1, 2, 2, 1, 3}, {"1.", "1.1", "1.2", "2.", "2.1.1"}},
        {{2, 3, 3}, {"1.", "1.1", "1.2"}},
        {{2, 4, 2, 4, 4}, {"1.", "1.1", "2.", "2.1", "2.2"}},
    };
    // In these rows a level's depth is its rank among the levels in use: 2 and 4 act as first and
    // second. A step that is skipped counts as 1, so 3 straight after the second 1 gives "2.1.1".
    for (const auto& c : cases) {
        BlockList blocks;
        std::vector<BlockId> ids;
        for (auto level : c.levels) {
            blocks.push_back(heading(level));
            ids.push_back(blocks.back().id);
        }
        EXPECT_EQ(labels_of(blocks, ids), c.labels);
    }
}

// A callout and a table cell each start a numbering of their own, while list items and quotes
// continue the outer one. The unnumbered heading doesn't advance the count, so the heading in the
// list item is "2.".
TEST(HeadingNumbers, ScopesAndUnnumberedHeadings) {
    BlockList blocks;
    blocks.push_back(heading(1));
    blocks.push_back(heading(1, false));
    Block callout = Block::of_kind(BlockKind::Callout{});
    callout.children.push_back(heading(1));
    callout.children.push_back(heading(2));
    blocks.push_back(callout);
    Block item = Block::of_kind(BlockKind::Bulleted{});
    item.children.push_back(heading(1));
    blocks.push_back(item);
    Block quote = Block::of_kind(BlockKind::Quote{});
    quote.children.push_back(heading(2));
    blocks.push_back(quote);
    Table table;
    // Gives the empty table a first cell that already has a block, which is why the heading pushed
    // next is found at blocks[1].
    table.normalize();
    table.rows[0][0].blocks.push_back(heading(3));
    blocks.push_back(Block::of_kind(std::move(table)));

    const auto& cell_heading = velto::model::get<Table>(blocks[5].kind).rows[0][0].blocks[1];
    std::vector<BlockId> ids{blocks[0].id,
                             blocks[1].id,
                             blocks[2].children[0].id,
                             blocks[2].children[1].id,
                             blocks[3].children[0].id,
                             blocks[4].children[0].id,
                             cell_heading.id};
    EXPECT_EQ(labels_of(blocks, ids), (std::vector<std::string>{"1.", "none", "1.", "1.1", "2.", "2.1", "1."}));
}

TEST(ListMarker, StylesByDepth) {
    struct Case {
        std::uint32_t number;
        std::uint64_t depth;
        const char* marker;
    } cases[] = {
        {1, 0, "1."},
        {12, 0, "12."},
        {0, 0, "0."},
        {5, 3, "5."},
        {1, 1, "a."},
        {26, 1, "z."},
        {27, 1, "aa."},
        {28, 1, "ab."},
        {702, 1, "zz."},
        {703, 1, "aaa."},
        {5, 4, "e."},
        {0, 1, "."},
        {4, 2, "iv."},
        {9, 2, "ix."},
        {14, 2, "xiv."},
        {1994, 2, "mcmxciv."},
        {4000, 2, "mmmm."},
        {0, 2, "."},
        {4294967295u, 1, "mwlqkwu."},
        {4294967295u, 2, "4294967295."},
        {100000, 5, "100000."},
    };
    // The style repeats every three depths: digits, letters, roman. Letters have no zero digit, so
    // 26 is "z" and 27 is "aa", and 0 leaves just the dot. Roman numbers past ROMAN_LIMIT fall
    // back to digits.
    for (const auto& c : cases) EXPECT_EQ(list_marker(c.number, c.depth), c.marker) << c.number << "@" << c.depth;
    // The count includes the dot. Thousands are written as repeated m's, so the length grows with
    // the number, and the limit bounds it.
    EXPECT_EQ(list_marker(ROMAN_LIMIT, 2).size(), 106u);
}
