#pragma once
// The one Unicode lower-casing, for comparing what a user types with names,
// titles and document text in searches, menu filters and theme files.

#include <string>
#include <string_view>

namespace velto::utf8 {

// Unicode's full lower case under the root locale: "Straße" gives "straße"
// (no "ss"), a word-final Σ gives ς, "İ" gives "i" with a combining dot
// above. Ill-formed sequences come back as U+FFFD; ASCII text is lowered
// without a trip through UTF-16.
std::string fold_case(std::string_view text);

}  // namespace velto::utf8
