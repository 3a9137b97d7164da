/*
 * Times opening, listing, reading and writing a document library's index. Three of the benchmarks
 * share one library on disk, built by the first to ask for it and before its timed loop starts.
 * The fourth makes a larger index in memory and parses its text, without a library.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>

#include "core/docxml/docxml.hpp"
#include "core/store/documents.hpp"

namespace fs = std::filesystem;
using namespace velto;

namespace {

constexpr int DOCS = 10'000;

// A library of DOCS small documents with an index row each, made once.
const fs::path& library() {
    static const fs::path root = [] {
        std::string tmpl = (fs::temp_directory_path() / "velto-bench-XXXXXX").string();
        fs::path dir = ::mkdtemp(tmpl.data());
        auto store = store::open_library_at(dir);
        if (!store) std::abort();
        for (int i = 0; i < DOCS; ++i) {
            model::Document doc = model::Document::create();
            doc.title = model::RichText::plain("文档 " + std::to_string(i));
            doc.blocks.push_back(model::Block::paragraph("一段正文，用来让每个文件都有一点内容。"));
            std::string id = store::new_document_id();
            // The temporary stream is closed at the end of this statement, so each file is
            // complete before the next is begun. The index is saved once, after the loop, instead
            // of once per document.
            std::ofstream(store::doc_path(*store, id), std::ios::binary) << docxml::write_document(doc);
            store::InfoRow row;
            row.created = row.modified = 1'700'000'000 + static_cast<std::uint64_t>(i);
            if (i % 3 == 0) row.parent = id;
            store->index.emplace(id, row);
        }
        if (!store::save_index(*store)) std::abort();
        std::atexit([] { fs::remove_all(library()); });
        return dir;
    }();
    return root;
}

void BM_OpenLibrary(benchmark::State& state) {
    const fs::path& root = library();
    for (auto _ : state) {
        auto store = store::open_library_at(root);
        benchmark::DoNotOptimize(store->index.size());
    }
}
BENCHMARK(BM_OpenLibrary)->Unit(benchmark::kMillisecond);

void BM_OpenAndListLibrary(benchmark::State& state) {
    const fs::path& root = library();
    for (auto _ : state) {
        auto store = store::open_library_at(root);
        auto rows = store::load_library(*store);
        // Guards the figure: a listing that lost documents would otherwise look fast.
        if (rows.size() != DOCS) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_OpenAndListLibrary)->Unit(benchmark::kMillisecond);

// "index.json" of 100,000 rows as the program writes it (about 18 MB), read.
void BM_ReadLargeIndex(benchmark::State& state) {
    store::DocIndex index;
    for (std::uint64_t i = 0; i < 100'000; ++i) {
        store::InfoRow row;
        row.created = 1'700'000'000 + i;
        row.modified = row.created + i % 86'400;
        // Row 5 is modified 5 after its creation, while row 86,400 wraps round to 0. Odd rows
        // count as opened when last modified, and even rows keep 0.
        row.opened = i % 2 ? row.modified : 0;
        if (i % 10 == 0) row.parent = store::new_document_id();
        index.emplace(store::new_document_id(), row);
    }
    // The text is made once here, so the loop times parse_index() alone.
    const std::string text = store::write_index(index);
    for (auto _ : state) {
        auto back = store::parse_index(text);
        if (!back || back->size() != index.size()) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(back);
    }
    // Total bytes parsed, from which the library reports a rate per second.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_ReadLargeIndex)->Unit(benchmark::kMillisecond);

void BM_WriteIndex(benchmark::State& state) {
    // Opened once, outside the loop, so the time covers only turning the index into text.
    auto store = store::open_library_at(library());
    for (auto _ : state) benchmark::DoNotOptimize(store::write_index(store->index));
}
BENCHMARK(BM_WriteIndex)->Unit(benchmark::kMillisecond);

}  // namespace
