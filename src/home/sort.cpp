/*
 * Maps a sort choice between its text, enum and label forms, and keeps the order in which rows are
 * shown. RowOrder::update sorts indices into the caller's rows by compare_rows and leaves the rows
 * themselves alone. Two checks, first a version and then a digest, let it hand back the cached
 * order without sorting again.
 */
#include <xxhash.h>

#include <algorithm>

#include "src/home/home.hpp"

namespace velto::home {

namespace {

// A row with opened 0 counts by its modified time: opened 0 with modified 50 goes ahead of opened
// 40 under Visited.
std::uint64_t visited_key(const DocRow& r) { return r.opened != 0 ? r.opened : r.modified; }

}  // namespace

HomeSort home_sort_from(const std::optional<std::string>& text) {
    if (!text) return HomeSort::Visited;
    if (*text == "modified") return HomeSort::Modified;
    if (*text == "created") return HomeSort::Created;
    if (*text == "title") return HomeSort::Title;
    return HomeSort::Visited;
}

// These strings must match the ones home_sort_from compares against, or a choice written out would
// read back as Visited.
std::string_view home_sort_text(HomeSort sort) {
    switch (sort) {
    case HomeSort::Modified: return "modified";
    case HomeSort::Created: return "created";
    case HomeSort::Title: return "title";
    case HomeSort::Visited: break;
    }
    return "visited";
}

std::string_view home_sort_label(HomeSort sort) {
    switch (sort) {
    case HomeSort::Modified: return "最近修改时间";
    case HomeSort::Created: return "创建时间（最新优先）";
    case HomeSort::Title: return "标题（升序）";
    case HomeSort::Visited: break;
    }
    return "最近访问时间";
}

// Times compare b to a, which puts the newest first, while titles ascend. Ties fall to the id, so
// rows with different ids never compare equal.
std::strong_ordering compare_rows(const DocRow& a, const DocRow& b, HomeSort sort) {
    std::strong_ordering primary = std::strong_ordering::equal;
    switch (sort) {
    case HomeSort::Visited: primary = visited_key(b) <=> visited_key(a); break;
    case HomeSort::Modified: primary = b.modified <=> a.modified; break;
    case HomeSort::Created: primary = b.created <=> a.created; break;
    // std::string compares as unsigned bytes, so UTF-8 sorts by code point.
    case HomeSort::Title: primary = a.title.compare(b.title) <=> 0; break;
    }
    if (primary != 0) return primary;
    return a.id.compare(b.id) <=> 0;
}

const std::vector<std::size_t>& RowOrder::update(const std::vector<DocRow>& rows, HomeTab tab, HomeSort sort,
                                                 std::optional<std::uint64_t> rows_version) {
    const std::optional<Seen> seen =
        rows_version ? std::optional<Seen>(Seen{*rows_version, rows.size(), tab, sort}) : std::nullopt;
    // Without a version seen is empty, so this shortcut is skipped and the digest decides.
    if (seen && seen_ == seen) return order_;
    seen_ = seen;
    // A digest of what decides the order; hashing is far cheaper than sorting.
    XXH3_state_t* st = XXH3_createState();
    XXH3_64bits_reset(st);
    const std::uint64_t head[3] = {rows.size(), static_cast<std::uint64_t>(tab), static_cast<std::uint64_t>(sort)};
    XXH3_64bits_update(st, head, sizeof head);
    for (const auto& r : rows) {
        // The id's length goes in ahead of its bytes, so neighbouring fields cannot run together
        // into the same input.
        const std::uint64_t keys[5] = {r.created, r.modified, r.opened, r.starred, r.id.size()};
        XXH3_64bits_update(st, keys, sizeof keys);
        XXH3_64bits_update(st, r.id.data(), r.id.size());
        // Under the other sorts a new title cannot change the order, so it forces no rebuild.
        if (sort == HomeSort::Title) {
            const std::uint64_t n = r.title.size();
            XXH3_64bits_update(st, &n, sizeof n);
            XXH3_64bits_update(st, r.title.data(), r.title.size());
        }
    }
    const std::uint64_t key = XXH3_64bits_digest(st);
    XXH3_freeState(st);
    if (key_ == key) return order_;
    key_ = key;
    ++builds_;
    order_.clear();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (tab == HomeTab::All || rows[i].starred != 0) order_.push_back(i);
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::size_t a, std::size_t b) { return compare_rows(rows[a], rows[b], sort) < 0; });
    return order_;
}

}  // namespace velto::home
