/*
 * Checks how a trash index and the documents on disk combine into the list of deleted entries. The
 * test writes several trashed files, builds the index by hand, then reads it through
 * collect_trashed and again entry by entry. Both routes start from walk_trash, and each takes a
 * fresh walk because reading uses it up.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "core/store/trash_rows.hpp"
#include "store_fixture.hpp"

using namespace velto;
using namespace store_test;

namespace {

store::Trashed trashed(std::uint64_t deleted, std::optional<std::string> root = std::nullopt,
                       std::optional<std::string> parent = std::nullopt) {
    store::Trashed t;
    t.deleted = deleted;
    t.root = std::move(root);
    t.meta.parent = std::move(parent);
    return t;
}

// Sorting by id keeps the comparison independent of the order in which the walk yields rows.
std::vector<store::TrashEntry> sorted(std::vector<store::TrashEntry> rows) {
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return rows;
}

}  // namespace

TEST(TrashRows, ListsTopDocumentsAndStandsInForDamagedFiles) {
    TempDir dir;
    store::Store s = open_at(dir.path);
    // The icon attribute moves to its own field and the inline tag is dropped, leaving "Top page".
    write_file(store::trash_doc_path(s, "top"), "<title icon=\"📁\">Top <b>page</b></title><p>x</p>");
    write_file(store::trash_doc_path(s, "child"), "<title>Child</title>");
    write_file(store::trash_doc_path(s, "orphan"), "<title>Orphan</title>");
    write_file(store::trash_doc_path(s, "broken"), "<title>unclosed");
    // "gone" has no file at all.
    store::TrashIndex trash = {
        {"top", trashed(30)},
        {"child", trashed(30, "top", "top")},
        {"orphan", trashed(20, "purged-root", "purged-root")},
        {"broken", trashed(10, std::nullopt, "p")},
        {"gone", trashed(5)},
    };
    // "child" is left out because its root, "top", is in the index too; "orphan" stays because
    // "purged-root" is not.
    auto rows = sorted(store::collect_trashed(store::walk_trash(trash), trash, s));
    std::vector<store::TrashEntry> want = {
        {"broken", "", std::nullopt, "p", 10},
        {"gone", "", std::nullopt, std::nullopt, 5},
        {"orphan", "Orphan", std::nullopt, "purged-root", 20},
        {"top", "Top page", "📁", std::nullopt, 30},
    };
    EXPECT_EQ(rows, want);

    store::TrashWalk walk = store::walk_trash(trash);
    std::size_t count = 0;
    while (store::read_trashed_entry(walk, trash, s)) ++count;
    EXPECT_EQ(count, 4u);
    // A finished walk keeps answering nullopt.
    EXPECT_EQ(store::read_trashed_entry(walk, trash, s), std::nullopt);
}
