// The page header's handlers: cover editing, the information button, the
// press below the page, and the rounded corners of nested row guides.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "src/editor/emoji_picker/emoji_picker.hpp"
#include "src/editor/header_handlers.hpp"
#include "tests/src/editor/chrome/chrome_helpers.hpp"
#include "tests/src/editor/page_fixture.hpp"

namespace velto::editor {
namespace {

using namespace testing;

// NaN compares unequal even to itself, so code that only asks whether two positions differ would
// take it for a move.
constexpr float HEADER_NAN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

Document covered() {
    Document d = doc_of({para("x")}, "T");
    d.cover = model::DocumentCover{"missing-cover.png", 0, 0};
    return d;
}

// Replaces the whole size cache with one entry, which gives the cover a size without reading an
// image. The key has to be the path used in covered(), or the entry is never found.
void set_image_size(EditorFixture& f, fw::Size size) {
    f.update([&](Editor& e, EditorContext& cx) {
        e.cover_ui.size_cache = {{"missing-cover.png", size}};
        cx.notify();
    });
}

TEST(CoverDrag, StartsOnlyWithFiniteSizesAndMovesAlongTheFreeAxis) {
    struct Case {
        const char* what;
        cover::CoverGeometry g;
        fw::Point position;
        std::optional<std::pair<bool, float>> want;  // wider, start offset
    };
    // The geometry reads: size known, image width and height, box width and height. A 2000 x 1000
    // image in a 1000 x 300 box is scaled to 1000 x 500, which leaves 200 px over, and centring
    // starts it at -100. A y of 0.2 is 100 px of the scaled height and brings the offset to 0. A
    // 4000 x 500 image is fitted by height to 2400 x 300, so 1400 px are free sideways and it
    // starts at -700.
    const Case cases[] = {
        {"equal aspect: vertical, nothing free", {true, 1000, 270, 1000, 270}, {0, 0}, std::pair{false, 0.f}},
        {"2000 x 1000 in 1000 x 300", {true, 2000, 1000, 1000, 300}, {0, 0}, std::pair{false, -100.f}},
        {"moved to the top edge", {true, 2000, 1000, 1000, 300}, {0, 0.2f}, std::pair{false, 0.f}},
        {"a wide image moves sideways", {true, 4000, 500, 1000, 300}, {0, 0}, std::pair{true, -700.f}},
        {"image height 0", {true, 2000, 0, 1000, 300}, {0, 0}, std::nullopt},
        {"image width 0", {true, 0, 1000, 1000, 300}, {0, 0}, std::nullopt},
        {"box height 0", {true, 2000, 1000, 1000, 0}, {0, 0}, std::nullopt},
        {"an infinite side", {true, INF, 1000, 1000, 300}, {0, 0}, std::nullopt},
        {"a HEADER_NAN side", {true, HEADER_NAN, 1000, 1000, 300}, {0, 0}, std::nullopt},
        {"size unknown", {false, 2000, 1000, 1000, 300}, {0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto placed = cover::place(c.g, c.position);
        ASSERT_EQ(placed.has_value(), c.want.has_value()) << c.what;
        // An empty result was expected here, and there is no placement to read.
        if (!placed) continue;
        EXPECT_EQ(placed->wider, c.want->first) << c.what;
        EXPECT_FLOAT_EQ(cover::offset_of(*placed), c.want->second) << c.what;
    }
}

TEST(CoverDrag, OnlyAFiniteMovedPositionIsStored) {
    struct Case {
        fw::Point start;
        fw::Point current;
        bool stored;
    };
    // Two conditions have to hold: the position changed and the new one is finite. The case with
    // NaN on both sides is needed because a comparison alone would report a change there.
    const Case cases[] = {
        {{0, 0}, {0, 0}, false},
        {{0, 0}, {0, 0.1f}, true},
        {{0.2f, 0}, {0, 0}, true},
        {{0, 0}, {0, HEADER_NAN}, false},
        {{HEADER_NAN, 0}, {HEADER_NAN, 0}, false},
        {{0, 0}, {INF, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cover_position_to_store(c.start, c.current).has_value(), c.stored)
            << c.start.x << "," << c.start.y << " -> " << c.current.x << "," << c.current.y;
}

TEST(PageHeader, CoverControls) {
    // Each case runs on a fresh fixture. `act` drives the editor, and `check` gets the history
    // length from before it, so an unwanted undo step shows up as a longer history.
    struct Case {
        const char* what;
        std::function<void(EditorFixture&)> act;
        std::function<void(EditorFixture&, std::size_t history)> check;
    };
    const Case cases[] = {
        {"confirm without a drag",
         [](EditorFixture& f) {
             // Starting a reposition without moving leaves the current position equal to the
             // start, so confirming has nothing to store but still has to leave the mode.
             f.update([](Editor& e, EditorContext& cx) { e.start_cover_reposition(cx); });
             ASSERT_TRUE(f.t.simulate_click("cover-confirm"));
         },
         [](EditorFixture& f, std::size_t history) {
             EXPECT_EQ(f.core().history.size(), history);
             EXPECT_FALSE(f.ed().cover_ui.edit.repositioning());
         }},
        {"confirm after the cover was removed",
         [](EditorFixture& f) {
             // All in one update, so no frame runs between removing the cover and confirming.
             // Confirming has to cope with a document that no longer has a cover and still end the
             // editing state.
             f.update([](Editor& e, EditorContext& cx) {
                 e.start_cover_reposition(cx);
                 e.cover_ui.edit.current = {0, 0.3f};
                 e.core.document.cover.reset();
                 e.confirm_cover(cx);
             });
         },
         [](EditorFixture& f, std::size_t history) {
             EXPECT_EQ(f.core().history.size(), history);
             EXPECT_FALSE(f.doc().cover);
             EXPECT_FALSE(f.ed().cover_ui.edit.repositioning());
         }},
        {"confirm of a HEADER_NAN position",
         [](EditorFixture& f) {
             f.update([](Editor& e, EditorContext& cx) {
                 e.start_cover_reposition(cx);
                 // Written straight into the state, past the checks made when a drag starts, so
                 // that confirming is the last place to stop it.
                 e.cover_ui.edit.current = {0, HEADER_NAN};
                 e.confirm_cover(cx);
             });
         },
         [](EditorFixture& f, std::size_t history) {
             EXPECT_EQ(f.core().history.size(), history);
             EXPECT_EQ(f.doc().cover->y, 0);
         }},
        {"edit cover twice",
         [](EditorFixture& f) {
             ASSERT_TRUE(f.t.simulate_click("cover-edit"));
             EXPECT_TRUE(f.ed().overlay.is<popover::CoverMenu>());
             // The same button opens the menu and closes it again.
             ASSERT_TRUE(f.t.simulate_click("cover-edit"));
         },
         [](EditorFixture& f, std::size_t) { EXPECT_TRUE(f.ed().overlay.is_none()); }},
        {"a cover press while not editing",
         [](EditorFixture& f) {
             // The menu is opened directly. The press on the cover then has to close it without
             // being taken for the start of a reposition.
             f.update([](Editor& e, EditorContext&) { e.overlay = popover::CoverMenu{}; });
             const fw::Point at = f.t.bounds_of("doc-cover")->center();
             f.t.simulate_mouse_down(at);
             f.t.simulate_mouse_up(at);
         },
         [](EditorFixture& f, std::size_t) {
             EXPECT_TRUE(f.ed().overlay.is_none());
             EXPECT_EQ(f.ed().cover_ui.edit.state, cover::CoverEdit::OFF);
         }},
        {"a press on a zero-height image starts no drag",
         [](EditorFixture& f) {
             // With a height of 0 there is no placement, as in the geometry cases above, so the
             // press sets no drag start. The 40 px move then changes nothing, and the position
             // stays finite for the confirm that follows.
             set_image_size(f, {800, 0});
             f.update([](Editor& e, EditorContext& cx) { e.start_cover_reposition(cx); });
             const fw::Point at = f.t.bounds_of("doc-cover")->center();
             f.t.simulate_mouse_down(at);
             f.t.simulate_mouse_move({at.x, at.y + 40}, fw::MouseButton::Left);
             f.t.simulate_mouse_up({at.x, at.y + 40});
             ASSERT_TRUE(f.t.simulate_click("cover-confirm"));
         },
         [](EditorFixture& f, std::size_t history) {
             EXPECT_EQ(f.core().history.size(), history);
             EXPECT_EQ(f.doc().cover->y, 0);
             EXPECT_TRUE(std::isfinite(f.ed().cover_ui.edit.current.y));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorFixture f(covered());
        // Taken before `act`, since the cases compare against the untouched document's history.
        const std::size_t history = f.core().history.size();
        c.act(f);
        // Lets work queued by the action finish, so that `check` sees the settled state.
        f.t.run_until_idle();
        c.check(f, history);
    }
}

// The header the page draws itself: "添加图标" gives the document an icon and
// opens its picker a moment later; a press on the icon closes it again.
TEST(PageHeader, AddIconGivesAnIconThenItsPickerAndTheIconTogglesIt) {
    EditorFixture f(doc_of({para("x")}, "T"));
    ASSERT_TRUE(f.t.simulate_click("add-doc-icon"));
    f.t.run_until_idle();
    ASSERT_TRUE(f.doc().icon);
    EXPECT_FALSE(f.doc().icon->empty());
    EXPECT_FALSE(f.ed().overlay.is<overlays::popover::EmojiPicker>()) << "the picker waits 0.2 s";
    // The clock is simulated, so the delay passes only when it is advanced; running until idle
    // above did not open the picker. The second run lets the timer's work happen.
    f.t.advance_clock(std::chrono::milliseconds(200));
    f.t.run_until_idle();
    EXPECT_TRUE(f.ed().overlay.is<overlays::popover::EmojiPicker>());
    EXPECT_TRUE(f.ed().overlay.picks_doc_icon());
    EXPECT_FALSE(f.t.bounds_of("add-doc-icon")) << "a document with an icon offers no second one";

    // The picker is open at this point, so the first press closes it and the next one opens it
    // again.
    ASSERT_TRUE(f.t.simulate_click("doc-icon"));
    f.t.run_until_idle();
    EXPECT_TRUE(f.ed().overlay.is_none());
    ASSERT_TRUE(f.t.simulate_click("doc-icon"));
    f.t.run_until_idle();
    EXPECT_TRUE(f.ed().overlay.is<overlays::popover::EmojiPicker>());
}

// Hover and press styles are read back from the painted scene, so a new frame is needed after each
// pointer change.
void redraw_header(EditorFixture& f) {
    f.update([](Editor&, EditorContext& cx) { cx.notify(); });
    f.t.run_until_idle();
}

// The three actions over a bare document are the cover's kind of button:
// 28 px with 13 px text, a background under the pointer and a darker one
// while pressed, in either appearance.
TEST(PageHeader, HeaderActionsAnswerThePointer) {
    for (const char* appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        // Set on every pass, because the destructor of RealFonts puts the light theme back at the
        // end of each one.
        theme::update_dark_mode(appearance);
        EditorFixture f(doc_of({para("x")}, "T"));
        RealFonts fonts(f);
        f.update([](Editor& e, EditorContext& cx) {
            // The third button is offered only while the document information is hidden.
            e.info_options.hidden = true;
            cx.notify();
        });
        // Read after the appearance is set, since the same token gives a different colour in light
        // and dark.
        const fw::Hsla hover = ui::fw_color(theme::token_color(theme::UiToken::fill_hover));
        const fw::Hsla pressed = ui::fw_color(theme::token_color(theme::UiToken::fill_pressed));
        for (const char* id : {"add-doc-icon", "add-doc-cover", "show-doc-info"}) {
            SCOPED_TRACE(id);
            const auto b = f.t.bounds_of(id);
            ASSERT_TRUE(b);
            EXPECT_FLOAT_EQ(b->size.height, 28);
            f.t.simulate_mouse_move(b->center());
            redraw_header(f);
            std::vector<float> sizes;
            // Collects the font size of each glyph run that starts inside the button. The check
            // for an empty list matters: without it the size loop would pass with no label painted
            // at all.
            for (const fw::GlyphRunPrimitive* run : f.t.scene().all<fw::GlyphRunPrimitive>())
                if (b->contains(run->origin)) sizes.push_back(run->font_size);
            EXPECT_FALSE(sizes.empty()) << "the label shows under the pointer";
            for (float size : sizes) EXPECT_EQ(size, 13);
            EXPECT_EQ(painted_fill(f.t, id), hover);

            f.t.simulate_mouse_down(b->center());
            redraw_header(f);
            EXPECT_EQ(painted_fill(f.t, id), pressed);
            // Let go away from it: no action runs.
            f.t.simulate_mouse_up({b->left(), b->bottom() + 200});
            f.t.run_until_idle();
        }
        EXPECT_FALSE(f.doc().icon);
        EXPECT_TRUE(f.ed().overlay.is_none());
    }
    theme::update_dark_mode("light");
}

// Pictures of the hovered actions in both appearances and languages.
TEST(PageHeader, HeaderActionsPictures) {
    for (bool english : {false, true})
        for (const char* appearance : {"light", "dark"}) {
            EditorFixture f(doc_of({para("x")}, "T"));
            RealFonts fonts(f);
            // Language and appearance are set after RealFonts is built and on every pass, because
            // its destructor resets both.
            i18n::ENGLISH.store(english);
            theme::update_dark_mode(appearance);
            f.update([](Editor& e, EditorContext& cx) {
                e.info_options.hidden = true;
                cx.notify();
            });
            const auto b = f.t.bounds_of("add-doc-cover");
            ASSERT_TRUE(b);
            // The pointer stays on the cover button while the picture is taken, so its hovered
            // look is in the image.
            f.t.simulate_mouse_move(b->center());
            redraw_header(f);
            shoot(f, std::string("header-actions-") + (english ? "en-" : "zh-") + appearance);
        }
}

TEST(PageHeader, ShowDocInfoHandsTheFlagsToTheWorkspace) {
    EditorFixture f(doc_of({para("x")}, "T"));
    EXPECT_FALSE(f.t.bounds_of("show-doc-info")) << "shown only while the information is hidden";
    f.update([](Editor& e, EditorContext& cx) {
        // Only the first flag, the hidden one, should change. The others have to reach the event
        // as they were, so the second is set to true here to show that it survives.
        e.info_options = {true, true, false};
        cx.notify();
    });
    ASSERT_TRUE(f.t.simulate_click("show-doc-info"));
    // Asserted before the loop, which would pass without checking anything if no such event had
    // been sent.
    ASSERT_EQ(f.count(8), 1u);
    for (const auto& e : f.events)
        if (const auto* info = std::get_if<event::InfoOptions>(&e)) {
            EXPECT_EQ(*info, (event::InfoOptions{false, true, false}));
        }
    EXPECT_FALSE(f.t.bounds_of("show-doc-info"));
}

TEST(PageHeader, APressBelowThePageInReadingModeOnlyFocuses) {
    EditorFixture f(doc_of({para("x"), of_kind(BlockKind::Heading{2, false}, "last")}, "T"));
    f.update([](Editor& e, EditorContext& cx) { e.set_read_mode(true, cx); });
    // Focus is taken away first, so the check at the end shows that the press brought it back.
    f.t.window()->blur();
    f.t.run_until_idle();
    const Document before = f.doc().clone();
    const fw::Point at = f.t.bounds_of("below")->center();
    f.t.simulate_mouse_down(at);
    f.t.simulate_mouse_up(at);
    f.t.run_until_idle();
    EXPECT_TRUE(f.ed().focused(*f.t.window()));
    // The whole document is compared, so a paragraph added after the last heading would be
    // noticed.
    EXPECT_EQ(f.doc(), before);
}

// A row's guide at a depth rounds its bottom corners when the row ends that
// subtree; a depth at or past the row's own path counts as its end.
TEST(RowGuides, TheLastRowOfASubtreeIsRounded) {
    Block inner = para("inner");
    inner.children = model::BlockList{para("deep")};
    Block outer = para("outer");
    outer.children = model::BlockList{std::move(inner), para("second child")};
    Document d = doc_of({std::move(outer), para("after")});
    render::PageWalkInput in;
    in.blocks = &d.blocks;
    const render::PageWalk walk = render::walk_page(in);
    // Items: header, outer, inner, deep, second child, after, tail.
    struct Case {
        std::size_t item;
        std::size_t depth;
        bool last;
    };
    // Depth 0 is the subtree of outer and depth 1 that of inner. Deep, item 3, is the last row in
    // inner, so it ends depth 1, but second child still follows in outer, so it does not end depth
    // 0. Second child, item 4, ends both. The depths 2 and 99 test the far end of the path, where
    // nothing may be read out of range.
    const Case cases[] = {
        {1, 0, false}, {2, 0, false}, {2, 1, false}, {3, 1, true}, {3, 0, false},
        {4, 0, true},  {4, 1, true},  {5, 0, true},  {3, 2, true}, {3, 99, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(render::is_last_at_depth(walk.items, c.item, c.depth), c.last) << c.item << " at " << c.depth;
}

}  // namespace
}  // namespace velto::editor
