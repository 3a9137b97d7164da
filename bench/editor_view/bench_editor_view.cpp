// One typed character through the editor's text-input path and the
// after-edit hook, without drawing a frame; and the mention filter over a
// large library.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench/model/big_document.hpp"
#include "bench/support/opened_editor.hpp"

namespace {

using namespace velto;
using namespace velto::editor;

using Opened = bench::OpenedEditor;

void type_characters(benchmark::State& state, model::Document doc) {
    Opened o(std::move(doc));
    // The caret in a paragraph in the middle of the document.
    (void)o.editor.update(o.app.app(), [](Editor& e, EditorContext&) {
        const auto& blocks = e.core.document.blocks;
        const auto& mid = blocks[blocks.size() / 2 + 1];
        e.core.selection = Selection::caret({mid.id, mid.text.len()});
    });
    std::size_t typed = 0;
    for (auto _ : state) {
        (void)o.editor.update(o.app.app(),
                              [](Editor& e, EditorContext& cx) { e.replace_text_in_range(std::nullopt, "a", cx); });
        // Keep the paragraph at a normal length.
        if (++typed % 200 == 0) {
            state.PauseTiming();
            (void)o.editor.update(o.app.app(), [](Editor& e, EditorContext& cx) {
                const BlockId block = e.core.selection.head.block;
                e.core.selection = {{block, e.core.selection.head.offset - 200}, e.core.selection.head};
                e.core.delete_selected_text();
                e.after_edit(cx);
            });
            state.ResumeTiming();
        }
    }
}
void BM_TypedCharacter(benchmark::State& state) {
    type_characters(state, bench::big_document(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_TypedCharacter)->Arg(5'000)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// The same without any level-1 heading: finding whether the caret's block is
// folded away then looks at every earlier sibling.
void BM_TypedCharacterNoTopHeadings(benchmark::State& state) {
    model::Document doc = bench::big_document(static_cast<std::size_t>(state.range(0)));
    for (auto& block : doc.blocks)
        if (auto* h = std::get_if<model::BlockKind::Heading>(&block.kind)) h->level = 2;
    type_characters(state, std::move(doc));
}
BENCHMARK(BM_TypedCharacterNoTopHeadings)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_MentionFilter(benchmark::State& state) {
    Opened o(bench::big_document(10));
    std::vector<DocSummary> docs;
    const auto n = static_cast<std::size_t>(state.range(0));
    docs.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        docs.push_back({fmt::format("{:08x}-doc", i), fmt::format("Meeting notes {} 会议记录", i), std::nullopt,
                        1'700'000'000 + i * 7 % 5000, i % 3 == 0 ? 0 : 1'700'000'000 + i});
    (void)o.editor.update(o.app.app(), [&](Editor& e, EditorContext& cx) {
        e.refresh_doc_index("own", std::move(docs), {}, false, cx);
        const BlockId first = e.core.document.blocks[1].id;
        e.core.selection = Selection::caret({first, 0});
        e.replace_text_in_range(std::nullopt, "@", cx);
        e.replace_text_in_range(std::nullopt, "n", cx);
    });
    for (auto _ : state) {
        auto candidates = o.editor.read(o.app.app()).filter_mention_candidates();
        benchmark::DoNotOptimize(candidates);
    }
}
BENCHMARK(BM_MentionFilter)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace
