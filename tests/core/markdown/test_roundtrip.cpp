// Markdown written by the export reads back, through the program's own
// import, as the blocks it was written from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/docxml/docxml.hpp"
#include "core/markdown/markdown.hpp"
#include "core/paste_html/paste_html.hpp"
#include "core/paste_markdown/paste_markdown.hpp"
#include "tests/files.hpp"

using namespace velto;
namespace fs = std::filesystem;

namespace {

std::string xml_of(const model::BlockList& blocks) {
    docxml::COMPACT = true;
    std::string out;
    docxml::write_blocks(blocks, out, 0);
    docxml::COMPACT = false;
    std::erase(out, '\n');
    return out;
}

class MarkdownRoundTrip : public ::testing::Test {
protected:
    // An empty library: no image source names one of its files, so every
    // source is written as it stands.
    void SetUp() override {
        library = fs::path(VELTO_TEST_OUTPUT) / "markdown-roundtrip";
        fs::create_directories(library);
        ::setenv("VELTO_MD_HOME", library.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("VELTO_MD_HOME"); }

    static std::string exported(const model::Document& document) {
        markdown::MarkdownOptions options;
        options.assets_folder = "doc.assets";
        return markdown::to_markdown(document, options).text;
    }

    static model::BlockList imported(std::string_view text) {
        paste::MarkdownContext context;
        context.import = true;
        return model::BlockList(paste::markdown_to_blocks(text, context));
    }

    // Exported, imported and exported again, the document gives the same
    // Markdown the second time, which reads back as the same blocks.
    static void expect_fixed_point(const model::Document& document, const fs::path& path) {
        const std::string first = exported(document);
        model::Document again;
        again.blocks = imported(first);
        const std::string second = exported(again);
        EXPECT_EQ(second, first) << path;
        EXPECT_EQ(xml_of(imported(second)), xml_of(again.blocks)) << path;
    }

    fs::path library;
};

// Everything the Markdown form holds, each as the import makes it.
TEST_F(MarkdownRoundTrip, ExportThenImportGivesTheSameBlocks) {
    const char* documents[] = {
        // text with every character the writer escapes, and those it need not
        "<p>a*b_c [x] `q` ~t~ &lt;u&gt; 2 &gt; 1 # | $ 5 $x $$ ! \\ end</p>",
        "<p>cost $5 and $x$ in text</p>",
        // marks, alone, nested and side by side
        "<p><b>bold</b> <em>italic</em> <del>struck</del> <u>under</u> <code>code</code></p>",
        "<p><b><em>both</em></b> and <b>a <em>b</em> c</b></p>",
        "<p><em>foo</em><b><em>bar</em></b><em>baz</em></p>",
        "<p><em>foo</em><b><em>bar</em></b></p>",
        "<p><b><em>foo</em></b><em>bar</em></p>",
        "<p><em>a</em><b>b</b><em>c</em></p>",
        "<p><b>a</b><em>b</em></p>",
        "<p><b><em>a</em>b</b></p>",
        "<p><b>x<em>y</em></b><del>z</del></p>",
        "<p><del>a<b>b</b></del><b>c</b></p>",
        "<p><u>a<b>b</b></u><b>c</b><u>d</u></p>",
        "<p><em>x*</em> <b>*y</b> <del>~z~</del></p>",
        // marks around what the import takes whole: formulas and links holding delimiters
        "<p><em>a <latex>x*y</latex> b</em> <u>c <latex>x~y</latex></u></p>",
        "<p><em>a <a href=\"https://x.y/c*d\">b</a> e</em> <b>f <a href=\"https://x.y/*\">www.x.y/*</a></b></p>",
        // inline code fenced past its own backticks
        "<p><code>a``b</code> <code>`tick</code> <code>tick`</code> <code>``</code></p>",
        // links, with marks inside and addresses that need escaping as text
        "<p>See <a href=\"https://a.b/some_page_name\">https://a.b/some_page_name</a> here</p>",
        "<p><a href=\"https://a.b/x*y~z[1]\">https://a.b/x*y~z[1]</a></p>",
        "<p><a href=\"https://e.com\">one <b>two</b></a><a href=\"https://f.com\">three</a></p>",
        "<p>wow!<a href=\"https://e.com\">link</a></p>",
        "<p>plain https://a.b/c and www.example.com stay text</p>",
        "<p>a<br/>b</p>",
        "<p><u>a&lt;/u&gt;b</u>, <u>c<code>&lt;/u&gt;</code>d</u>, <u>&lt;/u&gt;</u></p>",
        // brackets inside a code span or an address in angle brackets pair with none outside
        "<p>[<a href=\"Http://\"><code>]</code></a></p>",
        "<p><a href=\"Http://\">[<code>]</code></a> <a href=\"https://c.d\">a <code>[</code></a>]</p>",
        "<p><a href=\"https://a.b/`\">a</a> <a href=\"https://e.f\">[d]</a> <code>g</code></p>",
        // nor does a backtick in a link's target pair with one of a code span after it
        "<p><em><a href=\"https://e.com/`\">x</a> <code>b</code></em> c <code>d</code></p>",
        // lines that begin like another block
        "<p># not a heading</p><p>1. Introduction</p><p>2) second</p><p>- dash</p><p>+ plus</p>"
        "<p>* star</p><p>&gt; not quoted</p><p>---</p><p>- - -</p><p>```fence</p><p>~~~tilde</p>"
        "<p>[ ] not a to-do</p><p>![not](https://an.image)</p>",
        "<p>&#160;# not a heading</p><p>&#12288;&gt; not quoted</p><p>&#160;***</p><p>&#12288;1. not an item</p>",
        "<p>1。 第一章</p><p>12。</p><p>【】 not a to-do</p><p>【x】 nor this</p><p>》 not quoted</p><p>  》 indented</p>"
        "<p>1\\。 a backslash</p><p>\\【】 another</p><ul><li>【】 bullet</li><li>》 bullet</li></ul>"
        "<ol><li>【x】 item</li></ol>",
        // blanks and tabs where the readers would take them off or read an indent
        "<p>    four blanks</p><p>\tone tab</p><p>  \t both</p><p> one</p><p>a\tb\t\tc\t</p>",
        "<ul><li>a</li></ul><p>    after an item</p><blockquote><p>    quoted</p></blockquote>",
        // blanks at the end of a paragraph or of one of its lines, which the readers take off
        "<p>one blank </p><p>two blanks  </p><p>blank and tab \t</p><p>tab and blank\t </p>",
        "<p><b>bold</b> </p><p>a <em>b</em>  </p><p>line  <br/>next </p><p>   </p>",
        "<p>no-break&#160;</p><p>wide&#12288;</p><blockquote><p>quoted </p></blockquote>",
        "<p>area <latex>x^2</latex> </p><p><a href=\"https://e.com\">l</a> </p><p><code>c</code> </p><p>\\ </p>",
        "<ul><li>a<p>child </p></li></ul><p>$ </p><p>a* </p>",
        "<h2>\ta\tb</h2><ul><li>\tc</li></ul><table><colgroup><col width=\"200\"/></colgroup><thead><tr><th><p>d\te</p></th></tr></thead>"
        "</table>",
        // tabs in inline code, which the readers keep as they stand there
        "<p><code>a\tb</code> x <code>\t</code></p><h2><code>c\td</code></h2><ul><li><code>e\tf</code></li></ul>"
        "<table><colgroup><col width=\"200\"/></colgroup><thead><tr><th><p><code>g\th</code></p></th></tr></thead></table>",
        // blanks at the ends of a line, which the readers take off
        "<p>a </p><p>b\t</p><p><b>c</b> </p><p>  </p><p>f<br/> </p><p><code>j</code> </p><p>k&#160;</p>"
        "<blockquote><p>i </p></blockquote>",
        "<h2>d </h2><h3> l</h3><h1>  </h1><ul><li>e </li><li>&#12288;m</li></ul><ol><li>g  </li></ol>"
        "<checkbox done=\"false\">h </checkbox>",
        "<table><colgroup><col width=\"200\"/></colgroup><thead><tr><th><p> n </p></th></tr></thead></table>",
        // text that reads like a character reference
        "<p>&amp;#32; &amp;#x9; AT&amp;T &amp;amp; &amp;copy; &amp;#;</p>",
        // headings, lists, to-dos, quotes, code, tables
        "<h1>one</h1><h2>two #</h2><h3>#</h3><h6>six</h6>",
        // an empty heading, also between two lists that each begin at 1
        "<h2></h2><p>a</p>",
        "<ol><li></li></ol><h1></h1><ol><li></li></ol>",
        "<ol><li>a</li></ol><h3><em></em></h3><ol><li>b</li><li>c</li></ol>",
        "<ul><li>a<ul><li>b</li></ul></li><li>c</li></ul><ol><li>d</li><li>e</li></ol>",
        "<ol><li seq=\"3\">three</li><li>four</li></ol><checkbox done=\"true\">done</checkbox>"
        "<checkbox done=\"false\">open <b>bold</b></checkbox>",
        "<ul><li>a<p>b|c</p><hr/><pre lang=\"python\"><code>x&#10;&#10;y</code></pre><p>d</p></li></ul>",
        "<ul><li>- item</li><li>1. item</li><li>--</li><li>- -</li><li>----</li></ul>",
        "<blockquote><p>a</p><p>b <em>c</em></p></blockquote>",
        "<pre lang=\"python\"><code>s = '```'&#10;t = '````'</code></pre><pre lang=\"\"><code>plain</code></pre>",
        "<table><colgroup><col width=\"200\"/><col width=\"200\"/></colgroup><thead><tr><th><p>a|b</p></th>"
        "<th><p><b>h</b></p></th></tr></thead><tbody><tr><td><p>c</p></td><td><p></p></td></tr></tbody></table>",
        // formulas and images by address
        "<p>area <latex>x^2</latex>, or (<latex>y_1</latex>) and <latex>2x</latex>.</p>",
        "<img src=\"https://x.org/a.png\" align=\"center\"/><img src=\"/srv/pic.png\" caption=\"a *b*\" align=\"center\"/>",
        "<p>a</p><figure view-type=\"Card\"><source path=\"/srv/f.pdf\" name=\"f_1.pdf\"/></figure>",
    };
    for (const char* xml : documents) {
        auto document = docxml::parse_document(xml);
        ASSERT_TRUE(document) << xml;
        const std::string markdown = exported(*document);
        EXPECT_EQ(xml_of(imported(markdown)), xml_of(document->blocks)) << markdown;
    }
}

// Runs whose marks are the same but whose styles differ (a colour, a
// background the Markdown form does not hold) are written as one stretch of
// those marks, and read back as the marks alone; so are marks that go on
// around a link or another mark inside them.
TEST_F(MarkdownRoundTrip, SameMarksInOtherStylesReadBackAsTheMarks) {
    struct Row {
        const char* document;
        const char* held;  // what the Markdown form holds of it
    };
    const Row rows[] = {
        {"<p><b><span text-color=\"red\">a</span></b><b><span text-color=\"blue\">b</span></b></p>",
         "<p><b>ab</b></p>"},
        {"<p><span background-color=\"red\"><b>a</b></span><b>b</b> c</p>", "<p><b>ab</b> c</p>"},
        {"<p><del><span text-color=\"red\">a</span></del><del>b</del><u><span text-color=\"red\">c</span></u><u>d</u></p>",
         "<p><del>ab</del><u>cd</u></p>"},
        {"<p><code><span text-color=\"red\">a</span></code><code>`b</code></p>", "<p><code>a`b</code></p>"},
        {"<p><b><em><span text-color=\"red\">a</span></em></b><em>b</em></p>", "<p><b><em>a</em></b><em>b</em></p>"},
        {"<p><em>x<span text-color=\"red\">a</span></em><b><em>b</em></b></p>", "<p><em>xa</em><b><em>b</em></b></p>"},
        {"<p><b>a </b><b><span text-color=\"red\"> b</span></b></p>", "<p><b>a  b</b></p>"},
        {"<p><a href=\"https://e.com\"><b>y</b><b><span text-color=\"red\">z</span></b></a></p>",
         "<p><a href=\"https://e.com\"><b>yz</b></a></p>"},
        // bold around a link, and around two links side by side
        {"<p><b>x<a href=\"https://e.com\">y</a>z</b></p>", "<p><b>x<a href=\"https://e.com\">y</a>z</b></p>"},
        {"<p><b><a href=\"https://e.com\"><span text-color=\"red\">y</span></a><a href=\"https://f.com\">z</a></b></p>",
         "<p><b><a href=\"https://e.com\">y</a><a href=\"https://f.com\">z</a></b></p>"},
    };
    for (const Row& row : rows) {
        auto document = docxml::parse_document(row.document);
        auto held = docxml::parse_document(row.held);
        ASSERT_TRUE(document && held) << row.document;
        const std::string markdown = exported(*document);
        EXPECT_EQ(xml_of(imported(markdown)), xml_of(held->blocks)) << markdown;
        expect_fixed_point(*document, row.document);
    }
}

// Lines the fuzzers found to change on a second export, imported first.
TEST_F(MarkdownRoundTrip, FoundLinesAreAFixedPoint) {
    const char* lines[] = {
        "[[`]`](Http://)",                    // a bracket in a code span inside a link
        "[$https://a.b`$](https://x.y)",      // an object written as text inside a link
        "- https://e.com\thttps://e.com",     // a tab after an address, inside the link of both
        "~a</u>b~ ~c`</u>`d~",                // the end tag of a mark written as HTML, as text
        "1. a\n&#32;\n1. b",                  // a paragraph of blanks between two numbered lists
        "*[x](https://e.com`) `b`* ``d``",    // a backtick in a link's target, in emphasis before code
        "*a $`\t$*",                          // a formula written as text, with a blank at its end
        "[**$a$* $`$*$*$`*](www.x.y)",        // a formula in a link's text holding an emphasis closer
        "&$p;`$",                             // text and a formula written as text that join into a reference
        "[www.[x](http://)[$a$]](http://)",   // an address in a link's text, a formula after it
        "[www.](http://)[*/*](http://)",      // two links to one target, emphasis in the second
        "[www.*a*_b_ https://e.com/*c*](x)",  // marks after addresses in a link's text
    };
    for (const char* line : lines) {
        model::Document document;
        document.blocks = imported(line);
        expect_fixed_point(document, line);
    }
}

// Export, import and export again: the second Markdown is the first, for
// every document of the fixtures and every built-in guide.
TEST_F(MarkdownRoundTrip, EveryFixtureAndGuideIsAFixedPoint) {
    std::vector<fs::path> files;
    for (const fs::path& root : {fs::path(VELTO_FIXTURES), fs::path(VELTO_FIXTURES) / "../../assets/guides/docs"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.path().extension() == ".xml") files.push_back(entry.path());
    }
    ASSERT_GE(files.size(), 30u);
    std::size_t read = 0;
    for (const fs::path& path : files) {
        auto document = docxml::parse_document(test_files::slurp(path));
        if (!document) continue;
        ++read;
        expect_fixed_point(*document, path);
    }
    EXPECT_GE(read, 25u);
}

// The same from Markdown and HTML found in the wild and kept by the fuzzers:
// imported (or pasted), exported, imported and exported again, it writes the
// same Markdown both times and reads back as the same blocks.
TEST_F(MarkdownRoundTrip, ImportedMarkdownAndPastedHtmlFilesAreAFixedPoint) {
    std::size_t markdown_files = 0, html_files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(VELTO_FIXTURES))) {
        const fs::path& path = entry.path();
        model::Document document;
        if (path.extension() == ".md") {
            ++markdown_files;
            document.blocks = imported(test_files::slurp(path));
        } else if (path.extension() == ".html") {
            ++html_files;
            document.blocks = model::BlockList(paste::html_to_blocks(test_files::slurp(path)));
        } else {
            continue;
        }
        expect_fixed_point(document, path);
    }
    EXPECT_GE(markdown_files, 30u);
    EXPECT_GE(html_files, 25u);
}

}  // namespace
