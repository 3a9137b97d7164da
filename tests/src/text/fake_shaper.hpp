#pragma once
// A shaper with a fixed advance per character, so that expected positions
// are plain arithmetic: 10 px per character, combining marks (U+0300..U+036F)
// join the cluster before them without advance. One glyph run per text run,
// decorations as the runs give them.

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "src/text/text.hpp"

namespace velto::text::testing {

inline constexpr float ADVANCE = 10;
inline constexpr float ASCENT = 12;
inline constexpr float DESCENT = 4;

inline fw::ShapedLine fake_shape(std::string_view text, float font_size, std::span<const fw::TextRun> runs) {
    fw::ShapedLine line;
    line.font_size = font_size;
    line.ascent = ASCENT;
    line.descent = DESCENT;
    line.len = text.size();
    float x = 0;
    std::size_t cluster = 0;
    std::size_t run_ix = 0, run_end = runs.empty() ? text.size() : runs[0].len;
    line.runs.emplace_back();
    std::int32_t i = 0;
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    while (i < static_cast<std::int32_t>(text.size())) {
        const std::size_t at = static_cast<std::size_t>(i);
        UChar32 c = 0;
        U8_NEXT(s, i, static_cast<std::int32_t>(text.size()), c);
        while (at >= run_end && run_ix + 1 < runs.size()) {
            ++run_ix;
            run_end += runs[run_ix].len;
            line.runs.emplace_back();
        }
        const bool mark = c >= 0x300 && c <= 0x36F && at > 0;
        if (!mark) cluster = at;
        line.runs.back().glyphs.push_back({static_cast<std::uint32_t>(c), {x, 0}, cluster, false});
        if (!mark) x += ADVANCE;
    }
    line.width = x;
    // Colours and lines by run, as the text system keeps them beside the glyphs.
    std::size_t at = 0;
    for (const auto& r : runs) {
        const std::size_t len = std::min(r.len, text.size() - std::min(at, text.size()));
        if (len > 0) line.decorations.push_back({len, r.color, r.background_color, r.underline, r.strikethrough});
        at += len;
    }
    return line;
}

inline TextServices fake_services() {
    TextServices sv;
    sv.shape = fake_shape;
    sv.now_millis = [] { return std::int64_t{0}; };
    return sv;
}

}  // namespace velto::text::testing
