/*
 * Feeds short CSS fragments to the text helpers of the themes library and compares the results
 * with fixed tables. Variables are substituted, selectors brought to one spelling, and colours and
 * lengths turned into numbers. No files or shared state are involved, so each case stands alone.
 */
#include <gtest/gtest.h>

#include "core/themes/themes.hpp"
#include "tests/core/theme/support.hpp"

namespace velto::themes {
namespace {

using theme::testing::to_hex;

TEST(CssVar, SubstitutionFallbackAndLimits) {
    CssVariables vars{{"--a", "#fff"}, {"--line", "#ccc"}, {"--self", "var(--self)"}};
    EXPECT_EQ(resolve_css_var("var(--a)", vars), "#fff");
    EXPECT_EQ(resolve_css_var("var(--missing, #000)", vars), "#000");
    EXPECT_EQ(resolve_css_var("var(--missing)", vars), "");
    // The fallback runs to the matching bracket, so commas and brackets inside it belong to it.
    EXPECT_EQ(resolve_css_var("var(--missing, rgb(1, 2, 3))", vars), "rgb(1, 2, 3)");
    EXPECT_EQ(resolve_css_var("1px solid var(--line)", vars), "1px solid #ccc");
    EXPECT_EQ(resolve_css_var("var(--A)", vars), "");
    // A variable that refers to itself ends as its own text instead of looping.
    EXPECT_EQ(resolve_css_var("var(--self)", vars), "var(--self)");
    EXPECT_EQ(resolve_css_var("plain", vars), "plain");

    std::string ten;
    for (int i = 0; i < 10; ++i) ten += "var(--a) ";
    std::string nine;
    for (int i = 0; i < 9; ++i) nine += "#fff ";
    // One call makes at most nine replacements here; the tenth reference stays as written.
    EXPECT_EQ(resolve_css_var(ten, vars), nine + "var(--a) ");
}

TEST(CssVar, ExpansionStaysBounded) {
    // Each level doubles the text: 2^9 copies of a 1 KiB value would be 512 KiB.
    CssVariables vars{{"--v0", std::string(1024, 'x')}};
    // Level 1 is two copies and a space, 2049 bytes; unbounded, level 9 would be 512 copies and
    // 511 spaces, 524,799 bytes.
    for (int i = 1; i <= 9; ++i) vars[fmt::format("--v{}", i)] = fmt::format("var(--v{0}) var(--v{0})", i - 1);
    std::string out = resolve_css_var("var(--v9)", vars);
    EXPECT_LE(out.size(), MAX_VAR_EXPANSION);
}

TEST(Selector, Normalisation) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Case folding and trimming go beyond ASCII: the ideographic space U+3000 is cut and É becomes
    // é.
    for (auto [in, out] :
         {Case{"PRE  CODE", "pre"}, Case{"  \t ", ""}, Case{"B", "strong"},
          Case{"input[type=\"checkbox\"]:checked", ".task:checked"}, Case{"ul ::marker", "ul li::marker"},
          Case{"H1", "h1"}, Case{"\u3000.Page\u3000", ".page"}, Case{"ÉCRAN", "écran"}})
        EXPECT_EQ(normalize_selector(in), out) << in;
}

TEST(CssColor, AcceptedForms) {
    struct Case {
        const char* in;
        std::uint32_t hex;
        float alpha;
    };
    // Short hex digits are doubled, alpha included: the 8 in #f008 becomes 0x88, which is 136 of
    // 255.
    for (auto [in, hex, alpha] : {Case{"#FFF", 0xFFFFFF, 1}, Case{"#ffffff", 0xFFFFFF, 1}, Case{" white ", 0xFFFFFF, 1},
                                  Case{"#00000080", 0x000000, 128.0f / 255}, Case{"#f008", 0xFF0000, 136.0f / 255},
                                  Case{"rgb(255 0 0 / 50%)", 0xFF0000, 0.5f}, Case{"rgb(100%, 0%, 0%)", 0xFF0000, 1},
                                  Case{"rgba(0, 0, 255)", 0x0000FF, 1}, Case{"transparent", 0x000000, 0},
                                  Case{"HSL(120, 100%, 50%)", 0x00FF00, 1}}) {
        auto c = parse_css_color(in);
        ASSERT_TRUE(c) << in;
        EXPECT_EQ(to_hex(*c), hex) << in;
        EXPECT_FLOAT_EQ(c->a, alpha) << in;
    }
    auto hsl = parse_css_color("hsl(-120deg, 100%, 50%)");
    ASSERT_TRUE(hsl);
    // Hue is stored as a fraction of a turn and wraps, so -120 degrees becomes 240. Saturation is
    // clamped instead: 150% gives 1.
    EXPECT_FLOAT_EQ(hsl->h, 240.0f / 360.0f);
    EXPECT_EQ(parse_css_color("hsl(0, 150%, 50%)")->s, 1.0f);
}

TEST(CssColor, RejectedForms) {
    // Few colour names are known: "white" parses above, "red" does not. Full-width letters are no
    // hex digits.
    for (const char* in : {"red", "Red", "#fffff", "#ggg", "#", "rgb(1, 2)", "rgb(a, b, c)", "foo(1, 2, 3)", "rgb()",
                           "rgb(1,2,3", "#ＦＦＦ", "rgb(inf, 0, 0)", ""})
        EXPECT_FALSE(parse_css_color(in)) << in;
}

TEST(CssLength, UnitsAndBases) {
    struct Case {
        const char* in;
        float em;
        bool bare;
        float base;
        std::optional<float> want;
    };
    // The rem unit counts 16 px whatever em is: 1.5rem with em 10 gives 24. A percentage scales
    // base when bare numbers are allowed (150% of 20 is 30) and em otherwise (150% of 16 is 24).
    // Zero needs no unit in either mode.
    for (auto [in, em, bare, base, want] :
         {Case{"12PX", 16, false, 0, 12.0f}, Case{"12pt", 16, false, 0, 12.0f}, Case{"1.5rem", 10, false, 0, 24.0f},
          Case{"2em", 15, false, 0, 30.0f}, Case{"150%", 16, true, 20, 30.0f}, Case{"150%", 16, false, 20, 24.0f},
          Case{"0", 16, false, 0, 0.0f}, Case{"1.5", 16, true, 20, 30.0f}, Case{"1.5", 16, false, 20, std::nullopt},
          Case{"%", 16, true, 20, std::nullopt}, Case{"px", 16, false, 0, std::nullopt},
          Case{"rem", 16, false, 0, std::nullopt}, Case{"-3px", 16, false, 0, -3.0f}}) {
        EXPECT_EQ(parse_css_length(in, em, bare, base), want) << in;
    }
}

}  // namespace
}  // namespace velto::themes
