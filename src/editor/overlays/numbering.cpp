#include "src/editor/overlays/numbering.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "core/model/model.hpp"
#include "core/utf8/utf8.hpp"

namespace velto::numbering {

namespace {

bool all_of(std::string_view s, auto pred) { return std::all_of(s.begin(), s.end(), pred); }

std::optional<std::uint32_t> decimal(std::string_view s) {
    if (!all_of(s, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> letters(std::string_view s) {
    std::uint64_t value = 0;
    for (char c : s) {
        if (c < 'a' || c > 'z') return std::nullopt;
        value = value * 26 + static_cast<std::uint64_t>(c - 'a' + 1);
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

int roman_value(char c) {
    switch (c) {
    case 'i': return 1;
    case 'v': return 5;
    case 'x': return 10;
    case 'l': return 50;
    case 'c': return 100;
    case 'd': return 500;
    case 'm': return 1000;
    default: return 0;
    }
}

// The longest marker text the model writes in Roman numerals (at most
// ROMAN_LIMIT). Every remainder modulo 1000 occurs among the last thousand
// numbers up to the limit, and fewer thousands never write a longer text.
std::size_t longest_roman() {
    static const std::size_t longest = [] {
        std::size_t n = 0;
        const std::uint32_t from = model::ROMAN_LIMIT >= 999 ? model::ROMAN_LIMIT - 999 : 1;
        for (std::uint32_t v = std::max<std::uint32_t>(from, 1); v <= model::ROMAN_LIMIT; ++v)
            n = std::max(n, model::list_marker(v, 2).size() - 1);
        return n;
    }();
    return longest;
}

bool marker_is(std::uint32_t value, std::uint64_t depth, std::string_view text) {
    const std::string marker = model::list_marker(value, depth);
    return marker.size() == text.size() + 1 && std::string_view(marker).substr(0, text.size()) == text;
}

std::optional<std::uint32_t> roman(std::string_view s, std::uint64_t depth) {
    // Above the limit the marker is decimal; accept it only as written.
    if (!s.empty() && s[0] >= '0' && s[0] <= '9') {
        auto value = decimal(s);
        if (!value || !marker_is(*value, depth, s)) return std::nullopt;
        return value;
    }
    if (s.size() > longest_roman()) return std::nullopt;
    if (!all_of(s, [](char c) { return roman_value(c) != 0; })) return std::nullopt;
    std::uint64_t total = 0;
    int right = 0;
    for (auto it = s.rbegin(); it != s.rend(); ++it) {
        const int v = roman_value(*it);
        if (v < right) total -= static_cast<std::uint64_t>(v);
        else total += static_cast<std::uint64_t>(v);
        right = v;
    }
    // Subtractions never outweigh what stands to their right, so the total
    // is never below zero; the length cap keeps it far below 2^32.
    if (total == 0 || total > UINT32_MAX) return std::nullopt;
    const auto value = static_cast<std::uint32_t>(total);
    if (!marker_is(value, depth, s)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::uint32_t> parse_list_number(std::string_view text, std::uint64_t depth) {
    const std::string s = utf8::ascii_lower(utf8::trim_space(text));
    if (s.empty()) return std::nullopt;
    switch (depth % 3) {
    case 0: return decimal(s);
    case 1: return letters(s);
    default: return roman(s, depth);
    }
}

std::array<bool, 3> list_number_rows_enabled(const editor::ListNumber& facts) {
    return {facts.continuation.has_value() && facts.number != *facts.continuation, facts.number != 1, true};
}

std::string marker_text(std::uint32_t number, std::uint64_t depth) {
    std::string marker = model::list_marker(number, depth);
    while (!marker.empty() && marker.back() == '.') marker.pop_back();
    return marker;
}

}  // namespace velto::numbering
