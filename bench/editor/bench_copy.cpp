#include <benchmark/benchmark.h>

#include "bench/model/big_document.hpp"
#include "core/editor/core_copy.hpp"
#include "core/editor/editor.hpp"

using namespace velto::editor;
using velto::bench::big_document;

namespace {

// A text selection over a whole long note.
EditorCore selected_note(std::size_t blocks) {
    EditorCore core(big_document(blocks));
    const auto order = core.visible_blocks();
    core.selection = Selection{{order[1].id, 3}, {order.back().id, 5}};
    return core;
}

void BM_SelectionFragment(benchmark::State& state) {
    EditorCore core = selected_note(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(core.selection_fragment());
}
BENCHMARK(BM_SelectionFragment)->Arg(10'000)->Unit(benchmark::kMillisecond);

// Copy as the editor runs it: the fragment, then its clipboard forms.
void BM_CopyLongSelection(benchmark::State& state) {
    EditorCore core = selected_note(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto fragment = core.selection_fragment();
        std::string xml = fragment_xml(fragment);
        std::string text = fragment_plain_text(fragment);
        benchmark::DoNotOptimize(xml);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_CopyLongSelection)->Arg(10'000)->Unit(benchmark::kMillisecond);

// A new note whose one paragraph "ab" holds the caret between its letters.
EditorCore caret_inside_paragraph() {
    EditorCore core(velto::model::Document::create());
    const BlockId id = std::as_const(core.document.blocks)[0].id;
    core.text_block_mut(id)->insert_styled(0, "ab", {});
    core.selection = Selection::caret({id, 1});
    return core;
}

// Reading a copied fragment back and pasting it into the middle of a paragraph.
void BM_PasteCopiedFragment(benchmark::State& state) {
    EditorCore source(big_document(static_cast<std::size_t>(state.range(0))));
    source.block_selection = BlockSelection{source.document.blocks[0].id, source.document.blocks.back().id};
    const std::string xml = fragment_xml(source.selection_fragment());
    for (auto _ : state) {
        state.PauseTiming();
        EditorCore core = caret_inside_paragraph();
        state.ResumeTiming();
        core.paste_fragment(fragment_from_xml(xml));
        benchmark::DoNotOptimize(core.document);
    }
}
BENCHMARK(BM_PasteCopiedFragment)->Arg(1'000)->Unit(benchmark::kMillisecond);

// The blocks of a large converted paste (an 8 MB page gives some 200,000)
// landing in the middle of a paragraph: the time should grow with the count.
void BM_PasteManyParagraphs(benchmark::State& state) {
    std::vector<velto::model::Block> fragment;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        fragment.push_back(velto::model::Block::paragraph("A paragraph of pasted text."));
    for (auto _ : state) {
        state.PauseTiming();
        EditorCore core = caret_inside_paragraph();
        auto pasted = fragment;
        state.ResumeTiming();
        core.paste_fragment(std::move(pasted));
        benchmark::DoNotOptimize(core.document);
        state.PauseTiming();
        core = EditorCore(velto::model::Document::create());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PasteManyParagraphs)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

velto::model::Block grid(std::size_t rows, std::size_t cols) {
    velto::model::Table table;
    table.widths.assign(cols, 100.0f);
    for (std::size_t r = 0; r < rows; ++r) {
        auto& row = table.rows.emplace_back();
        for (std::size_t c = 0; c < cols; ++c) {
            auto cell = velto::model::TableCell::create();
            cell.blocks[0].text = velto::model::RichText::plain("cell text");
            row.push_back(std::move(cell));
        }
    }
    return velto::model::Block::of_kind(std::move(table));
}

// A large table pasted into the bottom-right cell of a small one, which grows around it.
void BM_PasteTableIntoTable(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    const velto::model::Block pasted = grid(rows, 20);
    for (auto _ : state) {
        state.PauseTiming();
        velto::model::Document doc;
        doc.blocks.push_back(grid(2, 2));
        EditorCore core(std::move(doc));
        const auto& target = velto::model::get<velto::model::Table>(std::as_const(core.document.blocks)[0].kind);
        core.selection = Selection::caret({std::as_const(target.rows[1][1].blocks)[0].id, 0});
        state.ResumeTiming();
        core.paste_fragment({pasted});
        benchmark::DoNotOptimize(core.document);
    }
}
BENCHMARK(BM_PasteTableIntoTable)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
