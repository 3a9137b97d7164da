#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "framework/text/text.hpp"

namespace {

// About 200 characters: Chinese, English, digits, punctuation and emoji,
// in several styled runs as an editor paragraph has them.
std::string mixed_line() {
    std::string s;
    const char* parts[] = {"今天的会议纪要：",  "Project velto ", "进展顺利，",
                           "bold text here ",   "😀👍🏽 ",  "下一步是完善排版与字体回退，",
                           "then ship v1.2.3 ", "（预计下周）。"};
    while (true) {
        for (const char* p : parts) {
            std::string next = s + p;
            std::size_t chars = 0;
            for (unsigned char c : next) chars += (c & 0xC0) != 0x80;
            if (chars > 200) return s;
            s = next;
        }
    }
}

std::vector<fw::TextRun> runs_for(const std::string& text) {
    std::vector<fw::TextRun> runs;
    std::size_t at = 0;
    int k = 0;
    while (at < text.size()) {
        std::size_t len = std::min<std::size_t>(40, text.size() - at);
        while (at + len < text.size() && (static_cast<unsigned char>(text[at + len]) & 0xC0) == 0x80) ++len;
        fw::TextRun r;
        r.len = len;
        r.font.fallbacks = {"PingFang SC", "Apple Color Emoji"};
        r.font.weight = (k++ % 3 == 1) ? 700 : 400;
        runs.push_back(r);
        at += len;
    }
    return runs;
}

// Cold: every iteration shapes a text the cache has never seen (one changed
// leading digit), with the frame cache cleared, as when typing.
void shape_mixed_line_cold(benchmark::State& state) {
    fw::TextSystem ts;
    auto base = mixed_line();
    auto runs = runs_for(base);
    ts.shape_line(base, 16, runs);  // load the faces once; that is start-up, not shaping
    std::uint64_t n = 0;
    for (auto _ : state) {
        std::string text = base;
        text[0] = static_cast<char>('0' + n++ % 10);
        text.replace(1, 2, "  ");
        ts.finish_frame();
        ts.finish_frame();
        benchmark::DoNotOptimize(ts.shape_line(text, 16, runs));
    }
}
BENCHMARK(shape_mixed_line_cold);

// Cached: the same line asked for again within the frame, as every layout pass does.
void shape_mixed_line_cached(benchmark::State& state) {
    fw::TextSystem ts;
    auto text = mixed_line();
    auto runs = runs_for(text);
    ts.shape_line(text, 16, runs);
    for (auto _ : state) benchmark::DoNotOptimize(ts.shape_line(text, 16, runs));
}
BENCHMARK(shape_mixed_line_cached);

}  // namespace
