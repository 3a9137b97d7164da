#include <algorithm>

#include <gtest/gtest.h>

#include "core/store/documents.hpp"
#include "crash_harness.hpp"
#include "store_fixture.hpp"

using namespace velto;
using namespace store_test;

namespace {

// A kill leaves the page cache as it was, so what the reader finds does not
// depend on the disk; a memory-backed folder only spares the run the
// disk's flush time. The long form in bench/ runs on a real disk.
fs::path quick_base() {
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
    return fs::temp_directory_path();
}

}  // namespace

TEST(Crash, KilledMidSaveTheLibraryHoldsTheLastOrTheNextSave) {
    TempDir dir(quick_base());
    CrashFigures figures = run_crash_rounds(dir.path, 200, 20260315, std::chrono::milliseconds(30));
    EXPECT_FALSE(figures.fault.has_value()) << *figures.fault;
    EXPECT_EQ(figures.kills, 200);
    // Saves completed between kills prove the run reached the save path,
    // not just the start-up.
    EXPECT_GT(figures.saves, 0u);
    std::printf("kills %d, saves %llu, in flight %d, temporaries left %d, during start %d\n", figures.kills,
                static_cast<unsigned long long>(figures.saves), figures.in_flight, figures.temporaries,
                figures.during_start);
}

namespace {

struct FullDiskCase {
    std::string_view name;
    // "save", "create" or "trash", as crash_child's full-disk mode runs them.
    std::string_view op;
    std::uint64_t seq;
    std::uint64_t limit;
    // Enough rows to make that index file larger than the limit.
    bool big_index = false;
    bool big_trash = false;
    // A failure after the document's own write leaves the new text complete.
    bool document_replaced = false;
};

std::string bytes_or_none(const fs::path& p) { return fs::exists(p) ? read_file(p) : std::string("(none)"); }

std::vector<std::string> listed_ids(const fs::path& root) {
    auto s = store::open_library_at(root);
    if (!s) return {"(the library does not open)"};
    std::vector<std::string> ids;
    for (const auto& w : s->warnings) ids.push_back("warning: " + w);
    for (const auto& row : store::load_library(*s)) ids.push_back(row.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

TEST(FullDisk, AFailedWriteIsAnErrorAndLeavesTheLibraryAsItWas) {
    const FullDiskCase cases[] = {
        {.name = "the document does not fit", .op = "save", .seq = 23, .limit = 8192},
        {.name = "the index does not fit",
         .op = "save",
         .seq = 3,
         .limit = 65536,
         .big_index = true,
         .document_replaced = true},
        {.name = "a new document does not fit", .op = "create", .seq = 23, .limit = 8192},
        {.name = "the trash index does not fit", .op = "trash", .seq = 0, .limit = 65536, .big_trash = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        {
            store::Store s = open_at(dir.path);
            ASSERT_TRUE(store::save_document_locked(s, CRASH_DOC_ID, crash_document(2)).has_value());
            store::InfoRow filler;
            filler.created = 1;
            filler.modified = 2;
            filler.pinned = true;
            for (int i = 0; c.big_index && i < 1500; ++i) s.index[fmt::format("filler-{:04}", i)] = filler;
            for (int i = 0; c.big_trash && i < 1500; ++i) {
                s.trash[fmt::format("filler-{:04}", i)].meta = filler;
                s.trash[fmt::format("filler-{:04}", i)].deleted = 3;
            }
            ASSERT_TRUE(store::save_index(s).has_value());
            if (c.big_trash) {
                ASSERT_TRUE(store::save_trash_index(s).has_value());
            }
        }
        const fs::path doc = dir.path / "docs" / fmt::format("{}.xml", CRASH_DOC_ID);
        const std::string doc_before = read_file(doc);
        const std::string index_before = read_file(dir.path / "index.json");
        const std::string trash_before = bytes_or_none(dir.path / "trash" / "index.json");
        const std::vector<std::string> listed_before = listed_ids(dir.path);

        ChildProcess child({STORE_CRASH_CHILD, "full-disk", dir.path.string(), std::string(c.op),
                            std::to_string(c.limit), std::to_string(c.seq)});
        ASSERT_TRUE(child.started());
        auto failed = child.read_line();
        ASSERT_TRUE(failed.has_value());
        EXPECT_TRUE(failed->starts_with("error 无法写入")) << *failed;

        EXPECT_EQ(read_file(dir.path / "index.json"), index_before);
        EXPECT_EQ(bytes_or_none(dir.path / "trash" / "index.json"), trash_before);
        EXPECT_EQ(read_file(doc), c.document_replaced ? crash_xml(c.seq) : doc_before);
        for (const auto& entry : fs::directory_iterator(dir.path / "docs")) {
            EXPECT_TRUE(entry.path() == doc || entry.path().extension() == ".tmp") << entry.path();
        }
        EXPECT_EQ(listed_ids(dir.path), listed_before);

        // With room again the same operation goes through, also past the
        // other-instance check of a document that was already replaced.
        ASSERT_TRUE(child.send_line("retry"));
        auto retried = child.read_line();
        ASSERT_TRUE(retried.has_value());
        EXPECT_EQ(*retried, "ok");
        EXPECT_TRUE(child.exited_cleanly());
        std::vector<std::string> after = listed_ids(dir.path);
        if (c.op == "save") {
            EXPECT_EQ(read_file(doc), crash_xml(c.seq));
        } else if (c.op == "create") {
            EXPECT_EQ(after.size(), listed_before.size() + 1);
        } else {
            EXPECT_TRUE(after.empty());
            EXPECT_TRUE(fs::exists(dir.path / "trash" / doc.filename()));
        }
    }
}
