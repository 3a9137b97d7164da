/*
 * Checks how XML text becomes the document model. Whole documents go through read, which yields a
 * title and a list of blocks; fragments go through inline_of, which parses a tree and reads it
 * into one rich text made of styled runs. The tests then compare plain text, run styles, embedded
 * objects and block kinds, and pin down the fallback for malformed attributes. The depth test also
 * writes documents out and parses them again, since an accepted document has to survive that trip.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/docxml/docxml.hpp"
#include "tests/core/docxml/zone.hpp"

using namespace velto;
using model::Block;
using model::BlockKind;
using model::BlockTag;

namespace {

// A failed parse is recorded without ending the test, and the caller gets an empty document. The
// streamed message is evaluated only when the check fails, so error() is not called on a good
// result.
model::Document read(std::string_view xml) {
    auto doc = docxml::parse_document(xml);
    EXPECT_TRUE(doc) << doc.error();
    return doc ? std::move(*doc) : model::Document{};
}

// The inline content of a fragment, read from the default style.
model::RichText inline_of(std::string_view xml) {
    auto tree = docxml::parse_xml_tree(xml);
    EXPECT_TRUE(tree) << tree.error();
    model::RichText out;
    // A tree that failed to parse is not read, so the caller gets a rich text with no content.
    if (tree) docxml::read_inline(*tree, model::TextStyle{}, out);
    return out;
}

// Collects the text of one level only, in order. Children are not visited, so nested blocks need a
// call on their own list.
std::vector<std::string> texts(const model::BlockList& blocks) {
    std::vector<std::string> out;
    for (const auto& b : blocks) out.push_back(b.text.text);
    return out;
}

// The run must be one that carries an object. The result refers into the given text, so that text
// has to outlive it; a temporary argument is good only until the end of the full expression.
const model::InlineObject& object_at(const model::RichText& text, std::size_t run) {
    EXPECT_LT(run, text.runs.size());
    EXPECT_TRUE(text.runs[run].style.object.has_value());
    return *text.runs[run].style.object;
}

TEST(InlineReader, WhiteSpaceNormalisation) {
    // Line breaks in the source vanish without leaving a space, so "a\n   b" keeps just its three
    // spaces. Indentation after a closing line break goes too: "  \n   " between two elements
    // leaves two spaces, not five. Only br produces a newline in these cases, and a form feed,
    // which XML does not allow, turns into U+FFFD.
    const std::pair<const char*, const char*> cases[] = {
        {"\n    word\n  ", "    word"},
        {"<b>one</b> <b>two</b>", "one two"},
        {"<b>one</b>\n<b>two</b>", "onetwo"},
        {"<b>one</b>  \n   <b>two</b>", "one  two"},
        {"a\n   b", "a   b"},
        {"a\r\nb", "ab"},
        {"\t\f", "\t\xEF\xBF\xBD"},
        {"  <br/>  ", "  \n  "},
    };
    for (auto [xml, want] : cases) EXPECT_EQ(inline_of(xml).text, want) << xml;
}

TEST(InlineReader, MarksNestAndLinksClear) {
    auto rt = inline_of(
        "<b><i>x</i></b><strong>s</strong><s>d</s><u>u</u><code>c</code>"
        "<a href=\"h\">l<a>n</a></a><span text-color=\"red\" background-color=\"\">c</span>");
    // Each element holds a single letter, so the run at index i describes the letter at index i.
    // Eight runs also show that neighbours with different styles are not merged.
    ASSERT_EQ(rt.text, "xsduclnc");
    ASSERT_EQ(rt.runs.size(), 8u);
    EXPECT_TRUE(rt.runs[0].style.bold && rt.runs[0].style.italic);
    EXPECT_TRUE(rt.runs[1].style.bold && !rt.runs[1].style.italic);
    EXPECT_TRUE(rt.runs[2].style.strikethrough);
    EXPECT_TRUE(rt.runs[3].style.underline);
    EXPECT_TRUE(rt.runs[4].style.code);
    EXPECT_EQ(rt.runs[5].style.link, "h");
    // An inner a without href clears the link for its own text instead of inheriting h from the
    // outer one.
    EXPECT_FALSE(rt.runs[6].style.link.has_value());
    EXPECT_EQ(rt.runs[7].style.color, "red");
    EXPECT_EQ(rt.runs[7].style.background, "");
}

TEST(InlineReader, UnrecognisedElementsAreObjectsCarryingTheirXml) {
    auto rt = inline_of(
        "<b><q x=\"1\">t</q></b><B/><a type=\"url-preview\" url=\"u\"/>"
        "<a type=\"url-preview\" href=\"h\">p</a><![CDATA[&amp;]]>");
    // Each object takes up one U+FFFC in the text. Names are case-sensitive, so B is an unknown
    // element and not bold. A url-preview without href becomes an object, while the one with href
    // is an ordinary link around p. CDATA is literal, so &amp; keeps its five characters.
    EXPECT_EQ(rt.text, "\xEF\xBF\xBC\xEF\xBF\xBC\xEF\xBF\xBCp&amp;");
    EXPECT_EQ(object_at(rt, 0).xml, "<q x=\"1\">t</q>");
    EXPECT_TRUE(rt.runs[0].style.bold);  // the object keeps the enclosing marks
    EXPECT_EQ(std::get<model::InlineElement>(object_at(rt, 1).value).name, "B");
    EXPECT_EQ(object_at(rt, 2).xml, "<a type=\"url-preview\" url=\"u\"/>");
    EXPECT_EQ(rt.runs[3].style.link, "h");
}

TEST(InlineReader, Objects) {
    auto rt = inline_of(
        "<latex>a<b>&lt;</b></latex><source path=\"a/b/c.pdf\"/><source token=\"t\" path2=\"x\"/>"
        "<button>Go <b>now</b></button><button action=\"FollowPage\" src=\"s\" background-color=\"\">f</button>"
        "<cite type=\"doc\" doc-id=\"d1\">Doc</cite><cite type=\"doc\">no id</cite>");
    using model::InlineTag;
    // Markup inside the formula is dropped and its entity decoded, so a<b>&lt;</b> leaves the two
    // characters a<.
    EXPECT_EQ(std::get<model::InlineFormula>(object_at(rt, 0).value).latex, "a<");
    auto file = std::get<model::FileCard>(object_at(rt, 1).value);
    // Without a name attribute the file name is the last part of the path: a/b/c.pdf gives c.pdf.
    // A token has no such part to take a name from.
    EXPECT_EQ(file, (model::FileCard{{"path", "a/b/c.pdf"}, "c.pdf", 0}));
    EXPECT_EQ(std::get<model::FileCard>(object_at(rt, 2).value), (model::FileCard{{"token", "t"}, "", 0}));
    // The label is flattened to plain text. A button that names neither colour nor action gets
    // light-blue and OpenLink.
    EXPECT_EQ(std::get<model::InlineButton>(object_at(rt, 3).value),
              (model::InlineButton{"Go now", "", "light-blue", model::ButtonAction::OpenLink}));
    EXPECT_EQ(std::get<model::InlineButton>(object_at(rt, 4).value),
              (model::InlineButton{"f", "s", "", model::ButtonAction::FollowPage}));
    EXPECT_EQ(std::get<model::DocMention>(object_at(rt, 5).value), (model::DocMention{"d1", "Doc"}));
    // A doc citation without doc-id cannot become a mention and stays a generic element.
    EXPECT_EQ(object_at(rt, 6).value.tag(), InlineTag::Element);
}

TEST(InlineReader, Reminders) {
    // 1700063940 s is 2023-11-15 23:59 at UTC+8.
    struct Case {
        const char* xml;
        bool reminder;
        // Compared only when reminder is true. The values are the expiry and notification times in
        // milliseconds, then the notify and whole-day flags.
        model::Reminder want;
    };
    // The notification time falls back to the expiry, and notify to true. Without a usable
    // is-whole-day, 23:59 at UTC+8 means a whole day, so the second case, 60 s earlier at 23:58,
    // does not. Numbers may carry spaces and a plus sign. An expiry that is missing, not a number
    // or too large for 64 bits leaves a plain time element.
    const Case cases[] = {
        {"<time expire-time=\"1700063940000\"/>", true, {1700063940000, 1700063940000, true, true}},
        {"<time expire-time=\"1700063880000\"/>", true, {1700063880000, 1700063880000, true, false}},
        {"<time expire-time=\" +5 \" notify-time=\"x\" should-notify=\"no\" is-whole-day=\"yes\"/>",
         true,
         {5, 5, true, false}},
        {"<time expire-time=\"-7\" notify-time=\"-9\" should-notify=\"false\" is-whole-day=\"true\"/>",
         true,
         {-7, -9, false, true}},
        {"<time expire-time=\"soon\">x</time>", false, {}},
        {"<time expire-time=\"\"/>", false, {}},
        {"<time/>", false, {}},
        {"<time expire-time=\"99999999999999999999\"/>", false, {}},
    };
    for (const auto& c : cases) {
        auto rt = inline_of(c.xml);
        const auto& obj = object_at(rt, 0);
        if (c.reminder) {
            ASSERT_EQ(obj.value.tag(), model::InlineTag::Reminder) << c.xml;
            EXPECT_EQ(std::get<model::Reminder>(obj.value), c.want) << c.xml;
        } else {
            EXPECT_EQ(std::get<model::InlineElement>(obj.value).name, "time") << c.xml;
        }
    }
    EXPECT_EQ(object_at(inline_of("<time expire-time=\"soon\">x</time>"), 0).xml,
              "<time expire-time=\"soon\">x</time>");
}

TEST(DocumentReader, EmptyInputsGiveOneEmptyParagraph) {
    // A document is never left without a block in these cases: wrappers that hold nothing, or only
    // white space, still yield a paragraph to put text in.
    for (const char* xml : {"", "  \n", "<document/>", "<doc><fragment> </fragment></doc>"}) {
        auto doc = read(xml);
        EXPECT_TRUE(doc.title.is_empty()) << xml;
        ASSERT_EQ(doc.blocks.size(), 1u) << xml;
        EXPECT_EQ(doc.blocks[0].tag(), BlockTag::Paragraph);
        EXPECT_TRUE(doc.blocks[0].text.is_empty());
    }
}

TEST(DocumentReader, Title) {
    // White space inside the title is kept, unlike at the edges of a paragraph. An offset such as
    // cover-x does not create a cover on its own.
    auto doc = read("<title icon=\"\" cover-x=\"0.5\">  Plan <b>A</b> </title>");
    EXPECT_EQ(doc.title.text, "  Plan A ");
    EXPECT_FALSE(doc.icon);
    EXPECT_FALSE(doc.cover);
    doc = read("<title icon=\"x\" cover=\"c.jpg\" cover-x=\"bad\" cover-y=\"0.45\">a</title><title>b</title>");
    EXPECT_EQ(doc.title.text, "a");  // the first title names the document; a later one is text
    EXPECT_EQ(texts(doc.blocks), std::vector<std::string>{"b"});
    EXPECT_EQ(doc.icon, "x");
    doc = read("<title icon=\"x\" cover=\"c.jpg\" cover-x=\"bad\" cover-y=\"0.45\">a</title>");
    EXPECT_EQ(doc.icon, "x");
    // An offset that is not a number becomes 0 and does not discard the cover: "bad" gives 0.0
    // while 0.45 is kept.
    EXPECT_EQ(doc.cover, (model::DocumentCover{"c.jpg", 0.0f, 0.45f}));
}

TEST(DocumentReader, Wrappers) {
    // doc and fragment are unwrapped when they enclose the whole content. Beside other content, as
    // in the next case, a fragment is an unknown block and is kept as raw XML.
    EXPECT_EQ(texts(read("<doc><fragment><p>x</p></fragment></doc>").blocks), std::vector<std::string>{"x"});
    auto doc = read("hello <fragment><p>x</p></fragment>");
    ASSERT_EQ(doc.blocks.size(), 2u);
    EXPECT_EQ(doc.blocks[0].text.text, "hello");
    EXPECT_EQ(model::get<BlockKind::Raw>(doc.blocks[1].kind),
              (BlockKind::Raw{"fragment", "<fragment><p>x</p></fragment>"}));
    // Two roots side by side are not wrappers, so each one becomes a block.
    EXPECT_EQ(read("<doc/><doc/>").blocks.size(), 2u);
}

TEST(DocumentReader, InlineElementsAtTopLevelAreRawButParagraphTextInContainers) {
    // The same two elements appear at top level and inside a callout. Outside they are two raw
    // blocks; inside they join one paragraph, b as a bold run and h10 as an inline object.
    auto doc = read("<b>x</b><h10>y</h10><callout><b>x</b><h10>y</h10></callout>");
    ASSERT_EQ(doc.blocks.size(), 3u);
    EXPECT_EQ(doc.blocks[0].tag(), BlockTag::Raw);
    EXPECT_EQ(doc.blocks[1].tag(), BlockTag::Raw);
    const auto& para = doc.blocks[2].children.at(0);
    EXPECT_EQ(para.text.text, "x\xEF\xBF\xBC");
    EXPECT_TRUE(para.text.runs[0].style.bold);
    EXPECT_EQ(std::get<model::InlineElement>(object_at(para.text, 1).value).name, "h10");
}

TEST(DocumentReader, ContainersGatherParagraphs) {
    // Loose text on either side of a block becomes a paragraph of its own, so reading order is
    // kept.
    EXPECT_EQ(texts(read("<callout>a<p>b</p>c</callout>").blocks[0].children),
              (std::vector<std::string>{"a", "b", "c"}));
    // A container with nothing but white space still gets one empty paragraph.
    EXPECT_EQ(texts(read("<callout> </callout>").blocks[0].children), std::vector<std::string>{""});
    // White space is trimmed at the paragraph's edges only; the space between a and b stays.
    EXPECT_EQ(texts(read("<blockquote>\t a <b>b</b> \t</blockquote>").blocks[0].children),
              std::vector<std::string>{"a b"});
    auto callout = model::get<BlockKind::Callout>(read("<callout/>").blocks[0].kind);
    // A callout without attributes gets a default emoji, whereas its background stays unset.
    EXPECT_EQ(callout.emoji, "\xF0\x9F\x92\xA1");
    EXPECT_FALSE(callout.background);
}

TEST(DocumentReader, MixedContentOfTextBlocks) {
    // The nested paragraph becomes a child and the text around it closes up: "a" and " c" join as
    // "a c". auto copies the block, so it outlives the temporary document.
    auto p = read("<p>a<p>b</p> c</p>").blocks.at(0);
    EXPECT_EQ(p.text.text, "a c");
    EXPECT_EQ(texts(p.children), std::vector<std::string>{"b"});
    auto with_source = read("<p>see <source path=\"f.txt\"/></p>").blocks.at(0);
    // A source inside a paragraph is inline content, not a child block. It is run 1, after the run
    // holding "see ".
    EXPECT_TRUE(with_source.children.empty());
    EXPECT_EQ(object_at(with_source.text, 1).value.tag(), model::InlineTag::File);
}

TEST(DocumentReader, Lists) {
    auto doc = read(
        "<ul><li><p>x</p><ul><li>y</li></ul></li></ul>"
        "<ol><li seq=\"3\">a</li><li seq=\"n\">b</li><li seq=\"4294967296\">c</li>text<hr/></ol>"
        "<li seq=\"9\">lone</li>"
        "<ul><li><p>p<p>kid</p></p><p>second</p></li></ul>");
    // Lists have no block of their own; their items are lifted to the top level. That makes one
    // bullet, three numbered items, the divider, the lone item and the last bullet. The loose word
    // in the ol is dropped.
    ASSERT_EQ(doc.blocks.size(), 7u);
    EXPECT_EQ(doc.blocks[0].tag(), BlockTag::Bulleted);
    // The item's first paragraph is promoted to be the item's own text, and the nested list
    // supplies the children.
    EXPECT_EQ(doc.blocks[0].text.text, "x");
    EXPECT_EQ(texts(doc.blocks[0].children), std::vector<std::string>{"y"});
    EXPECT_EQ(std::get<BlockKind::Numbered>(doc.blocks[1].kind).start, 3u);
    EXPECT_EQ(std::get<BlockKind::Numbered>(doc.blocks[2].kind).start, std::nullopt);
    // 4294967296 is one more than 32 unsigned bits can hold, so it counts as no start number, just
    // like "n".
    EXPECT_EQ(std::get<BlockKind::Numbered>(doc.blocks[3].kind).start, std::nullopt);
    EXPECT_EQ(doc.blocks[4].tag(), BlockTag::Divider);
    // An item outside a list is a bullet, even when it has a seq.
    EXPECT_EQ(doc.blocks[5].tag(), BlockTag::Bulleted);
    // A promoted paragraph's own children stay, first among the item's children.
    EXPECT_EQ(doc.blocks[6].text.text, "p");
    EXPECT_EQ(texts(doc.blocks[6].children), (std::vector<std::string>{"kid", "second"}));
}

TEST(DocumentReader, BlockAttributes) {
    auto p = read("<p align=\"center\" background-color=\"red\" folded=\"true\">x</p>").blocks.at(0);
    EXPECT_EQ(p.align, model::Alignment::Center);
    EXPECT_EQ(p.background, "red");
    EXPECT_TRUE(p.folded);
    auto c = read("<callout align=\"right\" background-color=\"red\" folded=\"true\"/>").blocks.at(0);
    EXPECT_EQ(c.align, model::Alignment::Right);
    // A callout keeps its background in its kind and leaves the block's field unset, whereas a
    // paragraph uses the block's field. Alignment and folding sit on the block for both.
    EXPECT_FALSE(c.background);
    EXPECT_TRUE(c.folded);
    EXPECT_EQ(model::get<BlockKind::Callout>(c.kind).background, "red");
    auto h = read("<h3 seq=\"auto\" align=\"left\">t</h3><checkbox done=\"TRUE\">u</checkbox>").blocks;
    // The heading level comes from the tag name, and seq="auto" sets the second field.
    EXPECT_EQ(std::get<BlockKind::Heading>(h[0].kind), (BlockKind::Heading{3, true}));
    // Only the exact spelling counts as true here, so TRUE leaves the box unticked.
    EXPECT_FALSE(std::get<BlockKind::Todo>(h[1].kind).done);
}

TEST(DocumentReader, RawBlocksKeepTheirPlace) {
    auto doc = read("<p>a</p><okr id=\"1\" x='\"'>t&amp;</okr><p>b</p>");
    ASSERT_EQ(doc.blocks.size(), 3u);
    // The kept XML is written anew from the tree and is not a copy of the source: the
    // single-quoted attribute comes back in double quotes, with its inner quote escaped as &quot;.
    EXPECT_EQ(model::get<BlockKind::Raw>(doc.blocks[1].kind),
              (BlockKind::Raw{"okr", "<okr id=\"1\" x=\"&quot;\">t&amp;</okr>"}));
}

TEST(DocumentReader, Code) {
    auto doc = read(
        "<pre lang=\"js\" caption=\"\" wrap=\"true\"><code>a\r\n  &lt;b&gt;</code></pre>"
        "<pre lang=\"  \">x</pre><pre><code></code></pre>");
    auto code = model::get<BlockKind::Code>(doc.blocks[0].kind);
    // The lang value is resolved to a display name, so js is stored as JavaScript, and a blank
    // value further down as Plain Text.
    EXPECT_EQ(code.language, "JavaScript");
    EXPECT_EQ(code.caption, "");
    EXPECT_TRUE(code.wrap);
    // Code keeps its line breaks and indentation as written, where inline text would lose the
    // break. Entities are still decoded.
    EXPECT_EQ(doc.blocks[0].text.text, "a\r\n  <b>");
    EXPECT_EQ(doc.blocks[0].text.runs.size(), 1u);
    EXPECT_EQ(model::get<BlockKind::Code>(doc.blocks[1].kind).language, "Plain Text");
    EXPECT_EQ(doc.blocks[1].text.text, "x");
    // Empty code has no runs at all, not one run of length zero.
    EXPECT_TRUE(doc.blocks[2].text.runs.empty());
}

TEST(DocumentReader, Images) {
    auto blocks =
        read("<img src=\"s\" path=\"p\"/><img/><img align=\"left\" width=\"12.5\" height=\"x\" caption=\"\"/>").blocks;
    auto a = model::get<BlockKind::Image>(blocks[0].kind);
    // With both attributes present, path wins over src.
    EXPECT_EQ(a.source, (model::MediaSource{"path", "p"}));
    // Images are centred unless they say otherwise.
    EXPECT_EQ(blocks[0].align, model::Alignment::Center);
    auto b = model::get<BlockKind::Image>(blocks[1].kind);
    EXPECT_EQ(b.source, (model::MediaSource{"src", ""}));
    auto c = model::get<BlockKind::Image>(blocks[2].kind);
    EXPECT_EQ(blocks[2].align, model::Alignment::Left);
    EXPECT_EQ(c.width, 12.5f);
    // A size that is not a number is left unset and does not affect the other one.
    EXPECT_FALSE(c.height);
    EXPECT_EQ(c.caption, "");

    // A crop needs four usable numbers. Entries that do not parse are skipped, so "0.2, x,0.1,
    // 0.8,0.9" still has four. Refused are values below 0, nan, and a rectangle without width, as
    // when the first and third are both 0.5. The full area 0,0,1,1 is the same as no crop and is
    // stored as none.
    const std::pair<const char*, std::optional<model::CropRect>> crops[] = {
        {"0,0,1,1", std::nullopt},
        {"0.1,0.2,0.3", std::nullopt},
        {"0.2, x,0.1, 0.8,0.9", model::CropRect{0.2f, 0.1f, 0.8f, 0.9f}},
        {"0.5,0.1,0.5,0.9", std::nullopt},
        {"-0.1,0.1,0.5,0.9", std::nullopt},
        {"nan,0.1,0.5,0.9", std::nullopt},
        {"0,0,1,0.5", model::CropRect{0, 0, 1, 0.5f}},
    };
    for (const auto& [crop, want] : crops) {
        auto doc = read(std::string("<img crop=\"") + crop + "\"/>");
        EXPECT_EQ(model::get<BlockKind::Image>(doc.blocks[0].kind).crop, want) << crop;
    }
}

TEST(DocumentReader, FilesGridsCountdownsAndOthers) {
    auto blocks =
        read(
            "<figure view-type=\"pReViEw\" align=\"right\"><p>x</p><source token=\"t\" name=\"n\"/></figure>"
            "<figure/><grid>t<p>x</p><column width-ratio=\"0.3\"/><column width-ratio=\"x\"><p>b</p></column></grid>"
            "<countdown color=\"#4e83fd\" duration=\"1.5\" start-time=\"+12\" notify=\"0\" timing=\"date\" "
            "days=\"1\" hours=\"-1\" date=\"d\"/><countdown color=\"#123456\"/>"
            "<sub-page-list/><hr>ignored</hr><button background-color=\"red\">B</button>")
            .blocks;
    ASSERT_EQ(blocks.size(), 8u);
    // The figure takes its file from the source and ignores the paragraph before it. view-type is
    // matched without regard to case, and preview is stored as 1.
    EXPECT_EQ(model::get<BlockKind::File>(blocks[0].kind), (model::FileCard{{"token", "t"}, "n", 1}));
    EXPECT_EQ(blocks[0].align, model::Alignment::Right);
    // A figure without a source has no file to show, so it is kept as raw XML.
    EXPECT_EQ(blocks[1].tag(), BlockTag::Raw);
    // Only columns become children of a grid; the loose text and paragraph are dropped.
    ASSERT_EQ(blocks[2].children.size(), 2u);
    EXPECT_EQ(std::get<BlockKind::Column>(blocks[2].children[0].kind).width_ratio, 0.3f);
    EXPECT_EQ(texts(blocks[2].children[0].children), std::vector<std::string>{""});
    // A ratio that is not a number falls back to 0.5 in this two-column grid.
    EXPECT_EQ(std::get<BlockKind::Column>(blocks[2].children[1].kind).width_ratio, 0.5f);
    auto cd = model::get<BlockKind::Countdown>(blocks[3].kind);
    // An accepted colour is stored in upper case. The second countdown's #123456 is not accepted
    // and gives way to #FF8800.
    EXPECT_EQ(cd.color, "#4E83FD");
    EXPECT_EQ(cd.duration, 1.5);
    EXPECT_EQ(cd.start_time, 12);
    // "0" does not switch notification off.
    EXPECT_TRUE(cd.notify);
    EXPECT_EQ(cd.timing, 1);
    EXPECT_EQ(cd.days, 1u);
    // The count is unsigned, so -1 does not parse and becomes 0 instead of wrapping to a huge
    // number.
    EXPECT_EQ(cd.hours, 0u);
    EXPECT_EQ(cd.date, "d");
    EXPECT_EQ(model::get<BlockKind::Countdown>(blocks[4].kind).color, "#FF8800");
    EXPECT_EQ(blocks[5].tag(), BlockTag::SubPageList);
    EXPECT_EQ(blocks[6].tag(), BlockTag::Divider);
    // A block-level button is a paragraph holding it; its colour is both the
    // button's and the paragraph's.
    EXPECT_EQ(blocks[7].tag(), BlockTag::Paragraph);
    EXPECT_EQ(blocks[7].background, "red");
    EXPECT_EQ(std::get<model::InlineButton>(object_at(blocks[7].text, 0).value).color, "red");
}

// The result refers into the document, so the document has to be held in a variable for as long as
// the table is used. at throws if there is no block at that index.
const model::Table& table_of(const model::Document& doc, std::size_t i = 0) {
    return model::get<model::Table>(doc.blocks.at(i).kind);
}

TEST(DocumentReader, TableHeaders) {
    auto first_row_th = read("<table><tr><th>a</th><th>b</th></tr><tr><td>c</td><td>d</td></tr></table>");
    // Without a thead, a first row made up of th cells counts as one header row. The column is not
    // a header, because the row below starts with a td.
    EXPECT_EQ(table_of(first_row_th).header_rows, 1u);
    EXPECT_FALSE(table_of(first_row_th).header_column);
    auto two_head = read(
        "<table><thead><tr><td>a</td></tr><tr><td>b</td></tr></thead><tbody><tr><th>c</th></tr>"
        "</tbody></table>");
    // Rows in a thead count as header rows even when their cells are td. The column is judged by
    // the remaining body row, which starts with a th.
    EXPECT_EQ(table_of(two_head).header_rows, 2u);
    EXPECT_TRUE(table_of(two_head).header_column);
    // A first column covered from above counts as a header cell.
    auto covered = read("<table><tr><th rowspan=\"2\">a</th><td>b</td></tr><tr><td>c</td></tr></table>");
    // The td in the first row keeps it from being a header row.
    EXPECT_EQ(table_of(covered).header_rows, 0u);
    EXPECT_TRUE(table_of(covered).header_column);
    auto none = read("<table/>");
    EXPECT_EQ(table_of(none).header_rows, 0u);
    EXPECT_FALSE(table_of(none).header_column);
    // An empty table still gets one row.
    EXPECT_EQ(table_of(none).rows.size(), 1u);
}

TEST(DocumentReader, TableGrid) {
    auto doc = read(
        "<table><colgroup><col width=\"50px\"/><col span=\"2\" width=\"x\"/></colgroup>"
        "<tr><td colspan=\"0\" rowspan=\"9\">a</td><td>b</td></tr><tr></tr><tr><td/><td/><td/></tr>"
        "</table>");
    const auto& t = table_of(doc);
    // The cols declare three columns, 50 and twice the default 100 because "x" is not a number.
    // The fourth comes from the last row: its first slot is covered by the tall cell, so its three
    // cells land in columns 1 to 3.
    EXPECT_THAT(t.widths, ::testing::ElementsAre(50.0f, 100.0f, 100.0f, 100.0f));
    ASSERT_EQ(t.rows.size(), 3u);
    for (const auto& row : t.rows) EXPECT_EQ(row.size(), 4u);
    EXPECT_EQ(t.rows[0][0].rowspan, 3u);  // limited to the rows left
    // A colspan of 0 in the source is read as 1, because 0 in the grid marks a slot covered by
    // another cell, as in the two rows below.
    EXPECT_EQ(t.rows[0][0].colspan, 1u);
    EXPECT_EQ(t.rows[1][0].colspan, 0u);
    EXPECT_EQ(t.rows[2][0].colspan, 0u);
    EXPECT_EQ(texts(t.rows[0][1].blocks), std::vector<std::string>{"b"});
    EXPECT_EQ(texts(t.rows[1][1].blocks), std::vector<std::string>{""});  // a slot no cell covers
    EXPECT_EQ(t.rows[2][1].colspan, 1u);
}

TEST(DocumentReader, TableSpansAreClamped) {
    auto wide = read(
        "<table><colgroup><col span=\"4000000000\"/></colgroup>"
        "<tr><td colspan=\"4000000000\" rowspan=\"4000000000\">a</td></tr><tr/></table>");
    const auto& t = table_of(wide);
    // Four billion columns are cut to 1000, both in the declared widths and in the cell's span,
    // and the rowspan to the two rows present.
    EXPECT_EQ(t.widths.size(), 1000u);
    EXPECT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0].size(), 1000u);
    EXPECT_EQ(t.rows[0][0].colspan, 1000u);
    EXPECT_EQ(t.rows[0][0].rowspan, 2u);

    // Many rows narrow the bound, so padding cannot multiply a small file.
    std::string tall = "<table><tr><td colspan=\"100000\">x</td></tr>";
    for (int i = 0; i < 9999; ++i) tall += "<tr/>";
    tall += "</table>";
    auto tall_doc = read(tall);
    const auto& tt = table_of(tall_doc);
    EXPECT_EQ(tt.rows.size(), 10000u);
    // With 10,000 rows the limit of 200,000 slots leaves room for at most 20 columns.
    EXPECT_LE(tt.rows.size() * tt.rows[0].size(), 200'000u);
    // The span is cut to the same width as the grid, so the cell does not reach past the end of
    // its row.
    EXPECT_EQ(tt.rows[0][0].colspan, tt.rows[0].size());
}

TEST(DocumentReader, EveryReadGetsFreshIdsInReadingOrder) {
    const char* xml = "<p>a<p>b</p></p><table><tr><td>c</td></tr></table>";
    auto one = read(xml);
    auto two = read(xml);
    EXPECT_NE(one.blocks[0].id, two.blocks[0].id);
    // Ids grow in reading order: a parent comes before its children, these before the next
    // sibling, and a table before the blocks in its cells.
    EXPECT_LT(one.blocks[0].id, one.blocks[0].children[0].id);
    EXPECT_LT(one.blocks[0].children[0].id, one.blocks[1].id);
    EXPECT_LT(one.blocks[1].id, table_of(one, 1).rows[0][0].blocks[0].id);
    // The content is the same, so it is the ids that make the blocks differ; comparing two reads
    // needs the fields one by one.
    EXPECT_FALSE(one.blocks[0] == two.blocks[0]);
}

TEST(DocumentReader, DocumentsThatWouldBeWrittenTooDeepAreRefused) {
    // Builds n opening tags followed by n closing tags with nothing in between.
    auto nested = [](std::string_view open, std::string_view close, std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += open;
        for (std::size_t i = 0; i < n; ++i) s += close;
        return s;
    };
    // Each lone item gains its list element when written; the result must still read.
    auto fits = docxml::parse_document(nested("<li>", "</li>", 255));
    ASSERT_TRUE(fits) << fits.error();
    EXPECT_TRUE(docxml::parse_document(docxml::write_document(*fits)));
    // 300 items are within 512 levels as read, but with a list element added to each they would be
    // written about 600 deep. The 255 items above need about 510.
    auto deep = docxml::parse_document(nested("<li>", "</li>", 300));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error(), "document nested deeper than 512 levels");
    // Which depths are accepted is left open: refused ones are skipped, and each accepted document
    // must parse again after being written. The step of 23 tries depths from 1 to 599, on both
    // sides of the limit.
    for (auto [open, close] : {std::pair{"<table><tr><td>", "</td></tr></table>"}, std::pair{"<b>", "</b>"},
                               std::pair{"<callout>", "</callout>"}, std::pair{"<x>", "</x>"}}) {
        for (std::size_t n = 1; n < 600; n += 23) {
            auto doc = docxml::parse_document(nested(open, close, n));
            if (!doc) continue;
            auto back = docxml::parse_document(docxml::write_document(*doc));
            EXPECT_TRUE(back) << open << " x " << n << ": " << back.error();
        }
    }
}

TEST(DocumentReader, ErrorsPassThrough) {
    EXPECT_EQ(docxml::parse_document("<p>x").error(), "unclosed element <p>");
    EXPECT_EQ(docxml::parse_document("</p>").error(), "unbalanced xml");
    // XML predefines only amp, lt, gt, quot and apos, so the HTML name nbsp is an error while the
    // numeric reference for the same character is fine.
    EXPECT_FALSE(docxml::parse_document("<p>&nbsp;</p>"));
    EXPECT_TRUE(docxml::parse_document("<p>&#160;</p>"));
    // XML forbids repeating an attribute on one element, even with equal values.
    EXPECT_FALSE(docxml::parse_document("<p a=\"1\" a=\"1\"/>"));
}

}  // namespace
