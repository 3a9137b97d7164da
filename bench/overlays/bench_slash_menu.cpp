// The slash menu follows every keystroke: the search runs on each one, and
// the menu's elements are rebuilt for the frame that shows the new rows.

#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "framework/platform/test/test_app.hpp"
#include "src/editor/overlays/slash_menu.hpp"

namespace {

using namespace velto;
using namespace velto::editor;

constexpr std::array<std::string_view, 10> QUERIES = {"h1",  "list", "jc", "quote", "引用",
                                                      "ing", "t",    "1",  "zz",    "biaoge"};

void BM_FilterSlashItems(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        auto rows = menus::filter_slash_items(QUERIES[i++ % QUERIES.size()]);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_FilterSlashItems);

// An editor whose one paragraph holds "/" and `query`, with the typed menu open.
struct Typed {
    fw::TestApp app;
    fw::Entity<Editor> editor;

    explicit Typed(std::string_view query) {
        model::Document doc = model::Document::create();
        model::Block para = model::Block::paragraph("/" + std::string(query));
        const BlockId id = para.id;
        doc.blocks.push_back(std::move(para));
        editor = app.open_view<Editor>(
            {1280, 800}, [&](fw::Window& w, EditorContext& cx) { return Editor::create(std::move(doc), 0, w, cx); });
        app.run_until_idle();
        (void)editor.update(app.app(), [&](Editor& e, EditorContext&) {
            e.core.selection = Selection::caret({id, 1 + query.size()});
            e.slash_menu = SlashMenuState{true, id, 0, 1, 0};
            text::TextLayout line;
            line.bounds = fw::bounds(200, 120, 700, 24);
            line.line_height = 24;
            (*e.layout)[id] = std::move(line);
        });
    }

    // The rows for the query, then the menu's elements, as a keystroke's frame does.
    void run(benchmark::State& state) {
        (void)editor.update(app.app(), [&](Editor& e, EditorContext& cx) {
            for (auto _ : state) {
                auto rows = e.slash_menu_items();
                benchmark::DoNotOptimize(rows.data());
                std::vector<fw::AnyElement> out;
                overlays::render_slash_menu(e, 800, out, cx);
                benchmark::DoNotOptimize(out.data());
                e.resolved_anchors.clear();
            }
        });
    }
};

// Opening: the empty query draws the grid and every group.
void BM_OpenTypedMenu(benchmark::State& state) { Typed("").run(state); }
BENCHMARK(BM_OpenTypedMenu)->Unit(benchmark::kMicrosecond);

void BM_KeystrokeRefilterAndRebuild(benchmark::State& state) { Typed("h").run(state); }
BENCHMARK(BM_KeystrokeRefilterAndRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace
