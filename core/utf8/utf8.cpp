#include "core/utf8/utf8.hpp"

#include "core/utf8/char_boundary.hpp"
#include "core/utf8/fold_case.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace velto::utf8 {
namespace {

struct Step {
    std::size_t length;  // of the character, or of the ill-formed prefix (at least 1)
    bool ok;
};

// One step of decoding by the table of well-formed byte sequences: the
// second byte's range depends on the first (no overlongs, no surrogates,
// nothing past U+10FFFF), every later byte is a plain continuation.
Step step_at(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {1, true};
    std::size_t trail = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        trail = 1;
    } else if (b0 == 0xE0) {
        trail = 2, lo = 0xA0;
    } else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) {
        trail = 2;
    } else if (b0 == 0xED) {
        trail = 2, hi = 0x9F;
    } else if (b0 == 0xF0) {
        trail = 3, lo = 0x90;
    } else if (b0 >= 0xF1 && b0 <= 0xF3) {
        trail = 3;
    } else if (b0 == 0xF4) {
        trail = 3, hi = 0x8F;
    } else {
        return {1, false};
    }
    for (std::size_t k = 1; k <= trail; ++k) {
        if (i + k >= s.size()) return {k, false};
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return {k, false};
    }
    return {trail + 1, true};
}

}  // namespace

bool is_valid(std::string_view text) {
    const std::size_t n = text.size();
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    auto trailing = [&](std::size_t at) { return (byte(at) & 0xC0) == 0x80; };
    for (std::size_t i = 0; i < n;) {
        // Eight ASCII bytes at a time, where most text is.
        if (i + 8 <= n) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + i, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char b0 = byte(i);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        // The common three-byte form (most of the BMP, CJK among it) checked
        // in place; the lead bytes with a narrower second byte and the other
        // lengths go through the table.
        if (((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) && i + 2 < n && trailing(i + 1) &&
            trailing(i + 2)) {
            i += 3;
            continue;
        }
        Step step = step_at(text, i);
        if (!step.ok) return false;
        i += step.length;
    }
    return true;
}

std::string repair(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        Step step = step_at(text, i);
        if (step.ok) out.append(text.substr(i, step.length));
        else out.append("\xEF\xBF\xBD");
        i += step.length;
    }
    return out;
}

Decoded decode_at(std::string_view text, std::size_t at) {
    const Step step = step_at(text, at);
    if (!step.ok) return {U'\uFFFD', 1};
    const auto lead = static_cast<unsigned char>(text[at]);
    if (step.length == 1) return {lead, 1};
    char32_t c = lead & (0x7Fu >> step.length);
    for (std::size_t k = 1; k < step.length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3Fu);
    return {c, step.length};
}

Decoded decode_before(std::string_view text, std::size_t end) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const Decoded d = decode_at(text, start);
    if (start + d.len == end) return d;
    return {U'\uFFFD', 1};
}

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_start(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Decoded d = decode_at(text, begin);
        if (!is_space(d.c)) break;
        begin += d.len;
    }
    return text.substr(begin);
}

std::string_view trim_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        const Decoded d = decode_before(text, end);
        if (!is_space(d.c)) break;
        end -= d.len;
    }
    return text.substr(0, end);
}

std::string_view trim_space(std::string_view text) { return trim_end(trim_start(text)); }

std::string tabs_to_spaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\t') {
            out.push_back(text[i]);
            continue;
        }
        out.push_back(' ');
        while (i + 1 < text.size() && text[i + 1] == '\t') ++i;
    }
    return out;
}

std::string line_feeds_only(std::string_view text) {
    if (text.find('\r') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out.push_back(text[i]);
            continue;
        }
        out.push_back('\n');
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

namespace {

// Whether the lower case of `text` is its ASCII lower case: every character
// is ASCII or a well-formed three-byte one from a block without letter case
// (general punctuation, CJK symbols, kana, the CJK ideographs, Hangul
// syllables, the fullwidth forms but for the fullwidth capitals). Most
// Chinese and Japanese text passes, and is lowered without ICU.
bool lowers_like_ascii(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        if ((b0 & 0xF0) != 0xE0 || i + 2 >= text.size()) return false;
        const auto b1 = static_cast<unsigned char>(text[i + 1]);
        const auto b2 = static_cast<unsigned char>(text[i + 2]);
        if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return false;
        const std::uint32_t c = (std::uint32_t(b0 & 0x0F) << 12) | (std::uint32_t(b1 & 0x3F) << 6) | (b2 & 0x3F);
        const bool caseless = (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x30FF) ||
                              (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
                              (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xFF01 && c <= 0xFF20) ||
                              (c >= 0xFF3B && c <= 0xFFEF);
        if (!caseless) return false;
        i += 3;
    }
    return true;
}

}  // namespace

std::string fold_case(std::string_view text) {
    if (lowers_like_ascii(text)) return ascii_lower(text);
    // ICU counts in 32-bit lengths: a text past that is lowered in pieces cut
    // between characters (a word cut there may miss its final-sigma context).
    constexpr std::size_t PIECE = std::size_t{1} << 30;
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::size_t n = std::min(text.size(), PIECE);
        // A character is at most four bytes; past that the bytes are stray
        // continuations, each its own U+FFFD wherever the cut falls.
        for (int back = 0; back < 3 && n < text.size() && !on_char_boundary(text, n); ++back) --n;
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(n)))
            .toLower(icu::Locale::getRoot())
            .toUTF8String(out);
        text.remove_prefix(n);
    }
    return out;
}

bool on_char_boundary(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) return offset == text.size();
    return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

}  // namespace velto::utf8
