#pragma once

#include <string>
#include <string_view>

// Helpers shared by the media sources only.
namespace velto::media::detail {

// File extensions compare without regard to ASCII case; other bytes stay.
inline std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace velto::media::detail
