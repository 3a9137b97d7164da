// The window's chrome around the editor: one frame of the document page
// (root, top bar, a five-level breadcrumb) with 10,000 documents listed.

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>

#include "core/docxml/docxml.hpp"
#include "core/store/documents.hpp"
#include "framework/platform/test/test_app.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/workspace/startup.hpp"
#include "src/workspace/workspace.hpp"

namespace fs = std::filesystem;
using namespace velto;

namespace {

// Adjusting this also moves the newest date the loop hands out, which has to stay below the one
// given to the leaf.
constexpr int DOCS = 10'000;
// Counts ancestors, not chained documents: indices 0 to 5 form the chain, so document 5 is the
// leaf with documents 0 to 4 above it.
constexpr int DEPTH = 5;

struct Library {
    fs::path root;
    std::string leaf;
};

// DOCS small documents; the newest is the leaf under a chain of DEPTH
// ancestors, so the breadcrumb folds.
const Library& library() {
    // Built on the first call and kept for the whole process, so both argument runs of the
    // benchmark share one set of files.
    static const Library lib = [] {
        std::string tmpl = (fs::temp_directory_path() / "velto-bench-frame-XXXXXX").string();
        Library out{::mkdtemp(tmpl.data()), {}};
        auto store = store::open_library_at(out.root);
        if (!store) std::abort();
        std::optional<std::string> parent;
        for (int i = 0; i < DOCS; ++i) {
            model::Document doc = model::Document::create();
            doc.title = model::RichText::plain("文档 " + std::to_string(i));
            std::string id = store::new_document_id();
            std::ofstream(store::doc_path(*store, id), std::ios::binary) << docxml::write_document(doc);
            store::InfoRow row;
            row.created = row.modified = 1'700'000'000 + static_cast<std::uint64_t>(i);
            // The chain sits among the oldest rows, the far end of a scan.
            if (i <= DEPTH) {
                // Document 0 gets no parent because the optional is still empty; after that each
                // id becomes the parent of the next, so 1 sits under 0 and 5 under 4.
                row.parent = parent;
                parent = id;
            }
            if (i == DEPTH) {
                // The other rows end at 1'700'009'999, so this date puts the leaf ahead of them
                // all.
                row.modified = 1'900'000'000;
                out.leaf = id;
            }
            store->index.emplace(id, row);
        }
        // The rows exist only in memory until here, and the benchmark opens the library again from
        // its folder.
        if (!store::save_index(*store)) std::abort();
        ::setenv("VELTO_MD_HOME", out.root.c_str(), 1);
        std::atexit([] { fs::remove_all(library().root); });
        return out;
    }();
    return lib;
}

void BM_DocumentChromeFrame(benchmark::State& state) {
    const bool sidebar = state.range(0) != 0;
    fw::TestApp t;
    (void)library();
    main::install_text_and_assets();
    (void)shortcuts::register_actions(t.app().actions());
    auto s = store::open_library_at(library().root);
    if (!s) std::abort();
    // The store has to be moved into the app before the view is opened.
    t.app().set_global(shared_store::SharedStore(std::move(*s)));
    auto ws = t.open_view<app::Workspace>({1280, 800}, [&](fw::Window& w, fw::Context<app::Workspace>& cx) {
        return app::Workspace({.document_id = library().leaf}, w, cx);
    });
    t.run_until_idle();
    (void)ws.update(t.app(), [&](app::Workspace& w, fw::Context<app::Workspace>& cx) {
        w.sidebar_visible = sidebar;
        cx.notify();
    });
    t.run_until_idle();
    // Stops the run unless the folded part of the breadcrumb was laid out, so that a window
    // without it is never timed.
    if (!t.bounds_of("crumb-more")) std::abort();
    for (auto _ : state) {
        // Nothing changes between passes, so the window is marked for redrawing each time;
        // otherwise the draw would have no work to measure.
        t.window()->refresh();
        t.app().draw_dirty_windows();
    }
    state.SetLabel(sidebar ? "with the stand-in sidebar" : "sidebar hidden");
}
BENCHMARK(BM_DocumentChromeFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
