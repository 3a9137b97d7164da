/*
 * Reads Markdown into blocks with paste::markdown_to_blocks and compares the result, mostly as the
 * one-line XML that xml_of makes of it. Short inputs are rows of CASES, and each row runs as a
 * test of its own. The single tests after the table look at model fields, size and depth limits,
 * inputs built in loops, and the helpers split_table_row, is_thematic_break and plain_text_lines.
 * The MarkdownContext given with the text matters as much as the text: it chooses between paste
 * and import, and its in_ flags make some markers stay text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/paste_markdown/paste_markdown.hpp"
#include "tests/core/paste_markdown/helpers.hpp"

using namespace velto;
using paste::MarkdownContext;
using paste::testing::xml_of;

namespace {

// A context with no flag set. Read this way, a blank line between paragraphs stays as an empty
// one: "a\n\nb" gives three paragraphs, where an import gives two.
MarkdownContext pasting() { return {}; }
// An import also reads what a paste leaves as text or inline links: a line holding just an image
// becomes an image block, and a link to a relative path becomes a file card.
MarkdownContext importing() {
    MarkdownContext c;
    c.import = true;
    return c;
}
// Takes a pointer to a bool member, so one helper serves whichever flag a case names. The import
// flag stays unset unless it is the one passed, so the cases using the in_ flags are read as
// pastes.
MarkdownContext with(bool MarkdownContext::*flag) {
    MarkdownContext c;
    c.*flag = true;
    return c;
}

// One row of the table: the text, how it is to be read, and the exact XML expected. The comparison
// is of whole strings, so a changed attribute order or an added attribute fails the row.
struct Case {
    // Becomes the last part of the test's name, so it must be unique in the table and hold just
    // letters, digits and underscores, or GoogleTest refuses to register it.
    const char* name;
    std::string input;
    MarkdownContext context;
    // Must hold no raw line feed, since xml_of erases those. A line feed inside a code block still
    // shows, because it is written as the reference &#10;.
    std::string xml;
};

// The tests declared with TEST below share this name but not this fixture. They are listed as
// MarkdownBlocks, the table rows as Cases/MarkdownBlocks, so a filter has to name the one that is
// meant. A TEST called ReadsAsExpected would clash with the one below.
class MarkdownBlocks : public ::testing::TestWithParam<Case> {};

TEST_P(MarkdownBlocks, ReadsAsExpected) {
    const Case& c = GetParam();
    EXPECT_EQ(xml_of(paste::markdown_to_blocks(c.input, c.context)), c.xml) << c.input;
}

// The seq attribute appears where a list starts at a number other than 1: "3. a" has seq="3",
// while "1. a\n2. b\n5. c" has none, because the 5 just continues the list. Leading and trailing
// line feeds add no empty paragraphs in a paste. Fences and dividers have their own lengths: five
// dashes make a divider and six are text, and a fence of four backticks is not closed by three.
const Case CASES[] = {
    {"empty", "", pasting(), ""},
    {"only_line_feeds", "\n\n\n", pasting(), ""},
    {"blank_between_paste", "a\n\nb", pasting(), "<p>a</p><p></p><p>b</p>"},
    {"blank_between_import", "a\n\nb", importing(), "<p>a</p><p>b</p>"},
    {"leading_blank_paste", "\n\na", pasting(), "<p>a</p>"},
    {"lines_never_join", "a\nb", pasting(), "<p>a</p><p>b</p>"},
    {"crlf_and_cr", "a\r\nb\rc\r\n", pasting(), "<p>a</p><p>b</p><p>c</p>"},
    {"leading_blanks_kept", "  a", pasting(), "<p>  a</p>"},
    {"tab_run_one_blank", "a\t\tb", pasting(), "<p>a b</p>"},
    // the import keeps the tabs of code and formulas, which a paste makes blanks too
    {"tab_run_one_blank_import", "a\t\tb `c\td` $e\tf$\t", importing(),
     "<p>a b <code>c\td</code> <latex>e\tf</latex></p>"},
    {"tab_in_code_paste", "`c\t\td` $e\tf$", pasting(), "<p><code>c d</code> <latex>e f</latex></p>"},
    {"bullet_child", "- a\n  - b\n- c", pasting(), "<ul><li>a<ul><li>b</li></ul></li><li>c</li></ul>"},
    {"bullet_blank_child", "- a\n\n  b", pasting(), "<ul><li>a<p>b</p></li></ul>"},
    {"bullet_blank_ends", "- a\n\nb", pasting(), "<ul><li>a</li></ul><p></p><p>b</p>"},
    {"star_and_plus", "* a\n+ b", pasting(), "<ul><li>a</li><li>b</li></ul>"},
    {"numbers_continue", "1. a\n2. b\n5. c", pasting(), "<ol><li>a</li><li>b</li><li>c</li></ol>"},
    {"number_start", "3. a", pasting(), "<ol><li seq=\"3\">a</li></ol>"},
    {"number_after_bullet", "- a\n2. b", pasting(), "<ul><li>a</li></ul><ol><li seq=\"2\">b</li></ol>"},
    {"number_paren", "4) a", pasting(), "<ol><li seq=\"4\">a</li></ol>"},
    {"number_ideographic", "1。 a", pasting(), "<ol><li>a</li></ol>"},
    {"number_needs_blank", "1.a", pasting(), "<p>1.a</p>"},
    {"bullet_needs_blank", "-a", pasting(), "<p>-a</p>"},
    {"ten_digits", "1234567890. a", pasting(), "<p>1234567890. a</p>"},
    {"nine_digits", "123456789. a", pasting(), "<ol><li seq=\"123456789\">a</li></ol>"},
    {"todo_item_done", "- [x] done", pasting(), "<checkbox done=\"true\">done</checkbox>"},
    {"todo_line_open", "[] buy", pasting(), "<checkbox done=\"false\">buy</checkbox>"},
    {"todo_line_cjk", "【x】 好", pasting(), "<checkbox done=\"true\">好</checkbox>"},
    {"todo_empty_box_bullet", "- [ ]", pasting(), "<ul><li>[ ]</li></ul>"},
    {"todo_box_alone", "[ ]", pasting(), "<p>[ ]</p>"},
    {"in_bulleted", "- a", with(&MarkdownContext::in_bulleted), "<p>- a</p>"},
    {"in_bulleted_todo", "- [ ] a", with(&MarkdownContext::in_bulleted), "<checkbox done=\"false\">a</checkbox>"},
    {"in_numbered", "2. a", with(&MarkdownContext::in_numbered), "<p>2. a</p>"},
    {"in_todo", "- [x] a\n[ ] b", with(&MarkdownContext::in_todo), "<p>- [x] a</p><p>[ ] b</p>"},
    {"heading_seven", "####### x", pasting(), "<h7>x</h7>"},
    {"heading_closing_hashes", "# Title ##", pasting(), "<h1>Title</h1>"},
    {"heading_needs_blank", "#x", pasting(), "<p>#x</p>"},
    {"heading_alone", "#", pasting(), "<p>#</p>"},
    {"heading_ten", "########## x", pasting(), "<p>########## x</p>"},
    {"dividers", "---\n- - -\n* * *\n___\n-----", pasting(), "<hr/><hr/><hr/><hr/><hr/>"},
    {"six_dashes", "------", pasting(), "<p>------</p>"},
    {"four_stars", "****", pasting(), "<p>****</p>"},
    {"callout_no_divider", "---", with(&MarkdownContext::in_callout), "<p>---</p>"},
    {"callout_no_fence", "```\nx\n```", with(&MarkdownContext::in_callout), "<p>```</p><p>x</p><p>```</p>"},
    {"fence_unclosed", "```\ncode", pasting(), "<pre lang=\"plaintext\"><code>code</code></pre>"},
    {"fence_four_not_closed_by_three", "````\na\n```\nb\n````\nc", pasting(),
     "<pre lang=\"plaintext\"><code>a&#10;```&#10;b</code></pre><p>c</p>"},
    {"fence_tilde_not_closed_by_backticks", "~~~\na\n```\n~~~", pasting(),
     "<pre lang=\"plaintext\"><code>a&#10;```</code></pre>"},
    {"fence_indent_removed", "  ```\n    a\n b\n  ```", pasting(),
     "<pre lang=\"plaintext\"><code>  a&#10;b</code></pre>"},
    {"fence_empty", "```\n```", pasting(), "<pre lang=\"plaintext\"><code></code></pre>"},
    {"quote_nested_marker", "> a\n> > b", pasting(), "<blockquote><p>a</p><p>&gt; b</p></blockquote>"},
    {"quote_empty_line", "> a\n>\n> b", pasting(), "<blockquote><p>a</p><p></p><p>b</p></blockquote>"},
    {"quote_cjk", "》 引用", pasting(), "<blockquote><p>引用</p></blockquote>"},
    {"quote_ends_at_blank", "> a\n\nb", importing(), "<blockquote><p>a</p></blockquote><p>b</p>"},
    {"quote_only_empty", ">", pasting(), ""},
    {"in_quote", "> a", with(&MarkdownContext::in_quote), "<p>&gt; a</p>"},
    {"quote_list", "> - a\n>   - b", pasting(), "<blockquote><ul><li>a<ul><li>b</li></ul></li></ul></blockquote>"},
    {"table", "| a | b |\n|---|:-:|\n| 1 |", pasting(),
     "<table><colgroup><col width=\"200\"/><col width=\"200\"/></colgroup><thead><tr><th><p>a</p></th>"
     "<th><p align=\"center\">b</p></th></tr></thead><tbody><tr><td><p>1</p></td><td><p align=\"center\"></p>"
     "</td></tr></tbody></table>"},
    {"table_extra_cells_dropped", "a|b\n-|-:\n1|2|3", pasting(),
     "<table><colgroup><col width=\"200\"/><col width=\"200\"/></colgroup><thead><tr><th><p>a</p></th>"
     "<th><p align=\"right\">b</p></th></tr></thead><tbody><tr><td><p>1</p></td><td><p align=\"right\">2</p>"
     "</td></tr></tbody></table>"},
    {"table_without_delimiter", "| a | b |\n| c | d |", pasting(), "<p>| a | b |</p><p>| c | d |</p>"},
    {"table_count_mismatch", "| a | b |\n|---|", pasting(), "<p>| a | b |</p><p>|---|</p>"},
    {"table_body_ends_at_blank", "|a|\n|-|\n|1|\n\n|2|", importing(),
     "<table><colgroup><col width=\"200\"/></colgroup><thead><tr><th><p>a</p></th></tr></thead><tbody><tr>"
     "<td><p>1</p></td></tr></tbody></table><p>|2|</p>"},
    {"lone_markers_are_empty_items", "-\n1.\n- [ ]", importing(),
     "<ul><li></li></ul><ol><li></li></ol><ul><li>[ ]</li></ul>"},
    {"file_line_to_a_path", "[my\\_file.pdf](doc.assets/my_file.pdf)\n[x](https://e.com)", importing(),
     "<figure view-type=\"Card\"><source path=\"doc.assets/my_file.pdf\" name=\"my_file.pdf\"/></figure>"
     "<p><a href=\"https://e.com\">x</a></p>"},
    {"file_line_pasted_is_text", "[f](a.pdf)", pasting(), "<p>[f](a.pdf)</p>"},
    {"image_title_dropped_alt_kept_as_caption", "![alt](https://e.com/a.png \"t\")", importing(),
     "<img src=\"https://e.com/a.png\" caption=\"alt\" align=\"center\"/>"},
    {"image_angle_brackets", "![](<a b.png>)", importing(), "<img src=\"a b.png\" align=\"center\"/>"},
    {"image_paste_is_text", "![alt](https://e.com/a.png)", pasting(),
     "<p>!<a href=\"https://e.com/a.png\">alt</a></p>"},
    {"image_paren_inside", "![a](b) and (c)", importing(), "<p>![a](b) and (c)</p>"},
    {"image_empty_address", "![a]()", importing(), "<p>![a]()</p>"},
    // What the grammar gives no meaning keeps every visible character.
    {"fence_info_with_backticks_is_code", "``` aa ```", importing(), "<p><code>aa</code></p>"},
    {"fence_info_with_a_backtick_is_text", "```foo`bar", importing(), "<p>```foo`bar</p>"},
    {"tilde_fence_info_may_hold_backticks", "~~~ a`b\nx\n~~~", importing(),
     "<pre lang=\"plaintext\"><code>x</code></pre>"},
    {"heading_keeps_a_glued_hash", "# foo#", importing(), "<h1>foo#</h1>"},
    {"heading_closing_hashes_go", "## foo ##", importing(), "<h2>foo</h2>"},
    {"heading_of_hashes_only", "### ###", importing(), "<h3></h3>"},
    {"heading_escaped_hash", "# foo \\#", importing(), "<h1>foo #</h1>"},
    // An import keeps a blank line among an item's children: it ends a table and stays in a fence.
    {"item_blank_ends_table_import", "- a\n  b|c\n\n  ---", importing(), "<ul><li>a<p>b|c</p><hr/></li></ul>"},
    {"item_blank_in_fence_import", "- a\n  ```\n  x\n\n  y\n  ```", importing(),
     "<ul><li>a<pre lang=\"plaintext\"><code>x&#10;&#10;y</code></pre></li></ul>"},
    {"item_blank_left_out_in_paste", "- a\n  b\n\n  c", pasting(), "<ul><li>a<p>b</p><p>c</p></li></ul>"},
    // A backslash before a wide marker at a line's start makes it text; elsewhere it stays.
    {"escaped_ideographic_number", "1\\。 a", importing(), "<p>1。 a</p>"},
    {"escaped_wide_quote", "\\》 a", importing(), "<p>》 a</p>"},
    {"escaped_wide_todo", "  \\【】 a", importing(), "<p>  【】 a</p>"},
    {"escaped_wide_todo_in_item", "- \\【x】 a", importing(), "<ul><li>【x】 a</li></ul>"},
    {"wide_quote_in_item_keeps_backslash", "- \\》 a", importing(), "<ul><li>\\》 a</li></ul>"},
    {"backslash_before_wide_text_stays", "a \\》 b \\。", importing(), "<p>a \\》 b \\。</p>"},
    {"escaped_number_needs_blank", "1\\。a", importing(), "<p>1\\。a</p>"},
};

// The lambda names each test after its row, as in Cases/MarkdownBlocks.ReadsAsExpected/quote_cjk.
// Without it the tests would carry indexes, which shift whenever a row is inserted.
INSTANTIATE_TEST_SUITE_P(Cases, MarkdownBlocks, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Looks at the model itself for values the XML leaves out or writes differently, such as flags at
// their defaults, unset options and block ids. One import gives a code block, an image and a
// heading, in that order.
TEST(MarkdownBlocks, BlockFieldsOfEachKind) {
    auto blocks = paste::markdown_to_blocks("```Shell extra\necho\n```\n![](x.png)\n# h", importing());
    ASSERT_EQ(blocks.size(), 3u);
    const auto& code = model::get<model::kinds::Code>(blocks[0].kind);
    // The first word after the fence picks the language, here turned from "Shell" into the name
    // "Bash"; the word "extra" has no effect on it.
    EXPECT_EQ(code.language, "Bash");
    EXPECT_FALSE(code.wrap);
    EXPECT_FALSE(code.caption);
    ASSERT_EQ(blocks[0].text.runs.size(), 1u);
    // Four for "echo": the line feed before the closing fence does not belong to the code.
    EXPECT_EQ(blocks[0].text.runs[0].len, 4u);

    const auto& image = model::get<model::ImageBlock>(blocks[1].kind);
    EXPECT_EQ(image.source, (model::MediaSource{"src", "x.png"}));
    // The caption is unset because the brackets of ![](x.png) are empty. With a text in them it
    // would be filled, as the row image_title_dropped_alt_kept_as_caption shows.
    EXPECT_FALSE(image.width || image.height || image.crop || image.caption);
    EXPECT_EQ(blocks[1].align, model::Alignment::Center);

    const auto& heading = std::get<model::kinds::Heading>(blocks[2].kind);
    EXPECT_EQ(heading.level, 1);
    EXPECT_FALSE(heading.auto_number);

    // Ids are never zero here and grow in document order, so two top-level blocks of one reading
    // cannot share one.
    EXPECT_NE(blocks[0].id, 0u);
    EXPECT_LT(blocks[0].id, blocks[1].id);
    EXPECT_LT(blocks[1].id, blocks[2].id);
}

// A fence without a language and one with an unknown name end up the same. The model holds the
// display name "Plain Text", which the XML writes as lang="plaintext".
TEST(MarkdownBlocks, UnknownFenceLanguageIsPlainText) {
    for (const char* fence : {"```\nx\n```", "```nosuchlanguage\nx\n```"}) {
        auto blocks = paste::markdown_to_blocks(fence, pasting());
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(model::get<model::kinds::Code>(blocks[0].kind).language, "Plain Text");
    }
}

// The header sets the number of columns. The body row "| 1 |" is one cell short and has to be
// filled up to two.
TEST(MarkdownBlocks, TableShape) {
    auto blocks = paste::markdown_to_blocks("| a | b |\n|---|---|\n| 1 |\n| 2 | 3 |", pasting());
    ASSERT_EQ(blocks.size(), 1u);
    const auto& table = model::get<model::Table>(blocks[0].kind);
    EXPECT_EQ(table.widths, (std::vector<float>{200.0f, 200.0f}));
    EXPECT_EQ(table.header_rows, 1u);
    EXPECT_FALSE(table.header_column);
    // The header and two body rows. The delimiter line gives no row; it just sets the alignment of
    // the columns.
    ASSERT_EQ(table.rows.size(), 3u);
    for (const auto& row : table.rows) {
        ASSERT_EQ(row.size(), 2u);
        for (const auto& cell : row) {
            // This holds for the filled-in cell too: it carries one empty paragraph, not an empty
            // list of blocks.
            EXPECT_EQ(cell.blocks.size(), 1u);
            EXPECT_EQ(cell.colspan, 1u);
            EXPECT_EQ(cell.rowspan, 1u);
            EXPECT_FALSE(cell.background || cell.valign);
        }
    }
    // A table's words live in its cells, so the block's own text has to stay empty.
    EXPECT_TRUE(blocks[0].text.is_empty());
}

// Two limits are tried: too many columns, where no table is made at all, and too many cells, where
// the table is cut short and the remaining lines become paragraphs. In both cases the text is
// kept.
TEST(MarkdownBlocks, OversizedTablesKeepTheirText) {
    std::string header = "|", delimiter = "|";
    // The loop runs up to and including the limit, so both lines get one column more than a table
    // may have.
    for (std::size_t i = 0; i <= paste::MAX_TABLE_COLUMNS; ++i) {
        header += "a|";
        delimiter += "-|";
    }
    auto wide = paste::markdown_to_blocks(header + "\n" + delimiter, importing());
    // The header and the delimiter line each come back as a paragraph.
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(wide[0].tag(), model::BlockTag::Paragraph);

    // 1000 columns leave room for the header and 199 rows; later rows stay lines.
    header.resize(header.size() - 2);
    // The last two characters are one column, "a|" in the header and "-|" here. Both lines must
    // shrink together, since a header and delimiter with different counts make no table.
    delimiter.resize(delimiter.size() - 2);
    std::string text = header + "\n" + delimiter + "\n";
    for (int i = 0; i < 205; ++i) text += "| x |\n";
    auto tall = paste::markdown_to_blocks(text, importing());
    ASSERT_EQ(tall.size(), 7u);
    const auto& table = model::get<model::Table>(tall[0].kind);
    // With 1000 columns that is 200,000 cells. A line such as "| x |" writes a single cell but
    // counts at its full width once it is filled up.
    EXPECT_EQ(table.rows.size(), 200u);
    EXPECT_EQ(table.column_count(), paste::MAX_TABLE_COLUMNS);
    EXPECT_EQ(xml_of({tall[6]}), "<p>| x |</p>");

    // The largest table that is made must also pass the document reader, and be written again
    // exactly as it was saved.
    model::Document document = model::Document::create();
    document.blocks = model::BlockList({tall[0]});
    std::string saved = docxml::write_document(document);
    auto back = docxml::parse_document(saved);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(docxml::write_document(*back), saved);
}

// A long table's rows are read in runs side by side: each in its place.
TEST(MarkdownBlocks, LongTablesKeepEveryRowInOrder) {
    const std::size_t rows = 5'000;  // more than one run
    std::string text = "| n | m |\n|---|---|\n";
    // Each row carries its own index twice, once plain and once in bold, so a row that is lost,
    // doubled or moved no longer matches its place.
    for (std::size_t i = 0; i < rows; ++i) text += "| " + std::to_string(i) + " | **" + std::to_string(i) + "** |\n";
    auto blocks = paste::markdown_to_blocks(text, importing());
    ASSERT_EQ(blocks.size(), 1u);
    const auto& table = model::get<model::Table>(blocks[0].kind);
    // Has to stop the test on failure, because the loop below indexes the rows without checking.
    ASSERT_EQ(table.rows.size(), rows + 1);
    std::size_t in_place = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        const auto& row = table.rows[i + 1];
        const auto& marked = row[1].blocks[0].text;
        // Adds one for a row that is right and nothing for one that is wrong. Counting first and
        // comparing once gives a single failure message where a check per row could give
        // thousands.
        in_place += row[0].blocks[0].text.text == std::to_string(i) && marked.text == std::to_string(i) &&
                    marked.runs.size() == 1 && marked.runs[0].style.bold;
    }
    EXPECT_EQ(in_place, rows);
}

TEST(MarkdownBlocks, SplitTableRow) {
    struct Row {
        std::string line;
        std::vector<std::string> cells;
    };
    // Outer pipes and the blanks around a cell go. A backslash before a pipe is taken off and the
    // pipe joins the cell, even at the line's end: `| a \|` gives `a |`. Of two backslashes just
    // the one next to the pipe goes, so `a \\| b` becomes `a \| b` and is still one cell. A lone
    // pipe is one empty cell, not none.
    const Row rows[] = {
        {"| a | b |", {"a", "b"}},      {"a|b", {"a", "b"}},        {"|", {""}},
        {"| a |  |", {"a", ""}},        {"| a \\| b |", {"a | b"}}, {"| a \\|", {"a |"}},
        {"| a \\\\| b |", {"a \\| b"}}, {"| a\\b |", {"a\\b"}},     {"  |x|y|  ", {"x", "y"}},
    };
    for (const auto& row : rows) EXPECT_EQ(paste::split_table_row(row.line), row.cells) << row.line;
}

TEST(MarkdownBlocks, ThematicBreaks) {
    // Blanks may stand before, between and after the marks, and the wide blank U+3000 may stand
    // before them. Dashes may number three to five.
    for (const char* yes : {"---", " - - - ", "***", "___", "----", "-----", "\u3000---"})
        EXPECT_TRUE(paste::is_thematic_break(yes)) << yes;
    // Six dashes or four stars are too many, a tab between the marks is not taken as a blank, and
    // the marks may not be mixed.
    for (const char* no : {"--", "------", "****", "-\t--", "-*-", "==="})
        EXPECT_FALSE(paste::is_thematic_break(no)) << no;
}

// Block markers such as "-" and "#" stay text here, but inline marks are still read, so "**x**"
// turns bold. Blank lines at the end are dropped, while one in the middle is kept as an empty
// paragraph.
TEST(MarkdownBlocks, PlainTextLinesKeepEveryLine) {
    auto blocks = paste::plain_text_lines("- a\r\n\n# b\t\tc\n\n");
    EXPECT_EQ(xml_of(blocks), "<p>- a</p><p></p><p># b c</p>");
    EXPECT_EQ(xml_of(paste::plain_text_lines("**x**")), "<p><b>x</b></p>");
    // Empty text still gives one block, unlike markdown_to_blocks, which gives none for it.
    EXPECT_EQ(paste::plain_text_lines("").size(), 1u);
}

TEST(MarkdownBlocks, TextOverThePasteCapIsNotRead) {
    // The same cap as pasted HTML: up to it the text is read, past it neither
    // entry reads it and the callers take it as it stands.
    std::string text = "# head\n" + std::string(paste::MAX_PASTE_BYTES - 7, 'a');
    // "# head\n" takes seven bytes and the letters fill the rest, so the text sits exactly on the
    // cap, which still counts as allowed.
    ASSERT_EQ(text.size(), paste::MAX_PASTE_BYTES);
    for (bool import : {true, false}) {
        MarkdownContext context;
        context.import = import;
        EXPECT_EQ(paste::markdown_to_blocks(text, context).size(), 2u);
    }
    EXPECT_EQ(paste::plain_text_lines(text).size(), 2u);
    EXPECT_FALSE(paste::markdown_too_large(text));
    text += 'a';
    EXPECT_TRUE(paste::markdown_too_large(text));
    for (bool import : {true, false}) {
        MarkdownContext context;
        context.import = import;
        // Past the cap the result is empty, not cut short. A caller can tell this from text
        // without content by asking markdown_too_large.
        EXPECT_TRUE(paste::markdown_to_blocks(text, context).empty());
    }
    EXPECT_TRUE(paste::plain_text_lines(text).empty());
}

// In the second text the item's content starts at column 2, so of the eight blanks before "b" two
// are taken off and six stay in the paragraph.
TEST(MarkdownBlocks, TabsIndentToNextMultipleOfFour) {
    // A tab after two blanks reaches column 4, deeper than the two-blank item.
    EXPECT_EQ(xml_of(paste::markdown_to_blocks("  - a\n  \t- b", pasting())), "<ul><li>a<ul><li>b</li></ul></li></ul>");
    // Children lose their indentation only up to the item's content column.
    EXPECT_EQ(xml_of(paste::markdown_to_blocks("- a\n        b", pasting())), "<ul><li>a<p>      b</p></li></ul>");
}

TEST(MarkdownBlocks, BlankAndIndentedLinesInsideItems) {
    struct Case {
        std::string_view markdown;
        std::string_view pasted;
    };
    // With three tabs before "c", the outer item takes the first tab whole because it crosses
    // column 2, the inner item takes the second in the same way, and the third becomes the one
    // blank in "<p> c</p>". In "1. a" the content starts at column 3: three blanks go, and the tab
    // turns into one blank beside the two after it, which makes three. One blank line is bridged,
    // but two in a row end the item.
    const Case cases[] = {
        // A blank line inside an item is dropped when a deeper line follows it.
        {"- a\n\n  b", "<ul><li>a<p>b</p></li></ul>"},
        // ... and ends the item when the next line is no deeper.
        {"- a\n\nb", "<ul><li>a</li></ul><p></p><p>b</p>"},
        // Lines of blanks and tabs, however deep, are still blank lines.
        {"- a\n        \n  - b", "<ul><li>a<ul><li>b</li></ul></li></ul>"},
        {"- a\n        \n\t\t\n  - b", "<ul><li>a</li></ul><p></p><p></p><ul><li>b</li></ul>"},
        // Each level takes off no more than its content column; a tab that
        // crosses the column goes whole.
        {"- a\n  - b\n\t\t\tc", "<ul><li>a<ul><li>b<p> c</p></li></ul></li></ul>"},
        {"1. a\n   \t  b", "<ol><li>a<p>   b</p></li></ol>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xml_of(paste::markdown_to_blocks(c.markdown, pasting())), c.pasted) << c.markdown;
}

TEST(MarkdownBlocks, DeepNestingIsFlattened) {
    std::string lists;
    // Each line is two blanks deeper than the one before, which asks for 300 nested lists.
    for (int i = 0; i < 300; ++i) lists += std::string(i * 2, ' ') + "- x\n";
    auto blocks = paste::markdown_to_blocks(lists, importing());
    std::size_t depth = 0, total = 0;
    const model::BlockList* level = nullptr;
    model::BlockList top(blocks);
    // A named copy is needed because level points into it during the walk.
    level = &top;
    while (!level->empty()) {
        ++depth;
        total += level->size();
        // Follows the last block of each level. Together with the total of 300 below, this shows
        // that the items past the limit became siblings on this path and none were lost.
        level = &(*level)[level->size() - 1].children;
        if (depth > 10000) break;
    }
    EXPECT_EQ(depth, paste::MAX_BLOCK_NESTING);
    EXPECT_EQ(total, 300u);

    // Quotes never nest: inside one, further markers stay text.
    std::string markers(100000, '>');
    std::string escaped;
    // One less than the markers written: the first ">" opens the quote, and the other 99,999 stay
    // as text, escaped in the XML.
    for (int i = 0; i < 99999; ++i) escaped += "&gt;";
    EXPECT_EQ(xml_of(paste::markdown_to_blocks(markers + " a", pasting())),
              "<blockquote><p>" + escaped + " a</p></blockquote>");
}

}  // namespace
