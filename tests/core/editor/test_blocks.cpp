/*
 * Checks the editor calls that change the block tree: inserting, moving, dropping, indenting,
 * outdenting and turning blocks into other kinds. Tests often run an edit inside expect_one_step
 * or expect_no_step and then compare the order of ids, because a block keeps its id as it moves.
 * The history holds document snapshots, so an edit that counts as one step adds one entry, and
 * undo must bring back an equal document. The last test checks that such a snapshot shares
 * untouched blocks with the live document.
 */
#include <gtest/gtest.h>

#include "tests/core/editor/fixtures.hpp"

using namespace velto::editor;
using namespace velto::editor::testing;

namespace {

std::vector<BlockId> top_ids(const Editing& e) {
    std::vector<BlockId> out;
    for (const Block& b : e.top()) out.push_back(b.id);
    return out;
}

std::vector<BlockId> child_ids(const Block& b) {
    std::vector<BlockId> out;
    for (const Block& c : b.children) out.push_back(c.id);
    return out;
}

// One undo step that gives back the document exactly.
template <class Edit>
void expect_one_step(Editing& e, Edit edit) {
    const Document before = e.core.document;
    const std::size_t history = e.core.history.size();
    edit();
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(e.core.history.size(), history + 1);
    e.core.undo();
    EXPECT_EQ(e.core.document, before);
    // Puts the edit back, so that checks after the call see the edited document.
    e.core.redo();
}

template <class Edit>
void expect_no_step(Editing& e, Edit edit) {
    // Caret and selection are not compared, so an edit that just moves the caret still passes.
    const Document before = e.core.document;
    const std::size_t history = e.core.history.size();
    edit();
    EXPECT_EQ(e.core.history.size(), history);
    EXPECT_EQ(e.core.document, before);
}

}  // namespace

TEST(InsertBlocks, PrimitivesAndTheCaretsBlock) {
    Block a = para("a");
    Editing e(doc_of({a}));
    Block first = para("first"), lost = para("lost");
    // Id 0 names no block in the list. Inserting after it means the top of the document, while
    // inserting before it does nothing, so "lost" is missing from the result.
    e.core.insert_block_after(0, first);
    e.core.insert_block_before(0, lost);
    EXPECT_EQ(top_ids(e), (std::vector<BlockId>{first.id, a.id}));

    Block empty = para("");
    Block nested_empty = with(para(""), {para("c")});
    Editing f(doc_of({empty, nested_empty}));
    Block d = divider();
    f.caret(empty.id, 0);
    // An empty paragraph without children gives way to the inserted block, within the same undo
    // step.
    expect_one_step(f, [&] { EXPECT_EQ(f.core.insert_block(d), d.id); });
    EXPECT_EQ(top_ids(f), (std::vector<BlockId>{d.id, nested_empty.id}));
    Block d2 = divider();
    f.caret(nested_empty.id, 0);
    // This empty paragraph has a child, so it must stay, and the divider goes after it.
    f.core.insert_block(d2);
    EXPECT_EQ(top_ids(f), (std::vector<BlockId>{d.id, nested_empty.id, d2.id}));
    Block d3 = divider(), d4 = divider();
    f.caret(0, 0);
    // With the caret on id 0 the blocks go to the top in the given order, and the id of the last
    // one comes back.
    EXPECT_EQ(f.core.insert_blocks({d3, d4}), d4.id);
    EXPECT_EQ(f.top()[0].id, d3.id);
    EXPECT_EQ(f.top()[1].id, d4.id);
    // The two dividers went in as one step, after one step for d and one for d2.
    EXPECT_EQ(f.core.history.size(), 3u);
    EXPECT_FALSE(f.core.insert_blocks({}));
}

TEST(InsertBlocks, AtATargetByPlace) {
    Block old_child = para("old");
    Block target = with(para("t"), {old_child});
    Editing e(doc_of({target}));
    Block x = para("x"), y = para("y");
    // Inside puts the new blocks ahead of the children already there, in the given order.
    expect_one_step(e, [&] { e.core.insert_blocks_at({x, y}, target.id, DropPlace::Inside); });
    EXPECT_EQ(child_ids(e.top()[0]), (std::vector<BlockId>{x.id, y.id, old_child.id}));
    Block b1 = para("b1"), b2 = para("b2"), a1 = para("a1"), a2 = para("a2");
    e.core.insert_blocks_at({b1, b2}, target.id, DropPlace::Before);
    e.core.insert_blocks_at({a1, a2}, target.id, DropPlace::After);
    EXPECT_EQ(top_ids(e), (std::vector<BlockId>{b1.id, b2.id, target.id, a1.id, a2.id}));
    expect_no_step(e, [&] { e.core.insert_blocks_at({para("z")}, 999'999'999, DropPlace::After); });
}

TEST(InsertBlocks, TrailingParagraphs) {
    Block a = para("a");
    Editing e(doc_of({a}));
    BlockId made = e.core.trailing_paragraph();
    // The first call adds a paragraph because the last block has text. The second finds that empty
    // paragraph at the end and reuses it, so the history stays at one entry.
    EXPECT_EQ(e.core.trailing_paragraph(), made);
    EXPECT_EQ(e.core.history.size(), 1u);

    Block reused = with(para(""), {para("nested")});
    Block column = container(BlockKind::Column{}, {para("x"), reused});
    Editing f(doc_of({column}));
    // The column's last paragraph counts as empty though it has a child, so it is reused: the
    // caret moves there and the document stays as it was.
    expect_no_step(f, [&] { f.core.child_trailing_paragraph(column.id); });
    EXPECT_EQ(f.head(), (TextPos{reused.id, 0}));
    Block full = container(BlockKind::Column{}, {para("x")});
    Editing g(doc_of({full}));
    expect_one_step(g, [&] { g.core.child_trailing_paragraph(full.id); });
    EXPECT_EQ(g.top()[0].children.size(), 2u);

    Block t = table(1, 1);
    BlockId in_cell = cell_block(t, 0, 0).id;
    Editing h(doc_of({t, para("after")}));
    // The next block is looked for within the cell, so a new paragraph is made there instead of
    // stepping out to the one after the table.
    BlockId next = h.core.text_block_after(in_cell);
    EXPECT_NE(next, std::as_const(h.top())[1].id);
    EXPECT_EQ(table_of(h.top()[0]).rows[0][0].blocks.size(), 2u);
}

TEST(MoveBlocks, MoveBlockAndItsRefusals) {
    Block child = para("child");
    Block a = with(para("a"), {child});
    Block b = para("b"), c = para("c");
    Editing e(doc_of({a, b, c}));
    expect_one_step(e, [&] { e.core.move_block(c.id, a.id, false); });
    EXPECT_EQ(top_ids(e), (std::vector<BlockId>{c.id, a.id, b.id}));
    // A block cannot go beside its own child, since it would have to become part of itself.
    expect_no_step(e, [&] { e.core.move_block(a.id, child.id, true); });
    expect_no_step(e, [&] { e.core.move_block(a.id, a.id, true); });
}

TEST(MoveBlocks, DropsIntoAndOutOfNests) {
    Block child = para("child");
    Block a = with(para("a"), {child});
    Block b = para("b");
    Block code = of(BlockKind::Code{}, "c");
    Block img = image();
    Block t = table(1, 1);
    Block q = container(BlockKind::Quote{}, {para("q")});
    Editing e(doc_of({a, b, code, img, t, q}));

    // Block a already stands right before b, so the drop reports false and adds no step.
    expect_no_step(e, [&] { EXPECT_FALSE(e.core.drop_blocks({a.id}, b.id, DropPlace::Before)); });
    for (BlockId refused : {code.id, img.id, t.id})
        EXPECT_FALSE(e.core.drop_blocks({b.id}, refused, DropPlace::Inside));
    EXPECT_FALSE(e.core.drop_blocks({a.id}, child.id, DropPlace::After));

    // The child is listed along with its parent, but it travels inside a and must not be moved a
    // second time. The quote therefore gets one new child, placed first.
    expect_one_step(e, [&] { EXPECT_TRUE(e.core.drop_blocks({a.id, child.id}, q.id, DropPlace::Inside)); });
    // This refers to the live document, so the id of the quote's own child is read before the next
    // drops change the quote.
    const Block& quote = e.top().back();
    ASSERT_EQ(quote.children.size(), 2u);
    EXPECT_EQ(quote.children[0].id, a.id);
    EXPECT_EQ(child_ids(quote.children[0]), (std::vector<BlockId>{child.id}));

    // Dropping the quote's last block out of it removes the emptied container.
    BlockId q_child = quote.children[1].id;
    EXPECT_TRUE(e.core.drop_blocks({a.id}, b.id, DropPlace::Before));
    EXPECT_TRUE(e.core.drop_blocks({q_child}, b.id, DropPlace::After));
    EXPECT_EQ(top_ids(e), (std::vector<BlockId>{a.id, b.id, q_child, code.id, img.id, t.id}));

    // A selection that ends up across a table and the outside collapses at the head.
    BlockId cell = cell_block(t, 0, 0).id;
    e.select(cell, 0, b.id, 1);
    EXPECT_TRUE(e.core.drop_blocks({code.id}, a.id, DropPlace::Before));
    EXPECT_EQ(e.core.selection, Selection::caret({b.id, 1}));
}

TEST(Indent, RulesAndRuns) {
    Block first = para("first"), code = of(BlockKind::Code{}, "c"), after_code = para("ac");
    Block img = image(), after_img = para("ai");
    Editing e(doc_of({first, code, after_code, img, after_img}));
    // The first block has no sibling before it, and the other two follow a code block and an
    // image, which take no children.
    for (BlockId id : {first.id, after_code.id, after_img.id}) EXPECT_FALSE(e.core.can_indent(id));
    e.core.block_selection = BlockSelection{first.id, first.id};
    // Nothing can move here, yet the call still counts as one undo step.
    expect_one_step(e, [&] { e.core.indent_selected(); });

    Block head = para("head"), x = para("x"), y = para("y"), z = para("z");
    Editing f(doc_of({head, x, y, z}));
    f.core.block_selection = BlockSelection{x.id, z.id};
    // The three blocks stay siblings under head: y is not nested in x, although x comes right
    // before it.
    f.core.indent_selected();
    ASSERT_EQ(f.top().size(), 1u);
    EXPECT_EQ(child_ids(f.top()[0]), (std::vector<BlockId>{x.id, y.id, z.id}));

    // Sixteen levels deep is the limit: the block at depth 16 stays, one at 15 moves.
    auto nest = [](Block inner_pair_parent, int wrappers) {
        // A round adds one parent. 14 rounds around a pair that already has one parent put 15
        // blocks above d16, so its path has 16 entries. 13 rounds leave d15 at 15, with room for
        // one more level.
        for (int level = 0; level < wrappers; ++level) inner_pair_parent = with(para("l"), {inner_pair_parent});
        return inner_pair_parent;
    };
    Block s16 = para("s"), d16 = para("d");
    Block s15 = para("s"), d15 = para("d");
    Editing g(doc_of({nest(with(para("l"), {s16, d16}), 14), nest(with(para("l"), {s15, d15}), 13)}));
    EXPECT_EQ(g.core.block_path(d16.id)->size(), 16u);
    EXPECT_FALSE(g.core.can_indent(d16.id));
    EXPECT_TRUE(g.core.can_indent(d15.id));

    Block grid = container(BlockKind::Grid{},
                           {container(BlockKind::Column{}, {para("a")}), container(BlockKind::Column{}, {para("b")})});
    Editing h(doc_of({para("p"), grid}));
    // The second column does have a sibling before it, but a column must not be nested in another
    // column.
    EXPECT_FALSE(h.core.can_indent(std::as_const(h.top())[1].children[1].id));
}

TEST(Outdent, LaterSiblingsFollowByKind) {
    Block item = of(BlockKind::Bulleted{}, "item"), s1 = para("s1"), s2 = para("s2");
    Block parent = with(para("parent"), {item, s1, s2});
    Editing e(doc_of({parent}));
    e.caret(item.id, 0);
    // The siblings after item become its children, so the blocks still read in the order item, s1,
    // s2.
    expect_one_step(e, [&] { e.core.outdent_selected(); });
    EXPECT_EQ(top_ids(e), (std::vector<BlockId>{parent.id, item.id}));
    EXPECT_EQ(child_ids(e.top()[1]), (std::vector<BlockId>{s1.id, s2.id}));

    Block d = divider(), t1 = para("t1"), t2 = para("t2");
    Block holder = with(para("holder"), {d, t1, t2});
    Editing f(doc_of({holder}));
    // A divider cannot hold children, so the later siblings come out to the top level behind it,
    // again in their old order.
    f.core.outdent_block(d.id);
    EXPECT_EQ(top_ids(f), (std::vector<BlockId>{holder.id, d.id, t1.id, t2.id}));

    Block inside = para("in");
    // The box holds a single block. Lifting that out must not leave the emptied box beside it, so
    // one top-level block remains.
    for (Block box : {container(BlockKind::Quote{}, {inside}), container(BlockKind::Callout{}, {inside})}) {
        Editing g(doc_of({box}));
        g.caret(inside.id, 0);
        expect_one_step(g, [&] { g.core.outdent_selected(); });
        EXPECT_EQ(g.top().size(), 1u);
    }
    Block t = table(1, 1);
    Editing h(doc_of({t}));
    // A block that sits directly in a table cell cannot leave the cell by outdenting.
    EXPECT_FALSE(h.core.can_outdent(cell_block(t, 0, 0).id));
}

TEST(TurnInto, AcrossKinds) {
    struct Case {
        const char* name;
        Block block;
        BlockKind target;
        BlockTag result;
    } cases[] = {
        {"paragraph to heading", para("p"), BlockKind::Heading{3, false}, BlockTag::Heading},
        {"heading to bulleted", heading(2), BlockKind::Bulleted{}, BlockTag::Bulleted},
        {"bulleted to numbered", of(BlockKind::Bulleted{}, "b"), BlockKind::Numbered{}, BlockTag::Numbered},
        {"numbered to to-do", of(BlockKind::Numbered{4}, "n"), BlockKind::Todo{true}, BlockTag::Todo},
        {"to-do to code", of(BlockKind::Todo{}, "t"), BlockKind::Code{false, "rust", {}}, BlockTag::Code},
        {"code to paragraph", of(BlockKind::Code{}, "x"), BlockKind::Paragraph{}, BlockTag::Paragraph},
        {"heading to quote", heading(1), BlockKind::Quote{}, BlockTag::Quote},
        {"to-do to callout", of(BlockKind::Todo{}, "t"), callout_kind("💡"), BlockTag::Callout},
        {"divider stays", divider(), BlockKind::Heading{1, false}, BlockTag::Divider},
        {"image stays", image(), BlockKind::Paragraph{}, BlockTag::Image},
        {"table stays", table(1, 1), BlockKind::Heading{1, false}, BlockTag::Table},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editing e(doc_of({c.block}));
        // The rows marked as staying go through the same check, so the call records an undo step
        // for a divider, an image or a table though the kind is kept.
        expect_one_step(e, [&] { e.core.turn_blocks_into({c.block.id}, c.target); });
        ASSERT_EQ(e.top().size(), 1u);
        EXPECT_EQ(e.top()[0].tag(), c.result);
        // Quote and callout wrap the block, which lives on under its own id as the first child.
        // With the other targets a text block changes its kind in place and keeps its id.
        if (c.result == BlockTag::Quote || c.result == BlockTag::Callout) {
            EXPECT_EQ(e.top()[0].children[0].id, c.block.id);
        } else if (c.block.is_text()) {
            EXPECT_EQ(e.top()[0].kind, c.target);
            EXPECT_EQ(e.top()[0].id, c.block.id);
        }
    }
    Editing none(doc_of({para("p")}, "T"));
    // Id 0 names no block in the list, so a document with a title stays as it was and no step is
    // added.
    expect_no_step(none, [&] { none.core.turn_blocks_into({0}, BlockKind::Heading{1, false}); });
}

TEST(TurnInto, MarksFoldsAndChildren) {
    Block p = para("");
    velto::model::TextStyle styled;
    styled.bold = true;
    styled.link = "https://example.com";
    p.text.push_styled("bold link", styled);
    Editing e(doc_of({p}));
    // Code carries no styles, so the detour strips bold and link for good: back as a paragraph,
    // the text is a single plain run.
    e.core.turn_blocks_into({p.id}, BlockKind::Code{});
    e.core.turn_blocks_into({p.id}, BlockKind::Paragraph{});
    EXPECT_EQ(e.text(p.id), "bold link");
    ASSERT_EQ(e.block(p.id)->text.runs.size(), 1u);
    EXPECT_EQ(e.block(p.id)->text.runs[0].style, velto::model::TextStyle{});

    Block h = heading(1, true), item = with(of(BlockKind::Bulleted{}, "b"), {para("kid")});
    item.folded = true;
    Editing f(doc_of({h, item}));
    f.core.turn_blocks_into({h.id}, BlockKind::Paragraph{});
    f.core.turn_blocks_into({item.id}, BlockKind::Numbered{});
    // As a paragraph without children the old heading has nothing to keep folded, so the flag is
    // cleared. The numbered item keeps its flag along with its child.
    EXPECT_FALSE(f.block(h.id)->folded);
    EXPECT_TRUE(f.block(item.id)->folded);
    f.core.turn_blocks_into({item.id}, BlockKind::Heading{1, false});
    EXPECT_EQ(f.block(item.id)->children.size(), 1u);
    // Code cannot hold children, so the item's child moves out and becomes the third block at the
    // top level instead of being lost.
    f.core.turn_blocks_into({item.id}, BlockKind::Code{});
    EXPECT_TRUE(f.block(item.id)->children.empty());
    EXPECT_EQ(f.top().size(), 3u);
}

TEST(TurnInto, WrapsRunsAndSkipsWhatIsWrapped) {
    Block a = para("a"), b = para("b"), c = para("c"), gap = para("gap"), d = para("d");
    Block q = container(BlockKind::Quote{}, {para("inside")});
    Block t = table(1, 1);
    Editing e(doc_of({a, b, c, gap, d, q, t}));
    // The neighbours a, b and c share one quote. The block gap is not in the list and breaks the
    // run, so d gets a quote of its own. The existing quote and the table are left alone, which
    // gives five top-level blocks.
    e.core.turn_blocks_into({a.id, b.id, c.id, d.id, q.id, t.id}, BlockKind::Quote{});
    ASSERT_EQ(e.top().size(), 5u);
    EXPECT_EQ(child_ids(e.top()[0]), (std::vector<BlockId>{a.id, b.id, c.id}));
    EXPECT_EQ(e.top()[1].id, gap.id);
    EXPECT_EQ(child_ids(e.top()[2]), (std::vector<BlockId>{d.id}));
    EXPECT_EQ(e.top()[3].id, q.id);
    EXPECT_EQ(e.top()[4].id, t.id);

    Block inner = para("inner");
    Block callout = container(callout_kind("!"), {inner});
    Editing f(doc_of({callout}));
    // The block already sits in a callout, so it is not wrapped in a second one, even though the
    // emoji differs.
    f.core.turn_blocks_into({inner.id}, callout_kind("?"));
    EXPECT_EQ(f.top()[0].children[0].id, inner.id);
}

TEST(TurnInto, ToggleLiftAndUnwrap) {
    Block h1 = heading(2), h2 = heading(2), h3 = heading(3);
    Editing e(doc_of({h1, h2, h3}));
    // Both blocks are level 2 headings already, so toggling turns them back into paragraphs. The
    // second field of the target differs from theirs and does not count in that comparison.
    e.core.toggle_turn_into({h1.id, h2.id}, BlockKind::Heading{2, true});
    EXPECT_EQ(e.block(h1.id)->tag(), BlockTag::Paragraph);
    // By now h2 is a paragraph, and h3 has level 3, so the blocks do not match the target and both
    // take it.
    e.core.toggle_turn_into({h2.id, h3.id}, BlockKind::Heading{2, false});
    EXPECT_EQ(e.block(h3.id)->kind, BlockKind(BlockKind::Heading{2, false}));

    Block x = para("x"), y = para("y"), z = para("z");
    Block q = container(BlockKind::Quote{}, {x, y, z});
    Editing f(doc_of({q}));
    // Lifting out the middle block splits the quote. The part before it keeps the id, and z goes
    // on in a second container after y.
    expect_one_step(f, [&] { f.core.unwrap_blocks({y.id}); });
    ASSERT_EQ(f.top().size(), 3u);
    EXPECT_EQ(f.top()[0].id, q.id);
    EXPECT_EQ(child_ids(f.top()[0]), (std::vector<BlockId>{x.id}));
    EXPECT_EQ(f.top()[1].id, y.id);
    EXPECT_EQ(child_ids(f.top()[2]), (std::vector<BlockId>{z.id}));

    Block only = para("only");
    Editing g(doc_of({container(BlockKind::Quote{}, {only})}));
    // The target matches the container around the block, so toggling lifts the block out, and the
    // emptied quote goes away.
    g.core.toggle_turn_into({only.id}, BlockKind::Quote{});
    EXPECT_EQ(top_ids(g), (std::vector<BlockId>{only.id}));

    Editing h(doc_of({container(BlockKind::Quote{}, {x, y, z})}));
    h.core.unwrap_blocks({x.id, y.id, z.id});
    EXPECT_EQ(top_ids(h), (std::vector<BlockId>{x.id, y.id, z.id}));
}

TEST(InsertBlocks, StructuralEditsShareUntouchedBlocksWithTheUndoSnapshot) {
    Block a = para("a"), b = para("b"), q = container(BlockKind::Quote{}, {para("q")});
    Block t = table(1, 1);
    Editing e(doc_of({a, b, q, t}));
    e.caret(b.id, 1);
    // The caret stands at the end of "b", so Enter adds a new block right after it.
    e.core.enter();
    // The newest entry holds the document from before Enter. The checks compare addresses instead
    // of values, since a full copy would have equal values too.
    const Document& snapshot = e.core.history.back()->document;
    // Only the split block was written to; tidying must not copy the others.
    EXPECT_EQ(&std::as_const(e.top())[0], &std::as_const(snapshot.blocks)[0]);
    // The new block after b pushes q and t one place on, hence index 3 against 2 here and 4
    // against 3 below.
    EXPECT_EQ(&std::as_const(e.top())[3], &std::as_const(snapshot.blocks)[2]);
    EXPECT_EQ(&std::as_const(e.top())[4], &std::as_const(snapshot.blocks)[3]);
}
