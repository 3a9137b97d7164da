// What a user feels while typing in a long note: one keystroke through the
// input path and the next frame's layout and paint, with the real shaper in
// a 1280 x 800 window; the same keystroke when it opens an undo step; the
// raster of that frame through the Qt painter; opening a document from its
// XML to its first frame; one wheel step of 100 px; and a keystroke through
// the editor's listeners without its frame. Each reports the median and the
// 95th percentile of its iterations.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "core/docxml/docxml.hpp"
#include "framework/platform/qt/painter.hpp"
#include "framework/platform/test/test_app.hpp"
#include "framework/label/label.hpp"
#include "src/editor/view.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/shortcuts/shortcuts.hpp"
#include "src/text/element.hpp"

namespace {

using namespace velto;
using namespace velto::editor;
using Clock = std::chrono::steady_clock;

constexpr fw::Size WINDOW{1280, 800};

std::shared_ptr<fw::TextSystem> text_system() {
    static auto ts = [] {
        auto t = std::make_shared<fw::TextSystem>();
        fw::install_text_system(t);
        return t;
    }();
    return ts;
}

// Glyph painting needs a GUI application object.
void ensure_gui() {
    if (QCoreApplication::instance()) return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "velto-bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

// A note of `count` blocks: paragraphs of about 100 characters with a bold
// phrase, and a heading every fifty blocks.
model::Document note(std::size_t count) {
    model::Document doc = model::Document::create();
    doc.title = model::RichText::plain("一份很长的笔记");
    doc.blocks.clear();
    model::TextStyle bold;
    bold.bold = true;
    for (std::size_t i = 0; i < count; ++i) {
        if (i % 50 == 0) {
            model::Block heading = model::Block::of_kind(model::BlockKind::Heading{2, false});
            heading.text = model::RichText::plain(fmt::format("Section {} of the note", i / 50));
            doc.blocks.push_back(std::move(heading));
            continue;
        }
        model::Block para = model::Block::paragraph("");
        para.text.push_styled(fmt::format("Paragraph {} of the note, with some ordinary words ", i), {});
        para.text.push_styled("and a bold phrase", bold);
        para.text.push_styled(" that runs on to about one hundred characters.", {});
        doc.blocks.push_back(std::move(para));
    }
    return doc;
}

// Per-iteration times kept beside the benchmark's own mean.
class Samples {
public:
    explicit Samples(benchmark::State& state) : state_(state) { times_.reserve(4096); }
    ~Samples() {
        if (times_.empty()) return;
        std::sort(times_.begin(), times_.end());
        auto at = [&](double q) { return times_[std::min(times_.size() - 1, std::size_t(q * double(times_.size())))]; };
        state_.counters["median_ms"] = at(0.5);
        state_.counters["p95_ms"] = at(0.95);
    }
    void add(Clock::duration d) {
        const double ms = std::chrono::duration<double, std::milli>(d).count();
        times_.push_back(ms);
        state_.SetIterationTime(ms / 1000.0);
    }

private:
    benchmark::State& state_;
    std::vector<double> times_;
};

struct Opened {
    fw::TestApp app;
    fw::Entity<Editor> editor;
    Clock::time_point now = Clock::now();

    explicit Opened(model::Document doc) {
        ensure_gui();
        auto ts = text_system();
        text::install_app_services(text::standard_services(app.app(), ts));
        editor = app.open_view<Editor>(
            WINDOW, [&](fw::Window& w, EditorContext& cx) { return Editor::create(std::move(doc), 0, w, cx); });
        (void)editor.update(app.app(), [this](Editor& e, EditorContext&) { e.core.clock = [this] { return now; }; });
        editor.read(app.app()).focus_handle.focus(*app.window());
        app.run_until_idle();
    }
    Editor& ed() { return const_cast<Editor&>(editor.read(app.app())); }

    // The caret at the end of a paragraph in the middle, scrolled into view.
    void caret_in_middle() {
        (void)editor.update(app.app(), [](Editor& e, EditorContext& cx) {
            const auto& blocks = e.core.document.blocks;
            const auto& mid = blocks[blocks.size() / 2 + 1];
            e.core.selection = Selection::caret({mid.id, mid.text.len()});
            e.pending_scroll = PendingScroll{PendingScroll::Caret, mid.id, 0, 0};
            cx.notify();
        });
        app.run_until_idle();
        // The scroll may take a few frames to settle on a target far below.
        for (int i = 0; i < 4; ++i) {
            (void)editor.update(app.app(), [](Editor&, EditorContext& cx) { cx.notify(); });
            app.run_until_idle();
        }
    }

    // Cuts the typed characters off again now and then, out of the timing.
    void trim(std::size_t typed) {
        (void)editor.update(app.app(), [typed](Editor& e, EditorContext& cx) {
            const BlockId block = e.core.selection.head.block;
            e.core.selection = {{block, e.core.selection.head.offset - typed}, e.core.selection.head};
            e.core.delete_selected_text();
            e.after_edit(cx);
        });
        app.run_until_idle();
    }

    void raster(QImage& image) {
        const fw::Scene& scene = app.window()->scene();
        image.fill(Qt::white);
        QPainter p(&image);
        fw::platform::qt::paint_scene(p, scene);
    }
};

void keystrokes(benchmark::State& state, Clock::duration step) {
    Opened o(note(static_cast<std::size_t>(state.range(0))));
    o.caret_in_middle();
    Samples samples(state);
    std::size_t typed = 0;
    for (auto _ : state) {
        o.now += step;
        const auto start = Clock::now();
        o.app.simulate_text("a");
        samples.add(Clock::now() - start);
        if (++typed == 100) {
            o.trim(typed);
            typed = 0;
        }
    }
    // 1 when the frames drew the caret's block: the page was scrolled there.
    state.counters["caret_drawn"] = o.ed().layout->contains(o.ed().core.selection.head.block) ? 1 : 0;
    state.counters["laid_out"] = double(o.ed().layout->size());
}

// A typist's pace: each keystroke merges into the undo step before it.
void BM_KeystrokeToFrame(benchmark::State& state) { keystrokes(state, std::chrono::milliseconds(120)); }
BENCHMARK(BM_KeystrokeToFrame)
    ->Arg(500)
    ->Arg(2'000)
    ->Arg(5'000)
    ->Arg(10'000)
    ->Arg(20'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Past the merge window: every keystroke takes an undo snapshot first.
void BM_KeystrokeNewUndoStep(benchmark::State& state) { keystrokes(state, std::chrono::seconds(1)); }
BENCHMARK(BM_KeystrokeNewUndoStep)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMillisecond);

// A full redraw of the typed frame's scene through QPainter.
void BM_RasterFrame(benchmark::State& state) {
    Opened o(note(static_cast<std::size_t>(state.range(0))));
    o.caret_in_middle();
    o.app.simulate_text("a");
    QImage image(int(WINDOW.width), int(WINDOW.height), QImage::Format_ARGB32_Premultiplied);
    Samples samples(state);
    for (auto _ : state) {
        const auto start = Clock::now();
        o.raster(image);
        samples.add(Clock::now() - start);
    }
    state.counters["primitives"] = double(o.app.window()->scene().primitives.size());
}
BENCHMARK(BM_RasterFrame)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMillisecond);

// From the XML text to the first painted frame.
void BM_OpenToFirstFrame(benchmark::State& state) {
    ensure_gui();
    const std::string xml = docxml::write_document(note(static_cast<std::size_t>(state.range(0))));
    Samples samples(state);
    for (auto _ : state) {
        fw::TestApp app;
        text::install_app_services(text::standard_services(app.app(), text_system()));
        const auto start = Clock::now();
        auto doc = docxml::parse_document(xml);
        if (!doc) {
            state.SkipWithError(doc.error().c_str());
            return;
        }
        auto editor = app.open_view<Editor>(
            WINDOW, [&](fw::Window& w, EditorContext& cx) { return Editor::create(std::move(*doc), 0, w, cx); });
        samples.add(Clock::now() - start);
        benchmark::DoNotOptimize(editor);
    }
}
BENCHMARK(BM_OpenToFirstFrame)->Arg(5'000)->UseManualTime()->Unit(benchmark::kMillisecond);

// One wheel step of 100 px down, new blocks coming into view; the page goes
// back to the top now and then so that it never reaches the end.
void BM_ScrollFrame(benchmark::State& state) {
    Opened o(note(static_cast<std::size_t>(state.range(0))));
    const fw::Point centre{WINDOW.width / 2, WINDOW.height / 2};
    Samples samples(state);
    int steps = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        o.app.simulate_scroll(centre, {0, -100});
        samples.add(Clock::now() - start);
        if (++steps == 200) {
            state.counters["top_item"] = double(o.ed().page_list->logical_scroll_top().item);
            o.app.simulate_scroll(centre, {0, 100.f * float(steps)});
            steps = 0;
        }
    }
}
BENCHMARK(BM_ScrollFrame)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMillisecond);

fw::KeyDownEvent key_down(std::string_view stroke, std::string_view typed) {
    auto k = fw::Keystroke::parse(stroke);
    k->key_char = std::string(typed);
    return fw::KeyDownEvent{*k, false};
}

// One keystroke from the window's key dispatch through the editor's
// listener, its handler and the after-edit hook, without the frame that
// follows: a letter (no binding, so the input handler takes it) or an arrow
// key (an action behind the editor's gate). The frames are drawn now and
// then outside the timing.
void dispatched_keys(benchmark::State& state, bool letter) {
    Opened o(note(static_cast<std::size_t>(state.range(0))));
    (void)shortcuts::register_actions(o.app.app().actions());
    (void)shortcuts::default_editor_bindings(o.app.app().keymap(), o.app.app().actions());
    o.caret_in_middle();
    const fw::KeyDownEvent presses[] = {key_down("a", "a"), key_down("left", ""), key_down("right", "")};
    Samples samples(state);
    std::size_t n = 0;
    for (auto _ : state) {
        o.now += std::chrono::milliseconds(120);
        const fw::KeyDownEvent& press = letter ? presses[0] : presses[1 + n % 2];
        const auto start = Clock::now();
        const bool taken = o.app.window()->dispatch_key(press);
        samples.add(Clock::now() - start);
        if (!taken) state.SkipWithError("no listener took the key");
        if (++n % 50 == 0) {
            if (letter) o.trim(50);
            else o.app.run_until_idle();
        }
    }
}
void BM_TypedLetterDispatch(benchmark::State& state) { dispatched_keys(state, true); }
BENCHMARK(BM_TypedLetterDispatch)->Arg(5'000)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_ArrowKeyDispatch(benchmark::State& state) { dispatched_keys(state, false); }
BENCHMARK(BM_ArrowKeyDispatch)->Arg(5'000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
