#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include <unicode/utf8.h>

namespace velto::markdown::detail {

inline bool valid_utf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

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
