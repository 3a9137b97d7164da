#include <benchmark/benchmark.h>

#include <string>

#include "core/paste_markdown/paste_markdown.hpp"

using namespace velto;

namespace {

// About 1 MB of everyday notes: headings, marked-up paragraphs, nested lists,
// to-dos, quotes, code, tables and links.
std::string generated_markdown() {
    std::string text;
    for (int i = 0; text.size() < 1'000'000; ++i) {
        std::string n = std::to_string(i);
        if (i % 20 == 0) text += "## Section " + n + " 第" + n + "节\n\n";
        text += "A paragraph with **bold " + n + "**, *italic*, `code`, ~~struck~~ and a [link](https://example.com/" +
                n + ") plus www.example.org/page and $x^" + n + "$ 中文内容也在这里。\n";
        text += "- item " + n + " with _emphasis_\n  - child https://example.com/a?b=" + n + ".\n    1. grandchild\n";
        text += "- [x] done " + n + "\n- [ ] open\n\n";
        if (i % 5 == 0) text += "> quoted **line** " + n + "\n> second line\n\n";
        if (i % 7 == 0) text += "```cpp\nint main() { return " + n + "; }\n```\n\n";
        if (i % 11 == 0) text += "| a | b | c |\n|---|:-:|--:|\n| 1 | **2** | 3 |\n| x | y | z |\n\n";
        if (i % 13 == 0) text += "![image](https://example.com/" + n + ".png)\n---\n";
    }
    return text;
}

void BM_MarkdownImport(benchmark::State& state) {
    const std::string text = generated_markdown();
    paste::MarkdownContext context;
    context.import = true;
    for (auto _ : state) {
        auto blocks = paste::markdown_to_blocks(text, context);
        benchmark::DoNotOptimize(blocks);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MarkdownImport)->Unit(benchmark::kMillisecond);

void BM_PlainTextLines(benchmark::State& state) {
    const std::string text = generated_markdown();
    for (auto _ : state) {
        auto blocks = paste::plain_text_lines(text);
        benchmark::DoNotOptimize(blocks);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainTextLines)->Unit(benchmark::kMillisecond);

}  // namespace
