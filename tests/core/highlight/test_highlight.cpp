/*
 * Tests that source text is split into the right spans: which bytes each covers, which syntax key
 * it gets and what colour that key has. The parameterised cases turn spans into pairs of text and
 * short key and compare the whole list, so a span too many fails just like a missing one. One
 * suite covers languages driven by word tables, the other markup, style, diff and Markdown
 * scanners. Further tests check span rules over all languages and the sizes of the word tables.
 * The last uses the themed entry point, whose colours depend on the process-wide theme and dark
 * mode.
 */
#include "core/highlight/highlight.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hl = velto::highlight;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

using Token = std::pair<std::string, std::string>;  // covered text, short key

// "syntax.keyword" -> "keyword", and a trailing "#" marks comment spans.
std::vector<Token> tokens(std::string_view language, std::string_view code) {
    std::vector<Token> out;
    for (const auto& s : hl::highlight_syntax(language, code)) {
        // Without a dot, find gives npos and npos + 1 wraps to 0, so the whole key is kept.
        std::string key(s.key.substr(s.key.find('.') + 1));
        if (s.comment) key += "#";
        // start and end are byte offsets into the code, with end one past the last byte.
        out.emplace_back(std::string(code.substr(s.start, s.end - s.start)), key);
    }
    return out;
}

struct Case {
    const char* language;
    const char* code;
    std::vector<Token> expected;
};

// gtest finds this through argument-dependent lookup and uses it to show a failing case; otherwise
// it would print the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.language << ": " << c.code; }

class Highlight : public ::testing::TestWithParam<Case> {};

TEST_P(Highlight, Tokens) {
    const auto& c = GetParam();
    EXPECT_THAT(tokens(c.language, c.code), ElementsAreArray(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    RuleDriven, Highlight,
    ::testing::Values(
        // Comments
        Case{"C", "// a /* b", {{"// a /* b", "comment#"}}}, Case{"C", "/*/ x */ y", {{"/*/ x */", "comment#"}}},
        Case{"C", "int x; /* open", {{"int", "type"}, {"/* open", "comment#"}}},
        Case{"C", "x // c\nint", {{"// c", "comment#"}, {"int", "type"}}},
        Case{"Python", "x # c", {{"# c", "comment#"}}}, Case{"Python", "/* x */", {}},
        // Previous word survives white space and comments, not punctuation
        Case{"Go", "func main", {{"func", "keyword"}, {"main", "function"}}},
        Case{"Go", "func\n\tmain", {{"func", "keyword"}, {"main", "function"}}},
        Case{"Go", "func /* c */ main", {{"func", "keyword"}, {"/* c */", "comment#"}, {"main", "function"}}},
        Case{"Go", "func (r T) main", {{"func", "keyword"}}},
        Case{"Go", "func\u3000main", {{"func", "keyword"}, {"main", "function"}}},
        Case{"Kotlin", "fun greet", {{"fun", "keyword"}, {"greet", "function"}}},
        Case{"Java", "class String", {{"class", "keyword"}, {"String", "function"}}},
        Case{"Java", "String s = true;", {{"String", "type"}, {"true", "literal"}}},
        // Rust extras
        Case{"Rust", "println!(\"hi\")", {{"println!", "function"}, {"\"hi\"", "string"}}},
        Case{"Rust", "'a' '\\n'", {{"'a'", "string"}, {"'\\n'", "string"}}}, Case{"Rust", "&'a str", {{"str", "type"}}},
        Case{"Rust", "'\u4e2d'", {{"'\u4e2d'", "string"}}}, Case{"Rust", "x'", {}},
        Case{"Rust", "fn main", {{"fn", "keyword"}, {"main", "function"}}}, Case{"C", "'a", {{"'a", "string"}}},
        // Python extras
        Case{"Python", "\"\"\"doc\"\"\" x", {{"\"\"\"doc\"\"\"", "string"}}},
        Case{"Python", "'''a\nb", {{"'''a\nb", "string"}}}, Case{"Python", "rb\"x\" y", {{"rb\"x\"", "string"}}},
        Case{"Python", "f'''x'''", {{"f''", "string"}, {"'x'", "string"}, {"''", "string"}}},
        Case{"Python", "fr \"x\"", {{"\"x\"", "string"}}}, Case{"Python", "abc\"x\"", {{"\"x\"", "string"}}},
        Case{"Python", "def f", {{"def", "keyword"}, {"f", "function"}}}, Case{"C", "rb\"x\"", {{"\"x\"", "string"}}},
        // Case folding
        Case{"SQL", "SELECT select Select", {{"SELECT", "keyword"}, {"select", "keyword"}, {"Select", "keyword"}}},
        Case{"SQL", "-- c\nNULL", {{"-- c", "comment#"}, {"NULL", "literal"}}},
        Case{"Dockerfile", "FROM from RUN", {{"FROM", "keyword"}, {"RUN", "keyword"}}},
        // Sigils
        Case{"Bash", "${HOME} $PATH $?", {{"${HOME}", "type"}, {"$PATH", "type"}}},
        Case{"Bash", "echo ${open", {{"echo", "function"}, {"${open", "type"}}},
        Case{"Bash", "export x", {{"export", "keyword"}}}, Case{"PHP", "$name", {{"$name", "type"}}},
        Case{"C", "$name", {}}, Case{"Ruby", "Foo @name", {{"Foo", "type"}, {"@name", "type"}}},
        Case{"Ruby", "def $x foo", {{"def", "keyword"}, {"$x", "type"}, {"foo", "function"}}},
        Case{"Ruby", "\u00c9t", {{"\u00c9t", "type"}}},
        // Numbers
        Case{"C",
             "0x1F 1e10 3.14 10px 1..2",
             {{"0x1F", "number"},
              {"1e10", "number"},
              {"3.14", "number"},
              {"10px", "number"},
              {"1", "number"},
              {"2", "number"}}},
        Case{"C", "x1 _2", {}},
        // Strings
        Case{"C", "\"open\nint", {{"\"open", "string"}, {"int", "type"}}},
        Case{"JavaScript", "`a\nb` x", {{"`a\nb`", "string"}}}, Case{"C", "\"a\\\"b\" c", {{"\"a\\\"b\"", "string"}}},
        Case{"C", "\"a\\\nb\"", {{"\"a\\\nb\"", "string"}}},
        Case{"JavaScript", "console.log", {{"console", "function"}}},
        // Other tables
        Case{"YAML", "a: yes\nb: no # c", {{"yes", "literal"}, {"no", "literal"}, {"# c", "comment#"}}},
        Case{"Visual Basic", "Dim x ' c\nSub", {{"Dim", "keyword"}, {"' c", "comment#"}, {"Sub", "keyword"}}},
        Case{"Lisp", "(define x 1) ; c", {{"define", "keyword"}, {"1", "number"}, {"; c", "comment#"}}},
        Case{"Objective-C", "int", {{"int", "type"}}}, Case{"OpenGL Shading Language", "vec4", {{"vec4", "type"}}},
        Case{"Lua", "local function f", {{"local", "keyword"}, {"function", "keyword"}, {"f", "function"}}},
        Case{"Fortran", "x ! c", {{"! c", "comment#"}}}, Case{"MATLAB", "% c", {{"% c", "comment#"}}},
        // Words are Unicode; "-" is no word character
        Case{"C", "\u53d8\u91cfint int-x", {{"int", "type"}}}, Case{"C", "\xff\xfeint", {{"int", "type"}}}));

INSTANTIATE_TEST_SUITE_P(
    Scanners, Highlight,
    ::testing::Values(
        Case{"HTML", "<div class=\"x\">", {{"div", "tag"}, {"class", "attr"}, {"\"x\"", "string"}}},
        Case{"HTML", "a < b", {{"b", "attr"}}},
        Case{"HTML", "</a-b.c:d>text<br/>", {{"a-b.c:d", "tag"}, {"br", "tag"}}},
        Case{"XML", "<?xml version='1'?>", {{"xml", "tag"}, {"version", "attr"}, {"'1'", "string"}}},
        Case{"HTML", "<!-- c --> <p>", {{"<!-- c -->", "comment#"}, {"p", "tag"}}},
        Case{"HTML", "<!-->x", {{"<!-->", "comment#"}}}, Case{"HTML", "<!-- open", {{"<!-- open", "comment#"}}},
        Case{"Django", "<td data-x=1 :y>", {{"td", "tag"}, {"data-x", "attr"}, {"y", "attr"}}},
        Case{"CSS",
             "a:hover { color: #fff; }",
             {{"a", "tag"}, {"hover", "tag"}, {"color", "function"}, {"#fff", "number"}}},
        Case{"CSS",
             ".btn #main { width: calc(10px + 5%); }",
             {{".btn", "type"},
              {"#main", "function"},
              {"width", "function"},
              {"calc", "function"},
              {"10px", "number"},
              {"5%", "number"}}},
        Case{"SCSS",
             "$gap: 4px; @media x { a { b: 1 } }",
             {{"$gap", "type"},
              {"4px", "number"},
              {"@media", "keyword"},
              {"x", "tag"},
              {"b", "function"},
              {"1", "number"}}},
        Case{"CSS", "/* c */ // d\n'e'", {{"/* c */", "comment#"}, {"// d", "comment#"}, {"'e'", "string"}}},
        Case{"CSS", "} a", {}},
        Case{"Diff",
             "@@ -1 +1 @@\n-old\n+new\n\n ctx",
             {{"@@ -1 +1 @@", "function"}, {"-old", "tag"}, {"+new", "string"}}},
        Case{"Markdown",
             "# T\n  ## U\n- a\n * b\n> q\n-x\n",
             {{"# T", "tag"}, {"  ## U", "tag"}, {"-", "function"}, {"*", "function"}, {">", "function"}}}));

TEST(HighlightNames, MatchExactly) {
    // C and CSS are languages, but c and Css match nothing, as case isn't folded. The sample holds
    // a type, a string, a comment and a tag, so a name matched by mistake would show.
    for (const char* name : {"html", "javascript", "rust", "", "Plain Text", "c", "Css"}) {
        EXPECT_THAT(hl::highlight_syntax(name, "int x = \"a\"; // c <b>"), IsEmpty()) << name;
    }
}

TEST(HighlightSpans, OrderedDisjointAndOnBoundaries) {
    // The text ends inside an open block comment and inside a character: the last two bytes begin
    // a three-byte one. Scanners have to stop at the end of the text instead of stepping past it.
    const std::string code =
        "fn main() { let s = \"中文\"; println!(\"{}\", 'x'); } // 注释\n"
        "/* unterminated \xe4\xb8";
    for (const auto& lang : hl::languages()) {
        auto spans = hl::highlight_syntax(lang.name, code);
        // End of the previous span. Starting at or after it keeps the spans both ordered and
        // disjoint.
        std::uint64_t last = 0;
        for (const auto& s : spans) {
            EXPECT_LT(s.start, s.end) << lang.name;
            EXPECT_GE(s.start, last) << lang.name;
            EXPECT_LE(s.end, code.size()) << lang.name;
            // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80. In
            // 中 (E4 B8 AD) only the offset of E4 is a boundary; the end of the text counts as one
            // too.
            auto boundary = [&](std::uint64_t p) {
                return p == code.size() || (static_cast<unsigned char>(code[p]) & 0xC0) != 0x80;
            };
            EXPECT_TRUE(boundary(s.start) && boundary(s.end)) << lang.name;
            last = s.end;
        }
    }
}

TEST(LanguageTable, HasEveryLanguageWithItsWordCounts) {
    EXPECT_EQ(hl::languages().size(), 58u);
    struct Counts {
        const hl::WordSet* set;
        std::size_t keywords, literals, types, builtins, declarations;
    };
    // The columns run keywords, literals, types, builtins, declarations. Adding or removing a word
    // means changing its number here.
    const Counts table[] = {
        {&hl::C_LIKE_RULES, 78, 10, 33, 0, 10}, {&hl::SCRIPT_RULES, 54, 6, 8, 22, 3},
        {&hl::RUST_RULES, 38, 6, 22, 0, 7},     {&hl::GO_RULES, 25, 4, 19, 12, 1},
        {&hl::PYTHON_RULES, 34, 3, 0, 25, 2},   {&hl::SHELL_RULES, 34, 2, 0, 24, 0},
        {&hl::SQL_RULES, 52, 3, 12, 8, 0},      {&hl::RUBY_RULES, 34, 3, 0, 3, 3},
        {&hl::LUA_RULES, 19, 3, 0, 10, 1},      {&hl::CONFIG_RULES, 0, 5, 0, 0, 0},
        {&hl::GENERIC_RULES, 47, 8, 0, 0, 0},
    };
    for (const auto& c : table) {
        EXPECT_EQ(c.set->keywords.size(), c.keywords);
        EXPECT_EQ(c.set->literals.size(), c.literals);
        EXPECT_EQ(c.set->types.size(), c.types);
        EXPECT_EQ(c.set->builtins.size(), c.builtins);
        EXPECT_EQ(c.set->declarations.size(), c.declarations);
    }
    const auto* php = hl::language_rules("PHP");
    ASSERT_NE(php, nullptr);
    EXPECT_EQ(php->sigils, "$");
    EXPECT_EQ(php->words, &hl::C_LIKE_RULES);
    // HTML is highlighted but has no word rules, so a null result doesn't mean that the language
    // is unknown.
    EXPECT_EQ(hl::language_rules("HTML"), nullptr);
}

// The result is the offset just past the literal, 4 for "ab"c. A line feed ends the literal and is
// left out, giving 2, unless the quote is a backtick. An escaped quote is stepped over, and a
// backslash as the last byte gives 4, the length of the text, not 5.
TEST(ScanStringLiteral, EndsAtQuoteLineFeedOrText) {
    struct {
        const char* code;
        char quote;
        std::uint64_t end;
    } cases[] = {
        {"\"ab\"c", '"', 4}, {"\"a\nb\"", '"', 2}, {"`a\nb`", '`', 5}, {"'a\\'b'", '\'', 6},
        {"\"", '"', 1},      {"\"ab\\", '"', 4},   {"\"ab", '"', 3},
    };
    for (const auto& c : cases) EXPECT_EQ(hl::scan_string_literal(c.code, 0, c.quote), c.end) << c.code;
}

}  // namespace

namespace {

// Turns a colour into 0xRRGGBB for comparing. Rounding absorbs the float error of the conversion,
// and the clamp keeps values just outside 0 to 1 from spilling into the next byte: a green of 256
// would change red.
std::uint32_t hex(velto::theme::Hsla c) {
    auto rgb = velto::theme::hsla_to_rgba(c);
    auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return byte(rgb.r) << 16 | byte(rgb.g) << 8 | byte(rgb.b);
}

class HighlightColors : public ::testing::Test {
protected:
    // Theme and dark mode are process-wide, so both are reset after a test, also when an assertion
    // has ended it early.
    void TearDown() override {
        velto::theme::DARK_MODE = false;
        velto::themes::install_current_theme(nullptr);
    }
};

TEST_F(HighlightColors, KeyColoursComeFromTheCurrentThemeEachCall) {
    const std::string code = "fn x() { \"s\" } // c";
    auto spans = hl::highlight_code("Rust", code);
    // The lines below index the spans, so a wrong count has to stop the test here.
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_EQ(hex(spans[0].color), 0xB2565Cu);  // fn: the key table's default
    EXPECT_EQ(hex(spans[1].color), 0x5F7E43u);  // x: declared name, function colour
    EXPECT_EQ(hex(spans[2].color), 0x89713Au);
    EXPECT_EQ(spans[3].comment, 1);
    EXPECT_EQ(spans[2].comment, 0);

    auto theme = velto::theme::Theme::with_base(0);
    // A key set to NoColour doesn't keep its default 0xB2565C but becomes 0x8D9096. A key the
    // theme doesn't mention, like that of x, keeps its default.
    theme.values.emplace("syntax.keyword", velto::theme::NoColour{});
    theme.values.emplace("syntax.string", velto::theme::hex_hsla(0x112233));
    velto::themes::install_current_theme(std::make_shared<const velto::theme::Theme>(theme));
    // Colours are fixed when spans are made, so the code is highlighted again to see the new
    // theme.
    spans = hl::highlight_code("Rust", code);
    EXPECT_EQ(hex(spans[0].color), 0x8D9096u);
    EXPECT_EQ(hex(spans[1].color), 0x5F7E43u);
    EXPECT_EQ(hex(spans[2].color), 0x112233u);

    velto::theme::DARK_MODE = true;
    // spans still holds the light colours, so this compares dark with light under the same theme.
    EXPECT_NE(hl::highlight_code("Rust", code)[2].color, spans[2].color);  // adapted for the dark page
    EXPECT_THAT(hl::highlight_code("Plain Text", code), IsEmpty());
}

}  // namespace
