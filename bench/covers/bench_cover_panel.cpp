// Opening the cover panel on the gallery tab, to its first frame, while no
// thumbnail has been decoded: the decoder here refuses every image, so each
// thumbnail stays the plain tile, and the frame measures only what runs on
// the UI thread (the header, four groups of tiles, layout and paint).

#include <benchmark/benchmark.h>

#include "framework/label/label.hpp"
#include "framework/platform/test/test_app.hpp"
#include "src/editor/view.hpp"
#include "src/input/text_field.hpp"
#include "src/overlays/overlays.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/shortcuts/shortcuts.hpp"
#include "src/text/element.hpp"

namespace {

using namespace velto;
using namespace velto::editor;

struct Opened {
    fw::TestApp t;
    fw::Entity<Editor> editor;

    Opened() {
        static const auto text_system = [] {
            auto ts = std::make_shared<fw::TextSystem>();
            fw::install_text_system(ts);
            return ts;
        }();
        text::install_app_services(text::standard_services(t.app(), text_system));
        (void)shortcuts::register_actions(t.app().actions());
        (void)input::bind_text_field_keys(t.app());
        (void)shortcuts::default_editor_bindings(t.app().keymap(), t.app().actions());
        fw::set_image_decoder([](std::string_view) -> std::expected<fw::Bitmap, std::string> {
            return std::unexpected(std::string("not decoded here"));
        });
        model::Document doc = model::Document::create();
        editor = t.open_view<Editor>({1280, 800}, [&](fw::Window& w, EditorContext& cx) {
            return Editor::create(std::move(doc), 0, w, cx, {});
        });
        t.run_until_idle();
    }
    void show(bool open) {
        (void)editor.update(t.app(), [&](Editor& e, EditorContext& cx) {
            e.overlay = open ? overlays::OverlayKind::cover_panel(0) : overlays::OverlayKind::none();
            cx.notify();
        });
        t.run_until_idle();
    }
};

void BM_CoverPanelOpenFirstFrame(benchmark::State& state) {
    Opened o;
    o.show(true);  // glyphs shaped once, as after the first opening of a session
    if (!o.t.bounds_of({"cover-thumb", 1})) {
        state.SkipWithError("the panel was not drawn");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        o.show(false);
        state.ResumeTiming();
        o.show(true);
    }
}
BENCHMARK(BM_CoverPanelOpenFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
