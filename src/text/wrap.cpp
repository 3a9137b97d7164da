/*
 * Turns one shaped logical line into the list of glyphs at which new visual lines begin. The
 * glyphs of its runs are flattened into one sequence and walked once, remembering the latest
 * permitted break since the current line began. When a glyph passes the wrap width, the line
 * breaks at that remembered place, or before the glyph itself if there is none. Chips that want
 * their own line break at once, whatever the width.
 */
#include <algorithm>

#include "src/text/detail.hpp"
#include "src/text/text.hpp"

namespace velto::text {

using detail::char_at;
using detail::char_before;

namespace {

// ASCII answers without a property lookup: most glyphs of most lines are.
bool white(char32_t c) { return c < 0x80 ? c == ' ' || (c >= 0x09 && c <= 0x0D) : is_white_space(c); }

bool start_forbidden(char32_t c) { return line_start_forbidden.find(c) != std::u32string_view::npos; }
bool end_forbidden(char32_t c) { return line_end_forbidden.find(c) != std::u32string_view::npos; }

// Keeps the run and glyph numbers so that a position in the flat list can be turned back into a
// WrapBoundary.
struct Flat {
    std::size_t run = 0;
    std::size_t glyph = 0;
    std::size_t index = 0;
    float x = 0;
};

}  // namespace

std::vector<fw::WrapBoundary> wrap_line(std::string_view text, const fw::ShapedLine& line, float wrap_width,
                                        std::span<const ChipBreak> chips) {
    std::size_t count = 0;
    for (const auto& run : line.runs) count += run.glyphs.size();
    std::vector<Flat> glyphs;
    glyphs.reserve(count);
    for (std::size_t r = 0; r < line.runs.size(); ++r)
        for (std::size_t g = 0; g < line.runs[r].glyphs.size(); ++g)
            glyphs.push_back({r, g, line.runs[r].glyphs[g].index, line.runs[r].glyphs[g].position.x});

    // chip_at does a binary search, so the chips must be in byte order; the caller's span is
    // const, hence the copy.
    std::vector<ChipBreak> sorted(chips.begin(), chips.end());
    std::sort(sorted.begin(), sorted.end(), [](const ChipBreak& a, const ChipBreak& b) { return a.index < b.index; });
    auto chip_at = [&](std::size_t index) -> const ChipBreak* {
        auto it = std::lower_bound(sorted.begin(), sorted.end(), index,
                                   [](const ChipBreak& c, std::size_t i) { return c.index < i; });
        return it != sorted.end() && it->index == index ? &*it : nullptr;
    };

    std::vector<fw::WrapBoundary> out;
    // First glyph of the current visual line. Breaks need i > d, so an own-line chip at the very
    // start makes no empty line before it.
    std::size_t d = 0;
    std::optional<std::size_t> pending;
    auto emit = [&](std::size_t at) {
        out.push_back({glyphs[at].run, glyphs[at].glyph});
        d = at;
        pending.reset();
    };
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const std::size_t index = glyphs[i].index;
        const char32_t c = char_at(text, index).c;
        // Glyphs sharing a byte index form one cluster, which must not be split.
        const bool cluster_start = i > 0 && index != glyphs[i - 1].index;
        if (i > d && cluster_start) {
            const char32_t p = char_before(text, index);
            const ChipBreak* a = chip_at(index);
            const ChipBreak* b = chip_at(glyphs[i - 1].index);
            bool forced = false;
            bool chance = false;
            bool chip_rule = false;
            // The glyph before is a chip, so an own-line chip also forces a break after itself.
            if (b) {
                if ((a && a->own_line) || b->own_line) forced = true;
                else chip_rule = true;
            } else if (a) {
                if (a->own_line) forced = true;
                else chip_rule = true;
            } else if (white(c)) {
                chance = false;
            } else if (white(p)) {
                chance = true;
            } else if (is_cjk_char(c) || is_cjk_char(p)) {
                chance = !start_forbidden(c) && !end_forbidden(p);
            }
            // Beside a chip only the right-hand character counts; the line-end rule is not asked.
            if (chip_rule) chance = !white(c) && !start_forbidden(c);
            if (forced) {
                emit(i);
                continue;
            }
            if (chance) pending = i;
        }
        // White space never triggers a break, so trailing spaces may hang past the width.
        if (i > d && !white(c)) {
            const float right = i + 1 < glyphs.size() ? glyphs[i + 1].x : line.width;
            // With 10 px glyphs and width 40, "ab cd" overflows at "d" (50 > 40) and breaks at the
            // pending "c".
            if (right - glyphs[d].x > wrap_width) {
                // Breaking inside a cluster would split it: let it overflow
                // and break at the next cluster instead.
                if (pending && *pending > d) emit(*pending);
                else if (cluster_start) emit(i);
            }
        }
    }
    return out;
}

}  // namespace velto::text
