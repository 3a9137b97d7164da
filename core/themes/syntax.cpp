/*
 * Turns pieces of CSS text into values a theme can hold: expanded var() text, canonical selectors,
 * colours and lengths. The colour and length parsers know nothing of var(), so references have to
 * go through resolve_css_var before the text reaches them. Both trim and fold case first, then
 * hand the digits to hex_digit or parse_number, and answer nullopt for input they cannot read. No
 * state is kept between calls; one expansion shares a byte budget by passing it down its
 * recursion.
 */
#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/themes/text.hpp"
#include "core/themes/themes.hpp"
#include "core/utf8/fold_case.hpp"
#include "core/utf8/utf8.hpp"

namespace velto::themes {

namespace text {

// The views point into s, so the text behind s must outlive the result. word holds the byte offset
// where the current word began, or npos between words, which makes leading, trailing and repeated
// spaces yield no empty words.
std::vector<std::string_view> split_space(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    std::size_t word = std::string_view::npos;
    while (i < s.size()) {
        const utf8::Decoded d = utf8::decode_at(s, i);
        bool space = utf8::is_space(d.c);
        if (space && word != std::string_view::npos) {
            words.push_back(s.substr(word, i - word));
            word = std::string_view::npos;
        } else if (!space && word == std::string_view::npos) {
            word = i;
        }
        i += d.len;
    }
    // A word that runs to the end of the text meets no space to close it.
    if (word != std::string_view::npos) words.push_back(s.substr(word));
    return words;
}

std::optional<float> parse_number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    // from_chars also takes "inf" and "nan", which no theme value means.
    if (!std::ranges::all_of(s, [](char c) {
            return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
        }))
        return std::nullopt;
    // from_chars rejects a leading plus, so it is dropped here; the second check keeps "+-5" and
    // "++5" from passing as numbers once it is gone.
    if (s.front() == '+') {
        s.remove_prefix(1);
        if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
    }
    float v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used up: "1.2.3" stops at the second dot and is refused. A value too
    // large for a float, such as "1e99", comes back as an error code.
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace text

namespace {

// budget counts the bytes all substitutions of one value may still build, so
// that the work stays bounded as well as the result.
std::string resolve_var(std::string_view text, const CssVariables& variables, int depth, std::size_t& budget) {
    // Replaces the first reference, then calls itself on the result for the next one. depth grows
    // both for nested values and for references replaced one after another, so starting from 0 at
    // most nine are replaced in sequence and later ones stay as text. That limit also ends a
    // variable that refers to itself.
    std::size_t f = text.find("var(");
    if (depth >= 9 || f == std::string_view::npos) return std::string(text);
    std::size_t open = f + 4;
    // Without a closing parenthesis the reference runs to the end of the text, and nothing is left
    // after it.
    std::size_t c = text.size();
    int count = 1;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == '(') {
            ++count;
        } else if (text[i] == ')') {
            // Only the parenthesis that matches the opening one ends the reference. In "var(--a,
            // var(--b, red))" the inner pair raises count to 2 and lowers it to 1 again, so the
            // last character is the match.
            if (count == 1) {
                c = i;
                break;
            }
            --count;
        }
    }
    std::string_view inner = text.substr(open, c - open);
    std::string_view name = inner;
    std::optional<std::string_view> fallback;
    // The first comma splits name from fallback; later commas belong to the fallback, which may
    // hold a whole rgb(1, 2, 3).
    if (std::size_t comma = inner.find(','); comma != std::string_view::npos) {
        name = inner.substr(0, comma);
        fallback = utf8::trim_space(inner.substr(comma + 1));
    }
    name = utf8::trim_space(name);
    std::string_view replacement;
    // A defined variable wins over the fallback. With neither, replacement stays empty and the
    // reference vanishes from the text.
    if (auto it = variables.find(name); it != variables.end()) replacement = it->second;
    else if (fallback) replacement = *fallback;
    std::string resolved = resolve_var(replacement, variables, depth + 1, budget);
    std::string_view after = c < text.size() ? text.substr(c + 1) : std::string_view();
    // A chain of references can double the text at every level; past the
    // cap the reference stays as written so a hostile file stays small.
    std::size_t size = f + resolved.size() + after.size();
    // Text already over the cap may still be rewritten as long as it does not grow. The budget has
    // no such exception.
    if ((size > MAX_VAR_EXPANSION && size > text.size()) || size > budget) return std::string(text);
    budget -= size;
    std::string out;
    out.reserve(f + resolved.size() + after.size());
    out.append(text.substr(0, f)).append(resolved).append(after);
    return resolve_var(out, variables, depth + 1, budget);
}

}  // namespace

std::string resolve_css_var(std::string_view text, const CssVariables& variables, int depth) {
    // One budget serves the whole call, nested values included, so many moderate expansions are
    // limited together and not just each by itself.
    std::size_t budget = 8 * MAX_VAR_EXPANSION;
    return resolve_var(text, variables, depth, budget);
}

// White space runs become single blanks and case is folded before the look-up, so "P   Code"
// matches the "p code" row and gives "code". The table is searched once: a canonical form is not
// looked up again, so each row must name its final target. Selectors without a row come back in
// the tidied form.
std::string normalize_selector(std::string_view selector) {
    std::string joined;
    for (std::string_view word : text::split_space(selector)) {
        if (!joined.empty()) joined += ' ';
        joined.append(word);
    }
    std::string s = utf8::fold_case(joined);
    struct Alias {
        std::string_view written, canonical;
    };
    static constexpr Alias ALIASES[] = {
        {"b", "strong"},
        {"td", "table"},
        {"body", ".page"},
        {".editor", ".page"},
        {".markdown", ".page"},
        {".todo", ".task"},
        {"input[type=checkbox]", ".task"},
        {"input[type=\"checkbox\"]", ".task"},
        {"p code", "code"},
        {".inline-code", "code"},
        {":not(pre) > code", "code"},
        {"pre code", "pre"},
        {".code-block", "pre"},
        {".quote", "blockquote"},
        {".divider", "hr"},
        {".todo-done", ".task-done"},
        {".task.done", ".task-done"},
        {".todo:checked", ".task:checked"},
        {".task.checked", ".task:checked"},
        {"input[type=checkbox]:checked", ".task:checked"},
        {"input[type=\"checkbox\"]:checked", ".task:checked"},
        {"ul ::marker", "ul li::marker"},
        {"ol ::marker", "ol li::marker"},
    };
    for (const auto& alias : ALIASES)
        if (s == alias.written) return std::string(alias.canonical);
    return s;
}

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<Hsla> parse_hex(std::string_view digits) {
    // Hex digits are ASCII, so the byte count is the digit count.
    if (!std::ranges::all_of(digits, [](char c) { return hex_digit(c) >= 0; })) return std::nullopt;
    const std::size_t count = digits.size();
    // Alpha starts at 255, so the three and six digit forms are opaque.
    float channels[4] = {0, 0, 0, 255};
    if (count == 3 || count == 4) {
        // Multiplying by 17 doubles the digit: a is 10, and 10 * 17 = 170, the same as aa.
        for (std::size_t i = 0; i < count; ++i) channels[i] = static_cast<float>(hex_digit(digits[i]) * 17);
    } else if (count == 6 || count == 8) {
        for (std::size_t i = 0; i < count / 2; ++i)
            channels[i] = static_cast<float>(hex_digit(digits[2 * i]) * 16 + hex_digit(digits[2 * i + 1]));
    } else {
        return std::nullopt;
    }
    return rgba_to_hsla(channels[0] / 255.0f, channels[1] / 255.0f, channels[2] / 255.0f, channels[3] / 255.0f);
}

// percent_scale is what one percent is worth to the caller: with 2.55, "50%" gives 127.5 on the 0
// to 255 scale, and with 0.01 it gives 0.5. A plain number is returned unscaled.
std::optional<float> percent_or_number(std::string_view piece, float percent_scale) {
    if (piece.ends_with('%')) {
        auto v = text::parse_number(piece.substr(0, piece.size() - 1));
        if (!v) return std::nullopt;
        return *v * percent_scale;
    }
    return text::parse_number(piece);
}

std::string_view strip_all_suffix(std::string_view s, std::string_view suffix) {
    while (s.ends_with(suffix)) s.remove_suffix(suffix.size());
    return s;
}

std::optional<Hsla> parse_function(std::string_view s) {
    std::size_t open = s.find('(');
    // Refusing an opening parenthesis at the very end also keeps the length s.size() - open - 2
    // below from wrapping around.
    if (open == std::string_view::npos || open + 1 >= s.size() || !s.ends_with(')')) return std::nullopt;
    std::string_view name = utf8::trim_space(s.substr(0, open));
    std::string_view args = s.substr(open + 1, s.size() - open - 2);
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= args.size(); ++i) {
        // Commas, blanks and slashes all separate, and empty pieces are skipped, so "rgb(255, 0,
        // 0, 0.5)" and "rgb(255 0 0 / 50%)" give the same four pieces. The extra round at i ==
        // args.size() closes the last piece.
        if (i == args.size() || args[i] == ',' || args[i] == ' ' || args[i] == '/') {
            if (i > start) pieces.push_back(args.substr(start, i - start));
            start = i + 1;
        }
    }
    if (pieces.size() < 3) return std::nullopt;
    float alpha = 1.0f;
    if (pieces.size() >= 4) {
        auto a = percent_or_number(pieces[3], 0.01f);
        if (!a) return std::nullopt;
        alpha = *a;
    }
    if (name == "rgb" || name == "rgba") {
        float rgb[3];
        for (int i = 0; i < 3; ++i) {
            auto v = percent_or_number(pieces[static_cast<std::size_t>(i)], 2.55f);
            if (!v) return std::nullopt;
            rgb[i] = *v / 255.0f;
        }
        return rgba_to_hsla(rgb[0], rgb[1], rgb[2], alpha);
    }
    if (name == "hsl" || name == "hsla") {
        auto hue = text::parse_number(strip_all_suffix(pieces[0], "deg"));
        auto sat = text::parse_number(strip_all_suffix(pieces[1], "%"));
        auto light = text::parse_number(strip_all_suffix(pieces[2], "%"));
        if (!hue || !sat || !light) return std::nullopt;
        // fmod keeps the sign of the hue, so a negative remainder is moved up one turn: -90
        // becomes 270 and is stored as 0.75.
        float h = std::fmod(*hue, 360.0f);
        if (h < 0) h += 360.0f;
        return Hsla{std::clamp(h / 360.0f, 0.0f, 1.0f), std::clamp(*sat / 100.0f, 0.0f, 1.0f),
                    std::clamp(*light / 100.0f, 0.0f, 1.0f), std::clamp(alpha, 0.0f, 1.0f)};
    }
    return std::nullopt;
}

}  // namespace

std::optional<Hsla> parse_css_color(std::string_view input) {
    // Folding case first lets the names, the function names and the "deg" unit be compared in
    // lower case only.
    std::string s = utf8::fold_case(utf8::trim_space(input));
    if (s == "white") return Hsla{0, 0, 1, 1};
    if (s == "black") return Hsla{0, 0, 0, 1};
    if (s == "transparent") return Hsla{0, 0, 0, 0};
    if (s.starts_with('#')) return parse_hex(std::string_view(s).substr(1));
    return parse_function(s);
}

// px and pt numbers are taken as they stand, rem counts 16 each, and em multiplies em_base. Bare
// numbers multiply bare_base and are accepted only with bare_allowed.
std::optional<float> parse_css_length(std::string_view input, float em_base, bool bare_allowed, float bare_base) {
    std::string s = utf8::fold_case(utf8::trim_space(input));
    // v and the lambda below look into s, so s must stay unchanged until the function returns.
    std::string_view v = s;
    auto number_before = [&](std::size_t unit) {
        return text::parse_number(utf8::trim_space(v.substr(0, v.size() - unit)));
    };
    if (v.ends_with("px") || v.ends_with("pt")) return number_before(2);
    // rem has to be tested before em, since "2rem" also ends in "em" and would leave "2r", which
    // is no number.
    if (v.size() > 2 && v.ends_with("rem")) {
        auto n = number_before(3);
        if (!n) return std::nullopt;
        return *n * 16.0f;
    }
    if (v.ends_with("em")) {
        auto n = number_before(2);
        if (!n) return std::nullopt;
        return *n * em_base;
    }
    if (v.ends_with('%')) {
        auto n = number_before(1);
        if (!n) return std::nullopt;
        // A percentage follows the bare base where bare numbers are allowed: "150%" with bare_base
        // 16 gives 24. Elsewhere it is relative to em_base.
        return *n / 100.0f * (bare_allowed ? bare_base : em_base);
    }
    // Zero needs no unit, even where other bare numbers are refused.
    if (v == "0") return 0.0f;
    if (!bare_allowed) return std::nullopt;
    auto n = text::parse_number(v);
    if (!n) return std::nullopt;
    return *n * bare_base;
}

}  // namespace velto::themes
