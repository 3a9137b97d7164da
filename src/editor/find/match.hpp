#pragma once
// The find bar's matching: each character compared through the first
// character of its lower-case mapping, hits left to right and never
// overlapping, never across an inline object.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/model.hpp"

namespace velto::find {

using Range = std::pair<std::size_t, std::size_t>;

// The query as the matcher compares it; empty for an empty query.
std::u32string fold_query(std::string_view query);
// Byte ranges of the hits of a folded query in the block's text.
std::vector<Range> match_ranges(const model::RichText& text, std::u32string_view folded);
std::vector<Range> match_ranges(const model::RichText& text, std::string_view query);

}  // namespace velto::find
