/*
 * Pins down text helpers with small tables of input and expected output, from indents and tooltips
 * to highlight boundaries, word counts and lookups in a block tree. Lengths come in two units that
 * must not be mixed: take_chars counts code points, while highlight ranges and boundaries are byte
 * offsets into UTF-8. The tooltip test also switches a global language flag.
 */
#include "core/i18n/text.hpp"

#include <gtest/gtest.h>

#include "core/i18n/i18n.hpp"

using namespace velto;

TEST(StringHelpers, Cases) {
    EXPECT_EQ(strings::leading_indent("\t  a  b"), "\t  ");
    EXPECT_EQ(strings::leading_indent("a  "), "");
    EXPECT_EQ(strings::leading_indent(" \t \t"), " \t \t");
    EXPECT_EQ(strings::leading_indent("\u3000a"), "") << "only ASCII space and tab";

    EXPECT_EQ(strings::take_chars("一二三四五", 3), "一二三");
    EXPECT_EQ(strings::take_chars("一二三四五", 0), "");
    EXPECT_EQ(strings::take_chars("ab", 5), "ab");
    EXPECT_EQ(strings::take_chars("a😀b", 2), "a😀");

    // The full-width colon is dropped, so 9 and 30 close up and run on into 21:45.
    EXPECT_EQ(strings::digits_and_colons("下午 9：30 (21:45)"), "93021:45");
    EXPECT_EQ(strings::digits_and_colons("１２:00"), ":00") << "full-width digits are dropped";
}

// ENGLISH is global state. A failed EXPECT does not end the test, so the last line still leaves it
// true for whatever runs next. A missing hint gives no brackets, while an empty one gives an empty
// pair in tooltip_label.
TEST(TooltipText, BothHintForms) {
    i18n::ENGLISH = true;
    EXPECT_EQ(ui::tooltip_text("粗体", "Ctrl + B", std::nullopt), "Bold (Ctrl + B)");
    EXPECT_EQ(ui::tooltip_text("粗体", "Ctrl + B", "**文本** 空格"), "Bold (Ctrl + B)\nMarkdown: **text** Space");
    EXPECT_EQ(ui::tooltip_text("Bold", std::nullopt, std::nullopt), "Bold");
    EXPECT_EQ(ui::tooltip_label("回收站", "Ctrl + T"), "Trash（Ctrl + T）");
    EXPECT_EQ(ui::tooltip_label("回收站", ""), "Trash（）");
    EXPECT_EQ(ui::tooltip_label("回收站", std::nullopt), "Trash");
    i18n::ENGLISH = false;
    EXPECT_EQ(ui::tooltip_text("粗体", "Ctrl + B", "**文本** 空格"), "粗体 (Ctrl + B)\nMarkdown: **文本** 空格");
    EXPECT_EQ(ui::tooltip_label("回收站", "Ctrl + T"), "回收站（Ctrl + T）");
    i18n::ENGLISH = true;
}

TEST(HighlightBoundaries, Cases) {
    using R = std::vector<ui::ByteRange>;
    using B = std::vector<std::size_t>;
    struct Case {
        std::string_view text;
        R ranges;
        B boundaries;
    };
    // Cuts fall at both ends of the text, at the ends of the given ranges and around each CJK
    // punctuation mark. In 中文，中文 each character takes three bytes, so the comma spans 6 to 9 and
    // the text ends at 15. A range end past the text is cut to its length, so 3 to 99 gives 3 and
    // 5, and empty text has no boundaries at all.
    for (const Case& c : {
             Case{"", {{0, 4}}, {}},
             Case{"hello", {}, {0, 5}},
             Case{"hello", {{2, 2}}, {0, 2, 5}},
             Case{"hello", {{3, 99}}, {0, 3, 5}},
             Case{"中文，中文", {}, {0, 6, 9, 15}},
             Case{"中文，中文", {{3, 12}}, {0, 3, 6, 9, 12, 15}},
             Case{"a。」b", {}, {0, 1, 4, 7, 8}},
             Case{"１２", {}, {0, 6}},
         }) {
        EXPECT_EQ(ui::highlight_boundaries(c.text, c.ranges), c.boundaries) << c.text;
    }
    EXPECT_TRUE(ui::only_cjk_punctuation("，。"));
    EXPECT_FALSE(ui::only_cjk_punctuation("，a"));
    EXPECT_FALSE(ui::only_cjk_punctuation("１２"));
    EXPECT_TRUE(ui::is_cjk_punctuation(0xFF0C));
    EXPECT_FALSE(ui::is_cjk_punctuation(0xFF10));
}

// Han characters, kana, Hangul syllables and emoji count one each, as does each invalid byte,
// while a run of letters or digits counts once, even with an apostrophe, hyphen or dot inside.
// U+FFFC counts nothing but separates its neighbours, so a and b around it are two words.
TEST(WordCount, MixedScripts) {
    struct Case {
        std::string_view text;
        std::uint64_t words;
    };
    for (const Case& c : {
             Case{"", 0},
             Case{"\n", 0},
             Case{"hello world", 2},
             Case{"don't stop-me now", 3},
             Case{"release 1.2.3 notes", 3},
             Case{"中文汉字", 4},
             Case{"abc中def", 3},
             Case{"\u2014", 1},
             Case{"...", 0},
             Case{"\uFFFC", 0},
             Case{"a\uFFFCb", 2},
             Case{"rock-", 1},
             Case{"it’s", 1},
             Case{"’", 1},
             Case{"１２３４", 1},
             Case{"Ⅻ", 1},
             Case{"²", 1},
             Case{"ひらがなカタカナ", 8},
             Case{"한국어", 3},
             Case{"café naïve", 2},
             Case{"😀😀 ok", 3},
             Case{"a\u3000b\u00A0c", 3},
             Case{"写了 3 个 test_case，共 12.5 分", 9},
             Case{"\xFF\xFE", 2},
         }) {
        EXPECT_EQ(app::word_count(c.text), c.words) << c.text;
    }
    EXPECT_EQ(app::char_count("a b\t中\u3000\uFFFC."), 4u);
    EXPECT_EQ(app::char_count("\n"), 0u);
}

TEST(BlockTree, WordCountAndContains) {
    using model::Block;
    Block deep = Block::paragraph("three levels down");
    model::BlockId deep_id = deep.id;
    Block mid = Block::paragraph("中间");
    mid.children = model::BlockList{deep};
    Block top = Block::paragraph("top");
    top.children = model::BlockList{mid};

    Block table = Block::of_kind(model::Table{});
    auto& t = model::get<model::Table>(table.kind);
    t.widths = {100};
    model::TableCell cell;
    cell.blocks = model::BlockList{Block::paragraph("cell words here")};
    t.rows = {{cell}};

    model::BlockList blocks{top, table};
    // One word for top, two for 中间, three for the deepest paragraph and three in the table cell:
    // nested children and cells both count.
    EXPECT_EQ(app::blocks_word_count(blocks), 1u + 2 + 3 + 3);
    EXPECT_TRUE(ui::tree_contains(top, deep_id));
    EXPECT_TRUE(ui::tree_contains(top, top.id));
    EXPECT_FALSE(ui::tree_contains(top, table.id));
    EXPECT_FALSE(ui::tree_contains(mid, top.id));
}
