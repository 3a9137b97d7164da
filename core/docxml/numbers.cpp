#include <charconv>
#include <cmath>
#include <limits>

#include "core/docxml/detail.hpp"
#include "core/docxml/docxml.hpp"

namespace velto::docxml {

namespace {

// Shortest text that reads back to the value, in fixed notation: the files
// never hold exponents. Negative zero is written as zero.
std::string shortest(float value) {
    if (value == 0.0f) return "0";
    char buf[128];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

// A NaN is written as 0 and an infinity saturates like any huge integer, so
// nothing written is a number the reader would take for garbage.
std::string integer_text(float value) {
    if (std::isnan(value)) return "0";
    std::int64_t n;
    if (value >= 9223372036854775807.0f) n = std::numeric_limits<std::int64_t>::max();
    else if (value <= -9223372036854775808.0f) n = std::numeric_limits<std::int64_t>::min();
    else n = static_cast<std::int64_t>(value);
    return std::to_string(n);
}

std::string rounded(float value, float scale) {
    if (!std::isfinite(value)) return integer_text(value);
    float r = std::round(value * scale) / scale;
    // Huge values overflow when scaled; they have no decimals to round anyway.
    return shortest(std::isfinite(r) ? r : value);
}

}  // namespace

std::string format_number(float value) {
    if (!std::isfinite(value) || value - std::trunc(value) == 0.0f) return integer_text(value);
    return rounded(value, 1000.0f);
}

std::vector<std::string> format_float_list(std::span<const float> values) {
    std::vector<std::string> out;
    out.reserve(values.size());
    for (float v : values) out.push_back(rounded(v, 10000.0f));
    return out;
}

std::vector<float> parse_float_list(std::string_view text, char separator) {
    std::vector<float> out;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        std::string_view piece =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (auto v = parse_float<float>(utf8::trim_space(piece))) out.push_back(*v);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

std::string format_shortest(float value) { return shortest(value); }

}  // namespace velto::docxml
