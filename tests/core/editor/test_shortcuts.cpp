/*
 * Types sample text into an editor and checks what the shortcuts make of it: inline markers, forms
 * at the start of a line, dividers and links from typed addresses. The usual path is to build a
 * document in an Editing, place the caret, send keys through type(), then read the block's tag,
 * its raw text or the notation of shown(). Some tests call a single shortcut on the core instead,
 * where its return value matters. A shortcut is an undo step of its own, so undoing it brings back
 * the characters as typed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/editor/editor.hpp"
#include "tests/core/editor/fixtures.hpp"

namespace velto::editor::testing {
namespace {

// Types one character at a time and runs the shortcuts the way the editor view does.
void type(EditorCore& core, std::string_view text) {
    // The loop steps i in its body, since a character can take more than one byte.
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
        const std::string_view piece = text.substr(i, n);
        i += n;
        // The character goes in before any shortcut runs: the shortcuts look for it in the text,
        // and undoing one leaves it there.
        core.insert_text(piece);
        // A third hyphen makes a divider at once. Asterisks wait for the space, because *** may
        // also open bold italic text, as in ***both***.
        if (piece == "-") {
            core.divider_shortcut();
        } else if (piece == " ") {
            // The order matters: the first shortcut that returns true stops the rest, so an
            // address is looked for only when the space did not turn the block.
            if (!core.block_shortcut_on_space() && !core.divider_shortcut()) core.autolink_on_type();
        }
        core.apply_inline_shortcut();
    }
}

// The text with marked runs shown as {marks:text}, links as <target|text>, objects as [obj].
std::string shown(const RichText& rich) {
    // Run lengths count bytes, and at is the offset in rich.text where the next run starts.
    std::string out;
    std::size_t at = 0;
    for (const auto& run : rich.runs) {
        const std::string piece = rich.text.substr(at, run.len);
        at += run.len;
        const auto& s = run.style;
        // Letters are added in a fixed order, so bold italic text always reads {bi:...}. Marks
        // wrap the text first and the link goes around them, as in <target|{b:text}>.
        std::string marks;
        if (s.bold) marks += 'b';
        if (s.italic) marks += 'i';
        if (s.underline) marks += 'u';
        if (s.strikethrough) marks += 's';
        if (s.code) marks += 'c';
        std::string body = s.object ? "[obj]" : piece;
        if (!marks.empty()) body = "{" + marks + ":" + body + "}";
        if (s.link) body = "<" + *s.link + "|" + body + ">";
        out += body;
    }
    // Text after the last run is shown unmarked. std::min keeps substr from throwing when the last
    // run reaches past the end of the text.
    return out + rich.text.substr(std::min(at, rich.text.size()));
}

std::string typed_into_paragraph(std::string_view typed) {
    Editing ed(doc_of({para()}));
    const BlockId id = ed.top()[0].id;
    ed.caret(id, 0);
    type(ed.core, typed);
    // The pointer is used unchecked, so a case passed here must leave the block one that holds
    // text.
    return shown(*ed.core.text_block(id));
}

struct InlineCase {
    std::string typed;
    std::string expected;
};

TEST(InlineShortcuts, MarkersBecomeMarksWhenTheClosingMarkerIsTyped) {
    // A marker needs a word boundary before it, so snake_case_name and x_word_ stay, and no space
    // after it, so "a * not*" stays. Formulas do allow spaces inside, but not only spaces. "$$x$"
    // stays text because $$ waits for a closing $$.
    const std::vector<InlineCase> cases = {
        {"a *b*", "a {i:b}"},
        {"**bold**", "{b:bold}"},
        {"***both***", "{bi:both}"},
        {"~~gone~~", "{s:gone}"},
        {"~under~", "{u:under}"},
        {"*`x`*", "*{c:x}*"},
        {"snake_case_name", "snake_case_name"},
        {"_word_", "{i:word}"},
        {"x_word_", "x_word_"},
        {"a * not*", "a * not*"},
        {"**", "**"},
        {"$$", "$$"},
        {"$ x $", "[obj]"},
        {"$$x$$", "[obj]"},
        {"$  $", "$  $"},
        {"$$x$", "$$x$"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(typed_into_paragraph(c.typed), c.expected) << c.typed;
    }
}

TEST(InlineShortcuts, TheNextCharacterIsUnmarkedAndUndoRestoresTheMarkers) {
    Editing ed(doc_of({para()}));
    const BlockId id = ed.top()[0].id;
    ed.caret(id, 0);
    type(ed.core, "a *b*");
    // Removing the two asterisks leaves "a b", so the caret sits at 3, after the b.
    EXPECT_EQ(ed.head(), (TextPos{id, 3}));
    type(ed.core, "c");
    EXPECT_EQ(shown(*ed.core.text_block(id)), "a {i:b}c");
    // The first undo takes back the c, the second the italic mark, which returns both asterisks.
    ASSERT_TRUE(ed.core.undo());
    ASSERT_TRUE(ed.core.undo());
    EXPECT_EQ(shown(*ed.core.text_block(id)), "a *b*");
}

TEST(InlineShortcuts, FormulaKeepsItsSpacesAndNeedsWhiteSpaceAfterTheCaret) {
    Editing ed(doc_of({para()}));
    const BlockId id = ed.top()[0].id;
    ed.caret(id, 0);
    type(ed.core, "$ x $");
    EXPECT_EQ(ed.core.math_at(id, 0), std::optional<std::string>(" x "));

    Editing tail(doc_of({para("$xy")}));
    const BlockId t = tail.top()[0].id;
    // The caret is between x and y. The typed $ would close a formula, but y follows it directly,
    // so the text stays as it is.
    tail.caret(t, 2);
    type(tail.core, "$");
    EXPECT_EQ(tail.text(t), "$x$y");
}

TEST(InlineShortcuts, BacktickPairKeepsAsterisksInside) {
    Editing ed(doc_of({para("`a*b*c")}));
    const BlockId id = ed.top()[0].id;
    // The text is given up front and the caret put at its end, so only the closing backtick runs
    // the shortcuts.
    ed.caret(id, 6);
    type(ed.core, "`");
    EXPECT_EQ(shown(*ed.core.text_block(id)), "{c:a*b*c}");
}

TEST(InlineShortcuts, AlreadyBoldContentKeepsItsMarkers) {
    Editing ed(doc_of({para("**b*")}));
    const BlockId id = ed.top()[0].id;
    Block* b = ed.core.block_mut(id);
    // Bytes 2 to 3 are the b. It is bold before the last asterisk is typed, so the markers would
    // add nothing and stay as text.
    b->text.apply_mark(2, 3, [](TextStyle& s, bool on) { s.bold = on; });
    ed.caret(id, 4);
    type(ed.core, "*");
    EXPECT_EQ(ed.text(id), "**b**");
}

struct BlockCase {
    Block start;
    std::string typed;
    BlockTag tag;
    std::string text;
};

TEST(BlockShortcuts, LineStartFormsTurnTheBlock) {
    const std::vector<BlockCase> cases = {
        {para(), "- x", BlockTag::Bulleted, "x"},
        {para(), "[] x", BlockTag::Todo, "x"},
        {para(), "\u3010\u3011x", BlockTag::Paragraph, "\u3010\u3011x"},
        {para(), "## x", BlockTag::Heading, "x"},
        {para(), "3. x", BlockTag::Numbered, "x"},
        {para(), "1\u3002 x", BlockTag::Numbered, "x"},
        {para(), "12345678901. x", BlockTag::Paragraph, "12345678901. x"},
        {para(), "```js x", BlockTag::Code, "x"},
        {para("```a b"), " ", BlockTag::Paragraph, "```a b "},
        {heading(1, false, ""), "# x", BlockTag::Heading, "# x"},
        {of(BlockKind::Code{}), "- x", BlockTag::Code, "- x"},
    };
    for (const auto& c : cases) {
        Editing ed(doc_of({c.start}));
        const BlockId id = ed.top()[0].id;
        ed.caret(id, ed.text(id).size());
        type(ed.core, c.typed);
        // The id must still be found, since a block turns in place; the assert also keeps the
        // lines below from using a null pointer.
        ASSERT_NE(ed.block(id), nullptr) << c.typed;
        EXPECT_EQ(ed.block(id)->tag(), c.tag) << c.typed;
        EXPECT_EQ(ed.text(id), c.text) << c.typed;
    }
}

TEST(BlockShortcuts, KindDetails) {
    Editing ed(doc_of({para(), para(), heading(2, false, ""), para()}));
    // The ids are read before typing starts, so each later lookup goes by id and not by position.
    const BlockId n3 = ed.top()[0].id, n1 = ed.top()[1].id, h = ed.top()[2].id, code = ed.top()[3].id;
    ed.caret(n3, 0);
    type(ed.core, "3. ");
    ed.caret(n1, 0);
    type(ed.core, "1. ");
    ed.caret(h, 0);
    type(ed.core, "2. ");
    ed.caret(code, 0);
    type(ed.core, "``` ");
    EXPECT_EQ(std::get<BlockKind::Numbered>(ed.block(n3)->kind).start, std::optional<std::uint32_t>(3));
    // Only a number other than 1 is kept as the start; "1. " leaves it unset.
    EXPECT_EQ(std::get<BlockKind::Numbered>(ed.block(n1)->kind).start, std::nullopt);
    // In a heading "2. " does not make a list item: the block stays a heading of level 2 and its
    // second field becomes true.
    EXPECT_EQ(std::get<BlockKind::Heading>(ed.block(h)->kind), (BlockKind::Heading{2, true}));
    // A fence with no language after it gets the name "Plain Text".
    EXPECT_EQ(model::get<BlockKind::Code>(ed.block(code)->kind).language, "Plain Text");
}

TEST(BlockShortcuts, QuoteWrapsOnlyOutsideQuotesAndCells) {
    Editing ed(doc_of({para(), container(BlockKind::Quote{}, {para()}), table(1, 1)}));
    const BlockId top = ed.top()[0].id, inner = ed.top()[1].children[0].id;
    const BlockId cell = table_of(ed.top()[2]).rows[0][0].blocks[0].id;
    ed.caret(top, 0);
    type(ed.core, "> ");
    ed.caret(inner, 0);
    type(ed.core, "> ");
    ed.caret(cell, 0);
    type(ed.core, "> ");
    // The paragraph keeps its id and gains a new quote as its parent. Inside a quote or a table
    // cell the typed "> " stays as text.
    EXPECT_EQ(ed.core.parent_block(top)->tag(), BlockTag::Quote);
    EXPECT_EQ(ed.head(), (TextPos{cell, 2}));
    EXPECT_EQ(ed.text(inner), "> ");
    EXPECT_EQ(ed.text(cell), "> ");
    ed.caret(cell, 0);
    // Removes the "> " so that the next keys stand at the start of the line. The cell then takes a
    // list item, so it refuses quotes, not block shortcuts in general.
    ed.core.replace_text(cell, 0, 2, "");
    type(ed.core, "- ");
    EXPECT_EQ(ed.block(cell)->tag(), BlockTag::Bulleted);
}

TEST(BlockShortcuts, EnterFenceKeepsTextAfterTheCaretUnstyled) {
    Editing ed(doc_of({para("```ymlrest")}));
    const BlockId id = ed.top()[0].id;
    // Marks "rest", bytes 6 to 10, bold; the fence and "yml" fill the six bytes before it. The
    // check with shown() below would print {b:rest} if the mark survived the change to code.
    ed.core.block_mut(id)->text.apply_mark(6, 10, [](TextStyle& s, bool on) { s.bold = on; });
    ed.caret(id, 6);
    ASSERT_TRUE(ed.core.block_shortcut_on_enter());
    EXPECT_EQ(model::get<BlockKind::Code>(ed.block(id)->kind).language, "YAML");
    EXPECT_EQ(shown(*ed.core.text_block(id)), "rest");
    EXPECT_EQ(ed.head(), (TextPos{id, 0}));
    // Enter is used up by the shortcut, so no second block appears, and one undo restores both the
    // text and the kind.
    EXPECT_EQ(ed.top().size(), 1u);
    ASSERT_TRUE(ed.core.undo());
    EXPECT_EQ(ed.text(id), "```ymlrest");
    EXPECT_EQ(ed.block(id)->tag(), BlockTag::Paragraph);
}

TEST(DividerShortcut, ThreeHyphensOrAsterisksBeforeTheCaret) {
    struct Case {
        std::string before;
        std::string typed;
        bool fires;
    };
    // The hyphens must be adjacent, so "-- -" does not fire. Three asterisks fire only at the
    // space after them, and a second space changes nothing.
    const std::vector<Case> cases = {
        {"", "---", true},  {"", "-- -", false}, {"", "----", true /* fires at the third */},
        {"", "*** ", true}, {"", "***  ", true}, {"", "**", false},
    };
    for (const auto& c : cases) {
        Editing ed(doc_of({para(c.before)}));
        const BlockId id = ed.top()[0].id;
        ed.caret(id, 0);
        type(ed.core, c.typed);
        EXPECT_EQ(ed.top()[0].tag() == BlockTag::Divider, c.fires) << c.typed;
    }
}

TEST(DividerShortcut, TailAndChildrenMoveToANewParagraph) {
    Editing ed(doc_of({with(para("--tail"), {para("child")})}));
    const BlockId id = ed.top()[0].id;
    // The caret stands between the two hyphens and "tail", so the typed hyphen is the third.
    ed.caret(id, 2);
    type(ed.core, "-");
    ASSERT_EQ(ed.top().size(), 2u);
    EXPECT_EQ(ed.top()[0].tag(), BlockTag::Divider);
    // A divider holds no text, so what followed the caret moves to a new paragraph, along with the
    // child and the caret.
    EXPECT_EQ(ed.top()[1].text.text, "tail");
    ASSERT_EQ(ed.top()[1].children.size(), 1u);
    EXPECT_EQ(ed.head(), (TextPos{ed.top()[1].id, 0}));
    ASSERT_TRUE(ed.core.undo());
    // Undo takes back only the shortcut: the third hyphen remains, under the old id.
    EXPECT_EQ(ed.text(id), "---tail");
}

TEST(DividerShortcut, NothingInACellOrCalloutOrWithASelection) {
    Editing ed(doc_of({table(1, 1), container(callout_kind("x"), {para("---")}), para("---")}));
    const BlockId cell = table_of(ed.top()[0]).rows[0][0].blocks[0].id;
    const BlockId in_callout = ed.top()[1].children[0].id, plain = ed.top()[2].id;
    ed.caret(cell, 0);
    type(ed.core, "---");
    EXPECT_EQ(ed.text(cell), "---");
    ed.caret(in_callout, 3);
    EXPECT_FALSE(ed.core.divider_shortcut());
    // The head sits right after three hyphens, where a plain caret would do; the selection alone
    // stops the shortcut.
    ed.select(plain, 0, plain, 3);
    EXPECT_FALSE(ed.core.divider_shortcut());
}

struct LinkCase {
    std::string typed;
    std::string expected;
};

TEST(Autolink, TypedAddressesBecomeLinksOnSpace) {
    const std::vector<LinkCase> cases = {
        {"https://a.io ", "<https://a.io|https://a.io> "},
        {"see www.a.io. ", "see <https://www.a.io|www.a.io>. "},
        {"(http://a.io). ", "(http://a.io). "},
        {"http://a.io). ", "<http://a.io|http://a.io>). "},
        {"WWW.A.io ", "<https://WWW.A.io|WWW.A.io> "},
        {"HTTP://A.io ", "<HTTP://A.io|HTTP://A.io> "},
        {"http://a ", "http://a "},
        {"http://ab ", "<http://ab|http://ab> "},
        {"www.-- ", "www.-- "},
        {"x\u3000www.ab\u3002 ", "x\u3000<https://www.ab|www.ab>\u3002 "},
        {"https:// ", "https:// "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(typed_into_paragraph(c.typed), c.expected) << c.typed;
    }
}

TEST(Autolink, NoLinkInCodeTitleOrOverLinks) {
    Editing ed(doc_of({para("www.ab"), para("www.ab"), of(BlockKind::Code{}, "www.ab")}, "www.ab"));
    const BlockId code_mark = ed.top()[0].id, linked = ed.top()[1].id, code = ed.top()[2].id;
    ed.core.block_mut(code_mark)->text.apply_mark(0, 6, [](TextStyle& s, bool on) { s.code = on; });
    // The link covers only the first two bytes of the address, which is enough to stop a new one.
    ed.core.block_mut(linked)->text.set_typed_link(0, 2, "https://x.io");
    // BlockId{0} is the title. The loop inserts the space itself and not through type(), because
    // it needs the return value.
    for (BlockId id : {code_mark, linked, code, BlockId{0}}) {
        ed.caret(id, 6);
        ed.core.insert_text(" ");
        EXPECT_FALSE(ed.core.autolink_on_type()) << id;
    }
    EXPECT_EQ(shown(*ed.core.text_block(linked)), "<https://x.io|ww>w.ab ");
}

TEST(Autolink, UndoRemovesTheLinkAndKeepsTheText) {
    Editing ed(doc_of({para()}));
    const BlockId id = ed.top()[0].id;
    ed.caret(id, 0);
    type(ed.core, "www.ab ");
    ASSERT_TRUE(ed.core.undo());
    // The space was typed as a step before the link was made, so one undo drops the link and keeps
    // the space.
    EXPECT_EQ(shown(*ed.core.text_block(id)), "www.ab ");
}

}  // namespace
}  // namespace velto::editor::testing
