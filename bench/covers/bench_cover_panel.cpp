// Opening the cover panel on the gallery tab, to its first frame, while no
// thumbnail has been decoded: the decoder here refuses every image, so each
// thumbnail stays the plain tile, and the frame measures only what runs on
// the UI thread (the header, four groups of tiles, layout and paint).

#include <benchmark/benchmark.h>

#include "framework/label/label.hpp"
#include "bench/support/opened_editor.hpp"
#include "src/editor/overlays/overlays.hpp"

namespace {

using namespace velto;
using namespace velto::editor;

// The app's key tables, and covers never decode: the panel's frame is
// measured, not the images.
void with_app_keys(fw::App& app) {
    bench::register_app_keys(app);
    fw::set_image_decoder([](std::string_view) -> std::expected<fw::Bitmap, std::string> {
        return std::unexpected(std::string("not decoded here"));
    });
}

struct Opened : bench::OpenedEditor {
    Opened()
        : OpenedEditor(
              model::Document::create(),
              {.window = {1280, 800}, .shaping = bench::Shaping::real, .focused = false, .prepare = with_app_keys}) {}
    void show(bool open) {
        (void)editor.update(app.app(), [&](Editor& e, EditorContext& cx) {
            e.overlay = open ? Popover(popover::CoverPanel{0}) : Popover(popover::None{});
            cx.notify();
        });
        app.run_until_idle();
    }
};

void BM_CoverPanelOpenFirstFrame(benchmark::State& state) {
    Opened o;
    o.show(true);  // glyphs shaped once, as after the first opening of a session
    if (!o.app.bounds_of({"cover-thumb", 1})) {
        state.SkipWithError("the panel was not drawn");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        o.show(false);
        state.ResumeTiming();
        o.show(true);
    }
}
BENCHMARK(BM_CoverPanelOpenFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
