#pragma once
// Helpers shared by the reader and the writer of the XML form; not part of
// the module's interface.

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/utf8.h>

#include "core/docxml/docxml.hpp"
#include "core/utf8/utf8.hpp"

namespace velto::docxml {

// escape_xml appending to `out`.
inline constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

// The length of the character at `i` of valid UTF-8 when XML 1.0 forbids it
// (the C0 controls but tab, line feed and carriage return; U+FFFE; U+FFFF),
// else 0. No reference can stand for these either, so they are kept as U+FFFD.
inline std::size_t forbidden_xml_char(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20) return c == '\t' || c == '\n' || c == '\r' ? 0 : 1;
    if (c == 0xEF && i + 2 < text.size() && text[i + 1] == '\xBF' && (text[i + 2] == '\xBE' || text[i + 2] == '\xBF'))
        return 3;
    return 0;
}

inline bool is_forbidden_code_point(std::uint32_t cp) {
    return (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0xFFFE || cp == 0xFFFF;
}

inline void append_escaped(std::string& out, std::string_view text) {
    const bool compact = COMPACT;
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view rep;
        std::size_t len = 1;
        switch (text[i]) {
        case '&': rep = "&amp;"; break;
        case '<': rep = "&lt;"; break;
        case '>': rep = "&gt;"; break;
        case '\n':
            if (compact) rep = "&#10;";
            break;
        default:
            if ((len = forbidden_xml_char(text, i)) != 0) rep = REPLACEMENT_CHARACTER;
            else len = 1;
            break;
        }
        if (rep.empty()) continue;
        out.append(text.substr(plain, i - plain));
        out.append(rep);
        plain = i + len;
        i += len - 1;
    }
    out.append(text.substr(plain));
}

// escape_attribute appending to `out`.
inline void append_attribute_value(std::string& out, std::string_view value) {
    std::size_t start = out.size();
    append_escaped(out, value);
    // Quotes are replaced after escaping, so "&quot;" never turns into "&amp;quot;".
    if (out.find('"', start) == std::string::npos) return;
    std::string tail = out.substr(start);
    out.resize(start);
    for (char c : tail) {
        if (c == '"') out.append("&quot;");
        else out.push_back(c);
    }
}

// ` name="value"`, the value escaped.
inline void append_attribute(std::string& out, std::string_view name, std::string_view value) {
    out.push_back(' ');
    out.append(name);
    out.append("=\"");
    append_attribute_value(out, value);
    out.push_back('"');
}

// The blocks that keep a background colour: the text blocks and quotes.
inline bool takes_background(const model::Block& block) {
    auto t = block.tag();
    return t <= model::BlockTag::Todo || t == model::BlockTag::Quote;
}

inline void append_utf8(std::string& out, std::uint32_t cp) {
    char buf[U8_MAX_LENGTH];
    std::int32_t len = 0;
    U8_APPEND_UNSAFE(buf, len, static_cast<UChar32>(cp));
    out.append(buf, static_cast<std::size_t>(len));
}
using utf8::ascii_iequals;

inline bool is_blank(std::string_view s) { return utf8::trim_space(s).empty(); }

// "+"? digits, within the type's width; anything else is none.
template <class T>
std::optional<T> parse_unsigned(std::string_view s) {
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty() || s[0] < '0' || s[0] > '9') return std::nullopt;
    T v{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// Optional sign, then digits.
inline std::optional<std::int64_t> parse_signed(std::string_view s) {
    bool plus = s.starts_with('+');
    if (plus) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    if (s[0] == '-') {
        if (plus || s.size() < 2 || s[1] < '0' || s[1] > '9') return std::nullopt;
    } else if (s[0] < '0' || s[0] > '9') {
        return std::nullopt;
    }
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// Decimal floating point with an optional sign, "inf", "infinity" and "nan"
// in any case; no surrounding white space, no hexadecimal.
template <class T>
std::optional<T> parse_float(std::string_view s) {
    bool plus = s.starts_with('+');
    if (plus) s.remove_prefix(1);
    if (s.empty() || (plus && s[0] == '-')) return std::nullopt;
    std::string_view body = s.starts_with('-') ? s.substr(1) : s;
    if (body.empty()) return std::nullopt;
    const bool word = ascii_iequals(body, "inf") || ascii_iequals(body, "infinity") || ascii_iequals(body, "nan");
    if (!word) {
        for (char c : body)
            if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
                return std::nullopt;
    }
    T v{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (p != s.data() + s.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Out of range becomes infinity or zero, as a correctly rounding parse gives.
        double d = 0;
        auto [q, ec2] = std::from_chars(s.data(), s.data() + s.size(), d);
        if (ec2 == std::errc() && q == s.data() + s.size()) return static_cast<T>(d);
        std::size_t e = body.find_first_of("eE");
        bool tiny = (e != std::string_view::npos && e + 1 < body.size() && body[e + 1] == '-') ||
                    body.starts_with('.') || body.starts_with('0');
        T mag = tiny ? T(0) : std::numeric_limits<T>::infinity();
        return s.starts_with('-') ? -mag : mag;
    }
    if (ec != std::errc()) return std::nullopt;
    return v;
}

// parse_xml_tree, also giving the deepest element's depth.
std::expected<std::vector<XmlNode>, std::string> parse_xml_tree_measured(std::string_view xml, std::size_t& depth);

// Shortest fixed-notation text of a finite value.
std::string format_shortest(float value);

}  // namespace velto::docxml
