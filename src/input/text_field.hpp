#pragma once
// The one text input outside the document page: search boxes, rename, find
// and replace, link, caption, number and formula fields. A field holds plain
// UTF-8 text and edits it itself from its key actions, the mouse and the
// input method; the owning screen configures it, reads `text` and listens to
// its events.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "framework/app/elements.hpp"
#include "framework/app/window.hpp"
#include "src/text/element.hpp"
#include "src/text/text.hpp"

namespace velto::input {

// What a field reports to its owner; the values are fixed.
enum class TextFieldEvent : std::uint8_t {
    Changed = 0,
    Submit = 1,
    ShiftSubmit = 2,
    Cancel = 3,
    Up = 4,
    Down = 5,
    BackspaceEmpty = 6,
    LeftAtStart = 7,
    RightAtEnd = 8,
    Tab = 9,
    ShiftTab = 10,
};

// Field ids lie far above block ids (which count up from 1), so both can key
// layout maps of the same kind.
inline constexpr std::uint64_t FIRST_TEXT_FIELD_ID = 18'446'744'073'708'551'615ull;
// The next id of the process-wide counter (fetch-and-add; wraps past 2^64 - 1).
std::uint64_t next_text_field_id();

// A field without `max_chars` still keeps at most this many characters, so
// one huge clipboard cannot stall every frame.
inline constexpr std::uint64_t FIELD_CHAR_CAP = 100'000;

// The field actions in the order the field listens to them.
enum class FieldAction : std::uint8_t {
    Backspace,
    Delete,
    Left,
    Right,
    SelectLeft,
    SelectRight,
    Home,
    End,
    SelectAll,
    Copy,
    Cut,
    Paste,
    Submit,
    ShiftSubmit,
    Cancel,
    Up,
    Down,
    Swallow,
    Tab,
    ShiftTab,
};
inline constexpr std::size_t FIELD_ACTION_COUNT = 20;
// "field::Backspace" and so on, in FieldAction order.
std::string_view field_action_name(FieldAction action);

// Installs the 25 bindings of the "TextField" context, in table order and as
// written ("cmd" is the platform modifier). The field:: actions must be
// registered first; a missing one is named in the error.
std::expected<void, std::string> bind_text_field_keys(fw::App& app);

// ---- filters of inserted text (pure) ----

// Step 1 and 2 of every insertion: line breaks become spaces in a single-line
// field (each CR and each LF alone), or LF only in a multi-line one (CR LF
// and lone CR become LF); a digits-only field then keeps ASCII 0-9 only.
// Damaged UTF-8 is repaired first, so offsets stay on character boundaries.
std::string filter_field_input(std::string_view text, bool multiline, bool digits_only);
// Number of Unicode scalar values.
std::uint64_t count_chars(std::string_view text);
// The prefix holding the first `chars` characters.
std::string_view first_chars(std::string_view text, std::uint64_t chars);
// Step 3: what is left of `inserted` when a text of `have` characters loses
// `gone` of them and may hold `limit`.
std::string_view cut_to_limit(std::string_view inserted, std::uint64_t have, std::uint64_t gone, std::uint64_t limit);

// A placeholder is a static text or a shared one.
using FieldText = std::variant<std::string_view, std::shared_ptr<const std::string>>;

class TextField {
public:
    using Event = TextFieldEvent;

    std::string text;
    FieldText placeholder = std::string_view{};
    fw::FocusHandle focus_handle;
    // Byte offsets, start <= end <= text.size(), on character boundaries.
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    // The moving end (the caret) is `start` when set, else `end`.
    bool selection_reversed = false;
    std::optional<text::ByteRange> marked_range;
    std::optional<std::uint64_t> max_chars;
    std::uint64_t id = 0;
    // Written by the element that draws the field, under `id`, at each layout.
    std::shared_ptr<text::LayoutMap> layout_map;
    // The element's reuse store beside it: an unchanged field shapes nothing.
    std::shared_ptr<text::TextStore> text_store;
    fw::Hsla placeholder_color;
    fw::Hsla text_color;
    float font_size = 13;
    float line_height = 20;
    bool wrap = false;
    bool multiline = false;
    bool code_font = false;
    bool digits_only = false;
    bool tab_events = false;
    bool hide_caret = false;
    bool is_selecting = false;
    bool typed = false;
    std::uint8_t align = 0;  // 0 left, 1 centre, 2 right

    // Empty, caret at 0, the next id, a fresh map and focus handle, the
    // kit's placeholder and text colours (adapted to the appearance now).
    static TextField create(FieldText placeholder);

    std::uint64_t caret() const { return selection_reversed ? start : end; }
    bool selection_empty() const { return start >= end; }
    // The field's entry of its layout map; none before the first layout.
    const text::TextLayout* layout() const;

    // Updates from screens: no filter applies and nothing is emitted.
    void set_text(fw::Context<TextField>& cx, std::string_view value);
    void update_set_text_selected(fw::Context<TextField>& cx, std::string_view value);
    void update_select_all(fw::Context<TextField>& cx);
    void update_set_color(fw::Context<TextField>& cx, fw::Hsla color);
    // Writes values[index] in decimal; an index above 3 reads as 3.
    void update_set_number(fw::Context<TextField>& cx, const std::array<std::uint32_t, 4>& values, std::size_t index);

    void move_to(fw::Context<TextField>& cx, std::uint64_t offset);
    // Moves the selection's head; the selection turns round when it crosses.
    void select_to(fw::Context<TextField>& cx, std::uint64_t offset);
    // Extended grapheme cluster boundaries next to `offset` (0 / the length
    // when there is none).
    std::uint64_t previous_boundary(std::uint64_t offset) const;
    std::uint64_t next_boundary(std::uint64_t offset) const;
    // UTF-16 units to a byte offset: a count inside a surrogate pair maps to
    // the end of that character; past the text, the length.
    std::uint64_t offset_from_utf16(std::uint64_t units) const;
    // Byte offset (clamped to the text) to UTF-16 units before it.
    std::uint64_t offset_to_utf16(std::uint64_t offset) const;
    // One visual line up (-1) or down (+1), collapsing the selection. Nothing
    // before the first layout.
    void move_vertical(fw::Context<TextField>& cx, int direction);
    // Byte offset under a window point; 0 before the first layout.
    std::uint64_t index_for_point(fw::Point point) const;

    // The input method's side, in UTF-16 units.
    fw::Utf16Selection selected_text_range() const;
    std::optional<fw::Utf16Range> marked_text_range() const;
    fw::RangeText text_for_range(fw::Utf16Range range) const;
    void replace_text_in_range(fw::Context<TextField>& cx, std::optional<fw::Utf16Range> range,
                               std::string_view new_text);
    void replace_and_mark_text_in_range(fw::Context<TextField>& cx, std::optional<fw::Utf16Range> range,
                                        std::string_view new_text, std::optional<fw::Utf16Range> selected);
    void unmark_text(fw::Context<TextField>& cx);
    // Window coordinates; width never negative (a range ending on a later
    // line at a smaller x). None before the first layout.
    std::optional<fw::Bounds> bounds_for_range(fw::Utf16Range range) const;
    std::uint64_t character_index_for_point(fw::Point point) const;

    // Runs one key action; false when the field declines it, so the
    // enclosing contexts get the keystroke.
    bool run_action(FieldAction action, fw::Context<TextField>& cx);
    void clear_typed(fw::Context<TextField>& cx);

    fw::AnyElement render(fw::Window& window, fw::Context<TextField>& cx);

private:
    std::optional<std::pair<std::uint64_t, std::uint64_t>> utf16_to_bytes(std::optional<fw::Utf16Range> range) const;
};

// The one way text changes from typing, paste, keys and committed input: the
// bytes start..end (on character boundaries) give way to `new_text` after the
// line-break, digit and length filters; the caret goes behind it, and
// Changed is emitted even when nothing changed.
void text_field_replace_range(TextField& field, fw::Context<TextField>& cx, std::uint64_t start, std::uint64_t end,
                              std::string_view new_text);

}  // namespace velto::input
