// A 5,000-line Rust code block (about 200,000 characters) on a scrolled
// page: a typed character to its painted frame (also at 2,000 lines), a
// scroll frame over the block, and the background job that highlights it.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>

#include "framework/label/label.hpp"
#include "framework/platform/test/test_app.hpp"
#include "framework/text/text.hpp"
#include "src/editor/blocks/code_block.hpp"

namespace {

using namespace velto;
using namespace velto::editor;

// Every tenth line is a comment and the others are assignments: i = 13 gives let value_13 =
// compute(\"13\", 91u32); after four spaces. The numbers keep the lines distinct, and each line
// ends in a newline, the last one included.
std::string rust_text(std::size_t lines) {
    std::string out;
    for (std::size_t i = 0; i < lines; ++i) {
        if (i % 10 == 0) out += fmt::format("// section {} of the generated module\n", i / 10);
        else out += fmt::format("    let value_{} = compute(\"{}\", {}u32);\n", i, i, i * 7);
    }
    return out;
}

// The page's one code block in a scroll container, as the main render draws it.
struct Screen {
    fw::Entity<Editor> editor;
    // Shared between the view and the element it renders each frame, so an offset set from outside
    // applies to the next frame.
    std::shared_ptr<fw::ScrollHandle> scroll = std::make_shared<fw::ScrollHandle>();
    fw::AnyElement render(fw::Window& window, fw::Context<Screen>& cx) {
        const Editor& ed = editor.read(cx.app());
        const render::CaretOrder order = ed.caret_order();
        const render::SelectionSpan span = render::SelectionSpan::of(ed.core.selection, order);
        render::RenderPass pass = render::editor_pass(ed, order, span, editor.downgrade());
        pass.editor_focused = true;
        render::BlockRenderCtx ctx;
        ctx.width = 664;
        ctx.top_level = true;
        return fw::into_any(fw::div()
                                .id(fw::ElementId("page"))
                                .size_full()
                                .overflow_y_scroll()
                                .track_scroll(scroll)
                                .child(fw::div().w(664).child(
                                    render::render_child_blocks(pass, ed.core.document.blocks, ctx, window))));
    }
};

// The setup for the two benchmarks that draw: an editor holding one code block, and a second
// window showing it. The app is declared first, so it is built before the entity handles and
// destroyed after them.
struct Bench {
    fw::TestApp app;
    fw::Entity<Editor> editor;
    fw::Entity<Screen> screen;
    model::BlockId id = 0;

    explicit Bench(std::size_t lines = 5000) {
        auto ts = std::make_shared<fw::TextSystem>();
        fw::install_text_system(ts);
        text::install_app_services(text::standard_services(app.app(), ts));
        model::Document doc = model::Document::create();
        doc.blocks.clear();
        model::Block code = model::Block::of_kind(model::BlockKind::Code{false, "Rust", std::nullopt});
        code.text = model::RichText::plain(rust_text(lines));
        // Read before the block is moved into the document; the caret is placed by this id later.
        id = code.id;
        doc.blocks.push_back(std::move(code));
        model::Document empty = model::Document::create();
        editor = app.open_view<Editor>(
            {10, 10}, [&](fw::Window& w, EditorContext& cx) { return Editor::create(std::move(empty), 0, w, cx); });
        (void)editor.update(app.app(), [&](Editor& e, EditorContext&) {
            e.core.replace_document(std::move(doc));
            // Mid-text, on a character boundary of the ASCII text.
            e.core.selection = Selection::caret({id, e.core.document.blocks[0].text.text.size() / 2});
            // Focused in its own window too, so both windows style the block alike.
            e.focus_handle.focus(*app.window());
        });
        // The window is far shorter than the block, so the rest is reached by scrolling. Running
        // until idle afterwards finishes the first frame and the work it started before anything
        // is timed.
        screen = app.open_view<Screen>({760, 900}, [&](fw::Window&, fw::Context<Screen>&) { return Screen{editor}; });
        app.run_until_idle();
    }
    fw::Window& window() { return *app.window(); }
};

// Times one keystroke by hand: the edit, the editor's follow-up to it, and a drawn frame. Each
// iteration leaves its character in place, so the text grows by one each time.
void BM_CodeBlockKeystroke(benchmark::State& state) {
    Bench b(static_cast<std::size_t>(state.range(0)));
    // Jobs already started during setup are subtracted, so the counter gives the jobs per
    // keystroke.
    const auto jobs = b.editor.read(b.app.app()).code_highlights->jobs_started;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        (void)b.editor.update(b.app.app(), [](Editor& e, EditorContext& cx) {
            e.core.insert_text("x");
            e.after_edit(cx);
        });
        (void)b.screen.update(b.app.app(), [](Screen&, fw::Context<Screen>& cx) { cx.notify(); });
        // Drawn directly, so that the frame falls between the two clock readings while the
        // background work waits for the run until idle below.
        b.window().draw();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // The background highlight and its frame, outside the keystroke.
        b.app.run_until_idle();
    }
    state.counters["jobs"] = benchmark::Counter(double(b.editor.read(b.app.app()).code_highlights->jobs_started - jobs),
                                                benchmark::Counter::kAvgIterations);
}
// UseManualTime reports the seconds passed to SetIterationTime in place of the loop's own time, so
// work after the second clock reading is left out.
BENCHMARK(BM_CodeBlockKeystroke)->Arg(2000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CodeBlockScrollFrame(benchmark::State& state) {
    Bench b;
    float y = 0;
    for (auto _ : state) {
        // Moves down 40 a frame: 40, 80 and so on. 60,000 is not yet past the limit, so the last
        // step reaches 60,040 and the next frame starts again from 0.
        y = y > 60'000 ? 0 : y + 40;
        const auto start = std::chrono::steady_clock::now();
        (void)b.screen.update(b.app.app(), [&](Screen& s, fw::Context<Screen>& cx) {
            // The offset is negative because scrolling down moves the content up.
            s.scroll->set_offset({0, -y});
            cx.notify();
        });
        b.window().draw();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // Lets anything still queued finish outside the measured time, so it does not spill into
        // the next frame.
        b.app.run_until_idle();
    }
}
BENCHMARK(BM_CodeBlockScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Calls the highlighter directly on the benchmark's own thread, with no app or window, so the
// figure is the highlighting alone. The text matches the default block of 5,000 lines and is built
// once, before the loop.
void BM_CodeBlockBackgroundHighlight(benchmark::State& state) {
    const std::string text = rust_text(5000);
    for (auto _ : state) {
        auto spans = highlight::highlight_syntax("Rust", text);
        benchmark::DoNotOptimize(spans);
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_CodeBlockBackgroundHighlight)->Unit(benchmark::kMillisecond);

}  // namespace
