// Saves that leave their index rows for one write of "index.json" later.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/store/documents.hpp"
#include "store_fixture.hpp"

using namespace velto;
using namespace store_test;
using store::Store;

namespace {

model::Document burst_doc(std::string_view title) {
    model::Document doc = model::Document::create();
    doc.title = model::RichText::plain(title);
    return doc;
}

struct BurstLibrary {
    TempDir dir;
    Store s = open_at(dir.path);
    fs::path index() const { return dir.path / "index.json"; }
    std::string make(std::string_view title) {
        auto id = store::create_document_with(s, burst_doc(title));
        EXPECT_TRUE(id) << id.error();
        return id.value_or("");
    }
};

}  // namespace

// However the burst goes, the flush leaves on disk what one full rewrite of
// the index would write, and the backup holds the file from before the burst.
TEST(IndexBurst, AFlushWritesWhatAFullRewriteWould) {
    struct Case {
        const char* name;
        int saves;
        bool other_instance_between;
    };
    const Case cases[] = {
        {"one save", 1, false},
        {"five saves of two documents", 5, false},
        {"another instance pins a document during the burst", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BurstLibrary lib;
        const std::string a = lib.make("a"), b = lib.make("b");
        std::string before = read_file(lib.index());
        for (int i = 0; i < c.saves; ++i) {
            fake_now_ms() += 1000;
            const std::string& id = i % 2 ? b : a;
            auto saved = store::save_document_deferred(lib.s, id, burst_doc(fmt::format("v{}", i)));
            ASSERT_TRUE(saved) << saved.error();
            EXPECT_EQ(saved->modified, fake_now_secs());
            if (c.other_instance_between && i == 1) {
                Store other = open_at(lib.dir.path);
                ASSERT_TRUE(store::set_pinned(other, b, true));
                before = read_file(lib.index());
            } else {
                // The document is on disk at once, its row only in memory.
                EXPECT_EQ(read_file(lib.index()), before);
            }
            EXPECT_EQ(store::read_document(lib.s, id)->title.text, fmt::format("v{}", i));
        }
        EXPECT_TRUE(store::index_pending(lib.s));
        const std::string ahead = read_file(lib.index());
        ASSERT_TRUE(store::flush_index(lib.s));
        EXPECT_FALSE(store::index_pending(lib.s));

        EXPECT_EQ(read_file(lib.index()), store::write_index(lib.s.index));
        EXPECT_EQ(read_file(lib.dir.path / "index.json.bak"), ahead);
        Store fresh = open_at(lib.dir.path);
        EXPECT_EQ(fresh.index, lib.s.index);
        EXPECT_EQ(fresh.index.at(a).modified, fake_now_secs() - (c.saves % 2 ? 0 : 1));
        EXPECT_EQ(fresh.index.at(b).pinned, c.other_instance_between);
        // Nothing left: a second flush writes nothing.
        const auto stamp = store::file_stamp(lib.index());
        ASSERT_TRUE(store::flush_index(lib.s));
        EXPECT_EQ(store::file_stamp(lib.index()), stamp);
    }
}

// Any other write of the index takes the waiting rows along.
TEST(IndexBurst, ARowUpdateWritesTheWaitingRowsToo) {
    BurstLibrary lib;
    const std::string a = lib.make("a"), b = lib.make("b");
    fake_now_ms() += 5000;
    ASSERT_TRUE(store::save_document_deferred(lib.s, a, burst_doc("a2")));
    ASSERT_TRUE(store::set_pinned(lib.s, b, true));
    EXPECT_FALSE(store::index_pending(lib.s));
    Store fresh = open_at(lib.dir.path);
    EXPECT_EQ(fresh.index.at(a).modified, fake_now_secs());
    EXPECT_TRUE(fresh.index.at(b).pinned);
}

// A failed write loses nothing: the rows wait, and the next flush writes them.
TEST(IndexBurst, AFailedFlushKeepsTheRowsForTheNextOne) {
    BurstLibrary lib;
    const std::string a = lib.make("a");
    const std::string before = read_file(lib.index());
    fake_now_ms() += 7000;
    ASSERT_TRUE(store::save_document_deferred(lib.s, a, burst_doc("a2")));
    // The temporary cannot be made, as on a full disk.
    fs::create_directories(lib.dir.path / "index.json.tmp");
    auto failed = store::flush_index(lib.s);
    ASSERT_FALSE(failed);
    EXPECT_FALSE(failed.error().empty());
    EXPECT_TRUE(store::index_pending(lib.s));
    EXPECT_EQ(read_file(lib.index()), before);

    fs::remove_all(lib.dir.path / "index.json.tmp");
    ASSERT_TRUE(store::flush_index(lib.s));
    EXPECT_EQ(open_at(lib.dir.path).index.at(a).modified, fake_now_secs());
}

// The lock's re-read sees a file another instance replaced as well as one
// another program rewrote in place.
TEST(IndexBurst, TheReReadSeesEveryChangeOfTheFile) {
    BurstLibrary lib;
    const std::string a = lib.make("a");
    Store other = open_at(lib.dir.path);
    ASSERT_TRUE(store::set_pinned(other, a, true));
    ASSERT_TRUE(store::lock_library(lib.s));
    EXPECT_TRUE(lib.s.index.at(a).pinned);

    // Rewritten in place, as an editor might: the same file, other bytes.
    store::DocIndex edited = lib.s.index;
    edited.at(a).pinned = false;
    edited.at(a).starred = 9;
    write_file(lib.index(), store::write_index(edited));
    ASSERT_TRUE(store::lock_library(lib.s));
    EXPECT_FALSE(lib.s.index.at(a).pinned);
    EXPECT_EQ(lib.s.index.at(a).starred, 9u);
}
