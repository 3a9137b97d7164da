/*
 * Takes a snapshot of the .css files in a folder with their times and sizes, in a fixed order so
 * that two snapshots can be compared directly.
 */
#include <algorithm>
#include <chrono>
#include <system_error>

#include "core/themes/themes.hpp"

namespace velto::themes {

namespace fs = std::filesystem;

std::vector<ThemeFile> list_theme_files(const fs::path& folder) {
    std::vector<ThemeFile> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() != ".css") continue;
        // Separate from ec, so that one unreadable entry is skipped or loses its details without
        // ending the listing.
        std::error_code entry_ec;
        if (!it->is_regular_file(entry_ec) || entry_ec) continue;
        ThemeFile f;
        f.path = p;
        const auto size = it->file_size(entry_ec);
        // A file whose size or time cannot be read stays listed, with 0 in that field.
        f.size = entry_ec ? 0 : static_cast<std::uint64_t>(size);
        const auto time = it->last_write_time(entry_ec);
        if (!entry_ec) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
            f.modified = static_cast<std::uint64_t>(ns);
        }
        files.push_back(std::move(f));
    }
    // A listing cut short by an error is not a picture of the folder.
    if (ec) return {};
    // Directory iteration has no specified order, so equal folders could otherwise give unequal
    // lists.
    std::ranges::sort(files, [](const ThemeFile& a, const ThemeFile& b) {
        if (int c = a.path.compare(b.path); c != 0) return c < 0;
        if (a.modified != b.modified) return a.modified < b.modified;
        return a.size < b.size;
    });
    return files;
}

std::vector<ThemeFile> list_theme_files() { return list_theme_files(themes_folder()); }

}  // namespace velto::themes
