// Tables and column layouts in a real editor window: a keystroke into a cell
// up to its painted frame, one frame of a long table, and one frame of a
// divider drag on a long page.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "framework/label/label.hpp"
#include "framework/platform/test/test_app.hpp"
#include "framework/text/text.hpp"
#include "src/editor/view.hpp"

namespace {

using namespace velto;
using namespace velto::editor;

// Builds a table whose cells each hold exactly one paragraph; BM_TableKeystroke relies on that
// when it takes blocks[0] of a cell. Row 0 is the header row, so body rows start at 1.
model::Block table_of(std::size_t rows, std::size_t cols) {
    model::Table t;
    t.widths.assign(cols, 120.f);
    t.header_rows = 1;
    for (std::size_t r = 0; r < rows; ++r) {
        std::vector<model::TableCell> row;
        for (std::size_t c = 0; c < cols; ++c) {
            model::TableCell cell;
            cell.blocks.push_back(model::Block::paragraph(fmt::format("行{} 列{} cell", r, c)));
            row.push_back(std::move(cell));
        }
        t.rows.push_back(std::move(row));
    }
    return model::Block::of_kind(model::BlockKind(std::move(t)));
}

model::Block columns_of(std::size_t n) {
    model::BlockList children;
    for (std::size_t i = 0; i < n; ++i) {
        // The columns share the width equally, so n = 3 gives each a fraction of 1/3. With n = 0
        // the loop never runs and nothing is divided by zero.
        model::Block col = model::Block::of_kind(model::BlockKind::Column{1.f / float(n)});
        col.children.push_back(model::Block::paragraph(fmt::format("Column {} 第{}栏", i, i)));
        children.push_back(std::move(col));
    }
    return model::Block::of_kind(model::BlockKind::Grid{}).with_children(std::move(children));
}

struct Page {
    fw::TestApp app;
    fw::Entity<Editor> editor;
    // The text services are installed before the view opens, so the editor is created with them in
    // place, while focusing has to wait until there is a window. The closing run_until_idle keeps
    // the opening work out of the timed loops.
    explicit Page(model::Document doc) {
        auto ts = std::make_shared<fw::TextSystem>();
        fw::install_text_system(ts);
        text::install_app_services(text::standard_services(app.app(), ts));
        editor = app.open_view<Editor>(
            {1000, 900}, [&](fw::Window& w, EditorContext& cx) { return Editor::create(std::move(doc), 0, w, cx); });
        (void)editor.update(app.app(), [&](Editor& e, EditorContext&) { e.focus_handle.focus(*app.window()); });
        app.run_until_idle();
    }
    // read() gives const access and the cast lifts it. The benchmarks use the result only for
    // looking things up; changes go through editor.update, which supplies the context that
    // notify() needs.
    Editor& ed() { return const_cast<Editor&>(editor.read(app.app())); }
};

model::Document doc_with(std::vector<model::Block> blocks) {
    model::Document doc = model::Document::create();
    // Whatever create() put in is dropped, so block indexes match the given vector: blocks[0] and
    // blocks[1] below are the blocks passed in.
    doc.blocks.clear();
    for (auto& b : blocks) doc.blocks.push_back(std::move(b));
    return doc;
}

// Typing one character into a cell of a rows × cols table, up to the painted frame.
void BM_TableKeystroke(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    const auto cols = static_cast<std::size_t>(state.range(1));
    Page page(doc_with({model::Block::paragraph("Title line"), table_of(rows, cols)}));
    const model::Table* t = page.ed().core.table(page.ed().core.document.blocks[1].id);
    // The id is copied out because t points into the live document, which the edits below change.
    // A table of 50 × 10 gives rows[25][5], a body cell in the middle.
    const model::BlockId cell = t->rows[rows / 2][cols / 2].blocks[0].id;
    (void)page.editor.update(page.app.app(), [&](Editor& e, EditorContext& cx) {
        // The selection is set directly on the core, so notify() has to ask for the redraw; the
        // idle run after it finishes that frame before timing starts.
        e.core.selection = Selection::caret({cell, 0});
        cx.notify();
    });
    page.app.run_until_idle();
    std::size_t typed = 0;
    for (auto _ : state) {
        page.app.simulate_text("字");
        page.app.run_until_idle();
        // Keep the cell short, outside the timing.
        if (++typed % 64 == 0) {
            state.PauseTiming();
            (void)page.editor.update(page.app.app(), [&](Editor& e, EditorContext& cx) {
                e.undo(cx);
                e.core.selection = Selection::caret({cell, 0});
            });
            // Draws the frame for the undo while the clock is stopped; otherwise the next timed
            // keystroke would pay for it as well.
            page.app.run_until_idle();
            state.ResumeTiming();
        }
    }
}
// Args are rows, then columns: 500 cells and 4,000 cells.
BENCHMARK(BM_TableKeystroke)->Args({50, 10})->Args({200, 20})->Unit(benchmark::kMillisecond);

// One frame of a long table with nothing changed.
void BM_TableFrame(benchmark::State& state) {
    Page page(doc_with({table_of(static_cast<std::size_t>(state.range(0)), 5)}));
    // notify() with no edit is what gives run_until_idle a frame to draw.
    for (auto _ : state) {
        (void)page.editor.update(page.app.app(), [](Editor&, EditorContext& cx) { cx.notify(); });
        page.app.run_until_idle();
    }
}
BENCHMARK(BM_TableFrame)->Arg(1000)->Unit(benchmark::kMillisecond);

// One pointer move of a divider drag over a page of `n` blocks, with its frame.
void BM_ColumnDragFrame(benchmark::State& state) {
    std::vector<model::Block> blocks;
    blocks.push_back(columns_of(3));
    // Counting starts at 1 because the column layout is already block 0, so an argument of 5,000
    // gives 4,999 paragraphs.
    for (std::int64_t i = 1; i < state.range(0); ++i)
        blocks.push_back(model::Block::paragraph(fmt::format("Paragraph {} 第{}段", i, i)));
    Page page(doc_with(std::move(blocks)));
    const model::BlockId grid = page.ed().core.document.blocks[0].id;
    (void)page.editor.update(page.app.app(),
                             [&](Editor& e, EditorContext& cx) { e.start_column_drag(grid, 0, 300, cx); });
    page.app.run_until_idle();
    float x = 300;
    for (auto _ : state) {
        // x climbs from 300 in steps of 3 to 420, then jumps back to 300, a cycle of 41 positions.
        // It differs from the previous x each time, so no move repeats the last position.
        x = x >= 420 ? 300 : x + 3;
        (void)page.editor.update(page.app.app(), [&](Editor& e, EditorContext& cx) { e.drag_column_divider(x, cx); });
        page.app.run_until_idle();
    }
    // Reports 1 if the drag was still active after the last move, a sign that the timed moves had
    // a drag to act on.
    state.counters["dragging"] = page.ed().column_ui.divider_drag ? 1 : 0;
}
BENCHMARK(BM_ColumnDragFrame)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
