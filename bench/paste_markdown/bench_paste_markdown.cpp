#include <benchmark/benchmark.h>
#include <sys/resource.h>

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

namespace {

// 4 MB of one shape each, imported. Target: each under 1 s.
std::string repeated(std::string_view unit) {
    constexpr std::size_t BYTES = std::size_t{4} << 20;
    std::string text;
    text.reserve(BYTES + unit.size());
    while (text.size() + unit.size() <= BYTES) text += unit;
    return text;
}

std::string deep_list() {
    // Each item one level deeper than the one before, far past the nesting limit.
    std::string text;
    for (std::size_t depth = 0; text.size() < (std::size_t{4} << 20); ++depth)
        text += std::string(2 * depth, ' ') + "- item\n";
    return text;
}

std::string deep_list_waves() {
    // Lists that climb to 300 levels and start again from the margin.
    std::string text;
    for (std::size_t i = 0; text.size() < (std::size_t{4} << 20); ++i)
        text += std::string(2 * (i % 300), ' ') + "- item\n";
    return text;
}

std::string deep_tabbed_numbers() {
    // Numbered items indented by tabs, a blank line between each.
    std::string text;
    for (std::size_t depth = 0; text.size() < (std::size_t{4} << 20); ++depth)
        text += std::string(depth, '\t') + "1. item\n\n";
    return text;
}

std::string table_rows() {
    std::string text = "| a | b | c |\n|---|---|---|\n";
    return text + repeated("| one cell | two **cell** | three |\n");
}

// Brackets nested far past the inline depth limit on one line, each level a link.
std::string nested_links() {
    constexpr std::size_t LEVELS = (std::size_t{4} << 20) / 20;
    std::string text(LEVELS, '[');
    text += 'x';
    for (std::size_t i = 0; i < LEVELS; ++i) text += "](https://e.com/)";
    return text;
}

// Backtick runs of every length up to the line's end, none closed.
std::string backtick_ladder() {
    std::string text;
    for (std::size_t run = 1; text.size() < (std::size_t{4} << 20); ++run) text += std::string(run, '`') + " a ";
    return text;
}

// Lines quoted one level deeper each, up to a depth the walk must bound.
std::string deep_quotes() {
    std::string text;
    for (std::size_t depth = 0; text.size() < (std::size_t{4} << 20); ++depth)
        text += std::string(depth % 400 + 1, '>') + " quoted\n";
    return text;
}

std::string shape(std::int64_t which) {
    switch (which) {
    case 13: return repeated("**a** *b* ***c*** _d_ __e__ ~f~ ~~g~~ x*y*z **open *x _y ~z\n");
    case 14: return repeated("*a ~~b **c `d` c** b~~ a* and ***x ~y~ x*** then ~~*s* _t_~~\n");
    case 15:
        return repeated("[a](https://e.com/a) [b] [[c]] ](x) [d](<https://e.com/d e>) [e](f) [[g](https://g.h/)]\n");
    case 16: return nested_links();
    case 17: return repeated("*a [b* c](https://e.com/) [d *e](https://e.com/)* [f](");
    case 18: return backtick_ladder();
    case 19: return repeated("` `` ``` a ``` `` ` ``x`` `y` ````z````\n");
    case 20: return repeated("- one\n  - two\n    - three\n      1. four\n        - [ ] five\n  - back\n");
    case 21: return deep_quotes();
    case 22: return repeated("> one **bold** line\n> > nested `code`\n> - item\n\n");
    case 23: return repeated("<div class=\"note\"><p>Some <b>bold</b> and <https://e.com/a?q=*x*> text</p></div>\n");
    case 24: return repeated("<https://e.com/*a*> <b>*c*</b> <www.e.com/_d_> <x y> < https://e.com/ >");
    case 9: return deep_tabbed_numbers();
    case 10: return repeated("*x");
    case 11: return table_rows();
    case 12: return repeated("A line with **bold**, *italic*, `code` and [a link](https://e.com/).\n");
    case 0: return deep_list();
    case 1: return deep_list_waves();
    case 2: return repeated("- item of a wide list\n");
    case 3: return repeated("words of one long paragraph with *some* marks ");
    case 4: return repeated("## A heading\n");
    case 5: return repeated("```\ncode\n```\n");
    case 6: return repeated("*a _b `c [d ");
    case 7: return repeated("> quoted line with **bold**\n");
    default: return repeated("| a | b |\n|---|---|\n");
    }
}

constexpr const char* SHAPES[] = {
    "deep_list",    "deep_list_waves", "wide_list",     "long_paragraph",  "headings",
    "fences",       "open_marks",      "quote_lines",   "tables",          "deep_tabbed_numbers",
    "star_x",       "table_rows",      "styled_lines",  "emphasis_lines",  "nested_emphasis",
    "link_lines",   "nested_links",    "crossed_links", "backtick_ladder", "backtick_lines",
    "nested_lists", "deep_quotes",     "quote_blocks",  "html_lines",      "angle_line"};
constexpr std::int64_t LAST_SHAPE = 24;

void BM_MarkdownImport4mbShape(benchmark::State& state) {
    const std::string text = shape(state.range(0));
    state.SetLabel(SHAPES[state.range(0)]);
    paste::MarkdownContext context;
    context.import = true;
    for (auto _ : state) benchmark::DoNotOptimize(paste::markdown_to_blocks(text, context));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    // The process's peak resident memory over the input's size: run one
    // shape per process (--benchmark_filter) for the figure of that shape.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_x_input"] = static_cast<double>(usage.ru_maxrss) * 1024.0 / static_cast<double>(text.size());
}
BENCHMARK(BM_MarkdownImport4mbShape)->DenseRange(0, LAST_SHAPE)->Unit(benchmark::kMillisecond);

// The same without freeing the blocks: a paste moves them into the document,
// where they live on, so this is the wait the user sees.
void BM_MarkdownImport4mbShapeKept(benchmark::State& state) {
    const std::string text = shape(state.range(0));
    state.SetLabel(SHAPES[state.range(0)]);
    paste::MarkdownContext context;
    context.import = true;
    for (auto _ : state) {
        auto blocks = paste::markdown_to_blocks(text, context);
        benchmark::DoNotOptimize(blocks);
        state.PauseTiming();
        blocks = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MarkdownImport4mbShapeKept)->DenseRange(0, LAST_SHAPE)->Unit(benchmark::kMillisecond);

}  // namespace
