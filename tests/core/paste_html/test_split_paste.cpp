#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/docxml/docxml.hpp"
#include "core/paste_html/paste_html.hpp"

using namespace velto;

namespace {

// The blocks as the document file would hold them, block ids left out.
std::string split_stored(std::vector<model::Block> blocks) {
    model::Document document = model::Document::create();
    document.blocks = model::BlockList(std::move(blocks));
    static const std::regex ids(R"( id="[^"]*")");
    return std::regex_replace(docxml::write_document(document), ids, "");
}

std::string read_fixture(std::string_view name) {
    std::ifstream in(std::filesystem::path(VELTO_FIXTURES) / "html" / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Cut into the smallest pieces the top level allows, a paste gives the same
// blocks, style for style, as it does whole; pastes whose top level must
// not be cut are left whole.
TEST(SplitPaste, GiveTheBlocksOfTheWhole) {
    struct Row {
        const char* name;
        std::string html;
        bool cut;  // whether any cut is expected
    };
    std::string page;
    for (int i = 0; i < 20; ++i)
        page +=
            "<h2>Section</h2><p>Some <b>bold</b> and <a href='https://example.org'>link</a> **md**</p>"
            "<ul><li>one</li><li>two<ul><li>nested</li></ul></li></ul><pre><code class='language-cpp'>int "
            "x;\n</code></pre><table><tr><th>a</th><th>b</th></tr><tr><td colspan=2>w</td></tr></table>";
    const Row rows[] = {
        {"page", page, true},
        {"document",
         "<!DOCTYPE html><html><head><title>T</title><style>p{}</style></head><body><p>a <b>b</b></p>text "
         "between<div>d<br></div><h2>h</h2><ul><li>x</li></ul><table><tr><td>c</td></tr></table><p>**md**</p>"
         "</body></html>",
         true},
        {"no-quirks table in paragraph", "<!DOCTYPE html><p>a<table><tr><td>t</td></tr></table>b</p><p>c</p>", true},
        {"quirks table in paragraph", "<p>a<table><tr><td>t</td></tr></table>b</p><p>c</p>", true},
        {"paragraphs left open", "<p>a<p>b<div>c</div>d<p>e", true},
        {"items at the top", "<li>one <li>two<li>three<p>four</p><li>five", true},
        {"formatting left open", "<p><b>bold</p><p>still</p><div>x</div></b><p>y</p>", false},
        {"hidden block", "text<div style='display:none'>hidden</div>more<p>p</p>", true},
        {"text \"<\" before a tag written anew", "<p>a</p><<p/li>b<p>c", true},
        {"marker further on", "<p>**not bold**</p><p>x</p><div class=lark-doc><p>**b**</p></div>", true},
        {"misnested", "<span style='color: rgb(216, 57, 49)'><div>red</span><p>still red</p></div><p>z</p>", false},
        {"forms", "<div><form><p>a</div><form><p>b</p></form><p>c</p>", false},
        {"frameset", "<div>a</div><frameset><frame></frameset><p>b</p>", false},
        {"comments and blanks", "<p>a</p>\n<!-- c -->\n<p>b</p>  text  <pre>\npre</pre><hr><blockquote>q</blockquote>",
         true},
        {"head after content",
         "<p>a</p><head><meta charset=utf-8></head><body class=x><p>b</p></body></html>trailing<p>c</p>", true},
        {"fostered", "<table><tr><td>a</td></tr><p>foster</p></table><p>after</p>", true},
        {"foreign", "<svg><p>x</svg><p>y</p><math><mi>z</mi></math><p>w</p>", true},
        {"plain text to the end", "<p>a</p><plaintext><p>not a tag", false},
        {"numbers", "<ol start=3><li>a</li></ol><ol><li>b</li></ol><p>1. not a list</p>", true},
        {"long lists",
         "<ol start=4 style='text-align: center' id=x><li>a</li><li value=9>b<ul><li>n</li></ul></li>\n<li>c</li>"
         "<ul><li>nested</li></ul><li>d<li>e</li>text<li><p>f</p></li></ol><ul><li data-list=done>g</li><li>h</ul>",
         true},
        {"list left open", "<ul><li>a<li>b<li><b>c</b><li>d", true},
        {"long table",
         "<table id=t style='text-align: right'><caption>c</caption><colgroup><col width=80></colgroup>"
         "<thead><tr><th>h1</th><th>h2</th></tr><tr><th>h3</th><th>h4</th></tr></thead><tbody>"
         "<tr><td rowspan=3>r</td><td>a</td></tr><tr><td>**b**</td></tr><tr><td>c</td></tr>"
         "<tr><td colspan=2 style='text-align: center'>w</td></tr></tbody><tr><td>x<td>y</tr>"
         "<caption>late</caption><colgroup><col width=300></colgroup><tr><td>z</td></tr></table><p>after</p>",
         true},
        {"table only", "<table><tr><td>a</td></tr><tr><td>b</td></tr><tr><td>c</td></tr></table>", true},
        {"cells left open", "<table><tr><td>a<td>b<tr><td>c<td>d<tr><td>e</table>", true},
        {"hidden table", "<table style='display:none'><tr><td>a</td></tr><tr><td>b</td></tr></table><p>p</p>", true},
        {"tables in cells",
         "<table><tr><td><table><tr><td>in</td></tr><tr><td>in2</td></tr></table></td></tr><tr><td>o</td></tr>"
         "</table>",
         true},
        {"fostered text", "<table><tr><td>a</td></tr>stray<tr><td>b</td></tr><tr><td>c</td></tr></table>", false},
        {"fostered element", "<table><tr><td>a</td></tr><tr><td>b</td></tr><div>out</div><tr><td>c</td></tr></table>",
         false},
        {"fostered next to text", "<p>a</p>text<table><tr><td>b</td></tr>stray</table>", false},
        {"fostered inline next to text", "<p>a</p>text<table><tr><td>b</td></tr><i>out</i></table><p>c</p>", true},
        {"long paragraph",
         "<p style='text-align: center' id=p>a <span style='color: red'>red</span> b<span>c</span>d <span> e </span> "
         "<sub>s</sub><img src='https://example.org/i.png'><span>f<br>g</span>**md <span>x</span> md**</p><p>next</p>",
         true},
        {"paragraph in large type", "<p style='font-size: 24px'>big <span>a</span> <span>b</span></p><p>c</p>", true},
        {"hidden paragraph", "<p style='display:none'>x<span>y</span></p><p>z<span>w</span></p>", true},
        {"paragraph of empty spans", "<p><span></span><span> </span></p><p><span></span></p>", true},
        {"callout paragraph", "<p class=callout-block>a<span>b</span><span>c</span></p>", false},
        {"paragraph with an unread class", "<p class=MsoNormal>a<span>b</span><span>c</span></p>", true},
        {"paragraph with formatting", "<p>a<b>b</b><span>c</span><a href='https://example.org'>l</a><span>d</span></p>",
         true},
        {"span inside formatting", "<p><b>a<span>b</span><span>c</span></b></p>", false},
        {"table in paragraph, then spans", "<p>a<table><tr><td>t</td></tr></table><span>b</span>c<span>d</span></p>",
         true},
        {"paragraphs, table and list",
         "<p>a<span>b</span></p><table><tr><td>c</td></tr><tr><td>d</td></tr></table><p><span>e</span><span>f</span>"
         "</p><ul><li>g</li><li>h</li></ul><p>i<span>j</span>",
         true},
        // Nothing is cut where the parser's state carries over: a script
        // whose "</script>" sits in an escape, HTML inside foreign content.
        {"script escaped twice", "<script><!--sceble><tr><script></style></script>abc\n<!doctype l><p>", false},
        {"script escaped once", "<script><!-- x </script><p>a</p><p>b</p>", true},
        {"html in annotation-xml", read_fixture("html-cut-annotation-xml.html"), false},
        {"html in foreignObject", "<svg><foreignObject><div>a</div><p>b</p></foreignObject></svg><p>c</p><p>d</p>",
         true},
        // The parser reads the character references in an attribute's value.
        {"encoding of references", "<math><annotation-xml encoding='text&#47;html'><div>a</div><p>b</p></math><p>c</p>",
         false},
        {"encoding of named references",
         "<math><annotation-xml encoding=\"application&sol;xhtml&plus;xml\"><p>a</p><p>b</p><p>c</p>", false},
        {"encoding of references without their semicolons",
         "<math><annotation-xml encoding=text&#x2F&#X68;tml><p>a</p><p>b</p><p>c</p>", false},
        // A name with a NUL in it starts no list; a row's end tag closes a
        // cell in the row the parser opened, and what follows goes before the table.
        {"NUL in a list's name", std::string("e<ul\0>>", 7), false},
        {"NUL in an item's name", std::string("\x01<li\0>n", 7), false},
        {"row end tag around a cell", "\x7F<table><th></tr>n", false},
        // An item inside a definition term nests: the term is special.
        {"item in a term in an item", "<li><dt><li>", false},
        // A cell's end tag ends a select in the cell, and what follows goes before the table.
        {"select in a cell", "><table><td><select></td>e", false},
        // A row inside a template in a table stays in the template: the
        // table after it is no table of the top level.
        {"row in a template in a table", "<table><template><tr><table><table><", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(!paste::bound_html(row.html, paste::MAX_PARSED_DEPTH, 1).cuts.empty(), row.cut);
        EXPECT_EQ(split_stored(paste::html_to_blocks(row.html, 1)),
                  split_stored(paste::html_to_blocks(row.html, paste::NO_PIECES)));
    }
}

// A piece that begins with the list it cuts is parsed from text of its own,
// which the walk still reads (an unknown element's name) after the parse.
TEST(SplitPaste, PiecesOfTheirOwnTextLiveThroughTheWalk) {
    const std::string html =
        "<ul><li>one<ul><li>two</li></ul></li><li data-list=\"done\">done</li></ul><op start=3><li>three</li></ol>"
        "<!DOCTYPE html><ol><li>a</li><li>b<x-item>c</x-item></li></ol>";
    EXPECT_EQ(split_stored(paste::html_to_blocks(html, 1)),
              split_stored(paste::html_to_blocks(html, paste::NO_PIECES)));
}

// A paragraph cut between pieces opens again with the attributes the parser
// is handed; the pieces after the cut continue it.
TEST(SplitPaste, OpenTheParagraphTheyCutAgain) {
    const auto bounded =
        paste::bound_html("<p style='color: red' id=x>a<span>b</span><span>c</span></p>", paste::MAX_PARSED_DEPTH, 1);
    EXPECT_EQ(bounded.reopened, (std::vector<std::string>{"<p style='color: red'>", "<p style='color: red'>"}));
    EXPECT_EQ(bounded.continues_element, (std::vector<bool>{true, true}));
}

TEST(SplitPaste, AreNoSmallerThanAsked) {
    std::string html;
    for (int i = 0; i < 100; ++i) html += "<p>0123456789</p>";  // 17 bytes each
    const auto bounded = paste::bound_html(html, paste::MAX_PARSED_DEPTH, 100);
    ASSERT_FALSE(bounded.cuts.empty());
    std::size_t last = 0;
    for (std::size_t cut : bounded.cuts) {
        EXPECT_GE(cut - last, 100u);
        EXPECT_EQ(bounded.html.compare(cut, 3, "<p>"), 0);
        last = cut;
    }
}

}  // namespace
