// A block drag in a 10,000-block note with the real shaper in a 1280 x 800
// window: one drop-target query at a point in the drawn middle of the page,
// and one frame of a drag of 2,000 selected blocks (pointer move, target,
// page, overlay and preview), drawn once per iteration.

#include <benchmark/benchmark.h>

#include "bench/model/big_document.hpp"
#include "framework/label/label.hpp"
#include "bench/support/opened_editor.hpp"
#include "src/text/element.hpp"

namespace {

using namespace velto;
using namespace velto::editor;

struct Dragging : bench::OpenedEditor {
    explicit Dragging(std::size_t blocks)
        : OpenedEditor(bench::big_document(blocks),
                       {.window = {1280, 800}, .shaping = bench::Shaping::real, .focused = false}) {
        // The middle of the note in view.
        edit([](Editor& e, EditorContext& cx) {
            e.page_list->scroll_to({e.page_list->item_count() / 2, 0});
            cx.notify();
        });
        app.run_until_idle();
    }

    // The drawn top-level block nearest the viewport's middle, and its rectangle.
    std::pair<BlockId, fw::Bounds> middle_block() {
        const float mid = ed().page_list->viewport().top() + 400;
        std::pair<BlockId, fw::Bounds> best{0, {}};
        float best_d = 1e9f;
        for (const model::Block& b : std::as_const(ed().core.document.blocks)) {
            auto it = ed().block_bounds->find(b.id);
            if (it == ed().block_bounds->end()) continue;
            const float d = std::abs(it->second.top() - mid);
            if (d < best_d) best = {b.id, it->second}, best_d = d;
        }
        return best;
    }
};

void BM_DropTargetQuery(benchmark::State& state) {
    Dragging d(static_cast<std::size_t>(state.range(0)));
    const auto [block, rect] = d.middle_block();
    const std::vector<BlockId> dragged{d.ed().core.document.blocks[10].id};
    const fw::Point at{rect.left() + 40, rect.top() + rect.size.height * 0.75f};
    std::size_t found = 0;
    for (auto _ : state) {
        auto target = d.ed().block_drop_target(at, dragged);
        found += target.has_value();
        benchmark::DoNotOptimize(target);
    }
    state.counters["found"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_DropTargetQuery)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// `drag`: 1 drags the selection, 0 only moves the pointer over it (the
// frame of the same selection without a drag, for comparison).
void BM_DragFrame(benchmark::State& state) {
    Dragging d(10'000);
    const auto selected = static_cast<std::size_t>(state.range(0));
    const bool drag = state.range(1) != 0;
    const auto [block, rect] = d.middle_block();
    // A selection of `selected` top-level blocks that ends at the drawn block.
    (void)d.editor.update(d.app.app(), [&, block = block](Editor& e, EditorContext& cx) {
        const auto& blocks = std::as_const(e.core.document.blocks);
        std::size_t last = 0;
        while (blocks[last].id != block) ++last;
        e.core.block_selection = BlockSelection{blocks[last + 1 - selected].id, block};
        cx.notify();
        if (!drag) return;
        e.start_block_drag(block, {rect.left() - 20, rect.top() + 5}, cx);
        e.drag_blocks({rect.left() + 40, rect.top() + 60}, true, cx);
    });
    d.app.run_until_idle();
    auto* window = d.app.test_window();
    float dy = 0;
    for (auto _ : state) {
        dy = dy > 0 ? 0 : 1;
        window->simulate_input(fw::MouseMoveEvent{{rect.left() + 40, rect.top() + 60 + dy}, fw::MouseButton::Left, {}});
        // A frame whether or not the move asked for one.
        d.app.window()->refresh();
        d.app.window()->draw();
    }
    state.counters["dragged"] = double(d.ed().drag_ui.block.ids.size());
    state.counters["target"] = d.ed().drag_ui.block.target ? 1 : 0;
}
BENCHMARK(BM_DragFrame)->Args({2'000, 1})->Args({2'000, 0})->Unit(benchmark::kMillisecond);

}  // namespace
