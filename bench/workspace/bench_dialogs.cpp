// The workspace's dialogs and trash on a large library: a keystroke in the
// search field with 10,000 documents of 2,000 characters, the trash page's
// first frame with 5,000 entries, and deleting a subtree of 1,000 documents.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <atomic>

#include <benchmark/benchmark.h>

#include "core/store/documents.hpp"
#include "framework/label/label.hpp"
#include "framework/platform/test/test_app.hpp"
#include "src/input/text_field.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/text/element.hpp"
#include "src/workspace/startup.hpp"
#include "src/workspace/workspace.hpp"

namespace fs = std::filesystem;
using namespace velto;
using Clock = std::chrono::steady_clock;

namespace {

struct Fixture {
    fs::path root;
    fw::TestApp t;
    fw::Entity<app::Workspace> ws;

    Fixture() {
        std::string tmpl = (fs::temp_directory_path() / "velto-bench-dialogs-XXXXXX").string();
        root = ::mkdtemp(tmpl.data());
        ::setenv("VELTO_MD_HOME", root.c_str(), 1);
        main::install_text_and_assets();
        text::install_app_services(text::standard_services(t.app(), fw::installed_text_system()));
        (void)shortcuts::register_actions(t.app().actions());
        (void)input::bind_text_field_keys(t.app());
        app::bind_workspace_keys(t.app());
    }
    void start(std::optional<std::string> open = std::nullopt) {
        auto s = store::open_library_at(root);
        if (!s) std::abort();
        t.app().set_global(shared_store::SharedStore(std::move(*s)));
        ws = t.open_view<app::Workspace>({1200, 800}, [&](fw::Window& w, fw::Context<app::Workspace>& cx) {
            return app::Workspace({.document_id = open}, w, cx);
        });
        t.run_until_idle();
    }
    template <class F>
    void act(F fn) {
        (void)ws.update(t.app(), [&](app::Workspace& w, fw::Context<app::Workspace>& cx) { fn(w, cx); });
    }
    ~Fixture() { fs::remove_all(root); }
};

std::string words(std::size_t n, std::size_t seed) {
    static const char* pool[] = {"plan", "notes", "review", "draft", "budget", "meeting", "report", "idea"};
    std::string out;
    for (std::size_t i = 0; out.size() < n; ++i) {
        out += pool[(seed * 7 + i * 3) % 8];
        out += (i % 12 == 11) ? '\n' : ' ';
    }
    out.resize(n);
    return out;
}

// From the keystroke to the painted list; the keystrokes alternate between
// typing a letter and taking it back, so the result list changes each time.
void BM_SearchKeystroke10000(benchmark::State& state) {
    Fixture f;
    f.start();
    std::vector<store::DocRow> rows(10'000);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].id = "doc-" + std::to_string(i);
        rows[i].title = "Document " + std::to_string(i);
        rows[i].plain_text = words(2'000, i);
        // One document in a hundred holds the word the query grows into.
        if (i % 100 == 0) rows[i].plain_text.replace(1'000, 7, "needles");
        rows[i].modified = i;
    }
    f.act([&](app::Workspace& w, auto& cx) {
        w.search_keys = app::make_search_keys(rows);
        w.set_rows(std::move(rows), cx);
    });
    f.t.run_until_idle();
    f.t.simulate_keystrokes("cmd-j");
    f.t.simulate_text("needle");
    f.t.run_until_idle();
    bool typed = false;
    for (auto _ : state) {
        if (typed) f.t.simulate_keystrokes("backspace");
        else f.t.simulate_text("s");
        typed = !typed;
        f.t.run_until_idle();
    }
    state.counters["results"] = static_cast<double>(f.ws.read(f.t.app()).filtered_rows(f.t.app()).size());
}
BENCHMARK(BM_SearchKeystroke10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first frame of the trash page with 5,000 entries, half of them under a live parent.
void BM_TrashPageFirstFrame5000(benchmark::State& state) {
    Fixture f;
    f.start();
    std::vector<store::TrashEntry> entries(5'000);
    const std::string parent = f.ws.read(f.t.app()).rows.front().id;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].id = "trashed-" + std::to_string(i);
        entries[i].title = "Trashed document " + std::to_string(i);
        if (i % 2 == 0) entries[i].parent = parent;
        entries[i].deleted = 1'750'000'000 + i;
    }
    f.act([&](app::Workspace& w, auto&) { w.trash_rows = entries; });
    for (auto _ : state) {
        state.PauseTiming();
        f.act([](app::Workspace& w, auto& cx) {
            w.page = app::PageKind::Home;
            cx.notify();
        });
        f.t.run_until_idle();
        state.ResumeTiming();
        f.act([](app::Workspace& w, auto& cx) {
            w.page = app::PageKind::Trash;
            cx.notify();
        });
        f.t.run_until_idle();
    }
}
BENCHMARK(BM_TrashPageFirstFrame5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Deleting one document with 999 descendants: the whole operation, and the
// longest stretch the UI thread spends on it (the request, then the answer
// with its frame).
void BM_DeleteSubtree1000(benchmark::State& state) {
    Fixture f;
    std::string top;
    std::string keep;
    {
        auto s = store::open_library_at(f.root);
        std::vector<model::Document> docs(1'001, model::Document::create());
        for (std::size_t i = 0; i < docs.size(); ++i)
            docs[i].title = model::RichText::plain("Doc " + std::to_string(i));
        auto made = store::create_documents_with(*s, docs);
        keep = *made[0];
        top = *made[1];
        // A tree ten wide under the top document.
        for (std::size_t i = 2; i < made.size(); ++i) s->index[*made[i]].parent = *made[1 + (i - 2) / 10];
        s->index[keep].modified = 2'000'000'000;
        if (!store::save_index(*s)) std::abort();
    }
    f.start(keep);
    double longest_ui_ms = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        f.act([&](app::Workspace& w, auto& cx) { w.delete_to_trash({top}, cx); });
        const auto t1 = Clock::now();
        // A job queued behind the deletion stamps when the worker finished it;
        // what follows on the UI thread is the answer and its frame.
        auto worker_done = std::make_shared<std::atomic<std::int64_t>>(0);
        shared_store::shared(f.t.app())->run(
            f.t.app(),
            [worker_done](store::Store&, store::ParsedFiles&) {
                worker_done->store(Clock::now().time_since_epoch().count());
                return 0;
            },
            [](int, fw::App&) {});
        f.t.run_until_idle();
        const auto t3 = Clock::now();
        const auto t2 = Clock::time_point(Clock::duration(worker_done->load()));
        const double request = std::chrono::duration<double, std::milli>(t1 - t0).count();
        const double answer = std::chrono::duration<double, std::milli>(t3 - t2).count();
        longest_ui_ms = std::max({longest_ui_ms, request, answer});
        state.PauseTiming();
        if (f.ws.read(f.t.app()).rows.size() != 1) std::abort();
        f.act([&](app::Workspace& w, auto& cx) { w.restore_from_trash({top}, cx); });
        f.t.run_until_idle();
        state.ResumeTiming();
    }
    state.counters["longest_ui_ms"] = longest_ui_ms;
}
BENCHMARK(BM_DeleteSubtree1000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
