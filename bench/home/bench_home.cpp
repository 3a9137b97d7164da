// The home list and the search rows over a library of 10,000 documents:
// the list's first frame after the rows are read, one scroll frame, and one
// keystroke of a search (filtering every row plus the visible result rows).
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <chrono>

#include "framework/label/label.hpp"
#include "framework/platform/test/test_app.hpp"
#include "src/home/home.hpp"
#include "src/search/search.hpp"
#include "src/ui/widgets.hpp"

namespace {

using namespace velto;

constexpr std::size_t DOCS = 10'000;

std::vector<store::DocRow> library(std::size_t text_bytes) {
    std::vector<store::DocRow> rows;
    rows.reserve(DOCS);
    const std::string para = "会议记录 Weekly notes about the plan, budget and travel; 下周安排与读书摘要。\n";
    for (std::size_t i = 0; i < DOCS; ++i) {
        store::DocRow r;
        r.id = fmt::format("{:08x}-0000-4000-8000-{:012x}", i * 2654435761u % 0xFFFFFFFFu, i);
        r.title = fmt::format("第 {} 篇笔记 Notes {}", i, i * 7 % 1000);
        r.modified = 1'700'000'000 + (i * 7919) % 100'000;
        r.created = r.modified - 1000;
        r.opened = i % 3 ? r.modified + 50 : 0;
        r.starred = i % 10 == 0 ? r.modified : 0;
        while (r.plain_text.size() < text_bytes) r.plain_text += para;
        if (i % 97 == 0) r.plain_text += "the zephyr clause is here";
        rows.push_back(std::move(r));
    }
    return rows;
}

struct Page {
    std::shared_ptr<home::HomeState> state;
    std::shared_ptr<std::vector<store::DocRow>> rows;
    std::shared_ptr<const home::HomeHost> host;
    fw::AnyElement render(fw::Window& w, fw::Context<Page>&) {
        home::HomeFrame frame;
        frame.rows = rows.get();
        return fw::into_any(fw::div().size_full().flex_row().child(home::render_home(state, frame, host, w)));
    }
};

struct Fixture {
    fw::TestApp t;
    std::shared_ptr<home::HomeState> state = std::make_shared<home::HomeState>();
    std::shared_ptr<std::vector<store::DocRow>> rows;
    Fixture(std::size_t text_bytes) : rows(std::make_shared<std::vector<store::DocRow>>(library(text_bytes))) {
        state->grid = false;
        auto host = std::make_shared<home::HomeHost>();
        t.open_view<Page>({1280, 800}, [&](fw::Window&, fw::Context<Page>&) { return Page{state, rows, host}; });
        t.run_until_idle();
    }
};

void install_text() {
    static bool once = [] {
        fw::install_text_system(std::make_shared<fw::TextSystem>());
        return true;
    }();
    (void)once;
}

// A fresh page state each time, so the rows are ordered again as after a
// load, showing rows not drawn before, so their titles are shaped afresh.
void BM_HomeListFirstFrame(benchmark::State& bench) {
    install_text();
    Fixture f(0);
    fw::Window* w = f.t.window();
    std::size_t page = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        auto fresh = std::make_shared<home::HomeState>();
        fresh->grid = false;
        *f.state = std::move(*fresh);
        page = (page + 1) % (DOCS / 16);
        f.state->list_scroll->set_offset(-static_cast<float>(page * 16) * home::ROW_HEIGHT);
        bench.ResumeTiming();
        w->draw();
        benchmark::DoNotOptimize(w->scene().primitives.size());
    }
}
BENCHMARK(BM_HomeListFirstFrame)->Unit(benchmark::kMillisecond);

void BM_HomeListScrollFrame(benchmark::State& bench) {
    install_text();
    Fixture f(0);
    fw::Window* w = f.t.window();
    float y = 0;
    for (auto _ : bench) {
        y -= 37;
        if (y < -500'000) y = 0;
        f.state->list_scroll->set_offset(y);
        w->draw();
        benchmark::DoNotOptimize(w->scene().primitives.size());
    }
}
BENCHMARK(BM_HomeListScrollFrame)->Unit(benchmark::kMillisecond);

// One keystroke: every title and 5 KB text tested against the query with
// the lower-cased forms made when the rows were read, then snippets for the
// eight result rows on screen, fitted into two lines and built.
void BM_SearchKeystroke(benchmark::State& bench) {
    install_text();
    Fixture f(5 * 1024);
    std::vector<search::LoweredText> titles, texts;
    for (const auto& r : *f.rows) {
        titles.push_back(search::lower_text(r.title));
        texts.push_back(search::lower_text(r.plain_text));
    }
    fw::Window* w = f.t.window();
    const std::string query = search::normalize_query("Zephyr");
    for (auto _ : bench) {
        std::vector<std::size_t> hits;
        for (std::size_t i = 0; i < f.rows->size(); ++i) {
            const auto& r = (*f.rows)[i];
            if (search::find_match(r.title, titles[i], query) || search::find_match(r.plain_text, texts[i], query))
                hits.push_back(i);
        }
        std::size_t built = 0;
        for (std::size_t k = 0; k < std::min<std::size_t>(hits.size(), 8); ++k) {
            const auto& r = (*f.rows)[hits[k]];
            auto el = search::render_result_row(r, query, search::match_snippet(r.plain_text, texts[hits[k]], query),
                                                472, *w);
            el.layout_as_root({472, 400}, *w, f.t.app());
            ++built;
        }
        benchmark::DoNotOptimize(built);
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
