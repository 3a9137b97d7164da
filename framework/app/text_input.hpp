#pragma once
// The focused text element as input methods see it. Ranges count UTF-16 code
// units, because that is what input methods speak; the element converts.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "framework/geometry/geometry.hpp"

namespace fw {

struct Utf16Range {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const Utf16Range&) const = default;
};

// Conversions between the two encodings. Damaged input (bad UTF-8, lone
// surrogates) becomes U+FFFD rather than failing.
std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view utf16);
// Offsets past the end clamp to the end; an offset inside a character (a
// continuation byte, the second half of a surrogate pair) counts up to the
// character's start.
std::size_t utf8_to_utf16_offset(std::string_view utf8, std::size_t byte_offset);
std::size_t utf16_to_utf8_offset(std::string_view utf8, std::size_t utf16_offset);

class InputHandler {
public:
    virtual ~InputHandler() = default;
    virtual std::optional<Utf16Range> selected_text_range() = 0;
    virtual std::optional<Utf16Range> marked_text_range() = 0;
    virtual std::optional<std::string> text_for_range(Utf16Range range) = 0;
    // No range: the marked text if any, else the selection.
    virtual void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text) = 0;
    // `selected` is relative to the start of the new marked text.
    virtual void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                                std::optional<Utf16Range> selected) = 0;
    virtual void unmark_text() = 0;
    // In window coordinates.
    virtual std::optional<Bounds> bounds_for_range(Utf16Range range) = 0;
    virtual std::optional<std::size_t> character_index_for_point(Point point) = 0;
};

}  // namespace fw
