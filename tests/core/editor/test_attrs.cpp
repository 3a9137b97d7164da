/*
 * Checks the editor calls that read or change block attributes: alignment, background, to-do
 * state, folding, list numbers, file cards, and grid columns with their widths. A test builds
 * blocks, hands copies to an Editing, calls the core and reads the blocks back by id. The history
 * size is watched as well, since some calls must add one undo step and others none, and folding
 * changes the document without one.
 */
#include <gtest/gtest.h>

#include "tests/core/editor/fixtures.hpp"

using namespace velto::editor;
using namespace velto::editor::testing;
using velto::model::Alignment;
using velto::model::FileCard;

namespace {

Block numbered(std::optional<std::uint32_t> start = std::nullopt) { return of(BlockKind::Numbered{start}, "n"); }

Block grid_of(std::initializer_list<float> ratios) {
    Block grid = Block::of_kind(BlockKind::Grid{});
    for (float r : ratios) grid.children.push_back(container(BlockKind::Column{r}, {para("c")}));
    return grid;
}

}  // namespace

TEST(Attributes, AlignBackgroundDone) {
    Block img = image(), t = table(1, 1), p = para("p"), callout = container(callout_kind("!"), {para("x")});
    Block code = of(BlockKind::Code{}, "c"), q = container(BlockKind::Quote{}, {para("y")});
    Editing e(doc_of({img, t, p, callout, code, q}));
    e.core.set_blocks_align({img.id, t.id}, Alignment::Center);
    EXPECT_EQ(e.block(img.id)->align, Alignment::Center);
    EXPECT_EQ(e.block(t.id)->align, Alignment::Center);

    // The callout and the code block end up without a background: kinds that do not take one are
    // passed over without stopping the rest.
    e.core.set_blocks_background({p.id, callout.id, code.id, q.id}, "light-red");
    EXPECT_EQ(e.block(p.id)->background, "light-red");
    EXPECT_EQ(e.block(q.id)->background, "light-red");
    EXPECT_FALSE(e.block(callout.id)->background);
    EXPECT_FALSE(e.block(code.id)->background);
    e.core.set_blocks_background({p.id}, std::nullopt);
    EXPECT_FALSE(e.block(p.id)->background);

    const std::size_t history = e.core.history.size();
    const Document before = e.core.document;
    // A paragraph has no done state, so the document stays equal, yet the call still adds an undo
    // step.
    e.core.toggle_done(p.id);
    EXPECT_EQ(e.core.history.size(), history + 1);
    EXPECT_EQ(e.core.document, before);

    Block todo = of(BlockKind::Todo{});
    Editing f(doc_of({todo}));
    f.core.toggle_done(todo.id);
    EXPECT_EQ(f.block(todo.id)->kind, BlockKind(BlockKind::Todo{true}));
    f.core.undo();
    EXPECT_EQ(f.block(todo.id)->kind, BlockKind(BlockKind::Todo{false}));
}

TEST(Attributes, WhatMayFold) {
    Block t = table(1, 1);
    // The assignment replaces the whole block, id included, so the id is read after it.
    cell_block(t, 0, 0) = heading(1);
    const BlockId cell_heading = cell_block(t, 0, 0).id;
    Block deep_item = of(BlockKind::Bulleted{}, "deep");
    Block callout = container(callout_kind("!"), {container(BlockKind::Quote{}, {with(deep_item, {para("k")})})});
    Block lonely = para("p"), parent = with(para("p"), {para("c")});
    Block folded_empty = of(BlockKind::Bulleted{});
    folded_empty.folded = true;
    Block h = heading(2);
    Editing e(doc_of({t, callout, lonely, parent, folded_empty, h, divider()}));
    // Place matters as well as kind: the heading in a cell does not fold, nor does the list item
    // in a quote in a callout, though it has a child. At the top level a heading folds without
    // children, a paragraph needs a child, and an empty item that is already folded stays
    // foldable, so that it can be opened again. An id that no block has gives false.
    struct Case {
        BlockId id;
        bool foldable;
    } cases[] = {{cell_heading, false},   {deep_item.id, false}, {lonely.id, false},     {parent.id, true},
                 {folded_empty.id, true}, {h.id, true},          {e.top()[6].id, false}, {424242, false}};
    for (const Case& c : cases) EXPECT_EQ(e.core.is_foldable(c.id), c.foldable) << c.id;
}

TEST(Attributes, FoldingMovesAHiddenCaretAndIsNoUndoStep) {
    Block h = heading(1, false, "head"), hidden = para("hidden");
    Editing e(doc_of({h, hidden}));
    e.caret(hidden.id, 3);
    e.core.block_selection = BlockSelection{hidden.id, hidden.id};
    const std::uint64_t counter = e.core.change_counter;
    // The heading hides the paragraph after it, which holds both the caret and the block
    // selection. The caret moves to the end of "head", offset 4, and the block selection is
    // dropped, so neither is left on a hidden block.
    e.core.toggle_fold(h.id);
    EXPECT_TRUE(e.block(h.id)->folded);
    EXPECT_EQ(e.core.selection, Selection::caret({h.id, 4}));
    EXPECT_FALSE(e.core.block_selection);
    EXPECT_TRUE(e.core.history.empty());
    // The counter and the flag still report a change although there is nothing to undo.
    EXPECT_GT(e.core.change_counter, counter);
    EXPECT_TRUE(e.core.changed);
}

TEST(Attributes, ListNumbers) {
    Block a = numbered(5), b = numbered(), c = numbered();
    Editing e(doc_of({a, b, c}));
    // The first field is the item's own number, the second the one it would get by going on from
    // the nearest numbered item before it. From a start of 5 the third item is 7 either way, and
    // the first item has nothing to go on from.
    EXPECT_EQ(e.core.list_number(c.id), (ListNumber{7, 7}));
    EXPECT_EQ(e.core.list_number(a.id), (ListNumber{5, std::nullopt}));
    e.caret(b.id, 1);
    e.core.insert_blocks_at({para("gap")}, b.id, DropPlace::After);
    // The paragraph breaks the run, so c starts again at 1, while going on from b, which is 6,
    // would still give 7.
    EXPECT_EQ(e.core.list_number(c.id), (ListNumber{1, 7}));

    Block x = numbered(), y = numbered(), z = numbered();
    Editing f(doc_of({x, y, z}));
    EXPECT_EQ(f.core.list_number(z.id)->number, 3u);
    EXPECT_FALSE(f.core.list_number(424242));

    // This is the largest 32-bit value, and the next item repeats it rather than wrapping to 0.
    Block big = numbered(4294967295u), after = numbered();
    Editing g(doc_of({big, after}));
    EXPECT_EQ(g.core.list_number(after.id), (ListNumber{4294967295u, 4294967295u}));

    const std::size_t history = f.core.history.size();
    f.core.set_list_start(y.id, 0, false);
    EXPECT_EQ(f.core.history.size(), history);
    // The last argument asks to go on from the item before. With x above, the 9 is ignored and no
    // start is stored; with false it is stored.
    f.core.set_list_start(y.id, 9, true);
    EXPECT_EQ(f.block(y.id)->kind, BlockKind(BlockKind::Numbered{}));
    f.core.set_list_start(y.id, 9, false);
    EXPECT_EQ(f.block(y.id)->kind, BlockKind(BlockKind::Numbered{9}));

    Block p = para("p"), item = numbered();
    Editing h(doc_of({p, item}));
    // Nothing numbered comes before this item, so the request to go on falls back to the given 4.
    h.core.set_list_start(item.id, 4, true);
    EXPECT_EQ(h.block(item.id)->kind, BlockKind(BlockKind::Numbered{4}));
}

TEST(Attributes, CardsAndInlineFiles) {
    FileCard file{{"path", "assets/a.pdf"}, "a.pdf", 1};
    Block card = Block::of_kind(file);
    Editing e(doc_of({card}));
    e.core.card_to_inline(card.id);
    const Block* inline_block = e.block(card.id);
    ASSERT_EQ(inline_block->tag(), BlockTag::Paragraph);
    EXPECT_EQ(inline_block->text.text, velto::model::OBJECT_CHAR);
    // The paragraph holds one OBJECT_CHAR in place of the file, and the caret stands behind it at
    // 3, as offsets count bytes.
    EXPECT_EQ(e.head(), (TextPos{card.id, 3}));
    // With nothing else in the paragraph, the way back reuses the block and its id.
    EXPECT_EQ(e.core.inline_to_card(card.id, 0, 1), card.id);
    EXPECT_EQ(e.block(card.id)->kind, BlockKind(file));
    EXPECT_EQ(e.core.history.size(), 2u);

    Block around = Block::of_kind(file);
    Editing f(doc_of({around}));
    f.core.card_to_inline(around.id);
    f.caret(around.id, 3);
    f.core.insert_text("!");
    // The "!" has to stay somewhere, so here the card becomes a block with a new id and the
    // paragraph keeps its own. A second try finds no file left and returns nothing.
    auto made = f.core.inline_to_card(around.id, 0, 0);
    ASSERT_TRUE(made);
    EXPECT_NE(*made, around.id);
    EXPECT_EQ(f.text(around.id), "!");
    EXPECT_EQ(f.top().size(), 2u);
    EXPECT_FALSE(f.core.inline_to_card(around.id, 0, 0));

    const std::size_t history = f.core.history.size();
    f.core.set_card_view(*made, 0);
    EXPECT_EQ(f.core.history.size(), history);
    f.core.set_card_view(*made, 1);
    EXPECT_EQ(f.core.history.size(), history + 1);
}

TEST(Attributes, ArrowsOnABlockSelection) {
    Block kid = para("kid");
    Block parent = with(para("parent"), {kid});
    Block grid = grid_of({0.5f, 0.5f});
    Editing e(doc_of({parent, grid}));
    e.core.block_selection = BlockSelection{parent.id, parent.id};
    // True goes to the first child of an open block and opens a folded one. False goes from a
    // child to its parent, and folds an open parent.
    e.core.block_selection_arrow(true);
    EXPECT_EQ(e.core.block_selection, (BlockSelection{kid.id, kid.id}));
    e.core.block_selection_arrow(false);
    EXPECT_EQ(e.core.block_selection, (BlockSelection{parent.id, parent.id}));
    e.core.block_selection_arrow(false);
    EXPECT_TRUE(e.block(parent.id)->folded);
    e.core.block_selection_arrow(true);
    EXPECT_FALSE(e.block(parent.id)->folded);

    const BlockId in_column = std::as_const(e.top())[1].children[0].children[0].id;
    e.core.block_selection = BlockSelection{grid.id, grid.id};
    // The column between the grid and the paragraph is passed over in both directions.
    e.core.block_selection_arrow(true);
    EXPECT_EQ(e.core.block_selection, (BlockSelection{in_column, in_column}));
    e.core.block_selection_arrow(false);
    EXPECT_EQ(e.core.block_selection, (BlockSelection{grid.id, grid.id}));
    EXPECT_TRUE(e.core.history.empty());
}

TEST(Columns, InsertShrinksOnlyWideColumns) {
    // The new column gets a third, and the wide columns give up that much between them: 0.95
    // becomes about 0.617 while 0.05 stays. If none is wide enough, none shrinks, and the ratios
    // then add up to about 0.433.
    struct Case {
        const char* name;
        std::vector<float> before;
        std::vector<float> after;  // with the new column at the end
    } cases[] = {
        {"halves", {0.5f, 0.5f}, {1 / 3.0f, 1 / 3.0f, 1 / 3.0f}},
        {"narrow one keeps its width", {0.95f, 0.05f}, {0.95f * (1 - (1 / 3.0f) / 0.95f), 0.05f, 1 / 3.0f}},
        {"too narrow to give room", {0.05f, 0.05f}, {0.05f, 0.05f, 1 / 3.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block grid = Block::of_kind(BlockKind::Grid{});
        for (float r : c.before) grid.children.push_back(container(BlockKind::Column{r}, {para("c")}));
        Editing e(doc_of({grid}));
        const Document before = e.core.document;
        // 99 lies beyond the last column and puts the new one at the end.
        ColumnAdded added = e.core.insert_grid_column(grid.id, 99);
        ASSERT_TRUE(added.added);
        auto ratios = e.core.column_ratios(grid.id);
        ASSERT_EQ(ratios.size(), c.after.size());
        for (std::size_t i = 0; i < ratios.size(); ++i) EXPECT_NEAR(ratios[i], c.after[i], 1e-6) << i;
        EXPECT_EQ(e.head(), (TextPos{added.paragraph, 0}));
        e.core.undo();
        EXPECT_EQ(e.core.document, before);
    }
}

TEST(Columns, LimitsEmptyColumnsAndRatios) {
    Block nine = Block::of_kind(BlockKind::Grid{});
    for (int i = 0; i < 9; ++i) nine.children.push_back(container(BlockKind::Column{1 / 9.0f}, {para("c")}));
    Editing e(doc_of({nine}));
    // Ten columns are the limit: the tenth goes in, and the next is refused with an empty result
    // and no undo step.
    EXPECT_TRUE(e.core.insert_grid_column(nine.id, 0).added);
    const std::size_t history = e.core.history.size();
    EXPECT_EQ(e.core.insert_grid_column(nine.id, 0), ColumnAdded{});
    EXPECT_EQ(e.core.history.size(), history);
    EXPECT_EQ(e.core.insert_grid_column(424242, 0), ColumnAdded{});

    Block grid = grid_of({0.5f, 0.5f});
    Block empty_column = Block::of_kind(BlockKind::Column{0.0f});
    grid.children.push_back(empty_column);
    Editing f(doc_of({grid}));
    f.core.insert_grid_column(grid.id, 1);
    // Adding a column also gives a paragraph to a column that was empty.
    EXPECT_EQ(f.block(empty_column.id)->children.size(), 1u);
    EXPECT_EQ(f.top()[0].children[1].children[0].id, f.head().block);

    Editing g(doc_of({grid_of({0.3f, 0.7f})}));
    const BlockId id = g.top()[0].id;
    g.core.set_column_ratios(id, {0.3f, 0.7f});
    EXPECT_TRUE(g.core.history.empty());
    // A list shorter than the columns changes the leading ones and leaves the rest, with no
    // scaling to a sum of 1.
    g.core.set_column_ratios(id, {0.6f});
    EXPECT_EQ(g.core.column_ratios(id), (std::vector<float>{0.6f, 0.7f}));
    EXPECT_EQ(g.core.history.size(), 1u);
}
