/*
 * Generates Rust, HTML and SQL source in memory, sized by LINES, and times the syntax highlighter
 * over it. Three of the benchmarks share run(), which calls highlight_syntax and reports spans,
 * line rate and byte throughput. The coloured Rust one has its own loop because it calls
 * highlight_code, and reports only the line rate. Each text is a function-local static, built
 * before the timed loop and reused when the library calls the benchmark function again.
 */
#include "core/highlight/highlight.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Sizes the generated texts and also feeds the lines_per_ms counters, so the two change together.
constexpr int LINES = 10'000;

// A mixed Rust file: items, strings, comments, macros, numbers and lifetimes.
std::string rust_file() {
    const char* block[] = {
        "/// Returns the sum of the values, 求和.\n",
        "pub fn total<'a>(values: &'a [u64], scale: f64) -> Result<u64, String> {\n",
        "    let mut sum = 0u64; // running total\n",
        "    for v in values.iter() { sum += *v * 0x1F + 3; }\n",
        "    println!(\"sum = {} ({:.2})\", sum, scale * 3.14);\n",
        "    if sum > 1_000 { return Err(format!(\"too big: {}\", sum)); }\n",
        "    let c = '\\n'; /* a block\n   comment */ Ok(sum)\n",
        "}\n",
        "\n",
        "struct Point { x: i32, y: i32 }\n",
    };
    std::string out;
    for (int i = 0; i < LINES;) {
        for (const char* line : block) {
            // Stops partway through the block when LINES is not a multiple of its ten entries, and
            // leaves i above LINES so that the outer loop ends too. With 10,000 the block is
            // repeated exactly 1,000 times.
            if (i++ == LINES) break;
            out += line;
        }
    }
    return out;
}

std::string html_file() {
    std::string out;
    for (int i = 0; i < LINES; ++i) out += "<div class=\"row\" data-id='7'><!-- c --> text <b>x</b></div>\n";
    return out;
}

void run(benchmark::State& state, const char* language, const std::string& code) {
    std::size_t spans = 0;
    for (auto _ : state) {
        auto out = velto::highlight::highlight_syntax(language, code);
        // Overwritten on each pass, so the counter shows the spans of one pass, not a running
        // total.
        spans = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["spans"] = static_cast<double>(spans);
    // kIsRate divides by elapsed seconds, and the 1000 turns that into milliseconds: 100
    // iterations in 2 seconds give 1,000,000 / 1000 / 2 = 500 lines per ms.
    state.counters["lines_per_ms"] = benchmark::Counter(
        static_cast<double>(LINES) * static_cast<double>(state.iterations()) / 1000.0, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(code.size() * state.iterations()));
}

void BM_Rust10kLines(benchmark::State& state) {
    static const std::string code = rust_file();
    run(state, "Rust", code);
}
BENCHMARK(BM_Rust10kLines)->Unit(benchmark::kMillisecond);

// The same with every span's colour taken from the current theme.
void BM_Rust10kLinesColoured(benchmark::State& state) {
    static const std::string code = rust_file();
    for (auto _ : state) {
        auto out = velto::highlight::highlight_code("Rust", code);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["lines_per_ms"] = benchmark::Counter(
        static_cast<double>(LINES) * static_cast<double>(state.iterations()) / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Rust10kLinesColoured)->Unit(benchmark::kMillisecond);

void BM_Sql10kLinesCaseFolded(benchmark::State& state) {
    static const std::string code = [] {
        std::string s;
        for (int i = 0; i < LINES; ++i) s += "SELECT name, count(*) FROM users WHERE age > 30 -- adults\n";
        return s;
    }();
    run(state, "SQL", code);
}
BENCHMARK(BM_Sql10kLinesCaseFolded)->Unit(benchmark::kMillisecond);

void BM_Html10kLines(benchmark::State& state) {
    static const std::string code = html_file();
    run(state, "HTML", code);
}
BENCHMARK(BM_Html10kLines)->Unit(benchmark::kMillisecond);

}  // namespace
