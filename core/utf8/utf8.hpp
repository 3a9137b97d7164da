#pragma once
// Checking and repairing UTF-8 from outside: files, pastes, paths, process
// output. Texts of any length are fine (no 32-bit offsets inside).

#include <cstddef>
#include <string>
#include <string_view>

namespace velto::utf8 {

bool is_valid(std::string_view text);

// Every ill-formed sequence becomes one U+FFFD, where a sequence is the
// longest prefix that could have begun a well-formed character (so a
// truncated three-byte character is one replacement, a stray continuation
// byte is one each). Valid text comes back unchanged.
std::string repair(std::string_view text);

// One character of a text: its code point and its length in bytes. An
// ill-formed byte decodes as U+FFFD of length 1.
struct Decoded {
    char32_t c = 0;
    std::size_t len = 1;
};

Decoded decode_at(std::string_view text, std::size_t at);
// The character that ends at `end` (which must be above 0).
Decoded decode_before(std::string_view text, std::size_t end);

// The Unicode White_Space property.
bool is_space(char32_t c);

// The text without White_Space characters at the start, the end, or both.
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
std::string_view trim_space(std::string_view text);

// Every run of tabs as one blank.
std::string tabs_to_spaces(std::string_view text);

// Every line break as one line feed: "\r\n" and a lone "\r" become "\n".
std::string line_feeds_only(std::string_view text);

// ASCII letters folded to lower case; every other byte, UTF-8 included, stays.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ascii_lower(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace velto::utf8
