#pragma once
// Small steps shared by the converters of pasted HTML, Markdown and plain
// text: the size cap, trimming, style declarations and piece splits.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/model.hpp"

struct GumboInternalNode;

namespace velto::paste {

// Pasted HTML and pasted or imported Markdown over this size are not read for
// their markup, so that no paste or import holds up the window for long; each
// caller says so in a notice.
inline constexpr std::size_t MAX_PASTE_BYTES = std::size_t{8} << 20;

// The text without Unicode white space at either end.
std::string_view trim_space(std::string_view text);
std::string trimmed_text(std::string text);

struct StyleDeclaration {
    std::string property;
    std::string value;
    bool operator==(const StyleDeclaration&) const = default;
};

// At the first ":", both sides trimmed; none without a ":".
std::optional<StyleDeclaration> split_style_declaration(std::string_view declaration);

// A walk over the pieces of a text between separators; the last piece runs
// to the end, so an empty text has one empty piece.
struct PieceSplit {
    std::string_view text;
    std::size_t pos = 0;
    bool done = false;
};

std::optional<std::string_view> next_piece(PieceSplit& split, char separator);

// The pieces of a style attribute between ";" separators.
using StyleSplit = PieceSplit;

// The next piece that holds a ":"; pieces without one are skipped.
std::optional<StyleDeclaration> next_style_declaration(StyleSplit& split);
std::vector<StyleDeclaration> parse_style_declarations(std::string_view style);

std::string normalize_crlf(std::string_view text);
// Every run of tabs becomes one blank.
std::string tabs_to_spaces(std::string_view text);
// Every occurrence of `c` becomes one space; runs are kept.
std::string replace_char_with_space(std::string_view text, char32_t c);

using InlineParser = std::function<model::RichText(std::string_view line)>;

// The lines of pasted plain text, split at "\n". Normalise the line breaks
// first (normalize_crlf, then every other "\r" as "\n") and drop the
// trailing ones: plain_text_lines of the Markdown paste does so.
using LineSplit = PieceSplit;

// The next line as a paragraph: tab runs become one space, then the line is
// read by `parse_inline` (plain text when none is given; the plain-text paste
// passes parse_inline_markdown).
std::optional<model::Block> next_plain_text_block(LineSplit& split, const InlineParser& parse_inline = {});

// One cell per column of [start, end): a paragraph with the row's text at that
// column (empty past the row's end) and the column's alignment (left past the
// alignment list's end).
std::vector<model::TableCell> collect_row_cells(std::span<const std::string> row,
                                                std::span<const model::Alignment> alignments, std::size_t start,
                                                std::size_t end, const InlineParser& parse_inline = {});

// The candidate whose colour is nearest by squared RGB distance; the earliest
// wins a tie. Candidates without a colour are skipped.
std::optional<std::string> nearest_color_name(
    std::uint8_t r, std::uint8_t g, std::uint8_t b, std::span<const std::string_view> names,
    const std::function<std::optional<model::ModelColor>(std::string_view)>& colour_of);

inline constexpr std::string_view CALLOUT_FILL_NAMES[] = {
    "light-gray",    "light-red",     "light-orange", "light-yellow", "light-green",
    "light-blue",    "light-purple",  "medium-gray",  "gray",         "medium-red",
    "medium-orange", "medium-yellow", "medium-green", "medium-blue",  "medium-purple",
};
inline constexpr std::string_view BORDER_COLOR_NAMES[] = {"gray", "red", "orange", "yellow", "green", "blue", "purple"};

// The value of the first attribute of that name on an element node, with its
// UTF-8 repaired: the parser can build ill-formed sequences.
std::optional<std::string> html_attribute(const GumboInternalNode* node, std::string_view name);
std::optional<std::string> emoji_id_attribute(const GumboInternalNode* node);
std::optional<std::string> emoji_for_name(std::string name);

// Whether a pasted link address may become a link: http, https, mailto and
// ftp, the scheme matched without regard to ASCII case.
bool is_link_address(std::string_view address);

}  // namespace velto::paste
