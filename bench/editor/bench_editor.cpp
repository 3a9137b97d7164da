#include <benchmark/benchmark.h>

#include <memory>

#include "bench/model/big_document.hpp"
#include "core/editor/boundaries.hpp"
#include "core/editor/editor.hpp"

using namespace velto::editor;
using velto::bench::big_document;

namespace {

// The middle block of the document, where a user would be typing.
BlockId middle_block(const EditorCore& core) { return core.document.blocks[core.document.blocks.size() / 2].id; }

// One keystroke as the editor runs it: a fresh undo step, then the character.
void BM_CheckpointAndInsert(benchmark::State& state) {
    EditorCore core(big_document(static_cast<std::size_t>(state.range(0))));
    const BlockId id = middle_block(std::as_const(core));
    auto tick = std::chrono::steady_clock::time_point{};
    core.clock = [&] { return tick; };
    for (auto _ : state) {
        tick += std::chrono::seconds(1);  // past the merge window: every checkpoint snapshots
        core.selection = Selection::caret({id, 0});
        core.checkpoint(EditKind::Typing);
        core.text_block_mut(id)->insert_styled(0, "x", {});
        state.PauseTiming();
        if (core.history.size() >= HISTORY_MAX_ENTRIES) core.history.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CheckpointAndInsert)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// A keystroke within the merge window: the checkpoint joins the open step.
void BM_MergedKeystroke(benchmark::State& state) {
    EditorCore core(big_document(static_cast<std::size_t>(state.range(0))));
    const BlockId id = middle_block(std::as_const(core));
    auto tick = std::chrono::steady_clock::time_point{};
    core.clock = [&] { return tick; };
    core.selection = Selection::caret({id, 0});
    core.checkpoint(EditKind::Typing);
    const RichText original = *core.text_block(id);
    std::size_t typed = 0;
    for (auto _ : state) {
        core.checkpoint(EditKind::Typing);
        core.text_block_mut(id)->insert_styled(0, "x", {});
        // Keeps the text short, so that the figure is the checkpoint's and not the text's growth.
        if (++typed % 64 == 0) *core.text_block_mut(id) = original;
    }
}
BENCHMARK(BM_MergedKeystroke)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_UndoRedo(benchmark::State& state) {
    EditorCore core(big_document(static_cast<std::size_t>(state.range(0))));
    const BlockId id = middle_block(std::as_const(core));
    core.selection = Selection::caret({id, 0});
    core.checkpoint(EditKind::Typing);
    core.text_block_mut(id)->insert_styled(0, "x", {});
    for (auto _ : state) {
        core.undo();
        core.redo();
    }
}
BENCHMARK(BM_UndoRedo)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

EditorCore stepped_core(std::size_t blocks, std::chrono::steady_clock::time_point& tick) {
    EditorCore core(big_document(blocks));
    core.clock = [&tick] { return tick; };
    return core;
}

// Typing one character as the view does, each keystroke its own undo step.
void BM_InsertText(benchmark::State& state) {
    std::chrono::steady_clock::time_point tick{};
    EditorCore core = stepped_core(static_cast<std::size_t>(state.range(0)), tick);
    const BlockId id = middle_block(std::as_const(core));
    core.selection = Selection::caret({id, 0});
    for (auto _ : state) {
        tick += std::chrono::seconds(1);
        core.insert_text("x");
        state.PauseTiming();
        if (core.history.size() >= HISTORY_MAX_ENTRIES) core.history.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertText)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// Enter then Backspace in the middle of the document: a split and a join, each
// building the caret order and tidying the whole tree.
void BM_EnterAndJoin(benchmark::State& state) {
    std::chrono::steady_clock::time_point tick{};
    EditorCore core = stepped_core(static_cast<std::size_t>(state.range(0)), tick);
    const BlockId id = middle_block(std::as_const(core));
    for (auto _ : state) {
        core.selection = Selection::caret({id, 1});
        core.enter();
        core.backspace();
        state.PauseTiming();
        if (core.history.size() >= HISTORY_MAX_ENTRIES - 2) core.history.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EnterAndJoin)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// The caret-order neighbours of the middle block, as Backspace at a block's
// start and Delete at its end look them up, against the whole order.
void BM_VisibleAround(benchmark::State& state) {
    EditorCore core(big_document(static_cast<std::size_t>(state.range(0))));
    const BlockId id = middle_block(std::as_const(core));
    for (auto _ : state) benchmark::DoNotOptimize(core.visible_around(id));
}
BENCHMARK(BM_VisibleAround)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_VisibleBlocks(benchmark::State& state) {
    EditorCore core(big_document(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(core.visible_blocks());
}
BENCHMARK(BM_VisibleBlocks)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// Bold over a selection of the whole document: one range per text block.
void BM_ToggleMarkAll(benchmark::State& state) {
    std::chrono::steady_clock::time_point tick{};
    EditorCore core = stepped_core(static_cast<std::size_t>(state.range(0)), tick);
    const BlockList& blocks = std::as_const(core.document.blocks);
    core.selection = Selection{{blocks.front().id, 0}, {blocks.back().id, core.text_len(blocks.back().id)}};
    const MarkAccessor bold{[](const TextStyle& s) { return s.bold; }, [](TextStyle& s, bool on) { s.bold = on; }};
    for (auto _ : state) {
        core.toggle_mark(bold);
        state.PauseTiming();
        if (core.history.size() >= HISTORY_MAX_ENTRIES) core.history.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ToggleMarkAll)->Arg(10'000)->Unit(benchmark::kMillisecond);

// Bold over the whole of a freshly opened document: the first edit, so every
// block is still shared with nothing but also has no cached path yet.
void BM_BoldFreshDocument(benchmark::State& state) {
    const MarkAccessor bold{[](const TextStyle& s) { return s.bold; }, [](TextStyle& s, bool on) { s.bold = on; }};
    for (auto _ : state) {
        state.PauseTiming();
        std::chrono::steady_clock::time_point tick{};
        auto core = std::make_unique<EditorCore>(stepped_core(static_cast<std::size_t>(state.range(0)), tick));
        const BlockList& blocks = std::as_const(core->document.blocks);
        core->selection = Selection{{blocks.front().id, 0}, {blocks.back().id, core->text_len(blocks.back().id)}};
        state.ResumeTiming();
        core->toggle_mark(bold);
        state.PauseTiming();
        core.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BoldFreshDocument)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_WordSegments(benchmark::State& state) {
    std::string text;
    while (text.size() < 4096) text += "输入法 input method, 中文文本 ";
    for (auto _ : state) benchmark::DoNotOptimize(prev_word_start(text, text.size()));
}
BENCHMARK(BM_WordSegments)->Unit(benchmark::kMicrosecond);

}  // namespace
