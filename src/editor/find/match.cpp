#include "src/editor/find/match.hpp"

#include <algorithm>
#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace velto::find {

namespace {

char32_t fold(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

struct Char {
    std::size_t offset;
    char32_t folded;
};

struct Step {
    char32_t folded;
    std::size_t len;
};

// The folded character that starts at `at`; a malformed sequence counts as
// one character, as far as the decoder reads it.
Step step_at(const std::uint8_t* s, std::int32_t n, std::int32_t at) {
    if (s[at] < 0x80) return {fold(s[at]), 1};
    std::int32_t i = at;
    UChar32 c = 0;
    U8_NEXT(s, i, n, c);
    return {c < 0 ? char32_t{0xFFFD} : fold(static_cast<char32_t>(c)), static_cast<std::size_t>(i - at)};
}

void fold_text(std::string_view text, std::vector<Char>& out) {
    out.clear();
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < n;) {
        const Step step = step_at(s, n, i);
        out.push_back({static_cast<std::size_t>(i), step.folded});
        i += static_cast<std::int32_t>(step.len);
    }
}

}  // namespace

std::u32string fold_query(std::string_view query) {
    std::vector<Char> chars;
    fold_text(query, chars);
    std::u32string out;
    out.reserve(chars.size());
    for (const auto& c : chars) out.push_back(c.folded);
    return out;
}

std::vector<Range> match_ranges(const model::RichText& text, std::u32string_view folded) {
    std::vector<Range> hits;
    if (folded.empty() || text.text.empty()) return hits;
    // The decoder counts in 32 bits; a text past that is matched in its first 2 GiB.
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(text.text.size(), INT32_MAX));
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.text.data());

    std::vector<Range> objects;
    std::size_t at = 0;
    for (const auto& run : text.runs) {
        const std::size_t end = at + static_cast<std::size_t>(run.len);
        if (run.style.object) objects.emplace_back(at, end);
        at = end;
    }
    const auto crosses_object = [&](std::size_t start, std::size_t end) {
        for (const auto& [os, oe] : objects)
            if (start < oe && os < end) return true;
        return false;
    };

    // Characters are decoded where a hit could start and as far as it
    // matches, never into a buffer: most characters cost one comparison.
    const char32_t first = folded.front();
    const bool ascii_first = first < 0x80;
    std::int32_t pos = 0;
    while (pos < n) {
        if (ascii_first) {
            while (pos < n) {
                if (s[pos] < 0x80) {
                    if (fold(s[pos]) == first) break;
                    ++pos;
                    continue;
                }
                // CJK characters have no case, so none folds to a letter of
                // the query; they are stepped over without the case mapping.
                std::int32_t after = pos;
                UChar32 c = 0;
                U8_NEXT(s, after, n, c);
                if (c < 0x2E80 || c >= 0xA000) break;
                pos = after;
            }
            if (pos == n) break;
        }
        const Step head = step_at(s, n, pos);
        if (head.folded == first) {
            std::int32_t p = pos + static_cast<std::int32_t>(head.len);
            std::size_t k = 1;
            while (k < folded.size() && p < n) {
                const Step next = step_at(s, n, p);
                if (next.folded != folded[k]) break;
                p += static_cast<std::int32_t>(next.len);
                ++k;
            }
            const std::size_t start = static_cast<std::size_t>(pos);
            const auto end = static_cast<std::size_t>(p);
            if (k == folded.size() && !crosses_object(start, end)) {
                hits.emplace_back(start, end);
                pos = p;
                continue;
            }
        }
        pos += static_cast<std::int32_t>(head.len);
    }
    return hits;
}

std::vector<Range> match_ranges(const model::RichText& text, std::string_view query) {
    return match_ranges(text, fold_query(query));
}

}  // namespace velto::find
