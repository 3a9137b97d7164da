// The workspace's dialogs and trash on a large library: a keystroke in the
// search field with 10,000 documents of 2,000 characters, typing into the
// search dialog over 1,000 to 100,000 documents of English and Chinese
// paragraphs with what it takes to make the search's keys, the trash page's
// first frame with 5,000 entries, and deleting a subtree of 1,000 documents.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <atomic>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "core/store/documents.hpp"
#include "framework/label/label.hpp"
#include "framework/platform/test/test_app.hpp"
#include "src/input/text_field.hpp"
#include "src/search/index.hpp"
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
    f.act([&](app::Workspace& w, auto& cx) { w.set_rows(std::move(rows), cx); });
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

// A library as people keep it: a short title and 10 to 30 paragraphs of
// about 100 characters, every other document in Chinese with English words
// among the characters, the newest first.
std::vector<store::DocRow> generated_library(std::size_t n) {
    static const char* english[] = {"meeting", "notes",  "budget", "review",  "travel", "plan",    "quarter",
                                    "design",  "launch", "the",    "and",     "of",     "team",    "report",
                                    "draft",   "idea",   "friday", "summary", "goals",  "Project", "Spring"};
    static const char* chinese[] = {"会议", "记录", "预算", "旅行", "计划", "季度", "设计", "发布", "团队", "报告",
                                    "草稿", "想法", "周五", "总结", "目标", "项目", "春季", "的",   "和",   "在"};
    std::uint64_t seed = 88172645463325252ull;
    auto next = [&seed](std::size_t bound) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return static_cast<std::size_t>(seed % bound);
    };
    std::vector<store::DocRow> rows(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto& r = rows[i];
        const bool zh = i % 2 == 1;
        r.id = fmt::format("{:08x}-0000-4000-8000-{:012x}", i, i);
        r.title = zh ? fmt::format("{}{} {}", chinese[next(20)], chinese[next(20)], i)
                     : fmt::format("{} {} {}", english[next(21)], english[next(21)], i);
        const std::size_t paragraphs = 10 + next(21);
        for (std::size_t p = 0; p < paragraphs; ++p) {
            std::size_t chars = 0;
            while (chars < 100) {
                if (zh && next(4) != 0) {
                    const char* w = chinese[next(20)];
                    r.plain_text += w;
                    chars += std::string_view(w).size() / 3;
                } else {
                    const char* w = english[next(21)];
                    r.plain_text += w;
                    r.plain_text += ' ';
                    chars += std::string_view(w).size() + 1;
                }
            }
            r.plain_text += '\n';
        }
        r.modified = 1'750'000'000 - i * 60;
    }
    return rows;
}

std::size_t heap_in_use() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

// From each key (a text, or "backspace") to the painted dialog over `rows`.
// The index is made in the background once the rows are in, and the keys
// start when it is; the open document's row stays first.
void time_search_keys(benchmark::State& state, std::vector<store::DocRow> rows, const std::vector<std::string>& keys) {
    Fixture f;
    f.start();
    f.act([&](app::Workspace& w, auto& cx) {
        rows.insert(rows.begin(), w.rows.begin(), w.rows.end());
        w.set_rows(std::move(rows), cx);
    });
    f.t.run_until_idle();
    f.t.simulate_keystrokes("cmd-j");
    f.t.run_until_idle();
    std::vector<double> times;
    std::size_t k = 0;
    for (auto _ : state) {
        const std::string& key = keys[k++ % keys.size()];
        const auto t0 = Clock::now();
        if (key == "backspace") f.t.simulate_keystrokes("backspace");
        else f.t.simulate_text(key);
        f.t.run_until_idle();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p90_ms"] = times[times.size() * 9 / 10];
    state.counters["max_ms"] = times.back();
}

// A sequence that types and takes back queries of one to seven characters,
// English and Chinese, one that matches nothing, and the empty query between them.
void BM_SearchTyping(benchmark::State& state) {
    std::vector<std::string> keys;
    for (std::string_view word : {"meeting", "会议记录", "zq"}) {
        for (std::size_t i = 0; i < word.size();) {
            const std::size_t len = static_cast<unsigned char>(word[i]) < 0x80 ? 1 : 3;
            keys.emplace_back(word.substr(i, len));
            i += len;
        }
        for (std::size_t i = 0, n = keys.size(); i < n && keys[n - 1 - i] != "backspace"; ++i)
            keys.emplace_back("backspace");
    }
    time_search_keys(state, generated_library(static_cast<std::size_t>(state.range(0))), keys);
}
BENCHMARK(BM_SearchTyping)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(78)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The outside benchmark's library: every title "Note {i} {word} {character}",
// ten paragraphs of English words and Chinese characters under a heading,
// the newest first.
std::vector<store::DocRow> note_library(std::size_t n) {
    static const char* words[] = {"notes",  "river",   "garden", "window",  "paper",  "morning", "letter", "market",
                                  "winter", "station", "harbor", "lantern", "meadow", "thread",  "signal", "orchard",
                                  "bridge", "candle",  "forest", "engine",  "pocket", "silver",  "valley", "summer"};
    static const char* han[] = {"笔", "记", "文", "档", "河", "流", "花", "园", "窗", "纸", "早", "晨",
                                "信", "市", "冬", "站", "港", "灯", "草", "线", "桥", "林", "银", "夏"};
    std::uint64_t seed = 88172645463325252ull;
    auto next = [&seed](std::size_t bound) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return static_cast<std::size_t>(seed % bound);
    };
    std::vector<store::DocRow> rows(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto& r = rows[i];
        r.id = fmt::format("{:08x}-0000-4000-8000-{:012x}", i, i);
        r.title = fmt::format("Note {} {} {}", i, words[next(24)], han[next(24)]);
        for (std::size_t k = 0; k < 10; ++k) {
            if (k == 0) r.plain_text += "Section 1\n";
            std::string line = fmt::format("{} ", k);
            while (line.size() < 40) line += std::string(words[next(24)]) + " ";
            for (int c = 0; c < 8; ++c) line += han[next(24)];
            line += fmt::format(" {} {} ", words[next(24)], words[next(24)]);
            while (line.size() < 110) line += std::string(words[next(24)]) + " ";
            for (int c = 0; c < 6; ++c) line += han[next(24)];
            r.plain_text += line + "\n";
        }
        r.modified = 1'750'000'000 - i * 60;
    }
    return rows;
}

// The outside benchmark's keys over that library: "notes" typed and taken
// back to the empty query, every title matching the first four letters.
void BM_SearchTypingNotes(benchmark::State& state) {
    const std::vector<std::string> keys = {"n",         "o",         "t",         "e",         "s",
                                           "backspace", "backspace", "backspace", "backspace", "backspace"};
    time_search_keys(state, note_library(static_cast<std::size_t>(state.range(0))), keys);
}
BENCHMARK(BM_SearchTypingNotes)->Arg(1'000)->Arg(100'000)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the search keeps beside the rows: the time to make it from loaded
// rows and the heap it holds.
void BM_SearchIndexBuild(benchmark::State& state) {
    const auto rows = generated_library(static_cast<std::size_t>(state.range(0)));
    std::size_t text = 0;
    for (const auto& r : rows) text += r.title.size() + r.plain_text.size();
    double held = 0;
    for (auto _ : state) {
        const std::size_t before = heap_in_use();
        auto index = std::make_shared<search::RowIndex>(rows);
        held = static_cast<double>(heap_in_use() - before);
        benchmark::DoNotOptimize(index);
    }
    state.counters["held_MB"] = held / 1e6;
    state.counters["text_MB"] = static_cast<double>(text) / 1e6;
}
BENCHMARK(BM_SearchIndexBuild)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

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
