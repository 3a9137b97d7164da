/*
 * Checks the conversions between UTF-8 and UTF-16, for whole strings and for single offsets.
 * Damaged text turns into U+FFFD instead of failing. An offset that falls inside a character goes
 * back to that character's start, and one past the end becomes the length.
 */
#include <gtest/gtest.h>

#include "framework/app/text_input.hpp"

namespace {

TEST(Utf16, RoundTripsIncludingSurrogatePairs) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const std::vector<Case> cases = {
        {"", u""},
        {"abc", u"abc"},
        {"é你好", u"é你好"},
        {"a😀b",
         u"a\xD83D\xDE00"
         u"b"},
        {"𝄞", u"\xD834\xDD1E"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fw::utf8_to_utf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(fw::utf16_to_utf8(c.utf16), c.utf8) << c.utf8;
    }
}

TEST(Utf16, DamagedInputBecomesReplacementCharacters) {
    // The literals are split because "b" is a hex digit and would otherwise be read as part of the
    // \xFF escape.
    EXPECT_EQ(fw::utf8_to_utf16("a\xFF"
                                "b"),
              u"a\xFFFD"
              u"b");
    // Replacement goes byte by byte: a three-byte character cut after two bytes gives two U+FFFD,
    // not one.
    EXPECT_EQ(fw::utf8_to_utf16("\xE4\xBD"), u"\xFFFD\xFFFD");            // cut short
    EXPECT_EQ(fw::utf8_to_utf16("\xC0\xAF"), u"\xFFFD\xFFFD");            // overlong
    EXPECT_EQ(fw::utf8_to_utf16("\xED\xA0\x80"), u"\xFFFD\xFFFD\xFFFD");  // encoded surrogate
    const char16_t lone_high[] = {u'a', 0xD83D, u'b', 0};
    const char16_t lone_low[] = {0xDE00, 0};
    EXPECT_EQ(fw::utf16_to_utf8(lone_high),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(fw::utf16_to_utf8(lone_low), "\xEF\xBF\xBD");
}

TEST(Utf16, OffsetsConvertBothWaysAndClampInsideCharacters) {
    const std::string s = "a😀é";  // bytes: a=0, 😀=1..4, é=5..6; units: a=0, 😀=1..2, é=3
    struct Case {
        std::size_t bytes, units;
    };
    // Byte 5 lies behind one byte of "a" and four of the emoji, which is 1 + 2 = 3 units. The last
    // pair is the end of the string, itself a valid offset.
    for (auto [bytes, units] : std::vector<Case>{{0, 0}, {1, 1}, {5, 3}, {7, 4}})
        EXPECT_EQ(fw::utf8_to_utf16_offset(s, bytes), units) << bytes;
    for (auto [bytes, units] : std::vector<Case>{{0, 0}, {1, 1}, {5, 3}, {7, 4}})
        EXPECT_EQ(fw::utf16_to_utf8_offset(s, units), bytes) << units;
    EXPECT_EQ(fw::utf8_to_utf16_offset(s, 3), 1u);   // inside the emoji: its start
    EXPECT_EQ(fw::utf16_to_utf8_offset(s, 2), 1u);   // between the surrogate halves
    EXPECT_EQ(fw::utf8_to_utf16_offset(s, 99), 4u);  // past the end
    EXPECT_EQ(fw::utf16_to_utf8_offset(s, 99), 7u);
}

}  // namespace
