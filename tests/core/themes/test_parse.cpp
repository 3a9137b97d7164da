/*
 * Exercises the reader that turns theme CSS into a ThemeParse: a Theme plus names and a list of
 * problems. Declarations end up as values under theme keys, as token overrides or as palette
 * entries, and what cannot be used is reported as text while parsing goes on. In these tests only
 * a bad --theme-base makes the whole parse fail. Later tests cover relative sizes, the choice of
 * fonts and the limits that keep broken or huge input under control.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/themes/themes.hpp"
#include "tests/core/theme/support.hpp"

namespace velto::themes {
namespace {

using theme::BorderStyle;
using theme::NoColour;
using theme::ThemeValue;
using theme::UiToken;
using theme::testing::to_hex;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Parse : public theme::testing::ThemeState {
protected:
    // Parses a text that is expected to succeed. On failure it records the error and returns an
    // empty result, so the checks that follow fail normally instead of dereferencing nothing.
    static ThemeParse ok(std::string_view css, const FontProvider& fonts = {}) {
        auto parsed = parse_theme_css(css, fonts);
        EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error());
        return parsed ? *parsed : ThemeParse{};
    }
    // Null means that the theme sets no value of its own; the defaults from the key table are not
    // consulted. The pointer reaches into p, so p has to outlive it.
    static const ThemeValue* value(const ThemeParse& p, std::string_view key) {
        auto it = p.theme.values.find(key);
        return it == p.theme.values.end() ? nullptr : &it->second;
    }
    // A value of another type counts as missing, so a comparison with a number also checks the
    // type.
    static std::optional<float> number(const ThemeParse& p, std::string_view key) {
        const ThemeValue* v = value(p, key);
        if (!v || !std::holds_alternative<float>(*v)) return std::nullopt;
        return std::get<float>(*v);
    }
};

TEST_F(Parse, EmptyAndCommentOnlyTexts) {
    // An unclosed comment swallows the rest of the text, so its .page rule leaves no trace.
    for (const char* css : {"", "/* nothing */", "/* open comment .page { font-size: 20px }"}) {
        ThemeParse p = ok(css);
        EXPECT_EQ(p, ThemeParse{}) << css;
    }
    ThemeParse after = ok("/* a */ p { margin-bottom: 4px } /* b");
    EXPECT_EQ(number(after, "p.gap"), 4.0f);
}

TEST_F(Parse, BaseAndDescriptiveTexts) {
    // The base name is case-sensitive, and the error repeats the declaration as written.
    auto bad = parse_theme_css(":root { --theme-base: Feishu }");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "--theme-base: Feishu");

    // Either kind of quote is removed before the value is used.
    ThemeParse quoted = ok(":root { --theme-base: \"feishu\"; --theme-name: '飞书'; --theme-author: \"\" }");
    EXPECT_EQ(quoted.theme.base, 1);
    EXPECT_EQ(quoted.name, "飞书");
    EXPECT_EQ(quoted.author, "");
    EXPECT_FALSE(quoted.name_en);

    // Variables are expanded before the base is decided, so it may come from one.
    ThemeParse via_var = ok(":root { --b: feishu; --theme-base: var(--b) }");
    EXPECT_EQ(via_var.theme.base, 1);
}

TEST_F(Parse, SkippedBlocksRecordNothing) {
    // At-rules, nested blocks and declarations without a colon, a name or a value are dropped
    // silently; the 5px rule after them still counts, with its !important removed.
    ThemeParse p = ok(
        "@media print { p { margin-bottom: 1px } } .page { x { } } p { margin-bottom: 5px !important ; junk; : v; n: }");
    EXPECT_EQ(number(p, "p.gap"), 5.0f);
    EXPECT_THAT(p.problems, IsEmpty());
}

TEST_F(Parse, ValuesByKind) {
    ThemeParse p = ok(R"(
        h1, h2 { font-weight: bold }
        h3 { font-weight: Bold; color: red; margin-top: -4px }
        li::marker { color: #f00 }
        hr { border: 1px dashed #123456 }
        blockquote { border-left: 3px solid rgb(1, 2, 3); font-style: oblique }
        a { text-decoration: underline #00ff00 }
        .callout { padding: 4px 8px }
        .task { height: 20px }
        .line-numbers { display: none }
        code { background: inherit }
        .page { color: CurrentColor }
    )");
    EXPECT_EQ(number(p, "h1.weight"), 700.0f);
    EXPECT_EQ(number(p, "h2.weight"), 700.0f);
    // The keyword "Bold" is case-sensitive and a negative margin is refused; neither leaves a
    // value behind, and both are reported below.
    EXPECT_FALSE(value(p, "h3.weight"));
    EXPECT_FALSE(value(p, "h3.mt"));
    // One li::marker rule sets the colour of both bullets and numbers.
    EXPECT_EQ(to_hex(std::get<theme::Hsla>(*value(p, "bullet.color"))), 0xFF0000u);
    EXPECT_EQ(to_hex(std::get<theme::Hsla>(*value(p, "number.color"))), 0xFF0000u);
    // The border shorthand is split over three keys: width, style and colour.
    EXPECT_EQ(number(p, "hr.width"), 1.0f);
    EXPECT_EQ(*value(p, "hr.style"), ThemeValue(BorderStyle::dashed));
    EXPECT_EQ(to_hex(std::get<theme::Hsla>(*value(p, "hr.color"))), 0x123456u);
    EXPECT_EQ(number(p, "quote.bar"), 3.0f);
    EXPECT_TRUE(value(p, "quote.bar-color"));
    // Index 3 is the flag alternative; naming it leaves no doubt about which type the true is
    // stored as.
    EXPECT_EQ(*value(p, "quote.italic"), ThemeValue(std::in_place_index<3>, true));
    EXPECT_EQ(*value(p, "a.underline"), ThemeValue(std::in_place_index<3>, true));
    EXPECT_EQ(to_hex(std::get<theme::Hsla>(*value(p, "a.underline-color"))), 0x00FF00u);
    // With two padding values the first is vertical and the second horizontal, as in CSS.
    EXPECT_EQ(number(p, "callout.pad-y"), 4.0f);
    EXPECT_EQ(number(p, "callout.pad-x"), 8.0f);
    EXPECT_EQ(number(p, "task.size"), 20.0f);
    // The flag says whether numbers are shown, so display: none turns it off.
    EXPECT_EQ(*value(p, "pre.numbers"), ThemeValue(std::in_place_index<3>, false));
    // inherit and currentColor, in any case, are stored as an explicit NoColour, which differs
    // from having no value.
    EXPECT_EQ(*value(p, "code.bg"), ThemeValue(NoColour{}));
    EXPECT_EQ(*value(p, "page.color"), ThemeValue(NoColour{}));
    // Problems come out in alphabetical order, not in the order of the source.
    EXPECT_THAT(p.problems, ElementsAre("h3 { color: red }", "h3 { font-weight: Bold }", "h3 { margin-top: -4px }"));

    // None beats the key table: the page colour token is not consulted.
    EXPECT_FALSE(p.theme.color("page.color"));
}

TEST_F(Parse, EmBases) {
    ThemeParse craft = ok("h1 { font-size: 2em; line-height: 1.5; margin-top: 1em } p { margin-bottom: 50% }");
    // The craft page size is 15, so 2em is 30. The line height and margin then use the heading's
    // own size: 1.5 * 30 = 45 and 1em = 30. The paragraph gap is 50% of 15 = 7.5.
    EXPECT_EQ(number(craft, "h1.size"), 30.0f);
    EXPECT_EQ(number(craft, "h1.line"), 45.0f);
    EXPECT_EQ(number(craft, "h1.mt"), 30.0f);
    EXPECT_EQ(number(craft, "p.gap"), 7.5f);

    ThemeParse feishu = ok(":root { --theme-base: feishu } h1 { font-size: 2em; margin-top: 1em }");
    // The feishu page size is 16, so the same 2em gives 32.
    EXPECT_EQ(number(feishu, "h1.size"), 32.0f);
    EXPECT_EQ(number(feishu, "h1.mt"), 32.0f);

    // Only the last page size counts; group sizes are read against it.
    ThemeParse page =
        ok(".page { font-size: 10px } .page { font-size: 1.25em } h2 { font-size: 2em; line-height: 150% } "
           "pre { line-height: 2 }");
    EXPECT_EQ(number(page, "page.size"), 20.0f);
    EXPECT_EQ(number(page, "h2.size"), 40.0f);
    EXPECT_EQ(number(page, "h2.line"), 60.0f);
    EXPECT_EQ(number(page, "pre.line"), 26.0f);  // pre's own default size, 13

    ThemeParse huge = ok("p { margin-bottom: 2000px } .page { max-width: 1999px }");
    // 2000px is already too large and is dropped, while 1999px is kept.
    EXPECT_FALSE(number(huge, "p.gap"));
    EXPECT_EQ(number(huge, "page.width"), 1999.0f);
}

TEST_F(Parse, FeishuBaseRefusesUnusedKeysInTheInterfaceLanguage) {
    const char* css = ":root { --theme-base: feishu } h1 { color: #123456 } strong { font-weight: bold }";
    i18n::ENGLISH = false;
    ThemeParse zh = ok(css);
    // Both keys are valid in the craft base but unused by feishu, so they are reported by
    // property, without the value.
    EXPECT_THAT(zh.problems,
                ElementsAre("h1 { color } — 飞书基础样式不使用", "strong { font-weight } — 飞书基础样式不使用"));
    EXPECT_FALSE(value(zh, "h1.color"));
    i18n::ENGLISH = true;
    ThemeParse en = ok(css);
    // The message is worded while parsing, so the language has to be set before the call.
    EXPECT_EQ(en.problems.front(), "h1 { color } — unused by the feishu base");
}

TEST_F(Parse, PaletteTokensAndTheirProblems) {
    ThemeParse p = ok(R"(
        :root {
          --blue: #0000ff;
          --token-text-caption: var(--blue);
          --token-no-such: #fff;
          --token-primary: nope;
          --callout-light-blue: #f0f4ff;
          --callout-pink: #ff00ff;
          --border-red: notacolour;
          --color-red: #ff0000;
          --highlight-yellow: #fff10059;
        }
        .page { --x: 1; caret-color: #00ff00 }
        a { color: #654321 }
    )");
    // The hyphens of the CSS name become underscores in the token, and var(--blue) is resolved
    // first.
    EXPECT_EQ(to_hex(*p.theme.tokens[static_cast<std::size_t>(UiToken::text_caption)]), 0x0000FFu);
    // A caret-color on .page and a colour on a land in the tokens, not under a theme key.
    EXPECT_EQ(to_hex(*p.theme.tokens[static_cast<std::size_t>(UiToken::caret)]), 0x00FF00u);
    EXPECT_EQ(to_hex(*p.theme.tokens[static_cast<std::size_t>(UiToken::link)]), 0x654321u);
    EXPECT_TRUE(p.theme.palette.contains("callout.light-blue"));
    EXPECT_TRUE(p.theme.palette.contains("color.red"));
    EXPECT_TRUE(p.theme.palette.contains("highlight.yellow"));
    // Pink is no callout colour: the entry is dropped without a problem, unlike --border-red,
    // whose name is known but whose value is bad.
    EXPECT_FALSE(p.theme.palette.contains("callout.pink"));
    EXPECT_EQ(p.theme.palette.size(), 3u);
    // Custom properties are accepted in :root only, so --x under .page is reported, while the
    // helper --blue is not.
    EXPECT_THAT(p.problems, ElementsAre("--border-red: notacolour", "--token-no-such: #fff", "--token-primary: nope",
                                        ".page { --x }"));
}

TEST_F(Parse, KeyColourOverridesTokenProperty) {
    ThemeParse p = ok(":root { --token-caret: #111111 } .page { caret-color: #222222 }");
    // When both name the same token, the ordinary declaration wins over the --token- property.
    EXPECT_EQ(to_hex(*p.theme.tokens[static_cast<std::size_t>(UiToken::caret)]), 0x222222u);
}

TEST_F(Parse, FontFamilies) {
    std::vector<std::string> installed{"Noto Sans CJK SC", "DejaVu Sans Mono"};
    int asked = 0;
    // The explicit return type keeps this a reference to installed; a deduced one would copy the
    // list on each call.
    FontProvider fonts = [&]() -> const std::vector<std::string>& {
        ++asked;
        return installed;
    };
    ThemeParse p = ok(R"(
        .page { font-family: "Not Installed", system-ui }
        .title { font-family: 'dejavu sans mono', serif }
        pre { font-family: SF Mono }
        h1 { font-family: .Custom }
        h2 { font-family: Nope, Neither }
    )",
                      fonts);
    // The first family is not installed, so the next is tried, and system-ui maps to the built-in
    // system font.
    EXPECT_EQ(std::get<std::string>(*value(p, "page.font")), ".SystemUIFont");
    // Installed names match without regard to case, but the spelling from the CSS is kept.
    EXPECT_EQ(std::get<std::string>(*value(p, "title.font")), "dejavu sans mono");
    // Neither SF Mono nor .Custom is in the installed list: the first maps to the built-in
    // monospaced font, and the second is taken as written.
    EXPECT_EQ(std::get<std::string>(*value(p, "pre.font")), ".AppleSystemUIFontMonospaced");
    EXPECT_EQ(std::get<std::string>(*value(p, "h1.font")), ".Custom");
    // With no usable family left, the key stays unset and the whole list is reported.
    EXPECT_FALSE(value(p, "h2.font"));
    EXPECT_THAT(p.problems, ElementsAre("h2 { font-family: Nope, Neither }"));
    EXPECT_GT(asked, 0);

    ThemeParse none = ok(".page { font-family: \"Not Installed\", system-ui }");
    // Without a provider nothing can be checked, so the first family is taken on trust.
    EXPECT_EQ(std::get<std::string>(*value(none, "page.font")), "Not Installed");
}

TEST_F(Parse, ProblemsAreSortedAndUnique) {
    ThemeParse p = ok("z { color: #fff } a { nope: 1 } z { color: #000 } a { nope: 2 } p { margin-bottom: x }");
    // Unknown selectors and properties are reported without their values, so the repeated z and a
    // rules merge into one line each.
    EXPECT_THAT(p.problems, ElementsAre("a { nope }", "p { margin-bottom: x }", "z { color }"));
}

TEST_F(Parse, HostileInputStaysBounded) {
    // Deep nesting must not exhaust the stack or make the parse fail.
    std::string deep(100000, '{');
    EXPECT_TRUE(parse_theme_css(deep));
    std::string css = ":root { --v0: " + std::string(4096, 'x') + ";";
    // Each variable uses the previous one twice, so the text doubles at every step: 4096
    // characters would reach over two million at --v9 without a limit.
    for (int i = 1; i <= 9; ++i) css += fmt::format(" --v{}: var(--v{}) var(--v{});", i, i - 1, i - 1);
    css += " } p { margin-bottom: var(--v9) }";
    auto parsed = parse_theme_css(css);
    ASSERT_TRUE(parsed);
    // The extra 64 characters leave room for the selector and property around the expanded value.
    for (const auto& problem : parsed->problems) EXPECT_LE(problem.size(), MAX_VAR_EXPANSION + 64);
}

TEST_F(Parse, DamagedTextsNeverCrash) {
    // The cases cover stray braces, unfinished functions and strings, a variable that refers to
    // itself, and bytes that are not valid UTF-8. Each must still parse as a whole, whatever is
    // dropped on the way.
    for (const char* css :
         {"}}}{", "p { margin-bottom: var(", ":root { --a: var(--a, var(--a, var(--a))) } p { color: var(--a) }",
          "p { color: \"unclosed; margin-bottom: 1px }", "p { margin-bottom: ((((1px }",
          ".task { padding: var(--none) }", "a { text-decoration: var(--none) }", "hr { border: ) ( }",
          "\xff\xfe { \x80: \xc3 }", "h1 { font-family: ,,, }", ":root { --theme-name: \"\" }"})
        EXPECT_TRUE(parse_theme_css(css)) << css;

    // Random texts over the characters the reader reacts to.
    const std::string_view alphabet = "{}();:,!\"' /*-#%.0123456789abcdefghprtxvmo\n\xe3\x80";
    // A fixed seed makes every run produce the same texts, so a failure can be repeated.
    std::uint64_t seed = 42;
    for (int round = 0; round < 2000; ++round) {
        std::string css;
        for (int i = 0; i < 120; ++i) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            // The upper bits are used because the low bits of such a generator repeat after short
            // periods.
            css += alphabet[(seed >> 33) % alphabet.size()];
        }
        auto parsed = parse_theme_css(css);
        // A random text may be refused, which is fine; if it is accepted, its problems must still
        // be in order.
        if (parsed) {
            EXPECT_TRUE(std::ranges::is_sorted(parsed->problems));
        }
    }
}

}  // namespace
}  // namespace velto::themes
