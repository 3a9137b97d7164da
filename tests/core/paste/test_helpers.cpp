/*
 * Feeds short inputs to the small functions that pasting is built from and compares what they
 * return. They cover style text, line breaks and blanks, plain text split into paragraphs, table
 * row cells, the nearest named colour, and emoji read from parsed HTML. For plain text, lines
 * pulls one block at a time until none is left, and texts reduces the blocks to strings for
 * comparison.
 */
#include <algorithm>
#include <cctype>

#include <gumbo.h>
#include <gtest/gtest.h>

#include "core/paste/paste.hpp"

using namespace velto;
using paste::StyleDeclaration;

namespace {

std::vector<std::string> texts(const std::vector<model::Block>& blocks) {
    std::vector<std::string> out;
    for (const auto& b : blocks) out.push_back(b.text.text);
    return out;
}

TEST(PasteHelpers, StyleDeclarations) {
    // A declaration is split at its first colon, so url(a:b) keeps its own. Pieces without a
    // colon, including the empty one between two semicolons, are dropped, but an empty name or
    // value is kept. The ideographic space U+3000 is trimmed like an ordinary blank.
    struct Case {
        const char* style;
        std::vector<StyleDeclaration> want;
    } cases[] = {
        {"", {}},
        {"color red", {}},
        {"color: red;; background : url(a:b) ;", {{"color", "red"}, {"background", "url(a:b)"}}},
        {": x;font-size:\u300012px", {{"", "x"}, {"font-size", "12px"}}},
        {"a:", {{"a", ""}}},
    };
    for (const auto& c : cases) EXPECT_EQ(paste::parse_style_declarations(c.style), c.want) << c.style;
    EXPECT_EQ(paste::split_style_declaration("x"), std::nullopt);
}

TEST(PasteHelpers, LineBreaksTabsAndSpaces) {
    // Only a CR LF pair becomes one line feed. A lone CR stays, and "\r\r\n" gives "\r\n" because
    // the result is not scanned again.
    EXPECT_EQ(paste::normalize_crlf("a\r\nb\rc\r\r\n\n"), "a\nb\rc\r\n\n");
    EXPECT_EQ(paste::replace_char_with_space("a\t\tb", U'\t'), "a  b");
    // The match is on whole characters: U+00C2 stays, although the byte 0xC2 also begins U+00A0 in
    // UTF-8.
    EXPECT_EQ(paste::replace_char_with_space("a\u00a0\u00a0b\u00c2", U'\u00a0'), "a  b\u00c2");
    EXPECT_EQ(paste::trimmed_text(" \n\u3000https://a b\t\n"), "https://a b");
}

std::vector<model::Block> lines(std::string_view text, const paste::InlineParser& parse = {}) {
    std::vector<model::Block> out;
    // split carries the reading position from one call to the next.
    paste::LineSplit split{text};
    while (auto block = paste::next_plain_text_block(split, parse)) out.push_back(std::move(*block));
    return out;
}

TEST(PasteHelpers, PlainTextBlocks) {
    std::string text = paste::normalize_crlf("one\t\ttwo\r\nthree\rfour\n\nfive\tsix\t");
    // Lone CRs are turned into line feeds after the CR LF pairs are joined; the other way round,
    // each pair would make two breaks and an extra empty paragraph.
    std::replace(text.begin(), text.end(), '\r', '\n');
    auto blocks = lines(text);
    // A run of tabs becomes a single space here, whereas replace_char_with_space gives one for
    // each tab.
    EXPECT_EQ(texts(blocks), (std::vector<std::string>{"one two", "three", "four", "", "five six "}));
    for (const auto& b : blocks) {
        EXPECT_EQ(b.tag(), model::BlockTag::Paragraph);
        EXPECT_NE(b.id, 0u);
        EXPECT_TRUE(b.children.empty());
    }
    EXPECT_NE(blocks[0].id, blocks[1].id);

    auto upper = [](std::string_view line) {
        std::string s(line);
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return model::RichText::plain(s);
    };
    EXPECT_EQ(texts(lines("a\tb\nc", upper)), (std::vector<std::string>{"A B", "C"}));
}

TEST(PasteHelpers, RowCellsCoverTheColumnRange) {
    std::vector<std::string> row = {"a", "b"};
    std::vector<model::Alignment> align = {model::Alignment::Left, model::Alignment::Center, model::Alignment::Right};
    // The range asks for three columns but the row has two texts, so the last cell is empty and
    // still takes its column's alignment.
    auto cells = paste::collect_row_cells(row, align, 0, 3);
    ASSERT_EQ(cells.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(cells[i].blocks.size(), 1u);
        EXPECT_EQ(cells[i].blocks[0].align, align[i]);
        EXPECT_EQ(cells[i].colspan, 1u);
        EXPECT_EQ(cells[i].rowspan, 1u);
    }
    EXPECT_EQ(cells[1].blocks[0].text.text, "b");
    EXPECT_EQ(cells[2].blocks[0].text.text, "");
    EXPECT_TRUE(paste::collect_row_cells(row, align, 2, 1).empty());
}

TEST(PasteHelpers, NearestColourName) {
    auto fill = [](std::string_view n) { return model::fill_colour(n); };
    auto exact = model::fill_colour("light-green");
    ASSERT_TRUE(exact);
    EXPECT_EQ(paste::nearest_color_name(exact->red, exact->green, exact->blue, paste::CALLOUT_FILL_NAMES, fill),
              "light-green");

    // "none" has no colour in the table and is passed over. Red 5 is 5 away from both "a" at 0 and
    // "c" at 10, so the order of the names decides.
    std::vector<std::string_view> names = {"a", "b", "none", "c"};
    auto table = [](std::string_view n) -> std::optional<model::ModelColor> {
        if (n == "a") return model::ModelColor{1, 0, 0, 0};
        if (n == "b") return model::ModelColor{1, 20, 0, 0};
        if (n == "c") return model::ModelColor{1, 10, 0, 0};
        return std::nullopt;
    };
    EXPECT_EQ(paste::nearest_color_name(10, 0, 0, names, table), "c");  // "c" is exact
    EXPECT_EQ(paste::nearest_color_name(5, 0, 0, names, table), "a");   // tie between a and c: the first
    EXPECT_EQ(paste::nearest_color_name(255, 255, 255, std::span<const std::string_view>{}, table), std::nullopt);
    std::vector<std::string_view> colourless = {"none", "x"};
    EXPECT_EQ(paste::nearest_color_name(0, 0, 0, colourless, table), std::nullopt);
}

TEST(PasteHelpers, EmojiFromHtml) {
    GumboOutput* out = gumbo_parse("<div class=\"callout-block\"><span data-emoji-id=\"bulb\">x</span></div>");
    // The parser adds the html, head and body elements itself, so body is child 1 of the root.
    const GumboNode* body = static_cast<const GumboNode*>(out->root->v.element.children.data[1]);
    const GumboNode* div = static_cast<const GumboNode*>(body->v.element.children.data[0]);
    const GumboNode* span = static_cast<const GumboNode*>(div->v.element.children.data[0]);
    const GumboNode* text = static_cast<const GumboNode*>(span->v.element.children.data[0]);
    EXPECT_EQ(paste::emoji_id_attribute(span), "bulb");
    EXPECT_EQ(paste::emoji_id_attribute(div), std::nullopt);
    EXPECT_EQ(paste::emoji_id_attribute(text), std::nullopt);
    EXPECT_EQ(paste::html_attribute(div, "class"), "callout-block");
    // The nodes belong to this output, so it is released after the last check that reads them.
    gumbo_destroy_output(&kGumboDefaultOptions, out);

    EXPECT_EQ(paste::emoji_for_name("bulb"), "💡");
    EXPECT_EQ(paste::emoji_for_name("no_such_emoji_name"), std::nullopt);
}

}  // namespace
