#pragma once
// Small UTF-8 helpers shared by the theme readers: words between white
// space and the numbers a theme value may hold.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto::themes::text {

// Words between runs of Unicode white space.
std::vector<std::string_view> split_space(std::string_view s);
// Sign, digits, fraction and exponent; nothing else, no inf or nan.
std::optional<float> parse_number(std::string_view s);

}  // namespace velto::themes::text
