#pragma once
// Helpers shared by the updater's sources only: error texts and the
// trimming of values read from manifests, keys and signatures.

#include <cstring>
#include <string>
#include <string_view>

namespace velto::update::detail {

inline std::string errno_text(int err) { return std::strerror(err); }

inline std::string_view trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace velto::update::detail
