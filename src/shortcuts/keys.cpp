/*
 * Converts key chords between stored text, parsed strokes and display strings, keeping no state
 * between calls. Text to be bound or compared goes through parse_keystrokes, which cuts at any
 * white space and hands each piece to the framework's parser. Default table text goes through
 * localize_sequence_text, which drops some chords, rewrites the others stroke by stroke and then
 * checks that the result parses. The display functions turn each stroke into words or symbols and
 * fall back to the raw text of a stroke that does not parse.
 */
#include "src/shortcuts/keys.hpp"

#include <array>
#include <utility>

#include "core/i18n/i18n.hpp"
#include "core/utf8/utf8.hpp"

namespace velto::shortcuts {

namespace {

// Bytes of one white-space character at `s[i]` (the Unicode spaces a pasted
// text may carry, and the ASCII file separator), or 0.
std::size_t space_at(std::string_view s, std::size_t i) {
    auto d = utf8::decode_at(s, i);
    return utf8::is_space(d.c) || d.c == U'\x1C' ? d.len : 0;
}

// Skips empty pieces, so leading, trailing and doubled spaces leave no trace: "  a  b " gives "a"
// and "b". The pieces are views into `s`, which must outlive them.
std::vector<std::string_view> split_spaces(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0, start = 0;
    while (i < s.size()) {
        if (auto n = space_at(s, i)) {
            if (i > start) out.push_back(s.substr(start, i - start));
            i += n;
            start = i;
        } else {
            ++i;
        }
    }
    if (i > start) out.push_back(s.substr(start, i - start));
    return out;
}

// Unlike split_spaces, keeps empty pieces: "a  b" gives "a", "" and "b", and empty text gives one
// empty piece. The display functions therefore test for an empty sequence before calling it.
std::vector<std::string_view> split_single(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        auto sp = s.find(' ', start);
        // For the last piece `sp` is npos, so the count is huge and substr clamps it to the end of
        // the text.
        out.push_back(s.substr(start, sp - start));
        if (sp == std::string_view::npos) break;
        start = sp + 1;
    }
    return out;
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement is never scanned again. `from`
    // must not be empty: it would match at every position and the loop would not end.
    for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

std::string key_word(const std::string& key) {
    if (key == "space") return "Space";
    if (key == "enter") return "Enter";
    std::string out = key;
    // Only an ASCII letter in the first byte is raised, as in "l" to "L" or "f11" to "F11";
    // digits, signs and multi-byte characters stay as they are.
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

}  // namespace

std::vector<std::string> keystrokes_to_text(std::span<const fw::Keystroke> strokes) {
    std::vector<std::string> out;
    out.reserve(strokes.size());
    for (const auto& k : strokes) out.push_back(k.text());
    return out;
}

std::string join(std::span<const std::string> parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

std::expected<std::vector<fw::Keystroke>, std::string> parse_keystrokes(std::string_view text) {
    std::vector<fw::Keystroke> out;
    for (auto piece : split_spaces(text)) {
        auto k = fw::Keystroke::parse(piece);
        if (!k) return std::unexpected(k.error());
        out.push_back(std::move(*k));
    }
    return out;
}

std::string localize_binding_text(std::string_view stroke) {
    // Matched as whole strokes before the general replacement below, which would turn "cmd-left"
    // into "ctrl-left", the very chord that "alt-left" becomes.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kWhole = {{
        {"cmd-up", "ctrl-home"},
        {"cmd-down", "ctrl-end"},
        {"cmd-left", "home"},
        {"cmd-right", "end"},
        {"cmd-shift-up", "ctrl-shift-home"},
        {"cmd-shift-down", "ctrl-shift-end"},
        {"cmd-shift-left", "shift-home"},
        {"cmd-shift-right", "shift-end"},
    }};
    for (auto [from, to] : kWhole)
        if (stroke == from) return std::string(to);
    static constexpr std::array<std::string_view, 6> kWordKeys = {"alt-left",      "alt-right",      "alt-delete",
                                                                  "alt-backspace", "alt-shift-left", "alt-shift-right"};
    for (auto s : kWordKeys)
        if (stroke == s) return "ctrl-" + std::string(stroke.substr(4));
    return replace_all(std::string(stroke), "cmd-", "ctrl-");
}

std::optional<std::string> localize_sequence_text(std::string_view action_name, std::string_view text) {
    static constexpr std::array<std::string_view, 9> kDropped = {
        "ctrl-a", "ctrl-b", "ctrl-d", "ctrl-e", "ctrl-f", "ctrl-h", "ctrl-n", "ctrl-p", "ctrl-backspace"};
    // This has to compare the table's own text, before rewriting. "cmd-a" becomes "ctrl-a" further
    // down and must survive, while a row written as "ctrl-a" is dropped.
    for (auto d : kDropped)
        if (text == d) return std::nullopt;
    std::string out;
    // Chosen by action, whatever the chord: the table's "cmd-ctrl-c" would otherwise come out as
    // "ctrl-ctrl-c".
    if (action_name.ends_with("::InlineCode")) {
        out = "ctrl-shift-c";
    } else {
        std::vector<std::string> parts;
        for (auto piece : split_single(text)) parts.push_back(localize_binding_text(piece));
        out = join(parts, " ");
    }
    // Parsing serves only as a check here; the caller gets the text, not the strokes.
    if (!parse_keystrokes(out)) return std::nullopt;
    return out;
}

std::string keystroke_display_text(std::string_view stroke) {
    auto k = fw::Keystroke::parse(stroke);
    if (!k) return std::string(stroke);
    std::vector<std::string> words;
    if (k->platform) words.emplace_back("⌘");
    if (k->alt) words.emplace_back("⌥");
    if (k->shift) words.emplace_back("Shift");
    if (k->control) words.emplace_back("Control");
    words.push_back(key_word(k->key));
    return join(words, " + ");
}

std::string keystroke_symbol_text(std::string_view stroke) {
    auto k = fw::Keystroke::parse(stroke);
    if (!k) return std::string(stroke);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kSymbols = {{
        {"up", "↑"},
        {"down", "↓"},
        {"left", "←"},
        {"right", "→"},
        {"tab", "⇥"},
        {"enter", "↩"},
        {"delete", "⌦"},
        {"backspace", "⌫"},
        {"escape", "Esc"},
        {"space", "Space"},
    }};
    std::vector<std::string> parts;
    if (k->control) parts.emplace_back("⌃");
    if (k->alt) parts.emplace_back("⌥");
    if (k->shift) parts.emplace_back("⇧");
    if (k->platform) parts.emplace_back("⌘");
    std::string key = key_word(k->key);
    // Starts from the plain word and lets the table replace it, so "enter" ends as "↩" while "l",
    // which has no row, stays "L".
    for (auto [name, sym] : kSymbols)
        if (k->key == name) key = sym;
    parts.push_back(std::move(key));
    return join(parts, " ");
}

std::string sequence_display_text(std::string_view sequence) {
    if (sequence.empty()) return std::string(i18n::english() ? "Not set" : "未设置");
    std::vector<std::string> parts;
    for (auto piece : split_single(sequence)) parts.push_back(keystroke_symbol_text(piece));
    return join(parts, "  →  ");
}

std::string sequence_hint_text(std::string_view sequence) {
    if (sequence.empty()) return {};
    std::vector<std::string> parts;
    for (auto piece : split_single(sequence)) parts.push_back(keystroke_display_text(piece));
    return join(parts, ", ");
}

}  // namespace velto::shortcuts
