/*
 * Checks tooltips in two stages. First come the pure functions: splitting text into lines, sizing
 * the bubble, and placing bubble and pointer around an anchor within a viewport. Then the Tooltips
 * fixture draws a page of buttons, hovers one, advances the test clock by the delay and finds the
 * bubble and its pointer among the painted primitives. The drawn tests expect the same 8 pixel gap
 * as the placement table.
 */
#include "src/ui/tooltip.hpp"

#include "tests/src/ui/ui_fixture.hpp"

using namespace velto;
using namespace velto::ui;

namespace {

using Kind = TooltipArrow::Kind;

TEST(TooltipText, LinesAndBubbleSize) {
    struct Case {
        const char* text;
        std::size_t lines;
    };
    // Each line break opens another line, even at the end of the text: "\n\n" makes three empty
    // lines, and the empty string still makes one.
    const Case cases[] = {{"", 1}, {"保存", 1}, {"保存\n⌘S", 2}, {"末尾换行\n", 2}, {"\n\n", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tooltip_lines(c.text).size(), c.lines);
    }
    EXPECT_EQ(tooltip_lines("a\n").back(), "");
    // The bubble adds 20 to the text width; its height is 12 plus 18 for each line, so one line
    // gives 30 and two give 48.
    EXPECT_EQ(tooltip_bubble_size(0, 1), (fw::Size{20, 30}));
    EXPECT_EQ(tooltip_bubble_size(41.5f, 2), (fw::Size{61.5f, 48}));
}

TEST(TooltipPlacement, BubbleAndPointerNearEachEdge) {
    const fw::Size window{800, 600};
    struct Case {
        const char* what;
        // A raw byte rather than the enum, so that a value without a name, such as 7, can be
        // tried. 0 is below, 1 above and 2 beside.
        std::uint8_t placement;
        fw::Bounds anchor;
        fw::Point origin;
        // For a vertical pointer the numbers are its centre x, the y of its base on the bubble and
        // the y of its tip, 5 pixels towards the anchor. Beside the anchor they are the x of the
        // base, the centre y and 0.
        TooltipArrow arrow;
        // Rows that leave out the last two members get the usual window and a bubble of 100 by 30.
        fw::Size viewport = {800, 600};
        fw::Size size = {100, 30};
    };
    // For an anchor at 100, 100 of 40 by 20, the centre is 120, so the bubble starts at 70, and at
    // 120 + 8 = 128 below. With the anchor at 570 it would end at 628, past 600, so it flips to
    // 570 - 8 - 30 = 532. If neither side has room, below still goes above, even off the top,
    // while beside stays on the right. Sideways the bubble is pushed back into the window, but the
    // pointer stays at the anchor's centre.
    const Case cases[] = {
        {"below", 0, fw::bounds(100, 100, 40, 20), {70, 128}, {Kind::Vertical, 120, 128, 123}},
        {"below, no room: above", 0, fw::bounds(100, 570, 40, 20), {70, 532}, {Kind::Vertical, 120, 562, 567}},
        {"below, no room either side: above off the top",
         0,
         fw::bounds(100, 10, 40, 20),
         {70, -28},
         {Kind::Vertical, 120, 2, 7},
         {800, 40}},
        {"below, left edge", 0, fw::bounds(0, 100, 20, 20), {0, 128}, {Kind::Vertical, 10, 128, 123}},
        {"below, right edge", 0, fw::bounds(780, 100, 20, 20), {700, 128}, {Kind::Vertical, 790, 128, 123}},
        {"below, wider than the window",
         0,
         fw::bounds(100, 100, 40, 20),
         {0, 128},
         {Kind::Vertical, 120, 128, 123},
         window,
         {900, 30}},
        {"below, 20 wide",
         0,
         fw::bounds(100, 100, 200, 20),
         {190, 128},
         {Kind::Vertical, 200, 128, 123},
         window,
         {20, 30}},
        {"any other byte is below", 7, fw::bounds(100, 100, 40, 20), {70, 128}, {Kind::Vertical, 120, 128, 123}},
        {"above", 1, fw::bounds(100, 100, 40, 20), {70, 62}, {Kind::Vertical, 120, 92, 97}},
        {"above, no room: below", 1, fw::bounds(100, 10, 40, 20), {70, 38}, {Kind::Vertical, 120, 38, 33}},
        {"above, exactly enough room", 1, fw::bounds(100, 38, 40, 20), {70, 0}, {Kind::Vertical, 120, 30, 35}},
        {"beside", 2, fw::bounds(100, 100, 40, 20), {148, 95}, {Kind::Left, 148, 110, 0}},
        {"beside, right edge: left", 2, fw::bounds(720, 100, 40, 20), {612, 95}, {Kind::Right, 712, 110, 0}},
        {"beside, no room on the left: stays right",
         2,
         fw::bounds(60, 100, 40, 20),
         {108, 95},
         {Kind::Left, 108, 110, 0},
         {150, 600}},
        {"beside, bottom edge", 2, fw::bounds(100, 590, 40, 10), {148, 570}, {Kind::Left, 148, 590, 0}},
        {"beside, top edge", 2, fw::bounds(100, 0, 40, 10), {148, 0}, {Kind::Left, 148, 10, 0}},
        {"beside, taller than the window",
         2,
         fw::bounds(100, 100, 40, 20),
         {148, 0},
         {Kind::Left, 148, 110, 0},
         window,
         {100, 700}},
    };
    // In the bottom edge row the bubble is held at 570 and the pointer moves from 595 to 590,
    // which keeps it 10 pixels from the bubble's end. The top edge row does the same, from 5 to
    // 10.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = place_tooltip(c.anchor, c.size, c.viewport, TooltipPlacement(c.placement));
        EXPECT_EQ(g.origin, c.origin);
        EXPECT_EQ(g.arrow, c.arrow);
    }
}

// ---- shown in a window ----

fw::Hsla bubble_light() { return fw::Hsla{0.6f, 0.0562f, 0.1745f, 1}; }
fw::Hsla bubble_dark() { return fw::Hsla{0.6111f, 0.0252f, 0.2333f, 1}; }

class Tooltips : public kit_test::KitTest {
protected:
    // Three buttons with the three placements, and one without an anchor.
    void open_page() {
        open({480, 260}, [](fw::Window&) {
            auto button = [](const char* id, const char* label) {
                // The fixed size and the one pixel border let the tests work out the anchor from
                // the button's bounds.
                return fw::div()
                    .id(id)
                    .flex_row()
                    .items_center()
                    .justify_center()
                    .w(90)
                    .h(30)
                    .rounded(8)
                    .bg(rgb_color(0xFFFFFF))
                    .border(1)
                    .border_color(black_alpha(0.075f))
                    .child(label);
            };
            // The buttons stand where their placement has a known result. "tip-above" has room
            // over it, and "tip-beside" is too close to the right edge. "tip-free" gets a shared
            // anchor that stays empty, since nothing here fills it in.
            return fw::into_any(
                fw::div()
                    .size_full()
                    .bg(fw::rgb(0xF3F4F6))
                    .text_size(13)
                    .text_color(rgb_color(TEXT_COLOR))
                    .child(fw::div().absolute().left(40).top(40).child(
                        tooltip(button("tip-below", "下方"), "新建文档", "⌘N")))
                    .child(fw::div().absolute().left(200).top(180).child(Tooltip::attach(
                        button("tip-above", "上方"), tooltip_text("加粗", "⌘B", "**文本**"), TooltipPlacement::Above)))
                    .child(fw::div().absolute().left(360).top(110).child(
                        Tooltip::attach(button("tip-beside", "旁边"), "复制链接", TooltipPlacement::Beside)))
                    .child(fw::div().absolute().left(200).top(40).child(
                        button("tip-free", "无锚点")
                            .tooltip(Tooltip::builder("没有锚点", std::make_shared<std::optional<fw::Bounds>>(),
                                                      TooltipPlacement::Below)))));
        });
    }
    // Hovers the element and waits out the delay on the test clock, without real waiting. Moving
    // away first makes the hover start afresh, which matters when the same element is shown twice.
    // The page must be open already.
    void show(const char* id) {
        hover_away();
        hover(id);
        t.advance_clock(fw::TOOLTIP_DELAY);
    }
    // The bubble: the quad painted in the bubble colour above the page.
    std::optional<fw::Bounds> bubble(fw::Hsla color) {
        std::optional<fw::Bounds> found;
        // If several quads match, the one painted last is returned.
        for (const auto& p : t.scene().primitives)
            if (auto* q = std::get_if<fw::Quad>(&p.kind); q && p.layer > 0 && q->background == fw::Background{color})
                found = q->bounds;
        return found;
    }
    // The pointer is drawn as a path; null means none was painted. The result points into the
    // current scene, so read it before the next redraw.
    const fw::PathPrimitive* pointer() {
        auto paths = t.scene().all<fw::PathPrimitive>();
        return paths.empty() ? nullptr : paths.back();
    }
};

TEST_F(Tooltips, NothingShowsBeforeTheDelay) {
    open_page();
    hover("tip-below");
    // The two halves add up to exactly the delay: still hidden at half time, shown when it is
    // reached.
    t.advance_clock(fw::TOOLTIP_DELAY / 2);
    EXPECT_FALSE(bubble(bubble_light()));
    t.advance_clock(fw::TOOLTIP_DELAY / 2);
    EXPECT_TRUE(bubble(bubble_light()));
}

TEST_F(Tooltips, BelowTheElementWithItsPointerUp) {
    open_page();
    show("tip-below");
    // The anchor is the canvas over the button's padding box, inside its 1 px border.
    const fw::Bounds anchor = bounds("tip-below").inset(1);
    auto b = bubble(bubble_light());
    ASSERT_TRUE(b);
    // The gap of 8 is measured from the anchor, one pixel inside the button's outer edge.
    EXPECT_FLOAT_EQ(b->top(), anchor.bottom() + 8);
    EXPECT_FLOAT_EQ(b->size.height, 30);
    EXPECT_NEAR(b->center().x, anchor.center().x, 0.5);
    auto* p = pointer();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->color, bubble_light());
    // Base on the bubble's top edge, centred on the anchor; the tip above it.
    EXPECT_EQ(p->commands.front().to, (fw::Point{anchor.center().x - 5, b->top()}));
    EXPECT_LT(p->commands[1].to.y, b->top());
    EXPECT_EQ(p->commands.back().kind, fw::PathCommand::Kind::Close);
    save("ui/tooltip-below.png");
}

TEST_F(Tooltips, AboveTheElementWithTwoLines) {
    open_page();
    show("tip-above");
    const fw::Bounds anchor = bounds("tip-above").inset(1);
    auto b = bubble(bubble_light());
    ASSERT_TRUE(b);
    // Label and shortcut share one line and the Markdown text takes the second, which gives 12 + 2
    // * 18 = 48.
    EXPECT_FLOAT_EQ(b->size.height, 48) << "label with hint, then the Markdown line";
    EXPECT_FLOAT_EQ(b->bottom(), anchor.top() - 8);
    auto* p = pointer();
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ(p->commands.front().to.y, b->bottom());
    EXPECT_GT(p->commands[1].to.y, b->bottom());
    save("ui/tooltip-above.png");
}

TEST_F(Tooltips, BesideTheElementGoesLeftAtTheRightEdge) {
    open_page();
    show("tip-beside");
    const fw::Bounds anchor = bounds("tip-beside").inset(1);
    auto b = bubble(bubble_light());
    ASSERT_TRUE(b);
    // 360 + 90 + 8 leaves no room on the right of a 480 window.
    EXPECT_NEAR(b->right(), anchor.left() - 8, 1.0);
    // The pointer's base is centred on the same height, so its first corner is 5 above the middle
    // of the button.
    EXPECT_NEAR(b->center().y, anchor.center().y, 0.01);
    auto* p = pointer();
    ASSERT_TRUE(p);
    EXPECT_GT(p->commands[1].to.x, p->commands.front().to.x) << "the tip points right, at the element";
    EXPECT_FLOAT_EQ(p->commands.front().to.y, anchor.center().y - 5);
    save("ui/tooltip-beside.png");
}

TEST_F(Tooltips, WithoutAnAnchorTheBubbleSitsBelowRightOfThePointer) {
    open_page();
    show("tip-free");
    const fw::Point mouse = bounds("tip-free").center();
    auto b = bubble(bubble_light());
    ASSERT_TRUE(b);
    // With no anchor the mouse decides. It rests at the button's centre, 245, 55, so the bubble
    // starts at 254, 66, and no pointer is drawn because there is no element to aim at.
    EXPECT_EQ(b->origin, (mouse + fw::Point{9, 11}));
    EXPECT_EQ(pointer(), nullptr);
}

TEST_F(Tooltips, DarkBubbleAndWhiteText) {
    // Set before the page opens, so that the colours chosen while drawing are the dark ones.
    theme::DARK_MODE = true;
    open_page();
    show("tip-below");
    EXPECT_FALSE(bubble(bubble_light()));
    ASSERT_TRUE(bubble(bubble_dark()));
    EXPECT_EQ(pointer()->color, bubble_dark());
    // The labels of the page are on layer 0 and keep their own colour; glyphs above it belong to
    // the tooltip.
    for (const auto& p : t.scene().primitives)
        if (auto* g = std::get_if<fw::GlyphRunPrimitive>(&p.kind); g && p.layer > 0) {
            EXPECT_EQ(g->color, fw::white());
        }
}

TEST_F(Tooltips, BubbleFollowsItsElementWhenItMoves) {
    // The window content captures this by reference, so a new value takes effect at the next
    // redraw. It must live as long as the window may draw.
    float left = 40;
    open({400, 200}, [&](fw::Window&) {
        return fw::into_any(fw::div().size_full().child(fw::div().absolute().left(left).top(40).child(
            tooltip(fw::div().id("moving").size(40), "移动", std::nullopt))));
    });
    show("moving");
    auto first = bubble(bubble_light());
    ASSERT_TRUE(first);
    left = 140;
    // Lays the element out at its new place before the mouse goes there; the anchor has to be
    // taken again, not kept from the first tooltip.
    redraw();
    show("moving");
    auto second = bubble(bubble_light());
    ASSERT_TRUE(second);
    // The text and so the width are unchanged, which makes the shift of the left edge equal to
    // that of the element, 140 - 40.
    EXPECT_FLOAT_EQ(second->left() - first->left(), 100);
}

}  // namespace
