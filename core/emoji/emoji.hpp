#pragma once
// Emoji for callouts and the document icon: the built-in table and its
// search, the recent and callout choices kept in "emoji.json", the picker's sections.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/emoji/emoji_table.hpp"

namespace velto::emoji {

inline constexpr std::size_t GROUP_COUNT = 7;

struct EmojiEntry {
    // "," followed by the entry's lower-cased keys joined by ",": a key begins
    // with a term exactly when the text contains "," + term.
    std::string search_text;
    std::string_view name;
    std::string_view emoji;
    std::string_view zh_name;
    std::uint32_t group = 0;

    bool operator==(const EmojiEntry&) const = default;
};

struct EmojiTable {
    std::vector<EmojiEntry> entries;
    // Entry positions [first, second) per group; (0, 0) for a group without lines.
    std::array<std::pair<std::size_t, std::size_t>, GROUP_COUNT> group_ranges{};
    std::unordered_map<std::string_view, std::size_t> name_index;
};

// Parses text in the table's line form; lines without exactly seven fields
// are skipped. Views in the result point into `text`, which must outlive it.
EmojiTable parse_emoji_table(std::string_view text = EMOJI_TEXT);

// The process-wide table, parsed once on first use and read-only afterwards.
struct LazyEmojiTable {
    const EmojiTable& operator*() const;
    const EmojiTable* operator->() const { return &**this; }
};
inline constexpr LazyEmojiTable EMOJI_TABLE{};

// Exact, case-sensitive lookup through the name index.
const EmojiEntry* entry_by_name(std::string_view name);

// The emoji of the table line whose short-code name equals `name`, by a scan
// of the embedded text; a view into it.
std::optional<std::string_view> emoji_by_name(std::string_view name);

// Names the random choice never returns.
inline constexpr std::array<std::string_view, 43> EMOJI_EXCLUDED = {
    "dizzy_face",
    "rage",
    "angry",
    "face_with_symbols_on_mouth",
    "mask",
    "nauseated_face",
    "face_vomiting",
    "smiling_imp",
    "imp",
    "japanese_ogre",
    "japanese_goblin",
    "skull_and_crossbones",
    "middle_finger",
    "anger",
    "bomb",
    "hocho",
    "crossed_swords",
    "gun",
    "coffin",
    "funeral_urn",
    "right_anger_bubble",
    "face_with_head_bandage",
    "face_with_thermometer",
    "persevere",
    "disappointed_relieved",
    "tired_face",
    "unamused",
    "sweat",
    "pensive",
    "confused",
    "white_frowning_face",
    "slightly_frowning_face",
    "disappointed",
    "worried",
    "triumph",
    "cry",
    "sob",
    "weary",
    "crying_cat_face",
    "-1",
    "broken_heart",
    "black_heart",
    "sos",
};

inline constexpr std::size_t SEARCH_LIMIT = 90;

struct SearchHit {
    const EmojiEntry* entry = nullptr;
    std::uint64_t score = 0;  // lower ranks first

    bool operator==(const SearchHit&) const = default;
};

// Prefix search over names, keywords and emoticons of `table`, best first, at
// most 90.
std::vector<SearchHit> search_table(const EmojiTable& table, std::string_view query);

// search_table over EMOJI_TABLE.
std::vector<const EmojiEntry*> search_emoji(std::string_view query);

// The entry that a 16-byte random value picks (big-endian number modulo the
// entry count), or nullptr when that entry is excluded.
const EmojiEntry* entry_for_random(const std::array<std::uint8_t, 16>& bytes);

// A random entry outside EMOJI_EXCLUDED, drawn from random UUIDs.
const EmojiEntry& random_emoji();

// ---- emoji.json ----

struct CalloutSetting {
    std::optional<std::string> bg;
    std::optional<std::string> border;
    std::optional<std::string> emoji;

    bool operator==(const CalloutSetting&) const = default;
};

struct State {
    // Names in byte order; absent until the first recorded use.
    std::optional<std::map<std::string, std::uint32_t>> frequently;
    std::optional<std::string> last;
    CalloutSetting callout;

    bool operator==(const State&) const = default;
};

inline constexpr std::array<std::string_view, 11> EMOJI_DEFAULT_RECENT = {
    "+1",          "grinning", "kissing_heart", "heart_eyes",   "laughing", "stuck_out_tongue_winking_eye",
    "sweat_smile", "joy",      "scream",        "disappointed", "unamused",
};
inline constexpr std::size_t RECENT_LIMIT = 11;

// The strict reader of emoji.json; the error names what was wrong.
std::expected<State, std::string> parse_state(std::string_view json);
// The pretty form written to emoji.json (no final line feed).
std::string write_state(const State& state);

// Counts one use (seeding the default counts first when there are none).
void count_use(State& state, std::string_view name);
// The recent names in display order; trims the counts when more than 11 are
// held. Returns whether the state changed.
bool recent_names(State& state, std::vector<std::string>& names);

// One emoji.json and its state behind a mutex held for every whole operation,
// file write included.
class EmojiStore {
public:
    explicit EmojiStore(std::filesystem::path path);

    void record_use(std::string_view name);
    std::vector<const EmojiEntry*> recent_emoji();
    // The same list without trimming or saving, for drawing.
    std::vector<const EmojiEntry*> peek_recent_emoji();
    CalloutSetting callout_setting();
    void set_callout_setting(std::optional<std::string> bg, std::optional<std::string> border,
                             std::optional<std::string> emoji);
    State state();

private:
    State& loaded();
    void save_state();

    std::filesystem::path path_;
    std::mutex mutex_;
    std::optional<State> state_;
};

// The library's emoji.json store, created on first use.
struct LazyEmojiState {
    EmojiStore& operator*() const;
    EmojiStore* operator->() const { return &**this; }
};
inline constexpr LazyEmojiState EMOJI_STATE{};

// Reads emoji.json of the library; the default state when it is missing or invalid.
State load_state(const std::filesystem::path& path);

void record_use(std::string_view name);
std::vector<const EmojiEntry*> recent_emoji();
std::vector<const EmojiEntry*> peek_recent_emoji();
CalloutSetting callout_setting();
void set_callout_setting(std::optional<std::string> bg, std::optional<std::string> border,
                         std::optional<std::string> emoji);

// ---- the picker's sections ----

inline constexpr std::size_t PICKER_COLUMNS = 11;
inline constexpr float PICKER_ROW_HEIGHT = 36;
inline constexpr float TITLED_HEADER_HEIGHT = 32.5f;
inline constexpr float SEARCH_HEADER_HEIGHT = 16;

// One band of the picker's list: a slice of the table (a group) or picked
// entries (recent or search results), never copies of entries.
struct EmojiSection {
    std::span<const EmojiEntry> slice;
    std::vector<const EmojiEntry*> picked;
    std::string title;  // empty for the search section
    float top = 0;
    float header_height = TITLED_HEADER_HEIGHT;

    std::size_t size() const { return picked.empty() ? slice.size() : picked.size(); }
    const EmojiEntry& entry(std::size_t k) const { return picked.empty() ? slice[k] : *picked[k]; }
    std::size_t rows() const { return (size() + PICKER_COLUMNS - 1) / PICKER_COLUMNS; }
    float bottom() const { return top + header_height + PICKER_ROW_HEIGHT * static_cast<float>(rows()); }
};

// The group titles, kept in Chinese; the title row translates them.
inline constexpr std::array<std::string_view, GROUP_COUNT> GROUP_TITLES = {
    "表情符号", "动物", "食物", "活动", "地点", "物件", "符号",
};

// A non-empty query (white space counts): one untitled section of results.
// Otherwise the recent section (titled in the current language) and the
// seven groups. Tops follow 11 entries a row, 36 px a row.
std::vector<EmojiSection> picker_sections(std::string_view query, std::vector<const EmojiEntry*> recent);
// The same with the store's recent list, read without saving.
std::vector<EmojiSection> picker_sections(std::string_view query);
// The height of the list content: the last section's bottom, 0 without sections.
float sections_height(const std::vector<EmojiSection>& sections);

}  // namespace velto::emoji
