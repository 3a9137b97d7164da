#include <benchmark/benchmark.h>

#include "bench/model/big_document.hpp"

using namespace velto::model;
using velto::bench::big_document;

namespace {

void BM_DocumentClone(benchmark::State& state) {
    Document doc = big_document(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Document copy = doc.clone();
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_DocumentClone)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_DocumentEquality(benchmark::State& state) {
    Document doc = big_document(static_cast<std::size_t>(state.range(0)));
    Document copy = doc.clone();
    for (auto _ : state) {
        bool same = doc == copy;
        benchmark::DoNotOptimize(same);
    }
}
BENCHMARK(BM_DocumentEquality)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_EstimateSize(benchmark::State& state) {
    Document doc = big_document(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::uint64_t total = 0;
        walk_blocks(doc.blocks, [&](const Block& b) { estimate_size(b, total); });
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_EstimateSize)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// Mutable access copies every shared block: the cost of a copy without sharing.
void unshare(BlockList& blocks) {
    for (Block& block : blocks) unshare(block.children);
}

void BM_DocumentDeepCopy(benchmark::State& state) {
    Document doc = big_document(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Document copy = doc.clone();
        unshare(copy.blocks);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_DocumentDeepCopy)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_DocumentEqualityUnshared(benchmark::State& state) {
    Document doc = big_document(static_cast<std::size_t>(state.range(0)));
    Document copy = doc.clone();
    unshare(copy.blocks);
    for (auto _ : state) {
        bool same = doc == copy;
        benchmark::DoNotOptimize(same);
    }
}
BENCHMARK(BM_DocumentEqualityUnshared)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace
