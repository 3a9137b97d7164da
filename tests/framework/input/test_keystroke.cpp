/*
 * Parses key-binding text into fw::Keystroke values, writes them back as text and matches them
 * against a simulated press. The first two tests run tables of accepted and refused spellings
 * through parse, and the third hands parsed bindings to stroke_matches. The text form is
 * normalised: "cmd" sets control and comes back as "ctrl", and modifiers come back in one fixed
 * order whatever order they were typed in.
 */
#include "framework/input/keystroke.hpp"

#include <gtest/gtest.h>

namespace {

struct ParseCase {
    const char* text;
    bool control, alt, shift, platform, function;
    const char* key;
    const char* written;
};

TEST(Keystroke, ParseAndWrite) {
    // The dash is both separator and key, so "cmd--" is control plus "-" and a lone "-" is a key
    // by itself, while "cmd-" in the next test has no key and is refused.
    const ParseCase cases[] = {
        {"cmd-shift-z", true, false, true, false, false, "z", "ctrl-shift-z"},
        {"cmd--", true, false, false, false, false, "-", "ctrl--"},
        {"cmd-+", true, false, false, false, false, "+", "ctrl-+"},
        {"cmd-shift-7", true, false, true, false, false, "7", "ctrl-shift-7"},
        {"cmd-&", true, false, false, false, false, "&", "ctrl-&"},
        {"shift-enter", false, false, true, false, false, "enter", "shift-enter"},
        {"f11", false, false, false, false, false, "f11", "f11"},
        {"f24", false, false, false, false, false, "f24", "f24"},
        {"-", false, false, false, false, false, "-", "-"},
        {"cmd-,", true, false, false, false, false, ",", "ctrl-,"},
        {"shift-alt-ctrl-fn-win-k", true, true, true, true, true, "k", "fn-ctrl-alt-super-shift-k"},
        {"super-left", false, false, false, true, false, "left", "super-left"},
        {"ctrl-alt-e", true, true, false, false, false, "e", "ctrl-alt-e"},
        {"CMD-K", true, false, false, false, false, "k", "ctrl-k"},
        {"alt-backspace", false, true, false, false, false, "backspace", "alt-backspace"},
        {"space", false, false, false, false, false, "space", "space"},
        {"escape", false, false, false, false, false, "escape", "escape"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto k = fw::Keystroke::parse(c.text);
        ASSERT_TRUE(k) << k.error();
        EXPECT_EQ(k->control, c.control);
        EXPECT_EQ(k->alt, c.alt);
        EXPECT_EQ(k->shift, c.shift);
        EXPECT_EQ(k->platform, c.platform);
        EXPECT_EQ(k->function, c.function);
        EXPECT_EQ(k->key, c.key);
        EXPECT_EQ(k->text(), c.written);
        // Catches a writer whose output parse would refuse or read as a different stroke.
        EXPECT_EQ(fw::Keystroke::parse(k->text()), k) << "written text reads back";
    }
}

TEST(Keystroke, RejectsBadText) {
    for (const char* bad : {"", "cmd-", "hyper-k", "f0", "f25", "f1x", "cmd-shift-", "ctrl-pgup", "ü", "a b"}) {
        SCOPED_TRACE(bad);
        auto k = fw::Keystroke::parse(bad);
        ASSERT_FALSE(k);
        // The message has to quote the refused text, even when that text is empty, and the next
        // check wants "super" mentioned in it.
        EXPECT_NE(k.error().find(std::string("\"") + bad + "\""), std::string::npos);
        EXPECT_NE(k.error().find("super"), std::string::npos);
    }
}

TEST(Keystroke, ShiftedSymbolMatchesByKeyOrCharacter) {
    // This is Shift+7 on a layout that types "&". A binding may name the key with Shift or the
    // character without it; "cmd-shift-&" mixes the two forms and must not match.
    fw::Keystroke press{.control = true, .shift = true, .key = "7", .key_char = "&"};
    struct Case {
        const char* binding;
        bool matches;
    };
    const Case cases[] = {
        {"cmd-shift-7", true},  {"cmd-&", true},    {"cmd-7", false},
        {"cmd-shift-&", false}, {"shift-7", false}, {"cmd-alt-&", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.binding);
        EXPECT_EQ(fw::stroke_matches(*fw::Keystroke::parse(c.binding), press), c.matches);
    }
    // Shift on a letter stays a modifier: "cmd-shift-a" is not "cmd-a".
    fw::Keystroke letter{.control = true, .shift = true, .key = "a", .key_char = "A"};
    EXPECT_TRUE(fw::stroke_matches(*fw::Keystroke::parse("cmd-shift-a"), letter));
    EXPECT_FALSE(fw::stroke_matches(*fw::Keystroke::parse("cmd-a"), letter));
}

}  // namespace
