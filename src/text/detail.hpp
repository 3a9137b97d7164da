#pragma once
// Helpers shared by the files of the text module.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/theme/theme.hpp"
#include "core/utf8/utf8.hpp"
#include "framework/geometry/geometry.hpp"
#include "framework/text/text.hpp"

namespace velto::text::detail {

// Families as documents and themes name them; the text system maps them to
// the installed fonts.
inline constexpr std::string_view UI_FAMILY = ".SystemUIFont";
inline constexpr std::string_view CJK_FAMILY = "PingFang SC";
inline constexpr std::string_view QUOTE_FAMILY = "Helvetica Neue";
inline constexpr std::string_view EMOJI_FAMILY = "Apple Color Emoji";

// The character starting at byte i and its end; damaged bytes read as U+FFFD
// one byte long, so every walk moves forward.
struct Char {
    char32_t c = 0;
    std::size_t end = 0;
};
inline Char char_at(std::string_view s, std::size_t i) {
    if (i >= s.size()) return {U' ', i};
    const auto d = utf8::decode_at(s, i);
    return {d.c, i + d.len};
}

inline bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The character that ends at byte i (a space at 0).
inline char32_t char_before(std::string_view s, std::size_t i) {
    if (i == 0 || i > s.size()) return U' ';
    return utf8::decode_before(s, i).c;
}

inline fw::Hsla to_fw(theme::Hsla c) { return {c.h, c.s, c.l, c.a}; }
inline theme::Hsla to_theme(fw::Hsla c) { return {c.h, c.s, c.l, c.a}; }

inline fw::Hsla with_opacity(fw::Hsla c, float k) {
    float a = c.a * k;
    c.a = a < 0 ? 0 : (a > 1 ? 1 : a);
    return c;
}

// Equal but for the length; the cheap fields first, the names last.
inline bool same_style(const fw::TextRun& a, const fw::TextRun& b) {
    return a.color == b.color && a.font.weight == b.font.weight && a.font.style == b.font.style &&
           a.background_color == b.background_color && a.underline == b.underline &&
           a.strikethrough == b.strikethrough && a.font.family == b.font.family && a.font.features == b.font.features &&
           a.font.fallbacks == b.font.fallbacks;
}

// min and max where a NaN operand counts as absent.
inline float min_n(float a, float b) { return std::fmin(a, b); }
inline float max_n(float a, float b) { return std::fmax(a, b); }

// Glyphs of a run whose byte indices ascend (left-to-right text) can be
// searched by halves; others are walked.
inline bool ascending(const fw::ShapedRun& run) {
    return !run.glyphs.empty() && run.glyphs.front().index <= run.glyphs.back().index;
}

// x of the first glyph whose byte index is at least `index`, the width when
// none: fw::ShapedLine::x_for_index in a few steps per run, for long lines.
inline float x_at(const fw::ShapedLine& line, std::size_t index) {
    for (const auto& run : line.runs) {
        const auto& g = run.glyphs;
        if (g.empty()) continue;
        if (ascending(run)) {
            if (g.back().index < index) continue;
            auto it =
                std::partition_point(g.begin(), g.end(), [&](const fw::ShapedGlyph& x) { return x.index < index; });
            return it->position.x;
        }
        for (const auto& x : g)
            if (x.index >= index) return x.position.x;
    }
    return line.width;
}

}  // namespace velto::text::detail
