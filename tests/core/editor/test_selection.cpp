/*
 * Builds small documents and checks how an EditorCore places, repairs, widens and reads its
 * selection. Two kinds are in play: a text selection with an anchor and a head, and an optional
 * block selection that calls such as select_all and select_block fill in. Tests assign
 * core.selection directly, then call one operation and compare the result by block id. Block id 0
 * stands for the title. Where a test returns to a text caret after a block selection, it resets
 * block_selection first.
 */
#include <gtest/gtest.h>

#include "tests/core/editor/fixtures.hpp"

using namespace velto::editor;
using namespace velto::editor::testing;

namespace {

// The anchor comes first and the head second, so sel(c.id, 1, a.id, 2) with a above c is a
// backward selection.
Selection sel(BlockId a, std::size_t ao, BlockId h, std::size_t ho) { return Selection{{a, ao}, {h, ho}}; }

}  // namespace

// With a title given, the caret starts at the first block, even if that is an image or a folded
// heading. Without one it starts in the title, block id 0.
TEST(EditorCoreNew, CaretStartsWhereTheUserWrites) {
    Block p = para("p");
    EXPECT_EQ(EditorCore(doc_of({p})).selection, Selection::caret({0, 0}));

    Block image = Block::of_kind(velto::model::ImageBlock{});
    EXPECT_EQ(EditorCore(doc_of({image, p}, "Title")).selection, Selection::caret({image.id, 0}));

    Block folded = heading(1, true);
    EditorCore core(doc_of({folded, para("hidden")}, "Title"));
    EXPECT_EQ(core.selection, Selection::caret({folded.id, 0}));
    // A titled document with no blocks leaves nowhere to go but the title.
    EXPECT_EQ(EditorCore(doc_of({}, "Title")).selection, Selection::caret({0, 0}));
    // Placing the first caret must not count as an edit.
    EXPECT_EQ(core.change_counter, 0u);
    EXPECT_FALSE(core.changed);
}

TEST(Selection, ValidationAfterStructuralEdits) {
    // Offsets are bytes. The two characters of b take three bytes each in UTF-8, so 0, 3 and 6 are
    // its only valid offsets: 4 goes back to 3, and 99 is clamped to 6.
    Block a = para("a"), b = para("中文"), divider = Block::of_kind(BlockKind::Divider{});
    EditorCore core(doc_of({a, b, divider}, "T"));

    struct Case {
        TextPos before, after;
    } cases[] = {
        {{b.id, 4}, {b.id, 3}},   // inside a character: back to its start
        {{b.id, 99}, {b.id, 6}},  // past the end: clamped
        {{divider.id, 5}, {divider.id, 0}},
        {{987'654'321, 3}, {a.id, 0}},  // gone: first block after the title
        {{0, 50}, {0, 1}},
    };
    for (const auto& c : cases) {
        // Both ends get the same bad position, and each is checked below, so repairing only the
        // head would fail.
        core.selection = Selection::caret(c.before);
        core.validate_selection();
        EXPECT_EQ(core.selection.head, c.after) << c.before.block << ":" << c.before.offset;
        EXPECT_EQ(core.selection.anchor, c.after);
    }

    core.selection = Selection::caret({b.id, 1});
    // With every block gone there is no first block to fall back to, so the caret ends in the
    // title.
    core.document.blocks.clear();
    core.validate_selection();
    EXPECT_EQ(core.selection, Selection::caret({0, 0}));
}

TEST(Selection, OrderingRangesAndMembership) {
    Block a = para("aaaa"), b = para("bb"), c = para("cc");
    Block fh = heading(1, true);
    Block hidden = para("hidden");
    EditorCore core(doc_of({a, b, c, fh, hidden}));

    // Anchor in c, head in a: ordered_selection swaps them. The first block is then covered from
    // offset 2 to its end at 4, the middle one in full, and the last from 0 to 1.
    core.selection = sel(c.id, 1, a.id, 2);
    EXPECT_EQ(core.ordered_selection(), (OrderedSelection{a.id, 2, c.id, 1}));
    // The order is taken once and passed to each query below; it stays right because only the
    // selection changes after this.
    auto order = core.visible_blocks();
    EXPECT_EQ(core.selection_range_in(a.id, order), (std::pair<std::size_t, std::size_t>{2, 4}));
    EXPECT_EQ(core.selection_range_in(b.id, order), (std::pair<std::size_t, std::size_t>{0, 2}));
    EXPECT_EQ(core.selection_range_in(c.id, order), (std::pair<std::size_t, std::size_t>{0, 1}));
    EXPECT_FALSE(core.selection_range_in(fh.id, order));
    EXPECT_TRUE(core.block_in_selection(b.id, order));
    EXPECT_FALSE(core.block_in_selection(fh.id, order));

    // A head hidden by folding counts as the start of the order.
    core.selection = sel(b.id, 1, hidden.id, 3);
    EXPECT_EQ(core.ordered_selection(), (OrderedSelection{hidden.id, 3, b.id, 1}));

    // Within a single block the offsets decide the order, so head 0 comes before anchor 2.
    core.selection = sel(b.id, 2, b.id, 0);
    EXPECT_EQ(core.ordered_selection(), (OrderedSelection{b.id, 0, b.id, 2}));
    EXPECT_EQ(core.selection_range_in(b.id, order), (std::pair<std::size_t, std::size_t>{0, 2}));
    EXPECT_FALSE(core.selection_range_in(a.id, order));
}

TEST(Selection, SelectedText) {
    // Blocks are joined by one newline. The empty paragraph adds an empty line, while the image
    // adds nothing, hence "ab\n\ncd" and not three newlines. A selection that starts at the very
    // end of a gives just "cd", with no newlines in front. The title joins like a paragraph: from
    // offset 2 it gives "tle".
    Block a = para("ab"), empty = para(""), c = para("cd");
    Block image = Block::of_kind(velto::model::ImageBlock{});
    EditorCore core(doc_of({a, empty, image, c}, "Title"));
    struct Case {
        Selection selection;
        const char* text;
    } cases[] = {
        {sel(a.id, 0, c.id, 2), "ab\n\ncd"}, {sel(a.id, 2, c.id, 2), "cd"}, {sel(c.id, 1, a.id, 1), "b\n\nc"},
        {sel(0, 2, a.id, 1), "tle\na"},      {sel(a.id, 0, a.id, 1), "a"},
    };
    for (const auto& c : cases) {
        core.selection = c.selection;
        EXPECT_EQ(core.selected_text(), c.text);
    }
}

// The first call selects the text of the caret's block, the second turns that into a block
// selection of the whole document, and further calls change nothing.
TEST(Selection, SelectAllEscalates) {
    Block a = para("alpha"), b = para("beta");
    EditorCore core(doc_of({a, b}));
    core.selection = Selection::caret({a.id, 2});
    core.select_all();
    EXPECT_EQ(core.selection, sel(a.id, 0, a.id, 5));
    EXPECT_FALSE(core.block_selection);
    core.select_all();
    EXPECT_EQ(core.block_selection, (BlockSelection{a.id, b.id}));
    core.select_all();
    EXPECT_EQ(core.block_selection, (BlockSelection{a.id, b.id}));

    EditorCore single(doc_of({para("only")}));
    // std::as_const picks the const operator[], so reading the id does not go through mutable
    // access to the core's list.
    BlockId only = std::as_const(single.document.blocks)[0].id;
    single.selection = Selection::caret({only, 0});
    single.select_all();
    single.select_all();
    // With one paragraph the document holds no more than the text step already selected, so no
    // block selection appears.
    EXPECT_FALSE(single.block_selection);
}

// The steps run from the paragraph's text to the blocks of its cell, then the table, then the
// whole document.
TEST(Selection, SelectAllWidensThroughCellsAndTables) {
    Block t = table(1, 2);
    Block cell_para = para("cell");
    // The cell needs two paragraphs, or the step that selects the cell's blocks would be skipped.
    // The first is then replaced by cell_para, whose id is known.
    table_of(t).rows[0][0].blocks.push_back(para("second"));
    table_of(t).rows[0][0].blocks[0] = cell_para;
    BlockId second = table_of(t).rows[0][0].blocks[1].id;
    Block before = para("before");
    EditorCore core(doc_of({before, t}));
    core.selection = Selection::caret({cell_para.id, 1});

    core.select_all();
    EXPECT_EQ(core.selection, sel(cell_para.id, 0, cell_para.id, 4));
    core.select_all();
    EXPECT_EQ(core.block_selection, (BlockSelection{cell_para.id, second}));
    core.select_all();
    EXPECT_EQ(core.block_selection, (BlockSelection{t.id, t.id}));
    core.select_all();
    EXPECT_EQ(core.block_selection, (BlockSelection{before.id, t.id}));

    // A cell holding only the caret's paragraph is skipped.
    Block lone = table(1, 1);
    BlockId lone_para = table_of(lone).rows[0][0].blocks[0].id;
    table_of(lone).rows[0][0].blocks[0].text = RichText::plain("x");
    EditorCore skip(doc_of({lone}));
    skip.selection = Selection::caret({lone_para, 0});
    skip.select_all();
    skip.select_all();
    EXPECT_EQ(skip.block_selection, (BlockSelection{lone.id, lone.id}));
}

TEST(Selection, SelectAllStopsAtAFoldedHeading) {
    Block a = para("a"), fh = heading(1, true), hidden = para("hidden");
    EditorCore core(doc_of({a, fh, hidden}));
    core.selection = Selection::caret({a.id, 0});
    core.select_all();
    core.select_all();
    // Select all ends at the last visible block, which is the folded heading, not the paragraph
    // below it.
    EXPECT_EQ(core.block_selection, (BlockSelection{a.id, fh.id}));
    // The block selection still covers what the heading hides.
    EXPECT_EQ(core.selected_blocks(), (std::vector<BlockId>{a.id, fh.id, hidden.id}));
}

// The first argument picks the direction, true for down; the second keeps the anchor and extends.
TEST(Selection, MoveBlockSelection) {
    Block child = para("child");
    Block parent = with(para("parent"), {child});
    Block next = para("next");
    Block last = para("last");
    EditorCore core(doc_of({parent, next, last}));

    core.select_block(parent.id);
    core.move_block_selection(true, false);
    EXPECT_EQ(core.block_selection, (BlockSelection{next.id, next.id}));  // children skipped
    core.select_block(parent.id);
    core.move_block_selection(true, true);
    // Extending down enters the children, where a plain move from the same block skips them.
    EXPECT_EQ(core.block_selection, (BlockSelection{parent.id, child.id}));
    core.select_block(next.id);
    core.move_block_selection(false, false);
    // Moving up from next lands on child, the block right before it in document order, not on its
    // parent.
    EXPECT_EQ(core.block_selection, (BlockSelection{child.id, child.id}));
    core.select_block(parent.id);
    core.move_block_selection(false, false);
    // Nothing lies above the first block, so the selection stays and does not pass to the title.
    EXPECT_EQ(core.block_selection, (BlockSelection{parent.id, parent.id}));

    // Past the last block the caret lands in a new trailing paragraph, once.
    core.select_block(last.id);
    core.move_block_selection(true, false);
    EXPECT_FALSE(core.block_selection);
    ASSERT_EQ(core.document.blocks.size(), 4u);
    BlockId trailing = std::as_const(core.document.blocks)[3].id;
    EXPECT_EQ(core.selection, Selection::caret({trailing, 0}));
    EXPECT_EQ(core.history.size(), 1u);
    // The trailing paragraph is already there and empty, so moving down again adds neither a block
    // nor an undo step.
    core.select_block(trailing);
    core.move_block_selection(true, false);
    EXPECT_EQ(core.document.blocks.size(), 4u);
    EXPECT_EQ(core.history.size(), 1u);

    Block t = table(2, 1);
    // The last row of a table that ends the document: moving down from here stays put and adds no
    // trailing paragraph.
    BlockId bottom = table_of(t).rows[1][0].blocks[0].id;
    EditorCore in_table(doc_of({t}));
    in_table.select_block(bottom);
    in_table.move_block_selection(true, false);
    EXPECT_EQ(in_table.block_selection, (BlockSelection{bottom, bottom}));
    EXPECT_EQ(in_table.document.blocks.size(), 1u);
}

TEST(Selection, CaretBlockAndEdges) {
    Block q1 = para("q1"), q2 = para("q2"), q3 = para("q3");
    Block quote = container(BlockKind::Quote{}, {q1, q2, q3});
    Block outside = para("outside");
    EditorCore core(doc_of({outside, quote}));
    core.selection = Selection::caret({q2.id, 0});
    core.select_blocks_to_edge(true);
    // The edge is that of the caret's own container: the range stops at q3, the last block of the
    // quote. The anchor stays on the caret's block, so going up gives {q2, q1}.
    EXPECT_EQ(core.block_selection, (BlockSelection{q2.id, q3.id}));
    core.block_selection.reset();
    core.select_blocks_to_edge(false);
    EXPECT_EQ(core.block_selection, (BlockSelection{q2.id, q1.id}));

    core.block_selection.reset();
    core.selection = Selection::caret({0, 0});
    core.select_blocks_to_edge(true);
    // From the title the range covers the top-level blocks and ends at the quote itself, not at a
    // block inside it.
    EXPECT_EQ(core.block_selection, (BlockSelection{outside.id, quote.id}));

    core.block_selection.reset();
    core.selection = Selection::caret({q1.id, 0});
    core.select_caret_block(true);
    // Passing true also takes in the next block. From the title, checked below, it selects
    // nothing.
    EXPECT_EQ(core.block_selection, (BlockSelection{q1.id, q2.id}));
    core.block_selection.reset();
    core.selection = Selection::caret({0, 0});
    core.select_caret_block(true);
    EXPECT_FALSE(core.block_selection);
}

TEST(Selection, TargetBlocksAndCellRect) {
    Block child = Block::of_kind(BlockKind::Bulleted{});
    child.text = RichText::plain("child");
    Block item = with(Block::of_kind(BlockKind::Bulleted{}), {child});
    item.text = RichText::plain("item");
    Block t = table(3, 3);
    EditorCore core(doc_of({item, t}));
    core.selection = sel(item.id, 1, child.id, 2);
    // The child lies inside item, so only the outer block is listed and an operation does not
    // reach the child twice.
    EXPECT_EQ(core.target_blocks(), (std::vector<BlockId>{item.id}));
    core.selection = Selection::caret({0, 0});
    EXPECT_TRUE(core.target_blocks().empty());

    // The fields are table, anchor row and column, head row and column, then mode. Head row 9 is
    // clamped to 2, the last of three rows.
    core.cell_selection = CellSelection{t.id, 0, 1, 9, 1, CellSelection::CELLS};
    auto rect = core.cell_selection_rect();
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->first, (CellRect{0, 1, 2, 1}));
    // In ROWS mode the columns of the selection are ignored and the rectangle spans 0 to 2.
    core.cell_selection->mode = CellSelection::ROWS;
    EXPECT_EQ(core.cell_selection_rect()->first, (CellRect{0, 0, 2, 2}));
    core.cell_selection = CellSelection{t.id, 1, 1, 1, 2, CellSelection::CELLS};
    EXPECT_EQ(core.target_blocks().size(), 2u);
    // An id that names a block other than a table gives no rectangle.
    core.cell_selection->table = item.id;
    EXPECT_FALSE(core.cell_selection_rect());
}

TEST(Selection, RevealFoldedEnds) {
    Block fh = heading(1, true), hidden = para("hidden");
    EditorCore core(doc_of({fh, hidden}));
    core.selection = Selection::caret({hidden.id, 0});
    std::uint64_t before = core.change_counter;
    core.reveal_selection();
    EXPECT_TRUE(core.changed);
    EXPECT_FALSE(std::as_const(core.document.blocks)[0].folded);
    EXPECT_EQ(core.change_counter, before + 1);
    // Cleared by hand to show that a second call, with nothing left to unfold, neither sets the
    // flag nor raises the counter.
    core.changed = false;
    core.reveal_selection();
    EXPECT_FALSE(core.changed);
    EXPECT_EQ(core.change_counter, before + 1);
    // Here too nothing is folded and the call returns false, yet unlike reveal_selection it still
    // raises the counter.
    EXPECT_FALSE(core.reveal_block(hidden.id));
    EXPECT_EQ(core.change_counter, before + 2);
}
