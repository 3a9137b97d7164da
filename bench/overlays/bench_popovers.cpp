// The code-language search runs on every keystroke in its menu; the mention
// list refilters a whole library and rebuilds its rows on every keystroke
// after "@".

#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "framework/platform/test/test_app.hpp"
#include "src/editor/overlays/popover_rules.hpp"
#include "src/editor/overlays/steps.hpp"

namespace {

using namespace velto;
using namespace velto::editor;

void BM_FilterCodeLanguages(benchmark::State& state) {
    constexpr std::array<std::string_view, 8> QUERIES = {"c", " PY ", "js", "yml", "script", "s", "", "Objective"};
    std::size_t i = 0;
    for (auto _ : state) {
        auto names = menus::filter_code_languages(QUERIES[i++ % QUERIES.size()]);
        benchmark::DoNotOptimize(names.data());
    }
}
BENCHMARK(BM_FilterCodeLanguages);

// An editor whose paragraph holds "@n" with the mention list open over a
// library of `docs` documents.
struct Typed {
    fw::TestApp app;
    fw::Entity<Editor> editor;

    explicit Typed(std::size_t docs) {
        model::Document doc = model::Document::create();
        model::Block para = model::Block::paragraph("@n");
        const BlockId id = para.id;
        doc.blocks.push_back(std::move(para));
        editor = app.open_view<Editor>(
            {1280, 800}, [&](fw::Window& w, EditorContext& cx) { return Editor::create(std::move(doc), 0, w, cx); });
        app.run_until_idle();
        std::vector<DocSummary> list;
        list.reserve(docs);
        for (std::size_t i = 0; i < docs; ++i)
            list.push_back({fmt::format("{:08x}-doc", i), fmt::format("Meeting notes {} 会议记录", i), std::nullopt,
                            1'700'000'000'000 + i * 7 % 5000, i % 3 == 0 ? 0 : 1'700'000'000'000 + i});
        (void)editor.update(app.app(), [&](Editor& e, EditorContext& cx) {
            e.refresh_doc_index("own", std::move(list), {}, false, cx);
            e.core.selection = Selection::caret({id, 2});
            e.mention_menu = MentionMenuState{true, id, 0, 1, 0};
        });
        app.run_until_idle();
    }
};

// The candidates for the query and the list's elements, as a keystroke's frame builds them.
void BM_MentionKeystroke(benchmark::State& state) {
    Typed t(static_cast<std::size_t>(state.range(0)));
    (void)t.editor.update(t.app.app(), [&](Editor& e, EditorContext& cx) {
        for (auto _ : state) {
            std::vector<fw::AnyElement> out;
            overlays::steps::mention_list(e, *t.app.window(), cx, out);
            benchmark::DoNotOptimize(out.data());
            e.resolved_anchors.clear();
        }
    });
}
BENCHMARK(BM_MentionKeystroke)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// The same keystroke as a whole editor frame: the page, the layer with the
// list, layout and paint.
void BM_MentionKeystrokeFrame(benchmark::State& state) {
    Typed t(static_cast<std::size_t>(state.range(0)));
    fw::Window& w = *t.app.window();
    for (auto _ : state) {
        w.refresh();
        w.draw();
    }
}
BENCHMARK(BM_MentionKeystrokeFrame)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace
