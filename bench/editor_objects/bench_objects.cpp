// Countdowns on a long page: one tick in which the shown countdowns change
// their second, with the frame it asks for; and the due-window scan of a
// reminder check over a large library.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "core/time/time.hpp"
#include "framework/label/label.hpp"
#include "framework/platform/test/test_app.hpp"
#include "framework/text/text.hpp"
#include "src/editor/button.hpp"
#include "src/editor/reminder.hpp"
#include "src/editor/view.hpp"

namespace {

using namespace velto;
using namespace velto::editor;

constexpr std::int64_t NOW = 1'741'312'830'000;

// 5,000 blocks, the first ten of them running countdowns.
void BM_CountdownTickFrame(benchmark::State& state) {
    fw::TestApp app;
    auto ts = std::make_shared<fw::TextSystem>();
    fw::install_text_system(ts);
    auto services = text::standard_services(app.app(), ts);
    button::install_object_services(services);
    text::install_app_services(std::move(services));
    model::Document doc = model::Document::create();
    doc.blocks.clear();
    for (int i = 0; i < 10; ++i) {
        model::CountdownBlock cd;
        cd.duration = 86'400;
        cd.start_time = NOW;
        doc.blocks.push_back(model::Block::of_kind(std::move(cd)));
    }
    for (int i = 10; i < 5000; ++i) doc.blocks.push_back(model::Block::paragraph(fmt::format("第{}段 paragraph", i)));
    auto wall = std::make_shared<std::int64_t>(NOW);
    EditorHost host;
    host.now_millis = [wall] { return *wall; };
    auto editor = app.open_view<Editor>({1000, 900}, [&](fw::Window& w, EditorContext& cx) {
        return Editor::create(std::move(doc), 0, w, cx, std::move(host));
    });
    app.run_until_idle();
    for (auto _ : state) {
        *wall += 1000;
        (void)editor.update(app.app(), [](Editor& e, EditorContext& cx) { e.countdown_tick(cx); });
        app.run_until_idle();
    }
}
BENCHMARK(BM_CountdownTickFrame)->Unit(benchmark::kMillisecond);

// The due-window scan of one reminder check over 10,000 rows of five reminders
// (the rows' lists as the check walks them; the workspace itself is not built).
void BM_ReminderDueScan(benchmark::State& state) {
    std::vector<model::Reminder> all;
    for (int i = 0; i < 50'000; ++i) {
        const std::int64_t t = NOW + static_cast<std::int64_t>(i) * 600'000;
        all.push_back({t, t - 900'000, i % 2 == 0, i % 7 == 0});
    }
    for (auto _ : state) {
        std::size_t due = 0;
        for (const auto& r : all)
            if (r.should_notify && r.notify_time > NOW && r.notify_time <= NOW + 15'000) ++due;
        benchmark::DoNotOptimize(due);
    }
}
BENCHMARK(BM_ReminderDueScan)->Unit(benchmark::kMillisecond);

}  // namespace
