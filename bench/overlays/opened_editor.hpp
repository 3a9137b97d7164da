#pragma once
// An editor opened on a document in a test window, focused, whose overlay
// pass a benchmark runs frame after frame.

#include <benchmark/benchmark.h>

#include "framework/platform/test/test_app.hpp"
#include "src/overlays/overlays.hpp"

namespace velto::bench {

struct OpenedEditor {
    fw::TestApp app;
    fw::Entity<editor::Editor> editor;

    explicit OpenedEditor(model::Document doc) {
        editor = app.open_view<editor::Editor>({1280, 800}, [&](fw::Window& w, editor::EditorContext& cx) {
            return editor::Editor::create(std::move(doc), 0, w, cx);
        });
        editor.read(app.app()).focus_handle.focus(*app.window());
        app.run_until_idle();
    }

    template <class F>
    void edit(F&& fn) {
        (void)editor.update(app.app(), [&](editor::Editor& e, editor::EditorContext& cx) { fn(e, cx); });
    }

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
