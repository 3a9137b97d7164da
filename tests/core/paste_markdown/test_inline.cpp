#include <gtest/gtest.h>

#include <string>

#include "core/paste_markdown/paste_markdown.hpp"
#include "tests/core/paste_markdown/helpers.hpp"

using namespace velto;
using paste::testing::xml_of;

namespace {

struct InlineCase {
    std::string input;
    std::string xml;
};

class InlineMarkdown : public ::testing::TestWithParam<InlineCase> {};

TEST_P(InlineMarkdown, ReadsAsExpected) {
    const InlineCase& c = GetParam();
    model::RichText text = paste::parse_inline_markdown(c.input);
    EXPECT_EQ(xml_of(text), c.xml) << c.input;
    std::uint64_t covered = 0;
    for (const auto& run : text.runs) covered += run.len;
    EXPECT_EQ(covered, text.len()) << c.input;
}

const InlineCase EMPHASIS[] = {
    {"a **b** c", "a <b>b</b> c"},
    {"a*b*c", "a<em>b</em>c"},
    {"a_b_c", "a_b_c"},
    {"_x_", "<em>x</em>"},
    {"__x__ y", "<b>x</b> y"},
    {"_x_y", "_x_y"},
    {"~x~", "<u>x</u>"},
    {"~~x~~", "<del>x</del>"},
    {"a~x~", "a~x~"},
    {"a~~x~~b", "a<del>x</del>b"},
    {"~~~x~~~", "~~~x~~~"},
    {"***x***", "<b><em>x</em></b>"},
    {"** x**", "** x**"},
    {"**x **", "**x **"},
    {"**a *b* c**", "<b>a <em>b</em> c</b>"},
    {"****x****", "****x****"},
    {"*a", "*a"},
    {"**a*", "**a*"},
    // A run that the delimiter precedes or follows closes nothing; the search
    // goes on behind it.
    {"*a**b*", "<em>a**b</em>"},
    {"*a**", "*a**"},
    {"**a***b**", "<b>a***b</b>"},
};

// No visible character is lost: a backslash escapes punctuation (it goes,
// the character stays literal), and what the grammar gives no meaning stays
// as written.
const InlineCase ESCAPES_AND_LITERALS[] = {
    {"\\*not emphasis\\*", "*not emphasis*"},
    {"\\*a*", "*a*"},
    {"*a\\*", "*a*"},
    {"a\\\\*b*", "a\\<em>b</em>"},
    {"\\a \\1 \\", "\\a \\1 \\"},
    {"\\[x](https://e.com)", "[x](<a href=\"https://e.com\">https://e.com</a>)"},
    {"[a\\]b](https://e.com)", "<a href=\"https://e.com\">a]b</a>"},
    {"\\$x$", "$x$"},
    {"\\`a`", "`a`"},
    {"`a\\`", "<code>a\\</code>"},
    {"`\\*`", "<code>\\*</code>"},
    {"[link](</my uri>)", "[link](&lt;/my uri&gt;)"},
    {"[link](<https://e.com/my uri>)", "<a href=\"https://e.com/my uri\">link</a>"},
    {"[link](<https://e.com/a)", "[link](&lt;<a href=\"https://e.com/a\">https://e.com/a</a>)"},
    {"[link](https://e.com/a>)", "<a href=\"https://e.com/a\">link</a>"},
};

const InlineCase CODE[] = {
    {"`a`", "<code>a</code>"},
    {"` a `", "<code>a</code>"},
    {"`  `", "<code>  </code>"},
    {"``a`b``", "<code>a`b</code>"},
    {"``a`", "``a`"},
    // An escaped backtick is text, and the rest of its run opens a span: a
    // dollar inside that span opens no formula to hide the emphasis after it.
    {"\\``$`*a*\\$", "`<code>$</code><em>a</em>$"},
    {"`a``b`", "<code>a``b</code>"},
    {"`a", "`a"},
    {"`**x**`", "<code>**x**</code>"},
};

const InlineCase FORMULAS[] = {
    {"$x$", "<latex>x</latex>"},
    {"$$x$$", "<latex>x</latex>"},
    {"$5 and $6", "$5 and $6"},
    {"a $x$b", "a $x$b"},
    {"a$x$", "a$x$"},
    {"$ x$", "$ x$"},
    {"$x$ and $$y < z$$ end", "<latex>x</latex> and <latex>y &lt; z</latex> end"},
    {"$$$", "$$$"},
};

const InlineCase LINKS[] = {
    {"[t](https://e.com)", "<a href=\"https://e.com\">t</a>"},
    {"[t](x.html)", "[t](x.html)"},
    {"[](https://e.com)", "<a href=\"https://e.com\">https://e.com</a>"},
    {"[t](HTTPS://E.com)", "<a href=\"HTTPS://E.com\">t</a>"},
    {"[t](<https://e.com> \"title\")", "<a href=\"https://e.com\">t</a>"},
    {"[t](www.e.com)", "<a href=\"www.e.com\">t</a>"},
    {"[t](mailto:a@b.c)", "<a href=\"mailto:a@b.c\">t</a>"},
    {"[**b** [x]](https://e.com) z", "<a href=\"https://e.com\"><b>b</b> [x]</a> z"},
    {"[t] (https://e.com)", "[t] (<a href=\"https://e.com\">https://e.com</a>)"},
    {"[t](https://e.com", "[t](<a href=\"https://e.com\">https://e.com</a>"},
    {"[[[", "[[["},
    // A bracket inside a code span, an address in angle brackets, a formula
    // or a link's target pairs with none outside it, as the readers of
    // CommonMark take them.
    {"[[`]`](Http://)", "[<a href=\"Http://\"><code>]</code></a>"},
    {"[a`](https://e.com) b`", "[a<code>](https://e.com) b</code>"},
    {"[<https://a.b/]>](https://c.d)", "<a href=\"https://c.d\">&lt;https://a.b/]&gt;</a>"},
    {"[[$]$](https://e.com) x", "[<latex>]</latex> x"},
    {"[a](https://b.c/`) [d](https://e.f) `g`",
     "<a href=\"https://b.c/`\">a</a> <a href=\"https://e.f\">d</a> <code>g</code>"},
    // Nor does a backtick in a link's target open a code span that would
    // hide an emphasis closer, or the dollars of a formula, after the link.
    {"*[x](https://e.com`) `b`* c `d`",
     "<a href=\"https://e.com`\"><em>x</em></a><em> <code>b</code></em> c <code>d</code>"},
    // A formula in a link's text hides an emphasis closer as one outside does.
    {"[*$*$ b*](https://e.com)", "<latex>*</latex><a href=\"https://e.com\"><em> b</em></a>"},
    {"[x](https://e.com`) *$a*b$ `c`*", "<a href=\"https://e.com`\">x</a> <latex>a*b</latex><em> <code>c</code></em>"},
};

const InlineCase AUTOLINKS[] = {
    {"see https://e.com.", "see <a href=\"https://e.com\">https://e.com</a>."},
    {"(https://e.com)", "(<a href=\"https://e.com\">https://e.com</a>)"},
    {"www.e.com", "<a href=\"https://www.e.com\">www.e.com</a>"},
    {"https://a.b", "https://a.b"},
    {"https://ab.c", "<a href=\"https://ab.c\">https://ab.c</a>"},
    {"http://localhost:8080/x", "http://localhost:8080/x"},
    {"https://e.com中文", "<a href=\"https://e.com\">https://e.com</a>中文"},
    {"中https://e.com", "中https://e.com"},
    {"xhttps://e.com", "xhttps://e.com"},
    {"Https://e.com", "Https://e.com"},
    {"https://e.com/a_b?c=d'e", "<a href=\"https://e.com/a_b?c=d\">https://e.com/a_b?c=d</a>'e"},
    {"www.", "www."},
    // Only the first letter must be lower case; the rest of the start is
    // matched in either case.
    {"wWW.e.com", "<a href=\"https://wWW.e.com\">wWW.e.com</a>"},
    {"hTTPS://e.com", "<a href=\"hTTPS://e.com\">hTTPS://e.com</a>"},
    {"WWW.e.com HTTPS://e.com", "WWW.e.com HTTPS://e.com"},
    // An address in angle brackets is taken whole before emphasis is
    // matched: a delimiter inside it stays part of the address.
    {"**a<https://foo.bar/?q=**>", "**a&lt;<a href=\"https://foo.bar/?q=**\">https://foo.bar/?q=**</a>&gt;"},
    {"*<https://a.b/*>*", "<em>&lt;</em><a href=\"https://a.b/*\"><em>https://a.b/*</em></a><em>&gt;</em>"},
    {"<https://e.com/a_b_>", "&lt;<a href=\"https://e.com/a_b_\">https://e.com/a_b_</a>&gt;"},
    {"~x <www.e.com/~> y~", "<u>x &lt;</u><a href=\"https://www.e.com/~\"><u>www.e.com/~</u></a><u>&gt; y</u>"},
    {"*a <https://e.com/x* y>*", "<em>a &lt;</em><a href=\"https://e.com/x\"><em>https://e.com/x</em></a> y&gt;*"},
    {"<https://e.com", "&lt;<a href=\"https://e.com\">https://e.com</a>"},
};

// Runs of delimiters side by side and one inside another: the inside of an
// emphasis or a link takes the outer style on top of its own, and the outer
// link's address wins over every address inside it.
const InlineCase NESTING[] = {
    {"*a **b** c*", "<em>a </em><b><em>b</em></b><em> c</em>"},
    {"**a *b* c**", "<b>a <em>b</em> c</b>"},
    {"*a ~~b~~ c*", "<em>a <del>b</del> c</em>"},
    {"~~a **b** c~~", "<del>a </del><b><del>b</del></b><del> c</del>"},
    {"~a *b* c~ d", "<u>a </u><em><u>b</u></em><u> c</u> d"},
    {"***a** b*", "***a** b*"},
    {"***a* b**", "***a* b**"},
    {"*a* **b** ***c*** d", "<em>a</em> <b>b</b> <b><em>c</em></b> d"},
    {"**a****b**", "<b>a****b</b>"},
    {"*a**b*", "<em>a**b</em>"},
    {"x*y*z*w*", "x<em>y</em>z<em>w</em>"},
    {"*x*x*x*x", "<em>x</em>x<em>x</em>x"},
    {"**a ** b**", "**a ** b**"},
    {"*a _b_ c*", "<em>a b c</em>"},
    {"_a *b* c_", "<em>a b c</em>"},
    {"[*a* **b**](https://e.com/) c", "<a href=\"https://e.com/\"><em>a</em> <b>b</b></a> c"},
    {"*[a](https://e.com/) b*", "<a href=\"https://e.com/\"><em>a</em></a><em> b</em>"},
    {"**[a *b*](https://e.com/)**", "<a href=\"https://e.com/\"><b>a <em>b</em></b></a>"},
    {"[a [b](https://b.com/) c](https://a.com/)", "<a href=\"https://a.com/\">a b c</a>"},
    {"[see https://b.com/x y](https://a.com/)", "<a href=\"https://a.com/\">see https://b.com/x y</a>"},
    {"[<https://b.com/>](https://a.com/)", "<a href=\"https://a.com/\">&lt;https://b.com/&gt;</a>"},
    // A link is taken whole first: an emphasis closer inside its text or
    // its target closes nothing outside it, nor does one inside a formula.
    {"*a [b* c](https://e.com/)", "*a <a href=\"https://e.com/\">b* c</a>"},
    {"*a [b](https://e.com/c*d) e*", "<em>a </em><a href=\"https://e.com/c*d\"><em>b</em></a><em> e</em>"},
    {"*a $x*y$ b*", "<em>a </em><latex>x*y</latex><em> b</em>"},
    {"_a $$x_y$$ b_ `$_` c_", "<em>a </em><latex>x_y</latex><em> b</em> <code>$_</code> c_"},
    {"*a \\$x*y$ b*", "<em>a $x</em>y$ b*"},
    {"[a](https://b.c/$) *d*$", "<a href=\"https://b.c/$\">a</a> <em>d</em>$"},
    {"[a *b](https://e.com/) c*", "<a href=\"https://e.com/\">a *b</a> c*"},
    {"[*](https://e.com/)", "<a href=\"https://e.com/\">*</a>"},
    {"[`c`](https://e.com/)", "<a href=\"https://e.com/\"><code>c</code></a>"},
    {"[$x$](https://e.com/)", "<latex>x</latex>"},
    {"*`a*b` c*", "<em><code>a*b</code> c</em>"},  // a code span is read before the emphasis around it
    {"**`x`**", "<b><code>x</code></b>"},
    {"`*a*`*b*", "<code>*a*</code><em>b</em>"},
    {"`` a ` b ``", "<code>a ` b</code>"},
    {"``` a `` b ```", "<code>a `` b</code>"},
    {"` `` `", "<code>``</code>"},
    {"`a`` b`", "<code>a`` b</code>"},
    {"*a\\*b*", "<em>a*b</em>"},
    {"[a\\]](https://e.com/)", "<a href=\"https://e.com/\">a]</a>"},
    {"~~*a* _b_~~ ~c~", "<em><del>a</del></em><del> </del><em><del>b</del></em> <u>c</u>"},
    {"*a ~~b **c `d` c** b~~ a*",
     "<em>a <del>b </del></em><b><em><del>c <code>d</code> c</del></em></b><em><del> b</del> a</em>"},
    {"***x ~y~ x***", "<b><em>x <u>y</u> x</em></b>"},
    {"**a** *b* ***c*** _d_ __e__ ~f~ ~~g~~ x*y*z **open *x _y ~z",
     "<b>a</b> <em>b</em> <b><em>c</em></b> <em>d</em> <b>e</b> <u>f</u> <del>g</del> x<em>y</em>z **open *x _y ~z"},
    {"[a](https://e.com/a) [b] [[c]] ](x) [d](<https://e.com/d e>) [e](f) [[g](https://g.h/)]",
     "<a href=\"https://e.com/a\">a</a> [b] [[c]] ](x) <a href=\"https://e.com/d e\">d</a> [e](f) [<a href=\"https://g.h/\">g</a>]"},
    {"*a [b* c](https://e.com/) [d *e](https://e.com/)* [f](",
     "<em>a </em><a href=\"https://e.com/\"><em>b* c</em></a><em> </em><a href=\"https://e.com/\"><em>d *e</em></a> [f]("},
};

// The forms the export writes, read back as what it wrote them from.
const InlineCase EXPORT_FORMS[] = {
    {"[https://a.b/some\\_page\\_name](https://a.b/some_page_name)",
     "<a href=\"https://a.b/some_page_name\">https://a.b/some_page_name</a>"},
    {"[https://a.b/x\\*y\\~z\\[1\\]](https://a.b/x*y~z[1])",
     "<a href=\"https://a.b/x*y~z[1]\">https://a.b/x*y~z[1]</a>"},
    {"see https://a.b/c\\_d\\_. end", "see <a href=\"https://a.b/c_d\">https://a.b/c_d</a>_. end"},
    {"https://a.b/x\\<y", "<a href=\"https://a.b/x\">https://a.b/x</a>&lt;y"},
    {"*x\\**", "<em>x*</em>"},
    {"~~x\\~~~", "<del>x~</del>"},
    {"*foo**bar**baz*", "<em>foo</em><b><em>bar</em></b><em>baz</em>"},
    {"*a*<b>b</b>", "<em>a</em><b>b</b>"},
    {"<b>a *b*</b>c", "<b>a <em>b</em></b>c"},
    {"<u>under</u> <em>it</em>", "<u>under</u> <em>it</em>"},
    {"a<br>b<br/>c<br />d", "a<br/>b<br/>c<br/>d"},
    {"<u></u> <b>open", "&lt;u&gt;&lt;/u&gt; &lt;b&gt;open"},
    // An escaped end tag, or one in a code span, ends no mark.
    {"<u>a\\</u>b</u> <b>`</b>`c</b>", "<u>a&lt;/u&gt;b</u> <b><code>&lt;/b&gt;</code>c</b>"},
    {"bold$$x$$y", "bold<latex>x</latex>y"},
    {"(\\$x\\$) ($y$).", "($x$) (<latex>y</latex>)."},
    {"a$x$", "a$x$"},
};

INSTANTIATE_TEST_SUITE_P(Emphasis, InlineMarkdown, ::testing::ValuesIn(EMPHASIS));
INSTANTIATE_TEST_SUITE_P(ExportForms, InlineMarkdown, ::testing::ValuesIn(EXPORT_FORMS));
INSTANTIATE_TEST_SUITE_P(Nesting, InlineMarkdown, ::testing::ValuesIn(NESTING));
INSTANTIATE_TEST_SUITE_P(Code, InlineMarkdown, ::testing::ValuesIn(CODE));
INSTANTIATE_TEST_SUITE_P(Formulas, InlineMarkdown, ::testing::ValuesIn(FORMULAS));
INSTANTIATE_TEST_SUITE_P(Links, InlineMarkdown, ::testing::ValuesIn(LINKS));
INSTANTIATE_TEST_SUITE_P(Autolinks, InlineMarkdown, ::testing::ValuesIn(AUTOLINKS));
INSTANTIATE_TEST_SUITE_P(EscapesAndLiterals, InlineMarkdown, ::testing::ValuesIn(ESCAPES_AND_LITERALS));

// The import reads numeric character references, as the readers of a
// Markdown file do; a paste keeps them as typed.
TEST(InlineMarkdownReferences, ImportReadsNumericReferences) {
    const InlineCase cases[] = {
        {"&#32;a&#x9;b&#X41;&#12354;", " a\tbAあ"},
        {"*&#42;* &#91;x&#93;(https://e.com)", "<em>*</em> [x](<a href=\"https://e.com\">https://e.com</a>)"},
        {"&#0;&#xD800;&#1114112;", "\uFFFD\uFFFD\uFFFD"},
        {"a&#13;b&#10;c", "a<br/>b<br/>c"},
        // A reference to a blank ends an address; one to another character does not.
        {"https://e.com&#9;x https://e.com/&#38;y",
         "<a href=\"https://e.com\">https://e.com</a>\tx <a href=\"https://e.com/&amp;#38;y\">https://e.com/&amp;#38;y</a>"},
        // Too many digits, none, no ";", an escaped "&", inside code, a name
        {"&#12345678; &#x1234567; &#; &#x; &#32 \\&#32; `&#32;` &amp;",
         "&amp;#12345678; &amp;#x1234567; &amp;#; &amp;#x; &amp;#32 &amp;#32; <code>&amp;#32;</code> &amp;amp;"},
    };
    for (const auto& c : cases) EXPECT_EQ(xml_of(paste::parse_imported_inline(c.input)), c.xml) << c.input;
    EXPECT_EQ(paste::parse_inline_markdown("&#32;a").text, "&#32;a");
}

TEST(InlineMarkdownObjects, FormulaIsOneObjectCharacter) {
    model::RichText text = paste::parse_inline_markdown("a $\\frac{1}{2}$ b");
    EXPECT_EQ(text.text, std::string("a ") + std::string(model::OBJECT_CHAR) + " b");
    ASSERT_EQ(text.runs.size(), 3u);
    const auto& object = text.runs[1].style.object;
    ASSERT_TRUE(object);
    EXPECT_EQ(std::get<model::InlineFormula>(object->value).latex, "\\frac{1}{2}");
    model::TextStyle only_object;
    only_object.object = object;
    EXPECT_EQ(text.runs[1].style, only_object);
}

TEST(InlineMarkdownLimits, DeepNestingKeepsItsText) {
    // Links nest as deep as brackets do; past the limit the inside stays text.
    std::string deep(1000, '[');
    deep += "x";
    for (int i = 0; i < 1000; ++i) deep += "](https://a.b)";
    model::RichText text = paste::parse_inline_markdown(deep);
    ASSERT_FALSE(text.runs.empty());
    for (const auto& run : text.runs) EXPECT_EQ(run.style.link, "https://a.b");
    EXPECT_NE(text.text.find('x'), std::string::npos);
    EXPECT_EQ(text.text.front(), '[');
}

TEST(InlineMarkdownLimits, LongLineReadsAsItsPieces) {
    // A line far past the length whose runs are reserved ahead reads as its
    // pieces one after another.
    const std::string piece = "*a* [b `c`](https://e.com/) ~~d~~ `e`` `` f` $x$ <https://e.com/*> ";
    const std::string piece_xml = xml_of(paste::parse_inline_markdown(piece));
    std::string line, expected;
    for (int i = 0; i < 3000; ++i) {
        line += piece;
        expected += piece_xml;
    }
    EXPECT_EQ(xml_of(paste::parse_inline_markdown(line)), expected);
}

TEST(InlineMarkdownLimits, ManyOpenersWithoutClosers) {
    // Each of these would rescan the rest of the line for every opener.
    for (std::string piece : {"`a``", "[](x", "http://a/", "$a ", "_a ", "`` ` ``` ```` a"}) {
        std::string text;
        while (text.size() < 200000) text += piece;
        model::RichText rich = paste::parse_inline_markdown(text);
        EXPECT_EQ(rich.plain_text().size() > 0, true) << piece;
    }
}

}  // namespace
