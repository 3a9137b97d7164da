#pragma once
// The interface's languages: the Chinese texts of the UI with their English
// renderings, and the process-wide switch between them.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/flags/flags.hpp"

namespace velto::i18n {

struct Pair {
    std::string_view zh;
    std::string_view en;
};

// The English of a Chinese UI text when `english` is set and the table holds
// exactly these bytes; otherwise the input itself. Never allocates.
std::string_view tr(std::string_view text, bool english);

// Whether the interface speaks English: the process-wide flag.
inline bool english() { return ENGLISH.load(std::memory_order_relaxed); }

// tr under the process-wide English flag.
inline std::string_view tr(std::string_view text) { return tr(text, english()); }

// For labels held as shared strings: the translation under the English flag
// as an owned string. The caller's reference is consumed.
inline std::string tr_shared(std::shared_ptr<const std::string> text) {
    std::string out(text ? tr(*text) : std::string_view{});
    text.reset();
    return out;
}
inline std::string tr_shared(std::string_view static_text) { return std::string(tr(static_text)); }

// Every row of the table, grouped by key length.
std::span<const Pair> pairs();

}  // namespace velto::i18n
