/*
 * Presses Enter and Tab at chosen carets and checks the resulting blocks, the caret and the undo
 * history. Blocks keep their ids when they are put into a document, so the ids of the local blocks
 * serve to set the caret and to tell an old block from a new one. The outcome turns on the block's
 * kind, the caret's place in it, whether it is empty and what contains it. Where undo is checked,
 * the document is copied before the key and compared after one undo.
 */
#include <gtest/gtest.h>

#include "tests/core/editor/fixtures.hpp"

using namespace velto::editor;
using namespace velto::editor::testing;

namespace {

// Undoes the edit, so it has to come after the checks on the edited document. history is the
// number of steps before the key; the selection is not compared.
void expect_one_undo_step(Editing& e, const Document& before, std::size_t history) {
    EXPECT_EQ(e.core.history.size(), history + 1);
    e.core.undo();
    EXPECT_EQ(e.core.document, before);
}

}  // namespace

TEST(Enter, SplitsAndContinuesByKind) {
    struct Case {
        const char* name;
        Block block;
        std::size_t offset;
        BlockTag new_tag;
        std::string kept, moved;
    };
    Block h2 = of(BlockKind::Heading{2, true}, "title");
    Block done = of(BlockKind::Todo{true}, "task");
    Block numbered = of(BlockKind::Numbered{7}, "item");
    Block bg = para("colour");
    bg.background = "light-red";
    std::vector<Case> cases = {
        {"heading middle keeps level and numbering", h2, 2, BlockTag::Heading, "ti", "tle"},
        {"unfolded heading end adds a paragraph", h2, 5, BlockTag::Paragraph, "title", ""},
        {"done to-do end starts undone", done, 4, BlockTag::Todo, "task", ""},
        {"done to-do middle starts undone", done, 2, BlockTag::Todo, "ta", "sk"},
        {"numbered item end drops the start", numbered, 4, BlockTag::Numbered, "item", ""},
        {"background end", bg, 6, BlockTag::Paragraph, "colour", ""},
        {"background middle", bg, 3, BlockTag::Paragraph, "col", "our"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editing e(doc_of({c.block}));
        e.caret(c.block.id, c.offset);
        const Document before = e.core.document;
        e.core.enter();
        ASSERT_EQ(e.top().size(), 2u);
        const Block& made = e.top()[1];
        EXPECT_EQ(made.tag(), c.new_tag);
        EXPECT_EQ(e.text(c.block.id), c.kept);
        EXPECT_EQ(made.text.text, c.moved);
        EXPECT_EQ(e.head(), (TextPos{made.id, 0}));
        // Kinds that carry data are compared whole, since the tag alone would not show a kept done
        // mark or start number.
        if (c.new_tag == BlockTag::Heading) {
            EXPECT_EQ(made.kind, BlockKind(BlockKind::Heading{2, true}));
        } else if (c.new_tag == BlockTag::Todo) {
            EXPECT_EQ(made.kind, BlockKind(BlockKind::Todo{false}));
        } else if (c.new_tag == BlockTag::Numbered) {
            EXPECT_EQ(made.kind, BlockKind(BlockKind::Numbered{}));
        }
        // The background goes along only with moved text: splitting colour at 3 keeps it for our,
        // while at 6 the new empty block has none.
        EXPECT_EQ(made.background, c.moved.empty() ? std::nullopt : c.block.background);
        expect_one_undo_step(e, before, 0);
    }
}

TEST(Enter, AtTheStartInsertsAboveAndKeepsTheCaret) {
    for (Block b : {of(BlockKind::Heading{1, false}, "head"), of(BlockKind::Numbered{3}, "one")}) {
        Editing e(doc_of({b}));
        e.caret(b.id, 0);
        e.core.enter();
        ASSERT_EQ(e.top().size(), 2u);
        // The old block keeps its id and moves down, and the caret stays on it at 0. Above the
        // heading comes a plain paragraph, above the item another item without the start number 3.
        EXPECT_EQ(e.top()[1].id, b.id);
        EXPECT_EQ(e.top()[0].kind,
                  b.tag() == BlockTag::Heading ? BlockKind(BlockKind::Paragraph{}) : BlockKind(BlockKind::Numbered{}));
        EXPECT_EQ(e.head(), (TextPos{b.id, 0}));
    }
}

TEST(Enter, FoldedHeadingContinuesAfterWhatItHides) {
    Block h = of(BlockKind::Heading{2, true}, "fold");
    h.folded = true;
    Block hidden = para("hidden"), deeper = heading(3, false, "deeper"), next = heading(2, false, "next");
    Editing e(doc_of({h, hidden, deeper, next}));
    // The section takes in the paragraph and the level 3 heading and stops before the next level 2
    // one. A plain paragraph gives back its own id.
    EXPECT_EQ(e.core.folded_section_end(h.id), deeper.id);
    EXPECT_EQ(e.core.folded_section_end(hidden.id), hidden.id);
    e.caret(h.id, 4);
    e.core.enter();
    ASSERT_EQ(e.top().size(), 5u);
    // Index 3 is the place after the two hidden blocks and before next. The level is kept, but the
    // numbering is not, unlike in a split.
    EXPECT_EQ(e.top()[3].kind, BlockKind(BlockKind::Heading{2, false}));
    EXPECT_EQ(e.top()[4].id, next.id);

    Block last = heading(1, true, "last");
    Editing f(doc_of({last}));
    EXPECT_EQ(f.core.folded_section_end(last.id), last.id);
}

TEST(Enter, EmptyBlocksEndListsAndLeaveContainers) {
    {
        Block item = of(BlockKind::Bulleted{});
        Editing e(doc_of({item}));
        e.caret(item.id, 0);
        e.core.enter();
        EXPECT_EQ(e.block(item.id)->tag(), BlockTag::Paragraph);
        EXPECT_EQ(e.top().size(), 1u);
    }
    {
        // A nested empty item first moves out behind its parent and is still a list item; the
        // top-level one above changes kind in place.
        Block inner = of(BlockKind::Bulleted{});
        Block outer = with(of(BlockKind::Bulleted{}, "outer"), {inner});
        Editing e(doc_of({outer}));
        e.caret(inner.id, 0);
        e.core.enter();
        ASSERT_EQ(e.top().size(), 2u);
        EXPECT_EQ(e.top()[1].id, inner.id);
        EXPECT_EQ(e.top()[1].tag(), BlockTag::Bulleted);
    }
    {
        Block last = para("");
        Block q = container(BlockKind::Quote{}, {para("text"), last});
        Editing e(doc_of({q}));
        e.caret(last.id, 0);
        e.core.enter();
        ASSERT_EQ(e.top().size(), 2u);
        EXPECT_EQ(e.top()[1].id, last.id);
    }
    {
        // As the only child the empty paragraph stays and the quote gains a second one, so the
        // quote is not left without children.
        Block only = para("");
        Block q = container(BlockKind::Quote{}, {only});
        Editing e(doc_of({q}));
        e.caret(only.id, 0);
        e.core.enter();
        ASSERT_EQ(e.top().size(), 1u);
        EXPECT_EQ(e.top()[0].children.size(), 2u);
    }
    {
        // Under a list item, which has text of its own, even an only child moves out.
        Block nested = para("");
        Block item = with(of(BlockKind::Bulleted{}, "item"), {nested});
        Editing e(doc_of({item}));
        e.caret(nested.id, 0);
        e.core.enter();
        ASSERT_EQ(e.top().size(), 2u);
        EXPECT_EQ(e.top()[1].id, nested.id);
    }
    {
        Block child = para("child");
        Block parent = with(para("parent"), {child});
        Editing e(doc_of({parent}));
        // At the end of a block with children the new block becomes the first child, ahead of the
        // old one, and not a sibling.
        e.caret(parent.id, 6);
        e.core.enter();
        ASSERT_EQ(e.top().size(), 1u);
        ASSERT_EQ(e.top()[0].children.size(), 2u);
        EXPECT_EQ(e.head(), (TextPos{e.top()[0].children[0].id, 0}));
    }
}

TEST(Enter, TitleNonTextCodeAndSelections) {
    {
        Block first = para("first");
        Editing e(doc_of({first}, "Ab"));
        e.caret(0, 1);
        e.core.enter();
        EXPECT_EQ(e.core.document.title.text, "A");
        ASSERT_EQ(e.top().size(), 2u);
        EXPECT_EQ(e.top()[0].text.text, "b");
    }
    {
        Block empty = para("");
        Editing e(doc_of({empty}, "Ab"));
        // The empty first block is reused and none is added, yet one history step is still
        // expected.
        e.caret(0, 2);
        const Document before = e.core.document;
        e.core.enter();
        EXPECT_EQ(e.top().size(), 1u);
        EXPECT_EQ(e.head(), (TextPos{empty.id, 0}));
        expect_one_undo_step(e, before, 0);
    }
    {
        Block d = divider();
        Editing e(doc_of({d}));
        e.caret(d.id, 0);
        e.core.enter();
        ASSERT_EQ(e.top().size(), 2u);
        EXPECT_EQ(e.head(), (TextPos{e.top()[1].id, 0}));
    }
    {
        Block code = of(BlockKind::Code{}, "fn x\n\t  body");
        Editing e(doc_of({code}));
        // The second line is indented by a tab and two spaces. Enter copies that indent, so the
        // caret goes from 12 to 12 + 1 + 3 = 16, and the code stays one block.
        e.caret(code.id, 12);
        e.core.enter();
        EXPECT_EQ(e.text(code.id), "fn x\n\t  body\n\t  ");
        EXPECT_EQ(e.head(), (TextPos{code.id, 16}));
        EXPECT_EQ(e.top().size(), 1u);
    }
    {
        Block a = para("alpha"), b = para("beta"), c = para("gamma");
        Editing e(doc_of({a, b, c}));
        // Deleting the selection and splitting count as one step. From alpha al is left, beta
        // vanishes and gamma leaves mma.
        e.select(a.id, 2, c.id, 2);
        const Document before = e.core.document;
        e.core.enter();
        ASSERT_EQ(e.top().size(), 2u);
        EXPECT_EQ(e.text(a.id), "al");
        EXPECT_EQ(e.top()[1].text.text, "mma");
        expect_one_undo_step(e, before, 0);
    }
}

TEST(Enter, OnABlockSelection) {
    Block a = para("a"), b = para("b"), c = para("ccc");
    Editing e(doc_of({a, b, c}));
    e.core.block_selection = BlockSelection{a.id, c.id};
    // The last selected block has text, so Enter just puts the caret at its end, 3, and records no
    // step. The image below has none, so a new block is made after it.
    e.core.enter_on_block_selection();
    EXPECT_FALSE(e.core.block_selection);
    EXPECT_EQ(e.head(), (TextPos{c.id, 3}));
    EXPECT_TRUE(e.core.history.empty());

    Block img = image();
    Editing f(doc_of({img}));
    f.core.block_selection = BlockSelection{img.id, img.id};
    f.core.enter_on_block_selection();
    ASSERT_EQ(f.top().size(), 2u);
    EXPECT_EQ(f.head(), (TextPos{f.top()[1].id, 0}));
    EXPECT_EQ(f.core.history.size(), 1u);
}

TEST(TabToCell, MovesAndGrows) {
    Block t = table(2, 3);
    Table& grid = table_of(t);
    // This cell spans two columns, so the entry at column 2 is marked as covered and the row still
    // holds three entries.
    grid.rows[0][1].colspan = 2;
    grid.rows[0][2] = velto::model::TableCell::covered();
    Block second = para("two");
    // Two blocks in this cell show where Tab lands: at the end of the last block, hence second at
    // 3.
    grid.rows[1][0].blocks.push_back(second);
    const BlockId a = cell_block(t, 0, 0).id, b = cell_block(t, 0, 1).id, last = cell_block(t, 1, 2).id;
    Block outside = para("out");
    Editing e(doc_of({outside, t}));

    e.caret(a, 0);
    EXPECT_TRUE(e.core.tab_to_cell(true));
    EXPECT_EQ(e.head(), (TextPos{b, 0}));
    EXPECT_TRUE(e.core.tab_to_cell(true));  // the covered cell is skipped
    EXPECT_EQ(e.head(), (TextPos{second.id, 3}));
    EXPECT_TRUE(e.core.history.empty());

    e.caret(b, 0);
    EXPECT_TRUE(e.core.tab_to_cell(false));
    EXPECT_EQ(e.head(), (TextPos{a, 0}));
    EXPECT_TRUE(e.core.tab_to_cell(false));  // first cell: handled, no move
    EXPECT_EQ(e.head(), (TextPos{a, 0}));

    // From the last cell Tab adds a row. The reference to the grown table is read before the undo
    // below, which takes that row away.
    e.caret(last, 0);
    const Document before = e.core.document;
    EXPECT_TRUE(e.core.tab_to_cell(true));
    const Table& grown = table_of(*e.block(t.id));
    ASSERT_EQ(grown.row_count(), 3u);
    EXPECT_EQ(e.head(), (TextPos{grown.rows[2][0].blocks[0].id, 0}));
    expect_one_undo_step(e, before, 0);

    e.caret(outside.id, 0);
    // False tells the caller that the caret is in no table and the key was not used.
    EXPECT_FALSE(e.core.tab_to_cell(true));
}
