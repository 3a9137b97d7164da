#include <gtest/gtest.h>

#include <regex>
#include <string>

#include <fmt/format.h>

#include "core/docxml/docxml.hpp"
#include "core/paste_html/paste_html.hpp"
#include "tests/core/paste_html/helpers.hpp"

using namespace velto;

namespace {

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// With a limit of 2 open elements: what stays of the tags, and that all text does.
TEST(Nesting, TagsPastTheLimitGoAndTextStays) {
    struct Row {
        const char* html;
        const char* limited;
    };
    const Row rows[] = {
        {"<div><div><div>a</div>b</div>c</div>", "<div><div> a b</div>c</div>"},
        {"<div><p>a<span>b</span></p></div>", "<div><p>ab</div>"},
        // Implied closings keep siblings at their own depth.
        {"<ul><li>a<li>b<li>c</ul>", "<ul><li>a<li>b<li>c</ul>"},
        {"<p>a<p>b<p>c", "<p>a<p>b<p>c"},
        {"<table><tr><td>a<td>b<tr><td>c</table>", "<table><tr> a b<tr> c</table>"},
        {"<dl><dt>a<dd>b<dt>c</dl>", "<dl><dt>a<dd>b<dt>c</dl>"},
        // Void elements, comments and markup inside attribute values add no depth.
        {"<div><br><img src='a>b'><!-- <div> --><hr/><p>x</p></div>",
         "<div><br><img src='a>b'><!-- <div> --><hr/><p>x</div>"},
        // Raw text is no markup; past the limit scripts go whole and listings stay as text.
        {"<div><span><script>if (a<b) x()</script>t</span></div>", "<div><span> t</span></div>"},
        {"<div><span><xmp><b>&</xmp></span></div>", "<div><span> &lt;b>&amp; </span></div>"},
        {"<div><script>a<div>b</script></div>", "<div><script>a<div>b</script></div>"},
        // Foreign content closes its self-closing elements and ends at HTML tags.
        {"<svg><g/><g/><g/></svg>", "<svg><g/><g/><g/></svg>"},
        {"<svg><p>x<p>y", "<svg><p>x<p>y"},
        // Unmatched end tags and end tags past the limit.
        {"</span>a<div><b><i>x</i></b></div>", "</span>a<div><b>x</b></div>"},
        {"", ""},
        {"<", "<"},
        {"<div", "<div"},
    };
    for (const Row& row : rows) EXPECT_EQ(paste::bound_html(row.html, 2).html, row.limited) << row.html;
}

TEST(Nesting, ShallowHtmlIsUnchanged) {
    const std::string html =
        "<html><body><div><ul><li>a<b>b</b></li><!-- x --></ul></div><table><tr><td>c</td><!-- y --></tr><!-- z --></table>";
    EXPECT_EQ(paste::bound_html(html).html, html);
}

// Fifty thousand levels of each shape: every text survives the paste
// (before the pass, these held the parser for minutes).
TEST(Nesting, DeepPastesKeepAllTheirText) {
    struct Row {
        const char* name;
        std::string html;
    };
    const std::size_t deep = 50'000;
    const Row rows[] = {
        {"divs", repeat("<div>", deep) + "core" + repeat("</div>", deep)},
        {"lists", repeat("<ul><li>", deep) + "core"},
        {"spans", repeat("<span>", deep) + "core" + repeat("</span>", deep)},
        {"tables", repeat("<table><tr><td>", deep) + "core"},
    };
    for (const Row& row : rows) {
        auto blocks = paste::html_to_blocks(row.html);
        model::Document document = model::Document::create();
        document.blocks = model::BlockList(std::move(blocks));
        EXPECT_NE(document.plain_text().find("core"), std::string::npos) << row.name;
    }
}

// The pasted blocks as the document file would hold them, block ids left out,
// so that two conversions compare style by style.
std::string stored(std::vector<model::Block> blocks) {
    model::Document document = model::Document::create();
    document.blocks = model::BlockList(std::move(blocks));
    static const std::regex ids(R"( id="[^"]*")");
    return std::regex_replace(docxml::write_document(document), ids, "");
}

std::string plain_text(std::vector<model::Block> blocks) {
    model::Document document = model::Document::create();
    document.blocks = model::BlockList(std::move(blocks));
    return document.plain_text();
}

// What the pass takes out of formatting left open and of attributes.
TEST(Nesting, FormattingAndUnreadAttributesAreBounded) {
    struct Row {
        const char* html;
        const char* bounded;
    };
    const Row rows[] = {
        // A formatting element inside one of its own kind adds nothing.
        {"<b>x<b>y</b>z</b>w", "<b>xyz</b>w"},
        {"<b style=a>x<b style=b>y</b></b>", "<b style=a>x<b style=b>y</b></b>"},
        // Left open past three, further plain ones go where their style is
        // in effect; one with a style of its own stays; a cell starts afresh.
        {"<p><b>1</p><p><i>2</p><p><u>3</p><p><b>4</b><strong style=d>5</strong></p>",
         "<p><b>1</p><p><i>2</p><p><u>3</p><p>4<strong style=d>5</strong></p>"},
        {"<p><b style=a>1</p><p><b style=b>2</p><p><b style=c>3</p><p><b style=d>4</b></p>",
         "<p><b style=a>1</p><p><b style=b>2</p><p><b style=c>3</p><p><b style=d>4</b></p>"},
        {"<table><tr><td><b>a</td><td><b>b</td></tr></table>", "<table><tr><td><b>a</td><td><b>b</td></table>"},
        // Eight nested at most.
        {"<a href=h><b><i><u><s><em><strong><code><tt>t</tt></code></strong></em></s></u></i></b></a>",
         "<a href=h><b><i><u><s><em><strong><code>t</code></strong></em></s></u></i></b></a>"},
        // Attributes nobody reads go; those that steer the parser stay.
        {"<P ID=a Class=callout-block data-x='1 2' title=\"t\">t</P>", "<P Class=callout-block>t</P>"},
        {"<img src='a.png' alt=A/>", "<img src='a.png'>"},
        {"<br class=hljs id=y/>", "<br class=hljs>"},
        {"<ol start=3\r\b/><li>", "<ol start=3 /><li>"},
        {"<input id=a type=checkbox checked>", "<input id=a type=checkbox checked>"},
        {"<svg viewBox='0 0 1 1'><rect id=r/></svg>", "<svg><rect id=r/></svg>"},
        {"<p class=language-a>unchanged</p>", "<p class=language-a>unchanged</p>"},
        // A class goes unless it may hold a token the walk reads; the parser
        // ignores every class after the first.
        {"<p class='x y'>a</p><p class='x lark-doc'>b</p><pre CLASS=\"c lang-go\">c</pre>",
         "<p>a<p class='x lark-doc'>b<pre CLASS=\"c lang-go\">c</pre>"},
        {"<span class = 'hljs-string' class=hljs>s</span><b class=\"&#108;ark-doc\">t</b>",
         "<span>s</span><b class=\"&#108;ark-doc\">t</b>"},
        {"<b class=a>x<b class=b>y</b></b><b class=data-lark-language-c class=d>z</b>",
         "<b>xy</b><b class=data-lark-language-c>z</b>"},
        // End tags the next tag implies go.
        {"<ul><li>a</li><li>b</li>\n</ul>", "<ul><li>a<li>b\n</ul>"},
        {"<table><tr><td>a</td><th>b</th></tr>\n<tr><td>c</td></tr></table>",
         "<table><tr><td>a<th>b\n<tr><td>c</table>"},
        {"<div><p>a</p><p>b</p></div><dl><dt>t</dt><dd>d</dd></dl>", "<div><p>a<p>b</div><dl><dt>t<dd>d</dl>"},
        {"<pre><p>a</p>\n<p>b</p></pre>", "<pre><p>a</p>\n<p>b</p></pre>"},
        {"<span><p>a</p></span><p>b</p>text<form><p>c</p><form>",
         "<span><p>a</p></span><p>b</p>text<form><p>c</p><form>"},
        // A select read as MathML or SVG takes another name, and so does the
        // end tag that closes it; a form's select keeps its own, inside an
        // integration point too, and so does one closed as it opens.
        {"<table><math><select><annotation-xml encoding=\"text/html\"><select><thead>",
         "<table><math><foreign-select><annotation-xml encoding=\"text/html\"><select><thead>"},
        {"<svg><SeLect x=1>a</SELECT ><select/><desc><select></select></desc></svg><select>",
         "<svg><foreign-select x=1>a</foreign-select ><select/><desc><select></select></desc></svg><select>"},
        {"<math><mi><select><option>o</select></mi><select>s</math>",
         "<math><mi><select><option>o</select></mi><foreign-select>s</math>"},
    };
    // In a paste of as many tags as the depth limit: a smaller one keeps the
    // attributes of its formatting, by which the parser tells them apart.
    const std::string large = repeat("<br>", paste::MAX_HTML_DEPTH);
    for (const Row& row : rows) EXPECT_EQ(paste::bound_html(large + row.html).html, large + row.bounded) << row.html;
    EXPECT_EQ(paste::bound_html("<b class=a>x<b class=b>y</b></b>").html, "<b class=a>x<b class=b>y</b></b>");
}

// Everyday HTML pastes the same, style for style, whether or not it went
// through the pass first.
TEST(Nesting, EverydayHtmlPastesTheSameWithAndWithoutThePass) {
    using namespace std::string_view_literals;
    const std::string_view inputs[] = {
        "<p id=x class=y style='color: rgb(216, 57, 49)'>red <b data-x=1>bold</b> <i>it</i></p>",
        "<p><b>bold <b>inner</b> still</b> plain <strong><strong>s</strong></strong></p>",
        "<p><b>left open</p><p>still bold</p><p><i>and <u>more</p>after",
        "<p><a href='https://a.example' id=l>one</a><a href='https://b.example'>two</a> <a href=x>x</a></p>",
        "<a href=h><b><i><u><s><em><strong><code>deep</code></strong></em></s></u></i></b></a>",
        "<ul data-id=3><li data-list='done' id=4>done</li><li><input type=checkbox checked id=c>box</li></ul>"
        "<ol start=3 reversed><li value=5>five</li><li>six</li></ol>",
        "<table id=t><tr><td colspan=2 data-a=1 style='text-align:center'>w</td></tr>"
        "<tr><td><b>a</td><td rowspan=1 abbr=q><i>b</td></tr></table>",
        "<pre id=p class='language-cpp' data-line=1><code>int x;</code></pre>",
        "<div class='callout-block' style='background-color: rgb(255, 245, 235)' data-b=1>c</div>",
        "<img src='https://x.example/a.png' alt='A' id=i><p><font color=red face=x>f</font><span lang=en>s</span></p>",
        "<h2 id=h data-anchor=1>Title</h2><blockquote cite=x>q<p align=right>r</p></blockquote>",
        "<p><sup id=s>1</sup> <s>gone</s> <code class=c>c</code> <font><font>f</font></font></p>",
        "<ul>\n  <li>one <b>b</b></li>\n  <li>two<br></li>\n  <li><p>three</p>\n</li>\n</ul>",
        "<table>\n<thead><tr><th>h</th>\n<th>i</th></tr></thead>\n<tbody><tr><td>a</td>\n<td>b<br></td></tr>"
        "<tr><td colspan=2>c</td></tr></tbody>\n</table>",
        "<div><p>a <i>i</i></p>\n<p>b</p>\n</div><pre><p>x</p>\n\n<p>y</p></pre><dl><dt>t</dt> <dd>d</dd></dl>",
        // Classes: those read, those not, and those the parser ignores.
        "<div class='note callout-block' style='background-color: rgb(255, 245, 235)'>c</div>"
        "<b class='x callout-block'>b</b><p class=callout-block>p</p><span class=callout-blocks>s</span>",
        "<p class=a>**md**</p><div class='wrap  lark-doc'><p class=b>**kept**</p></div>",
        "<p class=a>**md**</p><div class=a class=lark-doc><p>**md**</p></div>",
        "<div class='x language-py'><pre>one</pre></div><b class=lang-go><pre>two</pre></b>"
        "<pre class='hljs rust'>three</pre><pre><code class='y highlight-source-c'>four</code></pre>"
        "<pre><code class='hljs-keyword'>five</code></pre><pre class=plain><code class=z>six</code></pre>",
        "<b class=u1><p>x<b class=u2><p>y<b class=u3><p>z<b class=u4><p>w<i class=u5>v</i>",
        // A misnested end tag leaves the formatting inside it open: what
        // starts after them keeps its own link or style.
        "<p><b><u><s><em>bold</b> then <a href=\"https://example.com/\">a link</a> after</p>",
        "<p><b><u><s><em>bold</b> then <code>code</code> and <b>bold</b><i>i</i> after</p>",
        "<p><i><u><s><strong>x</i>y<a href=a>one</a><a href=b>two</a><tt>t</tt></p><p>z<b>w</b></p>",
        "<p><u>1</p><p><s>2</p><p><em>3</p><p><b>4</b><a href=h>5</a><code>6</code></p>",
        // A "<" of text just before a tag the pass takes out stays text.
        "<p><b><u><s><em>x</b><<em>i>y</em><<u>cell<td>z</p>",
        // A row ends a caption and the formatting opened in it.
        "<table><caption>a<strong>b</caption-x><tr><th>c</th></tr><x>d<strong>e</strong></table>",
        // Escapes in a script, HTML inside foreign content.
        "<script><!--a<script></script>b</script>c<p>d</p>",
        "<math><annotation-xml encoding='Text/HTML'><div>a</div><b>b</b></annotation-xml></math><p>c</p>",
        "<math><annotation-xml><div>a</div></annotation-xml></math><p>c</p>",
        "<svg><foreignObject><p>a</p><b>b</b></foreignObject></svg><p>c</p>",
        // Text and formatting between the items of a list, and items inside
        // formatting the parser opened again.
        "<u><ul><u>b",
        "<ul><i><i>a",
        "<p><b><b><ul>i",
        "<i><ol><i><li>",
        "<i><ul><<i><ul><",
        // A name with a NUL in it is no known name.
        "<i\0><i>x"sv,
        "<table><th></th><th\0>t"sv,
        // Nor does an attribute's, but for a NUL it begins with; after a
        // repeated name the parser joins the next name to it.
        "<pre \0class=lang-x>a</pre>"sv,
        "<div x x class=callout-block>c</div>",
        "<div cla cla ss=callout-block>c</div>",
        // Formatting the parser opens again stands on top, where a heading
        // looks for the heading before it.
        "<u><h2><u>a<h2>n",
        "<tt><p><tt><h2>l<h2>g",
        // A line break right after a pre's start tag goes, and only there.
        "<b><pre><b>\r[",
        "<b><pre><b>\nx</b></pre>",
        // A code inside a pre makes a code block.
        "<code><pre><code>",
        // The adoption of formatting by a block counts the elements between.
        "<b><s><c><u><s><m><p></b>x",
        "<b><s><d><a><d><p></b><s>x",
        // Formatting that ends foreign content, and end tags read as HTML inside it.
        "<b><svg><b>w",
        "<b><b><math></b>x",
        "<b><svg></b><b>a",
        // Bytes of no whole character on both sides of a tag taken out.
        "<b>\xC3<b>\x8D",
        // Nor text that would join into a character reference.
        "<b>&#<b>1",
        "<p>Price <b>&#<b>36;5</b></b></p>",
        "<p><i>&amp<i>;x &<i>lt; &#x<i>41;</i></i></i></i></p>",
        // A code left open inside a paragraph is opened again inside the
        // pre that ends it.
        "<code><p><code><pre>p",
        // And by any start tag inside it, one the pass would otherwise take out.
        "<b><p><code><pre><b>",
        // Formatting opened again in a heading, when a row is left out.
        "<s><h1><s><tr>b<h1>6",
        // Directly in a table, blanks stay in the table while text moves out
        // before it: formatting between them keeps them apart.
        "<b><table>a</x> <b>b",
        "<b><table><tr><b>x</b> </x>y",
        // A cell's end tag for formatting closed without one looks no
        // further than the cell, though one of the name is open outside it.
        "<b><table><td><p><b><p></b><b>t",
        // Nor after formatting taken out and closed without its end tag,
        // which the parser opens again at the next text: a pre inside it
        // loses the language of the element around.
        "<b><e class=language-e><p><b><pre></pre><<pre>",
        "<i><span class=language-e><p><i></p>x<pre>",
        // A table in a table closes it past formatting placed before it,
        // which its end tag then only takes off the list: the same opened
        // again stays.
        "<table><b><table></b><d><b>>",
        "<table><tbody><i><span><table></i><d><i>x",
        // Formatting inside a select is left out by the parser.
        "<select><em><select><em>a",
        // A field ends the select, and what follows is read again.
        "<select><input><math><select><annotation-xml encoding=\"text/html\"><u><",
        // Attributes decide which equal formatting the parser forgets.
        "<b><b><b 1><b></b></b></b><a></b>x",
        // An end tag closes nothing past the bound of its scope: a paragraph
        // outside the table it holds stays open, and so does its formatting.
        "<p><table></p><b><td><b>\x9c",
        "<h1>a</h2>b<h3>c</h3>",
        // An end tag of a name the parser does not know closes any such element.
        "<V><b><b><b><b></b></t></b></b>=",
        // Nor the earliest of four equal ones, which the parser forgets.
        "<l><b><b><b><b></b></b></b></t>>",
        // An unquoted value before the end of a self-closing tag written anew.
        "<ol start=3\r\b/><lI>",
        // Inside foreign content an end tag of no foreign element's name is
        // read as HTML, and closes nothing past a paragraph; an integration
        // point reads end tags as foreign.
        "<t><b><p><svg></p\"><b>s",
        "<svg><desc><b>a</desc><b>b",
        // Only SVG's foreignObject, desc and title hold HTML: in MathML they
        // are foreign elements, and an annotation-xml inside them holds
        // HTML by its encoding.
        "<math><foreignObject><annotation-xml encoding=\"text/html\"><b>x",
        "<math><title><annotation-xml encoding=\"text/html\"><b>x",
        "<math><desc><annotation-xml encoding=\"Application/XHTML+XML\"><i>x",
        // The encoding is read as the parser reads an attribute's value.
        "<math><annotation-xml encoding=\"text&#47;html\"><a href=x>a</math><p>b<a href=y>c",
        "<math><annotation-xml encoding=\"text&sol;html\"><b>x</math><b>y",
        // Formatting that makes a callout is opened again by the next start tag.
        "<p><b class=\"callout-block\"><b><li><b>",
    };
    for (std::string_view html : inputs) {
        EXPECT_EQ(stored(paste::html_to_blocks(html)), stored(paste::bounded_html_to_blocks(html))) << html;
    }
}

// Past the counts of formatting the pass lets through, what it takes out
// adds nothing: formatting with a style or a class of its own, and plain
// formatting under a style that may undo it, stay and give the same blocks.
TEST(Nesting, FormattingPastTheCountsKeepsItsMeaning) {
    const char* red = "style='color: rgb(216, 57, 49)'";
    const std::string inputs[] = {
        // Four left open, then formatting that brings a colour, a weight or a callout.
        fmt::format("<p><b><u><s><em>x</b> <i {}>red</i> after</p>", red),
        fmt::format("<p><b><u><s><em>x</b> <b {}>red bold</b> after</p>", red),
        "<p><b><u><s><em>x</b> <strong style='font-weight: normal'>thin</strong> after</p>",
        "<p><b><u><s><em>x</b> <i class=callout-block>c</i> after</p>",
        // Plain formatting past the counts under a style that undoes its own.
        "<p><b><u><s><em style='font-style: normal'>x</b> <i>italic again</i> after</p>",
        "<p><i><u><s><b><span style='font-weight: normal'>x</i> <b>bold again</b></span></p>",
        // Eight open at once, the ninth with a colour.
        fmt::format("<p><b><i><u><s><code><em><strong><tt>x<span><i {}>red</i></span></tt></strong>y</p>", red),
        // The same element twice with a style in between that it overrides.
        fmt::format("<p><b {0}><i style='color: rgb(46, 161, 33)'><b {0}>red again</b></i></b></p>", red),
        "<p><b class=callout-block>x<b class=callout-block>inner</b></b></p>",
    };
    for (const std::string& html : inputs)
        EXPECT_EQ(stored(paste::html_to_blocks(html)), stored(paste::bounded_html_to_blocks(html))) << html;
}

// Formatting left open without end, thousands of times over: the pass keeps
// every word, in order, and the first ones keep their style.
TEST(Nesting, FormattingSoupKeepsAllItsText) {
    struct Row {
        const char* name;
        const char* unit;  // {0} is the word
    };
    const Row rows[] = {
        {"same", "<b id=1><i id=2><p>{0}"},
        {"classes", "<b class=c{0}><p>{0}"},
        {"nested", "<u><s><em>{0}"},
        {"closed late", "<p><b>{0}</p></b></b>"},
    };
    for (const Row& row : rows) {
        std::string html, expected;
        for (int i = 0; i < 3000; ++i) {
            const std::string word = fmt::format("w{}", i);
            html += fmt::vformat(row.unit, fmt::make_format_args(word));
            expected += word;
        }
        std::string text = plain_text(paste::html_to_blocks(html));
        std::erase_if(text, [](char c) { return c == '\n' || c == ' '; });
        EXPECT_EQ(text, expected) << row.name;
    }
    auto blocks = paste::html_to_blocks("<b class=a><i class=b><p>w0<b class=c><p>w1");
    ASSERT_EQ(blocks.size(), 2u);
    for (const auto& block : blocks) {
        ASSERT_FALSE(block.text.runs.empty());
        EXPECT_TRUE(block.text.runs.back().style.bold);
        EXPECT_TRUE(block.text.runs.back().style.italic);
    }
}

// The parser takes a select inside MathML or SVG for a form's select when
// it works out its mode after closing what stands above it; in a table the
// next table tag then has it close a form's select that is not there, and
// it aborts. Each of these pastes gives its table.
TEST(Nesting, SelectsInsideForeignContentKeepTheParserGoing) {
    struct Row {
        const char* html;
        const char* text;
    };
    const Row rows[] = {
        // The find, at its smallest: a select closed by a table part.
        {"<table><math><select><annotation-xml encoding=\"text/html\"><select><thead><tr><td>cell", "cell"},
        // Each integration point of either namespace, and a form's select
        // ended by its end tag before the table's end tag.
        {"<table><svg><select><foreignObject><select><tr><td>a", "a"},
        {"<table><svg><select><desc><select><td>b", "b"},
        {"<table><math><select><mtext><select></select></math><tr><td>c", "c"},
        // A table closed inside a cell's formula, then the cell's end tag.
        {"<table><td><math><select><mtext><table></table></math></td><td>d", "d"},
    };
    for (const Row& row : rows) {
        const auto blocks = paste::html_to_blocks(row.html);
        ASSERT_EQ(blocks.size(), 1u) << row.html;
        EXPECT_TRUE(model::get_if<model::Table>(&blocks.front().kind)) << row.html;
        EXPECT_EQ(plain_text(blocks), row.text) << row.html;
    }
}

TEST(Nesting, PastesOverTheSizeLimitAreLeftToPlainText) {
    std::string html(paste::MAX_PASTE_HTML_BYTES, 'a');
    EXPECT_FALSE(paste::html_too_large(html));
    html += 'a';
    EXPECT_TRUE(paste::html_too_large(html));
    EXPECT_TRUE(paste::html_to_blocks(html).empty());
}

}  // namespace
