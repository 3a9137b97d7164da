// The page's own scrollbar: the thumb's size and place, and dragging it.

#include <gtest/gtest.h>

#include "src/editor/render/chrome_style.hpp"
#include "src/editor/scrollbar.hpp"
#include "tests/src/editor/chrome/chrome_helpers.hpp"

namespace velto::editor {
namespace {

using namespace testing;
using render::ScrollbarState;
using render::ScrollMetrics;

// The right-hand 12 px of a 900 px wide window, over a height of 700.
const fw::Bounds TRACK{{888, 0}, {12, 700}};

TEST(ScrollbarThumb, SizeAndPlaceFollowTheScroll) {
    struct Case {
        const char* what;
        ScrollMetrics m;
        std::optional<std::pair<float, float>> want;  // top, height
    };
    // The metrics are scrolled distance, content height and viewport height. With 1400 px of
    // content the thumb is 700 * 700 / 1400 = 350 tall and has 350 px to travel. Scrolled by 350
    // of the possible 700 it sits at 175. A scroll of 900 is held to 700, which gives 350. For a
    // million pixels the share would be under 1 px, so the minimum of 32 applies.
    const Case cases[] = {
        {"content shorter than the viewport and a pixel", {0, 701, 700}, std::nullopt},
        {"at the top", {0, 1400, 700}, std::pair{0.f, 350.f}},
        {"half way", {350, 1400, 700}, std::pair{175.f, 350.f}},
        {"past the end clamps", {900, 1400, 700}, std::pair{350.f, 350.f}},
        {"a very long page keeps 32 px", {0, 1'000'000, 700}, std::pair{0.f, 32.f}},
    };
    for (const Case& c : cases) {
        const auto t = render::scrollbar_prepaint(ScrollbarState{}, TRACK, c.m);
        ASSERT_EQ(t.has_value(), c.want.has_value()) << c.what;
        if (!t) continue;
        EXPECT_FLOAT_EQ(t->top, c.want->first) << c.what;
        EXPECT_FLOAT_EQ(t->height, c.want->second) << c.what;
        // The area that takes the pointer is as wide as the track, although the painted thumb is
        // narrower.
        EXPECT_EQ(t->hitbox, (fw::Bounds{{888, t->top}, {12, t->height}})) << c.what;
    }
    // The 32 px minimum must give way to a track of only 20 px, or the thumb would stick out of
    // it.
    const auto short_track = render::scrollbar_prepaint({}, {{0, 0}, {12, 20}}, {0, 1'000'000, 700});
    EXPECT_FLOAT_EQ(short_track->height, 20) << "no taller than the track";
    // The content has grown to 5000 px since the press, which would shrink the thumb to 98 px. The
    // height stored at the press wins, so the thumb does not change under the pointer.
    ScrollbarState dragging;
    dragging.dragging = 1;
    dragging.content_height = 1400;
    dragging.thumb_height = 350;
    EXPECT_FLOAT_EQ(render::scrollbar_prepaint(dragging, TRACK, {0, 5000, 700})->height, 350)
        << "a drag keeps the size of the press";
}

TEST(ScrollbarThumb, ADragReachesTheEndExactlyAndClampsAboveTheTop) {
    ScrollbarState s;
    s.dragging = 1;
    s.grab_offset = 10;
    s.thumb_height = 100;
    // Content 10,000.3 px over a 700 px viewport: the end is not a round fraction.
    const float content = 10000.3f, viewport = 700;
    // The thumb's top is the pointer minus the grab offset, 610 - 10 = 600, and its travel is 700
    // - 100 = 600, so this is the very end. Compared exactly, because a rounding error would stop
    // the page just short of it.
    EXPECT_EQ(render::scrollbar_drag_distance(s, TRACK, 700 - 100 + 10, content, viewport), content - viewport);
    EXPECT_EQ(render::scrollbar_drag_distance(s, TRACK, 5000, content, viewport), content - viewport);
    EXPECT_EQ(render::scrollbar_drag_distance(s, TRACK, -300, content, viewport), 0);
    // 310 - 10 = 300 is half of the 600 px travel.
    EXPECT_FLOAT_EQ(render::scrollbar_drag_distance(s, TRACK, 310, content, viewport), 0.5f * (content - viewport));
    // The thumb now fills the track and has no travel left. Taking the travel as at least 1 px
    // makes the pointer at 11, one pixel past the grab offset, reach the end.
    s.thumb_height = 700;
    EXPECT_EQ(render::scrollbar_drag_distance(s, TRACK, 11, content, viewport), content - viewport)
        << "a thumb as tall as the track divides by one pixel, never by zero";
}

TEST(ScrollbarThumb, ListDistancesRoundTrip) {
    // Ten rows of 100 px. A distance of 250 has to be split into row 2 plus 50 px and added up
    // again without loss.
    fw::ListState list(10);
    for (std::size_t i = 0; i < 10; ++i) list.set_height(i, 100);
    for (float d : {0.f, 50.f, 250.f, 999.f}) {
        render::scroll_list_to(list, d);
        EXPECT_FLOAT_EQ(render::list_scroll_metrics(list).scrolled, d) << d;
    }
    EXPECT_FLOAT_EQ(render::list_scroll_metrics(list).content, 1000);
}

// Finds the thumb by shape: a quad that starts inside the strip and is at most 6 px wide.
// Backgrounds that merely cross the strip are wider or start further left.
std::optional<fw::Quad> thumb_quad(EditorFixture& f) {
    const fw::Bounds strip{{888, 0}, {12, 700}};
    for (const auto& q : quads_in(f.t.scene(), strip))
        if (q.bounds.left() >= 888 && q.bounds.size.width <= 6) return q;
    return std::nullopt;
}

Document long_page() {
    std::vector<Block> blocks;
    for (int i = 0; i < 300; ++i) blocks.push_back(para("line " + std::to_string(i)));
    return doc_of(std::move(blocks), "Long");
}

TEST(PageScrollbar, NoThumbWhenThePageFits) {
    EditorFixture f(doc_of({para("short")}));
    EXPECT_FALSE(thumb_quad(f));
    // Presses where a thumb at the top would be, to show that no drag starts without one.
    f.t.simulate_mouse_down({895, 5});
    f.t.simulate_mouse_up({895, 5});
    EXPECT_EQ(f.ed().scrollbar->dragging, 0u);
}

TEST(PageScrollbar, TheThumbWidensUnderThePointerAndDragsThePage) {
    EditorFixture f(long_page());
    auto q = thumb_quad(f);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->bounds.size.width, 4);
    EXPECT_EQ(q->bounds.right(), 898) << "2 px from the edge";
    EXPECT_EQ(std::get<fw::Hsla>(q->background), render::thumb_look(ScrollbarState{}).color);

    // x = 895 lies inside the thumb at rest, which spans 894 to 898, so the same point serves for
    // hovering and pressing.
    const fw::Point on_thumb{895, q->bounds.top() + 5};
    f.t.simulate_mouse_move(on_thumb);
    f.t.run_until_idle();
    q = thumb_quad(f);
    EXPECT_EQ(q->bounds.size.width, 6);

    f.t.simulate_mouse_down(on_thumb);
    f.t.run_until_idle();
    EXPECT_EQ(f.ed().scrollbar->dragging, 1u);
    const Selection before = f.core().selection;
    // Far below the window: the page reaches its end.
    f.t.simulate_mouse_move({895, 5000}, fw::MouseButton::Left);
    f.t.run_until_idle();
    f.t.simulate_mouse_move({895, 5001}, fw::MouseButton::Left);
    f.t.run_until_idle();
    const ScrollMetrics end = render::list_scroll_metrics(*f.ed().page_list);
    EXPECT_NEAR(end.scrolled, end.content - end.viewport, 0.5f);
    EXPECT_EQ(f.core().selection, before) << "dragging the thumb selects nothing";
    // The release happened outside the window: the next move ends the drag.
    f.t.simulate_mouse_move({895, 300});
    f.t.run_until_idle();
    EXPECT_EQ(f.ed().scrollbar->dragging, 0u);
    // Dragging above the top comes back to 0.
    q = thumb_quad(f);
    // The thumb has moved with the page, so its place was read again before this press.
    f.t.simulate_mouse_down({895, q->bounds.top() + 2});
    f.t.simulate_mouse_move({895, -400}, fw::MouseButton::Left);
    f.t.simulate_mouse_up({895, -400});
    f.t.run_until_idle();
    EXPECT_EQ(render::list_scroll_metrics(*f.ed().page_list).scrolled, 0);
    EXPECT_EQ(f.ed().scrollbar->dragging, 0u);
}

TEST(ChromeStyles, ColoursAreAdaptedToTheAppearance) {
    for (bool dark : {false, true}) {
        // The expected colours go through the same adaptation, so the appearance has to be
        // switched before either side is computed.
        theme::update_dark_mode(dark ? "dark" : "light");
        ScrollbarState dragged;
        dragged.dragging = 1;
        EXPECT_EQ(render::thumb_look(dragged).color, ui::fw_color(theme::adapt_color(theme::hex_hsla(0, 0.4f))));
        EXPECT_EQ(render::thumb_look(dragged).width, 6);
        EXPECT_EQ(render::thumb_look({}).color, ui::fw_color(theme::adapt_color(theme::hex_hsla(0x1F2329, 0.3f))));
    }
    theme::update_dark_mode("light");
}

// The pin button's icon turns blue while the pointer is anywhere over its group.
TEST(ChromeStyles, ThePinButtonsGroupHoverTurnsItsIconAccent) {
    EditorFixture f(doc_of({of_kind(BlockKind::Heading{1, false}, "A")}));
    const fw::Bounds pin = *f.t.bounds_of("cat-pin-false");
    // Reads the newest scene on each call. With no icon in the button it returns a default colour,
    // which then fails the comparison with the accent.
    auto icon_color = [&] {
        const auto icons = svgs_in(f.t.scene(), pin);
        return icons.empty() ? fw::Hsla{} : icons[0].color;
    };
    const fw::Hsla rest = icon_color();
    // One pixel inside the corner and not at the centre, so it is the group's hover that colours
    // the icon.
    f.t.simulate_mouse_move({pin.left() + 1, pin.top() + 1});
    f.t.run_until_idle();
    EXPECT_NE(icon_color(), rest);
    EXPECT_EQ(icon_color(), ui::fw_color(theme::adapt_color(theme::hex_hsla(0x3A85F7, 1))));
}

}  // namespace
}  // namespace velto::editor
