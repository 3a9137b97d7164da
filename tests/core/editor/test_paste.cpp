/*
 * Tests for pasting blocks, plain text and tables at the caret. A fragment is spliced into the
 * block holding the caret: its first paragraph joins the text before the caret and its last takes
 * the text after it, with new ids for what is inserted. The target decides the rest: the title and
 * code blocks take text, table cells refuse tables in an ordinary paste, and a table pasted alone
 * while the caret is in a table fills cells instead. Text passes through Markdown reading unless
 * it is over the size cap or lands after other text. Refusals and the cap are reported through the
 * core's notice.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/editor/editor.hpp"
#include "core/paste_markdown/paste_markdown.hpp"
#include "tests/core/editor/fixtures.hpp"

namespace velto::editor::testing {
namespace {

std::string fmt_cell(std::size_t r, std::size_t c) { return std::to_string(r) + "," + std::to_string(c); }

// Reads one level of a list and leaves children out, so nested blocks need a call of their own.
std::vector<std::string> texts(const BlockList& blocks) {
    std::vector<std::string> out;
    for (const Block& b : blocks) out.push_back(b.text.text);
    return out;
}

// "x" stays in front of "A" and "y" goes behind "B". The caret ends between the pasted text and
// the old tail, at offset 1 of "By", and a single undo joins the halves again.
TEST(PasteFragment, ParagraphsSplitTheCaretBlock) {
    Editing ed(doc_of({para("xy")}));
    const BlockId id = ed.top()[0].id;
    ed.caret(id, 1);
    ed.core.paste_fragment({para("A"), para("B")});
    EXPECT_EQ(texts(ed.top()), (std::vector<std::string>{"xA", "By"}));
    EXPECT_EQ(ed.head(), (TextPos{ed.top()[1].id, 1}));
    ASSERT_TRUE(ed.core.undo());
    EXPECT_EQ(texts(ed.top()), (std::vector<std::string>{"xy"}));
}

TEST(PasteFragment, ManyBlocksLandInOrderWithFreshIds) {
    const std::vector<Block> fragment = {
        para("A"), para("B"), with(of(BlockKind::Bulleted{}, "C"), {of(BlockKind::Bulleted{}, "D")}), para("E")};
    Editing ed(doc_of({para("xy"), para("z")}));
    ed.caret(ed.top()[0].id, 1);
    ed.core.paste_fragment(fragment);
    EXPECT_EQ(texts(ed.top()), (std::vector<std::string>{"xA", "B", "C", "Ey", "z"}));
    EXPECT_EQ(texts(ed.top()[2].children), (std::vector<std::string>{"D"}));
    EXPECT_EQ(ed.head(), (TextPos{ed.top()[3].id, 1}));
    std::vector<BlockId> ids;
    // Starts at 1 because the first line, "xA", holds text that was there before the paste. The
    // child "D" is added separately, since the loop sees just the top level.
    for (std::size_t i = 1; i < 4; ++i) ids.push_back(ed.top()[i].id);
    ids.push_back(ed.top()[2].children[0].id);
    for (const Block& b : fragment) {
        EXPECT_EQ(std::count(ids.begin(), ids.end(), b.id), 0) << b.text.text;
        for (const Block& child : b.children) EXPECT_EQ(std::count(ids.begin(), ids.end(), child.id), 0);
    }
    // Sorting puts equal ids side by side, which adjacent_find needs in order to notice a
    // duplicate.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());

    Editing title(doc_of({para("p")}, "T"));
    title.caret(0, 1);
    // The title takes the first paragraph into its own text; the remaining ones become blocks
    // ahead of the existing "p".
    title.core.paste_fragment({para("a"), para("b"), para("c")});
    EXPECT_EQ(title.core.document.title.text, "Ta");
    EXPECT_EQ(texts(title.top()), (std::vector<std::string>{"b", "c", "p"}));
}

TEST(PasteFragment, EmptyParagraphGivesWayAndTailKeepsTheKind) {
    Editing ed(doc_of({para()}));
    ed.caret(ed.top()[0].id, 0);
    ed.core.paste_fragment({heading(1, false, "H"), para("p")});
    ASSERT_EQ(ed.top().size(), 2u);
    // Two blocks and no third: the empty paragraph was replaced by the heading rather than left
    // above it.
    EXPECT_EQ(ed.top()[0].tag(), BlockTag::Heading);

    Block numbered = of(BlockKind::Numbered{5}, "abcd");
    Editing list(doc_of({numbered}));
    list.caret(list.top()[0].id, 2);
    // A code block cannot join either half of the split text, so it stands between "ab" and "cd".
    list.core.paste_fragment({of(BlockKind::Code{}, "c")});
    ASSERT_EQ(list.top().size(), 3u);
    EXPECT_EQ(list.top()[1].tag(), BlockTag::Code);
    EXPECT_EQ(list.top()[2].text.text, "cd");
    // The second half is still a numbered item, or std::get would throw, but without the explicit
    // start of 5, which would otherwise appear on both halves.
    EXPECT_EQ(std::get<BlockKind::Numbered>(list.top()[2].kind).start, std::nullopt);
}

TEST(PasteFragment, TablesAreRefusedInACellWithANotice) {
    Editing ed(doc_of({table(1, 1)}));
    const BlockId cell = table_of(ed.top()[0]).rows[0][0].blocks[0].id;
    ed.caret(cell, 0);
    ed.core.paste_fragment({table(1, 1), para("kept"), para("too")});
    // The notice is compared word for word, here and in the last table test, so a new wording has
    // to be changed in both places.
    EXPECT_EQ(ed.core.notice, std::optional<std::string>("当前位置不支持粘贴表格"));
    const auto& blocks = table_of(ed.top()[0]).rows[0][0].blocks;
    // The refusal concerns the table alone. The paragraphs that came with it still go in, and the
    // first replaces the cell's empty paragraph.
    EXPECT_EQ(texts(blocks), (std::vector<std::string>{"kept", "too"}));
}

TEST(PasteFragment, TitleAndCodeBlockTakeText) {
    Editing ed(doc_of({of(BlockKind::Code{}, "")}, "T"));
    ed.caret(0, 1);
    ed.core.paste_fragment({para("a\nb"), para("second")});
    // The title is a single line, so the line break inside "a\nb" turns into a space.
    EXPECT_EQ(ed.core.document.title.text, "Ta b");
    EXPECT_EQ(ed.top()[0].text.text, "second");
    // "second" was inserted ahead of the code block, which has therefore moved to index 1.
    const BlockId code = ed.top()[1].id;
    ed.caret(code, 0);
    ed.core.paste_fragment({with(of(BlockKind::Bulleted{}, "a"), {of(BlockKind::Bulleted{}, "b")})});
    // A code block gains lines instead of blocks, and nesting survives as two spaces of indent for
    // the child.
    EXPECT_EQ(ed.text(code), "a\n  b");
}

TEST(PasteText, LinesAndMarkdownByWhereTheyLand) {
    struct Case {
        std::string before;
        std::string pasted;
        std::vector<std::string> texts;
        BlockTag first;
    };
    // The three kinds of line ending each split the text. "# h" is read as a heading in an empty
    // paragraph, but after "x" it is kept as typed.
    const std::vector<Case> cases = {
        {"x", "a\r\nb\rc", {"xa", "b", "c"}, BlockTag::Paragraph},
        {"x", "# h", {"x# h"}, BlockTag::Paragraph},
        {"", "# h", {"h"}, BlockTag::Heading},
    };
    for (const auto& c : cases) {
        Editing ed(doc_of({para(c.before)}));
        ed.caret(ed.top()[0].id, c.before.size());
        ed.core.paste_text(c.pasted);
        EXPECT_EQ(texts(ed.top()), c.texts) << c.pasted;
        EXPECT_EQ(ed.top()[0].tag(), c.first) << c.pasted;
    }
}

TEST(PasteText, OverTheCapTheLinesGoInAsTheyStandWithANotice) {
    // The tail alone is exactly as long as the cap, so the two short lines before it push the
    // whole text over.
    const std::string tail(paste::MAX_PASTE_BYTES, 'a');
    Editing ed(doc_of({para("keep"), para()}));
    ed.caret(ed.top()[1].id, 0);
    ed.core.paste_text("# not a heading\n**not bold**\n" + tail);
    EXPECT_EQ(ed.core.notice, std::optional<std::string>(paste::MARKDOWN_PASTE_TOO_LARGE));
    EXPECT_EQ(texts(ed.top()), (std::vector<std::string>{"keep", "# not a heading", "**not bold**", tail}));
    for (const Block& b : ed.top()) {
        EXPECT_EQ(b.tag(), BlockTag::Paragraph);
        // One run per paragraph shows that "**not bold**" was not parsed, as bold text would carry
        // a style.
        EXPECT_EQ(b.text.runs.size(), 1u);
    }
    ASSERT_TRUE(ed.core.undo());
    EXPECT_EQ(texts(ed.top()), (std::vector<std::string>{"keep", ""}));

    // At the cap the text is read as Markdown, without a notice.
    Editing at(doc_of({para()}));
    at.caret(at.top()[0].id, 0);
    // "# head" and its line break are 7 bytes, which brings the total to exactly the cap; the
    // limit itself is still accepted.
    at.core.paste_text("# head\n" + std::string(paste::MAX_PASTE_BYTES - 7, 'a'));
    EXPECT_EQ(at.top()[0].tag(), BlockTag::Heading);
    EXPECT_FALSE(at.core.notice);
}

// Typing and pasting come right after each other in the same block, yet must not merge into one
// undo step.
TEST(PasteText, UndoRemovesOnlyThePastedText) {
    Editing ed(doc_of({para()}));
    const BlockId id = ed.top()[0].id;
    ed.caret(id, 0);
    ed.core.insert_text("ab");
    ed.core.insert_plain_text("cd");
    ASSERT_TRUE(ed.core.undo());
    EXPECT_EQ(ed.text(id), "ab");
}

// A rows x cols table whose cells hold their own position, "r,c".
Block numbered_table(std::size_t rows, std::size_t cols) {
    Block t = table(rows, cols);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c) cell_block(t, r, c).text = RichText::plain(fmt_cell(r, c));
    return t;
}

// The two markers keep a covered cell and a cell without blocks apart from a cell whose first
// block is merely empty, which gives "".
std::string cell_text(const Table& t, std::size_t r, std::size_t c) {
    const auto& cell = t.rows[r][c];
    if (cell.is_covered()) return "<covered>";
    return cell.blocks.empty() ? "<none>" : std::as_const(cell.blocks)[0].text.text;
}

TEST(PasteTableIntoTable, FillsFromTheTargetCellAndGrows) {
    struct Case {
        std::size_t rows, cols;                  // target table
        std::size_t at_row, at_col;              // caret cell
        std::optional<CellSelection> selection;  // table id filled in
        std::size_t pasted_rows, pasted_cols;
        std::size_t want_rows, want_cols;
        CellRect selected;
    };
    // The rectangle in the last column gives top, left, bottom and right, both ends included. A 2
    // by 2 paste at cell 1,1 of a 2 by 2 table needs rows and columns 1 to 2, so the table grows
    // to 3 by 3. In the fourth case the selection runs from 2,2 up to 1,1, and the paste starts at
    // its top left corner, not where it began.
    const std::vector<Case> cases = {
        {2, 2, 0, 0, {}, 1, 1, 2, 2, {0, 0, 0, 0}},
        {2, 2, 1, 1, {}, 2, 2, 3, 3, {1, 1, 2, 2}},  // bottom-right cell
        {1, 1, 0, 0, {}, 2, 3, 2, 3, {0, 0, 1, 2}},
        {3, 3, 0, 0, CellSelection{0, 2, 2, 1, 1, CellSelection::CELLS}, 1, 2, 3, 3, {1, 1, 1, 2}},
        {2, 3, 0, 0, CellSelection{0, 1, 0, 1, 0, CellSelection::ROWS}, 2, 1, 3, 3, {1, 0, 2, 0}},
    };
    for (const auto& c : cases) {
        const std::string label = fmt_cell(c.at_row, c.at_col) + " " + fmt_cell(c.pasted_rows, c.pasted_cols);
        Block target = table(c.rows, c.cols);
        for (std::size_t r = 0; r < c.rows; ++r)
            for (std::size_t k = 0; k < c.cols; ++k) cell_block(target, r, k).text = RichText::plain("old");
        Editing ed(doc_of({para("before"), target}));
        const BlockId tid = ed.top()[1].id;
        ed.caret(table_of(ed.top()[1]).rows[c.at_row][c.at_col].blocks[0].id, 1);
        if (c.selection) {
            CellSelection cells = *c.selection;
            // The cases cannot know the table's id, so their 0 is replaced before the selection is
            // set.
            cells.table = tid;
            ed.core.select_cells(cells);
        }
        const Document before = ed.core.document;
        const Block pasted = numbered_table(c.pasted_rows, c.pasted_cols);
        // The empty paragraph after the table does not stop this from counting as a table on its
        // own; a paragraph with text would, as the last test shows.
        ed.core.paste_fragment({pasted, para()});

        const Table& t = table_of(ed.top()[1]);
        ASSERT_EQ(t.rows.size(), c.want_rows) << label;
        ASSERT_EQ(t.widths.size(), c.want_cols) << label;
        for (std::size_t r = 0; r < c.want_rows; ++r) {
            for (std::size_t k = 0; k < c.want_cols; ++k) {
                const bool inside = c.selected.contains(r, k);
                // Outside the pasted rectangle, cells that existed keep "old", even selected ones
                // the paste did not reach. Cells added by growth are empty: in the second case 2,0
                // is new but lies left of the rectangle.
                const std::string old = r < c.rows && k < c.cols ? "old" : "";
                // A pasted cell shows its position in the source, so the rectangle's corner is
                // subtracted: target 2,1 with the corner at 1,1 must read "1,0".
                const std::string want = inside ? fmt_cell(r - c.selected.top, k - c.selected.left) : old;
                EXPECT_EQ(cell_text(t, r, k), want) << label << " at " << fmt_cell(r, k);
            }
        }
        EXPECT_EQ(ed.core.cell_selection, (CellSelection{tid, c.selected.top, c.selected.left, c.selected.bottom,
                                                         c.selected.right, CellSelection::CELLS}))
            << label;
        EXPECT_EQ(ed.head(), (TextPos{t.rows[c.selected.top][c.selected.left].blocks[0].id, 0})) << label;
        EXPECT_EQ(ed.core.notice, std::nullopt) << label;
        EXPECT_EQ(t.widths.back(), 100.0f) << label;

        // Fresh ids, and the whole paste is one step.
        EXPECT_NE(t.rows[c.selected.top][c.selected.left].blocks[0].id,
                  std::as_const(table_of(pasted).rows[0][0].blocks)[0].id);
        ASSERT_TRUE(ed.core.undo()) << label;
        EXPECT_EQ(ed.core.document, before) << label;
    }
}

TEST(PasteTableIntoTable, MergesBackgroundsAndBounds) {
    // Target: (0,0) spans two columns; (1,1) has a background.
    Block target = table(2, 3);
    table_of(target).rows[0][0].colspan = 2;
    table_of(target).rows[1][1].background = model::ColorName{"red"};
    table_of(target).rows[1][1].valign = "middle";
    // Setting colspan alone leaves the neighbour as it was; normalize is what makes cell 0,1 a
    // covered one.
    table_of(target).normalize();
    Block pasted = numbered_table(2, 2);
    table_of(pasted).rows[1][0].background = model::ColorName{"blue"};
    // A pasted cell without blocks would leave the caret nowhere to stand, so the paste must put a
    // paragraph there.
    table_of(pasted).rows[1][1].blocks = BlockList{};
    Editing ed(doc_of({target}));
    ed.caret(table_of(ed.top()[0]).rows[0][0].blocks[0].id, 0);
    ed.core.paste_fragment({pasted});

    const Table& t = table_of(ed.top()[0]);
    EXPECT_EQ(cell_text(t, 0, 0), "0,0");
    EXPECT_EQ(cell_text(t, 0, 1), "<covered>");  // the pasted 0,1 has nowhere to go
    EXPECT_EQ(t.rows[0][0].colspan, 2u);
    EXPECT_EQ(cell_text(t, 1, 0), "1,0");
    EXPECT_EQ(t.rows[1][0].background, std::optional<std::string>("blue"));
    EXPECT_EQ(cell_text(t, 1, 1), "");  // an empty pasted cell leaves one empty paragraph
    // The pasted cell at 1,1 has no background and so leaves the target's red, whereas the blue at
    // 1,0 was carried over.
    EXPECT_EQ(t.rows[1][1].background, std::optional<std::string>("red"));
    EXPECT_EQ(t.rows[1][1].valign, std::optional<std::string>("middle"));

    // A table already as wide as a saved file can hold grows no further.
    Block wide = table(1, 1000);
    Editing edge(doc_of({wide}));
    edge.caret(table_of(edge.top()[0]).rows[0][999].blocks[0].id, 0);
    edge.core.paste_fragment({numbered_table(2, 3)});
    const Table& w = table_of(edge.top()[0]);
    EXPECT_EQ(w.widths.size(), 1000u);
    ASSERT_EQ(w.rows.size(), 2u);
    // From column 999 just one of the three pasted columns fits within 1000. Rows still grow to 2,
    // and the resulting selection is cut to that column.
    EXPECT_EQ(cell_text(w, 1, 999), "1,0");
    EXPECT_EQ(edge.core.cell_selection, (CellSelection{edge.top()[0].id, 0, 999, 1, 999, CellSelection::CELLS}));
}

TEST(PasteTableIntoTable, OtherPlacesAndShapesTakeTheOrdinaryPaste) {
    // Outside a table the table is inserted as a block.
    Editing outside(doc_of({para("x")}));
    outside.caret(outside.top()[0].id, 1);
    outside.core.paste_fragment({numbered_table(1, 1)});
    ASSERT_EQ(outside.top().size(), 2u);
    EXPECT_EQ(outside.top()[1].tag(), BlockTag::Table);

    // A table without columns, or a table with other blocks, is refused in a cell.
    Block empty = Block::of_kind(Table{});
    // Neither fragment is a lone table with cells to copy, so both fall back to the ordinary paste
    // and its refusal.
    for (const std::vector<Block>& fragment : {std::vector<Block>{empty}, {numbered_table(1, 1), para("p")}}) {
        Editing ed(doc_of({table(1, 1)}));
        ed.caret(table_of(ed.top()[0]).rows[0][0].blocks[0].id, 0);
        ed.core.paste_fragment(fragment);
        EXPECT_EQ(ed.core.notice, std::optional<std::string>("当前位置不支持粘贴表格"));
        EXPECT_EQ(table_of(ed.top()[0]).rows.size(), 1u);
    }

    // A caret in a nested table fills the innermost one.
    Block outer = table(1, 1);
    table_of(outer).rows[0][0].blocks = BlockList{table(1, 1)};
    Editing nested(doc_of({outer}));
    const Block& inner = std::as_const(table_of(nested.top()[0]).rows[0][0].blocks)[0];
    nested.caret(std::as_const(table_of(inner).rows[0][0].blocks)[0].id, 0);
    nested.core.paste_fragment({numbered_table(1, 2)});
    const Table& outer_after = table_of(nested.top()[0]);
    // The outer table keeps its single column while the inner one grows to two, which shows which
    // of them was filled.
    EXPECT_EQ(outer_after.widths.size(), 1u);
    const Table& inner_after = table_of(std::as_const(outer_after.rows[0][0].blocks)[0]);
    EXPECT_EQ(cell_text(inner_after, 0, 1), "0,1");
}

}  // namespace
}  // namespace velto::editor::testing
