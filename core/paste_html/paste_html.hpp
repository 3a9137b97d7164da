#pragma once
// Clipboard HTML turned into document blocks. Nothing here fails: what cannot
// be used is dropped or stays text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/model.hpp"
#include "core/paste/paste.hpp"
#include "core/paste_markdown/paste_markdown.hpp"

struct GumboInternalNode;

namespace velto::paste {

using HtmlNode = GumboInternalNode;

// Element levels walked one by one; anything deeper is taken as plain text
// of the element at the limit, so hostile nesting costs no stack.
inline constexpr std::size_t MAX_HTML_DEPTH = 256;
inline constexpr std::uint32_t MAX_TABLE_COLSPAN = 64;

inline constexpr std::uint8_t ALIGN_UNSET = 255;

// The style state of the walk: the fields of a run plus the alignment of the
// paragraphs (0 left, 1 centre, 2 right, 255 not set).
struct PasteStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    bool code = false;
    std::optional<std::string> link;
    std::optional<model::ColorName> color;
    std::optional<model::ColorName> background;
    std::optional<model::InlineObject> object;
    std::uint8_t align = ALIGN_UNSET;
    bool operator==(const PasteStyle&) const = default;

    model::TextStyle run_style() const;
};

struct CssColor {
    std::uint8_t red = 0, green = 0, blue = 0;
    float alpha = 1.0f;
    bool operator==(const CssColor&) const = default;
};

enum class Checkbox : std::uint8_t { None, Unchecked, Checked };

// Clipboard HTML over this size is not converted, so that a paste never holds
// up the window: html_to_blocks gives nothing and the caller pastes the
// clipboard's plain text in its place, showing HTML_TOO_LARGE.
inline constexpr std::size_t MAX_PASTE_HTML_BYTES = MAX_PASTE_BYTES;
inline constexpr std::string_view HTML_TOO_LARGE = "粘贴的网页内容超过 8 MB，已按纯文本粘贴";
inline bool html_too_large(std::string_view html) { return html.size() > MAX_PASTE_HTML_BYTES; }

// A large paste is cut, where its top level allows, into pieces of at least
// this many bytes, parsed and walked side by side; the blocks are the same.
inline constexpr std::size_t PASTE_PIECE_BYTES = std::size_t{256} << 10;
inline constexpr std::size_t NO_PIECES = SIZE_MAX;
std::vector<model::Block> html_to_blocks(std::string_view html, std::size_t piece_bytes = PASTE_PIECE_BYTES);

// The parser's time grows with the square of the nesting depth, so before it
// runs the HTML loses every start and end tag nested deeper than this (their
// text stays); the walk's own limit above still decides how deep content
// keeps its blocks. The same pass spares the parser the other shapes it is
// slow on: formatting elements left open in numbers (their tags go, their
// text stays), attributes the paste never reads and end tags the next tag
// implies (they go); none of it changes the blocks of everyday HTML.
inline constexpr std::size_t MAX_PARSED_DEPTH = MAX_HTML_DEPTH + 16;
// The pass gives the bounded HTML and, with `piece_bytes`, where it may be
// cut into pieces of at least that many bytes.
struct BoundedHtml {
    std::string html;
    // Where in `html` a piece may begin: each piece, after `doctype` (the
    // paste's own, so that all parse in the same mode), gives the same
    // top-level elements as it does in the whole.
    std::vector<std::size_t> cuts;
    // For each cut, what the piece after it begins with: the start tag of
    // the list it cuts, or nothing.
    std::vector<std::string> reopened;
    // For each cut, whether it falls inside a table or a paragraph at the
    // top level, whose part in the next piece holds what follows: the parts
    // are walked as one element.
    std::vector<bool> continues_element;
    std::string doctype;
};
BoundedHtml bound_html(std::string_view html, std::size_t max_depth = MAX_PARSED_DEPTH,
                       std::size_t piece_bytes = NO_PIECES);
// html_to_blocks without that pass, for HTML that has been through it.
std::vector<model::Block> bounded_html_to_blocks(std::string_view html);
// The pass writes a select the parser reads as MathML or SVG under this
// name: the parser takes a select of any namespace for a form's select when
// it works out its mode again, and then aborts at the table tags that
// follow, with no form's select to close. The paste drops MathML and SVG,
// so the name is never seen.
inline constexpr std::string_view FOREIGN_SELECT = "foreign-select";

// ---- The walk

// Lower-cased local name; empty for nodes that are no elements.
std::string element_name(const HtmlNode* node);
std::optional<std::string> attribute(const HtmlNode* node, std::string_view name);
bool has_class(const HtmlNode* node, std::string_view token);
const HtmlNode* find_element(const HtmlNode* node, std::string_view name);

// `depth` counts the element levels above the node.
void walk_node(const HtmlNode* node, const PasteStyle& style, std::vector<model::Block>& out, model::RichText& current,
               std::size_t depth = 0);
void walk_children(const HtmlNode* node, const PasteStyle& style, std::vector<model::Block>& out,
                   std::size_t depth = 0);
// The style an element gives its children when the walk takes it as a span
// of text around them (formatting, a span, a name it does not know); none
// for any other node.
std::optional<PasteStyle> inline_wrapper_style(const HtmlNode* node, const PasteStyle& style);
void flush_paragraphs(model::RichText& current, std::uint8_t align, std::vector<model::Block>& out);
// Text under the white-space rules of the walk.
void append_text(model::RichText& current, std::string_view text, const model::TextStyle& style);
void trim_trailing_spaces(model::RichText& current);

std::uint8_t element_alignment(const HtmlNode* node, std::span<const StyleDeclaration> declarations);
std::optional<float> font_size_px(std::span<const StyleDeclaration> declarations);
model::Alignment alignment_of(std::uint8_t align);

// ---- Block elements

void list_items(const HtmlNode* list, const PasteStyle& style, std::vector<model::Block>& out, bool numbered,
                std::size_t depth = 0);
model::Block list_item(const HtmlNode* item, const PasteStyle& style, bool numbered,
                       std::optional<std::uint32_t> number, std::size_t depth = 0);
Checkbox checkbox_state(const HtmlNode* item);
model::Block code_block(const HtmlNode* pre);
void code_text(const HtmlNode* node, std::string& out);
std::optional<std::string> code_language(const HtmlNode* pre);
std::optional<model::Block> image_block(const HtmlNode* img);
std::optional<model::ColorName> nearest_colour_name(const CssColor& colour, std::span<const std::string_view> names,
                                                    std::optional<model::ModelColor> (*colour_of)(std::string_view));
// Unsigned 32-bit decimal with one optional leading "+"; the text is not trimmed.
std::optional<std::uint32_t> parse_unsigned(std::string_view text);

// ---- Tables

struct TableRow {
    const HtmlNode* element = nullptr;
    bool header = false;
};

// Content of cells past the column limit is appended to `overflow`. A table
// parsed in pieces comes as its parts, in order.
std::optional<model::Block> table_block(std::span<const HtmlNode* const> parts, std::uint8_t align,
                                        std::size_t depth = 0, std::vector<model::Block>* overflow = nullptr);
// The table element at `parts` (one, or the parts of a table parsed in
// pieces) as the walk takes it: its captions as text, then the table, then
// the content of cells past the column limit.
void walk_table(std::span<const HtmlNode* const> parts, const PasteStyle& style, std::vector<model::Block>& out,
                std::size_t depth);
std::vector<TableRow> table_rows(const HtmlNode* node, bool header);
std::optional<float> element_width(const HtmlNode* node);

// ---- Inline styles

std::vector<StyleDeclaration> style_declarations(const HtmlNode* node);
std::optional<CssColor> parse_css_color(std::string_view value);
PasteStyle inline_style(const PasteStyle& parent, const HtmlNode* node, std::string_view name,
                        std::span<const StyleDeclaration> declarations);

// ---- Finishing

// Unstyled runs of text blocks read again as inline Markdown.
void normalize_pasted(std::vector<model::Block>& blocks);
void normalize_pasted(model::BlockList& blocks);

}  // namespace velto::paste
