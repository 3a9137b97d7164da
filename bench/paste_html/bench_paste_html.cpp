#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include <gumbo.h>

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

// Pastes of the largest size converted, in shapes that are hard on the
// parser: deep nesting of several kinds, flat soups of tags. Target: each
// under 1 s.
std::string filled(std::string_view open, std::string_view close, std::size_t bytes = paste::MAX_PASTE_HTML_BYTES) {
    std::string html;
    const std::size_t unit = open.size() + close.size();
    const std::size_t count = bytes / unit;
    html.reserve(count * unit);
    for (std::size_t i = 0; i < count; ++i) html += open;
    for (std::size_t i = 0; i < count; ++i) html += close;
    return html;
}

void paste_8mb(benchmark::State& state, std::string_view open, std::string_view close) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    const std::string html = filled(open, close, bytes);
    for (auto _ : state) benchmark::DoNotOptimize(paste::html_to_blocks(html));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}
BENCHMARK_CAPTURE(paste_8mb, divs, "<div>", "</div>")->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paste_8mb, lists, "<ul><li>x", "</li></ul>")
    ->Arg(1 << 20)
    ->Arg(8 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paste_8mb, unclosed_lists, "<ul><li>x", "")
    ->Arg(1 << 20)
    ->Arg(8 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paste_8mb, spans, "<span><b><i>x", "</i></b></span>")
    ->Arg(1 << 20)
    ->Arg(8 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paste_8mb, tables, "<table><tr><td>x", "</td></tr></table>")
    ->Arg(1 << 20)
    ->Arg(8 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paste_8mb, quotes, "<blockquote>q", "")->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paste_8mb, flat_items, "<li>item ", "")->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paste_8mb, flat_paragraphs, "<p>some **text** here</p>", "")
    ->Arg(1 << 20)
    ->Arg(8 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paste_8mb, formatting_soup, "<b id=1><i id=2><p>x", "")
    ->Arg(1 << 20)
    ->Arg(8 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paste_8mb, svg, "<svg><g>", "")->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

// The shapes of a large paste, each 8 MB: the whole conversion, and the
// parser's own share of it (gumbo alone, its tree not walked) for comparison.
std::string repeated(std::string_view head, std::string_view unit, std::string_view tail) {
    std::string html(head);
    while (html.size() + unit.size() + tail.size() <= paste::MAX_PASTE_HTML_BYTES) html += unit;
    return html += tail;
}

std::string nested_at_cap() {
    std::string unit;
    for (std::size_t i = 0; i < paste::MAX_PARSED_DEPTH; ++i) unit += "<div>";
    unit += "text";
    for (std::size_t i = 0; i < paste::MAX_PARSED_DEPTH; ++i) unit += "</div>";
    return repeated("", unit, "");
}

// Formatting elements left open, each with a class of its own, so the
// parser cannot fold them together; `prefix` starts each class (a code
// language's prefix makes it one the paste reads).
std::string distinct_soup(std::string_view prefix = "c") {
    std::string html;
    for (std::size_t i = 0;; ++i) {
        std::string unit = fmt::format("<b class={}{}><p>x", prefix, i);
        if (html.size() + unit.size() > paste::MAX_PASTE_HTML_BYTES) return html;
        html += unit;
    }
}

// A fixture pasted as it stands (a small input the parser is slow on).
std::string fixture(std::string_view name) {
    std::ifstream in(std::filesystem::path(VELTO_FIXTURES) / "html" / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string shape(std::int64_t which) {
    switch (which) {
    case 9: return repeated("", "<p>x", "");
    case 10: return repeated("", "<li>x", "");
    case 11: return repeated("", "<td>x", "");
    case 12: return repeated("", "<b><i><u>x</b>y</i>z</u>", "");
    case 13: return repeated("", "<b><p>x</b>y</p>", "");
    case 14: return repeated("", "<h1>x<h2>y", "");
    case 15: return repeated("", "<p>Some <b>bold</b> words and <i>italic</i> ones.</p>\n", "");
    case 16: return repeated("<table>", "<tr><td>a<td>b<td>c", "</table>");
    case 17: return fixture("html-6k-table-of-77k-cells.html");
    case 18: return fixture("html-5k-table-of-70k-cells.bin");
    case 0: return repeated("", "<p>A paragraph of pasted text.</p>\n", "");
    case 1: return repeated("<p>", "<span style='color: red'>word</span> ", "</p>");
    case 2: return repeated("<p>", "Plain text without any markup at all. ", "</p>");
    case 3: return repeated("<table>", "<tr><td>cell</td><td>cell</td><td>cell</td></tr>", "</table>");
    case 4: return nested_at_cap();
    case 5: return repeated("<ul>", "<li>item</li>", "</ul>");
    case 6: return repeated("", "<b id=1><i id=2><p>x", "");
    case 7: return distinct_soup();
    default: return distinct_soup("language-c");
    }
}

constexpr const char* SHAPES[] = {"paragraphs",
                                  "spans",
                                  "one_text",
                                  "table",
                                  "nested_at_cap",
                                  "items",
                                  "soup",
                                  "distinct_soup",
                                  "distinct_read_soup",
                                  "unclosed_paragraphs",
                                  "unclosed_items",
                                  "unclosed_cells",
                                  "misnested_formatting",
                                  "paragraph_in_bold",
                                  "headings_left_open",
                                  "styled_paragraphs",
                                  "table_of_unclosed_cells",
                                  "wide_table_6k_fixture",
                                  "wide_table_5k_fixture"};
constexpr std::int64_t LAST_SHAPE = 18;

// The process's peak resident memory over the input's size: run one shape
// per process (--benchmark_filter) for the figure of that shape.
void report_peak(benchmark::State& state, std::size_t input) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_x_input"] = static_cast<double>(usage.ru_maxrss) * 1024.0 / static_cast<double>(input);
}

long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void BM_Paste8mbShape(benchmark::State& state) {
    const std::string html = shape(state.range(0));
    state.SetLabel(SHAPES[state.range(0)]);
    for (auto _ : state) benchmark::DoNotOptimize(paste::html_to_blocks(html));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
    report_peak(state, html.size());
}
BENCHMARK(BM_Paste8mbShape)->DenseRange(0, LAST_SHAPE)->Unit(benchmark::kMillisecond);

// The same without freeing the blocks: a paste moves them into the document,
// where they live on, so this is the wait the user sees. Its CPU time is the
// whole process's, the threads that parse and walk pieces side by side and
// the kernel's time for fresh pages included: one core's worth of time.
void BM_Paste8mbShapeKept(benchmark::State& state) {
    const std::string html = shape(state.range(0));
    state.SetLabel(SHAPES[state.range(0)]);
    // The fresh pages a paste touches are much of its cost; the faults
    // taking them are counted apart from the time, which the load sways.
    long faults = 0;
    for (auto _ : state) {
        faults -= minor_faults();
        auto blocks = paste::html_to_blocks(html);
        benchmark::DoNotOptimize(blocks);
        faults += minor_faults();
        state.PauseTiming();
        blocks = {};
        state.ResumeTiming();
    }
    state.counters["faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_Paste8mbShapeKept)->DenseRange(0, LAST_SHAPE)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_GumboOnly8mbShape(benchmark::State& state) {
    const std::string html = paste::bound_html(shape(state.range(0))).html;
    state.SetLabel(SHAPES[state.range(0)]);
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    for (auto _ : state) {
        GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
        state.PauseTiming();
        gumbo_destroy_output(&options, output);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_GumboOnly8mbShape)->DenseRange(0, LAST_SHAPE)->Unit(benchmark::kMillisecond);

void BM_PastePage8mb(benchmark::State& state) {
    std::string html = page(1);
    const std::size_t count = paste::MAX_PASTE_HTML_BYTES / html.size();
    std::string all;
    for (std::size_t i = 0; i < count; ++i) all += html;
    for (auto _ : state) benchmark::DoNotOptimize(paste::html_to_blocks(all));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
}
BENCHMARK(BM_PastePage8mb)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
