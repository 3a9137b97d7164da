#include "core/utf8/utf8.hpp"

#include <random>
#include <string>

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
        {"a\xE4\xB8", "a" + R},                 // truncated three-byte character
        {"\xE4\xB8z", R + "z"},
        {"\x80\x80", R + R},                    // stray continuation bytes
        {"\xC0\x80", R + R},                    // overlong two-byte form
        {"\xE0\x80\x80", R + R + R},            // overlong three-byte form
        {"\xED\xA0\x80", R + R + R},            // a surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},    // past U+10FFFF
        {"\xF5\x80", R + R},
        {"\xF0\x9F\x98", R},                    // an emoji cut short
        {"\xF0\x9F\x98" "a\xF0\x9F\x98\x80", R + "a😀"},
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
    const unsigned char interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                         0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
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

}  // namespace
}  // namespace velto::utf8
