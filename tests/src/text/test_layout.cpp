#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "src/text/text.hpp"
#include "tests/src/text/fake_shaper.hpp"

namespace velto::text {
namespace {

constexpr float X = 100, Y = 200, LH = 22;

// A plain paragraph laid out by the fake shaper in a box at (100, 200).
TextLayout laid_out(const std::string& text, std::optional<float> wrap, std::uint8_t alignment = 0,
                    float box_width = 300) {
    MeasureInput in;
    in.text = std::make_shared<const std::string>(text);
    in.runs.resize(1);
    in.runs[0].len = text.size();
    in.cache = std::make_shared<std::optional<MeasuredText>>();
    in.line_height = LH;
    in.wrap = wrap.has_value();
    auto sv = testing::fake_services();
    measure_block_text(in, wrap, fw::layout::AvailableSpace::max_content(), sv);
    return prepare_layout(**in.cache, fw::bounds(X, Y, box_width, 100), alignment, text.empty(), false, 16).layout;
}

TEST(TextLayout, VisualLinesOfAWrappedParagraph) {
    auto l = laid_out("hello world\nab", 80.f);
    ASSERT_EQ(l.visual_lines.size(), 3u);
    EXPECT_EQ(l.visual_lines[0], (VisualLine{0, 6, 0, 0, LH, 0, 0, 0}));
    EXPECT_EQ(l.visual_lines[1], (VisualLine{6, 11, 0, LH, LH, 0, 60, 0}));
    EXPECT_EQ(l.visual_lines[2], (VisualLine{12, 14, 1, 2 * LH, LH, 0, 0, 0}));
    EXPECT_EQ(l.visual_line_counts(), (std::vector<std::uint64_t>{2, 1}));
}

TEST(TextLayout, CaretAtASoftWrapShowsOnTheNextLine) {
    auto l = laid_out("hello world", 80.f);
    struct {
        std::uint64_t index;
        fw::Point at;
    } cases[] = {
        {0, {X, Y}},
        {5, {X + 50, Y}},  // before the hanging space
        {6, {X, Y + LH}},  // the wrap: start of the next line
        {8, {X + 20, Y + LH}},
        {11, {X + 50, Y + LH}},  // end of the text
        {99, {X + 50, Y + LH}},  // past it: the last line
    };
    for (auto c : cases) EXPECT_EQ(l.position_for_index(c.index), c.at) << c.index;
}

TEST(TextLayout, IndexForXPullsBackBeforeTheWrap) {
    auto l = laid_out("hello world", 80.f);
    struct {
        std::uint64_t line;
        float x;
        std::uint64_t index;
    } cases[] = {
        {0, X - 30, 0},                     // left of the box
        {0, X + 14, 1},                     // nearer the glyph before
        {0, X + 16, 2},                     // nearer the glyph after
        {0, X + 15, 1},                     // a tie goes to the earlier
        {0, X + 300, 5},                    // right of the first line: before its last character
        {1, X + 300, 11},                   // the last line may end at its end
        {1, X + 4, 6},    {1, X + 44, 10},  // left half of the last character: before it
        {1, X + 46, 11},
    };
    for (auto c : cases) EXPECT_EQ(l.index_for_x(c.line, c.x), c.index) << c.line << " @ " << c.x;
}

TEST(TextLayout, OneCharacterLineSplitsAtItsMiddle) {
    auto l = laid_out("a", std::nullopt);
    EXPECT_EQ(l.index_for_x(0, X + 4), 0u);
    EXPECT_EQ(l.index_for_x(0, X + 5), 0u);
    EXPECT_EQ(l.index_for_x(0, X + 6), 1u);
}

TEST(TextLayout, RectsOverLinesAndLineBreaks) {
    auto l = laid_out("abcd\n\nefgh", std::nullopt);
    auto rects = l.rects_for_range(2, 8);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0], fw::bounds(X + 20, Y, 25, LH));      // text plus the 5 px tail
    EXPECT_EQ(rects[1], fw::bounds(X, Y + LH, 5, LH));       // the empty line inside
    EXPECT_EQ(rects[2], fw::bounds(X, Y + 2 * LH, 20, LH));  // ends inside: no tail

    auto wrapped = laid_out("hello world", 80.f);
    auto over_wrap = wrapped.rects_for_range(3, 9);
    ASSERT_EQ(over_wrap.size(), 2u);
    EXPECT_EQ(over_wrap[0], fw::bounds(X + 30, Y, 30, LH));  // a soft wrap has no tail
    EXPECT_EQ(over_wrap[1], fw::bounds(X, Y + LH, 30, LH));

    EXPECT_TRUE(l.rects_for_range(1, 1).empty());
}

TEST(TextLayout, AlignmentShiftsEachVisualLine) {
    auto right = laid_out("hello world", 80.f, 2, 100);
    EXPECT_FLOAT_EQ(right.visual_lines[0].x_shift, 40);  // 100 - 60 (the hanging space counts)
    EXPECT_FLOAT_EQ(right.visual_lines[1].x_shift, 50);
    EXPECT_EQ(right.position_for_index(6), (fw::Point{X + 50, Y + LH}));
    EXPECT_EQ(right.index_for_x(1, X + 50), 6u);
    auto centred = laid_out("ab", std::nullopt, 1, 100);
    EXPECT_FLOAT_EQ(centred.visual_lines[0].x_shift, 40);
    auto too_wide = laid_out(std::string(20, 'x'), std::nullopt, 2, 100);
    EXPECT_FLOAT_EQ(too_wide.visual_lines[0].x_shift, 0);
}

TEST(TextLayout, EmptyTexts) {
    TextLayout none;
    none.bounds = fw::bounds(5, 6, 10, 10);
    EXPECT_EQ(none.position_for_index(3), (fw::Point{5, 6}));
    EXPECT_TRUE(none.visual_line_counts().empty());
    EXPECT_TRUE(none.rects_for_range(0, 4).empty());

    auto empty = laid_out("", std::nullopt);
    ASSERT_EQ(empty.visual_lines.size(), 1u);
    EXPECT_EQ(empty.position_for_index(0), (fw::Point{X, Y}));
    EXPECT_EQ(empty.index_for_x(0, X + 50), 0u);
}

TEST(HitTest, PicksTheNearestBlockThenItsLine) {
    LayoutMap map;
    map[1] = laid_out("hello world", 80.f);  // at y 200..300
    auto lower = laid_out("abc", std::nullopt);
    lower.bounds.origin.y = 400;
    map[2] = lower;
    TextLayout bare;
    bare.bounds = fw::bounds(100, 600, 100, 20);
    map[3] = bare;
    const model::BlockId ids[] = {1, 2, 3, 7};

    using R = std::optional<std::pair<model::BlockId, std::uint64_t>>;
    EXPECT_EQ(hit_test_blocks({X + 22, 10}, ids, map), (R{{1, 2}}));          // above all: first line of block 1
    EXPECT_EQ(hit_test_blocks({X + 22, Y + LH + 3}, ids, map), (R{{1, 8}}));  // second visual line
    EXPECT_EQ(hit_test_blocks({X + 300, 405}, ids, map), (R{{2, 3}}));
    EXPECT_EQ(hit_test_blocks({X, 650}, ids, map), (R{{3, 0}}));  // no visual lines
    EXPECT_EQ(hit_test_blocks({X, 10}, {}, map), std::nullopt);
    const model::BlockId missing[] = {9};
    EXPECT_EQ(hit_test_blocks({X, 10}, missing, map), std::nullopt);
}

TEST(HitTest, EqualVerticalDistanceTakesTheNearerColumn) {
    LayoutMap map;
    map[1] = laid_out("abc", std::nullopt);
    map[2] = laid_out("abc", std::nullopt);
    map[2].bounds.origin.x = 500;
    const model::BlockId ids[] = {1, 2};
    auto hit = hit_test_blocks({520, 205}, ids, map);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->first, 2u);
    EXPECT_EQ(hit->second, 2u);
}

}  // namespace
}  // namespace velto::text
