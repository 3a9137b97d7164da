// A page of 200 file cards in every presentation, their probes answered:
// one wheel step of 100 px to its painted frame. The first frame is also
// counted for disk calls made on the UI thread (there must be none).

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <atomic>
#include <thread>

#include "framework/label/label.hpp"
#include "framework/platform/test/test_app.hpp"
#include "framework/text/text.hpp"
#include "src/editor/view.hpp"

namespace {

using namespace velto;
using namespace velto::editor;

constexpr fw::Size WINDOW{1000, 900};

// Atomic because a probe may be called from a thread other than the UI thread. Nothing sets it
// back to zero, so the figure sums over every run of the benchmark function in the process.
std::atomic<int> ui_thread_calls = 0;
std::thread::id ui_thread;

// Answers from constants, without touching the disk. The first four probes compare the calling
// thread with ui_thread, so a call made there adds one and a call from another thread adds
// nothing; open_preview is not counted.
file::FileProbes fake_probes() {
    auto on_ui = [] {
        if (std::this_thread::get_id() == ui_thread) ++ui_thread_calls;
    };
    file::FileProbes p;
    p.status = [on_ui](const std::filesystem::path&) {
        on_ui();
        return file::FileStatus{true, 1'572'864};
    };
    p.cached_thumbnail = [on_ui](const std::filesystem::path&) {
        on_ui();
        return std::optional<std::filesystem::path>();
    };
    p.make_thumbnail = [on_ui](const std::filesystem::path&) {
        on_ui();
        return std::optional<std::filesystem::path>();
    };
    p.picture_size = [on_ui](const std::filesystem::path&) {
        on_ui();
        return std::optional<fw::Size>(fw::Size{1600, 900});
    };
    p.open_preview = [](const std::filesystem::path&) -> std::expected<void, std::string> { return {}; };
    return p;
}

// The index picks both the name and the last field, with periods five and two, so every pairing
// turns up within ten cards: card 7 is 7-paper.pdf with 1, card 12 is 12-paper.pdf with 0.
model::Document cards(std::size_t n) {
    static constexpr std::string_view NAMES[] = {"report.zip", "talk.mp3", "paper.pdf", "clip.mp4", "notes.txt"};
    model::Document doc = model::Document::create();
    doc.blocks.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string name = fmt::format("{}-{}", i, NAMES[i % 5]);
        doc.blocks.push_back(model::Block::of_kind(
            model::BlockKind(model::FileCard{{"path", fmt::format("/files/{}", name)}, name, std::uint8_t(i % 2)})));
    }
    return doc;
}

void BM_FileCardsScrollFrame(benchmark::State& state) {
    // Set before the app exists, so that no probe compares against an unset id.
    ui_thread = std::this_thread::get_id();
    fw::TestApp app;
    auto ts = std::make_shared<fw::TextSystem>();
    fw::install_text_system(ts);
    text::install_app_services(text::standard_services(app.app(), ts));
    auto doc = cards(static_cast<std::size_t>(state.range(0)));
    auto editor = app.open_view<Editor>(WINDOW, [&](fw::Window& w, EditorContext& cx) {
        Editor e = Editor::create(std::move(doc), 0, w, cx);
        // Swapped in before the editor is handed over to the window, so the first frame already
        // asks the fakes.
        e.files->probes = fake_probes();
        return e;
    });
    app.run_until_idle();
    const fw::Point centre{WINDOW.width / 2, WINDOW.height / 2};
    int steps = 0;
    for (auto _ : state) {
        app.simulate_scroll(centre, {0, -100});
        // A hundred steps have asked for 100 x 100 = 10,000 px down; one scroll of that amount the
        // other way takes them back untimed.
        if (++steps == 100) {
            state.PauseTiming();
            app.simulate_scroll(centre, {0, 100.f * float(steps)});
            steps = 0;
            state.ResumeTiming();
        }
    }
    state.counters["ui_thread_disk_calls"] = double(ui_thread_calls.load());
}
BENCHMARK(BM_FileCardsScrollFrame)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
