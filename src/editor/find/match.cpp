#include "src/editor/find/match.hpp"

#include <algorithm>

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

// Decodes into a reused buffer; a malformed byte counts as one character.
void fold_text(std::string_view text, std::vector<Char>& out) {
    out.clear();
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < n) {
        const auto at = static_cast<std::size_t>(i);
        if (s[i] < 0x80) {
            out.push_back({at, fold(s[i])});
            ++i;
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(s, i, n, c);
        out.push_back({at, c < 0 ? char32_t{0xFFFD} : fold(static_cast<char32_t>(c))});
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
    const std::size_t m = folded.size();
    const bool ascii_query = std::ranges::all_of(folded, [](char32_t c) { return c < 0x80; });
    const bool ascii_text =
        ascii_query && std::ranges::all_of(text.text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    thread_local std::vector<Char> chars;
    if (ascii_text) {
        // One byte per character: offsets are indices, no decoding needed.
        chars.clear();
    } else {
        fold_text(text.text, chars);
        if (chars.size() < m) return hits;
    }
    const std::size_t n = ascii_text ? text.text.size() : chars.size();
    if (n < m) return hits;
    const auto folded_at = [&](std::size_t i) {
        return ascii_text ? fold(static_cast<unsigned char>(text.text[i])) : chars[i].folded;
    };
    const auto offset_at = [&](std::size_t i) {
        if (i >= n) return text.text.size();
        return ascii_text ? i : chars[i].offset;
    };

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

    std::size_t i = 0;
    while (i + m <= n) {
        std::size_t k = 0;
        while (k < m && folded_at(i + k) == folded[k]) ++k;
        if (k < m) {
            ++i;
            continue;
        }
        const std::size_t start = offset_at(i);
        const std::size_t end = offset_at(i + m);
        if (crosses_object(start, end)) {
            ++i;
            continue;
        }
        hits.emplace_back(start, end);
        i += m;
    }
    return hits;
}

std::vector<Range> match_ranges(const model::RichText& text, std::string_view query) {
    return match_ranges(text, fold_query(query));
}

}  // namespace velto::find
