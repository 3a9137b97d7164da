/*
 * Pins the exact text the docxml writer produces for documents built in memory. Small helpers
 * assemble blocks, cells and tables, and the result goes through write_document, or through
 * write_blocks and write_runs where a smaller piece is enough. Expected strings are compared
 * whole, so a change in attribute order, indentation or escaping fails a test. Where the text
 * alone proves too little, it is parsed again and the model compared. The writer's COMPACT flag is
 * global state shared by these tests, so a test that changes it has to leave it false.
 */
#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/docxml/docxml.hpp"
#include "tests/core/docxml/zone.hpp"

using namespace velto;
using model::Block;
using model::BlockKind;
using model::RichText;
using model::TextStyle;

namespace {

// Starts from a default Document, which has an empty title and no blocks, rather than
// Document::create(), which already holds an empty paragraph that would show up in the expected
// text.
model::Document doc_of(model::BlockList blocks) {
    model::Document doc;
    doc.blocks = std::move(blocks);
    return doc;
}

// Strips the 16-byte empty title line so that expected strings hold blocks alone. The prefix check
// is an EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
// function that returns a string.
std::string body_of(model::BlockList blocks) {
    std::string text = docxml::write_document(doc_of(std::move(blocks)));
    const std::string head = "<title></title>\n";
    EXPECT_TRUE(text.starts_with(head));
    return text.substr(head.size());
}

// Image, table, countdown and file values convert to BlockKind at the call, so one helper serves
// them as well as the plain kinds.
Block kind(BlockKind k, std::string_view text = "") {
    Block b = Block::of_kind(std::move(k));
    b.text = RichText::plain(text);
    return b;
}

// Replaces the children instead of appending; nested calls build a tree from the inside out.
Block with(Block b, model::BlockList children) {
    b.children = std::move(children);
    return b;
}

TextStyle bold() {
    TextStyle s;
    s.bold = true;
    return s;
}

// Takes rows and widths as given, without matching their counts. Header rows and the header column
// keep their defaults until a test sets them.
model::Table grid_of(std::vector<model::TableRow> rows, std::vector<float> widths) {
    model::Table t;
    t.rows = std::move(rows);
    t.widths = std::move(widths);
    return t;
}

// A span does not reserve the slots it hides. The caller puts TableCell::covered() there, as with
// the colspan 2 header in the Tables test.
model::TableCell cell(model::BlockList blocks, std::uint32_t colspan = 1, std::uint32_t rowspan = 1) {
    model::TableCell c;
    c.blocks = std::move(blocks);
    c.colspan = colspan;
    c.rowspan = rowspan;
    return c;
}

TEST(Writer, EmptyDocuments) {
    EXPECT_EQ(docxml::write_document(model::Document{}), "<title></title>\n");
    EXPECT_EQ(docxml::write_document(model::Document{}).size(), 16u);
    EXPECT_EQ(docxml::write_document(model::Document::create()), "<title></title>\n<p></p>\n");
}

// Attribute values escape both the quote and the ampersand. The horizontal position 0 gives no
// attribute, while 0.45 is written as cover-y.
TEST(Writer, TitleAttributes) {
    model::Document doc;
    doc.icon = "a\"b&c";
    EXPECT_EQ(docxml::write_document(doc), "<title icon=\"a&quot;b&amp;c\"></title>\n");
    doc.icon.reset();
    doc.cover = model::DocumentCover{"assets/c.jpg", 0.0f, 0.45f};
    EXPECT_EQ(docxml::write_document(doc), "<title cover=\"assets/c.jpg\" cover-y=\"0.45\"></title>\n");
    // Negative zero counts as zero and is left out, and 1e-7 is spelled in plain decimal digits
    // instead of exponent form.
    doc.cover = model::DocumentCover{"c", -0.0f, 1e-7f};
    EXPECT_EQ(docxml::write_document(doc), "<title cover=\"c\" cover-y=\"0.0000001\"></title>\n");
    // A position that is not a number is left out rather than written as a
    // form the reader would reject.
    doc.cover = model::DocumentCover{"c", std::nanf(""), INFINITY};
    EXPECT_EQ(docxml::write_document(doc), "<title cover=\"c\"></title>\n");
    doc.title = RichText::plain("Plan");
    doc.cover.reset();
    EXPECT_EQ(docxml::write_document(doc), "<title>Plan</title>\n");
}

// Lists are not stored in the model; the writer opens one when it meets an item and closes it when
// the kind changes. Bulleted, numbered, bulleted therefore gives three lists, not two.
TEST(Writer, ListsGroupByKind) {
    Block numbered = kind(BlockKind::Numbered{5}, "n");
    EXPECT_EQ(body_of({kind(BlockKind::Bulleted{}, "a"), numbered, kind(BlockKind::Bulleted{}, "b")}),
              "<ul>\n  <li>a</li>\n</ul>\n<ol>\n  <li seq=\"5\">n</li>\n</ol>\n<ul>\n  <li>b</li>\n</ul>\n");
    // An item with children but no text still writes an empty paragraph ahead of them, which keeps
    // the item's own text apart from the first child.
    Block item = with(kind(BlockKind::Bulleted{}), {Block::paragraph("child")});
    item.align = model::Alignment::Right;
    item.background = "red";
    item.folded = true;
    EXPECT_EQ(body_of({item}),
              "<ul>\n  <li align=\"right\" background-color=\"red\" folded=\"true\"><p></p>\n"
              "    <p>child</p>\n  </li>\n</ul>\n");
}

TEST(Writer, TextBlocks) {
    Block h = kind(BlockKind::Heading{3, true}, "H");
    Block p = Block::paragraph("a < & \" b");
    // Left alignment writes no attribute on a paragraph; the alignment round trip below shows that
    // it still reads back as left.
    p.align = model::Alignment::Left;
    Block todo = kind(BlockKind::Todo{false}, "t");
    todo.background = "x\"y";
    // The same quote character stays bare in the paragraph's text but becomes &quot; inside the
    // checkbox's attribute.
    EXPECT_EQ(
        body_of({h, p, todo}),
        "<h3 seq=\"auto\">H</h3>\n<p>a &lt; &amp; \" b</p>\n<checkbox done=\"false\" background-color=\"x&quot;y\">t</checkbox>\n");
}

// Neighbouring runs share the marks they have in common, so bold followed by bold italic keeps the
// bold element open and adds the italic one inside it.
TEST(Writer, Runs) {
    RichText rt;
    rt.push_styled("one", bold());
    TextStyle bi = bold();
    bi.italic = true;
    rt.push_styled("two", bi);
    std::string out;
    docxml::write_runs(rt, out);
    EXPECT_EQ(out, "<b>one<em>two</em></b>");

    // In the reverse case nothing can be shared: bold nests outside italic, so the open em must
    // close before b starts, and a new em opens within it.
    rt = RichText{};
    TextStyle italic;
    italic.italic = true;
    rt.push_styled("one", italic);
    rt.push_styled("two", bi);
    out.clear();
    docxml::write_runs(rt, out);
    EXPECT_EQ(out, "<em>one</em><b><em>two</em></b>");

    // A line feed in a run becomes a br inside the mark, including one at the very end.
    rt = RichText{};
    rt.push_styled("a\nb\n", bold());
    out.clear();
    docxml::write_runs(rt, out);
    EXPECT_EQ(out, "<b>a<br/>b<br/></b>");

    // With everything set at once, the expected text fixes the nesting order from the outside in:
    // colour span, link, bold, italic, underline, strikethrough, code.
    TextStyle all;
    all.color = "red";
    all.background = "light-blue";
    all.link = "https://x/?a&b=\"c\"";
    all.bold = all.italic = all.underline = all.strikethrough = all.code = true;
    rt = RichText{};
    rt.push_styled("x", all);
    out.clear();
    docxml::write_runs(rt, out);
    EXPECT_EQ(out,
              "<span text-color=\"red\" background-color=\"light-blue\"><a href=\"https://x/?a&amp;b=&quot;c&quot;\">"
              "<b><em><u><del><code>x</code></del></u></em></b></a></span>");

    // An empty bold run between plain runs still writes its element.
    rt = RichText::plain("ab");
    // The runs are set by hand; their lengths 1, 0 and 1 still add up to the two characters of
    // "ab", and the middle one covers no text.
    rt.runs = {{TextStyle{}, 1}, {bold(), 0}, {TextStyle{}, 1}};
    out.clear();
    docxml::write_runs(rt, out);
    EXPECT_EQ(out, "a<b></b>b");
}

// An object is written outside the marks even when its own style is bold, so the bold element
// closes before it and opens again for the text after it.
TEST(Writer, ObjectRunsCloseMarksAndRepeatPerCharacter) {
    auto formula = docxml::inline_object_xml(model::InlineFormula{"x<y"});
    EXPECT_EQ(formula.xml, "<latex>x&lt;y</latex>");
    RichText rt;
    rt.push_styled("a", bold());
    TextStyle obj = bold();
    obj.object = formula;
    // One run with two placeholder characters stands for two objects, and the snippet is repeated
    // for each character.
    rt.push_styled(std::string(model::OBJECT_CHAR) + std::string(model::OBJECT_CHAR), obj);
    rt.push_styled("b", bold());
    std::string out;
    docxml::write_runs(rt, out);
    EXPECT_EQ(out, "<b>a</b><latex>x&lt;y</latex><latex>x&lt;y</latex><b>b</b>");
}

TEST(Writer, CodeQuoteCalloutAndOthers) {
    model::BlockKind::Code code;
    code.language = "Plain Text";
    // A caption that is set but empty is still written as caption="", unlike the nullopt caption
    // in the Tables test, which gives no attribute.
    code.caption = "";
    code.wrap = true;
    // Code keeps its carriage return and line feeds as they are, where a paragraph would turn a
    // line feed into a br; markup characters are still escaped.
    Block c = kind(code, "a\r\n<b>\n");
    model::BlockKind::Callout callout;
    callout.emoji = "\xF0\x9F\x92\xA1";
    callout.border = "blue";
    Block co = with(kind(callout), {Block::paragraph("n")});
    co.background = "red";  // a callout's block background is not part of the form
    Block q = with(kind(BlockKind::Quote{}), {Block::paragraph("q")});
    q.background = "gray";
    EXPECT_EQ(body_of({c, co, q, kind(BlockKind::Divider{}), kind(BlockKind::SubPageList{})}),
              "<pre lang=\"plaintext\" caption=\"\" wrap=\"true\"><code>a\r\n&lt;b&gt;\n</code></pre>\n"
              "<callout emoji=\"\xF0\x9F\x92\xA1\" border-color=\"blue\">\n  <p>n</p>\n</callout>\n"
              "<blockquote background-color=\"gray\">\n  <p>q</p>\n</blockquote>\n<hr/>\n<sub-page-list/>\n");
}

TEST(Writer, ImagesAndNumbers) {
    model::ImageBlock img;
    img.source = {"src", "a.png"};
    img.width = 690.0f;
    // Numbers are rounded to three decimals with trailing zeros dropped: 12.34567 becomes 12.346
    // and 690.0 becomes 690.
    img.height = 12.34567f;
    // For an image, an empty caption is left out altogether, in contrast to a code block.
    img.caption = "";
    img.crop = model::CropRect{0.25f, 0.1f, 0.75f, 0.9f};
    Block a = kind(img);
    img.width = std::nanf("");
    img.height.reset();
    // One component that is not a number drops the whole crop attribute, since a list of three
    // values would not describe a rectangle.
    img.crop = model::CropRect{std::nanf(""), 0, 1, 1};
    img.source = {"width", "b.png"};  // a kind that would clash with the attributes below
    img.caption = "c";
    Block b = kind(img);
    b.align = model::Alignment::Right;
    EXPECT_EQ(body_of({a, b}),
              "<img src=\"a.png\" width=\"690\" height=\"12.346\" crop=\"0.25,0.1,0.75,0.9\" align=\"left\"/>\n"
              "<img src=\"b.png\" caption=\"c\" align=\"right\"/>\n");

    // A grid child that is not a column is still wrapped in one, here with ratio 0.5. Its children
    // are kept, but its own text does not reach the output.
    Block grid = with(kind(BlockKind::Grid{}), {with(kind(BlockKind::Column{1.0f / 3.0f}), {Block::paragraph("l")}),
                                                with(Block::paragraph("not a column"), {Block::paragraph("r")})});
    EXPECT_EQ(body_of({grid}),
              "<grid>\n  <column width-ratio=\"0.333\">\n    <p>l</p>\n  </column>\n"
              "  <column width-ratio=\"0.5\">\n    <p>r</p>\n  </column>\n</grid>\n");
}

// Bad or unknown values fall back to something readable: a NaN duration and a negative start both
// become 0, and the source kind "weird" is written as path. View 1 gives Preview and view 0 gives
// Card.
TEST(Writer, CountdownsAndFiles) {
    model::CountdownBlock cd;
    cd.duration = std::nan("");
    cd.start_time = -5;
    cd.color = "#4E83FD";
    cd.timing = 1;
    cd.minutes = 3;
    cd.date = "2024-01-02";
    model::FileCard card{{"token", "t&"}, "n\"", 1};
    model::FileCard path{{"weird", "p"}, "x", 0};
    EXPECT_EQ(body_of({kind(cd), kind(card), kind(path)}),
              "<countdown duration=\"0\" start-time=\"0\" notify=\"true\" color=\"#4E83FD\" timing=\"date\" days=\"0\" "
              "hours=\"0\" minutes=\"3\" seconds=\"0\" date=\"2024-01-02\" time=\"\"/>\n"
              "<figure view-type=\"Preview\"><source token=\"t&amp;\" name=\"n&quot;\"/></figure>\n"
              "<figure view-type=\"Card\"><source path=\"p\" name=\"x\"/></figure>\n");
}

// Any block can be aligned in the editor; the alignment must survive a save.
TEST(Writer, AlignmentIsWrittenWhereverItIsRead) {
    model::CountdownBlock cd;
    model::BlockKind::Callout callout;
    callout.emoji = "e";
    model::BlockKind::Code code;
    code.language = "Rust";
    // One block of each kind under test. Containers get a child so that they have content to
    // write, and the two list kinds come last as separate lists.
    model::BlockList blocks = {
        Block::paragraph("p"),
        kind(BlockKind::Heading{1, false}, "h"),
        kind(BlockKind::Todo{}, "t"),
        kind(code, "c"),
        with(kind(BlockKind::Quote{}), {Block::paragraph("q")}),
        with(kind(callout), {Block::paragraph("c")}),
        kind(BlockKind::Divider{}),
        kind(model::ImageBlock{}),
        kind(grid_of({{cell({Block::paragraph("x")})}}, {100.0f})),
        with(kind(BlockKind::Grid{}), {with(kind(BlockKind::Column{1.0f}), {Block::paragraph("g")})}),
        kind(BlockKind::SubPageList{}),
        kind(cd),
        kind(model::FileCard{{"path", "f"}, "f", 0}),
        kind(BlockKind::Bulleted{}, "b"),
        kind(BlockKind::Numbered{}, "n"),
    };
    // Left is tried too, because it is the value that may be written as no attribute and must then
    // come back from the reader's default.
    for (auto align : {model::Alignment::Center, model::Alignment::Right, model::Alignment::Left}) {
        model::BlockList aligned;
        for (const auto& b : blocks) {
            Block copy = b;
            copy.align = align;
            aligned.push_back(std::move(copy));
        }
        auto back = docxml::parse_document(docxml::write_document(doc_of(aligned)));
        ASSERT_TRUE(back) << back.error();
        // Stops the test if blocks were merged, split or lost, as the loop below indexes both
        // lists by the same position.
        ASSERT_EQ(back->blocks.size(), blocks.size());
        for (std::size_t i = 0; i < blocks.size(); ++i)
            EXPECT_EQ(back->blocks[i].align, align) << "block kind " << static_cast<int>(blocks[i].tag());
    }
}

// A table's rows each take one line, so the content of a cell is written without indentation or
// line breaks. A line feed in code becomes &#10; there, one in a paragraph becomes a br, and
// nested quotes and tables run together.
TEST(Writer, Tables) {
    Block code = kind(BlockKind::Code{false, "Python", std::nullopt}, "a\nb");
    Block para = Block::paragraph("x\ny");
    Block deep = with(kind(BlockKind::Quote{}),
                      {with(kind(BlockKind::Quote{}), {with(kind(BlockKind::Quote{}), {Block::paragraph("d")})})});
    model::Table inner = grid_of({{cell({Block::paragraph("in")})}}, {100.0f});
    // The header cell spans both columns, so the covered slot beside it writes nothing.
    model::Table t = grid_of({{cell({Block::paragraph("h")}, 2), model::TableCell::covered()},
                              {cell({code}), cell({para, deep, kind(inner)})}},
                             {120.0f, 80.5f});
    t.header_rows = 1;
    t.rows[1][0].background = "light-red";
    t.rows[1][0].valign = "middle";
    EXPECT_EQ(
        body_of({kind(t)}),
        "<table>\n  <colgroup><col width=\"120\"/><col width=\"80.5\"/></colgroup>\n"
        "  <thead>\n    <tr><th colspan=\"2\"><p>h</p></th></tr>\n  </thead>\n  <tbody>\n"
        "    <tr><td background-color=\"light-red\" vertical-align=\"middle\"><pre lang=\"python\"><code>a&#10;b</code></pre></td>"
        "<td><p>x<br/>y</p><blockquote><blockquote><blockquote><p>d</p></blockquote></blockquote></blockquote>"
        "<table><colgroup><col width=\"100\"/></colgroup><tbody><tr><td><p>in</p></td></tr></tbody></table></td></tr>\n"
        "  </tbody>\n</table>\n");
    // Writing cells, even with a table nested in one, must leave the flag as it was before the
    // call.
    EXPECT_FALSE(docxml::COMPACT);

    // Header rows beyond the rows write no thead; a covered first cell makes no th.
    model::Table empty;
    empty.header_rows = 1;
    EXPECT_EQ(body_of({kind(empty)}), "<table>\n  <colgroup></colgroup>\n  <tbody>\n  </tbody>\n</table>\n");
    // Cell "a" spans two rows, so the second row starts with a covered slot and "c" sits in column
    // two. It is a td although the header column is on. The NaN width is written as 100.
    model::Table covered = grid_of({{cell({Block::paragraph("a")}, 1, 2), cell({Block::paragraph("b")})},
                                    {model::TableCell::covered(), cell({Block::paragraph("c")})}},
                                   {100.0f, std::nanf("")});
    covered.header_column = true;
    EXPECT_EQ(body_of({kind(covered)}),
              "<table>\n  <colgroup><col width=\"100\"/><col width=\"100\"/></colgroup>\n  <tbody>\n"
              "    <tr><th rowspan=\"2\"><p>a</p></th><td><p>b</p></td></tr>\n    <tr><td><p>c</p></td></tr>\n"
              "  </tbody>\n</table>\n");
}

// The writer must restore the flag's earlier value, not simply clear it: a table nested in a cell
// would otherwise switch indentation back on for the rest of that cell.
TEST(Writer, CompactFlagIsPutBack) {
    docxml::COMPACT = true;
    std::string out;
    docxml::write_blocks({kind(grid_of({{cell({Block::paragraph("a")})}}, {100.0f}))}, out, 3);
    EXPECT_TRUE(docxml::COMPACT);
    // No indentation; the cell that holds this text removes the line feeds.
    EXPECT_EQ(
        out,
        "<table>\n<colgroup><col width=\"100\"/></colgroup>\n<tbody>\n<tr><td><p>a</p></td></tr>\n</tbody>\n</table>\n");
    // Puts the global back for the tests that follow. With it off, depth 3 means six spaces, two
    // per level, and the child gets eight.
    docxml::COMPACT = false;
    out.clear();
    docxml::write_blocks({with(kind(BlockKind::Quote{}), {Block::paragraph("a")})}, out, 3);
    EXPECT_EQ(out, "      <blockquote>\n        <p>a</p>\n      </blockquote>\n");
}

// A formula typed over two lines inside a cell keeps its line feed.
TEST(Writer, LineFeedsInsideCellSnippetsSurvive) {
    auto formula = docxml::inline_object_xml(model::InlineFormula{"a\nb"});
    // The snippet itself holds a real line feed; the escape to &#10; is applied when the snippet
    // is placed in a cell.
    ASSERT_EQ(formula.xml, "<latex>a\nb</latex>");
    RichText rt;
    TextStyle st;
    st.object = formula;
    rt.push_styled(model::OBJECT_CHAR, st);
    Block p = Block::of_kind(BlockKind::Paragraph{});
    p.text = rt;
    Block raw = kind(BlockKind::Raw{"okr", "<okr>x\ny</okr>"});
    std::string text = docxml::write_document(doc_of({kind(grid_of({{cell({p, raw})}}, {100.0f}))}));
    EXPECT_THAT(text, ::testing::HasSubstr("<tr><td><p><latex>a&#10;b</latex></p><okr>x&#10;y</okr></td></tr>\n"));
    // Reading turns &#10; back into a line feed, so the formula and the raw block must equal what
    // was put in.
    auto back = docxml::parse_document(text);
    ASSERT_TRUE(back) << back.error();
    const auto& cell_blocks = model::get<model::Table>(back->blocks[0].kind).rows[0][0].blocks;
    EXPECT_EQ(cell_blocks[0].text.runs[0].style.object, formula);
    EXPECT_EQ(std::get<model::InlineFormula>(cell_blocks[0].text.runs[0].style.object->value).latex, "a\nb");
    EXPECT_EQ(model::get<BlockKind::Raw>(cell_blocks[1].kind).xml, "<okr>x\ny</okr>");
}

TEST(InlineObjectXml, CanonicalSnippets) {
    struct Case {
        model::InlineValue value;
        const char* xml;
    };
    // The DuplicatePage button is given an address that its snippet leaves out; src appears for
    // OpenLink. The whole-day reminder shows a date without a time.
    const Case cases[] = {
        {model::InlineFormula{"\\frac{a}{b} & c"}, "<latex>\\frac{a}{b} &amp; c</latex>"},
        {model::FileCard{{"path", "a/b.pdf"}, "b.pdf", 1}, "<source path=\"a/b.pdf\" name=\"b.pdf\"/>"},
        {model::FileCard{{"token", "tk"}, "", 0}, "<source token=\"tk\" name=\"\"/>"},
        {model::InlineButton{"Open", "https://a", "light-blue", model::ButtonAction::OpenLink},
         "<button action=\"OpenLink\" src=\"https://a\" background-color=\"light-blue\">Open</button>"},
        {model::InlineButton{"Copy", "https://a", "red", model::ButtonAction::DuplicatePage},
         "<button action=\"DuplicatePage\" background-color=\"red\">Copy</button>"},
        {model::InlineButton{"F", "", "", model::ButtonAction::FollowPage}, "<button action=\"FollowPage\">F</button>"},
        {model::Reminder{1700000000000, 1699990000000, true, false},
         "<time expire-time=\"1700000000000\" notify-time=\"1699990000000\" should-notify=\"true\">2023年11月15日 06:13</time>"},
        {model::Reminder{-1, 0, false, true},
         "<time expire-time=\"-1\" notify-time=\"0\" should-notify=\"false\" is-whole-day=\"true\">1970年1月1日</time>"},
        {model::DocMention{"id\"1", "L<"}, "<cite type=\"doc\" doc-id=\"id&quot;1\" file-type=\"docx\">L&lt;</cite>"},
        {model::InlineElement{"foo"}, "<foo/>"},
    };
    for (const auto& c : cases) {
        auto obj = docxml::inline_object_xml(c.value);
        EXPECT_EQ(obj.xml, c.xml);
        // The value is what reading the snippet back gives.
        auto tree = docxml::parse_xml_tree(obj.xml);
        ASSERT_TRUE(tree) << tree.error();
        // Compared with the value returned, not with the input, because details the snippet cannot
        // carry, such as that unused address, are gone from it.
        EXPECT_EQ(obj.value, docxml::read_inline_object(*tree->front().as_element()).value) << c.xml;
    }
    // A button without a colour reads back with the reader's default.
    auto button = docxml::inline_object_xml(model::InlineButton{"b", "", "", model::ButtonAction::OpenLink});
    EXPECT_EQ(button.xml, "<button action=\"OpenLink\">b</button>");
    // The snippet has no colour, yet the value does, because it mirrors what a reader would fill
    // in.
    EXPECT_EQ(std::get<model::InlineButton>(button.value).color, "light-blue");
    // A name no reader could produce never puts unreadable markup in a file.
    auto odd = docxml::inline_object_xml(model::InlineElement{"a<b"});
    EXPECT_TRUE(docxml::parse_xml_tree(odd.xml));
}

// The expected times hold in a zone eight hours ahead of UTC: 1700000000000 ms is 22:13 UTC on 14
// November, hence 06:13 on the 15th. The separator appears only when a time follows the date.
TEST(ReminderLabel, LocalDateAndTime) {
    EXPECT_EQ(model::reminder_label({1700000000000, 0, true, false}, " "), "2023年11月15日 06:13");
    EXPECT_EQ(model::reminder_label({1700000000000, 0, true, true}, " "), "2023年11月15日");
    // A negative instant is shown as the epoch itself: five seconds before it would read 07:59 in
    // this zone, not 08:00.
    EXPECT_EQ(model::reminder_label({-5000, 0, true, false}, "·"), "1970年1月1日·08:00");
    // The largest value lies far beyond ordinary calendar years, so the test asks just for some
    // text and fixes no date.
    EXPECT_EQ(model::reminder_label({INT64_MAX, 0, true, true}, " ").empty(), false);
}

}  // namespace
