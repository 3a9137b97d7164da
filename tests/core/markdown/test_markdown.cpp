/*
 * Pins down the exact Markdown text written for each kind of block and inline mark. Most checks
 * parse a short XML snippet with read, export it through md and compare the whole string, so blank
 * lines and the final newline matter too. Documents are built by hand where a test needs nested
 * children, code blocks or text without runs. The last tests call the smaller helpers directly and
 * then try very deep nesting.
 */
#include <gtest/gtest.h>

#include "core/docxml/docxml.hpp"
#include "core/markdown/markdown.hpp"

using namespace velto;
using model::Block;
using model::BlockKind;

namespace {

// A parse failure is recorded and an empty document returned, so the remaining rows of a table
// still run. The error text is read only when the check fails.
model::Document read(std::string_view xml) {
    auto doc = docxml::parse_document(xml);
    EXPECT_TRUE(doc) << doc.error();
    return doc ? std::move(*doc) : model::Document{};
}

std::string md(std::string_view xml, const markdown::MarkdownOptions& options = {}) {
    return markdown::to_markdown(read(xml), options).text;
}

// The setter is a plain function pointer, so the lambdas passed in must not capture anything.
model::RichText styled(std::string_view text, void (*set)(model::TextStyle&)) {
    model::TextStyle style;
    set(style);
    model::RichText out;
    out.push_styled(text, style);
    return out;
}

struct Case {
    const char* xml;
    const char* want;
};

// Blocks are parted by a blank line, but neighbouring list items are not. An explicit seq that
// breaks the count starts a new list after a blank line: 1, 2, then 5 and 6. Blocks that write
// nothing, such as an image without an assets folder, do not interrupt the numbering. Headings
// stop at six marks, so h8 is written like h6, and an empty document is still one newline.
TEST(MarkdownExport, BlocksByKind) {
    const Case cases[] = {
        {"", "\n"},
        {"<title>   </title>", "\n"},
        {"<title> a*b_c </title><p>x</p>", "# a\\*b\\_c\n\nx\n"},
        {"<h8>deep</h8><h2 seq=\"auto\">two</h2>", "###### deep\n\n## two\n"},
        {"<ul><li>a</li><li>b</li></ul><ol><li>c</li></ol><checkbox done=\"true\">d</checkbox><checkbox>e</checkbox><p>after</p>",
         "- a\n- b\n1. c\n- [x] d\n- [ ] e\n\nafter\n"},
        {"<ol><li>a</li><li>b</li><li seq=\"5\">c</li><li>d</li></ol>", "1. a\n2. b\n\n5. c\n6. d\n"},
        {"<ul><li>a</li></ul><ol><li>b</li><li>c</li></ol>", "- a\n1. b\n2. c\n"},
        // An empty paragraph writes nothing, and the readers number on across it.
        {"<ol><li>a</li></ol><p></p><ol><li>b</li></ol>", "1. a\n2. b\n"},
        {"<ol><li>a</li></ol><img src=\"https://x/y.png\"/><ol><li>b</li></ol><countdown duration=\"5\"/>"
         "<ol><li seq=\"7\">c</li></ol>",
         "1. a\n2. b\n\n7. c\n"},
        {"<blockquote><p>a</p><p></p><p>b</p></blockquote>", "> a\n>\n> b\n"},
        {"<callout emoji=\"💡\"><p>idea</p></callout>", "> 💡 idea\n"},
        {"<hr/>", "---\n"},
        {"<p>a</p><countdown duration=\"5\"/><p>b</p>", "a\n\nb\n"},
        {"<p>a</p><img src=\"https://x/y.png\"/><p>b</p>", "a\n\nb\n"},
        {"<grid><column width-ratio=\"1\"><p>left</p></column><column width-ratio=\"1\"><p>right</p></column></grid>",
         "left\n\nright\n"},
        {"<figure view-type=\"Card\"><source path=\"a/f.pdf\" name=\"my_file.pdf\"/></figure>", "my\\_file.pdf\n"},
        {"<sub-page-list/>", "\n"},
        {"<mystery href=\"https://a b\">text</mystery>", "[text](https://a%20b)\n"},
        {"<mystery url=\"https://u\"></mystery>", "[https://u](https://u)\n"},
        {"<mystery>line<br/>two_</mystery>", "line<br>two\\_\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(md(c.xml), c.want) << c.xml;
}

// Children are indented by the width of their parent's marker: three blanks under "2. ", then two
// more under "- ", which puts deep at column five. Numbering starts again at 1 inside b.
TEST(MarkdownExport, NestedListsIndentAndNumberOnTheirOwn) {
    auto doc = read("<ol><li>a</li><li>b</li></ol>");
    Block& b = doc.blocks[1];
    b.children.push_back(Block::of_kind(BlockKind::Numbered{}));
    b.children.back().text = model::RichText::plain("b1");
    b.children.push_back(Block::of_kind(BlockKind::Bulleted{}));
    b.children.back().text = model::RichText::plain("b2");
    b.children.back().children.push_back(Block::paragraph("deep"));
    EXPECT_EQ(markdown::to_markdown(doc, {}).text, "1. a\n2. b\n   1. b1\n   - b2\n     deep\n");

    // An empty paragraph under the first item must leave no trace, neither a line nor a break in
    // the numbering.
    doc.blocks[0].children.push_back(Block::paragraph(""));
    EXPECT_EQ(markdown::to_markdown(doc, {}).text, "1. a\n2. b\n   1. b1\n   - b2\n     deep\n");
}

// The info string is the language in lower case without blanks; plain text in either case, and
// names that cannot be written so, give none. The fence must be longer than the longest run of
// backticks in the code, so three inside need four outside. The code itself is not escaped.
TEST(MarkdownExport, CodeFenceAndInfoString) {
    struct CodeCase {
        const char* language;
        const char* text;
        const char* want;
    } cases[] = {
        {"Plain Text", "x", "```\nx\n```\n"},
        {"PLAIN TEXT", "x", "```\nx\n```\n"},
        {"Visual Basic", "x", "```visualbasic\nx\n```\n"},
        {"Ü Lang", "a*b_", "```\na*b_\n```\n"},  // no language the readers know
        {"python", "s = '```'", "````python\ns = '```'\n````\n"},
    };
    for (const auto& c : cases) {
        model::Document doc;
        Block code = Block::of_kind(BlockKind::Code{false, c.language, {}});
        code.text = model::RichText::plain(c.text);
        // Children of a code block are not exported, so this word must not show up in the result.
        code.children.push_back(Block::paragraph("hidden"));
        doc.blocks.push_back(std::move(code));
        EXPECT_EQ(markdown::to_markdown(doc, {}).text, c.want) << c.language;
    }
}

// Blanks at the end of a marked run move outside the closing marks, since "**bold **" would not
// read as bold. Neighbouring runs with the same link share one pair of brackets. In a target, a
// blank becomes %20 and a closing bracket %29, as either would end the link early. A formula goes
// between dollar signs unescaped, but one holding a backtick is written as escaped text.
TEST(MarkdownExport, InlineMarksLinksAndEscapes) {
    const Case cases[] = {
        {"<p><b>bold </b>next</p>", "**bold** next\n"},
        {"<p><b><em>both</em></b></p>", "***both***\n"},
        {"<p><u><del>x</del></u></p>", "~~<u>x</u>~~\n"},
        {"<p><b>  </b>x</p>", "&#32; x\n"},
        // Blanks the readers would take off the start of a paragraph, four
        // of them reading as code, and tabs, which the import reads as a
        // blank, are written as character references; text that reads as
        // one keeps its "&" with a backslash.
        {"<p>    code</p>", "&#32;   code\n"},
        {"<p>\ta\t<b>b</b>\t</p>", "&#9;a&#9;**b**&#9;\n"},
        {"<p>&amp;#32; &amp;#X9; AT&amp;T &amp;amp; &amp;#;</p>", "\\&#32; \\&#X9; AT&T \\&amp; &#;\n"},
        {"<p><code>a`b</code> <code>c*</code></p>", "``a`b`` `c*`\n"},
        {"<p><a href=\"https://a b/(c)\">link</a></p>", "[link](https://a%20b/(c%29)\n"},
        {"<p><a href=\"https://h\"><b>x</b></a><a href=\"https://h\">y</a></p>", "[**x**y](https://h)\n"},
        {"<p><a href=\"h\">not a web address</a></p>", "not a web address\n"},
        {"<p><span text-color=\"red\">a</span>b</p>", "ab\n"},
        {"<p>a<br/>b</p>", "a<br>b\n"},
        {"<p>&lt;[x]\\_`~*#&gt;|$!</p>", "\\<\\[x\\]\\\\\\_\\`\\~\\*#>|\\$!\n"},
        {"<p><latex>\\frac{a_1}{b}</latex></p>", "$\\frac{a_1}{b}$\n"},
        {"<p><b>see <latex>x_1</latex></b></p>", "**see $x_1$**\n"},
        {"<p><source path=\"a/f.pdf\" name=\"f_1.pdf\"/></p>", "f\\_1.pdf\n"},
        {"<p><cite type=\"doc\" doc-id=\"d\" file-type=\"docx\">Plan</cite></p>", "Plan\n"},
        {"<p><zzz>kept</zzz></p>", "kept\n"},
        // Text and an object written as text that join into a web address.
        {"<p>http:<latex>//`</latex> www<latex>.a.b`</latex></p>", "http\\://\\` www\\.a.b\\`\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(md(c.xml), c.want) << c.xml;
}

// The writer's button snippet has `src` only when there is a target, so a
// button without one is written as its label.
TEST(MarkdownExport, ButtonWithAndWithoutTarget) {
    auto with_target = docxml::inline_object_xml(
        model::InlineButton{"Go", "https://x.org/a b", "light-blue", model::ButtonAction::OpenLink});
    auto without =
        docxml::inline_object_xml(model::InlineButton{"Stay", "", "light-blue", model::ButtonAction::OpenLink});
    // This action has no link to write, so the label alone is expected although a target is given.
    auto duplicate =
        docxml::inline_object_xml(model::InlineButton{"Copy", "ignored", "", model::ButtonAction::DuplicatePage});
    model::Document doc;
    Block p = Block::paragraph("");
    // Each button is one object character whose style carries its XML; the plain blank after it
    // keeps the labels apart.
    for (const auto& object : {with_target, without, duplicate}) {
        model::TextStyle style;
        style.object = object;
        p.text.push_styled(model::OBJECT_CHAR, style);
        p.text.push_styled(" ", {});
    }
    doc.blocks.push_back(p);
    // The paragraph's last blank is kept as a reference.
    EXPECT_EQ(markdown::to_markdown(doc, {}).text, "[Go](https://x.org/a%20b) Stay Copy&#32;\n");
    EXPECT_EQ(md("<p><button action=\"OpenLink\" src=\"\">Empty</button></p>"), "Empty\n");
}

TEST(MarkdownExport, TextBeyondTheRunsIsKept) {
    model::Document doc;
    Block p = Block::paragraph("");
    // Set directly rather than pushed, so no run covers the text; it must still be written, and
    // escaped.
    p.text.text = "no runs_";
    doc.blocks.push_back(p);
    EXPECT_EQ(markdown::to_markdown(doc, {}).text, "no runs\\_\n");
}

// The first row becomes the header and the widest row sets the column count: rows of two and three
// cells give three columns, with the short one padded. Line breaks would end a table row, so
// paragraphs in a cell are joined with <br>, and empty ones are skipped. A table without rows
// still gets one empty column.
TEST(MarkdownExport, Tables) {
    const Case cases[] = {
        {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td><td>e</td></tr></table>",
         "| a | b |  |\n| --- | --- | --- |\n| c | d | e |\n"},
        {"<table><tr><td>y</td></tr></table>", "| y |\n| --- |\n"},
        {"<table><tr><td><p>a|b</p><p></p><p>c</p></td><td><p>x<br/>y</p></td></tr></table>",
         "| a\\|b<br>c | x<br>y |\n| --- | --- |\n"},
        {"<table><tr><td><b>k</b></td></tr><tr><td></td></tr></table>", "| **k** |\n| --- |\n|  |\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(md(c.xml), c.want) << c.xml;

    model::Document empty;
    empty.blocks.push_back(Block::of_kind(model::Table{}));
    EXPECT_EQ(markdown::to_markdown(empty, {}).text, "|  |\n| --- |\n");
}

TEST(MarkdownExport, TableRowsCutAndPad) {
    auto cell = [](std::string_view text) {
        model::TableCell c;
        c.blocks.push_back(Block::paragraph(text));
        return c;
    };
    std::vector<model::TableRow> rows = {{cell("x")}, {cell("1"), cell("2"), cell("3"), cell("4")}};
    // With three columns, the one-cell row gains two empty cells and the four-cell row loses its
    // last.
    EXPECT_EQ(markdown::table_body_rows(rows, 3), (std::vector<std::string>{"| x |  |  |", "| 1 | 2 | 3 |"}));
    EXPECT_EQ(markdown::table_cell_text(model::TableCell{}), "");
}

TEST(MarkdownExport, SubPageLists) {
    markdown::MarkdownOptions options;
    // Titles are trimmed and escaped, and an empty one gets the placeholder name.
    options.subpage_titles = {"  Plan  ", "", "a*b"};
    EXPECT_EQ(md("<p>x</p><sub-page-list/>", options), "x\n\n- Plan\n- 未命名文档\n- a\\*b\n");
}

// Blanks at line ends go after the prefix is added, so an empty line becomes ">" under "> " and
// stays empty under four blanks. Carriage returns and the final newline are dropped too.
TEST(MarkdownExport, PrefixLines) {
    struct PrefixCase {
        const char* text;
        const char* prefix;
        const char* want;
    } cases[] = {
        {"", "> ", ""},
        {"a\n\nb\n", "> ", "> a\n>\n> b"},
        {"a\r\n\nb", "    ", "    a\n\n    b"},
        {"a  \nb", "- ", "- a\n- b"},
    };
    for (const auto& c : cases) EXPECT_EQ(markdown::prefix_lines(c.text, c.prefix), c.want) << c.text;
}

// Text from sibling elements is joined and trimmed. href wins over src even when src comes first,
// and XML that does not parse gives two empty parts.
TEST(MarkdownExport, RawParts) {
    EXPECT_EQ(markdown::raw_parts("<x src=\"s\" href=\"h\"> t </x>"), (markdown::RawParts{"t", "h"}));
    EXPECT_EQ(markdown::raw_parts("<a>one</a><b link=\"l\">two</b>"), (markdown::RawParts{"onetwo", "l"}));
    EXPECT_EQ(markdown::raw_parts("<broken"), (markdown::RawParts{}));
}

TEST(MarkdownExport, StyledHelpers) {
    EXPECT_EQ(markdown::inline_to_markdown(styled("x ", [](model::TextStyle& s) { s.italic = true; })), "*x* ");
    // A lone backtick needs a two-backtick fence, and blanks inside so that it does not merge with
    // the fence.
    EXPECT_EQ(markdown::inline_to_markdown(styled("`", [](model::TextStyle& s) { s.code = true; })), "`` ` ``");
}

}  // namespace

TEST(MarkdownExportDepth, DeepNestingAsDeepAsTheXmlFormAllows) {
    Block inner = Block::paragraph("core");
    std::string want = "core\n";
    for (std::size_t i = 0; i < docxml::MAX_DEPTH; ++i) {
        Block quote = Block::of_kind(BlockKind::Quote{});
        quote.children.push_back(std::move(inner));
        inner = std::move(quote);
        // Runs on the last turn only, so the expected text carries a single "> " however many
        // quotes are nested.
        if (i + 1 == docxml::MAX_DEPTH) want.insert(0, "> ");
    }
    model::Document doc;
    doc.blocks.push_back(std::move(inner));
    EXPECT_EQ(markdown::to_markdown(doc, {}).text, want);
}
