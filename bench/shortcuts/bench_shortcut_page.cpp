// The shortcuts page with every row, redrawn after one character typed into
// its search field.

#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "core/settings/settings.hpp"
#include "core/store/documents.hpp"
#include "framework/platform/test/test_app.hpp"
#include "src/workspace/shortcuts_page.hpp"
#include "src/shortcuts/shortcuts.hpp"
#include "src/workspace/startup.hpp"
#include "tests/src/settings/page_host.hpp"
#include "tests/src/shortcuts/board.hpp"

namespace fs = std::filesystem;
using namespace velto;

namespace {

struct Fixture {
    fs::path root;
    fw::TestApp t;
    fw::Entity<app::Workspace> ws;
    fw::Entity<shortcut_board::Board> board;
    fw::Subscription redraw;

    Fixture() {
        settings_test::install_page_services();
        std::string tmpl = (fs::temp_directory_path() / "velto-bench-keys-XXXXXX").string();
        root = ::mkdtemp(tmpl.data());
        ::setenv("VELTO_MD_HOME", root.c_str(), 1);
        settings::preferences_apply(settings::Preferences{});
        (void)shortcuts::register_actions(t.app().actions());
        auto s = store::open_library_at(root);
        if (!s) std::abort();
        t.app().set_global(shared_store::SharedStore(std::move(*s)));
        main::bind_default_key_tables(t.app());
        t.app().set_global(shortcuts::load_shortcuts(t.app().keymap(), t.app().actions(), root / "shortcuts.json"));
        // The workspace's own window redraws with it; in the application that
        // window shows the page, so here it is kept to its smallest size.
        ws = t.open_view<app::Workspace>(
            {480, 480}, [&](fw::Window& w, fw::Context<app::Workspace>& cx) { return app::Workspace({}, w, cx); });
        board =
            t.open_view<shortcut_board::Board>({1000, 800}, [&](fw::Window&, fw::Context<shortcut_board::Board>& cx) {
                redraw = cx.observe(ws, [](auto&, const auto&, auto& cx) { cx.notify(); });
                return shortcut_board::Board{ws};
            });
        (void)ws.update(t.app(), [&](app::Workspace& w, fw::Context<app::Workspace>& cx) {
            w.open_settings_section(settings::SettingsSection::Shortcuts, cx);
        });
        t.run_until_idle();
        (void)t.simulate_click(fw::ElementId("shortcut-search"));
        t.run_until_idle();
    }
    ~Fixture() { fs::remove_all(root); }

    void clear_search() {
        (void)ws.update(t.app(), [&](app::Workspace& w, fw::Context<app::Workspace>& cx) {
            (void)w.shortcut_search.update(
                t.app(), [](input::TextField& f, fw::Context<input::TextField>& fcx) { f.update_select_all(fcx); });
            cx.notify();
        });
        t.run_until_idle();
    }
};

// A space: the trimmed filter stays empty, so every row is drawn again.
void BM_TypeIntoSearchEveryRow(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        state.PauseTiming();
        f.clear_search();
        state.ResumeTiming();
        f.t.simulate_text(" ");
        f.t.run_until_idle();
    }
    state.counters["shown"] = f.t.bounds_of(fw::ElementId("editor::Bold")) ? 1 : 0;
}
BENCHMARK(BM_TypeIntoSearchEveryRow)->Unit(benchmark::kMillisecond);

// The page's own share: building the body's elements, without layout and paint.
void BM_BuildBody(benchmark::State& state) {
    Fixture f;
    for (auto _ : state)
        (void)f.ws.update(f.t.app(), [&](app::Workspace& w, fw::Context<app::Workspace>& cx) {
            benchmark::DoNotOptimize(shortcuts::render_shortcut_settings(w, cx));
        });
}
BENCHMARK(BM_BuildBody)->Unit(benchmark::kMicrosecond);

}  // namespace
