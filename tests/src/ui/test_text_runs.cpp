/*
 * Checks how text is divided into styled runs, how spans style the segments of a code preview, and
 * when two rectangles overlap. The run tests compare against short expectations through check(),
 * which measures each run against the shared base style. Everything is called directly, without a
 * window.
 */
#include "src/ui/text_runs.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/theme/theme.hpp"

using namespace velto;

namespace {

const fw::Hsla RED{0, 1, 0.5f, 1};

// The weight and underline are set so that check() can tell whether a run carried them over from
// the base.
fw::TextRun base_run() {
    fw::TextRun run;
    run.font.family = "Noto Sans";
    run.font.weight = 500;
    run.color = fw::Hsla{0.5f, 0.1f, 0.2f, 1};
    run.underline = fw::UnderlineStyle{};
    return run;
}

struct Expect {
    std::size_t len;
    bool cjk_font;
    bool highlighted;
};

// The size check ends this function before a short list could be indexed past its end, but the
// calling test goes on.
void check(const std::vector<fw::TextRun>& runs, const std::vector<Expect>& want, std::string_view what) {
    ASSERT_EQ(runs.size(), want.size()) << what;
    fw::TextRun base = base_run();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].len, want[i].len) << what << " run " << i;
        EXPECT_EQ(runs[i].font.family, want[i].cjk_font ? "PingFang SC" : "Noto Sans") << what << " run " << i;
        EXPECT_EQ(runs[i].color, want[i].highlighted ? RED : base.color) << what << " run " << i;
        EXPECT_EQ(runs[i].font.weight, base.font.weight);
        EXPECT_EQ(runs[i].underline, base.underline);
    }
}

}  // namespace

TEST(HighlightSegments, Cases) {
    using R = std::vector<ui::ByteRange>;
    struct Case {
        std::string_view text;
        R ranges;
        std::vector<Expect> runs;
    };
    // Edges of ranges and full-width punctuation both split the text. In "中文，中文" the comma is
    // bytes 6 to 9 and moves to PingFang SC, giving 6, 3, 6; two marks in a row stay separate
    // runs. The empty range {2, 2} splits "hello" but colours nothing, and {3, 99} is clipped to
    // its end at 5.
    for (const Case& c : {
             Case{"", {{0, 3}}, {}},
             Case{"plain text", {}, {{10, false, false}}},
             Case{"中文，中文", {}, {{6, false, false}, {3, true, false}, {6, false, false}}},
             Case{"hello", {{2, 2}}, {{2, false, false}, {3, false, false}}},
             Case{"hello", {{3, 99}}, {{3, false, false}, {2, false, true}}},
             Case{"，。ab", {}, {{3, true, false}, {3, true, false}, {2, false, false}}},
             Case{"１２", {}, {{6, false, false}}},
             // A range edge inside a multi-byte character is still a boundary.
             Case{"中文", {{0, 4}}, {{4, false, true}, {2, false, false}}},
             Case{"搜索结果", {{3, 9}}, {{3, false, false}, {6, false, true}, {3, false, false}}},
         }) {
        auto runs = ui::highlight_segments(base_run(), c.text, c.ranges, RED);
        check(runs, c.runs, c.text);
        // The runs must cover each byte once, or later styles would shift along the text.
        std::size_t total = 0;
        for (const auto& r : runs) total += r.len;
        EXPECT_EQ(total, c.text.size()) << c.text;
    }
}

TEST(SegmentRuns, PunctuationAndPartialCover) {
    std::string_view text = "，a";
    std::vector<std::size_t> whole{0, text.size()};
    std::vector<ui::ByteRange> none;
    // With the boundaries 0 and 4 the text is one segment. It keeps the base font, because it is
    // not punctuation alone.
    check(ui::segment_runs(text, whole, base_run(), none, RED), {{4, false, false}}, "comma then letter");
    // Neither range covers bytes 0 to 4 in full, so the segment is not coloured, even though
    // together they touch most of it.
    std::vector<ui::ByteRange> partial{{0, 2}, {3, 4}};
    check(ui::segment_runs(text, whole, base_run(), partial, RED), {{4, false, false}}, "partly inside every range");
}

TEST(CodePreviewRuns, SpansAndPlainColour) {
    // Four boundaries give three segments: 0-4, 4-9 and 9-12. Both spans cover the first, where
    // the earlier one wins; the others lie in the second span alone, so they are oblique.
    std::vector<std::size_t> segments{0, 4, 9, 12};
    std::vector<home::CodePreviewSpan> spans{{0, 4, RED, fw::FontStyle::italic}, {0, 12, RED, fw::FontStyle::oblique}};
    auto runs = home::code_preview_runs(segments, spans);
    ASSERT_EQ(runs.size(), 3u);
    for (const auto& r : runs) {
        EXPECT_EQ(r.font.family, "Consolas");
        EXPECT_EQ(r.font.weight, 400);
        EXPECT_TRUE(r.font.features.empty());
        EXPECT_FALSE(r.background_color || r.underline || r.strikethrough);
    }
    EXPECT_EQ(runs[0].font.style, fw::FontStyle::italic) << "the first covering span wins";
    EXPECT_EQ(runs[1].font.style, fw::FontStyle::oblique);
    EXPECT_EQ(runs[1].len, 5u);

    auto plain = home::code_preview_runs(segments, {});
    auto want = theme::rgb_color(0x303335);
    EXPECT_EQ(plain[0].color, (fw::Hsla{want.h, want.s, want.l, want.a}));
    EXPECT_EQ(plain[0].font.style, fw::FontStyle::normal);
}

// Edges that merely touch do not overlap: the box from -5 to 0 meets the one starting at 0 and
// gives false. Sharing half a pixel is enough for true.
TEST(BoundsOverlap, Cases) {
    auto b = [](float x, float y, float w, float h) { return fw::Bounds{{x, y}, {w, h}}; };
    struct Case {
        fw::Bounds a, c;
        bool overlap;
    };
    // Comparisons with NaN are false, so a rectangle without a valid position must count as not
    // overlapping.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& k : {
             Case{b(0, 0, 10, 10), b(10, 0, 10, 10), false},
             Case{b(0, 0, 10, 10), b(0, 10, 10, 10), false},
             Case{b(0, 0, 10, 10), b(2, 2, 3, 3), true},
             Case{b(0, 0, 10, 10), b(9.5f, 9.5f, 10, 10), true},
             Case{b(0, 0, 10, 10), b(-5, -5, 5, 20), false},
             Case{b(0, 0, 10, 10), b(nan, 0, 10, 10), false},
         }) {
        // Both orders are tried, since the answer must not depend on which rectangle comes first.
        EXPECT_EQ(ui::bounds_overlap(k.a, k.c), k.overlap);
        EXPECT_EQ(ui::bounds_overlap(k.c, k.a), k.overlap);
    }
}
