#pragma once
// Markdown and plain text turned into document blocks: the Markdown import
// and the text paste. The grammar is line based; every line that is no
// recognised construct is a paragraph of its own, and nothing here fails.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/model.hpp"
#include "core/paste/paste.hpp"

namespace velto::paste {

// Where the pasted text lands. The text paste sets the first five from the
// caret's block; the Markdown import sets only `import`.
struct MarkdownContext {
    bool in_bulleted = false;  // a bullet marker makes no list item
    bool in_numbered = false;  // a number marker makes no list item
    bool in_todo = false;      // a to-do marker makes no to-do
    bool in_quote = false;     // a quote marker makes no quote
    bool in_callout = false;   // no fenced code, no dividers
    bool import = false;       // blank lines vanish, image lines become images
    bool operator==(const MarkdownContext&) const = default;
};

// List items deeper than this take no children: their indented lines become
// siblings, so hostile nesting stays within what the XML form can hold.
inline constexpr std::size_t MAX_BLOCK_NESTING = 200;
// Emphasis and links deeper than this keep their inside as plain text.
inline constexpr std::size_t MAX_INLINE_NESTING = 256;

inline constexpr float TABLE_COLUMN_WIDTH = 200.0f;
// The grid the XML reader takes back; a larger pipe table would not survive a
// save. A wider header is no table, and rows past the budget end it, so the
// remaining lines stay as text.
inline constexpr std::size_t MAX_TABLE_COLUMNS = 1000;
inline constexpr std::size_t MAX_TABLE_CELLS = 200'000;

// Text over the cap of pasted HTML is not read for Markdown either:
// markdown_to_blocks and plain_text_lines give nothing for it. The text paste
// then takes its lines as they stand, and the import leaves the file out;
// each says so with its notice.
inline bool markdown_too_large(std::string_view text) { return text.size() > MAX_PASTE_BYTES; }
inline constexpr std::string_view MARKDOWN_PASTE_TOO_LARGE = "粘贴的文本超过 8 MB，已按纯文本粘贴";
inline constexpr std::string_view MARKDOWN_IMPORT_TOO_LARGE = "Markdown 文件超过 8 MB，未导入";

std::vector<model::Block> markdown_to_blocks(std::string_view text, const MarkdownContext& context);
// One paragraph per line, each line read for inline Markdown.
std::vector<model::Block> plain_text_lines(std::string_view text);
std::vector<model::Block> parse_markdown_lines(std::span<const std::string_view> lines, const MarkdownContext& context);

std::vector<std::string> split_table_row(std::string_view line);
bool is_thematic_break(std::string_view line);

model::RichText parse_inline_markdown(std::string_view text);
// The same as a Markdown file's readers take it: numeric character
// references ("&#32;", "&#x9;") are read as their characters too. A paste
// keeps them as typed.
model::RichText parse_imported_inline(std::string_view text);
// The same for a paragraph's line: a run of tabs in its text is one blank,
// as a pasted paragraph's is, while code spans and formulas keep their tabs.
model::RichText parse_imported_paragraph(std::string_view text);
// False only when parse_inline_markdown gives the text back as one plain
// run: it holds no delimiter, escape or start of an address.
bool may_hold_inline_markup(std::string_view text);

}  // namespace velto::paste
