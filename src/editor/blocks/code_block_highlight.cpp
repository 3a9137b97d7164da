// The per-block highlight cache: exact spans at once for ordinary texts; for
// very long ones, the old spans fitted to the edit at once and the exact
// spans from a background job, applied only while the text is unchanged.

#include <algorithm>
#include <memory>
#include <utility>

#include "core/flags/flags.hpp"
#include "src/editor/blocks/code_block.hpp"

namespace velto::render {

namespace {

using SpanList = std::vector<highlight::HighlightSpan>;

// Serves the coloured spans of a code block from a cache entry kept per block id. code_spans is
// the way in: it returns a matching entry untouched, colours a short text on the spot, and gives a
// long text provisional spans while start_job works out the exact ones. The job's second callback
// finds the entry again by id and either stores its result or starts over with the newer text.
// While job_in_flight is set, code_spans starts no further job.
std::uint64_t style_generation() { return themes::STYLE_GENERATION.load(std::memory_order_relaxed); }

SpanList colour(const std::vector<highlight::SyntaxSpan>& syntax) {
    SpanList out;
    out.reserve(syntax.size());
    for (const auto& s : syntax)
        out.push_back({s.start, s.end, highlight::span_color(s.key), static_cast<std::uint8_t>(s.comment ? 1 : 0)});
    return out;
}

void start_job(const std::shared_ptr<CodeHighlights>& cache, BlockId id, CodeHighlight& entry, fw::App& app,
               fw::WeakEntity<editor::Editor> handle) {
    entry.job_in_flight = true;
    ++cache->jobs_started;
    // A weak pointer, so a pending job does not keep the cache alive; the callback gives up once
    // the cache is gone.
    std::weak_ptr<CodeHighlights> weak_cache = cache;
    // The job owns its copies: the editor may change the text meanwhile.
    app.background(
           [language = entry.language, text = entry.text] {
               return std::pair{text, highlight::highlight_syntax(language, text)};
           },
           [weak_cache, id, handle](std::pair<std::string, std::vector<highlight::SyntaxSpan>> result, fw::App& app) {
               auto cache = weak_cache.lock();
               if (!cache) return;
               // Looked up again by id, because the entry may have been erased while the job ran
               // and the earlier reference would then dangle.
               auto it = cache->entries.find(id);
               if (it == cache->entries.end()) return;
               CodeHighlight& e = it->second;
               e.job_in_flight = false;
               if (e.text != result.first) {
                   // Typed on meanwhile: the newest text gets the next job.
                   start_job(cache, id, e, app, handle);
                   return;
               }
               // Syntax keys become colours only here, so the generation stored next belongs to
               // the styles used now, not to those at the job's start.
               e.spans = std::make_shared<const SpanList>(colour(result.second));
               e.style_generation = style_generation();
               e.fitted = false;
               ++e.revision;
               (void)handle.update(app, [](editor::Editor&, editor::EditorContext& cx) { cx.notify(); });
           })
        .detach();
}

}  // namespace

SpanList fit_spans(const SpanList& old_spans, std::string_view old_text, std::string_view new_text) {
    const std::size_t limit = std::min(old_text.size(), new_text.size());
    std::size_t prefix = 0;
    while (prefix < limit && old_text[prefix] == new_text[prefix]) ++prefix;
    std::size_t suffix = 0;
    // The suffix may not reach into the prefix, or repeated characters would count twice: for "aa"
    // grown to "aaa" the prefix is 2 and the suffix stays 0.
    while (suffix < limit - prefix && old_text[old_text.size() - 1 - suffix] == new_text[new_text.size() - 1 - suffix])
        ++suffix;
    const std::uint64_t old_tail = old_text.size() - suffix;
    const std::uint64_t new_tail = new_text.size() - suffix;
    SpanList out;
    out.reserve(old_spans.size());
    for (const auto& s : old_spans) {
        if (s.end <= prefix) out.push_back(s);
        else if (s.start >= old_tail && s.end <= old_text.size()) {
            // From "if x" to "if (x" the prefix is 3, the suffix 1, old_tail 3 and new_tail 4, so
            // a span 3..4 becomes 4..5.
            auto moved = s;
            moved.start = s.start - old_tail + new_tail;
            moved.end = s.end - old_tail + new_tail;
            out.push_back(moved);
        }
    }
    return out;
}

const CodeHighlight& code_spans(const std::shared_ptr<CodeHighlights>& cache, BlockId id, std::string_view language,
                                std::string_view text, fw::App& app, fw::WeakEntity<editor::Editor> handle) {
    // Creates an empty entry on the first request; its null spans keep it from passing as a match
    // below.
    CodeHighlight& e = cache->entries[id];
    const std::uint64_t generation = style_generation();
    const bool same_text = e.spans && e.text == text;
    if (same_text && e.language == language && (e.style_generation == generation || e.job_in_flight)) return e;

    if (text.size() <= SYNC_HIGHLIGHT_LIMIT) {
        e.language = std::string(language);
        e.text = std::string(text);
        e.spans = std::make_shared<const SpanList>(highlight::highlight_code(language, text));
        e.style_generation = generation;
        e.fitted = false;
        ++e.revision;
        return e;
    }
    if (e.spans && e.language == language && e.style_generation == generation && !same_text)
        e.spans = std::make_shared<const SpanList>(fit_spans(*e.spans, e.text, text));
    else if (!e.spans || e.language != language) e.spans = std::make_shared<const SpanList>();
    // A theme change keeps the old colours until the job recolours them.
    e.language = std::string(language);
    // Replaced only after fit_spans above has compared the old text with the new one.
    e.text = std::string(text);
    e.fitted = true;
    ++e.revision;
    if (!e.job_in_flight) start_job(cache, id, e, app, std::move(handle));
    return e;
}

}  // namespace velto::render
