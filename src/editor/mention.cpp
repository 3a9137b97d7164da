#include <algorithm>
#include <numeric>

#include "core/i18n/i18n.hpp"
#include "core/settings/settings.hpp"
#include "core/utf8/char_boundary.hpp"
#include "core/utf8/fold_case.hpp"
#include "core/utf8/utf8.hpp"
#include "src/editor/view.hpp"

namespace velto::editor {

std::vector<DocSummary> filter_summaries(const std::vector<DocSummary>& docs, const std::vector<std::string>& lower,
                                         std::string_view own_id, std::string_view query_lower, bool english) {
    // Untitled documents are listed under the name of the language shown now,
    // so the name is folded per call rather than kept with the titles.
    const std::string untitled = query_lower.empty() ? std::string() : utf8::fold_case(i18n::tr("未命名文档", english));
    std::vector<std::uint32_t> picked;
    for (std::size_t i = 0; i < docs.size(); ++i) {
        if (docs[i].id == own_id) continue;
        if (!query_lower.empty()) {
            if (i >= lower.size()) continue;
            const std::string& title = lower[i].empty() ? untitled : lower[i];
            if (title.find(query_lower) == std::string::npos) continue;
        }
        picked.push_back(static_cast<std::uint32_t>(i));
    }
    // Newest first; the list position breaks ties, so the cut equals a
    // stable sort followed by taking the first twenty.
    auto newer = [&](std::uint32_t a, std::uint32_t b) {
        const DocSummary& x = docs[a];
        const DocSummary& y = docs[b];
        if (query_lower.empty() && x.opened != y.opened) return x.opened > y.opened;
        if (x.modified != y.modified) return x.modified > y.modified;
        return a < b;
    };
    const std::size_t n = std::min(picked.size(), MENTION_MAX_CANDIDATES);
    std::partial_sort(picked.begin(), picked.begin() + static_cast<std::ptrdiff_t>(n), picked.end(), newer);
    std::vector<DocSummary> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(docs[picked[i]]);
    return out;
}

namespace {

// The list the thread's index of documents was made from, kept up with as
// entries changed, and the index's generation then: after any other change
// of the index it is made anew.
struct DocIndexHolder {
    std::shared_ptr<const std::vector<DocSummary>> list;
    std::uint64_t generation = 0;
};

DocIndexHolder& doc_index_holder() {
    thread_local DocIndexHolder holder;
    return holder;
}

bool index_made_from(const std::shared_ptr<std::vector<DocSummary>>& list) {
    const DocIndexHolder& h = doc_index_holder();
    return h.list == list && h.generation == text::doc_index_generation();
}

void index_kept_with(std::shared_ptr<const std::vector<DocSummary>> list) {
    doc_index_holder() = {std::move(list), text::doc_index_generation()};
}

bool same_documents_in_place(const std::vector<DocSummary>& a, const std::vector<DocSummary>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id) return false;
    return true;
}

}  // namespace

void Editor::refresh_doc_index(std::string doc_id, std::vector<DocSummary> summaries, std::vector<Backlink> backlinks,
                               bool refs_hidden, EditorContext& cx) {
    if (doc_id != doc_directory.doc_id) {
        const std::uint64_t version = doc_directory.version;
        doc_directory = DocDirectory{};
        doc_directory.version = version;
        doc_directory.doc_id = std::move(doc_id);
    }
    auto& docs = *doc_directory.doc_summaries;
    if (summaries != docs) {
        const DocIndexHolder& holder = doc_index_holder();
        if (index_made_from(doc_directory.doc_summaries) && same_documents_in_place(docs, summaries)) {
            // The same documents in the same order (a listing that filled in
            // titles, a document opened): the entries that changed change in
            // place, and the rest of the index stays as it is.
            auto& lower = *doc_directory.lower_titles;
            for (std::size_t i = 0; i < docs.size(); ++i) {
                DocSummary& d = docs[i];
                if (d == summaries[i]) continue;
                if (d.title != summaries[i].title || d.icon != summaries[i].icon) {
                    velto::links::store_cached_entry(d.id, text::DocEntry{summaries[i].title, summaries[i].icon});
                    if (i < lower.size()) lower[i] = utf8::fold_case(utf8::trim_space(summaries[i].title));
                }
                d = std::move(summaries[i]);
            }
        } else {
            // Another editor of the library (the one before it in the window)
            // may have left the index of this very list.
            const bool kept =
                holder.list && holder.generation == text::doc_index_generation() && *holder.list == summaries;
            if (!kept) {
                text::DocIndex index;
                index.reserve(summaries.size());
                for (const DocSummary& d : summaries) index.insert_or_assign(d.id, text::DocEntry{d.title, d.icon});
                velto::links::store_cached(std::move(index));
            }
            doc_directory.doc_summaries = std::make_shared<std::vector<DocSummary>>(std::move(summaries));
            // Lower-cased when the mention menu first filters the list.
            doc_directory.lower_titles = std::make_shared<std::vector<std::string>>();
        }
        index_kept_with(doc_directory.doc_summaries);
        ++doc_directory.version;
    }
    doc_directory.backlinks = std::move(backlinks);
    doc_directory.refs_hidden = refs_hidden;
    cx.notify();
}

void Editor::update_doc_summary(DocSummary summary, EditorContext& cx) {
    auto& docs = *doc_directory.doc_summaries;
    auto it = std::find_if(docs.begin(), docs.end(), [&](const DocSummary& d) { return d.id == summary.id; });
    if (it == docs.end() || *it == summary) return;
    const auto at = static_cast<std::size_t>(it - docs.begin());
    if (it->title != summary.title || it->icon != summary.icon) {
        const bool held = index_made_from(doc_directory.doc_summaries);
        velto::links::store_cached_entry(summary.id, text::DocEntry{summary.title, summary.icon});
        if (at < doc_directory.lower_titles->size())
            (*doc_directory.lower_titles)[at] = utf8::fold_case(utf8::trim_space(summary.title));
        *it = std::move(summary);
        if (held) index_kept_with(doc_directory.doc_summaries);
    } else {
        *it = std::move(summary);
    }
    ++doc_directory.version;
    cx.notify();
}

std::string Editor::mention_query() const {
    if (!mention_menu.open) return {};
    const RichText* text = core.text_block(mention_menu.block);
    const std::size_t caret = core.selection.head.offset;
    if (!text || core.selection.head.block != mention_menu.block || caret < mention_menu.query_start ||
        caret > text->len() || !utf8::on_char_boundary(text->text, mention_menu.query_start) ||
        !utf8::on_char_boundary(text->text, caret))
        return {};
    return std::string(utf8::trim_space(
        std::string_view(text->text).substr(mention_menu.query_start, caret - mention_menu.query_start)));
}

const std::vector<DocSummary>& Editor::filter_mention_candidates() const {
    MentionCandidates& kept = mention_candidates;
    std::string query = utf8::fold_case(mention_query());
    const bool english = i18n::english();
    // A new library is a new list; an entry changed in place counts in the version.
    if (kept.from != doc_directory.doc_summaries || kept.from_version != doc_directory.version ||
        kept.own_id != doc_directory.doc_id || kept.query_lower != query || kept.english != english) {
        // The titles are lower-cased once per list, when a query first needs them.
        auto& lower = *doc_directory.lower_titles;
        const auto& docs = *doc_directory.doc_summaries;
        if (!query.empty() && lower.size() != docs.size()) {
            lower.clear();
            lower.reserve(docs.size());
            for (const DocSummary& d : docs) lower.push_back(utf8::fold_case(utf8::trim_space(d.title)));
        }
        kept.list = filter_summaries(*doc_directory.doc_summaries, *doc_directory.lower_titles, doc_directory.doc_id,
                                     query, english);
        kept.from = doc_directory.doc_summaries;
        kept.from_version = doc_directory.version;
        kept.own_id = doc_directory.doc_id;
        kept.query_lower = std::move(query);
        kept.english = english;
    }
    return kept.list;
}

bool Editor::mention_key(MentionKey key, EditorContext& cx) {
    if (!mention_menu.open) return false;
    const auto& candidates = filter_mention_candidates();
    const std::uint64_t n = std::max<std::uint64_t>(candidates.size(), 1);
    std::uint64_t& hl = mention_menu.highlighted;
    switch (key) {
    case MentionKey::Previous:
    case MentionKey::Next:
        hl = key == MentionKey::Previous ? (hl % n + n - 1) % n : (hl + 1) % n;
        mention_menu.list.handle->scroll_to_item(hl);
        break;
    case MentionKey::Choose:
        // A copy: the edit filters the list again.
        if (hl < candidates.size()) apply_mention(DocSummary(candidates[hl]), cx);
        else mention_menu.open = false;
        break;
    }
    cx.notify();
    return true;
}

void Editor::apply_mention(const DocSummary& candidate, EditorContext& cx) {
    if (!mention_menu.open) return;
    mention_menu.open = false;
    const Selection before = core.selection;
    core.selection.anchor = {mention_menu.block, mention_menu.trigger};
    if (!core.insert_mention(candidate.id, settings::display_title(candidate.title)))
        core.selection = Selection::caret(before.head);
    after_edit(cx);
}

}  // namespace velto::editor
