/*
 * Checks how paragraph text is measured, using a fake shaper with 10 px characters so that
 * expected sizes can be worked out by hand. A test builds an input, measures it, then reads lines,
 * line boxes and chips back from the result the measurement leaves in the input's shared cache;
 * chip sizing is also tested directly, without a paragraph. Some tests pass that result on to
 * prepare_layout to check final positions. The last part edits one long line step by step through
 * a shared memo and compares each outcome with a fresh shaping of the same text. Shaping is
 * counted by calls or bytes, because reuse would not show in the sizes alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "core/flags/flags.hpp"
#include "core/theme/theme.hpp"
#include "src/text/text.hpp"
#include "tests/src/text/fake_shaper.hpp"

namespace velto::text {
namespace {

using fw::layout::AvailableSpace;

// Holds the place of an inline object in the text. It is three bytes long but shapes to one 10 px
// glyph, so in "a" + STAND_IN + "b" the object sits at byte 1 and "b" at byte 4.
const std::string STAND_IN = "\xE2\x80\x93";

// Pairs the typed object with its markup string, as the two helpers below also do. The LaTeX goes
// into both halves unescaped.
model::InlineObject formula(std::string latex) {
    return {model::InlineFormula{latex}, "<equation>" + latex + "</equation>"};
}
model::InlineObject button(std::string label) {
    return {model::InlineButton{label, "", "light-blue", model::ButtonAction::OpenLink}, "<button/>"};
}
// The label given here should never show up in a chip: MentionChips expects the title from the
// cached index, or a fallback text, instead.
model::InlineObject mention(std::string id) { return {model::DocMention{id, "label"}, "<mention/>"}; }

// One paragraph with body text settings (16 px font, 22 px line height) and a shaper that counts
// its calls. The shape callback captures this, so a Fixture must stay where it was built; a copy
// would go on counting in the original.
struct Fixture {
    MeasureInput in;
    TextServices sv = testing::fake_services();
    int shaped = 0;

    Fixture(std::string text, std::vector<InlineObjectEntry> objects = {}) {
        in.text = std::make_shared<const std::string>(text);
        in.objects = std::move(objects);
        in.runs.resize(1);
        in.runs[0].len = text.size();
        in.cache = std::make_shared<std::optional<MeasuredText>>();
        in.line_height = 22;
        in.font_size = 16;
        in.chip_style = {16, 22, 400};
        in.centring_font_size = 16;
        sv.shape = [this](std::string_view t, float fs, std::span<const fw::TextRun> runs) {
            ++shaped;
            return testing::fake_shape(t, fs, runs);
        };
    }
    fw::Size measure(std::optional<float> known, AvailableSpace avail = AvailableSpace::max_content()) {
        return measure_block_text(in, known, avail, sv);
    }
    // Valid only after measure(), since it dereferences the optional that measuring fills.
    const MeasuredText& result() const { return **in.cache; }
};

// "hello world" is 110 px wide and breaks at 80 into "hello " (60) and "world" (50). The reported
// width is min(110, 80) = 80, not the 60 of the widest visual line, and the height is 2 × 22. One
// logical line therefore has one wrap boundary but two line boxes.
TEST(Measure, PlainParagraphWrapsAtTheWidth) {
    Fixture f("hello world");
    auto size = f.measure(std::nullopt, AvailableSpace::definite(80));
    EXPECT_EQ(size, (fw::Size{80, 44}));  // the shaped width, capped at the wrap width
    ASSERT_EQ(f.result().lines.size(), 1u);
    EXPECT_EQ(f.result().lines[0].line->wrap_boundaries.size(), 1u);
    EXPECT_EQ(f.result().line_boxes, (std::vector<LineBox>{{22, 0}, {22, 0}}));

    Fixture unwrapped("hello world");
    // With wrapping off, the available 80 px is ignored and the full 110 px is reported on one
    // line.
    unwrapped.in.wrap = false;
    EXPECT_EQ(unwrapped.measure(std::nullopt, AvailableSpace::definite(80)), (fw::Size{110, 22}));
    EXPECT_FALSE(unwrapped.result().wrap_width);
}

TEST(Measure, SecondCallWithTheSameWidthReusesTheCache) {
    Fixture f("hello world");
    f.measure(80.f);
    // The baseline is read after the first call rather than assumed to be 1, so the test holds
    // however many shaper calls one measurement needs.
    const int after_first = f.shaped;
    EXPECT_EQ(f.measure(80.f), (fw::Size{80, 44}));
    EXPECT_EQ(f.shaped, after_first);
    // A repeated question gets the same answer as the first, width included.
    EXPECT_EQ(f.measure(std::nullopt, AvailableSpace::definite(80)), (fw::Size{80, 44}));
    EXPECT_EQ(f.shaped, after_first);
    // At 200 px the 110 px text fits on one line, so a height of 22 also proves that the stored
    // two-line result was replaced.
    f.measure(200.f);  // another width shapes again
    EXPECT_GT(f.shaped, after_first);
    EXPECT_FLOAT_EQ(f.result().total_height, 22);
}

TEST(Measure, NewlinesMakeLogicalLines) {
    // A lone newline separates two empty logical lines, so the height is 2 × 22 with zero width.
    // The second line's offset of 1 lies just past the newline.
    Fixture f("\n");
    EXPECT_EQ(f.measure(std::nullopt), (fw::Size{0, 44}));
    ASSERT_EQ(f.result().lines.size(), 2u);
    EXPECT_EQ(f.result().lines[1].offset, 1u);
    EXPECT_EQ(f.result().line_boxes.size(), 2u);

    Fixture g("ab\ncde");
    g.measure(std::nullopt);
    ASSERT_EQ(g.result().lines.size(), 2u);
    // The newline at byte 2 belongs to neither line: the second starts at byte 3 and is 3 bytes
    // long.
    EXPECT_EQ(g.result().lines[1].offset, 3u);
    EXPECT_EQ(g.result().lines[1].line->unwrapped.len, 3u);
}

TEST(Measure, NoShaperGivesOneLineHeight) {
    Fixture f("abc");
    // An unset shaper must not be called. The known width comes back with one line height, and a
    // result without lines is still stored, which result() relies on.
    f.sv.shape = nullptr;
    EXPECT_EQ(f.measure(50.f), (fw::Size{50, 22}));
    EXPECT_TRUE(f.result().lines.empty());
}

TEST(Measure, LetterSpacingMovesGlyphs) {
    Fixture f("abc");
    f.in.letter_spacing = 2;
    f.in.wrap = false;
    // The spacing follows the last glyph too: 3 × (10 + 2) = 36, not 34.
    EXPECT_EQ(f.measure(std::nullopt).width, 36);
    const auto& glyphs = f.result().lines[0].line->unwrapped.runs[0].glyphs;
    EXPECT_FLOAT_EQ(glyphs[1].position.x, 12);
    EXPECT_FLOAT_EQ(glyphs[2].position.x, 24);
}

// The text has 17 characters, so it is 170 px wide plain and 204 px with 2 px spacing. The widths
// are picked around these two numbers.
TEST(Measure, TheMemoRewrapsAndRespacesWithoutShapingAgain) {
    Fixture f("hello world again");
    f.in.memo = std::make_shared<LineMemo>();
    auto again = [&](float width, float spacing) {
        // A new cache for each call keeps an earlier result from answering, so that only the memo
        // can save the shaping.
        f.in.cache = std::make_shared<std::optional<MeasuredText>>();
        f.in.letter_spacing = spacing;
        return f.measure(width);
    };
    EXPECT_EQ(again(200, 0).height, 22);
    EXPECT_EQ(f.shaped, 1);
    EXPECT_EQ(again(80, 0).height, 66);  // three lines at the narrower width
    EXPECT_EQ(f.result().lines[0].line->unwrapped.runs[0].glyphs[1].position.x, 10);
    EXPECT_EQ(again(300, 2).height, 22);
    EXPECT_FLOAT_EQ(f.result().lines[0].line->unwrapped.runs[0].glyphs[1].position.x, 12);
    EXPECT_EQ(again(200, 0).height, 22);  // the spacing taken away again
    EXPECT_EQ(f.result().lines[0].line->unwrapped.runs[0].glyphs[1].position.x, 10);
    // Four measurements with different widths and spacings, one shaper call: the memo must keep
    // unspaced glyphs and apply wrapping and spacing on top of them.
    EXPECT_EQ(f.shaped, 1);
}

TEST(Measure, ButtonChipInBodyText) {
    Fixture f("a" + STAND_IN + "b", {{1, button("Go"), false}});
    f.measure(300.f);
    const auto& m = f.result();
    ASSERT_EQ(m.chips.size(), 1u);
    const auto& chip = *m.chips[0];
    EXPECT_FLOAT_EQ(chip.height, 22);
    EXPECT_FLOAT_EQ(chip.width, 20 + 16);  // "Go" at 10 px a character
    // The advance is the 36 px box plus 8 px of room around it. CaretAndRectsAroundAChip shows the
    // split: the box starts 4 px into the advance.
    EXPECT_FLOAT_EQ(chip.advance, 44);
    EXPECT_FLOAT_EQ(chip.top, -2);
    EXPECT_FLOAT_EQ(chip.bottom, 24);
    const auto& b = std::get<ButtonChip>(chip.kind);
    EXPECT_FLOAT_EQ(b.font_size, 13);
    EXPECT_FLOAT_EQ(b.font.weight, 400);
    // The chip reaches from -2 to 24 around a 22 px line, so the line grows to 26 and its content
    // moves down by the 2 px needed on top.
    EXPECT_EQ(m.line_boxes, (std::vector<LineBox>{{26, 2}}));
    EXPECT_FLOAT_EQ(m.total_height, 26);
    // The stand-in's 10 px became the chip's 44.
    const auto& glyphs = m.lines[0].line->unwrapped.runs[0].glyphs;
    EXPECT_FLOAT_EQ(glyphs[2].position.x, 10 + 44);
    EXPECT_FLOAT_EQ(m.lines[0].line->unwrapped.width, 64);
}

// The label size and chip height follow the text style, while the weight is taken over unchanged.
// The 40 px style gets the same 13 px label and 22 px height as 16 px body text, and the 14 px
// style gives a chip only 20 high.
TEST(Measure, ButtonSizesByTextStyle) {
    struct {
        ChipStyle style;
        float label, height, weight;
    } cases[] = {
        {{18, 28, 600}, 14, 24, 600}, {{16, 26, 600}, 13, 24, 600}, {{21, 30, 600}, 16, 27, 600},
        {{40, 50, 600}, 13, 22, 600}, {{14, 20, 400}, 13, 20, 400},
    };
    for (const auto& c : cases) {
        const InlineObjectEntry e{0, button("x"), false};
        // The counter is passed by reference, so the call needs a variable even where no formula
        // uses it.
        std::uint32_t eq = 1;
        auto chips = layout_inline_chips({&e, 1}, 500, fw::black(), eq, testing::fake_services(), c.style);
        const auto& b = std::get<ButtonChip>(chips[0]->kind);
        EXPECT_FLOAT_EQ(b.font_size, c.label) << c.style.font_size;
        EXPECT_FLOAT_EQ(chips[0]->height, c.height) << c.style.font_size;
        EXPECT_FLOAT_EQ(b.font.weight, c.weight) << c.style.font_size;
    }
}

TEST(Measure, LongButtonLabelIsCutToTheWidth) {
    const InlineObjectEntry e{0, button(std::string(300, 'x')), false};
    std::uint32_t eq = 1;
    auto chips = layout_inline_chips({&e, 1}, 100, fw::black(), eq, testing::fake_services(), {});
    // The box is limited to the 100 px of room less the 8 px around it. The stored label is cut
    // separately, to 200 characters, which would still be 2000 px wide.
    EXPECT_FLOAT_EQ(chips[0]->width, 92);
    EXPECT_EQ(std::get<ButtonChip>(chips[0]->kind).label.size(), 200u);
}

// Lays out four formulas in 100 px of room: one too wide, one blank, one that fails and one
// numbered for display. The stub is 200 px wide at size 18 and scales with the size, so each
// fitting factor can be derived by hand.
TEST(Measure, FormulaChipsAndEquationNumbers) {
    TextServices sv = testing::fake_services();
    std::vector<float> sizes;
    sv.layout_formula = [&](std::string_view src, bool, float size, fw::Hsla,
                            std::uint32_t) -> std::optional<FormulaBox> {
        // Recording the requested sizes shows whether a formula was laid out at a reduced size.
        // The numbered entry comes last, so sizes.back() belongs to it.
        sizes.push_back(size);
        if (src == "bad") return std::nullopt;
        FormulaBox box;
        box.width = 200 * size / 18;
        box.ascent = 20;
        box.depth = 8;
        if (src.starts_with("\\tag")) box.number_width = 20 * size / 18;
        return box;
    };
    // Both stubs look for the same prefix, so of the four entries only the last is a display
    // formula and takes a number.
    sv.needs_display_mode = [](std::string_view s) { return s.starts_with("\\tag"); };
    sv.equation_number_count = [](std::string_view s) { return s.starts_with("\\tag") ? 1u : 0u; };
    const InlineObjectEntry entries[] = {{0, formula("x"), false},
                                         {3, formula("  "), false},
                                         {6, formula("bad"), false},
                                         {9, formula("\\tag{1}"), false}};
    std::uint32_t eq = 5;
    auto chips = layout_inline_chips(entries, 100, fw::black(), eq, sv, {});
    // The counter comes in as the next equation number and leaves advanced by the numbers used,
    // here from 5 to 6. The unnumbered entries must not move it.
    EXPECT_EQ(eq, 6u);

    // Inline, scaled to the width: s = 96 / 201.
    const float s = 96.f / 201.f;
    EXPECT_FALSE(chips[0]->own_extent);
    // About 97.4: the 200 px formula plus 4 px, both scaled by s. The advance still comes out as
    // the full 100 px of room.
    EXPECT_NEAR(chips[0]->width, 204 * s, 1e-3);
    EXPECT_NEAR(chips[0]->height, (20 + 8 + 3) * s, 1e-3);
    EXPECT_FLOAT_EQ(chips[0]->advance, 100);
    EXPECT_FALSE(chips[0]->own_line);

    // Empty: the "add formula" placeholder, 26 high and centred.
    EXPECT_TRUE(chips[1]->placeholder);
    EXPECT_FLOAT_EQ(chips[1]->height, 26);
    EXPECT_FLOAT_EQ(chips[1]->y_offset, -13);
    EXPECT_FALSE(std::get<FormulaPlaceholderChip>(chips[1]->kind).icon_position);
    // Failed: "invalid formula" with the error icon.
    EXPECT_TRUE(std::get<FormulaPlaceholderChip>(chips[2]->kind).icon_position);

    // Display with a number, wider than the room: scaled, number right after.
    const float d = 96.f / 221.f;
    const auto& chip = *chips[3];
    EXPECT_TRUE(chip.own_line);
    EXPECT_FLOAT_EQ(chip.advance, 100);
    EXPECT_NEAR(chip.width, 224 * d, 1e-3);
    const auto& fc = std::get<FormulaChip>(chip.kind);
    ASSERT_TRUE(fc.number_position);
    // Scaled 2 px padding, then the scaled formula, then a gap of 1 px that is not scaled: about
    // 88.8.
    EXPECT_NEAR(fc.number_position->x, 2 * d + 1 + 200 * d, 1e-3);
    // The factor goes into the font size of the layout request itself, 18 × 96 / 221 or about 7.8,
    // so the number shrinks together with the formula.
    EXPECT_NEAR(sizes.back(), 18 * d, 1e-4);
}

TEST(Measure, DisplayFormulaFillsTheWidthOrItsNaturalSize) {
    TextServices sv = testing::fake_services();
    sv.layout_formula = [](std::string_view, bool, float, fw::Hsla, std::uint32_t) {
        // A box 50 wide with ascent 10, depth 4 and a number 10 wide.
        return std::optional<FormulaBox>(FormulaBox{nullptr, 50, 10, 4, 10.f});
    };
    sv.needs_display_mode = [](std::string_view) { return true; };
    const InlineObjectEntry e{0, formula("\\tag{a} x"), false};
    std::uint32_t eq = 1;
    auto wide = layout_inline_chips({&e, 1}, 400, fw::black(), eq, sv, {});
    // With room to spare the chip fills the line less 2 px instead of shrinking to the 50 px
    // formula. Its height is 10 + 4 + 33 = 47.
    EXPECT_FLOAT_EQ(wide[0]->width, 398);
    EXPECT_FLOAT_EQ(wide[0]->height, 47);
    // The number stands at the right edge, at 387, rather than right after the formula as in the
    // scaled case.
    EXPECT_FLOAT_EQ(std::get<FormulaChip>(wide[0]->kind).number_position->x, 400 - 3 - 10);
    // Measured without a width (max-content): a finite chip.
    auto natural = layout_inline_chips({&e, 1}, std::numeric_limits<float>::infinity(), fw::black(), eq, sv, {});
    // Filling an infinite width would give an infinite chip and spoil the positions of whatever
    // follows it, so the natural size has to be used here.
    EXPECT_TRUE(std::isfinite(natural[0]->width));
    EXPECT_TRUE(std::isfinite(natural[0]->advance));
}

TEST(Measure, OwnLineFormulaStandsAlone) {
    Fixture f("ab" + STAND_IN + "cd", {{2, formula("\\tag{1} y"), false}});
    f.sv.layout_formula = [](std::string_view, bool, float, fw::Hsla, std::uint32_t) {
        return std::optional<FormulaBox>(FormulaBox{nullptr, 50, 10, 4, std::nullopt});
    };
    f.sv.needs_display_mode = [](std::string_view) { return true; };
    f.measure(300.f);
    const auto& m = f.result();
    // Breaks are forced before and after the formula, giving "ab", the formula and "cd". The two
    // pairs of letters would otherwise fit easily in 300 px.
    ASSERT_EQ(m.lines[0].line->wrap_boundaries.size(), 2u);
    ASSERT_EQ(m.line_boxes.size(), 3u);
    // The middle line takes the formula's height (10 + 4 + 33 = 47) around its centre line.
    EXPECT_FLOAT_EQ(m.line_boxes[0].height, 22);
    EXPECT_FLOAT_EQ(m.line_boxes[1].height, 47);
    EXPECT_FLOAT_EQ(m.line_boxes[2].height, 22);

    auto laid = prepare_layout(m, fw::bounds(0, 0, 300, 200), 0, false, false, 16);
    ASSERT_EQ(laid.chips.size(), 1u);
    EXPECT_EQ(laid.layout.chips.size(), 1u);
    // A display formula is among the placed chips but not among the boxed ones, unlike the button
    // in CaretAndRectsAroundAChip.
    EXPECT_TRUE(laid.layout.boxed_chips.empty());
    EXPECT_FLOAT_EQ(laid.chips[0].bounds.origin.x, 1);  // alone at the start of its line
    EXPECT_FLOAT_EQ(laid.chips[0].bounds.size.width, 298);
}

TEST(Measure, MentionChips) {
    // The language flag and the cached index are global and are read while chips are laid out, so
    // both must be set before the call. A fatal ASSERT in this test would skip the reset at the
    // end and leave Chinese labels for later tests.
    settings::ENGLISH = false;
    DocIndex index;
    index["doc-1"] = {"  Plans  ", std::string("🚀")};
    index["doc-2"] = {"   ", std::nullopt};
    links::store_cached(index);
    const InlineObjectEntry entries[] = {
        {0, mention("doc-1"), false}, {3, mention("doc-2"), false}, {6, mention("gone"), false}};
    std::uint32_t eq = 1;
    auto chips = layout_inline_chips(entries, 500, fw::black(), eq, testing::fake_services(), {16, 22, 400});
    const auto& found = std::get<MentionChip>(chips[0]->kind);
    // The title is trimmed before it is measured: 5 characters give 50 px, where the stored 9
    // would give 90.
    EXPECT_EQ(found.label, "Plans");
    EXPECT_TRUE(found.icon);
    EXPECT_FALSE(found.deleted);
    EXPECT_FLOAT_EQ(found.font.weight, 500);
    EXPECT_FLOAT_EQ(chips[0]->width, 50 + 16 + 6);
    // A title of nothing but spaces counts as untitled, whereas an id absent from the index is
    // shown as deleted.
    EXPECT_EQ(std::get<MentionChip>(chips[1]->kind).label, "未命名文档");
    const auto& gone = std::get<MentionChip>(chips[2]->kind);
    EXPECT_EQ(gone.label, "此文档已被删除");
    EXPECT_TRUE(gone.deleted);
    EXPECT_EQ(gone.color, (fw::Hsla{theme::token_text_disabled().h, theme::token_text_disabled().s,
                                    theme::token_text_disabled().l, theme::token_text_disabled().a}));
    // The cache returns the pair as it was stored, outer spaces included; trimming belongs to the
    // chip.
    EXPECT_EQ(cached_pair("doc-1"), index["doc-1"]);
    EXPECT_EQ(cached_pair("nope"), std::nullopt);
    links::store_cached({});
    settings::ENGLISH = true;
}

TEST(Measure, FileAndReminderChips) {
    TextServices sv = testing::fake_services();
    sv.file_kind = [](std::string_view name) -> std::uint8_t { return name.ends_with(".pdf") ? 0 : 10; };
    // A fixed label and colour, whatever times are passed in, keep the result independent of the
    // clock.
    sv.reminder_date_label = [](const model::Reminder&, std::int64_t) { return std::string("明天"); };
    sv.reminder_chip_color = [](std::int64_t, std::int64_t) {
        return ReminderChipColors{fw::rgb(0xFF6900), fw::rgb(0xFF6900)};
    };
    const InlineObjectEntry entries[] = {{0, {model::FileCard{{"path", "a.pdf"}, "a.pdf", 0}, "<file/>"}, false},
                                         {3, {model::Reminder{86'400'000, 0, true, false}, "<reminder/>"}, false}};
    std::uint32_t eq = 1;
    auto chips = layout_inline_chips(entries, 500, fw::black(), eq, sv, {16, 22, 400});
    const auto& file = std::get<FileChip>(chips[0]->kind);
    EXPECT_EQ(file.file_kind, 0);
    EXPECT_FLOAT_EQ(file.icon_size, 18);  // round(16 × 1.15)
    EXPECT_FLOAT_EQ(chips[0]->width, 50 + 18 + 8);
    EXPECT_FLOAT_EQ(chips[0]->height, 22);
    EXPECT_FLOAT_EQ(chips[0]->bottom, 22);
    const auto& rem = std::get<ReminderChip>(chips[1]->kind);
    EXPECT_TRUE(rem.notify);
    EXPECT_EQ(rem.icon_color, fw::rgb(0xFF6900));
    // The label is two characters but six bytes, so the 20 px shows that width goes by glyphs.
    EXPECT_FLOAT_EQ(chips[1]->advance, 20 + 26);  // label + 1.625 × 16
    EXPECT_FLOAT_EQ(chips[1]->x_offset, 4);
    EXPECT_FLOAT_EQ(chips[1]->height, 22);  // min(1.65 × 16, 22)
}

TEST(Measure, UnknownInlineElementTakesNoRoom) {
    Fixture f("a" + STAND_IN + "b", {{1, {model::InlineElement{"x-future"}, "<x-future/>"}, false}});
    EXPECT_EQ(f.measure(std::nullopt, AvailableSpace::definite(300)), (fw::Size{20, 22}));
}

// The table is looked up by a glyph's text index, not by its place in the list. Index 1 adds 5 to
// 10; index 9 lies past the three entries and takes the last one, so 20 becomes 27.
TEST(Measure, ShiftGlyphsReadsTheLastEntryPastTheEnd) {
    std::vector<fw::ShapedGlyph> glyphs{{1, {0, 0}, 0, false}, {2, {10, 0}, 1, false}, {3, {20, 0}, 9, false}};
    const float table[] = {0, 5, 7};
    auto moved = shift_glyphs(glyphs, table);
    EXPECT_FLOAT_EQ(moved[0].position.x, 0);
    EXPECT_FLOAT_EQ(moved[1].position.x, 15);
    EXPECT_FLOAT_EQ(moved[2].position.x, 27);
}

TEST(Measure, CaretAndRectsAroundAChip) {
    Fixture f("a" + STAND_IN + "b", {{1, button("Go"), false}});
    f.measure(300.f);
    auto laid = prepare_layout(f.result(), fw::bounds(0, 0, 300, 100), 0, false, false, 16);
    const auto& l = laid.layout;
    EXPECT_EQ(l.position_for_index(4), (fw::Point{54, 2}));  // after the chip, below its top room
    ASSERT_EQ(l.boxed_chips.size(), 1u);
    // In order: byte index 1, x = 10 for the "a" plus 4 of margin, y = 2 below the top room, then
    // the 36 × 22 box. The anchor checked next is where the advance begins, 4 px further left.
    EXPECT_EQ(l.boxed_chips[0], (ChipPlacement{1, 14, 2, 36, 22}));
    EXPECT_EQ(laid.chips[0].anchor, (fw::Point{10, 2}));
}

}  // namespace
}  // namespace velto::text

namespace velto::text {
namespace {

// Measures one logical line through a memo kept across calls, as a text
// element does frame after frame, and shapes the same line whole beside it.
struct Editing {
    // Lives as long as the fixture, so each measurement finds the line left by the one before. The
    // caches, by contrast, are new for each input.
    std::shared_ptr<LineMemo> memo = std::make_shared<LineMemo>();
    std::size_t shaped_bytes = 0;
    TextServices sv = testing::fake_services();
    // A separate set of services for the comparison, so that its shaping does not add to
    // shaped_bytes.
    TextServices whole = testing::fake_services();

    Editing() {
        sv.shape = [this](std::string_view t, float fs, std::span<const fw::TextRun> runs) {
            shaped_bytes += t.size();
            return testing::fake_shape(t, fs, runs);
        };
    }
    // Without runs given, one default run covers the text. Wrapping is off, which leaves a line
    // without newlines as a single shaped line to compare.
    static MeasureInput input(const std::string& text, std::vector<fw::TextRun> runs) {
        MeasureInput in;
        in.text = std::make_shared<const std::string>(text);
        if (runs.empty()) runs.push_back(fw::TextRun{.len = text.size()});
        in.runs = std::move(runs);
        in.cache = std::make_shared<std::optional<MeasuredText>>();
        in.wrap = false;
        return in;
    }
    const fw::ShapedLine& line(const MeasuredText& m) { return m.lines.at(0).line->unwrapped; }
    // The line through the memo, and the same line shaped from scratch.
    std::pair<fw::ShapedLine, fw::ShapedLine> measure(const std::string& text, std::vector<fw::TextRun> runs = {}) {
        auto in = input(text, runs);
        in.memo = memo;
        // Reset for each measurement, so the count covers this edit alone.
        shaped_bytes = 0;
        measure_block_text(in, std::nullopt, fw::layout::AvailableSpace::max_content(), sv);
        auto fresh = input(text, runs);
        measure_block_text(fresh, std::nullopt, fw::layout::AvailableSpace::max_content(), whole);
        // The pair holds copies, because the references from line() point into caches that end
        // with this function.
        return {line(**in.cache), line(**fresh.cache)};
    }
};

// A glyph without its run. Equality is exact, floats included, so a reused glyph must land on the
// very position a whole shaping gives it.
struct FlatGlyph {
    std::uint32_t id;
    float x;
    std::size_t index;
    bool operator==(const FlatGlyph&) const = default;
};
// Drops the run boundaries, which may fall elsewhere when a line is put together from pieces; what
// has to match is the sequence of glyphs.
std::vector<FlatGlyph> flat(const fw::ShapedLine& l) {
    std::vector<FlatGlyph> out;
    for (const auto& r : l.runs)
        for (const auto& g : r.glyphs) out.push_back({g.id, g.position.x, g.index});
    return out;
}

std::string long_line() {
    std::string s;
    for (int i = 0; i < 60; ++i) s += "word" + std::to_string(i) + " 中文字 ";
    return s;  // 1,000-odd bytes of words, spaces and CJK
}

// Each step checks two things: the glyphs equal those of a whole shaping, and the bytes shaped
// stay within the step's limit. The first catches wrong reuse, the second catches no reuse at all.
TEST(MeasureEdits, AnEditedLongLineShapesOnlyAroundTheEditAndMatchesAWholeShape) {
    const std::string base = long_line() + long_line();
    // One long_line() is 1,010 bytes, so two make 2,020. That is far above the 600-byte limits
    // below, which a whole shaping could therefore not meet.
    ASSERT_GT(base.size(), 2000u);
    const std::string word(700, 'w');  // no cut within reach inside it
    struct Step {
        const char* what;
        std::function<std::string(const std::string&)> edit;  // of the text before
        std::size_t most;                                     // bytes shaped at most; 0: the line is shaped whole
        std::vector<fw::TextRun> runs = {};
    };
    // Captures by value, since the returned function is called after the arguments are gone.
    auto insert = [](std::size_t at, std::string piece) {
        return [at, piece](const std::string& t) { return t.substr(0, at) + piece + t.substr(at); };
    };
    auto replace = [](std::size_t at, std::size_t n, std::string piece) {
        return [at, n, piece](const std::string& t) { return t.substr(0, at) + piece + t.substr(at + n); };
    };
    fw::TextRun bold{.len = 10};
    bold.font.weight = 700;
    // The length is filled in for each step, once the edited text is known.
    fw::TextRun rest{.len = 0};
    // The steps build on each other: an edit works on the text left by the one before, and its
    // offsets count bytes in that text. Inserting, removing or reordering a step changes what
    // later ones hit. For example, the 700-byte word goes in at 500, so the next insert at 850
    // falls 350 bytes into it.
    const std::vector<Step> steps = {
        {"first", [&](const std::string&) { return base; }, 0},
        {"a letter typed mid-line", insert(900, "x"), 600},
        {"and taken out again", replace(900, 1, ""), 600},
        {"typed at the start", insert(0, "x"), 600},
        {"typed at the end", [](const std::string& t) { return t + "y"; }, 600},
        {"a word turned CJK", replace(1200, 10, "汉字"), 600},
        {"a combining accent after a space", insert(600, " \xCC\x81"), 700},
        {"a long word pasted", insert(500, word), 1300},
        {"that word edited in its middle", insert(850, "z"), 0},
        {"half of it pasted over", replace(100, 1500, std::string(1500, 'p')), 0},
        {"a style change before the edit", insert(1500, "q"), 0, {bold, rest}},
        {"right-to-left text", insert(1000, "\xD7\xA9\xD7\x9C"), 0},
    };
    // Shared by all steps; a new one per step would have an empty memo and shape everything.
    Editing e;
    std::string text;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        text = s.edit(text);
        auto runs = s.runs;
        // The 10 matches the length of the bold run, so that the two runs together cover the text
        // exactly.
        if (!runs.empty()) runs.back().len = text.size() - 10;
        auto [got, want] = e.measure(text, runs);
        EXPECT_EQ(flat(got), flat(want));
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.len, want.len);
        EXPECT_EQ(got.ascent, want.ascent);
        EXPECT_EQ(got.decorations, want.decorations);
        // A zero asks for the opposite check: at least the whole text must be shaped, so a step
        // where reuse would be wrong cannot pass by shaping just a piece.
        if (s.most) EXPECT_LE(e.shaped_bytes, s.most);
        else EXPECT_GE(e.shaped_bytes, text.size());
    }
}

}  // namespace
}  // namespace velto::text
