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
// Decodes the code point at byte `i` and moves `i` past it; a damaged
// sequence yields U+FFFD and moves one byte, so decoding resynchronises
// (at or past the end: U+FFFD, and `i` stops at the end).
char32_t decode_utf8(std::string_view utf8, std::size_t& i);
// Appends one code point; values that are no character become U+FFFD.
void append_utf8(char32_t cp, std::string& out);
// Offsets past the end clamp to the end; an offset inside a character (a
// continuation byte, the second half of a surrogate pair) counts up to the
// character's start.
std::size_t utf8_to_utf16_offset(std::string_view utf8, std::size_t byte_offset);
std::size_t utf16_to_utf8_offset(std::string_view utf8, std::size_t utf16_offset);

// A selection and its direction: `reversed` when the caret is at `start`.
struct Utf16Selection {
    Utf16Range range;
    bool reversed = false;
    std::size_t caret() const { return reversed ? range.start : range.end; }
    std::size_t anchor() const { return reversed ? range.end : range.start; }
    bool operator==(const Utf16Selection&) const = default;
};

// A slice of the handler's text and the range it really covers (it differs
// from the range asked for when an end fell inside a character or past the text).
struct RangeText {
    std::string text;
    Utf16Range range;
    bool operator==(const RangeText&) const = default;
};

class InputHandler {
public:
    virtual ~InputHandler() = default;
    virtual std::optional<Utf16Selection> selected_text_range() = 0;
    virtual std::optional<Utf16Range> marked_text_range() = 0;
    virtual std::optional<RangeText> text_for_range(Utf16Range range) = 0;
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

// What an input method asks of the focused handler, gathered in one go. The
// text excludes the marked text, as input methods expect: the composition
// is theirs until committed.
struct InputMethodState {
    std::string surrounding_text;  // the text around the caret
    std::size_t cursor = 0;        // UTF-16 offsets within `surrounding_text`
    std::size_t anchor = 0;
    std::string selected_text;
    std::optional<Bounds> cursor_bounds;  // window coordinates
    bool composing = false;
    bool operator==(const InputMethodState&) const = default;
};

}  // namespace fw
