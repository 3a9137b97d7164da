/*
 * Converts key chords between text and Keystroke, and compares a binding's stroke with a press.
 * parse() lower-cases what it reads, so the comparison can use plain string equality, and text()
 * writes modifier words that parse() accepts again.
 */
#include "framework/input/keystroke.hpp"

#include <algorithm>
#include <array>

namespace fw {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

constexpr std::array kNamedKeys{"space", "enter", "backspace", "delete", "escape", "tab",    "up",      "down",
                                "left",  "right", "home",      "end",    "insert", "pageup", "pagedown"};

bool is_function_key(std::string_view k) {
    // At most two digits follow the "f", so n stays below 100. A leading zero is refused: "f1"
    // passes, "f01" does not.
    if (k.size() < 2 || k.size() > 3 || k[0] != 'f') return false;
    int n = 0;
    for (char c : k.substr(1)) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    return k[1] != '0' && n >= 1 && n <= 24;
}

// A known named key, or one printable ASCII character.
bool valid_key(std::string_view k) {
    // Space falls outside this range and has to be written "space". Bytes beyond ASCII fail too,
    // whether char is signed or not.
    if (k.size() == 1) return k[0] > ' ' && k[0] < 0x7f;
    return std::ranges::find(kNamedKeys, k) != kNamedKeys.end() || is_function_key(k);
}

std::string error(std::string_view text, std::string_view why) {
    return "invalid keystroke \"" + std::string(text) + "\": " + std::string(why) +
           " (modifiers: ctrl, alt, shift, fn, cmd, super, win)";
}

}  // namespace

std::expected<Keystroke, std::string> Keystroke::parse(std::string_view text) {
    Keystroke k;
    std::string_view rest = text;
    while (true) {
        // Search from 1 so that a leading "-" is the key itself ("cmd--").
        auto dash = rest.size() > 1 ? rest.find('-', 1) : std::string_view::npos;
        // A dash at the very end is left in the key, so "ctrl-" fails as an unknown key instead of
        // leaving an empty one.
        if (dash == std::string_view::npos || dash + 1 == rest.size()) break;
        std::string word = lower(rest.substr(0, dash));
        if (word == "ctrl" || word == "cmd") k.control = true;
        else if (word == "alt") k.alt = true;
        else if (word == "shift") k.shift = true;
        else if (word == "fn") k.function = true;
        else if (word == "super" || word == "win") k.platform = true;
        else return std::unexpected(error(text, "unknown modifier \"" + word + "\""));
        rest = rest.substr(dash + 1);
    }
    if (rest.empty()) return std::unexpected(error(text, "no key"));
    std::string key = lower(rest);
    if (!valid_key(key)) return std::unexpected(error(text, "unknown key \"" + std::string(rest) + "\""));
    k.key = std::move(key);
    return k;
}

std::string Keystroke::text() const {
    std::string out;
    if (function) out += "fn-";
    if (control) out += "ctrl-";
    if (alt) out += "alt-";
    if (platform) out += "super-";
    if (shift) out += "shift-";
    out += key;
    return out;
}

bool stroke_matches(const Keystroke& binding, const Keystroke& press) {
    bool others = binding.control == press.control && binding.alt == press.alt && binding.platform == press.platform &&
                  binding.function == press.function;
    if (!others) return false;
    // Shift-7 typing "&" passes here for "shift-7" and below for "&". The last condition below
    // keeps a press whose character Shift did not change from matching a binding without Shift.
    if (binding.shift == press.shift && binding.key == press.key) return true;
    // Shift made the character, so a binding on the character leaves Shift out.
    return !binding.shift && press.shift && !press.key_char.empty() && binding.key == press.key_char &&
           press.key_char != press.key;
}

}  // namespace fw
