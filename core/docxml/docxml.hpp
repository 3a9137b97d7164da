#pragma once
// The XML document form: document files, clipboard fragments, the built-in
// guides and the stored snippet of every inline object. Reading keeps what it
// does not understand (raw blocks, element objects) so a save loses nothing.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/model/model.hpp"

namespace velto::docxml {

// ---- Element tree

struct XmlAttribute {
    std::string name;
    std::string value;  // entity-decoded, white space as written
    bool operator==(const XmlAttribute&) const = default;
};

struct XmlNode;

struct XmlText {
    std::string text;
    bool operator==(const XmlText&) const = default;
};

struct XmlElement {
    std::string tag;
    std::vector<XmlAttribute> attributes;  // document order
    std::vector<XmlNode> children;
    bool operator==(const XmlElement&) const;

    // The first attribute of that name, or null.
    const std::string* attribute(std::string_view name) const;
};

enum class XmlTag : std::uint8_t { Text = 0, Element = 1 };

struct XmlNode : std::variant<XmlText, XmlElement> {
    using variant::variant;
    using variant::operator=;
    XmlTag tag() const { return static_cast<XmlTag>(index()); }
    const XmlText* as_text() const { return std::get_if<XmlText>(this); }
    const XmlElement* as_element() const { return std::get_if<XmlElement>(this); }
};

inline bool XmlElement::operator==(const XmlElement&) const = default;

// Deeper nesting is a parse error: every consumer of the tree recurses.
// parse_document also refuses a document whose written form would nest
// deeper (an `li` outside a list gains its `ul` when written), so whatever
// it accepts reads back after a save.
inline constexpr std::size_t MAX_DEPTH = 512;

// The top-level nodes of a fragment (several elements and text allowed).
// Comments, declarations, processing instructions and DOCTYPE are skipped;
// CDATA becomes its own undecoded text. On error nothing is returned.
std::expected<std::vector<XmlNode>, std::string> parse_xml_tree(std::string_view xml);

// The element nodes of a list, in order.
std::vector<const XmlElement*> child_elements(std::span<const XmlNode> nodes);

// Concatenated text; `br` gives a line feed, other elements their content.
std::string text_content(std::span<const XmlNode> nodes);

// The element as XML text: attributes in stored order, escaped.
std::string element_to_xml(const XmlElement& element);

// ---- Escaping and numbers

// While on, no indentation is written and line feeds are escaped as "&#10;".
// Only the writer turns it on, around one table cell's blocks.
inline thread_local bool COMPACT = false;

std::string escape_xml(std::string_view text);
// escape_xml, then every double quote as "&quot;".
std::string escape_attribute(std::string_view text);

// Integral values as integers, others rounded to 3 decimals, never an exponent.
std::string format_number(float value);
// Each value rounded to 4 decimals, shortest form.
std::vector<std::string> format_float_list(std::span<const float> values);
// Pieces split at `separator`, trimmed; unparsable pieces are skipped.
std::vector<float> parse_float_list(std::string_view text, char separator);

// ---- Reading

void read_inline(std::span<const XmlNode> nodes, const model::TextStyle& style, model::RichText& out);
model::InlineObject read_inline_object(const XmlElement& element);
model::FileCard read_media_source(std::span<const XmlAttribute> attributes, std::uint8_t view_type);

bool is_block_tag(std::string_view tag);
model::BlockList read_block_list(std::span<const XmlNode> nodes);
void read_block(const XmlElement& element, model::BlockList& out);

// Fails only when the text is not well-formed; every block gets a fresh id.
std::expected<model::Document, std::string> parse_document(std::string_view xml);

// ---- Writing

std::string write_document(const model::Document& document);
void write_blocks(const model::BlockList& blocks, std::string& out, std::size_t depth);
void write_block(const model::Block& block, std::string& out, std::size_t depth);
void write_runs(const model::RichText& text, std::string& out);
std::string source_element(const model::MediaSource& source, std::string_view name);
// How deep the elements of write_document's text nest.
std::size_t written_depth(const model::Document& document);

// The object with its canonical snippet: the snippet is built, parsed and
// read back, so an object made in the editor equals the same object read from a file.
model::InlineObject inline_object_xml(model::InlineValue value);

}  // namespace velto::docxml

namespace velto::model {

// "2024年3月5日", followed for a timed reminder by the separator and "09:05".
std::string reminder_label(const Reminder& reminder, std::string_view separator);

}  // namespace velto::model
