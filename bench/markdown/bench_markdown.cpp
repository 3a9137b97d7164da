/*
 * Times the Markdown export of a parsed document at two sizes. The document is built as XML and
 * read by docxml before the loop, so only to_markdown is measured, and the item rate is given per
 * block.
 */
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "core/docxml/docxml.hpp"
#include "core/markdown/markdown.hpp"

using namespace velto;

namespace {

// Paragraphs with marks and a link, list runs, a code block and a table in
// every group of ten blocks.
model::Document large_document(int blocks) {
    std::string xml = "<title>Bench</title>";
    // With nested list items counted, a group holds 1 + 3 + 2 + 1 + 1 + 1 + 1 = 10 blocks, so
    // 1,000 asks for 100 groups; a remainder below ten is dropped.
    for (int i = 0; i < blocks / 10; ++i) {
        xml += fmt::format(
            "<p>Line {} with <b>bold</b>, <em>italic_text</em> and <a href=\"https://x.org/{}\">a link</a>.</p>", i, i);
        xml += "<ul><li>one</li><li>two<ul><li>nested</li></ul></li></ul>";
        xml += "<ol><li>first</li><li>second</li></ol>";
        xml += "<pre lang=\"python\"><code>print('x')\nx = [1, 2]</code></pre>";
        xml += "<blockquote><p>quoted *text*</p></blockquote>";
        xml += "<table><tr><td>a|b</td><td>c</td></tr><tr><td>d</td><td>e</td></tr></table>";
        xml += "<p><code>inline `code`</code> <latex>x_1</latex></p>";
    }
    auto doc = docxml::parse_document(xml);
    // XML that the parser rejects gives an empty document.
    return doc ? std::move(*doc) : model::Document{};
}

void BM_ToMarkdown(benchmark::State& state) {
    const model::Document doc = large_document(static_cast<int>(state.range(0)));
    markdown::MarkdownOptions options;
    for (auto _ : state) benchmark::DoNotOptimize(markdown::to_markdown(doc, options).text.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ToMarkdown)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
