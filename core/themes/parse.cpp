/*
 * Turns theme CSS into a Theme plus a list of problems; a value that can't be read is reported and
 * skipped, and only an unknown --theme-base fails the whole parse. Comments are stripped, the text
 * is cut into rules, and the :root variables are gathered first, because they choose the base and
 * are needed to resolve var() elsewhere. Parser then rewrites shorthands into key table rows and
 * queues them as text in source order. The values are read in a second pass, since em lengths
 * depend on font sizes that may be declared further down.
 */
#include <algorithm>

#include <fmt/format.h>

#include "core/i18n/i18n.hpp"
#include "core/themes/text.hpp"
#include "core/themes/themes.hpp"
#include "core/utf8/fold_case.hpp"
#include "core/utf8/utf8.hpp"

namespace velto::themes {

namespace {

using theme::ThemeKeyKind;
using theme::ThemeKeyRow;
using theme::ThemeValue;

// Owns copies of its text, because scan_rules works on a temporary string that is gone once the
// rules are built. Both lists keep source order, which decides the winner when a property is
// repeated.
struct ThemeRule {
    std::vector<std::string> selectors;
    std::vector<std::pair<std::string, std::string>> declarations;
};

// Pairs a key table row with value text that has var() resolved but is not yet interpreted. The
// row pointer leads into the table, so the table must outlive the assignment.
struct KeyAssignment {
    const ThemeKeyRow* row = nullptr;
    std::string value;
};

// Calls enter at assign_rewritten, may pass through assign_border, and end in assign_key_value,
// the one place that queues an assignment.
struct Parser {
    std::vector<std::string> problems;
    // Duplicates stay in the list on purpose: last_value_of searches from the back and the final
    // loop overwrites, so a later declaration beats an earlier one.
    std::vector<KeyAssignment> assignments;

    void problem(std::string text) { problems.push_back(std::move(text)); }

    void assign_key_value(std::string_view selector, std::string_view property, std::string_view value);
    void assign_border(std::string_view selector, std::string_view base, std::string_view value);
    void assign_rewritten(std::string_view selector, std::string_view property, std::string_view value);
};

std::string strip_comments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (;;) {
        std::size_t open = text.find("/*");
        if (open == std::string_view::npos) break;
        out.append(text.substr(0, open));
        std::size_t close = text.find("*/", open + 2);
        // An unclosed comment swallows the rest of the text, so only what came before it is
        // returned.
        if (close == std::string_view::npos) return out;
        text.remove_prefix(close + 2);
    }
    out.append(text);
    return out;
}

// Cuts a rule body at semicolons that are outside quotes and parentheses, so a value such as
// url(data:a;b) stays in one piece. The pieces are views into body and must not outlive it.
std::vector<std::string_view> split_body(std::string_view body) {
    std::vector<std::string_view> pieces;
    char quote = 0;
    long depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ';' && depth == 0) {
            pieces.push_back(body.substr(start, i - start));
            start = i + 1;
        }
    }
    // The tail after the last semicolon is added even when empty, so a final declaration needs no
    // semicolon. An empty tail has no colon and is dropped by split_css_declaration.
    pieces.push_back(body.substr(start));
    return pieces;
}

// Each pass takes the text up to the next brace as the selector list and the matching braces as
// the body. For "p{a:b}" open is 1, end is 5, the body is "a:b" and scanning resumes at 6.
std::vector<ThemeRule> scan_rules(std::string_view css) {
    std::vector<ThemeRule> rules;
    std::size_t i = 0;
    while (i < css.size()) {
        std::size_t open = css.find('{', i);
        if (open == std::string_view::npos) break;
        std::string_view selector_text = css.substr(i, open - i);
        // Stays at the end of the text when the brace is never closed, so such a rule still yields
        // the declarations it has.
        std::size_t end = css.size();
        int depth = 0;
        for (std::size_t j = open; j < css.size(); ++j) {
            if (css[j] == '{') {
                // Counting nested braces lets a block such as @media be stepped over whole,
                // instead of ending at its first inner closing brace.
                ++depth;
            } else if (css[j] == '}' && --depth == 0) {
                end = j;
                break;
            }
        }
        std::string_view body = css.substr(open + 1, end - std::min(end, open + 1));
        i = end + 1;
        // At-rules and bodies with nested blocks are dropped without a problem entry. Their inner
        // rules are not applied either, because i already points past the outer block.
        if (utf8::trim_space(selector_text).starts_with('@') || body.find('{') != std::string_view::npos) continue;
        ThemeRule rule;
        std::string_view rest = utf8::trim_space(selector_text);
        for (;;) {
            std::size_t comma = rest.find(',');
            // With no comma left, substr takes the whole remainder. A selector that normalizes to
            // nothing, as after a trailing comma, is left out.
            std::string normal = normalize_selector(rest.substr(0, comma));
            if (!normal.empty()) rule.selectors.push_back(std::move(normal));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        for (std::string_view piece : split_body(body))
            if (auto decl = split_css_declaration(piece)) rule.declarations.push_back(std::move(*decl));
        rules.push_back(std::move(rule));
    }
    return rules;
}

bool has_root(const ThemeRule& rule) { return std::ranges::find(rule.selectors, ":root") != rule.selectors.end(); }

// The names accepted after the group prefix of a palette variable. The three lists differ in which
// shades they admit: medium-red is valid for background and callout but not for highlight.
constexpr std::string_view COLOR_NAMES[] = {"gray", "red", "orange", "yellow", "green", "blue", "purple"};
constexpr std::string_view BLOCK_NAMES[] = {"light-gray",   "light-red",   "light-orange",  "light-yellow",
                                            "light-green",  "light-blue",  "light-purple",  "medium-gray",
                                            "gray",         "medium-red",  "medium-orange", "medium-yellow",
                                            "medium-green", "medium-blue", "medium-purple"};
constexpr std::string_view HIGHLIGHT_NAMES[] = {"light-gray",  "light-red",  "light-orange", "light-yellow",
                                                "light-green", "light-blue", "light-purple", "medium-gray",
                                                "gray",        "red",        "orange",       "yellow",
                                                "green",       "blue",       "purple"};

struct PaletteGroup {
    std::string_view group;
    std::span<const std::string_view> names;
};

// Drives the palette loop in parse_theme_css: --callout-light-red matches the callout group and is
// stored under the key callout.light-red.
constexpr PaletteGroup PALETTE_GROUPS[] = {
    {"color", COLOR_NAMES},         {"background", BLOCK_NAMES}, {"callout", BLOCK_NAMES},
    {"highlight", HIGHLIGHT_NAMES}, {"border", COLOR_NAMES},
};

// Looks up the row for a selector and property and queues the value unread. A pair without a row
// becomes a problem that names the selector and property but not the value.
void Parser::assign_key_value(std::string_view selector, std::string_view property, std::string_view value) {
    std::string_view marker_candidates[] = {"ul li::marker", "ol li::marker"};
    std::span<const std::string_view> candidates(&selector, 1);
    // A bare li::marker stands for both list kinds, so one declaration can queue two assignments.
    // It counts as found if either kind has a row.
    if (selector == "li::marker") candidates = marker_candidates;
    bool found = false;
    auto rows = theme::theme_key_table();
    for (std::string_view candidate : candidates) {
        auto it = std::ranges::find_if(
            rows, [&](const ThemeKeyRow& r) { return r.selector == candidate && r.property == property; });
        if (it == rows.end()) continue;
        assignments.push_back({&*it, std::string(value)});
        found = true;
    }
    if (!found) problem(fmt::format("{} {{ {} }}", selector, property));
}

// Splits a border shorthand into width, style and colour, in whatever order they come, and queues
// them as separate properties under base. Parts that are not given are not queued, so earlier
// values for them stand.
void Parser::assign_border(std::string_view selector, std::string_view base, std::string_view value) {
    std::vector<std::string_view> words;
    int depth = 0;
    std::size_t start = std::string_view::npos;
    // Runs one step past the end and treats that position as a space, so the last word is flushed
    // by the same branch as the others.
    for (std::size_t i = 0; i <= value.size(); ++i) {
        bool end = i == value.size();
        char c = end ? ' ' : value[i];
        if (c == '(') ++depth;
        if (c == ')') --depth;
        // Spaces inside parentheses don't split: "1px solid rgb(0, 0, 0)" gives three words, the
        // last being the whole colour.
        bool split = end || ((c == ' ' || c == '\t' || c == '\n' || c == '\r') && depth <= 0);
        if (split) {
            if (start != std::string_view::npos) words.push_back(value.substr(start, i - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = i;
        }
    }
    std::optional<std::string_view> width, style, colour;
    // Words are never empty, so reading w[0] is valid. A word that is neither a known style nor
    // starts with a digit or a dot is taken as the colour, and read_value gets to reject it later.
    for (std::string_view w : words) {
        // "none" is expressed as a zero width, which replaces any width given earlier.
        if (w == "none") width = "0";
        else if (w == "solid" || w == "dotted" || w == "dashed") style = w;
        else if ((w[0] >= '0' && w[0] <= '9') || w[0] == '.') width = w;
        else colour = w;
    }
    if (width) assign_key_value(selector, fmt::format("{}-width", base), *width);
    // The style is passed on for border-top only; for the other bases it is dropped without a
    // problem entry.
    if (style && base == "border-top") assign_key_value(selector, "border-top-style", *style);
    if (colour) assign_key_value(selector, fmt::format("{}-color", base), *colour);
}

// Maps the CSS forms a theme may use onto the narrower set of properties in the key table. The
// order matters: shorthands return early, and whatever falls through is looked up under its own
// name.
void Parser::assign_rewritten(std::string_view selector, std::string_view property, std::string_view value) {
    // The rule line of hr is its top border, so its full border shorthand goes to border-top.
    if (property == "border") return assign_border(selector, selector == "hr" ? "border-top" : "border", value);
    if (property == "border-top" || property == "border-left") return assign_border(selector, property, value);
    if (property == "height" && selector == ".task") return assign_key_value(selector, "width", value);
    if (property == "padding") {
        auto words = text::split_space(value);
        // Only var() can leave a padding without words; it sets nothing.
        if (words.empty()) return;
        // Picks the left side as CSS does: one value serves all sides, with two or three the
        // second is left and right, with four the last is left. "1px 2px 3px 4px" gives top 1px
        // and left 4px; the right and bottom values are ignored.
        std::string_view second = words.size() == 1 ? words[0] : words.size() <= 3 ? words[1] : words[3];
        assign_key_value(selector, "padding-top", words[0]);
        assign_key_value(selector, "padding-left", second);
        return;
    }
    if (property == "background") return assign_key_value(selector, "background-color", value);
    // substr(7) cuts off "border-", so border-style on hr becomes border-top-style.
    if (selector == "hr" && (property == "border-style" || property == "border-width" || property == "border-color"))
        return assign_key_value(selector, fmt::format("border-top-{}", property.substr(7)), value);
    if (property == "text-decoration" || property == "text-decoration-line") {
        auto words = text::split_space(value);
        if (words.empty()) return;
        // The first word must be the line kind, since it alone is queued as text-decoration.
        assign_key_value(selector, "text-decoration", words[0]);
        if (selector == "a" && words.size() > 1) {
            // split_space may have broken a colour such as rgb(0, 0, 0) apart, so the remaining
            // words are joined again with single spaces before being queued as one colour.
            std::string rest;
            for (std::size_t i = 1; i < words.size(); ++i) {
                if (i > 1) rest += ' ';
                rest.append(words[i]);
            }
            assign_key_value(selector, "text-decoration-color", rest);
        }
        return;
    }
    assign_key_value(selector, property, value);
}

std::string_view group_of(std::string_view key) { return key.substr(0, key.find('.')); }

// Groups whose em lengths are measured against the page size. For the others, group_base in
// parse_theme_css looks for a size key of their own.
bool page_level_group(std::string_view group) {
    static constexpr std::string_view GROUPS[] = {"a",      "p",      "hr",     "th",      "page",
                                                  "list",   "task",   "code",   "done",    "quote",
                                                  "strong", "bullet", "number", "callout", "selection"};
    return std::ranges::find(GROUPS, group) != std::end(GROUPS);
}

// Returns the winning text for a key, or null if the theme never sets it. The pointer leads into
// the list and is invalid once the list grows.
const std::string* last_value_of(const std::vector<KeyAssignment>& list, std::string_view key) {
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->row->key == key) return &it->value;
    return nullptr;
}

// Returns the first usable family in a comma list, or nothing if none is usable. Generic names map
// to fixed families and names starting with a dot are taken unchecked; "Foo, serif" gives Times
// New Roman when other families are installed but Foo is not.
std::optional<std::string> read_font(std::string_view value, const FontProvider& fonts) {
    const std::vector<std::string>* installed = nullptr;
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t comma = value.find(',', start);
        std::string_view piece = utf8::trim_space(
            value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        while (!piece.empty() && (piece.front() == '"' || piece.front() == '\'')) piece.remove_prefix(1);
        while (!piece.empty() && (piece.back() == '"' || piece.back() == '\'')) piece.remove_suffix(1);
        std::string lower = utf8::fold_case(piece);
        if (lower == "serif" || lower == "ui-serif") return "Times New Roman";
        if (lower == "sans-serif" || lower == "system-ui" || lower == "-apple-system" || lower == "ui-sans-serif" ||
            lower == "blinkmacsystemfont")
            return ".SystemUIFont";
        if (lower == "monospace" || lower == "ui-monospace" || lower == "sf mono" || lower == "sfmono-regular")
            return ".AppleSystemUIFontMonospaced";
        if (piece.starts_with('.')) return std::string(piece);
        // The provider is asked only once a name needs checking, because the first request may
        // trigger an expensive fetch. Generic and dotted names return before this point.
        if (!installed) {
            static const std::vector<std::string> none;
            installed = fonts ? &fonts() : &none;
        }
        // With no provider or an empty list nothing can be checked, so the name is accepted as
        // written rather than rejected.
        if (installed->empty()) return std::string(piece);
        auto ascii_lower = [](std::string_view s) {
            std::string out(s);
            for (char& c : out)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            return out;
        };
        std::string wanted = ascii_lower(piece);
        if (std::ranges::any_of(*installed, [&](const std::string& f) { return ascii_lower(f) == wanted; }))
            return std::string(piece);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return std::nullopt;
}

// Converts text according to the kind of its row; an empty result means the value is invalid and
// becomes a problem. The variant index is spelled out where numbers, strings and switches are
// built, so no implicit conversion can pick another alternative.
std::optional<ThemeValue> read_value(const ThemeKeyRow& row, std::string_view value, float page, float group,
                                     const FontProvider& fonts) {
    switch (row.kind) {
    case ThemeKeyKind::Length: {
        bool line = row.property == "line-height";
        // The page size is itself the em base of everything else; reading it
        // against itself would square the em factor.
        float em = row.property == "font-size" ? (row.key == "page.size" ? 16.0f : page) : group;
        // For a group size of 20, a length outside font-size is read with an em of 20, and a line
        // height also gets 20 as its last argument.
        auto v = parse_css_length(value, em, line, line ? group : em);
        // Accepts zero but not 2000 or more, and rejects negative lengths.
        if (!v || *v < 0.0f || *v >= 2000.0f) return std::nullopt;
        return ThemeValue(std::in_place_index<0>, *v);
    }
    case ThemeKeyKind::Weight: {
        if (value == "bold") return ThemeValue(std::in_place_index<0>, 700.0f);
        if (value == "normal") return ThemeValue(std::in_place_index<0>, 400.0f);
        auto v = text::parse_number(value);
        if (!v || *v < 1.0f || *v > 1000.0f) return std::nullopt;
        return ThemeValue(std::in_place_index<0>, *v);
    }
    case ThemeKeyKind::Colour: {
        std::string lower = utf8::fold_case(value);
        // NoColour is a valid reading that gets stored, unlike the empty result returned below for
        // text that isn't a colour.
        if (lower == "currentcolor" || lower == "inherit") return theme::NoColour{};
        if (auto c = parse_css_color(value)) return *c;
        return std::nullopt;
    }
    case ThemeKeyKind::FontFamily:
        if (auto f = read_font(value, fonts)) return ThemeValue(std::in_place_index<2>, std::move(*f));
        return std::nullopt;
    case ThemeKeyKind::Underline:
    case ThemeKeyKind::LineThrough:
    case ThemeKeyKind::Display:
    case ThemeKeyKind::Italic: {
        struct Word {
            ThemeKeyKind kind;
            std::string_view word;
            bool on;
        };
        // Both the kind and the word must match, because "none" and "normal" mean something only
        // for some kinds. "line-through" on an Underline row is therefore invalid, not off.
        static constexpr Word WORDS[] = {
            {ThemeKeyKind::Underline, "underline", true},
            {ThemeKeyKind::Underline, "none", false},
            {ThemeKeyKind::LineThrough, "line-through", true},
            {ThemeKeyKind::LineThrough, "none", false},
            {ThemeKeyKind::Display, "inline", true},
            {ThemeKeyKind::Display, "block", true},
            {ThemeKeyKind::Display, "flex", true},
            {ThemeKeyKind::Display, "none", false},
            {ThemeKeyKind::Italic, "italic", true},
            {ThemeKeyKind::Italic, "oblique", true},
            {ThemeKeyKind::Italic, "normal", false},
        };
        for (const auto& w : WORDS)
            if (w.kind == row.kind && w.word == value) return ThemeValue(std::in_place_index<3>, w.on);
        return std::nullopt;
    }
    case ThemeKeyKind::BorderStyle:
        if (value == "dotted") return theme::BorderStyle::dotted;
        if (value == "solid") return theme::BorderStyle::solid;
        if (value == "dashed") return theme::BorderStyle::dashed;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

// Splits at the first colon, so later colons stay in the value. The name is case-folded, custom
// properties included, which is why variables are looked up in lower case. A missing colon, name
// or value yields nothing.
std::optional<std::pair<std::string, std::string>> split_css_declaration(std::string_view piece) {
    std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string name = utf8::fold_case(utf8::trim_space(piece.substr(0, colon)));
    std::string_view value = utf8::trim_space(piece.substr(colon + 1));
    while (value.ends_with("!important")) value = utf8::trim_space(value.substr(0, value.size() - 10));
    if (name.empty() || value.empty()) return std::nullopt;
    return std::pair{std::move(name), std::string(value)};
}

// Strips the quotes last, since they may come from the variable that var() refers to. The result
// is a copy because v views a local string.
std::string meta_text(std::string_view value, const CssVariables& variables) {
    std::string resolved = resolve_css_var(value, variables, 0);
    std::string_view v = utf8::trim_space(resolved);
    while (!v.empty() && (v.front() == '"' || v.front() == '\'')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == '"' || v.back() == '\'')) v.remove_suffix(1);
    return std::string(v);
}

std::expected<ThemeParse, std::string> parse_theme_css(std::string_view css, const FontProvider& fonts) {
    std::vector<ThemeRule> rules = scan_rules(strip_comments(css));

    CssVariables variables;
    for (const ThemeRule& rule : rules) {
        // Any rule that lists :root counts, even beside other selectors. Later definitions replace
        // earlier ones, across rules too.
        if (!has_root(rule)) continue;
        for (const auto& [name, value] : rule.declarations)
            if (name.size() >= 2 && name.starts_with("--")) variables.insert_or_assign(name, value);
    }

    ThemeParse out;
    std::uint8_t base = 0;
    if (!variables.empty()) {
        auto meta = [&](std::string_view key) -> std::optional<std::string> {
            auto it = variables.find(key);
            if (it == variables.end()) return std::nullopt;
            return meta_text(it->second, variables);
        };
        if (auto b = meta("--theme-base")) {
            if (*b == "feishu") base = 1;
            else if (*b != "craft") return std::unexpected(fmt::format("--theme-base: {}", *b));
        }
        out.name = meta("--theme-name");
        out.name_en = meta("--theme-name-en");
        out.author = meta("--theme-author");
        out.description = meta("--theme-description");
    }
    out.theme = Theme::with_base(base);
    Theme& theme = out.theme;
    Parser parser;

    // Palette and token variables go in before the rules, so a rule that sets a token's colour
    // further down overrides the variable.
    for (const auto& [name, raw] : variables) {
        std::string value = resolve_css_var(raw, variables, 0);
        for (const PaletteGroup& group : PALETTE_GROUPS) {
            std::string prefix = fmt::format("--{}-", group.group);
            if (!name.starts_with(prefix)) continue;
            std::string_view rest = std::string_view(name).substr(prefix.size());
            // An unknown shade is passed over silently; only a known name with an unreadable
            // colour is a problem.
            if (std::ranges::find(group.names, rest) == group.names.end()) continue;
            if (auto colour = parse_css_color(value))
                theme.palette.insert_or_assign(fmt::format("{}.{}", group.group, rest), *colour);
            else parser.problem(fmt::format("{}: {}", name, value));
        }
        if (name.starts_with("--token-")) {
            // Drops the 8 characters of the prefix. Tokens are named with underscores, so
            // --token-a-b is looked up as a_b; here an unknown name is reported, unlike in the
            // palette.
            std::string token = name.substr(8);
            std::ranges::replace(token, '-', '_');
            auto index = theme::token_by_name(token);
            auto colour = parse_css_color(value);
            if (index && colour) theme.tokens[static_cast<std::size_t>(*index)] = *colour;
            else parser.problem(fmt::format("{}: {}", name, value));
        }
    }

    for (const ThemeRule& rule : rules) {
        for (const std::string& selector : rule.selectors) {
            // Skips the selector, not the rule, so other selectors in the same list still receive
            // the declarations.
            if (selector == ":root") continue;
            for (const auto& [property, raw] : rule.declarations)
                parser.assign_rewritten(selector, property, resolve_css_var(raw, variables, 0));
        }
    }

    const Theme defaults = Theme::with_base(base);
    // Settled before any other length is read, because the groups use it as their em base. An
    // unreadable size leaves the default of the base.
    float page = defaults.number("page.size");
    if (const std::string* v = last_value_of(parser.assignments, "page.size"))
        if (auto len = parse_css_length(utf8::trim_space(*v), 16.0f, false, 16.0f)) page = *len;
    // Gives the em base for a key: the page size for page-level groups, otherwise the group's own
    // final size, itself read against the page, or the default size if the theme sets none that
    // can be read.
    auto group_base = [&](std::string_view key) {
        std::string_view group = group_of(key);
        if (page_level_group(group)) return page;
        std::string size_key = fmt::format("{}.size", group);
        if (const std::string* v = last_value_of(parser.assignments, size_key))
            if (auto len = parse_css_length(utf8::trim_space(*v), page, false, page)) return *len;
        return defaults.number(size_key);
    };

    bool english = i18n::english();
    for (const KeyAssignment& a : parser.assignments) {
        const ThemeKeyRow& row = *a.row;
        std::string_view value = utf8::trim_space(a.value);
        auto read = read_value(row, value, page, group_base(row.key), fonts);
        // A bad value is skipped, so an earlier good value for the same key, or the default, stays
        // in force.
        if (!read) {
            parser.problem(fmt::format("{} {{ {}: {} }}", row.selector, row.property, value));
            continue;
        }
        const theme::ThemeDefault& column = base == 1 ? row.feishu : row.craft;
        if (std::holds_alternative<theme::DefAbsent>(column)) {
            parser.problem(fmt::format("{} {{ {} }} — {}", row.selector, row.property,
                                       english ? "unused by the feishu base" : "飞书基础样式不使用"));
            continue;
        }
        // Where the default of a row is a token, its colour is written to the token as well. It
        // has to be copied before the move below, since colour points into read.
        if (const Hsla* colour = std::get_if<Hsla>(&*read))
            if (const auto* token = std::get_if<theme::DefToken>(&column))
                theme.tokens[static_cast<std::size_t>(token->token)] = *colour;
        theme.values.insert_or_assign(row.key, std::move(*read));
    }

    // unique removes only neighbours, so sorting must come first; the problems end up in text
    // order, not source order.
    std::ranges::sort(parser.problems);
    auto dups = std::ranges::unique(parser.problems);
    parser.problems.erase(dups.begin(), dups.end());
    out.problems = std::move(parser.problems);
    return out;
}

}  // namespace velto::themes
