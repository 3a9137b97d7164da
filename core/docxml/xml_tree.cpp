// The pull tokenizer and the element tree. Our own, because document files
// must round-trip byte for byte: attribute white space, CR LF and control
// characters are kept exactly as written.

#include <algorithm>

#include <fmt/format.h>

#include "core/docxml/docxml.hpp"
#include "core/docxml/detail.hpp"

namespace velto::docxml {

namespace {

// Exactly the four characters XML counts as white space. std::isspace would also take vertical tab
// and form feed, and it depends on the locale.
bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Characters that end a name; anything else is accepted, as the files were
// never held to the strict XML name rules.
bool ends_name(char c) {
    return is_xml_space(c) || c == '/' || c == '>' || c == '<' || c == '=' || c == '"' || c == '\'';
}

std::string position(std::string_view input, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < input.size(); ++i) {
        if (input[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(input[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return fmt::format("at line {}, column {}", line, column);
}

// Splits the input into events, one per call of next(). It checks single tags but not nesting;
// pairing start and end tags is left to parse_xml_tree_measured. The input is viewed, not copied,
// so its buffer must outlive the tokenizer.
class XmlTokenizer {
public:
    // Start and Empty fill name and attributes, End fills the name, Text and CData fill the text.
    // Empty stands for a whole "<a/>", so no End follows it.
    enum class Event { Start, Empty, End, Text, CData, Done };

    explicit XmlTokenizer(std::string_view input) : in_(input) {}

    std::expected<Event, std::string> next();

    // A view into the input, replaced by the next tag; copy it to keep it.
    std::string_view name() const { return name_; }
    // Handed out by mutable reference, like the text, so that the tree builder can move the
    // contents out instead of copying them.
    std::vector<XmlAttribute>& attributes() { return attributes_; }
    std::string& text() { return text_; }
    std::size_t event_start() const { return start_; }
    std::string error_at(std::size_t offset, std::string_view what) const {
        return fmt::format("{} {}", what, position(in_, offset));
    }

private:
    // raw_start is where raw begins in the input; it serves just to place errors.
    std::expected<void, std::string> decode(std::string_view raw, std::size_t raw_start, std::string& out) const;
    std::expected<Event, std::string> start_tag();
    std::expected<Event, std::string> end_tag();
    std::expected<Event, std::string> bang();
    std::expected<Event, std::string> processing_instruction();
    // Returns the offset after the name, or from itself when no name is there. Callers have to
    // check for that empty case.
    std::size_t read_name(std::size_t from) const {
        std::size_t i = from;
        while (i < in_.size() && !ends_name(in_[i])) ++i;
        return i;
    }
    void skip_space() {
        while (pos_ < in_.size() && is_xml_space(in_[pos_])) ++pos_;
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    // Offset of the first byte of the latest event. Skipped markup goes back through next(), which
    // sets this anew, so it ends up on the event that is returned.
    std::size_t start_ = 0;
    std::string_view name_;
    std::vector<XmlAttribute> attributes_;
    std::string text_;
};

// Copies the stretches between references unchanged and expands the references. For "1 &lt; 2" it
// copies "1 ", finds amp at 2 and semi at 5, appends "<" and goes on at 6. On failure out holds a
// partial result.
std::expected<void, std::string> XmlTokenizer::decode(std::string_view raw, std::size_t raw_start,
                                                      std::string& out) const {
    out.clear();
    std::size_t i = 0;
    while (true) {
        std::size_t amp = raw.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(raw.substr(i));
            return {};
        }
        out.append(raw.substr(i, amp - i));
        // Stopping at "&" and "<" as well keeps a bare ampersand from reaching for the semicolon
        // of a later reference. "a & b &lt;" is thus reported as a missing ";" at the first "&".
        std::size_t semi = amp + 1;
        while (semi < raw.size() && raw[semi] != ';' && raw[semi] != '&' && raw[semi] != '<') ++semi;
        if (semi == raw.size() || raw[semi] != ';')
            return std::unexpected(error_at(raw_start + amp, "\"&\" without \";\""));
        std::string_view ref = raw.substr(amp + 1, semi - amp - 1);
        if (ref == "lt") out.push_back('<');
        else if (ref == "gt") out.push_back('>');
        else if (ref == "amp") out.push_back('&');
        else if (ref == "apos") out.push_back('\'');
        else if (ref == "quot") out.push_back('"');
        else if (ref.starts_with('#')) {
            std::string_view digits = ref.substr(1);
            int base = 10;
            // Only a lower-case x marks hexadecimal, as in XML. In "&#X41;" the X is taken for a
            // decimal digit and the reference is rejected.
            if (!digits.empty() && digits[0] == 'x') {
                base = 16;
                digits.remove_prefix(1);
            }
            std::uint32_t cp = 0;
            // The length limit counts leading zeros too, so a reference with nine digits is
            // refused even if its value is small.
            bool ok = !digits.empty() && digits.size() <= 8;
            for (char c : digits) {
                int d = -1;
                if (c >= '0' && c <= '9') d = c - '0';
                else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
                else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
                if (d < 0) {
                    ok = false;
                    break;
                }
                // For "x41" this gives 4, then 4 * 16 + 1 = 65, the letter A. The range check
                // after each digit keeps cp at 0x10FFFF or less before the next multiplication, so
                // 32 bits cannot overflow.
                cp = cp * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
                if (cp > 0x10FFFF) {
                    ok = false;
                    break;
                }
            }
            // Surrogates are not characters of their own and have no valid UTF-8 form, so they are
            // an error, as is zero.
            if (!ok || cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
                return std::unexpected(
                    error_at(raw_start + amp, fmt::format("invalid character reference \"&{};\"", ref)));
            // A reference is spelled in plain ASCII, so the clean-up of the raw input in
            // parse_xml_tree_measured cannot see the character it names. The same replacement
            // therefore has to happen here.
            if (is_forbidden_code_point(cp)) out.append(REPLACEMENT_CHARACTER);
            else append_utf8(out, cp);
        } else {
            return std::unexpected(error_at(raw_start + amp, fmt::format("undefined entity \"&{};\"", ref)));
        }
        // Scanning resumes after the semicolon and expanded text is not read again, so "&amp;lt;"
        // yields the four characters "&lt;".
        i = semi + 1;
    }
}

// The byte at pos_ decides: anything but "<" starts a text run that reaches to the next "<" or the
// end of the input. A Text event therefore covers at least one input byte. At the end, further
// calls keep returning Done.
std::expected<XmlTokenizer::Event, std::string> XmlTokenizer::next() {
    start_ = pos_;
    if (pos_ >= in_.size()) return Event::Done;
    if (in_[pos_] != '<') {
        std::size_t lt = in_.find('<', pos_);
        if (lt == std::string_view::npos) lt = in_.size();
        std::string_view raw = in_.substr(pos_, lt - pos_);
        auto ok = decode(raw, pos_, text_);
        if (!ok) return std::unexpected(ok.error());
        pos_ = lt;
        return Event::Text;
    }
    // The switch below reads the byte after "<", so a "<" that ends the input has to be caught
    // first.
    if (pos_ + 1 >= in_.size()) return std::unexpected(error_at(pos_, "malformed markup"));
    switch (in_[pos_ + 1]) {
    case '/': return end_tag();
    case '!': return bang();
    case '?': return processing_instruction();
    default: return start_tag();
    }
}

// Expects pos_ on the "<" and leaves it after the closing ">". For <a b="1"/> the name ends at 2,
// the value's quotes are at 5 and 7, and the "/>" at 8 makes it Empty with pos_ at 10.
std::expected<XmlTokenizer::Event, std::string> XmlTokenizer::start_tag() {
    std::size_t name_end = read_name(pos_ + 1);
    // Rejects "<>" and "< a", since the name must follow the bracket directly.
    if (name_end == pos_ + 1) return std::unexpected(error_at(pos_, "malformed markup"));
    name_ = in_.substr(pos_ + 1, name_end - pos_ - 1);
    pos_ = name_end;
    attributes_.clear();
    while (true) {
        skip_space();
        if (pos_ >= in_.size()) return std::unexpected(error_at(start_, fmt::format("unclosed tag <{}", name_)));
        char c = in_[pos_];
        if (c == '>') {
            ++pos_;
            return Event::Start;
        }
        if (c == '/') {
            if (pos_ + 1 < in_.size() && in_[pos_ + 1] == '>') {
                pos_ += 2;
                return Event::Empty;
            }
            return std::unexpected(error_at(pos_, fmt::format("malformed tag <{}>", name_)));
        }
        std::size_t attr_start = pos_;
        std::size_t attr_end = read_name(pos_);
        if (attr_end == pos_) return std::unexpected(error_at(pos_, fmt::format("malformed tag <{}>", name_)));
        std::string_view attr_name = in_.substr(pos_, attr_end - pos_);
        pos_ = attr_end;
        skip_space();
        if (pos_ >= in_.size() || in_[pos_] != '=')
            return std::unexpected(
                error_at(attr_start, fmt::format("attribute \"{}\" without a value in <{}>", attr_name, name_)));
        ++pos_;
        skip_space();
        if (pos_ >= in_.size() || (in_[pos_] != '"' && in_[pos_] != '\''))
            return std::unexpected(
                error_at(attr_start, fmt::format("unquoted value of attribute \"{}\" in <{}>", attr_name, name_)));
        char quote = in_[pos_];
        // The value ends at the same kind of quote that opened it, so the other quote and ">" may
        // stand inside it. A missing quote is reported at the start of the tag, because the search
        // has run through the rest of the input.
        std::size_t value_end = in_.find(quote, pos_ + 1);
        if (value_end == std::string_view::npos)
            return std::unexpected(error_at(start_, fmt::format("unclosed tag <{}", name_)));
        // Compared before the value is decoded, so a repeated name is reported even when its value
        // is bad too.
        for (const auto& a : attributes_)
            if (a.name == attr_name)
                return std::unexpected(
                    error_at(attr_start, fmt::format("duplicate attribute \"{}\" in <{}>", attr_name, name_)));
        XmlAttribute attr;
        attr.name = std::string(attr_name);
        auto ok = decode(in_.substr(pos_ + 1, value_end - pos_ - 1), pos_ + 1, attr.value);
        if (!ok) return std::unexpected(ok.error());
        attributes_.push_back(std::move(attr));
        pos_ = value_end + 1;
    }
}

// White space may follow the name but not precede it, and anything else before ">" is an error,
// attributes included. next() has made sure that two bytes exist, so pos_ + 2 is at most the input
// size and substr cannot throw.
std::expected<XmlTokenizer::Event, std::string> XmlTokenizer::end_tag() {
    std::size_t name_end = read_name(pos_ + 2);
    name_ = in_.substr(pos_ + 2, name_end - pos_ - 2);
    pos_ = name_end;
    skip_space();
    if (name_.empty() || pos_ >= in_.size() || in_[pos_] != '>')
        return std::unexpected(error_at(start_, "malformed end tag"));
    ++pos_;
    return Event::End;
}

// Comments and the document type yield no event: they are stepped over and the following event is
// returned. In "a<!--x-->b" the two letters therefore arrive as separate Text events.
std::expected<XmlTokenizer::Event, std::string> XmlTokenizer::bang() {
    std::string_view rest = in_.substr(pos_);
    if (rest.starts_with("<!--")) {
        // The search begins after the four opening characters, so the dashes of "<!-->" cannot
        // also close the comment.
        std::size_t end = in_.find("-->", pos_ + 4);
        if (end == std::string_view::npos) return std::unexpected(error_at(pos_, "unclosed comment"));
        pos_ = end + 3;
        return next();
    }
    if (rest.starts_with("<![CDATA[")) {
        std::size_t end = in_.find("]]>", pos_ + 9);
        if (end == std::string_view::npos) return std::unexpected(error_at(pos_, "unclosed CDATA section"));
        // Taken as it stands, without decode: "&amp;" in a CDATA section stays five characters.
        text_.assign(in_.substr(pos_ + 9, end - pos_ - 9));
        pos_ = end + 3;
        return Event::CData;
    }
    // Nine is the length of "<!" plus the keyword, which is matched in either case.
    if (rest.size() >= 9 && ascii_iequals(rest.substr(2, 7), "DOCTYPE")) {
        // Skip to the closing ">", past quoted literals and an internal subset.
        std::size_t i = pos_ + 9;
        // A ">" inside the internal subset closes a declaration there, not the document type, so
        // it counts only at depth zero. Entities declared in the subset are not recorded; using
        // one later ends in the "undefined entity" error of decode.
        int brackets = 0;
        while (i < in_.size()) {
            char c = in_[i];
            if (c == '"' || c == '\'') {
                std::size_t close = in_.find(c, i + 1);
                if (close == std::string_view::npos) break;
                i = close + 1;
                continue;
            }
            if (c == '[') ++brackets;
            else if (c == ']' && brackets > 0) --brackets;
            else if (c == '>' && brackets == 0) {
                pos_ = i + 1;
                return next();
            }
            ++i;
        }
        return std::unexpected(error_at(pos_, "unclosed document type declaration"));
    }
    return std::unexpected(error_at(pos_, "malformed markup"));
}

// Covers the XML declaration too, so an encoding named there has no effect.
std::expected<XmlTokenizer::Event, std::string> XmlTokenizer::processing_instruction() {
    std::size_t end = in_.find("?>", pos_ + 2);
    if (end == std::string_view::npos) return std::unexpected(error_at(pos_, "unclosed processing instruction"));
    pos_ = end + 2;
    return next();
}

// CDATA ends up in the same node type as text, and neighbouring runs are not merged. The string is
// reset because a moved-from string has an unspecified value.
void append_text_node(std::vector<XmlNode>& children, std::string& text) {
    children.emplace_back(XmlText{std::move(text)});
    text = std::string();
}

// Calls itself for child elements, so the stack grows with the depth of the tree. An element
// without children is written in the short form: <a></a> comes back as <a/>. One that holds an
// empty text node still gets both tags.
void serialise(const XmlElement& element, std::string& out) {
    out.push_back('<');
    out.append(element.tag);
    for (const auto& a : element.attributes) append_attribute(out, a.name, a.value);
    if (element.children.empty()) {
        out.append("/>");
        return;
    }
    out.push_back('>');
    for (const auto& child : element.children) {
        if (const auto* t = child.as_text()) append_escaped(out, t->text);
        else serialise(*child.as_element(), out);
    }
    out.append("</");
    out.append(element.tag);
    out.push_back('>');
}

// Joins the text of all levels in document order, without separators between elements. A "br"
// becomes a line break and its own children are ignored, so a<br/>b<i>c</i> gives "a", a line
// break and "bc".
void collect_text(std::span<const XmlNode> nodes, std::string& out) {
    for (const auto& node : nodes) {
        if (const auto* t = node.as_text()) {
            out.append(t->text);
        } else {
            const auto& e = *node.as_element();
            if (e.tag == "br") out.push_back('\n');
            else collect_text(e.children, out);
        }
    }
}

}  // namespace

// Null means the attribute is absent; an empty value gives a pointer to an empty string. The
// pointer is valid as long as the attribute list is not changed.
const std::string* XmlElement::attribute(std::string_view name) const {
    for (const auto& a : attributes)
        if (a.name == name) return &a.value;
    return nullptr;
}

std::expected<std::vector<XmlNode>, std::string> parse_xml_tree(std::string_view xml) {
    std::size_t depth = 0;
    return parse_xml_tree_measured(xml, depth);
}

// Builds the tree with a stack of open elements. depth receives the deepest level reached: 0 for
// bare text, 1 for <a/>, 2 for <a><b/></a>. After an error it holds the depth up to that point.
// The nodes own their strings, so the result does not depend on the input buffer.
std::expected<std::vector<XmlNode>, std::string> parse_xml_tree_measured(std::string_view xml, std::size_t& depth) {
    depth = 0;
    // Model texts must be valid UTF-8 and hold only what XML allows, or a
    // save would write what no reader takes back; the rest becomes U+FFFD.
    std::string repaired;
    if (!utf8::is_valid(xml)) {
        repaired = utf8::repair(xml);
        xml = repaired;
    }
    // Finds the clean prefix first, so that input with nothing to replace is parsed without a
    // copy.
    std::size_t forbidden = 0;
    while (forbidden < xml.size() && forbidden_xml_char(xml, forbidden) == 0) ++forbidden;
    if (forbidden < xml.size()) {
        std::string allowed(xml.substr(0, forbidden));
        for (std::size_t i = forbidden; i < xml.size(); ++i) {
            if (std::size_t len = forbidden_xml_char(xml, i)) {
                allowed.append(REPLACEMENT_CHARACTER);
                // The loop adds one more, so a three-byte character at 5 continues at 8 and leaves
                // a single replacement character.
                i += len - 1;
            } else {
                allowed.push_back(xml[i]);
            }
        }
        // xml may still view repaired at this point, which is why the new text is built in a
        // string of its own and moved in only now.
        repaired = std::move(allowed);
        xml = repaired;
    }
    XmlTokenizer tok(xml);
    // Holds the top-level nodes and is never on the stack, so no end tag can close it. Several
    // top-level elements, and text beside them, are accepted.
    XmlElement root{"#root", {}, {}};
    std::vector<XmlElement> open;
    // The reference is good only until the stack changes, so it is fetched anew for each node.
    auto top = [&]() -> XmlElement& { return open.empty() ? root : open.back(); };
    while (true) {
        auto ev = tok.next();
        if (!ev) return std::unexpected(ev.error());
        switch (*ev) {
        case XmlTokenizer::Event::Start:
        case XmlTokenizer::Event::Empty: {
            // Checked before the element is added and for Empty ones too, so the deepest level
            // allowed is exactly MAX_DEPTH.
            if (open.size() >= MAX_DEPTH)
                return std::unexpected(
                    tok.error_at(tok.event_start(), fmt::format("elements nested deeper than {} levels", MAX_DEPTH)));
            depth = std::max(depth, open.size() + 1);
            XmlElement e{std::string(tok.name()), std::move(tok.attributes()), {}};
            tok.attributes() = {};
            if (*ev == XmlTokenizer::Event::Start) open.push_back(std::move(e));
            else top().children.emplace_back(std::move(e));
            break;
        }
        case XmlTokenizer::Event::End: {
            if (open.empty()) return std::unexpected(std::string("unbalanced xml"));
            if (open.back().tag != tok.name())
                return std::unexpected(
                    tok.error_at(tok.event_start(),
                                 fmt::format("mismatched end tag </{}>, expected </{}>", tok.name(), open.back().tag)));
            // An element joins its parent only once it is complete. It has to leave the stack
            // first, because top() must then name the parent: at the </b> of <a><b>x</b></a> the
            // stack shrinks from a, b to a.
            XmlElement done = std::move(open.back());
            open.pop_back();
            top().children.emplace_back(std::move(done));
            break;
        }
        case XmlTokenizer::Event::Text:
        case XmlTokenizer::Event::CData: append_text_node(top().children, tok.text()); break;
        case XmlTokenizer::Event::Done:
            // Names the innermost open element, so "<a><b>" reports b.
            if (!open.empty()) return std::unexpected(fmt::format("unclosed element <{}>", open.back().tag));
            // A member is not moved implicitly on return; without std::move the whole tree would
            // be copied.
            return std::move(root.children);
        }
    }
}

// Direct children only, in document order. The pointers lead into the caller's nodes and dangle
// once those are moved or destroyed.
std::vector<const XmlElement*> child_elements(std::span<const XmlNode> nodes) {
    std::vector<const XmlElement*> out;
    for (const auto& node : nodes)
        if (const auto* e = node.as_element()) out.push_back(e);
    return out;
}

std::string text_content(std::span<const XmlNode> nodes) {
    std::string out;
    collect_text(nodes, out);
    return out;
}

std::string element_to_xml(const XmlElement& element) {
    std::string out;
    serialise(element, out);
    return out;
}

std::string escape_xml(std::string_view text) {
    std::string out;
    // Just a starting size, as escapes make the result longer.
    out.reserve(text.size());
    append_escaped(out, text);
    return out;
}

std::string escape_attribute(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_attribute_value(out, text);
    return out;
}

}  // namespace velto::docxml
