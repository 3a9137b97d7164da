/*
 * Times reads from the current theme, the adaptation of colours for the dark appearance, and the
 * parsing of a theme's CSS. Theme files are read from the assets folder before a loop starts, so
 * disk time stays out of the figures. The benchmarks share two pieces of global state: the
 * installed theme, which stays in place afterwards, and theme::DARK_MODE, which each one that sets
 * it puts back to false for those that run next.
 */
#include <fstream>
#include <sstream>

#include <benchmark/benchmark.h>

#include "core/themes/themes.hpp"

namespace {

using namespace velto;

// The name is given without folder or extension: "notion" reads themes/notion.css under
// VELTO_ASSETS, byte for byte.
std::string shipped(const char* name) {
    std::ifstream in(std::string(VELTO_ASSETS) + "/themes/" + name + ".css", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::shared_ptr<const theme::Theme> parsed(const char* name) {
    return std::make_shared<const theme::Theme>(themes::parse_theme_css(shipped(name))->theme);
}

// The per-frame path: a number and a colour read on the current theme.
void BM_lookup_number(benchmark::State& state) {
    themes::install_current_theme(parsed("notion"));
    for (auto _ : state) benchmark::DoNotOptimize(themes::current_theme()->number("h3.size"));
}
BENCHMARK(BM_lookup_number);

void BM_lookup_color(benchmark::State& state) {
    // The argument picks the appearance: 0 is light, 1 is dark.
    theme::DARK_MODE = state.range(0) != 0;
    themes::install_current_theme(parsed("notion"));
    for (auto _ : state) benchmark::DoNotOptimize(themes::current_theme()->color("pre.bg"));
    theme::DARK_MODE = false;
}
BENCHMARK(BM_lookup_color)->Arg(0)->Arg(1);

void BM_heading_metrics(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(theme::heading_metrics(3));
}
BENCHMARK(BM_heading_metrics);

// Dark appearance: a repeated colour is served by the thread's cache.
void BM_adapt_cached(benchmark::State& state) {
    theme::DARK_MODE = true;
    theme::Hsla c = theme::hex_hsla(0x3A85F7);
    for (auto _ : state) benchmark::DoNotOptimize(theme::adapt_color(c));
    theme::DARK_MODE = false;
}
BENCHMARK(BM_adapt_cached);

void BM_adapt_background(benchmark::State& state) {
    theme::DARK_MODE = true;
    theme::Hsla c = theme::hex_hsla(0x3A85F7);
    for (auto _ : state) benchmark::DoNotOptimize(theme::adapt_background(c));
    theme::DARK_MODE = false;
}
BENCHMARK(BM_adapt_background);

void BM_parse_builtin(benchmark::State& state) {
    // The CSS is held in memory, so each pass parses the same text without reading the file again.
    std::string css = shipped("obsidian");
    for (auto _ : state) benchmark::DoNotOptimize(themes::parse_theme_css(css));
}
BENCHMARK(BM_parse_builtin);

}  // namespace
