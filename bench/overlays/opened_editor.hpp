#pragma once
// An editor opened on a document in a test window, focused, whose overlay
// pass a benchmark runs frame after frame.

#include <benchmark/benchmark.h>

#include "bench/support/opened_editor.hpp"
#include "src/editor/overlays/overlays.hpp"

namespace velto::bench {

struct OverlayEditor : OpenedEditor {
    explicit OverlayEditor(model::Document doc) : OpenedEditor(std::move(doc), {.window = {1280, 800}}) {}

    // Runs the overlay pass; reports how many elements one frame drew.
    void run(benchmark::State& state) {
        edit([&](editor::Editor& e, editor::EditorContext& cx) {
            std::size_t drawn = 0;
            for (auto _ : state) {
                auto layer = overlays::render_overlays(e, *app.window(), cx);
                drawn = layer.size();
                benchmark::DoNotOptimize(layer.data());
            }
            state.counters["elements"] = static_cast<double>(drawn);
        });
    }
};

}  // namespace velto::bench
