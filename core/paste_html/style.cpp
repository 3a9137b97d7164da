/*
 * Turns an element's name and its inline CSS into the style its text runs take. The walk gets an
 * element's declarations from style_declarations, lower-cased, and passes them with the parent's
 * style to inline_style, which applies the tag first and then each declaration in order. Colours
 * are read by parse_css_color and kept only when they match a named colour of the model. Nothing
 * is shared between calls, and a value that cannot be read leaves the inherited style as it was.
 */
#include <gumbo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "core/paste_html/detail.hpp"

namespace velto::paste {

using detail::ascii_lower;

int detail::hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<float> detail::read_float(std::string_view text) {
    text = trim_space(text);
    if (text.empty()) return std::nullopt;
    // from_chars takes a minus sign but no plus, so the plus goes first.
    if (text.front() == '+') text.remove_prefix(1);
    // from_chars, not strtof: the decimal point must not follow the user's locale.
    float value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number, so "12px" gives nothing, and isfinite turns away the "inf"
    // and "nan" that from_chars accepts.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

namespace {

using detail::hex_digit;
using detail::read_float;

struct TextColourRow {
    std::uint32_t rgb;
    const char* name;  // nullptr removes the colour
};

// Matched exactly on 0xRRGGBB; a colour that is not listed leaves the inherited one in place.
constexpr TextColourRow TEXT_COLOURS[] = {
    {0x1F2329, nullptr},  {0x8F959E, "gray"},  {0xD83931, "red"},  {0xDE7802, "orange"},
    {0xDC9B04, "yellow"}, {0x2EA121, "green"}, {0x245BDB, "blue"}, {0x6425D0, "purple"},
};

constexpr std::string_view BACKGROUND_NAMES[] = {
    "light-gray", "light-red",    "light-orange", "light-yellow", "light-green",
    "light-blue", "light-purple", "medium-gray",  "gray",         "red",
    "orange",     "yellow",       "green",        "blue",         "purple",
};

void apply_weight(PasteStyle& style, std::string_view value) {
    if (value.empty() || value == "+" || value == "-") return;
    if (value == "bold" || value == "bolder") {
        style.bold = true;
        return;
    }
    if (value == "normal" || value == "lighter") {
        style.bold = false;
        return;
    }
    // 700 is bold and 600 is not; a value that is no plain number changes nothing.
    if (auto weight = parse_unsigned(value)) style.bold = *weight >= 700;
}

void apply_declaration(PasteStyle& style, const StyleDeclaration& d) {
    const std::string& p = d.property;
    const std::string& v = d.value;
    if (p == "color") {
        auto colour = parse_css_color(v);
        // Text colours carry no transparency, so only a nearly opaque colour counts: alpha 0.99
        // passes, 0.5 is ignored.
        if (!colour || std::fabs(colour->alpha - 1.0f) >= 0.02f) return;
        // rgb(216, 57, 49) packs to 0xD83931, the row named "red".
        std::uint32_t rgb = (std::uint32_t(colour->red) << 16) | (std::uint32_t(colour->green) << 8) | colour->blue;
        for (const auto& row : TEXT_COLOURS) {
            if (row.rgb != rgb) continue;
            if (row.name) style.color = row.name;
            else style.color.reset();
            return;
        }
    } else if (p == "background" || p == "background-color") {
        auto colour = parse_css_color(v);
        if (!colour) return;
        // A fully transparent background clears the inherited one, whatever its channels.
        if (colour->alpha == 0.0f) {
            style.background.reset();
            return;
        }
        // The first name in list order wins when two share a colour. With no match the inherited
        // background stays.
        for (std::string_view name : BACKGROUND_NAMES) {
            auto candidate = model::accent_colour(name);
            if (!candidate) continue;
            if (candidate->red == colour->red && candidate->green == colour->green && candidate->blue == colour->blue &&
                std::fabs(candidate->alpha - colour->alpha) < 0.02f) {
                style.background = std::string(name);
                return;
            }
        }
    } else if (p == "font-style") {
        // Any other value, such as "normal", switches italic off, even inside an i element.
        style.italic = v.starts_with("italic") || v.starts_with("oblique");
    } else if (p == "font-weight") {
        apply_weight(style, v);
    } else if (p == "text-decoration" || p == "text-decoration-line") {
        // Decorations are only ever added here: "none" does not remove an underline that came from
        // a parent or from the tag.
        if (v.find("underline") != std::string::npos) style.underline = true;
        if (v.find("line-through") != std::string::npos) style.strikethrough = true;
    }
}

}  // namespace

// Alignment is left out because it belongs to the paragraph, and flush_paragraphs receives it
// separately.
model::TextStyle PasteStyle::run_style() const {
    model::TextStyle s;
    s.object = object;
    s.link = link;
    s.color = color;
    s.background = background;
    s.bold = bold;
    s.italic = italic;
    s.underline = underline;
    s.strikethrough = strikethrough;
    s.code = code;
    return s;
}

std::optional<std::uint32_t> parse_unsigned(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    // An unsigned from_chars takes no minus sign and reports 4294967296 as out of range; both give
    // nothing, as do trailing characters.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Lower-casing here lets the readers of these declarations compare names and keywords exactly. A
// node without a style attribute gives an empty list.
std::vector<StyleDeclaration> style_declarations(const HtmlNode* node) {
    auto style = html_attribute(node, "style");
    if (!style) return {};
    auto declarations = parse_style_declarations(*style);
    for (auto& d : declarations) {
        d.property = ascii_lower(d.property);
        d.value = ascii_lower(d.value);
    }
    return declarations;
}

std::optional<CssColor> parse_css_color(std::string_view value) {
    value = trim_space(value);
    constexpr std::string_view IMPORTANT = "!important";
    while (value.ends_with(IMPORTANT)) value.remove_suffix(IMPORTANT.size());
    // Trimmed again, since "#fff !important" leaves a space once the suffix is gone.
    value = trim_space(value);
    if (value.starts_with('#')) {
        std::string_view hex = value.substr(1);
        if (hex.size() != 3 && hex.size() != 6) return std::nullopt;
        for (char c : hex)
            if (hex_digit(c) < 0) return std::nullopt;
        CssColor colour;
        if (hex.size() == 3) {
            // A short digit stands for itself doubled: f is 15 * 17 = 255, the same as ff.
            colour.red = static_cast<std::uint8_t>(hex_digit(hex[0]) * 17);
            colour.green = static_cast<std::uint8_t>(hex_digit(hex[1]) * 17);
            colour.blue = static_cast<std::uint8_t>(hex_digit(hex[2]) * 17);
        } else {
            colour.red = static_cast<std::uint8_t>(hex_digit(hex[0]) * 16 + hex_digit(hex[1]));
            colour.green = static_cast<std::uint8_t>(hex_digit(hex[2]) * 16 + hex_digit(hex[3]));
            colour.blue = static_cast<std::uint8_t>(hex_digit(hex[4]) * 16 + hex_digit(hex[5]));
        }
        return colour;
    }
    std::string_view inner;
    // The lengths drop the prefix and the closing bracket: "rgb(1,2,3)" has 10 characters, and 5
    // remain from position 4.
    if (value.starts_with("rgba(") && value.ends_with(')')) inner = value.substr(5, value.size() - 6);
    else if (value.starts_with("rgb(") && value.ends_with(')')) inner = value.substr(4, value.size() - 5);
    else return std::nullopt;
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Runs one past the end so that the last piece is closed too. Empty pieces are skipped, so "1,
    // 2, 3" and "1 2 3 / 0.5" split into three and four pieces; whatever follows a fourth is
    // ignored.
    for (std::size_t i = 0; i <= inner.size(); ++i) {
        if (i == inner.size() || inner[i] == ',' || inner[i] == ' ' || inner[i] == '/') {
            if (i > start) pieces.push_back(inner.substr(start, i - start));
            start = i + 1;
            if (pieces.size() == 4) break;
        }
    }
    if (pieces.size() < 3) return std::nullopt;
    std::uint8_t channels[3];
    for (int i = 0; i < 3; ++i) {
        auto number = read_float(pieces[i]);
        if (!number) return std::nullopt;
        // Clamped before the cast, because converting a float outside the range of the integer
        // type is undefined. Fractions are cut off: 127.9 becomes 127.
        channels[i] = static_cast<std::uint8_t>(std::clamp(*number, 0.0f, 255.0f));
    }
    CssColor colour{channels[0], channels[1], channels[2], 1.0f};
    if (pieces.size() >= 4) {
        // An alpha that cannot be read rejects the whole colour rather than counting as opaque.
        auto alpha = read_float(pieces[3]);
        if (!alpha) return std::nullopt;
        colour.alpha = *alpha;
    }
    return colour;
}

PasteStyle inline_style(const PasteStyle& parent, const HtmlNode* node, std::string_view name,
                        std::span<const StyleDeclaration> declarations) {
    PasteStyle style = parent;
    if (name == "a") {
        if (auto href = html_attribute(node, "href")) {
            std::string address = trimmed_text(std::string(*href));
            // An address that is turned down leaves any link inherited from the parent.
            if (is_link_address(address)) style.link = std::move(address);
        }
    } else if (name == "b" || name == "strong") {
        style.bold = true;
    } else if (name == "i" || name == "em" || name == "cite" || name == "dfn" || name == "var") {
        style.italic = true;
    } else if (name == "u" || name == "ins") {
        style.underline = true;
    } else if (name == "s" || name == "strike" || name == "del") {
        style.strikethrough = true;
    } else if (name == "code" || name == "tt" || name == "kbd" || name == "samp") {
        style.code = true;
    }
    // Declarations come after the tag so that they can override it: a b element with font-weight
    // normal ends up not bold.
    for (const auto& d : declarations) apply_declaration(style, d);
    return style;
}

}  // namespace velto::paste
