// The overlay pass runs inside every frame, keystrokes included: with nothing
// open it must cost next to nothing, and one open popover little more. Also
// the gutter handle, built for the hovered block each frame.

#include <benchmark/benchmark.h>

#include "bench/model/big_document.hpp"
#include "framework/platform/test/test_app.hpp"
#include "src/editor/overlays/overlays.hpp"

namespace {

using namespace velto;
using namespace velto::editor;

struct Opened {
    fw::TestApp app;
    fw::Entity<Editor> editor;
    BlockId item = 0;

    explicit Opened(std::size_t blocks) {
        model::Document doc = bench::big_document(blocks);
        // A short numbered list in the middle of the note.
        const auto mid = static_cast<std::ptrdiff_t>(doc.blocks.size() / 2);
        for (int i = 0; i < 3; ++i) {
            model::Block b = model::Block::of_kind(model::BlockKind::Numbered{});
            b.text = model::RichText::plain("A numbered item");
            doc.blocks.insert(doc.blocks.begin() + mid + i, std::move(b));
        }
        item = doc.blocks[static_cast<std::size_t>(mid) + 2].id;
        editor = app.open_view<Editor>(
            {1280, 800}, [&](fw::Window& w, EditorContext& cx) { return Editor::create(std::move(doc), 0, w, cx); });
        editor.read(app.app()).focus_handle.focus(*app.window());
        app.run_until_idle();
        // The page as the last layout left it: every block laid out.
        (void)editor.update(app.app(), [](Editor& e, EditorContext&) {
            float y = 0;
            for (const auto& v : e.core.visible_blocks()) {
                (*e.block_bounds)[v.id] = fw::bounds(200, y, 700, 24);
                y += 30;
            }
        });
    }

    template <class F>
    void run(benchmark::State& state, F&& frame) {
        (void)editor.update(app.app(), [&](Editor& e, EditorContext& cx) {
            for (auto _ : state) frame(e, *app.window(), cx);
        });
    }
};

void pass(Editor& e, fw::Window& w, EditorContext& cx) {
    auto layer = overlays::render_overlays(e, w, cx);
    benchmark::DoNotOptimize(layer.data());
}

void BM_OverlayPassNothingOpen(benchmark::State& state) {
    Opened o(static_cast<std::size_t>(state.range(0)));
    o.run(state, pass);
}
BENCHMARK(BM_OverlayPassNothingOpen)->Arg(5'000)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_OverlayPassNumberMenu(benchmark::State& state) {
    Opened o(static_cast<std::size_t>(state.range(0)));
    const bool editing = state.range(1) != 0;
    (void)o.editor.update(o.app.app(), [&](Editor& e, EditorContext&) {
        e.overlay = popover::Numbering{editing, o.item, 300, 400, 0};
    });
    o.run(state, pass);
}
BENCHMARK(BM_OverlayPassNumberMenu)->Args({10'000, 0})->Args({10'000, 1})->Unit(benchmark::kMicrosecond);

void BM_BlockHandle(benchmark::State& state) {
    Opened o(static_cast<std::size_t>(state.range(0)));
    o.run(state, [&](Editor& e, fw::Window&, EditorContext& cx) {
        auto handle = overlays::render_block_handle(e, o.item, 24, cx);
        benchmark::DoNotOptimize(handle);
    });
}
BENCHMARK(BM_BlockHandle)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// The handle rectangle the block and insert menus place themselves by.
void BM_BlockHandleBounds(benchmark::State& state) {
    Opened o(static_cast<std::size_t>(state.range(0)));
    o.run(state, [&](Editor& e, fw::Window&, EditorContext&) {
        e.resolved_anchors.clear();
        benchmark::DoNotOptimize(overlays::block_handle_bounds(e, o.item, false));
    });
}
BENCHMARK(BM_BlockHandleBounds)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace
