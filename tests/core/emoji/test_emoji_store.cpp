/*
 * Tests how emoji uses are counted, ranked, trimmed and kept in a small JSON file, along with the
 * last callout style. A use goes into the counts and out to disk; asking for the recent list ranks
 * the counts, cuts them to eleven and saves the cut. Parsing, counting, ranking and writing are
 * also tested on a bare State, while the store tests work on a file in a fresh temporary folder.
 * The last test uses the process-wide functions, which find their file through an environment
 * variable.
 */
#include "core/emoji/emoji.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace velto;

namespace {

// Gives a test its own folder and removes it with its contents at the end, also after a failed
// assertion. Declare it before the store, so that the store is destroyed first.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp replaces the six X's in place, so it needs a writable string.
        std::string tmpl = (fs::temp_directory_path() / "velto-emoji-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const fs::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }

std::vector<std::string_view> store_names(const std::vector<const emoji::EmojiEntry*>& entries) {
    std::vector<std::string_view> out;
    for (const auto* e : entries) out.push_back(e->name);
    return out;
}

// The file after one use of joy from a fresh start. The defaults are seeded with counts from 11
// down to 1, joy with 4, and the use makes it 5, level with sweat_smile. Names are written in byte
// order, hence +1 first, and an empty callout is still written.
const std::string AFTER_JOY = R"({
  "frequently": {
    "+1": 11,
    "disappointed": 2,
    "grinning": 10,
    "heart_eyes": 8,
    "joy": 5,
    "kissing_heart": 9,
    "laughing": 7,
    "scream": 3,
    "stuck_out_tongue_winking_eye": 6,
    "sweat_smile": 5,
    "unamused": 1
  },
  "last": "joy",
  "callout": {}
})";

const std::vector<std::string_view> DEFAULTS(emoji::EMOJI_DEFAULT_RECENT.begin(), emoji::EMOJI_DEFAULT_RECENT.end());

}  // namespace

TEST(EmojiStore, DefaultsThenFirstUseSeedsTheCounts) {
    TempDir dir;
    fs::path file = dir.path / "emoji.json";
    emoji::EmojiStore store(file);
    EXPECT_EQ(store_names(store.recent_emoji()), DEFAULTS);
    EXPECT_FALSE(fs::exists(file)) << "showing the defaults writes nothing";

    store.record_use("joy");
    EXPECT_EQ(read_file(file), AFTER_JOY);
    EXPECT_EQ(store_names(store.recent_emoji()),
              (std::vector<std::string_view>{"+1", "grinning", "kissing_heart", "heart_eyes", "laughing",
                                             "stuck_out_tongue_winking_eye", "joy", "sweat_smile", "scream",
                                             "disappointed", "unamused"}));
    EXPECT_EQ(read_file(file), AFTER_JOY) << "eleven store_names are not trimmed";
}

// An empty map differs from a missing one: it counts as a list that is already in use, so the
// first use gives a single name with count 1 instead of adding to the defaults.
TEST(EmojiStore, EmptyCountsAreNotSeeded) {
    TempDir dir;
    fs::path file = dir.path / "emoji.json";
    write_file(file, R"({"frequently": {}})");
    emoji::EmojiStore store(file);
    EXPECT_TRUE(store.recent_emoji().empty());
    store.record_use("zzz");
    EXPECT_EQ(store_names(store.recent_emoji()), (std::vector<std::string_view>{"zzz"}));
    auto state = store.state();
    EXPECT_EQ(state.frequently, (std::map<std::string, std::uint32_t>{{"zzz", 1}}));
}

TEST(EmojiStore, TrimKeepsTheLastUseInEleventhPlace) {
    TempDir dir;
    fs::path file = dir.path / "emoji.json";
    write_file(file, AFTER_JOY);
    emoji::EmojiStore store(file);

    store.record_use("sunglasses");
    auto recent = store_names(store.recent_emoji());
    ASSERT_EQ(recent.size(), 11u);
    EXPECT_EQ(recent.back(), "sunglasses");
    auto counts = *store.state().frequently;
    EXPECT_FALSE(counts.contains("unamused"));
    EXPECT_EQ(counts.size(), 11u);
    EXPECT_EQ(emoji::parse_state(read_file(file))->frequently, counts) << "the trim is saved";

    // sunglasses and zzz now have one use each. The eleventh place is kept for the last use, so
    // the older name goes although the counts are equal.
    store.record_use("zzz");
    recent = store_names(store.recent_emoji());
    EXPECT_EQ(recent.back(), "zzz");
    counts = *store.state().frequently;
    EXPECT_FALSE(counts.contains("sunglasses"));
    EXPECT_TRUE(counts.contains("zzz"));
    EXPECT_EQ(counts.size(), 11u);
}

TEST(EmojiStore, UnknownNamesCountButDoNotShow) {
    // With no counts yet, count_use seeds the eleven defaults first, so the state holds twelve
    // names. recent_names then cuts the list and returns true to report it.
    emoji::State state;
    emoji::count_use(state, "not_an_emoji");
    std::vector<std::string> store_names;
    EXPECT_TRUE(emoji::recent_names(state, store_names)) << "twelve store_names are trimmed";
    ASSERT_EQ(store_names.size(), 11u);
    EXPECT_EQ(store_names.back(), "not_an_emoji");
    EXPECT_EQ(state.frequently->at("not_an_emoji"), 1u);
    TempDir dir;
    write_file(dir.path / "emoji.json", emoji::write_state(state));
    emoji::EmojiStore store(dir.path / "emoji.json");
    auto recent = store.recent_emoji();
    EXPECT_EQ(recent.size(), 10u) << "ten table store_names plus the unknown last use, which is left out";
}

TEST(EmojiStore, CountSaturatesAtItsMaximum) {
    emoji::State state;
    // 4294967295 is the largest 32-bit value; a plain increment would wrap to 0 and drop the most
    // used emoji to the bottom.
    state.frequently = std::map<std::string, std::uint32_t>{{"joy", 4294967295u}};
    emoji::count_use(state, "joy");
    EXPECT_EQ(state.frequently->at("joy"), 4294967295u);
}

TEST(EmojiStore, CalloutSetting) {
    TempDir dir;
    fs::path file = dir.path / "emoji.json";
    emoji::EmojiStore store(file);
    EXPECT_EQ(store.callout_setting(), emoji::CalloutSetting{});
    store.set_callout_setting("light-blue", "blue", "💡");
    EXPECT_EQ(read_file(file),
              "{\n  \"callout\": {\n    \"bg\": \"light-blue\",\n    \"border\": \"blue\",\n"
              "    \"emoji\": \"💡\"\n  }\n}");
    // The two nullopts act differently: for the background it clears the stored colour, for the
    // emoji it keeps the last one, so 💡 survives.
    store.set_callout_setting(std::nullopt, "red", std::nullopt);
    EXPECT_EQ(store.callout_setting(), (emoji::CalloutSetting{std::nullopt, "red", "💡"}));
    EXPECT_EQ(read_file(file).find("\"bg\""), std::string::npos);
}

TEST(EmojiStore, FailedWriteIsIgnoredAndStateKept) {
    TempDir dir;
    // The parent folder doesn't exist and isn't created, so the save fails, but the use still
    // counts in memory.
    emoji::EmojiStore store(dir.path / "missing" / "emoji.json");
    store.record_use("joy");
    EXPECT_FALSE(fs::exists(dir.path / "missing"));
    EXPECT_EQ(store.state().last, "joy");
}

// One bad field rejects the whole text. 4294967296 is one past the 32-bit range, 5.0 isn't taken
// as an integer, a known field may not appear twice, no second value or other text may follow, and
// a list of four items is too long. callout may be left out but not be null.
TEST(EmojiStateReader, RejectsInvalidFiles) {
    for (std::string_view text : {
             R"({"frequently": {"joy": 4294967296}})",
             R"({"frequently": {"joy": -1}})",
             R"({"frequently": {"joy": "5"}})",
             R"({"frequently": {"joy": 5.0}})",
             R"({"frequently": []})",
             R"({"callout": null})",
             R"({"callout": "x"})",
             R"({"callout": {"bg": 1}})",
             R"({"callout": {"bg": "a", "bg": "b"}})",
             R"({"last": 3})",
             R"({"last": "a", "last": "b"})",
             R"({} x)",
             R"({}{})",
             R"([{}, null, {}, 4])",
             R"([{}, null, {"emoji": "a", "emoji": "b"}])",
             R"("text")",
             R"({"frequently": {)",
             "",
         }) {
        EXPECT_FALSE(emoji::parse_state(text).has_value()) << text;
    }
}

// A list gives the fields by position: counts, last, callout, and inside callout background,
// border, emoji; items missing at the end stay unset. Unknown fields are skipped even when
// repeated, while a name repeated in the counts takes its last value, so joy ends at 7.
TEST(EmojiStateReader, AcceptsTheRecordMappingForms) {
    struct Case {
        std::string_view text;
        emoji::State state;
    };
    using Counts = std::map<std::string, std::uint32_t>;
    for (const Case& c : {
             Case{"{}", {}},
             Case{" {\"frequently\": null, \"last\": null} \n\t", {}},
             Case{R"({"callout": {}, "last": "joy", "other": {"x": 1, "x": 2}})", {std::nullopt, "joy", {}}},
             Case{R"({"frequently": {"joy": 1, "joy": 7, "+1": 4294967295}})",
                  {Counts{{"joy", 7}, {"+1", 4294967295u}}, std::nullopt, {}}},
             Case{R"([{"joy": 2}, "joy"])", {Counts{{"joy", 2}}, "joy", {}}},
             Case{R"([null, null, ["light-red", null, "🌟"]])",
                  {std::nullopt, std::nullopt, {"light-red", std::nullopt, "🌟"}}},
             Case{R"({"callout": {"bg": null, "emoji": "❤️", "color": "x"}})",
                  {std::nullopt, std::nullopt, {std::nullopt, std::nullopt, "❤️"}}},
             Case{"[]", {}},
         }) {
        auto parsed = emoji::parse_state(c.text);
        // parsed.error() is evaluated only when the assertion fails, so a successful parse never
        // asks for an error it doesn't have.
        ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error();
        EXPECT_EQ(*parsed, c.state) << c.text;
    }
}

TEST(EmojiStateReader, WriterRoundTrips) {
    emoji::State state{
        std::map<std::string, std::uint32_t>{{"a\"b", 3}, {"天", 1}}, "天", {"x", std::nullopt, "❤️"}};
    auto text = emoji::write_state(state);
    EXPECT_EQ(text.back(), '}');
    EXPECT_NE(text.find("\"天\": 1"), std::string::npos) << "non-ASCII is written as it is";
    EXPECT_EQ(emoji::parse_state(text), state);
}

TEST(EmojiStore, ProcessWideStoreUsesTheLibraryFolder) {
    TempDir dir;
    ::setenv("VELTO_MD_HOME", dir.path.c_str(), 1);
    // These functions take no path, so the variable is set before the first of them is called and
    // emoji.json lands in the test's folder.
    EXPECT_EQ(store_names(emoji::recent_emoji()), DEFAULTS);
    emoji::set_callout_setting("light-orange", "orange", std::nullopt);
    EXPECT_EQ(emoji::callout_setting(), (emoji::CalloutSetting{"light-orange", "orange", std::nullopt}));
    EXPECT_TRUE(fs::exists(dir.path / "emoji.json"));
}
