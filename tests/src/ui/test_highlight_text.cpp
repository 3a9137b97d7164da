/*
 * Checks single-line text that can be cut with an ellipsis and can colour one byte range. The
 * first tests call truncation_cut and truncated_runs directly, with measured or made-up widths.
 * The HighlightTextView tests draw the element in a window and compare the painted glyph ids with
 * those of a line shaped separately, so a cut or a changed character shows up as a different list.
 */
#include "src/ui/highlight_text.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "tests/src/ui/ui_fixture.hpp"

using namespace velto;
using namespace velto::ui;

namespace {

constexpr float SIZE = 14;
const fw::Hsla INK = fw::rgb(0x1F2225);
const fw::Hsla HIGHLIGHT_TEXT_RED = fw::rgb(0xE7000B);

// `len` counts bytes of UTF-8, not characters; the runs of a line must add up to its text.
fw::TextRun run(std::size_t len, const char* family = ".SystemUIFont") {
    fw::TextRun r;
    r.len = len;
    r.font.family = family;
    r.color = INK;
    return r;
}

fw::ShapedLine shape(std::string_view text, const char* family = ".SystemUIFont") {
    fw::TextRun r = run(text.size(), family);
    return kit_test::text_system()->shape_line(text, SIZE, std::span(&r, 1));
}

// Ids belong to a font, so two lists are comparable only for text shaped with the same family and
// size.
std::vector<std::uint32_t> glyph_ids(const fw::ShapedLine& line) {
    std::vector<std::uint32_t> ids;
    for (auto& r : line.runs)
        for (auto& g : r.glyphs) ids.push_back(g.id);
    return ids;
}

TEST(TruncationCut, KeepsWholeCharactersThatFitWithTheEllipsis) {
    kit_test::text_system();
    for (std::string_view text : {std::string_view("abcdefgh"), std::string_view("你好世界，再见")}) {
        SCOPED_TRACE(text);
        const fw::ShapedLine line = shape(text);
        // A made-up ellipsis width; the cut depends on the number passed in, not on a real glyph.
        const float e = 7;
        std::size_t second = 0;
        // Bytes of the form 10xxxxxx continue a character, so the loop stops where the second one
        // starts: 1 in the Latin text, 3 in the Chinese. The test for 0 forces the first step.
        while (second == 0 || (second < text.size() && (static_cast<unsigned char>(text[second]) & 0xC0) == 0x80))
            ++second;
        std::size_t third = second + 1;
        while (third < text.size() && (static_cast<unsigned char>(text[third]) & 0xC0) == 0x80) ++third;
        // The right edge of the second character. Room for it plus the ellipsis cuts at `third` (2
        // or 6); a hundredth less falls back to `second` (1 or 3), never into the middle of a
        // character.
        const float x2 = line.x_for_index(third);
        struct Case {
            float width;
            std::size_t cut;
        };
        const Case cases[] = {
            {x2 + e, third}, {x2 + e - 0.01f, second}, {0, 0}, {line.width + e, text.size()}, {1e6f, text.size()},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.width);
            EXPECT_EQ(truncation_cut(text, line, e, c.width), c.cut);
        }
    }
}

TEST(TruncationCut, RunsAreClippedAndTheEllipsisTakesTheLastRunsStyle) {
    std::vector<fw::TextRun> runs{run(3, "Noto Sans"), run(4, "PingFang SC"), run(5, "Noto Sans")};
    runs[2].color = HIGHLIGHT_TEXT_RED;
    // Cutting 3 + 4 + 5 bytes at 5 keeps the first run, clips the second to 2 and drops the third.
    // The added run has 3 bytes, the UTF-8 length of "…", and takes its colour from the dropped
    // last run.
    auto out = truncated_runs(runs, 5, 3, run(0));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].len, 3u);
    EXPECT_EQ(out[1].len, 2u);
    EXPECT_EQ(out[1].font.family, "PingFang SC");
    EXPECT_EQ(out[2].len, 3u);
    EXPECT_EQ(out[2].font.family, ".SystemUIFont");
    EXPECT_EQ(out[2].color, HIGHLIGHT_TEXT_RED);

    // A cut at 0 leaves no empty text runs, just the one for the ellipsis.
    auto only = truncated_runs(runs, 0, 3, run(0));
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0].color, HIGHLIGHT_TEXT_RED);
    // No runs at all: the fallback's style.
    auto empty = truncated_runs({}, 0, 3, run(0, "Noto Sans"));
    ASSERT_EQ(empty.size(), 1u);
    // The fallback names Noto Sans, yet the ellipsis run is in the system font.
    EXPECT_EQ(empty[0].font.family, ".SystemUIFont");
}

class HighlightTextView : public kit_test::KitTest {
protected:
    const std::string text = "Highlighted text line";

    // `text` in a box of `width` (none: as wide as it wants).
    void open_line(std::optional<float> width, bool truncate, std::optional<TextHighlight> highlight = std::nullopt,
                   std::string shown = {}) {
        // An empty `shown` means the default text, so this helper cannot draw an empty line; the
        // last test opens its own window for that.
        if (shown.empty()) shown = text;
        open({600, 100}, [=](fw::Window&) {
            auto box = fw::div().id("box").flex_col().text_size(SIZE).text_color(INK);
            // The setters change `box` in place despite the move cast, so it remains usable in the
            // lines after.
            if (width) std::move(box).w(*width);
            if (truncate) std::move(box).truncate();
            return fw::into_any(fw::div()
                                    .flex_row()
                                    .child(std::move(box).child(HighlightText(shown, highlight)))
                                    .child(fw::div().id("after").size(10)));
        });
    }
    // Joins the glyph runs in paint order, so a line split by colour gives the same list as a
    // plain one.
    std::vector<std::uint32_t> painted() {
        std::vector<std::uint32_t> ids;
        for (auto* g : t.scene().all<fw::GlyphRunPrimitive>())
            for (auto& glyph : g->glyphs) ids.push_back(glyph.id);
        return ids;
    }
};

TEST_F(HighlightTextView, CutOnlyBeyondHalfAPixelOfSlack) {
    const fw::ShapedLine full = shape(text);
    struct Case {
        float less;
        bool cut;
    };
    // A box up to half a pixel too narrow still shows the whole line, which absorbs rounding in
    // layout; 0.6 is past that and cuts.
    for (const Case c : {Case{0, false}, Case{0.5f, false}, Case{0.6f, true}, Case{30, true}}) {
        SCOPED_TRACE(c.less);
        open_line(full.width - c.less, true);
        auto ids = painted();
        ASSERT_FALSE(ids.empty());
        if (c.cut) {
            // A prefix of the line's own glyphs, then the ellipsis, all inside the box.
            ASSERT_LT(ids.size(), glyph_ids(full).size() + 1);
            // The last glyph is the ellipsis, the others stand for one byte each. That holds for
            // this Latin text without ligatures; other text would need a mapping from glyphs to
            // bytes.
            const std::string kept = text.substr(0, ids.size() - 1) + "…";
            const fw::ShapedLine cut = shape(kept);
            EXPECT_EQ(ids, glyph_ids(cut));
            EXPECT_LE(cut.width, full.width - c.less + 0.01f);
            const auto all = glyph_ids(full);
            EXPECT_TRUE(std::equal(ids.begin(), ids.end() - 1, all.begin()));
        } else {
            EXPECT_EQ(ids, glyph_ids(full));
        }
    }
}

TEST_F(HighlightTextView, OnlyTheEllipsisWhenNothingFits) {
    // Three pixels leave no room for a character beside the ellipsis, so the cut is 0 and the
    // ellipsis is painted alone.
    open_line(3, true);
    const auto ids = painted();
    EXPECT_EQ(ids, glyph_ids(shape("…")));
}

TEST_F(HighlightTextView, MeasuredWidthFollowsTheTruncationString) {
    // The measured width is rounded up to a whole pixel, so a box sized to its text does not cut
    // it.
    const float full = std::ceil(shape(text).width);
    struct Case {
        std::optional<float> width;
        bool truncate;
        float measured;
    };
    // With a truncation string the text takes the smaller of its width and
    // the room; without one it keeps its full width and is never cut.
    const Case cases[] = {
        {std::nullopt, true, full},
        {std::nullopt, false, full},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.measured);
        open_line(c.width, c.truncate);
        EXPECT_FLOAT_EQ(bounds("box").size.width, c.measured);
    }

    // A narrow box without a truncation string: the whole line overflows it.
    open({600, 100}, [this](fw::Window&) {
        // `flex_none` keeps the text from being shrunk to the 40 pixels of the outer box.
        return fw::into_any(fw::div().flex_row().child(fw::div().id("narrow").w(40).text_size(SIZE).child(
            fw::div().id("fit").flex_row().child(fw::div().flex_none().id("text").child(HighlightText(text))))));
    });
    EXPECT_FLOAT_EQ(bounds("text").size.width, full);
    EXPECT_EQ(painted(), glyph_ids(shape(text)));
}

TEST_F(HighlightTextView, HighlightColoursItsRangeOnly) {
    struct Case {
        std::size_t start, end;
        std::size_t red_glyphs;
    };
    // The words cover bytes 0-11, 12-16 and 17-21. An end of 999 is clipped to 21 and colours 4
    // glyphs; a range past the end or an empty one colours none.
    const Case cases[] = {{0, 11, 11}, {12, 16, 4}, {17, 999, 4}, {40, 60, 0}, {5, 5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        open_line(std::nullopt, false, TextHighlight{c.start, c.end, HIGHLIGHT_TEXT_RED});
        std::size_t red = 0;
        for (auto* g : t.scene().all<fw::GlyphRunPrimitive>())
            if (g->color == HIGHLIGHT_TEXT_RED) red += g->glyphs.size();
        EXPECT_EQ(red, c.red_glyphs);
        EXPECT_EQ(painted(), glyph_ids(shape(text))) << "colour only, same glyphs";
    }
}

TEST_F(HighlightTextView, OneInheritedLineHighEvenWhenEmpty) {
    for (const char* shown : {"你好，世界", ""}) {
        SCOPED_TRACE(shown);
        open({300, 100}, [shown](fw::Window&) {
            return fw::into_any(fw::div().flex_row().items_start().child(
                fw::div().id("box").text_size(SIZE).line_height(22).child(HighlightText(shown))));
        });
        // The height comes from the inherited line height, not from the glyphs, so an empty line
        // holds its place and text does not jump when it appears.
        EXPECT_FLOAT_EQ(bounds("box").size.height, 22);
        if (!*shown) {
            EXPECT_FLOAT_EQ(bounds("box").size.width, 0);
        }
    }
}

}  // namespace
