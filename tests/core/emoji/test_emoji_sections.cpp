// The picker's list of sections: groups in table order after the recent
// emoji, or one untitled section of search results, with their offsets.

#include <gtest/gtest.h>

#include <vector>

#include "core/emoji/emoji.hpp"
#include "core/i18n/i18n.hpp"

namespace velto::emoji {
namespace {

// Looks the default recents up by name; they fill exactly one row of eleven, which the offsets
// below rely on.
std::vector<const EmojiEntry*> defaults() {
    std::vector<const EmojiEntry*> out;
    for (auto name : EMOJI_DEFAULT_RECENT) out.push_back(entry_by_name(name));
    return out;
}

TEST(PickerSections, BrowseTopsFollowElevenARow) {
    const auto sections = picker_sections("", defaults());
    ASSERT_EQ(sections.size(), 8u);
    // Each top is the one before it plus 32.5 for a title and 36 for each started row of eleven.
    // The eleven recents end at 32.5 + 36 = 68.5; the next group has 48 rows and ends at 68.5 +
    // 32.5 + 1728 = 1829.
    const float tops[] = {0, 68.5f, 1829, 2365.5f, 2830, 3150.5f, 3903, 4799.5f};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(sections[i].top, tops[i]) << i;
        EXPECT_FLOAT_EQ(sections[i].header_height, 32.5f) << i;
    }
    // The last group closes the content: 32.5 for its title and 36 a row.
    const auto [first, end] = EMOJI_TABLE->group_ranges[6];
    EXPECT_EQ(sections[7].size(), end - first);
    // 219 / 11 is 19.9, and the partly filled last row counts in full: 4799.5 + 32.5 + 720 = 5552.
    EXPECT_EQ(sections[7].size(), 219u);
    // 32.5 for its title and 20 rows of 36.
    EXPECT_FLOAT_EQ(sections_height(sections), 5552.f);
    EXPECT_EQ(sections[0].size(), 11u);
    // Group sections are views into the table, not copies.
    EXPECT_EQ(&sections[1].entry(0), &EMOJI_TABLE->entries[EMOJI_TABLE->group_ranges[0].first]);
}

TEST(PickerSections, RecentListLength) {
    struct Case {
        std::size_t recent;
        float second_top;
    };
    // No recents still leave the title, so the next group starts at 32.5. Twelve are cut to one
    // row; uncut they would need a second and push the group to 104.5.
    const Case cases[] = {{0, 32.5f}, {1, 68.5f}, {11, 68.5f}, {12, 68.5f}};
    for (const Case& c : cases) {
        std::vector<const EmojiEntry*> recent(c.recent, &EMOJI_TABLE->entries[0]);
        const auto sections = picker_sections("", recent);
        EXPECT_FLOAT_EQ(sections[1].top, c.second_top) << c.recent;
        EXPECT_LE(sections[0].size(), RECENT_LIMIT);
    }
}

TEST(PickerSections, AnyQueryGivesOneUntitledSection) {
    // A blank is already a query, so it leaves browsing even though it matches nothing. Without a
    // title the header is 16 instead of 32.5, and that is the whole height when there are no
    // results.
    for (std::string_view q : {" ", "   ", "zzqqxx", "cat", "s", "😀"}) {
        const auto sections = picker_sections(q, defaults());
        ASSERT_EQ(sections.size(), 1u) << q;
        EXPECT_EQ(sections[0].title, "") << q;
        EXPECT_FLOAT_EQ(sections[0].top, 0) << q;
        EXPECT_FLOAT_EQ(sections[0].header_height, 16) << q;
        EXPECT_EQ(sections[0].size(), search_emoji(q).size()) << q;
    }
    EXPECT_EQ(picker_sections(" ", {})[0].size(), 0u);
    EXPECT_FLOAT_EQ(sections_height(picker_sections(" ", {})), 16);
}

TEST(PickerSections, TitlesInEnglish) {
    i18n::ENGLISH = true;
    const auto sections = picker_sections("", defaults());
    // The flag is cleared before the checks, so an English title found now was fixed while the
    // sections were built. The other titles get their language passed to tr.
    i18n::ENGLISH = false;
    const char* english[] = {"Recent", "Emoji", "Animals", "Food", "Activities", "Places", "Objects", "Symbols"};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(i18n::tr(sections[i].title, true), english[i]) << i;
    EXPECT_EQ(sections[0].title, "Recent") << "the recent title is translated when built";
    EXPECT_EQ(sections[1].title, "表情符号") << "group titles are translated by the title row";
}

}  // namespace
}  // namespace velto::emoji
