/*
 * Runs the library code against real temporary folders: opening, index saves with their backup,
 * the library lock, settings and the resolution of stored paths. Most tests plant files, open or
 * lock the library, then compare both the Store in memory and the exact bytes left on disk. Damage
 * shows up in one of two ways, as a warning on a Store that still opened or as an error with no
 * Store, and the tests pin which one applies. The path tests set VELTO_MD_HOME for the whole
 * process, so each unsets it at its end.
 */
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/store/documents.hpp"
#include "store_fixture.hpp"

using namespace velto;
using namespace store_test;
using store::Store;

namespace {

// The title is the only thing set on the fresh document, so a later read of it tells which save
// reached the disk.
model::Document titled(std::string_view title) {
    model::Document doc = model::Document::create();
    doc.title = model::RichText::plain(title);
    return doc;
}

}  // namespace

TEST(OpenLibrary, NewFolderGetsDocsAndMarkerOnly) {
    TempDir dir;
    // Neither "new" nor "library" exists yet, so opening has to create the missing parents as
    // well.
    fs::path root = dir.path / "new" / "library";
    auto s = store::open_library_at(root);
    ASSERT_TRUE(s.has_value()) << s.error();
    EXPECT_TRUE(fs::is_directory(root / "docs"));
    EXPECT_EQ(read_file(root / "format.json"), "{\n  \"format\": 1\n}");
    // Opening alone writes no index, lock file or trash folder. They must stay absent until
    // something needs them.
    EXPECT_FALSE(fs::exists(root / "index.json"));
    EXPECT_FALSE(fs::exists(root / ".lock"));
    EXPECT_FALSE(fs::exists(root / "trash"));
    EXPECT_TRUE(s->warnings.empty());
}

// A marker that parses is kept byte for byte, even when its number is not 1: format 2 stays with a
// warning and format 0 stays silently. One that does not parse, such as format -1 or a missing
// "format" key, is replaced by a new marker with format 1 and warned about.
TEST(OpenLibrary, FormatMarkerCases) {
    struct Case {
        const char* content;
        bool kept;
        bool warned;
    };
    const Case cases[] = {
        {"{\"format\": 2}", true, true}, {"{\"format\": 0}", true, false}, {"{\"format\": -1}", false, true},
        {"{\"other\": 1}", false, true}, {"not json", false, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_file(dir.path / "format.json", c.content);
        auto s = store::open_library_at(dir.path);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(read_file(dir.path / "format.json"), c.kept ? std::string(c.content) : "{\n  \"format\": 1\n}")
            << c.content;
        EXPECT_EQ(s->warnings.size(), c.warned ? 1u : 0u) << c.content;
        // One that is not kept is not lost either: it lies beside the new one.
        std::vector<std::string> set_aside;
        for (const auto& e : fs::directory_iterator(dir.path))
            if (e.path().filename().string().starts_with("format.json.corrupt-"))
                set_aside.push_back(read_file(e.path()));
        // Comparing whole vectors checks count and content at once: a replaced marker leaves
        // exactly one copy with its old bytes, a kept one leaves none.
        EXPECT_EQ(set_aside, c.kept ? std::vector<std::string>{} : std::vector<std::string>{c.content}) << c.content;
    }
}

TEST(OpenLibrary, DocsThatCannotBeCreatedFailTheOpen) {
    TempDir dir;
    // A regular file named docs blocks the folder. Unlike a damaged index, this gives an error and
    // no Store at all.
    write_file(dir.path / "docs", "a file where the folder belongs");
    EXPECT_FALSE(store::open_library_at(dir.path).has_value());
}

TEST(OpenLibrary, DamagedIndexIsRecoveredFromItsBackup) {
    TempDir dir;
    // This is valid JSON, but the row lacks "modified", which the index reader requires, so the
    // file counts as damaged. The backup's row is pinned, which shows later where the loaded row
    // came from.
    write_file(dir.path / "index.json", "{\"a\": {\"created\": 1}}");
    write_file(dir.path / "index.json.bak", "{\"a\": {\"created\": 1, \"modified\": 2, \"pinned\": true}}");
    auto s = store::open_library_at(dir.path);
    ASSERT_TRUE(s.has_value());
    ASSERT_EQ(s->index.size(), 1u);
    EXPECT_TRUE(s->index.at("a").pinned);
    ASSERT_EQ(s->warnings.size(), 1u);
    const std::string& w = s->warnings[0];
    EXPECT_TRUE(w.starts_with("文档索引已损坏，已从备份恢复（原文件保留为 index.json.corrupt-")) << w;
    EXPECT_TRUE(w.ends_with("）"));
    // The name of the set-aside file is known only from the warning, so it is cut out of the text.
    // The closing bracket is dropped by its length in bytes, since it takes more than one byte in
    // UTF-8.
    std::string corrupt = w.substr(w.find("index.json.corrupt-"));
    corrupt.resize(corrupt.size() - std::string("）").size());
    EXPECT_EQ(read_file(dir.path / corrupt), "{\"a\": {\"created\": 1}}");
    // Recovery fills the Store but does not write index.json again. The damaged file has been
    // moved to its new name and the backup is still in place.
    EXPECT_FALSE(fs::exists(dir.path / "index.json"));
    EXPECT_TRUE(fs::exists(dir.path / "index.json.bak"));
}

TEST(OpenLibrary, DamagedIndexesWithoutBackupStartEmpty) {
    TempDir dir;
    write_file(dir.path / "index.json", "[");
    write_file(dir.path / "trash" / "index.json", "{\"x\": 1}");
    // A backup that cannot be parsed counts as no backup, so the trash gets the same kind of
    // warning as the library index, which has no backup file at all.
    write_file(dir.path / "trash" / "index.json.bak", "also broken");
    auto s = store::open_library_at(dir.path);
    ASSERT_TRUE(s.has_value());
    EXPECT_TRUE(s->index.empty());
    EXPECT_TRUE(s->trash.empty());
    // The order is fixed: the library index is reported before the trash index.
    ASSERT_EQ(s->warnings.size(), 2u);
    EXPECT_TRUE(s->warnings[0].starts_with("文档索引已损坏且没有可用备份")) << s->warnings[0];
    EXPECT_TRUE(s->warnings[1].starts_with(
        "回收站索引已损坏且没有可用备份，部分文档的置顶、层级等信息已重置（原文件保留为 index.json.corrupt-"))
        << s->warnings[1];
}

TEST(OpenLibrary, UnreadableIndexIsAWarning) {
    TempDir dir;
    // A folder in place of index.json exists but cannot be read as a file. That is reported with a
    // message of its own, not as damage, and the library still opens.
    fs::create_directories(dir.path / "index.json");
    auto s = store::open_library_at(dir.path);
    ASSERT_TRUE(s.has_value());
    ASSERT_EQ(s->warnings.size(), 1u);
    EXPECT_TRUE(s->warnings[0].starts_with("无法读取文档索引：")) << s->warnings[0];
}

TEST(IndexWrite, BackupHoldsThePreviousVersion) {
    TempDir dir;
    Store s = open_at(dir.path);
    s.index["a"] = store::InfoRow{.created = 1, .modified = 1};
    ASSERT_TRUE(store::save_index(s).has_value());
    // The first save finds no earlier index, so there is nothing to back up. From the second save
    // on, the backup holds the bytes that the save replaced.
    EXPECT_FALSE(fs::exists(dir.path / "index.json.bak"));
    std::string first = read_file(dir.path / "index.json");
    s.index["a"].pinned = true;
    ASSERT_TRUE(store::save_index(s).has_value());
    EXPECT_EQ(read_file(dir.path / "index.json.bak"), first);
    EXPECT_NE(read_file(dir.path / "index.json"), first);
}

TEST(Lock, RereadsIndexesAndIgnoresDamage) {
    TempDir dir;
    Store s = open_at(dir.path);
    // Changes the index behind the open Store, as another process could. Taking the lock must read
    // it again, or a later save from this Store would drop the row "other".
    write_file(dir.path / "index.json", "{\"other\": {\"created\": 5, \"modified\": 6}}");
    {
        auto guard = store::lock_library(s);
        EXPECT_TRUE(guard && guard->held());
        EXPECT_TRUE(s.index.contains("other"));
    }
    // Releasing the lock leaves the .lock file itself in place.
    EXPECT_TRUE(fs::exists(dir.path / ".lock"));
    write_file(dir.path / "index.json", "damaged");
    {
        auto guard = store::lock_library(s);
        // A reread that meets damage keeps the rows already in memory and adds no warning.
        // Emptying the index here would let the next save write that loss to disk.
        EXPECT_TRUE(s.index.contains("other"));
        EXPECT_TRUE(s.warnings.empty());
    }
    // Lock taken and released again: the guard left nothing behind.
    store::lock_library(s)->release();
}

TEST(Lock, SecondProcessWaitsUntilTheFirstReleases) {
    TempDir dir;
    open_at(dir.path);
    // Two pipes fix the order between the processes: "go" tells the child that the parent holds
    // the lock, and "done" brings back whether the child got it.
    int go[2], done[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(done), 0);
    // The fork comes before the parent takes the lock, so the child inherits no held lock and has
    // to open the library and ask for its own.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c;
        // The child leaves through _exit so that it runs none of the destructors and exit handlers
        // copied from the test process. The codes 2, 3 and 4 tell which step failed.
        if (::read(go[0], &c, 1) != 1) ::_exit(2);
        auto s = store::open_library_at(dir.path);
        if (!s) ::_exit(3);
        auto guard = store::lock_library(*s);
        char ok = guard && guard->held() ? 'y' : 'n';
        if (::write(done[1], &ok, 1) != 1) ::_exit(4);
        ::_exit(0);
    }
    ::close(done[1]);
    {
        // The guard lives in this inner scope so that it is gone before the blocking read below.
        // Still held there, it would leave each process waiting for the other.
        Store s = open_at(dir.path);
        auto guard = store::lock_library(s);
        ASSERT_TRUE(guard && guard->held());
        ASSERT_EQ(::write(go[1], "g", 1), 1);
        // The child must still be waiting while the lock is held.
        pollfd pfd{done[0], POLLIN, 0};
        // A result of 0 means that 500 ms passed with nothing to read. A child that got the lock
        // too early, or died and closed its pipe, would make poll return 1.
        EXPECT_EQ(::poll(&pfd, 1, 500), 0);
    }
    char got = 0;
    // The parent has closed its own write end of this pipe, so a child that died gives end of file
    // here and fails the check instead of hanging the test.
    EXPECT_EQ(::read(done[0], &got, 1), 1);
    EXPECT_EQ(got, 'y');
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Two instances that each go on unlocked lose each other's index rows, so a
// lock that cannot be had refuses: the library when it opens, and every
// change of a library whose lock went bad while it was open. Each message
// names the folder. (Root is not stopped by permission bits, so these are
// the cases root meets too; a lock denied by permissions fails the same
// open.)
TEST(Lock, ALockThatCannotBeHadRefusesTheLibraryAndEveryChange) {
    // Each "spoil" puts something unusable where the lock file was. The link into a missing folder
    // is the case where opening and changing differ: the library still reopens, but every change
    // tried below is refused.
    struct Case {
        const char* name;
        void (*spoil)(const fs::path& lock);
        bool open_refused;
    };
    const Case cases[] = {
        {"a folder", [](const fs::path& lock) { fs::create_directories(lock / "inside"); }, true},
        {"a FIFO", [](const fs::path& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); }, true},
        {"a link into a missing folder", [](const fs::path& lock) { fs::create_symlink("gone/.lock", lock); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Store s = open_at(dir.path);
        auto id = store::create_document_with(s, titled("前"));
        ASSERT_TRUE(id.has_value());
        // These bytes are compared after all the refused changes, to show that none of them wrote
        // the index.
        const std::string index_before = read_file(dir.path / "index.json");
        // The lock of that create is replaced while the library is open.
        fs::remove(dir.path / ".lock");
        c.spoil(dir.path / ".lock");

        auto reopened = store::open_library_at(dir.path);
        if (c.open_refused) {
            ASSERT_FALSE(reopened.has_value());
            EXPECT_NE(reopened.error().find(dir.path.string()), std::string::npos) << reopened.error();
            EXPECT_TRUE(reopened.error().starts_with("无法锁定文档库")) << reopened.error();
        } else {
            EXPECT_TRUE(reopened.has_value());
        }

        auto saved = store::save_document_locked(s, *id, titled("后"));
        ASSERT_FALSE(saved.has_value());
        EXPECT_NE(saved.error().find(dir.path.string()), std::string::npos) << saved.error();
        auto pinned = store::set_pinned(s, *id, true);
        ASSERT_FALSE(pinned.has_value());
        // Both changes meet the same lock failure and must report it in the same words.
        EXPECT_EQ(pinned.error(), saved.error());
        EXPECT_FALSE(store::create_document_with(s, titled("新")).has_value());
        EXPECT_FALSE(store_test::move_to_trash(s, *id).has_value());
        EXPECT_EQ(read_file(dir.path / "index.json"), index_before) << "nothing written unlocked";
        // The stored title is still the first one, so the document file was left alone as well as
        // the index.
        EXPECT_EQ(store::read_document(s, *id)->title.text, "前");

        // The listing is still read, and says why nothing changes.
        s.take_warnings();
        // Listing does not depend on the lock. Earlier warnings were taken out just before, so the
        // refusal must be the only one that this call adds.
        EXPECT_EQ(store::load_library(s).size(), 1u);
        EXPECT_EQ(s.take_warnings(), std::vector<std::string>{saved.error()});
    }
}

TEST(LockDeathTest, TakingItTwiceInOneProcessEndsTheProgram) {
    // In the threadsafe style the child process runs the test binary again from the start of this
    // test, instead of going on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    // The first guard is still alive at the second call. The program must end with a message
    // there, because waiting for a lock it holds itself would never finish.
    EXPECT_DEATH(
        {
            Store s = open_at(dir.path);
            auto first = store::lock_library(s);
            auto second = store::lock_library(s);
        },
        "taken twice");
}

TEST(Settings, LoadSaveAndTheDamagedFileIsNeverReplaced) {
    TempDir dir;
    Store s = open_at(dir.path);
    EXPECT_EQ(store::load_settings(s), store::Settings{});
    store::Settings set{.sidebar_width = 300.0f};
    ASSERT_TRUE(store::save_settings(s, set).has_value());
    EXPECT_EQ(store::load_settings(s), set);

    // "newer" is a key that Settings does not know. The save has to carry it over, and places it
    // after the known keys.
    write_file(dir.path / "settings.json", "{\"sidebar_width\": 300.0, \"newer\": [true]}");
    set.home_list = true;
    ASSERT_TRUE(store::save_settings(s, set).has_value());
    EXPECT_EQ(read_file(dir.path / "settings.json"),
              "{\n  \"sidebar_width\": 300.0,\n  \"home_list\": true,\n  \"newer\": [\n    true\n  ]\n}");

    // Three numbers where a pair is needed spoil the whole file: even the valid sidebar_width is
    // not loaded. Saving is refused too, so the text stays there for the user to repair.
    const std::string damaged = "{\"sidebar_width\": 300.0, \"window_size\": [1, 2, 3]}";
    write_file(dir.path / "settings.json", damaged);
    EXPECT_EQ(store::load_settings(s), store::Settings{});
    EXPECT_FALSE(store::save_settings(s, set).has_value());
    EXPECT_EQ(read_file(dir.path / "settings.json"), damaged);
}

TEST(LocalPath, Resolution) {
    ::setenv("VELTO_MD_HOME", "/lib", 1);
    struct Case {
        const char* source;
        std::optional<fs::path> path;
    };
    const Case cases[] = {
        {"file:///tmp/a b.png", fs::path("/tmp/a b.png")},
        {"/abs/x.pdf", fs::path("/abs/x.pdf")},
        {"assets/a.png", fs::path("/lib/assets/a.png")},
        {"a.png", std::nullopt},
        {"https://example.org/a.png", std::nullopt},
        {"file://rel/a.png", std::nullopt},
        {"file://", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(store::resolve_local_path(c.source), c.path) << c.source;
    ::unsetenv("VELTO_MD_HOME");
}

TEST(LocalPath, AMovedLibraryFindsItsOwnAssets) {
    TempDir dir;
    const fs::path lib = dir.path / "moved";
    const std::string id = "0f8e2c1a-4b5d-4c6e-8f70-1a2b3c4d5e6f";
    fs::create_directories(lib / "assets" / "files" / id);
    fs::create_directories(lib / "assets" / "thumbs" / "00ff");
    // The thumbnail and secret.txt exist on purpose. Their cases below must stay unresolved
    // because of the form of the path, not because a file is missing.
    for (const fs::path& p : {lib / "assets" / "a.png", lib / "assets" / "files" / id / "r.pdf",
                              lib / "assets" / "thumbs" / "00ff" / "t.png", lib / "secret.txt", dir.path / "here.png"})
        write_file(p, "x");
    ::setenv("VELTO_MD_HOME", lib.c_str(), 1);
    // No such folder exists, so a path under it stands for one stored before the library was
    // moved. The part after assets/ is looked up in the current library:
    // "/gone/library/assets/a.png" becomes assets/a.png under lib.
    const std::string old = "/gone/library/assets/";
    struct Case {
        std::string source;
        fs::path path;
    };
    const Case cases[] = {
        {old + "a.png", lib / "assets" / "a.png"},
        {"file://" + old + "a.png", lib / "assets" / "a.png"},
        {old + "files/" + id + "/r.pdf", lib / "assets" / "files" / id / "r.pdf"},
        // Not in this library: the stored path stays, and shows as missing.
        {old + "b.png", old + "b.png"},
        // Only a plain name, or an attachment's folder and name, is looked for.
        {old + "../secret.txt", old + "../secret.txt"},
        {old + "thumbs/00ff/t.png", old + "thumbs/00ff/t.png"},
        {old + "files/../a.png", old + "files/../a.png"},
        {old + "./a.png", old + "./a.png"},
        {"/gone/library/pictures/a.png", "/gone/library/pictures/a.png"},
        {"/gone/a.png", "/gone/a.png"},
        {old, old},
        // A path that is there is used as it stands.
        {(dir.path / "here.png").string(), dir.path / "here.png"},
    };
    // An absolute path gives a result in each case, even when nothing is found, so the caller can
    // still show which file is missing.
    for (const auto& c : cases) EXPECT_EQ(store::resolve_local_path(c.source), c.path) << c.source;
    ::unsetenv("VELTO_MD_HOME");
}
