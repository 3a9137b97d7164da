// The find bar over a large document: a search from scratch, a keystroke in
// the page while the bar is open (the after-edit hook searches again, only
// the edited block being matched anew) up to the painted frame, and copying
// then pasting 2,000 blocks through the clipboard.

#include <benchmark/benchmark.h>

#include "bench/model/big_document.hpp"
#include "bench/support/opened_editor.hpp"

namespace {

using namespace velto;
using namespace velto::editor;

struct Opened : bench::OpenedEditor {
    using OpenedEditor::OpenedEditor;

    // Sets the query through the field itself, then runs the app until idle, so that whatever the
    // change set off is done before a caller starts timing.
    void open_find(std::string_view query) {
        edit([&](Editor& e, EditorContext& cx) {
            e.open_find(false, cx);
            (void)e.find_field.update(
                cx.app(), [&](input::TextField& f, fw::Context<input::TextField>& fcx) { f.set_text(fcx, query); });
        });
        app.run_until_idle();
    }
};

void BM_RunFindFromScratch(benchmark::State& state) {
    Opened o(bench::big_document(static_cast<std::size_t>(state.range(0))));
    o.open_find("the");
    for (auto _ : state) {
        o.edit([](Editor& e, EditorContext& cx) {
            // Without this, later iterations could reuse the matches remembered for unchanged
            // blocks and would not be searches from scratch.
            e.find.memo.clear();
            e.run_find(false, cx);
        });
    }
    state.counters["hits"] = static_cast<double>(o.editor.read(o.app.app()).find.matches.size());
}
BENCHMARK(BM_RunFindFromScratch)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_KeystrokeWithFindOpen(benchmark::State& state) {
    Opened o(bench::big_document(static_cast<std::size_t>(state.range(0))));
    o.open_find("the");
    o.edit([](Editor& e, EditorContext&) {
        const auto& blocks = e.core.document.blocks;
        const auto& mid = blocks[blocks.size() / 2 + 1];
        // The caret starts at the end of one block near the middle (index 2,501 of 5,000); the
        // trim below counts on it staying in that block.
        e.core.selection = Selection::caret({mid.id, mid.text.len()});
    });
    std::size_t typed = 0;
    for (auto _ : state) {
        o.edit([](Editor& e, EditorContext& cx) { e.replace_text_in_range(std::nullopt, "a", cx); });
        o.frame();
        // After 200 letters, head.offset - 200 is where the typed run began. Deleting that run
        // untimed keeps the block from growing by more than 200 characters, so late iterations
        // work on much the same text as early ones.
        if (++typed % 200 == 0) {
            state.PauseTiming();
            o.edit([](Editor& e, EditorContext& cx) {
                const BlockId block = e.core.selection.head.block;
                e.core.selection = {{block, e.core.selection.head.offset - 200}, e.core.selection.head};
                e.core.delete_selected_text();
                e.after_edit(cx);
            });
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_KeystrokeWithFindOpen)->Arg(5'000)->Unit(benchmark::kMillisecond);

void BM_CopyPaste(benchmark::State& state) {
    Opened o(bench::big_document(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        o.edit([](Editor& e, EditorContext&) {
            const auto& blocks = e.core.document.blocks;
            // Selected anew each time because the untimed step below clears the block selection;
            // front and back need a document that is not empty.
            e.core.block_selection = BlockSelection{blocks.front().id, blocks.back().id};
        });
        state.ResumeTiming();
        o.edit([](Editor& e, EditorContext& cx) {
            (void)e.copy_selection(cx);
            e.paste(false, cx);
        });
        state.PauseTiming();
        o.edit([](Editor& e, EditorContext& cx) {
            // One undo has to take back the whole paste, or the document would grow from one
            // iteration to the next. It acts on the core alone, so after_edit is called by hand.
            e.core.undo();
            e.core.block_selection.reset();
            e.after_edit(cx);
        });
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CopyPaste)->Arg(2'000)->Unit(benchmark::kMillisecond);

}  // namespace
