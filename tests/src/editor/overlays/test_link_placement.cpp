// Where the link panel and the link card go, from the rectangles of the
// link's laid-out lines.

#include <gtest/gtest.h>

#include <vector>

#include "src/editor/overlays/link_placement.hpp"

namespace {

using namespace velto;
using namespace velto::overlays;

TEST(LinkPanelPlacement, UnderTheLastLineAtTheStartsX) {
    struct Case {
        const char* what;
        fw::Point caret;
        std::vector<fw::Bounds> rects;
        fw::Point want;
    };
    const Case cases[] = {
        {"one line", {130, 40}, {fw::bounds(130, 40, 60, 24)}, {130, 64}},
        // The second line starts further left and lies lower: its bottom, the start's x.
        {"two lines", {400, 40}, {fw::bounds(400, 40, 200, 24), fw::bounds(120, 64, 80, 24)}, {400, 88}},
        {"empty range", {210, 100}, {}, {210, 124}},
    };
    for (const auto& c : cases) EXPECT_EQ(link_panel_point(c.caret, c.rects, 24), c.want) << c.what;
}

TEST(LinkCardPlacement, CentredAboveUnlessTooCloseToTheTop) {
    const fw::Point origin{20, 10};
    struct Case {
        const char* what;
        std::vector<fw::Bounds> rects;
        float viewport_top;
        std::optional<Placement> want;
    };
    const Case cases[] = {
        {"room above", {fw::bounds(200, 100, 60, 24)}, 0, Placement{{72.5f - 20, 93 - 10}, fw::Corner::BottomLeft}},
        // Exactly a card and a gap below the top still fits above.
        {"49 px under the top", {fw::bounds(200, 149, 60, 24)}, 100, Placement{{52.5f, 132}, fw::Corner::BottomLeft}},
        {"48 px under the top", {fw::bounds(200, 148, 60, 24)}, 100, Placement{{52.5f, 169}, fw::Corner::TopLeft}},
        // A wrapped link: centred on both lines, above the first.
        {"two lines",
         {fw::bounds(500, 200, 100, 24), fw::bounds(120, 224, 60, 24)},
         0,
         Placement{{360 - 157.5f - 20, 193 - 10}, fw::Corner::BottomLeft}},
        {"two lines near the top",
         {fw::bounds(500, 20, 100, 24), fw::bounds(120, 44, 60, 24)},
         0,
         Placement{{360 - 157.5f - 20, 75 - 10}, fw::Corner::TopLeft}},
        {"no rectangles", {}, 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(link_card_placement(c.rects, c.viewport_top, origin), c.want) << c.what;
}

}  // namespace
