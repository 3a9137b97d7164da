/*
 * Checks the action catalogue and the text forms of keys without opening a window. The key tests
 * run tables of cases through parsing, writing back, rewriting for the platform and display, on a
 * platform where cmd is written as ctrl. Only the text for an empty sequence depends on shared
 * state, the language flag, which its test changes and puts back.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/flags/flags.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/shortcuts/keys.hpp"

namespace velto::shortcuts {
namespace {

TEST(Catalogue, EveryNameRegisteredOnceAndBuildsItself) {
    // A registry of the test's own, so the count holds nothing but the catalogue.
    fw::ActionRegistry registry;
    ASSERT_TRUE(register_actions(registry));
    EXPECT_EQ(registry.size(), 119u);
    std::set<std::string_view> distinct(ACTION_NAMES.begin(), ACTION_NAMES.end());
    EXPECT_EQ(distinct.size(), 119u);
    std::size_t per_ns[5] = {};
    const char* ns[5] = {"editor::", "workspace::", "field::", "image_viewer::", "quick_note::"};
    for (auto name : ACTION_NAMES) {
        // starts_with adds 0 or 1, so each name is counted under the prefix it carries.
        for (int i = 0; i < 5; ++i) per_ns[i] += name.starts_with(ns[i]);
        auto built = registry.build(name);
        ASSERT_TRUE(built) << name;
        EXPECT_EQ(built->name(), name);
    }
    // 69 + 21 + 20 + 8 + 1 = 119, so no name falls outside the five prefixes. A new action changes
    // its prefix's count and both totals above.
    EXPECT_EQ(per_ns[0], 69u);
    EXPECT_EQ(per_ns[1], 21u);
    EXPECT_EQ(per_ns[2], 20u);
    EXPECT_EQ(per_ns[3], 8u);
    EXPECT_EQ(per_ns[4], 1u);
    // Same last component, different actions.
    EXPECT_NE(*registry.build("field::Copy"), *registry.build("editor::Copy"));
    // Two separately built actions are compared by value, not by address.
    EXPECT_EQ(*registry.build("editor::Bold"), *registry.build("editor::Bold"));
    EXPECT_NE(*registry.build("editor::Bold"), *registry.build("editor::Italic"));
    // A second registration is refused rather than shadowing the first.
    EXPECT_FALSE(register_actions(registry));
}

TEST(KeyText, ParseAndWriteChords) {
    // One input is split into two literals because the c of "cmd" is a hex digit and would be read
    // as part of the escape before it.
    struct Case {
        std::string_view in;
        std::string_view out;  // empty: parse fails
    } cases[] = {
        {"cmd--", "ctrl--"},
        {"cmd-+", "ctrl-+"},
        {"cmd-shift-z", "ctrl-shift-z"},
        {"shift-cmd-z", "ctrl-shift-z"},
        {"win-shift-k", "super-shift-k"},
        {"fn-f1", "fn-f1"},
        {"ctrl-alt-e", "ctrl-alt-e"},
        {" cmd-k \t cmd-s ", "ctrl-k ctrl-s"},
        {"cmd-k\xE3\x80\x80"
         "cmd-s",
         "ctrl-k ctrl-s"},
        {"", ""},
        {"   ", ""},
    };
    // Every row must parse, blank ones too: they give a sequence without strokes, which joins to
    // the empty text. Modifiers come out in a fixed order, so "shift-cmd-z" is written
    // "ctrl-shift-z".
    for (auto c : cases) {
        auto seq = parse_keystrokes(c.in);
        ASSERT_TRUE(seq) << c.in;
        auto texts = keystrokes_to_text(*seq);
        EXPECT_EQ(join(texts, " "), c.out) << c.in;
    }
    // One unknown modifier fails the whole sequence, although the strokes around it are valid, and
    // the error names the stroke at fault.
    auto bad = parse_keystrokes("cmd-k hyper-s cmd-x");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("hyper-s"), std::string::npos);
}

TEST(KeyText, DefaultTablesRewrittenPerStroke) {
    // No value means the default is dropped here. cmd-a becomes ctrl-a for SelectAll, so keeping
    // LineStart's own ctrl-a would put two actions on one key. The action matters as well as the
    // keys: ctrl-backspace is dropped for Backspace, while DeleteWordBack's alt-backspace turns
    // into it.
    struct Case {
        std::string_view action, in;
        std::optional<std::string_view> out;
    } cases[] = {
        {"editor::Undo", "cmd-z", "ctrl-z"},
        {"editor::SelectAll", "cmd-a", "ctrl-a"},
        {"editor::SelectLineStart", "cmd-shift-left", "shift-home"},
        {"editor::DocStart", "cmd-up", "ctrl-home"},
        {"editor::SelectToDocEnd", "cmd-shift-down", "ctrl-shift-end"},
        {"editor::DeleteWordBack", "alt-backspace", "ctrl-backspace"},
        {"editor::SelectWordRight", "alt-shift-right", "ctrl-shift-right"},
        {"editor::MoveUp", "alt-up", "alt-up"},
        {"workspace::ToggleFullScreen", "f11", "f11"},
        {"editor::TurnH1", "cmd-alt-1", "ctrl-alt-1"},
        {"x::Y", "cmd-k cmd-s", "ctrl-k ctrl-s"},
        {"editor::InlineCode", "cmd-ctrl-c", "ctrl-shift-c"},
        {"editor::LineStart", "ctrl-a", std::nullopt},
        {"editor::LineEnd", "ctrl-e", std::nullopt},
        {"editor::MoveLeft", "ctrl-b", std::nullopt},
        {"editor::MoveRight", "ctrl-f", std::nullopt},
        {"editor::MoveUp", "ctrl-p", std::nullopt},
        {"editor::MoveDown", "ctrl-n", std::nullopt},
        {"editor::Backspace", "ctrl-h", std::nullopt},
        {"editor::Delete", "ctrl-d", std::nullopt},
        {"editor::Backspace", "ctrl-backspace", std::nullopt},
        {"x::Y", "cmd-nokey", std::nullopt},
    };
    for (auto c : cases) {
        auto out = localize_sequence_text(c.action, c.in);
        // Presence is compared first, so a default wrongly kept and one wrongly dropped both fail,
        // and neither value is read when it is missing.
        EXPECT_EQ(out.has_value(), c.out.has_value()) << c.in;
        if (out && c.out) {
            EXPECT_EQ(*out, *c.out) << c.in;
        }
    }
}

TEST(KeyText, DisplayForms) {
    // The two forms order modifiers differently: Control comes last in words and first in symbols.
    // fn is left out of both, and a stroke that cannot be parsed is shown as it stands.
    struct Case {
        std::string_view stroke, words, symbols;
    } cases[] = {
        {"ctrl-shift-k", "Shift + Control + K", "⌃ ⇧ K"},
        {"super-,", "⌘ + ,", "⌘ ,"},
        {"space", "Space", "Space"},
        {"super-alt-left", "⌘ + ⌥ + Left", "⌥ ⌘ ←"},
        {"escape", "Escape", "Esc"},
        {"shift-backspace", "Shift + Backspace", "⇧ ⌫"},
        {"ctrl-alt-e", "⌥ + Control + E", "⌃ ⌥ E"},
        {"fn-f11", "F11", "F11"},
        {"pageup", "Pageup", "Pageup"},
        {"enter", "Enter", "↩"},
        {"hyper-q", "hyper-q", "hyper-q"},
    };
    for (auto c : cases) {
        EXPECT_EQ(keystroke_display_text(c.stroke), c.words) << c.stroke;
        EXPECT_EQ(keystroke_symbol_text(c.stroke), c.symbols) << c.stroke;
    }
}

TEST(KeyText, SequenceDisplayFollowsLanguage) {
    bool was = settings::ENGLISH.load();
    settings::ENGLISH = false;
    EXPECT_EQ(sequence_display_text(""), "未设置");
    settings::ENGLISH = true;
    EXPECT_EQ(sequence_display_text(""), "Not set");
    // Put back before the remaining checks, whose expected texts must therefore be the same in
    // both languages.
    settings::ENGLISH = was;
    EXPECT_EQ(sequence_display_text("ctrl-k ctrl-s"), "⌃ K  →  ⌃ S");
    EXPECT_EQ(sequence_hint_text("ctrl-k ctrl-s"), "Control + K, Control + S");
    // A hint for no keys is empty, where the display text says "Not set".
    EXPECT_EQ(sequence_hint_text(""), "");
}

}  // namespace
}  // namespace velto::shortcuts
