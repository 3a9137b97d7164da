#pragma once
// Where a byte offset may cut UTF-8 text. Offsets come from stored
// selections, menu triggers and search hits, and are checked before a cut.

#include <cstddef>
#include <string_view>

namespace velto::utf8 {

// Whether `offset` falls between two characters: the end counts, an offset
// past it does not. Only continuation bytes are refused, so in ill-formed
// text every other byte counts as a start.
bool on_char_boundary(std::string_view text, std::size_t offset);

}  // namespace velto::utf8
