/*
 * Copies parts of a document out as block fragments and checks their text, nesting and ids for
 * caret, text, block and cell selections. The tests build a document in an Editing, set a
 * selection on its core and read selection_fragment. The cut test pairs that read with a deletion
 * and undoes it, and the last test sends a fragment through XML and pastes it into a second
 * document. Some copies keep the ids of the source, while others must have new ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/editor/core_copy.hpp"
#include "core/editor/editor.hpp"
#include "tests/core/editor/fixtures.hpp"

namespace velto::editor::testing {
namespace {

// Lists the top level alone; nested children need a call of their own to be seen.
std::vector<std::string> copied_texts(const std::vector<Block>& blocks) {
    std::vector<std::string> out;
    for (const Block& b : blocks) out.push_back(b.text.text);
    return out;
}

std::vector<std::string> copied_texts(const BlockList& blocks) {
    std::vector<std::string> out;
    for (const Block& b : blocks) out.push_back(b.text.text);
    return out;
}

// Every id in a block list, table cells included.
std::vector<BlockId> all_ids(const BlockList& blocks) {
    std::vector<BlockId> out;
    model::walk_blocks(blocks, [&](const Block& b) { out.push_back(b.id); });
    return out;
}

// The same blocks with every id zeroed, for comparing content alone.
std::vector<Block> without_ids(std::vector<Block> blocks) {
    BlockList list(std::move(blocks));
    model::walk_blocks_mut(list, [](Block& b) { b.id = 0; });
    const BlockList& read = std::as_const(list);
    return std::vector<Block>(read.begin(), read.end());
}

// The bold run starts at byte plain.size(), so an offset tells whether a cut piece must be bold.
RichText plain_then_bold(std::string_view plain, std::string_view bold) {
    RichText text = RichText::plain(plain);
    TextStyle style;
    style.bold = true;
    text.push_styled(bold, style);
    return text;
}

TEST(SelectionFragment, WithinOneBlockCopiesAPlainParagraph) {
    Block h = heading(2, false, "");
    h.text = plain_then_bold("abc", "DEF");
    h.background = model::ColorName{"red"};
    Editing ed(doc_of({h, image()}, "Title"));
    const BlockId hid = ed.top()[0].id;
    const BlockId img = ed.top()[1].id;

    struct Case {
        Selection selection;
        std::vector<Block> expected;  // ids zeroed
    };
    // The source reads abcDEF with DEF bold. Bytes 2 to 5 give cDE, with the style kept on DE but
    // the heading kind and the red background gone.
    Block part = para();
    part.text = plain_then_bold("c", "DE");
    // The first case runs from 5 back to 2, so the order of the ends must not matter. The caret
    // gives one empty paragraph. Block 0 is the title, where 1 to 4 of Title is itl.
    const std::vector<Case> cases = {
        {{{hid, 5}, {hid, 2}}, {part}},
        {Selection::caret({hid, 3}), {para()}},
        {{{0, 1}, {0, 4}}, {para("itl")}},
    };
    for (const auto& c : cases) {
        ed.core.selection = c.selection;
        const auto fragment = ed.core.selection_fragment();
        ASSERT_EQ(fragment.size(), 1u);
        EXPECT_NE(fragment[0].id, hid);
        EXPECT_EQ(without_ids(fragment), without_ids(c.expected)) << fragment[0].text.text;
    }

    // A caret on a block without text copies that block whole, ids kept; a
    // vanished block copies nothing.
    ed.caret(img, 0);
    const auto whole = ed.core.selection_fragment();
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0], ed.top()[1]);
    ed.caret(987654321, 0);
    EXPECT_TRUE(ed.core.selection_fragment().empty());
}

TEST(SelectionFragment, AcrossBlocksCutsTheEnds) {
    Block first = of(BlockKind::Bulleted{}, "");
    first.text = plain_then_bold("ab", "cd");
    Editing ed(doc_of({first, of(BlockKind::Bulleted{}, "efgh"), of(BlockKind::Bulleted{}, "ijkl"), para("after")}));
    const BlockId a = ed.top()[0].id, c = ed.top()[2].id;

    // Both directions must give the same fragment. Offset 3 in abcd leaves d, which lies in the
    // bold run, and offset 2 in ijkl leaves ij. Unlike a cut within one block, these pieces keep
    // their kind and ids.
    for (const bool backward : {false, true}) {
        if (backward) ed.select(c, 2, a, 3);
        else ed.select(a, 3, c, 2);
        const auto fragment = ed.core.selection_fragment();
        EXPECT_EQ(copied_texts(fragment), (std::vector<std::string>{"d", "efgh", "ij"}));
        ASSERT_EQ(fragment.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(fragment[i].tag(), BlockTag::Bulleted);
            EXPECT_EQ(fragment[i].id, ed.top()[i].id);
        }
        EXPECT_TRUE(fragment[0].text.style_at(0).bold);
    }

    // From the title the title's text stays behind.
    ed.select(0, 0, a, 2);
    EXPECT_EQ(copied_texts(ed.core.selection_fragment()), (std::vector<std::string>{"ab"}));
}

TEST(SelectionFragment, NestedEndDropsWhatFollows) {
    Block quote = container(BlockKind::Quote{}, {para("q")});
    Block item = with(of(BlockKind::Bulleted{}, "abcd"),
                      {of(BlockKind::Bulleted{}, "efgh"), of(BlockKind::Bulleted{}, "ijkl"), quote, table(1, 2)});
    Editing ed(doc_of({item, para("after")}));
    const Block& top = ed.top()[0];
    const BlockId child = top.children[0].id;
    // The selection starts in the item and ends in its own first child, so the parent is cut at
    // the front to cd and the child at the back to ef.
    ed.select(top.id, 2, child, 2);
    auto fragment = ed.core.selection_fragment();
    ASSERT_EQ(fragment.size(), 1u);
    EXPECT_EQ(fragment[0].text.text, "cd");
    // The later item, the quote and the table all lie past the end.
    EXPECT_EQ(copied_texts(fragment[0].children), (std::vector<std::string>{"ef"}));

    // An end inside a container keeps the container, cut at the end.
    const BlockId in_quote = top.children[2].children[0].id;
    // The end sits at offset 0 of the paragraph in the quote, so that paragraph comes out empty
    // but is still there inside its quote. The table after it is dropped, which leaves three
    // children.
    ed.select(top.id, 0, in_quote, 0);
    fragment = ed.core.selection_fragment();
    ASSERT_EQ(fragment.size(), 1u);
    ASSERT_EQ(fragment[0].children.size(), 3u);
    EXPECT_EQ(fragment[0].children[2].tag(), BlockTag::Quote);
    EXPECT_EQ(copied_texts(fragment[0].children[2].children), (std::vector<std::string>{""}));
}

TEST(SelectionFragment, BlocksCellsAndCellText) {
    Block grid = table(2, 2);
    cell_block(grid, 0, 0).text = RichText::plain("c00");
    cell_block(grid, 0, 1).text = RichText::plain("c01");
    cell_block(grid, 1, 0).text = RichText::plain("c10");
    Editing ed(doc_of({para("before"), grid, with(para("p"), {para("child")})}));
    const Block& t = ed.top()[1];

    // A block selection copies whole subtrees with their ids.
    ed.core.block_selection = BlockSelection{t.id, ed.top()[2].id};
    auto fragment = ed.core.selection_fragment();
    ASSERT_EQ(fragment.size(), 2u);
    EXPECT_EQ(fragment[0], ed.top()[1]);
    EXPECT_EQ(fragment[1], ed.top()[2]);
    ed.core.block_selection.reset();

    // A cell selection copies the rectangle as a new table.
    ed.core.select_cells(CellSelection{t.id, 0, 1, 1, 1, CellSelection::CELLS});
    fragment = ed.core.selection_fragment();
    ASSERT_EQ(fragment.size(), 1u);
    const Table& copied = table_of(fragment[0]);
    EXPECT_EQ(copied.widths.size(), 1u);
    ASSERT_EQ(copied.rows.size(), 2u);
    EXPECT_EQ(copied.rows[0][0].blocks[0].text.text, "c01");
    EXPECT_NE(copied.rows[0][0].blocks[0].id, table_of(t).rows[0][1].blocks[0].id);
    ed.core.cell_selection.reset();

    // Text running into a table copies the cells' blocks it crosses.
    ed.select(ed.top()[0].id, 3, table_of(t).rows[0][1].blocks[0].id, 2);
    EXPECT_EQ(copied_texts(ed.core.selection_fragment()), (std::vector<std::string>{"ore", "c00", "c0"}));
}

TEST(Cut, CopyThenRemoveIsOneUndoStep) {
    Block grid = table(1, 2);
    cell_block(grid, 0, 0).text = RichText::plain("cell");
    const Document original = doc_of({para("abc"), para("def"), grid, para("end")});

    enum Mode { Text, Blocks, Cells };
    for (const Mode mode : {Text, Blocks, Cells}) {
        Editing ed(original);
        ed.caret(ed.top()[3].id, 1);
        ed.core.insert_text("x");  // an earlier step the cut must not undo
        const Document before = ed.core.document;
        const BlockId a = ed.top()[0].id, b = ed.top()[1].id, t = ed.top()[2].id;
        std::vector<Block> fragment;
        if (mode == Text) {
            // Removing from 1 in abc to 2 in def joins what is left, a and f, into one block.
            ed.select(a, 1, b, 2);
            fragment = ed.core.selection_fragment();
            ed.core.delete_selected_text();
            EXPECT_EQ(copied_texts(ed.top())[0], "af");
        } else if (mode == Blocks) {
            ed.core.block_selection = BlockSelection{a, b};
            fragment = ed.core.selection_fragment();
            ed.core.delete_block_selection();
            EXPECT_EQ(ed.top()[0].tag(), BlockTag::Table);
        } else {
            ed.core.select_cells(CellSelection{t, 0, 0, 0, 0, CellSelection::CELLS});
            fragment = ed.core.selection_fragment();
            ed.core.clear_selected_cells();
            EXPECT_EQ(table_of(ed.top()[2]).rows[0][0].blocks[0].text.text, "");
        }
        EXPECT_FALSE(fragment.empty()) << mode;
        // The first undo must take back the whole cut and no more, so reading the fragment may not
        // add a step. The second removes the typed x and gives back end.
        ASSERT_TRUE(ed.core.undo()) << mode;
        EXPECT_EQ(ed.core.document, before) << mode;
        ASSERT_TRUE(ed.core.undo()) << mode;
        EXPECT_EQ(ed.text(ed.top()[3].id), "end") << mode;
    }
}

TEST(Fragment, RoundTripThroughTheXmlFormKeepsContentWithFreshIds) {
    Block bold = para();
    bold.text = plain_then_bold("plain ", "bold");
    bold.text.set_link(0, 5, "https://example.org");
    Block grid = table(1, 2);
    cell_block(grid, 0, 1).text = RichText::plain("cell");
    table_of(grid).rows[0][1].background = model::ColorName{"blue"};
    Block list = with(of(BlockKind::Numbered{3}, "one"), {of(BlockKind::Todo{true}, "done")});
    Editing source(doc_of({bold, heading(2, false, "H"), list, grid, of(BlockKind::Code{false, "Rust"}, "fn a()\n")}));
    source.core.block_selection = BlockSelection{source.top()[0].id, source.top()[4].id};
    const auto fragment = source.core.selection_fragment();
    ASSERT_EQ(fragment.size(), 5u);

    const std::string xml = fragment_xml(fragment);
    const auto read = fragment_from_xml(xml);
    EXPECT_EQ(without_ids(read), without_ids(fragment));
    // Writing the read blocks again must give the same string, which catches anything the reader
    // drops or changes that the writer puts out.
    EXPECT_EQ(fragment_xml(read), xml);
    // The nested to-do and the filled cell each get a line, the empty first cell gets none, and
    // the list number and done mark are left out. The code block ends in its own newline and no
    // second one follows.
    EXPECT_EQ(fragment_plain_text(read), "plain bold\nH\none\ndone\ncell\nfn a()\n");

    Editing target(doc_of({para()}));
    target.caret(target.top()[0].id, 0);
    target.core.paste_fragment(read);
    // The paste lands in an empty paragraph. Comparing the whole target with the fragment shows
    // that this paragraph must not be left over.
    const std::vector<Block> pasted(std::as_const(target.top()).begin(), std::as_const(target.top()).end());
    EXPECT_EQ(without_ids(pasted), without_ids(fragment));
    const auto source_ids = all_ids(source.top());
    for (BlockId id : all_ids(target.top())) EXPECT_EQ(std::count(source_ids.begin(), source_ids.end(), id), 0) << id;

    // Broken input yields an empty list, not the part read before the error.
    EXPECT_TRUE(fragment_from_xml("<title></title><p>unclosed").empty());
}

}  // namespace
}  // namespace velto::editor::testing
