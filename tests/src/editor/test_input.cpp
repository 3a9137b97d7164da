/*
 * Checks how typed text, input method composition and the slash and mention menus act on an
 * editor's document. Each test builds an EditorFixture on a small document, sets the caret or
 * selection, sends input and then reads the text, selection, marked range or menu state. Document
 * offsets are UTF-8 bytes while the input method calls count UTF-16 units, so many expected
 * numbers depend on which side is asked. Tests that change the core directly call after_edit
 * themselves, since that is what brings the menus up to date.
 */
#include "tests/src/editor/editor_fixture.hpp"

namespace {

using namespace velto;
using namespace velto::editor;
using namespace velto::editor::testing;

TEST(EditorTyping, TextGoesToTheCaretAndReportsOneChangePerEdit) {
    EditorFixture f(doc_of({para("ab")}));
    f.caret(f.id(0), 1);
    f.type("你好");
    EXPECT_EQ(f.text(0), "a你好b");
    // The caret started at byte 1 and passed two characters of three bytes each: 1 + 6 = 7.
    EXPECT_EQ(f.core().selection, Selection::caret({f.id(0), 7}));
    EXPECT_EQ(f.count(0), 1u);
    EXPECT_TRUE(f.ed().typing);
    EXPECT_TRUE(f.ed().toolbar_hidden);
}

TEST(EditorTyping, CarriageReturnsBecomeLineFeedsAndALoneOneIsDropped) {
    EditorFixture f(doc_of({code("x")}));
    f.caret(f.id(0), 1);
    f.type("\r\n");
    // The CR turns into a line feed and the LF stays one, so the pair gives two breaks rather than
    // one.
    EXPECT_EQ(f.text(0), "x\n\n");
    f.type("\r");
    EXPECT_EQ(f.text(0), "x\n\n") << "a lone CR is an Enter, which comes as its own action";
    // The count is still that of the first input, so the dropped CR did not report a change
    // either.
    EXPECT_EQ(f.count(0), 1u);
}

TEST(EditorTyping, CharactersAboveTheBmpCountTwoUtf16Units) {
    EditorFixture f(doc_of({para("")}));
    f.caret(f.id(0), 0);
    f.type("a😀b");
    auto sel = f.ed().selected_text_range();
    ASSERT_TRUE(sel);
    // "a" is one unit, the emoji a surrogate pair of two and "b" one, which puts the caret at 4,
    // although the text is six bytes long.
    EXPECT_EQ(sel->range, (fw::Utf16Range{4, 4})) << "three characters, four units";
    auto slice = f.ed().text_for_range({1, 3});
    ASSERT_TRUE(slice);
    EXPECT_EQ(slice->text, "😀");
    // A range end inside the pair counts to the character's start.
    slice = f.ed().text_for_range({1, 2});
    ASSERT_TRUE(slice);
    EXPECT_EQ(slice->text, "");
    // Replacing units 1..3 replaces the emoji exactly.
    f.update([](Editor& e, EditorContext& cx) { e.replace_text_in_range(fw::Utf16Range{1, 3}, "x", cx); });
    EXPECT_EQ(f.text(0), "axb");
}

TEST(EditorTyping, SelectionRangeIsReversedWhenTheHeadIsFirstAndEmptyAcrossBlocks) {
    EditorFixture f(doc_of({para("hello"), para("world")}));
    // The first position is the anchor and the second the head, so this selection runs backwards
    // from 4 to 1.
    f.select({f.id(0), 4}, {f.id(0), 1});
    auto sel = f.ed().selected_text_range();
    ASSERT_TRUE(sel);
    EXPECT_EQ(sel->range, (fw::Utf16Range{1, 4}));
    EXPECT_TRUE(sel->reversed);
    f.select({f.id(0), 4}, {f.id(1), 2});
    sel = f.ed().selected_text_range();
    ASSERT_TRUE(sel);
    // A range can describe one block's text only, so across blocks the answer is the bare caret at
    // the head, offset 2 of "world".
    EXPECT_EQ(sel->range, (fw::Utf16Range{2, 2}));
    EXPECT_FALSE(sel->reversed);
    f.update([&](Editor& e, EditorContext&) { (void)e.core.select_block(f.id(0)); });
    // With whole blocks selected there is no text caret, so both queries answer with nothing
    // rather than an empty range.
    EXPECT_FALSE(f.ed().selected_text_range());
    EXPECT_FALSE(f.ed().text_for_range({0, 1}));
}

TEST(EditorComposition, PreeditIsMarkedThenTheCommitReplacesExactlyIt) {
    EditorFixture f(doc_of({para("ab")}));
    f.caret(f.id(0), 1);
    f.t.simulate_preedit("ni");
    f.t.run_until_idle();
    EXPECT_EQ(f.text(0), "anib");
    ASSERT_TRUE(f.ed().marked_range);
    // The marked range is in bytes from the block's start: two letters put in at 1 cover 1 to 3.
    // The same numbers come back in UTF-16 units because the text is ASCII.
    EXPECT_EQ(*f.ed().marked_range, (MarkedRange{f.id(0), 1, 3}));
    EXPECT_EQ(f.ed().marked_text_range(), (fw::Utf16Range{1, 3}));
    f.t.simulate_preedit("nih");
    f.t.run_until_idle();
    // The second preedit takes the place of the first one; appended to it, the text would read
    // "aninihb".
    EXPECT_EQ(f.text(0), "anihb");
    f.t.simulate_commit("你好");
    f.t.run_until_idle();
    EXPECT_EQ(f.text(0), "a你好b");
    EXPECT_FALSE(f.ed().marked_range);
    EXPECT_EQ(f.core().selection, Selection::caret({f.id(0), 7}));
}

TEST(EditorComposition, CancelledPreeditLeavesTheTextAsItWas) {
    EditorFixture f(doc_of({para("ab")}));
    f.caret(f.id(0), 2);
    f.t.simulate_preedit("zhong");
    f.t.run_until_idle();
    f.t.simulate_composition_cancel();
    f.t.run_until_idle();
    EXPECT_EQ(f.text(0), "ab");
    EXPECT_FALSE(f.ed().marked_range);
}

TEST(EditorComposition, NewSelectedRangeCountsFromTheMarkedStart) {
    EditorFixture f(doc_of({para("😀x")}));
    // The emoji is four bytes but two UTF-16 units, so byte 4 is the caret just behind it.
    f.caret(f.id(0), 4);
    f.update([](Editor& e, EditorContext& cx) {
        // The range {1, 1} lies one unit into "ab", which is byte 4 + 1 = 5. Counted from the
        // block's start, unit 1 would fall inside the emoji.
        e.replace_and_mark_text_in_range(std::nullopt, "ab", fw::Utf16Range{1, 1}, cx);
    });
    EXPECT_EQ(f.text(0), "😀abx");
    EXPECT_EQ(f.core().selection, Selection::caret({f.id(0), 5}));
}

TEST(EditorComposition, ComposingOverABlockSelectionIsIgnoredAndOverAnImageMakesAParagraph) {
    Block image = Block::of_kind(BlockKind::Image{});
    EditorFixture f(doc_of({para("a"), std::move(image)}));
    f.update([&](Editor& e, EditorContext&) { (void)e.core.select_block(f.id(0)); });
    f.update([](Editor& e, EditorContext& cx) { e.replace_and_mark_text_in_range(std::nullopt, "x", {}, cx); });
    EXPECT_EQ(f.text(0), "a");
    f.update([&](Editor& e, EditorContext&) {
        // The block selection has to go first, or the composition would be ignored as it was just
        // above.
        e.core.block_selection.reset();
        e.core.selection = Selection::caret({f.id(1), 0});
    });
    f.update([](Editor& e, EditorContext& cx) { e.replace_and_mark_text_in_range(std::nullopt, "x", {}, cx); });
    ASSERT_EQ(f.doc().blocks.size(), 3u);
    // The image holds no text of its own, so the letter lands in a new block 2 behind it, and the
    // mark follows it there.
    EXPECT_EQ(f.text(2), "x");
    ASSERT_TRUE(f.ed().marked_range);
    EXPECT_EQ(f.ed().marked_range->block, f.id(2));
}

// ---- slash and mention triggers ----

struct TriggerCase {
    const char* name;
    const char* before;  // the block's text, caret at its end
    const char* typed;   // typed one piece at a time
    bool code_block;
    bool slash_open;
    bool mention_open;
};

TEST(EditorTriggers, OpenAndCloseAsTheTextAroundThemChanges) {
    const TriggerCase cases[] = {
        {"slash at block start", "", "/", false, true, false},
        {"slash after a space", "ab ", "/", false, true, false},
        {"slash after an ideographic space", "ab\u3000", "/", false, true, false},
        {"enumeration comma", "", "\u3001", false, true, false},
        {"slash after a letter", "ab", "/", false, false, false},
        {"slash in code", "", "/", true, false, false},
        {"query kept", "", "/ab", false, true, false},
        {"one space keeps", "", "/ab ", false, true, false},
        {"two spaces close", "", "/ab  ", false, false, false},
        {"scheme separator closes", "", "/http://", false, false, false},
        {"mention mid-word", "ab", "@", false, false, true},
        {"full-width mention", "", "\uFF20", false, false, true},
        {"mention in code", "", "@", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f(doc_of({c.code_block ? code(c.before) : para(c.before)}));
        // The caret is set in bytes: behind "ab" and an ideographic space that is 2 + 3 = 5.
        f.caret(f.id(0), std::string_view(c.before).size());
        std::string_view typed = c.typed;
        // One character at a time, as a keyboard types.
        for (std::size_t i = 0; i < typed.size();) {
            // UTF-8 continuation bytes have the top bits 10, so n grows until the next lead byte.
            // The enumeration comma is sent as one piece of three bytes, never as a broken part of
            // a character.
            std::size_t n = 1;
            while (i + n < typed.size() && (static_cast<unsigned char>(typed[i + n]) & 0xC0) == 0x80) ++n;
            f.type(std::string(typed.substr(i, n)));
            i += n;
        }
        // The state is read after the last character alone, so a menu that opened on the way and
        // closed again, as with "/ab" and two spaces, counts as closed.
        EXPECT_EQ(f.ed().slash_menu.open, c.slash_open);
        EXPECT_EQ(f.ed().mention_menu.open, c.mention_open);
    }
}

TEST(EditorTriggers, MentionTextCommittedInOnePieceOpensTheMenu) {
    EditorFixture f(doc_of({para("")}));
    f.caret(f.id(0), 0);
    f.t.simulate_commit("联系@");
    f.t.run_until_idle();
    EXPECT_TRUE(f.ed().mention_menu.open);
    // The trigger is the byte offset of the "@" itself, here 6, and not the caret behind it.
    EXPECT_EQ(f.ed().mention_menu.trigger, std::string_view("联系").size());
}

TEST(EditorTriggers, TheTitleNeverOpensMenus) {
    EditorFixture f(doc_of({para("")}));
    // Block id 0 addresses the title, which is not one of the document's blocks.
    f.caret(0, 0);
    f.type("/");
    f.type("@");
    EXPECT_EQ(f.doc().title.text, "/@");
    EXPECT_FALSE(f.ed().slash_menu.open);
    EXPECT_FALSE(f.ed().mention_menu.open);
}

TEST(EditorTriggers, MentionQueryStopsAtFortyCharacters) {
    EditorFixture f(doc_of({para("")}));
    f.caret(f.id(0), 0);
    f.type("@");
    // Each of these characters takes three bytes, so 40 of them are 120 bytes; a limit counted in
    // bytes would close the menu much earlier.
    for (int i = 0; i < 40; ++i) f.type("中");
    EXPECT_TRUE(f.ed().mention_menu.open) << "40 characters keep the menu";
    f.type("中");
    EXPECT_FALSE(f.ed().mention_menu.open) << "the 41st closes it";
}

TEST(EditorTriggers, ALineBreakInTheMentionQueryClosesIt) {
    EditorFixture f(doc_of({para("")}));
    f.caret(f.id(0), 0);
    f.type("@");
    f.type("a");
    ASSERT_TRUE(f.ed().mention_menu.open);
    // The line break goes straight into the core, so after_edit is what makes the menu look at its
    // query again.
    f.update([](Editor& e, EditorContext& cx) {
        e.core.insert_text("\n");
        e.after_edit(cx);
    });
    EXPECT_FALSE(f.ed().mention_menu.open);
}

TEST(EditorTriggers, LeavingTheBlockOrDeletingTheTriggerClosesTheMenus) {
    EditorFixture f(doc_of({para(""), para("next")}));
    f.caret(f.id(0), 0);
    f.type("/");
    ASSERT_TRUE(f.ed().slash_menu.open);
    f.caret(f.id(1), 0);
    // No edit follows the caret's move, so after_edit is run by hand to have the open menu checked
    // against the new block.
    f.update([](Editor& e, EditorContext& cx) { e.after_edit(cx); });
    EXPECT_FALSE(f.ed().slash_menu.open);

    // The "/" is still in the block, so the caret goes behind it and the "@" becomes the second
    // character, which backspace then removes.
    f.caret(f.id(0), 1);
    f.type("@");
    ASSERT_TRUE(f.ed().mention_menu.open);
    f.keys("backspace");
    EXPECT_FALSE(f.ed().mention_menu.open);
}

TEST(EditorTriggers, CompositionClosesTheSlashMenu) {
    EditorFixture f(doc_of({para("")}));
    f.caret(f.id(0), 0);
    f.type("/");
    ASSERT_TRUE(f.ed().slash_menu.open);
    // The slash is still in the text here; starting a composition is enough to close the menu.
    f.t.simulate_preedit("zh");
    f.t.run_until_idle();
    EXPECT_FALSE(f.ed().slash_menu.open);
}

}  // namespace
