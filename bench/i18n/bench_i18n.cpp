#include <string>

#include <benchmark/benchmark.h>

#include "core/i18n/i18n.hpp"
#include "core/i18n/text.hpp"

using namespace velto;

// A frame translates every label it draws; the 12-byte group is the largest.
static void BM_TrHit(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(i18n::tr("我的文档", true));
}
BENCHMARK(BM_TrHit);

static void BM_TrMiss(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(i18n::tr("不在表里的", true));
}
BENCHMARK(BM_TrMiss);

// The document information panel counts a whole document at once.
static void BM_WordCount(benchmark::State& state) {
    std::string text;
    while (text.size() < 1'000'000) text += "The quick brown fox 跳过了懒狗，release 1.2.3 notes 😀\n";
    for (auto _ : state) benchmark::DoNotOptimize(app::word_count(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WordCount);
