/*
 * Times three small media lookups: resolving image sources, classifying file names and reading the
 * size out of a JPEG header. All inputs are built in memory before the loops, and the source
 * lookup runs on stubbed callbacks, so no disk or network is involved.
 */
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "core/media/media.hpp"

namespace {

using namespace velto;

// One render of a document with 1,000 image blocks whose files are known:
// every source is resolved and measured from the caches alone.
void BM_ResolveThousandSources(benchmark::State& state) {
    // Each callback answers at once with a fixed or computed value, which leaves the cost of
    // ImageSources itself.
    image::SourceEnv env;
    env.exists = [](const std::filesystem::path&) { return true; };
    env.remote_images = [] { return true; };
    env.read_info = [](const std::filesystem::path&) { return image::ImageInfo{image::ImageFormat::Png, 800, 600}; };
    env.resolve_local = [](std::string_view s) {
        return std::optional<std::filesystem::path>("/lib" / std::filesystem::path(s));
    };
    image::ImageSources sources("/lib/assets/remote", env);
    std::vector<std::string> texts;
    // Every fourth source is a web address, so 250 are remote and 750 are asset paths.
    for (int i = 0; i < 1000; ++i) {
        texts.push_back(i % 4 == 0 ? fmt::format("https://example.com/pictures/{}.png", i)
                                   : fmt::format("assets/0f8e2c1a-1b2c-4d5e-8f90-{:012}.png", i));
    }
    for (auto _ : state) {
        for (const auto& t : texts) {
            auto s = sources.resolve_source(t);
            // Only a source that resolves to a local path has a file to measure.
            if (const auto* local = std::get_if<image::source::Local>(&s)) {
                benchmark::DoNotOptimize(sources.image_size(local->path));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ResolveThousandSources);

// The file-card classification that runs for every card in every frame.
void BM_FileKind(benchmark::State& state) {
    const std::string_view names[] = {"report.PDF", "archive.tar.gz", "C:\\docs\\notes.markdown", "Makefile",
                                      "clip.mov"};
    for (auto _ : state) {
        for (auto n : names) benchmark::DoNotOptimize(file::playable_kind(n));
    }
    // Must match the number of names above.
    state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(BM_FileKind);

void BM_SniffJpegHeader(benchmark::State& state) {
    // The lengths 6 and 9 are given because the literals contain zero bytes, where a plain C
    // string would end. A JPEG segment length counts its own two bytes, hence 0x4000 - 2 = 16,382
    // bytes of filler to skip.
    std::string jpg = std::string("\xFF\xD8\xFF\xE1\x40\x00", 6) + std::string(0x4000 - 2, 'x') +
                      std::string("\xFF\xC0\x00\x11\x08\x04\x38\x07\x80", 9) + std::string(10, '\x01');
    for (auto _ : state) benchmark::DoNotOptimize(image::sniff_image(jpg));
}
BENCHMARK(BM_SniffJpegHeader);

}  // namespace

BENCHMARK_MAIN();
