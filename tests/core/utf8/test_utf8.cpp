#include "core/utf8/fold_case.hpp"
#include "core/utf8/utf8.hpp"

#include "core/utf8/char_boundary.hpp"
#include "core/utf8/fold_case.hpp"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/utf8.h>

namespace velto::utf8 {
namespace {

const std::string R = "\xEF\xBF\xBD";

TEST(Utf8, RepairReplacesEachIllFormedSequenceOnce) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", ""},
        {"plain ascii", "plain ascii"},
        {"中文 ünï 😀 \xF4\x8F\xBF\xBF", "中文 ünï 😀 \xF4\x8F\xBF\xBF"},
        {"a\xE4\xB8", "a" + R},  // truncated three-byte character
        {"\xE4\xB8z", R + "z"},
        {"\x80\x80", R + R},                  // stray continuation bytes
        {"\xC0\x80", R + R},                  // overlong two-byte form
        {"\xE0\x80\x80", R + R + R},          // overlong three-byte form
        {"\xED\xA0\x80", R + R + R},          // a surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},  // past U+10FFFF
        {"\xF5\x80", R + R},
        {"\xF0\x9F\x98", R},  // an emoji cut short
        {"\xF0\x9F\x98"
         "a\xF0\x9F\x98\x80",
         R + "a😀"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(repair(c.in), c.out) << testing::PrintToString(c.in);
        EXPECT_EQ(is_valid(c.in), c.in == c.out) << testing::PrintToString(c.in);
        EXPECT_TRUE(is_valid(repair(c.in)));
    }
}

// The decoder agrees with ICU's on arbitrary bytes, weighted towards the
// bytes where the rules are subtle.
TEST(Utf8, AgreesWithIcuOnRandomBytes) {
    std::mt19937 rng(7);
    const unsigned char interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                                         0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    for (int round = 0; round < 20000; ++round) {
        std::string s(rng() % 12, '\0');
        for (char& c : s) c = static_cast<char>(rng() % 2 ? interesting[rng() % std::size(interesting)] : rng() % 256);
        std::string icu;
        const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
        const auto n = static_cast<std::int32_t>(s.size());
        bool valid = true;
        for (std::int32_t i = 0; i < n;) {
            std::int32_t start = i;
            UChar32 c;
            U8_NEXT(p, i, n, c);
            if (c < 0) {
                icu += R;
                valid = false;
            } else {
                icu.append(s, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
            }
        }
        ASSERT_EQ(repair(s), icu) << testing::PrintToString(s);
        ASSERT_EQ(is_valid(s), valid) << testing::PrintToString(s);
    }
}

TEST(Utf8, TrimsWhiteSpaceAtEitherEnd) {
    struct Case {
        std::string in, both, start, end;
    };
    const Case cases[] = {
        {"", "", "", ""},
        {" \t a b \r\n", "a b", "a b \r\n", " \t a b"},
        {"\u3000\u00A0中\u2028\u0085", "中", "中\u2028\u0085", "\u3000\u00A0中"},
        {"\u200B x \u200B", "\u200B x \u200B", "\u200B x \u200B", "\u200B x \u200B"},  // not White_Space
        {" \u2009 ", "", "", ""},
        {"\x85 a \xE3\x80", "\x85 a \xE3\x80", "\x85 a \xE3\x80", "\x85 a \xE3\x80"},  // bad bytes are no space
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim_space(c.in), c.both) << testing::PrintToString(c.in);
        EXPECT_EQ(trim_start(c.in), c.start) << testing::PrintToString(c.in);
        EXPECT_EQ(trim_end(c.in), c.end) << testing::PrintToString(c.in);
    }
}

// Every search and menu filter compares through this one lower-casing, so a
// change to it shows in all of them: the full mapping, never the Turkish or
// the simple one, and never case folding (ß stays, no "ss").
TEST(Utf8, FoldCaseIsTheFullLowerCaseOfTheRootLocale) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", ""},
        {"Heading 2 ABC-xyz", "heading 2 abc-xyz"},
        {"Straße STRASSE \u1E9E", "straße strasse ß"},
        {"ÄÖÜ Größe", "äöü größe"},
        {"ΑΒΓ Ωμέγα", "αβγ ωμέγα"},
        {"ΟΔΟΣ ΣΑ Σ", "οδο\u03C2 \u03C3α \u03C3"},  // a word-final sigma after a letter becomes ς
        {"İstanbul I", "i\u0307stanbul i"},
        {"中文 漢字 かな", "中文 漢字 かな"},
        {"ＡＢ中", "ａｂ中"},
        {"笔记 ABC “引号”…　ＦＵＬＬ！ 한글", "笔记 abc “引号”…　ｆｕｌｌ！ 한글"},
        {"会议 ΑΣ", "会议 ας"},
        {"记\xE4\xB8", "记" + R},
        {"\xED\xA0\x80"
         "A",
         R + R + R + "a"},
        {"A\xFF\xE4\xB8"
         "B",
         "a" + R + R + "b"},
    };
    for (const auto& c : cases) EXPECT_EQ(fold_case(c.in), c.out) << testing::PrintToString(c.in);
}

// Forward and backward decoding meet the same characters, ICU's code points
// where the text is well-formed, and U+FFFD per byte where it is not.
TEST(Utf8, DecodesTheSameCharactersInBothDirections) {
    const std::string s = "a\xC3\xA9中😀\x80\xE4\xB8z\xF4\x8F\xBF\xBF\xED\xA0\x80";
    std::vector<Decoded> forward;
    for (std::size_t i = 0; i < s.size(); i += forward.back().len) forward.push_back(decode_at(s, i));
    std::vector<Decoded> backward;
    for (std::size_t e = s.size(); e > 0; e -= backward.back().len) backward.push_back(decode_before(s, e));
    ASSERT_EQ(forward.size(), backward.size());
    for (std::size_t k = 0; k < forward.size(); ++k) {
        EXPECT_EQ(forward[k].c, backward[forward.size() - 1 - k].c) << k;
        EXPECT_EQ(forward[k].len, backward[forward.size() - 1 - k].len) << k;
    }
    const std::vector<char32_t> expected = {U'a',   U'é', U'中',    U'😀',   0xFFFD, 0xFFFD,
                                            0xFFFD, U'z', 0x10FFFF, 0xFFFD, 0xFFFD, 0xFFFD};
    std::vector<char32_t> got;
    for (const auto& d : forward) got.push_back(d.c);
    EXPECT_EQ(got, expected);
}

// Cuts fall between characters only: never inside one, never past the end.
TEST(Utf8, CharBoundariesAreCharacterStartsAndTheEnd) {
    const std::string s = "a\xC3\xA9中\x80";  // a, é (2 bytes), 中 (3 bytes), a stray continuation byte
    const std::vector<bool> expected = {true, true, false, true, false, false, false, true};
    for (std::size_t at = 0; at <= s.size() + 1; ++at)
        EXPECT_EQ(on_char_boundary(s, at), at < expected.size() && expected[at]) << at;
    EXPECT_TRUE(on_char_boundary("", 0));
    EXPECT_FALSE(on_char_boundary("", 1));
}

}  // namespace
}  // namespace velto::utf8
