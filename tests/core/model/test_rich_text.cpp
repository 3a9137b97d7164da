/*
 * Checks rich text, which is a string plus a list of runs, each giving a style to a number of
 * bytes. Edits have to keep the two in step: runs split at the edges of a change, and neighbours
 * with equal styles merge again, so most tests compare run lengths as well as text. Offsets are
 * bytes and are moved to character starts before use. The broadest test compares update_style with
 * a simple rebuild over many ranges, including runs that don't fit their text.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/model/model.hpp"

using namespace velto::model;

namespace {

TextStyle bold_style() {
    TextStyle s;
    s.bold = true;
    return s;
}

TextStyle link_style(std::string url) {
    TextStyle s;
    s.link = std::move(url);
    return s;
}

InlineObject object(InlineValue value, std::string xml) { return InlineObject{std::move(value), std::move(xml)}; }

TextStyle object_style(InlineObject obj) {
    TextStyle s;
    s.object = std::move(obj);
    return s;
}

// Run lengths in bytes, which show splits and merges without spelling out the styles.
std::vector<std::uint64_t> lengths(const RichText& rt) {
    std::vector<std::uint64_t> out;
    for (const auto& run : rt.runs) out.push_back(run.len);
    return out;
}

void set_bold(TextStyle& s, bool on) { s.bold = on; }

}  // namespace

TEST(RichText, PlainAndPushMergeEqualStyles) {
    EXPECT_TRUE(RichText::plain("").runs.empty());
    RichText rt = RichText::plain("ab");
    // Pushing nothing must not leave a run of length zero behind, even when its style differs from
    // the last one.
    rt.push_styled("", bold_style());
    EXPECT_EQ(lengths(rt), (std::vector<std::uint64_t>{2}));

    RichText a;
    a.push_styled("ab", bold_style());
    a.push_styled("c", bold_style());
    EXPECT_EQ(lengths(a), (std::vector<std::uint64_t>{3}));
    TextStyle italic;
    italic.italic = true;
    RichText b;
    b.push_styled("ab", bold_style());
    b.push_styled("c", italic);
    EXPECT_EQ(lengths(b), (std::vector<std::uint64_t>{2, 1}));
}

TEST(RichText, UpdateStyleSplitsAndMergesBack) {
    RichText rt = RichText::plain("hello");
    rt.set_mark(1, 3, set_bold, true);
    // The range 1..3 cuts "hello" into "h", "el" and "lo". Once the mark is taken off, the three
    // styles are equal again and the runs join.
    EXPECT_EQ(lengths(rt), (std::vector<std::uint64_t>{1, 2, 2}));
    EXPECT_TRUE(rt.runs[1].style.bold);
    rt.set_mark(1, 3, set_bold, false);
    EXPECT_EQ(lengths(rt), (std::vector<std::uint64_t>{5}));
    EXPECT_EQ(rt.text, "hello");
}

TEST(RichText, OffsetsSnapToCharacterStartsAndClamp) {
    // "a中b": 中 occupies bytes 1..3.
    RichText rt = RichText::plain("a中b");
    struct Case {
        std::size_t in, snapped;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 4}, {5, 5}, {99, 5}};
    // Offsets 2 and 3 fall inside the character and move back to 1; 99 lies past the five bytes
    // and becomes 5.
    for (const auto& c : cases) EXPECT_EQ(rt.snap(c.in), c.snapped) << c.in;

    // An end inside the character acts as its start: only "a" is bold.
    rt.set_mark(0, 3, set_bold, true);
    EXPECT_EQ(lengths(rt), (std::vector<std::uint64_t>{1, 4}));
    // start >= end after snapping changes nothing.
    RichText same = RichText::plain("a中b");
    same.set_mark(2, 3, set_bold, true);
    EXPECT_EQ(same, RichText::plain("a中b"));
    // 9 is cut to 5 and 2 snaps to 1; a start beyond the end is then lowered to it, which gives an
    // empty range and not a reversed one.
    EXPECT_EQ(rt.clamp_range(9, 2), (std::pair<std::size_t, std::size_t>{1, 1}));
    // The start snaps back to 1, so the slice holds the whole character and not its last bytes.
    EXPECT_EQ(rt.slice(2, 99).text, "中b");
}

TEST(RichText, StyleAtForTypedText) {
    TextStyle code;
    code.code = true;
    code.bold = true;
    RichText rt;
    rt.push_styled("ab", code);
    rt.push_styled("cd", link_style("https://x"));
    rt.push_styled("e", {});

    // At the very start there is no run to the left, so the first run supplies the style but
    // without its code mark. From offset 1 on, typing is inside the code and keeps it.
    TextStyle at0 = rt.style_at(0);
    EXPECT_FALSE(at0.code);
    EXPECT_TRUE(at0.bold);
    EXPECT_TRUE(rt.style_at(1).code);
    // Offset 3 is in the middle of "cd", so typing there extends the link; at its end the link
    // stops.
    EXPECT_EQ(rt.style_at(3).link, "https://x");
    EXPECT_FALSE(rt.style_at(4).link);  // just after the link run
    EXPECT_EQ(rt.style_at(0), rt.style_at(0));
    EXPECT_EQ(RichText{}.style_at(3), TextStyle{});

    RichText obj;
    obj.push_styled(OBJECT_CHAR, object_style(object(InlineFormula{"x"}, "<equation>x</equation>")));
    obj.push_styled(OBJECT_CHAR, object_style(object(InlineFormula{"y"}, "<equation>y</equation>")));
    // Typed text must not take over an object from the run beside or around it, or the new letters
    // would be part of that object's run.
    for (std::size_t off : {0u, 3u, 6u, 4u}) EXPECT_FALSE(obj.style_at(off).object) << off;
}

TEST(RichText, SpliceSliceSplit) {
    RichText rt = RichText::plain("abcd");
    RichText before = rt;
    // Replacing an empty range with empty text has to leave the runs alone as well as the text.
    rt.splice(2, 2, RichText{});
    EXPECT_EQ(rt, before);
    // The end is exclusive: "bc" goes and "XY" takes its place. The new text has the same style,
    // so there is still one run.
    rt.splice(1, 3, RichText::plain("XY"));
    EXPECT_EQ(rt.text, "aXYd");
    EXPECT_EQ(lengths(rt), (std::vector<std::uint64_t>{4}));

    rt.insert_styled(1, "B", bold_style());
    EXPECT_EQ(rt.text, "aBXYd");
    // The insertion splits the plain run in two around the bold letter: 1, 1 and 3 bytes.
    EXPECT_EQ(lengths(rt), (std::vector<std::uint64_t>{1, 1, 3}));

    RichText whole = RichText::plain("hello");
    // Splitting at 0 moves everything out and leaves no empty run; splitting at the end returns an
    // empty text and keeps the source whole.
    RichText tail = whole.split_off(0);
    EXPECT_TRUE(whole.is_empty());
    EXPECT_TRUE(whole.runs.empty());
    EXPECT_EQ(tail.text, "hello");
    RichText end = tail.split_off(5);
    EXPECT_TRUE(end.is_empty());
    EXPECT_EQ(tail.text, "hello");
    RichText mid = tail.split_off(2);
    EXPECT_EQ(tail.text, "he");
    EXPECT_EQ(mid.text, "llo");
}

TEST(RichText, PlainTextReplacesFormulasAndDropsOtherObjects) {
    RichText formula;
    formula.push_styled("a", {});
    formula.push_styled(OBJECT_CHAR, object_style(object(InlineFormula{"x^2"}, "<equation>x^2</equation>")));
    formula.push_styled("b", {});
    EXPECT_EQ(formula.plain_text(), "ax^2b");

    RichText button;
    button.push_styled("a", {});
    button.push_styled(OBJECT_CHAR, object_style(object(button_object(ButtonAction::OpenLink), "<button/>")));
    button.push_styled("b", {});
    // The button has a label, but it doesn't count as text; only a formula puts its source in the
    // object's place.
    EXPECT_EQ(button.plain_text(), "ab");
}

TEST(RichText, ObjectsMergeByXmlOnly) {
    RichText same_xml;
    same_xml.push_styled(OBJECT_CHAR, object_style(object(InlineFormula{"a"}, "<x/>")));
    same_xml.push_styled(OBJECT_CHAR, object_style(object(InlineFormula{"b"}, "<x/>")));
    // The two formulas differ, yet their equal xml makes them one run. Objects that must stay
    // apart when adjacent therefore need different xml, as the second half shows with equal
    // formulas.
    EXPECT_EQ(same_xml.runs.size(), 1u);

    RichText other_xml;
    other_xml.push_styled(OBJECT_CHAR, object_style(object(InlineFormula{"a"}, "<x/>")));
    other_xml.push_styled(OBJECT_CHAR, object_style(object(InlineFormula{"a"}, "<y/>")));
    EXPECT_EQ(other_xml.runs.size(), 2u);
}

TEST(RichText, RangeAllEmptyRangeUsesTypingStyle) {
    RichText rt;
    rt.push_styled("ab", {});
    rt.push_styled("cd", bold_style());
    auto is_bold = [](const TextStyle& s) { return s.bold; };
    EXPECT_FALSE(rt.range_all(2, 2, is_bold));  // typing at 2 continues the plain run
    EXPECT_TRUE(rt.range_all(3, 3, is_bold));
    EXPECT_TRUE(rt.range_all(2, 4, is_bold));
    EXPECT_FALSE(rt.range_all(1, 4, is_bold));
    // Without any runs the answer is true for lack of a counterexample; the default typing style,
    // which isn't bold, is not consulted.
    EXPECT_TRUE(RichText{}.range_all(0, 5, is_bold));
}

TEST(RichText, ColorsLinksAndUnchangedRuns) {
    RichText rt = RichText::plain("abc");
    rt.set_colors(0, 2, ColorChange::set("red"), ColorChange::keep());
    EXPECT_EQ(rt.runs[0].style.color, "red");
    // The runs differed only in text colour, so clearing it over the whole text merges them. The
    // two colours are changed independently: keep leaves one as it is, clear removes it.
    rt.set_colors(0, 3, ColorChange::clear(), ColorChange::set("light-blue"));
    ASSERT_EQ(rt.runs.size(), 1u);
    EXPECT_FALSE(rt.runs[0].style.color);
    EXPECT_EQ(rt.runs[0].style.background, "light-blue");

    // Only "b" gets the link, which gives three runs; removing links over a wider range than the
    // link itself brings back one.
    rt.set_link(1, 2, "https://a");
    EXPECT_EQ(lengths(rt), (std::vector<std::uint64_t>{1, 1, 1}));
    rt.remove_link(0, 3);
    EXPECT_EQ(lengths(rt), (std::vector<std::uint64_t>{3}));

    // Tells whether a change would leave each run as it is, so it is true for no runs at all and
    // for bold on bold text.
    EXPECT_TRUE(runs_unchanged_by({}, [](TextStyle& s) { s.bold = true; }));
    RichText bold;
    bold.push_styled("x", bold_style());
    EXPECT_TRUE(runs_unchanged_by(bold.runs, [](TextStyle& s) { s.bold = true; }));
    EXPECT_FALSE(runs_unchanged_by(rt.runs, [](TextStyle& s) { s.bold = true; }));
    EXPECT_TRUE(StyleRun::slice_eq(bold.runs, bold.runs));
    EXPECT_FALSE(StyleRun::slice_eq(bold.runs, rt.runs));
}

TEST(RichText, RunsLongerThanTheTextDoNotFault) {
    RichText damaged;
    damaged.text = "ab";
    // The runs claim eight bytes over a text of two. Slicing and marking must stop at the end of
    // the text instead of reading past it.
    damaged.runs = {StyleRun{{}, 5}, StyleRun{bold_style(), 3}};
    EXPECT_EQ(damaged.slice(0, 2).text, "ab");
    damaged.set_mark(0, 2, set_bold, true);
    EXPECT_EQ(damaged.text, "ab");
    EXPECT_EQ(damaged.plain_text(), "ab");
}

namespace {

// The rebuild a style change is defined by: each run's pieces before, inside
// and after the range pushed in order, the inside ones changed.
RichText rebuilt(const RichText& rt, std::size_t start, std::size_t end, const StyleChange& change) {
    start = rt.snap(start);
    end = rt.snap(end);
    // An empty range returns the input as it is, unmerged or damaged runs included, so
    // update_style may not tidy them in that case either.
    if (start >= end) return rt;
    RichText out;
    std::size_t a = 0;
    for (const StyleRun& run : rt.runs) {
        const std::size_t b = a + run.len;
        // Splits the run a..b at the range. For a run 2..5 and a range 3..4 the pieces are 2..3,
        // 3..4 and 4..5. For a run wholly outside the range lo equals hi, so the changed piece is
        // empty.
        const std::size_t lo = std::clamp(start, a, b);
        const std::size_t hi = std::max(lo, std::min(end, b));
        TextStyle changed = run.style;
        change(changed);
        // push_styled skips empty pieces and merges equal neighbours, which is what makes the
        // result a fixed form to compare with. With damaged runs the lengths asked of piece_of can
        // go past the text.
        out.push_styled(piece_of(rt.text, a, lo - a), run.style);
        out.push_styled(piece_of(rt.text, lo, hi - lo), changed);
        out.push_styled(piece_of(rt.text, hi, b - hi), run.style);
        a = b;
    }
    return out;
}

}  // namespace

TEST(RichText, StyleChangesMatchTheRebuildOnEveryCut) {
    TextStyle italic;
    italic.italic = true;
    TextStyle both = bold_style();
    both.italic = true;
    // Exact covers (changed in place), including empty and unmerged runs, and damaged ones.
    const std::vector<std::vector<StyleRun>> covers = {
        {StyleRun{{}, 2}, StyleRun{bold_style(), 3}, StyleRun{{}, 1}, StyleRun{italic, 2}},
        {StyleRun{bold_style(), 4}, StyleRun{bold_style(), 4}},
        {StyleRun{{}, 3}, StyleRun{{}, 0}, StyleRun{both, 5}},
        {StyleRun{{}, 8}},
        {StyleRun{{}, 3}, StyleRun{bold_style(), 2}},
        {StyleRun{{}, 30}},
        {StyleRun{{}, 5}, StyleRun{italic, 5}},
    };
    const StyleChange changes[] = {
        [](TextStyle& s) { s.bold = true; },
        [](TextStyle& s) { s.bold = false; },
        [](TextStyle& s) { s.link = "https://example.com"; },
    };
    for (const auto& runs : covers) {
        RichText base;
        // Eight bytes: the first four covers add up to exactly that, the rest to 5, 30 and 10.
        base.text = "abcdefgh";
        base.runs = runs;
        // Goes one past the end of the text so that clamping is tested too, and starts end at
        // start to include empty ranges.
        for (std::size_t start = 0; start <= 9; ++start) {
            for (std::size_t end = start; end <= 9; ++end) {
                for (const StyleChange& change : changes) {
                    RichText rt = base;
                    rt.update_style(start, end, change);
                    const RichText want = rebuilt(base, start, end, change);
                    // The text is compared as well because a cover that is too short loses the
                    // rest: with runs of 5 bytes, a change to a non-empty range leaves only
                    // "abcde".
                    ASSERT_EQ(rt.text, want.text) << start << ".." << end;
                    ASSERT_EQ(rt.runs, want.runs) << start << ".." << end << " over " << runs.size() << " runs";
                }
            }
        }
    }
}

// A large paste makes millions of runs: a run without an object, link or
// colour keeps none of their room.
TEST(RichText, RunsKeepNoRoomForWhatTheyDoNotCarry) {
    static_assert(sizeof(StyleRun) <= 48);
    TextStyle a = link_style("https://a.example/");
    a.color = "red";
    a.object = object(InlineFormula{"x"}, "<latex>x</latex>");
    // The fields that are held apart must be copied in full. The edits to b below go through its
    // link and object in place, so a shared one would show up in a.
    TextStyle b = a;
    b.link->append("b");
    b.color.reset();
    b.object->xml = "<latex>y</latex>";
    EXPECT_EQ(*a.link, "https://a.example/");
    EXPECT_EQ(a.color, std::optional<ColorName>("red"));
    EXPECT_EQ(a.object->xml, "<latex>x</latex>");
    EXPECT_FALSE(b.color);
    EXPECT_NE(a, b);
    // b's colour was cleared above, so the assignment has to fill an empty field as well as
    // replace filled ones.
    b = a;
    EXPECT_EQ(a, b);
    EXPECT_TRUE(StyleRun::same_style(a, b));
    // Clearing a colour that was not set is allowed and leaves it empty.
    b.background = std::nullopt;
    EXPECT_EQ(b.background, std::nullopt);
    EXPECT_EQ(TextStyle{}, TextStyle{});
}
