// Countdowns on a long page: one tick in which the shown countdowns change
// their second, with the frame it asks for; the due-window scan of a
// reminder check over a large library; and a frame of the reminder popover
// with its time list open.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench/support/opened_editor.hpp"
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
// Real fonts and the chips' colours and labels, as the program installs them.
void install_services(fw::TestApp& app) {
    auto services = text::standard_services(app.app(), bench::shared_text_system());
    button::install_object_services(services);
    text::install_app_services(std::move(services));
}

fw::Entity<Editor> open_editor(fw::TestApp& app, model::Document doc) {
    app.platform().set_now_millis(NOW);
    auto editor = app.open_view<Editor>(
        {1000, 900}, [&](fw::Window& w, EditorContext& cx) { return Editor::create(std::move(doc), 0, w, cx); });
    app.run_until_idle();
    return editor;
}

void BM_CountdownTickFrame(benchmark::State& state) {
    fw::TestApp app;
    install_services(app);
    model::Document doc = model::Document::create();
    doc.blocks.clear();
    for (int i = 0; i < 10; ++i) {
        model::CountdownBlock cd;
        cd.duration = 86'400;
        cd.start_time = NOW;
        doc.blocks.push_back(model::Block::of_kind(std::move(cd)));
    }
    for (int i = 10; i < 5000; ++i) doc.blocks.push_back(model::Block::paragraph(fmt::format("第{}段 paragraph", i)));
    auto editor = open_editor(app, std::move(doc));
    std::int64_t wall = NOW;
    for (auto _ : state) {
        wall += 1000;
        app.platform().set_now_millis(wall);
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

// A reminder at 09:17 (so 49 time rows), its popover open with the time
// list: one whole frame of the editor window per iteration.
void BM_ReminderPopoverFrame(benchmark::State& state) {
    fw::TestApp app;
    install_services(app);
    model::Document doc = model::Document::create();
    doc.blocks.clear();
    doc.blocks.push_back(model::Block::paragraph(""));
    doc.blocks.push_back(model::Block::paragraph("below"));
    auto editor = open_editor(app, std::move(doc));
    const std::int64_t at = time::local_to_unix(2025, 3, 7, 9, 17) * 1000;
    (void)editor.update(app.app(), [&](Editor& e, EditorContext& cx) {
        const model::BlockId first = e.core.document.blocks[0].id;
        e.core.selection = Selection::caret({first, 0});
        (void)e.core.insert_reminder({at, at - 900'000, true, false});
        if (state.range(0)) e.open_reminder_popover(first, 0, cx);
    });
    app.run_until_idle();
    (void)editor.update(app.app(), [](Editor&, EditorContext& cx) { cx.notify(); });
    app.run_until_idle();
    if (state.range(0) == 1)
        (void)editor.update(app.app(),
                            [](Editor& e, EditorContext& cx) { e.toggle_reminder_list(reminder::TIME_LIST, cx); });
    app.run_until_idle();
    if (state.range(0) == 1 && !app.bounds_of(fw::ElementId("rm-opt", 19)))
        state.SkipWithError("the time list is not drawn");
    for (auto _ : state) {
        (void)editor.update(app.app(), [](Editor&, EditorContext& cx) { cx.notify(); });
        app.run_until_idle();
    }
}
// Arguments: 0 the same page without the popover, 2 the popover with no list
// open, for comparison.
BENCHMARK(BM_ReminderPopoverFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
