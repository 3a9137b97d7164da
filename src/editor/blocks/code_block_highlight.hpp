#pragma once
// The colours of every code block's text, kept by the editor between frames
// so that a keystroke highlights only the block it changed, and a very long
// block is highlighted off the keystroke path.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/highlight/highlight.hpp"
#include "core/model/model.hpp"

namespace velto::render {

// Texts longer than this are highlighted by a background job.
inline constexpr std::size_t SYNC_HIGHLIGHT_LIMIT = 64 * 1024;

struct CodeHighlight {
    std::string language;
    std::string text;  // the text `spans` belong to (fitted or exact)
    std::uint64_t style_generation = 0;
    std::shared_ptr<const std::vector<highlight::HighlightSpan>> spans;
    // Bumped whenever `spans` change, so the text element asks again.
    std::uint64_t revision = 0;
    // The spans were only fitted to an edit; a job brings the exact ones.
    bool fitted = false;
    bool job_in_flight = false;
};

struct CodeHighlights {
    std::unordered_map<model::BlockId, CodeHighlight> entries;
    std::uint64_t jobs_started = 0;  // benchmarks and tests read it
};

// `old_spans` of `old_text` moved onto `new_text`: spans wholly before the
// changed stretch stay, spans wholly after it shift by the length change,
// spans touching it are dropped.
std::vector<highlight::HighlightSpan> fit_spans(const std::vector<highlight::HighlightSpan>& old_spans,
                                                std::string_view old_text, std::string_view new_text);

}  // namespace velto::render
