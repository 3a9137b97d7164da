// A window's pixels kept from frame to frame and repainted only where the
// scene changed must equal a full repaint, pixel for pixel, through edits,
// caret blinks and moves, selection drags, popovers, scrolls and resizes;
// small changes must repaint a small part of the window only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/elements.hpp"
#include "framework/app/window.hpp"
#include "framework/label/label.hpp"
#include "framework/platform/test/test_app.hpp"
#include "framework/platform/test/test_window.hpp"
#include "framework/scene/scene.hpp"
#include "framework/text/text.hpp"

namespace {

// Puts a page through a list of named edits and, after each one, compares the pixels the test
// window kept with a fresh capture of the same scene. What the page shows comes from one shared
// state object: a step changes it, notifies the view, and the next render rebuilds the elements
// from it. The steps run in order on one window, so each starts from the pixels and state the
// earlier ones left. The last test opens no window and checks the area computed for two hand-built
// scenes that differ in one glyph.
struct RepaintPageState {
    std::vector<std::string> lines;
    int caret_line = 3;
    bool caret = true;
    // Both ends are inclusive row indices. The pair -1, -1 selects nothing, because rows count
    // from 0 and none satisfies i <= -1.
    int select_from = -1, select_to = -1;
    bool popover = false;
    std::string card = "A rounded card clips its text";
    std::string note = "A bordered note";
    // A caret drawn over a line of text, `marker_x` from the row's left edge.
    int marker_row = 1;
    float marker_x = 40;
    // A mark just inside the note's border, `note_mark_x` from its left edge.
    float note_mark_x = 100;
};

// Keeps no state of its own: the whole element tree is rebuilt from `s` on each render, so an edit
// to the state shows only once the view has been notified and drawn again.
struct RepaintPage {
    std::shared_ptr<RepaintPageState> s;
    fw::AnyElement render(fw::Window&, fw::Context<RepaintPage>&) {
        std::vector<fw::AnyElement> rows;
        for (int i = 0; i < int(s->lines.size()); ++i) {
            // With select_from 2 and select_to 4, rows 2, 3 and 4 are tinted. Setting both ends to
            // 2 tints that single row.
            bool selected = i >= s->select_from && i <= s->select_to;
            auto row = fw::div()
                           .id({"row", i})
                           .flex()
                           .flex_shrink_0()
                           .items_center()
                           .h(22)
                           .p(2)
                           .child(fw::text(s->lines[std::size_t(i)]));
            // The tint is translucent, so painting it over kept pixels that already hold it would
            // darken them. The changed area has to be rebuilt from the background up to equal a
            // full repaint.
            if (selected) row.bg(fw::rgba(0x3A85F755));
            // This caret is an ordinary flex child after the text, so it moves along when the line
            // grows or shrinks. The fixed row height keeps the rows below in place when it blinks.
            if (i == s->caret_line && s->caret) row.child(fw::div().w(2).h(18).bg(fw::rgb(0x111111)));
            // The marker is positioned absolutely against its row, which is why the row is made
            // relative. It takes no room in the layout and can lie across glyphs, so moving it
            // must restore the text it covered.
            if (i == s->marker_row)
                row.relative().child(fw::div().absolute().left(s->marker_x).top(2).w(2).h(18).bg(fw::rgb(0x111111)));
            rows.push_back(fw::into_any(std::move(row)));
        }
        // Three stacked parts exercise different painting: a card that clips to rounded corners, a
        // note whose mark sits close to its border, and a list filling the rest. Forty rows of 22
        // come to 880, well over the window's 360, so the list has something to scroll.
        auto page =
            fw::div()
                .size_full()
                .flex()
                .flex_col()
                .bg(fw::rgb(0xFAFAFA))
                .child(fw::div().m(8).p(8).rounded(12).overflow_hidden().bg(fw::rgb(0xE8F0FE)).child(fw::text(s->card)))
                .child(
                    fw::div()
                        .m_x(8)
                        .p(6)
                        .border(3)
                        .border_color(fw::rgb(0x3366CC))
                        .rounded(6)
                        .bg(fw::rgb(0xFFF4E0))
                        .relative()
                        .child(fw::text(s->note))
                        .child(fw::div().absolute().left(s->note_mark_x).top(0.5f).w(2).h(9.5f).bg(fw::rgb(0x111111))))
                .child(fw::div().id("list").flex_1().flex().flex_col().overflow_y_scroll().children(std::move(rows)));
        // Deferred so that it is drawn over the page rather than in its flow. The shadow spills
        // outside the 180 by 90 box, so opening and closing it changes pixels beyond the box
        // itself.
        if (s->popover)
            page.child(fw::deferred(fw::anchored().position({60, 90}).child(
                                        fw::div()
                                            .w(180)
                                            .h(90)
                                            .p(8)
                                            .rounded(8)
                                            .bg(fw::rgb(0xFFFFFF))
                                            .shadow({fw::BoxShadow{fw::rgba(0x00000040), {0, 4}, 12, 0}})
                                            .child(fw::text("A popover"))))
                           .priority(1));
        return fw::into_any(std::move(page));
    }
};

TEST(PartialRepaint, EqualsAFullRepaintThroughASequenceOfChanges) {
    fw::install_text_system(std::make_shared<fw::TextSystem>());
    fw::TestApp t;
    auto state = std::make_shared<RepaintPageState>();
    for (int i = 0; i < 40; ++i) state->lines.push_back("Line " + std::to_string(i) + " of ordinary words");
    auto view = t.open_view<RepaintPage>({480, 360},
                                         [&](fw::Window&, fw::Context<RepaintPage>&) { return RepaintPage{state}; });
    fw::TestWindow& tw = *t.test_window();
    // Keeping pixels is switched on before this refresh, so one complete frame is already held
    // when the first step runs and that step can be judged as a partial repaint.
    tw.keep_pixels();
    t.window()->refresh();
    t.run_until_idle();
    // 480 * 360 is 172,800 pixels. It is the starting size and stays the yardstick for partial
    // repaints even after the resize step.
    const std::int64_t whole = 480 * 360;

    // Wraps an edit in a callable that the step runs later. `fn` is captured by value because the
    // parameter is gone once this returns; the view and app are captured by reference and outlive
    // the steps.
    auto change = [&](std::function<void(RepaintPageState&)> fn) {
        return [&, fn] {
            (void)view.update(t.app(), [&](RepaintPage& p, fw::Context<RepaintPage>& cx) {
                fn(*p.s);
                cx.notify();
            });
        };
    };
    // Whole requires every pixel of the window to be repainted, Part fewer than half of the
    // starting window, and Letter also sets a much tighter limit on top of Part.
    enum class Expect { Part, Whole, Letter };
    struct Step {
        const char* name;
        std::function<void()> act;
        Expect expect;
    };
    // The order matters: the drag steps build on select_from being 2, and closing the popover must
    // uncover the text that was typed beneath it while it was open.
    const Step steps[] = {
        {"a letter typed", change([](RepaintPageState& s) { s.lines[3] += "x"; }), Expect::Part},
        {"another letter", change([](RepaintPageState& s) { s.lines[3] += "y"; }), Expect::Letter},
        {"a letter inside a line", change([](RepaintPageState& s) { s.lines[5].insert(7, "q"); }), Expect::Part},
        {"a letter replaced", change([](RepaintPageState& s) { s.lines[5][2] = 'x'; }), Expect::Part},
        {"the last letter deleted", change([](RepaintPageState& s) { s.lines[3].pop_back(); }), Expect::Letter},
        {"caret blinks off", change([](RepaintPageState& s) { s.caret = false; }), Expect::Part},
        {"caret blinks on", change([](RepaintPageState& s) { s.caret = true; }), Expect::Part},
        {"selection drag starts", change([](RepaintPageState& s) { s.select_from = s.select_to = 2; }), Expect::Part},
        {"selection drag grows", change([](RepaintPageState& s) { s.select_to = 6; }), Expect::Part},
        {"selection drag shrinks", change([](RepaintPageState& s) { s.select_to = 4; }), Expect::Part},
        {"popover opens", change([](RepaintPageState& s) { s.popover = true; }), Expect::Part},
        {"typing under the popover", change([](RepaintPageState& s) { s.lines[4] += " under"; }), Expect::Part},
        {"popover closes", change([](RepaintPageState& s) { s.popover = false; }), Expect::Part},
        {"text in the rounded card", change([](RepaintPageState& s) { s.card += " and grows"; }), Expect::Part},
        {"text in the bordered note", change([](RepaintPageState& s) { s.note += " grows"; }), Expect::Part},
        {"a mark moves beside a border", change([](RepaintPageState& s) { s.note_mark_x = 140.5f; }), Expect::Part},
        {"and along it", change([](RepaintPageState& s) { s.note_mark_x = 181.25f; }), Expect::Part},
        {"caret moves along a line", change([](RepaintPageState& s) { s.marker_x = 47; }), Expect::Part},
        {"caret moves again", change([](RepaintPageState& s) { s.marker_x = 83.5f; }), Expect::Part},
        {"scroll",
         [&] {
             t.simulate_scroll({200, 200}, {0, -60});
         },
         Expect::Whole},
        {"typing after the scroll", change([](RepaintPageState& s) { s.lines[8] += "z"; }), Expect::Part},
        {"resize",
         [&] {
             tw.simulate_resize({520, 380});
         },
         Expect::Whole},
        {"nothing changed", [&] { t.window()->refresh(); }, Expect::Part},
    };
    for (const Step& step : steps) {
        step.act();

        // The frame is drawn here; reading the pixels before this would compare the state from
        // before the step.
        t.run_until_idle();
        auto kept = tw.pixels();
        // Paints the window's current scene from scratch. Both images come from the same scene, so
        // a difference points to what was repainted and not to layout.
        auto full = tw.capture(tw.scene());
        ASSERT_TRUE(kept && full) << step.name;
        ASSERT_EQ(kept->width, full->width) << step.name;
        std::size_t differ = 0;
        // Each pass covers the four bytes of one RGBA pixel, so `differ` counts pixels, and a
        // difference in alpha alone counts too.
        for (std::size_t i = 0; i < kept->rgba.size(); i += 4)
            if (!std::equal(kept->rgba.begin() + long(i), kept->rgba.begin() + long(i) + 4,
                            full->rgba.begin() + long(i)))
                ++differ;
        EXPECT_EQ(differ, 0u) << step.name << ": pixels differ from a full repaint";
        // Taken from the captured frame because the window changes size: after the resize it is
        // 520 * 380, or 197,600, and no longer `whole`.
        const std::int64_t size = std::int64_t(full->width) * full->height;
        if (step.expect == Expect::Whole) {
            EXPECT_EQ(tw.repainted(), size) << step.name;
        } else {
            EXPECT_LT(tw.repainted(), whole / 2) << step.name;
        }
        // A letter at the end of a line repaints around that letter and the
        // caret, not the whole line.
        if (step.expect == Expect::Letter) {
            // The limit is 2,400 pixels. A full row is 480 by 22, or 10,560, so repainting the
            // entire line would fail.
            EXPECT_LT(tw.repainted(), 60 * 40) << step.name;
        }
    }
}

// A glyph redrawn in place (the same pens, another glyph) repaints from its
// own pen to past the next glyph's: its ink may reach as far as its
// advance, and a three-em dash's reaches well beyond two ems.
TEST(PartialRepaint, AGlyphReplacedInPlaceRepaintsAsFarAsItsAdvance) {
    // Pens sit at 0, 10, 58 and 68 from an origin of 100. Only the second glyph's id varies
    // between calls, and the 48 units to the next pen are three ems at size 16.
    auto scene_with = [](std::uint32_t dash) {
        fw::GlyphRunPrimitive run;
        run.font = 1;
        run.font_size = 16;
        run.origin = {100, 50};
        run.color = fw::rgb(0x111111);
        run.glyphs = {{7, {0, 0}}, {dash, {10, 0}}, {8, {58, 0}}, {9, {68, 0}}};
        fw::Scene s;
        s.size = {400, 100};
        s.primitives.push_back({run, std::nullopt, 1, 0});
        return s;
    };
    const auto area = fw::repaint_area(scene_with(20), scene_with(21));
    ASSERT_FALSE(area.empty());
    // Starting from the infinities lets the first rectangle set both edges. An empty area would
    // leave them infinite, hence the check before this.
    float left = INFINITY, right = -INFINITY;
    for (const fw::Bounds& b : area) {
        left = std::min(left, b.left());
        right = std::max(right, b.right());
    }
    EXPECT_LE(left, 100 + 10 - 16) << "an em before the replaced glyph's pen";
    EXPECT_GE(right, 100 + 58 + 2 * 16) << "two ems past the next glyph's pen";
    // Worked out, the left edge must be at most 94, and the right edge at least 190 but below 200.
    EXPECT_LT(right, 100 + 68 + 2 * 16) << "not the whole run";
}

}  // namespace
