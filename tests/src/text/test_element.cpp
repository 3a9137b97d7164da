/*
 * Checks where block text puts its lines, carets, selections, marks and strike lines, and how much
 * work a frame repeats when little has changed. The fake shaper's fixed 10 px advance and 16 px
 * glyph height let expected positions be worked out by hand and compared with the painted scene.
 * ElementFixture drives the tests except the input method one, which needs focus and an input
 * handler and so brings its own view, Composer. The reuse tests take counters after the first
 * frame and compare them after each edit, so the order of their steps matters.
 */
#include <gtest/gtest.h>

#include "core/theme/theme.hpp"
#include "tests/src/text/element_fixture.hpp"

namespace velto::text {
namespace {

using namespace testing;

fw::Hsla tok(theme::UiToken t) { return detail::to_fw(theme::token_color(t)); }

TEST(BlockTextGeometry, MapBoundsAreTheElementBoundsAndTextSitsOnTheLines) {
    // With the default line height of 22 the first block is 22 px high; the second has two lines
    // of 30 and starts right below it.
    auto a = block(1, model::RichText::plain("hello world"));
    auto b = block(2, model::RichText::plain("second\nthird"));
    b.style.line_height = 30;
    ElementFixture f({a, b});
    const auto& map = *f.state().layouts;
    ASSERT_EQ(map.size(), 2u);
    for (model::BlockId id : {1, 2}) {
        // The id is the one TextsView derives from the block id, which allows the map to be
        // compared with the bounds the app itself reports.
        auto drawn = f.app.bounds_of(fw::ElementId("text", static_cast<std::int64_t>(id)));
        ASSERT_TRUE(drawn);
        EXPECT_EQ(map.at(id).bounds, *drawn) << id;
    }
    EXPECT_EQ(map.at(1).bounds, fw::bounds(LEFT, TOP, WIDTH, 22));
    EXPECT_EQ(map.at(2).bounds, fw::bounds(LEFT, TOP + 22, WIDTH, 60));
    // Byte 7 is the first one after "second\n", so it stands at the left edge of the second line,
    // at y = 10 + 22 + 30 = 62.
    EXPECT_EQ(map.at(2).position_for_index(7), (fw::Point{LEFT, TOP + 22 + 30}));

    // One glyph run per line, each on its line's baseline (half-leading centred).
    auto runs = f.scene().all<fw::GlyphRunPrimitive>();
    ASSERT_EQ(runs.size(), 3u);
    // The glyph box is 12 + 4 = 16 px high, which leaves 3 px above it on a 22 px line: the
    // baseline is at 10 + 3 + 12 = 25. On the last line, 30 px high, it is at 62 + 7 + 12 = 81.
    EXPECT_FLOAT_EQ(runs[0]->origin.y, TOP + (22 - 16) * 0.5f + ASCENT);
    EXPECT_FLOAT_EQ(runs[2]->origin.y, TOP + 22 + 30 + (30 - 16) * 0.5f + ASCENT);
    EXPECT_FLOAT_EQ(runs[2]->origin.x, LEFT);
}

TEST(BlockTextGeometry, CaretOfEmptyAndFilledElements) {
    // Alignment 0 is left, 1 centred and 2 right, and caret is a byte offset. An empty
    // right-aligned line puts the 2 px caret wholly inside the element, at 20 + 400 - 2 = 418.
    // Centred "abcd" is 40 px wide and starts 180 px in, so a caret behind it stands at 20 + 180 +
    // 40 = 240.
    struct Case {
        const char* text;
        std::uint8_t alignment;
        std::uint64_t caret;
        float x;
    } cases[] = {
        {"", 0, 0, LEFT},
        {"", 1, 0, LEFT + WIDTH * 0.5f},
        {"", 2, 0, LEFT + WIDTH - 2},
        {"abcd", 0, 2, LEFT + 20},
        {"abcd", 1, 4, LEFT + (WIDTH - 40) * 0.5f + 40},
    };
    for (const auto& c : cases) {
        auto e = block(1, model::RichText::plain(c.text));
        e.alignment = c.alignment;
        e.caret = c.caret;
        e.caret_visible = true;
        e.placeholder = "Type here";
        // Set in every case although no expected x contains it, because the indent must not shift
        // the caret.
        e.placeholder_indent = 10;
        ElementFixture f({e});
        auto carets = f.quads(tok(theme::UiToken::caret));
        ASSERT_EQ(carets.size(), 1u) << c.text << int(c.alignment);
        // The caret is 1.18 times the 16 px font, 18.88 px, and centred on the 22 px line, so it
        // starts 1.56 px below the line's top.
        const float h = 16 * 1.18f;
        EXPECT_EQ(carets[0].bounds, fw::bounds(c.x, TOP + (22 - h) * 0.5f, 2, h)) << c.text << int(c.alignment);
        EXPECT_EQ(carets[0].corner_radii.top_left, 1);
    }
    // The caret blinks off.
    auto off = block(1, model::RichText::plain("abc"));
    // The position is set but caret_visible is left off, so nothing may be painted.
    off.caret = 1;
    ElementFixture g({off});
    EXPECT_TRUE(g.quads(tok(theme::UiToken::caret)).empty());
}

TEST(BlockTextGeometry, PlaceholderIndentMovesTheTextNotTheCaret) {
    auto e = block(1, model::RichText{});
    e.placeholder = "Type";
    e.placeholder_indent = 10;
    e.caret = 0;
    e.caret_visible = true;
    ElementFixture f({e});
    auto runs = f.scene().all<fw::GlyphRunPrimitive>();
    ASSERT_EQ(runs.size(), 1u);
    // The placeholder's glyphs start 10 px in while the caret stays at the text's own left edge.
    EXPECT_FLOAT_EQ(runs[0]->origin.x, LEFT + 10);
    EXPECT_FLOAT_EQ(f.quads(tok(theme::UiToken::caret)).at(0).bounds.origin.x, LEFT);
    // The placeholder's offsets address nothing of the empty text.
    const auto& layout = f.state().layouts->at(1);
    ASSERT_EQ(layout.visual_lines.size(), 1u);
    // "Type" is shaped and painted, yet the line must end at byte 0, or a position inside the
    // placeholder would map to an offset beyond the empty text.
    EXPECT_EQ(layout.visual_lines[0].end, 0u);
}

TEST(BlockTextGeometry, SelectionRectangles) {
    // Inside an empty paragraph: 5 px of the line height at the left edge.
    auto empty = block(1, model::RichText{});
    // A range without length still has to show in an empty paragraph, so that a selection running
    // across it stays visible.
    empty.selection = ByteRange{0, 0};
    ElementFixture f({empty});
    auto sel = f.quads(tok(theme::UiToken::selection));
    ASSERT_EQ(sel.size(), 1u);
    EXPECT_EQ(sel[0].bounds, fw::bounds(LEFT, TOP, 5, 22));

    // Over a formula: the formula's character is left out and its chip is
    // filled with block_selected instead.
    auto with_formula = block(2, rich({plain("ab"), object(model::InlineFormula{""}), plain("cd")}));
    // The formula's character takes three bytes, so 0 to 7 selects "ab", the formula and "cd".
    with_formula.selection = ByteRange{0, 7};
    ElementFixture g({with_formula});
    auto rects = g.quads(tok(theme::UiToken::selection));
    // The selection is split in two, one rectangle on each side of the chip.
    ASSERT_EQ(rects.size(), 2u);
    const auto& layout = g.state().layouts->at(2);
    ASSERT_EQ(layout.chips.size(), 1u);
    const auto& chip = layout.chips[0];
    EXPECT_FLOAT_EQ(rects[0].bounds.origin.x, LEFT);
    EXPECT_LE(rects[0].bounds.right(), chip.x);
    // The second rectangle may begin up to 1 px before the chip's right edge.
    EXPECT_GE(rects[1].bounds.origin.x, chip.x + chip.width - 1);
    auto filled = g.quads(tok(theme::UiToken::block_selected));
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_EQ(filled[0].bounds, fw::bounds(chip.x, chip.y, chip.width, chip.height));
}

TEST(BlockTextGeometry, FindMarksAndStrikeLines) {
    auto found = block(1, model::RichText::plain("find me here"));
    found.style.line_height = 30;
    // The ranges cover "find" and "here"; the flag picks the colour of the current match for the
    // first.
    found.find_matches = {{0, 4, true}, {8, 12, false}};
    auto done = block(2, rich({styled("struck", [](auto& s) { s.strikethrough = true; }), plain(" plain")}));
    done.style.done = true;
    ElementFixture f({found, done});

    const fw::Hsla current = detail::to_fw(theme::adapt_color({0.095425f, 1, 0.5f, 0.45f}));
    auto marks = f.quads(current);
    ASSERT_EQ(marks.size(), 1u);
    // The mark is 1.4 times the 16 px font and not the full 30 px line, so it is inset by 3.8 px
    // above and below.
    EXPECT_FLOAT_EQ(marks[0].bounds.size.height, 22.4f);
    EXPECT_FLOAT_EQ(marks[0].bounds.origin.y, TOP + (30 - 22.4f) * 0.5f);
    EXPECT_FLOAT_EQ(marks[0].bounds.size.width, 40);
    EXPECT_EQ(f.quads(detail::to_fw(theme::adapt_color({0.157516f, 1, 0.5f, 0.35f}))).size(), 1u);

    // Done: both runs struck, 1.6 px at 56 % of the 1.3 x fs text box; only
    // the struck run's colour fades.
    std::vector<fw::Quad> strikes;
    // Picked by height, since the two strike lines differ in colour and quads() finds a single
    // colour only.
    for (const auto* q : f.scene().all<fw::Quad>())
        if (q->bounds.size.height == 1.6f) strikes.push_back(*q);
    ASSERT_EQ(strikes.size(), 2u);
    // The done block starts at 10 + 30 = 40. Its 20.8 px text box is inset by 0.6 px, 56 % of it
    // is 11.648 px, and taking off half the line's thickness gives 51.448.
    const float y = TOP + 30 + (22 - 16 * 1.3f) * 0.5f + 0.56f * 16 * 1.3f - 0.8f;
    for (const auto& s : strikes) EXPECT_NEAR(s.bounds.origin.y, y, 1e-4);
    EXPECT_FLOAT_EQ(strikes[0].bounds.size.width, 60);
    const auto faded = std::get<fw::Hsla>(strikes[0].background), plain = std::get<fw::Hsla>(strikes[1].background);
    // Both runs count as struck because the block is done, but only the first has the
    // strikethrough mark of its own, which lowers its alpha.
    EXPECT_LT(faded.a, plain.a);
}

TEST(BlockTextGeometry, CraftInlineCodeBox) {
    // The craft base (the default) pads by code.pad (4) and centres a
    // 1.32 x fs box on a taller line.
    auto e = block(1, rich({plain("a "), styled("code", [](auto& s) { s.code = true; }), plain(" b")}));
    e.style.line_height = 30;
    ElementFixture f({e});
    auto boxes = f.quads(tok(theme::UiToken::code_chip));
    ASSERT_EQ(boxes.size(), 1u);
    // The box is 16 * 1.32 = 21.12 px high, which leaves 4.44 px above and below. "a " puts the
    // code 20 px in, so with 4 px of padding on each side the box starts at x = 36 and is 48 px
    // wide.
    const float inset = (30 - 16 * 1.32f) * 0.5f;
    EXPECT_EQ(boxes[0].bounds, fw::bounds(LEFT + 20 - 4, TOP + inset, 40 + 8, 30 - 2 * inset));
    EXPECT_EQ(boxes[0].border_color, tok(theme::UiToken::code_chip_border));
    EXPECT_EQ(boxes[0].border_widths.left, 1);
}

TEST(BlockTextGhost, ASizeKnownWithoutMeasuringStillShowsThisFramesText) {
    // A fixed-height row gives the element both its sizes, so the layout
    // engine never asks it to measure.
    auto e = block(1, model::RichText::plain("first"));
    ElementFixture f({e});
    // Container and text change in one edit, so the first frame in the fixed row is also the first
    // with the new text.
    f.edit([](TextsView& v) {
        v.wrap = [](std::vector<fw::AnyElement> children) {
            auto row = fw::div().flex().flex_row().w(300).h(40).ml(50).mt(100);
            for (auto& c : children) row.child(std::move(c));
            return fw::into_any(std::move(row));
        };
        v.texts[0].text = model::RichText::plain("second text");
    });
    const auto& layout = f.state().layouts->at(1);
    // The element fills the whole row and takes its place from the margins, as this container has
    // no LEFT or TOP padding.
    EXPECT_EQ(layout.bounds, fw::bounds(50, 100, 300, 40));
    ASSERT_EQ(layout.lines.size(), 1u);
    // "second text" has 11 bytes and "first" has 5, so a layout left over from the earlier frame
    // would show up here and in the glyph count below.
    EXPECT_EQ(layout.lines[0].line->unwrapped.len, 11u);
    auto runs = f.scene().all<fw::GlyphRunPrimitive>();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]->glyphs.size(), 11u);
    EXPECT_FLOAT_EQ(runs[0]->origin.x, 50);
}

TEST(BlockTextGhost, ScrolledWhollyAboveTheViewPaintsNoLine) {
    // A scrolled page lays out an element above the window's top edge; its
    // paint must not look for a line past the last one.
    auto e = block(1, model::RichText::plain("one\ntwo"));
    ElementFixture f({e});
    f.edit([](TextsView& v) {
        v.wrap = [](std::vector<fw::AnyElement> children) {
            // Two lines of 22 px make the column 44 px high, so it spans y = -200 to -156 and no
            // part of it reaches the window.
            auto column = fw::div().flex().flex_col().w(300).mt(-200);
            for (auto& c : children) column.child(std::move(c));
            return fw::into_any(std::move(column));
        };
    });
    // Both lines must still be laid out; only their painting is skipped.
    ASSERT_EQ(f.state().layouts->at(1).lines.size(), 2u);
    EXPECT_TRUE(f.scene().all<fw::GlyphRunPrimitive>().empty());
}

// A one-block editor that takes input-method text the way the page does:
// the composing range is the element's `marked`, the caret sits in it.
struct Composer {
    std::string text;
    std::optional<ByteRange> marked;
    std::uint64_t caret = 0;
    fw::FocusHandle focus;
    SharedLayoutMap layouts = std::make_shared<LayoutMap>();
    std::shared_ptr<const TextServices> services = std::make_shared<const TextServices>(fake_services());

    // Receives the input method's calls and turns them into edits of the composer. It holds the
    // view weakly, so a handler that outlives the view does not keep it alive.
    struct Handler : fw::InputHandler {
        fw::WeakEntity<Composer> self;
        fw::App& app;
        Handler(fw::WeakEntity<Composer> s, fw::App& a) : self(std::move(s)), app(a) {}
        // Runs fn on the composer and asks for a new frame. The result is dropped, so an update
        // that finds the view gone has no effect here.
        template <class F>
        void edit(F&& fn) {
            (void)self.update(app, [&](Composer& c, fw::Context<Composer>& cx) {
                fn(c);
                cx.notify();
            });
        }
        // The bytes the next input replaces: the composing range if there is one, otherwise an
        // empty range at the caret, which makes the replacement an insertion. Both replace methods
        // ignore the range passed to them and rely on this.
        ByteRange target(const Composer& c) { return c.marked.value_or(ByteRange{c.caret, c.caret}); }
        std::optional<fw::Utf16Selection> selected_text_range() override { return std::nullopt; }
        std::optional<fw::Utf16Range> marked_text_range() override { return std::nullopt; }
        std::optional<fw::RangeText> text_for_range(fw::Utf16Range) override { return std::nullopt; }
        // Commits text: it takes the place of the composition, the mark is cleared and the caret
        // goes behind the new bytes.
        void replace_text_in_range(std::optional<fw::Utf16Range>, std::string_view t) override {
            edit([&](Composer& c) {
                auto [a, b] = target(c);
                c.text.replace(a, b - a, t);
                c.marked.reset();
                c.caret = a + t.size();
            });
        }
        void replace_and_mark_text_in_range(std::optional<fw::Utf16Range>, std::string_view t,
                                            std::optional<fw::Utf16Range> selected) override {
            edit([&](Composer& c) {
                auto [a, b] = target(c);
                c.text.replace(a, b - a, t);
                // An empty preedit ends the composition, so no empty range is left marked.
                c.marked = t.empty() ? std::nullopt : std::optional<ByteRange>(ByteRange{a, a + t.size()});
                // The input method counts in UTF-16 units from the start of its own text, while
                // the caret is a byte offset into the whole text. With "ni" placed at 2 and a
                // selection start of 1 the caret becomes 3; without a selection it goes to the
                // end.
                c.caret = a + (selected ? fw::utf16_to_utf8_offset(t, selected->start) : t.size());
            });
        }
        // Keeps the text and the caret and drops only the mark.
        void unmark_text() override {
            edit([](Composer& c) { c.marked.reset(); });
        }
        std::optional<fw::Bounds> bounds_for_range(fw::Utf16Range) override { return std::nullopt; }
        std::optional<std::size_t> character_index_for_point(fw::Point) override { return std::nullopt; }
    };

    fw::AnyElement render(fw::Window&, fw::Context<Composer>& cx) {
        auto e = block(1, model::RichText::plain(text));
        e.marked = marked;
        e.caret = caret;
        e.caret_visible = true;
        e.layouts = layouts;
        e.services = services;
        // An invisible layer over the text whose paint step registers the input handler, but only
        // in frames where the view has focus. Its first callback has nothing to prepare and
        // returns a dummy value.
        auto input =
            fw::canvas([](fw::Bounds, fw::Window&, fw::App&) { return 0; },
                       [weak = cx.weak_self(), focus = focus](fw::Bounds b, int&, fw::Window& w, fw::App& app) {
                           if (focus.is_focused(w)) w.handle_input(focus, b, std::make_shared<Handler>(weak, app));
                       })
                .absolute()
                .size_full();
        // The inner box is relative so that the absolute canvas covers just the text, and it
        // tracks the focus handle that the canvas asks about.
        return fw::into_any(fw::div().size_full().pl(LEFT).pt(TOP).child(
            fw::div().relative().w(WIDTH).track_focus(focus).child(std::move(e)).child(std::move(input))));
    }
};

TEST(BlockTextIme, PreeditIsUnderlinedWithTheCaretInsideIt) {
    fw::TestApp t;
    auto view = t.open_view<Composer>({800, 600}, [](fw::Window&, fw::Context<Composer>&) {
        Composer c;
        c.text = "ab cd";
        c.caret = 2;
        return c;
    });
    // The view must be focused and painted once more before any input is simulated, or no handler
    // is registered to receive it.
    view.read(t).focus.focus(*t.window());
    t.run_until_idle();
    auto underlines = [&] { return t.scene().all<fw::Underline>(); };
    auto caret_x = [&] {
        std::vector<float> xs;
        for (const auto* q : t.scene().all<fw::Quad>())
            if (std::holds_alternative<fw::Hsla>(q->background) &&
                std::get<fw::Hsla>(q->background) == tok(theme::UiToken::caret))
                xs.push_back(q->bounds.origin.x);
        return xs;
    };
    EXPECT_TRUE(underlines().empty());

    // "ni" composed with the input method's caret after the n.
    t.simulate_preedit("ni", 1);
    // Without a composing range the preedit goes in at the caret, byte 2.
    EXPECT_EQ(view.read(t).text, "abni cd");
    ASSERT_EQ(view.read(t).marked, (ByteRange{2, 4}));
    auto lines = underlines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FLOAT_EQ(lines[0]->origin.x, LEFT + 20);
    EXPECT_FLOAT_EQ(lines[0]->width, 20);
    // The caret is one character into the composition, so it stands behind three characters in
    // all.
    EXPECT_EQ(caret_x(), std::vector<float>{LEFT + 30});

    // The composition grows, then commits: the underline goes, the caret
    // stands behind the committed character.
    t.simulate_preedit("nihao");
    ASSERT_EQ(underlines().size(), 1u);
    EXPECT_FLOAT_EQ(underlines()[0]->width, 50);
    EXPECT_EQ(caret_x(), std::vector<float>{LEFT + 70});
    t.simulate_commit("你好");
    EXPECT_EQ(view.read(t).text, "ab你好 cd");
    EXPECT_TRUE(underlines().empty());
    // The committed characters take six bytes, so the caret is at byte 8, yet it stands behind
    // four characters, 40 px in.
    EXPECT_EQ(caret_x(), std::vector<float>{LEFT + 40});
}

TEST(BlockTextReuse, UnchangedFramesShapeNothingAndEditsOnlyTheirBlock) {
    std::vector<BlockTextElement> texts;
    for (int i = 0; i < 40; ++i)
        texts.push_back(block(i + 1, model::RichText::plain("paragraph " + std::to_string(i))));
    ElementFixture f(texts);
    const int first = *f.counting.calls;
    // Each paragraph is a single line, so the first frame shapes exactly one line per block.
    EXPECT_EQ(first, 40);
    const auto measures = f.state().store->measures;

    // A caret blink: nothing shaped, nothing measured.
    f.edit([](TextsView& v) {
        v.texts[3].caret = 2;
        v.texts[3].caret_visible = true;
    });
    EXPECT_EQ(*f.counting.calls, first);
    EXPECT_EQ(f.state().store->measures, measures);
    EXPECT_EQ(f.quads(tok(theme::UiToken::caret)).size(), 1u);

    // One edited block measures again, alone.
    f.edit([](TextsView& v) { v.texts[7].text = model::RichText::plain("edited"); });
    // One shaping call and one measurement for the whole document mean that the other 39 blocks
    // were reused.
    EXPECT_EQ(*f.counting.calls, first + 1);
    EXPECT_EQ(f.state().store->measures, measures + 1);
    // Entry 7 of the list has block id 8, as the ids start at 1.
    EXPECT_EQ(f.state().layouts->at(8).lines[0].line->unwrapped.len, 6u);

    // A theme switch measures all of them.
    themes::STYLE_GENERATION.fetch_add(1);
    f.redraw();
    // The count is taken from the first frame: one for the edited block and 40 for the full pass.
    EXPECT_EQ(f.state().store->measures, measures + 41);
}

TEST(BlockTextReuse, AChangedTextKeepsItsUnchangedLines) {
    auto e = block(1, model::RichText::plain("one\ntwo\nthree"));
    ElementFixture f({e});
    EXPECT_EQ(*f.counting.calls, 3);
    // Only the middle line differs, so one more line is shaped.
    f.edit([](TextsView& v) { v.texts[0].text = model::RichText::plain("one\ntwo!\nthree"); });
    EXPECT_EQ(*f.counting.calls, 4);
    // A new first line moves all the others to new offsets, yet only "zero" is shaped: lines are
    // reused by content and not by position.
    f.edit([](TextsView& v) { v.texts[0].text = model::RichText::plain("zero\none\ntwo!\nthree"); });
    EXPECT_EQ(*f.counting.calls, 5);
    // The reused line must take its new offset: "zero\n", "one\n" and "two!\n" are 5 + 4 + 5 = 14
    // bytes.
    EXPECT_EQ(f.state().layouts->at(1).lines[3].offset, 14u);
}

TEST(BlockTextReuse, TheHighlighterRunsOnlyForANewTextOrLanguage) {
    auto runs = std::make_shared<int>(0);
    auto e = block(1, model::RichText::plain("let x = 1;"));
    e.style.code_text = true;
    // Returns no spans at all; the test only cares how often it is called.
    e.highlighter = Highlighter{"rust", [runs](std::string_view) {
                                    ++*runs;
                                    return std::optional<std::vector<highlight::HighlightSpan>>{};
                                }};
    ElementFixture f({e});
    EXPECT_EQ(*runs, 1);
    // Selecting or marking text changes how the block is painted but not what it says, so neither
    // may run the highlighter again.
    f.edit([](TextsView& v) { v.texts[0].selection = ByteRange{0, 3}; });
    f.edit([](TextsView& v) { v.texts[0].marked = ByteRange{0, 3}; });
    EXPECT_EQ(*runs, 1);
    f.edit([](TextsView& v) { v.texts[0].text = model::RichText::plain("let y = 1;"); });
    EXPECT_EQ(*runs, 2);
    // The text and the function stay the same here, so the changed key alone must cause the new
    // run.
    f.edit([](TextsView& v) { v.texts[0].highlighter->key = "go"; });
    EXPECT_EQ(*runs, 3);
}

TEST(BlockTextVisibility, LinesOutsideTheMaskAreNotPainted) {
    std::string code;
    for (int i = 0; i < 500; ++i) code += "line " + std::to_string(i) + "\n";
    auto e = block(1, model::RichText::plain(code));
    e.style.code_text = true;
    ElementFixture f({e});
    f.edit([](TextsView& v) {
        v.wrap = [](std::vector<fw::AnyElement> children) {
            // The clip is 220 px high and holds ten lines of 22 px out of the 500 numbered ones.
            auto clip = fw::div().w(400).h(220).overflow_hidden();
            for (auto& c : children) clip.child(std::move(c));
            return fw::into_any(std::move(clip));
        };
    });
    const auto runs = f.scene().all<fw::GlyphRunPrimitive>();
    EXPECT_GE(runs.size(), 10u);
    // One line more than fits is allowed, for a line that just touches the lower edge.
    EXPECT_LE(runs.size(), 11u);
}

}  // namespace
}  // namespace velto::text
