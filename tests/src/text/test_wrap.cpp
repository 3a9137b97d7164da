/*
 * Checks where a shaped line is broken for a given width, using a fake shaper so that the expected
 * breaks can be counted by hand. Text is shaped, passed to wrap_line together with the inline
 * chips, and the returned run and glyph positions are mostly turned back into byte indices. The
 * remaining tests look at those positions directly, for clusters and run borders, and at the
 * character tables the rules rest on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/text/text.hpp"
#include "tests/src/text/fake_shaper.hpp"

namespace velto::text {
namespace {

// Byte index of the glyph at which each visual line after the first begins.
std::vector<std::size_t> break_indices(std::string_view text, float width, std::vector<ChipBreak> chips = {}) {
    // In these cases each glyph of the fake shaper is 10 wide, so a width of 50 holds the five
    // letters of "hello".
    auto line = testing::fake_shape(text, 16, {});
    std::vector<std::size_t> out;
    for (const auto& b : wrap_line(text, line, width, chips))
        out.push_back(line.runs[b.run_ix].glyphs[b.glyph_ix].index);
    return out;
}

struct WrapCase {
    const char* name;
    std::string text;
    float width;
    std::vector<ChipBreak> chips;
    std::vector<std::size_t> breaks;
};

TEST(WrapLine, CaseTable) {
    const std::string chip = "\xE2\x80\x93";  // the stand-in an inline object is shaped as
    // Breaks are byte indices, three to an ideograph. In the first case four ideographs fill the
    // 40, but the comma may not start a line, so the break moves back from 12 to 9. A chip is
    // given by its byte offset and whether it needs a line of its own; such a chip breaks at 2 and
    // 5 even though all of it fits in 500.
    const WrapCase cases[] = {
        // The comma may not start a line: the second ideograph goes with it.
        {"closing mark at line start", "一二三四，", 40, {}, {9}},
        {"opening mark keeps its ideograph", "一二三（四", 40, {}, {9}},
        {"ideographs break anywhere", "一二三四五六", 30, {}, {9}},
        {"closing curly quote stays back", "一二三”四", 30, {}, {6}},
        {"opening curly quote goes forward", "一二“三四", 30, {}, {6}},
        {"CJK next to Latin breaks", "中文abc", 30, {}, {6}},
        {"Latin words break at the space", "hello world", 80, {}, {6}},
        {"spaces hang past the width", "ab   cd", 40, {}, {5}},
        {"a comma stays with its word", "ab cd, ef", 55, {}, {3, 7}},
        {"a word longer than the width", std::string(40, 'x'), 100, {}, {10, 20, 30}},
        {"fits: no break", "hello", 50, {}, {}},
        {"zero width: one glyph per line", "abc", 0, {}, {1, 2}},
        {"own-line chip stands alone", "ab" + chip + "cd", 500, {{2, true}}, {2, 5}},
        {"chip breaks like a word", "abc" + chip + "def", 50, {{3, false}}, {6}},
        {"no break before a closing mark after a chip", "abc" + chip + "，def", 45, {{3, false}}, {3, 9}},
        {"no break before spaces after a chip", "ab" + chip + "  cd", 50, {{2, false}}, {7}},
    };
    for (const auto& c : cases) EXPECT_EQ(break_indices(c.text, c.width, c.chips), c.breaks) << c.name;
}

TEST(WrapLine, NeverSplitsACluster) {
    // "e" with a combining acute: two glyphs of one byte index.
    const std::string text =
        "ae\xCC\x81"
        "b";
    auto line = testing::fake_shape(text, 16, {});
    // Makes sure the accent really is a glyph of its own; were it merged with the letter, there
    // would be no cluster to split.
    ASSERT_EQ(line.runs[0].glyphs.size(), 4u);
    // At width 0 a break is due before every glyph that may start a line, which puts the most
    // pressure on the cluster.
    for (float width : {0.f, 5.f, 10.f, 15.f}) {
        for (const auto& b : wrap_line(text, line, width, {})) {
            const auto& glyphs = line.runs[b.run_ix].glyphs;
            // There is a single run, so a break at glyph 0 would leave the first line empty, and
            // the index minus one below would wrap around.
            ASSERT_GT(b.glyph_ix, 0u);
            EXPECT_NE(glyphs[b.glyph_ix].index, glyphs[b.glyph_ix - 1].index) << "width " << width;
        }
    }
}

TEST(WrapLine, BoundariesAcrossRuns) {
    std::vector<fw::TextRun> runs(2);
    runs[0].len = 6;  // "hello "
    runs[1].len = 5;
    auto line = testing::fake_shape("hello world", 16, runs);
    auto b = wrap_line("hello world", line, 80, {});
    ASSERT_EQ(b.size(), 1u);
    // Eight glyphs fit in 80, so "world" moves down as a whole. The break is named as the first
    // glyph of the second run, not as one past the end of the first.
    EXPECT_EQ(b[0], (fw::WrapBoundary{1, 0}));
}

TEST(WrapLine, KinsokuTables) {
    // The sizes are pinned, so adding or removing a mark in either table has to be repeated here.
    EXPECT_EQ(line_start_forbidden.size(), 27u);
    EXPECT_EQ(line_end_forbidden.size(), 11u);
    EXPECT_TRUE(is_white_space(U'\u3000'));
    // The ideographic space above counts as white space, while the zero-width space does not.
    EXPECT_FALSE(is_white_space(U'\u200B'));
    EXPECT_TRUE(is_cjk_char(U'한'));
    EXPECT_FALSE(is_cjk_char(U'a'));
}

}  // namespace
}  // namespace velto::text
