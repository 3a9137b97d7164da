// The page chrome and the caret through the editor itself: the table of
// contents' outline and one panel frame, and the editor's caret wrappers
// over the last frame's layout of a long document.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench/model/big_document.hpp"
#include "src/editor/catalogue_list.hpp"
#include "src/editor/render/catalogue.hpp"
#include "bench/support/opened_editor.hpp"
#include "tests/src/text/fake_shaper.hpp"

namespace {

using namespace velto;
using namespace velto::editor;

model::Document headings_document(std::size_t count) {
    model::Document doc = model::Document::create();
    doc.title = model::RichText::plain("Outline");
    doc.blocks.clear();
    for (std::size_t i = 0; i < count; ++i) {
        model::Block h =
            model::Block::of_kind(model::BlockKind::Heading{static_cast<std::uint8_t>(1 + i % 3), i % 2 == 0});
        h.text = model::RichText::plain(fmt::format("Heading number {} of the outline", i));
        doc.blocks.push_back(std::move(h));
    }
    return doc;
}

// Paid once per change of the document.
void BM_OutlineRows(benchmark::State& state) {
    const model::Document doc = headings_document(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto rows = catalogue::outline_rows(doc);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_OutlineRows)->Arg(10'000)->Unit(benchmark::kMillisecond);

struct Opened : bench::OpenedEditor {
    explicit Opened(model::Document doc) : OpenedEditor(fake_shaped(std::move(doc)), {.window = {1400, 800}}) {}

    // The fake shaper is installed before the editor first lays out.
    static model::Document fake_shaped(model::Document doc) {
        text::install_app_services(text::testing::fake_services());
        return doc;
    }
};

// One frame's share of the panel with 10,000 rows: the panel's elements and
// the rows the list shows.
void BM_CatalogueFrame(benchmark::State& state) {
    Opened o(headings_document(static_cast<std::size_t>(state.range(0))));
    o.edit([](Editor& e, EditorContext& cx) {
        e.catalogue_pinned = true;
        cx.notify();
    });
    o.frame();
    for (auto _ : state) {
        o.edit([&](Editor& e, EditorContext& cx) {
            fw::Window& w = *cx.app().window(e.window_id);
            fw::AnyElement panel = e.render_catalogue(w, cx);
            catalogue::RowsInput in;
            in.rows = e.toc_ui.rows;
            in.width = 240;
            auto shown = catalogue::render_rows(std::move(in))({0, 25}, w, cx.app());
            benchmark::DoNotOptimize(shown.data());
            benchmark::DoNotOptimize(panel);
        });
    }
}
BENCHMARK(BM_CatalogueFrame)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// A long note scrolled to its middle, drawn once so the caches hold a frame.
Opened& middle_of(std::size_t count) {
    static std::unique_ptr<Opened> opened;
    static std::size_t made = 0;
    if (!opened || made != count) {
        opened.reset();
        opened = std::make_unique<Opened>(bench::big_document(count));
        made = count;
        opened->edit([](Editor& e, EditorContext& cx) {
            e.page_list->scroll_to({e.page_list->item_count() / 2, 0});
            cx.notify();
        });
        opened->frame();
    }
    return *opened;
}

fw::Point page_middle(const Editor& e) {
    const fw::Bounds v = e.page_list->viewport();
    return {v.left() + v.size.width / 2, v.top() + v.size.height / 2};
}

void BM_EditorHitTestAndVerticalMove(benchmark::State& state) {
    Opened& o = middle_of(static_cast<std::size_t>(state.range(0)));
    std::size_t hits = 0;
    for (auto _ : state) {
        o.edit([&](Editor& e, EditorContext& cx) {
            const auto pos = e.hit_test(page_middle(e));
            if (pos) e.core.selection = Selection::caret(*pos);
            hits += pos.has_value();
            e.move_caret_vertical(true, false, cx);
            benchmark::DoNotOptimize(e.core.selection);
        });
    }
    // 1 when every press found a text position.
    state.counters["hit"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EditorHitTestAndVerticalMove)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_EditorApplyPendingScrollCaretInView(benchmark::State& state) {
    Opened& o = middle_of(static_cast<std::size_t>(state.range(0)));
    o.edit([](Editor& e, EditorContext&) {
        if (const auto pos = e.hit_test(page_middle(e))) e.core.selection = Selection::caret(*pos);
    });
    for (auto _ : state) {
        o.edit([](Editor& e, EditorContext& cx) {
            e.pending_scroll = PendingScroll{PendingScroll::Caret, 0, 0, 0};
            e.apply_pending_scroll(
                *e.page_list, [&e](BlockId id) { return render::item_of_block(e.core, e.page_items_view, id); }, cx);
        });
    }
}
BENCHMARK(BM_EditorApplyPendingScrollCaretInView)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// A typed character and the editor's rebuild of the page items and keys.
void BM_EditorItemsAfterEdit(benchmark::State& state) {
    Opened& o = middle_of(static_cast<std::size_t>(state.range(0)));
    model::BlockId id = 0;
    o.edit([&](Editor& e, EditorContext&) {
        id = std::as_const(e.core.document.blocks)[e.core.document.blocks.size() / 2 + 1].id;
    });
    std::size_t typed = 0;
    for (auto _ : state) {
        o.edit([&](Editor& e, EditorContext& cx) {
            model::RichText* text = e.core.text_block_mut(id);
            if (++typed % 200 == 0) text->splice(0, 199, model::RichText{});
            else text->insert_styled(0, "x", {});
            ++e.core.change_counter;
            e.update_page_items(*cx.app().window(e.window_id));
        });
    }
}
BENCHMARK(BM_EditorItemsAfterEdit)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace
