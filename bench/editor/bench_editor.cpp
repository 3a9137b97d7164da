#include <benchmark/benchmark.h>

#include "bench/model/big_document.hpp"
#include "core/editor/editor.hpp"

using namespace velto::editor;
using velto::bench::big_document;

namespace {

// The middle block of the document, where a user would be typing.
BlockId middle_block(const EditorCore& core) {
  return core.document.blocks[core.document.blocks.size() / 2].id;
}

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
BENCHMARK(BM_CheckpointAndInsert)->Arg(10'000)->Unit(benchmark::kMicrosecond);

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
BENCHMARK(BM_UndoRedo)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace
