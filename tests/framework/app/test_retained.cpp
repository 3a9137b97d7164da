// Kept subtrees: built once while their key holds, placed wherever the
// parent lays them out, still answering the pointer and keeping their state.

#include "framework/app/retained.hpp"

#include <gtest/gtest.h>

#include "framework/app/elements.hpp"
#include "framework/label/label.hpp"
#include "framework/platform/test/test_app.hpp"
#include "framework/text/text.hpp"

namespace {

using fw::bounds;

const fw::Hsla RETAINED_GREEN = fw::rgb(0x00FF00), RETAINED_RED = fw::rgb(0xFF0000);

// A spacer of `top` px above one kept row whose cell turns red under the pointer.
struct Rows {
    float top = 10;
    std::uint64_t key = 1;
    float width = 200;
    int copies = 1;  // users of the one slot in a frame
    int builds = 0;
    int clicks = 0;
    std::vector<std::shared_ptr<int>> states;  // the state each build took
    // Where the first cell's bounds recorder last saw it, and how often it ran.
    std::shared_ptr<std::pair<fw::Bounds, int>> seen = std::make_shared<std::pair<fw::Bounds, int>>();

    fw::AnyElement render(fw::Window& window, fw::Context<Rows>& cx) {
        auto column = fw::div().size_full().flex().flex_col().child(fw::div().h(top));
        for (int copy = 0; copy < copies; ++copy) {
            column.child(fw::retained(window, {"kept", 1}, key + std::uint64_t(copy) * 100, width, [&, copy] {
                ++builds;
                states.push_back(window.element_state<int>(0xC0FFEE));
                return fw::into_any(fw::div().flex().h(30).child(
                    fw::div()
                        .id({"cell", copy})
                        .w(50 + 10 * float(copy))
                        .h(20)
                        .bg(RETAINED_GREEN)
                        .hover([](auto s) { return s.bg(RETAINED_RED); })
                        .on_bounds([seen = copy == 0 ? seen : nullptr](fw::Bounds b, fw::Window&, fw::App&) {
                            if (!seen) return;
                            seen->first = b;
                            ++seen->second;
                        })
                        .on_click(cx.listener(
                            [](Rows& r, const fw::ClickEvent&, fw::Window&, fw::Context<Rows>&) { ++r.clicks; }))));
            }));
        }
        return fw::into_any(std::move(column));
    }
};

struct RetainedFixture {
    fw::TestApp t;
    fw::Entity<Rows> rows = t.open_view<Rows>({400, 300}, [](fw::Window&, fw::Context<Rows>&) { return Rows{}; });
    Rows& r() { return const_cast<Rows&>(rows.read(t.app())); }
    template <class F>
    void change(F&& fn) {
        (void)rows.update(t.app(), [&](Rows& v, fw::Context<Rows>& cx) {
            fn(v);
            cx.notify();
        });
        t.run_until_idle();
    }
    std::vector<fw::Bounds> green_quads() {
        std::vector<fw::Bounds> out;
        for (auto* q : t.scene().all<fw::Quad>())
            if (auto* c = std::get_if<fw::Hsla>(&q->background); c && *c == RETAINED_GREEN) out.push_back(q->bounds);
        return out;
    }
};

TEST(Retained, BuildsOnlyForANewKeyOrWidthAndFollowsItsPlace) {
    struct Step {
        const char* what;
        float top;
        std::uint64_t key;
        float width;
        int builds;  // after the step
        fw::Bounds cell;
    } steps[] = {
        {"first frame", 10, 1, 200, 1, bounds(0, 10, 50, 20)},
        {"redraw", 10, 1, 200, 1, bounds(0, 10, 50, 20)},
        {"moved down by its parent", 40, 1, 200, 1, bounds(0, 40, 50, 20)},
        {"new key", 40, 2, 200, 2, bounds(0, 40, 50, 20)},
        {"new width", 40, 2, 300, 3, bounds(0, 40, 50, 20)},
        {"moved back up", 0, 2, 300, 3, bounds(0, 0, 50, 20)},
    };
    RetainedFixture f;
    for (const Step& s : steps) {
        f.change([&](Rows& r) {
            r.top = s.top;
            r.key = s.key;
            r.width = s.width;
        });
        const int recorded = f.r().seen->second;
        f.change([](Rows&) {});
        EXPECT_EQ(f.r().seen->first, s.cell) << s.what << ": the recorder runs in reused frames";
        EXPECT_GT(f.r().seen->second, recorded) << s.what;
        EXPECT_EQ(f.r().builds, s.builds) << s.what;
        EXPECT_EQ(f.t.bounds_of({"cell", 0}), s.cell) << s.what;
        EXPECT_EQ(f.green_quads(), std::vector<fw::Bounds>{s.cell}) << s.what;
    }
}

TEST(Retained, AReusedSubtreeAnswersThePointerAndKeepsItsState) {
    RetainedFixture f;
    f.change([](Rows& r) { r.top = 50; });
    f.change([](Rows& r) { r.top = 60; });
    ASSERT_EQ(f.r().builds, 1);
    // Hover restyles without a build; the click reaches the kept listener.
    f.t.simulate_mouse_move({20, 70});
    f.t.run_until_idle();
    EXPECT_TRUE(f.green_quads().empty()) << "the hovered cell is red";
    ASSERT_TRUE(f.t.simulate_click({"cell", 0}));
    f.t.run_until_idle();
    EXPECT_EQ(f.r().clicks, 1);
    f.t.simulate_mouse_move({300, 250});
    f.t.run_until_idle();
    EXPECT_EQ(f.green_quads().size(), 1u);
    EXPECT_EQ(f.r().builds, 1);
    // The state the build took is the one still held after reused frames.
    *f.r().states[0] = 7;
    f.change([](Rows&) {});
    f.change([](Rows& r) { r.key = 5; });
    ASSERT_EQ(f.r().states.size(), 2u);
    EXPECT_EQ(f.r().states[1], f.r().states[0]);
    EXPECT_EQ(*f.r().states[1], 7);
}

TEST(Retained, TwoUsersOfOneSlotEachDrawTheirOwn) {
    RetainedFixture f;
    f.change([](Rows& r) { r.copies = 2; });
    EXPECT_EQ(f.t.bounds_of({"cell", 0}), bounds(0, 10, 50, 20));
    EXPECT_EQ(f.t.bounds_of({"cell", 1}), bounds(0, 40, 60, 20));
    EXPECT_EQ(f.green_quads().size(), 2u);
}

// A kept row inside a kept block: the inner one replays while the outer one
// is recorded afresh, and the outer record then carries what the inner noted.
struct Nested {
    std::uint64_t outer_key = 1;
    std::shared_ptr<int> runs = std::make_shared<int>(0);  // the leaf's bounds recorder

    fw::AnyElement render(fw::Window& window, fw::Context<Nested>&) {
        auto inner = [&] {
            return fw::retained(window, {"inner", 1}, 1, 200, [&] {
                return fw::into_any(
                    fw::div().id({"leaf", 0}).w(40).h(20).on_bounds([runs = runs](fw::Bounds, fw::Window&, fw::App&) {
                        ++*runs;
                    }));
            });
        };
        return fw::into_any(fw::div()
                                .size_full()
                                .flex()
                                .flex_col()
                                .child(fw::div().h(10))
                                .child(fw::retained(window, {"outer", 1}, outer_key, 200, [&] {
                                    return fw::into_any(fw::div().flex().flex_col().child(inner()));
                                })));
    }
};

TEST(Retained, AnOuterRecordKeepsWhatAnInnerReplayNoted) {
    fw::TestApp t;
    auto view = t.open_view<Nested>({400, 300}, [](fw::Window&, fw::Context<Nested>&) { return Nested{}; });
    auto step = [&](std::uint64_t key) {
        (void)view.update(t.app(), [&](Nested& n, fw::Context<Nested>& cx) {
            n.outer_key = key;
            cx.notify();
        });
        t.run_until_idle();
    };
    // Both built; both replayed; the outer one built again around the
    // replayed inner one; then the outer one replayed alone.
    for (const std::uint64_t key : {1, 1, 2, 2, 3}) {
        const int runs = *view.read(t.app()).runs;
        step(key);
        EXPECT_GT(*view.read(t.app()).runs, runs) << "key " << key << ": the leaf's recorder runs";
        EXPECT_EQ(t.bounds_of({"leaf", 0}), bounds(0, 10, 40, 20)) << "key " << key;
    }
}

// A kept line of text above one drawn afresh each frame.
struct Lines {
    std::uint64_t key = 1;
    std::string below = "Typed below";

    fw::AnyElement render(fw::Window& window, fw::Context<Lines>&) {
        return fw::into_any(
            fw::div()
                .size_full()
                .flex()
                .flex_col()
                .child(fw::retained(window, {"kept-line", 1}, key, 300,
                                    [] { return fw::into_any(fw::div().child(fw::text("Kept words"))); }))
                .child(fw::text(below)));
    }
};

// A replayed paint hands the frame the glyphs it recorded, not copies of
// them: the kept line's run holds the very list the frame before held, while
// the line built again holds a list of its own, equal to the old one where
// its text is the same.
TEST(Retained, AReplayedRunSharesItsGlyphsWithTheFrameBefore) {
    fw::install_text_system(std::make_shared<fw::TextSystem>());
    fw::TestApp t;
    auto view = t.open_view<Lines>({400, 300}, [](fw::Window&, fw::Context<Lines>&) { return Lines{}; });
    t.run_until_idle();
    auto runs = [&] {
        std::vector<fw::GlyphRunPrimitive> out;
        for (const auto* g : t.scene().all<fw::GlyphRunPrimitive>()) out.push_back(*g);
        return out;
    };
    auto step = [&](std::uint64_t key, std::string below) {
        (void)view.update(t.app(), [&](Lines& l, fw::Context<Lines>& cx) {
            l.key = key;
            l.below = std::move(below);
            cx.notify();
        });
        t.run_until_idle();
    };
    const auto first = runs();
    ASSERT_EQ(first.size(), 2u);
    ASSERT_FALSE(first[0].glyphs.empty());

    step(1, "Typed below, more");
    const auto second = runs();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_TRUE(second[0].glyphs.shares(first[0].glyphs)) << "the kept line replays its own glyphs";
    EXPECT_FALSE(second[1].glyphs.shares(first[1].glyphs));
    EXPECT_NE(second[1].glyphs, first[1].glyphs);

    step(2, "Typed below, more");
    const auto third = runs();
    ASSERT_EQ(third.size(), 2u);
    EXPECT_FALSE(third[0].glyphs.shares(second[0].glyphs)) << "a new key builds the line again";
    EXPECT_EQ(third[0].glyphs, second[0].glyphs);
    EXPECT_EQ(third[1].glyphs, second[1].glyphs);
    EXPECT_EQ(third[0].glyphs.pens(), second[0].glyphs.pens());
}

}  // namespace
