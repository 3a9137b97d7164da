/*
 * Tests for locating blocks in the document tree: the cached map from block id to path, the walks
 * that list visible blocks in caret order, and the folding that hides blocks. The cache tests set
 * its counters by hand and watch when it rebuilds. Several others check a quick answer against a
 * slow one, such as a cached path against a freshly built map, or the neighbours found near a
 * block against those read off the whole order. Trees are built first and then copied into an
 * EditorCore; the copies keep their ids, so ids taken beforehand still find their blocks.
 */
#include <gtest/gtest.h>

#include <random>

#include "tests/core/editor/fixtures.hpp"

using namespace velto::editor;
using namespace velto::editor::testing;

// A new cache starts with the highest possible hit count, which makes the first miss rebuild the
// map at once and keeps the threshold at 1. The rebuild resets the hits, and the second lookup is
// the first one counted.
TEST(PathCache, FirstLookupRebuildsAndKeepsThresholdOne) {
    EditorCore core(doc_of({para("a"), para("b")}));
    EXPECT_EQ(core.path_cache.hits, UINT32_MAX);
    BlockId b = std::as_const(core.document.blocks)[1].id;
    EXPECT_EQ(core.block_path(b), (BlockPath{ChildStep{1}}));
    EXPECT_EQ(core.path_cache.rebuild_threshold, 1u);
    EXPECT_EQ(core.path_cache.hits, 0u);
    EXPECT_EQ(core.path_cache.map.size(), 2u);
    core.block_path(b);
    EXPECT_EQ(core.path_cache.hits, 1u);
}

TEST(PathCache, ThresholdDoublesWithoutHitsAndCapsAt65536) {
    EditorCore core(doc_of({para("a")}));
    const BlockId missing = 0;  // the title has no path: always a miss
    core.block_path(missing);   // rebuild after a max hit count: threshold 1
    // A miss adds one to the count; when the count reaches the threshold, the map is rebuilt, the
    // count returns to 0 and the threshold doubles. From 1, one miss gives 2, two more give 4 and
    // four more give 8, which are the pairs listed here.
    struct Step {
        std::uint32_t threshold, misses;
    } steps[] = {{2, 0}, {2, 1}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {8, 0}};
    for (const auto& step : steps) {
        EXPECT_FALSE(core.block_path(missing));
        EXPECT_EQ(core.path_cache.rebuild_threshold, step.threshold);
        EXPECT_EQ(core.path_cache.misses, step.misses);
    }

    core.path_cache.rebuild_threshold = 32'768;
    // One short of the threshold, so the next miss triggers a rebuild. The counters are set
    // directly because getting here by lookups would take tens of thousands of them.
    core.path_cache.misses = 32'767;
    core.block_path(missing);
    EXPECT_EQ(core.path_cache.rebuild_threshold, 65'536u);
    core.path_cache.misses = 65'535;
    core.block_path(missing);
    EXPECT_EQ(core.path_cache.rebuild_threshold, 65'536u);

    // A cache that paid off rebuilds eagerly again.
    core.path_cache.misses = 65'535;
    // With 64 hits since the last rebuild the threshold drops from 65536 to 1 instead of staying
    // at the cap.
    core.path_cache.hits = 64;
    core.block_path(missing);
    EXPECT_EQ(core.path_cache.rebuild_threshold, 1u);
}

TEST(PathCache, StaleEntriesAreNeverReturned) {
    EditorCore core(doc_of({para("a"), para("b"), para("c")}));
    BlockId c = std::as_const(core.document.blocks)[2].id;
    EXPECT_EQ(core.block_path(c), (BlockPath{ChildStep{2}}));
    // The map still says index 2 for "c", which is now at index 1, so a cached path has to be
    // checked against the tree before it is returned.
    core.document.blocks.erase(core.document.blocks.begin());
    EXPECT_EQ(core.block_path(c), (BlockPath{ChildStep{1}}));
    // Moved under another block: the old path now leads elsewhere.
    Block moved = std::as_const(core.document.blocks)[1];
    core.document.blocks.pop_back();
    core.document.blocks[0].children.push_back(moved);
    // With the threshold at 4 a single miss does not rebuild the map, so this lookup cannot rely
    // on fresh entries.
    core.path_cache.rebuild_threshold = 4;  // answered by a plain search
    EXPECT_EQ(core.block_path(c), (BlockPath{ChildStep{0}, ChildStep{0}}));
    ASSERT_NE(core.block(c), nullptr);
    EXPECT_EQ(core.block(c)->text.text, "c");
}

// A long document edited between undo steps: every lookup must give what a
// fresh walk of the tree gives, whatever the cache still holds.
TEST(PathCache, LongDocumentLookupsMatchAFreshWalk) {
    Document doc;
    // One block in 50 is a table, 60 in total, so paths through cells are tested along with plain
    // ones.
    for (int i = 0; i < 3000; ++i) doc.blocks.push_back(i % 50 == 7 ? table(2, 2) : para(std::to_string(i)));
    EditorCore core(doc);
    auto tick = std::chrono::steady_clock::time_point{};
    core.clock = [&] { return tick; };
    // The reference map is built straight from the tree and owes nothing to the cache. Looking up
    // its full set of ids also gives the cache plenty of hits between edits.
    auto check_all = [&](const char* after) {
        const PathMap truth = build_path_map(core.document.blocks);
        for (const auto& [id, path] : truth) ASSERT_EQ(core.block_path(id), path) << after;
    };
    check_all("start");
    // Read after the first full check, so it holds the count from the initial build, and the
    // comparison at the end covers just the later rebuilds.
    const std::size_t walked = core.path_cache.walked;
    std::vector<BlockId> removed;
    for (int round = 0; round < 6; ++round) {
        tick += std::chrono::seconds(1);
        core.checkpoint(EditKind::Structural);  // the chunks are now shared with a snapshot
        BlockList& top = core.document.blocks;
        // More insertions ahead of most blocks than a shifted entry is followed for.
        for (int k = 0; k < 7; ++k) top.insert(top.cbegin() + 3 * round, para("front"));
        // The id is noted before the erase. A cache that trusted its old entry would still give a
        // path for it.
        const BlockId gone = std::as_const(top)[400].id;
        removed.push_back(gone);
        top.erase(top.cbegin() + 400);
        Block moved = std::as_const(top)[500];
        top.erase(top.cbegin() + 500);
        // Turns a top level block into a child, so its path gains a step rather than merely
        // shifting.
        top[20 + round].children.push_back(moved);
        for (std::size_t i = 0, seen = 0; i < top.size(); ++i) {
            // The counter goes up only at tables, because the tag is tested first. Round 0 thus
            // edits the first table, round 1 the second, and so on.
            if (std::as_const(top)[i].tag() != BlockTag::Table || seen++ < static_cast<std::size_t>(round)) continue;
            table_of(top[i]).rows[1][0].blocks.push_back(para("in a cell"));
            break;
        }
        check_all("an edited round");
        for (BlockId id : removed) EXPECT_FALSE(core.block_path(id));
        EXPECT_FALSE(core.block_path(999'999'999));
        if (round % 2 == 1) {
            ASSERT_TRUE(core.undo());
            check_all("an undo");
            // The redo is needed for later rounds: after the undo the block erased in this round
            // exists again, and the check that removed ids have no path would fail.
            ASSERT_TRUE(core.redo());
        }
    }
    // Each rebuild after the first walked only the chunks the edits had changed.
    EXPECT_EQ(core.path_cache.walked, walked);
}

TEST(Paths, NestedTablesAndAccessors) {
    Block inner = table(1, 2);
    Block deep = para("deep");
    table_of(inner).rows[0][1].blocks.push_back(deep);
    Block outer = table(3, 2);
    table_of(outer).rows[2][1].blocks.push_back(inner);
    EditorCore core(doc_of({para("x"), para("y"), outer}, "Title"));

    // Read from the top: the third block, then row 2, column 1, block 1 of the outer table, then
    // row 0, column 1, block 1 of the inner. The block index is 1 both times because a new cell
    // already holds a paragraph at 0.
    BlockPath expected{ChildStep{2}, CellStep{2, 1, 1}, CellStep{0, 1, 1}};
    EXPECT_EQ(find_path(core.document.blocks, deep.id), expected);
    EXPECT_EQ(core.block_path(deep.id), expected);
    EXPECT_EQ(build_path_map(core.document.blocks).at(deep.id), expected);
    EXPECT_EQ(core.table_cell_of(deep.id), (CellOf{inner.id, 0, 1}));
    EXPECT_EQ(core.table_of_path(expected), inner.id);
    EXPECT_EQ(core.parent_block(deep.id)->id, inner.id);
    EXPECT_EQ(core.parent_block(outer.id), nullptr);
    EXPECT_FALSE(core.table_cell_of(outer.id));

    // Paths that fit no block give null instead of failing: a cell step at the top level, a row
    // past the last one, and a child of a paragraph without children.
    EXPECT_EQ(block_at_path(core.document.blocks, BlockPath{CellStep{0, 0, 0}}), nullptr);
    EXPECT_EQ(block_at_path(core.document.blocks, BlockPath{ChildStep{2}, CellStep{3, 0, 0}}), nullptr);
    EXPECT_EQ(block_at_path(core.document.blocks, BlockPath{ChildStep{0}, ChildStep{0}}), nullptr);
    EXPECT_FALSE(parent_path(BlockPath{ChildStep{0}}));

    // Id 0 stands for the title, which has text but is not a block, so the two lookups differ.
    EXPECT_EQ(core.text_block(0), &core.document.title);
    EXPECT_EQ(core.block(0), nullptr);
    EXPECT_EQ(core.text_block(outer.id), nullptr);
    EXPECT_EQ(core.text_len(deep.id), 4u);
    EXPECT_EQ(core.text_len(outer.id), 0u);
    EXPECT_FALSE(core.is_code_block(deep.id));

    std::uint64_t before = core.change_counter;
    EXPECT_EQ(core.block_mut(123'456'789), nullptr);
    // Asking for a block to change counts as a change even when the id is unknown, while
    // text_block_mut leaves the counter as it is. Code that edits through the latter cannot count
    // on it to signal the change.
    EXPECT_EQ(core.change_counter, before + 1);
    before = core.change_counter;
    ASSERT_NE(core.text_block_mut(deep.id), nullptr);
    EXPECT_EQ(core.change_counter, before);
}

TEST(CaretOrder, FoldedHeadingsContainersAndTables) {
    // The folded level 1 heading hides the paragraph and the level 2 heading below it; the next
    // level 1 heading ends the section and is visible again.
    Block h1 = heading(1, true), p1 = para(), h2 = heading(2), h1b = heading(1), p2 = para();
    EditorCore folded(doc_of({h1, p1, h2, h1b, p2}));
    EXPECT_EQ(ids(folded.visible_blocks()), (std::vector<BlockId>{0, h1.id, h1b.id, p2.id}));

    Block h2f = heading(2, true), h1c = heading(1);
    Block list = with(Block::of_kind(BlockKind::Bulleted{}), {h2f, para("hidden")});
    Block after = para("after");
    EditorCore nested(doc_of({list, after, h1c}));
    // A folded heading hides what follows in its own list only.
    EXPECT_EQ(ids(nested.visible_blocks()), (std::vector<BlockId>{0, list.id, h2f.id, after.id, h1c.id}));

    Block q1 = para("q1"), q2 = para("q2");
    Block quote = container(BlockKind::Quote{}, {q1, q2});
    Block t = table(1, 2);
    BlockId cell0 = table_of(t).rows[0][0].blocks[0].id;
    BlockId cell1 = table_of(t).rows[0][1].blocks[0].id;
    Block image = Block::of_kind(velto::model::ImageBlock{});
    EditorCore mixed(doc_of({quote, t, image}));
    auto order = mixed.visible_blocks();
    // The quote gets no entry of its own, just its paragraphs. Blocks in cells carry their table's
    // id, and the image has an entry whose last field is false, as it holds no text.
    std::vector<VisibleBlock> expected{{std::nullopt, 0, true},     {std::nullopt, q1.id, true},
                                       {std::nullopt, q2.id, true}, {t.id, cell0, true},
                                       {t.id, cell1, true},         {std::nullopt, image.id, false}};
    EXPECT_EQ(order, expected);
}

TEST(TreeWalks, CollectIdsHiddenAndUnfold) {
    Block c1 = para("c1"), c2 = para("c2");
    Block col1 = container(BlockKind::Column{0.5f}, {c1});
    Block col2 = container(BlockKind::Column{0.5f}, {c2});
    Block grid = container(BlockKind::Grid{}, {col1, col2});
    std::vector<BlockId> out;
    collect_block_ids(BlockList{grid}, true, out);
    // The columns are missing from the result: the walk passes through them to their content but
    // does not list them, though it does list the grid.
    EXPECT_EQ(out, (std::vector<BlockId>{grid.id, c1.id, c2.id}));

    Block fh = heading(1, true);
    Block inner = para("inner");
    Block callout = container(BlockKind::Callout{}, {inner});
    Block folded_parent = with(para("p"), {para("child")});
    folded_parent.folded = true;
    EditorCore core(doc_of({fh, callout, heading(1), folded_parent}));
    EXPECT_TRUE(core.is_hidden(inner.id));
    EXPECT_TRUE(core.is_hidden(callout.id));
    EXPECT_FALSE(core.is_hidden(fh.id));
    EXPECT_TRUE(core.is_hidden(std::as_const(core.document.blocks)[3].children[0].id));
    std::vector<BlockId> respect, all;
    // Respecting folds leaves the two headings and the folded parent. Ignoring them adds the
    // callout, its paragraph and the parent's child, 6 in total.
    collect_block_ids(core.document.blocks, true, respect);
    collect_block_ids(core.document.blocks, false, all);
    EXPECT_EQ(respect.size(), 3u);
    EXPECT_EQ(all.size(), 6u);

    Block h1 = heading(1, true), h2 = heading(2, true), target = para("t");
    BlockList blocks{h1, h2, target};
    bool changed = false;
    // The target lies under both folded headings, level 2 within level 1, so both must open for it
    // to show. A second call finds nothing to open and leaves the flag false.
    unfold_to(blocks, target.id, changed);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(blocks[0].folded);
    EXPECT_FALSE(blocks[1].folded);
    changed = false;
    unfold_to(blocks, target.id, changed);
    EXPECT_FALSE(changed);

    Block deep = para("deep");
    Block parent = with(para("parent"), {deep});
    parent.folded = true;
    BlockList nested{parent};
    unfold_to(nested, deep.id, changed);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(nested[0].folded);
}

TEST(TreeWalks, FirstLeafBlock) {
    Block p = para("p");
    Block quote = container(BlockKind::Quote{}, {p});
    // The search goes down through a container to its first content, but an empty callout is
    // returned itself.
    EXPECT_EQ(first_leaf_block(BlockList{quote}), p.id);
    Block empty_callout = Block::of_kind(BlockKind::Callout{});
    EXPECT_EQ(first_leaf_block(BlockList{empty_callout}), empty_callout.id);
    Block t = table(1, 2);
    table_of(t).rows[0][0] = velto::model::TableCell::covered();
    // A covered cell has no content of its own, so the search moves on to the next cell.
    EXPECT_EQ(first_leaf_block(BlockList{t}), table_of(t).rows[0][1].blocks[0].id);
    Block empty_cell = table(1, 1);
    table_of(empty_cell).rows[0][0].blocks.clear();
    // Unlike the empty callout, a table whose cells hold no blocks yields nothing at all.
    EXPECT_FALSE(first_leaf_block(BlockList{empty_cell}));
    EXPECT_FALSE(first_leaf_block(BlockList{}));
    Block divider = Block::of_kind(BlockKind::Divider{});
    EXPECT_EQ(first_leaf_block(BlockList{divider, p}), divider.id);
}

TEST(TreeWalks, HiddenLooksBackThroughHeadingLevels) {
    struct Case {
        const char* name;
        std::vector<Block> before;  // then the paragraph tested
        bool hidden;
    };
    // Looking upward, a heading closes the sections of its own level and deeper ones. A folded
    // level 2 above a level 1 therefore no longer hides the paragraph, but a folded level 2 above
    // a level 3 still does.
    const Case cases[] = {
        {"folded h2 above", {heading(2, true)}, true},
        {"an h1 between ends it", {heading(2, true), heading(1)}, false},
        {"folded h1 above an h2", {heading(1, true), heading(2)}, true},
        {"folded h2 above an h3", {heading(2, true), heading(3)}, true},
        {"folded h3 above an h2", {heading(3, true), heading(2)}, false},
    };
    // Next to the paragraph, and with the headings chunks back.
    for (const std::size_t gap : {std::size_t{0}, std::size_t{300}})
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << gap << " paragraphs between");
            std::vector<Block> blocks = c.before;
            for (std::size_t i = 0; i < gap; ++i) blocks.push_back(para("p"));
            Block target = para("target");
            blocks.push_back(target);
            Document doc;
            for (const Block& b : blocks) doc.blocks.push_back(b);
            EditorCore core(std::move(doc));
            EXPECT_EQ(core.is_hidden(target.id), c.hidden);
            // The clone is kept alive to share the block list during the second check; the answer
            // must not depend on the list having a single owner.
            const EditorCore copy = core.clone();
            EXPECT_EQ(core.is_hidden(target.id), c.hidden) << "while a copy shares the list";
        }
    // A long list spans many chunks; the walk back still finds the heading.
    std::vector<Block> many{heading(2, true)};
    for (int i = 0; i < 5000; ++i) many.push_back(para("p"));
    const BlockId last = many.back().id;
    Document doc;
    for (const Block& b : many) doc.blocks.push_back(b);
    EditorCore core(std::move(doc));
    EXPECT_TRUE(core.is_hidden(last));
}

// Folding a heading far above the caret, and typing before it, after it and
// far below it: each step's hiding is the one the look back gives.
TEST(TreeWalks, HiddenFollowsAFarHeadingsFoldingThroughEdits) {
    // The heading has no text but 401 paragraphs below it, so the look back from the target has
    // far to go.
    std::vector<Block> blocks{para("before"), heading(2)};
    for (int i = 0; i < 400; ++i) blocks.push_back(para("p"));
    blocks.push_back(para("target"));
    Document doc;
    for (const Block& b : blocks) doc.blocks.push_back(b);
    EditorCore core(std::move(doc));
    const BlockId before = blocks[0].id, far = blocks[1].id, middle = blocks[200].id, target = blocks.back().id;
    struct Step {
        const char* name;
        BlockId typed_in;  // 0: the heading's fold is toggled instead
        bool hidden;
    };
    const Step steps[] = {
        {"typed above", before, false},
        {"folded", 0, true},
        {"typed above while folded", before, true},
        {"unfolded", 0, false},
        {"typed between", middle, false},
        {"folded again", 0, true},
        {"typed in the heading", far, true},
        {"unfolded again", 0, false},
    };
    // The steps run on one core, so an answer remembered from an earlier step would show up as a
    // wrong one here. Typing has to leave hiding as it was, and toggling has to change it at once.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.typed_in == 0) {
            core.toggle_fold(far);
        } else {
            core.selection = Selection::caret({step.typed_in, 0});
            core.insert_text("x");
        }
        EXPECT_EQ(core.is_hidden(target), step.hidden);
        EXPECT_EQ(core.is_hidden(middle), step.hidden);
        // Folding a heading hides what follows it, not the heading.
        EXPECT_FALSE(core.is_hidden(far));
    }
}

namespace {

// The neighbours of `id` as read off the whole caret order.
VisibleAround around_in_order(const EditorCore& core, BlockId id) {
    // Slow but simple reference for visible_around. An id that is hidden or unknown is not in the
    // order, so its three fields stay empty.
    const auto order = core.visible_blocks();
    VisibleAround around;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (order[k].id != id) continue;
        around.self = order[k];
        if (k > 0) around.prev = order[k - 1];
        if (k + 1 < order.size()) around.next = order[k + 1];
    }
    return around;
}

void expect_around_agrees(const EditorCore& core, const std::vector<BlockId>& all, const std::string& what) {
    for (BlockId id : all) EXPECT_EQ(core.visible_around(id), around_in_order(core, id)) << what << " block " << id;
}

}  // namespace

TEST(CaretOrder, NeighboursNearABlockAgreeWithTheWholeOrder) {
    // Random documents of headings at several levels (some folded), folded
    // lists, quotes (some empty), images and tables, long enough that the
    // nearby walk starts in the middle of folded sections.
    std::mt19937 rng(20261215);
    // Gives a number from 0 to n - 1; n must be above 0, since it is the divisor.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // A third of the rounds may have up to 160 top level blocks, the others up to 50. Odd rounds
    // keep heading levels within 1 to 3, so that headings of equal level, which end a fold, come
    // up more often than with 6 levels.
    for (int round = 0; round < 300; ++round) {
        std::vector<Block> top;
        const int count = 1 + pick(round % 3 == 0 ? 160 : 50);
        for (int i = 0; i < count; ++i) {
            switch (pick(8)) {
            case 0:
            case 1: top.push_back(heading(static_cast<std::uint8_t>(1 + pick(round % 2 ? 3 : 6)), pick(3) == 0)); break;
            case 2: {
                Block list =
                    with(Block::of_kind(BlockKind::Bulleted{}), {para("a"), heading(2, pick(2) == 0), para("b")});
                list.folded = pick(3) == 0;
                top.push_back(list);
                break;
            }
            case 3:
                top.push_back(pick(2) ? container(BlockKind::Quote{}, {}) : container(BlockKind::Quote{}, {para("q")}));
                break;
            case 4: top.push_back(image()); break;
            case 5: top.push_back(table(1 + pick(2), 1 + pick(2))); break;
            default: top.push_back(para("p")); break;
            }
        }
        Document doc;
        for (auto& b : top) doc.blocks.push_back(std::move(b));
        EditorCore core(std::move(doc));
        // Starts with the title and an id expected to be unknown, neither of which comes from the
        // walk below.
        std::vector<BlockId> all{0, 123'456'789};
        // Folds are ignored here so that hidden blocks are asked about too; for them both ways
        // must agree that there is no entry.
        collect_block_ids(core.document.blocks, false, all);
        expect_around_agrees(core, all, "round " + std::to_string(round));
    }
}

TEST(CaretOrder, NeighboursAcrossLongRunsWithoutEntries) {
    // Runs of empty quotes and a folded section longer than the nearby walk:
    // the neighbours lie far away and come from the whole order.
    Document doc;
    Block first = para("first");
    doc.blocks.push_back(first);
    // An empty quote adds nothing to the caret order, so "first" and "middle" are neighbours
    // despite the 100 blocks between them.
    for (int i = 0; i < 100; ++i) doc.blocks.push_back(container(BlockKind::Quote{}, {}));
    Block middle = para("middle");
    doc.blocks.push_back(middle);
    Block fold = heading(1, true);
    doc.blocks.push_back(fold);
    for (int i = 0; i < 100; ++i) doc.blocks.push_back(para("hidden"));
    Block last = heading(1);
    doc.blocks.push_back(last);
    EditorCore core(std::move(doc));
    EXPECT_EQ(core.visible_around(middle.id).prev->id, first.id);
    EXPECT_EQ(core.visible_around(first.id).next->id, middle.id);
    // The 100 paragraphs under the fold are skipped in both directions, down to the next level 1
    // heading and back up from it.
    EXPECT_EQ(core.visible_around(fold.id).next->id, last.id);
    EXPECT_EQ(core.visible_around(last.id).prev->id, fold.id);
    EXPECT_FALSE(core.visible_around(last.id).next);
    std::vector<BlockId> all{0};
    collect_block_ids(core.document.blocks, false, all);
    // The named checks cover the far jumps; this one adds the title and the blocks that have no
    // entry, such as the quotes and the folded paragraphs.
    expect_around_agrees(core, all, "long runs");
}
