#pragma once
// Character tests and escapes shared by the Markdown paste's sources; not
// part of the module's interface.

#include <cstddef>
#include <string>
#include <string_view>

namespace velto::paste::detail {

bool is_alnum(char32_t c);

// The ASCII punctuation a backslash makes plain text.
inline bool is_escapable(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}
// The text with its backslash escapes taken out.
std::string unescaped(std::string_view text);

bool starts_with_icase(std::string_view text, std::string_view prefix);
// The text, with malformed UTF-8 sequences replaced by U+FFFD.
std::string valid_utf8(std::string text);

}  // namespace velto::paste::detail
