/*
 * Character and string helpers for the Markdown reader: telling letters and digits, comparing
 * prefixes without regard to ASCII case, dropping backslash escapes and mending UTF-8.
 */
#include "core/paste_markdown/detail.hpp"

#include <unicode/uchar.h>

#include "core/docxml/detail.hpp"

namespace velto::paste::detail {

bool is_alnum(char32_t c) {
    // Bit 0x20 folds A-Z onto a-z, so 'Q' (0x51) is tested as 'q' (0x71).
    if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    auto u = static_cast<UChar32>(c);
    return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || u_getIntPropertyValue(u, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool starts_with_icase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && docxml::ascii_iequals(text.substr(0, prefix.size()), prefix);
}

std::string unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the end, or before a character is_escapable refuses, stays in the text.
        if (text[i] == '\\' && i + 1 < text.size() && is_escapable(text[i + 1])) ++i;
        out.push_back(text[i]);
    }
    return out;
}

std::string valid_utf8(std::string text) {
    if (utf8::is_valid(text)) return text;
    return utf8::repair(text);
}

}  // namespace velto::paste::detail
