// Caret keys and the pointer against a drawn editor: the positions come from
// the text layout of the last frame (fake shaper, 10 px per character).

#include <gtest/gtest.h>

#include "tests/src/editor/editor_fixture.hpp"

namespace velto::editor {
namespace {

using testing::doc_of;
using testing::EditorFixture;
using testing::of_kind;
using testing::para;

// Sends simulated keys, clicks, drags and wheel notches to an editor that has been laid out, then
// checks the selection, hover and scroll state they leave behind. The Drawn fixture supplies one
// shared document, so the block indices and offsets in the expectations are tied to the order and
// length of its blocks. Pointer tests turn a text position into a window point through the current
// layout, send the event there, and run the app until idle before they compare the selection.
// Offsets count bytes, not characters, and the anchor is the end of a selection that stays while
// the head moves.
constexpr std::string_view LONG_TEXT =
    "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma tau";

// A wrapped paragraph, an emoji with a skin tone, columns of different
// lengths, a nested list and a heading last.
Document fixture_doc() {
    // The tests address these blocks by index from 0. Blocks 2 and 4 hold 20 characters with the
    // 3-character block 3 between them, block 5 is the outer bullet with its child, and block 6 is
    // the heading. A block inserted before the end shifts the indices; one added after the heading
    // breaks the tests that need the heading last.
    return doc_of({
        para(LONG_TEXT),
        para("a\U0001F44D\U0001F3FDb"),
        para("abcdefghijklmnopqrst"),
        para("abc"),
        para("abcdefghijklmnopqrst"),
        of_kind(BlockKind::Bulleted{}, "outer", {of_kind(BlockKind::Bulleted{}, "inner")}),
        of_kind(BlockKind::Heading{2, false}, "End"),
    });
}

// Fixture over fixture_doc, with short ways to reach the layout of a block, a point in its text
// and the two ends of the selection.
struct Drawn : EditorFixture {
    Drawn() : EditorFixture(fixture_doc()) {}
    // The reference points into the map of the last frame, so use it before the next key or
    // pointer event, or look the block up again. Only blocks that this frame laid out can be
    // found.
    const text::TextLayout& layout(BlockId id) {
        auto it = ed().layout->find(id);
        EXPECT_NE(it, ed().layout->end()) << "block " << id << " was drawn";
        return it->second;
    }
    // A point inside the line at a text position.
    fw::Point at(BlockId id, std::size_t offset) {
        // One pixel right of the character's left edge is well under half of its 10 px width, so a
        // click there means this offset and not the next one. Four pixels down leaves the line's
        // top edge.
        fw::Point p = layout(id).position_for_index(offset);
        return {p.x + 1, p.y + 4};
    }
    TextPos head() { return core().selection.head; }
    TextPos anchor() { return core().selection.anchor; }
};

TEST(EditorCaretKeys, LeftAndRightStepGraphemesAndCrossBlocks) {
    Drawn f;
    const BlockId emoji = f.id(1);
    // Each of the two code points takes four UTF-8 bytes, so cluster is 8 and 1 + cluster is 9,
    // the place between the emoji and the b. A step by code point would stop at 5, inside the
    // cluster.
    const std::size_t cluster = std::string_view("\U0001F44D\U0001F3FD").size();
    f.caret(emoji, 1);
    f.keys("right");
    EXPECT_EQ(f.head(), (TextPos{emoji, 1 + cluster})) << "the modifier goes with its emoji";
    f.keys("left");
    EXPECT_EQ(f.head(), (TextPos{emoji, 1}));
    // The first left goes from 1 to 0 and the second leaves the block, so crossing the border
    // takes a key press of its own. The right that follows goes back to offset 0 and skips no
    // character.
    f.keys("left left");
    EXPECT_EQ(f.head(), (TextPos{f.id(0), LONG_TEXT.size()})) << "left at 0 goes to the previous block's end";
    f.keys("right");
    EXPECT_EQ(f.head(), (TextPos{emoji, 0}));
    f.keys("shift-right shift-right");
    EXPECT_EQ(f.anchor(), (TextPos{emoji, 0}));
    EXPECT_EQ(f.head(), (TextPos{emoji, 1 + cluster}));
    // The head is already at the end of the selection, so this key only drops the selection.
    // Moving on as well would pass the b and end at 10.
    f.keys("right");
    EXPECT_TRUE(f.core().selection.is_collapsed());
    EXPECT_EQ(f.head(), (TextPos{emoji, 1 + cluster})) << "a selection collapses onto its end";
}

TEST(EditorCaretKeys, UpAndDownKeepTheColumnOfTheFirstMove) {
    Drawn f;
    f.caret(f.id(2), 15);
    // Column 15 does not exist in the three characters of block 3, so the caret stops at 3. The
    // aim stays at 15, and the next vertical moves use it again in blocks 4 and 2.
    f.keys("down");
    EXPECT_EQ(f.head(), (TextPos{f.id(3), 3})) << "a short line takes its end";
    f.keys("down");
    EXPECT_EQ(f.head(), (TextPos{f.id(4), 15})) << "the column of the first move comes back";
    f.keys("up up");
    EXPECT_EQ(f.head(), (TextPos{f.id(2), 15}));
    // Left moves the caret from 15 to 14 and drops the remembered column, so the next down starts
    // afresh from 14. Block 3 cuts it to 3 again, and block 4 gives 14 instead of 15.
    f.keys("left down");
    EXPECT_EQ(f.head(), (TextPos{f.id(3), 3}));
    f.keys("down");
    EXPECT_EQ(f.head(), (TextPos{f.id(4), 14})) << "a horizontal move forgets the column";
}

TEST(EditorCaretKeys, EndOnAWrappedLineStopsBeforeTheWrap) {
    Drawn f;
    const BlockId wrapped = f.id(0);
    // A copy: each frame empties the layout map and fills it afresh.
    const auto lines = f.layout(wrapped).visual_lines;
    ASSERT_GE(lines.size(), 2u) << "the paragraph wraps";
    // Both entries must belong to the same line of text, so that the border between them comes
    // from wrapping and not from a line break.
    ASSERT_EQ(lines[0].line, lines[1].line);
    f.caret(wrapped, 2);
    f.keys("end");
    EXPECT_GT(f.head().offset, 2u);
    // lines[1].start is the first offset of the second visual line. A caret there would count as
    // being on that line, and the home below would no longer lead to 0.
    EXPECT_LT(f.head().offset, lines[1].start);
    EXPECT_EQ(f.layout(wrapped).visual_line_of(f.head().offset), 0u) << "the caret stays on the first line";
    f.keys("home");
    EXPECT_EQ(f.head().offset, 0u);
    // The expected end is the end of the whole text, so the second visual line has to be the last
    // one. A longer LONG_TEXT or a narrower page that wraps into three lines breaks this check.
    f.caret(wrapped, lines[1].start + 1);
    f.keys("shift-end");
    EXPECT_EQ(f.head().offset, LONG_TEXT.size()) << "the last line ends at the text's end";
    EXPECT_EQ(f.anchor().offset, lines[1].start + 1);
}

TEST(EditorCaretKeys, ShiftDownExtendsToTheEndThenSelectsBlocks) {
    Drawn f;
    f.caret(f.id(3), 1);
    // From offset 1 the first press takes the rest of the block, up to 3, and does not enter the
    // next block. Only a press with the head already at the end trades the text selection for a
    // block selection.
    f.keys("shift-down");
    EXPECT_EQ(f.anchor(), (TextPos{f.id(3), 1}));
    EXPECT_EQ(f.head(), (TextPos{f.id(3), 3}));
    EXPECT_FALSE(f.core().block_selection);
    f.keys("shift-down");
    ASSERT_TRUE(f.core().block_selection) << "at the text's end the selection turns into blocks";
}

TEST(EditorCaretKeys, DownAtTheEndAppendsOneParagraphOnlyInEditMode) {
    {
        Drawn f;
        const std::size_t count = f.doc().blocks.size();
        // The heading is the last block and its text is short, so down finds no line below and
        // adds a paragraph. Its index is the old count, because indices start at 0.
        f.caret(f.id(count - 1), 1);
        f.keys("down");
        ASSERT_EQ(f.doc().blocks.size(), count + 1);
        EXPECT_TRUE(std::holds_alternative<BlockKind::Paragraph>(f.doc().blocks.back().kind));
        EXPECT_EQ(f.head(), (TextPos{f.id(count), 0}));
        // The caret is now in the added empty paragraph. If this press added another, the document
        // would grow each time the key is hit at its end.
        f.keys("down");
        EXPECT_EQ(f.doc().blocks.size(), count + 1) << "an empty paragraph at the end is reused";
    }
    {
        Drawn f;
        const std::size_t count = f.doc().blocks.size();
        f.update([](Editor& e, EditorContext& cx) { e.set_read_mode(true, cx); });
        const BlockId last = f.id(count - 1);
        for (std::string_view key : {"down", "shift-down"}) {
            // The caret goes back to 1 for each key. Both keys end at 3, so without the reset the
            // second one could pass without moving anything.
            f.caret(last, 1);
            f.keys(key);
            EXPECT_EQ(f.doc().blocks.size(), count) << key;
            EXPECT_EQ(f.head(), (TextPos{last, 3})) << key;
            EXPECT_FALSE(f.ed().image.toast) << key << ": no read-mode notice";
        }
    }
}

TEST(EditorPointer, DoubleAndTripleClickSelectWordAndBlock) {
    Drawn f;
    const BlockId b = f.id(0);
    // The last argument is the click count. Offset 7 lies inside the second word, which covers 6
    // to 10, so both ends of the expected selection differ from the clicked offset.
    f.t.simulate_mouse_down(f.at(b, 7), fw::MouseButton::Left, {}, 2);
    f.t.simulate_mouse_up(f.at(b, 7), fw::MouseButton::Left, {}, 2);
    f.t.run_until_idle();
    EXPECT_EQ(f.anchor(), (TextPos{b, 6}));
    EXPECT_EQ(f.head(), (TextPos{b, 10})) << "\"beta\"";
    EXPECT_FALSE(f.ed().pressing);
    // This move reports the left button as held, but it comes after the release, when pressing is
    // already false.
    f.t.simulate_mouse_move(f.at(b, 30), fw::MouseButton::Left);
    f.t.run_until_idle();
    EXPECT_EQ(f.head(), (TextPos{b, 10})) << "a drag after a double click extends nothing";

    f.t.simulate_mouse_down(f.at(b, 7), fw::MouseButton::Left, {}, 3);
    f.t.simulate_mouse_up(f.at(b, 7), fw::MouseButton::Left, {}, 3);
    f.t.run_until_idle();
    EXPECT_EQ(f.anchor(), (TextPos{b, 0}));
    EXPECT_EQ(f.head(), (TextPos{b, LONG_TEXT.size()}));
}

TEST(EditorPointer, ClickPlacesTheCaretAndShiftClickExtends) {
    Drawn f;
    // Set by hand because no vertical move comes first: otherwise the column would be empty anyway
    // and the check below would show nothing.
    f.ed().goal_x = 123;
    f.t.simulate_mouse_down(f.at(f.id(2), 4));
    f.t.simulate_mouse_up(f.at(f.id(2), 4));
    f.t.run_until_idle();
    EXPECT_EQ(f.head(), (TextPos{f.id(2), 4}));
    EXPECT_TRUE(f.core().selection.is_collapsed());
    EXPECT_FALSE(f.ed().goal_x) << "a click forgets the column";

    fw::Modifiers shift;
    shift.shift = true;
    f.t.simulate_mouse_down(f.at(f.id(4), 9), fw::MouseButton::Left, shift);
    f.t.simulate_mouse_up(f.at(f.id(4), 9), fw::MouseButton::Left, shift);
    f.t.run_until_idle();
    EXPECT_EQ(f.anchor(), (TextPos{f.id(2), 4})) << "the anchor stays";
    EXPECT_EQ(f.head(), (TextPos{f.id(4), 9}));
}

TEST(EditorPointer, ADragThatLeavesThePageKeepsSelecting) {
    Drawn f;
    const BlockId first = f.id(2);
    f.t.simulate_mouse_down(f.at(first, 2));
    f.t.run_until_idle();
    // The press must have registered before the moves are sent, since a move extends the selection
    // only while a press is on.
    ASSERT_TRUE(f.ed().pressing);
    f.t.simulate_mouse_move(f.at(f.id(4), 5), fw::MouseButton::Left);
    f.t.run_until_idle();
    EXPECT_EQ(f.head(), (TextPos{f.id(4), 5}));
    // Right of the page, level with the heading.
    const fw::Point beside{880, f.at(f.doc().blocks.back().id, 0).y};
    // The point lies beside the text, so only its height can tell which block is meant. The check
    // therefore names the block and leaves the offset open.
    f.t.simulate_mouse_move(beside, fw::MouseButton::Left);
    f.t.run_until_idle();
    EXPECT_EQ(f.anchor(), (TextPos{first, 2}));
    EXPECT_EQ(f.head().block, f.doc().blocks.back().id) << "the selection follows the pointer outside the page";
    f.t.simulate_mouse_up(beside);
    f.t.run_until_idle();
    EXPECT_FALSE(f.ed().pressing);
    EXPECT_EQ(f.anchor(), (TextPos{first, 2}));
}

TEST(EditorPointer, AMissedReleaseEndsThePressAtTheNextMove) {
    Drawn f;
    const BlockId b = f.id(2);
    // No mouse-up follows this press anywhere in the test, so only a move can end it.
    f.t.simulate_mouse_down(f.at(b, 2));
    f.t.simulate_mouse_move(f.at(b, 6), fw::MouseButton::Left);
    f.t.run_until_idle();
    EXPECT_EQ(f.head(), (TextPos{b, 6}));
    // The button was let go outside the window: the next move comes without it.
    f.t.simulate_mouse_move(f.at(b, 9));
    f.t.run_until_idle();
    EXPECT_FALSE(f.ed().pressing);
    // The move that ends the press is at offset 9, yet it must not extend the selection on its way
    // out, so the head stays at 6.
    EXPECT_EQ(f.head(), (TextPos{b, 6}));
    // A held button alone does not start a selection: no mouse-down reached the editor since the
    // last press ended.
    f.t.simulate_mouse_move(f.at(b, 12), fw::MouseButton::Left);
    f.t.run_until_idle();
    EXPECT_EQ(f.head(), (TextPos{b, 6})) << "no drag without a press";
}

TEST(EditorPointer, GutterHoverPicksTheInnermostBlockWithinReach) {
    Drawn f;
    const BlockId outer = f.id(5);
    const BlockId inner = f.doc().blocks[5].children[0].id;
    // The page render lists the gutter blocks and their rectangles; each
    // frame lists them afresh, so the move comes before the next frame.
    auto move = [&](fw::Point p) {
        // Filling the lists and handling the move happen inside one update, so the handler sees
        // these two rectangles and not those of the page. The inner block shares y 330 to 360 with
        // the outer one; from 300 to 330 there is only the outer one.
        f.update([&](Editor& e, EditorContext& cx) {
            e.gutter_blocks = {outer, inner};
            (*e.block_bounds)[outer] = fw::Bounds{{100, 300}, {600, 60}};
            (*e.block_bounds)[inner] = fw::Bounds{{130, 330}, {570, 30}};
            e.on_mouse_move(fw::MouseMoveEvent{p, std::nullopt, {}}, *f.t.window(), cx);
        });
    };
    // x 80 is 50 px left of the inner edge at 130 and 20 px left of the outer edge at 100, and y
    // 340 is level with both. Both are within reach, and the inner one wins.
    move({80, 340});
    EXPECT_EQ(f.ed().hovered_block, inner) << "60 px left of the inner block, inside the outer one";
    // y 310 is above the inner block, which starts at 330, so only the outer one is level with the
    // pointer, 55 px to its right.
    move({45, 310});
    EXPECT_EQ(f.ed().hovered_block, outer);
    // The outer edge is now 90 px away, which is too far, while 55 px was near enough.
    move({10, 310});
    EXPECT_EQ(f.ed().hovered_block, outer) << "out of reach keeps the last hover";
}

// A page laid out as a guide: a title paragraph, a picture and a long run of
// paragraphs. The wheel turns three notches; the window's platform delivers
// the notches and the next pointer move in one go (as X does) or with a frame
// after each notch. The rows move by the distance scrolled, and the first move
// after the scroll puts the handle beside the block under the pointer on
// screen, never beside the block it was over before.
TEST(EditorPointer, TheFirstMoveAfterAWheelScrollHandlesTheBlockUnderThePointer) {
    struct Case {
        std::string_view what;
        bool frame_after_each_notch;
        // A mouse wheel under X reports a line per notch; a touchpad, pixels.
        fw::ScrollDelta::Unit unit;
    };
    using Unit = fw::ScrollDelta::Unit;
    const Case cases[] = {{"notches and move in one burst", false, Unit::Pixels},
                          {"a frame after each notch", true, Unit::Pixels},
                          {"wheel lines in one burst", false, Unit::Lines},
                          {"wheel lines, a frame after each", true, Unit::Lines}};
    constexpr float NOTCH = 20.8f;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The 40 paragraphs make the page long enough to scroll the full distance. On a short page
        // the rows would stop early and the position check would fail.
        std::vector<Block> blocks{para(LONG_TEXT), Block::of_kind(BlockKind::Image{})};
        for (int i = 0; i < 40; ++i) blocks.push_back(para("line " + std::to_string(i)));
        EditorFixture f(doc_of(std::move(blocks)));
        const BlockId first = f.id(0);
        const auto was = f.ed().block_bounds->at(first);
        // The pointer starts 4 px above the bottom edge of the first block. Three pixel notches
        // move the rows up by 3 * 20.8 = 62.4 px, which puts that edge 58.4 px above the pointer.
        const fw::Point over_first{was.left() + 200, was.top() + was.size.height - 4};
        f.t.simulate_mouse_move(over_first);
        // The first block must have the hover and the handle before the scroll, or their absence
        // from it later would prove nothing.
        ASSERT_EQ(f.ed().hovered_block, first);
        ASSERT_TRUE(f.t.bounds_of(fw::ElementId("handle", static_cast<std::int64_t>(first))));

        for (int notch = 0; notch < 3; ++notch) {
            // A negative delta moves the rows up. How many pixels one line makes is left open, so
            // the line cases only ask for more than 10 px per notch.
            const float dy = k.unit == Unit::Pixels ? -NOTCH : -1.f;
            f.t.test_window()->simulate_input(fw::ScrollWheelEvent{over_first, {k.unit, {0, dy}}, {}});
            if (k.frame_after_each_notch) f.t.run_until_idle();
        }
        // The height is the same as before, so a change of block comes from the scroll and not
        // from the pointer. In the burst cases the test runs no frame between the notches and this
        // move, so rectangles from before the scroll would give the wrong block.
        f.t.simulate_mouse_move({over_first.x + 2, over_first.y});
        const auto now = f.ed().block_bounds->at(first);
        if (k.unit == Unit::Pixels)
            EXPECT_NEAR(now.top(), was.top() - 3 * NOTCH, 0.01f) << "the rows moved by the distance scrolled";
        else EXPECT_LT(now.top(), was.top() - 3 * 10.f) << "three lines moved the rows up";

        std::optional<BlockId> under;
        // Rectangles of nested blocks overlap, so the lowest one that contains the point is taken
        // as the innermost.
        for (const auto& [id, rect] : *f.ed().block_bounds)
            if (rect.contains({over_first.x + 2, over_first.y}) &&
                (!under || rect.size.height < f.ed().block_bounds->at(*under).size.height))
                under = id;
        ASSERT_TRUE(under);
        EXPECT_NE(*under, first) << "the scroll took the first block from under the pointer";
        EXPECT_EQ(f.ed().hovered_block, under);
        EXPECT_FALSE(f.t.bounds_of(fw::ElementId("handle", static_cast<std::int64_t>(first))));
        const auto handle = f.t.bounds_of(fw::ElementId("handle", static_cast<std::int64_t>(*under)));
        ASSERT_TRUE(handle) << "the handle stands beside the block under the pointer";
        const auto block = f.ed().block_bounds->at(*under);
        EXPECT_GE(handle->top(), block.top() - 1);
        EXPECT_LE(handle->bottom(), block.bottom() + 1);
        EXPECT_LT(handle->right(), block.left());
    }
}

TEST(EditorPointer, AClickOnAnImageGivesTheImageAtZero) {
    EditorFixture f(doc_of({para("before"), Block::of_kind(BlockKind::Image{}), para("after")}));
    const BlockId image = f.id(1);
    const auto it = f.ed().block_bounds->find(image);
    ASSERT_NE(it, f.ed().block_bounds->end()) << "the page records the image's rectangle";
    const fw::Point inside{it->second.left() + 5, it->second.top() + 5};
    f.t.simulate_mouse_down(inside);
    f.t.simulate_mouse_up(inside);
    f.t.run_until_idle();
    // The click lands 5 px inside the picture and must give a collapsed selection in the image
    // block itself, not in the text of a neighbour.
    EXPECT_EQ(f.core().selection, Selection::caret({image, 0}));
}

TEST(EditorPointer, APressWhileALinkCardShowsOnlyHidesTheCard) {
    Drawn f;
    f.caret(f.id(2), 1);
    // Set directly, with no link in the document. The caret in block 2 shows whether the first
    // press moved it.
    f.ed().link_hover.card_shown = true;
    f.t.simulate_mouse_down(f.at(f.id(4), 5));
    f.t.simulate_mouse_up(f.at(f.id(4), 5));
    f.t.run_until_idle();
    EXPECT_FALSE(f.ed().link_hover.card_shown);
    EXPECT_EQ(f.core().selection, Selection::caret({f.id(2), 1}));
    f.t.simulate_mouse_down(f.at(f.id(4), 5));
    f.t.simulate_mouse_up(f.at(f.id(4), 5));
    f.t.run_until_idle();
    EXPECT_EQ(f.core().selection, Selection::caret({f.id(4), 5})) << "the next press places the caret";
}

TEST(EditorPointer, ADragInProgressTakesTheMoveBeforeTheSelection) {
    EditorFixture f(fixture_doc());
    const auto point = [&](std::size_t block, std::size_t offset) {
        fw::Point p = f.ed().layout->at(f.id(block)).position_for_index(offset);
        return fw::Point{p.x + 1, p.y + 4};
    };
    // This press is never released, so once the block drag starts, both the drag and the text
    // selection could claim the next move.
    f.t.simulate_mouse_down(point(2, 2));
    f.t.simulate_mouse_move(point(2, 6), fw::MouseButton::Left);
    f.t.run_until_idle();
    EXPECT_EQ(f.core().selection, (Selection{{f.id(2), 2}, {f.id(2), 6}})) << "no drag: the press selects";
    // A block drag from the gutter grip now holds the pointer.
    f.update([&](Editor& e, EditorContext& cx) { e.start_block_drag(f.id(4), point(4, 0), cx); });
    // If the selection still followed the pointer, its head would go from 6 to 10 here.
    f.t.simulate_mouse_move(point(2, 10), fw::MouseButton::Left);
    f.t.run_until_idle();
    EXPECT_EQ(f.core().selection, (Selection{{f.id(2), 2}, {f.id(2), 6}})) << "the block drag took the move";
}

TEST(EditorScroll, ATargetNotLaidOutIsAskedForThreeTimesAtMost) {
    Drawn f;
    const BlockId missing = 987654;  // never drawn
    fw::ListState list(10);
    std::vector<std::size_t> asked;
    // Every block maps to item 7 of the 10, so the list can scroll to the target's row although
    // the block itself has no layout.
    const page::ItemOf item_of = [&](BlockId) -> std::optional<std::size_t> { return 7; };
    // Applied by hand between frames: the page's own frames would take the request first.
    f.update([&](Editor& e, EditorContext& cx) {
        e.pending_scroll = PendingScroll{PendingScroll::Block, missing, 0, 0};
        // Rounds 0 to 3 find a request pending and round 4 finds none. The kind is read before the
        // call, because the call may clear it or arm it again.
        for (int frame = 0; frame < 5; ++frame) {
            const bool armed = e.pending_scroll.kind != PendingScroll::None;
            e.apply_pending_scroll(list, item_of, cx);
            if (armed) asked.push_back(list.logical_scroll_top().item);
        }
    });
    EXPECT_EQ(asked.size(), 4u) << "the first try and three re-arms";
    for (std::size_t item : asked) EXPECT_EQ(item, 7u) << "the list goes to the target's item";
    EXPECT_EQ(f.ed().pending_scroll.kind, PendingScroll::None);
}

}  // namespace
}  // namespace velto::editor
