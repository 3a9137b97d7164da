/*
 * Splits source text into coloured spans, given as byte offsets into the text. highlight_syntax
 * picks a scanner by language name: markup, stylesheet, diff, Markdown, or a general one driven by
 * a rules table. Each scanner walks the text once from front to back and appends spans in rising
 * order without overlap; text with no span has no colour of its own. highlight_code then turns the
 * theme key of each span into a colour from the current theme. The scanners share helpers that
 * return the position after a token, and each loop must move that position forward or it would not
 * end.
 */
#include "core/highlight/highlight.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <utility>

#include "core/utf8/utf8.hpp"

namespace velto::highlight {
namespace {

using Pos = std::uint64_t;
constexpr auto npos = std::string_view::npos;

// One decoded character and the number of bytes it takes up.
struct Char {
    char32_t cp;
    Pos len;
};

// Malformed bytes count as one U+FFFD each, so the scan always moves on and
// never splits a well-formed character. ASCII, most of any code, stays inline.
Char decode(std::string_view s, Pos p) {
    auto b = static_cast<unsigned char>(s[p]);
    if (b < 0x80) return {b, 1};
    const utf8::Decoded d = utf8::decode_at(s, p);
    return {d.c, d.len};
}

bool ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool ascii_alnum(char32_t c) { return ascii_alpha(c) || ascii_digit(c); }

// ASCII is left out, since callers test it separately and can skip the ICU lookup.
bool unicode_alpha(char32_t c) { return c >= 0x80 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

bool unicode_numeric(char32_t c) {
    if (c < 0x80) return false;
    auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool word_char(char32_t c) { return ascii_alnum(c) || c == '_' || unicode_alpha(c) || unicode_numeric(c); }
// Digits may continue a word but not begin one, so 2x is scanned as a number and x2 as a word.
bool word_start(char32_t c) { return ascii_alpha(c) || c == '_' || unicode_alpha(c); }

// ASCII inline: the scanners ask for every space and punctuation mark.
bool white(char32_t c) { return c < 0x80 ? c == ' ' || (c >= '\t' && c <= '\r') : utf8::is_space(c); }

// U+00C0 is the first capital letter beyond ASCII, so lower code points need no ICU lookup.
bool capital(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && u_isUUppercase(static_cast<UChar32>(c))); }

bool blank(char c) { return c == ' ' || c == '\t'; }

bool one_of(std::string_view set, char c) { return set.find(c) != npos; }

// Folds A to Z only; bytes of other characters must match exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

// Comparing lengths and first bytes first rejects most entries cheaply. The word must not be
// empty, because front() is read once the sizes match.
bool in_list(std::span<const std::string_view> list, std::string_view word, bool fold_case) {
    for (auto entry : list) {
        if (entry.size() != word.size()) continue;
        if (fold_case ? ascii_iequal(entry, word) : entry.front() == word.front() && entry == word) return true;
    }
    return false;
}

void push(std::vector<SyntaxSpan>& out, Pos start, Pos end, std::string_view key, bool comment = false) {
    // Empty spans are dropped here, so scanners may pass a token that turned out to have no
    // length.
    if (start < end) out.push_back({start, end, key, comment});
}

// Position after the closing marker searched from `from`, or the text's end.
Pos find_end(std::string_view code, std::string_view marker, Pos from) {
    auto at = from <= code.size() ? code.find(marker, from) : npos;
    return at == npos ? code.size() : at + marker.size();
}

// Gives the position of the newline itself, so a span ending here leaves it out.
Pos line_end(std::string_view code, Pos from) {
    auto at = code.find('\n', from);
    return at == npos ? code.size() : at;
}

// Advances over word characters and the ASCII marks in `extra`, and returns `p` unchanged if there
// are none.
Pos skip_word(std::string_view code, Pos p, std::string_view extra = {}) {
    while (p < code.size()) {
        auto ch = decode(code, p);
        // The range check comes before the cast: U+202D cut down to one byte would look like '-'.
        if (!word_char(ch.cp) && !(ch.cp < 0x80 && one_of(extra, static_cast<char>(ch.cp)))) break;
        p += ch.len;
    }
    return p;
}

// Growing a large list span by span costs more than the scan itself; one
// span per 16 bytes is about what real code gives.
std::vector<SyntaxSpan> new_list(std::string_view code) {
    std::vector<SyntaxSpan> out;
    out.reserve(code.size() / 16);
    return out;
}

// Scans languages described by a rules table. The order of the tests matters: comments come before
// quotes, sigils and words, so that their contents are never read as code. Words are sorted into
// kinds with the help of the word before them.
std::vector<SyntaxSpan> scan_rules(const LanguageRules& rules, std::string_view code) {
    auto out = new_list(code);
    const WordSet& words = *rules.words;
    const Pos n = code.size();
    Pos p = 0;
    // The word before only white space, comments and sigil variables.
    std::string_view previous;
    bool has_previous = false;
    // Called after strings, numbers and punctuation, so that a declaring keyword affects only a
    // name that follows it directly.
    auto forget = [&] { has_previous = false; };

    while (p < n) {
        const auto rest = code.substr(p);
        const char c = code[p];

        if (!rules.line_comment.empty() && rest.starts_with(rules.line_comment)) {
            Pos e = line_end(code, p);
            push(out, p, e, COMMENT_KEY, true);
            p = e;
            continue;
        }
        if (rules.block_comments && rest.starts_with("/*")) {
            Pos e = find_end(code, "*/", p + 2);
            push(out, p, e, COMMENT_KEY, true);
            p = e;
            continue;
        }
        const bool quote = one_of(rules.quotes, c);
        // A tripled quote must be tested before the single one, which would read the first two
        // quotes as an empty string.
        if (quote && rules.python_extras && rest.size() >= 3 && rest[1] == c && rest[2] == c) {
            Pos e = find_end(code, rest.substr(0, 3), p + 3);
            push_kind_span(out, p, e, SyntaxKind::String);
            forget();
            p = e;
            continue;
        }
        if (quote) {
            bool opens = true;
            if (rules.rust_extras && c == '\'') {
                // 'a' and '\n' are characters; 'a alone is a lifetime or label.
                opens = false;
                if (p + 1 < n) {
                    auto next = decode(code, p + 1);
                    Pos after = p + 1 + next.len;
                    opens = next.cp == '\\' || (after < n && code[after] == '\'');
                }
            }
            if (opens) {
                Pos e = scan_string_literal(code, p, c);
                push_kind_span(out, p, e, SyntaxKind::String);
                forget();
                p = e;
                continue;
            }
            // Only the quote is stepped over; the name of the lifetime or label is scanned as a
            // word in the next round.
            forget();
            p += 1;
            continue;
        }
        if (one_of(rules.sigils, c)) {
            // Covers the braced form, such as ${name} where $ is a sigil, up to the first closing
            // brace.
            if (p + 1 < n && code[p + 1] == '{') {
                Pos e = find_end(code, "}", p + 2);
                push_kind_span(out, p, e, SyntaxKind::Type);
                p = e;
                continue;
            }
            Pos e = skip_word(code, p + 1);
            // A sigil with no name after it is plain punctuation and gets no span.
            if (e > p + 1) {
                push_kind_span(out, p, e, SyntaxKind::Type);
                p = e;
                continue;
            }
            forget();
            p += 1;
            continue;
        }
        if (ascii_digit(static_cast<unsigned char>(c))) {
            Pos e = p + 1;
            while (e < n) {
                auto d = static_cast<unsigned char>(code[e]);
                if (ascii_alnum(d) || d == '_') {
                    ++e;
                } else if (d == '.' && e + 1 < n && ascii_digit(static_cast<unsigned char>(code[e + 1]))) {
                    ++e;
                } else {
                    break;
                }
            }
            push_kind_span(out, p, e, SyntaxKind::Number);
            forget();
            p = e;
            continue;
        }

        const auto ch = decode(code, p);
        if (word_start(ch.cp)) {
            Pos e = skip_word(code, p + ch.len);
            const auto word = code.substr(p, e - p);
            // A string prefix such as rb or f is joined to the literal that touches it. The test
            // has to come before the word lists, or the prefix would be coloured as a word of its
            // own.
            if (rules.python_extras && word.size() <= 2 && e < n && one_of(rules.quotes, code[e]) &&
                std::ranges::all_of(word, [](char w) { return one_of("fFrRbBuU", w); })) {
                Pos end = scan_string_literal(code, e, code[e]);
                push_kind_span(out, p, end, SyntaxKind::String);
                forget();
                p = end;
                continue;
            }
            const bool fold = rules.case_insensitive;
            // A name after a declaring word wins over the lists below: if fn is in the
            // declarations, main in "fn main" is coloured as declared, even if main were also
            // listed elsewhere.
            if (has_previous && in_list(words.declarations, previous, fold)) {
                push_kind_span(out, p, e, SyntaxKind::Declared);
            } else if (rules.rust_extras && e < n && code[e] == '!') {
                // Takes the exclamation mark into the span, so println! is coloured as a whole.
                ++e;
                push_kind_span(out, p, e, SyntaxKind::Function);
            } else if (in_list(words.keywords, word, fold)) {
                push_kind_span(out, p, e, SyntaxKind::Keyword);
            } else if (in_list(words.literals, word, fold)) {
                push_kind_span(out, p, e, SyntaxKind::Literal);
            } else if (in_list(words.types, word, fold)) {
                push_kind_span(out, p, e, SyntaxKind::Type);
            } else if (in_list(words.builtins, word, fold)) {
                push_kind_span(out, p, e, SyntaxKind::Function);
            } else if (rules.capitalised_types && capital(ch.cp)) {
                push_kind_span(out, p, e, SyntaxKind::Type);
            }
            // Set for every word, coloured or not, so that the next word is judged by its direct
            // neighbour.
            previous = word;
            has_previous = true;
            p = e;
            continue;
        }
        // White space keeps the previous word; other characters break the link, so in "fn (x" the
        // x is not taken as declared.
        if (!white(ch.cp)) forget();
        p += ch.len;
    }
    return out;
}

// Scans tags and comments and leaves the text between tags without spans. Inside a tag, the first
// name is the tag and later names are attributes.
std::vector<SyntaxSpan> scan_markup(std::string_view code) {
    auto out = new_list(code);
    const Pos n = code.size();
    Pos p = 0;
    while (p < n) {
        if (code.substr(p).starts_with("<!--")) {
            // The search starts at the opening marker itself, so the short form <!--> counts as a
            // complete comment.
            Pos e = find_end(code, "-->", p);
            push(out, p, e, COMMENT_KEY, true);
            p = e;
            continue;
        }
        if (code[p] != '<') {
            p += decode(code, p).len;
            continue;
        }
        Pos q = p + 1;
        // Steps over the mark in </p>, <!DOCTYPE and <?xml so that the span covers only the name.
        if (q < n && one_of("/!?", code[q])) ++q;
        Pos name_end = skip_word(code, q, "-.:");
        push_kind_span(out, q, name_end, SyntaxKind::Tag);
        q = name_end;
        while (q < n && code[q] != '>') {
            const char c = code[q];
            // Quoted values are taken whole, so the > in title="a>b" does not end the tag.
            if (c == '"' || c == '\'') {
                Pos e = scan_string_literal(code, q, c);
                push_kind_span(out, q, e, SyntaxKind::String);
                q = e;
                continue;
            }
            auto ch = decode(code, q);
            if (word_start(ch.cp)) {
                Pos e = skip_word(code, q + ch.len, "-:");
                push(out, q, e, ATTR_KEY);
                q = e;
                continue;
            }
            q += ch.len;
        }
        // Continues after the closing >, or stops at the end of the text if the tag is never
        // closed.
        p = q < n ? q + 1 : n;
    }
    return out;
}

// Scans stylesheets, using the brace depth to tell selectors from declarations: the same mark can
// mean different things outside and inside a block.
std::vector<SyntaxSpan> scan_stylesheet(std::string_view code) {
    auto out = new_list(code);
    const Pos n = code.size();
    Pos p = 0;
    std::int64_t depth = 0;
    while (p < n) {
        const auto rest = code.substr(p);
        const char c = code[p];
        if (rest.starts_with("/*")) {
            Pos e = find_end(code, "*/", p + 2);
            push(out, p, e, COMMENT_KEY, true);
            p = e;
            continue;
        }
        if (rest.starts_with("//")) {
            Pos e = line_end(code, p);
            push(out, p, e, COMMENT_KEY, true);
            p = e;
            continue;
        }
        if (c == '"' || c == '\'') {
            Pos e = scan_string_literal(code, p, c);
            push_kind_span(out, p, e, SyntaxKind::String);
            p = e;
            continue;
        }
        // Inside a block #fff is a colour value and is marked as a number; at depth 0 a # falls
        // through to the selector branch below.
        if (ascii_digit(static_cast<unsigned char>(c)) || (c == '#' && depth >= 1)) {
            Pos e = p + 1;
            while (e < n && (ascii_alnum(static_cast<unsigned char>(code[e])) || code[e] == '.' || code[e] == '%')) ++e;
            push_kind_span(out, p, e, SyntaxKind::Number);
            p = e;
            continue;
        }
        if (c == '{' || c == '}') {
            depth += c == '{' ? 1 : -1;
            ++p;
            continue;
        }
        const auto ch = decode(code, p);
        // These marks can open a name, as in .card, $gap, @media or --main, although they are not
        // word characters themselves.
        if (word_start(ch.cp) || one_of("#$-.@_", c)) {
            Pos e = skip_word(code, p + ch.len, "-_");
            // Looks past spaces and tabs for the next mark without moving the end of the span, so
            // "color :" is still seen as a property.
            Pos after = e;
            while (after < n && blank(code[after])) ++after;
            const char next = after < n ? code[after] : '\0';
            if (c == '$') {
                push_kind_span(out, p, e, SyntaxKind::Type);
            } else if (c == '@') {
                push_kind_span(out, p, e, SyntaxKind::Keyword);
            } else if (depth >= 1 && (next == '(' || next == ':')) {
                push_kind_span(out, p, e, SyntaxKind::Function);
            } else if (depth == 0) {
                // Outside a block, .card is marked as a type, #main as declared and div as a tag.
                auto kind = c == '.' ? SyntaxKind::Type : c == '#' ? SyntaxKind::Declared : SyntaxKind::Tag;
                push_kind_span(out, p, e, kind);
            }
            p = e;
            continue;
        }
        p += ch.len;
    }
    return out;
}

// Calls f with the start offset and the text of each line, without its newline. Text ending in a
// newline yields a final empty line, and empty text yields one empty line, so f must cope with
// both.
template <class F>
void for_each_line(std::string_view code, F&& f) {
    Pos start = 0;
    while (start <= code.size()) {
        Pos end = line_end(code, start);
        f(start, code.substr(start, end - start));
        if (end == code.size()) break;
        start = end + 1;
    }
}

// Marks headings and the signs of lists and quotes. Leading white space is skipped before the
// test, so indented items count too.
std::vector<SyntaxSpan> scan_markdown(std::string_view code) {
    auto out = new_list(code);
    for_each_line(code, [&](Pos start, std::string_view line) {
        Pos i = 0;
        while (i < line.size()) {
            auto ch = decode(line, i);
            if (!white(ch.cp)) break;
            i += ch.len;
        }
        auto text = line.substr(i);
        if (text.empty()) return;
        if (text.front() == '#') {
            // The whole line is coloured, with its indentation.
            push_kind_span(out, start, start + line.size(), SyntaxKind::Tag);
        } else if (text.starts_with("- ") || text.starts_with("* ") || text.starts_with("> ")) {
            // Only the one-byte mark is coloured. `i` counts from the line's start, so the line's
            // offset is added to get a position in the text.
            push_kind_span(out, start + i, start + i + 1, SyntaxKind::Function);
        }
    });
    return out;
}

}  // namespace

// Maps a kind to its theme key. Function and Declared share one key, so they look the same; the
// views point at string literals and stay valid for the whole run.
std::string_view kind_key(SyntaxKind kind) {
    switch (kind) {
    case SyntaxKind::Keyword: return "syntax.keyword";
    case SyntaxKind::Literal: return "syntax.literal";
    case SyntaxKind::String: return "syntax.string";
    case SyntaxKind::Number: return "syntax.number";
    case SyntaxKind::Function:
    case SyntaxKind::Declared: return "syntax.function";
    case SyntaxKind::Type: return "syntax.type";
    case SyntaxKind::Tag: return "syntax.tag";
    }
    // Reached only by a value outside the enum's names.
    return "syntax.keyword";
}

// Returns the position after the closing quote, where `p` is the opening one. Without a closing
// quote the literal ends before the newline or at the text's end; a backtick literal may run over
// several lines.
std::uint64_t scan_string_literal(std::string_view code, std::uint64_t p, char quote) {
    const Pos n = code.size();
    Pos i = p + 1;
    if (p >= n || i >= n) return n;
    // Byte steps suffice: the bytes looked at are ASCII, and UTF-8
    // continuation bytes never are.
    while (i < n) {
        const char c = code[i];
        if (c == '\\') {
            // Skips the escaped character, so \" does not close the string and an escaped newline
            // does not end it. The step may pass the end, in which case the loop stops and n is
            // returned.
            i += 2;
            continue;
        }
        if (c == quote) return i + 1;
        if (c == '\n' && quote != '`') return i;
        ++i;
    }
    return n;
}

void push_kind_span(std::vector<SyntaxSpan>& list, std::uint64_t start, std::uint64_t end, SyntaxKind kind) {
    push(list, start, end, kind_key(kind));
}

// Judges each line by how it starts: removed lines use the tag colour, added lines the string
// colour and @@ lines the function colour. File headers that begin with --- or +++ are coloured
// like removed and added lines.
std::vector<SyntaxSpan> highlight_diff(std::string_view code) {
    auto out = new_list(code);
    for_each_line(code, [&](Pos start, std::string_view line) {
        if (line.empty()) return;
        Pos end = start + line.size();
        if (line.front() == '-') {
            push_kind_span(out, start, end, SyntaxKind::Tag);
        } else if (line.front() == '+') {
            push_kind_span(out, start, end, SyntaxKind::String);
        } else if (line.starts_with("@@")) {
            push_kind_span(out, start, end, SyntaxKind::Function);
        }
    });
    return out;
}

// Language names are matched exactly, including case. A name that has neither its own scanner nor
// a rules table gives an empty list, so the text stays plain.
std::vector<SyntaxSpan> highlight_syntax(std::string_view language, std::string_view code) {
    if (code.empty()) return {};
    if (language == "HTML" || language == "XML" || language == "HTMLBars" || language == "Django") {
        return scan_markup(code);
    }
    if (language == "CSS" || language == "SCSS") return scan_stylesheet(code);
    if (language == "Diff") return highlight_diff(code);
    if (language == "Markdown") return scan_markdown(code);
    if (const auto* rules = language_rules(language)) return scan_rules(*rules, code);
    return {};
}

namespace {

// Falls back to a fixed colour when the theme has no entry for the key.
Hsla color_of(const theme::Theme& current, std::string_view key) {
    if (auto c = current.color(key)) return *c;
    return theme::rgb_color(0x8D9096);
}

}  // namespace

// Fetches the theme on every call; for many spans, highlight_code does so once.
Hsla span_color(std::string_view key) { return color_of(*themes::current_theme(), key); }

std::vector<HighlightSpan> highlight_code(std::string_view language, std::string_view code) {
    auto spans = highlight_syntax(language, code);
    std::vector<HighlightSpan> out;
    if (spans.empty()) return out;
    out.reserve(spans.size());
    // The theme is the same for the whole text: look each key up once.
    const auto current = themes::current_theme();
    std::vector<std::pair<std::string_view, Hsla>> colors;
    for (const auto& s : spans) {
        // A linear search is enough, since the scanners produce only a handful of different keys.
        auto it = std::ranges::find(colors, s.key, &std::pair<std::string_view, Hsla>::first);
        // insert may move the elements, so the iterator it returns replaces the old one.
        if (it == colors.end()) it = colors.insert(colors.end(), {s.key, color_of(*current, s.key)});
        out.push_back({s.start, s.end, it->second, static_cast<std::uint8_t>(s.comment ? 1 : 0)});
    }
    return out;
}

}  // namespace velto::highlight
