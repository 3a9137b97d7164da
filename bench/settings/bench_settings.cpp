// The settings page's frames: the Appearance section with its preview, a
// switch from the click to the painted frame while its save is still being
// written, and a theme change reaching every window with a long document open.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "core/store/documents.hpp"
#include "framework/platform/test/test_app.hpp"
#include "src/editor/handle.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/workspace/workspace.hpp"
#include "tests/src/settings/page_host.hpp"

namespace fs = std::filesystem;
using namespace velto;

namespace {

constexpr int BIG_BLOCKS = 5'000;

// Empty until big_document() has run, so callers need install_assets() first.
fs::path& library_root() {
    static fs::path root;
    return root;
}

// The id of the one document, BIG_BLOCKS paragraphs long, of a temporary
// library made on first use and removed at exit.
const std::string& big_document() {
    static const std::string id = [] {
        std::string tmpl = (fs::temp_directory_path() / "velto-bench-settings-XXXXXX").string();
        // mkdtemp() replaces the X's in the buffer itself, which is why tmpl is a writable string.
        // This call also constructs the static path before the exit handler below is registered;
        // exit runs these in reverse order, so the handler still finds the path alive.
        library_root() = ::mkdtemp(tmpl.data());
        ::setenv("VELTO_MD_HOME", library_root().c_str(), 1);
        std::atexit([] { fs::remove_all(library_root()); });
        auto store = store::open_library_at(library_root());
        if (!store) std::abort();
        model::Document doc = model::Document::create();
        for (int i = 0; i < BIG_BLOCKS; ++i)
            doc.blocks.push_back(model::Block::paragraph("第 " + std::to_string(i) + " 段，有几个字的正文。"));
        auto made = store::create_document_with(*store, doc);
        if (!made) std::abort();
        return *made;
    }();
    return id;
}

// Run at the start of each benchmark here. The library is made only the first time, but the theme
// is set back to "craft" on every call, as the theme benchmark may have left another one applied.
void install_assets() {
    settings_test::install_page_services();
    (void)big_document();
    settings::Preferences prefs;
    prefs.theme = "craft";
    settings::preferences_apply(prefs);
    themes::load_theme_registry("craft", true);
}

using settings_test::Page;

// The section is set while the page is being built, so it opens on that section. Running until
// idle keeps work queued by the opening out of the caller's timed loop.
fw::Entity<Page> open_page(fw::TestApp& t, settings::SettingsSection section) {
    auto page = t.open_view<Page>({1000, 800}, [section](fw::Window&, fw::Context<Page>&) {
        Page p;
        p.state.section = section;
        return p;
    });
    t.run_until_idle();
    return page;
}

void BM_AppearanceFrame(benchmark::State& state) {
    install_assets();
    fw::TestApp t;
    auto page = open_page(t, settings::SettingsSection::Appearance);
    fw::Window* w = t.window();
    for (auto _ : state) {
        w->draw();
        benchmark::DoNotOptimize(w->scene().primitives.size());
    }
    // Read after the loop, so it counts the primitives of the last frame drawn.
    state.counters["primitives"] = double(w->scene().primitives.size());
}
BENCHMARK(BM_AppearanceFrame)->Unit(benchmark::kMillisecond);

// Every iteration clicks the same switch, so the setting flips back and forth and each click is a
// real change. The click position is taken once, before the loop.
void BM_ToggleToPaintedFrame(benchmark::State& state) {
    install_assets();
    fw::TestApp t;
    auto page = open_page(t, settings::SettingsSection::General);
    fw::Window* w = t.window();
    const fw::Point at = t.bounds_of("pref-remote")->center();
    for (auto _ : state) {
        // Straight to the window, so nothing waits for the write to finish.
        t.test_window()->simulate_input(fw::MouseDownEvent{fw::MouseButton::Left, at, {}, 1});
        t.test_window()->simulate_input(fw::MouseUpEvent{fw::MouseButton::Left, at, {}, 1});
        w->draw();
        benchmark::DoNotOptimize(settings::save_in_flight(t.app()));
        // The work left over from the click is finished off the clock, so the next click does not
        // start on top of it.
        state.PauseTiming();
        t.run_until_idle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ToggleToPaintedFrame)->Unit(benchmark::kMillisecond);

// With argument 0 the time covers the whole change: saving the preference, the work that follows
// and the redraw. With argument 1 it covers the redraw alone.
void BM_ThemeChangeEveryWindow(benchmark::State& state) {
    install_assets();
    fw::TestApp t;
    (void)shortcuts::register_actions(t.app().actions());
    auto s = store::open_library_at(library_root());
    if (!s) std::abort();
    t.app().set_global(shared_store::SharedStore(std::move(*s)));
    auto open = [&](app::Workspace::Options options) {
        return t.open_view<app::Workspace>({1200, 800}, [&](fw::Window& w, fw::Context<app::Workspace>& cx) {
            return app::Workspace(options, w, cx);
        });
    };
    // Two windows stay open, one on the long document and one with default options, so a theme
    // change has more than one window to reach.
    auto big = open({.quick_note = false, .document_id = big_document()});
    auto other = open({});
    t.run_until_idle();
    // install_assets() left "craft" applied, so starting with "notion" makes the first iteration a
    // change too; after that i alternates the two names.
    const char* names[] = {"notion", "craft"};
    std::size_t i = 0;
    if (state.range(0) == 1) {
        // Only the windows' frames after the theme changed.
        for (auto _ : state) {
            // Applying the theme and refreshing each window happen off the clock, which leaves
            // only draw_dirty_windows() in the measured time.
            state.PauseTiming();
            settings::Preferences prefs = settings::preferences_get();
            prefs.theme = names[i++ % 2];
            settings::preferences_apply(prefs);
            for (const auto& h : t.app().windows())
                (void)h.update(t.app(), [](fw::Window& w, fw::App&) { w.refresh(); });
            state.ResumeTiming();
            t.app().draw_dirty_windows();
        }
        return;
    }
    for (auto _ : state) {
        (void)big.update(t.app(), [&](app::Workspace& ws, fw::Context<app::Workspace>& cx) {
            settings::save_theme_preference(*ws.settings_host(cx), names[i++ % 2], false);
        });
        t.run_until_idle();
        t.app().draw_dirty_windows();
    }
    (void)other;
}
BENCHMARK(BM_ThemeChangeEveryWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
