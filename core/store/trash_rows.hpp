#pragma once
// The trash listing, walked over the trash index row by row: each listed
// document with its title and icon read from its file in the trash.

#include <optional>

#include "core/store/store.hpp"

namespace velto::store {

// A walk over the trash index in its own order.
struct TrashWalk {
    TrashIndex::const_iterator next;
    TrashIndex::const_iterator end;
};

inline TrashWalk walk_trash(const TrashIndex& trash) { return {trash.begin(), trash.end()}; }

// The next row of the trash listing. An entry trashed together with a top
// document that is still in the trash is skipped (it is listed through that
// document); a trashed file that is missing or damaged is listed with an
// empty title and no icon.
std::optional<TrashEntry> read_trashed_entry(TrashWalk& walk, const TrashIndex& trash, const Store& store);
std::vector<TrashEntry> collect_trashed(TrashWalk walk, const TrashIndex& trash, const Store& store);

}  // namespace velto::store
