/*
 * Measures, cuts and labels UTF-8 text. The functions that need whole characters go through one
 * decoder, each_char, which passes byte offsets and a code point to a callback until that returns
 * false; offsets are therefore in bytes while counts are in characters or words. The tooltip
 * functions translate through i18n, and two helpers apply the same work to document blocks.
 */
#include "core/i18n/text.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/i18n/i18n.hpp"

namespace velto {

namespace {

// Calls fn(start, end, code point) for every character; malformed bytes come
// as U+FFFD one sequence at a time.
template <typename Fn>
void each_char(std::string_view s, Fn fn) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    auto n = static_cast<std::int32_t>(s.size());
    std::int32_t i = 0;
    while (i < n) {
        std::int32_t start = i;
        UChar32 c;
        // U8_NEXT moves i past the sequence even when it is malformed, giving a negative c, so the
        // loop always advances.
        U8_NEXT(p, i, n, c);
        if (c < 0) c = 0xFFFD;
        if (!fn(static_cast<std::size_t>(start), static_cast<std::size_t>(i), static_cast<char32_t>(c))) return;
    }
}

bool ascii_space(char32_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

bool blank_or_object(char32_t c) { return ascii_space(c) || u_isUWhiteSpace(static_cast<UChar32>(c)) || c == 0xFFFC; }

}  // namespace

namespace strings {

std::string leading_indent(std::string_view line) {
    std::size_t n = 0;
    while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
    return std::string(line.substr(0, n));
}

// Counts code points but cuts at a byte offset: two characters of "a刚b" end at byte 1 + 3 = 4, so
// no character is split. A text shorter than count comes back whole.
std::string take_chars(std::string_view text, std::size_t count) {
    std::size_t end = 0, taken = 0;
    each_char(text, [&](std::size_t, std::size_t e, char32_t) {
        if (taken == count) return false;
        ++taken;
        end = e;
        return true;
    });
    return std::string(text.substr(0, end));
}

std::string digits_and_colons(std::string_view text) {
    std::string out;
    // ':' directly follows '9' in ASCII, so one range covers digits and colon.
    for (char c : text)
        if (c >= '0' && c <= ':') out += c;
    return out;
}

}  // namespace strings

namespace ui {

std::string tooltip_text(std::string_view label, std::optional<std::string_view> hint,
                         std::optional<std::string_view> trigger) {
    // Read once, so label and trigger come out in the same language.
    bool english = i18n::english();
    std::string out(i18n::tr(label, english));
    if (hint) out = fmt::format("{} ({})", out, *hint);
    if (trigger) {
        out += "\nMarkdown: ";
        out += i18n::tr(*trigger, english);
    }
    return out;
}

std::string tooltip_label(std::string_view label, std::optional<std::string_view> hint) {
    std::string out(i18n::tr(label));
    if (hint) out = fmt::format("{}（{}）", out, *hint);
    return out;
}

bool is_cjk_punctuation(char32_t c) {
    return (c >= 0x3001 && c <= 0x3003) || (c >= 0x3008 && c <= 0x3011) || (c >= 0x3014 && c <= 0x301B) ||
           (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) ||
           (c >= 0xFF5B && c <= 0xFF65);
}

bool only_cjk_punctuation(std::string_view text) {
    bool all = true;
    // The assignment is also the return value, so the walk stops at the first other character.
    // Empty text never runs the callback and gives true.
    each_char(text, [&](std::size_t, std::size_t, char32_t c) { return all = is_cjk_punctuation(c); });
    return all;
}

// Cuts the text at both sides of each CJK punctuation mark and at the range ends, clamped to its
// length. "a，b" with the range 4 to 9 gives 0, 1, 4, 5.
std::vector<std::size_t> highlight_boundaries(std::string_view text, std::span<const ByteRange> ranges) {
    if (text.empty()) return {};
    std::size_t n = text.size();
    std::vector<std::size_t> b{0, n};
    each_char(text, [&](std::size_t s, std::size_t e, char32_t c) {
        if (is_cjk_punctuation(c)) {
            b.push_back(s);
            b.push_back(e);
        }
        return true;
    });
    for (auto [s, e] : ranges) {
        b.push_back(std::min(s, n));
        b.push_back(std::min(e, n));
    }
    // unique drops only neighbouring duplicates, so the sort must come first.
    std::sort(b.begin(), b.end());
    b.erase(std::unique(b.begin(), b.end()), b.end());
    return b;
}

bool tree_contains(const model::Block& block, model::BlockId id) {
    if (block.id == id) return true;
    for (const model::Block& child : block.children)
        if (tree_contains(child, id)) return true;
    return false;
}

}  // namespace ui

namespace app {

namespace {

bool word_char(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    // Kana, Han and Hangul are rejected before the alphabetic test, which they would pass;
    // word_count then counts each such character singly.
    if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
        (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FA1F) || (c >= 0xAC00 && c <= 0xD7AF))
        return false;
    auto u = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
    auto type = u_charType(u);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool joiner(char32_t c) { return c == '\'' || c == '-' || c == '.' || c == '_' || c == 0x2019; }

}  // namespace

// A joiner inside a word neither ends it nor adds to the count. "don't 你好" gives 3: one word and
// two characters.
std::uint64_t word_count(std::string_view text) {
    std::uint64_t count = 0;
    bool in_word = false;
    each_char(text, [&](std::size_t, std::size_t, char32_t c) {
        if (word_char(c)) {
            if (!in_word) ++count;
            in_word = true;
        } else if (in_word && joiner(c)) {
        } else {
            in_word = false;
            // Symbols outside ASCII count one each, so "，" adds 1 while "," adds nothing.
            if (c >= 0x80 && !blank_or_object(c)) ++count;
        }
        return true;
    });
    return count;
}

std::uint64_t char_count(std::string_view text) {
    std::uint64_t count = 0;
    each_char(text, [&](std::size_t, std::size_t, char32_t c) {
        if (!blank_or_object(c)) ++count;
        return true;
    });
    return count;
}

std::uint64_t blocks_word_count(const model::BlockList& blocks) {
    std::uint64_t total = 0;
    // Each block is counted on its own, so a word never runs on from one block into the next.
    model::walk_blocks(blocks, [&](const model::Block& b) { total += word_count(b.text.text); });
    return total;
}

}  // namespace app

}  // namespace velto
