#pragma once

// One key chord. Text form: modifier words each followed by "-", then the key
// name: "cmd-shift-z", "shift-enter", "f11", "cmd--". On this platform "cmd"
// means Ctrl; the Super key is the platform modifier and is written "super".

#include <expected>
#include <string>
#include <string_view>

namespace fw {

struct Keystroke {
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool platform = false;
    bool function = false;
    // Lower case for named keys ("enter", "f11", "left") and letters; otherwise
    // the unshifted character itself ("7", ",", "-").
    std::string key;
    // What the press typed ("&" for shift-7); empty for binding strokes.
    std::string key_char;

    // Reads a stroke; modifier words may come in any order. The error quotes
    // the stroke and names the accepted modifier words.
    static std::expected<Keystroke, std::string> parse(std::string_view text);

    // Modifiers in the order "fn-", "ctrl-", "alt-", "super-", "shift-", then
    // the key; the key character is not written.
    std::string text() const;

    bool operator==(const Keystroke&) const = default;
};

// Whether a key press matches a binding stroke: either the same modifiers and
// key name ("cmd-shift-7"), or the typed character with Shift absorbed into it
// ("cmd-&" for the same press).
bool stroke_matches(const Keystroke& binding, const Keystroke& press);

}  // namespace fw
