/*
 * Runs pairs of child processes on the same folder and checks that neither loses or damages what
 * the other wrote. The parent follows the children through the lines they print, and in the first
 * test also holds one back until the other is seen waiting in /proc/locks. Once both have ended,
 * it reads the folder itself to judge the outcome.
 */
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <thread>

#include <gtest/gtest.h>

#include "core/store/documents.hpp"
#include "crash_harness.hpp"
#include "store_fixture.hpp"

using namespace velto;
using namespace store_test;

namespace {

// Whether /proc/locks shows `pid` waiting for a lock on the file `path`.
bool waits_for_lock(pid_t pid, const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    // In /proc/locks the inode ends a field such as "08:01:5678", so for 5678 the search is for
    // ":5678 ". The colon and the space keep 15678 and 56789 from matching; the spaces around the
    // pid do the same.
    const std::string inode = fmt::format(":{} ", st.st_ino);
    const std::string holder = fmt::format(" {} ", pid);
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        if (line.find("->") != std::string::npos && line.find(holder) != std::string::npos &&
            line.find(inode) != std::string::npos)
            return true;
    }
    return false;
}

bool has_ended(pid_t pid) {
    siginfo_t info{};
    // With WNOHANG, waitid also returns 0 when the child is still running and then leaves si_pid
    // at 0, so the pid must be compared too. WNOWAIT leaves the ended child to be collected by a
    // later wait.
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

model::Document instances_titled(std::string_view title) {
    model::Document doc = model::Document::create();
    doc.title = model::RichText::plain(title);
    return doc;
}

}  // namespace

TEST(TwoInstances, TheSecondWaitsForTheLockAndThenSeesTheFirstsChanges) {
    TempDir dir;
    {
        store::Store s = open_at(dir.path);
        ASSERT_TRUE(store::create_document_with(s, instances_titled("共享")).has_value());
    }
    const std::string shared = open_at(dir.path).index.begin()->first;

    ChildProcess first({STORE_CRASH_CHILD, "hold-lock", dir.path.string()});
    // Waiting for this line ensures the first child holds the lock before the second one starts.
    ASSERT_EQ(first.read_line(), "locked");
    // The second instance reads the index before the first one changes it.
    ChildProcess second({STORE_CRASH_CHILD, "pin", dir.path.string(), shared});
    ASSERT_EQ(second.read_line(), "opened");
    // Releasing the first child before the second is blocked would let the test pass without any
    // waiting for the lock. If the second ends without having waited, the check inside fails the
    // test instead of looping forever.
    while (!waits_for_lock(second.pid(), dir.path / ".lock")) {
        ASSERT_FALSE(has_ended(second.pid())) << "the second instance did not wait for the lock";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ASSERT_TRUE(first.send_line("go"));
    EXPECT_EQ(first.read_line(), "released");
    EXPECT_EQ(second.read_line(), "ok");
    EXPECT_TRUE(first.exited_cleanly());
    EXPECT_TRUE(second.exited_cleanly());

    // The second instance's index write kept the first one's new row.
    store::Store s = open_at(dir.path);
    ASSERT_TRUE(s.index.contains("first-instance"));
    EXPECT_TRUE(s.index.at(shared).pinned);
    auto doc = store::read_document(s, "first-instance");
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->title.text, "第一个实例");
}

TEST(TwoInstances, BusyInstancesSideBySideLoseNoRowAndNoDocument) {
    TempDir dir;
    open_at(dir.path);
    constexpr int COUNT = 40;
    ChildProcess a({STORE_CRASH_CHILD, "create-pinned", dir.path.string(), "a", std::to_string(COUNT)});
    ChildProcess b({STORE_CRASH_CHILD, "create-pinned", dir.path.string(), "b", std::to_string(COUNT)});
    EXPECT_EQ(a.read_line(), "ok");
    EXPECT_EQ(b.read_line(), "ok");
    EXPECT_TRUE(a.exited_cleanly());
    EXPECT_TRUE(b.exited_cleanly());

    // Read the index before the listing, which would add rows for files
    // that lost theirs.
    store::Store s = open_at(dir.path);
    EXPECT_TRUE(s.warnings.empty());
    // Each child makes 40 documents, so 80 rows must remain; a child that wrote back an outdated
    // index would drop rows of the other.
    EXPECT_EQ(s.index.size(), 2u * COUNT);
    for (const auto& [id, row] : s.index) EXPECT_TRUE(row.pinned) << id;
    std::set<std::string> titles;
    for (const auto& row : store::load_library(s)) titles.insert(row.title);
    EXPECT_EQ(titles.size(), 2u * COUNT);
    EXPECT_TRUE(titles.contains("a-0") && titles.contains(fmt::format("b-{}", COUNT - 1)));
}

TEST(TwoInstances, OneFileWrittenByBothIsAlwaysOneWholeText) {
    // Settings and preferences are written without the library lock; two
    // instances saving at once must still leave one complete file.
    TempDir dir;
    const fs::path file = dir.path / "settings.json";
    constexpr std::size_t SIZE = 256 * 1024;
    ChildProcess a({STORE_CRASH_CHILD, "write-many", file.string(), "a", "150", std::to_string(SIZE)});
    ChildProcess b({STORE_CRASH_CHILD, "write-many", file.string(), "b", "150", std::to_string(SIZE)});
    int torn = 0;
    // Reads go on until both writers have ended, so they fall between and during the replacements.
    // The file may be absent only before the first write, which is why a missing one is skipped.
    while (!has_ended(a.pid()) || !has_ended(b.pid())) {
        if (!fs::exists(file)) continue;
        std::string text = read_file(file);
        // A whole text is 262144 equal letters, so a short read or a mix of both letters counts as
        // torn.
        if (text != std::string(SIZE, 'a') && text != std::string(SIZE, 'b')) ++torn;
    }
    EXPECT_EQ(a.read_line(), "ok");
    EXPECT_EQ(b.read_line(), "ok");
    EXPECT_EQ(torn, 0);
    std::string last = read_file(file);
    EXPECT_TRUE(last == std::string(SIZE, 'a') || last == std::string(SIZE, 'b'));
}
