// One frame of a menu with 60 visible rows, each an icon and a title cut to
// its row with "…": render, layout, prepaint and paint into the scene.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "framework/label/label.hpp"
#include "framework/platform/test/test_app.hpp"
#include "src/ui/highlight_text.hpp"
#include "src/ui/widgets.hpp"

namespace {

using namespace velto;

// The whole menu is built again on each render; only the titles are kept between frames.
struct Menu {
    std::vector<std::string> titles;
    fw::AnyElement render(fw::Window&, fw::Context<Menu>&) {
        auto menu = ui::popover_surface().w(240).flex_col().p_y(5);
        for (std::size_t i = 0; i < titles.size(); ++i) {
            // Every fifth row shows a search match.
            std::optional<ui::TextHighlight> match;
            // With 60 titles this marks rows 0, 5, 10 and so on, 12 in all.
            if (i % 5 == 0) match = ui::TextHighlight{3, 12, ui::rgb_color(ui::ACCENT_COLOR)};
            std::move(menu).child(ui::menu_row(fw::ElementId("row", std::int64_t(i)), fmt::format("row-{}", i))
                                      .child(ui::icon("doc", 16, ui::rgb_color(ui::TEXT_COLOR)))
                                      .child(fw::div().flex_col().flex_1().min_w(0).overflow_hidden().truncate().child(
                                          ui::HighlightText(titles[i], match))));
        }
        return fw::into_any(fw::div().size_full().child(std::move(menu)));
    }
};

// The text system is installed before the window opens, so the first layout already has it. The
// window is 2,000 high, which leaves about 33 for each of the 60 rows.
void BM_MenuRows60(benchmark::State& state) {
    fw::install_text_system(std::make_shared<fw::TextSystem>());
    fw::TestApp t;
    t.open_view<Menu>({400, 2000}, [](fw::Window&, fw::Context<Menu>&) {
        Menu m;
        for (int i = 0; i < 60; ++i)
            m.titles.push_back(fmt::format("第 {} 篇笔记：会议记录、读书摘要与下周的计划安排 Weekly notes {}", i, i));
        return m;
    });
    fw::Window* w = t.window();
    for (auto _ : state) {
        // Draws directly, with no change to the menu between passes.
        w->draw();
        benchmark::DoNotOptimize(w->scene().primitives.size());
    }
    // Read after the loop, so it counts the primitives of the last frame drawn.
    state.counters["primitives"] = double(w->scene().primitives.size());
    // The layouter is global to the program; clearing it keeps this one from reaching benchmarks
    // that run later.
    fw::set_text_layouter(nullptr);
}
BENCHMARK(BM_MenuRows60)->Unit(benchmark::kMillisecond);

}  // namespace
