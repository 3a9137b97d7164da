/*
 * Checks how text edits change the block tree, the caret and the undo history: typing, deleting a
 * selection, Backspace, Delete, word deletion and removal of selected blocks. The tests build
 * blocks, put copies into a document held by an Editing, place the caret or selection, run core
 * calls and read the result back. Copies keep their ids, so a local such as p.id still finds the
 * block inside the document, and id 0 stands for the title. Edits wrapped in expect_undoable are
 * also tied to a number of history steps and must survive undo and redo.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/core/editor/fixtures.hpp"

using namespace velto::editor;
using namespace velto::editor::testing;
using velto::model::InlineFormula;
using velto::model::InlineObject;
using velto::model::OBJECT_CHAR;

namespace {

TextStyle bold() {
    TextStyle s;
    s.bold = true;
    return s;
}

// Runs one edit, checks that it took the expected number of undo steps, and
// that undo brings back the document and the selection exactly.
void expect_undoable(Editing& e, const std::function<void()>& edit, std::size_t steps = 1) {
    // Full copies taken before the edit, since the edit changes the core in place and undo is
    // judged against them.
    const Document before = e.core.document;
    const Selection selection = e.core.selection;
    const std::size_t history = e.core.history.size();
    edit();
    // A failed ASSERT here returns only from this helper; the calling test goes on with whatever
    // the edit left behind.
    ASSERT_EQ(e.core.history.size(), history + steps);
    const Document after = e.core.document;
    // With steps at 0 neither loop runs, so the two comparisons below then prove that the edit
    // itself changed neither the document nor the selection.
    for (std::size_t i = 0; i < steps; ++i) e.core.undo();
    EXPECT_EQ(e.core.document, before);
    EXPECT_EQ(e.core.selection, selection);
    // Redo leaves the edited document in place, so callers can go on to check the result. Only the
    // document is compared after redo, not the selection.
    for (std::size_t i = 0; i < steps; ++i) e.core.redo();
    EXPECT_EQ(e.core.document, after);
}

// An inline object takes up one OBJECT_CHAR in the text, and its content lives in the style of
// that character. The paragraph therefore has two runs when before is not empty: plain text, then
// the formula.
Block formula_paragraph(std::string_view before) {
    Block p = para(before);
    TextStyle object;
    object.object = InlineObject{InlineFormula{"x^2"}, "<equation>x^2</equation>"};
    p.text.push_styled(OBJECT_CHAR, object);
    return p;
}

}  // namespace

TEST(Typing, StyleComesFromPendingMarksOrTheText) {
    Block p = para("ab");
    Block code = of(BlockKind::Code{}, "x");
    Editing e(doc_of({p, code}, "T"));

    e.caret(p.id, 1);
    e.core.pending_marks = bold();
    expect_undoable(e, [&] { e.core.insert_text("B"); });
    EXPECT_EQ(e.text(p.id), "aBb");
    // style_at(2) reports the style of the character that ends at offset 2, here the new B; the b
    // after it was never bold.
    EXPECT_TRUE(e.core.text_block(p.id)->style_at(2).bold);
    // Pending marks serve one insertion only, otherwise later typing elsewhere would pick them up.
    EXPECT_FALSE(e.core.pending_marks);
    EXPECT_EQ(e.head(), (TextPos{p.id, 2}));

    // The title (id 0) and code blocks hold plain text. Pending marks are still used up there, but
    // the typed z joins the existing text, so one unstyled run remains.
    for (BlockId id : {BlockId{0}, code.id}) {
        e.caret(id, 1);
        e.core.pending_marks = bold();
        e.core.insert_text("z");
        EXPECT_FALSE(e.core.pending_marks);
        EXPECT_FALSE(e.core.text_block(id)->style_at(2).bold) << id;
        EXPECT_EQ(e.core.text_block(id)->runs.size(), 1u) << id;
    }
}

// An image has no text to type into, so the text goes into a new paragraph placed between the
// image and the block that followed it. Making the paragraph and filling it count as one step.
TEST(Typing, OnANonTextBlockMakesAParagraphAfterIt) {
    Block img = image(), p = para("p");
    Editing e(doc_of({img, p}));
    e.caret(img.id, 0);
    expect_undoable(e, [&] { e.core.insert_text("hi"); });
    ASSERT_EQ(e.top().size(), 3u);
    const Block& made = e.top()[1];
    EXPECT_EQ(made.text.text, "hi");
    EXPECT_EQ(e.head(), (TextPos{made.id, 2}));
}

// The removal and the insertion share one undo step. The first block keeps "al", the last gives
// "ma", and X goes between them, which puts the caret at 2 + 1 = 3.
TEST(Typing, OverASelectionOfThreeBlocksIsOneStep) {
    Block a = para("alpha"), b = para("beta"), c = para("gamma");
    Editing e(doc_of({a, b, c}));
    e.select(a.id, 2, c.id, 3);
    expect_undoable(e, [&] { e.core.insert_text("X"); });
    ASSERT_EQ(e.top().size(), 1u);
    EXPECT_EQ(e.text(a.id), "alXma");
    EXPECT_EQ(e.head(), (TextPos{a.id, 3}));
}

TEST(Typing, RunsMergeWithinTheWindowAndReplaceTextSplices) {
    Block p = para("hello");
    Editing e(doc_of({p}));
    e.caret(p.id, 5);
    e.core.insert_text("a");
    e.core.insert_text("b");
    // Two insertions in quick succession fold into one step, so a single undo would take back both
    // letters.
    EXPECT_EQ(e.core.history.size(), 1u);
    // The text is "helloab" at this point, 7 long, so the end offset 99 is cut back to the end.
    // "h" stays, "EY" replaces the rest, and the caret lands behind it at 1 + 2 = 3.
    e.core.replace_text(p.id, 1, 99, "EY");
    EXPECT_EQ(e.text(p.id), "hEY");
    EXPECT_EQ(e.head(), (TextPos{p.id, 3}));
    // A composition on a block that is gone changes nothing but the caret.
    e.core.replace_text(424242, 0, 0, "x");
    EXPECT_EQ(e.text(p.id), "hEY");
}

// The head of the first block and the tail of the last become one block under the first block's
// id: "fi" + "tail". Children of the last block move under the joined block, while a child outside
// the range survives its removed parent.
TEST(DeleteSelection, AcrossBlocksJoinsTheEnds) {
    Block first = para("first");
    // Folding hides the middle block's child, so it is not in the range and moves up.
    Block middle = with(para("middle"), {para("kept child")});
    middle.folded = true;
    Block item = with(of(BlockKind::Bulleted{}, "item tail"), {para("item child")});
    BlockId kept = std::as_const(middle.children)[0].id;
    BlockId item_child = std::as_const(item.children)[0].id;
    Editing e(doc_of({first, middle, item}));
    e.select(first.id, 2, item.id, 5);
    expect_undoable(e, [&] { e.core.delete_selected_text(); });
    ASSERT_EQ(e.top().size(), 2u);
    EXPECT_EQ(e.text(first.id), "fitail");
    // The removed folded block leaves its child at the top level, right after the joined block.
    EXPECT_EQ(e.top()[1].id, kept);
    ASSERT_EQ(e.top()[0].children.size(), 1u);
    EXPECT_EQ(e.top()[0].children[0].id, item_child);
    EXPECT_EQ(e.head(), (TextPos{first.id, 2}));
}

// A join into code drops all styling. The formula cannot stay an object there, so its placeholder
// becomes the source "x^2", and the bold "!" turns plain: "let" + "b" + "x^2" + "!".
TEST(DeleteSelection, CodeStartFlattensTheRemainder) {
    Block code = of(BlockKind::Code{}, "let x");
    Block styled = formula_paragraph("ab");
    styled.text.push_styled("!", bold());
    Editing e(doc_of({code, styled}));
    e.select(code.id, 3, styled.id, 1);
    e.core.delete_selected_text();
    EXPECT_EQ(e.text(code.id), "letbx^2!");
    // One run with the default style shows that neither the bold mark nor the object survived in
    // the style data, which the text alone would not reveal.
    ASSERT_EQ(e.core.text_block(code.id)->runs.size(), 1u);
    EXPECT_EQ(e.core.text_block(code.id)->runs[0].style, TextStyle{});
}

// A table wholly inside the range keeps its grid and only loses the cell contents, while the text
// around it still joins.
TEST(DeleteSelection, ContainersStayFoldedBlocksStay) {
    Block before = para("before"), after = para("after");
    Block grid = table(1, 2);
    cell_block(grid, 0, 0).text = RichText::plain("cell");
    Editing e(doc_of({before, grid, after}));
    e.select(before.id, 3, after.id, 2);
    e.core.delete_selected_text();
    ASSERT_EQ(e.top().size(), 2u);
    EXPECT_EQ(e.text(before.id), "befter");
    const Table& t = table_of(e.top()[1]);
    for (const auto& cell : t.rows[0]) {
        // A cell must not become blockless, or the caret would have nowhere to go; an emptied cell
        // keeps one empty block.
        ASSERT_EQ(cell.blocks.size(), 1u);
        EXPECT_TRUE(cell.blocks[0].text.is_empty());
    }

    // A folded heading hides the sibling that follows it, up to the next heading of the same
    // level. That sibling is not a child, yet it is left out of the range just the same: h goes,
    // hidden stays.
    Block a = para("aa"), h = heading(1, true, "fold"), hidden = para("hidden"), tail = heading(1, false, "next");
    Editing f(doc_of({a, h, hidden, tail}));
    f.select(a.id, 1, tail.id, 1);
    f.core.delete_selected_text();
    ASSERT_EQ(f.top().size(), 2u);
    EXPECT_EQ(f.text(a.id), "aext");
    EXPECT_EQ(f.top()[1].id, hidden.id);
}

// A divider has no text that could take the remainder, so the join runs the other way: the divider
// goes and the last block keeps its id with "xt".
TEST(DeleteSelection, FromANonTextBlock) {
    Block d = divider(), p = para("text");
    Editing e(doc_of({d, p}));
    e.select(d.id, 0, p.id, 2);
    e.core.delete_selected_text();
    ASSERT_EQ(e.top().size(), 1u);
    EXPECT_EQ(e.text(p.id), "xt");
    EXPECT_EQ(e.head(), (TextPos{p.id, 0}));
}

TEST(Backspace, InsideTextRemovesOneCluster) {
    Block p = formula_paragraph("a");
    // Two regional indicator code points that show as one flag, so a single Backspace has to
    // remove both.
    p.text.push_styled("\U0001F1E8\U0001F1F3", {});
    Editing e(doc_of({p}));
    e.caret(p.id, e.core.text_len(p.id));
    // The first Backspace takes the flag, the second the formula object. Both fall into one undo
    // step, which is why the default of one step holds here.
    expect_undoable(e, [&] {
        e.core.backspace();
        e.core.backspace();
    });
    EXPECT_EQ(e.text(p.id), "a");
    EXPECT_EQ(e.core.text_block(p.id)->runs.size(), 1u);

    // Nothing lies before the start of the title, so this must not even leave an empty step in the
    // history.
    e.caret(0, 0);
    const std::size_t history = e.core.history.size();
    e.core.backspace();
    EXPECT_EQ(e.core.history.size(), history);
}

TEST(Backspace, AtTheStartOfEachKind) {
    // One situation with the caret at offset 0 of the block at. The check runs after a single
    // Backspace and may press it again to follow the sequence further.
    struct Case {
        const char* name;
        std::function<void(Editing&)> check;
        Document doc;
        BlockId at;
    };
    std::vector<Case> cases;

    {
        Block prev = para("prev"), h = of(BlockKind::Heading{2, true}, "head");
        // The lambdas capture by value because they run in the loop at the end, when the blocks
        // local to each scope are gone.
        cases.push_back({"heading turns paragraph",
                         [=](Editing& e) {
                             EXPECT_EQ(e.block(h.id)->tag(), BlockTag::Paragraph);
                             EXPECT_EQ(e.text(h.id), "head");
                             // The first press only drops the heading kind and keeps the text; the
                             // second joins with the block before, leaving the caret at the seam,
                             // offset 4.
                             e.core.backspace();
                             EXPECT_EQ(e.text(prev.id), "prevhead");
                             EXPECT_EQ(e.head(), (TextPos{prev.id, 4}));
                         },
                         doc_of({prev, h}), h.id});
    }
    {
        Block p = with(para(""), {para("child")});
        p.text.push_styled("bold", bold());
        BlockId child = std::as_const(p.children)[0].id;
        Block next = para("next");
        // The title takes over the text together with its bold style. It cannot hold children, so
        // the child moves to the top level in place of its parent.
        cases.push_back({"first paragraph joins the title",
                         [=](Editing& e) {
                             EXPECT_EQ(e.core.document.title.text, "Tbold");
                             EXPECT_TRUE(e.core.document.title.style_at(2).bold);
                             ASSERT_EQ(e.top().size(), 2u);
                             EXPECT_EQ(e.top()[0].id, child);
                             EXPECT_EQ(e.head(), (TextPos{0, 1}));
                         },
                         doc_of({p, next}, "T"), p.id});
    }
    {
        Block code = of(BlockKind::Code{}, "x = 1"), p = para("p");
        // Ordinary text is not merged into code: both blocks stay and the caret goes to the end of
        // the code, offset 5.
        cases.push_back({"after code only moves",
                         [=](Editing& e) {
                             EXPECT_EQ(e.top().size(), 2u);
                             EXPECT_EQ(e.head(), (TextPos{code.id, 5}));
                         },
                         doc_of({code, p}), p.id});
    }
    {
        Block d = divider(), p = para("p");
        cases.push_back({"non-empty after divider removes it",
                         [=](Editing& e) {
                             ASSERT_EQ(e.top().size(), 1u);
                             EXPECT_EQ(e.head(), (TextPos{p.id, 0}));
                         },
                         doc_of({d, p}), p.id});
    }
    {
        Block a = para("a"), d = divider(), p = para(""), n = para("n");
        // An empty paragraph is removed first and the caret rests on the divider. The next press
        // removes the divider and moves forward to n, not back to a.
        cases.push_back({"empty after divider lands on it, then removes it",
                         [=](Editing& e) {
                             ASSERT_EQ(e.top().size(), 3u);
                             EXPECT_EQ(e.head(), (TextPos{d.id, 0}));
                             e.core.backspace();
                             ASSERT_EQ(e.top().size(), 2u);
                             EXPECT_EQ(e.head(), (TextPos{n.id, 0}));
                         },
                         doc_of({a, d, p, n}), p.id});
    }
    {
        Block d = divider();
        // A document never ends up without a block here, so a fresh empty paragraph takes the
        // divider's place and the caret.
        cases.push_back({"lone divider leaves a paragraph",
                         [=](Editing& e) {
                             ASSERT_EQ(e.top().size(), 1u);
                             EXPECT_EQ(e.top()[0].tag(), BlockTag::Paragraph);
                             EXPECT_EQ(e.head(), (TextPos{e.top()[0].id, 0}));
                         },
                         doc_of({d}), d.id});
    }
    {
        Block t = table(1, 1), p = para("");
        // Tables are selected before they can be removed, so one press cannot destroy a whole
        // grid. The empty paragraph goes along the way; in the next case the text is kept.
        cases.push_back({"empty after table selects it",
                         [=](Editing& e) {
                             EXPECT_EQ(e.top().size(), 1u);
                             EXPECT_EQ(e.core.block_selection, (BlockSelection{t.id, t.id}));
                         },
                         doc_of({t, p}), p.id});
    }
    {
        Block t = table(1, 1), p = para("text");
        cases.push_back({"non-empty after table selects it and keeps the text",
                         [=](Editing& e) {
                             EXPECT_EQ(e.text(p.id), "text");
                             EXPECT_EQ(e.core.block_selection, (BlockSelection{t.id, t.id}));
                         },
                         doc_of({t, p}), p.id});
    }
    {
        Block t = table(1, 1);
        BlockId only = cell_block(t, 0, 0).id;
        // The last block of a cell has to stay, so instead of removing it the press selects the
        // surrounding table.
        cases.push_back({"only paragraph of a cell selects the table",
                         [=](Editing& e) {
                             EXPECT_TRUE(e.block(only));
                             EXPECT_EQ(e.core.block_selection, (BlockSelection{t.id, t.id}));
                         },
                         doc_of({para("x"), t}), only});
    }
    {
        Block t = table(1, 1);
        BlockId first = cell_block(t, 0, 0).id;
        Block second = para("second");
        table_of(t).rows[0][0].blocks.push_back(second);
        // With a second block in the cell, the empty first one can go and the caret moves on to
        // the start of the second.
        cases.push_back({"empty first paragraph of a cell goes",
                         [=](Editing& e) {
                             EXPECT_FALSE(e.block(first));
                             EXPECT_EQ(e.head(), (TextPos{second.id, 0}));
                         },
                         doc_of({t}), first});
    }
    {
        Block t = table(1, 1);
        cell_block(t, 0, 0).text = RichText::plain("full");
        BlockId first = cell_block(t, 0, 0).id;
        Block before = para("before");
        // A cell is a boundary: its text must not flow out into the paragraph before the table,
        // and the table is not selected either.
        cases.push_back({"non-empty first paragraph of a cell stays",
                         [=](Editing& e) {
                             EXPECT_EQ(e.text(first), "full");
                             EXPECT_EQ(e.text(before.id), "before");
                             EXPECT_FALSE(e.core.block_selection);
                         },
                         doc_of({before, t}), first});
    }
    {
        Block q = container(BlockKind::Quote{}, {para("one"), para("two")});
        BlockId one = std::as_const(q.children)[0].id;
        // The child moves out in front of the quote, which keeps the remaining one. When no child
        // remains, as in the next case, the quote itself goes.
        cases.push_back({"first child leaves the quote",
                         [=](Editing& e) {
                             ASSERT_EQ(e.top().size(), 2u);
                             EXPECT_EQ(e.top()[0].id, one);
                             EXPECT_EQ(e.top()[1].children.size(), 1u);
                         },
                         doc_of({q}), one});
    }
    {
        Block q = container(BlockKind::Quote{}, {para("one")});
        BlockId one = std::as_const(q.children)[0].id;
        cases.push_back({"only child dissolves the quote",
                         [=](Editing& e) {
                             ASSERT_EQ(e.top().size(), 1u);
                             EXPECT_EQ(e.top()[0].id, one);
                         },
                         doc_of({q}), one});
    }
    {
        Block item = with(of(BlockKind::Bulleted{}, "item"), {para("nested"), para("later")});
        BlockId nested = std::as_const(item.children)[0].id;
        // Outdenting keeps the reading order: nested lands after the item, and the sibling that
        // followed it, later, becomes its child. Leaving later under item would put it ahead of
        // nested.
        cases.push_back({"nested paragraph outdents",
                         [=](Editing& e) {
                             ASSERT_EQ(e.top().size(), 2u);
                             EXPECT_EQ(e.top()[1].id, nested);
                             EXPECT_EQ(e.top()[1].children.size(), 1u);
                             EXPECT_TRUE(e.top()[0].children.empty());
                         },
                         doc_of({item}), nested});
    }
    {
        Block code = of(BlockKind::Code{false, "rust", {}}, "");
        cases.push_back({"empty code turns paragraph",
                         [=](Editing& e) { EXPECT_EQ(e.block(code.id)->tag(), BlockTag::Paragraph); }, doc_of({code}),
                         code.id});
    }
    {
        Block p = para("p"), code = of(BlockKind::Code{}, "body");
        // Only empty code changes its kind at the start. Code with content is not turned into a
        // paragraph, nor joined to the block before it.
        cases.push_back({"non-empty code stays",
                         [=](Editing& e) {
                             EXPECT_EQ(e.block(code.id)->tag(), BlockTag::Code);
                             EXPECT_EQ(e.text(p.id), "p");
                         },
                         doc_of({p, code}), code.id});
    }

    for (Case& c : cases) {
        // Each case runs twice on its own copy. The first run covers undo and ends with a redo, so
        // the second starts afresh to show the caret and block selection exactly as Backspace
        // leaves them. Each case must take one step, even where only the caret or block selection
        // moves.
        SCOPED_TRACE(c.name);
        Editing undone(c.doc);
        undone.caret(c.at, 0);
        expect_undoable(undone, [&] { undone.core.backspace(); });
        Editing e(c.doc);
        e.caret(c.at, 0);
        e.core.backspace();
        c.check(e);
    }
}

TEST(Delete, AtTheEndOfABlock) {
    // One situation with the caret at the end of the block at. A steps value of 0 means that
    // Delete must do nothing, and expect_undoable then checks that the document and selection are
    // untouched.
    struct Case {
        const char* name;
        Document doc;
        BlockId at;
        std::size_t steps;
        std::function<void(Editing&)> check;
    };
    std::vector<Case> cases;
    {
        Block t = table(1, 1);
        cell_block(t, 0, 0).text = RichText::plain("x");
        BlockId last = cell_block(t, 0, 0).id;
        // Delete does not reach across the edge of a cell, neither into the block after the table
        // nor, in the next case, into the neighbouring cell.
        cases.push_back({"last block of a cell", doc_of({t, para("after")}), last, 0,
                         [=](Editing& e) { EXPECT_EQ(e.top().size(), 2u); }});
    }
    {
        Block t = table(1, 2);
        cell_block(t, 0, 0).text = RichText::plain("x");
        BlockId first = cell_block(t, 0, 0).id;
        cases.push_back(
            {"before the next cell", doc_of({t}), first, 0, [=](Editing& e) { EXPECT_EQ(e.text(first), "x"); }});
    }
    {
        Block p = para("p"), img = image(), n = para("n");
        // A block without text cannot be joined, so it is removed whole and the caret stays where
        // it was.
        cases.push_back({"image after goes", doc_of({p, img, n}), p.id, 1, [=](Editing& e) {
                             EXPECT_FALSE(e.block(img.id));
                             EXPECT_EQ(e.head(), (TextPos{p.id, 1}));
                         }});
    }
    {
        Block p = para("p"), code = of(BlockKind::Code{}, "c");
        cases.push_back(
            {"code after stays", doc_of({p, code}), p.id, 1, [=](Editing& e) { EXPECT_EQ(e.text(code.id), "c"); }});
    }
    {
        Block p = para("p"), n = with(para("n"), {para("child")});
        // The mirror image of joining with Backspace: p survives, takes the text and the child of
        // n, and the caret stays at the seam.
        cases.push_back({"next paragraph joins", doc_of({p, n}), p.id, 1, [=](Editing& e) {
                             EXPECT_EQ(e.text(p.id), "pn");
                             EXPECT_EQ(e.head(), (TextPos{p.id, 1}));
                             EXPECT_EQ(e.top()[0].children.size(), 1u);
                         }});
    }
    {
        Block p = para(""), t = table(1, 1);
        BlockId inner = cell_block(t, 0, 0).id;
        // The empty paragraph has nothing to keep and goes. The table becomes the block selection
        // while the caret already sits in its first cell.
        cases.push_back({"empty paragraph before a table", doc_of({p, t}), p.id, 1, [=](Editing& e) {
                             EXPECT_FALSE(e.block(p.id));
                             EXPECT_EQ(e.head(), (TextPos{inner, 0}));
                             EXPECT_EQ(e.core.block_selection, (BlockSelection{t.id, t.id}));
                         }});
    }
    {
        Block n = para("body");
        cases.push_back(
            {"end of the title pulls the first block", doc_of({n, para("x")}, "Title"), 0, 1, [=](Editing& e) {
                 EXPECT_EQ(e.core.document.title.text, "Titlebody");
                 EXPECT_EQ(e.head(), (TextPos{0, 5}));
             }});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editing undone(c.doc);
        undone.caret(c.at, undone.core.text_len(c.at));
        expect_undoable(
            undone, [&] { undone.core.delete_forward(); }, c.steps);
        Editing e(c.doc);
        e.caret(c.at, e.core.text_len(c.at));
        e.core.delete_forward();
        c.check(e);
    }

    // Forward deletion also works by visible character: the flag between a and b is two code
    // points and goes in one press.
    Block p = para("a\U0001F1E8\U0001F1F3b");
    Editing e(doc_of({p}));
    e.caret(p.id, 1);
    e.core.delete_forward();
    EXPECT_EQ(e.text(p.id), "ab");
    EXPECT_EQ(e.head(), (TextPos{p.id, 1}));
}

// A run of punctuation and spaces counts as its own unit, so "world", then ", ", then "hello" go
// in three presses.
TEST(WordDeletion, ByWordAndToTheBlockStart) {
    Block p = para("hello, world");
    Editing e(doc_of({p}));
    e.caret(p.id, 12);
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        e.core.delete_word_back();
        seen.push_back(e.text(p.id));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"hello, ", "hello", ""}));

    Block spaces = para("    x");
    Editing f(doc_of({spaces}));
    // The caret stands behind three of the four spaces. The whole run before it goes, and the
    // space after the caret stays.
    f.caret(spaces.id, 3);
    f.core.delete_word_back();
    EXPECT_EQ(f.text(spaces.id), " x");

    Block line = para("abc def");
    Editing g(doc_of({line}));
    g.caret(line.id, 5);
    g.core.delete_to_block_start();
    EXPECT_EQ(g.text(line.id), "ef");
    EXPECT_EQ(g.head(), (TextPos{line.id, 0}));
    g.core.undo();
    EXPECT_EQ(g.text(line.id), "abc def");
}

TEST(BlockSelectionDeletion, LandsBeforeTheRemovedBlocks) {
    {
        // Removing all blocks leaves one new empty paragraph that takes the caret, even though the
        // title could have held it.
        Block a = para("a"), b = para("b");
        Editing e(doc_of({a, b}, "T"));
        e.core.block_selection = BlockSelection{a.id, b.id};
        expect_undoable(e, [&] { e.core.delete_block_selection(); });
        ASSERT_EQ(e.top().size(), 1u);
        EXPECT_TRUE(e.top()[0].text.is_empty());
        EXPECT_EQ(e.head(), (TextPos{e.top()[0].id, 0}));
        EXPECT_FALSE(e.core.block_selection);
    }
    {
        // The selection names only b, but its child goes with it. The caret then moves to the end
        // of the block before, offset 3 in "abc".
        Block a = para("abc"), b = with(para("b"), {para("bb")}), c = para("c");
        Editing e(doc_of({a, b, c}));
        e.core.block_selection = BlockSelection{b.id, b.id};
        e.core.delete_block_selection();
        ASSERT_EQ(e.top().size(), 2u);
        EXPECT_EQ(e.head(), (TextPos{a.id, 3}));
    }
    {
        // The block before is a divider with no text position to land in, so it becomes the new
        // block selection.
        Block d = divider(), b = para("b"), c = para("c");
        Editing e(doc_of({d, b, c}));
        e.core.block_selection = BlockSelection{b.id, b.id};
        e.core.delete_block_selection();
        EXPECT_EQ(e.core.block_selection, (BlockSelection{d.id, d.id}));
    }
    {
        // With no block before the removed one, the caret goes forward to the start of c and not
        // back into the title.
        Block b = para("b"), c = para("c");
        Editing e(doc_of({b, c}, "Title"));
        e.core.block_selection = BlockSelection{b.id, b.id};
        e.core.delete_block_selection();
        EXPECT_EQ(e.head(), (TextPos{c.id, 0}));
    }
}
