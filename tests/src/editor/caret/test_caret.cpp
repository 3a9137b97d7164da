/*
 * Exercises caret movement, line boundaries, mouse presses, hit testing, dragging and gutter hover
 * against a small page laid out by hand. The fixture loads a document into an editor core, and
 * draw() then fills the page walk and layout cache that view() hands to the functions under test.
 * Moves are computed first as a CaretMove and then applied to the core, with the remembered column
 * carried in goal from one move to the next. The cache describes the document as it was at the
 * last draw(), so a changed document has to be drawn again before the next move or hit test relies
 * on it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/editor/editor.hpp"
#include "src/editor/caret/caret.hpp"
#include "tests/src/text/fake_shaper.hpp"

namespace velto::caret {
namespace {

using model::Block;
using model::BlockKind;
using Kind = CaretMove::Kind;

constexpr float LEFT = 100;  // the text column's left edge; 10 px per character
constexpr float LH = 22;
// Eight bytes, so with "a" before it the emoji spans offsets 1 to 9, and the emoji block's text
// ends at 10. Offsets in these tests count bytes, not characters.
const std::string EMOJI = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // thumbs up with a skin tone: one grapheme

// Measuring comes before preparing: in.cache starts as an empty optional, and the last statement
// dereferences it, which is valid only once measure_block_text has filled it. The measured height
// becomes the height of the layout's bounds, while the width is the one passed in.
text::TextLayout lay_out(const std::string& text, fw::Point at, float width) {
    text::MeasureInput in;
    in.text = std::make_shared<const std::string>(text);
    in.runs.resize(1);
    // A single run has to cover the whole text, counted in bytes.
    in.runs[0].len = text.size();
    in.cache = std::make_shared<std::optional<text::MeasuredText>>();
    in.line_height = LH;
    auto sv = text::testing::fake_services();
    const fw::Size size = text::measure_block_text(in, width, fw::layout::AvailableSpace::definite(width), sv);
    return text::prepare_layout(**in.cache, fw::bounds(at.x, at.y, width, size.height), 0, text.empty(), false, 16)
        .layout;
}

Block text_block(BlockKind kind, std::string_view text) {
    Block b = Block::of_kind(std::move(kind));
    b.text = model::RichText::plain(text);
    return b;
}

// A wrapped paragraph, an emoji with a modifier, a table, an image, a nested
// list and a heading last, laid out as a frame would leave them.
struct Page : ::testing::Test {
    editor::EditorCore core{model::Document::create()};
    render::PageWalk walk;
    page::LayoutCache cache;
    // The ids are filled in by the constructor. Id 0 also addresses the title, which is why tests
    // write positions such as {0, 5} for the end of "Title".
    BlockId wrapped = 0, emoji = 0, cell1 = 0, cell2 = 0, table = 0, image = 0, list = 0, nested = 0, last = 0;
    float y = 0;

    Page() {
        model::Document doc;
        doc.title = model::RichText::plain("Title");
        doc.blocks.push_back(Block::paragraph("hello world again"));
        doc.blocks.push_back(Block::paragraph("a" + EMOJI + "b"));
        Block t = Block::of_kind(BlockKind::Table{});
        auto& grid = model::get<model::Table>(t.kind);
        // These match the two 150 px cell rectangles that draw() records side by side.
        grid.widths = {150, 150};
        grid.rows = {{model::TableCell::create(), model::TableCell::create()}};
        grid.rows[0][0].blocks[0].text = model::RichText::plain("c1");
        grid.rows[0][1].blocks[0].text = model::RichText::plain("c2");
        doc.blocks.push_back(t);
        doc.blocks.push_back(Block::of_kind(BlockKind::Image{}));
        Block item = text_block(BlockKind::Bulleted{}, "list");
        item.children.push_back(text_block(BlockKind::Bulleted{}, "nested"));
        doc.blocks.push_back(item);
        doc.blocks.push_back(text_block(BlockKind::Heading{1, false}, "End"));
        core.replace_document(std::move(doc));
        // The ids are read back from the core, since the local doc has been moved from by now.
        // draw() needs them, so it comes last.
        const auto& blocks = std::as_const(core.document.blocks);
        wrapped = blocks[0].id;
        emoji = blocks[1].id;
        table = blocks[2].id;
        cell1 = model::get<model::Table>(blocks[2].kind).rows[0][0].blocks[0].id;
        cell2 = model::get<model::Table>(blocks[2].kind).rows[0][1].blocks[0].id;
        image = blocks[3].id;
        list = blocks[4].id;
        nested = blocks[4].children[0].id;
        last = blocks[5].id;
        draw();
    }

    // Records a block's bounds and layout under its id. Bounds are copied out before the layout is
    // moved into the cache. An id without text in the current document leaves no entry, which lets
    // draw() run after the document has been replaced.
    void put_text(BlockId id, fw::Point at, float width) {
        const model::RichText* text = core.text_block(id);
        if (!text) return;  // not in this document
        auto layout = lay_out(text->text, at, width);
        (*cache.block_bounds)[id] = layout.bounds;
        (*cache.layout)[id] = std::move(layout);
    }
    // Rebuilds the walk from the current document and the cache from the fixed ids noted in the
    // constructor. A paragraph appended by a test therefore shows up in the walk but gets no
    // layout here.
    void draw() {
        cache.clear();
        walk = render::walk_page({&core.document.blocks, render::GapMetrics::current(), 0, 0, 0});
        y = 0;
        // Moves y to 10 px below the block just placed. The cache was cleared above, so a block
        // that put_text skipped is not found and takes up no height.
        auto stack = [&](BlockId id, float width, float indent = 0) {
            put_text(id, {LEFT + indent, y}, width);
            if (auto it = cache.block_bounds->find(id); it != cache.block_bounds->end()) y = it->second.bottom() + 10;
        };
        stack(0, 300);
        // At 10 px per character, 80 px holds 8 characters. "hello world" needs 11, so the text
        // wraps, and the second line starts at offset 6 and the third at 12.
        stack(wrapped, 80);  // "hello " / "world " / "again"
        stack(emoji, 300);
        // Two cells side by side.
        put_text(cell1, {LEFT, y}, 140);
        put_text(cell2, {LEFT + 150, y}, 140);
        // Cell rectangles carry the table's id, not that of the block inside the cell. Their order
        // matters too: HitTests takes the second entry as the right-hand cell.
        cache.cells->push_back({table, fw::bounds(LEFT, y, 150, 30)});
        cache.cells->push_back({table, fw::bounds(LEFT + 150, y, 150, 30)});
        (*cache.block_bounds)[table] = fw::bounds(LEFT, y, 300, 30);
        // The 30 px row plus the same 10 px gap that stack leaves. The image below likewise takes
        // 100 + 10.
        y += 40;
        (*cache.block_bounds)[image] = fw::bounds(LEFT, y, 200, 100);
        (*cache.images)[image] = fw::bounds(LEFT, y, 200, 100);
        y += 110;
        stack(list, 300);
        // Indented by 25 and narrower by 25, so the nested item keeps its parent's right edge.
        stack(nested, 275, 25);
        stack(last, 300);
    }
    // Built afresh on each call, so a move made after draw() works with the new walk.
    CaretView view() const { return {core, walk.caret, cache}; }

    // Replaces just the text selection. goal and block_selection survive, so tests that set either
    // one reset it themselves before starting a new case.
    void caret(BlockId block, std::size_t offset) { core.selection = editor::Selection::caret({block, offset}); }
    TextPos head() const { return core.selection.head; }
    // Runs a move as the editor's key handler would.
    void key(const CaretMove& move) { goal = apply_move(core, move, goal); }
    void right(bool word = false, bool extend = false) { key(move_horizontal(view(), true, word, extend)); }
    void left(bool word = false, bool extend = false) { key(move_horizontal(view(), false, word, extend)); }
    // Downward moves are the ones that can append a paragraph, hence the redraw here and none in
    // up().
    void down(bool extend = false, bool read_mode = false) {
        key(move_vertical(view(), goal, true, extend, read_mode));
        draw();  // what the next frame would hold
    }
    void up(bool extend = false) { key(move_vertical(view(), goal, false, extend, false)); }
    // Gives page coordinates, with the block's own position included: offset 5 on the first
    // wrapped line is x = 100 + 5 * 10 = 150. Throws if the block has no layout in the cache.
    fw::Point at(BlockId id, std::size_t offset) const { return cache.layout->at(id).position_for_index(offset); }

    std::optional<float> goal;
};

TEST_F(Page, LeftAndRightAcrossBlocksAndGraphemes) {
    // Maps a move of kind None to nullopt, so that "no move" can be told apart from a move that
    // ends where it began. The goal column is dropped, which keeps the steps independent of each
    // other.
    auto run = [&](TextPos from, bool to_right, bool word) {
        core.selection = editor::Selection::caret(from);
        const CaretMove move = move_horizontal(view(), to_right, word, false);
        apply_move(core, move, std::nullopt);
        return move.kind == Kind::None ? std::optional<TextPos>{} : std::optional<TextPos>{head()};
    };
    const std::size_t wrapped_len = 17, emoji_len = 2 + EMOJI.size();
    struct Step {
        const char* what;
        TextPos from;
        bool right;
        bool word;
        std::optional<TextPos> to;
    };
    // Word moves stop at the word's edge and not past the space: right from 0 gives 5, left from
    // 11 gives 6. An image counts as a single stop at offset 0.
    const Step steps[] = {
        {"right at a block's end", {wrapped, wrapped_len}, true, false, TextPos{emoji, 0}},
        {"left at a block's start", {emoji, 0}, false, false, TextPos{wrapped, wrapped_len}},
        {"right over the whole emoji", {emoji, 1}, true, false, TextPos{emoji, 1 + EMOJI.size()}},
        {"left over the whole emoji", {emoji, 1 + EMOJI.size()}, false, false, TextPos{emoji, 1}},
        {"right from the title's end", {0, 5}, true, false, TextPos{wrapped, 0}},
        {"nothing before the title", {0, 0}, false, false, std::nullopt},
        {"nothing after the last block", {last, 3}, true, false, std::nullopt},
        {"a word to the right", {wrapped, 0}, true, true, TextPos{wrapped, 5}},
        {"a word to the left", {wrapped, 11}, false, true, TextPos{wrapped, 6}},
        {"from a cell's end into the image", {cell2, 2}, true, false, TextPos{image, 0}},
        {"from the image to the list", {image, 0}, true, false, TextPos{list, 0}},
        {"from the image back to the cell's end", {image, 0}, false, false, TextPos{cell2, 2}},
        {"from the list's start to the image", {list, 0}, false, false, TextPos{image, 0}},
        {"from the emoji block's end into the first cell", {emoji, emoji_len}, true, false, TextPos{cell1, 0}},
    };
    for (const Step& s : steps) EXPECT_EQ(run(s.from, s.right, s.word), s.to) << s.what;

    // A selection collapses onto its start or end in document order first.
    for (bool backwards : {false, true}) {
        const TextPos a{wrapped, 2}, b{emoji, 3};
        // The first value is the anchor and the second the head. Backwards puts the head earlier
        // in the document, so taking the anchor for left or the head for right would fail one of
        // the two rounds.
        core.selection = backwards ? editor::Selection{b, a} : editor::Selection{a, b};
        left();
        EXPECT_EQ(core.selection, editor::Selection::caret(a));
        core.selection = backwards ? editor::Selection{b, a} : editor::Selection{a, b};
        right();
        EXPECT_EQ(core.selection, editor::Selection::caret(b));
    }
    // Shift extends from the anchor.
    caret(wrapped, 16);
    // The first step reaches the text's end at 17, and the second crosses into the next block.
    right(false, true);
    right(false, true);
    EXPECT_EQ(core.selection, (editor::Selection{{wrapped, 16}, {emoji, 0}}));
}

TEST_F(Page, UpAndDownKeepTheColumnOfTheFirstMove) {
    caret(wrapped, 5);  // after "hello", x = 150
    ASSERT_EQ(at(wrapped, 5).x, 150);
    // Column 5 on the second line is offset 6 + 5 = 11, and on the third 12 + 5 = 17.
    down();
    EXPECT_EQ(head(), (TextPos{wrapped, 11}));
    down();
    EXPECT_EQ(head(), (TextPos{wrapped, 17}));
    down();  // a short line: the caret ends at its end
    EXPECT_EQ(head(), (TextPos{emoji, 2 + EMOJI.size()}));
    // The goal stays at 150 although the caret now sits left of it. That is what lets the three
    // upward moves retrace offsets 17, 11 and 5.
    EXPECT_EQ(goal, 150);
    up();
    up();
    up();
    EXPECT_EQ(head(), (TextPos{wrapped, 5})) << "back in the column the moves started from";
    up();
    EXPECT_EQ(head(), (TextPos{0, 5})) << "into the title's last line";
    up();
    EXPECT_EQ(head(), (TextPos{0, 0})) << "up in the title goes to its start";

    // Into and out of a block without text.
    caret(cell2, 1);
    // caret() keeps the old column, and the next move would aim at it instead of at the caret's
    // own x, 100 + 150 + 10 = 260.
    goal.reset();
    down();
    EXPECT_EQ(head(), (TextPos{image, 0}));
    down();
    EXPECT_EQ(head().block, list);
    // A horizontal move forgets the column.
    right();
    EXPECT_EQ(goal, std::nullopt);
}

TEST_F(Page, HomeAndEndOfAVisualLine) {
    const auto& lines = cache.layout->at(wrapped).visual_lines;
    // Stops the test here if the wrapping differs, because lines[1] is indexed below.
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(lines[1].start, 6u);
    caret(wrapped, 8);
    // line_boundary only computes the move, so the selection stays at offset 8 for the Home check
    // further down. The second line covers offsets 6 to 12, and 12 is also where the third line
    // starts; a caret there would show one line too low, so End has to give 11.
    const CaretMove end = line_boundary(view(), true, false);
    EXPECT_EQ(end.head.block, wrapped);
    EXPECT_LT(end.head.offset, lines[1].end) << "End stays before the soft wrap";
    EXPECT_GE(end.head.offset, 11u);
    EXPECT_EQ(at(wrapped, end.head.offset).y, cache.layout->at(wrapped).bounds.top() + lines[1].top)
        << "and the caret shows on the same line";
    EXPECT_EQ(line_boundary(view(), false, false).head, (TextPos{wrapped, 6}));
    // The last line has no soft wrap after it, so End may reach the full length, 17.
    caret(wrapped, 13);
    EXPECT_EQ(line_boundary(view(), true, false).head, (TextPos{wrapped, 17}));
    // A block never drawn: its text's ends.
    cache.layout->erase(list);
    caret(list, 2);
    EXPECT_EQ(line_boundary(view(), true, false).head, (TextPos{list, 4}));
    EXPECT_EQ(line_boundary(view(), false, true).head, (TextPos{list, 0}));
    EXPECT_TRUE(line_boundary(view(), false, true).extend);
}

TEST_F(Page, ShiftDownExtendsToTheEndThenSelectsBlocks) {
    caret(list, 2);
    // The item's text has one line, so the first press runs to its end at offset 4. With the head
    // already there, the second press has no text left to take and switches to block selection.
    down(true);
    EXPECT_EQ(core.selection, (editor::Selection{{list, 2}, {list, 4}}));
    EXPECT_FALSE(core.block_selection);
    down(true);
    ASSERT_TRUE(core.block_selection) << "the selection turned into whole blocks";
    // From the title Shift+Down moves into the body instead.
    core.block_selection.reset();
    caret(0, 5);
    down(true);
    EXPECT_EQ(core.selection.anchor, (TextPos{0, 5}));
    EXPECT_EQ(core.selection.head.block, wrapped);
}

TEST_F(Page, DownAtTheEndAppendsOneParagraphOnlyWhenEditing) {
    const std::size_t blocks = core.document.blocks.size();
    caret(last, 1);
    // The arguments are extend, then read mode. The later call with both set checks that extending
    // does not append a paragraph either.
    down(false, true);
    EXPECT_EQ(core.document.blocks.size(), blocks) << "read mode leaves the document alone";
    EXPECT_EQ(head(), (TextPos{last, 3})) << "and the caret goes to the end of the text";
    EXPECT_TRUE(core.history.empty());
    EXPECT_FALSE(core.notice);
    down(true, true);
    EXPECT_EQ(core.document.blocks.size(), blocks);

    core.block_selection.reset();
    caret(last, 1);
    // A column is set beforehand so that the nullopt check below proves the append cleared it.
    goal = 120;
    down();
    ASSERT_EQ(core.document.blocks.size(), blocks + 1);
    const Block& added = std::as_const(core.document.blocks).back();
    EXPECT_EQ(added.tag(), model::BlockTag::Paragraph);
    EXPECT_EQ(core.selection, editor::Selection::caret({added.id, 0}));
    EXPECT_EQ(goal, std::nullopt);
    EXPECT_EQ(core.history.size(), 1u) << "one undo step";
    down();
    EXPECT_EQ(core.document.blocks.size(), blocks + 1) << "the empty paragraph is reused";

    // The title of an empty document: its end.
    core.replace_document(model::Document{model::RichText::plain("Only a title"), {}, {}, {}});
    // The old block ids no longer have text in this document, so of the text blocks only the title
    // is laid out again.
    draw();
    caret(0, 2);
    down();
    EXPECT_EQ(head(), (TextPos{0, 12}));
    EXPECT_TRUE(core.document.blocks.empty());
}

TEST_F(Page, ClicksPlaceTheSelection) {
    // The arguments after the position are the click count and whether Shift is held. Offset 8
    // lies inside "world", which spans 6 to 11 without its trailing space.
    place_press(core, {wrapped, 8}, 2, false);
    EXPECT_EQ(core.selection, (editor::Selection{{wrapped, 6}, {wrapped, 11}})) << "a double click takes the word";
    place_press(core, {wrapped, 8}, 3, false);
    EXPECT_EQ(core.selection, (editor::Selection{{wrapped, 0}, {wrapped, 17}})) << "a triple click the whole text";
    place_press(core, {wrapped, 8}, 1, false);
    EXPECT_EQ(core.selection, editor::Selection::caret({wrapped, 8}));
    // Relies on the single click just before it, which left the anchor at offset 8.
    place_press(core, {emoji, 1}, 1, true);
    EXPECT_EQ(core.selection, (editor::Selection{{wrapped, 8}, {emoji, 1}})) << "Shift-click keeps the anchor";
    place_press(core, {image, 0}, 2, false);
    EXPECT_EQ(core.selection, editor::Selection::caret({image, 0})) << "no word in an image";
    // Both are set first so that the plain press can be seen to clear them.
    core.cell_selection = editor::CellSelection{table};
    core.pending_marks = model::TextStyle{};
    place_press(core, {cell1, 1}, 1, false);
    EXPECT_FALSE(core.cell_selection);
    EXPECT_FALSE(core.pending_marks);
}

TEST_F(Page, HitTests) {
    const fw::Bounds image_rect = cache.block_bounds->at(image);
    struct Case {
        const char* what;
        fw::Point point;
        TextPos expected;
    };
    // The start of the second wrapped line. A point 25 px to its right is 2.5 characters in and
    // resolves to 6 + 2 = 8, so halfway goes to the lower offset. In the second cell the text
    // starts at LEFT + 150, so LEFT + 168 is 1.8 characters in and resolves to 2.
    const fw::Point line1 = at(wrapped, 6);
    const Case cases[] = {
        {"a click on an image", image_rect.center(), {image, 0}},
        {"an image's corner counts", {image_rect.right(), image_rect.bottom()}, {image, 0}},
        {"inside a cell: only the table's cells", {LEFT + 168, cache.cells->at(1).bounds.top() + 5}, {cell2, 2}},
        {"a wrapped line", {line1.x + 25, line1.y + 5}, {wrapped, 8}},
        {"left of the column", {0, line1.y + 5}, {wrapped, 6}},
        {"beyond the end of the page", {LEFT + 10, 10'000}, {last, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(hit_test(view(), c.point), c.expected) << c.what;
    // The walk still lists the blocks, but without bounds there is nothing to hit, so callers have
    // to handle nullopt.
    cache.clear();
    EXPECT_EQ(hit_test(view(), {LEFT, 10}), std::nullopt) << "nothing drawn yet";
}

TEST_F(Page, DragLeavingThePageKeepsSelecting) {
    place_press(core, *hit_test(view(), at(wrapped, 2)), 1, false);
    // The return value tells whether the head moved. A point far below the page resolves to the
    // last block, with x still choosing the offset, so moving further down at the same x changes
    // nothing.
    EXPECT_TRUE(drag_select_to(core, view(), {LEFT + 15, y + 500}));
    EXPECT_EQ(core.selection, (editor::Selection{{wrapped, 2}, {last, 1}}));
    EXPECT_FALSE(drag_select_to(core, view(), {LEFT + 15, y + 900})) << "no move when the head stays";
    // Left of the text column, the head goes to the start of the line at that height, and the
    // anchor from the press stays put.
    EXPECT_TRUE(drag_select_to(core, view(), {-50, at(emoji, 0).y + 3}));
    EXPECT_EQ(core.selection.head, (TextPos{emoji, 0}));
}

TEST_F(Page, GutterHoverPrefersTheInnerBlock) {
    // Taken by value, because the next statement overwrites this cache entry.
    const fw::Bounds outer = cache.block_bounds->at(list);
    (*cache.block_bounds)[list] = fw::bounds(outer.left(), outer.top(), 300, 60);  // the item with its child
    const fw::Bounds inner = cache.block_bounds->at(nested);
    // The last id has no entry in the bounds map, so the lookup must pass over it.
    const BlockId gutter[] = {list, nested, 424242};
    const float in_both = inner.top() + 5;
    struct Case {
        float x, y;
        std::optional<BlockId> hovered;
    };
    // The hover zone reaches 60 px left of a block, edge included. The nested item starts 25 px
    // further right, so at outer.left() - 60 it is 85 px away and only the list matches. At
    // inner.left() - 30 both zones cover the point, and the nested item wins. The last case lies
    // above the nested item, which leaves the list.
    const Case cases[] = {
        {outer.left() - 60, in_both, list},  // the widened edge counts
        {outer.left() - 60.5f, in_both, std::nullopt},
        {inner.left() - 30, in_both, nested},
        {outer.left() - 10, outer.top() + 2, list},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gutter_hover(gutter, *cache.block_bounds, {c.x, c.y}), c.hovered) << c.x << "," << c.y;
}

}  // namespace
}  // namespace velto::caret
