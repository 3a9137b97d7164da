/*
 * Checks the walk from parsed HTML to document blocks, then the second step that reads unstyled
 * text as Markdown. Simple cases compare a one-line-per-block outline with an expected string,
 * while the others index into the block list to look at runs, alignment, children and cells. A few
 * parse with Gumbo directly to test the node helpers. The last test also writes the result as
 * docxml, reads it back and writes it again, to show that pasted text survives a save and load.
 */
#include <gtest/gtest.h>
#include <gumbo.h>

#include "core/docxml/docxml.hpp"
#include "core/paste_html/paste_html.hpp"
#include "core/utf8/utf8.hpp"
#include "tests/core/paste_html/helpers.hpp"

using namespace velto;
using paste::testing::outline_of;

namespace {

using paste::testing::Case;
using WalkCases = paste::testing::OutlineCases;

// The HTML is added to the failure message because the cases have no names of their own.
TEST_P(WalkCases, GivesTheBlocks) { EXPECT_EQ(outline_of(GetParam().html), GetParam().outline) << GetParam().html; }

// An empty p still makes a block but an empty div does not, and a lone br in a p adds no second
// one. A div becomes a heading by font size: 19px is too small, while 15pt is enough because it
// equals 20px. Sizes in em, or without a finite number, are ignored. Unknown elements such as h7
// are inline, so their texts join into one paragraph.
INSTANTIATE_TEST_SUITE_P(
    Paragraphs, WalkCases,
    ::testing::Values(Case{"<p>a</p><p>b</p>", "p|a\np|b\n"}, Case{"<div>a<div>b</div>c</div>", "p|a\np|b\np|c\n"},
                      Case{"<div>a<p>b</p>c</div>", "p|a\np|b\np|c\n"}, Case{"<p></p>", "p|\n"},
                      Case{"<div></div>", ""}, Case{"<p><br></p>", "p|\n"}, Case{"<p>a <br> b</p>", "p|a\np|b\n"},
                      Case{"<p>a<br><br>b</p>", "p|a\np|\np|b\n"}, Case{"<p>  a \n\t  b  </p>", "p|a b\n"},
                      Case{"<p>a&nbsp;&nbsp;b</p>", "p|a  b\n"}, Case{"<p>a&nbsp; b</p>", "p|a  b\n"},
                      Case{"x<sup>2</sup>", "p|x(2)\n"},
                      Case{"<span style='display:none'>x</span><div style='visibility: hidden'>y</div>"
                           "<script>s</script><style>p{}</style>z",
                           "p|z\n"},
                      Case{"<html><head><title>t</title></head></html>", ""}, Case{"a<!-- note -->b", "p|ab\n"},
                      Case{"<div style='font-size:24px'>Title</div>", "h1|Title\n"},
                      Case{"<div style='font-size:15pt'>Title</div>", "h1|Title\n"},
                      Case{"<div style='font-size:19px'>Title</div>", "p|Title\n"},
                      Case{"<div style='font-size:2em'>Title</div>", "p|Title\n"},
                      Case{"<div style='font-size: 20.5 PX'>Title</div>", "h1|Title\n"},
                      Case{"<div style='font-size:px'>Title</div><div style='font-size:infpx'>T</div>",
                           "p|Title\np|T\n"},
                      Case{"<my-widget>a</my-widget><h7>b</h7>", "p|ab\n"}, Case{"", ""}));

// Shares its name with the namespace. That works because a name in front of a double colon is
// looked up without regard to functions, so paste::html_to_blocks still finds the namespace.
std::vector<model::Block> paste(std::string_view html) { return paste::html_to_blocks(html); }

TEST(Walk, MarksNestInRunsAndMergeEqualNeighbours) {
    auto blocks = paste("<p><b>one <i>two</i></b> three</p>");
    ASSERT_EQ(blocks.size(), 1u);
    const auto& text = blocks[0].text;
    EXPECT_EQ(text.text, "one two three");
    // The blank after "one" lies inside the b element, so it belongs to the bold run and makes it
    // 4 long. The blank before "three" starts the plain run.
    ASSERT_EQ(text.runs.size(), 3u);
    EXPECT_TRUE(text.runs[0].style.bold);
    EXPECT_FALSE(text.runs[0].style.italic);
    EXPECT_EQ(text.runs[0].len, 4u);
    EXPECT_TRUE(text.runs[1].style.bold && text.runs[1].style.italic);
    EXPECT_FALSE(text.runs[2].style.bold || text.runs[2].style.italic);
}

TEST(Walk, BlockElementsTakeNoMarksButPassInheritedOnes) {
    // The colour is ignored because it is set on the p itself. The same colour on a span inside
    // the p is taken, and bold from an element around the p passes through it.
    auto coloured_p = paste("<p style='color:#D83931'>a</p>");
    EXPECT_FALSE(coloured_p[0].text.runs[0].style.color);
    auto red_span = paste("<p><span style='color:#D83931'>a</span></p>");
    EXPECT_EQ(red_span[0].text.runs[0].style.color, "red");
    auto bold_around_p = paste("<b><p>a</p></b>");
    EXPECT_TRUE(bold_around_p[0].text.runs[0].style.bold);
}

TEST(Walk, AlignmentComesFromBlockElementsOnly) {
    // Both the div's own text and the p nested in it are centred, so the value is inherited by
    // inner blocks. On a span, as checked below, it has no effect.
    auto centred = paste("<div style='text-align:center'>a<p>b</p></div>");
    ASSERT_EQ(centred.size(), 2u);
    EXPECT_EQ(centred[0].align, model::Alignment::Center);
    EXPECT_EQ(centred[1].align, model::Alignment::Center);
    EXPECT_EQ(paste("<p align='RIGHT'>a</p>")[0].align, model::Alignment::Right);
    EXPECT_EQ(paste("<p><span style='text-align:center'>a</span></p>")[0].align, model::Alignment::Left);
    // An unknown text-align value hides the attribute rather than falling back to it.
    EXPECT_EQ(paste("<p align='right' style='text-align:middle'>a</p>")[0].align, model::Alignment::Left);
}

TEST(Walk, ElementNamesOfUnknownTagsAreLowerCasedOriginals) {
    // Gumbo has no tag constant for My-Widget and keeps a pointer to the tag's source text
    // instead. The html string must therefore stay alive and unchanged until the name has been
    // read.
    std::string html = "<My-Widget>a</My-Widget><B>b</B>";
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    const auto* widget = paste::find_element(output->document, "my-widget");
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(paste::element_name(widget), "my-widget");
    EXPECT_NE(paste::find_element(output->document, "b"), nullptr);
    // The root node is a document and not an element, so its name is empty.
    EXPECT_EQ(paste::element_name(output->document), "");
    gumbo_destroy_output(&kGumboDefaultOptions, output);
}

TEST(Walk, HasClassMatchesWholeTokensExactly) {
    // The div has the class between other tokens, parted by blanks and a tab. The span has a
    // longer token that starts the same way, and the i element differs in case alone, so neither
    // may match.
    std::string html = "<div class=' a  lark-doc\tb'></div><span class='lark-docs'></span><i class='Lark-Doc'></i>";
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    EXPECT_TRUE(paste::has_class(paste::find_element(output->document, "div"), "lark-doc"));
    EXPECT_FALSE(paste::has_class(paste::find_element(output->document, "span"), "lark-doc"));
    EXPECT_FALSE(paste::has_class(paste::find_element(output->document, "i"), "lark-doc"));
    gumbo_destroy_output(&kGumboDefaultOptions, output);
}

TEST(Normalize, UnstyledTextIsReadAsMarkdownUnlessFeishu) {
    auto plain = paste("<p>a **word** b</p>");
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].text.text, "a word b");
    // The asterisks are gone from the text, so offset 3 falls on the o of "word", inside the bold
    // part.
    EXPECT_TRUE(plain[0].text.style_at(3).bold);

    // The class switches off Markdown for the whole paste, whether it is on a wrapping div or on a
    // meta element in the head. In the third snippet the hyphen is a character reference, so the
    // class can be seen after parsing but not by searching the raw text.
    for (const char* marked : {"<div class='x lark-doc'><p>a **word** b</p></div>",
                               "<html><head><meta class='lark-doc'></head><body><p>a **word** b</p></body></html>",
                               "<div class='x lark&#45;doc'><p>a **word** b</p></div>"}) {
        auto feishu = paste(marked);
        ASSERT_EQ(feishu.size(), 1u) << marked;
        EXPECT_EQ(feishu[0].text.text, "a **word** b") << marked;
    }
    // A class that merely begins with the same letters doesn't count, so the Markdown is still
    // read.
    EXPECT_EQ(paste("<div class='lark-docs'>**w**</div>")[0].text.text, "w");
}

TEST(Normalize, StyledRunsAndCodeStayLiteral) {
    // A run that already has a mark keeps its asterisks as typed, and a link counts as a mark too.
    EXPECT_EQ(paste("<p><b>**x**</b></p>")[0].text.text, "**x**");
    EXPECT_EQ(paste("<p><a href='https://e.org'>*x*</a></p>")[0].text.text, "*x*");
    // Markdown across a styled and an unstyled run is not seen.
    EXPECT_EQ(paste("<p><b>**x</b>**</p>")[0].text.text, "**x**");
    EXPECT_EQ(paste("<pre><code>**x**</code></pre>")[0].text.text, "**x**");
}

TEST(Normalize, ReachesCellsListChildrenQuotesAndCallouts) {
    auto blocks = paste(
        "<ul><li>a<ul><li>**b**</li></ul></li></ul><table><tr><td>**c**</td></tr></table>"
        "<blockquote>**d**</blockquote><div class='callout-block'>**e**</div>");
    ASSERT_EQ(blocks.size(), 4u);
    // The nested item is a child of the first one. Quotes and callouts likewise keep their text in
    // children, so the Markdown step has to descend into each kind of container.
    EXPECT_EQ(blocks[0].children[0].text.text, "b");
    const auto& table = model::get<model::Table>(blocks[1].kind);
    EXPECT_EQ(table.rows[0][0].blocks[0].text.text, "c");
    EXPECT_EQ(blocks[2].children[0].text.text, "d");
    EXPECT_EQ(blocks[3].children[0].text.text, "e");
}

// Large pastes are read again in runs side by side: every block and every
// cell of a long table still is, in one piece or cut into many.
TEST(Normalize, ReachesEveryBlockOfALargePaste) {
    const std::size_t count = 5'000;  // more than one run of blocks and of rows
    std::string html = "<table>";
    for (std::size_t i = 0; i < count; ++i) html += "<tr><td>**c**</td></tr>";
    html += "</table>";
    for (std::size_t i = 0; i < count; ++i) html += "<p>**p**</p>";
    // The table rows alone take 115,000 bytes, so with pieces of 4096 bytes the table is cut many
    // times. It must still come back as one table with all its rows, followed by the paragraphs.
    for (std::size_t piece_bytes : {paste::NO_PIECES, std::size_t{4096}}) {
        SCOPED_TRACE(piece_bytes);
        const auto blocks = paste::html_to_blocks(html, piece_bytes);
        ASSERT_EQ(blocks.size(), count + 1);
        const auto& table = model::get<model::Table>(blocks[0].kind);
        ASSERT_EQ(table.rows.size(), count);
        std::size_t read = 0;
        // Each text that lost its asterisks adds 1, so 5,000 cells and 5,000 paragraphs give
        // 10,000. Counting yields a single failure message in place of thousands.
        for (const auto& row : table.rows) read += row[0].blocks[0].text.text == "c";
        for (std::size_t i = 1; i < blocks.size(); ++i) read += blocks[i].text.text == "p";
        EXPECT_EQ(read, 2 * count);
    }
}

}  // namespace

// A numeric reference past U+10FFFF makes the parser build a lone byte; the
// paste must repair it, or the first save and load changes the document.
TEST(Walk, EveryTextFromTheParserIsValidUtf8) {
    struct Row {
        const char* html;
        const char* text;  // what the first block shows
    };
    // The bytes EF BF BD are U+FFFD, the replacement character, in UTF-8. The rows send the bad
    // reference to different places: plain text, a styled run, two kinds of pre, a link address
    // and an image source. For the last two the block's text doesn't show the repair, so the walk
    // below looks at the addresses themselves.
    const Row rows[] = {
        {"FOO&#11111111111", "FOO\xEF\xBF\xBD"},
        {"<b>&#11111111111</b>x", "\xEF\xBF\xBDx"},
        {"<pre><code>a&#11111111111</code></pre>", "a\xEF\xBF\xBD"},
        {"<pre>a&#11111111111</pre>", "a\xEF\xBF\xBD"},
        {"<a href='https://x/&#11111111111'>l</a>", "l"},
        {"<img src='https://x/&#11111111111'>", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.html);
        auto blocks = paste::html_to_blocks(row.html);
        ASSERT_FALSE(blocks.empty());
        EXPECT_EQ(blocks[0].text.text, row.text);
        model::walk_blocks(model::BlockList(blocks), [](const model::Block& block) {
            EXPECT_TRUE(utf8::is_valid(block.text.text));
            for (const auto& run : block.text.runs) {
                if (run.style.link) {
                    EXPECT_TRUE(utf8::is_valid(*run.style.link));
                }
            }
            if (const auto* image = model::get_if<model::ImageBlock>(&block.kind)) {
                EXPECT_TRUE(utf8::is_valid(image->source.value));
            }
        });
        model::Document document = model::Document::create();
        document.blocks = model::BlockList(blocks);
        const std::string written = docxml::write_document(document);
        auto read = docxml::parse_document(written);
        ASSERT_TRUE(read.has_value());
        // Comparing the two written forms shows that whatever the writer put out was read back
        // without change.
        EXPECT_EQ(docxml::write_document(*read), written);
    }
}
