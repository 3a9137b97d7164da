/*
 * Measures how long one automatic save keeps the UI thread busy on a document of 10,000
 * paragraphs. A library is written once to a temporary folder, and VELTO_MD_HOME is pointed at it
 * before a workspace opens the document. Each pass reports edits while moving the test clock until
 * a save is pending, waits for the worker, and then handles its answer. The time reported is the
 * longer of the two UI turns, without the wait.
 */
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>

#include "core/docxml/docxml.hpp"
#include "core/store/documents.hpp"
#include "framework/platform/test/test_app.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/workspace/workspace.hpp"

namespace fs = std::filesystem;
using namespace velto;
using namespace std::chrono_literals;

namespace {

constexpr int BLOCKS = 10'000;

struct Library {
    fs::path root;
    std::string id;
};

// One document of BLOCKS paragraphs, made once.
const Library& library() {
    static const Library lib = [] {
        std::string tmpl = (fs::temp_directory_path() / "velto-bench-autosave-XXXXXX").string();
        Library out{::mkdtemp(tmpl.data()), store::new_document_id()};
        auto store = store::open_library_at(out.root);
        if (!store) std::abort();
        model::Document doc = model::Document::create();
        doc.title = model::RichText::plain("长文档");
        for (int i = 0; i < BLOCKS; ++i)
            doc.blocks.push_back(model::Block::paragraph("第 " + std::to_string(i) + " 段，有几个字的正文。"));
        // The temporary stream closes here, so the document is complete on disk before the index
        // that lists it is saved.
        std::ofstream(store::doc_path(*store, out.id), std::ios::binary) << docxml::write_document(doc);
        store::InfoRow row;
        row.created = row.modified = 1'800'000'000;
        store->index.emplace(out.id, row);
        if (!store::save_index(*store)) std::abort();
        ::setenv("VELTO_MD_HOME", out.root.c_str(), 1);
        std::atexit([] { fs::remove_all(library().root); });
        return out;
    }();
    return lib;
}

using Steady = std::chrono::steady_clock;

// Changes every 60 ms without a pause, as typing makes them, until the
// ceiling's save starts; the figure is the longest stretch that save holds
// the UI thread: the timer's turn that takes the snapshot, or the turn that
// takes the worker's answer. The write itself runs on the worker.
void BM_CeilingSaveLongestUiStretch(benchmark::State& state) {
    fw::TestApp t;
    (void)library();
    (void)shortcuts::register_actions(t.app().actions());
    auto s = store::open_library_at(library().root);
    if (!s) std::abort();
    // The store is handed over before the workspace opens, and the loop watches this same shared
    // store for pending saves.
    t.app().set_global(shared_store::SharedStore(std::move(*s)));
    auto ws = t.open_view<app::Workspace>({1200, 800}, [&](fw::Window& w, fw::Context<app::Workspace>& cx) {
        return app::Workspace({.document_id = library().id}, w, cx);
    });
    t.run_until_idle();
    auto& shared = t.app().global<shared_store::SharedStore>();
    for (auto _ : state) {
        Steady::duration longest{};
        // Each turn is timed, but only the one after which a save is pending counts; the turns
        // before it just moved the clock.
        for (bool started = false; !started;) {
            (void)ws.update(t.app(),
                            [](app::Workspace& w, fw::Context<app::Workspace>& cx) { w.on_editor_changed(cx); });
            const auto t0 = Steady::now();
            t.advance_clock(60ms);
            const auto spent = Steady::now() - t0;
            started = shared.pending() > 0;
            if (started) longest = std::max(longest, spent);
        }
        // The clock is read after this wait, so the worker's writing time stays out of the figure.
        while (!t.platform().wait_for_post(std::chrono::seconds(10))) {}
        const auto t0 = Steady::now();
        // Posted answers and any due work run here until nothing is pending.
        while (shared.pending() > 0) {
            t.platform().run_posted();
            if (t.app().has_due_work()) t.app().tick();
        }
        // The larger stretch is kept, not the sum: 8 ms for the snapshot and 5 ms for the answer
        // give 8.
        longest = std::max(longest, Steady::now() - t0);
        state.SetIterationTime(std::chrono::duration<double>(longest).count());
        // Leftover work is finished after the time is set, so it is not counted and the next pass
        // starts idle.
        t.run_until_idle();
    }
}
// Manual time makes the report use the value from SetIterationTime instead of the length of the
// whole pass.
BENCHMARK(BM_CeilingSaveLongestUiStretch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
