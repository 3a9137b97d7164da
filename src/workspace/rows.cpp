#include <xxhash.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <stop_token>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/settings/settings.hpp"
#include "core/utf8/utf8.hpp"
#include "src/workspace/workspace.hpp"

namespace velto::app {

void rows_by_modified(std::vector<DocRow>& rows) {
    auto newer = [](const DocRow& a, const DocRow& b) { return a.modified > b.modified; };
    // A stable sort leaves a sorted list as it is; most re-sorts find one.
    if (std::is_sorted(rows.begin(), rows.end(), newer)) return;
    // Sorted as positions and then moved once each: a row is large to move
    // about, and a listing sorts a whole library.
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return rows[a].modified > rows[b].modified; });
    std::vector<DocRow> sorted;
    sorted.reserve(rows.size());
    for (std::size_t at : order) sorted.push_back(std::move(rows[at]));
    rows = std::move(sorted);
}

void move_row_into_place(std::vector<DocRow>& rows, std::size_t at) {
    if (at >= rows.size()) return;
    auto newer = [](const DocRow& a, const DocRow& b) { return a.modified > b.modified; };
    const auto row = rows.begin() + std::ptrdiff_t(at);
    // Where a stable sort puts it: after the rows of its time that stood
    // before it, before those that stood after it.
    if (at > 0 && newer(*row, rows[at - 1])) {
        std::rotate(std::upper_bound(rows.begin(), row, *row, newer), row, row + 1);
    } else if (at + 1 < rows.size() && newer(rows[at + 1], *row)) {
        std::rotate(row, row + 1, std::lower_bound(row + 1, rows.end(), *row, newer));
    }
    // Any other row out of place (none, as the rows are kept) is sorted as ever.
    rows_by_modified(rows);
}

std::vector<const DocRow*> rows_by_recent(const std::vector<DocRow>& rows, std::size_t limit) {
    // One pass that keeps the newest `limit` so far: a row goes behind those
    // it ties with, as a stable sort would place it.
    auto used = [](const DocRow* r) { return std::max(r->modified, r->opened); };
    std::vector<const DocRow*> out;
    out.reserve(limit + 1);
    for (const auto& r : rows) {
        if (out.size() == limit && (limit == 0 || used(&r) <= used(out.back()))) continue;
        auto at = std::upper_bound(out.begin(), out.end(), used(&r),
                                   [&](std::uint64_t t, const DocRow* o) { return t > used(o); });
        out.insert(at, &r);
        if (out.size() > limit) out.pop_back();
    }
    return out;
}

namespace {

bool uuid_form(std::string_view id) {
    if (id.size() != 36) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

bool openable_id(std::string_view id, const std::vector<DocRow>& rows) {
    if (uuid_form(id)) return true;
    return std::any_of(rows.begin(), rows.end(), [&](const DocRow& r) { return r.id == id; });
}

const DocRow* Workspace::row(std::string_view id) const {
    // Most look-ups ask for the open document, keystroke after keystroke.
    if (row_hint_ < rows.size() && rows[row_hint_].id == id) return &rows[row_hint_];
    auto it = std::find_if(rows.begin(), rows.end(), [&](const DocRow& r) { return r.id == id; });
    if (it == rows.end()) return nullptr;
    row_hint_ = std::size_t(it - rows.begin());
    return &*it;
}

DocRow* Workspace::row_mut(std::string_view id) {
    ++rows_version;
    reminder_row_touched(id);
    if (search_index) search_index->touch(id);
    // The index being made knows the row as it was loaded: it checks it once in.
    else if (search_index_load != 0) search_index_touched.emplace_back(id);
    return const_cast<DocRow*>(std::as_const(*this).row(id));
}

namespace {

// The library's times are whole seconds, and the listing returns files in no
// set order. Rows of the same second keep the order this window listed them
// in, and a row it has not listed yet was written since, so it comes first
// among them: a document made right after an edit of another is listed above
// it, and a reload never swaps two rows of one second.
void keep_listed_order_within_a_second(std::vector<DocRow>& fresh, const std::vector<DocRow>& listed) {
    auto same_second = [](const DocRow& a, const DocRow& b) { return a.modified == b.modified; };
    auto tied = std::adjacent_find(fresh.begin(), fresh.end(), same_second);
    if (tied == fresh.end()) return;
    // The listed places of the tied rows only: a large library has a few ties
    // among many rows. The ids are copied, as the rows move below.
    std::unordered_map<std::string, std::size_t> place;
    for (auto run = tied; run != fresh.end(); run = std::adjacent_find(run, fresh.end(), same_second)) {
        auto end = std::find_if(run, fresh.end(), [&](const DocRow& r) { return r.modified != run->modified; });
        for (auto it = run; it != end; ++it) place.emplace(it->id, 0);
        run = end;
    }
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (auto found = place.find(listed[i].id); found != place.end() && found->second == 0) found->second = i + 1;
    std::vector<std::pair<std::size_t, std::size_t>> order;
    while (tied != fresh.end()) {
        auto end = std::find_if(tied, fresh.end(), [&](const DocRow& r) { return r.modified != tied->modified; });
        order.clear();
        for (auto it = tied; it != end; ++it) order.emplace_back(place.at(it->id), std::size_t(it - tied));
        if (!std::is_sorted(order.begin(), order.end())) {
            std::stable_sort(order.begin(), order.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            std::vector<DocRow> run;
            run.reserve(order.size());
            for (const auto& o : order) run.push_back(std::move(*(tied + std::ptrdiff_t(o.second))));
            std::move(run.begin(), run.end(), tied);
        }
        tied = std::adjacent_find(end, fresh.end(), same_second);
    }
}

}  // namespace

namespace {

// Big lists and indexes are freed on the worker, not on the UI thread.
void free_on_worker(fw::Context<Workspace>& cx, std::shared_ptr<void> held) {
    if (auto* shared = shared_store::shared(cx.app()))
        shared->run(
            cx.app(),
            [held = std::move(held)](store::Store&, store::ParsedFiles&) mutable {
                held.reset();
                return 0;
            },
            [](int, fw::App&) {});
}

}  // namespace

void Workspace::set_rows(std::vector<DocRow> fresh, fw::Context<Workspace>& cx,
                         std::shared_ptr<const std::vector<DocRow>> same_rows) {
    keep_listed_order_within_a_second(fresh, rows);
    if (!same_rows) same_rows = std::make_shared<const std::vector<DocRow>>(fresh);
    // The old index knows the old rows; until the new one is in, a query reads every row.
    auto old_index = std::exchange(search_index, nullptr);
    search_index_touched.clear();
    const std::uint64_t load = ++search_index_load;
    cx.background(
          [same_rows = std::move(same_rows)]() mutable {
              auto index = std::make_shared<search::RowIndex>(*same_rows);
              same_rows.reset();
              return index;
          },
          [load](Workspace& ws, std::shared_ptr<search::RowIndex> index, fw::Context<Workspace>& cx) {
              // An index of rows replaced since is dropped.
              if (load != ws.search_index_load) return free_on_worker(cx, std::move(index));
              for (const auto& id : ws.search_index_touched) index->touch(id);
              ws.search_index_touched.clear();
              ws.search_index = std::move(index);
          })
        .detach();
    sidebar::close_row_menu_if_moved(sidebar, sidebar::row_menu_places(sidebar, rows), fresh);
    // The old list (every document's text) is freed on the worker, not here.
    auto old = std::make_shared<std::vector<DocRow>>(std::exchange(rows, std::move(fresh)));
    ++rows_version;
    rows_loaded = true;
    reminder_times.read_all = true;
    free_on_worker(
        cx, std::make_shared<std::pair<decltype(old), decltype(old_index)>>(std::move(old), std::move(old_index)));
    push_rows_to_editor(cx);
    cx.notify();
}

void Workspace::sort_rows() {
    const auto before = sidebar::row_menu_places(sidebar, rows);
    auto newer = [](const DocRow& a, const DocRow& b) { return a.modified > b.modified; };
    if (search_index && !std::is_sorted(rows.begin(), rows.end(), newer)) search_index->reordered();
    rows_by_modified(rows);
    ++rows_version;
    sidebar::close_row_menu_if_moved(sidebar, before, rows);
}

void Workspace::sort_row(std::string_view id) {
    const DocRow* r = row(id);
    if (!r) return sort_rows();
    const auto before = sidebar::row_menu_places(sidebar, rows);
    const std::size_t at = std::size_t(r - rows.data());
    const std::string moved = r->id;
    move_row_into_place(rows, at);
    // The search index follows the row order.
    if (search_index && rows[at].id != moved) search_index->reordered();
    ++rows_version;
    sidebar::close_row_menu_if_moved(sidebar, before, rows);
}

void Workspace::reload_rows(fw::Context<Workspace>& cx, Continuation then, std::shared_ptr<store::ParsedFiles> ahead) {
    auto* shared = shared_store::shared(cx.app());
    if (!shared) return;
    shared->run(
        cx.app(),
        [ahead = std::move(ahead)](store::Store& s, store::ParsedFiles& cache) {
            // What the cache already holds stays; the listing checks each
            // against its file either way. The first listing finds it empty
            // and takes the parsed files as they are.
            if (ahead && cache.empty()) cache.swap(*ahead);
            else if (ahead) cache.merge(*ahead);
            auto rows = store::load_library(s, &cache);
            rows_by_modified(rows);
            // The search index is made from this copy once the rows are in, so
            // the UI thread neither waits for it nor copies the texts.
            auto same_rows = std::make_shared<const std::vector<DocRow>>(rows);
            // The listing's own (files it could not read), told by this window.
            return std::tuple{std::move(rows), std::move(same_rows), s.take_warnings()};
        },
        [weak = cx.weak_self(), then = std::move(then)](
            std::tuple<std::vector<DocRow>, std::shared_ptr<const std::vector<DocRow>>, std::vector<std::string>>
                loaded,
            fw::App& app) {
            (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                ws.set_rows(std::move(std::get<0>(loaded)), cx, std::move(std::get<1>(loaded)));
                ws.show_warnings(std::move(std::get<2>(loaded)), cx);
                if (then) then(ws, cx);
            });
        });
}

std::vector<std::string> first_screen_ids(const std::vector<DocRow>& rows, std::span<const sidebar::Item> items,
                                          home::HomeSort sort, const std::optional<std::string>& open,
                                          std::size_t count) {
    std::vector<std::string> ids;
    std::unordered_set<std::string_view> taken;
    auto take = [&](const std::string& id) {
        if (taken.insert(id).second) ids.push_back(id);
    };
    if (open) take(*open);
    std::size_t listed = 0;
    for (const auto& item : items) {
        if (listed == count) break;
        if (!item.row) continue;
        take(item.row->id);
        ++listed;
    }
    std::vector<const DocRow*> cards;
    cards.reserve(rows.size());
    for (const auto& r : rows) cards.push_back(&r);
    const auto first = cards.begin() + std::ptrdiff_t(std::min(count, cards.size()));
    std::partial_sort(cards.begin(), first, cards.end(),
                      [&](const DocRow* a, const DocRow* b) { return home::compare_rows(*a, *b, sort) < 0; });
    for (auto it = cards.begin(); it != first; ++it) take((*it)->id);
    return ids;
}

void Workspace::load_rows_at_start(std::optional<std::string> opening, std::size_t screen_rows, Continuation then,
                                   fw::Context<Workspace>& cx) {
    auto* shared = shared_store::shared(cx.app());
    if (!shared) return;
    shared->run(
        cx.app(),
        // The sidebar's items as its first frame will draw them.
        [ids = first_screen_ids(rows, *sidebar::cached_items(sidebar, rows, rows_version), home_sort, opening,
                                screen_rows)](store::Store& s, store::ParsedFiles&) {
            return store::parse_document_files(s.root, ids);
        },
        [weak = cx.weak_self()](store::ParsedFiles parsed, fw::App& app) {
            (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) { ws.fill_first_rows(parsed, cx); });
        });
    if (!shared->take_first_listing()) return reload_rows(cx, std::move(then));
    // A window closed meanwhile (a quit) stops the parsing, which would hold the quit.
    std::stop_source stop;
    stop_parsing_ahead_ = std::shared_ptr<void>(nullptr, [stop](void*) mutable { stop.request_stop(); });
    cx.background(
          [root = shared->root(), stop = stop.get_token()] {
              return std::make_shared<store::ParsedFiles>(store::parse_library_files(root, stop));
          },
          [then = std::move(then)](Workspace& ws, std::shared_ptr<store::ParsedFiles> ahead,
                                   fw::Context<Workspace>& cx) mutable {
              ws.reload_rows(cx, std::move(then), std::move(ahead));
          })
        .detach();
}

void Workspace::fill_first_rows(const store::ParsedFiles& parsed, fw::Context<Workspace>& cx) {
    if (rows_loaded || parsed.empty()) return;
    bool filled = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto file = parsed.find(rows[i].id);
        if (file == parsed.end()) continue;
        // Typed into, or changed by another window, since the index was read.
        const bool typed_here = open_id_ && *open_id_ == rows[i].id && unsaved;
        if (typed_here || !rows[i].title.empty() || !rows[i].plain_text.empty()) continue;
        row_hint_ = i;
        store::set_parsed(*row_mut(rows[i].id), file->second);
        filled = true;
    }
    if (!filled) return;
    push_rows_to_editor(cx);
    cx.notify();
}

namespace {

// A digest of the summaries the editor lists (id, title, icon of every row in
// order): a warm listing that changed none of them is not sent again.
std::uint64_t summaries_digest(const std::vector<DocRow>& rows) {
    std::uint64_t h = rows.size();
    for (const auto& r : rows) {
        h = XXH3_64bits_withSeed(r.id.data(), r.id.size(), h);
        h = XXH3_64bits_withSeed(r.title.data(), r.title.size(), h);
        h = r.icon ? XXH3_64bits_withSeed(r.icon->data(), r.icon->size(), h + 1) : h + 2;
        const std::uint64_t times[] = {r.modified, r.opened};
        h = XXH3_64bits_withSeed(times, sizeof times, h);
    }
    return h;
}

}  // namespace

void Workspace::push_rows_to_editor(fw::Context<Workspace>& cx) {
    if (!open_id_ || !editor_) return;
    std::vector<BackReference> refs;
    for (const auto& r : rows) {
        if (r.id == *open_id_) continue;
        for (const auto& m : r.mentions)
            if (m.doc_id == *open_id_) refs.push_back({r.id, m});
    }
    const DocRow* mine = row(*open_id_);
    const bool refs_hidden = mine && mine->refs_hidden;
    const auto digest = summaries_digest(rows);
    if (pushed_index_ && pushed_index_->digest == digest && pushed_index_->refs == refs &&
        pushed_index_->refs_hidden == refs_hidden)
        return;
    std::vector<DocEntry> docs;
    docs.reserve(rows.size());
    for (const auto& r : rows) docs.push_back({r.id, r.title, r.icon, r.modified, r.opened});
    pushed_index_ =
        PushedIndex{digest, refs, refs_hidden, mine ? mine->title : std::string(), mine ? mine->icon : std::nullopt};
    editor_->refresh_doc_index(cx.app(), std::move(docs), std::move(refs), refs_hidden);
}

void Workspace::push_saved_row_to_editor(fw::Context<Workspace>& cx) {
    if (!open_id_ || !editor_) return;
    const DocRow* mine = row(*open_id_);
    if (!pushed_index_ || !mine || pushed_index_->refs_hidden != mine->refs_hidden) return push_rows_to_editor(cx);
    if (pushed_index_->own_title == mine->title && pushed_index_->own_icon == mine->icon) return;
    // A new title or icon: the other rows, and so the back-references, are as
    // the save found them, and the editor takes this one entry.
    editor_->update_doc_entry(cx.app(), {mine->id, mine->title, mine->icon, mine->modified, mine->opened});
    pushed_index_->own_title = mine->title;
    pushed_index_->own_icon = mine->icon;
}

void Workspace::update_editor_subpages(fw::Context<Workspace>& cx) {
    if (!open_id_ || !editor_) return;
    std::vector<const DocRow*> children;
    for (const auto& r : rows)
        if (r.parent && *r.parent == *open_id_) children.push_back(&r);
    // Sibling order: the order value, else the creation time in milliseconds.
    auto key = [](const DocRow* r) { return r->order ? r->order : r->created * 1000; };
    std::stable_sort(children.begin(), children.end(),
                     [&](const DocRow* a, const DocRow* b) { return key(a) < key(b); });
    std::vector<DocEntry> pages;
    for (const DocRow* r : children) pages.push_back({r->id, settings::display_title(r->title), r->icon});
    editor_->set_subpages(cx.app(), std::move(pages));
    push_rows_to_editor(cx);
}

}  // namespace velto::app
