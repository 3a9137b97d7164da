// A screenshot or a recorded frame of the editor window: Window::capture of
// a 1280 × 800 window, with and without a change to draw first.

#include <benchmark/benchmark.h>

#include <set>

#include "bench/model/big_document.hpp"
#include "bench/support/opened_editor.hpp"
#include "framework/label/label.hpp"
#include "framework/text/text.hpp"
#include "src/editor/view.hpp"
#include "src/text/element.hpp"

namespace {

using namespace velto;
using namespace velto::editor;

struct Opened : bench::OpenedEditor {
    Opened() : OpenedEditor(bench::big_document(300), {.window = {1280, 800}, .shaping = bench::Shaping::real}) {}
};

// A blank window would measure nothing: the page must show its text.
bool shows_text(fw::Window& w) {
    auto shot = w.capture();
    if (!shot) return false;
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 < shot->rgba.size() && colours.size() < 16; i += 4)
        colours.insert(std::uint32_t(shot->rgba[i]) << 16 | std::uint32_t(shot->rgba[i + 1]) << 8 | shot->rgba[i + 2]);
    return colours.size() >= 16;
}

void BM_CaptureEditorWindow(benchmark::State& state) {
    Opened o;
    fw::Window& w = *o.app.window();
    if (!shows_text(w)) state.SkipWithError("the editor window is blank");
    for (auto _ : state) {
        auto shot = w.capture();
        if (!shot) state.SkipWithError(shot.error().c_str());
        benchmark::DoNotOptimize(shot);
    }
}
BENCHMARK(BM_CaptureEditorWindow)->Unit(benchmark::kMillisecond);

// A frame of a recording after the page changed: the capture draws first.
void BM_CaptureEditorWindowAfterAChange(benchmark::State& state) {
    Opened o;
    fw::Window& w = *o.app.window();
    for (auto _ : state) {
        w.refresh();
        auto shot = w.capture();
        if (!shot) state.SkipWithError(shot.error().c_str());
        benchmark::DoNotOptimize(shot);
    }
}
BENCHMARK(BM_CaptureEditorWindowAfterAChange)->Unit(benchmark::kMillisecond);

}  // namespace
