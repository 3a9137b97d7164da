#include "core/utf8/utf8.hpp"

namespace velto::utf8 {
namespace {

struct Step {
    std::size_t length;  // of the character, or of the ill-formed prefix (at least 1)
    bool ok;
};

// One step of decoding by the table of well-formed byte sequences: the
// second byte's range depends on the first (no overlongs, no surrogates,
// nothing past U+10FFFF), every later byte is a plain continuation.
Step step_at(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {1, true};
    std::size_t trail = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        trail = 1;
    } else if (b0 == 0xE0) {
        trail = 2, lo = 0xA0;
    } else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) {
        trail = 2;
    } else if (b0 == 0xED) {
        trail = 2, hi = 0x9F;
    } else if (b0 == 0xF0) {
        trail = 3, lo = 0x90;
    } else if (b0 >= 0xF1 && b0 <= 0xF3) {
        trail = 3;
    } else if (b0 == 0xF4) {
        trail = 3, hi = 0x8F;
    } else {
        return {1, false};
    }
    for (std::size_t k = 1; k <= trail; ++k) {
        if (i + k >= s.size()) return {k, false};
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return {k, false};
    }
    return {trail + 1, true};
}

}  // namespace

bool is_valid(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        Step step = step_at(text, i);
        if (!step.ok) return false;
        i += step.length;
    }
    return true;
}

std::string repair(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        Step step = step_at(text, i);
        if (step.ok)
            out.append(text.substr(i, step.length));
        else
            out.append("\xEF\xBF\xBD");
        i += step.length;
    }
    return out;
}

}  // namespace velto::utf8
