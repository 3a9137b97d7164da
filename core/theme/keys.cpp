/*
 * Holds the built-in theme data: the table of theme keys with their two defaults, and the table of
 * interface colour tokens with two constants each. A key's default may name a token, which is
 * resolved by name while the key table is built, and that happens once, at the first request.
 * Lookups turn a key into its row position and a token name into its enumerator. Token colours are
 * stored in their light form and pass through adapt_color at each read, so both tables stay the
 * same whatever the appearance.
 */
#include "core/theme/theme.hpp"

namespace velto::theme {

namespace {

using K = ThemeKeyKind;

// The alternative is picked by index, here and in flag, so a number and a truth value cannot be
// taken for each other by conversion. Reordering the alternatives of ThemeDefault means changing
// the 0 here and the 5 there.
ThemeDefault num(float v) { return ThemeDefault(std::in_place_index<0>, v); }
// Keeps the name beside the token it resolves to. A name that is not in TOKEN_NAMES does not stop
// the build of the table: the default then stands for UiToken::text, so a misspelt name in a row
// shows as the text colour.
ThemeDefault tok(std::string_view name) { return DefToken{name, token_by_name(name).value_or(UiToken::text)}; }
// The raw number goes in without adaptation. The table is built once, and a colour adapted here
// would keep the appearance of that moment for the rest of the run.
ThemeDefault rgb(std::uint32_t v) { return DefColour{v}; }
ThemeDefault font(std::string_view family) { return DefFont{family}; }
ThemeDefault flag(bool v) { return ThemeDefault(std::in_place_index<5>, v); }
// No index is needed: the argument's own type selects the alternative.
ThemeDefault border(BorderStyle s) { return s; }
// Used in colour rows alone. In the second column just "title.color" has it; the headings there
// are ABSENT instead, so the two markers are not interchangeable.
const ThemeDefault INHERIT = DefInherit{};
// Appears in the second column and not in the first, which has a value or INHERIT in each row.
// Code reading the second default has to expect a row without a value of its own.
const ThemeDefault ABSENT = DefAbsent{};

// Each row gives the key, its two defaults, a selector with a property, and the kind of value. The
// kind is needed beside the property: "a.underline" and "done.strike" both write text-decoration,
// one as Underline and one as LineThrough. A row's position is what theme_key_index answers, so a
// row put in the middle moves the positions after it. Line heights are lengths and not ratios, so
// they do not follow a changed size: in the second column h1 has 26 × 1.4 = 36.4, and a new size
// needs a new line beside it.
std::vector<ThemeKeyRow> build_theme_key_table() {
    return {
        {"page.bg", tok("bg_body"), tok("bg_body"), ".page", "background-color", K::Colour},
        {"page.color", tok("text"), tok("text"), ".page", "color", K::Colour},
        {"page.font", font(".SystemUIFont"), font(".SystemUIFont"), ".page", "font-family", K::FontFamily},
        {"page.size", num(15.0f), num(16.0f), ".page", "font-size", K::Length},
        {"page.line", num(22.0f), num(26.0f), ".page", "line-height", K::Length},
        {"page.width", num(820.0f), num(820.0f), ".page", "max-width", K::Length},
        {"page.caret", tok("caret"), tok("caret"), ".page", "caret-color", K::Colour},
        {"selection", tok("selection"), tok("selection"), "::selection", "background-color", K::Colour},
        {"p.gap", num(13.0f), num(8.0f), "p", "margin-bottom", K::Length},
        {"title.font", font(".SystemUIFont"), font(".SystemUIFont"), ".title", "font-family", K::FontFamily},
        {"title.size", num(34.0f), num(34.0f), ".title", "font-size", K::Length},
        {"title.line", num(55.25f), num(55.25f), ".title", "line-height", K::Length},
        {"title.weight", num(700.0f), num(500.0f), ".title", "font-weight", K::Weight},
        {"title.color", INHERIT, INHERIT, ".title", "color", K::Colour},
        {"h1.font", font(".SystemUIFont"), ABSENT, "h1", "font-family", K::FontFamily},
        {"h1.size", num(21.0f), num(26.0f), "h1", "font-size", K::Length},
        {"h1.line", num(27.0f), num(36.4f), "h1", "line-height", K::Length},
        {"h1.weight", num(700.0f), num(500.0f), "h1", "font-weight", K::Weight},
        {"h1.color", INHERIT, ABSENT, "h1", "color", K::Colour},
        {"h1.mt", num(48.0f), num(26.0f), "h1", "margin-top", K::Length},
        {"h1.mb", num(16.0f), num(10.0f), "h1", "margin-bottom", K::Length},
        {"h2.font", font(".SystemUIFont"), ABSENT, "h2", "font-family", K::FontFamily},
        {"h2.size", num(19.0f), num(22.0f), "h2", "font-size", K::Length},
        {"h2.line", num(25.0f), num(30.8f), "h2", "line-height", K::Length},
        {"h2.weight", num(700.0f), num(500.0f), "h2", "font-weight", K::Weight},
        {"h2.color", INHERIT, ABSENT, "h2", "color", K::Colour},
        {"h2.mt", num(36.0f), num(22.0f), "h2", "margin-top", K::Length},
        {"h2.mb", num(16.0f), num(8.0f), "h2", "margin-bottom", K::Length},
        {"h3.font", font(".SystemUIFont"), ABSENT, "h3", "font-family", K::FontFamily},
        {"h3.size", num(18.0f), num(20.0f), "h3", "font-size", K::Length},
        {"h3.line", num(24.0f), num(28.0f), "h3", "line-height", K::Length},
        {"h3.weight", num(600.0f), num(500.0f), "h3", "font-weight", K::Weight},
        {"h3.color", INHERIT, ABSENT, "h3", "color", K::Colour},
        {"h3.mt", num(28.0f), num(20.0f), "h3", "margin-top", K::Length},
        {"h3.mb", num(12.0f), num(8.0f), "h3", "margin-bottom", K::Length},
        {"h4.font", font(".SystemUIFont"), ABSENT, "h4", "font-family", K::FontFamily},
        {"h4.size", num(16.0f), num(18.0f), "h4", "font-size", K::Length},
        {"h4.line", num(25.0f), num(25.2f), "h4", "line-height", K::Length},
        {"h4.weight", num(600.0f), num(500.0f), "h4", "font-weight", K::Weight},
        {"h4.color", INHERIT, ABSENT, "h4", "color", K::Colour},
        {"h4.mt", num(16.0f), num(18.0f), "h4", "margin-top", K::Length},
        {"h4.mb", num(16.0f), num(8.0f), "h4", "margin-bottom", K::Length},
        {"h5.font", font(".SystemUIFont"), ABSENT, "h5", "font-family", K::FontFamily},
        {"h5.size", num(15.0f), num(16.0f), "h5", "font-size", K::Length},
        {"h5.line", num(22.0f), num(26.0f), "h5", "line-height", K::Length},
        {"h5.weight", num(600.0f), num(500.0f), "h5", "font-weight", K::Weight},
        {"h5.color", INHERIT, ABSENT, "h5", "color", K::Colour},
        {"h5.mt", num(13.0f), num(18.0f), "h5", "margin-top", K::Length},
        {"h5.mb", num(13.0f), num(8.0f), "h5", "margin-bottom", K::Length},
        {"h6.font", font(".SystemUIFont"), ABSENT, "h6", "font-family", K::FontFamily},
        {"h6.size", num(15.0f), num(16.0f), "h6", "font-size", K::Length},
        {"h6.line", num(22.0f), num(26.0f), "h6", "line-height", K::Length},
        {"h6.weight", num(600.0f), num(500.0f), "h6", "font-weight", K::Weight},
        {"h6.color", INHERIT, ABSENT, "h6", "color", K::Colour},
        {"h6.mt", num(13.0f), num(16.0f), "h6", "margin-top", K::Length},
        {"h6.mb", num(13.0f), num(8.0f), "h6", "margin-bottom", K::Length},
        {"h7.font", font(".SystemUIFont"), ABSENT, "h7", "font-family", K::FontFamily},
        {"h7.size", num(15.0f), num(16.0f), "h7", "font-size", K::Length},
        {"h7.line", num(22.0f), num(26.0f), "h7", "line-height", K::Length},
        {"h7.weight", num(600.0f), num(500.0f), "h7", "font-weight", K::Weight},
        {"h7.color", INHERIT, ABSENT, "h7", "color", K::Colour},
        {"h7.mt", num(13.0f), num(16.0f), "h7", "margin-top", K::Length},
        {"h7.mb", num(13.0f), num(8.0f), "h7", "margin-bottom", K::Length},
        {"h8.font", font(".SystemUIFont"), ABSENT, "h8", "font-family", K::FontFamily},
        {"h8.size", num(15.0f), num(16.0f), "h8", "font-size", K::Length},
        {"h8.line", num(22.0f), num(26.0f), "h8", "line-height", K::Length},
        {"h8.weight", num(600.0f), num(500.0f), "h8", "font-weight", K::Weight},
        {"h8.color", INHERIT, ABSENT, "h8", "color", K::Colour},
        {"h8.mt", num(13.0f), num(16.0f), "h8", "margin-top", K::Length},
        {"h8.mb", num(13.0f), num(8.0f), "h8", "margin-bottom", K::Length},
        {"h9.font", font(".SystemUIFont"), ABSENT, "h9", "font-family", K::FontFamily},
        {"h9.size", num(15.0f), num(16.0f), "h9", "font-size", K::Length},
        {"h9.line", num(22.0f), num(26.0f), "h9", "line-height", K::Length},
        {"h9.weight", num(600.0f), num(500.0f), "h9", "font-weight", K::Weight},
        {"h9.color", INHERIT, ABSENT, "h9", "color", K::Colour},
        {"h9.mt", num(13.0f), num(16.0f), "h9", "margin-top", K::Length},
        {"h9.mb", num(13.0f), num(8.0f), "h9", "margin-bottom", K::Length},
        {"strong.weight", num(700.0f), ABSENT, "strong", "font-weight", K::Weight},
        {"strong.color", INHERIT, ABSENT, "strong", "color", K::Colour},
        {"a.color", tok("link"), tok("link"), "a", "color", K::Colour},
        {"a.underline", flag(false), ABSENT, "a", "text-decoration", K::Underline},
        {"a.underline-color", INHERIT, ABSENT, "a", "text-decoration-color", K::Colour},
        {"a.hover", tok("link_hover"), tok("link_hover"), "a:hover", "color", K::Colour},
        {"code.color", INHERIT, ABSENT, "code", "color", K::Colour},
        {"code.bg", tok("code_chip"), ABSENT, "code", "background-color", K::Colour},
        {"code.border", tok("code_chip_border"), ABSENT, "code", "border-color", K::Colour},
        {"code.radius", num(3.0f), ABSENT, "code", "border-radius", K::Length},
        {"code.pad", num(4.0f), ABSENT, "code", "padding-left", K::Length},
        {"pre.font", font(".AppleSystemUIFontMonospaced"), font("Menlo"), "pre", "font-family", K::FontFamily},
        {"pre.size", num(13.0f), ABSENT, "pre", "font-size", K::Length},
        {"pre.line", num(20.0f), ABSENT, "pre", "line-height", K::Length},
        {"pre.color", tok("code_text"), tok("code_text"), "pre", "color", K::Colour},
        {"pre.bg", tok("code_bg"), tok("code_bg"), "pre", "background-color", K::Colour},
        {"pre.border", tok("code_border"), tok("code_border"), "pre", "border-color", K::Colour},
        {"pre.radius", num(6.0f), ABSENT, "pre", "border-radius", K::Length},
        {"pre.numbers", flag(true), ABSENT, ".line-numbers", "display", K::Display},
        {"pre.number-color", tok("code_line_number"), tok("code_line_number"), ".line-numbers", "color", K::Colour},
        {"pre.gutter", tok("code_gutter"), tok("code_gutter"), ".line-numbers", "background-color", K::Colour},
        {"quote.bar", num(4.0f), ABSENT, "blockquote", "border-left-width", K::Length},
        {"quote.bar-color", tok("quote_bar"), tok("quote_bar"), "blockquote", "border-left-color", K::Colour},
        {"quote.indent", num(16.0f), ABSENT, "blockquote", "padding-left", K::Length},
        {"quote.color", INHERIT, ABSENT, "blockquote", "color", K::Colour},
        {"quote.italic", flag(false), ABSENT, "blockquote", "font-style", K::Italic},
        {"list.indent", num(25.0f), ABSENT, "ul", "padding-left", K::Length},
        {"bullet.color", INHERIT, ABSENT, "ul li::marker", "color", K::Colour},
        {"number.color", INHERIT, ABSENT, "ol li::marker", "color", K::Colour},
        {"task.size", num(17.0f), ABSENT, ".task", "width", K::Length},
        {"task.radius", num(5.0f), ABSENT, ".task", "border-radius", K::Length},
        {"task.border", tok("todo_box"), tok("todo_box"), ".task", "border-color", K::Colour},
        {"task.checked", tok("primary"), ABSENT, ".task:checked", "background-color", K::Colour},
        {"task.check", rgb(0xFFFFFF), ABSENT, ".task:checked", "color", K::Colour},
        {"done.color", tok("todo_done"), tok("todo_done"), ".task-done", "color", K::Colour},
        {"done.strike", flag(true), ABSENT, ".task-done", "text-decoration", K::LineThrough},
        {"hr.style", border(BorderStyle::dotted), ABSENT, "hr", "border-top-style", K::BorderStyle},
        {"hr.width", num(1.5f), ABSENT, "hr", "border-top-width", K::Length},
        {"hr.color", tok("separator_dots"), tok("separator_dots"), "hr", "border-top-color", K::Colour},
        {"table.size", num(14.0f), ABSENT, "table", "font-size", K::Length},
        {"table.line-height", num(20.0f), ABSENT, "table", "line-height", K::Length},
        {"table.line", tok("table_line"), tok("table_line"), "table", "border-color", K::Colour},
        {"table.radius", num(0.0f), ABSENT, "table", "border-radius", K::Length},
        {"th.bg", tok("table_header"), tok("table_header"), "th", "background-color", K::Colour},
        {"callout.radius", num(4.0f), ABSENT, ".callout", "border-radius", K::Length},
        {"callout.border", num(1.0f), ABSENT, ".callout", "border-width", K::Length},
        {"callout.pad-y", num(12.0f), ABSENT, ".callout", "padding-top", K::Length},
        {"callout.pad-x", num(14.0f), ABSENT, ".callout", "padding-left", K::Length},
        {"syntax.comment", rgb(0x8D9096), rgb(0x8D9096), ".token.comment", "color", K::Colour},
        {"syntax.keyword", rgb(0xB2565C), rgb(0xB2565C), ".token.keyword", "color", K::Colour},
        {"syntax.tag", rgb(0xB2565C), rgb(0xB2565C), ".token.tag", "color", K::Colour},
        {"syntax.string", rgb(0x89713A), rgb(0x89713A), ".token.string", "color", K::Colour},
        {"syntax.number", rgb(0x9759B3), rgb(0x9759B3), ".token.number", "color", K::Colour},
        {"syntax.literal", rgb(0x9759B3), rgb(0x9759B3), ".token.boolean", "color", K::Colour},
        {"syntax.type", rgb(0x3878B1), rgb(0x3878B1), ".token.class-name", "color", K::Colour},
        {"syntax.attr", rgb(0x3878B1), rgb(0x3878B1), ".token.attr-name", "color", K::Colour},
        {"syntax.function", rgb(0x5F7E43), rgb(0x5F7E43), ".token.function", "color", K::Colour},
    };
}

// One built-in colour, written for the light appearance. The dark form is not stored beside it but
// computed by token_default, so changing a constant here changes both appearances.
struct TokenConstant {
    // Packed as 0xRRGGBB, the layout hex_hsla takes apart; opacity has no place in it and is kept
    // separately.
    std::uint32_t rgb;
    // From 0 to 1. Below 1 the colour lets through what lies behind it, so it looks different on
    // each background: the first "line_divider" is black at 0.06, while an opaque grey would look
    // the same everywhere.
    float alpha;
};

// Craft first, feishu second, in token order.
constexpr std::array<std::array<TokenConstant, 2>, TOKEN_COUNT> TOKEN_DEFAULTS = {{
    {{{0x1F2225, 1.0f}, {0x1F2329, 1.0f}}},      // text
    {{{0x737477, 1.0f}, {0x646A73, 1.0f}}},      // text_caption
    {{{0x9C9FA0, 1.0f}, {0x8F959E, 1.0f}}},      // text_placeholder
    {{{0x1F2225, 0.25f}, {0xBBBFC4, 1.0f}}},     // block_placeholder
    {{{0x1F2225, 0.3f}, {0xBBBFC4, 1.0f}}},      // text_disabled
    {{{0x303335, 1.0f}, {0x2B2F36, 1.0f}}},      // text_code
    {{{0x105592, 1.0f}, {0x336DF4, 1.0f}}},      // link
    {{{0x144571, 1.0f}, {0x245BDB, 1.0f}}},      // link_hover
    {{{0x3A85F7, 1.0f}, {0x1456F0, 1.0f}}},      // primary
    {{{0x3A85F7, 1.0f}, {0x336DF4, 1.0f}}},      // primary_500
    {{{0xF0F5FE, 1.0f}, {0xF0F4FF, 1.0f}}},      // primary_fill_1
    {{{0xFFFFFF, 1.0f}, {0xFFFFFF, 1.0f}}},      // bg_body
    {{{0xF7F7F7, 1.0f}, {0xF5F6F7, 1.0f}}},      // bg_overlay
    {{{0x000000, 0.06f}, {0x1F2329, 0.15f}}},    // line_divider
    {{{0x000000, 0.08f}, {0xDEE0E3, 1.0f}}},     // line_border
    {{{0x000000, 0.045f}, {0x1F2329, 0.08f}}},   // fill_hover
    {{{0x000000, 0.06f}, {0x1F2329, 0.1f}}},     // fill_hover_strong
    {{{0x000000, 0.09f}, {0x1F2329, 0.12f}}},    // fill_pressed
    {{{0xE3EDFD, 1.0f}, {0xE0E9FF, 1.0f}}},      // fill_turninto_active
    {{{0x3A85F7, 0.24f}, {0x1456F0, 0.18f}}},    // selection
    {{{0x3A85F7, 0.08f}, {0x1456F0, 0.1f}}},     // block_hover
    {{{0x3A85F7, 0.14f}, {0x1456F0, 0.18f}}},    // block_selected
    {{{0x000000, 0.06f}, {0xEFF0F1, 1.0f}}},     // handle_active
    {{{0xF7F7F7, 1.0f}, {0xF2F3F5, 1.0f}}},      // size_cell
    {{{0xEAEBEB, 1.0f}, {0xEFF0F1, 1.0f}}},      // size_cell_border
    {{{0x9CC0FA, 1.0f}, {0x94B4FF, 1.0f}}},      // size_cell_active
    {{{0xE3EDFD, 1.0f}, {0xE0E9FF, 1.0f}}},      // size_cell_disabled
    {{{0x000000, 0.08f}, {0x1F2329, 0.08f}}},    // swatch_border
    {{{0x000000, 0.03f}, {0x646A73, 0.05f}}},    // block_bg_area
    {{{0x1F2225, 0.5f}, {0x646A73, 0.7f}}},      // todo_done
    {{{0x000000, 0.22f}, {0x1F2329, 0.3f}}},     // scrollbar_thumb
    {{{0x000000, 0.08f}, {0x1F2329, 0.1f}}},     // shadow
    {{{0x3A85F7, 0.35f}, {0xC2D4FF, 1.0f}}},     // code_hover_ring
    {{{0x1F2225, 0.82f}, {0xBBBFC4, 1.0f}}},     // quote_bar
    {{{0x3A85F7, 1.0f}, {0x1F2329, 1.0f}}},      // caret
    {{{0x3A85F7, 1.0f}, {0x10A893, 1.0f}}},      // pinned
    {{{0xF8F8F8, 1.0f}, {0xF2F3F5, 1.0f}}},      // table_header
    {{{0x000000, 0.09f}, {0x000000, 0.09f}}},    // table_line
    {{{0xDEDFE0, 1.0f}, {0xDEE0E3, 1.0f}}},      // table_bar_hover
    {{{0xC6DAFC, 1.0f}, {0xC5D3FB, 1.0f}}},      // table_bar_selected
    {{{0xFF6467, 1.0f}, {0xFF7570, 1.0f}}},      // danger_bar
    {{{0xFEF2F2, 1.0f}, {0xFEF0F0, 1.0f}}},      // danger_cell
    {{{0xE7000B, 1.0f}, {0xF54A45, 1.0f}}},      // danger
    {{{0xEFF0F1, 0.84f}, {0xEFF0F1, 0.84f}}},    // window
    {{{0x1F2225, 0.85f}, {0x1F2225, 0.85f}}},    // sidebar_text
    {{{0x000000, 0.045f}, {0x000000, 0.045f}}},  // sidebar_hover
    {{{0x000000, 0.072f}, {0x000000, 0.072f}}},  // sidebar_selected
    {{{0x333739, 1.0f}, {0x333739, 1.0f}}},      // sidebar_section
    {{{0x000000, 0.075f}, {0x000000, 0.075f}}},  // button_border
    {{{0xF8F8F8, 1.0f}, {0xF8F8F8, 1.0f}}},      // code_chip
    {{{0xE2E3E3, 1.0f}, {0xE2E3E3, 1.0f}}},      // code_chip_border
    {{{0xFBFBFB, 1.0f}, {0xFBFBFB, 1.0f}}},      // code_bg
    {{{0xF8F8F8, 1.0f}, {0xF8F8F8, 1.0f}}},      // code_gutter
    {{{0xE8E8E8, 1.0f}, {0xE8E8E8, 1.0f}}},      // code_gutter_line
    {{{0xEAEBEB, 1.0f}, {0xEAEBEB, 1.0f}}},      // code_border
    {{{0xC2C2C3, 1.0f}, {0xC2C2C3, 1.0f}}},      // code_line_number
    {{{0x7E8287, 1.0f}, {0x7E8287, 1.0f}}},      // caption
    {{{0x3A85F7, 1.0f}, {0x3A85F7, 1.0f}}},      // menu_highlight
    {{{0xFAFAFA, 1.0f}, {0xFAFAFA, 1.0f}}},      // popover_bg
    {{{0x1F2225, 0.5f}, {0x1F2225, 0.5f}}},      // separator_dots
    {{{0x000000, 0.22f}, {0x000000, 0.22f}}},    // todo_box
    {{{0x4C4D50, 1.0f}, {0x4C4D50, 1.0f}}},      // code_text
}};

// The position of a name is the value of its UiToken, and TOKEN_DEFAULTS runs in the same order:
// "link" is entry 6 here, and entry 6 there holds 0x105592 and 0x336DF4. A new token therefore
// goes to the same place in the enumeration and in both arrays. The compiler rejects too many
// entries but not too few: missing ones at the end become empty names and black with alpha 0, and
// a swapped pair goes unnoticed.
constexpr std::array<std::string_view, TOKEN_COUNT> TOKEN_NAMES = {
    "text",
    "text_caption",
    "text_placeholder",
    "block_placeholder",
    "text_disabled",
    "text_code",
    "link",
    "link_hover",
    "primary",
    "primary_500",
    "primary_fill_1",
    "bg_body",
    "bg_overlay",
    "line_divider",
    "line_border",
    "fill_hover",
    "fill_hover_strong",
    "fill_pressed",
    "fill_turninto_active",
    "selection",
    "block_hover",
    "block_selected",
    "handle_active",
    "size_cell",
    "size_cell_border",
    "size_cell_active",
    "size_cell_disabled",
    "swatch_border",
    "block_bg_area",
    "todo_done",
    "scrollbar_thumb",
    "shadow",
    "code_hover_ring",
    "quote_bar",
    "caret",
    "pinned",
    "table_header",
    "table_line",
    "table_bar_hover",
    "table_bar_selected",
    "danger_bar",
    "danger_cell",
    "danger",
    "window",
    "sidebar_text",
    "sidebar_hover",
    "sidebar_selected",
    "sidebar_section",
    "button_border",
    "code_chip",
    "code_chip_border",
    "code_bg",
    "code_gutter",
    "code_gutter_line",
    "code_border",
    "code_line_number",
    "caption",
    "menu_highlight",
    "popover_bg",
    "separator_dots",
    "todo_box",
    "code_text",
};

}  // namespace

// The rows live until the program ends and are not changed after they are built, so the span and
// the positions in it may be kept.
std::span<const ThemeKeyRow> theme_key_table() {
    // Built at the first call, and by one thread even when several arrive together. The builder
    // calls token_by_name, which must not come back to this function: entering a static's
    // initialiser again while it runs is undefined.
    static const std::vector<ThemeKeyRow> rows = build_theme_key_table();
    return rows;
}

}  // namespace velto::theme

namespace velto::themes {

// Maps each key to its position in `rows`. The map's keys are views and not copies, so the text
// they point at has to outlive the map; theme_key_index passes the table that lasts for the whole
// run.
std::unordered_map<std::string_view, std::size_t> collect_key_index(std::span<const theme::ThemeKeyRow> rows) {
    std::unordered_map<std::string_view, std::size_t> map;
    // A repeated key keeps its last position.
    for (std::size_t i = 0; i < rows.size(); ++i) map[rows[i].key] = i;
    return map;
}

}  // namespace velto::themes

namespace velto::theme {

// Answers the key's position in theme_key_table, counted from 0: "page.bg" is 0 and "p.gap" is 8.
// The match is exact, with upper and lower case distinct. Positions hold for one build of the
// table; what has to last beyond that should store the key itself.
std::optional<std::size_t> theme_key_index(std::string_view key) {
    // The map is made at the first call, which also builds the key table if nothing has asked for
    // it yet; later calls just look up.
    static const auto index = themes::collect_key_index(theme_key_table());
    auto it = index.find(key);
    // An unknown key must be told apart from position 0, which is a real row.
    if (it == index.end()) return std::nullopt;
    return it->second;
}

// The length is part of the type, so callers can loop or index up to TOKEN_COUNT without asking
// for a size. An index into the span converts straight to the UiToken of that name, as
// token_by_name does.
std::span<const std::string_view, TOKEN_COUNT> token_names() { return TOKEN_NAMES; }

// Goes through the names in order and answers the first exact match: "link" is found at 6 and
// becomes the enumerator of value 6. It reads a compile-time array and no lazily built state,
// which lets tok call it while the key table is still under construction.
std::optional<UiToken> token_by_name(std::string_view name) {
    const auto names = token_names();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<UiToken>(i);
    // Left to the caller to judge: tok falls back to the text token, others may want to refuse the
    // name.
    return std::nullopt;
}

// The built-in colour of a token in one of the two base themes, ready for the current appearance.
// The result is right for the mode at the time of the call, so a kept colour has to be fetched
// again after update_dark_mode reports a change.
Hsla token_default(UiToken token, std::uint8_t base) {
    // Base 1 takes the second column and any other number the first, so an unknown base cannot
    // index past the pair: for "link", base 1 gives 0x336DF4, and 0 or 7 give 0x105592. The token
    // itself is not checked and must be below TOKEN_COUNT.
    const auto& c = TOKEN_DEFAULTS[static_cast<std::size_t>(token)][base == 1 ? 1 : 0];
    // Alpha passes through the adaptation unchanged, so a translucent token stays as translucent
    // in the dark; its colour alone moves, as with black at 0.06, which becomes a near-white at
    // 0.06.
    return adapt_color(hex_hsla(c.rgb, c.alpha));
}

}  // namespace velto::theme
