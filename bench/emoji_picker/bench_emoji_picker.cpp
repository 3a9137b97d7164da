// The emoji picker's frames: opening it (sections, the visible rows, layout
// and paint), one keystroke of filtering (the search and the rebuilt list),
// and one wheel step of the browse list. Real shaping, so emoji glyphs cost
// what they cost on screen (cached after their first frame, as in use).

#include <benchmark/benchmark.h>

#include "bench/support/opened_editor.hpp"
#include "framework/label/label.hpp"
#include "src/editor/emoji_picker/emoji_picker.hpp"
#include "src/editor/overlays/overlays.hpp"

namespace {

using namespace velto;
using namespace velto::editor;

// The page header's icon and the overlay layer, as the page draws them.
struct Screen {
    fw::Entity<Editor> editor;

    fw::AnyElement render(fw::Window& window, fw::Context<Screen>& cx) {
        auto root = fw::div().relative().size_full();
        (void)editor.update(cx.app(), [&](Editor& ed, EditorContext& ecx) {
            root.child(fw::div()
                           .absolute()
                           .left(60)
                           .top(40)
                           .size(60)
                           .text_size(48)
                           .child(ed.core.document.icon.value_or(""))
                           .on_bounds([cell = ed.doc_icon_bounds](fw::Bounds b, fw::Window&, fw::App&) { *cell = b; }));
            root.child(fw::div().absolute().top(120).child(fw::AnyView(editor)));
            root.children(overlays::render_overlays(ed, window, ecx));
        });
        return fw::into_any(std::move(root));
    }
};

struct Opened {
    fw::TestApp t;
    fw::Entity<Screen> screen;

    Opened() {
        text::install_app_services(text::standard_services(t.app(), bench::shared_text_system()));
        bench::register_app_keys(t.app());
        model::Document doc = model::Document::create();
        doc.icon = "🐱";
        screen = t.open_view<Screen>({1280, 800}, [&](fw::Window& w, fw::Context<Screen>& cx) {
            Screen s;
            s.editor =
                cx.app().make<Editor>([&](EditorContext& ecx) { return Editor::create(std::move(doc), 0, w, ecx); });
            return s;
        });
        t.run_until_idle();
    }
    fw::Entity<Editor> editor() { return screen.read(t.app()).editor; }
    void toggle() {
        (void)editor().update(t.app(), [&](Editor& e, EditorContext& cx) {
            e.toggle_emoji_picker(emoji_picker::EmojiTarget::DocIcon, 0, *t.window(), cx);
        });
        t.run_until_idle();
    }
};

void BM_PickerOpenFirstFrame(benchmark::State& state) {
    Opened o;
    o.toggle();  // glyphs shaped once, as after the first opening of a session
    if (!o.t.bounds_of("emoji-picker")) {
        state.SkipWithError("the picker was not drawn");
        return;
    }
    o.toggle();
    for (auto _ : state) {
        o.toggle();
        state.PauseTiming();
        o.toggle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PickerOpenFirstFrame)->Unit(benchmark::kMillisecond);

// "ca" + "t": the search for "cat" and the frame of its results.
void BM_PickerSearchKeystroke(benchmark::State& state) {
    Opened o;
    o.toggle();
    o.t.simulate_text("ca");
    o.t.run_until_idle();
    if (std::get<velto::overlays::popover::EmojiPicker>(o.editor().read(o.t.app()).overlay)
                .search.entity.read(o.t.app())
                .text != "ca" ||
        !o.t.bounds_of({"emoji", 0})) {
        state.SkipWithError("the query did not reach the picker");
        return;
    }
    for (auto _ : state) {
        o.t.simulate_text("t");
        o.t.run_until_idle();
        state.PauseTiming();
        (void)o.t.simulate_keystrokes("backspace");
        o.t.run_until_idle();
        state.ResumeTiming();
    }
}
// Read the median of repetitions: --benchmark_repetitions=9.
BENCHMARK(BM_PickerSearchKeystroke)->Unit(benchmark::kMillisecond);

// One wheel step down the browse list, back up every tenth.
void BM_PickerWheelFrame(benchmark::State& state) {
    Opened o;
    o.toggle();
    auto area = o.t.bounds_of("emoji-scroll-area");
    if (!area) {
        state.SkipWithError("no list");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        const float dy = step++ % 10 == 9 ? 1080.f : -120.f;
        o.t.simulate_scroll(area->center(), {0, dy});
        o.t.run_until_idle();
    }
    state.counters["scroll_top"] =
        -std::get<velto::overlays::popover::EmojiPicker>(o.editor().read(o.t.app()).overlay).grid.handle->offset().y;
}
BENCHMARK(BM_PickerWheelFrame)->Unit(benchmark::kMillisecond);

}  // namespace
