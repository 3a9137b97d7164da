/*
 * Runs the real font shaper through measuring, wrapping and layout, and checks properties of the
 * result instead of fixed pixel numbers. The fixture's helper turns a string into a finished
 * layout: style runs are made first, then measuring fills a shared cache, then the layout is built
 * from that cache. The first two tests read visual lines and carets from such a layout. The last
 * one bypasses the helper and compares incremental shaping, which carries a line memo from edit to
 * edit, with shaping the whole line afresh.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "src/text/detail.hpp"
#include "src/text/text.hpp"

namespace velto::text {
namespace {

struct RealShaper : ::testing::Test {
    static fw::TextSystem& system() {
        // A function-local static, built at the first call and then shared by the tests in this
        // program.
        static fw::TextSystem ts;
        return ts;
    }
    TextLayout lay_out(const std::string& text, float width) {
        BlockTextStyle style;
        MeasureInput in;
        in.text = std::make_shared<const std::string>(text);
        in.runs = style_inline_runs(model::RichText::plain(text), style);
        // The cache starts as an empty optional behind a shared pointer. Measuring has to fill it
        // before prepare_layout dereferences it below, so the two calls cannot change places.
        in.cache = std::make_shared<std::optional<MeasuredText>>();
        TextServices sv;
        sv.shape = system_shaper(system());
        measure_block_text(in, width, fw::layout::AvailableSpace::definite(width), sv);
        return prepare_layout(**in.cache, fw::bounds(0, 0, width, 500), 0, false, false, 16).layout;
    }
};

TEST_F(RealShaper, ChinesePunctuationKeepsToItsNeighbours) {
    const std::string text = "我们今天去公园散步，天气很好。（他说）“明天见”，然后回家了！";
    // Several widths move the breaks along the sentence, so that different punctuation marks come
    // to lie near a line edge.
    for (float width : {60.f, 75.f, 90.f, 110.f, 130.f}) {
        auto l = lay_out(text, width);
        ASSERT_GT(l.visual_lines.size(), 1u) << width;
        for (std::size_t k = 0; k < l.visual_lines.size(); ++k) {
            const auto& v = l.visual_lines[k];
            // An empty line must stop the test here: with start equal to end, char_before would
            // return a character of the previous line and the check on the last character would
            // mean nothing.
            ASSERT_LT(v.start, v.end) << "every visual line holds a glyph";
            const char32_t first = detail::char_at(text, v.start).c;
            EXPECT_EQ(line_start_forbidden.find(first), std::u32string_view::npos) << width << " line " << k;
            const char32_t last = detail::char_before(text, v.end);
            EXPECT_EQ(line_end_forbidden.find(last), std::u32string_view::npos) << width << " line " << k;
        }
    }
}

TEST_F(RealShaper, CaretAndHitTestAgree) {
    const std::string text = "Hello 世界, a mixed line that wraps over several lines";
    auto l = lay_out(text, 120);
    ASSERT_GT(l.visual_lines.size(), 1u);
    for (std::size_t k = 0; k < l.visual_lines.size(); ++k) {
        const auto& v = l.visual_lines[k];
        // Steps from character to character, not byte to byte, since 世 and 界 take three bytes each
        // and an index inside one is no caret position.
        for (std::uint64_t i = v.start; i < v.end; i = detail::char_at(text, i).end) {
            const fw::Point p = l.position_for_index(i);
            EXPECT_FLOAT_EQ(p.y, v.top) << i;
            EXPECT_EQ(l.index_for_x(k, p.x), i) << "line " << k << " index " << i;
        }
    }
}

// Typing into a paragraph reshapes only the words around the caret; the
// line must come out as the font shapes it whole, kerning and all.
TEST_F(RealShaper, TypingIntoAParagraphMatchesShapingItWhole) {
    std::string text = "Paragraph 17 carries ordinary words about notes and a bold phrase in the middle of plain text.";
    // Lives across all edits, while each measure call gets a new cache. What is reused from one
    // edit to the next can therefore come only from this memo.
    auto memo = std::make_shared<LineMemo>();
    std::size_t shaped = 0;
    TextServices counted;
    counted.shape = [&](std::string_view t, float size, std::span<const fw::TextRun> runs) {
        // Counts the bytes handed to the shaper, which is how the test sees how much work an edit
        // caused.
        shaped += t.size();
        return system().shape_line(t, size, runs);
    };
    TextServices whole;
    whole.shape = system_shaper(system());
    auto measure = [&](const TextServices& sv, const std::shared_ptr<LineMemo>& with) {
        MeasureInput in;
        in.text = std::make_shared<const std::string>(text);
        // "... about notes and " in the regular face, "a bold phrase" in
        // the bold one, the rest in the regular one again.
        const fw::TextRun plain = style_inline_runs(model::RichText::plain(text), BlockTextStyle{}).at(0);
        fw::TextRun bold = plain;
        bold.font.weight = 700;
        // Found again on each call because earlier edits shift the phrase: it starts at byte 52 at
        // first and at 53 once a letter has gone in before it. The bold run stays 13 bytes long.
        const std::size_t from = text.find("a bold"), to = from + 13;
        in.runs = {plain, bold, plain};
        // The three lengths must add up to the text size, so the last run takes whatever remains.
        in.runs[0].len = from;
        in.runs[1].len = to - from;
        in.runs[2].len = text.size() - to;
        in.cache = std::make_shared<std::optional<MeasuredText>>();
        in.memo = with;
        in.wrap = false;
        measure_block_text(in, std::nullopt, fw::layout::AvailableSpace::max_content(), sv);
        return (**in.cache).lines.at(0).line->unwrapped;
    };
    (void)measure(counted, memo);
    struct Edit {
        const char* what;
        std::size_t at;  // where a letter goes in; npos: at the end
    };
    // The edits build on each other: each position refers to the text as the earlier insertions
    // left it.
    const Edit edits[] = {
        {"typed at the end", std::string::npos}, {"and again", std::string::npos}, {"typed inside a word", 14},
        {"typed into the bold phrase", 60},      {"typed after a space", 11},      {"typed at the start", 0},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        text.insert(e.at == std::string::npos ? text.size() : e.at, "y");
        // Reset after the priming call and before each edit, so the count covers this one
        // measurement.
        shaped = 0;
        const fw::ShapedLine got = measure(counted, memo);
        const fw::ShapedLine want = measure(whole, nullptr);
        ASSERT_EQ(got.runs.size(), want.runs.size());
        for (std::size_t r = 0; r < got.runs.size(); ++r) {
            ASSERT_EQ(got.runs[r].glyphs.size(), want.runs[r].glyphs.size()) << "run " << r;
            for (std::size_t g = 0; g < got.runs[r].glyphs.size(); ++g) {
                EXPECT_EQ(got.runs[r].glyphs[g].id, want.runs[r].glyphs[g].id) << r << "/" << g;
                EXPECT_EQ(got.runs[r].glyphs[g].index, want.runs[r].glyphs[g].index) << r << "/" << g;
                EXPECT_NEAR(got.runs[r].glyphs[g].position.x, want.runs[r].glyphs[g].position.x, 1e-3) << r << "/" << g;
            }
        }
        EXPECT_NEAR(got.width, want.width, 1e-3);
        // Shaping the whole line would count at least text.size() bytes and fail this bound, so a
        // memo that is never used is caught even though the glyphs agree.
        EXPECT_LT(shaped, text.size() / 2) << "only the edited words are shaped again";
    }
}

}  // namespace
}  // namespace velto::text
