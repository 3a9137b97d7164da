/*
 * Checks how a text label is measured and how its style becomes text runs. The first test compares
 * the layouter with widths taken from the same text system, so no font metrics are written into
 * the expectations; heights are fixed instead, as multiples of the 24 px line.
 */
#include "framework/text/label.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

fw::TextLabel label(std::string text) {
    fw::TextLabel l;
    l.text = std::move(text);
    l.style.font_size = 16;
    l.style.line_height_px = 24;
    return l;
}

}  // namespace

TEST(TextLabel, MeasuresWrapsAndClampsByTheInheritedStyle) {
    auto ts = std::make_shared<fw::TextSystem>();
    fw::TextSystemLayouter layouter(ts);
    const float hello = ts->measure("world", 16, fw::Font{});  // the wider word
    const float full = ts->measure("hello world", 16, fw::Font{});

    auto l = label("hello world");
    EXPECT_EQ(layouter.measure(l, std::nullopt, false), (fw::Size{std::ceil(full), 24}));
    // Min-content: the widest word.
    EXPECT_FLOAT_EQ(layouter.measure(l, std::nullopt, true).width, std::ceil(ts->measure("world", 16, fw::Font{})));
    // Wrapped at the first word: two lines.
    EXPECT_FLOAT_EQ(layouter.measure(l, hello + 2, false).height, 48);

    l.style.nowrap = true;
    EXPECT_FLOAT_EQ(layouter.measure(l, hello + 2, false).height, 24);
    EXPECT_FLOAT_EQ(layouter.measure(l, std::nullopt, true).width, std::ceil(full));
    l.style.truncate = "…";
    EXPECT_LE(layouter.measure(l, hello + 2, false).width, hello + 2);

    // At the width of "world" these six words need more than two lines, so the clamp decides the
    // height: 2 × 24 = 48.
    auto clamped = label("one two three four five six");
    clamped.style.line_clamp = 2;
    clamped.style.truncate = "…";
    EXPECT_FLOAT_EQ(layouter.measure(clamped, hello, false).height, 48);

    auto empty = label("");
    EXPECT_FLOAT_EQ(layouter.measure(empty, std::nullopt, false).height, 24);
}

TEST(TextLabel, StyledTextKeepsItsRunsAndPlainTextTakesTheStyle) {
    fw::TextLabel l = label("ab");
    l.style.italic = true;
    l.style.underline = true;
    auto plain = fw::label_runs(l);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].len, 2u);
    EXPECT_EQ(plain[0].font.style, fw::FontStyle::italic);
    EXPECT_TRUE(plain[0].underline);

    // The lengths add up to the two bytes of "ab". The label still has italic and underline set,
    // so equality shows that the given runs win untouched.
    std::vector<fw::TextRun> own(2);
    own[0].len = 1;
    own[1].len = 1;
    own[1].font.weight = 700;
    l.runs = std::make_shared<const std::vector<fw::TextRun>>(own);
    EXPECT_EQ(fw::label_runs(l), own);
}
