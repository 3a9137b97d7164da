#pragma once
// Colours of the interface: the colour forms, the dark appearance's
// adaptation, shadows and the named UI tokens the current theme sets.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/flags/flags.hpp"

namespace velto::model {
struct ModelColor;
}

namespace velto::theme {

// Hue as a fraction of a full turn; every channel 0..1. The colour form of
// every theme value; the framework converts it at the UI boundary.
struct Hsla {
    float h = 0;
    float s = 0;
    float l = 0;
    float a = 1;
    bool operator==(const Hsla&) const = default;
};

struct Rgba {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;
    bool operator==(const Rgba&) const = default;
};

// Plain conversions; neither touches the dark appearance.
Hsla rgba_to_hsla(float r, float g, float b, float a);
Rgba hsla_to_rgba(Hsla c);
// Opaque #RRGGBB with the given alpha, not adapted.
Hsla hex_hsla(std::uint32_t rgb, float alpha = 1.0f);

// ---- dark appearance ----

// Set while the dark appearance is in effect; written only by update_dark_mode.
inline std::atomic<bool> DARK_MODE{false};

// While set on a thread, every adapter of this module returns its input
// unchanged on that thread (light previews drawn inside a dark window).
inline thread_local bool no_adaptation = false;

// The dark flag as the adapters see it on the calling thread.
inline bool dark_appearance() { return DARK_MODE.load(std::memory_order_relaxed) && !no_adaptation; }

// The platform reports the system appearance here; "follow the system" reads it.
void set_system_dark(bool dark);

// Recomputes DARK_MODE from the `appearance` preference: exactly "dark" or
// "light", anything else follows the system. Bumps STYLE_GENERATION and
// answers true when the flag changed.
bool update_dark_mode(std::string_view appearance);

Hsla adapt_color(Hsla c);
Hsla adapt_background(Hsla c);
Hsla flatten_on_white(Hsla c);
Hsla rgb_color(std::uint32_t rgb);
Hsla mix_rgb(std::uint32_t a, std::uint32_t b, float t);

struct BoxShadow {
    Hsla color;
    float offset_x = 0;
    float offset_y = 0;
    float blur = 0;
    float spread = 0;
    bool operator==(const BoxShadow&) const = default;
};

std::span<const BoxShadow> shadow_xs();
std::span<const BoxShadow> shadow_sm();
std::span<const BoxShadow> shadow_md();
std::span<const BoxShadow> shadow_lg();
std::span<const BoxShadow> shadow_xl();
std::span<const BoxShadow> shadow_layered();

// ---- UI colour tokens ----

inline constexpr std::size_t TOKEN_COUNT = 62;

enum class UiToken : std::uint8_t {
    text,
    text_caption,
    text_placeholder,
    block_placeholder,
    text_disabled,
    text_code,
    link,
    link_hover,
    primary,
    primary_500,
    primary_fill_1,
    bg_body,
    bg_overlay,
    line_divider,
    line_border,
    fill_hover,
    fill_hover_strong,
    fill_pressed,
    fill_turninto_active,
    selection,
    block_hover,
    block_selected,
    handle_active,
    size_cell,
    size_cell_border,
    size_cell_active,
    size_cell_disabled,
    swatch_border,
    block_bg_area,
    todo_done,
    scrollbar_thumb,
    shadow,
    code_hover_ring,
    quote_bar,
    caret,
    pinned,
    table_header,
    table_line,
    table_bar_hover,
    table_bar_selected,
    danger_bar,
    danger_cell,
    danger,
    window,
    sidebar_text,
    sidebar_hover,
    sidebar_selected,
    sidebar_section,
    button_border,
    code_chip,
    code_chip_border,
    code_bg,
    code_gutter,
    code_gutter_line,
    code_border,
    code_line_number,
    caption,
    menu_highlight,
    popover_bg,
    separator_dots,
    todo_box,
    code_text,
};

// The 62 names in token order, as theme files and the key table write them.
std::span<const std::string_view, TOKEN_COUNT> token_names();
std::optional<UiToken> token_by_name(std::string_view name);

// A token's built-in default for a base (0 craft, 1 feishu), adapted.
Hsla token_default(UiToken token, std::uint8_t base);

// The token's colour on the current theme: its slot when set, else the
// default of the base that FEISHU_BASE names.
Hsla token_color(UiToken token);

Hsla token_text();
Hsla token_text_caption();
Hsla token_text_placeholder();
Hsla token_text_disabled();
Hsla token_text_code();
Hsla token_primary();
Hsla token_primary_500();
Hsla token_bg_body();
Hsla token_line_divider();
Hsla token_line_border();
Hsla token_fill_hover_strong();
Hsla token_code_hover_ring();
Hsla token_danger();

inline Hsla rgb_ffffff() { return rgb_color(0xFFFFFF); }
inline Hsla rgb_f8f8f8() { return rgb_color(0xF8F8F8); }
inline Hsla rgb_fbfbfb() { return rgb_color(0xFBFBFB); }
inline Hsla rgb_eaebeb() { return rgb_color(0xEAEBEB); }
inline Hsla rgb_e2e3e3() { return rgb_color(0xE2E3E3); }
inline Hsla rgb_e8e8e8() { return rgb_color(0xE8E8E8); }
inline Hsla rgb_c2c2c3() { return rgb_color(0xC2C2C3); }
inline Hsla rgb_7e8287() { return rgb_color(0x7E8287); }
inline Hsla rgb_4c4d50() { return rgb_color(0x4C4D50); }
inline Hsla black_a075() { return adapt_color(hex_hsla(0x000000, 0.075f)); }
inline Hsla black_a09() { return adapt_color(hex_hsla(0x000000, 0.09f)); }
inline Hsla black_a22() { return adapt_color(hex_hsla(0x000000, 0.22f)); }
inline Hsla slate_a50() { return adapt_color(hex_hsla(0x1F2225, 0.5f)); }

// ---- theme key table ----

enum class BorderStyle : std::uint8_t { dotted = 0, solid = 1, dashed = 2 };

enum class ThemeKeyKind : std::uint8_t {
    Length,
    Weight,
    Colour,
    FontFamily,
    Underline,
    LineThrough,
    Display,
    Italic,
    BorderStyle,
};

struct DefToken {
    std::string_view name;
    UiToken token = UiToken::text;  // resolved from the name once, when the table is built
    bool operator==(const DefToken&) const = default;
};
struct DefColour {
    std::uint32_t rgb = 0;
    bool operator==(const DefColour&) const = default;
};
struct DefInherit {
    bool operator==(const DefInherit&) const = default;
};
struct DefFont {
    std::string_view family;
    bool operator==(const DefFont&) const = default;
};
struct DefAbsent {
    bool operator==(const DefAbsent&) const = default;
};

// Tags 0 number, 1 UI token, 2 colour constant, 3 inherit, 4 font family,
// 5 flag, 6 border style, 7 absent (the base does not use the key).
using ThemeDefault = std::variant<float, DefToken, DefColour, DefInherit, DefFont, bool, BorderStyle, DefAbsent>;
inline std::uint8_t tag(const ThemeDefault& d) { return static_cast<std::uint8_t>(d.index()); }

struct ThemeKeyRow {
    std::string_view key;
    ThemeDefault craft;
    ThemeDefault feishu;
    std::string_view selector;
    std::string_view property;
    ThemeKeyKind kind = ThemeKeyKind::Length;
    bool operator==(const ThemeKeyRow&) const = default;
};

// The 134 rows in table order; built once, alive for the process.
std::span<const ThemeKeyRow> theme_key_table();
std::optional<std::size_t> theme_key_index(std::string_view key);

// ---- theme record ----

struct NoColour {
    bool operator==(const NoColour&) const = default;
};

// Tags 0 number, 1 colour, 2 text, 3 flag, 4 border style, 5 none (the file
// said explicitly that the colour is not set).
using ThemeValue = std::variant<float, Hsla, std::string, bool, BorderStyle, NoColour>;
inline std::uint8_t tag(const ThemeValue& v) { return static_cast<std::uint8_t>(v.index()); }

struct Theme {
    std::array<std::optional<Hsla>, TOKEN_COUNT> tokens{};
    // Keys are views of the key table's own texts, which live for the process.
    std::unordered_map<std::string_view, ThemeValue> values;
    std::unordered_map<std::string, Hsla> palette;
    std::uint8_t base = 0;  // 0 craft, 1 feishu

    bool operator==(const Theme&) const = default;

    static Theme with_base(std::uint8_t base);

    float number(std::string_view key) const;
    bool flag(std::string_view key) const;
    std::string_view font(std::string_view key) const;
    BorderStyle line_style(std::string_view key) const;
    std::optional<Hsla> color(std::string_view key) const;
    std::optional<Hsla> palette_color(std::string_view group, std::string_view name) const;
};

std::string heading_font(int level);
std::optional<Hsla> heading_color(int level);
float heading_weight(int level);

struct TextMetrics {
    float size = 0;
    float line = 0;
    float margin_top = 0;
    float margin_bottom = 0;
    bool operator==(const TextMetrics&) const = default;
};
TextMetrics heading_metrics(int level);
TextMetrics title_metrics();

// ---- colour names ----

// The six shades of a base name (gray, red, orange, yellow, green, blue,
// purple, spelled exactly so), as 0xRRGGBB.
std::optional<std::array<std::uint32_t, 6>> palette_shades(std::string_view name);

// The document model's colour, adapted, with its own alpha.
Hsla from_model_color(const model::ModelColor& m);

// Colours of a colour name per role, ready to draw; nothing when the name
// has no colour for the role. The theme's palette wins, then the look of the
// base that FEISHU_BASE names.
std::optional<Hsla> text_color(std::string_view name);
std::optional<Hsla> background_color(std::string_view name);
std::optional<Hsla> callout_color(std::string_view name);
std::optional<Hsla> border_color(std::string_view name);
std::optional<Hsla> named_color(std::string_view name);
std::optional<Hsla> tint_color(std::string_view name);
std::optional<Hsla> highlight_color(std::string_view name);
std::optional<Hsla> accent_color(std::string_view name);

// The feishu look of a name whatever the theme and the base flag say.
std::optional<Hsla> feishu_callout_color(std::string_view name);
std::optional<Hsla> feishu_text_color(std::string_view name);
std::optional<Hsla> feishu_border_color(std::string_view name);

}  // namespace velto::theme

namespace velto::themes {

// The key-to-row index of the theme key table, in table order.
std::unordered_map<std::string_view, std::size_t> collect_key_index(std::span<const theme::ThemeKeyRow> rows);

using theme::Hsla;
using theme::Theme;

// Bumped whenever the current theme is replaced or the dark flag changes;
// layout caches mix it into their keys.
inline std::atomic<std::uint64_t> STYLE_GENERATION{0};

// The theme every lookup reads; the empty craft theme until one is selected.
std::shared_ptr<const Theme> current_theme();
// Replaces the current theme and bumps STYLE_GENERATION. Only the registry's
// selection calls this.
void install_current_theme(std::shared_ptr<const Theme> theme);

// The base text style of the document page; the framework turns it into
// its own text style with every other attribute at its default.
struct PageTextStyle {
    Hsla color;
    float font_size = 0;
    float line_height = 0;
    float font_weight = 400;
    bool operator==(const PageTextStyle&) const = default;
};
PageTextStyle page_text_style();

}  // namespace velto::themes
