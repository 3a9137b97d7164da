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

}  // namespace velto::utf8
