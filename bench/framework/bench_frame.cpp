// One frame (render, layout, prepaint, paint) of a tree of 5,000 elements.
#include <benchmark/benchmark.h>

#include "framework/app/elements.hpp"
#include "framework/label/label.hpp"
#include "framework/platform/test/test_app.hpp"

namespace {

// A scrolling column of identical rows. Box height plus padding asks for at least 24 per row, so
// 500 rows want 12,000 against a window height of 800.
struct Board {
    int rows = 500;
    fw::AnyElement render(fw::Window&, fw::Context<Board>&) {
        std::vector<fw::AnyElement> list;
        list.reserve(std::size_t(rows));
        for (int r = 0; r < rows; ++r) {
            auto row = fw::div()
                           .id({"row", r})
                           .flex()
                           .items_center()
                           .gap(4)
                           .p(4)
                           .rounded(4)
                           .bg(fw::rgb(0xFFFFFF))
                           .hover([](auto s) { return s.bg(fw::rgb(0xEEF2F7)); });
            // Eight boxes at 10 percent take 80 percent of the row's width, before gaps and
            // padding, leaving the rest for the label.
            for (int c = 0; c < 8; ++c) row.child(fw::div().w(fw::percent(10)).h(16).bg(fw::rgb(0x3A85F7)).rounded(2));
            row.child(fw::text("label text"));
            list.push_back(fw::into_any(std::move(row)));
        }
        // 500 rows of 10 elements: 5,000 elements plus the column.
        return fw::into_any(fw::div().size_full().flex().flex_col().overflow_y_scroll().children(std::move(list)));
    }
};

void BM_Frame5000(benchmark::State& state) {
    fw::TestApp t;
    t.open_view<Board>({1280, 800}, [](fw::Window&, fw::Context<Board>&) { return Board{}; });
    fw::Window* w = t.window();
    for (auto _ : state) {
        // Draws directly instead of going through notify() and run_until_idle(), so an unchanged
        // view still gives one frame per iteration.
        w->draw();
        benchmark::DoNotOptimize(w->scene().primitives.size());
    }
    // Primitive count of the last frame; compare it between runs before comparing times, since a
    // different count means different paint work.
    state.counters["primitives"] = double(w->scene().primitives.size());
}
BENCHMARK(BM_Frame5000)->Unit(benchmark::kMillisecond);

// The same with labels shaped by the text system (cached after the first frame).
void BM_Frame5000WithText(benchmark::State& state) {
    fw::install_text_system(std::make_shared<fw::TextSystem>());
    BM_Frame5000(state);
    // The text system was installed outside this function's own state, so it is cleared here;
    // otherwise a benchmark run later in the same process could still shape its labels.
    fw::set_text_layouter(nullptr);
}
BENCHMARK(BM_Frame5000WithText)->Unit(benchmark::kMillisecond);

}  // namespace
