#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>

#include "core/docxml/docxml.hpp"
#include "core/store/documents.hpp"
#include "framework/platform/test/test_app.hpp"
#include "src/quick_note/quick_note.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/workspace/workspace.hpp"

namespace fs = std::filesystem;
using namespace velto;

namespace {

constexpr int DOCS = 10'000;
constexpr int BIG_BLOCKS = 5'000;

// A library of DOCS small documents and one of BIG_BLOCKS blocks, made once.
struct Library {
    fs::path root;
    std::string big_id;
};

const Library& library() {
    static const Library lib = [] {
        std::string tmpl = (fs::temp_directory_path() / "velto-bench-ws-XXXXXX").string();
        Library out{::mkdtemp(tmpl.data()), {}};
        auto store = store::open_library_at(out.root);
        if (!store) std::abort();
        for (int i = 0; i < DOCS; ++i) {
            model::Document doc = model::Document::create();
            doc.title = model::RichText::plain("文档 " + std::to_string(i));
            doc.blocks.push_back(model::Block::paragraph("一段正文，用来让每个文件都有一点内容。"));
            std::string id = store::new_document_id();
            std::ofstream(store::doc_path(*store, id), std::ios::binary) << docxml::write_document(doc);
            store::InfoRow row;
            row.created = row.modified = 1'700'000'000 + static_cast<std::uint64_t>(i);
            store->index.emplace(id, row);
        }
        model::Document big = model::Document::create();
        big.title = model::RichText::plain("长文档");
        for (int i = 0; i < BIG_BLOCKS; ++i)
            big.blocks.push_back(model::Block::paragraph("第 " + std::to_string(i) + " 段，有几个字的正文。"));
        out.big_id = store::new_document_id();
        std::ofstream(store::doc_path(*store, out.big_id), std::ios::binary) << docxml::write_document(big);
        store::InfoRow row;
        row.created = row.modified = 1'800'000'000;
        store->index.emplace(out.big_id, row);
        if (!store::save_index(*store)) std::abort();
        ::setenv("VELTO_MD_HOME", out.root.c_str(), 1);
        std::atexit([] { fs::remove_all(library().root); });
        return out;
    }();
    return lib;
}

struct Fixture {
    fw::TestApp t;
    Fixture() {
        (void)library();
        (void)shortcuts::register_actions(t.app().actions());
        auto s = store::open_library_at(library().root);
        if (!s) std::abort();
        t.app().set_global(shared_store::SharedStore(std::move(*s)));
    }
    fw::Entity<app::Workspace> open(app::Workspace::Options options = {}) {
        return t.open_view<app::Workspace>({1200, 800}, [&](fw::Window& w, fw::Context<app::Workspace>& cx) {
            return app::Workspace(options, w, cx);
        });
    }
};

// The window's construction and first frame, with the rows from index.json;
// the parsed rows and the document arrive later from the worker.
void BM_FirstFrame(benchmark::State& state) {
    Fixture f;
    fw::WindowOptions options;
    options.bounds = fw::Bounds{{0, 0}, {1280, 800}};
    for (auto _ : state) {
        auto handle = app::open_workspace_window(f.t.app(), options, {});
        f.t.app().draw_dirty_windows();
        benchmark::DoNotOptimize(handle);
        state.PauseTiming();
        f.t.run_until_idle();
        f.t.window()->remove_window();
        f.t.run_until_idle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond);

// A quick-note window from the command to its first frame, the settings read
// on the worker, the new document created and the window drawn. The CPU
// figure is the UI thread's share; real time includes the worker's listing.
void BM_OpenQuickNote(benchmark::State& state) {
    Fixture f;
    auto ws = f.open();
    f.t.run_until_idle();
    for (auto _ : state) {
        quick_note::open_quick_note_window(std::nullopt, f.t.app());
        f.t.run_until_idle();
        state.PauseTiming();
        f.t.window()->remove_window();
        f.t.run_until_idle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenQuickNote)->Unit(benchmark::kMillisecond)->Iterations(10);

// A warm listing as the UI thread sees it: the parsed rows arrive and replace the cache.
void BM_WarmRelistingUiThread(benchmark::State& state) {
    Fixture f;
    auto ws = f.open();
    f.t.run_until_idle();
    auto& shared = f.t.app().global<shared_store::SharedStore>();
    std::vector<app::DocRow> fresh;
    std::shared_ptr<const std::vector<app::DocRow>> same_rows;
    for (auto _ : state) {
        state.PauseTiming();
        bool done = false;
        shared.run(
            f.t.app(),
            [](store::Store& s, store::ParsedFiles& cache) {
                auto rows = store::load_library(s, &cache);
                app::rows_by_modified(rows);
                // The copy the search index is made from, as the load makes it.
                auto copy = std::make_shared<const std::vector<app::DocRow>>(rows);
                return std::pair{std::move(rows), std::move(copy)};
            },
            [&](std::pair<std::vector<app::DocRow>, std::shared_ptr<const std::vector<app::DocRow>>> loaded, fw::App&) {
                fresh = std::move(loaded.first);
                same_rows = std::move(loaded.second);
                done = true;
            });
        while (!done) f.t.run_until_idle();
        state.ResumeTiming();
        (void)ws.update(f.t.app(), [&](app::Workspace& w, fw::Context<app::Workspace>& cx) {
            w.set_rows(std::move(fresh), cx, std::move(same_rows));
        });
    }
    f.t.run_until_idle();
}
BENCHMARK(BM_WarmRelistingUiThread)->Unit(benchmark::kMillisecond);

// The worker's warm listing of 10,000 unchanged files (off the UI thread).
void BM_WarmRelistingWorker(benchmark::State& state) {
    auto s = store::open_library_at(library().root);
    store::ParsedFiles cache;
    (void)store::load_library(*s, &cache);
    for (auto _ : state) benchmark::DoNotOptimize(store::load_library(*s, &cache));
}
BENCHMARK(BM_WarmRelistingWorker)->Unit(benchmark::kMillisecond);

// One edit's step in the window: row title, autosave restart.
void BM_ChangeStep(benchmark::State& state) {
    Fixture f;
    auto ws = f.open();
    f.t.run_until_idle();
    for (auto _ : state)
        (void)ws.update(f.t.app(), [](app::Workspace& w, fw::Context<app::Workspace>& cx) { w.on_editor_changed(cx); });
}
BENCHMARK(BM_ChangeStep)->Unit(benchmark::kMicrosecond);

// What saving a 5,000-block document costs the UI thread: the snapshot and
// the job, then the answer (row, re-sort, the editor's library lists); the
// write itself runs on the worker, outside the timing.
void BM_SaveUiThread(benchmark::State& state) {
    Fixture f;
    auto ws = f.open({.document_id = library().big_id});
    f.t.run_until_idle();
    auto& shared = f.t.app().global<shared_store::SharedStore>();
    for (auto _ : state) {
        (void)ws.update(f.t.app(), [](app::Workspace& w, fw::Context<app::Workspace>& cx) {
            w.unsaved = true;
            w.save_current(cx);
        });
        state.PauseTiming();
        while (!f.t.platform().wait_for_post(std::chrono::seconds(10))) {}
        state.ResumeTiming();
        while (shared.pending() > 0) {
            f.t.platform().run_posted();
            if (f.t.app().has_due_work()) f.t.app().tick();
        }
        state.PauseTiming();
        if (ws.read(f.t.app()).unsaved) std::abort();
        f.t.run_until_idle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveUiThread)->Unit(benchmark::kMillisecond);

}  // namespace
