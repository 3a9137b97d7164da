#pragma once
// Text measures and small text pieces shared by the screens: tooltip texts,
// CJK punctuation, highlight boundaries and word counts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/model.hpp"

namespace velto::strings {

// The leading run of spaces and tabs.
std::string leading_indent(std::string_view line);
// The first `count` characters (not bytes).
std::string take_chars(std::string_view text, std::size_t count);
// Only "0"-"9" and ":" of the text, in order.
std::string digits_and_colons(std::string_view text);

}  // namespace velto::strings

namespace velto::ui {

// Toolbar and menu tooltips: the translated label, " (hint)" in ASCII, and a
// second line "Markdown: " with the translated trigger.
std::string tooltip_text(std::string_view label, std::optional<std::string_view> hint,
                         std::optional<std::string_view> trigger);
// The text of ui::tooltip: the translated label and "（hint）" in full-width
// parentheses, in both languages.
std::string tooltip_label(std::string_view label, std::optional<std::string_view> hint);

// CJK and full-width punctuation, drawn in the CJK font whatever the base font.
bool is_cjk_punctuation(char32_t c);
// Whether a text starts with and consists only of such punctuation.
bool only_cjk_punctuation(std::string_view text);

using ByteRange = std::pair<std::size_t, std::size_t>;

// Sorted, distinct boundaries: 0, the length, both edges of every punctuation
// character and of every range (clamped to the text). Empty for an empty text.
std::vector<std::size_t> highlight_boundaries(std::string_view text, std::span<const ByteRange> ranges);

// Whether `id` is the block's own id or that of a block among its children, at any depth.
bool tree_contains(const model::Block& block, model::BlockId id);

}  // namespace velto::ui

namespace velto::app {

// Words: runs of letters and digits (joined by ' - . _ ’) count once; every
// CJK, kana or Hangul character and every other non-ASCII, non-blank symbol
// counts once; ASCII punctuation and U+FFFC count nothing.
std::uint64_t word_count(std::string_view text);
// Characters that are neither white space nor U+FFFC.
std::uint64_t char_count(std::string_view text);
// Sum of word_count over the blocks' texts, their children and table cells.
std::uint64_t blocks_word_count(const model::BlockList& blocks);

}  // namespace velto::app
