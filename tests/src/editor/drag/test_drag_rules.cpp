// Where dragged blocks land and where a gap click inserts, over small
// documents and rectangles laid out by hand, as a frame would record them.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "src/editor/drag/drag.hpp"
#include "src/editor/gap/gap.hpp"

namespace velto::drag {
namespace {

using editor::EditorCore;
using model::BlockKind;
using model::Document;

// Takes the children by value and moves them in, so whole subtrees are built from the inside out:
// a child must be complete before it is handed to its parent.
Block named(BlockKind kind, BlockList children = {}) {
    Block b = Block::of_kind(std::move(kind));
    b.children = std::move(children);
    return b;
}
Block para() { return named(BlockKind::Paragraph{}); }
Block bullet(BlockList children = {}) { return named(BlockKind::Bulleted{}, std::move(children)); }

// A document whose blocks are known by name, each with the rectangle the
// last frame gave it.
struct Page {
    // Names exist only in the test. The code under test sees ids and rectangles, and a block that
    // was never put has no entry in `bounds`, which stands for a block the frame did not draw.
    std::map<std::string, BlockId> ids;
    BoundsMap bounds;
    // Empty until open() runs, because the core is built from the finished document. target() and
    // gap() dereference it, so open() has to come first.
    std::optional<EditorCore> core;

    // Reads the id from the block, so it must be called while the block is still in its local
    // variable, before it is moved into a parent or into open(). The id moves along with the
    // block, which keeps the recorded rectangle valid.
    Block& put(Block& b, std::string name, float x, float y, float w, float h) {
        ids[name] = b.id;
        bounds[b.id] = fw::Bounds{{x, y}, {w, h}};
        return b;
    }
    void open(std::vector<Block> blocks) {
        Document d = Document::create();
        // Drops whatever blocks a new document starts with, so that the page holds just the blocks
        // laid out by hand.
        d.blocks.clear();
        for (auto& b : blocks) d.blocks.push_back(std::move(b));
        core.emplace(std::move(d));
    }
    // at() throws on an unknown name, so a misspelt name in a case fails instead of quietly adding
    // an entry.
    BlockId operator[](const std::string& name) const { return ids.at(name); }
    // With the index of drawn blocks the editor builds, and without: both must agree.
    std::optional<DropTarget> target(fw::Point p, std::vector<std::string> dragged) const {
        std::vector<BlockId> list;
        for (const auto& n : dragged) list.push_back(ids.at(n));
        // The query takes the dragged ids as a set, while drop_target also gets them as a list in
        // the order of the case. Both must hold the same ids.
        const IdSet set(list.begin(), list.end());
        DropQuery indexed(bounds, set, p);
        indexed.index_drawn(*core);
        auto plain = drop_target(*core, DropQuery(bounds, set, p), list);
        // Every case that goes through here thus checks both ways of finding blocks, and a
        // mismatch is reported under the trace of the running case.
        EXPECT_EQ(plain, drop_target(*core, indexed, list)) << "the index changed the answer";
        return plain;
    }
    std::pair<BlockId, DropSide> gap(fw::Point p) const {
        // A gap click drags nothing, so no block is ruled out as a neighbour of the point.
        const IdSet none;
        DropQuery indexed(bounds, none, p);
        indexed.index_drawn(*core);
        auto plain = gap::gap_slot(DropQuery(bounds, none, p), core->document.blocks, true);
        EXPECT_EQ(plain, gap::gap_slot(indexed, core->document.blocks, true)) << "the index changed the answer";
        return plain;
    }
};

// Top-level blocks at x 20, 660 wide; children 25 px in.
Page drop_page() {
    // Paragraphs and list items record only their own row: p1 spans y 40 to 66 and its child pc
    // lies below it at 74 to 100. Quotes, callouts and grids record a rectangle that encloses
    // their children: q spans 256 to 326 around q1 and q2. The cases depend on this difference, so
    // keep it when adding blocks.
    Page pg;
    Block p0 = para();
    pg.put(p0, "p0", 20, 0, 660, 26);
    Block pc = para();
    pg.put(pc, "pc", 45, 74, 635, 26);
    Block p1 = named(BlockKind::Paragraph{}, BlockList{std::move(pc)});
    pg.put(p1, "p1", 20, 40, 660, 26);
    Block lc = para();
    pg.put(lc, "lc", 45, 144, 635, 26);
    Block l = bullet(BlockList{std::move(lc)});
    pg.put(l, "l", 20, 110, 660, 26);
    Block b2 = bullet();
    pg.put(b2, "b2", 20, 180, 660, 26);
    Block p3 = para();
    pg.put(p3, "p3", 20, 216, 660, 26);
    Block q1 = para();
    pg.put(q1, "q1", 34, 266, 646, 26);
    Block q2 = para();
    pg.put(q2, "q2", 34, 296, 646, 26);
    Block q = named(BlockKind::Quote{}, BlockList{std::move(q1), std::move(q2)});
    pg.put(q, "q", 20, 256, 660, 70);
    // k1 ends at x 654 and the callout at 680. The expected drop line runs from 54 for 610 px to
    // 664, so it is measured from the callout's right edge less 16 and not from k1's own width.
    Block k1 = para();
    pg.put(k1, "k1", 54, 354, 600, 26);
    Block c = named(BlockKind::Callout{"💡", {}, {}, {}}, BlockList{std::move(k1)});
    pg.put(c, "c", 20, 340, 660, 60);
    Block t = named(BlockKind(model::Table{}));
    pg.put(t, "t", 20, 414, 660, 80);
    // The columns span x 20 to 340 and 360 to 680, which leaves a 20 px gutter. The gutter case at
    // x 345 is 5 px from the left column and 15 px from the right one, so g0 is expected.
    Block g0 = para();
    pg.put(g0, "g0", 20, 508, 320, 26);
    Block g1 = para();
    pg.put(g1, "g1", 360, 508, 320, 26);
    Block col0 = named(BlockKind::Column{0.5f}, BlockList{std::move(g0)});
    pg.put(col0, "col0", 20, 508, 320, 40);
    Block col1 = named(BlockKind::Column{0.5f}, BlockList{std::move(g1)});
    pg.put(col1, "col1", 360, 508, 320, 40);
    Block g = named(BlockKind::Grid{}, BlockList{std::move(col0), std::move(col1)});
    pg.put(g, "g", 20, 508, 660, 40);
    // At 20 px wide this block is narrower than the shortest drop line, which the case for it
    // expects to be 50 px.
    Block narrow = para();
    pg.put(narrow, "narrow", 20, 562, 20, 26);
    // The inner paragraph gets no rectangle. This quote mainly serves as something to drag, to try
    // a quote inside other containers.
    Block q9 = named(BlockKind::Quote{}, BlockList{para()});
    pg.put(q9, "q9", 20, 600, 660, 26);
    Block c9 = named(BlockKind::Callout{"💡", {}, {}, {}});
    pg.put(c9, "c9", 20, 640, 660, 26);
    // Last on the page with its bottom at y 706, so a point far below everything is expected to
    // land after it. It is also the grid dragged in the column cases.
    Block g9 = named(BlockKind::Grid{}, BlockList{named(BlockKind::Column{1.f})});
    pg.put(g9, "g9", 20, 680, 660, 26);
    pg.open({std::move(p0), std::move(p1), std::move(l), std::move(b2), std::move(p3), std::move(q), std::move(c),
             std::move(t), std::move(g), std::move(narrow), std::move(q9), std::move(c9), std::move(g9)});
    return pg;
}

// One pointer position with the expected answer. The defaults describe a drop at the top level
// with no highlight, so a case spells out `level` and `container` only when it nests.
struct DropCase {
    const char* what;
    fw::Point point;
    std::vector<std::string> dragged;
    const char* target;  // nullptr: no target
    DropSide side = DropSide::Before;
    // The line's height is not listed, as the check below expects 2 px in every case. For a drop
    // after a block with children, line_y is the bottom of the subtree: after l it is 170, where
    // lc ends, and not 136, where l's own row ends.
    float line_x = 0, line_y = 0, line_w = 0;
    // Counts parents that are paragraphs or list items, not quotes, callouts or columns: after pc
    // inside p1 it is 1, after q1 inside the quote it is 0.
    std::uint64_t level = 0;
    const char* container = nullptr;  // the block whose subtree is highlighted
};

TEST(DropTarget, FollowsThePointerAndTheNestingRules) {
    // Worked example for the item cases: b2 starts at x 20, so a pointer at 57 is 37 px in and
    // goes into it, while 56 is 36 px in and goes after it. The point at y 218 is in the upper
    // half of p3 yet resolves to b2, the block before. When b2 itself is dragged, the same height
    // gives Before p3 instead.
    const Page pg = drop_page();
    const DropCase cases[] = {
        {"upper half of the first block", {100, 5}, {"p3"}, "p0", DropSide::Before, 20, 0, 660},
        {"lower half: after it", {100, 20}, {"p3"}, "p0", DropSide::After, 20, 26, 660},
        {"lower half of a paragraph with children: into it",
         {100, 60},
         {"p3"},
         "p1",
         DropSide::Into,
         20,
         66,
         660,
         1,
         "p1"},
        {"below a child: after the child, closing one level",
         {100, 95},
         {"p3"},
         "pc",
         DropSide::After,
         45,
         100,
         635,
         1,
         "p1"},
        {"left of the item below its last child: out of it", {10, 165}, {"p3"}, "l", DropSide::After, 20, 170, 660},
        {"5 px left is still inside", {15, 165}, {"p3"}, "lc", DropSide::After, 45, 170, 635, 1, "l"},
        {"above a block after a bare item, 37 px in: into the item",
         {57, 218},
         {"p0"},
         "b2",
         DropSide::Into,
         20,
         206,
         660,
         1,
         "b2"},
        {"36 px in: after the item", {56, 218}, {"p0"}, "b2", DropSide::After, 20, 206, 660},
        {"lower half of a bare item 37 px in: into it", {57, 200}, {"p0"}, "b2", DropSide::Into, 20, 206, 660, 1, "b2"},
        {"over a dragged block", {100, 230}, {"p3"}, nullptr},
        {"just under a dragged block's top", {100, 216}, {"p3"}, nullptr},
        {"above the upper half of a block after a dragged one", {100, 185}, {"b2"}, nullptr},
        {"upper half of the block after a dragged one: before it",
         {100, 218},
         {"b2"},
         "p3",
         DropSide::Before,
         20,
         216,
         660},
        {"inside a quote", {100, 290}, {"p0"}, "q1", DropSide::After, 34, 292, 646, 0, "q"},
        {"a quote into a quote", {100, 290}, {"q9"}, nullptr},
        {"a table into a quote", {100, 290}, {"t"}, nullptr},
        {"a callout into a quote", {100, 290}, {"c9"}, nullptr},
        {"a quote into a callout is allowed", {100, 370}, {"q9"}, "k1", DropSide::After, 54, 380, 610},
        {"inside a callout the line stops 16 px short", {100, 370}, {"p0"}, "k1", DropSide::After, 54, 380, 610},
        {"a table into a callout", {100, 370}, {"t"}, nullptr},
        {"a callout into a callout", {100, 370}, {"c9"}, nullptr},
        {"a callout's own top above its children: after the block before it",
         {100, 345},
         {"p0"},
         "q",
         DropSide::After,
         20,
         326,
         660},
        {"a column grid in a column", {500, 530}, {"g9"}, nullptr},
        {"a column grid at the top level", {100, 20}, {"g9"}, "p0", DropSide::After, 20, 26, 660},
        {"in a column: its right edge ends the line", {500, 530}, {"p0"}, "g1", DropSide::After, 360, 534, 320},
        {"nearest column to a point in the gutter", {345, 530}, {"p0"}, "g0", DropSide::After, 20, 534, 320},
        {"a narrow block still gets 50 px", {30, 580}, {"p0"}, "narrow", DropSide::After, 20, 588, 50},
        {"below everything: after the last", {100, 900}, {"p0"}, "g9", DropSide::After, 20, 706, 660},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = pg.target(c.point, c.dragged);
        if (!c.target) {
            EXPECT_FALSE(got.has_value());
            // With no target there is nothing further to compare, and the assertion below would
            // end the test and skip the remaining cases.
            continue;
        }
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->target, pg[c.target]);
        EXPECT_EQ(got->side, c.side);
        EXPECT_EQ(got->into, c.side == DropSide::Into);
        EXPECT_EQ(got->line, (fw::Bounds{{c.line_x, c.line_y}, {c.line_w, 2}}));
        EXPECT_EQ(got->level, c.level);
        if (c.container) {
            // The expected rectangle comes from the same helper the editor code offers, with
            // nothing dragged, so this checks which block is highlighted and not how its area is
            // computed.
            const DropQuery q(pg.bounds, {}, {});
            EXPECT_EQ(got->container, block_subtree_bounds(q, *pg.core->block(pg[c.container])));
        } else {
            // A case without a container asserts that no highlight is given, as for the drops
            // inside a callout or a column.
            EXPECT_FALSE(got->container.has_value());
        }
    }
}

// Items nested `depth` deep, each 25 px right of its parent and 30 px lower.
Page nested_page(std::size_t depth) {
    Page pg;
    std::vector<Block> chain;
    for (std::size_t i = 0; i < depth; ++i) {
        chain.push_back(bullet());
        pg.put(chain.back(), "n" + std::to_string(i), 20 + 25.f * float(i), 30.f * float(i), 600, 26);
    }
    // Runs from the deepest item upwards, because moving an item takes its present children along.
    // With depth 3, n2 goes into n1 first and then n1, already holding n2, goes into n0. `depth`
    // must be at least 1, or depth - 1 wraps around.
    for (std::size_t i = depth - 1; i > 0; --i) chain[i - 1].children.push_back(std::move(chain[i]));
    Block tail = para();
    // Sits well below the last item, for depth 15 at y 490 against a row ending at 446, so that
    // the dragged block does not interfere with the points tested.
    pg.put(tail, "tail", 20, 30.f * float(depth) + 40, 600, 26);
    pg.open({std::move(chain[0]), std::move(tail)});
    return pg;
}

TEST(DropTarget, ContainersSixteenDeepTakeNothing) {
    // The two depths lie on either side of the limit: an item at depth 15 can still take a child,
    // one at depth 16 cannot.
    for (std::size_t depth : {15u, 16u}) {
        SCOPED_TRACE(depth);
        const Page pg = nested_page(depth);
        const std::string last = "n" + std::to_string(depth - 1);
        // 40 px in from the item's left edge is beyond the 36 px that separate After from Into,
        // and 20 px down a 26 px row is its lower half. The second query moves 30 px left, to 10
        // px in, and so asks for After.
        const float x = pg.bounds.at(pg[last]).left() + 40;
        const float y = 30.f * float(depth - 1) + 20;
        // Into the deepest item: its chain holds `depth` blocks.
        const auto into = pg.target({x, y}, {"tail"});
        EXPECT_EQ(into.has_value(), depth < MAX_CHAIN);
        // After it stays inside its parent, one level up.
        const auto after = pg.target({x - 30, y}, {"tail"});
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->target, pg[last]);
        // The item has depth - 1 ancestors, all of them list items, and each counts as one level.
        EXPECT_EQ(after->level, depth - 1);
    }
}

TEST(DropTarget, BlocksNotDrawnOrGoneGiveNoTarget) {
    // The point {100, 5} gives p0 in the table of cases above, so a missing target here comes from
    // the unknown id or the empty bounds and not from the position.
    const Page pg = drop_page();
    // A dragged id without a block.
    const IdSet gone{999'999'999};
    const std::vector<BlockId> ids{999'999'999};
    EXPECT_FALSE(drop_target(*pg.core, DropQuery(pg.bounds, gone, {100, 5}), ids));
    // Nothing drawn.
    const BoundsMap empty;
    EXPECT_FALSE(drop_target(*pg.core, DropQuery(empty, {}, {100, 5}), std::vector<BlockId>{pg["p3"]}));
}

TEST(BlocksBounds, UnitesTheDrawnSubtrees) {
    const Page pg = drop_page();
    const std::vector<BlockId> ids{pg["p1"], pg["b2"], 999'999'999};
    const auto b = blocks_bounds(*pg.core, pg.bounds, ids);
    ASSERT_TRUE(b);
    // p1's subtree runs from y 40 to 100, where pc ends, and b2 from 180 to 206. Their union is 40
    // to 206, 166 high. The id without a block adds nothing and does not spoil the result.
    EXPECT_EQ(*b, (fw::Bounds{{20, 40}, {660, 166}}));
    EXPECT_FALSE(blocks_bounds(*pg.core, {}, ids));
}

TEST(DragPreview, ScalesLargeBlocksDown) {
    // The scale is the larger of the two ratios and never above 1. For 300 × 200 they are 0.39 and
    // about 1.22, so it stays 1. For 2000 × 100 they are 0.78 and 0.1825, so the height decides.
    struct Case {
        fw::Size size;
        float scale;
    } cases[] = {
        {{1000, 400}, 0.365f},  // max(78 / 400, 365 / 1000)
        {{1000, 60}, 1},        // the smaller side is not above 78
        {{300, 200}, 1},
        {{2000, 100}, 0.78f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(preview_scale(c.size), c.scale) << c.size.width;
}

TEST(MovedBlocks, HighlightFadesInAndOut) {
    // The highlight rises over 0.4 s, holds, and falls over the last 0.4 s. At exactly 2 s the
    // answer is no highlight at all, not an alpha of 0.
    struct Case {
        float seconds;
        std::optional<float> alpha;
    } cases[] = {{0.2f, 0.5f}, {0.4f, 1.f}, {1.6f, 1.f}, {1.8f, 0.5f}, {2.f, std::nullopt}, {5.f, std::nullopt}};
    for (const Case& c : cases) {
        const auto got = highlight_alpha(c.seconds);
        ASSERT_EQ(got.has_value(), c.alpha.has_value()) << c.seconds;
        if (got) {
            EXPECT_NEAR(*got, *c.alpha, 1e-5) << c.seconds;
        }
    }
}

// ---- gap clicks

Page gap_page() {
    // Gaps differ on purpose: 20 px between i1 and i2, 14 px between the paragraphs a and b, and
    // 80 px between i3 and i4, whose middle is 40 px from both. The child pi ends at y 524, 16 px
    // above i3, and a click there is expected to answer with its parent p, the sibling of i3.
    Page pg;
    Block i1 = named(BlockKind::Image{});
    pg.put(i1, "i1", 20, 0, 600, 100);
    Block i2 = named(BlockKind::Image{});
    pg.put(i2, "i2", 20, 120, 600, 100);
    Block a = para();
    pg.put(a, "a", 20, 240, 600, 26);
    Block b = para();
    pg.put(b, "b", 20, 280, 600, 26);
    Block qi = named(BlockKind::Image{});
    pg.put(qi, "qi", 34, 330, 580, 80);
    Block q = named(BlockKind::Quote{}, BlockList{std::move(qi)});
    pg.put(q, "q", 20, 320, 600, 100);
    Block pi = named(BlockKind::Image{});
    pg.put(pi, "pi", 45, 464, 575, 60);
    Block p = named(BlockKind::Paragraph{}, BlockList{std::move(pi)});
    pg.put(p, "p", 20, 430, 600, 26);
    Block i3 = named(BlockKind::Image{});
    pg.put(i3, "i3", 20, 540, 600, 60);
    Block i4 = named(BlockKind::Image{});
    pg.put(i4, "i4", 20, 680, 600, 60);
    // A last block without text, so that the space below it can take a click: 10 px under its
    // bottom at y 780 counts, 16 px does not.
    Block d = named(BlockKind::Divider{});
    pg.put(d, "d", 20, 760, 600, 20);
    pg.open({std::move(i1), std::move(i2), std::move(a), std::move(b), std::move(q), std::move(p), std::move(i3),
             std::move(i4), std::move(d)});
    return pg;
}

TEST(GapSlot, NextToBlocksWithoutText) {
    const Page pg = gap_page();
    struct Case {
        const char* what;
        fw::Point point;
        const char* target;
        // A slot is named by the block above it, hence the default. Before appears only where no
        // sibling stands above, as for the image at the top of the quote.
        DropSide side = DropSide::After;
    } cases[] = {
        {"between two images", {100, 110}, "i1"},
        {"15 px under an image", {100, 115}, "i1"},
        {"between two paragraphs", {100, 273}, nullptr},
        {"on an image", {100, 50}, nullptr},
        {"after a paragraph ending in an image, before an image", {100, 532}, "p"},
        {"more than 16 px from both", {100, 640}, nullptr},
        {"10 px below a last divider", {100, 790}, "d"},
        {"16 px below it", {100, 796}, nullptr},
        {"above the first block", {100, -5}, nullptr},
        {"above an image inside a quote", {100, 325}, "qi", DropSide::Before},
        {"below the image in the quote", {100, 415}, "qi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [target, side] = pg.gap(c.point);
        if (!c.target) {
            // Side None is the sign of no slot. The id that comes with it is not looked at.
            EXPECT_EQ(side, DropSide::None);
            continue;
        }
        EXPECT_EQ(side, c.side);
        EXPECT_EQ(target, pg[c.target]);
    }
}

TEST(GapSlot, LastParagraphTakesNoClick) {
    Page pg;
    Block a = para();
    pg.put(a, "a", 20, 0, 600, 26);
    pg.open({std::move(a)});
    // The point is 10 px below the paragraph, the same distance that is accepted below the divider
    // in the test above, so the refusal comes from the kind of block.
    EXPECT_EQ(pg.gap({100, 36}).second, DropSide::None);
}

}  // namespace
}  // namespace velto::drag
