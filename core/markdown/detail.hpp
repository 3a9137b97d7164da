#pragma once
// Path checks shared by the Markdown export's sources; not part of the
// module's interface.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/utf8/utf8.hpp"

namespace velto::markdown::detail {
// Both paths canonical: `file` lies strictly below `folder`.
inline bool inside_folder(const std::filesystem::path& file, const std::filesystem::path& folder) {
    if (folder.empty()) return false;
    auto [d, f] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    if (d != folder.end() && !(d->empty() && std::next(d) == folder.end())) return false;
    return f != file.end();
}

inline std::filesystem::path canonical_or_empty(const std::filesystem::path& path) {
    std::error_code ec;
    auto out = std::filesystem::weakly_canonical(path, ec);
    return ec ? std::filesystem::path{} : out;
}

}  // namespace velto::markdown::detail
