/*
 * Tests that put formulas, mentions, reminders and buttons into a block's text as single objects,
 * then read them back and change them. Each test builds a document, wraps it in an Editing, sets
 * the caret or a selection and calls the core, then compares text, styles, selection or undo
 * history. Lookups and updates find an object by block id and byte offset, and an object takes up
 * three bytes, so inserting at offset 1 leaves the caret at 4.
 */
#include <gtest/gtest.h>

#include "tests/core/editor/fixtures.hpp"

using namespace velto::editor;
using namespace velto::editor::testing;
using velto::model::InlineButton;
using velto::model::Reminder;

namespace {

constexpr std::string_view OBJ = "\xEF\xBF\xBC";

}  // namespace

// The refused insertion still removes bytes 1 to 3, so "Title" becomes "Tle" and "int x;" becomes
// "i x;". One undo must bring that text back.
TEST(InlineObjects, RefusedWhereNoObjectMayStandButTheSelectionIsStillDeleted) {
    Block code = of(BlockKind::Code{}, "int x;");
    struct Case {
        const char* name;
        BlockId block;
        std::string before, after;
    };
    const Case cases[] = {{"title", 0, "Title", "Tle"}, {"code block", code.id, "int x;", "i x;"}};
    for (const Case& c : cases) {
        Editing e(doc_of({code, para("p")}, "Title"));
        e.select(c.block, 1, c.block, 3);
        EXPECT_FALSE(e.core.insert_math("x^2")) << c.name;
        EXPECT_EQ(e.text(c.block), c.after) << c.name;
        ASSERT_TRUE(e.core.undo()) << c.name;
        EXPECT_EQ(e.text(c.block), c.before) << c.name;
    }
}

TEST(InlineObjects, InsertedObjectTakesTheSurroundingStyleButNoLink) {
    Block p = para("");
    TextStyle bold_red;
    bold_red.bold = true;
    bold_red.color = "red";
    p.text.push_styled("ab", bold_red);
    TextStyle linked;
    linked.link = "https://example.com";
    p.text.push_styled("cd", linked);
    Editing e(doc_of({p}));

    e.caret(p.id, 1);
    auto at = e.core.insert_math("x");
    ASSERT_EQ(at, (TextPos{p.id, 1}));
    EXPECT_EQ(e.head(), (TextPos{p.id, 4}));
    // Inserting at offset 1 splits "ab", so the runs are "a", the object, "b" and "cd", and index
    // 1 is the object.
    const TextStyle inside = e.core.text_block(p.id)->runs[1].style;
    EXPECT_TRUE(inside.bold);
    EXPECT_EQ(inside.color, "red");
    EXPECT_EQ(e.core.math_at(p.id, 1), "x");

    const std::size_t end = e.core.text_len(p.id);
    e.caret(p.id, end);
    ASSERT_TRUE(e.core.insert_mention("doc-1", "Plans"));
    EXPECT_EQ(e.core.mention_at(p.id, end), (velto::model::DocMention{"doc-1", "Plans"}));
    EXPECT_FALSE(e.core.text_block(p.id)->runs.back().style.link) << "after a linked word";
    // The mention fills bytes 7 to 10 (1 + 3 + 1 + 2 bytes come before it), so offset 10 lies past
    // it.
    EXPECT_FALSE(e.core.mention_at(p.id, end + OBJ.size())) << "no run at the text's length";
    EXPECT_FALSE(e.core.button_at(p.id, end)) << "another kind";
}

TEST(InlineObjects, EmptyParagraph) {
    Block p = para("");
    Editing e(doc_of({p}));
    e.caret(p.id, 0);
    Reminder r{1000, 500, true, false};
    ASSERT_TRUE(e.core.insert_reminder(r));
    EXPECT_EQ(e.text(p.id), OBJ);
    EXPECT_EQ(e.head(), (TextPos{p.id, 3}));
    EXPECT_EQ(e.core.reminder_at(p.id, 0), r);
    const auto steps = e.core.history.size();
    e.core.update_reminder(p.id, 0, r);
    EXPECT_EQ(e.core.history.size(), steps) << "the same value makes no step";
    e.core.update_math(p.id, 0, "y");
    EXPECT_EQ(e.core.history.size(), steps) << "not a formula";
    // Only a real change of value, made through the updater of the object's own kind, adds a step.
    r.expire_time = 2000;
    e.core.update_reminder(p.id, 0, r);
    EXPECT_EQ(e.core.reminder_at(p.id, 0)->expire_time, 2000);
    EXPECT_EQ(e.core.history.size(), steps + 1);
}

TEST(InlineObjects, FormulaEditsMergeHoweverFarApartAndKeepTheSelection) {
    Block p = para("ab");
    Block other = para("zz");
    Editing e(doc_of({p, other}));
    // The core reads time through this lambda, which holds a reference to now, so moving now moves
    // the editor's clock without waiting.
    auto now = std::chrono::steady_clock::time_point{};
    e.core.clock = [&] { return now; };
    e.caret(p.id, 1);
    ASSERT_TRUE(e.core.insert_math("a"));
    e.select(other.id, 0, other.id, 2);
    e.core.update_math(p.id, 1, "b");
    now += std::chrono::seconds(2);
    e.core.update_math(p.id, 1, "c");
    now += std::chrono::minutes(1);
    e.core.update_math(p.id, 1, "d");
    EXPECT_EQ(e.core.selection, (Selection{{other.id, 0}, {other.id, 2}}));
    EXPECT_EQ(e.core.math_at(p.id, 1), "d");
    // The three updates, 2 and 60 seconds apart, form one step separate from the insertion, so one
    // undo goes from "d" straight back to "a".
    ASSERT_TRUE(e.core.undo());
    EXPECT_EQ(e.core.math_at(p.id, 1), "a");
    EXPECT_EQ(e.head(), (TextPos{p.id, 1})) << "undo puts the caret at the object";
}

TEST(InlineObjects, ButtonsAndReplacingAnyObject) {
    Block p = para("x");
    Editing e(doc_of({p}));
    e.caret(p.id, 0);
    InlineButton button;
    button.label = "Go";
    button.target = "https://example.com";
    ASSERT_TRUE(e.core.insert_button(button));
    EXPECT_EQ(e.core.button_at(p.id, 2), button) << "any byte of the object character";
    button.label = "Went";
    e.core.update_button(p.id, 0, button);
    EXPECT_EQ(e.core.button_at(p.id, 0)->label, "Went");
    // Replacing may change the object's kind, so the button lookup at the same offset finds
    // nothing afterwards.
    e.core.replace_inline_object(p.id, 0, velto::model::InlineFormula{"q"});
    EXPECT_EQ(e.core.math_at(p.id, 0), "q");
    EXPECT_FALSE(e.core.button_at(p.id, 0));
    const auto before = e.core.document;
    // The object covers bytes 0 to 2, which makes offset 3 the letter "x".
    e.core.replace_inline_object(p.id, 3, velto::model::InlineFormula{"r"});
    EXPECT_EQ(e.core.document, before) << "plain text is no object";
}
