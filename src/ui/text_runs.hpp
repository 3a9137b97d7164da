#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "core/i18n/text.hpp"
#include "framework/geometry/geometry.hpp"
#include "framework/text/text.hpp"

namespace velto::ui {

// One run per segment of `text` (boundaries from 0 to its length): a copy of
// `base`, in the CJK font when the segment is all CJK punctuation, in
// `highlight` when a range covers the whole segment.
std::vector<fw::TextRun> segment_runs(std::string_view text, std::span<const std::size_t> segments,
                                      const fw::TextRun& base, std::span<const ByteRange> ranges, fw::Hsla highlight);

// Runs that cover `text` exactly, with the match ranges coloured and each
// CJK punctuation mark in a run of its own. No runs for an empty text.
std::vector<fw::TextRun> highlight_segments(const fw::TextRun& base, std::string_view text,
                                            std::span<const ByteRange> ranges, fw::Hsla highlight);

// Rectangles that only share an edge do not overlap.
bool bounds_overlap(const fw::Bounds& a, const fw::Bounds& b);

}  // namespace velto::ui

namespace velto::home {

// A coloured piece of a code preview, by byte offsets.
struct CodePreviewSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    fw::Hsla color;
    fw::FontStyle style = fw::FontStyle::normal;
    bool operator==(const CodePreviewSpan&) const = default;
};

// One monospace run per segment, in the colour and style of the first span
// that covers it, else in the preview's plain code colour.
std::vector<fw::TextRun> code_preview_runs(std::span<const std::size_t> segments,
                                           std::span<const CodePreviewSpan> spans);

}  // namespace velto::home
