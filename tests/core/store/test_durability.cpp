// The order of the flushes and the rename of a safe write, seen through the
// C library calls themselves: this executable's own fsync, fchmod and
// rename stand in front of the C library's, note each call while a test
// records, and pass it on.

#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/store/files.hpp"
#include "core/store/store.hpp"
#include "store_fixture.hpp"

using namespace velto;
using namespace store_test;

namespace {

bool RECORDING = false;

std::vector<std::string>& calls() {
    static std::vector<std::string> list;
    return list;
}

// Reads the descriptor's link in /proc/self/fd, so a flush is noted under the name the file had at
// that moment. readlink adds no terminating NUL, so the string is built from the returned length;
// a failed read gives "?".
std::string fd_path(int fd) {
    char buf[4096];
    ssize_t n = ::readlink(fmt::format("/proc/self/fd/{}", fd).c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("?");
}

// RTLD_NEXT searches only what is loaded after this executable and so finds the C library's
// function. A default lookup would return the wrapper itself, which would then call itself without
// end.
template <class F>
F next_definition(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    static auto real = next_definition<int (*)(int)>("fsync");
    if (RECORDING) {
        struct stat st {};
        ::fstat(fd, &st);
        // The size is taken at the moment of the flush, so flushing before the data is written
        // would show as "0 bytes" and fail the comparison. A folder is noted by kind alone, as its
        // size depends on the file system.
        std::string what = S_ISDIR(st.st_mode) ? "folder" : fmt::format("{} bytes", st.st_size);
        calls().push_back(fmt::format("fsync {} ({})", fd_path(fd), what));
    }
    return real(fd);
}

extern "C" int fchmod(int fd, mode_t mode) {
    static auto real = next_definition<int (*)(int, mode_t)>("fchmod");
    if (RECORDING) calls().push_back(fmt::format("fchmod {} {:o}", fd_path(fd), mode));
    return real(fd, mode);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    static auto real = next_definition<int (*)(const char*, const char*)>("rename");
    if (RECORDING) calls().push_back(fmt::format("rename {} {}", from, to));
    return real(from, to);
}

namespace {

template <class Body>
std::vector<std::string> record(Body body) {
    // The list outlives each recording, so without this the second case would also see the first
    // one's calls.
    calls().clear();
    RECORDING = true;
    body();
    RECORDING = false;
    return calls();
}

}  // namespace

TEST(Durability, SafeWriteFlushesTheFileRenamesThenFlushesTheFolder) {
    TempDir dir;
    // The links in /proc/self/fd show resolved paths, so a symbolic link on the way to the
    // temporary folder would otherwise make the expected strings differ.
    const fs::path root = fs::canonical(dir.path);
    const std::string target = (root / "doc.xml").string();
    const std::string bytes(10000, 'x');
    struct Case {
        std::string_view name;
        std::optional<std::uint32_t> mode;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a new file",
         std::nullopt,
         {fmt::format("fsync {}.tmp (10000 bytes)", target), fmt::format("rename {0}.tmp {0}", target),
          fmt::format("fsync {} (folder)", root.string())}},
        {"with permission bits, set before the flush",
         0755,
         {fmt::format("fchmod {}.tmp 755", target), fmt::format("fsync {}.tmp (10000 bytes)", target),
          fmt::format("rename {0}.tmp {0}", target), fmt::format("fsync {} (folder)", root.string())}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto seen = record([&] {
            auto w = c.mode ? store::write_atomic(target, bytes, *c.mode) : store::write_atomic(target, bytes);
            EXPECT_TRUE(w.has_value());
        });
        EXPECT_EQ(seen, c.expected);
    }
}

TEST(Durability, IndexBackupIsDurableBeforeTheIndexIsReplaced) {
    TempDir dir;
    const fs::path root = fs::canonical(dir.path);
    store::Store s = open_at(root);
    store::InfoRow row;
    row.created = row.modified = 1;
    s.index["a"] = row;
    // This save is not recorded; it puts an index of one row on disk, which the recorded save then
    // has to back up.
    ASSERT_TRUE(store::save_index(s).has_value());
    const std::string old_size = fmt::format("{} bytes", fs::file_size(root / "index.json"));
    s.index["b"] = row;
    // The second row makes the new text longer than the old, so the two sizes tell which content
    // went into which temporary.
    const std::string new_size = fmt::format("{} bytes", store::write_index(s.index).size());
    auto seen = record([&] { EXPECT_TRUE(store::save_index(s).has_value()); });
    const std::string index = (root / "index.json").string();
    // The backup is renamed and its folder flushed before the new index is touched, so a power cut
    // in the second half still leaves the old rows under the .bak name.
    const std::vector<std::string> expected = {
        fmt::format("fsync {}.bak.tmp ({})", index, old_size),
        fmt::format("rename {0}.bak.tmp {0}.bak", index),
        fmt::format("fsync {} (folder)", root.string()),
        fmt::format("fsync {}.tmp ({})", index, new_size),
        fmt::format("rename {0}.tmp {0}", index),
        fmt::format("fsync {} (folder)", root.string()),
    };
    EXPECT_EQ(seen, expected);
}
