#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "core/paste_html/paste_html.hpp"

using namespace velto;

namespace {

// A web page's worth of mixed content: styled paragraphs, lists, code and a table.
std::string page(int sections) {
    std::string html = "<html><body>";
    for (int i = 0; i < sections; ++i) {
        html += fmt::format(
            "<h2>Section {}</h2><p>Some <b>bold</b>, <i>italic</i> and "
            "<span style='color: rgb(216, 57, 49)'>red</span> text with a "
            "<a href='https://example.org/{}'>link</a> and **markdown**.</p>",
            i, i);
        html += "<ul><li>one</li><li>two<ul><li>nested</li></ul></li><li data-list='done'>done</li></ul>";
        html += "<pre><code class='language-cpp'>int main() {\n  return 0;\n}\n</code></pre>";
        html +=
            "<table><tr><th>a</th><th>b</th><th>c</th></tr>"
            "<tr><td colspan=2>wide</td><td>x</td></tr><tr><td>1</td><td>2</td><td>3</td></tr></table>";
    }
    return html + "</body></html>";
}

void BM_PastePage(benchmark::State& state) {
    std::string html = page(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(paste::html_to_blocks(html));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_PastePage)->Arg(10)->Arg(1000);

void BM_PasteDeepNesting(benchmark::State& state) {
    std::string html;
    for (int i = 0; i < state.range(0); ++i) html += "<div><span>x";
    for (auto _ : state) benchmark::DoNotOptimize(paste::html_to_blocks(html));
}
BENCHMARK(BM_PasteDeepNesting)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
