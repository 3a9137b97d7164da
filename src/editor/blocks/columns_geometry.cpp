// Column layout arithmetic; see columns_geometry.hpp.

#include "src/editor/blocks/columns_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

namespace velto::columns {

// Computes the numbers behind a column layout from plain values, with no state kept between calls.
// drag_divider turns a pointer position into a fraction of the width and lets snapped_travel
// adjust it, arrange turns ratios into shares and pixel widths, and the rest serve the badge, the
// insert animation and new layouts. Inputs that are not finite are refused or replaced by a fixed
// value instead of spreading into the layout.
std::optional<float> snapped_travel(float a, float b, float d) {
    constexpr float twelfth = 1.0f / 12.0f;
    constexpr float min_share = 1.0f / 24.0f;
    if (!(a + b >= twelfth) || !std::isfinite(d)) return std::nullopt;
    // With a = 0.3 and b = 0.5 the equal split is 0.1 away, so a travel of 0.095 becomes 0.1 and
    // both end at 0.4.
    const float e = (a + b) / 2.0f - a;
    if (std::abs(e - d) < 0.01f) d = e;
    else {
        // Tenths are tried for the left column only: a = 0.25 and d = 0.045 give 0.295, which
        // snaps to 0.3.
        const float s = std::round((a + d) * 10.0f) / 10.0f - a;
        if (std::abs(s - d) < 0.01f) d = s;
    }
    // Limits come after snapping, so a snap cannot push a column under the minimum. The two cannot
    // conflict, as the pair holds at least twice that minimum.
    d = std::max(d, min_share - a);
    d = std::min(d, b - min_share);
    return d;
}

bool drag_divider(std::span<const float> ratios, std::size_t left, float start_x, float width, float x,
                  std::vector<float>& working) {
    if (left + 1 >= ratios.size() || !(width > 0)) return false;
    const float a = ratios[left];
    const float b = ratios[left + 1];
    const auto d = snapped_travel(a, b, (x - start_x) / width);
    if (!d) return false;
    // Rebuilt from the ratios at the press; what one column gains the other loses, so the total is
    // kept.
    working.assign(ratios.begin(), ratios.end());
    working[left] = a + *d;
    working[left + 1] = b - *d;
    return true;
}

std::string badge_text(float ratio) {
    const double v = std::round(static_cast<double>(ratio) * 100.0);  // half away from zero
    std::int64_t n = 0;
    // Clamped before the cast, since converting an out-of-range double to an integer is undefined;
    // NaN keeps the 0.
    if (std::isfinite(v))
        n = static_cast<std::int64_t>(std::clamp(v, double(std::numeric_limits<std::int32_t>::min()),
                                                 double(std::numeric_limits<std::int32_t>::max())));
    else if (!std::isnan(v))
        n = v > 0 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
    return fmt::format("{}%", n);
}

std::vector<float> blended_ratios(std::span<const float> from, std::span<const float> stored, float elapsed) {
    std::vector<float> out(stored.begin(), stored.end());
    if (from.size() != stored.size()) return out;
    // A time that is not finite counts as finished. Halfway, at 0.125 s, a column going from 0.5
    // to 0.3 shows 0.4.
    const float t = std::isfinite(elapsed) ? std::clamp(elapsed / INSERT_ANIM_SECS, 0.f, 1.f) : 1.f;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = from[i] + (stored[i] - from[i]) * t;
    return out;
}

Arrangement arrange(std::span<const float> ratios, float width, bool top_level) {
    Arrangement a;
    if (!std::isfinite(width)) width = 0;
    a.side_by_side = width >= SIDE_BY_SIDE_MIN_WIDTH;
    const std::size_t n = std::max<std::size_t>(ratios.size(), 1);
    float sum = 0;
    for (const float r : ratios)
        if (std::isfinite(r) && r > 0) sum += r;
    sum = std::max(sum, 0.000001f);
    // Two equal columns in a top-level width of 620 share 620 + 4 - 20 = 604, so each gets 302,
    // less 4 for its padding: 298.
    const float total = width + (top_level ? 4.f : 0.f) - GAP * static_cast<float>(n - 1);
    for (const float r : ratios) {
        const float share = (std::isfinite(r) && r > 0) ? r / sum : 0.f;
        a.shares.push_back(share);
        a.content_widths.push_back(a.side_by_side ? std::max(total * share - 4, 0.f) : width);
    }
    return a;
}

std::vector<model::Block> equal_columns(std::size_t n) {
    std::vector<model::Block> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        model::Block column = model::Block::of_kind(model::BlockKind::Column{1.0f / static_cast<float>(n)});
        column.children.push_back(model::Block::paragraph(""));
        out.push_back(std::move(column));
    }
    return out;
}

}  // namespace velto::columns
