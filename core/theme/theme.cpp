/*
 * Resolves theme keys and UI tokens to values, and holds the current theme. A lookup tries the
 * theme's own value first, then the key table's default for the theme's base, then a fixed
 * fallback or an empty result. The free functions for tokens, headings, the title and the page
 * take the current theme and run these lookups on it. That theme sits in one atomic slot, and
 * replacing it bumps the style generation.
 */
#include <algorithm>

#include <fmt/format.h>

#include "core/theme/theme.hpp"

namespace velto::theme {

namespace {

const ThemeKeyRow* row_of(std::string_view key) {
    auto index = theme_key_index(key);
    return index ? &theme_key_table()[*index] : nullptr;
}

// Only 1 selects feishu; every other value reads the craft column. A null row, from an unknown
// key, passes through as null.
const ThemeDefault* base_default(const ThemeKeyRow* row, std::uint8_t base) {
    if (!row) return nullptr;
    return base == 1 ? &row->feishu : &row->craft;
}

const ThemeValue* own_value(const Theme& theme, std::string_view key) {
    auto it = theme.values.find(key);
    return it == theme.values.end() ? nullptr : &it->second;
}

// Null for a missing default and also for one of another type, which lets callers chain their
// fallbacks without checking tags.
template <typename T>
const T* default_as(const ThemeDefault* d) {
    return d ? std::get_if<T>(d) : nullptr;
}

int clamp_level(int level) { return std::clamp(level, 1, 9); }

// Heading keys preformatted so per-frame lookups allocate nothing.
struct HeadingKeys {
    std::array<std::string, 9> font, color, weight, size, line, mt, mb;
};

// Built on the first call and shared afterwards; initialization of a local static is thread-safe.
const HeadingKeys& heading_keys() {
    static const HeadingKeys keys = [] {
        HeadingKeys k;
        for (int n = 1; n <= 9; ++n) {
            auto i = static_cast<std::size_t>(n - 1);
            k.font[i] = fmt::format("h{}.font", n);
            k.color[i] = fmt::format("h{}.color", n);
            k.weight[i] = fmt::format("h{}.weight", n);
            k.size[i] = fmt::format("h{}.size", n);
            k.line[i] = fmt::format("h{}.line", n);
            k.mt[i] = fmt::format("h{}.mt", n);
            k.mb[i] = fmt::format("h{}.mb", n);
        }
        return k;
    }();
    return keys;
}

// Out-of-range levels use the nearest heading: 0 becomes level 1 at index 0, and 12 becomes level
// 9 at index 8.
std::size_t level_index(int level) { return static_cast<std::size_t>(clamp_level(level) - 1); }

// A token's own slot in the theme, else the default of the base; adapted either way.
Hsla token_in(const Theme& theme, UiToken token, std::uint8_t base) {
    if (const auto& slot = theme.tokens[static_cast<std::size_t>(token)]) return adapt_color(*slot);
    // Already adapted by token_default, so adapting it here would do it twice.
    return token_default(token, base);
}

std::uint8_t current_base() { return themes::FEISHU_BASE.load(std::memory_order_relaxed) ? 1 : 0; }

}  // namespace

Theme Theme::with_base(std::uint8_t base) {
    Theme theme;
    theme.base = base;
    return theme;
}

// An own value that is not a number is passed over as if it were unset.
float Theme::number(std::string_view key) const {
    if (const ThemeValue* v = own_value(*this, key))
        if (const float* f = std::get_if<float>(v)) return *f;
    const ThemeKeyRow* row = row_of(key);
    if (const float* f = default_as<float>(base_default(row, base))) return *f;
    // Reached when the theme's base has no number for the key, for example a feishu default marked
    // absent; the craft number then stands in.
    if (const float* f = default_as<float>(base_default(row, 0))) return *f;
    return 0.0f;
}

bool Theme::flag(std::string_view key) const {
    if (const ThemeValue* v = own_value(*this, key))
        if (const bool* b = std::get_if<bool>(v)) return *b;
    const ThemeKeyRow* row = row_of(key);
    if (const bool* b = default_as<bool>(base_default(row, base))) return *b;
    if (const bool* b = default_as<bool>(base_default(row, 0))) return *b;
    return false;
}

// The view may point into this theme's own string, so it must not outlive the theme. There is no
// second try with the craft default, unlike in number and flag.
std::string_view Theme::font(std::string_view key) const {
    if (const ThemeValue* v = own_value(*this, key))
        if (const std::string* s = std::get_if<std::string>(v)) return *s;
    if (const DefFont* f = default_as<DefFont>(base_default(row_of(key), base))) return f->family;
    return ".SystemUIFont";
}

BorderStyle Theme::line_style(std::string_view key) const {
    if (const ThemeValue* v = own_value(*this, key))
        if (const BorderStyle* s = std::get_if<BorderStyle>(v)) return *s;
    if (const BorderStyle* s = default_as<BorderStyle>(base_default(row_of(key), base))) return *s;
    return BorderStyle::dotted;
}

// A default that names a token goes through the theme's token slots, so setting one token also
// recolours the keys that default to it. Inherited, absent and unknown keys give an empty result.
std::optional<Hsla> Theme::color(std::string_view key) const {
    if (const ThemeValue* v = own_value(*this, key)) {
        if (const Hsla* c = std::get_if<Hsla>(v)) return adapt_color(*c);
        // An explicit "no colour" ends the search here; falling through would bring the default
        // back.
        if (std::holds_alternative<NoColour>(*v)) return std::nullopt;
    }
    const ThemeDefault* d = base_default(row_of(key), base);
    if (const DefToken* t = default_as<DefToken>(d)) return token_in(*this, t->token, base);
    if (const DefColour* c = default_as<DefColour>(d)) return rgb_color(c->rgb);
    return std::nullopt;
}

std::optional<Hsla> Theme::palette_color(std::string_view group, std::string_view name) const {
    // Spares building the key string when the theme has no palette.
    if (palette.empty()) return std::nullopt;
    std::string key;
    key.reserve(group.size() + 1 + name.size());
    // Group and name join with a dot, so "callout" and "red" look up "callout.red".
    key.append(group).append(".").append(name);
    auto it = palette.find(key);
    if (it == palette.end()) return std::nullopt;
    return group == "highlight" ? flatten_on_white(it->second) : adapt_color(it->second);
}

// The base comes from FEISHU_BASE, not from the theme's own base field, which Theme::color uses.
Hsla token_color(UiToken token) { return token_in(*themes::current_theme(), token, current_base()); }

Hsla token_text() { return token_color(UiToken::text); }
Hsla token_text_caption() { return token_color(UiToken::text_caption); }
Hsla token_text_placeholder() { return token_color(UiToken::text_placeholder); }
Hsla token_text_disabled() { return token_color(UiToken::text_disabled); }
Hsla token_text_code() { return token_color(UiToken::text_code); }
Hsla token_primary() { return token_color(UiToken::primary); }
Hsla token_primary_500() { return token_color(UiToken::primary_500); }
Hsla token_bg_body() { return token_color(UiToken::bg_body); }
Hsla token_line_divider() { return token_color(UiToken::line_divider); }
Hsla token_line_border() { return token_color(UiToken::line_border); }
Hsla token_fill_hover_strong() { return token_color(UiToken::fill_hover_strong); }
Hsla token_code_hover_ring() { return token_color(UiToken::code_hover_ring); }
Hsla token_danger() { return token_color(UiToken::danger); }

// Copies the name because the view may point into the theme, and the pointer holding that theme is
// released when the statement ends.
std::string heading_font(int level) {
    return std::string(themes::current_theme()->font(heading_keys().font[level_index(level)]));
}

std::optional<Hsla> heading_color(int level) {
    return themes::current_theme()->color(heading_keys().color[level_index(level)]);
}

float heading_weight(int level) { return themes::current_theme()->number(heading_keys().weight[level_index(level)]); }

TextMetrics heading_metrics(int level) {
    // Holding one pointer makes all four numbers come from the same theme, even if another is
    // installed meanwhile.
    auto theme = themes::current_theme();
    const auto& k = heading_keys();
    std::size_t i = level_index(level);
    return {theme->number(k.size[i]), theme->number(k.line[i]), theme->number(k.mt[i]), theme->number(k.mb[i])};
}

TextMetrics title_metrics() {
    auto theme = themes::current_theme();
    return {theme->number("title.size"), theme->number("title.line"), 0.0f, 0.0f};
}

}  // namespace velto::theme

namespace velto::themes {

namespace {

// Starts out null, which current_theme takes as "nothing installed" and answers with the default
// theme.
std::atomic<std::shared_ptr<const Theme>>& current_slot() {
    static std::atomic<std::shared_ptr<const Theme>> slot;
    return slot;
}

const std::shared_ptr<const Theme>& default_theme() {
    static const std::shared_ptr<const Theme> theme = std::make_shared<const Theme>(Theme::with_base(0));
    return theme;
}

}  // namespace

// The returned pointer shares ownership, so a caller can go on reading its theme after a
// replacement.
std::shared_ptr<const Theme> current_theme() {
    if (auto theme = current_slot().load()) return theme;
    return default_theme();
}

// Installing null brings the default theme back. The store must precede the bump: otherwise a
// reader could see the new generation, still load the old theme and cache its layout under the new
// number.
void install_current_theme(std::shared_ptr<const Theme> theme) {
    current_slot().store(std::move(theme));
    STYLE_GENERATION.fetch_add(1);
}

PageTextStyle page_text_style() {
    auto theme = current_theme();
    PageTextStyle style;
    // The colour follows the FEISHU_BASE flag, while the size and line height below follow the
    // theme's own base.
    style.color = theme::token_in(*theme, theme::UiToken::text, theme::current_base());
    style.font_size = theme->number("page.size");
    style.line_height = theme->number("page.line");
    style.font_weight = 400;
    return style;
}

}  // namespace velto::themes
