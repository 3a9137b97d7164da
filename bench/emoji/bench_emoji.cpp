/*
 * Times the emoji code without a window: parsing the table, searching it with several kinds of
 * query, and finding one entry by name. The search dereferences the shared table before its loop,
 * so setup done on first access is not timed.
 */
#include "core/emoji/emoji.hpp"

#include <benchmark/benchmark.h>

using namespace velto;

static void BM_ParseTable(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(emoji::parse_emoji_table());
}
BENCHMARK(BM_ParseTable);

// One keystroke in the picker's search field.
static void BM_Search(benchmark::State& state, const char* query) {
    (void)*emoji::EMOJI_TABLE;
    for (auto _ : state) benchmark::DoNotOptimize(emoji::search_emoji(query));
}
BENCHMARK_CAPTURE(BM_Search, single_letter, "s");
BENCHMARK_CAPTURE(BM_Search, word, "smile");
BENCHMARK_CAPTURE(BM_Search, chinese, "笑");
BENCHMARK_CAPTURE(BM_Search, two_terms, "heart love");

static void BM_EmojiByName(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(emoji::emoji_by_name("black_square_button"));
}
BENCHMARK(BM_EmojiByName);
