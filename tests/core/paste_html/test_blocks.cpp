/*
 * Converts HTML fragments to document blocks and checks the result. Tests with a table of cases
 * compare the whole block tree with an outline string through one shared test body. The other
 * tests look at what the outline leaves out: text styles, alignment, callout colours and emoji,
 * and the kind of an image source. One test also saves the converted blocks and reads them back.
 */
#include <gtest/gtest.h>

#include "core/docxml/docxml.hpp"
#include "core/paste_html/paste_html.hpp"
#include "tests/core/paste_html/helpers.hpp"

using namespace velto;
using paste::testing::outline_of;

namespace {

using paste::testing::Case;
using BlockCases = paste::testing::OutlineCases;

TEST_P(BlockCases, GivesTheBlocks) { EXPECT_EQ(outline_of(GetParam().html), GetParam().outline) << GetParam().html; }

// The start number is kept on the first item only, and not at all when it is 1; it is lost if a
// paragraph comes before the item. An item's own value counts too, with blanks trimmed. The first
// paragraph in an item becomes its text and later ones its children, while a code block leaves
// that text empty. A list placed directly inside a list goes under the item before it.
INSTANTIATE_TEST_SUITE_P(
    Lists, BlockCases,
    ::testing::Values(Case{"<ol start='3'><li>a</li><li>b</li><li>c</li></ol>", "ol3|a\nol|b\nol|c\n"},
                      Case{"<ol start='1'><li>a</li><li>b</li></ol>", "ol|a\nol|b\n"},
                      Case{"<ol><li value=' 7 '>a</li></ol>", "ol7|a\n"},
                      Case{"<ol start='3'><p>x</p><li>a</li></ol>", "p|x\nol|a\n"},
                      Case{"<ul><li>a<ul><li>b</li></ul></li></ul>", "ul|a\n  ul|b\n"},
                      Case{"<ul><li>a</li><ul><li>b</li></ul></ul>", "ul|a\n  ul|b\n"},
                      Case{"<ul><li><p>a</p><p>b</p></li></ul>", "ul|a\n  p|b\n"},
                      Case{"<ul><li><pre><code>x</code></pre></li></ul>", "ul|\n  code(Plain Text)|x\n"},
                      Case{"<ul><li data-list='done'>a</li><li data-list='todo'>b</li></ul>", "done|a\ntodo|b\n"},
                      Case{"<ul><li><input type='CheckBox' checked>a</li><li><input type='checkbox'>b</li></ul>",
                           "done|a\ntodo|b\n"},
                      Case{"<ul><li>a<ul><li><input type='checkbox' checked>b</li></ul></li></ul>", "ul|a\n  done|b\n"},
                      Case{"<ul>loose<li>a</li></ul>", "p|loose\nul|a\n"}, Case{"<li>alone</li>", "ul|alone\n"}));

// Empty headings and quotes vanish, but an empty callout keeps an empty paragraph. An image inside
// a heading follows it as a block of its own. A relative source gives no image yet still splits
// the text around it. In file paths %20 becomes a blank, %zz stays because it is not hexadecimal,
// and %FF, which is not valid UTF-8 by itself, becomes U+FFFD, the bytes EF BF BD.
INSTANTIATE_TEST_SUITE_P(
    HeadingsQuotesImages, BlockCases,
    ::testing::Values(Case{"<h2>a<br>b</h2>", "h2|a\\nb\n"}, Case{"<h3></h3>", ""},
                      Case{"<h1>T<img src='https://e.org/a.png'></h1>", "h1|T\nimg(https://e.org/a.png)|\n"},
                      Case{"a<hr>b", "p|a\nhr|\np|b\n"}, Case{"<blockquote></blockquote>", ""},
                      Case{"<blockquote><p>a</p>b</blockquote>", "quote|\n  p|a\n  p|b\n"},
                      Case{"<div class='callout-block'></div>", "callout|\n  p|\n"},
                      Case{"a<img src='pic.png'>b", "p|a\np|b\n"},
                      Case{"<img src=' HTTPS://E.org/x.png '>", "img(HTTPS://E.org/x.png)|\n"},
                      Case{"<img src='file:///home/me/my%20pic%zz.png'>", "img(/home/me/my pic%zz.png)|\n"},
                      Case{"<img src='file:///a%FF.png'>", "img(/a\xEF\xBF\xBD.png)|\n"},
                      Case{"<img src='data:image/png;base64,AAAA'>", "img(data:image/png;base64,AAAA)|\n"},
                      Case{"<img src='javascript:alert(1)'><img>", ""}));

// A pre without a code element gives a paragraph for each line, with a tab turned into a blank and
// the line breaks at the end dropped. With one, or with a known language, it gives a single code
// block that loses just one final line break. The language may come from an attribute, a class
// word or an enclosing div, and is Plain Text otherwise.
INSTANTIATE_TEST_SUITE_P(
    Code, BlockCases,
    ::testing::Values(Case{"<pre>one\n\ttwo\n\n</pre>", "p|one\np| two\n"}, Case{"<pre></pre>", "p|\n"},
                      Case{"<pre><code>one\ntwo</code></pre>", "code(Plain Text)|one\\ntwo\n"},
                      Case{"<pre data-lang='python'>x</pre>", "code(Python)|x\n"},
                      Case{"<pre class='hljs sql'>x</pre>", "code(SQL)|x\n"},
                      Case{"<pre><code class='language-yaml'>x</code></pre>", "code(YAML)|x\n"},
                      Case{"<div data-lark-language='Go'><pre>x</pre></div>", "code(Go)|x\n"},
                      Case{"<pre><code>a\n\n</code></pre>", "code(Plain Text)|a\\n\n"},
                      Case{"<pre><code><div>a</div><div>b<br>c</div></code></pre>", "code(Plain Text)|a\\nb\\nc\n"},
                      Case{"<pre><code>a&nbsp;b\r\nc</code></pre>", "code(Plain Text)|a b\\nc\n"}));

// A carriage return of any kind breaks the line where pasted text enters a
// document, so the saved document reads back as it was saved.
TEST(Blocks, PastedCarriageReturnsBreakLinesAndSaveAsAFixedPoint) {
    // An HTML parser turns a literal CR into a line feed, but the reference &#13; yields a real CR
    // that the conversion has to handle. In an ordinary paragraph it ends up as a blank, even
    // under white-space: pre.
    const Case cases[] = {
        {"<pre>first line&#13;second line</pre>", "p|first line\np|second line\n"},
        {"<pre><code>a&#13;b&#13;&#10;c\rd</code></pre>", "code(Plain Text)|a\\nb\\nc\\nd\n"},
        {"<p>a&#13;b</p>", "p|a b\n"},
        {"<p style='white-space: pre'>a&#13;b</p>", "p|a b\n"},
    };
    for (const Case& c : cases) {
        auto blocks = paste::html_to_blocks(c.html);
        EXPECT_EQ(outline_of(c.html), c.outline) << c.html;
        model::Document document = model::Document::create();
        document.blocks = model::BlockList(std::move(blocks));
        const std::string saved = docxml::write_document(document);
        EXPECT_EQ(saved.find('\r'), std::string::npos) << c.html;
        auto read = docxml::parse_document(saved);
        ASSERT_TRUE(read) << read.error();
        // Writing what was read must give the same text again, so a save and a load lose nothing
        // that the format stores.
        EXPECT_EQ(docxml::write_document(*read), saved) << c.html;
    }
}

TEST(Blocks, PreformattedLinesKeepTheMarksAroundThem) {
    auto blocks = paste::html_to_blocks("<b><pre style='text-align:right'>x\ny</pre></b>");
    ASSERT_EQ(blocks.size(), 2u);
    // The second line is the one checked: the bold from outside the pre and the alignment on it
    // must carry on past the line break.
    EXPECT_TRUE(blocks[1].text.runs[0].style.bold);
    EXPECT_EQ(blocks[1].align, model::Alignment::Right);
}

TEST(Blocks, CodeTextCarriesNoStyle) {
    auto blocks = paste::html_to_blocks("<b><pre><code>x</code></pre></b>");
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(blocks[0].text.runs.size(), 1u);
    EXPECT_EQ(blocks[0].text.runs[0].style, model::TextStyle{});
}

TEST(Blocks, CalloutColoursGoToTheNearestNames) {
    struct Row {
        const char* style;
        std::optional<std::string> fill;
        std::optional<std::string> border;
    };
    // Only background-color sets the fill; the background shorthand is ignored. #F2F3F4 is 1 away
    // from medium-gray in blue alone, but 3 away from each of the other two grays in every
    // channel.
    const Row rows[] = {
        {"background-color:#FFF5EB", "light-orange", std::nullopt},
        {"background:#FFF5EB", std::nullopt, std::nullopt},
        {"background-color: rgb(254, 241, 241); border-color: #FBBFBC", "light-red", "red"},
        // Between light-gray (#F5F6F7) and gray (#EFF0F1), but nearest to medium-gray (#F2F3F5).
        {"background-color:#F2F3F4", "medium-gray", std::nullopt},
        {"background-color:#F2F3F6", "medium-gray", std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        auto blocks = paste::html_to_blocks(fmt::format("<div class='callout-block' style='{}'>a</div>", row.style));
        ASSERT_EQ(blocks.size(), 1u) << row.style;
        const auto& callout = model::get<model::kinds::Callout>(blocks[0].kind);
        EXPECT_EQ(callout.background, row.fill) << row.style;
        EXPECT_EQ(callout.border, row.border) << row.style;
        EXPECT_EQ(callout.emoji, "💡");
    }
}

TEST(Blocks, CalloutEmojiComesFromTheParent) {
    auto known = paste::html_to_blocks("<div data-emoji-id='smile'><div class='callout-block'>a</div></div>");
    auto unknown = paste::html_to_blocks("<div data-emoji-id='no-such-emoji'><div class='callout-block'>a</div></div>");
    ASSERT_EQ(known.size(), 1u);
    // The expected value uses the same lookup and fallback, so the test does not depend on which
    // emoji "smile" stands for.
    EXPECT_EQ(model::get<model::kinds::Callout>(known[0].kind).emoji, paste::emoji_for_name("smile").value_or("💡"));
    EXPECT_EQ(model::get<model::kinds::Callout>(unknown[0].kind).emoji, "💡");
}

TEST(Blocks, ImagesAreCentred) {
    auto blocks = paste::html_to_blocks("<img src='https://e.org/a.png'>");
    ASSERT_EQ(blocks.size(), 1u);
    // The HTML asks for no alignment, so the centring comes from the conversion itself.
    EXPECT_EQ(blocks[0].align, model::Alignment::Center);
    EXPECT_EQ(model::get<model::ImageBlock>(blocks[0].kind).source.kind, "src");
}

}  // namespace
