// Wrapping and laying out one long mixed paragraph, the work a text element
// does per frame when its measure cache is empty.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "src/text/text.hpp"

namespace {

using namespace velto;

// About 2,000 characters: Chinese with its punctuation, Latin words, digits.
std::string paragraph() {
    // Each copy is counted as 70 characters, not bytes, so the loop ends after 29 copies, at
    // 2,030.
    const std::string piece =
        "今天我们讨论了项目的进度，并且决定（暂时）推迟发布。The release moves to week 42, "
        "as agreed; “测试”还需要两天！";
    std::string out;
    std::size_t chars = 0;
    while (chars < 2000) {
        out += piece;
        chars += 70;
    }
    return out;
}

// This system is used directly and is not installed for the app; lay_out passes it on through
// system_shaper.
fw::TextSystem& text_system() {
    static fw::TextSystem ts;
    return ts;
}

// Text, runs and chip are prepared once, outside the timed loop. Each pass then measures the
// paragraph at a width of 640, turns the result into a layout and looks up the position of the
// middle byte.
void lay_out(benchmark::State& state, bool with_chip) {
    std::string text = paragraph();
    std::vector<text::InlineObjectEntry> objects;
    if (with_chip) {
        // A button in the middle makes every line go through relayout_line.
        const std::size_t at = text.size() / 2 - (text.size() / 2) % 3;
        // The search moves on from the middle to the start of a whole character. That character
        // and its replacement are both 3 bytes long, so the text keeps its size and pos stays the
        // chip's offset.
        std::size_t pos = text.find("今", at);
        text.replace(pos, 3, "\xE2\x80\x93");
        objects.push_back(
            {pos, {model::InlineButton{"打开", "", "light-blue", model::ButtonAction::OpenLink}, "<b/>"}, false});
    }
    text::BlockTextStyle style;
    auto runs = text::style_inline_runs(model::RichText::plain(text), style);
    text::TextServices sv;
    sv.shape = text::system_shaper(text_system());
    auto shared = std::make_shared<const std::string>(text);
    for (auto _ : state) {
        text::MeasureInput in;
        in.text = shared;
        in.runs = runs;
        in.objects = objects;
        // A new empty cache each pass forces the full measurement. measure_block_text has to run
        // first, since prepare_layout takes the measured text out of this cache by move.
        in.cache = std::make_shared<std::optional<text::MeasuredText>>();
        auto size = text::measure_block_text(in, 640.f, fw::layout::AvailableSpace::definite(640), sv);
        auto laid =
            text::prepare_layout(std::move(**in.cache), fw::bounds(0, 0, 640, size.height), 0, false, false, 16);
        benchmark::DoNotOptimize(laid.layout.position_for_index(text.size() / 2));
        text_system().finish_frame();
    }
    state.SetLabel(std::to_string(text.size()) + " bytes");
}

void BM_WrapAndLayOut2000Chars(benchmark::State& state) { lay_out(state, false); }
void BM_WrapAndLayOut2000CharsWithChip(benchmark::State& state) { lay_out(state, true); }

// The line breaker alone on an already shaped line.
void BM_WrapLine2000Chars(benchmark::State& state) {
    const std::string text = paragraph();
    text::BlockTextStyle style;
    auto runs = text::style_inline_runs(model::RichText::plain(text), style);
    // Shaping happens once here, so the loop times nothing but the search for line breaks.
    auto line = text_system().shape_line(text, 16, runs);
    for (auto _ : state) benchmark::DoNotOptimize(text::wrap_line(text, line, 640));
}

BENCHMARK(BM_WrapAndLayOut2000Chars)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WrapAndLayOut2000CharsWithChip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WrapLine2000Chars)->Unit(benchmark::kMicrosecond);

}  // namespace
