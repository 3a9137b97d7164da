/*
 * Serves embedded files by path from one sorted table. The first call to all() builds the table
 * from detail::ENTRIES, and the lookups binary-search it, so they depend on its path order. File
 * contents are not copied: the results are views into the embedded data.
 */
#include "framework/assets/assets.hpp"

#include <algorithm>
#include <cstring>

namespace fw::assets {

std::span<const Asset> all() {
    static const std::vector<Asset> table = [] {
        std::vector<Asset> out;
        out.reserve(detail::ENTRY_COUNT);
        for (std::size_t i = 0; i < detail::ENTRY_COUNT; ++i) {
            const auto& e = detail::ENTRIES[i];
            // end is one past the last byte, so end - begin is the length.
            out.push_back({std::string_view(e.path),
                           {reinterpret_cast<const std::byte*>(e.begin), static_cast<std::size_t>(e.end - e.begin)}});
        }
        // The generator sorts already; sorting again keeps lookups right even if
        // its order and ours ever disagree (locale, byte order of names).
        std::ranges::sort(out, {}, &Asset::path);
        return out;
    }();
    return table;
}

namespace {
const Asset* find(std::string_view path) {
    auto table = all();
    auto it = std::ranges::lower_bound(table, path, {}, &Asset::path);
    // lower_bound gives the first path not less than the wanted one, which may be a different
    // file.
    if (it == table.end() || it->path != path) return nullptr;
    return &*it;
}
}  // namespace

std::optional<std::span<const std::byte>> load(std::string_view path) {
    if (const Asset* a = find(path)) return a->bytes;
    return std::nullopt;
}

std::optional<std::string_view> load_text(std::string_view path) {
    if (const Asset* a = find(path)) return a->text();
    return std::nullopt;
}

std::vector<std::string_view> list(std::string_view prefix) {
    std::vector<std::string_view> out;
    auto table = all();
    // A prefix sorts before the paths that extend it, and those are adjacent, so the loop can stop
    // at the first mismatch.
    auto it = std::ranges::lower_bound(table, prefix, {}, &Asset::path);
    for (; it != table.end() && it->path.starts_with(prefix); ++it) out.push_back(it->path);
    return out;
}

}  // namespace fw::assets
