/*
 * Tests for styling a selection: toggling a mark, setting colours, and working out which parts of
 * which blocks a selection covers. The core turns the selection into ranges within blocks, leaving
 * out the title, code blocks and folded content, and styles the text in them as one undo step.
 * With a collapsed caret a toggle changes just the pending marks and leaves the document alone.
 * The blocks are built before the document and their copies keep the same ids, so a test can name
 * positions by those ids.
 */
#include <gtest/gtest.h>

#include "tests/core/editor/fixtures.hpp"

using namespace velto::editor;
using namespace velto::editor::testing;
using velto::model::ColorChange;
using velto::model::StyleRun;

namespace {

// A mark is handed to the editor as a getter and a setter. The toggle needs both: one to see
// whether the range already has the mark, the other to write it.
const MarkAccessor BOLD{[](const TextStyle& s) { return s.bold; }, [](TextStyle& s, bool on) { s.bold = on; }};

TextStyle bold_style() {
    TextStyle s;
    s.bold = true;
    return s;
}

// "ab" plain then "cd" bold.
Block half_bold() {
    Block b = para("");
    b.text.push_styled("ab", TextStyle{});
    b.text.push_styled("cd", bold_style());
    return b;
}

bool all_bold(const RichText& t, std::size_t start, std::size_t end) {
    return t.range_all(start, end, [](const TextStyle& s) { return s.bold; });
}

}  // namespace

// The selection starts in the title and ends in a half bold paragraph. Since "ab" is plain, the
// first toggle turns bold on for the whole paragraph; now that everything is bold, the second
// turns it off.
TEST(Marks, ToggleAcrossMixedRunsFlipsAllThenBackOneUndoStepEach) {
    Block p = half_bold();
    Editing e(doc_of({p}, "Title"));
    e.select(0, 2, p.id, 4);
    e.core.toggle_mark(BOLD);
    EXPECT_TRUE(all_bold(*e.core.text_block(p.id), 0, 4));
    EXPECT_FALSE(e.core.document.title.style_at(3).bold) << "the title never takes marks";
    EXPECT_EQ(e.core.history.size(), 1u);
    e.core.toggle_mark(BOLD);
    // With bold gone the two halves have equal styles, so they must have been joined into one run.
    EXPECT_EQ(e.core.text_block(p.id)->runs.size(), 1u);
    EXPECT_FALSE(e.core.text_block(p.id)->style_at(1).bold);
    EXPECT_EQ(e.core.history.size(), 2u);
    EXPECT_EQ(e.core.selection, (Selection{{0, 2}, {p.id, 4}}));
    ASSERT_TRUE(e.core.undo());
    EXPECT_TRUE(all_bold(*e.core.text_block(p.id), 0, 4));
    ASSERT_TRUE(e.core.undo());
    EXPECT_EQ(*e.core.text_block(p.id), half_bold().text);
}

// The letter is bold and the object is not. Were the object left out of the check, the range would
// count as bold already and the toggle would clear the mark instead of setting it.
TEST(Marks, InlineObjectRunsCountAndReceiveTheMark) {
    Block p = para("");
    p.text.push_styled("a", bold_style());
    TextStyle formula = {};
    formula.object = velto::model::InlineObject{{}, "<formula/>"};
    p.text.push_styled("\xEF\xBF\xBC", formula);
    Editing e(doc_of({p}));
    e.select(p.id, 0, p.id, p.text.len());
    e.core.toggle_mark(BOLD);
    const RichText& t = *e.core.text_block(p.id);
    // Although both are bold now, the object has to stay in a run of its own, or it would be lost
    // in the letter's run.
    ASSERT_EQ(t.runs.size(), 2u);
    EXPECT_TRUE(t.runs[1].style.bold);
    EXPECT_TRUE(t.runs[1].style.object.has_value());
}

TEST(Marks, SelectionsWithNothingToStyleLeaveNoUndoStep) {
    Block code = of(BlockKind::Code{}, "int x;");
    Block p = para("abc");
    struct Case {
        const char* name;
        Selection sel;
    };
    const Case cases[] = {
        {"title only", {{0, 0}, {0, 3}}},
        {"code only", {{code.id, 0}, {code.id, 3}}},
        {"edge of a block only", {{p.id, 3}, {p.id, 3}}},
    };
    for (const Case& c : cases) {
        Editing e(doc_of({code, p}, "Title"));
        e.core.selection = c.sel;
        // On a collapsed caret a toggle sets pending marks rather than styling a range, so that
        // case tries the colour change alone.
        if (!c.sel.is_collapsed()) e.core.toggle_mark(BOLD);
        e.core.set_selection_colors(ColorChange::set("red"), ColorChange::keep());
        EXPECT_TRUE(e.core.history.empty()) << c.name;
        EXPECT_EQ(e.core.document, doc_of({code, p}, "Title")) << c.name;
    }
}

// The selection begins at the end of "one", where it covers no bytes. Such an empty range is
// dropped, so just bytes 0 to 2 of "two" are marked.
TEST(Marks, RangesSkipABlockTouchedOnlyAtItsEnd) {
    Block a = para("one");
    Block b = para("two");
    Editing e(doc_of({a, b}));
    e.select(a.id, 3, b.id, 2);
    auto ranges = e.core.mark_ranges();
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0], (BlockRange{b.id, 0, 2}));
    e.core.toggle_mark(BOLD);
    EXPECT_EQ(e.core.text_block(a.id)->runs, RichText::plain("one").runs);
}

TEST(Marks, CollapsedCaretOnlyFlipsPendingMarks) {
    Block empty = para("");
    Block p = half_bold();
    Editing e(doc_of({empty, p}));
    e.caret(empty.id, 0);
    e.core.toggle_mark(BOLD);
    ASSERT_TRUE(e.core.pending_marks);
    EXPECT_EQ(*e.core.pending_marks, bold_style()) << "an empty paragraph starts from an empty style";
    e.core.toggle_mark(BOLD);
    EXPECT_FALSE(e.core.pending_marks->bold);
    EXPECT_TRUE(e.core.history.empty());
    EXPECT_FALSE(e.core.changed);

    // Clears what the first half left behind, so that the next toggle has to take its base from
    // the text, here the bold "d" before offset 4.
    e.core.pending_marks.reset();
    e.caret(p.id, 4);
    e.core.toggle_mark(BOLD);
    EXPECT_FALSE(e.core.pending_marks->bold) << "the base is the style before the caret";
    EXPECT_EQ(*e.core.text_block(p.id), half_bold().text);
}

TEST(Marks, ColoursSetClearKeep) {
    Block p = para("");
    TextStyle red;
    red.color = "red";
    red.background = "blue";
    p.text.push_styled("abcd", red);
    struct Case {
        const char* name;
        ColorChange color, background;
        std::optional<std::string> want_color, want_background;
    };
    // The coloured range is bytes 1 to 3, "bc". As style_at reads the character before its offset,
    // 2 looks at "b" inside the range, while 1 and 4 look at "a" and "d" on either side of it.
    const Case cases[] = {
        {"keep text, set background", ColorChange::keep(), ColorChange::set("light-yellow"), "red", "light-yellow"},
        {"clear text, keep background", ColorChange::clear(), ColorChange::keep(), std::nullopt, "blue"},
        {"set both", ColorChange::set("green"), ColorChange::set("gray"), "green", "gray"},
    };
    for (const Case& c : cases) {
        Editing e(doc_of({p}));
        e.select(p.id, 1, p.id, 3);
        e.core.set_selection_colors(c.color, c.background);
        const RichText& t = *e.core.text_block(p.id);
        EXPECT_EQ(t.style_at(2).color, c.want_color) << c.name;
        EXPECT_EQ(t.style_at(2).background, c.want_background) << c.name;
        EXPECT_EQ(t.style_at(1).color, "red") << c.name << ": outside the range";
        EXPECT_EQ(t.style_at(4).background, "blue") << c.name << ": outside the range";
        EXPECT_EQ(e.core.history.size(), 1u) << c.name;
        ASSERT_TRUE(e.core.undo());
        EXPECT_EQ(*e.core.text_block(p.id), p.text) << c.name;
    }
}

// The walk over the caret order that the toolbars read every frame: which
// parts a selection marks, and which of its ends comes first.
TEST(Marks, RangesAndOrderAcrossTheTree) {
    Block p = para("abcd");
    Block child = para("kid");
    Block parent = with(para("mom"), {child});
    Block t = table(1, 2);
    cell_block(t, 0, 0).text = RichText::plain("c0");
    cell_block(t, 0, 1).text = RichText::plain("c1");
    // The cell ids are taken before the table is copied into the document; the copy keeps them.
    const BlockId c0 = cell_block(t, 0, 0).id, c1 = cell_block(t, 0, 1).id;
    Block code = of(BlockKind::Code{}, "int x;");
    Block div = divider();
    // This fold hides the paragraph after it, up to the next heading of the same level, so
    // "hidden" has no place in the caret order.
    Block folded = heading(1, true, "fold");
    Block hidden = para("hidden");
    Block next = heading(1, false, "next");
    Block last = para("end");
    const Document doc = doc_of({p, parent, t, code, div, folded, hidden, next, last}, "Title");
    struct Case {
        const char* name;
        Selection sel;
        std::vector<BlockRange> ranges;
        TextPos start;
    };
    // The ranges come in document order, whichever end was set first. From offset 2 of "abcd" to
    // offset 1 of "c1", for instance, gives 2 to 4 of the first block, the whole of "mom", "kid"
    // and "c0", and 0 to 1 of "c1".
    const Case cases[] = {
        {"one block, backwards", {{p.id, 3}, {p.id, 1}}, {{p.id, 1, 3}}, {p.id, 1}},
        {"children and cells",
         {{p.id, 2}, {c1, 1}},
         {{p.id, 2, 4}, {parent.id, 0, 3}, {child.id, 0, 3}, {c0, 0, 2}, {c1, 0, 1}},
         {p.id, 2}},
        {"backwards over code and a divider",
         {{last.id, 2}, {c1, 1}},
         {{c1, 1, 2}, {folded.id, 0, 4}, {next.id, 0, 4}, {last.id, 0, 2}},
         {c1, 1}},
        {"from the title", {{0, 2}, {p.id, 2}}, {{p.id, 0, 2}}, {0, 2}},
        // An end outside the order counts as the start.
        {"an end folded away marks nothing", {{p.id, 0}, {hidden.id, 3}}, {}, {hidden.id, 3}},
        {"an end folded away, backwards", {{hidden.id, 3}, {p.id, 1}}, {}, {hidden.id, 3}},
    };
    for (const Case& c : cases) {
        Editing e(doc);
        e.core.selection = c.sel;
        EXPECT_EQ(e.core.mark_ranges(), c.ranges) << c.name;
        // The start may be in the title even though the title yields no range, as in the case that
        // begins at its offset 2.
        const OrderedSelection o = e.core.ordered_selection();
        EXPECT_EQ((TextPos{o.start_block, o.start_offset}), c.start) << c.name;
    }
}
