/*
 * Converts text and offsets between UTF-8 and UTF-16, turning damaged input into U+FFFD instead of
 * failing. The code that reads UTF-8 goes through decode_utf8, so the text conversion and the
 * offset counting split damaged text in the same way and their offsets agree.
 */
#include "framework/app/text_input.hpp"

namespace fw {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void encode_utf8(char32_t cp, std::string& out) {
    // Surrogates and values past U+10FFFF have no valid UTF-8 form, so the replacement is made
    // before a length is chosen.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::size_t utf16_units(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

}  // namespace

char32_t decode_utf8(std::string_view s, std::size_t& i) {
    if (i >= s.size()) {
        i = s.size();
        return kReplacement;
    }
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // 0x80 to 0xC1 cannot begin a character and give 0. Bytes above 0xF4 fall into the 3 branch,
    // which is why the next test also checks for them.
    std::size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (len == 0 || c > 0xF4 || i + len > s.size()) {
        ++i;
        return kReplacement;
    }
    char32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) {
            // Skips one byte and not the whole sequence, so that a good character behind the
            // damage survives: E2 82 41 gives U+FFFD twice and then "A".
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        ++i;
        return kReplacement;
    }
    i += len;
    return cp;
}

void append_utf8(char32_t cp, std::string& out) { encode_utf8(cp, out); }

std::u16string utf8_to_utf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = decode_utf8(utf8, i);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600; its upper bits give 0xD83D and its lower ten bits give
            // 0xDE00.
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            encode_utf8(0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00), out);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            encode_utf8(kReplacement, out);
        } else {
            encode_utf8(u, out);
        }
    }
    return out;
}

std::size_t utf8_to_utf16_offset(std::string_view utf8, std::size_t byte_offset) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = decode_utf8(utf8, i);
        // `i` is now behind the character, so an offset inside it returns the count before it: for
        // "é!", byte 1 gives 0 and byte 2 gives 1.
        if (i > byte_offset) return units;
        units += utf16_units(cp);
    }
    return units;
}

std::size_t utf16_to_utf8_offset(std::string_view utf8, std::size_t utf16_offset) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t start = i;
        char32_t cp = decode_utf8(utf8, i);
        units += utf16_units(cp);
        // Offset 1 in a surrogate pair gives 2 > 1, hence the pair's first byte.
        if (units > utf16_offset) return start;
    }
    return utf8.size();
}

}  // namespace fw
