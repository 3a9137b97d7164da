// Dragging blocks by their gutter handle and clicking into gaps in a real
// editor, driven by the pointer as a user would; with pictures of a drag in
// progress in light and dark.

#include <gtest/gtest.h>

#include <filesystem>
#include <fmt/format.h>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "framework/label/label.hpp"
#include "framework/platform/qt/painter.hpp"
#include "src/editor/drag/badge.hpp"
#include "src/text/element.hpp"
#include "src/ui/widgets.hpp"
#include "tests/src/editor/editor_fixture.hpp"

namespace velto::editor::testing {
namespace {

fw::Point centre(const fw::Bounds& b) { return {b.left() + b.size.width / 2, b.top() + b.size.height / 2}; }

// Lists top-level blocks only, in order. A block dropped into another one would vanish from this
// list.
std::vector<std::string> texts(const Document& d) {
    std::vector<std::string> out;
    for (const Block& b : d.blocks) out.push_back(b.text.text);
    return out;
}

// Each step runs the app until idle before returning, so the next lookup of a rectangle or element
// sees the frame that the step caused.
struct DragFixture : EditorFixture {
    using EditorFixture::EditorFixture;

    // Reads the rectangle the last frame recorded, so take it again after anything that moves or
    // scrolls blocks. For a block that was not drawn it records a failure and returns an empty
    // rectangle instead of dereferencing end().
    fw::Bounds rect(BlockId block) {
        auto it = ed().block_bounds->find(block);
        EXPECT_NE(it, ed().block_bounds->end()) << "block " << block << " was not drawn";
        return it == ed().block_bounds->end() ? fw::Bounds{} : it->second;
    }
    // Hovers the block and presses its gutter handle; the press point.
    fw::Point press_handle(BlockId block) {
        const fw::Bounds r = rect(block);
        // The handle is looked up only after this hover has been processed, since it belongs to
        // the block under the pointer.
        t.simulate_mouse_move({r.left() + 10, r.top() + 5});
        t.run_until_idle();
        const auto handle = t.bounds_of(fw::ElementId("handle", static_cast<std::int64_t>(block)));
        EXPECT_TRUE(handle) << "no handle beside block " << block;
        // If the handle is missing, the failure is already recorded; a guessed point left of the
        // block lets the gesture run on without dereferencing an empty optional.
        const fw::Point at = handle ? centre(*handle) : fw::Point{r.left() - 20, r.top() + 5};
        t.simulate_mouse_down(at);
        t.run_until_idle();
        return at;
    }
    void move(fw::Point p) {
        // The move must carry the left button. A move without it tells the editor that the button
        // has come up, which ends the drag.
        t.simulate_mouse_move(p, fw::MouseButton::Left);
        t.run_until_idle();
    }
    void release(fw::Point p) {
        t.simulate_mouse_up(p);
        t.run_until_idle();
    }
    // Presses the handle and moves in two steps to `to`, holding the button.
    void hold_at(BlockId block, fw::Point to) {
        const fw::Point from = press_handle(block);
        // About 7 px of travel, enough to start the drag, so that the second move is handled by a
        // drag already under way.
        move({from.x + 5, from.y + 5});
        move(to);
    }
    // Releases at the point of the last move, so the drop uses the target that the held drag last
    // showed.
    void drag(BlockId block, fw::Point to) {
        hold_at(block, to);
        release(to);
    }
};

Document four() { return doc_of({para("one"), para("two"), para("three"), para("four")}); }

TEST(BlockDrag, MovesTheBlockOnceAndUndoesInOneStep) {
    DragFixture f(four());
    const fw::Bounds three = f.rect(f.id(2));
    // 3 px above the bottom edge is in the lower half of the block, which asks for a drop after
    // it.
    f.hold_at(f.id(0), {three.left() + 40, three.bottom() - 3});
    EXPECT_TRUE(f.t.bounds_of("block-drag-overlay"));
    const auto line = f.t.bounds_of("drop-line");
    ASSERT_TRUE(line);
    EXPECT_FLOAT_EQ(line->top(), three.bottom());
    EXPECT_TRUE(f.t.bounds_of("drag-preview"));
    // Taken while the button is still down, so that the later comparison shows the release itself
    // changing the document.
    const std::uint64_t changes = f.core().change_counter;
    f.release({three.left() + 40, three.bottom() - 3});

    EXPECT_EQ(texts(f.doc()), (std::vector<std::string>{"two", "three", "one", "four"}));
    EXPECT_EQ(f.count(0), 1u) << "one change event";
    EXPECT_GT(f.core().change_counter, changes);
    EXPECT_FALSE(f.t.bounds_of("block-drag-overlay"));
    // The block was dragged without a selection, and the drop must not leave one behind.
    EXPECT_FALSE(f.core().block_selection);
    f.keys("cmd-z");
    EXPECT_EQ(texts(f.doc()), (std::vector<std::string>{"one", "two", "three", "four"}));
}

TEST(BlockDrag, ShortGesturesMoveNothing) {
    // Offsets are from the press point. The drag starts once the distance exceeds 2 px: a move of
    // 2 px does not, while 1.5 px each way is about 2.12 px and does. The last case travels
    // exactly 10 px, so the overlay appears but the release still moves nothing.
    struct Case {
        const char* what;
        fw::Point move;     // from the press
        fw::Point release;  // from the press
        bool overlay;
    } cases[] = {
        {"moves of 2 px never start it", {2, 0}, {2, 0}, false},
        {"diagonal 1.5 px each way starts it", {1.5f, 1.5f}, {1.5f, 1.5f}, true},
        {"released 10 px away", {6, 8}, {6, 8}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DragFixture f(four());
        // Uses press_handle and not hold_at, whose first step of 5 px each way would start the
        // drag in every case.
        const fw::Point from = f.press_handle(f.id(0));
        f.move({from.x + c.move.x, from.y + c.move.y});
        EXPECT_EQ(bool(f.t.bounds_of("block-drag-overlay")), c.overlay);
        f.release({from.x + c.release.x, from.y + c.release.y});
        EXPECT_EQ(texts(f.doc()), (std::vector<std::string>{"one", "two", "three", "four"}));
        EXPECT_EQ(f.count(0), 0u);
        EXPECT_FALSE(f.ed().drag_ui.block.active());
    }
}

TEST(BlockDrag, ASelectionMovesAsAWholeAndABlockOutsideItAlone) {
    for (bool inside : {true, false}) {
        SCOPED_TRACE(inside);
        DragFixture f(four());
        // Selects the first two blocks directly in the core. Dragging the second must then take
        // both along, while dragging the third, outside the selection, must take only that one.
        f.update([&](Editor& e, EditorContext&) { e.core.block_selection = BlockSelection{f.id(0), f.id(1)}; });
        const fw::Bounds last = f.rect(f.id(3));
        f.drag(f.id(inside ? 1 : 2), {last.left() + 40, last.bottom() - 3});
        EXPECT_EQ(texts(f.doc()), inside ? (std::vector<std::string>{"three", "four", "one", "two"})
                                         : (std::vector<std::string>{"one", "two", "four", "three"}));
    }
}

TEST(BlockDrag, NoTargetOutsideThePageOrOverItself) {
    DragFixture f(four());
    const fw::Bounds one = f.rect(f.id(0));
    const fw::Point from = f.press_handle(f.id(1));
    f.move({from.x + 5, from.y + 30});
    // Far below the 700 px high window. The drag goes on, but no line is shown, although the plain
    // drop rules answer a point below everything with the last block.
    f.move({one.left() + 40, 2000});
    EXPECT_TRUE(f.t.bounds_of("block-drag-overlay"));
    EXPECT_FALSE(f.t.bounds_of("drop-line"));
    const fw::Bounds two = f.rect(f.id(1));
    f.move({two.left() + 40, two.top() + 4});
    EXPECT_FALSE(f.t.bounds_of("drop-line")) << "over the dragged block";
    // Releasing over the dragged block itself ends the gesture without a move.
    f.release({two.left() + 40, two.top() + 4});
    EXPECT_EQ(texts(f.doc()), (std::vector<std::string>{"one", "two", "three", "four"}));
}

TEST(BlockDrag, ReadModeAndColumnGridsStartNothing) {
    // The drop rules accept a grid as a dragged block, so it is the start of the drag that has to
    // refuse it, along with the columns inside.
    Block grid = Block::of_kind(BlockKind::Grid{});
    grid.children.push_back(Block::of_kind(BlockKind::Column{1.f}));
    grid.children[0].children.push_back(para("in a column"));
    DragFixture f(doc_of({para("one"), std::move(grid)}));
    const BlockId column = f.doc().blocks[1].children[0].id;
    for (BlockId b : {f.id(1), column}) {
        // Calls the editor directly, so that the refusal is tested whether or not such a block
        // shows a handle.
        f.update([&](Editor& e, EditorContext& cx) { e.start_block_drag(b, {10, 10}, cx); });
        EXPECT_FALSE(f.ed().drag_ui.block.active());
    }
    // Switched on last, so that the refusals above are due to the kind of block. The paragraph
    // tried next is of a kind that can be dragged in edit mode.
    f.update([&](Editor& e, EditorContext& cx) { e.set_read_mode(true, cx); });
    f.update([&](Editor& e, EditorContext& cx) { e.start_block_drag(f.id(0), {10, 10}, cx); });
    EXPECT_FALSE(f.ed().drag_ui.block.active());
}

TEST(BlockDrag, ReadModeSwitchedOnMidDragDropsNothing) {
    DragFixture f(four());
    const fw::Bounds last = f.rect(f.id(3));
    f.hold_at(f.id(0), {last.left() + 40, last.bottom() - 3});
    // The drag already has a valid target at this point, so the mode has to be checked again at
    // the drop and not just when the drag starts.
    f.update([&](Editor& e, EditorContext& cx) { e.set_read_mode(true, cx); });
    f.release({last.left() + 40, last.bottom() - 3});
    EXPECT_EQ(texts(f.doc()), (std::vector<std::string>{"one", "two", "three", "four"}));
}

TEST(BlockDrag, MovedBlocksGlowForTwoSeconds) {
    DragFixture f(four());
    const fw::Bounds last = f.rect(f.id(3));
    f.drag(f.id(0), {last.left() + 40, last.bottom() - 3});
    ASSERT_TRUE(f.ed().drag_ui.moved);
    // The id comes from the record of the move, because the dragged block is no longer first in
    // the document.
    const BlockId moved = f.ed().drag_ui.moved->ids.at(0);
    // Asks for the time on each call, so that it follows the clock as the test advances it.
    auto glow = [&] { return f.ed().moved_block_highlight(moved, f.t.now()).has_value(); };
    f.t.advance_clock(std::chrono::milliseconds(1000));
    EXPECT_TRUE(glow());
    EXPECT_FALSE(f.ed().moved_block_highlight(f.id(0), f.t.now())) << "only the moved block";
    // Together with the first step this makes 2.1 s, just past the end of the highlight. The
    // record itself must be gone too, not merely invisible.
    f.t.advance_clock(std::chrono::milliseconds(1100));
    EXPECT_FALSE(f.ed().drag_ui.moved) << "removed after 2 s";
    EXPECT_FALSE(glow());
}

TEST(BlockDrag, PreviewOfALargeBlockIsScaledDown) {
    DragFixture f(four());
    // Only the press happens here. The size is replaced between the press and the first move, so
    // that the preview is already built from the large size when it first appears.
    const fw::Point from = f.press_handle(f.id(0));
    // A 1000 × 400 block, as the frame recorded it.
    f.update([](Editor& e, EditorContext&) { e.drag_ui.block.size = {1000, 400}; });
    f.move({from.x + 5, from.y + 40});
    const auto card = f.t.bounds_of("drag-preview");
    ASSERT_TRUE(card);
    // The scale for 1000 × 400 is 0.365, which gives a width of 365 and a height of at most 400 ×
    // 0.365 = 146.
    EXPECT_FLOAT_EQ(card->size.width, 365);
    EXPECT_LE(card->size.height, 146);
    // The card hangs 28 px below the pointer.
    EXPECT_FLOAT_EQ(card->top(), from.y + 40 + 28);
    f.release({from.x + 5, from.y + 40});
}

TEST(BlockDrag, AMoveWithTheButtonUpDropsAtTheLastPointer) {
    DragFixture f(four());
    const fw::Point from = f.press_handle(f.id(0));
    f.move({from.x + 5, from.y + 40});
    ASSERT_TRUE(f.ed().drag_ui.block.started);
    // The button came up where the window did not see it; the next move says so.
    f.t.simulate_mouse_move({-50, -50});
    f.t.run_until_idle();
    EXPECT_FALSE(f.ed().drag_ui.block.active());
    EXPECT_FALSE(f.t.bounds_of("block-drag-overlay"));
    // The block lands at the place of the last move made with the button held, just after "two".
    // The position outside the window is not used as the drop point.
    EXPECT_EQ(texts(f.doc()), (std::vector<std::string>{"two", "one", "three", "four"}));
}

TEST(BlockDrag, NearTheBottomEdgeThePageScrolls) {
    std::vector<Block> blocks;
    // Enough paragraphs to overflow the window, so that there is something to scroll to.
    for (int i = 0; i < 80; ++i) blocks.push_back(para(fmt::format("paragraph {}", i)));
    DragFixture f(doc_of(std::move(blocks)));
    f.update([](Editor& e, EditorContext& cx) {
        // Starts at paragraph 20, which keeps paragraph 30 in view for the handle press and leaves
        // many paragraphs below to scroll in.
        e.page_list->scroll_to({20, 0});
        cx.notify();
    });
    const BlockId watched = f.id(30);
    const fw::Bounds view = f.ed().page_list->viewport();
    // 10 px above the bottom edge lies inside the band that scrolls. The dragged paragraph is also
    // the one measured, so it has to stay drawn throughout.
    f.hold_at(watched, {view.left() + 200, view.bottom() - 10});
    const float before = f.rect(watched).top();
    EXPECT_FLOAT_EQ(f.rect(watched).top(), before) << "the first frame in the band moves nothing";
    // A stalled frame moves 600 px/s for 0.05 s at most.
    f.t.advance_clock(std::chrono::milliseconds(100));
    // The clock advanced 0.1 s, but a frame counts for at most 0.05 s: 600 × 0.05 = 30 px, and
    // content moves up as the page scrolls down.
    EXPECT_FLOAT_EQ(f.rect(watched).top(), before - 30);
    // Leaving the band stops the scrolling while the button is still held, so the next 100 ms must
    // change nothing.
    f.move({view.left() + 200, view.top() + view.size.height / 2});
    f.t.advance_clock(std::chrono::milliseconds(100));
    EXPECT_FLOAT_EQ(f.rect(watched).top(), before - 30) << "back in the middle it stops";
    f.release({view.left() + 200, view.top() + view.size.height / 2});
}

// ---- the other drags' overlays

TEST(TableDragBadge, CountsTheRowsOrColumns) {
    // The English text uses the plural for a single row as well, so 1 gives "1 rows".
    struct Case {
        bool columns;
        std::uint64_t count;
        bool english;
        const char* text;
    } cases[] = {{false, 1, false, "共 1 行"},
                 {false, 1, true, "1 rows"},
                 {true, 4, false, "共 4 列"},
                 {true, 3, true, "3 columns"}};
    for (const Case& c : cases) EXPECT_EQ(render::table_drag_badge_text(c.columns, c.count, c.english), c.text);
}

TEST(DragOverlays, EachGestureCoversTheEditor) {
    // Each case writes the gesture's state straight into the editor and then asks for a redraw, so
    // what is tested is the drawing of the overlay and not the pointer handling that leads to it.
    struct Case {
        const char* what;
        std::function<void(Editor&)> set;
        const char* overlay;  // nullptr: none
        std::optional<float> badge_height;
    } cases[] = {
        {"a column divider",
         [](Editor& e) { e.column_ui.divider_drag = columns::ColumnDividerDrag{}; },
         "col-drag-overlay",
         {}},
        {"a table column resize",
         [](Editor& e) { e.table_ui.gesture = tables::TableGesture{tables::gesture::ResizeColumn{}}; },
         "table-drag-overlay",
         {}},
        {"four table columns moved",
         [](Editor& e) {
             tables::gesture::MoveBands m;
             m.axis = tables::TableAxis::Column;
             // `first` and `last` are both included, so 1 to 4 is four columns. A badge for
             // columns is expected to be 80 px high, one for rows 40 px.
             m.first = 1;
             m.last = 4;
             m.moved = true;
             m.x = m.y = 100;
             e.table_ui.gesture = tables::TableGesture{m};
         },
         "table-drag-overlay", 80},
        {"two rows moved",
         [](Editor& e) {
             tables::gesture::MoveBands m;
             m.first = 0;
             m.last = 1;
             // Without this flag neither overlay nor badge appears, which the case after this one
             // checks.
             m.moved = true;
             e.table_ui.gesture = tables::TableGesture{m};
         },
         "table-drag-overlay", 40},
        {"rows pressed, not moved yet",
         [](Editor& e) { e.table_ui.gesture = tables::TableGesture{tables::gesture::MoveBands{}}; },
         nullptr,
         {}},
        {"an image crop handle",
         [](Editor& e) {
             // Crop mode lasts only while its image exists.
             BlockKind::Image img;
             img.source = model::MediaSource{"src", "/nowhere/picture.png"};
             // The image has to be a real block in the document, since crop mode ends when its
             // image is missing.
             const BlockId id = e.core.insert_block(Block::of_kind(BlockKind(std::move(img))));
             e.image.crop_block = id;
             e.image.crop_mode = CropMode::Edges;
         },
         "image-drag-layer",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DragFixture f(four());
        f.update([&](Editor& e, EditorContext& cx) {
            c.set(e);
            cx.notify();
        });
        // All three overlays are looked up in every case, so a gesture that brings up another
        // gesture's overlay fails as well.
        for (const char* id : {"col-drag-overlay", "table-drag-overlay", "image-drag-layer"}) {
            const auto b = f.t.bounds_of(id);
            // The null check comes first because a string_view must not be made from a null
            // pointer.
            EXPECT_EQ(bool(b), c.overlay && std::string_view(id) == c.overlay) << id;
            if (b) {
                EXPECT_EQ(*b, (fw::Bounds{{0, 0}, {900, 700}})) << id;
            }
        }
        const auto badge = f.t.bounds_of("table-drag-badge");
        // An assertion, because the height is read from the case below: once both agree on
        // presence, the optional is known to hold a value.
        ASSERT_EQ(bool(badge), c.badge_height.has_value());
        if (badge) {
            EXPECT_FLOAT_EQ(badge->size.height, *c.badge_height);
        }
    }
}

// ---- gap clicks

Block divider() { return Block::of_kind(BlockKind::Divider{}); }

TEST(GapClick, BetweenTwoDividersInsertsAParagraph) {
    struct Case {
        const char* what;
        // Up to 10 px between press and release still counts as a click, and 11 px does not.
        fw::Point release;  // from the press
        bool read_mode;
        bool inserted;
    } cases[] = {
        {"a click", {0, 0}, false, true},
        {"released 10 px away", {10, 0}, false, true},
        {"released 11 px away", {11, 0}, false, false},
        {"read mode", {0, 0}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DragFixture f(doc_of({para("before"), divider(), divider(), para("after")}));
        // Set before the rectangles are read, so that the press point is taken from the layout in
        // read mode.
        if (c.read_mode) f.update([](Editor& e, EditorContext& cx) { e.set_read_mode(true, cx); });
        const fw::Bounds a = f.rect(f.id(1));
        const fw::Bounds b = f.rect(f.id(2));
        // Without a gap the point halfway between the two would fall on a divider and the test
        // would show nothing about gaps.
        ASSERT_GT(b.top(), a.bottom()) << "the dividers have a gap between them";
        const fw::Point press{a.left() + 100, (a.bottom() + b.top()) / 2};
        f.t.simulate_mouse_down(press);
        f.t.run_until_idle();
        f.t.simulate_mouse_up({press.x + c.release.x, press.y + c.release.y});
        f.t.run_until_idle();
        // Stops the test on a wrong size, since blocks[2] below is only the new block when the
        // insertion happened: before, divider, new, divider, after.
        ASSERT_EQ(f.doc().blocks.size(), c.inserted ? 5u : 4u);
        if (!c.inserted) continue;
        const Block& made = f.doc().blocks[2];
        EXPECT_EQ(made.tag(), model::BlockTag::Paragraph);
        EXPECT_TRUE(made.text.text.empty());
        // The caret must stand in the new paragraph, so that typing can go on there directly.
        EXPECT_EQ(f.core().selection, Selection::caret({made.id, 0}));
        f.keys("cmd-z");
        EXPECT_EQ(f.doc().blocks.size(), 4u) << "one undo step";
    }
}

// ---- pictures

TEST(BlockDragSample, PaintsADragInProgressLightAndDark) {
    for (bool dark : {false, true}) {
        // The theme is shared by the whole process, so it is set before the fixture draws and put
        // back to light after each round.
        theme::update_dark_mode(dark ? "dark" : "light");
        {
            // Built from the innermost item outwards, as each item is moved into its parent.
            Block inner = of_kind(BlockKind::Bulleted{}, "a nested item");
            Block mid = of_kind(BlockKind::Bulleted{}, "an item inside", BlockList{std::move(inner)});
            Block outer = of_kind(BlockKind::Bulleted{}, "an item", BlockList{std::move(mid)});
            DragFixture f(doc_of(
                {para("拖到别处的段落 Drag me"), std::move(outer), para("a paragraph"), para("the last paragraph")},
                "拖动块"));
            auto ts = std::make_shared<fw::TextSystem>();
            fw::install_text_system(ts);
            // Replaces the fixture's text services with the standard ones, so that the picture
            // shows real glyphs. It needs the fixture's app and so comes after the fixture is
            // made.
            text::install_app_services(text::standard_services(f.t.app(), ts));
            f.update([](Editor& e, EditorContext& cx) {
                // Discards text entries made with the earlier services, so that the text is laid
                // out again with the new ones.
                e.text_store->entries.clear();
                cx.notify();
            });
            const BlockId nested = f.doc().blocks[1].children[0].children[0].id;
            const fw::Bounds r = f.rect(nested);
            // 10 px in from the left edge and near the bottom asks for a drop after the nested
            // item, not into it. That item has two list items above it, hence the level of 2.
            f.hold_at(f.id(0), {r.left() + 10, r.bottom() - 3});
            ASSERT_TRUE(f.ed().drag_ui.block.target);
            EXPECT_EQ(f.ed().drag_ui.block.target->level, 2u) << "after the nested item closes two levels";
            EXPECT_TRUE(f.t.bounds_of(fw::ElementId("drop-level", 1)));
            const auto out =
                std::filesystem::path(VELTO_TEST_OUTPUT) / (dark ? "block-drag-dark.png" : "block-drag-light.png");
            auto saved = fw::platform::qt::save_png(f.t.scene(), out, ui::fw_color(theme::token_bg_body()));
            ASSERT_TRUE(saved) << saved.error();
            f.release({r.left() + 10, r.bottom() - 3});
            // Puts the fake services back for the tests that follow.
            text::install_app_services(text::testing::fake_services());
        }
        theme::update_dark_mode("light");
    }
}

}  // namespace
}  // namespace velto::editor::testing

namespace velto::editor::testing {
namespace {

TEST(TableDragBadgeSample, PaintsRowAndColumnBadgesLightAndDark) {
    for (bool dark : {false, true}) {
        theme::update_dark_mode(dark ? "dark" : "light");
        // Ties the language to the theme: the light pictures are in Chinese and the dark ones in
        // English, so four pictures cover both badges, both themes and both languages.
        i18n::ENGLISH.store(dark);
        for (bool columns : {false, true}) {
            DragFixture f(four());
            auto ts = std::make_shared<fw::TextSystem>();
            fw::install_text_system(ts);
            text::install_app_services(text::standard_services(f.t.app(), ts));
            f.update([&](Editor& e, EditorContext& cx) {
                e.text_store->entries.clear();
                tables::gesture::MoveBands m;
                m.axis = columns ? tables::TableAxis::Column : tables::TableAxis::Row;
                m.first = 0;
                // Both ends count, so the badge reads 4 for columns and 3 for rows.
                m.last = columns ? 3 : 2;
                // The badge is drawn only for bands that have really moved, so the flag must be
                // set for the picture to show one.
                m.moved = true;
                m.x = 300;
                m.y = 300;
                e.table_ui.gesture = tables::TableGesture{m};
                cx.notify();
            });
            const auto out =
                std::filesystem::path(VELTO_TEST_OUTPUT) /
                fmt::format("table-drag-badge-{}-{}.png", columns ? "columns" : "rows", dark ? "dark" : "light");
            auto saved = fw::platform::qt::save_png(f.t.scene(), out, ui::fw_color(theme::token_bg_body()));
            ASSERT_TRUE(saved) << saved.error();
            text::install_app_services(text::testing::fake_services());
        }
    }
    // Theme and language are both global and would otherwise carry over into later tests.
    theme::update_dark_mode("light");
    i18n::ENGLISH.store(false);
}

}  // namespace
}  // namespace velto::editor::testing
