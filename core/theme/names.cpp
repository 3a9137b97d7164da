/*
 * Turns a colour name such as "light-red" into a colour ready to draw, by role. The text,
 * background, callout and border lookups first ask the current theme's palette, then follow the
 * base flag: set, it leads to the document model's colours; clear, to the built-in shades below.
 * The other lookups skip the palette and the flag. A name that the chosen source lacks gives an
 * empty result, not a substitute colour.
 */
#include "core/model/model.hpp"
#include "core/theme/theme.hpp"

namespace velto::theme {

namespace {

struct Shades {
    std::string_view name;
    std::array<std::uint32_t, 6> shades;
};

// Text, highlight, three tints, border, fill base.
constexpr Shades PALETTE[] = {
    {"red", {0xCB0424, 0xFF9898, 0xFEF2F2, 0xFFE2E2, 0xFFC9C9, 0xEF052A}},
    {"blue", {0x003FA1, 0x72C2FF, 0xEFF6FF, 0xDBEAFE, 0xBEDBFF, 0x004ABD}},
    {"gray", {0x868B90, 0xB8C0C5, 0xF5F5F5, 0xEBEBEB, 0xE0E0E0, 0x9EA4AA}},
    {"green", {0x008658, 0x39FF91, 0xECFDF5, 0xD0FAE5, 0xA4F4CF, 0x009E68}},
    {"yellow", {0xD4A100, 0xFFF100, 0xFEFCE8, 0xFEF9C2, 0xFFF085, 0xF9BD00}},
    {"purple", {0x4A00D9, 0xC49BFF, 0xF5F3FF, 0xEDE9FE, 0xDDD6FF, 0x5700FF}},
    {"orange", {0xD97C00, 0xFFB86A, 0xFFF7ED, 0xFFEDD4, 0xFFD6A8, 0xFF9200}},
};

constexpr std::string_view LIGHT = "light-";
constexpr std::string_view MEDIUM = "medium-";

// Removes one prefix at most and answers a view into the caller's text, so "medium-blue" gives
// "blue" and a plain name comes back whole.
std::string_view strip_prefix(std::string_view name) {
    if (name.starts_with(LIGHT)) return name.substr(LIGHT.size());
    if (name.starts_with(MEDIUM)) return name.substr(MEDIUM.size());
    return name;
}

// Scales the channels from 0..255 to 0..1 and leaves alpha as it is. The result is not adapted, so
// callers pick adapt_color or flatten_on_white.
Hsla model_hsla(const model::ModelColor& m) {
    return rgba_to_hsla(static_cast<float>(m.red) / 255.0f, static_cast<float>(m.green) / 255.0f,
                        static_cast<float>(m.blue) / 255.0f, m.alpha);
}

bool feishu() { return themes::FEISHU_BASE.load(std::memory_order_relaxed); }

std::optional<Hsla> model_color(std::optional<model::ModelColor> m) {
    if (!m) return std::nullopt;
    return from_model_color(*m);
}

// The result is already adapted by palette_color, so callers return it as it is.
std::optional<Hsla> own_palette(std::string_view group, std::string_view name) {
    return themes::current_theme()->palette_color(group, name);
}

}  // namespace

std::optional<std::array<std::uint32_t, 6>> palette_shades(std::string_view name) {
    for (const Shades& s : PALETTE)
        if (s.name == name) return s.shades;
    return std::nullopt;
}

Hsla from_model_color(const model::ModelColor& m) { return adapt_color(model_hsla(m)); }

std::optional<Hsla> text_color(std::string_view name) {
    if (auto own = own_palette("color", name)) return own;
    if (feishu()) return model_color(model::text_colour(name));
    if (auto shades = palette_shades(name)) return rgb_color((*shades)[0]);
    return std::nullopt;
}

std::optional<Hsla> background_color(std::string_view name) {
    if (auto own = own_palette("background", name)) return own;
    if (feishu()) return model_color(model::background_colour(name));
    return tint_color(name);
}

std::optional<Hsla> callout_color(std::string_view name) {
    if (auto own = own_palette("callout", name)) return own;
    if (feishu()) return model_color(model::fill_colour(name));
    return tint_color(name);
}

std::optional<Hsla> border_color(std::string_view name) {
    // Prefixed and plain names share one palette entry: "light-red" and "red" both read
    // "border.red". The model lookup below gets the full name.
    if (auto own = own_palette("border", strip_prefix(name))) return own;
    if (feishu()) return model_color(model::border_colour(name));
    return named_color(name);
}

std::optional<Hsla> named_color(std::string_view name) {
    std::string_view base = strip_prefix(name);
    // Comes after the prefix is gone, so "light-neutral" also ends at gray, whose fifth shade is
    // 0xE0E0E0.
    if (base == "neutral") base = "gray";
    if (auto shades = palette_shades(base)) return rgb_color((*shades)[4]);
    return std::nullopt;
}

std::optional<Hsla> tint_color(std::string_view name) {
    bool light = name.starts_with(LIGHT);
    auto shades = palette_shades(strip_prefix(name));
    if (!shades) return std::nullopt;
    return mix_rgb((*shades)[5], 0xFFFFFF, light ? 0.925f : 0.85f);
}

// The prefix sets only the opacity: "light-red" lays 0xFF9898 over white at 0.35, "red" and
// "medium-red" at 0.65.
std::optional<Hsla> highlight_color(std::string_view name) {
    float alpha = name.starts_with(LIGHT) ? 0.35f : 0.65f;
    auto shades = palette_shades(strip_prefix(name));
    if (!shades) return std::nullopt;
    return flatten_on_white(hex_hsla((*shades)[1], alpha));
}

std::optional<Hsla> accent_color(std::string_view name) {
    auto m = model::accent_colour(name);
    if (!m) return std::nullopt;
    return flatten_on_white(model_hsla(*m));
}

std::optional<Hsla> feishu_callout_color(std::string_view name) { return model_color(model::fill_colour(name)); }
std::optional<Hsla> feishu_text_color(std::string_view name) { return model_color(model::text_colour(name)); }
std::optional<Hsla> feishu_border_color(std::string_view name) { return model_color(model::border_colour(name)); }

}  // namespace velto::theme
