/*
 * Walks UTF-8 text by grapheme cluster and by word segment and checks the byte offsets that come
 * back. The helpers turn single boundary steps into whole lists, so a case table can compare a
 * full text at once, and the grapheme cases are walked from both ends against one expected list.
 * Other tests call the step functions directly at the ends of a text, inside a character and on
 * blank runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/editor/boundaries.hpp"

using namespace velto::editor;

namespace {

// Grapheme clusters of a text, stepping forward from 0.
std::vector<std::string> clusters_forward(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t next = next_grapheme(text, at);
        // A step that does not advance ends the walk, so a faulty boundary shows up as a short
        // list and not as a hang.
        if (next <= at) break;
        out.emplace_back(text.substr(at, next - at));
        at = next;
    }
    return out;
}

std::vector<std::string> clusters_backward(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t at = text.size(); at > 0;) {
        std::size_t prev = prev_grapheme(text, at);
        if (prev >= at) break;
        // Inserting at the front puts the pieces back in reading order, so the result can be
        // compared with the same list as the forward walk.
        out.insert(out.begin(), std::string(text.substr(prev, at - prev)));
        at = prev;
    }
    return out;
}

std::vector<std::string> segments(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
        // The piece is cut from start, not from at, so a range that began too early would repeat
        // text and fail the comparison.
        auto [start, end] = word_range_at(text, at);
        if (end <= at) break;
        out.emplace_back(text.substr(start, end - start));
        at = end;
    }
    return out;
}

}  // namespace

TEST(Graphemes, ClustersStepAsOneInBothDirections) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> clusters;
    } cases[] = {
        {"combining accent", "e\u0301x", {"e\u0301", "x"}},
        {"skin tone and joiners",
         "\U0001F469\U0001F3FD\u200D\U0001F469\u200D\U0001F466a",
         {"\U0001F469\U0001F3FD\u200D\U0001F469\u200D\U0001F466", "a"}},
        {"flag pairs", "\U0001F1E8\U0001F1F3\U0001F1EF\U0001F1F5", {"\U0001F1E8\U0001F1F3", "\U0001F1EF\U0001F1F5"}},
        {"object characters", "a\uFFFC\uFFFCb", {"a", "\uFFFC", "\uFFFC", "b"}},
        {"han", "中文", {"中", "文"}},
        {"crlf", "a\r\nb", {"a", "\r\n", "b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clusters_forward(c.text), c.clusters) << c.name;
        EXPECT_EQ(clusters_backward(c.text), c.clusters) << c.name;
    }
}

TEST(Graphemes, EndsAndEmptyText) {
    EXPECT_EQ(next_grapheme("abc", 3), 3u);
    EXPECT_EQ(prev_grapheme("abc", 0), 0u);
    EXPECT_EQ(next_grapheme("", 0), 0u);
    EXPECT_EQ(prev_grapheme("", 0), 0u);
    // An offset past the end or inside a character is taken back to a boundary.
    EXPECT_EQ(next_grapheme("ab", 99), 2u);
    // Offset 1 lies inside the first three-byte character, so the step counts from 0 and ends at
    // 3.
    EXPECT_EQ(next_grapheme("中文", 1), 3u);
    // Only the text from the offset on is looked at: the second half of a flag
    // pair stands alone when the step starts there.
    const std::string flag = "\U0001F1E8\U0001F1F3";
    EXPECT_EQ(next_grapheme(flag, 4), 8u);
    // Damaged UTF-8 never loops or leaves the text.
    const std::string broken = "a\xFF\xC3z";
    // The exact stop is left open; what is required is progress past 1 and a stop no later than 4,
    // the size of the text.
    EXPECT_LE(next_grapheme(broken, 1), broken.size());
    EXPECT_GT(next_grapheme(broken, 1), 1u);
}

TEST(Words, SegmentsFollowTheStandardWithHanPerIdeograph) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> segments;
    } cases[] = {
        {"han without a dictionary", "中文输入法", {"中", "文", "输", "入", "法"}},
        {"katakana stays one word", "カタカナ", {"カタカナ"}},
        {"hiragana per character", "ひらがな", {"ひ", "ら", "が", "な"}},
        {"space runs", "ab   cd", {"ab", "   ", "cd"}},
        {"punctuation alone", "word, two", {"word", ",", " ", "two"}},
        {"objects alone", "a\uFFFCb", {"a", "\uFFFC", "b"}},
        {"mixed", "用Qt6写", {"用", "Qt6", "写"}},
    };
    for (const Case& c : cases) EXPECT_EQ(segments(c.text), c.segments) << c.name;
}

TEST(Words, StepsSkipBlankSegments) {
    const std::string text = "hello, world";  // hello | , | ' ' | world
    // The segments span 0 to 5, 5 to 6, 6 to 7 and 7 to 12. From 6 the blank one is passed over
    // and the step ends at 12; going back from 7 it is passed over too, giving the comma's start
    // at 5.
    EXPECT_EQ(next_word_end(text, 0), 5u);
    EXPECT_EQ(next_word_end(text, 5), 6u);
    EXPECT_EQ(next_word_end(text, 6), 12u);
    EXPECT_EQ(next_word_end(text, 12), 12u);
    EXPECT_EQ(prev_word_start(text, 12), 7u);
    EXPECT_EQ(prev_word_start(text, 7), 5u);
    EXPECT_EQ(prev_word_start(text, 5), 0u);
    EXPECT_EQ(prev_word_start(text, 0), 0u);

    // With only blanks left the step still goes to the end of the text, 5, and in the other
    // direction to 0.
    EXPECT_EQ(next_word_end("ab   ", 2), 5u);
    EXPECT_EQ(prev_word_start("   ab", 3), 0u);
    EXPECT_EQ(prev_word_start("中文", 6), 3u);

    EXPECT_EQ(word_range_at("ab   cd", 3), (std::pair<std::size_t, std::size_t>{2, 5}));
    EXPECT_EQ(word_range_at("中文", 3), (std::pair<std::size_t, std::size_t>{3, 6}));
    EXPECT_EQ(word_range_at("ab", 2), (std::pair<std::size_t, std::size_t>{2, 2}));
    EXPECT_EQ(word_range_at("", 0), (std::pair<std::size_t, std::size_t>{0, 0}));
    EXPECT_EQ(next_word_end("", 0), 0u);
    EXPECT_EQ(prev_word_start("", 0), 0u);
}
