#include <gtest/gtest.h>

#include <string>

#include "core/flags/flags.hpp"
#include "src/search/search.hpp"

using namespace velto;
using namespace velto::search;

namespace {

std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

const std::string NB3 = "\u00A0\u00A0\u00A0";

TEST(FindMatch, Cases) {
    struct Case {
        std::string text;
        std::string query;
        std::optional<ByteRange> want;
    };
    const Case cases[] = {
        {"Hello World", "wor", ByteRange{6, 9}},
        {"The ABC list", "abc", ByteRange{4, 7}},
        {"abc", "", std::nullopt},
        {"abc", "x", std::nullopt},
        // U+0130 lower-cases to two code points, so the text is searched as written.
        {"\u0130stanbul ABC abc", "abc", ByteRange{14, 17}},
        {"\u0130stanbul ABC", "abc", std::nullopt},
        {"笔记 Notes 笔记", "notes", ByteRange{7, 12}},
        {"中文检索", "检索", ByteRange{6, 12}},
        // Greek capitals keep their byte length when lower-cased.
        {"ΑΒΓ", "βγ", ByteRange{2, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.query);
        EXPECT_EQ(find_match(c.text, c.query), c.want);
        EXPECT_EQ(find_match(c.text, lower_text(c.text), c.query), c.want);
    }
}

TEST(FindMatch, LoweringRecordsWhetherTheLengthChanged) {
    EXPECT_TRUE(lower_text("ABC 中文").same_length);
    EXPECT_EQ(lower_text("ABC 中文").lower, "abc 中文");
    EXPECT_FALSE(lower_text("\u0130").same_length);
    EXPECT_EQ(normalize_query("  Plans \n"), "plans");
}

TEST(ShownTitle, TrimsNamesTheUntitledAndClampsHugeTitles) {
    EXPECT_EQ(shown_title("  Plan  "), "Plan");
    const bool english = settings::ENGLISH.exchange(false);
    EXPECT_EQ(shown_title(" \t"), "未命名文档");
    settings::ENGLISH = english;
    EXPECT_EQ(shown_title(repeat("题", 100'000)), repeat("题", SHOWN_TITLE_CHARS));
}

TEST(MatchSnippet, Cases) {
    const std::string sixteen = repeat("a", 16);
    const std::string seventeen = repeat("b", 17);
    struct Case {
        std::string name;
        std::string text;
        std::string query;
        std::string want;
        std::vector<ByteRange> ranges;
    };
    const Case cases[] = {
        {"capitals shown as written", "Meeting about ABC today", "abc", "Meeting about ABC today", {{14, 17}}},
        {"16 characters before: line start", sixteen + "xyz", "xyz", sixteen + "xyz", {{16, 19}}},
        {"17 characters before: cut", seventeen + "xyz", "xyz", "…" + repeat("b", 16) + "xyz", {{19, 22}}},
        {"cut counts characters, not bytes",
         repeat("中", 17) + "xyz",
         "xyz",
         "…" + repeat("中", 16) + "xyz",
         {{51, 54}}},
        {"starts at the match's line", "first line\nsecond xyz", "xyz", "second xyz", {{7, 10}}},
        {"blank lines skipped, lines joined",
         "xyz one  \n\n   \r\ntwo\r\nthree",
         "xyz",
         "xyz one" + NB3 + "two" + NB3 + "three",
         {{0, 3}}},
        {"every match is a range", "xyz and XYZ", "xyz", "xyz and XYZ", {{0, 3}, {8, 11}}},
        {"leading ellipsis is not followed by a separator",
         repeat("c", 20) + "xyz\nnext",
         "xyz",
         "…" + repeat("c", 16) + "xyz" + NB3 + "next",
         {
             {19, 22},
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = match_snippet(c.text, c.query);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->text, c.want);
        EXPECT_EQ(s->ranges, c.ranges);
    }
    EXPECT_FALSE(match_snippet("nothing here", "xyz"));
    EXPECT_FALSE(match_snippet("anything", ""));
}

TEST(MatchSnippet, StopsAfter160CharactersBesidesPrefixAndSeparators) {
    const std::string text = repeat("d", 20) + "xyz" + repeat("e", 100) + "\n" + repeat("f", 100);
    auto s = match_snippet(text, "xyz");
    ASSERT_TRUE(s);
    // 16 + 3 + 100 from the first line, then 41 of the second.
    EXPECT_EQ(s->text, "…" + repeat("d", 16) + "xyz" + repeat("e", 100) + NB3 + repeat("f", 41));
}

TEST(FitTwoLines, CutsAtTheLongestPrefixThatFitsAndDropsCutRanges) {
    // A stand-in measure: 10 characters a line.
    auto lines = [](std::string_view t) {
        std::size_t chars = 0;
        for (unsigned char c : t)
            if ((c & 0xC0) != 0x80) ++chars;
        return (chars + 9) / 10;
    };
    MatchSnippet s{repeat("g", 15) + "xyz" + repeat("h", 12), {{2, 4}, {15, 18}}};
    auto fitted = fit_two_lines(s, lines);
    EXPECT_EQ(fitted.text, repeat("g", 15) + "xyz" + "h" + "…");
    EXPECT_EQ(fitted.ranges, (std::vector<ByteRange>{{2, 4}, {15, 18}}));

    MatchSnippet late{repeat("g", 18) + "xyz" + repeat("h", 12), {{18, 21}}};
    auto cut = fit_two_lines(late, lines);
    EXPECT_EQ(cut.text, repeat("g", 18) + "x…");
    EXPECT_TRUE(cut.ranges.empty());

    MatchSnippet short_one{"short xyz", {{6, 9}}};
    EXPECT_EQ(fit_two_lines(short_one, lines), short_one);
}

}  // namespace
