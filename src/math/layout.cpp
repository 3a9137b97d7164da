// One formula: engine, span tree, walk, lines and the equation tag, cached per
// thread by everything that changes the drawing.

#include <cmath>
#include <cstring>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "src/math/math.hpp"

namespace velto::math {

namespace {

// Smallest ascent and depth of a line, as fractions of the font size. They add up to 1.2, so at
// size 10 even an empty line takes 9.155 above its baseline and 2.845 below it.
constexpr float MIN_ASCENT = 0.9155f;
constexpr float MIN_DEPTH = 0.2845f;
// Beyond this a formula is no longer readable on any screen; the text system
// clamps glyph sizes anyway.
constexpr float MAX_FONT_SIZE = 1024;

// A number wins over a value that is not one.
float max_number(float a, float b) {
    // std::max alone would not do: a comparison with NaN is false, so it would hand back its first
    // argument even when that is the NaN.
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}

struct KeyHash {
    std::size_t operator()(const LayoutKey& k) const {
        std::size_t h = std::hash<std::string>{}(k.source);
        // h takes part in every step through the shifts, so equal values in two fields do not
        // cancel out as with a plain xor. Equality still decides a lookup; a key field left out
        // here would only cost collisions.
        auto mix = [&](std::uint64_t v) {
            h ^= std::hash<std::uint64_t>{}(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        };
        mix(k.display);
        mix(k.font_size_bits);
        mix(k.color_rgba);
        mix(k.number_base);
        return h;
    }
};

using LayoutCache = std::unordered_map<LayoutKey, SharedLayout, KeyHash>;

// Each thread fills its own map, so no lock is needed, but a layout stored on one thread is not
// found on another.
LayoutCache& layout_cache() {
    thread_local LayoutCache cache;
    return cache;
}

fw::Hsla to_fw(theme::Hsla c) { return {c.h, c.s, c.l, c.a}; }

bool blank(std::string_view source) { return source.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos; }

}  // namespace

// Lays out the root's child elements one by one, glues them into lines, then stacks the lines and
// moves their items into one list. A tree without a formula root gives an empty layout of minimum
// height, not a null one.
SharedLayout layout_spans(const SpanElement& tree, float font_size, fw::Hsla color, bool display,
                          std::uint32_t number_base, fw::TextSystem& text) {
    auto layout = std::make_shared<FormulaLayout>();
    const float a_min = MIN_ASCENT * font_size, d_min = MIN_DEPTH * font_size;
    const SpanElement* root = find_formula_root(tree);
    if (!root) {
        layout->ascent = a_min;
        layout->depth = d_min;
        return layout;
    }
    MathStyle style;
    style.color = color;
    style.font_size = font_size;
    // One Walk serves all the lines, so the equation counter that starts at number_base is shared
    // by the whole formula.
    Walk walk{text, number_base};
    // Starting with one line keeps lines.back() valid before the first "newline" element and gives
    // an empty formula its minimum height.
    std::vector<FormulaRun> lines(1);
    std::optional<FormulaRun> tag;
    for (const auto& child : root->children) {
        const auto* e = child.as_element();
        if (!e) continue;
        if (e->has_class("newline")) {
            lines.emplace_back();
        } else if (e->has_class("tag")) {
            // The tag stays out of the lines, so it neither widens the formula nor shifts the
            // centring. If there are several, the last one is kept.
            tag = layout_span(walk, *e, style, root->classes, false);
        } else {
            append_run(lines.back(), layout_span(walk, *e, style, root->classes, false));
        }
    }
    float widest = 0;
    for (const auto& line : lines) widest = max_number(widest, line.width);
    float baseline = 0, previous_descent = 0, first_ascent = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto& line = lines[i];
        // Clamping happens per line, before stacking. At size 10, two lines of ascent 7 and depth
        // 2 count as 9.155 and 2.845 each: the second baseline lands at 2.845 + 9.155 = 12 and the
        // total depth is 14.845.
        const float ascent = max_number(line.ascent, a_min), descent = max_number(line.depth, d_min);
        if (i == 0) first_ascent = ascent;
        else baseline += previous_descent + ascent;
        previous_descent = descent;
        // Only display formulas centre their lines: with a widest line of 100, one of 60 moves
        // right by 20.
        const float dx = display ? (widest - line.width) * 0.5f : 0.f;
        for (auto& item : line.items) {
            item.move_by(dx, baseline);
            layout->items.push_back(std::move(item));
        }
    }
    layout->width = widest;
    layout->ascent = first_ascent;
    layout->depth = baseline + previous_descent;
    if (tag) layout->tag = FormulaTag{std::move(tag->items), tag->width, tag->ascent, tag->depth};
    return layout;
}

void append_run(FormulaRun& target, FormulaRun run) {
    for (auto& item : run.items) {
        // target.width is the pen position, so it must grow only after the items are shifted. With
        // a width of 12, an item at x = 3 ends up at 15.
        item.move_by(target.width, 0);
        target.items.push_back(std::move(item));
    }
    target.width += run.width;
    target.ascent = max_number(target.ascent, run.ascent);
    target.depth = max_number(target.depth, run.depth);
    target.has_extent = target.has_extent || run.has_extent;
    target.needs_width = target.needs_width || run.needs_width;
}

LayoutKey layout_key(std::string_view source, bool display, float font_size, fw::Hsla color,
                     std::uint32_t number_base) {
    LayoutKey key;
    key.source = std::string(source);
    key.display = display;
    // The size is compared by its bits, so sizes that differ only in the last bit get separate
    // entries.
    std::memcpy(&key.font_size_bits, &font_size, sizeof font_size);
    // Colours that round to the same four channel values share an entry, and with it the layout
    // made for whichever came first.
    const auto c = fw::to_rgba8(color);
    key.color_rgba = (std::uint32_t(c.r) << 24) | (std::uint32_t(c.g) << 16) | (std::uint32_t(c.b) << 8) | c.a;
    key.number_base = number_base;
    return key;
}

std::optional<SharedLayout> cached_layout(const LayoutKey& key) {
    auto& cache = layout_cache();
    auto it = cache.find(key);
    if (it == cache.end()) return std::nullopt;
    // The copied pointer keeps the layout alive even if the cache is emptied while the caller
    // still uses it.
    return it->second;
}

void store_layout(const LayoutKey& key, SharedLayout layout) {
    auto& cache = layout_cache();
    // The check comes before the insertion, so the map can reach 2001 entries; the next store then
    // empties it and leaves just the new one.
    if (cache.size() > CACHE_LIMIT) cache.clear();
    cache.insert_or_assign(key, std::move(layout));
}

std::size_t layout_cache_size() { return layout_cache().size(); }

SharedLayout layout_formula(std::string_view source, bool display, float font_size, fw::Hsla color,
                            std::uint32_t number_base, fw::TextSystem& text) {
    if (!std::isfinite(font_size) || font_size <= 0) return nullptr;
    // Clamped before the key is built, so sizes 1500 and 3000 share the entry for 1024.
    font_size = std::min(font_size, MAX_FONT_SIZE);
    const LayoutKey key = layout_key(source, display, font_size, color, number_base);
    if (auto hit = cached_layout(key)) return *hit;
    // Stays null when the engine or the parser fails, and is stored all the same, so a rejected
    // source does not run the engine again on every call.
    SharedLayout result;
    if (auto html = render_formula_html(source, display))
        if (auto tree = parse_span_tree(*html))
            result = layout_spans(*tree, font_size, color, display, number_base, text);
    store_layout(key, result);
    return result;
}

float coarse_scale(float scale) {
    // Written as a negation so that NaN also ends up as 1, meaning no shrinking.
    if (!(scale < 1)) return 1;
    constexpr float SMALLEST = 1.0f / 65536;
    // Keeps zero and negative scales away from the logarithm.
    if (!(scale > SMALLEST)) return SMALLEST;
    // For 0.7, log2 times 32 is about -16.47, floored to -17, which gives about 0.692. Rounding up
    // instead could make the formula wider than its room.
    return std::exp2(std::floor(std::log2(scale) * 32) / 32);
}

// Lays the formula out at full preview size to measure it, and a second time at a smaller size if
// it is too wide. Both results go through the layout cache.
std::shared_ptr<const PreviewFormula> inline_formula_element(std::size_t id, std::string_view source,
                                                             float available_width, fw::Hsla color,
                                                             std::uint32_t number_base, fw::TextSystem& text) {
    auto piece = std::make_shared<PreviewFormula>();
    piece->id = id;
    piece->offset = PREVIEW_MARGIN;
    const bool display = needs_display_mode(source);
    // An unbounded or damaged width means the room is unknown: nothing to fit.
    const bool known = std::isfinite(available_width);
    if (SharedLayout layout = layout_formula(source, display, PREVIEW_FORMULA_SIZE, color, number_base, text)) {
        // The formula and, when it has one, its equation number after the gap.
        const auto drawn_width = [](const FormulaLayout& l) {
            return l.width + (l.tag ? l.tag->width + PREVIEW_TAG_SPACING : 0.f);
        };
        if (known) {
            const float room = std::max(available_width - 2 * PREVIEW_MARGIN, PREVIEW_MIN_WIDTH);
            // The lower bounds keep the room positive and the divisor above zero, even for a
            // formula without width. An available width of 50 leaves 48.88 of room, so a formula
            // 97.76 wide gets scale 0.5.
            const float scale = std::min(room / std::max(drawn_width(*layout), PREVIEW_MIN_WIDTH), 1.f);
            if (scale < 1)
                if (auto smaller = layout_formula(source, display, PREVIEW_FORMULA_SIZE * coarse_scale(scale), color,
                                                  number_base, text))
                    layout = std::move(smaller);
        }
        // Measured again because the layout may have been replaced by the smaller one; if that
        // attempt returned null, the first layout is still in use.
        const float w = drawn_width(*layout);
        piece->display = display;
        piece->ascent = layout->ascent;
        piece->depth = layout->depth;
        piece->width = w + 2 * PREVIEW_MARGIN;
        if (display) {
            piece->ascent += PREVIEW_DISPLAY_SPACING;
            piece->depth += PREVIEW_DISPLAY_SPACING;
            if (known) {
                piece->width = available_width;
                // A formula 30 wide in 50 starts at 10. One that is too wide starts at the margin
                // instead of at a negative offset.
                piece->offset = std::max((available_width - w) * 0.5f, PREVIEW_MARGIN);
            }
        }
        piece->content = std::move(layout);
        return piece;
    }
    // Reached only when there is no layout. The piece keeps display false, so the label does not
    // claim a line of its own.
    const std::string_view label = i18n::tr(blank(source) ? "公式" : "无效公式");
    fw::TextRun run;
    run.len = label.size();
    run.font.family = ".SystemUIFont";
    run.font.weight = 400;
    run.color = to_fw(theme::rgb_color(0x737477));
    fw::ShapedLine line = text.shape_line(label, PREVIEW_PLACEHOLDER_SIZE, std::span(&run, 1));
    piece->width = line.width + 2 * PREVIEW_MARGIN;
    piece->ascent = line.ascent;
    piece->depth = line.descent;
    piece->content = std::move(line);
    return piece;
}

void item_primitives(std::span<const FormulaItem> items, fw::Point origin, std::vector<fw::PrimitiveKind>& out) {
    for (const auto& item : items) {
        switch (item.tag()) {
        case ItemTag::Glyphs: {
            const auto& g = std::get<GlyphsItem>(item);
            // An item's y is its baseline, so the ascent is taken off to get the top of the line
            // box: origin 100, y 12 and ascent 9 give 103. Rectangles and SVG pieces already store
            // their top edge.
            auto paint = fw::paint_line(g.line, {origin.x + g.x, origin.y + g.y - g.line.ascent},
                                        g.line.ascent + g.line.descent);
            for (auto& p : fw::line_primitives(paint)) out.push_back(std::move(p));
            break;
        }
        case ItemTag::Rect: {
            const auto& r = std::get<RectItem>(item);
            fw::Quad q;
            q.bounds = fw::bounds(origin.x + r.x, origin.y + r.y, r.width, r.height);
            q.background = r.color;
            out.emplace_back(std::move(q));
            break;
        }
        case ItemTag::Svg: {
            const auto& s = std::get<SvgItem>(item);
            fw::SvgPrimitive p;
            p.bounds = fw::bounds(origin.x + s.x, origin.y + s.y, s.width, s.height);
            p.path = s.path;
            p.data = s.data;
            p.color = s.color;
            out.emplace_back(std::move(p));
            break;
        }
        }
    }
}

}  // namespace velto::math
