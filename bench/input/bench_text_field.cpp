// A focused formula-like field holding 10,000 characters that wrap over many
// lines: one typed character up to the painted frame, a click's hit test and
// a vertical caret move, each read from the layout the last frame stored.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "framework/app/elements.hpp"
#include "framework/app/window.hpp"
#include "framework/label/label.hpp"
#include "framework/platform/test/test_app.hpp"
#include "src/input/text_field.hpp"
#include "src/shortcuts/catalogue.hpp"

namespace {

using namespace velto;
using input::TextField;

// The fixed width of 600 is what makes the long text wrap, so the layout has many lines to search.
struct Host {
    fw::Entity<TextField> field;
    fw::AnyElement render(fw::Window&, fw::Context<Host>&) {
        return fw::into_any(fw::div().flex().flex_row().w(600).child(field));
    }
};

// Adds whole copies while another still fits, then pads with single letters to reach exactly
// 10,000 characters. Counted in code points the piece has 25, so 400 copies fill it and no padding
// is added.
std::string long_text() {
    const std::string piece = "x^2 + \\frac{a}{b} 公式里的文字 ";
    std::string out;
    std::uint64_t chars = 0;
    while (chars + input::count_chars(piece) <= 10'000) {
        out += piece;
        chars += input::count_chars(piece);
    }
    while (chars < 10'000) {
        out += 'y';
        ++chars;
    }
    return out;
}

// The text system, actions and key bindings are in place before the window opens, and the
// constructor returns only once the app is idle, so the benchmarks can ask for a stored layout.
struct Setup {
    fw::TestApp t;
    fw::Entity<Host> host;
    Setup() {
        fw::install_text_system(std::make_shared<fw::TextSystem>());
        (void)shortcuts::register_actions(t.app().actions());
        (void)input::bind_text_field_keys(t.app());
        host = t.open_view<Host>({640, 4000}, [](fw::Window&, fw::Context<Host>& cx) {
            auto field = cx.app().make<TextField>([](fw::Context<TextField>&) {
                auto f = TextField::create(std::string_view("请输入公式"));
                f.wrap = true;
                f.multiline = true;
                // Twice the starting length, so the limit does not turn away the typed character.
                f.max_chars = 20'000;
                f.text = long_text();
                // A byte offset, not a character count. A piece takes 37 bytes in UTF-8, so 400
                // copies take 14,800 and the middle, 7,400, falls between two copies; another
                // piece could put the caret inside a character.
                f.start = f.end = f.text.size() / 2;
                return f;
            });
            return Host{field};
        });
        // Simulated text and keystrokes go to the focused element, so without this the typing
        // would miss the field.
        field().read(t).focus_handle.focus(*t.window());
        t.run_until_idle();
    }
    fw::Entity<TextField> field() { return host.read(t).field; }
};

void BM_TypeOneCharacter(benchmark::State& state) {
    Setup s;
    for (auto _ : state) {
        s.t.simulate_text("a");
        s.t.run_until_idle();
        // Deleting the character untimed brings the field back to the same 10,000 characters for
        // each iteration.
        state.PauseTiming();
        s.t.simulate_keystrokes("backspace");
        s.t.run_until_idle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TypeOneCharacter)->Unit(benchmark::kMillisecond);

void BM_ClickHitTest(benchmark::State& state) {
    Setup s;
    const TextField& f = s.field().read(s.t);
    const text::TextLayout* l = f.layout();
    if (!l) {
        state.SkipWithError("the field was not laid out");
        return;
    }
    // Well inside the text, 70% of the way down, so the hit test has to find a line far from the
    // first.
    const fw::Point p{l->bounds.origin.x + 300, l->bounds.origin.y + l->bounds.size.height * 0.7f};
    for (auto _ : state) benchmark::DoNotOptimize(f.index_for_point(p));
}
BENCHMARK(BM_ClickHitTest)->Unit(benchmark::kMicrosecond);

void BM_MoveVertical(benchmark::State& state) {
    Setup s;
    if (!s.field().read(s.t).layout()) {
        state.SkipWithError("the field was not laid out");
        return;
    }
    int direction = 1;
    for (auto _ : state) {
        (void)s.field().update(s.t, [&](TextField& f, fw::Context<TextField>& cx) {
            f.move_vertical(cx, direction);
            // Turns round when the caret reaches either end of the text, so the moves keep
            // crossing lines instead of stopping at an edge.
            if (f.start == 0 || f.start == f.text.size()) direction = -direction;
        });
    }
}
BENCHMARK(BM_MoveVertical)->Unit(benchmark::kMicrosecond);

}  // namespace
