/*
 * Times turning a flat list of rows into a tree and then listing the rows that show, for 1,000 and
 * 10,000 rows. The rows and the set of expanded ids are made once; each pass rebuilds the tree and
 * the list from them.
 */
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/tree/tree.hpp"

using namespace velto;

namespace {

struct Row {
    std::string id;
    std::optional<std::string> parent;
    std::uint64_t created = 0;
    std::uint64_t order = 0;
};

// Rows with random parents among the earlier rows, a third at the top.
std::vector<Row> make_rows(int n) {
    // The fixed seed gives the same tree on every run, so figures can be compared.
    std::mt19937 rng(7);
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        Row r{"doc-" + std::to_string(i), std::nullopt, static_cast<std::uint64_t>(1'700'000'000 + rng() % 1000), 0};
        // A parent's index is always below i, so no cycle can form, and row 0 stays at the top.
        if (i > 0 && rng() % 3 != 0) r.parent = "doc-" + std::to_string(rng() % static_cast<unsigned>(i));
        rows.push_back(std::move(r));
    }
    return rows;
}

// The sidebar rebuilds the tree and its visible rows on every frame.
void BM_BuildTreeAndVisibleRows(benchmark::State& state) {
    auto rows = make_rows(static_cast<int>(state.range(0)));
    std::unordered_set<std::string> expanded;
    // Every fourth row is open: 250 of 1,000.
    for (std::size_t i = 0; i < rows.size(); i += 4) expanded.insert(rows[i].id);
    for (auto _ : state) {
        auto tree = tree::build_entry_tree(rows);
        auto visible =
            tree::visible_rows(tree, [&](std::string_view id) { return expanded.contains(std::string(id)); });
        benchmark::DoNotOptimize(visible.data());
    }
}
BENCHMARK(BM_BuildTreeAndVisibleRows)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
