#pragma once
// Where the caret may stop in a block's text: grapheme and word boundaries
// by ICU's rules, over the UTF-8 the document stores.

#include <cstddef>
#include <string_view>
#include <utility>

namespace velto::editor {

// Caret steps over a block's UTF-8 text; offsets are byte offsets on character
// boundaries. Grapheme clusters and word segments follow UAX #29, except that
// Han text is never joined into dictionary words: each ideograph stands alone.
std::size_t next_grapheme(std::string_view text, std::size_t offset);
std::size_t prev_grapheme(std::string_view text, std::size_t offset);
// The word segment holding the offset, (offset, offset) at the end.
std::pair<std::size_t, std::size_t> word_range_at(std::string_view text, std::size_t offset);
// End of the next segment that is not only white space, the text length when none.
std::size_t next_word_end(std::string_view text, std::size_t offset);
// Start of the last segment before the offset that is not only white space, 0 when none.
std::size_t prev_word_start(std::string_view text, std::size_t offset);

}  // namespace velto::editor
