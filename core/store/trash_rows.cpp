/*
 * Lists the trash one row per call: a caller-held walk moves over the index, and each listed
 * document's file supplies its title and icon.
 */
#include "core/store/trash_rows.hpp"

#include "core/store/doc_form.hpp"
#include "core/utf8/utf8.hpp"

namespace velto::store {

std::optional<TrashEntry> read_trashed_entry(TrashWalk& walk, const TrashIndex& trash, const Store& store) {
    for (; walk.next != walk.end; ++walk.next) {
        const auto& [id, entry] = *walk.next;
        // An entry whose root has left the index is listed by itself, or nothing in the listing
        // would lead to it.
        if (entry.root && trash.contains(*entry.root)) continue;
        TrashEntry row{id, {}, std::nullopt, entry.meta.parent, entry.deleted};
        if (auto text = read_file(trash_doc_path(store, id)); text && utf8::is_valid(*text)) {
            if (auto head = detail::read_title_and_icon(*text)) {
                row.title = std::move(head->title);
                row.icon = std::move(head->icon);
            }
        }
        // Returning skips the loop's own increment; without this step the next call would give the
        // same row again.
        ++walk.next;
        return row;
    }
    return std::nullopt;
}

std::vector<TrashEntry> collect_trashed(TrashWalk walk, const TrashIndex& trash, const Store& store) {
    std::vector<TrashEntry> rows;
    while (auto row = read_trashed_entry(walk, trash, store)) rows.push_back(std::move(*row));
    return rows;
}

}  // namespace velto::store
