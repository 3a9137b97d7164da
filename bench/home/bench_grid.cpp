// The home card grid over a library of 10,000 documents: the first frame with
// no preview known (every visible card starts its job), a scroll frame with
// the visible previews cached at 64 blocks each, and the background work of
// one preview of a 5,000-block document.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>

#include "core/docxml/docxml.hpp"
#include "core/store/store.hpp"
#include "framework/label/label.hpp"
#include "framework/platform/test/test_app.hpp"
#include "src/home/grid.hpp"
#include "src/ui/widgets.hpp"

namespace {

using namespace velto;
namespace fs = std::filesystem;

// Both benchmarks also hand this count to grid_geometry, so the scroll offsets they work out
// belong to a grid of the same size as the rows.
constexpr std::size_t DOCS = 10'000;
// Documents with a file: enough for the scrolled range of the scroll benchmark.
constexpr std::size_t WRITTEN = 240;

// Rows refer only to rows made before them, and the modified times fall by one second per row,
// from 1,700,010,000 for row 0 to 1,700,000,001 for row 9,999, so no two rows tie when sorted by
// time.
std::vector<store::DocRow> library() {
    std::vector<store::DocRow> rows;
    rows.reserve(DOCS);
    for (std::size_t i = 0; i < DOCS; ++i) {
        store::DocRow r;
        // The last group is i itself in hex and keeps the ids unique; the multiplication only
        // scatters the first group. Row 1 gets 9e3779b1-0000-4000-8000-000000000001.
        r.id = fmt::format("{:08x}-0000-4000-8000-{:012x}", i * 2654435761u % 0xFFFFFFFFu, i);
        r.title = fmt::format("第 {} 篇笔记 Notes {}", i, i * 7 % 1000);
        // Newest first, so the sorted grid starts with the written documents.
        r.modified = r.created = 1'700'000'000 + DOCS - i;
        // One row in fifty is a sub-document of the row before it: 7 under 6, 57 under 56, 200 in
        // all. The smallest such i is 7, so rows[i - 1] is already there with its id.
        if (i % 50 == 7) r.parent = rows[i - 1].id;
        rows.push_back(std::move(r));
    }
    return rows;
}

// Kinds repeat every eight blocks: a heading at 0, a bullet at 3, a to-do at 5, code at 6 and
// paragraphs at 1, 2, 4 and 7.
model::Document document(std::size_t blocks) {
    model::Document d;
    d.title = model::RichText::plain("A long document");
    for (std::size_t i = 0; i < blocks; ++i) {
        model::Block b;
        switch (i % 8) {
        case 0: b = model::Block::of_kind(model::kinds::Heading{2, false}); break;
        case 3: b = model::Block::of_kind(model::kinds::Bulleted{}); break;
        // The flag alternates from one to-do to the next: true for block 5, false for 13, true for
        // 21.
        case 5: b = model::Block::of_kind(model::kinds::Todo{i % 16 == 5}); break;
        case 6: {
            model::kinds::Code code;
            code.language = "cpp";
            b = model::Block::of_kind(code);
            break;
        }
        default: b = model::Block::paragraph(""); break;
        }
        b.text = model::RichText::plain(i % 8 == 6 ? "int main() {\n  return 0;\n}"
                                                   : fmt::format("第 {} 段 Paragraph text about plans and budget", i));
        d.blocks.push_back(std::move(b));
    }
    return d;
}

struct Page {
    std::shared_ptr<home::HomeState> state;
    std::shared_ptr<std::vector<store::DocRow>> rows;
    std::shared_ptr<const home::HomeHost> host;
    fw::AnyElement render(fw::Window& w, fw::Context<Page>&) {
        home::HomeFrame frame;
        // The frame only borrows the rows; the page's shared_ptr keeps them alive while
        // render_home reads them.
        frame.rows = rows.get();
        frame.sidebar_visible = false;
        return fw::into_any(fw::div().size_full().flex_row().child(home::render_home(state, frame, host, w)));
    }
};

// Writes the files, builds a host whose card_grid draws from the fixture's own members, then opens
// the window on it. That closure keeps a raw pointer to the fixture, so the fixture must stay at
// the address where it was built.
struct Fixture {
    fw::TestApp t;
    fs::path dir = fs::temp_directory_path() / fmt::format("velto-bench-grid-{}", ::getpid());
    std::shared_ptr<home::HomeState> state = std::make_shared<home::HomeState>();
    std::shared_ptr<std::vector<store::DocRow>> rows = std::make_shared<std::vector<store::DocRow>>(library());
    std::shared_ptr<home::CardCache> cache = std::make_shared<home::CardCache>();

    Fixture() {
        fs::create_directories(dir / "docs");
        const std::string xml = docxml::write_document(document(home::PREVIEW_BUDGET));
        // All 240 files hold the same XML, so it is made once. Each temporary stream is flushed
        // and closed at the end of its statement, before the window opens and a job could read the
        // file.
        for (std::size_t i = 0; i < WRITTEN; ++i) std::ofstream(store::doc_path_in(dir, (*rows)[i].id)) << xml;
        auto host = std::make_shared<home::HomeHost>();
        auto* self = this;
        // State, rows and cache are looked up through self at each call, so a benchmark that
        // replaces f.cache gets the new one at the next draw.
        host->card_grid = [self](const std::vector<const store::DocRow*>& sorted, fw::Window& w) {
            auto frame = std::make_shared<home::GridFrame>();
            frame->sorted = sorted;
            frame->children = std::make_shared<const home::ChildIndex>(*self->rows);
            frame->library_root = self->dir;
            frame->geometry = home::grid_geometry(w.viewport_size().width, false, 0, sorted.size());
            return home::render_grid(self->state, std::move(frame), self->cache, self->host_ptr.lock());
        };
        // Set before the window opens, since a frame that calls card_grid locks this pointer to
        // pass the host on.
        host_ptr = host;
        t.open_view<Page>({1280, 800}, [&](fw::Window&, fw::Context<Page>&) { return Page{state, rows, host}; });
        t.run_until_idle();
    }
    ~Fixture() { fs::remove_all(dir); }
    // Weak because the closure that needs the host is stored in the host: a shared_ptr captured
    // there would form a cycle and keep it alive for good.
    std::weak_ptr<const home::HomeHost> host_ptr;
};

void install_text() {
    // The static's initializer runs once per process, however often the benchmark functions are
    // entered, so all of them share one text system.
    static bool once = [] {
        fw::install_text_system(std::make_shared<fw::TextSystem>());
        return true;
    }();
    (void)once;
}

// A fresh cache each time, at a page of the grid not drawn before: the frame
// groups the sub-documents, looks every visible card up and starts its job.
void BM_HomeGridFirstFrame(benchmark::State& bench) {
    install_text();
    Fixture f;
    fw::Window* w = f.t.window();
    const float row = home::grid_geometry(1280, false, 0, DOCS).card_height + home::GRID_GAP;
    std::size_t page = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        // Jobs started by the previous draw end here, outside the timing and before their cache is
        // replaced.
        f.t.run_until_idle();
        f.cache = std::make_shared<home::CardCache>();
        // Each page is four grid rows further down: page 1 starts at row 4, page 399 at row 1,596,
        // then page 0 follows and the positions repeat.
        page = (page + 1) % 400;
        f.state->grid_scroll->set_offset(-static_cast<float>(page * 4) * row);
        bench.ResumeTiming();
        w->draw();
        benchmark::DoNotOptimize(w->scene().primitives.size());
    }
    // The last draw may have started jobs that read files under dir; they must end before the
    // fixture's destructor deletes it.
    f.t.run_until_idle();
}
BENCHMARK(BM_HomeGridFirstFrame)->Unit(benchmark::kMillisecond);

// Scrolling over the written documents once their previews are back.
void BM_HomeGridScrollFrame(benchmark::State& bench) {
    install_text();
    Fixture f;
    fw::Window* w = f.t.window();
    const auto g = home::grid_geometry(1280, false, 0, DOCS);
    const float row = g.card_height + home::GRID_GAP;
    // The distance that keeps the window within the written documents: with 4 columns, 240 files
    // fill 60 rows, and taking off the window height of 800 stops the view at the last of them.
    const float span = static_cast<float>(WRITTEN / g.columns) * row - 800;
    // Warms the cache. Steps of 400, half the window height, make neighbouring views overlap so
    // that no card is passed over, and going idle at each stop lets its jobs finish.
    for (float y = 0; y < span; y += 400) {
        f.state->grid_scroll->set_offset(-y);
        w->refresh();
        f.t.run_until_idle();
    }
    float y = 0;
    for (auto _ : bench) {
        y += 37;
        if (y > span) y = 0;
        f.state->grid_scroll->set_offset(-y);
        w->draw();
        benchmark::DoNotOptimize(w->scene().primitives.size());
    }
    // The cache is never replaced in this benchmark, so both counters include the work of the
    // warm-up.
    bench.counters["jobs"] = static_cast<double>(f.cache->jobs_started());
    bench.counters["rasters"] = static_cast<double>(f.cache->rasters_kept());
}
BENCHMARK(BM_HomeGridScrollFrame)->Unit(benchmark::kMillisecond);

// What a preview job does, off the UI thread: read, parse, copy 64 blocks.
void BM_CardPreviewOf5000Blocks(benchmark::State& bench) {
    const fs::path path = fs::temp_directory_path() / fmt::format("velto-bench-preview-{}.xml", ::getpid());
    // Written once, outside the timing, and closed at the end of the statement; each iteration
    // then reads and parses the complete file again.
    std::ofstream(path) << docxml::write_document(document(5000));
    for (auto _ : bench) {
        auto p = home::build_card_preview(path, {}, false);
        benchmark::DoNotOptimize(p.blocks.size());
    }
    fs::remove(path);
}
BENCHMARK(BM_CardPreviewOf5000Blocks)->Unit(benchmark::kMillisecond);

}  // namespace
