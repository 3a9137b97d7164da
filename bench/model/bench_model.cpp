/*
 * Measures what block sharing between document copies saves. Clone and equality are timed on
 * copies that still share their blocks, then again after unshare has forced each block apart. The
 * rest times a size estimate over the whole tree and the search for the ends two copies still
 * share after one edit. All documents come from big_document, built outside the timed loops.
 */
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
        // estimate_size adds to the total it is given, so it starts from zero in each iteration.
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
    // Nothing is written here: walking the list and reaching children through non-const references
    // is what makes the copies, so a const parameter would leave the blocks shared.
    for (Block& block : blocks) unshare(block.children);
}

void BM_DocumentDeepCopy(benchmark::State& state) {
    Document doc = big_document(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Document copy = doc.clone();
        // Inside the loop on purpose, since each new clone shares its blocks again.
        unshare(copy.blocks);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_DocumentDeepCopy)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_DocumentEqualityUnshared(benchmark::State& state) {
    Document doc = big_document(static_cast<std::size_t>(state.range(0)));
    Document copy = doc.clone();
    // Done before the loop, so only the comparison is timed, and it has to look at the contents
    // because no block is shared.
    unshare(copy.blocks);
    for (auto _ : state) {
        bool same = doc == copy;
        benchmark::DoNotOptimize(same);
    }
}
BENCHMARK(BM_DocumentEqualityUnshared)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// What a redraw after one keystroke asks of the list: the blocks the copy
// before the edit still shares at either end, the edit in the middle or at
// the end (where typing usually is).
void BM_SharedEndsAfterOneEdit(benchmark::State& state) {
    Document doc = big_document(static_cast<std::size_t>(state.range(0)));
    Document before = doc.clone();
    // Counts top-level blocks only. For 20,000 blocks, 800 are nested children, which leaves
    // 19,200: the edit hits index 9,600 or 19,199.
    const std::size_t at = state.range(1) == 0 ? doc.blocks.size() / 2 : doc.blocks.size() - 1;
    doc.blocks[at].text = RichText::plain("edited");
    for (auto _ : state) {
        auto ends = BlockList::shared_ends(before.blocks, doc.blocks);
        benchmark::DoNotOptimize(ends);
    }
}
BENCHMARK(BM_SharedEndsAfterOneEdit)
    ->Args({20'000, 0})
    ->Args({20'000, 1})
    ->ArgNames({"blocks", "at_end"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
