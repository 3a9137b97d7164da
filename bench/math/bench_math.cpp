#include <benchmark/benchmark.h>

#include <thread>

#include "src/math/math.hpp"

using namespace velto::math;

namespace {

fw::TextSystem& text() {
    static fw::TextSystem* ts = [] {
        auto* t = new fw::TextSystem();
        (void)register_math_fonts(*t);
        return t;
    }();
    return *ts;
}

constexpr const char* FORMULA = "x = \\frac{-b \\pm \\sqrt{b^2-4ac}}{2a}";

// A new thread gets a new engine heap: this is the cost of the first formula.
void BM_FirstFormula(benchmark::State& state) {
    text();
    for (auto _ : state) {
        std::thread t([] {
            auto l = layout_formula(FORMULA, false, 16, fw::black(), 0, text());
            benchmark::DoNotOptimize(l);
        });
        t.join();
    }
}
BENCHMARK(BM_FirstFormula)->Unit(benchmark::kMillisecond);

// The engine is up; a new cache key each time, so engine, reading and walk all run.
void BM_WarmFormula(benchmark::State& state) {
    layout_formula(FORMULA, false, 16, fw::black(), 0, text());
    std::uint32_t base = 1;
    for (auto _ : state) {
        auto l = layout_formula(FORMULA, false, 16, fw::black(), base++, text());
        benchmark::DoNotOptimize(l);
    }
}
BENCHMARK(BM_WarmFormula)->Unit(benchmark::kMillisecond);

void BM_WarmMatrix(benchmark::State& state) {
    const char* src =
        "\\begin{pmatrix}a_{11}&a_{12}&a_{13}\\\\a_{21}&a_{22}&a_{23}\\\\a_{31}&a_{32}&a_{33}\\end{pmatrix}";
    layout_formula(src, false, 16, fw::black(), 0, text());
    std::uint32_t base = 1;
    for (auto _ : state) {
        auto l = layout_formula(src, false, 16, fw::black(), base++, text());
        benchmark::DoNotOptimize(l);
    }
}
BENCHMARK(BM_WarmMatrix)->Unit(benchmark::kMillisecond);

// A formula shown again: one cache lookup.
void BM_CachedFormula(benchmark::State& state) {
    layout_formula(FORMULA, false, 16, fw::black(), 0, text());
    for (auto _ : state) {
        auto l = layout_formula(FORMULA, false, 16, fw::black(), 0, text());
        benchmark::DoNotOptimize(l);
    }
}
BENCHMARK(BM_CachedFormula);

// A card's formula piece on a redraw: the first layout and the shrunk one
// are both cache hits.
void BM_PreviewPieceShrunk(benchmark::State& state) {
    const char* wide = "a_1+a_2+a_3+a_4+a_5+a_6+a_7+a_8+a_9+a_{10}+a_{11}+a_{12}+a_{13}+a_{14}+a_{15}+a_{16}";
    inline_formula_element(0, wide, 40, fw::black(), 0, text());
    for (auto _ : state) {
        auto piece = inline_formula_element(0, wide, 40, fw::black(), 0, text());
        benchmark::DoNotOptimize(piece);
    }
}
BENCHMARK(BM_PreviewPieceShrunk);

}  // namespace
