// Where the selection toolbars go, what the image toolbar holds, the
// turn-into list's direction and the web search address, as tables.

#include <gtest/gtest.h>

#include "src/editor/link/link.hpp"
#include "src/editor/overlays/toolbars.hpp"

namespace {

using namespace velto;
using namespace velto::overlays;

const fw::Bounds AREA = fw::bounds(100, 60, 800, 600);  // the visible page area

// The bar is 425 wide, so its left edge is the head's x minus 212.5: 500 gives 287.5. Selecting
// backwards to x 300 would give 87.5, which the clamp raises to 108. The top is 45 above the
// start's line, 200 - 45 = 155, even when the head is on a lower line.
TEST(TextToolbarPlacement, CentresOnTheHeadAndHangsBelowNearTheTop) {
    const struct {
        const char* name;
        fw::Bounds start;
        CaretBox end;
        CaretBox head;
        fw::Point expected;
    } cases[] = {
        {"above the first line", fw::bounds(300, 200, 0, 22), {500, 240, 22}, {500, 240, 22}, {287.5f, 155}},
        {"backwards: on the head", fw::bounds(300, 200, 0, 22), {500, 240, 22}, {300, 200, 22}, {108, 155}},
        {"left clamp 8 inside", fw::bounds(120, 200, 0, 22), {150, 200, 22}, {150, 200, 22}, {108, 155}},
        {"44 below the top: under the last line",
         fw::bounds(300, 104, 0, 22),
         {400, 130, 22},
         {400, 130, 22},
         {187.5f, 157}},
        {"45 below the top stays above", fw::bounds(300, 105, 0, 22), {400, 130, 22}, {400, 130, 22}, {187.5f, 60}},
    };
    // The unflipped top decides: 105 - 45 = 60 is still inside the area, while 104 gives 59 and
    // sends the bar 5 below the end's line, 130 + 22 + 5 = 157.
    for (const auto& c : cases) EXPECT_EQ(text_toolbar_origin(c.start, c.end, c.head, AREA), c.expected) << c.name;
}

// Centred on the selected columns, (300 + 600) / 2 = 450, so 238 and 217.5 mean widths of 424 and
// 465. The top is 57 above the top row, 300 - 57 = 243; where the visible area starts at 250 the
// bar goes 15 below the bottom row, 420 + 15 = 435.
TEST(TableToolbarPlacement, HalfWidthRowZeroRuleAndFallback) {
    TableLines lines;
    lines.first_column = fw::bounds(300, 0, 100, 10);
    lines.last_column = fw::bounds(500, 0, 100, 10);
    // Row 0 is placed from this box's bottom, 200 - 64 = 136, not from the top row's line.
    lines.column0 = fw::bounds(200, 190, 100, 10);  // its band sits above row 0
    lines.top = fw::bounds(190, 300, 10, 40);
    lines.bottom = fw::bounds(190, 380, 10, 40);
    const struct {
        const char* name;
        std::uint8_t mode;
        std::uint64_t top_row;
        fw::Bounds visible;
        fw::Point expected;
    } cases[] = {
        {"cells from row 2", 0, 2, AREA, {238, 243}},
        {"whole rows are wider", 1, 2, AREA, {217.5f, 243}},
        {"row 0 from column 0's bottom", 0, 0, AREA, {238, 136}},
        {"near the top: under the last row", 0, 2, fw::bounds(100, 250, 800, 600), {238, 435}},
        {"left clamp 12 inside", 2, 2, fw::bounds(300, 60, 800, 600), {312, 243}},
    };
    for (const auto& c : cases) {
        lines.top_row = c.top_row;
        EXPECT_EQ(table_toolbar_origin(c.mode, lines, c.visible), c.expected) << c.name;
    }
}

// A true flag gives Split even with a count of 1; without it, merging needs at least 2.
TEST(TableToolbar, MergeSplitAndDisabled) {
    EXPECT_EQ(table_merge_state(true, 1), TableMergeState::Split);
    EXPECT_EQ(table_merge_state(false, 1), TableMergeState::Disabled);
    EXPECT_EQ(table_merge_state(false, 0), TableMergeState::Disabled);
    EXPECT_EQ(table_merge_state(false, 2), TableMergeState::Merge);
}

// Room below is height - top - 52 and room above is top - 8. Below wins from 338 up; under that
// the larger side wins, and the number returned is that side's room.
TEST(TurnMenuDirection, BelowWhenRoomElseTheLargerSide) {
    const struct {
        float top;
        float height;
        DropDirection expected;
    } cases[] = {
        {100, 490, {false, 338}},  // exactly 338 below
        {100, 489, {false, 337}},  // less, but more than the 92 above
        {400, 600, {true, 392}},   // 148 below, 392 above
        {700, 600, {true, 692}},   // nothing below
        {4, 100, {false, 44}},     // little either side: below has more
    };
    for (const auto& c : cases) EXPECT_EQ(turn_menu_direction(c.top, c.height), c.expected) << c.top << " " << c.height;
}

TEST(TurnMenuRows, HeadingsMatchByLevelOthersByTag) {
    using K = model::BlockKind;
    EXPECT_TRUE(turn_row_current(K::Heading{3}, K::Heading{3}));
    EXPECT_FALSE(turn_row_current(K::Heading{1}, K::Heading{3}));
    EXPECT_FALSE(turn_row_current(K::Heading{5}, K::Heading{6}));
    EXPECT_TRUE(turn_row_current(K::Numbered{}, K::Numbered{7}));
    EXPECT_TRUE(turn_row_current(K::Code{false, "Plain Text", std::nullopt}, K::Code{true, "C++", "cap"}));
    EXPECT_FALSE(turn_row_current(K::Paragraph{}, K::Quote{}));
}

// Each width is the entries plus 8 per gap: five entries have four gaps, 32. Crop with its divider
// adds 25, Reset adds 24.
TEST(ImageToolbar, ButtonsWidthAndPlacement) {
    using B = ImageButton;
    const struct {
        const char* name;
        ImageFacts facts;
        std::vector<B> buttons;
        float width;
    } cases[] = {
        {"remote", {false, false, false}, {B::Caption, B::Divider, B::Left, B::Center, B::Right}, 115 + 32},
        {"local",
         {true, false, false},
         {B::Crop, B::Divider, B::Caption, B::Divider, B::Left, B::Center, B::Right},
         140 + 48},
        {"local cropped",
         {true, false, true},
         {B::Crop, B::Reset, B::Divider, B::Caption, B::Divider, B::Left, B::Center, B::Right},
         164 + 56},
        {"remote ignores a crop", {false, true, true}, {B::Caption, B::Divider, B::Left, B::Center, B::Right}, 147},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(image_toolbar_buttons(c.facts), c.buttons) << c.name;
        EXPECT_FLOAT_EQ(image_toolbar_width(c.buttons), c.width) << c.name;
    }
    const fw::Bounds image = fw::bounds(300, 300, 400, 200);
    EXPECT_EQ(image_toolbar_origin(image, 188, AREA), (fw::Point{406, 250}));
    // Centring gives 130 - 94 = 36, clamped to 108; 90 - 50 = 40 is above the area's top of 60, so
    // the bar goes 8 below the image, 140 + 8.
    EXPECT_EQ(image_toolbar_origin(fw::bounds(80, 90, 100, 50), 188, AREA), (fw::Point{108, 148}))
        << "left clamp, and below when 50 above leaves the area";
    // The two limits conflict here: the left one asks for 108, the right one for 250 - 188 - 8 =
    // 54, and the right one wins.
    EXPECT_EQ(image_toolbar_origin(image, 188, fw::bounds(100, 60, 150, 600)), (fw::Point{54, 250}))
        << "a narrow area puts the left edge at area right - W - 8";
}

TEST(ImageToolbar, TooSmallFollowsTheCropToggleUnrounded) {
    // Rounding would turn 31.6 into 32 and let it pass; one short side is enough.
    EXPECT_TRUE(image_too_small({31.6f, 200}));
    EXPECT_TRUE(image_too_small({200, 31.99f}));
    EXPECT_FALSE(image_too_small({32, 32}));
}

// Escapes work on UTF-8 bytes, so each of the two Chinese characters becomes three. A space is
// %20, and a literal plus is escaped too.
TEST(WebSearch, EncodesEveryByteButTheUnreservedOnes) {
    const struct {
        std::string_view text;
        std::string_view expected;
    } cases[] = {
        {"a b", "a%20b"},
        {"one\ntwo", "one%0Atwo"},
        {"中文", "%E4%B8%AD%E6%96%87"},
        {"Az09!'()*-._~", "Az09!'()*-._~"},
        {"a+b&c=d/e?f#", "a%2Bb%26c%3Dd%2Fe%3Ff%23"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(link::percent_encode(c.text), c.expected) << c.text;
    EXPECT_EQ(web_search_url("a b", "search.example"), "https://search.example/s?wd=a%20b");
    EXPECT_FALSE(web_search_host().empty());
}

}  // namespace
