#include <gtest/gtest.h>

#include <cmath>

#include "framework/label/label.hpp"
#include "src/home_text/home_text.hpp"
#include "src/math/math.hpp"

using namespace velto;
using namespace velto::home_text;

namespace {

constexpr std::string_view OBJ = "\xEF\xBF\xBC";

// Built and installed on the first call, then shared by later ones, so the fonts are registered
// once.
std::shared_ptr<fw::TextSystem> shaper() {
    static auto system = [] {
        auto ts = std::make_shared<fw::TextSystem>();
        fw::install_text_system(ts);
        (void)math::register_math_fonts(*ts);
        return ts;
    }();
    return system;
}

model::StyleRun plain(std::size_t len) { return {{}, len}; }
model::StyleRun formula(std::string latex) {
    model::TextStyle st;
    st.object = model::InlineObject{model::InlineFormula{latex}, "<latex>" + latex + "</latex>"};
    // The 3 is the length in bytes of the placeholder U+FFFC in UTF-8. Run lengths count bytes,
    // and both kinds of run must add up to the text's size.
    return {st, 3};
}
fw::TextRun run(std::size_t len, bool underline = false) {
    fw::TextRun r;
    r.len = len;
    r.color = fw::Hsla{0.1f, 0.5f, 0.3f, 1};
    if (underline) r.underline = fw::UnderlineStyle{};
    return r;
}

// A text of plain formulas_found and formulas, with matching style and text runs.
using Parts = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct Sample {
    HomeTextInput input;
    explicit Sample(Parts parts) {
        for (auto& [text, latex] : parts) {
            // A part with a formula ignores its text and adds the placeholder instead.
            if (latex) {
                input.text += OBJ;
                input.style_runs.push_back(formula(*latex));
                input.text_runs.push_back(run(3));
            } else {
                input.text += text;
                input.style_runs.push_back(plain(text.size()));
                input.text_runs.push_back(run(text.size()));
            }
        }
        input.font_size = 4.48f;
        input.line_height = 7.28f;
    }
};

class HomeTextTest : public ::testing::Test {
protected:
    void SetUp() override { shaper(); }
    HomeTextLayout measure(const HomeTextInput& in, float w) {
        // The same input goes to both steps, since the prepared runs only fit the text they were
        // made from.
        return measure_text(prepare_text(in.text, in.style_runs, in.text_runs), in, w, *shaper());
    }
};

}  // namespace

TEST(HomeTextWidth, WrapWidthOfAMeasureCall) {
    using fw::layout::AvailableSpace;
    struct Case {
        fw::layout::KnownSize known;
        AvailableSpace available;
        float width;
    };
    // A known width wins over the available one, 80 over 120. Without a definite width either way
    // the result is 193.2, and a known width below 1 or NaN becomes 1.
    const Case cases[] = {
        {{}, AvailableSpace::max_content(), 193.2f},
        {{}, AvailableSpace::min_content(), 193.2f},
        {{}, AvailableSpace::definite(120), 120},
        {{80.f, std::nullopt}, AvailableSpace::definite(120), 80},
        {{0.2f, std::nullopt}, AvailableSpace::max_content(), 1},
        {{NAN, std::nullopt}, AvailableSpace::max_content(), 1},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(wrap_width_for(c.known, c.available), c.width);
}

TEST(HomeTextAlign, EachLineOnItsOwnAndNeverNegative) {
    struct Case {
        std::uint8_t align;
        float wrap, line, offset;
    };
    // Centring gives (100 - 40) / 2 = 30 and right alignment 100 - 40 = 60. A line of 140 would
    // give -20 or -40 and start outside the box, so it gets 0, as does a NaN on either side.
    const Case cases[] = {
        {0, 100, 40, 0},  {1, 100, 40, 30}, {2, 100, 40, 60}, {1, 100, 140, 0},
        {2, 100, 140, 0}, {1, 100, NAN, 0}, {2, NAN, 40, 0},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(align_offset(c.align, c.wrap, c.line), c.offset) << int(c.align);
}

TEST(HomeTextPrepare, DashSwapHidesTheStandInOnly) {
    Sample s(Parts{{"ab", {}}, {"", "x^2"}, {"cd", {}}});
    s.input.text_runs = {run(2, true), run(3, true), run(2, true)};
    s.input.text_runs[1].strikethrough = fw::StrikethroughStyle{};
    const auto p = prepare_text(s.input.text, s.input.style_runs, s.input.text_runs);
    EXPECT_EQ(p.text,
              "ab\xE2\x80\x93"
              "cd");
    ASSERT_EQ(p.formulas_found, (std::vector<FormulaPiece>{{2, "x^2"}}));
    ASSERT_EQ(p.colors.size(), 1u);
    EXPECT_EQ(p.colors[0].second, run(3).color);
    EXPECT_EQ(p.runs[1].color.a, 0);
    EXPECT_FALSE(p.runs[1].underline);
    EXPECT_FALSE(p.runs[1].strikethrough);
    EXPECT_TRUE(p.runs[0].underline);
    EXPECT_EQ(p.runs[2].color.a, 1);
}

TEST_F(HomeTextTest, LinesFormulasAndNumbers) {
    // No formula: wrapped lines, each one line box high, the full width wide.
    Sample words(Parts{{"one two three four five six seven eight nine ten eleven twelve", {}}});
    const auto plain_text = measure(words.input, 40);
    // A line here is what newlines separate, and wrapping splits it into visual lines, so the
    // height follows from the sum of those.
    std::size_t visual = 0;
    for (const auto& l : plain_text.lines) visual += l.visual_line_count();
    EXPECT_GT(visual, 1u);
    EXPECT_FLOAT_EQ(plain_text.height, visual * words.input.line_height);
    EXPECT_FLOAT_EQ(plain_text.width, 40);

    // An empty text is one line box.
    Sample empty(Parts{});
    const auto nothing = measure(empty.input, 193.2f);
    EXPECT_FLOAT_EQ(nothing.height, empty.input.line_height);
    EXPECT_FLOAT_EQ(nothing.width, 193.2f);

    // A tall formula grows its own line only.
    Sample tall(Parts{{"top\n", {}}, {"", "\\frac{\\frac{a}{b}}{\\frac{c}{d}}"}, {"\nbottom", {}}});
    const auto grown = measure(tall.input, 150);
    ASSERT_EQ(grown.lines.size(), 3u);
    ASSERT_EQ(grown.formulas.size(), 1u);
    // The height checks below mean something only if a real layout is there.
    ASSERT_TRUE(std::holds_alternative<math::SharedLayout>(grown.formulas[0].formula->content))
        << "the formula did not lay out";
    const float lh = tall.input.line_height;
    EXPECT_FLOAT_EQ(grown.line_tops[0][0], 0);
    // The formula's part above the box moves its line's text down.
    EXPECT_GT(grown.line_tops[1][0], lh);
    // With three plain lines the last would start at 2 * lh; starting lower shows that the
    // formula's line took extra height.
    EXPECT_GT(grown.line_tops[2][0] - lh, lh);
    EXPECT_FLOAT_EQ(grown.height, grown.line_tops[2][0] + lh);

    // Two numbered display formulas continue from the block's offset, each alone on its line.
    const std::string eq = "\\begin{equation}x=1\\end{equation}";
    Sample numbered(Parts{{"a", {}}, {"", eq}, {"b", {}}, {"", eq}, {"c", {}}});
    numbered.input.first_equation_number = 3;
    const auto shown = measure(numbered.input, 150);
    ASSERT_EQ(shown.formulas.size(), 2u);
    // There is no newline, so it is one line split into five: a, formula, b, formula, c.
    EXPECT_EQ(shown.lines[0].visual_line_count(), 5u);
    const fw::Hsla color = run(3).color;
    for (std::uint32_t k = 0; k < 2; ++k) {
        const auto cached = math::cached_layout(math::layout_key(eq, true, math::PREVIEW_FORMULA_SIZE, color, 3 + k));
        ASSERT_TRUE(cached && *cached) << k;
        EXPECT_EQ(std::get<math::SharedLayout>(shown.formulas[k].formula->content), *cached);
        EXPECT_TRUE((*cached)->tag);
    }

    // Centred: every visual line on its own.
    words.input.align = 1;
    const auto centred = measure(words.input, 40);
    ASSERT_FALSE(centred.line_offsets.empty());
    for (float f : centred.line_offsets[0]) {
        EXPECT_GE(f, 0);
        EXPECT_LT(f, 40);
    }
    // The words wrap to lines of different widths; one offset shared by the whole block would make
    // these two equal.
    EXPECT_NE(centred.line_offsets[0].front(), centred.line_offsets[0].back());
}
