/*
 * Moves documents between the library and its trash and checks that files, index and trash index
 * stay in step. Each test builds a small library on disk, changes it through one Store, and often
 * opens a second Store to see what was really saved. Deletion times and expiry come from a fake
 * clock that outlives a single test, so a test that moves it must move it back.
 */
#include <gtest/gtest.h>

#include "store_fixture.hpp"

using namespace velto;
using namespace store_test;
using store::Store;

namespace {

// A library with documents "p" (top level) and its children "c1", "c2".
struct Library {
    // The folder has to be declared before the Store: members are built in this order, and the
    // Store opens dir.path.
    TempDir dir;
    Store s = open_at(dir.path);
    Library() {
        // The fourth document, "lone", belongs to no group. It serves the tests that need a single
        // document, and it shows that group actions leave others alone.
        for (const char* id : {"p", "c1", "c2", "lone"}) {
            write_file(store::doc_path(s, id), "<doc/>");
            s.index[id] = store::InfoRow{.created = 10, .modified = 20};
        }
        s.index["c1"].parent = "p";
        s.index["c2"].parent = "p";
        s.index["c2"].pinned = true;
        // The rows are set directly in memory and then saved, so that memory and disk agree before
        // a test begins.
        EXPECT_TRUE(store::save_index(s).has_value());
    }
    // Moves the parent first with no root, then each child with "p" as its root. That shared root
    // is what later lets the three be listed, restored and deleted as one. An ASSERT that fails in
    // here leaves only this helper, and the calling test goes on.
    void trash_group() {
        ASSERT_TRUE(store_test::move_to_trash(s, "p").has_value());
        ASSERT_TRUE(store_test::move_to_trash(s, "c1", "p").has_value());
        ASSERT_TRUE(store_test::move_to_trash(s, "c2", "p").has_value());
    }
    // Gives a second Store read from disk. It is a snapshot and does not follow later changes made
    // through "s", so tests call this again after each step.
    Store reopen() { return open_at(dir.path); }
};

// Keeps the order of the listing, so a comparison checks the sorting as well as the contents.
std::vector<std::string> listed_ids(const std::vector<store::TrashEntry>& listing) {
    std::vector<std::string> ids;
    for (const auto& e : listing) ids.push_back(e.id);
    return ids;
}

}  // namespace

TEST(Trash, GroupMovesListsRestoresAsOne) {
    Library lib;
    lib.trash_group();
    EXPECT_FALSE(fs::exists(store::doc_path(lib.s, "c1")));
    EXPECT_TRUE(fs::exists(store::trash_doc_path(lib.s, "c1")));

    Store disk = lib.reopen();
    // Only "lone" is left in the index.
    EXPECT_EQ(disk.index.size(), 1u);
    ASSERT_EQ(disk.trash.size(), 3u);
    EXPECT_EQ(disk.trash.at("p").root, std::nullopt);
    EXPECT_EQ(disk.trash.at("c1").root, "p");
    // "meta" keeps the whole old row, parent and pin included, and restoring depends on that. The
    // parent is the place in the tree, while the root only names the group deleted together.
    EXPECT_EQ(disk.trash.at("c2").meta.parent, "p");
    EXPECT_TRUE(disk.trash.at("c2").meta.pinned);
    EXPECT_EQ(disk.trash.at("p").deleted, fake_now_secs());

    auto listing = store::purge_trash(lib.s);
    // Three entries are in the trash, but only the root of the group is listed.
    ASSERT_EQ(listed_ids(listing), std::vector<std::string>{"p"});
    EXPECT_EQ(listing[0].deleted, fake_now_secs());

    auto missing = store::restore_document(lib.s, "p");
    ASSERT_TRUE(missing.has_value()) << missing.error();
    // The value tells whether the document's parent was missing. "p" had none to begin with, so it
    // is false.
    EXPECT_FALSE(*missing);
    disk = lib.reopen();
    EXPECT_TRUE(disk.trash.empty());
    EXPECT_EQ(disk.index.size(), 4u);
    EXPECT_EQ(disk.index.at("c1").parent, "p");
    EXPECT_TRUE(disk.index.at("c2").pinned);
    EXPECT_TRUE(fs::exists(store::doc_path(lib.s, "c2")));
}

TEST(Trash, DeleteForeverRemovesTheWholeGroup) {
    Library lib;
    lib.trash_group();
    // Naming the root is enough: the files and entries of its children go with it.
    ASSERT_TRUE(store::delete_forever(lib.s, "p").has_value());
    for (const char* id : {"p", "c1", "c2"}) EXPECT_FALSE(fs::exists(store::trash_doc_path(lib.s, id))) << id;
    EXPECT_TRUE(lib.reopen().trash.empty());
}

TEST(Trash, RefusalsChangeNothing) {
    Library lib;
    // A file with no trash entry already blocks the name. The move must refuse before it writes
    // anything, so no trash index may appear either.
    write_file(store::trash_doc_path(lib.s, "lone"), "<doc/>");
    auto r = store_test::move_to_trash(lib.s, "lone");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "回收站已存在同名文档，未覆盖：lone");
    EXPECT_TRUE(fs::exists(store::doc_path(lib.s, "lone")));
    EXPECT_FALSE(fs::exists(lib.dir.path / "trash" / "index.json"));

    fs::remove(store::trash_doc_path(lib.s, "lone"));
    ASSERT_TRUE(store_test::move_to_trash(lib.s, "lone").has_value());
    // The same clash the other way round: a new file takes the name while the old document lies in
    // the trash. Restoring must then leave both indexes unchanged, byte for byte.
    write_file(store::doc_path(lib.s, "lone"), "<doc>again</doc>");
    const std::string index_before = read_file(lib.dir.path / "index.json");
    const std::string trash_before = read_file(lib.dir.path / "trash" / "index.json");
    auto restored = store::restore_document(lib.s, "lone");
    ASSERT_FALSE(restored.has_value());
    EXPECT_EQ(restored.error(), "文档库已存在同名文档，未覆盖：lone");
    EXPECT_EQ(read_file(lib.dir.path / "index.json"), index_before);
    EXPECT_EQ(read_file(lib.dir.path / "trash" / "index.json"), trash_before);
}

TEST(Trash, DocumentWithoutRowGetsDefaultMeta) {
    Library lib;
    write_file(store::doc_path(lib.s, "stray"), "<doc/>");
    ASSERT_TRUE(store_test::move_to_trash(lib.s, "stray").has_value());
    // The file has no row to carry over, so the entry holds a default one and the move still
    // succeeds.
    EXPECT_EQ(lib.s.trash.at("stray").meta, store::InfoRow{});
}

TEST(Trash, RestoreWithoutParentReturnsToTopLevel) {
    Library lib;
    // "c1" is trashed on its own, without a root. It is therefore not part of the group of "p" and
    // survives when "p" is deleted for good.
    ASSERT_TRUE(store_test::move_to_trash(lib.s, "c1").has_value());
    ASSERT_TRUE(store_test::move_to_trash(lib.s, "p").has_value());
    ASSERT_TRUE(store::delete_forever(lib.s, "p").has_value());
    auto missing = store::restore_document(lib.s, "c1");
    ASSERT_TRUE(missing.has_value());
    // True reports that the old parent is gone. The document still comes back, at the top level.
    EXPECT_TRUE(*missing);
    EXPECT_EQ(lib.reopen().index.at("c1").parent, std::nullopt);

    // An id that is not in the trash is no error: nothing is restored and the answer is false.
    auto none = store::restore_document(lib.s, "never-trashed");
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(*none);
}

TEST(Trash, ExpiryEdgeIsInclusive) {
    Library lib;
    const std::uint64_t now = fake_now_secs();
    // An entry exactly as old as the limit expires, and one a single second younger stays. A
    // deletion time of 0 counts as very old, not as unknown.
    lib.s.trash["old"] = store::Trashed{.deleted = now - store::TRASH_EXPIRY_SECS};
    lib.s.trash["young"] = store::Trashed{.deleted = now - store::TRASH_EXPIRY_SECS + 1};
    lib.s.trash["zero"] = store::Trashed{.deleted = 0};
    // Each entry needs its file, because an entry without one is dropped by the scan and would say
    // nothing about expiry.
    for (const char* id : {"old", "young", "zero"}) write_file(store::trash_doc_path(lib.s, id), "<doc/>");
    ASSERT_TRUE(store::save_trash_index(lib.s).has_value());

    auto listing = store::purge_trash(lib.s);
    EXPECT_EQ(listed_ids(listing), std::vector<std::string>{"young"});
    EXPECT_FALSE(fs::exists(store::trash_doc_path(lib.s, "old")));
    EXPECT_FALSE(fs::exists(store::trash_doc_path(lib.s, "zero")));
    EXPECT_TRUE(fs::exists(store::trash_doc_path(lib.s, "young")));
    EXPECT_EQ(lib.reopen().trash.size(), 1u);
}

TEST(Trash, ScanReconcilesFilesAndEntries) {
    Library lib;
    // A file that has no entry is taken in and counts as deleted now, so it gets the full time
    // before it expires. Only names ending in lower-case .xml count, so notes.txt and UPPER.XML
    // are passed over.
    write_file(store::trash_doc_path(lib.s, "by-hand"), "<doc/>");
    write_file(lib.dir.path / "trash" / "notes.txt", "x");
    write_file(lib.dir.path / "trash" / "UPPER.XML", "x");
    // The opposite case: an entry without a file must vanish from the saved trash index too.
    lib.s.trash["gone"] = store::Trashed{.deleted = fake_now_secs()};
    ASSERT_TRUE(store::save_trash_index(lib.s).has_value());

    auto listing = store::purge_trash(lib.s);
    EXPECT_EQ(listed_ids(listing), std::vector<std::string>{"by-hand"});
    EXPECT_EQ(listing[0].deleted, fake_now_secs());
    Store disk = lib.reopen();
    EXPECT_FALSE(disk.trash.contains("gone"));
    EXPECT_GT(disk.trash.at("by-hand").meta.created, 0u);

    // Thirty days on, the file found by hand expires like any other.
    fake_now_ms() += static_cast<std::int64_t>(store::TRASH_EXPIRY_SECS) * 1000;
    // The clock has moved on by exactly the limit, which is already enough to expire.
    EXPECT_TRUE(store::purge_trash(lib.s).empty());
    // Puts the shared clock back for the tests that run after this one.
    fake_now_ms() -= static_cast<std::int64_t>(store::TRASH_EXPIRY_SECS) * 1000;
}

TEST(Trash, ListingIsNewestFirstThenById) {
    Library lib;
    // "a" and "b" have the same deletion time, so their order falls to the id. The newer "c" comes
    // before both.
    lib.s.trash["b"] = store::Trashed{.deleted = fake_now_secs() - 5};
    lib.s.trash["a"] = store::Trashed{.deleted = fake_now_secs() - 5};
    lib.s.trash["c"] = store::Trashed{.deleted = fake_now_secs() - 1};
    for (const char* id : {"a", "b", "c"}) write_file(store::trash_doc_path(lib.s, id), "<doc/>");
    ASSERT_TRUE(store::save_trash_index(lib.s).has_value());
    EXPECT_EQ(listed_ids(store::purge_trash(lib.s)), (std::vector<std::string>{"c", "a", "b"}));
}

TEST(Trash, HostileIdsInIndexFilesAreNeverFollowed) {
    TempDir dir;
    // The library lies one level below the temporary folder, so "../../victim" taken from its
    // trash folder would lead exactly to victim.xml.
    fs::path root = dir.path / "lib";
    // A file outside the library that a hostile index tries to reach.
    write_file(dir.path / "victim.xml", "keep me");
    // Its deletion time of 0 makes the first entry long expired, so a purge that followed the id
    // would delete the file outside. The time of "ok" lies far in the future, which keeps it from
    // expiring.
    write_file(root / "trash" / "index.json",
               R"({"../../victim": {"meta": {"created": 1, "modified": 1}, "deleted": 0},
                   "ok": {"meta": {"created": 1, "modified": 1, "parent": "../../victim"}, "deleted": 100000000000, "root": "/etc"}})");
    write_file(root / "trash" / "ok.xml", "<doc/>");
    Store s = open_at(root);
    EXPECT_EQ(s.trash.size(), 1u);
    auto listing = store::purge_trash(s);
    EXPECT_EQ(listed_ids(listing), std::vector<std::string>{"ok"});
    EXPECT_EQ(read_file(dir.path / "victim.xml"), "keep me");
    auto missing = store::restore_document(s, "ok");
    ASSERT_TRUE(missing.has_value());
    // The bad parent was already dropped on reading, so the document counts as having none and no
    // parent is reported missing.
    EXPECT_FALSE(*missing);
    EXPECT_EQ(read_file(dir.path / "victim.xml"), "keep me");
    // Ids passed in by a caller are checked just like those read from a file.
    EXPECT_FALSE(store_test::move_to_trash(s, "../../victim").has_value());
    EXPECT_FALSE(store::delete_forever(s, "..").has_value());
    EXPECT_EQ(read_file(dir.path / "victim.xml"), "keep me");
}

namespace {

std::vector<store::TrashMove> plan_of(std::initializer_list<std::pair<const char*, const char*>> entries) {
    std::vector<store::TrashMove> plan;
    // A null root is turned into an empty optional first, because building a std::string from a
    // null pointer is undefined.
    for (auto [id, root] : entries) plan.push_back({id, root ? std::optional<std::string>(root) : std::nullopt});
    return plan;
}

}  // namespace

TEST(TrashPlan, MovesTheWholePlanWithOneIndexWrite) {
    Library lib;
    // The root stands before its children in the plan, and "moved" reports the ids in the same
    // order.
    auto result = store::move_plan_to_trash(lib.s, plan_of({{"p", nullptr}, {"c1", "p"}, {"c2", "p"}}));
    EXPECT_TRUE(result.errors.empty());
    EXPECT_EQ(result.moved, (std::vector<std::string>{"p", "c1", "c2"}));
    // One write each: the backup still holds the index from before the plan.
    const std::string backup = read_file(lib.dir.path / "index.json.bak");
    // Had each move saved the index, the backup after the third would already lack "p" and "c1".
    // Finding "c1" in it shows that there was only one write.
    EXPECT_NE(backup.find("\"c1\""), std::string::npos);
    Store disk = lib.reopen();
    EXPECT_EQ(disk.index.size(), 1u);
    EXPECT_EQ(disk.trash.at("c2").root, "p");
    EXPECT_TRUE(disk.trash.at("c2").meta.pinned);
    EXPECT_EQ(listed_ids(store::purge_trash(lib.s)), std::vector<std::string>{"p"});
}

TEST(TrashPlan, FailedRootSkipsItsDescendantsSilently) {
    Library lib;
    // Blocks the move of "p". Its child "c1" must then stay where it is, without an error of its
    // own, while the unrelated "lone" still moves.
    write_file(store::trash_doc_path(lib.s, "p"), "<doc/>");
    auto result = store::move_plan_to_trash(lib.s, plan_of({{"p", nullptr}, {"c1", "p"}, {"lone", nullptr}}));
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0], "回收站已存在同名文档，未覆盖：p");
    EXPECT_EQ(result.moved, std::vector<std::string>{"lone"});
    EXPECT_TRUE(fs::exists(store::doc_path(lib.s, "c1")));
    Store disk = lib.reopen();
    EXPECT_TRUE(disk.index.contains("c1"));
    EXPECT_FALSE(disk.trash.contains("c1"));
    EXPECT_TRUE(disk.trash.contains("lone"));
}

TEST(TrashPlan, MissingFileIsReportedAndLeavesNoEntry) {
    Library lib;
    fs::remove(store::doc_path(lib.s, "lone"));
    // Both entries fail for different reasons, and each gets its own message in the order of the
    // plan.
    auto result = store::move_plan_to_trash(lib.s, plan_of({{"lone", nullptr}, {"../x", nullptr}}));
    EXPECT_TRUE(result.moved.empty());
    ASSERT_EQ(result.errors.size(), 2u);
    EXPECT_EQ(result.errors[1], "文档不存在");
    EXPECT_TRUE(lib.reopen().trash.empty());
    // The row stays although its file is gone: a failed move removes nothing from the index.
    EXPECT_TRUE(lib.reopen().index.contains("lone"));
}
