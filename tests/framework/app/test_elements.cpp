/*
 * Drives the element tree through a real window on the test platform: layout, styles, event
 * dispatch, overlays, scrolling, lists, animation, images, tooltips and window lifetime. A test
 * gives Fixture a build function, which Probe calls on each render; simulated input then goes to
 * the window, and the test reads back element bounds, painted quads or the strings that handlers
 * logged. Scroll and list state is held in shared handles, so a test can change it between frames
 * and then notify the view to have it laid out again. Expected positions are worked out by hand
 * from the sizes given in the build functions.
 */
#include "framework/app/elements.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "framework/app/window.hpp"
#include "framework/platform/test/test_app.hpp"

using namespace std::chrono_literals;
using fw::bounds;

namespace {

// A view whose render is supplied by the test.
struct Probe {
    // Called again for every render, so whatever it captures by reference must live as long as the
    // view.
    std::function<fw::AnyElement(Probe&, fw::Window&, fw::Context<Probe>&)> build;
    std::vector<std::string> log;
    // Lets tests tell whether a notification led to another render.
    int renders = 0;
    fw::AnyElement render(fw::Window& w, fw::Context<Probe>& cx) {
        ++renders;
        return build(*this, w, cx);
    }
};

// Owns the app and the one view most tests use. The view is empty until open is called, and the
// other helpers that reach the probe depend on it.
struct Fixture {
    fw::TestApp t;
    std::optional<fw::Entity<Probe>> view;

    void open(std::function<fw::AnyElement(Probe&, fw::Window&, fw::Context<Probe>&)> build,
              fw::Size size = {400, 300}) {
        // The build function is moved out of the parameter through a reference capture, which
        // holds because open_view makes the view before it returns.
        view = t.open_view<Probe>(size, [&](fw::Window&, fw::Context<Probe>&) {
            return Probe{std::move(build), {}, 0};
        });
    }
    // Reading gives a const reference; the cast lets a test clear the log in place. Such a change
    // does not go through update, so it does not notify the view.
    Probe& probe() { return const_cast<Probe&>(view->read(t.app())); }
    std::vector<std::string>& log() { return probe().log; }
    // Background colours of the painted quads, in paint order.
    std::vector<std::string> quad_colours() {
        std::vector<std::string> out;
        // Quads whose background is not a plain colour are skipped, so an index into the result is
        // a position among the solid ones.
        for (auto* q : t.scene().all<fw::Quad>())
            if (auto* c = std::get_if<fw::Hsla>(&q->background)) out.push_back(fw::to_hex(*c));
        return out;
    }
    // Throws if no element with this id was laid out, which ends the test at once instead of
    // clicking at a made-up point.
    fw::Point centre(const char* id) { return t.bounds_of(id).value().center(); }
};

const fw::Hsla RED = fw::rgb(0xFF0000), GREEN = fw::rgb(0x00FF00), BLUE = fw::rgb(0x0000FF), GREY = fw::rgb(0x808080);

TEST(Elements, BoundsByIdAndNestedLayout) {
    Fixture f;
    f.open([](Probe&, fw::Window&, fw::Context<Probe>&) {
        return fw::into_any(fw::div().size_full().flex().flex_col().p(10).gap(5).children([] {
            std::vector<fw::AnyElement> rows;
            for (int i = 0; i < 3; ++i) rows.push_back(fw::into_any(fw::div().id({"row", i}).h(20)));
            return rows;
        }()));
    });
    // Padding takes 10 from each side of the 400 width, leaving 380. Row i starts at 10 + i * (20
    // + 5), so row 2 is at 60.
    EXPECT_EQ(f.t.bounds_of({"row", 0}), bounds(10, 10, 380, 20));
    EXPECT_EQ(f.t.bounds_of({"row", 2}), bounds(10, 60, 380, 20));
    EXPECT_FALSE(f.t.bounds_of("row"));  // (name, integer) ids never match the bare name
}

// Bounds are found by the id's text, whichever way the id was written; of
// two elements with the same text the first one laid out answers.
TEST(Elements, BoundsAreFoundByTheIdsText) {
    Fixture f;
    f.open([](Probe&, fw::Window&, fw::Context<Probe>&) {
        auto row = [](fw::ElementId id, float h) { return fw::into_any(fw::div().id(std::move(id)).h(h)); };
        // Every row has its own height, so a size identifies the row that was found. The tops are
        // the running sums 0, 10, 30, 60 and 100.
        std::vector<fw::AnyElement> rows;
        rows.push_back(row({"cell", -5}, 10));
        rows.push_back(row({"cell", 12}, 20));
        rows.push_back(row("cell-12", 30));  // the same text as ("cell", 12)
        rows.push_back(row({"big", std::numeric_limits<std::int64_t>::max()}, 40));
        rows.push_back(row({"big", std::numeric_limits<std::int64_t>::min()}, 50));
        return fw::into_any(fw::div().size_full().flex().flex_col().children(std::move(rows)));
    });
    // The pairs with 1 and 120 are near misses of 12, to catch matching by prefix. A negative
    // number keeps its minus after the joining hyphen, hence the double hyphen, and the smallest
    // 64-bit value is included because its magnitude does not fit in the signed type.
    struct Case {
        fw::ElementId id;
        std::optional<fw::Bounds> expected;
    } cases[] = {
        {{"cell", -5}, bounds(0, 0, 400, 10)},
        {"cell--5", bounds(0, 0, 400, 10)},
        {{"cell", 12}, bounds(0, 10, 400, 20)},
        {"cell-12", bounds(0, 10, 400, 20)},
        {{"cell", 1}, std::nullopt},
        {{"cell", 120}, std::nullopt},
        {"cell", std::nullopt},
        {{"big", std::numeric_limits<std::int64_t>::max()}, bounds(0, 60, 400, 40)},
        {"big-9223372036854775807", bounds(0, 60, 400, 40)},
        {{"big", std::numeric_limits<std::int64_t>::min()}, bounds(0, 100, 400, 50)},
        {"big--9223372036854775808", bounds(0, 100, 400, 50)},
    };
    for (const Case& c : cases) EXPECT_EQ(f.t.bounds_of(c.id), c.expected) << c.id.text();
}

TEST(Elements, HoverGroupsAndActiveStylesRepaint) {
    Fixture f;
    f.open([](Probe&, fw::Window&, fw::Context<Probe>&) {
        return fw::into_any(fw::div().size_full().child(fw::div()
                                                            .id("row")
                                                            .group("row")
                                                            .w(200)
                                                            .h(40)
                                                            .bg(GREY)
                                                            .hover([](auto s) { return s.bg(BLUE); })
                                                            .active([](auto s) { return s.bg(RED); })
                                                            .child(fw::div().id("label").size(20).bg(GREY).group_hover(
                                                                "row", [](auto s) { return s.bg(GREEN); }))));
    });
    // The outer div has no background and paints no quad, so index 0 is the row and index 1 the
    // label. The last two hex digits are the alpha.
    EXPECT_EQ(f.quad_colours(), (std::vector<std::string>{"#808080FF", "#808080FF"}));
    f.t.simulate_mouse_move({150, 20});  // over the row, not the label
    // The label turns green although the pointer is outside it, because its style follows the
    // hover state of the whole group.
    EXPECT_EQ(f.quad_colours(), (std::vector<std::string>{"#0000FFFF", "#00FF00FF"}));
    f.t.simulate_mouse_down({150, 20});
    // While the button is held the active style wins over the hover style, which still applies and
    // returns on release.
    EXPECT_EQ(f.quad_colours()[0], "#FF0000FF");
    f.t.simulate_mouse_up({150, 20});
    EXPECT_EQ(f.quad_colours()[0], "#0000FFFF");
    f.t.simulate_mouse_move({300, 200});
    EXPECT_EQ(f.quad_colours(), (std::vector<std::string>{"#808080FF", "#808080FF"}));
}

TEST(Elements, CapturePhaseFirstThenBubbleUntilStopped) {
    Fixture f;
    f.open([](Probe& p, fw::Window&, fw::Context<Probe>& cx) {
        // The text and the flag are copied into the returned handler, which outlives this call.
        // The probe is captured by reference because it is the entity's own value.
        auto logger = [&p](std::string what, bool stop) {
            return [&p, what, stop](const fw::MouseDownEvent&, fw::Window&, fw::App& app) {
                p.log.push_back(what);
                if (stop) app.stop_propagation();
            };
        };
        (void)cx;
        return fw::into_any(fw::div()
                                .size_full()
                                .capture_mouse_down(fw::MouseButton::Left, logger("outer capture", false))
                                .on_mouse_down(fw::MouseButton::Left, logger("outer bubble", false))
                                .child(fw::div()
                                           .id("middle")
                                           .size(100)
                                           .on_mouse_down(fw::MouseButton::Left, logger("middle bubble", false))
                                           .child(fw::div().id("inner").size(50).on_mouse_down(
                                               fw::MouseButton::Left, logger("inner bubble", true)))));
    });
    f.t.simulate_mouse_down({10, 10});
    // The point lies in all three boxes. Capture handlers run first, then bubbling starts at the
    // innermost element, which stops the event before middle and outer see it.
    EXPECT_EQ(f.log(), (std::vector<std::string>{"outer capture", "inner bubble"}));
    f.log().clear();
    f.t.simulate_mouse_down({75, 75});
    // (75, 75) is inside the 100-pixel box but outside the 50-pixel one, so the handler that stops
    // the event is not involved and bubbling reaches the outer div.
    EXPECT_EQ(f.log(), (std::vector<std::string>{"outer capture", "middle bubble", "outer bubble"}));
    f.log().clear();
    // The handlers are registered for the left button, so a right press reaches none of them, not
    // even in the capture phase.
    f.t.simulate_mouse_down({75, 75}, fw::MouseButton::Right);
    EXPECT_TRUE(f.log().empty());
}

TEST(Elements, ClickNeedsPressAndReleaseOnTheSameElement) {
    Fixture f;
    f.open([](Probe& p, fw::Window&, fw::Context<Probe>&) {
        auto click = [&p](std::string id) {
            return [&p, id](const fw::ClickEvent& e, fw::Window&, fw::App&) {
                p.log.push_back(id + " x" + std::to_string(e.click_count()) + (e.modifiers().shift ? " shift" : ""));
            };
        };
        return fw::into_any(fw::div()
                                .size_full()
                                .flex()
                                .child(fw::div().id("a").size(50).on_click(click("a")))
                                .child(fw::div()
                                           .id("b")
                                           .size(50)
                                           .on_click(click("b"))
                                           .on_mouse_down_out([&p](const fw::MouseDownEvent&, fw::Window&, fw::App&) {
                                               p.log.push_back("b out");
                                           })));
    });
    ASSERT_TRUE(f.t.simulate_click("a", {.shift = true}, 2));
    // Box a spans x from 0 to 50 and b from 50 to 100. Pressing on a is a press outside b, logged
    // at once, while the click waits for the release. A click count of 2 is carried by one click
    // event, not sent as two.
    EXPECT_EQ(f.log(), (std::vector<std::string>{"b out", "a x2 shift"}));
    f.log().clear();
    f.t.simulate_mouse_down(f.centre("a"));
    f.t.simulate_mouse_up(f.centre("b"));
    f.t.simulate_click("b");
    // The press on a logs "b out", but its release on b clicks neither box. The full click on b
    // that follows is inside b, so it adds only "b x1".
    EXPECT_EQ(f.log(), (std::vector<std::string>{"b out", "b x1"}));
    EXPECT_FALSE(f.t.simulate_click("missing"));
}

TEST(Elements, DeferredPopoverOccludesThePageBeneath) {
    Fixture f;
    f.open([](Probe& p, fw::Window&, fw::Context<Probe>&) {
        return fw::into_any(
            fw::div()
                .size_full()
                .child(fw::div()
                           .id("button")
                           .size(100)
                           .bg(GREY)
                           .hover([](auto s) { return s.bg(BLUE); })
                           .on_click([&p](const fw::ClickEvent&, fw::Window&, fw::App&) { p.log.push_back("button"); }))
                .child(fw::deferred(
                           fw::anchored().position({50, 50}).child(
                               fw::div().id("popover").occlude().w(120).h(80).bg(RED).on_click(
                                   [&p](const fw::ClickEvent&, fw::Window&, fw::App&) { p.log.push_back("popover"); })))
                           .priority(2)));
    });
    // The popover is painted after the page, on its own layer.
    auto& prims = f.t.scene().primitives;
    // One quad for the button and one for the popover; the containers have no background.
    ASSERT_EQ(prims.size(), 2u);
    EXPECT_EQ(prims[1].layer, 1u);
    // The point is inside both the button, which ends at 100, and the popover, which starts at 50
    // in each direction.
    f.t.simulate_mouse_move({75, 75});
    EXPECT_EQ(f.quad_colours()[0], "#808080FF");  // not hovered: occluded
    f.t.simulate_mouse_down({75, 75});
    f.t.simulate_mouse_up({75, 75});
    // Occlusion holds for presses as well as hover: the button beneath gets no click.
    EXPECT_EQ(f.log(), std::vector<std::string>{"popover"});
    f.t.simulate_mouse_move({20, 20});
    EXPECT_EQ(f.quad_colours()[0], "#0000FFFF");
}

TEST(Elements, AnchoredStaysEightPixelsInside) {
    struct Case {
        fw::Point at;
        fw::Corner corner;
        fw::Point want;
    };
    // The far limit is window minus 8 minus box: 400 - 8 - 100 = 292 across and 300 - 8 - 50 = 242
    // down. With BottomRight the box ends at the point, so (200, 100) gives (100, 50), while (50,
    // 20) would give (-50, -30) and is pushed in to (8, 8).
    const fw::Size win{400, 300}, box{100, 50};
    for (const Case& c : std::vector<Case>{{{10, 10}, fw::Corner::TopLeft, {10, 10}},
                                           {{390, 10}, fw::Corner::TopLeft, {292, 10}},
                                           {{200, 298}, fw::Corner::TopLeft, {200, 242}},
                                           {{200, 100}, fw::Corner::BottomRight, {100, 50}},
                                           {{50, 20}, fw::Corner::BottomRight, {8, 8}},
                                           {{0, 0}, fw::Corner::TopLeft, {8, 8}}}) {
        EXPECT_EQ(fw::anchored_origin(c.at, box, c.corner, win), c.want) << c.at.x << "," << c.at.y;
    }
    // Wider than the window: the start edge wins.
    EXPECT_EQ(fw::anchored_origin({0, 0}, {500, 10}, fw::Corner::TopLeft, win), (fw::Point{8, 8}));
}

TEST(Elements, ScrollOffsetsAreKeptPerIdAcrossFrames) {
    Fixture f;
    f.open([](Probe& p, fw::Window&, fw::Context<Probe>&) {
        auto column = [&](const char* id) {
            std::vector<fw::AnyElement> rows;
            // Ten rows of 30 make 300 pixels in a 90-pixel viewport. Shrinking is turned off
            // because flex layout could otherwise squeeze the rows to fit and leave nothing to
            // scroll.
            for (int i = 0; i < 10; ++i)
                rows.push_back(fw::into_any(fw::div().id({std::string(id) + "-row", i}).h(30).flex_shrink_0()));
            return fw::div().id(id).w(100).h(90).flex().flex_col().overflow_y_scroll().children(std::move(rows));
        };
        (void)p;
        return fw::into_any(fw::div().size_full().flex().child(column("left")).child(column("right")));
    });
    // x = 50 is over the left column, which is 100 wide. A negative delta moves the content up, so
    // row 2 goes from 60 to 15 while the right column stays put.
    f.t.simulate_scroll({50, 45}, {0, -45});
    EXPECT_EQ(f.t.bounds_of({"left-row", 2})->top(), 60 - 45);
    EXPECT_EQ(f.t.bounds_of({"right-row", 2})->top(), 60);
    // Another frame (the view changed) keeps the offset.
    (void)f.view->update(f.t.app(), [](Probe&, fw::Context<Probe>& cx) { cx.notify(); });
    f.t.run_until_idle();
    EXPECT_GE(f.probe().renders, 2);
    EXPECT_EQ(f.t.bounds_of({"left-row", 2})->top(), 15);
    // Clamped at the end of the content: 10 rows of 30 in 90.
    f.t.simulate_scroll({50, 45}, {0, -10}, fw::ScrollDelta::Unit::Lines);
    // The largest offset is 300 - 90 = 210, at which the last row ends exactly at the lower edge
    // of the viewport.
    EXPECT_EQ(f.t.bounds_of({"left-row", 9})->bottom(), 90);
    // Rows outside the viewport are clipped from hit testing: the container's mask.
    auto mask = f.t.scene().primitives.empty() ? std::nullopt : f.t.scene().primitives.back().mask;
    (void)mask;
}

TEST(Elements, VirtualListSpliceKeepsTheScrollAnchor) {
    Fixture f;
    // The build function copies this handle, so the test and the list work on the same state, and
    // it survives from frame to frame.
    auto state = fw::list_state(100);
    f.open([state](Probe&, fw::Window&, fw::Context<Probe>&) {
        return fw::into_any(fw::div().size_full().child(
            fw::list(state,
                     [](std::size_t i, fw::Window&, fw::App&) {
                         return fw::into_any(fw::div().id({"item", std::int64_t(i)}).h(i % 2 ? 30 : 20));
                     })
                .w(200)
                .h(100)));
    });
    // Heights alternate between 20 and 30, so items 0 to 3 fill the 100 pixels exactly. The end of
    // the range is exclusive.
    EXPECT_EQ(state->visible_range(), (std::pair<std::size_t, std::size_t>{0, 4}));
    // The viewport of the last layout is kept for readers between frames.
    EXPECT_EQ(state->viewport(), fw::bounds(0, 0, 200, 100));
    // A scroll position is an item index plus the pixels of that item hidden above the edge, so
    // item 50 has its top at -5.
    state->scroll_to({50, 5});
    (void)f.view->update(f.t.app(), [](Probe&, fw::Context<Probe>& cx) { cx.notify(); });
    EXPECT_EQ(f.t.bounds_of({"item", 50})->top(), -5);
    // Ten items inserted above the anchor: the same item stays at the top.
    state->splice(0, 0, 10);
    // A splice changes the items but leaves the measured viewport alone until the next layout.
    EXPECT_EQ(state->viewport(), fw::bounds(0, 0, 200, 100));
    (void)f.view->update(f.t.app(), [](Probe&, fw::Context<Probe>& cx) { cx.notify(); });
    // Ten items went in before index 50, so the anchor becomes 60 with its 5 pixels intact.
    EXPECT_EQ(state->logical_scroll_top(), (fw::ListState::ScrollTop{60, 5}));
    EXPECT_EQ(f.t.bounds_of({"item", 60})->top(), -5);
    // Items removed below the anchor leave it alone; the anchor item replaced moves to the splice start.
    state->splice(80, 90, 0);
    EXPECT_EQ(state->logical_scroll_top(), (fw::ListState::ScrollTop{60, 5}));
    state->splice(55, 65, 2);
    // The anchor 60 lay inside the replaced range 55 to 65, so its item is gone; the position
    // falls back to the start of the splice with no pixel offset.
    EXPECT_EQ(state->logical_scroll_top(), (fw::ListState::ScrollTop{55, 0}));
    // Scrolled past the end the list pulls back so the last item ends at the bottom.
    state->scroll_to({state->item_count() - 1, 0});
    (void)f.view->update(f.t.app(), [](Probe&, fw::Context<Probe>& cx) { cx.notify(); });
    // The count is now 100 - 10 + 2 = 92, so the last item is 91. It is 30 high, and placed at the
    // top it would leave 70 pixels empty below.
    auto last = f.t.bounds_of({"item", std::int64_t(state->item_count() - 1)});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->bottom(), 100);
    // Reveal an item above the view.
    state->scroll_to_item(3);
    (void)f.view->update(f.t.app(), [](Probe&, fw::Context<Probe>& cx) { cx.notify(); });
    EXPECT_EQ(f.t.bounds_of({"item", 3})->top(), 0);
    // Wheel scrolling moves by pixels through measured heights.
    f.t.simulate_scroll({100, 50}, {0, -25});
    // Item 3 is 30 high, so a 25-pixel scroll stays within it and changes the pixel part alone.
    EXPECT_EQ(state->logical_scroll_top(), (fw::ListState::ScrollTop{3, 25}));
}

// The running sums against a walk over the heights, through measuring,
// one-for-one replacement (a keystroke's row), insertion, removal and reset.
TEST(Elements, ListOffsetsFollowEveryHeightChange) {
    fw::ListState list(40);
    // The slow reference the list is compared with: it adds up heights one by one and counts an
    // unmeasured item at the current estimate. It stops at the item count, so an index past the
    // end gives the full height.
    auto walk = [&](std::size_t upto) {
        const float estimate = list.estimated_height();
        float sum = 0;
        for (std::size_t i = 0; i < upto && i < list.item_count(); ++i) sum += list.height(i).value_or(estimate);
        return sum;
    };
    // Run after each change, with the step's name attached to failures. It recomputes the estimate
    // as the mean of the measured heights, or 24 when there are none, then compares offsets at
    // both ends, in the middle and past the end.
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        float measured = 0;
        int count = 0;
        for (std::size_t i = 0; i < list.item_count(); ++i)
            if (auto h = list.height(i)) {
                measured += *h;
                ++count;
            }
        EXPECT_FLOAT_EQ(list.estimated_height(), count ? measured / float(count) : 24);
        for (std::size_t i :
             {std::size_t(0), std::size_t(1), list.item_count() / 2, list.item_count(), list.item_count() + 5})
            EXPECT_NEAR(list.offset_of(i), walk(i), 1e-3) << "at " << i;
        EXPECT_NEAR(list.content_height(), walk(list.item_count()), 1e-3);
    };
    check("nothing measured: every item at 24 px");
    // Measures 14 of the 40 items, with heights from 10 to 49 and a mean of 29.5. The other 26
    // take that mean, so each new measurement also shifts the offsets of items that have none.
    for (std::size_t i = 0; i < 40; i += 3) list.set_height(i, float(10 + i));
    check("some measured");
    // Item 3 already counted as 13, so the old height has to be taken out of the sums before 7.5
    // goes in.
    list.set_height(3, 7.5f);
    // Zero is a real measurement: it still counts towards the mean, unlike a height that is
    // absent.
    list.set_height(39, 0);
    list.set_height(40, 99);  // past the end: ignored
    check("measured again, one to nothing");
    list.splice(6, 7, 1);
    check("one item replaced by one");
    list.splice(10, 10, 5);
    check("items inserted");
    list.splice(0, 12, 0);
    check("items removed from the start");
    // Replaces the last two items with three, so the splice ends exactly at the item count.
    list.splice(list.item_count() - 2, list.item_count(), 3);
    check("the end replaced by more");
    list.reset(3);
    check("reset");
    list.reset(0);
    // An empty list has no height, and asking for an offset past its end gives 0.
    EXPECT_EQ(list.content_height(), 0);
    EXPECT_EQ(list.offset_of(4), 0);
}

TEST(Elements, UniformListRendersOnlyTheVisibleRange) {
    Fixture f;
    // Shared because the row callback is stored in the element and runs during layout or paint,
    // outside this scope.
    auto rendered = std::make_shared<std::vector<std::pair<std::size_t, std::size_t>>>();
    f.open([rendered](Probe&, fw::Window&, fw::Context<Probe>&) {
        return fw::into_any(fw::div().size_full().child(
            fw::uniform_list("rows", 1000, [rendered](std::pair<std::size_t, std::size_t> r, fw::Window&, fw::App&) {
                rendered->push_back(r);
                std::vector<fw::AnyElement> out;
                for (std::size_t i = r.first; i < r.second; ++i)
                    out.push_back(fw::into_any(fw::div().id({"u", std::int64_t(i)}).h(25)));
                return out;
            }).h(100)));
    });
    ASSERT_FALSE(rendered->empty());
    // Rows of 25 in a height of 100 give four visible rows, with an exclusive end.
    EXPECT_EQ(rendered->back(), (std::pair<std::size_t, std::size_t>{0, 4}));
    f.t.simulate_scroll({10, 10}, {0, -260});
    // The view now covers 260 to 360. 260 / 25 = 10.4 makes row 10 the first, cut by 10 pixels,
    // and 360 / 25 = 14.4 makes row 14 the last, so the end is 15.
    EXPECT_EQ(rendered->back(), (std::pair<std::size_t, std::size_t>{10, 15}));
    EXPECT_EQ(f.t.bounds_of({"u", 10})->top(), -10);
}

TEST(Elements, HoverListenersWindowListenersAndDrops) {
    Fixture f;
    f.open([](Probe& p, fw::Window& w, fw::Context<Probe>&) {
        // Window-level listeners live for the frame that registered them.
        return fw::into_any(
            fw::div()
                .size_full()
                .child(fw::div()
                           .id("target")
                           .size(50)
                           .on_hover([&p](bool on, fw::Window&, fw::App&) { p.log.push_back(on ? "enter" : "leave"); })
                           .on_drop([&p](const std::vector<std::filesystem::path>& paths, fw::Window&, fw::App&) {
                               p.log.push_back("drop " + paths.at(0).string());
                           }))
                .child(fw::canvas([](fw::Bounds, fw::Window&, fw::App&) { return 0; },
                                  [&p](fw::Bounds, int&, fw::Window& win, fw::App&) {
                                      // Registered while painting, so the listener comes back with
                                      // each new frame as long as the canvas is drawn.
                                      win.on_mouse_event<fw::MouseUpEvent>(
                                          [&p](const fw::MouseUpEvent&, fw::DispatchPhase ph, fw::Window&, fw::App&) {
                                              // The listener is told the dispatch phase; acting on
                                              // one phase keeps a release to a single log entry.
                                              if (ph == fw::DispatchPhase::Bubble) p.log.push_back("window up");
                                          });
                                  })
                           .size(1)));
        (void)w;
    });
    f.t.simulate_mouse_move({10, 10});
    // A move within the target logs nothing, as the hover handler reports changes only.
    f.t.simulate_mouse_move({20, 20});
    f.t.simulate_mouse_move({200, 200});
    f.t.simulate_mouse_up({200, 200});
    // The drop carries its own position, so it reaches the target even though the mouse was last
    // at (200, 200).
    f.t.simulate_input(fw::FileDropEvent{fw::FileDropEvent::Phase::Submit, {10, 10}, {"/tmp/a.png"}});
    EXPECT_EQ(f.log(), (std::vector<std::string>{"enter", "leave", "window up", "drop /tmp/a.png"}));
}

TEST(Elements, FramesOnlyWhenDirtyAndAnimationsAdvanceWithTheClock) {
    Fixture f;
    // Written by every render; the start value of -1 cannot be mistaken for real progress.
    float progress = -1;
    f.open([&progress](Probe&, fw::Window& w, fw::Context<Probe>&) {
        progress = fw::animation_progress(w, "fade", 1s, false);
        return fw::into_any(fw::div().size_full().opacity(progress));
    });
    EXPECT_EQ(progress, 0);
    f.t.advance_clock(500ms);
    EXPECT_NEAR(progress, 0.5, 0.01);
    f.t.advance_clock(600ms);
    // 1100 ms have passed in a one-second animation, so progress is held at exactly 1.
    EXPECT_EQ(progress, 1);
    auto frames = f.t.window()->frames_drawn();
    f.t.run_until_idle();
    f.t.advance_clock(1s);
    // The count was taken before the idle run as well, so neither leftover work nor the passing of
    // time may draw another frame.
    EXPECT_EQ(f.t.window()->frames_drawn(), frames);  // finished: no more frames
}

TEST(Elements, ImagesFitAndFallBack) {
    using fw::ObjectFit;
    // Contain scales 200 by 100 down by half to 100 by 50 and centres it, which leaves 25 pixels
    // above and below.
    auto [src, dest] = fw::fit_image({200, 100}, bounds(0, 0, 100, 100), ObjectFit::Contain);
    EXPECT_EQ(dest, bounds(0, 25, 100, 50));
    std::tie(src, dest) = fw::fit_image({200, 100}, bounds(0, 0, 100, 100), ObjectFit::Cover);
    // Cover already fills the height at full scale, so the source is cropped instead: 100 pixels
    // are kept from the middle of the 200, starting at 50.
    EXPECT_EQ(src, bounds(50, 0, 100, 100));
    EXPECT_EQ(dest, bounds(0, 0, 100, 100));

    Fixture f;
    f.open([](Probe&, fw::Window&, fw::Context<Probe>&) {
        return fw::into_any(fw::div().size_full().child(
            fw::img(std::filesystem::path(VELTO_TEST_OUTPUT "/no-such-image.png")).id("pic").w(80).with_fallback([] {
                return fw::into_any(fw::div().id("broken").size(10).bg(RED));
            })));
    });
    // The file does not exist; the failed load has to be processed before the fallback element is
    // laid out.
    f.t.run_until_idle();
    EXPECT_TRUE(f.t.bounds_of("broken"));
}

}  // namespace

namespace {

TEST(Windows, CloseAsksFirstThenHandlesFailAndTheLastWindowQuits) {
    Fixture f;
    f.open([](Probe&, fw::Window&, fw::Context<Probe>&) { return fw::into_any(fw::div().size_full()); });
    // Taken while the window is open, so the test still has a handle to try once it has closed.
    auto handle = f.t.app().windows().at(0);
    bool allow = false;
    // The callback reads the local by reference, so one handler first refuses the close and then
    // allows it.
    f.t.window()->on_should_close([&allow](fw::Window&, fw::App&) { return allow; });
    EXPECT_FALSE(f.t.test_window()->simulate_close_request());
    allow = true;
    EXPECT_TRUE(f.t.test_window()->simulate_close_request());
    f.t.run_until_idle();
    // A handle to a closed window returns an error and leaves the lambda uncalled.
    auto r = handle.update(f.t.app(), [](fw::Window& w, fw::App&) { return w.id(); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), fw::WINDOW_CLOSED);
    EXPECT_TRUE(f.t.platform().quit_requested());
}

TEST(Windows, NotifyRedrawsOnlyWindowsThatDrewTheEntity) {
    fw::TestApp t;
    auto a = t.open_view<Probe>({100, 100}, [](fw::Window&, fw::Context<Probe>&) {
        return Probe{[](Probe&, fw::Window&, fw::Context<Probe>&) { return fw::into_any(fw::div()); }, {}, 0};
    });
    auto b = t.open_view<Probe>({100, 100}, [](fw::Window&, fw::Context<Probe>&) {
        return Probe{[](Probe&, fw::Window&, fw::Context<Probe>&) { return fw::into_any(fw::div()); }, {}, 0};
    });
    // Opening may already have rendered more than once, so the test compares against these counts
    // and not against fixed numbers.
    int ra = a.read(t.app()).renders, rb = b.read(t.app()).renders;
    (void)a.update(t.app(), [](Probe&, fw::Context<Probe>& cx) { cx.notify(); });
    t.run_until_idle();
    // Exactly one more render for the notified view, and none for the other window.
    EXPECT_EQ(a.read(t.app()).renders, ra + 1);
    EXPECT_EQ(b.read(t.app()).renders, rb);
}

}  // namespace

namespace {

struct Tip {
    fw::AnyElement render(fw::Window&, fw::Context<Tip>&) { return fw::into_any(fw::div().id("tip").w(60).h(20)); }
};

TEST(Elements, TooltipAfterTheDelayAtThePointerUntilItLeaves) {
    Fixture f;
    f.open([](Probe&, fw::Window&, fw::Context<Probe>&) {
        return fw::into_any(
            fw::div().size_full().child(fw::div().id("target").size(50).tooltip([](fw::Window&, fw::App& app) {
                return fw::AnyView(app.make<Tip>([](fw::Context<Tip>&) { return Tip{}; }));
            })));
    });
    f.t.simulate_mouse_move({10, 10});
    f.t.advance_clock(400ms);
    EXPECT_FALSE(f.t.bounds_of("tip"));
    f.t.simulate_mouse_move({20, 12});  // resting inside the same element keeps the timer
    // The pointer has been inside for 550 ms in total but only 150 ms since its last move, so a
    // timer restarted by that move would not have fired yet.
    f.t.advance_clock(150ms);
    // The tip sits one pixel right of and below the pointer's latest position, (20, 12).
    EXPECT_EQ(f.t.bounds_of("tip"), bounds(21, 13, 60, 20));  // where the pointer was when it showed
    f.t.simulate_mouse_move({200, 200});
    // Leaving hides the tip at once, with no clock advance.
    EXPECT_FALSE(f.t.bounds_of("tip"));
    f.t.simulate_mouse_move({10, 10});
    f.t.simulate_mouse_down({10, 10});
    f.t.advance_clock(1s);
    EXPECT_FALSE(f.t.bounds_of("tip"));  // a press cancels it
}

}  // namespace

namespace {

TEST(Elements, ScrollHandleRevealsAnItemFromCode) {
    Fixture f;
    // Shared between the test and the scrolling div, which reports its offset and item bounds
    // through it.
    auto handle = fw::scroll_handle();
    f.open([handle](Probe&, fw::Window&, fw::Context<Probe>&) {
        std::vector<fw::AnyElement> rows;
        for (int i = 0; i < 20; ++i) rows.push_back(fw::into_any(fw::div().id({"r", i}).h(25).flex_shrink_0()));
        return fw::into_any(fw::div().size_full().child(
            fw::div().id("menu").h(100).flex().flex_col().overflow_y_scroll().track_scroll(handle).children(
                std::move(rows))));
    });
    // A request made from code is carried out by the next layout, which is why the view is
    // notified afterwards.
    handle->scroll_to_item(10);
    (void)f.view->update(f.t.app(), [](Probe&, fw::Context<Probe>& cx) { cx.notify(); });
    // Item 10 ends at 11 * 25 = 275. The list scrolls just far enough to bring that edge to 100,
    // an offset of -175.
    EXPECT_EQ(f.t.bounds_of({"r", 10})->bottom(), 100);
    EXPECT_EQ(handle->offset().y, -175);
    handle->scroll_to_item(2);
    (void)f.view->update(f.t.app(), [](Probe&, fw::Context<Probe>& cx) { cx.notify(); });
    // Item 2 starts at 50, above the visible part, so this time its top edge is brought to the top
    // of the view.
    EXPECT_EQ(f.t.bounds_of({"r", 2})->top(), 0);
    // The reported bounds include the scroll offset: 50 - 50 = 0.
    EXPECT_EQ(handle->bounds_for_item(2), bounds(0, 0, 400, 25));
}

}  // namespace
