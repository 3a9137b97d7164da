#pragma once

// Text forms of key chords: the stored form (strokes joined by one space), the
// rewriting of the default tables into this platform's form, and the two
// display forms (words for hints, symbols for the shortcuts page).
//
// "cmd" reads as Ctrl here, so once a table text is parsed its "cmd-" and
// "ctrl-" can no longer be told apart. The rewriting therefore works on the
// tables' own texts, before they are bound.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/input/keystroke.hpp"

namespace velto::shortcuts {

// One stroke text per keystroke, in the framework's text form.
std::vector<std::string> keystrokes_to_text(std::span<const fw::Keystroke> strokes);
std::string join(std::span<const std::string> parts, std::string_view sep);

// Splits at any white space (Unicode included) and parses each piece; the first
// bad piece fails the whole text with its error. Blank text gives no strokes.
std::expected<std::vector<fw::Keystroke>, std::string> parse_keystrokes(std::string_view text);

// This platform's form of one stroke of a default table ("cmd-left" -> "home").
std::string localize_binding_text(std::string_view stroke);
// This platform's form of a whole default chord text of `action_name`; nothing
// when the chord is left out here (the Emacs-style Ctrl chords that would
// shadow the Ctrl shortcuts).
std::optional<std::string> localize_sequence_text(std::string_view action_name, std::string_view text);

// "⌘ + Shift + L"; a stroke that does not parse comes back unchanged.
std::string keystroke_display_text(std::string_view stroke);
// "⇧ ⌘ L"; a stroke that does not parse comes back unchanged.
std::string keystroke_symbol_text(std::string_view stroke);
// The symbol form of a sequence, strokes joined by "  →  "; "未设置" when empty.
std::string sequence_display_text(std::string_view sequence);
// The word form of a sequence, strokes joined by ", " (tooltip hints).
std::string sequence_hint_text(std::string_view sequence);

}  // namespace velto::shortcuts
