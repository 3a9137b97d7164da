/*
 * Drives text fields with simulated keys, typing, composition and mouse, then checks their text,
 * selection, events, input-method answers, layout and drawn scene. Most tests build a
 * FieldFixture, focus a field, set text and selection, clear the recorded events, act once and
 * read back. The table tests that act on a field build a new fixture for each row, so rows cannot
 * affect one another. A field's own offsets are UTF-8 bytes, while the input-method calls use
 * UTF-16 units, so expected numbers differ wherever the text is not ASCII. The language and theme
 * settings outlive a fixture, so tests that change them set them again at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/flags/flags.hpp"
#include "core/theme/theme.hpp"
#include "framework/label/label.hpp"
#include "tests/src/input/field_fixture.hpp"

namespace {

using namespace velto;
using input::FieldAction;
using input::TextField;
using input::TextFieldEvent;
using input::testing::Configure;
using input::testing::FieldFixture;
using E = TextFieldEvent;
using R = std::pair<std::uint64_t, std::uint64_t>;
// Both ends in stored order. Which end the caret is on is not part of the pair; that is
// selection_reversed.
R sel(const TextField& f) { return {f.start, f.end}; }

// A null function, which the fixture skips, so this is the default single-line field.
const Configure SINGLE = nullptr;
const Configure MULTI = [](TextField& f) { f.multiline = true; };
// Makes Tab and Shift-Tab come out as events instead of going on to the host.
const Configure TABS = [](TextField& f) { f.tab_events = true; };
const Configure DIGITS = [](TextField& f) { f.digits_only = true; };
// Also the configuration used to show a field that keeps cmd-z and cmd-shift-z from the host.
const Configure FORMULA = [](TextField& f) {
    f.wrap = true;
    f.multiline = true;
    f.code_font = true;
    f.max_chars = 10'000;
};

// ---- filters ----

TEST(FieldFilter, LineBreaksAndDigits) {
    // A single-line field turns each break character into a space, so "\r\n" gives two; a
    // multi-line one makes "\r\n" and a lone "\r" into one "\n". The digits filter wins over
    // multiline: "1\n2" becomes "12". The literals around \xFF are split because a hex escape
    // would otherwise take the following b as another digit.
    struct Case {
        const char* input;
        bool multiline;
        bool digits;
        const char* expect;
    } cases[] = {
        {"a\r\nb", false, false, "a  b"},
        {"a\r\nb", true, false, "a\nb"},
        {"a\rb", false, false, "a b"},
        {"a\rb", true, false, "a\nb"},
        {"a\n\r\nb\r", true, false, "a\n\nb\n"},
        {"12a3", false, true, "123"},
        {"\xEF\xBC\x99", false, true, ""},  // full-width nine
        {"1\n2", true, true, "12"},
        {"a\xFF"
         "b",
         false, false,
         "a\xEF\xBF\xBD"
         "b"},  // damaged byte mended
    };
    for (const auto& c : cases)
        EXPECT_EQ(input::filter_field_input(c.input, c.multiline, c.digits), c.expect) << c.input;
}

TEST(FieldFilter, LengthCutsByCharacters) {
    // Eight bytes (1 + 3 + 4) but three characters; limits are counted in characters.
    EXPECT_EQ(input::count_chars("a你😀"), 3u);
    EXPECT_EQ(input::first_chars("a你😀b", 2), "a你");
    EXPECT_EQ(input::first_chars("ab", 5), "ab");
    // After the text come the characters held, the characters selected and the limit. The room
    // left is limit - (held - selected), here 3 - (3 - 3) = 3, so one of the four letters is
    // dropped. In the next line it is 2 - (2 - 0) = 0.
    EXPECT_EQ(input::cut_to_limit("wxyz", 3, 3, 3), "wxy");
    EXPECT_EQ(input::cut_to_limit("3", 2, 0, 2), "");
    // The room would be 3 - 5. It counts as none and must not wrap round to a huge unsigned
    // number.
    EXPECT_EQ(input::cut_to_limit("😀😀", 5, 0, 3), "");  // already over the limit
}

// ---- replacements through typing and paste ----

struct InsertCase {
    const char* name;
    Configure config;
    const char* text;
    // Byte offsets of the selection that the insertion replaces.
    std::uint64_t start, end;
    bool paste;  // else typed as committed input
    const char* inserted;
    const char* expect;
    // A byte offset too; start and end must both equal it, as an insertion leaves no selection.
    std::uint64_t caret;
};

// Paste and typing reach the field by different routes, the cmd-v binding and the input method,
// and must end in the same filters. Each row expects exactly one Changed, even where the filter
// lets nothing in and the text stays as it was.
TEST(FieldReplace, FiltersApplyToTypingAndPaste) {
    const Configure max3 = [](TextField& f) { f.max_chars = 3; };
    const Configure max2_digits = [](TextField& f) {
        f.digits_only = true;
        f.max_chars = 2;
    };
    const Configure max2 = [](TextField& f) { f.max_chars = 2; };
    // In the last row the limit of 3 less the one character held leaves room for two of the three
    // inserted. They go in at offset 0, so the caret ends at byte 6, after two three-byte
    // characters.
    const InsertCase cases[] = {
        {"crlf single", SINGLE, "", 0, 0, true, "a\r\nb", "a  b", 4},
        {"crlf multi", MULTI, "", 0, 0, true, "a\r\nb", "a\nb", 3},
        {"max with selection", max3, "abc", 0, 3, true, "wxyz", "wxy", 3},
        {"digits and max", max2_digits, "", 0, 0, true, "12a3", "12", 2},
        {"full-width digit", DIGITS, "", 0, 0, false, "\xEF\xBC\x99", "", 0},
        {"full field ignores", max2, "12", 2, 2, false, "3", "12", 2},
        {"max counts characters", max3, "你", 0, 0, false, "好世界", "好世你", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldFixture f({c.config});
        f.focus();
        f.set(0, c.text, c.start, c.end);
        // Only events caused by the insertion itself are to be counted.
        f.clear_events();
        if (c.paste) {
            f.set_clipboard(c.inserted);
            f.t.simulate_keystrokes("cmd-v");
        } else {
            f.t.simulate_text(c.inserted);
        }
        EXPECT_EQ(f.field().text, c.expect);
        EXPECT_EQ(f.field().start, c.caret);
        EXPECT_EQ(f.field().end, c.caret);
        EXPECT_EQ(f.events_of(), std::vector{E::Changed});
    }
}

TEST(FieldReplace, HugePasteIsCutAtTheCap) {
    FieldFixture f({SINGLE});
    f.focus();
    // SINGLE sets no max_chars, so the general cap decides. The text is ASCII, so its size in
    // bytes equals its count of characters.
    f.set_clipboard(std::string(input::FIELD_CHAR_CAP + 5'000, 'x'));
    f.t.simulate_keystrokes("cmd-v");
    EXPECT_EQ(f.field().text.size(), input::FIELD_CHAR_CAP);
    f.t.simulate_text("y");
    EXPECT_EQ(f.field().text.size(), input::FIELD_CHAR_CAP);
    // Composing text is held to the cap as well, not only committed text.
    f.t.simulate_preedit("zz");
    EXPECT_EQ(f.field().text.size(), input::FIELD_CHAR_CAP);
}

TEST(FieldUpdates, ScreensSetTextUnfilteredAndSilently) {
    FieldFixture f({DIGITS});
    // The digits filter applies to what the user enters, not to set_text, so letters stay in a
    // digits field.
    f.update(0, [](TextField& t, fw::Context<TextField>& cx) { t.set_text(cx, "abc"); });
    EXPECT_EQ(f.field().text, "abc");
    EXPECT_EQ(f.field().start, 3u);
    f.update(0, [](TextField& t, fw::Context<TextField>& cx) { t.update_set_text_selected(cx, "title"); });
    EXPECT_EQ(sel(f.field()), R(0, 5));
    // Zero must still print a digit, and the last value is the largest a 32-bit unsigned number
    // holds.
    struct {
        std::uint32_t value;
        const char* text;
    } numbers[] = {{0, "0"}, {125, "125"}, {4'294'967'295u, "4294967295"}};
    for (auto n : numbers) {
        // The final 1 picks the second of the four numbers. The 9 in the first place would show up
        // if the index were ignored.
        f.update(0, [&](TextField& t, fw::Context<TextField>& cx) { t.update_set_number(cx, {9, n.value, 0, 0}, 1); });
        EXPECT_EQ(f.field().text, n.text);
        EXPECT_EQ(f.field().start, f.field().text.size());
    }
    // None of the setters emits, so a screen that sets the text from its own state does not get a
    // Changed back.
    EXPECT_TRUE(f.events_of().empty());
}

// ---- key bindings ----

struct KeyCase {
    // One key press: the field's state before it, the state expected after it, and the events it
    // must emit in order. An empty event list means the field acts or declines in silence.
    const char* keys;
    Configure config;
    const char* text;
    std::uint64_t start, end;
    // True when the caret is at the start of the selection rather than at its end.
    bool reversed;
    const char* expect_text;
    std::uint64_t expect_start, expect_end;
    bool expect_reversed;
    std::vector<TextFieldEvent> events;
};

TEST(FieldKeys, EveryBindingActsOrReports) {
    // Three bytes and two code points that show as one character, so one backspace or delete must
    // take them all.
    const char* accent = "e\xCC\x81";  // e + U+0301
    // Backspace reports BackspaceEmpty only when the text is empty; at the start of other text it
    // reports Changed though nothing goes. Left and right with a selection collapse to its near
    // edge and emit nothing, whichever end the caret was on. LeftAtStart and RightAtEnd come from
    // the plain arrows, not from the shifted ones. In the cmd-left row the caret goes to the start
    // of the whole text, from 3 to 0 across the line break, not to the start of its line.
    const KeyCase cases[] = {
        {"backspace", SINGLE, "", 0, 0, false, "", 0, 0, false, {E::BackspaceEmpty}},
        {"backspace", SINGLE, "ab", 0, 0, false, "ab", 0, 0, false, {E::Changed}},
        {"backspace", SINGLE, "ab", 2, 2, false, "a", 1, 1, false, {E::Changed}},
        {"backspace", SINGLE, accent, 3, 3, false, "", 0, 0, false, {E::Changed}},
        {"backspace", SINGLE, "abc", 1, 3, false, "a", 1, 1, false, {E::Changed}},
        {"delete", SINGLE, accent, 0, 0, false, "", 0, 0, false, {E::Changed}},
        {"delete", SINGLE, "", 0, 0, false, "", 0, 0, false, {E::Changed}},
        {"left", SINGLE, "ab", 0, 0, false, "ab", 0, 0, false, {E::LeftAtStart}},
        {"left", SINGLE, "abc", 1, 3, false, "abc", 1, 1, false, {}},
        {"left", SINGLE, "😀a", 4, 4, false, "😀a", 0, 0, false, {}},
        {"right", SINGLE, "ab", 2, 2, false, "ab", 2, 2, false, {E::RightAtEnd}},
        {"right", SINGLE, "abc", 0, 2, true, "abc", 2, 2, false, {}},
        {"shift-right", SINGLE, "ab", 2, 2, false, "ab", 2, 2, false, {}},
        {"shift-left", SINGLE, "ab", 0, 0, false, "ab", 0, 0, false, {}},
        {"shift-left", SINGLE, "abc", 2, 2, false, "abc", 1, 2, true, {}},
        {"shift-right", SINGLE, "abc", 1, 2, true, "abc", 2, 2, true, {}},
        {"home", SINGLE, "abc", 2, 2, false, "abc", 0, 0, false, {}},
        {"cmd-left", MULTI, "a\nb", 3, 3, false, "a\nb", 0, 0, false, {}},
        {"end", SINGLE, "abc", 0, 1, false, "abc", 3, 3, false, {}},
        {"cmd-right", SINGLE, "abc", 0, 0, false, "abc", 3, 3, false, {}},
        {"cmd-a", SINGLE, "abc", 1, 1, false, "abc", 0, 3, false, {}},
        {"enter", SINGLE, "ab", 1, 1, false, "ab", 1, 1, false, {E::Submit}},
        {"shift-enter", SINGLE, "ab", 1, 1, false, "ab", 1, 1, false, {E::ShiftSubmit}},
        {"enter", MULTI, "abc", 1, 2, false, "a\nc", 2, 2, false, {E::Changed}},
        {"shift-enter", MULTI, "ab", 1, 1, false, "a\nb", 2, 2, false, {E::Changed}},
        {"escape", SINGLE, "abc", 1, 3, true, "abc", 1, 3, true, {E::Cancel}},
        {"up", SINGLE, "ab", 1, 1, false, "ab", 1, 1, false, {E::Up}},
        // ctrl-p and ctrl-n are the window's keys (ctrl-n a new document).
        {"ctrl-p", SINGLE, "ab", 1, 1, false, "ab", 1, 1, false, {}},
        {"down", SINGLE, "ab", 1, 1, false, "ab", 1, 1, false, {E::Down}},
        {"ctrl-n", MULTI, "a\nb", 0, 0, false, "a\nb", 0, 0, false, {}},
        {"tab", TABS, "ab", 1, 1, false, "ab", 1, 1, false, {E::Tab}},
        {"shift-tab", TABS, "ab", 1, 1, false, "ab", 1, 1, false, {E::ShiftTab}},
        {"tab", MULTI, "ab", 1, 1, false, "ab", 1, 1, false, {}},
        {"cmd-z", FORMULA, "ab", 1, 1, false, "ab", 1, 1, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + " on \"" + c.text + "\"");
        FieldFixture f({c.config});
        // Keys are sent to the focused field, so without this the field's bindings would not run.
        f.focus();
        f.set(0, c.text, c.start, c.end, c.reversed);
        f.clear_events();
        ASSERT_TRUE(f.t.simulate_keystrokes(c.keys));
        EXPECT_EQ(f.field().text, c.expect_text);
        EXPECT_EQ(f.field().start, c.expect_start);
        EXPECT_EQ(f.field().end, c.expect_end);
        EXPECT_EQ(f.field().selection_reversed, c.expect_reversed);
        EXPECT_EQ(f.events_of(), c.events);
        // Only the keys a single-line field declines reach the host.
        EXPECT_EQ(f.outer_actions(), 0);
    }
}

// A field can decline a key, and the binding of the context around it then runs. A plain field
// declines all four keys tested here; with tab_events or multiline it keeps Tab, and the formula
// field keeps both cmd-z keys.
TEST(FieldKeys, DeclinedKeysGoOnToTheEnclosingContext) {
    struct Case {
        const char* keys;
        Configure config;
        bool reaches_host;
    } cases[] = {
        {"tab", SINGLE, true},     {"shift-tab", SINGLE, true},     {"tab", TABS, false},
        {"tab", MULTI, false},     {"cmd-z", SINGLE, true},         {"cmd-shift-z", SINGLE, true},
        {"cmd-z", FORMULA, false}, {"cmd-shift-z", FORMULA, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        FieldFixture f({c.config});
        f.focus();
        f.set(0, "ab", 1, 1);
        ASSERT_TRUE(f.t.simulate_keystrokes(c.keys));
        // An exact count, so a key that reached the host twice would fail as well. The text check
        // after it catches a key that the field acted on before letting it go.
        EXPECT_EQ(f.outer_actions(), c.reaches_host ? 1 : 0);
        EXPECT_EQ(f.field().text, "ab");
    }
}

TEST(FieldKeys, BindingsAreTheFieldContextsOwn) {
    // Set up by hand because FieldFixture adds four bindings for the host, which would make 27
    // here instead of 23.
    fw::TestApp t;
    ASSERT_TRUE(shortcuts::register_actions(t.app().actions()));
    ASSERT_TRUE(input::bind_text_field_keys(t.app()));
    auto bindings = t.app().keymap().bindings();
    // 25 in the table; ctrl-p and ctrl-n are left to the window.
    ASSERT_EQ(bindings.size(), 23u);
    // Positions follow the order of the binding table, so an entry added before one of these moves
    // the numbers. The action given to make does not matter here, as only the keystroke's text is
    // compared.
    EXPECT_EQ(bindings[6].text(), fw::KeyBinding::make("cmd-left", 0)->text());
    EXPECT_EQ(t.app().actions().name_of(bindings[6].action), "field::Home");
    EXPECT_EQ(t.app().actions().name_of(bindings[22].action), "field::Swallow");
    // Without the context these keys would act outside text fields too.
    for (const auto& b : bindings) EXPECT_EQ(b.context, "TextField");

    // With no actions registered there is nothing to bind the keys to, and the call must say so
    // rather than bind part of the table.
    fw::TestApp bare;
    EXPECT_FALSE(input::bind_text_field_keys(bare.app()));
}

TEST(FieldKeys, ClipboardCopyCutAndPaste) {
    FieldFixture f({SINGLE});
    f.focus();
    f.set(0, "hello", 1, 1);
    // A known value, so that a copy or cut of nothing would show by overwriting it.
    f.set_clipboard("kept");
    f.t.simulate_keystrokes("cmd-c");
    f.t.simulate_keystrokes("cmd-x");
    EXPECT_EQ(f.clipboard(), "kept");  // an empty selection leaves it alone
    EXPECT_EQ(f.field().text, "hello");

    f.clear_events();
    f.t.simulate_keystrokes("cmd-a");
    f.t.simulate_keystrokes("cmd-c");
    EXPECT_EQ(f.clipboard(), "hello");
    // Copying changes no text and so reports nothing, while the cut below reports one Changed.
    EXPECT_TRUE(f.events_of().empty());
    f.t.simulate_keystrokes("cmd-x");
    EXPECT_EQ(f.field().text, "");
    EXPECT_EQ(f.clipboard(), "hello");
    EXPECT_EQ(f.events_of(), std::vector{E::Changed});

    // A single-line field pastes the line break as a space.
    f.set_clipboard("one\ntwo");
    f.t.simulate_keystrokes("cmd-v");
    EXPECT_EQ(f.field().text, "one two");

    // An image alone is no text to paste.
    f.t.app().write_to_clipboard(fw::ClipboardItem{{fw::ClipboardImage{}}});
    // The text was just changed by a paste; clearing here leaves only what pasting the image would
    // emit.
    f.clear_events();
    f.t.simulate_keystrokes("cmd-v");
    EXPECT_EQ(f.field().text, "one two");
    EXPECT_TRUE(f.events_of().empty());
}

TEST(FieldKeys, OnlyTheFocusedFieldActs) {
    FieldFixture f({SINGLE, SINGLE});
    // Setting text does not move the focus. Field 0 is there to show that the keys do not reach
    // it: only field 1 loses its last letter and gains the mark.
    f.set(0, "first", 5, 5);
    f.set(1, "second", 6, 6);
    f.focus(1);
    f.t.simulate_keystrokes("backspace");
    f.t.simulate_text("!");
    EXPECT_EQ(f.field(0).text, "first");
    EXPECT_EQ(f.field(1).text, "secon!");
}

// ---- UTF-16 and the input method ----

TEST(FieldUtf16, ConversionsRoundUpInsideACharacter) {
    FieldFixture f({SINGLE});
    f.set(0, "😀a你", 0, 0);  // bytes 0,4,5,8; units 0,2,3,4
    // Unit 1 lies between the two halves of the emoji and goes up to byte 4, the same as unit 2.
    // Unit 9 is past the end and is held to byte 8.
    struct {
        std::uint64_t units, bytes;
    } from[] = {{0, 0}, {1, 4}, {2, 4}, {3, 5}, {4, 8}, {9, 8}};
    for (auto c : from) EXPECT_EQ(f.field().offset_from_utf16(c.units), c.bytes) << c.units;
    // The other direction is also held to the end: byte 100 gives 4 units.
    struct {
        std::uint64_t bytes, units;
    } to[] = {{0, 0}, {4, 2}, {5, 3}, {8, 4}, {100, 4}};
    for (auto c : to) EXPECT_EQ(f.field().offset_to_utf16(c.bytes), c.units) << c.bytes;

    f.set(0, "😀a", 0, 0);
    // The start falls inside the emoji and moves up to unit 2, so only the a is returned. The
    // range in the answer is the one really used, which may differ from the one asked for.
    auto got = f.field().text_for_range({1, 3});
    EXPECT_EQ(got.text, "a");
    EXPECT_EQ(got.range, (fw::Utf16Range{2, 3}));
    got = f.field().text_for_range({0, 50});
    EXPECT_EQ(got.text, "😀a");
    EXPECT_EQ(got.range, (fw::Utf16Range{0, 3}));
}

TEST(FieldIme, ComposeThenCommit) {
    FieldFixture f({SINGLE});
    f.focus();
    f.set(0, "😀", 4, 4);
    f.t.simulate_preedit("n");
    // Each step replaces the composing text before it, so this gives "ni" and not "nni".
    f.t.simulate_preedit("ni");
    EXPECT_EQ(f.field().text, "😀ni");
    // The emoji takes units 0 and 1, so the two letters are units 2 to 4, though they are bytes 4
    // to 6.
    EXPECT_EQ(f.field().marked_text_range(), (fw::Utf16Range{2, 4}));
    EXPECT_TRUE(f.field().typed);
    f.t.simulate_commit("你");
    EXPECT_EQ(f.field().text, "😀你");
    // The commit replaces the marked letters: 4 bytes of emoji and 3 of the new character.
    EXPECT_EQ(f.field().start, 7u);
    EXPECT_EQ(f.field().end, 7u);
    EXPECT_FALSE(f.field().marked_range);
    auto state = f.t.input_method_state();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->surrounding_text, "😀你");
    // The input method is told the caret in UTF-16 units: 2 for the emoji and 1 for the character
    // after it, where the field itself holds byte 7.
    EXPECT_EQ(state->cursor, 3u);
}

TEST(FieldIme, CompositionInADigitsFieldIsStrippedOnCommit) {
    FieldFixture f({DIGITS});
    f.focus();
    f.set(0, "12", 2, 2);
    // The digits filter has to wait for the commit, since the letters of a composition are not the
    // text it will produce. On commit the marked letters are replaced by the filtered text, here
    // nothing.
    f.t.simulate_preedit("ni");
    EXPECT_EQ(f.field().text, "12ni");  // composing letters show
    f.t.simulate_commit("你");
    EXPECT_EQ(f.field().text, "12");
    EXPECT_FALSE(f.field().marked_range);
}

TEST(FieldIme, EmptyCompositionStepDropsTheMarkedText) {
    FieldFixture f({SINGLE});
    f.focus();
    f.set(0, "ab", 1, 1);
    // The second argument is the caret's place within the composing text: 1 after the insertion
    // point at 1 makes 2.
    f.t.simulate_preedit("xy", 1);
    EXPECT_EQ(f.field().text, "axyb");
    EXPECT_EQ(f.field().start, 2u);  // the caret inside the preedit
    f.clear_events();
    // With no range given the call falls on the marked text, and replacing that with nothing
    // removes it and its mark. The field is called directly here instead of through the platform.
    f.update(0, [](TextField& t, fw::Context<TextField>& cx) { t.replace_and_mark_text_in_range(cx, {}, "", {}); });
    EXPECT_EQ(f.field().text, "ab");
    EXPECT_FALSE(f.field().marked_range);
    EXPECT_FALSE(f.field().marked_text_range());
    EXPECT_EQ(f.events_of(), std::vector{E::Changed});
    // Cancelling must likewise leave the text as it was before the composition began.
    f.t.simulate_preedit("q");
    f.t.simulate_composition_cancel();
    EXPECT_EQ(f.field().text, "ab");
    EXPECT_FALSE(f.field().marked_range);
}

TEST(FieldIme, ExplicitRangesAndSelectionsAreUtf16) {
    FieldFixture f({SINGLE});
    // Units: the emoji 0 to 2, then a, b and c at 2, 3 and 4. This field is never focused; the
    // calls below go to it directly.
    f.set(0, "😀abc", 4, 4);
    f.update(0, [](TextField& t, fw::Context<TextField>& cx) {
        // Units 1..3 round out to the emoji and the a.
        t.replace_and_mark_text_in_range(cx, fw::Utf16Range{1, 3}, "你好", fw::Utf16Range{1, 2});
    });
    EXPECT_EQ(f.field().text, "😀你好bc");
    // Unit 1 rounds up to byte 4 and unit 3 is byte 5, so the a alone was replaced. The two new
    // characters take three bytes each and fill 4 to 10.
    EXPECT_EQ(f.field().marked_range, (text::ByteRange{4, 10}));
    // The selection passed in is relative to the new text: its units 1 to 2 are the second
    // character, bytes 7 to 10 of the field.
    EXPECT_EQ(sel(f.field()), R(7, 10));
    EXPECT_EQ(f.field().selected_text_range(), (fw::Utf16Selection{{3, 4}, false}));
    f.update(0, [](TextField& t, fw::Context<TextField>& cx) {
        // The ends are given in the wrong order and are taken as 4 to 5, the b. The break is
        // filtered to a space as in any single-line input.
        t.replace_text_in_range(cx, fw::Utf16Range{5, 4}, "\n");
    });
    EXPECT_EQ(f.field().text, "😀你好 c");
    EXPECT_FALSE(f.field().marked_range);
}

TEST(FieldIme, NothingLaidOutAnswersNone) {
    FieldFixture f({SINGLE});
    f.set(0, "abc", 1, 1);
    // Empties the record of layouts that the element fills when it draws, as if the field had not
    // been drawn yet.
    f.field().layout_map->clear();
    EXPECT_FALSE(f.field().bounds_for_range({0, 1}));
    EXPECT_EQ(f.field().index_for_point({50, 50}), 0u);
    EXPECT_EQ(f.field().character_index_for_point({50, 50}), 0u);
    // With no visual lines to move between, the caret stays where it is instead of jumping to an
    // end.
    f.update(0, [](TextField& t, fw::Context<TextField>& cx) { t.move_vertical(cx, 1); });
    EXPECT_EQ(f.field().start, 1u);
}

// ---- layout: hits, vertical moves, rectangles ----

const Configure WRAPPING = [](TextField& f) {
    // The combination that makes up and down move the caret between lines instead of being
    // reported as events.
    f.wrap = true;
    f.multiline = true;
};

TEST(FieldLayout, VerticalMovesFollowVisualLines) {
    FieldFixture f({WRAPPING});
    f.focus();
    // At 10 px a character a 200 px line holds 20, and two of these words with their space need
    // 21, so the text has to wrap.
    f.set(0, "abcdefghij abcdefghij abcdefghij abcdefghij", 0, 0);
    const auto& l = f.layout();
    ASSERT_GE(l.visual_lines.size(), 3u);
    const auto last = l.visual_lines.size() - 1;

    f.set(0, f.field().text, 3, 3);
    f.t.simulate_keystrokes("up");  // first line: to the start
    EXPECT_EQ(f.field().start, 0u);

    f.set(0, f.field().text, 3, 3);
    f.t.simulate_keystrokes("down");
    EXPECT_EQ(f.layout().visual_line_of(f.field().start), 1u);
    // The move keeps the horizontal place to within one character, which is 10 px wide.
    EXPECT_NEAR(f.layout().position_for_index(f.field().start).x, f.layout().position_for_index(3).x, 10);

    // One character is selected on the second line. Up must both drop the selection and go to the
    // line above.
    f.set(0, f.field().text, f.field().start, f.field().end + 1, false);  // a selection collapses
    f.t.simulate_keystrokes("up");
    EXPECT_EQ(f.field().start, f.field().end);
    EXPECT_EQ(f.layout().visual_line_of(f.field().start), 0u);

    // Placed at the start of the last line, so that reaching the end of the text can only come
    // from the key.
    f.set(0, f.field().text, l.visual_lines[last].start, l.visual_lines[last].start);
    f.t.simulate_keystrokes("down");  // last line: to the end
    EXPECT_EQ(f.field().start, f.field().text.size());
}

TEST(FieldLayout, ClicksPlaceTheCaretAndSelect) {
    FieldFixture f({WRAPPING});
    (void)f.host.update(f.t, [](auto& h, auto&) { h.row_height = 120; });
    // The row height was changed just before without waiting; set runs the app until idle, so
    // bounds() and layout() below see the taller field.
    f.set(0, "abcdefghij abcdefghij abcdefghij", 0, 0);
    auto b = f.bounds();
    ASSERT_TRUE(b);
    const auto& l = f.layout();
    const auto last = l.visual_lines.size() - 1;
    ASSERT_GE(last, 1u);

    // Below the last line: the last line at the pointer's x.
    const fw::Point below{l.position_for_index(l.visual_lines[last].start + 2).x + 1, b->bottom() - 5};
    f.t.simulate_mouse_down(below);
    f.t.simulate_mouse_up(below);
    EXPECT_TRUE(f.field().focus_handle.is_focused(*f.t.window()));
    EXPECT_EQ(f.field().start, l.visual_lines[last].start + 2);

    // Shift-click before the fixed end turns the selection round.
    const auto at = [&](std::uint64_t i) { return l.position_for_index(i) + fw::Point{1, 5}; };
    // The caret left by the click before is the fixed end. The new point lies before it, so it
    // becomes start and the old caret becomes end.
    f.t.simulate_mouse_down(at(2), fw::MouseButton::Left, {.shift = true});
    f.t.simulate_mouse_up(at(2));
    EXPECT_EQ(f.field().start, 2u);
    EXPECT_EQ(f.field().end, l.visual_lines[last].start + 2);
    EXPECT_TRUE(f.field().selection_reversed);

    // A drag from 1 to 5; the right button does not select.
    f.t.simulate_mouse_down(at(1));
    f.t.simulate_mouse_move(at(5), fw::MouseButton::Left);
    f.t.simulate_mouse_up(at(5));
    EXPECT_EQ(sel(f.field()), R(1, 5));
    EXPECT_FALSE(f.field().is_selecting);
    // Releasing the button ended the drag, so a later move must not extend the selection, even
    // when it reports the left button.
    f.t.simulate_mouse_move(at(7), fw::MouseButton::Left);  // released: no more selecting
    EXPECT_EQ(f.field().end, 5u);
    f.t.simulate_mouse_down(at(1), fw::MouseButton::Right);
    f.t.simulate_mouse_move(at(8), fw::MouseButton::Right);
    f.t.simulate_mouse_up(at(8), fw::MouseButton::Right);
    EXPECT_EQ(sel(f.field()), R(1, 5));

    // A double click selects everything, not a word.
    f.t.simulate_mouse_down(at(4), fw::MouseButton::Left, {}, 2);
    f.t.simulate_mouse_up(at(4), fw::MouseButton::Left, {}, 2);
    EXPECT_EQ(sel(f.field()), R(0, f.field().text.size()));
}

TEST(FieldLayout, RangeRectanglesNeverHaveNegativeWidth) {
    FieldFixture f({WRAPPING});
    f.set(0, "abcdefghij abcdefghij abcdefghij", 0, 0);
    const auto& l = f.layout();
    ASSERT_GE(l.visual_lines.size(), 2u);
    // From late on the first line to early on the second: x1 < x0.
    const std::uint64_t a = l.visual_lines[0].end - 2, b = l.visual_lines[1].start + 1;
    // Checks that the text did wrap into the case wanted; otherwise the width check below would
    // prove nothing.
    ASSERT_LT(l.position_for_index(b).x, l.position_for_index(a).x);
    auto r = f.field().bounds_for_range({a, b});  // ASCII: units are bytes
    ASSERT_TRUE(r);
    // The difference of the two x values is negative here and is held to zero. The origin stays at
    // the first point, and the height runs from the top of its line to the bottom of the second
    // point's line.
    EXPECT_EQ(r->size.width, 0);
    EXPECT_EQ(r->origin, l.position_for_index(a));
    EXPECT_FLOAT_EQ(r->size.height, l.position_for_index(b).y + l.line_height - l.position_for_index(a).y);

    auto one = f.field().bounds_for_range({1, 3});
    ASSERT_TRUE(one);
    // On a single line the rectangle is exact: two characters of 10 px make it 20 wide.
    EXPECT_FLOAT_EQ(one->size.width, l.position_for_index(3).x - l.position_for_index(1).x);
    EXPECT_FLOAT_EQ(one->size.height, l.line_height);
    EXPECT_EQ(f.field().character_index_for_point(l.position_for_index(3) + fw::Point{1, 2}), 3u);
}

// ---- pointer, focus, language ----

TEST(FieldPointer, TypingHidesThePointerUntilTheMouseMoves) {
    FieldFixture f({SINGLE});
    f.focus();
    // The field only records that something was typed; the window's pointer is checked as well, to
    // show that the flag takes effect there.
    f.t.simulate_text("a");
    EXPECT_TRUE(f.field().typed);
    EXPECT_TRUE(f.t.test_window()->cursor_hidden());
    // Moving the mouse clears the field's flag, and the pointer comes back with it.
    f.t.simulate_mouse_move({5, 5});
    f.t.run_until_idle();
    EXPECT_FALSE(f.field().typed);
    EXPECT_FALSE(f.t.test_window()->cursor_hidden());
}

TEST(FieldFocus, UnfocusedFieldsReceiveNoTypingAndKeepTheirSelection) {
    FieldFixture f({SINGLE});
    f.set(0, "abc", 1, 2);
    // Without focus no field is connected to the input method, so the text has nowhere to go.
    f.t.simulate_text("x");
    EXPECT_EQ(f.field().text, "abc");
    EXPECT_FALSE(f.t.input_method_state());
    f.focus();
    EXPECT_TRUE(f.t.input_method_state());
    // Losing focus must not collapse the selection, which is still there to be drawn when the
    // focus returns.
    f.t.window()->blur();
    f.t.run_until_idle();
    EXPECT_EQ(sel(f.field()), R(1, 2));
}

TEST(FieldPlaceholder, FollowsTheLanguageOnTheNextFrame) {
    // The setting is shared by the whole process, so its value is kept here and put back at the
    // end.
    const bool english = settings::ENGLISH.load();
    // Counts across all glyph runs of the scene. The one field is empty, so its placeholder is all
    // the text there is.
    auto glyphs = [](const fw::Scene& scene) {
        std::size_t n = 0;
        for (const auto& p : scene.primitives)
            if (auto* run = std::get_if<fw::GlyphRunPrimitive>(&p.kind)) n += run->glyphs.size();
        return n;
    };
    settings::ENGLISH = false;
    FieldFixture f({SINGLE});
    EXPECT_EQ(glyphs(f.t.scene()), 2u);  // 搜索
    settings::ENGLISH = true;
    // Changing the setting does not redraw anything; notify asks for the frame in which the new
    // language is read.
    f.update(0, [](TextField&, fw::Context<TextField>& cx) { cx.notify(); });
    EXPECT_EQ(glyphs(f.t.scene()), 6u);  // Search
    settings::ENGLISH = english;
}

// ---- what the block text element draws for the field ----

fw::Hsla token(theme::UiToken t) {
    // The theme and the framework have colour types of their own; copying the parts lets theme
    // colours be compared with those in a scene.
    auto c = theme::token_color(t);
    return {c.h, c.s, c.l, c.a};
}

// Finds rectangles by exact fill colour, in the order given by the scene. Backgrounds that are not
// a plain colour are skipped, and any other rectangle of the same colour would be counted too.
std::vector<fw::Bounds> quads_of(const fw::Scene& scene, fw::Hsla fill) {
    std::vector<fw::Bounds> out;
    for (const auto* q : scene.all<fw::Quad>())
        if (std::holds_alternative<fw::Hsla>(q->background) && std::get<fw::Hsla>(q->background) == fill)
            out.push_back(q->bounds);
    return out;
}

TEST(FieldRender, SelectionCaretAndPlaceholderAsTheElementDrawsThem) {
    // The host puts the field at (10, 10), 200 wide; 10 px a character.
    const bool english = settings::ENGLISH.load();
    settings::ENGLISH = false;
    // The caret is 15.34 px high and centred in a line of 20, so its top is at 10 + 4.66 / 2 =
    // 12.33.
    const float caret_h = 13 * 1.18f;
    const float caret_y = 10 + (20 - caret_h) * 0.5f;
    struct Case {
        const char* name;
        std::string text;
        std::uint64_t start, end;
        bool focused;
        Configure config;
        // Empty when no selection may be drawn. Characters 1 to 3 start at 10 + 10 and are 20
        // wide.
        std::optional<fw::Bounds> selection;
        // Empty when no caret may be drawn. Centred text of 40 px in 200 leaves 80 on the left,
        // and its end is 40 further on, at 130. In an empty right-aligned field the 2 px caret
        // stays inside the right edge, at 208.
        std::optional<float> caret_x;
    } cases[] = {
        {"unfocused: selection kept, not drawn", "abcd", 1, 3, false, nullptr, std::nullopt, std::nullopt},
        {"focused selection", "abcd", 1, 3, true, nullptr, fw::bounds(20, 10, 20, 20), std::nullopt},
        {"focused caret", "abcd", 2, 2, true, nullptr, std::nullopt, 30.f},
        {"hidden caret", "abcd", 2, 2, true, [](TextField& t) { t.hide_caret = true; }, std::nullopt, std::nullopt},
        {"empty, placeholder shown", "", 0, 0, true, nullptr, std::nullopt, 10.f},
        {"centred", "abcd", 4, 4, true, [](TextField& t) { t.align = 1; }, std::nullopt, 10 + 80 + 40.f},
        {"right, empty", "", 0, 0, true, [](TextField& t) { t.align = 2; }, std::nullopt, 10 + 200 - 2.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldFixture f({c.config});
        if (c.focused) f.focus();
        f.set(0, c.text, c.start, c.end);
        const auto& scene = f.t.scene();
        auto selected = quads_of(scene, token(theme::UiToken::selection));
        if (c.selection) EXPECT_EQ(selected, std::vector<fw::Bounds>{*c.selection});
        else EXPECT_TRUE(selected.empty());
        auto carets = quads_of(scene, token(theme::UiToken::caret));
        if (c.caret_x) EXPECT_EQ(carets, (std::vector<fw::Bounds>{fw::bounds(*c.caret_x, caret_y, 2, caret_h)}));
        else EXPECT_TRUE(carets.empty());
        // Not drawing a selection or caret must not change what the field holds.
        EXPECT_EQ(sel(f.field()), R(c.start, c.end));
        // The element wrote the field's entry in the field's bounds.
        EXPECT_EQ(f.layout().bounds, f.bounds().value_or(fw::Bounds{}));
        const auto runs = scene.all<fw::GlyphRunPrimitive>();
        // Either the text or the placeholder is drawn, never both, and the colour tells which one
        // it was.
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0]->color, c.text.empty() ? f.field().placeholder_color : f.field().text_color);
        EXPECT_EQ(runs[0]->glyphs.size(), c.text.empty() ? 2u : c.text.size());  // 搜索
    }
    settings::ENGLISH = english;
}

TEST(FieldRender, CompositionIsUnderlinedWithTheCaretInsideIt) {
    FieldFixture f({SINGLE});
    f.focus();
    f.set(0, "ab", 2, 2);
    // The caret is put after the first of the two composing letters.
    f.t.simulate_preedit("ni", 1);
    auto lines = f.t.scene().all<fw::Underline>();
    ASSERT_EQ(lines.size(), 1u);
    // The underline starts after the two characters of plain text and covers the two composing
    // ones. The caret is one character into it, at 10 + 30.
    EXPECT_FLOAT_EQ(lines[0]->origin.x, 10 + 20);
    EXPECT_FLOAT_EQ(lines[0]->width, 20);
    const auto carets = quads_of(f.t.scene(), token(theme::UiToken::caret));
    ASSERT_EQ(carets.size(), 1u);
    EXPECT_FLOAT_EQ(carets[0].origin.x, 10 + 30);
    f.t.simulate_commit("你");
    EXPECT_EQ(f.field().text, "ab你");
    // Committing clears the mark, and the underline goes with it.
    EXPECT_TRUE(f.t.scene().all<fw::Underline>().empty());
}

TEST(FieldRender, AnUnchangedFieldShapesNothing) {
    FieldFixture f({SINGLE});
    f.focus();
    f.set(0, "steady text", 3, 3);
    // A copy of the counter, taken once the text has been laid out, so that only later shaping
    // shows as a difference.
    const auto measures = f.field().text_store->measures;
    // Moving the caret and selecting both cause a new frame, but the text is the same, so the
    // stored shaping must be used again.
    f.update(0, [](TextField& t, fw::Context<TextField>& cx) { t.move_to(cx, 5); });
    f.update(0, [](TextField& t, fw::Context<TextField>& cx) { t.select_to(cx, 8); });
    EXPECT_EQ(f.field().text_store->measures, measures);
    f.t.simulate_text("!");
    // Exactly one more: a changed text is shaped once, not once for each use.
    EXPECT_EQ(f.field().text_store->measures, measures + 1);
}

// A column of fields as the screens show them, light and dark, with the UI
// in Chinese and in English: an empty search field (placeholder), a focused
// one with a selection, a centred wrapping caption, the code-font formula
// field filled and empty, and an unfocused field with a selection.
TEST(FieldPicture, ColumnOfFieldsPaintsToPng) {
    const bool english = settings::ENGLISH.load();
    for (bool en : {false, true})
        for (const char* appearance : {"light", "dark"}) {
            SCOPED_TRACE(std::string(appearance) + (en ? " en" : " zh"));
            // Language and theme are set before the fixture is built, so the fields are made and
            // first drawn with them.
            settings::ENGLISH = en;
            theme::update_dark_mode(appearance);
            const Configure caption = [en](TextField& f) {
                f.placeholder = std::string_view("输入图片描述");
                f.wrap = true;
                f.align = 1;
                f.text = en ? "A long image caption that says when and where this photo was taken, centred"
                            : "一张很长的图片描述，说明这张照片是在什么时候、什么地方拍下的，居中换行";
            };
            // Starts from FORMULA and then sets what the picture needs on top of it.
            const Configure formula = [](TextField& f) {
                FORMULA(f);
                f.placeholder = std::string_view("请输入公式");
                auto c = theme::rgb_color(0xBBBFC4);
                f.placeholder_color = {c.h, c.s, c.l, c.a};
                f.text = "\\frac{a}{b} + \\sqrt{x^2}";
            };
            // The same field with its text removed, so that the placeholder appears in the colour
            // set above.
            const Configure empty_formula = [formula](TextField& f) {
                formula(f);
                f.text.clear();
            };
            // The order matters: the calls below use index 1 for the focused search field and 5
            // for the unfocused one. The last argument turns on the real text system, since the
            // picture needs real glyphs.
            FieldFixture f({SINGLE, SINGLE, caption, formula, empty_formula, SINGLE}, {360, 300}, true);
            (void)f.host.update(f.t, [](input::testing::Host& h, auto&) {
                h.field_width = 340;
                auto bg = theme::rgb_color(0xFFFFFF);
                h.background = fw::Hsla{bg.h, bg.s, bg.l, bg.a};
            });
            // Byte offsets that must fall between characters. Each Chinese character takes three,
            // so 9 to 27 covers the fourth to the ninth; in English 0 to 14 is the first two
            // words.
            f.set(1, en ? "selected words in a search field" : "搜索框里被选中的文字", en ? 0 : 9, en ? 14 : 27);
            // The selection is set here but must not show, as the focus goes to field 1.
            f.set(5, en ? "An unfocused field keeps its selection undrawn" : "未聚焦的输入框不画选区", 0, 9);
            f.focus(1);
            const auto out = std::filesystem::path(VELTO_TEST_OUTPUT) /
                             (std::string("input-fields-") + appearance + (en ? "-en" : "-zh") + ".png");
            std::filesystem::create_directories(out.parent_path());
            // Only that a file was written and is not empty is checked; how the fields look is
            // left to whoever opens the picture.
            ASSERT_TRUE(f.t.save_png(out));
            EXPECT_GT(std::filesystem::file_size(out), 0u);
        }
    // The theme goes to light whatever it was before, while the language returns to its saved
    // value.
    theme::update_dark_mode("light");
    settings::ENGLISH = english;
}

}  // namespace
