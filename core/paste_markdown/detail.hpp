#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velto::paste::detail {

struct Decoded {
  char32_t c = 0;
  std::size_t len = 1;
};

// Malformed bytes decode as U+FFFD of length 1.
Decoded decode_at(std::string_view text, std::size_t at);
// The character ending at `end` (start found by walking back over continuation bytes).
Decoded decode_before(std::string_view text, std::size_t end);

// The Unicode White_Space property.
bool is_white_space(char32_t c);
bool is_alnum(char32_t c);

std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

bool starts_with_icase(std::string_view text, std::string_view prefix);
// The text, with malformed UTF-8 sequences replaced by U+FFFD.
std::string valid_utf8(std::string text);

}  // namespace velto::paste::detail
