/*
 * Checks the emoji table, lookup by name, search and random choice, on the embedded table and on
 * small tables parsed from text in the test. A table line has seven tab-separated fields; parsing
 * turns the name, the Chinese name and the key fields into one comma-led search text. Search
 * matches terms against the starts of the comma-separated parts and adds up their positions as the
 * score. The tests on the embedded data pin counts, names and order, so a change to that data has
 * to be matched here.
 */
#include "core/emoji/emoji.hpp"

#include <set>

#include <gtest/gtest.h>

using namespace velto;

namespace {

// Reduces a result list to names so that lists compare by content and order. The views borrow from
// the table's entries, not from the vector passed in, so a temporary list is fine.
std::vector<std::string_view> names(const std::vector<const emoji::EmojiEntry*>& entries) {
    std::vector<std::string_view> out;
    for (const auto* e : entries) out.push_back(e->name);
    return out;
}

}  // namespace

TEST(EmojiTable, InvariantsOfTheEmbeddedTable) {
    const auto& table = *emoji::EMOJI_TABLE;
    ASSERT_GT(table.entries.size(), 1500u);
    std::set<std::string_view> seen;
    std::size_t expected_start = 0;
    for (std::size_t g = 0; g < emoji::GROUP_COUNT; ++g) {
        // Ranges are half-open and must tile the table in group order: each starts where the one
        // before ended, the first at 0, and the last ends at the entry count. An entry outside its
        // group's range would break this.
        auto [start, end] = table.group_ranges[g];
        EXPECT_EQ(start, expected_start) << "group " << g;
        EXPECT_GT(end, start) << "group " << g;
        for (std::size_t i = start; i < end; ++i) EXPECT_EQ(table.entries[i].group, g);
        expected_start = end;
    }
    EXPECT_EQ(expected_start, table.entries.size());
    for (const auto& e : table.entries) {
        // Names must be unique because lookup goes by name; insert reports false for a duplicate.
        EXPECT_TRUE(seen.insert(e.name).second) << e.name;
        EXPECT_FALSE(e.emoji.empty());
        EXPECT_FALSE(e.zh_name.empty());
        for (char c : e.name)
            EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '+' || c == '-') << e.name;
        // The name always comes first in the search text with a comma on both sides, which is what
        // lets a search tell a whole name from a mere prefix.
        EXPECT_TRUE(e.search_text.starts_with("," + std::string(e.name) + ","));
    }
    EXPECT_EQ(table.entries.front().name, "grinning");
    EXPECT_EQ(table.entries.back().name, "black_square_button");
}

TEST(EmojiTable, GroupsHoldTheirCountsBetweenTheirFirstAndLastNames) {
    // Pins the exact layout, so moving one entry to another group changes two counts. The first
    // six counts add up to 1359, which is where the last group must start.
    struct Group {
        std::size_t count;
        std::string_view first, last;
    } const groups[emoji::GROUP_COUNT] = {
        {524, "grinning", "zzz"},
        {144, "monkey_face", "nest_with_eggs"},
        {132, "grapes", "amphora"},
        {86, "jack_o_lantern", "knot"},
        {218, "earth_africa", "ocean"},
        {255, "eyeglasses", "identification_card"},
        {219, "atm", "black_square_button"},
    };
    const auto& table = *emoji::EMOJI_TABLE;
    ASSERT_EQ(table.entries.size(), 1578u);
    for (std::size_t g = 0; g < emoji::GROUP_COUNT; ++g) {
        const auto [start, end] = table.group_ranges[g];
        EXPECT_EQ(end - start, groups[g].count) << "group " << g;
        EXPECT_EQ(table.entries[start].name, groups[g].first) << "group " << g;
        EXPECT_EQ(table.entries[end - 1].name, groups[g].last) << "group " << g;
    }
    EXPECT_EQ(table.group_ranges[6], (std::pair<std::size_t, std::size_t>{1359, 1578}));
    // Entries the groups were once wrong about.
    struct Placed {
        std::string_view name;
        std::uint32_t group;
    } const placed[] = {{"bomb", 0}, {"mushroom", 2}, {"nazar_amulet", 3}, {"hamsa", 3}, {"gun", 5}};
    for (const auto& p : placed) {
        const auto* e = emoji::entry_by_name(p.name);
        ASSERT_NE(e, nullptr) << p.name;
        EXPECT_EQ(e->group, p.group) << p.name;
    }
}

TEST(EmojiTable, HoldsEveryNameAndEmojiTheApplicationUses) {
    for (auto name : emoji::EMOJI_EXCLUDED) EXPECT_NE(emoji::entry_by_name(name), nullptr) << name;
    for (auto name : emoji::EMOJI_DEFAULT_RECENT) EXPECT_NE(emoji::entry_by_name(name), nullptr) << name;
    std::set<std::string_view> all;
    // Whole strings are compared, so a default written with a variation selector needs a table
    // entry with the same selector.
    for (const auto& e : emoji::EMOJI_TABLE->entries) all.insert(e.emoji);
    for (std::string_view callout_default :
         {"💡",       "👍",       "🌟",       "🎉", "📌",      "📚", "✏️", "✍️", "❤️", "📍",
          "🥖",    "⚽",       "🎹",       "🎼", "⛱️", "🎨", "🥇",   "🏆",      "🎁",      "🌅",
          "🏕️", "🏖️", "🏝️", "🚅", "🥛",   "🌰", "🍰",      "🍞",      "🦄",   "🐵"})
        EXPECT_TRUE(all.contains(callout_default)) << callout_default;
}

TEST(EmojiTable, KnownRows) {
    struct Row {
        std::string_view name, emoji, zh_name;
        std::uint32_t group;
    };
    // An empty zh_name in a row means that the Chinese name is not compared.
    for (const Row& row : {Row{"grinning", "😀", "嘿嘿", 0}, Row{"+1", "👍", "拇指向上", 0},
                           Row{"heart", "\u2764\uFE0F", "红心", 0}, Row{"zero", "0\uFE0F\u20E3", "", 6},
                           Row{"woman-heart-man", "\U0001F469\u200D\u2764\uFE0F\u200D\U0001F468", "", 0}}) {
        const auto* e = emoji::entry_by_name(row.name);
        ASSERT_NE(e, nullptr) << row.name;
        EXPECT_EQ(e->emoji, row.emoji);
        EXPECT_EQ(e->group, row.group);
        if (!row.zh_name.empty()) {
            EXPECT_EQ(e->zh_name, row.zh_name);
        }
    }
    // Lookup is case-sensitive and takes the bare name without colons.
    EXPECT_EQ(emoji::entry_by_name("Grinning"), nullptr);
    EXPECT_EQ(emoji::entry_by_name(":grinning:"), nullptr);
}

// Lines with six or eight fields and blank lines are dropped, leaving four entries. "+2" reads as
// group 2, the unreadable group "x" falls back to 0, a trailing carriage return does no harm, and
// the last line needs no newline.
TEST(EmojiTable, ParsesLinesAndKeys) {
    std::string text =
        "0\tgrinning\t😀\t嘿嘿\tGrinning Face\t微笑,快乐,喜悦,笑,笑脸,嘿嘿,脸,smile,happy,joy,:D,grin,:d,：D,d,: D,Grin\t:D\n"
        "0\tsix\tx\ty\tz\tw\n"
        "\n"
        "1\teight\tx\ty\tz\tw\tv\tu\n"
        "+2\tblood\t🅾️\tO 型血\tO Button\t ,,  ,İx\t\r\n"
        "x\tbad_group\tx\t名\tName\t\t\n"
        "4\tlast\tx\t甲-乙|丙_丁\tLast\tk\tk";
    auto table = emoji::parse_emoji_table(text);
    ASSERT_EQ(table.entries.size(), 4u);
    // The English name is left out of the search text. Repeated keys stay, and ": D" remains one
    // key because the key field is split at commas only.
    EXPECT_EQ(table.entries[0].search_text,
              ",grinning,嘿嘿,微笑,快乐,喜悦,笑,笑脸,嘿嘿,脸,smile,happy,joy,:d,grin,:d,：d,d,: d,grin,:d");
    EXPECT_EQ(table.entries[1].name, "blood");
    EXPECT_EQ(table.entries[1].group, 2u);
    // Blank keys go; full lower-casing turns İ into i and a combining dot.
    EXPECT_EQ(table.entries[1].search_text, ",blood,o,型血,i\u0307x");
    EXPECT_EQ(table.entries[2].group, 0u);
    // Chinese names, unlike keys, are also split at hyphens, bars and underscores, and at the
    // space in the blood row.
    EXPECT_EQ(table.entries[3].search_text, ",last,甲,乙,丙,丁,k,k");
    // A range runs from the first entry of a group to just past its last. Group 0 has entries 0
    // and 2, so its range also covers entry 1 of group 2; ranges are exact only when the table is
    // sorted by group. A group without entries gets {0, 0}.
    EXPECT_EQ(table.group_ranges[0], (std::pair<std::size_t, std::size_t>{0, 3}));
    EXPECT_EQ(table.group_ranges[1], (std::pair<std::size_t, std::size_t>{0, 0}));
    EXPECT_EQ(table.group_ranges[2], (std::pair<std::size_t, std::size_t>{1, 2}));
    EXPECT_EQ(table.group_ranges[4], (std::pair<std::size_t, std::size_t>{3, 4}));
    EXPECT_EQ(table.name_index.at("bad_group"), 2u);
}

TEST(EmojiByName, ScansTheEmbeddedText) {
    struct Case {
        std::string_view name;
        std::optional<std::string_view> emoji;
    };
    // Only the name field counts: the English name, a search key, a trailing space or other casing
    // all find nothing.
    for (const Case& c : {Case{"grinning", "😀"}, Case{"+1", "👍"}, Case{"-1", "👎"},
                          Case{"woman-heart-man", "\U0001F469\u200D\u2764\uFE0F\u200D\U0001F468"},
                          Case{"Grinning", std::nullopt}, Case{"", std::nullopt}, Case{"Grinning Face", std::nullopt},
                          Case{"smile ", std::nullopt}, Case{"happy", std::nullopt}}) {
        EXPECT_EQ(emoji::emoji_by_name(c.name), c.emoji) << c.name;
    }
    auto found = emoji::emoji_by_name("grinning");
    ASSERT_TRUE(found);
    // The result must point into the embedded text itself, so it stays valid without an owner.
    EXPECT_GE(found->data(), emoji::EMOJI_TEXT.data());
    EXPECT_LT(found->data(), emoji::EMOJI_TEXT.data() + emoji::EMOJI_TEXT.size());
}

namespace {

// The five three-letter names differ only in their middle character and share the rest, so their
// scores tie. The wide entry uses characters outside the BMP to test how positions are counted.
const std::string SAMPLE =
    "0\tgrinning\t😀\t嘿嘿\tGrinning Face\t微笑,快乐,喜悦,笑,笑脸,嘿嘿,脸,smile,happy,joy,:D,grin,:d,：D,d,: D,Grin\t:D\n"
    "0\tgzx\tx\t乙\tB\tgrin\t\n"
    "0\tg_x\tx\t乙\tB\tgrin\t\n"
    "0\tg1x\tx\t乙\tB\tgrin\t\n"
    "0\tg-x\tx\t乙\tB\tgrin\t\n"
    "0\tg+x\tx\t乙\tB\tgrin\t\n"
    "0\twide\tx\t𠀀𠀀\tW\t𠀀𠀀,grin\t\n";

// Returns no value when the entry was not found, which keeps that apart from a score of 0, the
// score of an exact name.
std::optional<std::uint64_t> score(const emoji::EmojiTable& table, std::string_view query, std::string_view name) {
    for (const auto& hit : emoji::search_table(table, query))
        if (hit.entry->name == name) return hit.score;
    return std::nullopt;
}

}  // namespace

TEST(EmojiSearch, WorkedExampleScores) {
    auto table = emoji::parse_emoji_table(SAMPLE);
    struct Case {
        std::string_view query;
        std::optional<std::uint64_t> score;
    };
    // A term scores the position of its comma plus one. Before ",smile" lie 31 units, which gives
    // 32, and "grin" matches right at the start for 1; an exact name scores 0 instead. Terms add
    // up, 1 + 32 = 33, a repeated term counts once, and one term without a match rules the entry
    // out.
    for (const Case& c :
         {Case{"grinning", 0}, Case{"grin", 1}, Case{"笑", 22}, Case{"smile", 32}, Case{":d", 48},
          Case{"rin", std::nullopt}, Case{"grin smile", 33}, Case{"GRIN,SMILE", 33}, Case{"Smile | grin", 33},
          Case{"grin\u3000smile  grin", 33}, Case{"grin rin", std::nullopt}, Case{"：d", 59}}) {
        EXPECT_EQ(score(table, c.query, "grinning"), c.score) << c.query;
    }
    // A character outside the BMP counts two UTF-16 units: ",wide" is 5, ",𠀀𠀀" is 5.
    EXPECT_EQ(score(table, "grin", "wide"), 1u + 5 + 5 + 5);
}

TEST(EmojiSearch, TiesFollowTheNameKey) {
    auto table = emoji::parse_emoji_table(SAMPLE);
    std::vector<std::string_view> order;
    for (const auto& hit : emoji::search_table(table, "乙")) order.push_back(hit.entry->name);
    // Symbols by code point, then digits, then letters; not table order.
    EXPECT_EQ(order, (std::vector<std::string_view>{"g+x", "g-x", "g_x", "g1x", "gzx"}));
}

TEST(EmojiSearch, QueriesWithoutTermsOrMatchesAreEmpty) {
    // Separators alone give no terms. "rinning" occurs only inside a key, and a single unmatched
    // term empties the whole result.
    for (std::string_view q : {"", "   ", ",|, ||", "\u3000", "grin zzzznotakey", "rinning"})
        EXPECT_TRUE(emoji::search_emoji(q).empty()) << q;
}

// Case, the kind and number of separators, and repeated terms must not affect the result or its
// order.
TEST(EmojiSearch, EquivalentQueriesGiveTheSameList) {
    auto base = names(emoji::search_emoji("heart love"));
    ASSERT_FALSE(base.empty());
    for (std::string_view q : {"HEART LOVE", "heart,love", "heart|love", "heart    love", "heart love heart"})
        EXPECT_EQ(names(emoji::search_emoji(q)), base) << q;
}

TEST(EmojiSearch, RealTable) {
    auto hearts = names(emoji::search_emoji("heart"));
    ASSERT_GE(hearts.size(), 3u);
    // An exact name scores 0 and so leads the list.
    EXPECT_EQ(hearts.front(), "heart");
    // Gives the list size when the name is not found, so the comparisons below are tests of
    // presence.
    auto pos = [&](std::string_view n) { return std::find(hearts.begin(), hearts.end(), n) - hearts.begin(); };
    EXPECT_LT(pos("heart_eyes"), static_cast<long>(hearts.size()));
    EXPECT_LT(pos("hearts"), static_cast<long>(hearts.size()));
    // A one-letter query matches more entries than are returned, so the result is cut at the
    // limit.
    EXPECT_EQ(emoji::search_emoji("a").size(), emoji::SEARCH_LIMIT);
    auto love = names(emoji::search_emoji("<3"));
    EXPECT_NE(std::find(love.begin(), love.end(), "heart"), love.end());
    auto smiley = names(emoji::search_emoji(":)"));
    EXPECT_FALSE(smiley.empty());
    auto grin = names(emoji::search_emoji("grin"));
    EXPECT_NE(std::find(grin.begin(), grin.end(), "grinning"), grin.end());
    auto zh = names(emoji::search_emoji("红心"));
    EXPECT_NE(std::find(zh.begin(), zh.end(), "heart"), zh.end());
}

// The 16 bytes form one big-endian number, and its remainder by the table size picks the entry. An
// excluded entry gives null.
TEST(EmojiRandom, BigEndianModuloAndExclusions) {
    const auto& table = *emoji::EMOJI_TABLE;
    std::size_t n = table.entries.size();
    std::array<std::uint8_t, 16> bytes{};
    bytes[15] = 1;  // the value 1: the second entry
    EXPECT_EQ(emoji::entry_for_random(bytes), &table.entries[1]);
    bytes = {};
    bytes[14] = 1;  // 256
    EXPECT_EQ(emoji::entry_for_random(bytes), &table.entries[256 % n]);
    bytes = {};
    // This value needs the full 128 bits. Reading only the low eight bytes would give 0 and pick
    // entry 0, while 2^120 is not a multiple of the table size.
    bytes[0] = 1;  // 2^120
    unsigned __int128 big = static_cast<unsigned __int128>(1) << 120;
    EXPECT_EQ(emoji::entry_for_random(bytes), &table.entries[static_cast<std::size_t>(big % n)]);

    std::size_t excluded = emoji::EMOJI_TABLE->name_index.at("sos");
    bytes = {};
    // The index is below the table size of 1578, so two bytes hold it and the remainder leaves it
    // unchanged.
    bytes[14] = static_cast<std::uint8_t>(excluded >> 8);
    bytes[15] = static_cast<std::uint8_t>(excluded & 0xFF);
    EXPECT_EQ(emoji::entry_for_random(bytes), nullptr);

    std::set<std::uint32_t> groups;
    // Even the smallest group has 86 of the 1578 entries, so 3000 even draws practically never
    // skip a group. That makes the check of all groups below reliable despite the randomness.
    for (int i = 0; i < 3000; ++i) {
        const auto& e = emoji::random_emoji();
        EXPECT_EQ(std::find(emoji::EMOJI_EXCLUDED.begin(), emoji::EMOJI_EXCLUDED.end(), e.name),
                  emoji::EMOJI_EXCLUDED.end());
        groups.insert(e.group);
    }
    EXPECT_EQ(groups.size(), emoji::GROUP_COUNT);
}

TEST(EmojiSearch, HostileQueries) {
    std::string repeated;
    // 200000 copies of one term must give the same list as a single one, so repeats may not add to
    // the score. The 50000 different terms below make the work per entry grow if the search does
    // not stop early.
    for (int i = 0; i < 200000; ++i) repeated += "heart ";
    EXPECT_EQ(names(emoji::search_emoji(repeated)), names(emoji::search_emoji("heart")));
    std::string distinct;
    for (int i = 0; i < 50000; ++i) distinct += "x" + std::to_string(i) + " ";
    EXPECT_TRUE(emoji::search_emoji(distinct).empty());
    // These bytes are not valid UTF-8; the query has to end in an empty result, not in a failure.
    EXPECT_TRUE(emoji::search_emoji("\xFF\xFE\xC0").empty());
}
