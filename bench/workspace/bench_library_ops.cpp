// Library operations of the screens on a library of their own: importing
// 1,000 Markdown files of 5 KB, and moving 1,000 documents in one go.

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>

#include "core/store/documents.hpp"
#include "framework/platform/test/test_app.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/transfer/transfer.hpp"
#include "src/workspace/workspace.hpp"

namespace fs = std::filesystem;
using namespace velto;

namespace {

constexpr int FILES = 1'000;

// A temporary library with a test app and a workspace opened on it. Each benchmark builds its own,
// so documents imported by one don't weigh on another. Members are destroyed in reverse order,
// which lets the workspace handle go before the app it belongs to.
struct Fixture {
    fs::path root;
    fw::TestApp t;
    fw::Entity<app::Workspace> ws;

    Fixture() {
        std::string tmpl = (fs::temp_directory_path() / "velto-bench-ops-XXXXXX").string();
        root = ::mkdtemp(tmpl.data());
        ::setenv("VELTO_MD_HOME", root.c_str(), 1);
        (void)shortcuts::register_actions(t.app().actions());
        auto s = store::open_library_at(root);
        if (!s) std::abort();
        t.app().set_global(shared_store::SharedStore(std::move(*s)));
        // Assigned in the body rather than in an initializer, since the store must already be the
        // app's global when the view is built.
        ws = t.open_view<app::Workspace>(
            {1200, 800}, [&](fw::Window& w, fw::Context<app::Workspace>& cx) { return app::Workspace({}, w, cx); });
        t.run_until_idle();
    }
    ~Fixture() { fs::remove_all(root); }
};

// Writes FILES files with the same body into the folder, creating it if needed, and returns their
// paths in the order written.
std::vector<fs::path> markdown_files(const fs::path& folder) {
    fs::create_directories(folder);
    // Paragraphs are added until the body reaches 5,000 bytes, so the final size may go over by
    // less than one paragraph.
    std::string body = "# Heading\n\n";
    while (body.size() < 5'000) body += "A paragraph of *imported* text with a [link](https://example.com).\n\n";
    std::vector<fs::path> paths;
    for (int i = 0; i < FILES; ++i) {
        paths.push_back(folder / ("note " + std::to_string(i) + ".md"));
        // The temporary stream closes at the end of the statement, so the file is complete before
        // an import can read it.
        std::ofstream(paths.back(), std::ios::binary) << body;
    }
    return paths;
}

// From the call to the rows holding every new document.
void BM_Import1000Markdown(benchmark::State& state) {
    Fixture f;
    const auto paths = markdown_files(f.root / "incoming");
    // The same paths are imported in each of the three passes into one library, which is not reset
    // in between. Waiting for idle is part of the timed work.
    for (auto _ : state) {
        (void)f.ws.update(f.t.app(),
                          [&](app::Workspace& w, fw::Context<app::Workspace>& cx) { w.import_documents(paths, cx); });
        f.t.run_until_idle();
    }
    state.counters["rows"] = static_cast<double>(f.ws.read(f.t.app()).rows.size());
}
BENCHMARK(BM_Import1000Markdown)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The import runs before the timed loop, so only the moves are measured.
void BM_Move1000(benchmark::State& state) {
    Fixture f;
    const auto paths = markdown_files(f.root / "incoming");
    (void)f.ws.update(f.t.app(),
                      [&](app::Workspace& w, fw::Context<app::Workspace>& cx) { w.import_documents(paths, cx); });
    f.t.run_until_idle();
    const auto& rows = f.ws.read(f.t.app()).rows;
    std::vector<std::string> ids;
    // The ids are copied out because the moves run against the same workspace that owns these
    // rows.
    for (const auto& r : rows) ids.push_back(r.id);
    // The last row becomes the new parent and leaves the list, so it is never asked to move under
    // itself.
    const std::string target = ids.back();
    ids.pop_back();
    bool under = false;
    for (auto _ : state) {
        // Alternates between the target and no parent: odd passes move the documents under it,
        // even passes move them out. Repeating one destination would leave later passes with
        // nothing to change.
        under = !under;
        (void)f.ws.update(f.t.app(), [&](app::Workspace& w, fw::Context<app::Workspace>& cx) {
            w.move_documents(ids, under ? std::optional<std::string>(target) : std::nullopt, cx);
        });
        f.t.run_until_idle();
    }
}
BENCHMARK(BM_Move1000)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// Exporting a 5,000-block document with 100 library images, all content:
// the Markdown and the copied assets, as the background job writes them.
void BM_Export5000Blocks100Images(benchmark::State& state) {
    Fixture f;
    const fs::path assets = f.root / "assets";
    fs::create_directories(assets);
    // Filler bytes instead of a real image; every picture file gets these 40,000 bytes.
    const std::string picture(40'000, 'x');
    model::Document doc = model::Document::create();
    doc.title = model::RichText::plain("Export");
    for (int i = 0; i < 5'000; ++i) {
        doc.blocks.push_back(model::Block::paragraph("A paragraph of the long document, with some words."));
        // True for 0, 50, up to 4,950, which gives 100 images on top of the 5,000 paragraphs, or
        // 5,100 blocks in all.
        if (i % 50 == 0) {
            const fs::path file = assets / ("picture-" + std::to_string(i) + ".png");
            std::ofstream(file, std::ios::binary) << picture;
            model::ImageBlock image;
            image.source = {"src", file.string()};
            doc.blocks.push_back(model::Block::of_kind(std::move(image)));
        }
    }
    // The document is moved into the job once, and all passes export that same job to the same
    // path.
    const transfer::ExportJob job{transfer::ExportScope::AllContent, std::move(doc), {}};
    const fs::path out = f.root / "out" / "export.md";
    fs::create_directories(out.parent_path());
    // Summed over all passes and shown as a counter, so a run whose image copies failed can be
    // told from a full one.
    std::size_t failed = 0;
    for (auto _ : state) failed += transfer::write_export(job, out).failed_copies;
    state.counters["failed"] = static_cast<double>(failed);
}
BENCHMARK(BM_Export5000Blocks100Images)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Defines main for the whole benchmark program, so it may appear in only one of the files linked
// together.
BENCHMARK_MAIN();
