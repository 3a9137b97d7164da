#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/paste_html/detail.hpp"
#include "core/paste_html/paste_html.hpp"
#include "core/utf8/utf8.hpp"

// The parser spends time on every tag in proportion to the depth of the open
// elements, so a paste nested a hundred thousand levels deep would take
// minutes before the walk's own depth limit could help. This pass reads the
// tags in one linear scan with a model of the open elements that follows the
// parser's common implied closings, and takes out every start and end tag
// past the limit. It also follows the formatting elements the parser would
// clone again and again, taking out those past a small count, and drops the
// attributes the paste never reads. Text is never removed.
namespace velto::paste {

namespace {

using Names = detail::NameSet;

bool is_tag_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

const Names& void_names() {
    static const Names names = {"area",  "base",  "basefont", "bgsound", "br",    "col",    "embed",
                                "frame", "hr",    "image",    "img",     "input", "keygen", "link",
                                "meta",  "param", "source",   "track",   "wbr"};
    return names;
}

// Elements whose content is text up to their own end tag.
const Names& raw_text_names() {
    static const Names names = {"script",   "style",    "xmp",   "iframe",   "noembed",
                                "noframes", "textarea", "title", "plaintext"};
    return names;
}

// Start tags that close an open paragraph.
const Names& paragraph_closers() {
    static const Names names = {"address", "article", "aside",    "blockquote", "center", "details", "dialog",   "dir",
                                "div",     "dl",      "fieldset", "figcaption", "figure", "footer",  "form",     "h1",
                                "h2",      "h3",      "h4",       "h5",         "h6",     "header",  "hgroup",   "hr",
                                "li",      "dd",      "dt",       "listing",    "main",   "menu",    "nav",      "ol",
                                "p",       "pre",     "section",  "summary",    "ul",     "xmp",     "plaintext"};
    return names;
}

// Elements inside a line of text: their tags go without a trace, while any
// other tag taken out leaves a space, so that words stay apart.
const Names& inline_names() {
    static const Names names = {"a",      "abbr",   "b",    "bdi", "bdo",  "big",  "cite",  "code",
                                "data",   "del",    "dfn",  "em",  "font", "i",    "ins",   "kbd",
                                "label",  "mark",   "nobr", "q",   "s",    "samp", "small", "span",
                                "strike", "strong", "sub",  "sup", "time", "tt",   "u",     "var"};
    return names;
}

// Elements whose end tag first closes the paragraphs, list items and the
// like left open inside them.
const Names& implying_end_tags() {
    static const Names names = {"address", "article", "aside", "blockquote", "center",     "details", "dialog",
                                "dir",     "div",     "dl",    "fieldset",   "figcaption", "figure",  "footer",
                                "header",  "hgroup",  "main",  "menu",       "nav",        "ol",      "section",
                                "summary", "ul",      "td",    "th",         "li",         "dd",      "dt"};
    return names;
}

// Block start tags a piece of a large paste may begin with: each ends the
// paragraph before it, so the text before a cut is a paragraph either way.
const Names& piece_starts() {
    static const Names names = {"p",   "div",     "h1",      "h2",      "h3",     "h4",   "h5",
                                "h6",  "ul",      "ol",      "table",   "pre",    "hr",   "blockquote",
                                "dl",  "section", "article", "header",  "footer", "main", "aside",
                                "nav", "figure",  "center",  "address", "li"};
    return names;
}

// The boundaries of the searches for an element to close.
const Names& scope_boundaries() {
    static const Names names = {"html",   "table",   "td",     "th",     "caption", "template",
                                "applet", "marquee", "object", "button", "svg",     "math"};
    return names;
}

// The elements the parser counts as special, by its numbers: an end tag
// of another name stops at one, and so do the searches for a list item.
bool is_special_tag(GumboTag id) {
    static const auto table = [] {
        std::array<bool, GUMBO_TAG_LAST + 1> special{};
        for (GumboTag tag :
             {GUMBO_TAG_ADDRESS,    GUMBO_TAG_APPLET,   GUMBO_TAG_AREA,    GUMBO_TAG_ARTICLE,    GUMBO_TAG_ASIDE,
              GUMBO_TAG_BASE,       GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,
              GUMBO_TAG_BR,         GUMBO_TAG_BUTTON,   GUMBO_TAG_CAPTION, GUMBO_TAG_CENTER,     GUMBO_TAG_COL,
              GUMBO_TAG_COLGROUP,   GUMBO_TAG_MENUITEM, GUMBO_TAG_DD,      GUMBO_TAG_DETAILS,    GUMBO_TAG_DIR,
              GUMBO_TAG_DIV,        GUMBO_TAG_DL,       GUMBO_TAG_DT,      GUMBO_TAG_EMBED,      GUMBO_TAG_FIELDSET,
              GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,   GUMBO_TAG_FOOTER,  GUMBO_TAG_FORM,       GUMBO_TAG_FRAME,
              GUMBO_TAG_FRAMESET,   GUMBO_TAG_H1,       GUMBO_TAG_H2,      GUMBO_TAG_H3,         GUMBO_TAG_H4,
              GUMBO_TAG_H5,         GUMBO_TAG_H6,       GUMBO_TAG_HEAD,    GUMBO_TAG_HEADER,     GUMBO_TAG_HGROUP,
              GUMBO_TAG_HR,         GUMBO_TAG_HTML,     GUMBO_TAG_IFRAME,  GUMBO_TAG_IMG,        GUMBO_TAG_INPUT,
              GUMBO_TAG_ISINDEX,    GUMBO_TAG_LI,       GUMBO_TAG_LINK,    GUMBO_TAG_LISTING,    GUMBO_TAG_MARQUEE,
              GUMBO_TAG_MENU,       GUMBO_TAG_META,     GUMBO_TAG_NAV,     GUMBO_TAG_NOEMBED,    GUMBO_TAG_NOFRAMES,
              GUMBO_TAG_NOSCRIPT,   GUMBO_TAG_OBJECT,   GUMBO_TAG_OL,      GUMBO_TAG_P,          GUMBO_TAG_PARAM,
              GUMBO_TAG_PLAINTEXT,  GUMBO_TAG_PRE,      GUMBO_TAG_SCRIPT,  GUMBO_TAG_SECTION,    GUMBO_TAG_SELECT,
              GUMBO_TAG_STYLE,      GUMBO_TAG_SUMMARY,  GUMBO_TAG_TABLE,   GUMBO_TAG_TBODY,      GUMBO_TAG_TD,
              GUMBO_TAG_TEMPLATE,   GUMBO_TAG_TEXTAREA, GUMBO_TAG_TFOOT,   GUMBO_TAG_TH,         GUMBO_TAG_THEAD,
              GUMBO_TAG_TITLE,      GUMBO_TAG_TR,       GUMBO_TAG_UL,      GUMBO_TAG_WBR,        GUMBO_TAG_XMP})
            special[tag] = true;
        return special;
    }();
    return table[id];
}

// The elements that bound the parser's default scope, in which most end
// tags look for the element they close.
bool bounds_default_scope(GumboTag id) {
    return id == GUMBO_TAG_APPLET || id == GUMBO_TAG_CAPTION || id == GUMBO_TAG_HTML || id == GUMBO_TAG_TABLE ||
           id == GUMBO_TAG_TD || id == GUMBO_TAG_TH || id == GUMBO_TAG_MARQUEE || id == GUMBO_TAG_OBJECT ||
           id == GUMBO_TAG_TEMPLATE;
}

const Names& table_boundaries() {
    static const Names names = {"table", "template", "html"};
    return names;
}

// Tags that end foreign (SVG or MathML) content.
const Names& foreign_breakouts() {
    static const Names names = {"b",      "big",  "blockquote", "body",  "br",   "center", "code",    "dd",   "div",
                                "dl",     "dt",   "em",         "embed", "h1",   "h2",     "h3",      "h4",   "h5",
                                "h6",     "head", "hr",         "i",     "img",  "li",     "listing", "menu", "meta",
                                "nobr",   "ol",   "p",          "pre",   "ruby", "s",      "small",   "span", "strong",
                                "strike", "sub",  "sup",        "table", "tt",   "u",      "ul",      "var"};
    return names;
}

// The SVG elements whose children are HTML again.
bool holds_html_in_svg(GumboTag id) {
    return id == GUMBO_TAG_FOREIGNOBJECT || id == GUMBO_TAG_DESC || id == GUMBO_TAG_TITLE;
}

// The MathML elements of text, whose children are HTML again but for
// MathML's own glyph marks.
bool is_mathml_text(GumboTag id) {
    return id == GUMBO_TAG_MI || id == GUMBO_TAG_MO || id == GUMBO_TAG_MN || id == GUMBO_TAG_MS ||
           id == GUMBO_TAG_MTEXT;
}

// An attribute's value as the parser reads it, as far as its ASCII goes: a
// numeric character reference, its semicolon left out or not, gives its
// character, and so do the named ones of "/" and "+"; a reference to any
// other character gives a byte no ASCII comparison matches, and text that
// is no reference stays. Long values are cut short: nothing compared with
// is longer.
std::string ascii_of_value(std::string_view written) {
    constexpr std::size_t LONGEST = 32;
    constexpr char OTHER = '\x80';
    std::string out;
    for (std::size_t i = 0; i < written.size() && out.size() <= LONGEST;) {
        const std::string_view rest = written.substr(i);
        if (rest.front() != '&') {
            out += written[i++];
            continue;
        }
        if (rest.starts_with("&sol;") || rest.starts_with("&plus;")) {
            out += rest[1] == 's' ? '/' : '+';
            i += rest[1] == 's' ? 5 : 6;
            continue;
        }
        const bool hex = rest.size() > 2 && rest[1] == '#' && (rest[2] == 'x' || rest[2] == 'X');
        std::size_t at = hex ? 3 : 2;
        if (rest.size() <= at || rest[1] != '#' || !std::isxdigit(static_cast<unsigned char>(rest[at])) ||
            (!hex && !std::isdigit(static_cast<unsigned char>(rest[at])))) {
            // A named reference of another character, or none at all.
            const std::size_t name_end =
                rest.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 1);
            const bool named = name_end > 1 && name_end != std::string_view::npos && rest[name_end] == ';';
            out += named ? OTHER : '&';
            i += named ? name_end + 1 : 1;
            continue;
        }
        std::uint32_t code = 0;
        for (; at < rest.size(); ++at) {
            const auto c = static_cast<unsigned char>(rest[at]);
            const int digit = std::isdigit(c) ? c - '0' : hex && std::isxdigit(c) ? (c | 0x20) - 'a' + 10 : -1;
            if (digit < 0) break;
            code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit), 0x110000);
        }
        if (at < rest.size() && rest[at] == ';') ++at;
        out += code > 0 && code < 0x80 ? static_cast<char>(code) : OTHER;
        i += at;
    }
    return out;
}

// How far the searches for an implied closing look down the open elements;
// a bound, so hostile input cannot make the pass quadratic.
constexpr std::size_t LOOKBACK = 64;

// A tag name, ASCII lower-cased, held in place for the usual short names:
// a large paste has millions of tags.
class TagName {
public:
    TagName() = default;
    explicit TagName(std::string_view raw) {
        if (raw.size() > SMALL) {
            large_ = utf8::ascii_lower(raw);
            size_ = LARGE;
            return;
        }
        for (std::size_t i = 0; i < raw.size(); ++i) small_[i] = utf8::ascii_lower(raw[i]);
        size_ = static_cast<std::uint8_t>(raw.size());
    }
    std::string_view view() const {
        return size_ == LARGE ? std::string_view(large_) : std::string_view(small_.data(), size_);
    }
    std::size_t size() const { return view().size(); }
    bool operator==(const TagName& other) const { return view() == other.view(); }

private:
    static constexpr std::uint8_t SMALL = 22, LARGE = 255;
    std::array<char, SMALL> small_{};
    std::uint8_t size_ = 0;
    std::string large_;
};

// The parser's number for a lower-cased tag name, GUMBO_TAG_UNKNOWN for a
// name it does not know: what gumbo_tagn_enum gives, found by one probe.
GumboTag tag_id(std::string_view lowered) {
    static const auto table = [] {
        detail::NameTable<512> names;
        for (int id = 0; id < GUMBO_TAG_UNKNOWN; ++id)
            names.insert(gumbo_normalized_tagname(static_cast<GumboTag>(id)));
        return names;
    }();
    if (lowered.size() > 16) return gumbo_tagn_enum(lowered.data(), static_cast<unsigned>(lowered.size()));
    const std::size_t id = table.find(lowered);
    return id == table.NOT_FOUND ? GUMBO_TAG_UNKNOWN : static_cast<GumboTag>(id);
}

struct Tag {
    TagName name;
    // The parser's number for the name, so that the many checks against
    // known names compare numbers; GUMBO_TAG_UNKNOWN for any other name.
    GumboTag id = GUMBO_TAG_UNKNOWN;
    std::size_t end = 0;  // just past the ">"
    bool closing = false;
    bool self_closing = false;
};

// Where one attribute stands in the text: its name, and the whole of it with
// its value.
struct AttributeSpan {
    std::size_t begin = 0, name_end = 0, end = 0;
};

// The tag that starts at `at` (a "<" followed by a letter, or "</" and a
// letter), with its attributes skipped as the tokenizer reads them (and their
// places noted in `attributes` when given); none when the text ends inside it.
std::optional<Tag> read_tag(std::string_view html, std::size_t at, std::vector<AttributeSpan>* attributes = nullptr) {
    Tag tag;
    if (attributes) attributes->clear();
    std::size_t i = at + 1;
    if (html[i] == '/') {
        tag.closing = true;
        ++i;
    }
    std::size_t name_start = i;
    while (i < html.size() && !is_tag_space(html[i]) && html[i] != '/' && html[i] != '>') ++i;
    tag.name = TagName(html.substr(name_start, i - name_start));
    const std::string_view name = tag.name.view();
    tag.id = tag_id(name);
    for (;;) {
        while (i < html.size() && is_tag_space(html[i])) ++i;
        if (i >= html.size()) return std::nullopt;
        if (html[i] == '>') break;
        if (html[i] == '/') {
            ++i;
            if (i < html.size() && html[i] == '>') {
                tag.self_closing = true;
                break;
            }
            continue;
        }
        AttributeSpan span{i};
        ++i;  // the first character of a name may be anything, "=" included
        while (i < html.size() && !is_tag_space(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=') ++i;
        span.name_end = span.end = i;
        while (i < html.size() && is_tag_space(html[i])) ++i;
        if (i >= html.size() || html[i] != '=') {
            if (attributes) attributes->push_back(span);
            continue;
        }
        ++i;
        while (i < html.size() && is_tag_space(html[i])) ++i;
        if (i >= html.size()) return std::nullopt;
        if (html[i] == '"' || html[i] == '\'') {
            std::size_t close = html.find(html[i], i + 1);
            if (close == std::string_view::npos) return std::nullopt;
            i = close + 1;
        } else {
            while (i < html.size() && !is_tag_space(html[i]) && html[i] != '>') ++i;
        }
        span.end = i;
        if (attributes) attributes->push_back(span);
    }
    tag.end = i + 1;
    return tag;
}

// Just past the comment that starts at `at` ("<!--"); the text's end when it
// is not closed.
std::size_t comment_end(std::string_view html, std::size_t at) {
    std::size_t p = at + 4;
    if (html.substr(p, 1) == ">") return p + 1;
    if (html.substr(p, 2) == "->") return p + 2;
    for (;;) {
        std::size_t dashes = html.find("--", p);
        if (dashes == std::string_view::npos) return html.size();
        std::size_t r = dashes;
        while (r < html.size() && html[r] == '-') ++r;
        if (html.substr(r, 1) == ">") return r + 1;
        if (html.substr(r, 2) == "!>") return r + 2;
        p = dashes + 1;
    }
}

// Where the end tag of a raw-text element begins; the text's end without one.
// Whether a tag of this name starts at `at` ("<script" or "</script" with
// `prefix`), followed by what ends a tag name.
bool tag_named_at(std::string_view html, std::size_t at, std::string_view prefix, std::string_view name) {
    const std::size_t after = at + prefix.size() + name.size();
    if (after > html.size() || html.substr(at, prefix.size()) != prefix) return false;
    if (!utf8::ascii_iequals(html.substr(at + prefix.size(), name.size()), name)) return false;
    return after == html.size() || is_tag_space(html[after]) || html[after] == '/' || html[after] == '>';
}

// A script ends at the first "</script" outside its escapes: within
// "<!--" ... "-->", a "<script" starts a stretch in which "</script" only
// ends that stretch, as the parser reads it.
std::size_t script_end(std::string_view html, std::size_t from) {
    constexpr std::string_view SCRIPT = "script";
    enum class State { Data, Escaped, DoubleEscaped } state = State::Data;
    for (std::size_t p = from;;) {
        const std::size_t at = html.find_first_of(state == State::Data ? "<" : "<-", p);
        if (at == std::string_view::npos) return html.size();
        if (html[at] == '-') {
            p = at + 1;
            if (html.substr(at, 3) == "-->") {
                state = State::Data;
                p = at + 3;
            }
            continue;
        }
        p = at + 1;
        switch (state) {
        case State::Data:
            if (tag_named_at(html, at, "</", SCRIPT)) return at;
            if (html.substr(at, 4) == "<!--") {
                state = State::Escaped;
                p = at + 2;  // "<!-->" leaves the escape at once
            }
            break;
        case State::Escaped:
            if (tag_named_at(html, at, "</", SCRIPT)) return at;
            if (tag_named_at(html, at, "<", SCRIPT)) state = State::DoubleEscaped;
            break;
        case State::DoubleEscaped:
            if (tag_named_at(html, at, "</", SCRIPT)) state = State::Escaped;
            break;
        }
    }
}

std::size_t raw_text_end(std::string_view html, std::size_t from, std::string_view name) {
    if (name == "script") return script_end(html, from);
    for (std::size_t p = from;;) {
        std::size_t open = html.find("</", p);
        if (open == std::string_view::npos) return html.size();
        std::size_t after = open + 2 + name.size();
        if (after <= html.size() && utf8::ascii_iequals(html.substr(open + 2, name.size()), name) &&
            (after == html.size() || is_tag_space(html[after]) || html[after] == '/' || html[after] == '>'))
            return open;
        p = open + 2;
    }
}

struct Open {
    TagName name;
    GumboTag id = GUMBO_TAG_UNKNOWN;
    bool kept = true;
    bool foreign = false;
    // A foreign element whose content the parser reads as HTML again.
    bool html_inside = false;
    bool styled = false;  // with a style attribute
    bool svg = false;     // a foreign element of SVG, else of MathML
};

// The foreign elements that bound the searches for an element to close, as
// the special HTML elements do: an annotation-xml whatever its encoding.
bool bounds_search_in_foreign(const Open& open) {
    return open.svg ? holds_html_in_svg(open.id) : is_mathml_text(open.id) || open.id == GUMBO_TAG_ANNOTATION_XML;
}

// The elements the parser keeps in its list of formatting elements: one left
// open is cloned again in front of every later text of its block, so a paste
// that leaves many of them open costs the parser the square of its length.
constexpr std::size_t FORMATTING_NAMES = 14;
int formatting_index(GumboTag id) {
    switch (id) {
    case GUMBO_TAG_A: return 0;
    case GUMBO_TAG_B: return 1;
    case GUMBO_TAG_BIG: return 2;
    case GUMBO_TAG_CODE: return 3;
    case GUMBO_TAG_EM: return 4;
    case GUMBO_TAG_FONT: return 5;
    case GUMBO_TAG_I: return 6;
    case GUMBO_TAG_NOBR: return 7;
    case GUMBO_TAG_S: return 8;
    case GUMBO_TAG_SMALL: return 9;
    case GUMBO_TAG_STRIKE: return 10;
    case GUMBO_TAG_STRONG: return 11;
    case GUMBO_TAG_TT: return 12;
    case GUMBO_TAG_U: return 13;
    default: return -1;
    }
}

// The style the walk gives a formatting element by its name alone, as a
// number shared by the names that give the same one; -1 for none.
int style_of_name(GumboTag id) {
    switch (id) {
    case GUMBO_TAG_B:
    case GUMBO_TAG_STRONG: return 0;
    case GUMBO_TAG_EM:
    case GUMBO_TAG_I: return 1;
    case GUMBO_TAG_U: return 2;
    case GUMBO_TAG_S:
    case GUMBO_TAG_STRIKE: return 3;
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_TT: return 4;
    case GUMBO_TAG_A: return 5;
    default: return -1;
    }
}

// Elements that start a fresh run of formatting elements (a table cell, for
// one): those opened inside them are forgotten when they close.
bool is_formatting_marker(GumboTag id) {
    return id == GUMBO_TAG_TD || id == GUMBO_TAG_TH || id == GUMBO_TAG_CAPTION || id == GUMBO_TAG_APPLET ||
           id == GUMBO_TAG_MARQUEE || id == GUMBO_TAG_OBJECT || id == GUMBO_TAG_TEMPLATE;
}

// Past these counts in one run, formatting start tags and their end tags are
// taken out (their text stays): well-formed HTML closes what it opens, and
// nests few of them; each one left open costs the parser a clone in front
// of every later text.
constexpr std::size_t MAX_OPEN_FORMATTING = 8;
constexpr std::size_t MAX_LEFT_OPEN_FORMATTING = 3;
// Formatting past those counts that may change the paste (a style or class
// of its own, or plain formatting where a style may undo it) stays, up to
// counts that hold the parser's clones to about this many in all, and never
// below the counts above: a paste of a few hundred tags keeps all of it; a
// large one that leaves much such formatting open loses what is past them.
constexpr std::size_t FORMATTING_CLONE_BUDGET = std::size_t{1} << 18;
// As the parser keeps at most three equal entries in its list of formatting
// elements, dropping the earliest.
constexpr std::size_t MAX_EQUAL_FORMATTING = 3;

// The attributes the paste reads; the parser is handed no others, since
// each costs it time and memory, and more so on every cloned element.
bool is_read_attribute(std::string_view name) {
    static constexpr std::string_view READ[] = {"style",
                                                "class",
                                                "align",
                                                "href",
                                                "src",
                                                "width",
                                                "span",
                                                "colspan",
                                                "rowspan",
                                                "start",
                                                "value",
                                                "type",
                                                "checked",
                                                "data-list",
                                                "data-lang",
                                                "data-language",
                                                "data-lark-language",
                                                "data-emoji-id"};
    if (name.size() > 18) return false;
    char lower[18];
    for (std::size_t i = 0; i < name.size(); ++i) lower[i] = utf8::ascii_lower(name[i]);
    const std::string_view lowered(lower, name.size());
    return std::find(std::begin(READ), std::end(READ), lowered) != std::end(READ);
}

// Elements whose other attributes change what the parser builds.
bool keeps_all_attributes(GumboTag id) { return id == GUMBO_TAG_ISINDEX || id == GUMBO_TAG_INPUT; }

struct ActiveFormatting {
    GumboTag id = GUMBO_TAG_UNKNOWN;
    std::string attributes;  // the attributes handed to the parser, as written
    // Closed without its end tag (by a paragraph's end, say): the parser
    // clones it in front of each text that follows.
    bool left_open = false;
    // With a style, which may undo what a later element's name gives.
    bool styled = false;
    // With a class that may make a block of it (a callout), which the
    // parser's opening it again makes even with nothing inside.
    bool makes_block = false;
};

struct FormattingMark {
    std::size_t open = 0;  // the marker's place on the open elements
    std::size_t active = 0;
    std::array<std::uint32_t, FORMATTING_NAMES> dropped{};
};

// The parser tells HTML elements apart by its number for their name, so an
// end tag of a name it does not know closes any element of such a name;
// foreign elements go by the name as written.
bool same_name(const Open& open, const Tag& tag) {
    return open.id == tag.id && (tag.id != GUMBO_TAG_UNKNOWN || !open.foreign || open.name == tag.name);
}

bool is_heading(GumboTag id) {
    return id == GUMBO_TAG_H1 || id == GUMBO_TAG_H2 || id == GUMBO_TAG_H3 || id == GUMBO_TAG_H4 || id == GUMBO_TAG_H5 ||
           id == GUMBO_TAG_H6;
}

class NestingLimit {
public:
    // Without `plain_drops`, formatting goes only past the counts the
    // length of the paste allows.
    NestingLimit(std::string_view html, std::size_t max_depth, std::size_t piece_bytes, bool plain_drops)
        : html_(html), max_depth_(max_depth), piece_bytes_(piece_bytes), plain_drops_(plain_drops) {
        const auto tags = static_cast<std::size_t>(std::count(html.begin(), html.end(), '<'));
        small_ = tags < MAX_HTML_DEPTH;
        const std::size_t share = FORMATTING_CLONE_BUDGET / std::max<std::size_t>(tags, 1);
        kept_open_ = std::clamp(share, MAX_OPEN_FORMATTING, std::max(max_depth, MAX_OPEN_FORMATTING));
        kept_left_open_ = std::clamp(share, MAX_LEFT_OPEN_FORMATTING, std::max(max_depth, MAX_LEFT_OPEN_FORMATTING));
    }

    // Whether the formatting taken out as adding nothing may, by what came
    // after it, have changed what the parser builds.
    bool plain_drops_uncertain() const { return uncertain_; }

    BoundedHtml run() {
        std::size_t i = 0;
        while (i < html_.size()) {
            std::size_t lt = html_.find('<', i);
            if (lt == std::string_view::npos || lt + 1 >= html_.size()) break;
            if (!text_before_)
                for (char c : html_.substr(text_from_, lt - text_from_)) text_before_ |= !is_tag_space(c);
            check_fostering(lt);
            i = step(lt);
            // A "<" that starts no markup is text.
            if (i != lt + 1) text_from_ = i;
        }
        check_fostering(html_.size());
        BoundedHtml result;
        if (changed_) {
            out_.append(html_.substr(copied_));
            result.html = std::move(out_);
        } else {
            result.html = std::string(html_);
        }
        // A frameset takes the place of the body only while nothing came
        // before it, which a piece of its own would not know.
        if (!frameset_) {
            result.cuts = std::move(cuts_);
            result.reopened = std::move(reopened_);
            result.continues_element = std::move(continues_element_);
        }
        result.doctype = std::move(doctype_);
        return result;
    }

private:
    // Reads the markup at `lt` and returns where reading goes on.
    std::size_t step(std::size_t lt) {
        const char next = html_[lt + 1];
        if (next == '!') {
            if (html_.substr(lt, 4) == "<!--") return comment_end(html_, lt);
            // A doctype counts only before any tag or text, as the parser
            // reads it: one after them leaves the paste in quirks mode.
            if (!tags_seen_ && !text_before_ && utf8::ascii_iequals(html_.substr(lt, 9), "<!doctype")) {
                const std::size_t end = declaration_end(lt);
                doctype_ = std::string(html_.substr(lt, end - lt));
                return end;
            }
            if (!stack_.empty() && stack_.back().foreign && html_.substr(lt, 9) == "<![CDATA[") {
                std::size_t close = html_.find("]]>", lt + 9);
                return close == std::string_view::npos ? html_.size() : close + 3;
            }
            return declaration_end(lt);
        }
        if (next == '?') return declaration_end(lt);
        if (next == '/') {
            // "</" at the end is text, to be placed like any other.
            if (lt + 2 >= html_.size()) return lt + 1;
            if (html_[lt + 2] == '>') return lt + 3;
            if (!is_ascii_alpha(html_[lt + 2])) return declaration_end(lt);
        } else if (!is_ascii_alpha(next)) {
            return lt + 1;
        }
        std::optional<Tag> tag;
        if (ahead_at_ == lt) {
            tag = std::move(ahead_);
            attributes_.swap(ahead_attributes_);
        } else {
            tag = read_tag(html_, lt, &attributes_);
        }
        ahead_at_ = std::string_view::npos;
        if (!tag) return html_.size();
        tags_seen_ = true;
        duplicates_ = !tag->closing && may_repeat_a_name();
        if (duplicates_) inexact_ = true;
        if (tag->closing) end_tag(*tag, lt);
        else return start_tag(*tag, lt);
        return tag->end;
    }

    std::size_t declaration_end(std::size_t lt) {
        std::size_t close = html_.find('>', lt);
        return close == std::string_view::npos ? html_.size() : close + 1;
    }

    // Whether tags here are read as foreign content (SVG or MathML).
    bool in_foreign() const { return !stack_.empty() && stack_.back().foreign && !stack_.back().html_inside; }

    // Whether the parser reads the start tag just read as foreign content:
    // below a foreign element, unless that one holds HTML. MathML's
    // elements of text hold foreign glyph marks, and an annotation-xml
    // that holds no HTML still holds HTML's SVG.
    bool reads_as_foreign(const Tag& tag) const {
        if (stack_.empty() || !stack_.back().foreign) return false;
        const Open& top = stack_.back();
        if (!top.svg && is_mathml_text(top.id)) return tag.id == GUMBO_TAG_MGLYPH || tag.id == GUMBO_TAG_MALIGNMARK;
        if (top.html_inside) return false;
        return top.svg || top.id != GUMBO_TAG_ANNOTATION_XML || tag.id != GUMBO_TAG_SVG;
    }

    // Whether the foreign element of the tag just read holds HTML: the
    // SVG ones that do, MathML's elements of text, and a MathML
    // annotation-xml whose encoding says so (the first encoding written:
    // the tokenizer drops the others).
    bool holds_html(const Tag& tag, bool svg) const {
        if (svg) return holds_html_in_svg(tag.id);
        if (is_mathml_text(tag.id)) return true;
        if (tag.id != GUMBO_TAG_ANNOTATION_XML) return false;
        const auto encoding = std::find_if(attributes_.begin(), attributes_.end(), [&](const AttributeSpan& a) {
            return utf8::ascii_iequals(attribute_name(a), "encoding");
        });
        if (encoding == attributes_.end()) return false;
        const std::string value = ascii_of_value(attribute_value(*encoding));
        return utf8::ascii_iequals(value, "text/html") || utf8::ascii_iequals(value, "application/xhtml+xml");
    }

    // The HTML that comes out is rarely longer than what went in: room for
    // that at once spares copying and touching it anew as it grows.
    void start_changing() {
        if (changed_) return;
        out_.reserve(html_.size());
        detail::advise_large_pages(out_.data(), out_.capacity());
        changed_ = true;
    }

    // Writes the tag's name, which begins at `at`, as `name`.
    void rename_tag(std::size_t at, const Tag& tag, std::string_view name) {
        start_changing();
        out_.append(html_.substr(copied_, at - copied_));
        out_ += name;
        copied_ = at + tag.name.size();
    }

    void drop(std::size_t begin, std::size_t end) {
        start_changing();
        // A "<" of text just before the markup taken out would start a tag
        // with what follows it: it is written as a reference instead.
        if (begin > copied_ && html_[begin - 1] == '<') {
            out_.append(html_.substr(copied_, begin - 1 - copied_));
            out_ += "&lt;";
        } else {
            out_.append(html_.substr(copied_, begin - copied_));
        }
        copied_ = end;
        // Bytes of no whole character on either side would join into one:
        // an empty comment keeps them apart, each read as it was.
        const auto byte = [](char c) { return static_cast<unsigned char>(c); };
        const bool joins = !out_.empty() && byte(out_.back()) >= 0x80 && end < html_.size() &&
                           byte(html_[end]) >= 0x80 && byte(html_[end]) < 0xC0;
        // The parser skips a line break right after a pre's start tag, and
        // only there: markup taken out in between must not bring it there.
        bool after_pre = false;
        if (begin == after_pre_) {
            after_pre_ = end;
            after_pre = end < html_.size() && (html_[end] == '\n' || html_[end] == '\r');
        }
        if (joins || after_pre || joins_reference(end)) out_ += "<!---->";
    }

    // Whether the text written so far ends in the start of a character
    // reference ("&", "&#", "&am") that the text at `next` would go on
    // with: the two must stay apart, each read as it was.
    bool joins_reference(std::size_t next) const {
        if (next >= html_.size()) return false;
        const char c = html_[next];
        if (!is_ascii_alpha(c) && !(c >= '0' && c <= '9') && c != '#' && c != ';') return false;
        // A reference's name or number is short; looking back a little is enough.
        constexpr std::size_t REFERENCE = 40;
        for (std::size_t k = 0; k < out_.size() && k < REFERENCE; ++k) {
            const char b = out_[out_.size() - 1 - k];
            if (b == '&') return true;
            if (!is_ascii_alpha(b) && !(b >= '0' && b <= '9') && b != '#') return false;
        }
        return false;
    }

    void drop_tag(std::string_view name, std::size_t begin, std::size_t end) {
        drop(begin, end);
        if (!inline_names().contains(name)) out_ += ' ';
    }

    // Text kept where its element's tags were taken out, escaped so that the
    // parser reads it as text outside that element too.
    void keep_as_text(std::size_t begin, std::size_t end) {
        drop(begin, end);
        for (char c : html_.substr(begin, end - begin)) {
            if (c == '<') out_ += "&lt;";
            else if (c == '&') out_ += "&amp;";
            else out_ += c;
        }
    }

    // How many open elements have the name; counts of other names are kept
    // at zero rather than erased, so no tag costs an allocation.
    std::size_t& open_count(GumboTag id, const TagName& name, bool foreign) {
        return id != GUMBO_TAG_UNKNOWN || !foreign ? known_open_[id] : other_open_[std::string(name.view())];
    }

    void pop() {
        --open_count(stack_.back().id, stack_.back().name, stack_.back().foreign);
        if (stack_.back().styled) --styled_open_;
        if (stack_.back().kept && formatting_index(stack_.back().id) >= 0 && !stack_.back().foreign)
            for (std::size_t k = active_.size(); k-- > run_start();)
                if (active_[k].id == stack_.back().id && !active_[k].left_open) {
                    active_[k].left_open = true;
                    break;
                }
        stack_.pop_back();
        // Formatting taken out and closed this way stays in the parser's
        // list, to be opened again in front of the next text.
        while (!ghosts_.empty() && ghosts_.back().depth > stack_.size()) {
            const auto f = static_cast<std::size_t>(formatting_index(ghosts_.back().id));
            --open_ghosts_[f];
            ++left_open_ghosts_[f];
            ghosts_.pop_back();
            ghost_left_open_ = true;
        }
        if (!marks_.empty() && marks_.back().open == stack_.size()) {
            active_.resize(marks_.back().active);
            dropped_ = marks_.back().dropped;
            marks_.pop_back();
        }
    }

    std::size_t run_start() const { return marks_.empty() ? 0 : marks_.back().active; }

    // Whether a plain formatting element may go without changing the paste:
    // every element of the run is in effect where it starts (the parser
    // opens those left open again first), so one whose name gives a style
    // already among them adds nothing, while no style may have undone it
    // (style_in_effect). A link always counts (a new one ends the one
    // before, so a run holds one at most).
    bool adds_no_style(GumboTag id) const {
        if (id == GUMBO_TAG_A) return false;
        const int style = style_of_name(id);
        if (style < 0) return true;
        return std::any_of(active_.begin() + static_cast<std::ptrdiff_t>(run_start()), active_.end(),
                           [&](const ActiveFormatting& a) { return style_of_name(a.id) == style; });
    }

    // Whether an open element, or formatting the parser opens again, has a
    // style, which may undo what a name gives (a weight of "normal").
    bool style_in_effect() const {
        return styled_open_ > 0 || std::any_of(active_.begin() + static_cast<std::ptrdiff_t>(run_start()),
                                               active_.end(), [](const ActiveFormatting& a) { return a.styled; });
    }

    bool has_attribute(std::string_view name) const {
        return std::any_of(attributes_.begin(), attributes_.end(),
                           [&](const AttributeSpan& a) { return utf8::ascii_iequals(attribute_name(a), name); });
    }
    bool has_style_attribute() const { return has_attribute("style"); }

    // Notes a formatting element handed to the parser, which keeps three
    // equal ones at most in a run, dropping the earliest.
    void add_formatting(GumboTag id, const std::string& attributes) {
        const auto run = active_.begin() + static_cast<std::ptrdiff_t>(run_start());
        const auto equal = [&](const ActiveFormatting& a) { return a.id == id && a.attributes == attributes; };
        const auto equals = static_cast<std::size_t>(std::count_if(run, active_.end(), equal));
        // The parser counts the plain ones taken out too, and may drop
        // another one than this list does.
        const auto f = static_cast<std::size_t>(formatting_index(id));
        const std::uint32_t ghosts = open_ghosts_[f] + left_open_ghosts_[f];
        if (attributes.empty() && ghosts > 0 && equals + ghosts >= MAX_EQUAL_FORMATTING) note_uncertain();
        if (equals >= MAX_EQUAL_FORMATTING) active_.erase(std::find_if(run, active_.end(), equal));
        active_.push_back(
            {id, attributes, false, has_style_attribute(), attributes.find("callout-block") != std::string::npos});
    }

    // Takes the newest formatting element of this name since the last marker
    // off the list, as its end tag does.
    bool latest_in_run_left_open(GumboTag id) const {
        for (std::size_t k = active_.size(); k-- > run_start();)
            if (active_[k].id == id) return active_[k].left_open;
        return false;
    }

    void forget_formatting(GumboTag id) {
        for (std::size_t k = active_.size(); k-- > run_start();)
            if (active_[k].id == id) {
                active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(k));
                return;
            }
    }

    // The attributes of the start tag just read that the parser is handed,
    // as written, less any named `left_out`. A class goes too when its value
    // holds no token the walk reads, and so does every class after the
    // first, which the parser ignores.
    std::string read_attributes(const Tag& tag, std::string_view left_out = {}) const {
        // The parser forgets the earliest of equal formatting elements by
        // their attributes, which a small paste keeps as written.
        const bool all =
            keeps_all_attributes(tag.id) || in_foreign() || duplicates_ || (small_ && formatting_index(tag.id) >= 0);
        std::string kept;
        bool class_seen = false;
        for (const AttributeSpan& a : attributes_) {
            const std::string_view name = attribute_name(a);
            if (!all) {
                if (!is_read_attribute(name) || (!left_out.empty() && utf8::ascii_iequals(name, left_out))) continue;
                if (utf8::ascii_iequals(name, "class") &&
                    (std::exchange(class_seen, true) || !detail::class_may_be_read(attribute_value(a))))
                    continue;
            }
            kept += ' ';
            kept += html_.substr(a.begin, a.end - a.begin);
        }
        return kept;
    }

    // Whether an attribute of the tag just read may repeat the name of one
    // before it as the parser reads names (letters in either case, bytes of
    // no character as U+FFFD) without a value of its own, with another after
    // it. Not keeping its errors, the parser then reads the next name joined
    // to the repeated one: such a tag goes to it as written.
    bool may_repeat_a_name() const {
        if (attributes_.size() < 3) return false;
        std::vector<std::string> names;
        bool odd_seen = false;
        for (std::size_t i = 0; i + 1 < attributes_.size(); ++i) {
            const AttributeSpan& a = attributes_[i];
            const std::string_view name = attribute_name(a);
            const bool odd = std::any_of(name.begin(), name.end(), [](char c) {
                const auto b = static_cast<unsigned char>(c);
                return b < 0x21 || b >= 0x7F;
            });
            std::string lowered = utf8::ascii_lower(name);
            const bool repeated = odd ? odd_seen : std::find(names.begin(), names.end(), lowered) != names.end();
            if (repeated && a.end == a.name_end) return true;
            odd_seen = odd_seen || odd;
            if (!odd) names.push_back(std::move(lowered));
        }
        return false;
    }

    // An attribute's name as the parser reads it, which leaves out a NUL
    // it begins with.
    std::string_view attribute_name(const AttributeSpan& a) const {
        std::string_view name = html_.substr(a.begin, a.name_end - a.begin);
        if (name.starts_with('\0')) name.remove_prefix(1);
        return name;
    }

    // An attribute's value as written, quotes taken off.
    std::string_view attribute_value(const AttributeSpan& a) const {
        std::string_view rest = html_.substr(a.name_end, a.end - a.name_end);
        auto skip_spaces = [&] {
            while (!rest.empty() && is_tag_space(rest.front())) rest.remove_prefix(1);
        };
        skip_spaces();
        if (rest.empty()) return rest;
        rest.remove_prefix(1);  // the "="
        skip_spaces();
        if (rest.size() >= 2 && (rest.front() == '"' || rest.front() == '\'') && rest.back() == rest.front())
            rest = rest.substr(1, rest.size() - 2);
        return rest;
    }

    // Writes the start tag again without the attributes nobody reads, when it
    // has any.
    void rewrite_start_tag(const Tag& tag, std::size_t lt, const std::string& kept) {
        std::size_t all = 0;
        for (const AttributeSpan& a : attributes_) all += 1 + (a.end - a.begin);
        if (kept.size() == all) return;
        drop(lt, tag.end);
        out_ += '<';
        out_ += html_.substr(lt + 1, tag.name.size());
        out_ += kept;
        // An unquoted value would take the "/" of a self-closing tag in.
        if (tag.self_closing && !kept.empty() && kept.back() != '"' && kept.back() != '\'') out_ += ' ';
        out_ += tag.self_closing ? "/>" : ">";
    }

    // Formatting taken out as adding nothing is open in the parser's model
    // of the open elements no more, which does not change what it builds as
    // long as no end tag reaches across it: the adoption of formatting by a
    // block (an end tag past a block inside it) counts the elements in
    // between, and a misnested end tag may meet the one taken out. Such a
    // step also leaves this pass's list of formatting unsure, on which the
    // drops after it rely. A paste with both is bounded again without them.
    void note_uncertain() {
        unsure_ = true;
        if (plain_dropped_any_) uncertain_ = true;
    }

    bool is_open(GumboTag id) const { return known_open_[id] > 0; }
    bool is_open(const Tag& tag) const {
        if (tag.id != GUMBO_TAG_UNKNOWN) return is_open(tag.id);
        if (known_open_[GUMBO_TAG_UNKNOWN] > 0) return true;
        auto count = other_open_.find(std::string(tag.name.view()));
        return count != other_open_.end() && count->second > 0;
    }

    // The index of the nearest open element that `target` accepts, looking
    // down at most LOOKBACK elements and not past one that `boundary` holds.
    template <typename Target, typename Boundary>
    std::optional<std::size_t> find_open_until(Target target, Boundary boundary) const {
        for (std::size_t k = 0; k < stack_.size() && k < LOOKBACK; ++k) {
            const Open& at = stack_[stack_.size() - 1 - k];
            if (target(at.id)) return stack_.size() - 1 - k;
            if (boundary(at)) return std::nullopt;
        }
        return std::nullopt;
    }
    template <typename Target>
    std::optional<std::size_t> find_open(Target target, const Names& boundary) const {
        return find_open_until(target, [&](const Open& at) { return boundary.contains(at.name.view()); });
    }

    void close_from(std::optional<std::size_t> index) {
        if (!index) return;
        // Elements the parser closes on the way without a trace; any other
        // (a formatting element, a form) may leave state behind.
        for (std::size_t k = *index + 1; k < stack_.size(); ++k) {
            const GumboTag id = stack_[k].id;
            if (id != GUMBO_TAG_TD && id != GUMBO_TAG_TH && id != GUMBO_TAG_TR && id != GUMBO_TAG_P &&
                id != GUMBO_TAG_LI && id != GUMBO_TAG_DD && id != GUMBO_TAG_DT && !is_table_section(id))
                inexact_ = true;
        }
        while (stack_.size() > *index) pop();
    }

    // Notes the start of a new piece before a block start tag at the top
    // level, once the piece before it is long enough. Nothing may carry over
    // the cut: no open element, no formatting element left open (it would be
    // cloned into what follows), and no closing so far that the model of
    // the open elements may have read otherwise than the parser.
    void note_cut(const Tag& tag, std::size_t lt) {
        if (piece_bytes_ == NO_PIECES || inexact_ || !active_.empty()) return;
        // A "<" of text just before the tag may yet be written as a reference.
        if (lt > 0 && html_[lt - 1] == '<') return;
        // A long list at the top level is cut between its items, the list
        // opened again at the start of the next piece; a long table between
        // its rows, the next piece's rows then joining its own.
        const bool in_list = stack_.size() == 1 && stack_[0].kept && !stack_[0].foreign &&
                             (stack_[0].id == GUMBO_TAG_UL || stack_[0].id == GUMBO_TAG_OL) && tag.id == GUMBO_TAG_LI &&
                             list_has_items_;
        const bool in_table = tag.id == GUMBO_TAG_TR && table_has_rows_ && !table_fostered_ && !stack_.empty() &&
                              stack_[0].id == GUMBO_TAG_TABLE && stack_[0].kept && !stack_[0].foreign &&
                              (stack_.size() == 1 || (stack_.size() == 2 && is_table_section(stack_[1].id)));
        // A long paragraph at the top level is cut before an element inside
        // it, the paragraph opened again in the next piece. A formatting
        // element is no place for a cut: the ones left open would carry over.
        const bool in_paragraph = stack_.size() == 1 && stack_[0].kept && !stack_[0].foreign &&
                                  stack_[0].id == GUMBO_TAG_P && !paragraph_start_.empty() &&
                                  inline_names().contains(tag.name.view()) && formatting_index(tag.id) < 0;
        if (!stack_.empty() && !in_list && !in_table && !in_paragraph) return;
        if (std::any_of(dropped_.begin(), dropped_.end(), [](std::uint32_t n) { return n > 0; })) return;
        if (stack_.empty()) {
            if (!piece_starts().contains(tag.name.view())) return;
            // A style may hide the element, and a hidden element does not
            // end the paragraph before it.
            for (const AttributeSpan& a : attributes_)
                if (utf8::ascii_iequals(attribute_name(a), "style")) return;
        }
        const std::size_t at = out_.size() + (lt - copied_);
        if (at - last_cut_ < piece_bytes_) return;
        cuts_.push_back(at);
        if (in_table) {
            std::string start = table_start_;
            if (stack_.size() == 2) start += "<" + std::string(stack_[1].name.view()) + ">";
            reopened_.push_back(std::move(start));
        } else if (in_paragraph) {
            reopened_.push_back(paragraph_start_);
        } else {
            reopened_.push_back(in_list ? list_start_ : std::string());
        }
        continues_element_.push_back(in_table || in_paragraph);
        last_cut_ = at;
    }

    static bool is_table_section(GumboTag id) {
        return id == GUMBO_TAG_TBODY || id == GUMBO_TAG_THEAD || id == GUMBO_TAG_TFOOT;
    }

    // Whether text here stands directly in a table, its section or its row,
    // where the parser moves a run of text out of the table, but leaves a
    // run of blanks in it.
    bool in_table_text() const {
        if (stack_.empty()) return false;
        const GumboTag top = stack_.back().id;
        return top == GUMBO_TAG_TABLE || is_table_section(top) || top == GUMBO_TAG_TR;
    }

    // Content the parser moves out of a table to stand before it: a table
    // holding any is not cut, since that content would stand before the
    // wrong part.
    void check_fostering(std::size_t text_end) {
        if (table_fostered_ || stack_.empty() || stack_[0].id != GUMBO_TAG_TABLE || !in_table_text()) return;
        for (std::size_t i = text_from_; i < text_end; ++i)
            if (!is_tag_space(html_[i])) {
                foster();
                return;
            }
    }
    void check_fostering(const Tag& tag) {
        if (table_fostered_ || stack_.empty() || stack_[0].id != GUMBO_TAG_TABLE || !in_table_text()) return;
        const GumboTag id = tag.id;
        if (id == GUMBO_TAG_TR || id == GUMBO_TAG_TD || id == GUMBO_TAG_TH || is_table_section(id) ||
            id == GUMBO_TAG_CAPTION || id == GUMBO_TAG_COL || id == GUMBO_TAG_COLGROUP || id == GUMBO_TAG_TABLE)
            return;
        foster();
    }
    void foster() {
        table_fostered_ = true;
        cuts_.resize(table_cuts_from_);
        reopened_.resize(table_cuts_from_);
        continues_element_.resize(table_cuts_from_);
        last_cut_ = cuts_.empty() ? 0 : cuts_.back();
    }

    // The start tag of a list at the top level as a piece opens it again:
    // its first number stays with the first piece.
    std::string reopened_list(const Tag& tag) const {
        return "<" + std::string(tag.name.view()) + read_attributes(tag, "start") + ">";
    }

    void implied_closings(const Tag& tag) {
        const std::string_view name = tag.name.view();
        const GumboTag id = tag.id;
        auto named = [](GumboTag wanted) { return [wanted](GumboTag n) { return n == wanted; }; };
        auto either = [](GumboTag a, GumboTag b) { return [a, b](GumboTag n) { return n == a || n == b; }; };
        auto top_is = [&](GumboTag wanted) { return !stack_.empty() && stack_.back().id == wanted; };
        // A table's own part first closes the cell it is in (a cell the one
        // before it, further below) and what was placed before the table on
        // the way: the parser clears its elements back to the table's, or to
        // a template's, which holds table parts of its own.
        if ((id == GUMBO_TAG_TR || id == GUMBO_TAG_TD || id == GUMBO_TAG_TH || is_table_section(id) ||
             id == GUMBO_TAG_CAPTION || id == GUMBO_TAG_COLGROUP || id == GUMBO_TAG_COL) &&
            is_open(GUMBO_TAG_TABLE)) {
            for (std::size_t k = stack_.size(); k-- > 0;) {
                const GumboTag at = stack_[k].id;
                if (at == GUMBO_TAG_CAPTION || stack_[k].foreign) break;
                if (at == GUMBO_TAG_TD || at == GUMBO_TAG_TH) {
                    // A part other than a cell first closes the cell it is in.
                    if (id == GUMBO_TAG_TD || id == GUMBO_TAG_TH) break;
                    close_from(k);
                    continue;
                }
                if (at == GUMBO_TAG_TABLE || at == GUMBO_TAG_TR || is_table_section(at) || at == GUMBO_TAG_TEMPLATE) {
                    if (k + 1 < stack_.size()) close_from(k + 1);
                    break;
                }
            }
        }
        // An item closes the item before it unless a special element other
        // than an address, a div or a paragraph stands in between.
        auto item_boundary = [](const Open& at) {
            if (at.foreign) return bounds_search_in_foreign(at);
            return is_special_tag(at.id) && at.id != GUMBO_TAG_ADDRESS && at.id != GUMBO_TAG_DIV &&
                   at.id != GUMBO_TAG_P;
        };
        if (id == GUMBO_TAG_LI && is_open(GUMBO_TAG_LI))
            close_from(find_open_until(named(GUMBO_TAG_LI), item_boundary));
        if ((id == GUMBO_TAG_DD || id == GUMBO_TAG_DT) && (is_open(GUMBO_TAG_DD) || is_open(GUMBO_TAG_DT)))
            close_from(find_open_until(either(GUMBO_TAG_DD, GUMBO_TAG_DT), item_boundary));
        if (is_open(GUMBO_TAG_P) && paragraph_closers().contains(name))
            close_from(find_open(named(GUMBO_TAG_P), scope_boundaries()));
        // The parser looks at the element on top, which may be formatting
        // taken out.
        const bool ghost_on_top = ghost_left_open_ || (!ghosts_.empty() && ghosts_.back().depth == stack_.size());
        if (is_heading(id) && !stack_.empty() && is_heading(stack_.back().id)) {
            if (ghost_on_top) note_uncertain();
            pop();
        }
        if ((id == GUMBO_TAG_A || id == GUMBO_TAG_NOBR || id == GUMBO_TAG_BUTTON) && is_open(id)) {
            if (id != GUMBO_TAG_BUTTON) note_uncertain();
            close_from(find_open(named(id), scope_boundaries()));
        }
        if ((id == GUMBO_TAG_TD || id == GUMBO_TAG_TH) && (is_open(GUMBO_TAG_TD) || is_open(GUMBO_TAG_TH)))
            close_from(find_open(either(GUMBO_TAG_TD, GUMBO_TAG_TH), table_boundaries()));
        // The table's own parts end a caption, and with it the formatting
        // opened inside it.
        if (is_open(GUMBO_TAG_CAPTION) &&
            (id == GUMBO_TAG_CAPTION || id == GUMBO_TAG_COL || id == GUMBO_TAG_COLGROUP || is_table_section(id) ||
             id == GUMBO_TAG_TR || id == GUMBO_TAG_TD || id == GUMBO_TAG_TH))
            close_from(find_open(named(GUMBO_TAG_CAPTION), table_boundaries()));
        if (id == GUMBO_TAG_TR && is_open(GUMBO_TAG_TR)) close_from(find_open(named(GUMBO_TAG_TR), table_boundaries()));
        auto section = [](GumboTag n) { return is_table_section(n); };
        if (section(id) && (is_open(GUMBO_TAG_TBODY) || is_open(GUMBO_TAG_THEAD) || is_open(GUMBO_TAG_TFOOT)))
            close_from(find_open(section, table_boundaries()));
        // A table in a table, its section or its row closes the table, and
        // so it does past what the parser placed before the table on the
        // way, which leaves it reading the table: not in a cell, a caption
        // or a template.
        if (id == GUMBO_TAG_TABLE && is_open(GUMBO_TAG_TABLE)) {
            for (std::size_t k = stack_.size(); k-- > 0 && stack_.size() - k <= LOOKBACK;) {
                const GumboTag at = stack_[k].id;
                if (at == GUMBO_TAG_TD || at == GUMBO_TAG_TH || at == GUMBO_TAG_CAPTION || at == GUMBO_TAG_TEMPLATE)
                    break;
                if (at == GUMBO_TAG_TABLE || section(at) || at == GUMBO_TAG_TR) {
                    close_from(find_open(named(GUMBO_TAG_TABLE), table_boundaries()));
                    break;
                }
            }
        }
        if (ghost_on_top && (id == GUMBO_TAG_OPTION || id == GUMBO_TAG_OPTGROUP)) note_uncertain();
        if ((id == GUMBO_TAG_OPTION || id == GUMBO_TAG_OPTGROUP) && top_is(GUMBO_TAG_OPTION)) pop();
        if (id == GUMBO_TAG_OPTGROUP && top_is(GUMBO_TAG_OPTGROUP)) pop();
    }

    std::size_t start_tag(const Tag& tag, std::size_t lt) {
        const std::string_view name = tag.name.view();
        const GumboTag id = tag.id;
        // A tag that ends foreign content stays, whatever else it adds.
        bool breaks_out = false;
        if (reads_as_foreign(tag)) {
            // So does a font with a look of its own.
            if (foreign_breakouts().contains(name) ||
                (id == GUMBO_TAG_FONT && (has_attribute("color") || has_attribute("face") || has_attribute("size")))) {
                breaks_out = true;
                while (in_foreign()) pop();
            } else {
                // Of the namespace of the element it stands in.
                if (!tag.self_closing && push(tag, lt, true, stack_.back().svg) && id == GUMBO_TAG_SELECT)
                    rename_tag(lt + 1, tag, FOREIGN_SELECT);
                return tag.end;
            }
        }
        if (id == GUMBO_TAG_HTML || id == GUMBO_TAG_HEAD || id == GUMBO_TAG_BODY) return tag.end;
        if (id == GUMBO_TAG_FRAMESET) frameset_ = true;
        if (void_names().contains(name)) {
            // A field ends a select it stands in.
            if ((id == GUMBO_TAG_INPUT || id == GUMBO_TAG_KEYGEN) && in_select()) close_select();
            rewrite_start_tag(tag, lt, read_attributes(tag));
            return tag.end;
        }
        if (id == GUMBO_TAG_FORM && is_open(GUMBO_TAG_FORM)) return tag.end;
        // Outside a table the parser leaves out the table's own parts.
        if ((id == GUMBO_TAG_TR || id == GUMBO_TAG_TD || id == GUMBO_TAG_TH || is_table_section(id) ||
             id == GUMBO_TAG_CAPTION || id == GUMBO_TAG_COL || id == GUMBO_TAG_COLGROUP) &&
            !is_open(GUMBO_TAG_TABLE) && !is_open(GUMBO_TAG_TEMPLATE))
            return tag.end;
        // Inside a select it leaves out every tag but its options; another
        // select ends it, and so does a field.
        if (in_select()) {
            if (id == GUMBO_TAG_SELECT) {
                close_select();
                return tag.end;
            }
            const bool table_part = id == GUMBO_TAG_CAPTION || id == GUMBO_TAG_TABLE || is_table_section(id) ||
                                    id == GUMBO_TAG_TR || id == GUMBO_TAG_TD || id == GUMBO_TAG_TH;
            // In a table, the table's own parts end the select too.
            if (id == GUMBO_TAG_INPUT || id == GUMBO_TAG_KEYGEN || id == GUMBO_TAG_TEXTAREA ||
                (table_part && is_open(GUMBO_TAG_TABLE)))
                close_select();
            else if (id != GUMBO_TAG_OPTION && id != GUMBO_TAG_OPTGROUP && id != GUMBO_TAG_SCRIPT) return tag.end;
        }
        check_fostering(tag);
        implied_closings(tag);
        // A code left open before a pre is opened again inside it, which
        // makes the pre a code block: one taken out would not be.
        if ((id == GUMBO_TAG_PRE || id == GUMBO_TAG_LISTING) && has_ghost(GUMBO_TAG_CODE)) note_uncertain();
        // A block inside formatting taken out would have stood inside it,
        // which the walk reads otherwise than a block of its own; so would
        // one after formatting taken out and closed without its end tag,
        // which the parser opens again at the next text.
        if ((!ghosts_.empty() || ghost_left_open_) && (paragraph_closers().contains(name) || id == GUMBO_TAG_TABLE))
            note_uncertain();
        const std::string attributes = read_attributes(tag);
        const int formatting = formatting_index(id);
        if (formatting >= 0) {
            // A new link or nobr ends the one before it.
            if (id == GUMBO_TAG_A || id == GUMBO_TAG_NOBR) forget_formatting(id);
            const auto run = active_.begin() + static_cast<std::ptrdiff_t>(run_start());
            const auto equals =
                static_cast<std::size_t>(std::count_if(run, active_.end(), [&](const ActiveFormatting& a) {
                    return a.id == id && a.attributes == attributes;
                }));
            const bool same_open = equals > 0;
            // With three equal ones in its list (those taken out counted) the
            // parser forgets the earliest on the next: one taken out would
            // leave it a kept one to open again.
            const std::uint32_t ghosts = open_ghosts_[static_cast<std::size_t>(formatting)] +
                                         left_open_ghosts_[static_cast<std::size_t>(formatting)];
            const bool forgets_kept = same_open && equals + ghosts >= MAX_EQUAL_FORMATTING;
            const auto left_open = static_cast<std::size_t>(
                std::count_if(run, active_.end(), [](const ActiveFormatting& a) { return a.left_open; }));
            const std::size_t open = active_.size() - run_start();
            const bool past_counts = open >= MAX_OPEN_FORMATTING || left_open >= MAX_LEFT_OPEN_FORMATTING;
            // A link always stays: a new one ends the one before.
            const bool past_kept = id != GUMBO_TAG_A && (open >= kept_open_ || left_open >= kept_left_open_);
            // Plain formatting adds nothing where the same style is already
            // in effect and no style may have undone it.
            const bool plain_repeat = attributes.empty() && !style_in_effect() && (same_open || adds_no_style(id));
            const bool nameless = attributes.empty() && style_of_name(id) < 0;
            // A nobr start tag closes the one open before it, which one
            // taken out could not; a code inside a pre makes it a code block.
            // Inside foreign content, HTML again only where it allows it.
            const bool in_foreign_content =
                std::any_of(stack_.begin(), stack_.end(), [](const Open& open) { return open.foreign; });
            // Any start tag makes the parser open again the formatting left
            // open, a callout among it even where no text follows.
            // A code among it opened again inside a pre makes the pre a code block.
            const bool in_pre = is_open(GUMBO_TAG_PRE) || is_open(GUMBO_TAG_LISTING);
            const bool reopens_block = std::any_of(run, active_.end(), [&](const ActiveFormatting& a) {
                return a.left_open && (a.makes_block || (in_pre && a.id == GUMBO_TAG_CODE));
            });
            // Directly in a table, a tag taken out would join the blanks
            // before or after it, left in the table, to text moved out of it.
            const bool plain_drop = plain_drops_ && id != GUMBO_TAG_NOBR && !in_foreign_content && !reopens_block &&
                                    !in_table_text() && !forgets_kept &&
                                    !(id == GUMBO_TAG_CODE && is_open(GUMBO_TAG_PRE)) &&
                                    ((same_open && plain_repeat) || (past_counts && (plain_repeat || nameless)));
            if (!breaks_out && (plain_drop || past_kept)) {
                drop_tag(name, lt, tag.end);
                ++dropped_[static_cast<std::size_t>(formatting)];
                if (!past_kept) {
                    plain_dropped_any_ = true;
                    if (unsure_) uncertain_ = true;
                }
                ghosts_.push_back({id, stack_.size()});
                ++open_ghosts_[static_cast<std::size_t>(formatting)];
                return tag.end;
            }
        }
        const std::size_t cuts_before = cuts_.size();
        note_cut(tag, lt);
        const bool foreign = id == GUMBO_TAG_SVG || id == GUMBO_TAG_MATH;
        if (foreign && tag.self_closing) return tag.end;
        const bool kept = push(tag, lt, foreign, id == GUMBO_TAG_SVG);
        if (kept && (id == GUMBO_TAG_PRE || id == GUMBO_TAG_LISTING)) after_pre_ = tag.end;
        if (kept) {
            rewrite_start_tag(tag, lt, attributes);
            if (formatting >= 0) add_formatting(id, attributes);
            if (is_formatting_marker(id)) marks_.push_back({stack_.size() - 1, active_.size(), dropped_});
            if (stack_.size() == 1 && (id == GUMBO_TAG_UL || id == GUMBO_TAG_OL)) {
                list_start_ = reopened_list(tag);
                list_has_items_ = false;
            }
            if (stack_.size() == 2 && id == GUMBO_TAG_LI) list_has_items_ = true;
            if (stack_.size() == 1 && id == GUMBO_TAG_TABLE) {
                table_start_ = reopened_list(tag);
                table_has_rows_ = table_fostered_ = false;
                // The cut before the table counts as the table's: what the
                // parser moves out of the table joins the text before it.
                table_cuts_from_ = cuts_before;
            }
            if (id == GUMBO_TAG_TR && stack_.size() <= 3 && stack_[0].id == GUMBO_TAG_TABLE) table_has_rows_ = true;
            // A paragraph with a class the walk reads may be walked as
            // something else (a callout), which is walked whole: it is not cut.
            if (stack_.size() == 1 && id == GUMBO_TAG_P) {
                const bool read_class =
                    std::any_of(attributes_.begin(), attributes_.end(), [&](const AttributeSpan& a) {
                        return utf8::ascii_iequals(attribute_name(a), "class") &&
                               detail::class_may_be_read(attribute_value(a));
                    });
                paragraph_start_ = read_class ? std::string() : "<p" + attributes + ">";
            }
        }
        if (foreign || !raw_text_names().contains(name)) return tag.end;
        // Raw text is skipped whole: its "<" characters are no tags.
        if (id == GUMBO_TAG_PLAINTEXT) {
            if (!kept) keep_as_text(tag.end, html_.size());
            return html_.size();
        }
        std::size_t content_end = raw_text_end(html_, tag.end, name);
        if (kept) return content_end;
        std::optional<Tag> close;
        if (content_end < html_.size()) close = read_tag(html_, content_end);
        const std::size_t close_end = close ? close->end : html_.size();
        // Past the limit these are scripts, styles, frames and form fields,
        // which the paste drops anyway; only listings keep their text.
        if (id == GUMBO_TAG_XMP) {
            keep_as_text(tag.end, content_end);
            drop_tag(name, content_end, close_end);
        } else {
            drop(tag.end, close_end);
        }
        pop();
        return close_end;
    }

    // Pushes an open element, a foreign one of SVG or MathML by `svg`; its
    // tag is taken out when it lies past the limit.
    bool push(const Tag& tag, std::size_t begin, bool foreign, bool svg) {
        const bool kept = stack_.size() < max_depth_ && (stack_.empty() || stack_.back().kept);
        if (!kept) drop_tag(tag.name.view(), begin, tag.end);
        const bool is_foreign = foreign || in_foreign();
        const bool styled = kept && !is_foreign && has_style_attribute();
        stack_.push_back(
            {tag.name, tag.id, kept, is_foreign, is_foreign && holds_html(tag, svg), styled, is_foreign && svg});
        ++open_count(tag.id, tag.name, is_foreign);
        if (styled) ++styled_open_;
        return kept;
    }

    // Whether the parser reads the end tag by the rules of HTML: always
    // outside foreign content, and inside it when no foreign element of
    // that name stands above the nearest HTML element.
    bool read_as_html(const Tag& tag) const {
        // An integration point reads start tags and text as HTML, but not end tags.
        if (stack_.empty() || !stack_.back().foreign) return true;
        for (std::size_t k = stack_.size(); k-- > 0;) {
            if (!stack_[k].foreign) return true;
            if (same_name(stack_[k], tag)) return false;
        }
        return false;
    }

    bool in_select() const { return is_open(GUMBO_TAG_SELECT) && !is_open(GUMBO_TAG_TEMPLATE) && !in_foreign(); }

    void close_select() {
        for (std::size_t k = stack_.size(); k-- > 0;)
            if (stack_[k].id == GUMBO_TAG_SELECT) {
                close_from(k);
                return;
            }
    }

    // Whether formatting of this kind was taken out and may yet be opened
    // again by the parser.
    bool has_ghost(GumboTag id) const {
        const auto f = static_cast<std::size_t>(formatting_index(id));
        return open_ghosts_[f] + left_open_ghosts_[f] > 0;
    }

    void end_tag(const Tag& tag, std::size_t lt) {
        // Inside a select the parser reads only the ends of its options and
        // its own; in a table, the end of a part of the table in scope
        // ends the select first.
        if (in_select() && tag.id != GUMBO_TAG_SELECT && tag.id != GUMBO_TAG_OPTION && tag.id != GUMBO_TAG_OPTGROUP) {
            if (scope_of(tag) != Scope::Table || !is_open(GUMBO_TAG_TABLE) || !closed_by(tag)) return;
            close_select();
        }
        const int formatting = read_as_html(tag) ? formatting_index(tag.id) : -1;
        if (formatting >= 0 && dropped_[static_cast<std::size_t>(formatting)] > 0) {
            // It closes the one taken out only when nothing opened after
            // that one is still open.
            if (!ghosts_.empty() && ghosts_.back().id == tag.id && ghosts_.back().depth == stack_.size()) {
                ghosts_.pop_back();
                --open_ghosts_[static_cast<std::size_t>(formatting)];
            } else {
                note_uncertain();
            }
            --dropped_[static_cast<std::size_t>(formatting)];
            drop_tag(tag.name.view(), lt, tag.end);
            return;
        }
        // The parser looks for the formatting it closes among that opened
        // since the latest cell, caption or object: the latest there of the name,
        // closed earlier without its end tag, only leaves the list, even
        // with one of the name still open outside the cell.
        if (formatting >= 0 && latest_in_run_left_open(tag.id)) {
            note_uncertain();
            forget_formatting(tag.id);
            return;
        }
        if (implied_by_next(tag)) {
            drop(lt, tag.end);
            pop();
            return;
        }
        const bool heading = is_heading(tag.id) && !in_foreign();
        if (heading ? !any_heading_open() : !is_open(tag)) {
            // Nothing to close: the parser ignores it, or makes an empty
            // element ("</p>", "</br>"), which adds no depth. A formatting
            // element closed earlier without its end tag leaves the list.
            if (formatting >= 0) {
                note_uncertain();
                forget_formatting(tag.id);
            }
            // The row or section the parser opened by itself around a cell
            // closes it, and what follows may go before the table.
            if ((tag.id == GUMBO_TAG_TR || is_table_section(tag.id)) && !stack_.empty() &&
                stack_[0].id == GUMBO_TAG_TABLE)
                foster();
            return;
        }
        // Read by the rules of HTML, an end tag closes only an element it
        // finds in its scope, and the parser ignores it otherwise. Past the
        // limit its elements are gone, and the bounds of that scope with
        // them: the tag goes too. Inside foreign content one of a foreign
        // element's name closes that element.
        std::optional<std::size_t> target;
        if (read_as_html(tag)) {
            target = closed_by(tag);
            if (!target) {
                if (!stack_.back().kept) drop(lt, tag.end);
                return;
            }
        } else {
            for (std::size_t k = stack_.size(); k-- > 0 && !target;)
                if (same_name(stack_[k], tag)) target = k;
            if (!target) return;
        }
        if (*target + 1 != stack_.size()) {
            inexact_ = true;
            if (formatting >= 0) note_uncertain();
        }
        const bool kept = stack_[*target].kept;
        if (kept && stack_[*target].foreign && stack_[*target].id == GUMBO_TAG_SELECT)
            rename_tag(lt + 2, tag, FOREIGN_SELECT);
        while (stack_.size() > *target) pop();
        if (formatting >= 0 && kept) forget_formatting(tag.id);
        if (!kept) drop_tag(tag.name.view(), lt, tag.end);
    }

    bool any_heading_open() const {
        return is_open(GUMBO_TAG_H1) || is_open(GUMBO_TAG_H2) || is_open(GUMBO_TAG_H3) || is_open(GUMBO_TAG_H4) ||
               is_open(GUMBO_TAG_H5) || is_open(GUMBO_TAG_H6);
    }

    // The scope in which an end tag looks for the element it closes, bounded
    // by the elements that end the search.
    enum class Scope : std::uint8_t { Default, Button, ListItem, Table, Special };
    static Scope scope_of(const Tag& tag) {
        switch (tag.id) {
        case GUMBO_TAG_P: return Scope::Button;
        case GUMBO_TAG_LI: return Scope::ListItem;
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_CAPTION: return Scope::Table;
        case GUMBO_TAG_FORM:
        case GUMBO_TAG_UNKNOWN: return Scope::Special;
        default: break;
        }
        // Formatting, headings, list parts and the other blocks.
        if (formatting_index(tag.id) >= 0 || is_heading(tag.id) || tag.id == GUMBO_TAG_DD || tag.id == GUMBO_TAG_DT ||
            tag.id == GUMBO_TAG_APPLET || tag.id == GUMBO_TAG_MARQUEE || tag.id == GUMBO_TAG_OBJECT ||
            implying_end_tags().contains(tag.name.view()) || paragraph_closers().contains(tag.name.view()))
            return Scope::Default;
        return Scope::Special;
    }
    static bool bounds(Scope scope, const Open& open) {
        if (open.foreign) return scope != Scope::Table && bounds_search_in_foreign(open);
        switch (scope) {
        case Scope::Default: return bounds_default_scope(open.id);
        case Scope::Button: return bounds_default_scope(open.id) || open.id == GUMBO_TAG_BUTTON;
        case Scope::ListItem:
            return bounds_default_scope(open.id) || open.id == GUMBO_TAG_OL || open.id == GUMBO_TAG_UL;
        case Scope::Table:
            return open.id == GUMBO_TAG_HTML || open.id == GUMBO_TAG_TABLE || open.id == GUMBO_TAG_TEMPLATE;
        case Scope::Special: return is_special_tag(open.id);
        }
        return false;
    }

    // Where the HTML element stands that the end tag closes: the nearest of
    // its name (of any heading's, for a heading's) in the tag's scope; none
    // when the scope's bound comes first. The search looks down LOOKBACK
    // elements at most; past them it takes the nearest of the name, and
    // the model as inexact.
    std::optional<std::size_t> closed_by(const Tag& tag) {
        const Scope scope = scope_of(tag);
        const bool heading = is_heading(tag.id);
        auto matches = [&](const Open& at) {
            return !at.foreign && (heading ? is_heading(at.id) : same_name(at, tag));
        };
        for (std::size_t k = 0; k < stack_.size(); ++k) {
            const std::size_t index = stack_.size() - 1 - k;
            if (k == LOOKBACK) {
                inexact_ = true;
                for (std::size_t i = index + 1; i-- > 0;)
                    if (matches(stack_[i])) return i;
                return std::nullopt;
            }
            if (matches(stack_[index])) return index;
            if (bounds(scope, stack_[index])) return std::nullopt;
        }
        return std::nullopt;
    }

    // Whether the end tag of the element on top can go because the tag after
    // it closes that element by itself, the same way ("</li>" before "<li>",
    // "</td>" before "</tr>"): the parser is spared one tag of every few in
    // long tables and lists.
    bool implied_by_next(const Tag& tag) {
        if (stack_.empty() || !same_name(stack_.back(), tag) || !stack_.back().kept || in_foreign()) return false;
        const GumboTag id = tag.id;
        const bool cell = id == GUMBO_TAG_TD || id == GUMBO_TAG_TH;
        const bool item = id == GUMBO_TAG_LI || id == GUMBO_TAG_DD || id == GUMBO_TAG_DT;
        if (!cell && !item && id != GUMBO_TAG_P && id != GUMBO_TAG_TR) return false;
        std::size_t at = tag.end;
        // Blanks in between then fall inside the closed element, whose
        // trailing blanks the walk drops; not so in preformatted text.
        if (!is_open(GUMBO_TAG_PRE) && !is_open(GUMBO_TAG_LISTING))
            while (at < html_.size() && is_tag_space(html_[at])) ++at;
        if (at + 2 >= html_.size() || html_[at] != '<') return false;
        const bool closing = html_[at + 1] == '/';
        if (!is_ascii_alpha(html_[at + 1 + (closing ? 1 : 0)])) return false;
        // The tag read here is read next anyway: it is kept for that.
        ahead_ = read_tag(html_, at, &ahead_attributes_);
        ahead_at_ = at;
        const std::optional<Tag>& next = ahead_;
        if (!next) return false;
        const GumboTag n = next->id;
        if (!next->closing) {
            if (cell) return n == GUMBO_TAG_TD || n == GUMBO_TAG_TH || n == GUMBO_TAG_TR;
            if (id == GUMBO_TAG_TR) return n == GUMBO_TAG_TR;
            if (id == GUMBO_TAG_LI) return n == GUMBO_TAG_LI;
            if (item) return n == GUMBO_TAG_DD || n == GUMBO_TAG_DT;
            // A form start tag is skipped while an earlier form is still
            // known to the parser, and then closes nothing.
            return n != GUMBO_TAG_FORM && paragraph_closers().contains(next->name.view());
        }
        if (stack_.size() < 2 || stack_[stack_.size() - 2].id != n || n == GUMBO_TAG_UNKNOWN) return false;
        if (cell) return n == GUMBO_TAG_TR;
        if (id == GUMBO_TAG_TR) return n == GUMBO_TAG_TABLE || is_table_section(n);
        return implying_end_tags().contains(next->name.view());
    }

    std::string_view html_;
    std::size_t max_depth_;
    std::size_t piece_bytes_;
    std::vector<std::size_t> cuts_;
    std::vector<std::string> reopened_;
    std::string list_start_;
    std::vector<bool> continues_element_;
    std::string table_start_;      // of the table at the top
    std::string paragraph_start_;  // of the paragraph at the top; empty when it is not cut
    bool table_has_rows_ = false;
    bool table_fostered_ = false;
    std::size_t table_cuts_from_ = 0;
    std::size_t text_from_ = 0;    // where the text before the next markup starts
    bool list_has_items_ = false;  // past the first item of the list at the top
    std::size_t last_cut_ = 0;
    std::string doctype_;
    bool tags_seen_ = false;
    bool text_before_ = false;  // text other than blanks before the markup read so far
    bool frameset_ = false;
    bool inexact_ = false;
    std::string out_;
    std::size_t copied_ = 0;
    bool changed_ = false;
    std::vector<Open> stack_;
    std::array<std::size_t, GUMBO_TAG_LAST + 1> known_open_{};
    std::unordered_map<std::string, std::size_t> other_open_;
    std::vector<AttributeSpan> attributes_;  // of the tag just read
    // The tag after an end tag, read ahead at `ahead_at_`, with its attributes.
    std::optional<Tag> ahead_;
    std::size_t ahead_at_ = std::string_view::npos;
    std::vector<AttributeSpan> ahead_attributes_;
    std::vector<ActiveFormatting> active_;
    std::vector<FormattingMark> marks_;
    std::size_t styled_open_ = 0;  // open elements with a style attribute
    // Formatting in a run, and of it left open, past which any goes.
    std::size_t kept_open_ = 0, kept_left_open_ = 0;
    // Formatting start tags taken out whose end tags are still to come.
    std::array<std::uint32_t, FORMATTING_NAMES> dropped_{};
    // Those taken out, each with the number of open elements it would have
    // stood on, while that many are open.
    struct Ghost {
        GumboTag id = GUMBO_TAG_UNKNOWN;
        std::size_t depth = 0;
    };
    std::vector<Ghost> ghosts_;
    bool plain_drops_ = true;
    // Too few tags for the parser's work on formatting to matter.
    bool small_ = false;
    // By name, those among them still open, and those closed without their
    // end tag, which the parser keeps in its list.
    std::array<std::uint32_t, FORMATTING_NAMES> open_ghosts_{}, left_open_ghosts_{};
    bool plain_dropped_any_ = false;  // any taken out as adding nothing
    bool uncertain_ = false;
    bool unsure_ = false;      // a step noted by note_uncertain so far
    bool duplicates_ = false;  // may_repeat_a_name of the tag just read
    bool ghost_left_open_ = false;
    // Just past the start tag of the latest pre, and of markup taken out
    // right after it.
    std::size_t after_pre_ = std::string_view::npos;
};

}  // namespace

BoundedHtml bound_html(std::string_view html, std::size_t max_depth, std::size_t piece_bytes) {
    NestingLimit first(html, max_depth, piece_bytes, true);
    BoundedHtml bounded = first.run();
    if (!first.plain_drops_uncertain()) return bounded;
    return NestingLimit(html, max_depth, piece_bytes, false).run();
}

}  // namespace velto::paste
