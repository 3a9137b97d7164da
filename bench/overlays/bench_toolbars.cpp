// The selection toolbars are built in every frame while a selection shows,
// scroll frames included: the text toolbar with its five mark checks over a
// select-all of a large note, and the table toolbar over a large table.

#include <benchmark/benchmark.h>

#include "bench/model/big_document.hpp"
#include "bench/overlays/opened_editor.hpp"
#include "src/editor/overlays/overlays.hpp"

namespace {

using namespace velto;
using namespace velto::editor;

using Opened = bench::OverlayEditor;

// A one-line layout whose caret sits at the row's left, as the page records it.
void lay_out(Editor& e, BlockId block, float y) {
    text::TextLayout line;
    line.bounds = fw::bounds(200, y, 700, 24);
    line.line_height = 24;
    (*e.layout)[block] = std::move(line);
}

void BM_TextToolbarSelectAll(benchmark::State& state) {
    model::Document doc = bench::big_document(static_cast<std::size_t>(state.range(0)));
    Opened o(std::move(doc));
    std::size_t chars = 0;
    (void)o.editor.update(o.app.app(), [&](Editor& e, EditorContext&) {
        const auto visible = e.core.visible_blocks();
        const BlockId first = e.core.document.blocks.front().id;
        const BlockId last = visible.back().id;
        for (const auto& v : visible)
            if (const auto* t = e.core.text_block(v.id)) chars += t->len();
        e.core.selection = {{first, 0}, {last, e.core.text_len(last)}};
        lay_out(e, first, 300);
        lay_out(e, last, 340);
    });
    state.counters["chars"] = static_cast<double>(chars);
    o.run(state);
}
BENCHMARK(BM_TextToolbarSelectAll)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_TableToolbarWholeTable(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    const auto cols = static_cast<std::size_t>(state.range(1));
    model::Table t;
    t.widths.assign(cols, 80);
    for (std::size_t r = 0; r < rows; ++r) {
        std::vector<model::TableCell> row;
        for (std::size_t c = 0; c < cols; ++c) {
            model::TableCell cell = model::TableCell::create();
            cell.blocks[0].text = model::RichText::plain("cell text");
            row.push_back(std::move(cell));
        }
        t.rows.push_back(std::move(row));
    }
    model::Block table = model::Block::of_kind(std::move(t));
    const BlockId id = table.id;
    Opened o(bench::big_document(0));
    (void)o.editor.update(o.app.app(), [&](Editor& e, EditorContext&) {
        e.core.document.blocks.push_back(std::move(table));
        e.core.cell_selection = CellSelection{id, 0, 0, rows - 1, cols - 1, CellSelection::CELLS};
        for (std::uint64_t c = 0; c < cols; ++c)
            (*e.table_line_bounds)[{id, 1, c}] = fw::bounds(200 + 80 * static_cast<float>(c), 290, 80, 10);
        for (std::uint64_t r = 0; r < rows; ++r)
            (*e.table_line_bounds)[{id, 0, r}] = fw::bounds(190, 300 + 30 * static_cast<float>(r), 10, 30);
    });
    o.run(state);
}
BENCHMARK(BM_TableToolbarWholeTable)->Args({50, 20})->Unit(benchmark::kMicrosecond);

}  // namespace
