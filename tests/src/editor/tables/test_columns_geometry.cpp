// Column layout arithmetic without a window: divider snapping in 32-bit
// floats, badges, the insert blend and the side-by-side widths.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "src/editor/blocks/columns_geometry.hpp"

namespace velto::columns {
namespace {

// Checks the arithmetic behind column layouts: moving a divider, formatting a share as a badge,
// blending ratios during an insert, arranging columns in a given room and creating new ones. Each
// test feeds literal numbers to one function and compares the result, without an editor. NaN,
// infinities, zero widths and empty lists are among the inputs, because these too must give a
// defined result.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(ColumnDivider, SnapsToTheEqualSplitAndToTenths) {
    struct Case {
        float a, b, travel;
        std::optional<std::pair<float, float>> after;
    } cases[] = {
        {0.5f, 0.5f, 0.006f, std::pair{0.5f, 0.5f}},
        {0.3f, 0.7f, 0.095f, std::pair{0.4f, 0.6f}},
        {0.3f, 0.7f, 0.085f, std::pair{0.385f, 0.615f}},
        {0.2f, 0.1f, 0.5f, std::pair{0.2583f, 0.0417f}},
        {0.2f, 0.1f, -0.5f, std::pair{0.0417f, 0.2583f}},
        {0.05f, 0.03f, 0.01f, std::nullopt},  // together 0.08: too narrow to move
        {0.5f, 0.5f, NaN, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::vector<float> ratios{c.a, c.b};
        // No drag of these ratios can produce a 9, so finding both afterwards shows that a refused
        // move left the list untouched.
        std::vector<float> working{9, 9};
        const bool moved = drag_divider(ratios, 0, 100, 1000, 100 + c.travel * 1000, working);
        ASSERT_EQ(moved, c.after.has_value()) << c.a << "/" << c.b << " by " << c.travel;
        if (!moved) {
            EXPECT_EQ(working, (std::vector<float>{9, 9}));
            continue;
        }
        EXPECT_NEAR(working[0], c.after->first, 1e-4) << c.a << " by " << c.travel;
        EXPECT_NEAR(working[1], c.after->second, 1e-4) << c.b << " by " << c.travel;
    }
}

TEST(ColumnDivider, OnlyThePairMovesAndTheWorkingListIsReused) {
    const std::vector<float> ratios{0.25f, 0.25f, 0.25f, 0.25f};
    std::vector<float> working;
    // With room for eight floats, writing four cannot reallocate, so an unchanged data pointer
    // shows that the caller's buffer was reused.
    working.reserve(8);
    const float* storage = working.data();
    // 80 px of 800 is a tenth, so columns 1 and 2 go from 0.25 each to 0.35 and 0.15. Both lie
    // midway between tenths and do not snap.
    ASSERT_TRUE(drag_divider(ratios, 1, 0, 800, 80, working));
    EXPECT_EQ(working.data(), storage);
    EXPECT_FLOAT_EQ(working[0], 0.25f);
    EXPECT_NEAR(working[1], 0.35f, 1e-6);
    EXPECT_NEAR(working[2], 0.15f, 1e-6);
    EXPECT_FLOAT_EQ(working[3], 0.25f);
    // No column right of the divider, or a layout without width: no move.
    EXPECT_FALSE(drag_divider(ratios, 3, 0, 800, 80, working));
    EXPECT_FALSE(drag_divider(ratios, 0, 0, 0, 80, working));
    EXPECT_FALSE(drag_divider(ratios, 0, 0, NaN, 80, working));
}

// 0.125 is 12.5 percent and reads 13%. Values beyond a 32-bit int stop at its limits, since
// converting such a float to int is undefined in C++.
TEST(ColumnBadge, RoundsHalfAwayFromZero) {
    struct Case {
        float ratio;
        const char* text;
    } cases[] = {{1.0f / 3.0f, "33%"},   {0.125f, "13%"},
                 {0.004f, "0%"},         {1, "100%"},
                 {-0.125f, "-13%"},      {NaN, "0%"},
                 {1e30f, "2147483647%"}, {-std::numeric_limits<float>::infinity(), "-2147483648%"}};
    for (const Case& c : cases) EXPECT_EQ(badge_text(c.ratio), c.text) << c.ratio;
}

TEST(ColumnInsertBlend, GrowsInOverAQuarterSecond) {
    const std::vector<float> from{0.5f, 0, 0.5f};
    const std::vector<float> stored{1.f / 3, 1.f / 3, 1.f / 3};
    // Half of the 0.25 s has passed, so each ratio is halfway: 0.5 on its way to 0.3333 is 0.4167,
    // and 0 is 0.1667.
    const auto half = blended_ratios(from, stored, 0.125f);
    ASSERT_EQ(half.size(), 3u);
    EXPECT_NEAR(half[0], 0.4167, 1e-4);
    EXPECT_NEAR(half[1], 0.1667, 1e-4);
    EXPECT_NEAR(half[2], 0.4167, 1e-4);
    EXPECT_EQ(blended_ratios(from, stored, 0.25f), stored);
    EXPECT_EQ(blended_ratios(from, stored, 9), stored);
    EXPECT_EQ(blended_ratios(from, stored, 0), from);
    EXPECT_EQ(blended_ratios(std::vector<float>{0.5f, 0.5f}, stored, 0.1f), stored);  // another length
}

TEST(ColumnArrangement, StacksBelow578AndSharesTheRoomBesideTheGaps) {
    const std::vector<float> ratios{0.5f, 0.5f};
    EXPECT_FALSE(arrange(ratios, 577.9f, false).side_by_side);
    const Arrangement a = arrange(ratios, 578, false);
    EXPECT_TRUE(a.side_by_side);
    EXPECT_EQ(a.shares, (std::vector<float>{0.5f, 0.5f}));
    // 578 - 20 leaves 558 px, 279 for each column, less 4 px each: 275. The flag in the next call
    // adds 4 px to the room and gives 277.
    EXPECT_FLOAT_EQ(a.content_widths[0], (578 - 20) * 0.5f - 4);
    EXPECT_FLOAT_EQ(arrange(ratios, 578, true).content_widths[0], (582 - 20) * 0.5f - 4);
    EXPECT_EQ(arrange(ratios, 500, false).content_widths, (std::vector<float>{500, 500}));
    // Ratios that do not sum to 1 are divided by their sum; a child that is
    // not a column (ratio 0) and damaged ratios get no share.
    const Arrangement odd = arrange(std::vector<float>{2, 0, NaN, 2}, 700, false);
    // The usable ratios sum to 4, so each 2 becomes 0.5. A NaN let into that sum would turn the
    // other shares into NaN as well.
    EXPECT_EQ(odd.shares, (std::vector<float>{0.5f, 0, 0, 0.5f}));
    EXPECT_TRUE(arrange({}, 700, false).shares.empty());
}

TEST(ColumnNew, EqualColumnsInFloatsEachWithAnEmptyParagraph) {
    struct Case {
        std::size_t n;
        float ratio;
    } cases[] = {{2, 0.5f}, {3, 0.33333334f}, {4, 0.25f}, {5, 0.2f}};
    for (const Case& c : cases) {
        const auto cols = equal_columns(c.n);
        ASSERT_EQ(cols.size(), c.n);
        for (std::size_t i = 0; i < c.n; ++i) {
            EXPECT_EQ(std::get<model::kinds::Column>(cols[i].kind).width_ratio, c.ratio);
            ASSERT_EQ(cols[i].children.size(), 1u);
            EXPECT_TRUE(cols[i].children[0].text.text.empty());
            // Ids in order: column, its paragraph, the next column.
            EXPECT_LT(cols[i].id, cols[i].children[0].id);
            if (i > 0) {
                EXPECT_LT(cols[i - 1].children[0].id, cols[i].id);
            }
        }
    }
    EXPECT_TRUE(equal_columns(0).empty());
}

}  // namespace
}  // namespace velto::columns
