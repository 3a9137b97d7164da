// Image blocks and the image viewer: a scroll frame over a page of decoded
// photographs painted through the Qt painter, the viewer's turned and
// cropped decode of a large photograph, and a viewer frame while its
// controls fade.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "framework/label/label.hpp"
#include "framework/platform/qt/painter.hpp"
#include "bench/support/opened_editor.hpp"
#include "framework/text/text.hpp"
#include "src/editor/image_viewer/image_viewer.hpp"
#include "src/editor/view.hpp"
#include "src/text/text.hpp"

namespace {

using namespace velto;
using namespace velto::editor;
namespace fs = std::filesystem;

fs::path bench_dir() {
    static const fs::path dir = fs::temp_directory_path() / fmt::format("velto-bench-image-{}", ::getpid());
    fs::create_directories(dir);
    ::setenv("VELTO_MD_HOME", dir.c_str(), 1);
    return dir;
}

// A photograph-like JPEG: a gradient with some noise, so that it compresses as photos do.
fs::path make_jpeg(const std::string& name, int w, int h) {
    const fs::path p = bench_dir() / name;
    if (fs::exists(p)) return p;
    fw::platform::qt::install_image_decoder();
    fw::Bitmap b;
    b.width = w;
    b.height = h;
    b.rgba.resize(std::size_t(w) * std::size_t(h) * 4);
    std::uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            std::uint8_t* px = &b.rgba[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            px[0] = std::uint8_t(x * 255 / w);
            px[1] = std::uint8_t(y * 255 / h);
            px[2] = std::uint8_t((seed >> 24) & 0x3F);
            px[3] = 255;
        }
    std::ofstream(p, std::ios::binary) << *fw::image_encoder()(b, "jpg");
    return p;
}

struct Page : bench::OpenedEditor {
    explicit Page(model::Document doc)
        : OpenedEditor(std::move(doc), {.shaping = bench::Shaping::real, .focused = false}) {
        // Probes and decodes finish before anything is measured.
        for (int i = 0; i < 50; ++i) {
            edit([](Editor&, EditorContext& cx) { cx.notify(); });
            app.run_until_idle();
        }
    }
};

model::Document image_page() {
    const fs::path jpeg = make_jpeg("photo.jpg", 2000, 1500);
    model::Document doc = model::Document::create();
    doc.blocks.clear();
    for (int i = 0; i < 50; ++i) {
        model::BlockKind::Image img;
        img.source = model::MediaSource{"src", jpeg.string()};
        img.width = 600;
        doc.blocks.push_back(model::Block::of_kind(model::BlockKind(std::move(img))));
    }
    return doc;
}

void BM_ScrollFrameOverImages(benchmark::State& state) {
    Page page(image_page());
    // Every picture on the way is decoded once before measuring.
    for (int i = 0; i < 80; ++i) {
        page.ed().page_list->scroll_by(i < 40 ? -300.f : 300.f);
        (void)page.editor.update(page.app.app(), [](Editor&, EditorContext& cx) { cx.notify(); });
        page.app.run_until_idle();
    }
    int step = 0;
    for (auto _ : state) {
        page.ed().page_list->scroll_by(++step % 40 < 20 ? -120.f : 120.f);
        (void)page.editor.update(page.app.app(), [](Editor&, EditorContext& cx) { cx.notify(); });
        page.app.run_until_idle();
        auto pixels = fw::platform::qt::capture_scene(page.app.scene());
        benchmark::DoNotOptimize(pixels);
    }
    state.counters["pictures"] = double(page.app.scene().all<fw::ImagePrimitive>().size());
}
BENCHMARK(BM_ScrollFrameOverImages)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DecodeViewerImage24MP(benchmark::State& state) {
    const fs::path jpeg = make_jpeg("large.jpg", 6000, 4000);
    for (auto _ : state) {
        auto b = image::decode_viewer_image(jpeg, model::CropRect{0.1f, 0.1f, 0.9f, 0.8f}, 1);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_DecodeViewerImage24MP)->Unit(benchmark::kMillisecond);

void BM_ViewerFrameWhileControlsFade(benchmark::State& state) {
    const fs::path jpeg = make_jpeg("photo.jpg", 2000, 1500);
    model::Document doc = model::Document::create();
    doc.blocks.clear();
    model::BlockKind::Image img;
    img.source = model::MediaSource{"src", jpeg.string()};
    doc.blocks.push_back(model::Block::of_kind(model::BlockKind(std::move(img))));
    Page page(std::move(doc));
    (void)page.editor.update(page.app.app(),
                             [](Editor& e, EditorContext& cx) { e.open_lightbox(e.core.document.blocks[0].id, cx); });
    // Past the opening fade, with the picture decoded.
    for (int i = 0; i < 20; ++i) page.app.advance_clock(std::chrono::milliseconds(50));
    fw::Window& window = *page.app.window();
    for (auto _ : state) {
        // Halfway through the controls' 0.2 s fade, one way or the other. One
        // frame is drawn and painted: the test platform's idle run would draw
        // a burst of them while the clock stands still.
        (void)page.editor.update(page.app.app(), [](Editor& e, EditorContext& cx) {
            e.image.viewer.controls_shown = !e.image.viewer.controls_shown;
            e.image.viewer.controls_changed = cx.now() - std::chrono::milliseconds(100);
        });
        window.draw();
        auto pixels = fw::platform::qt::capture_scene(window.scene());
        benchmark::DoNotOptimize(pixels);
    }
    state.counters["pictures"] = double(window.scene().all<fw::ImagePrimitive>().size());
    state.counters["primitives"] = double(window.scene().primitives.size());
}
BENCHMARK(BM_ViewerFrameWhileControlsFade)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
