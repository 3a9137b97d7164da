#include <gtest/gtest.h>

#include <string>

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
        {"<div><p>a<span>b</span></p></div>", "<div><p>ab</p></div>"},
        // Implied closings keep siblings at their own depth.
        {"<ul><li>a<li>b<li>c</ul>", "<ul><li>a<li>b<li>c</ul>"},
        {"<p>a<p>b<p>c", "<p>a<p>b<p>c"},
        {"<table><tr><td>a<td>b<tr><td>c</table>", "<table><tr> a b<tr> c</table>"},
        {"<dl><dt>a<dd>b<dt>c</dl>", "<dl><dt>a<dd>b<dt>c</dl>"},
        // Void elements, comments and markup inside attribute values add no depth.
        {"<div><br><img src='a>b'><!-- <div> --><hr/><p>x</p></div>",
         "<div><br><img src='a>b'><!-- <div> --><hr/><p>x</p></div>"},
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
    for (const Row& row : rows) EXPECT_EQ(paste::limit_nesting(row.html, 2), row.limited) << row.html;
}

TEST(Nesting, ShallowHtmlIsUnchanged) {
    const std::string html = "<html><body><div><ul><li>a<b>b</b></li></ul></div><table><tr><td>c</td></tr></table>";
    EXPECT_EQ(paste::limit_nesting(html), html);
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

TEST(Nesting, PastesOverTheSizeLimitAreLeftToPlainText) {
    std::string html(paste::MAX_PASTE_HTML_BYTES, 'a');
    EXPECT_FALSE(paste::html_too_large(html));
    html += 'a';
    EXPECT_TRUE(paste::html_too_large(html));
    EXPECT_TRUE(paste::html_to_blocks(html).empty());
}

}  // namespace
