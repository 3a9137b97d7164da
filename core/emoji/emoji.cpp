/*
 * Turns tab-separated text into the emoji table and answers exact lookups, ranked prefix searches
 * and random picks. parse_emoji_table gives each entry a comma-led search_text, which search_table
 * scans with plain substring finds; keys and queries go through the same case folding and must
 * keep doing so to match. The shared table is parsed on first use, and results point into it
 * instead of copying entries. emoji_by_name scans the embedded text directly and does not trigger
 * that parse.
 */
#include "core/emoji/emoji.hpp"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include <unicode/uchar.h>
#include <uuid/uuid.h>

#include "core/utf8/fold_case.hpp"
#include "core/utf8/utf8.hpp"

namespace velto::emoji {

namespace {

// Calls `fn` for each piece of `text` between separators.
template <typename IsSep, typename Fn>
void split(std::string_view text, IsSep is_sep, Fn fn) {
    std::size_t start = 0;
    // Running up to text.size() inclusive reports the last piece too. Empty pieces are reported as
    // well: "a,,b" gives "a", "" and "b", which keeps the field positions in parse_emoji_table
    // right.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || is_sep(text[i])) {
            fn(text.substr(start, i - start));
            start = i + 1;
        }
    }
}

// Decodes the code point at `i` and moves past it; malformed bytes read as U+FFFD.
char32_t next_char(std::string_view s, std::size_t& i) {
    const utf8::Decoded d = utf8::decode_at(s, i);
    i += d.len;
    return d.c;
}

// White space is trimmed only for the emptiness test; the key itself is appended folded but
// untrimmed. "Cat" adds ",cat".
void add_key(std::string& search_text, std::string_view key) {
    std::string k = utf8::fold_case(key);
    if (utf8::trim_space(k).empty()) return;
    search_text += ',';
    search_text += k;
}

std::uint32_t parse_group(std::string_view field) {
    // std::from_chars does not accept a leading plus sign, so one is removed here: "+3" reads as
    // 3. Empty text, "3x", "-1" and numbers beyond 32 bits all give 0, which puts the entry in
    // group 0.
    if (field.starts_with('+')) field.remove_prefix(1);
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (ec != std::errc() || end != field.data() + field.size() || field.empty()) return 0;
    return value;
}

std::size_t utf16_length(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char b : s) {
        // Continuation bytes add nothing, and a lead byte from 0xF0 starts a character outside the
        // basic plane, which takes two UTF-16 units. The text "aé😀" counts 1 + 1 + 2 = 4.
        if ((b & 0xC0) == 0x80) continue;
        n += b >= 0xF0 ? 2 : 1;
    }
    return n;
}

// Tie-break order for equal scores: "_", "+", "-" and symbols before digits,
// digits before letters, ASCII capitals as their small letters.
bool name_key_less(std::string_view a, std::string_view b) {
    // Pairs compare by class first and code point second, so "cat_face" sorts before "cat2", and
    // "cat2" before "cats".
    auto key = [](char32_t c) {
        if (c >= '0' && c <= '9') return std::pair<int, char32_t>{1, c};
        if (c >= 'A' && c <= 'Z') return std::pair<int, char32_t>{2, c - 'A' + 'a'};
        if (u_isalpha(static_cast<UChar32>(c))) return std::pair<int, char32_t>{2, c};
        return std::pair<int, char32_t>{0, c};
    };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        auto ka = key(next_char(a, i));
        auto kb = key(next_char(b, j));
        if (ka != kb) return ka < kb;
    }
    // When one name is a prefix of the other, the shorter comes first; names equal under the key
    // are less in neither direction.
    return i == a.size() && j < b.size();
}

}  // namespace

EmojiTable parse_emoji_table(std::string_view text) {
    EmojiTable table;
    table.entries.reserve(2048);
    split(
        text, [](char c) { return c == '\n'; },
        [&](std::string_view line) {
            if (line.ends_with('\r')) line.remove_suffix(1);
            std::array<std::string_view, 7> fields;
            std::size_t n = 0;
            bool ok = true;
            split(
                line, [](char c) { return c == '\t'; },
                [&](std::string_view f) {
                    // An eighth field is counted but not stored, so a long line cannot write past
                    // the array.
                    if (n < fields.size()) fields[n] = f;
                    else ok = false;
                    ++n;
                });
            // Also drops blank lines, which split reports as one empty field.
            if (!ok || n != fields.size()) return;
            EmojiEntry e;
            e.name = fields[1];
            e.emoji = fields[2];
            e.zh_name = fields[3];
            e.group = parse_group(fields[0]);
            // The order of keys affects ranking, because search_table scores a match by its
            // distance from the start: name first, then the pieces of zh_name, then the two
            // comma-separated lists.
            add_key(e.search_text, e.name);
            split(
                e.zh_name, [](char c) { return c == '-' || c == '|' || c == '_' || c == ' '; },
                [&](std::string_view k) { add_key(e.search_text, k); });
            split(
                fields[5], [](char c) { return c == ','; }, [&](std::string_view k) { add_key(e.search_text, k); });
            split(
                fields[6], [](char c) { return c == ','; }, [&](std::string_view k) { add_key(e.search_text, k); });
            table.entries.push_back(std::move(e));
        });
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
        std::uint32_t g = table.entries[i].group;
        // A group of 7 or above gets no range, though its entries can still be searched. Each
        // range stretches to its group's latest entry, so a group's lines must stand together:
        // three lines of group 0 followed by two of group 1 give (0, 3) and (3, 5).
        if (g < GROUP_COUNT) {
            auto& range = table.group_ranges[g];
            if (range.first == range.second) range = {i, i};
            range.second = i + 1;
        }
        // For a repeated name the last line wins here, while emoji_by_name returns the first.
        table.name_index[table.entries[i].name] = i;
    }
    return table;
}

const EmojiTable& LazyEmojiTable::operator*() const {
    // C++ initialises a local static once even when threads race to it, and the table then stays
    // in place, so pointers to its entries remain valid.
    static const EmojiTable table = parse_emoji_table();
    return table;
}

const EmojiEntry* entry_by_name(std::string_view name) {
    const auto& index = EMOJI_TABLE->name_index;
    auto it = index.find(name);
    return it == index.end() ? nullptr : &EMOJI_TABLE->entries[it->second];
}

std::optional<std::string_view> emoji_by_name(std::string_view name) {
    std::optional<std::string_view> found;
    split(
        EMOJI_TEXT, [](char c) { return c == '\n'; },
        [&](std::string_view line) {
            // split has no early exit, so the lines after a match are passed over here.
            if (found) return;
            if (line.ends_with('\r')) line.remove_suffix(1);
            std::size_t a = line.find('\t');
            if (a == std::string_view::npos) return;
            std::size_t b = line.find('\t', a + 1);
            // Two tabs are enough for a match; unlike the parser, this scan does not require seven
            // fields.
            if (b == std::string_view::npos || line.substr(a + 1, b - a - 1) != name) return;
            std::size_t c = line.find('\t', b + 1);
            found = line.substr(b + 1, c == std::string_view::npos ? std::string_view::npos : c - b - 1);
        });
    return found;
}

std::vector<SearchHit> search_table(const EmojiTable& table, std::string_view query) {
    std::string q = utf8::fold_case(query);
    std::vector<std::string_view> terms;
    std::unordered_set<std::string_view> seen;
    std::size_t start = 0;
    auto flush = [&](std::size_t end) {
        // Terms are views into `q`, which must stay unchanged until the search ends. The `seen`
        // set stops a repeated term from adding to the score twice.
        std::string_view term = std::string_view(q).substr(start, end - start);
        if (!term.empty() && seen.insert(term).second) terms.push_back(term);
    };
    // Walks by code point because white space may take several bytes: `at` is where the separator
    // starts and `i` where the next term begins. "Cat, face" yields "cat" and "face".
    for (std::size_t i = 0; i < q.size();) {
        std::size_t at = i;
        char32_t c = next_char(q, i);
        if (c == ',' || c == '|' || utf8::is_space(c)) {
            flush(at);
            start = i;
        }
    }
    flush(q.size());
    if (terms.empty()) return {};

    const auto& entries = table.entries;
    struct Candidate {
        std::size_t pos;
        std::uint64_t score;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) candidates.push_back({i, 0});

    std::string needle;
    // Every term must match, so each pass narrows the list left by the one before. Survivors are
    // written back in place; `kept` never gets ahead of the candidate being read.
    for (std::string_view term : terms) {
        needle.assign(1, ',');
        needle += term;
        std::size_t kept = 0;
        for (const auto& cand : candidates) {
            const EmojiEntry& e = entries[cand.pos];
            std::size_t at = e.search_text.find(needle);
            if (at == std::string::npos) continue;
            // In ",smile,happy" the term "happy" is found at 6 and adds 7, "smi" adds 1, and
            // "smile" adds 0 if it is the whole name. Only the first matching key counts.
            std::uint64_t add = e.name == term ? 0 : 1 + utf16_length(std::string_view(e.search_text).substr(0, at));
            candidates[kept++] = {cand.pos, cand.score + add};
        }
        candidates.resize(kept);
        if (candidates.empty()) return {};
    }

    auto less = [&](const Candidate& a, const Candidate& b) {
        if (a.score != b.score) return a.score < b.score;
        return name_key_less(entries[a.pos].name, entries[b.pos].name);
    };
    std::size_t n = std::min(candidates.size(), SEARCH_LIMIT);
    // Puts just the first n candidates in order, as the rest are not returned.
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(n), candidates.end(), less);
    std::vector<SearchHit> out;
    out.reserve(n);
    // The hits point into `table`, so it must outlive them.
    for (std::size_t i = 0; i < n; ++i) out.push_back({&entries[candidates[i].pos], candidates[i].score});
    return out;
}

std::vector<const EmojiEntry*> search_emoji(std::string_view query) {
    std::vector<const EmojiEntry*> out;
    for (const SearchHit& hit : search_table(*EMOJI_TABLE, query)) out.push_back(hit.entry);
    return out;
}

const EmojiEntry* entry_for_random(const std::array<std::uint8_t, 16>& bytes) {
    unsigned __int128 value = 0;
    for (std::uint8_t b : bytes) value = (value << 8) | b;
    const auto& entries = EMOJI_TABLE->entries;
    const EmojiEntry& e = entries[static_cast<std::size_t>(value % entries.size())];
    bool excluded = std::find(EMOJI_EXCLUDED.begin(), EMOJI_EXCLUDED.end(), e.name) != EMOJI_EXCLUDED.end();
    // An excluded entry gives nullptr instead of a neighbour, which would otherwise be picked more
    // often than the rest.
    return excluded ? nullptr : &e;
}

const EmojiEntry& random_emoji() {
    // Draws again until an entry is not excluded, so the table must hold at least one such entry.
    // A random UUID has a few fixed version and variant bits; the other 122 are random.
    for (;;) {
        uuid_t uuid;
        uuid_generate_random(uuid);
        std::array<std::uint8_t, 16> bytes;
        std::copy(std::begin(uuid), std::end(uuid), bytes.begin());
        if (const EmojiEntry* e = entry_for_random(bytes)) return *e;
    }
}

}  // namespace velto::emoji
