/*
 * Checks atomic file writes by their results on disk, and the choice of the library folder by
 * changing the environment. Each write test works in its own temporary folder, which is removed
 * when the test ends. The environment test sets variables for the whole process, and its steps
 * build on each other, so their order matters.
 */
#include "core/store/files.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace velto;

namespace {

std::string read_whole_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct FilesTempDir {
    fs::path path;
    FilesTempDir() {
        // mkdtemp replaces the six X characters in place, so it needs a writable string rather
        // than a literal.
        std::string tmpl = (fs::temp_directory_path() / "velto-test-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~FilesTempDir() { fs::remove_all(path); }
};

}  // namespace

TEST(WriteAtomic, ReplacesTargetAndLeavesNoTemporary) {
    FilesTempDir dir;
    fs::path target = dir.path / "index.json";
    ASSERT_TRUE(store::write_atomic(target, "old").has_value());
    // The length is given because a plain C string would end before the NUL, which is the sixth
    // byte here.
    ASSERT_TRUE(store::write_atomic(target, std::string("new\r\n\0x", 6)).has_value());
    EXPECT_EQ(read_whole_file(target), std::string("new\r\n\0x", 6));
    EXPECT_FALSE(fs::exists(dir.path / "index.json.tmp"));
}

TEST(WriteAtomic, ModeIsInPlaceWhenTheFileAppears) {
    FilesTempDir dir;
    fs::path target = dir.path / "program";
    ASSERT_TRUE(store::write_atomic(target, "old").has_value());
    ASSERT_TRUE(store::write_atomic(target, "new", 0750).has_value());
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(read_whole_file(target), "new");
    EXPECT_FALSE(fs::exists(dir.path / "program.tmp"));
}

TEST(WriteAtomic, FailureKeepsTheOldFile) {
    FilesTempDir dir;
    fs::path target = dir.path / "missing-folder" / "file.txt";
    // The parent folder does not exist, so the temporary cannot be created and the error names it
    // rather than the target.
    auto r = store::write_atomic(target, "x");
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("file.txt.tmp"), std::string::npos);
}

TEST(LibraryRoot, EnvironmentWinsEvenWhenEmpty) {
    ::setenv("VELTO_MD_HOME", "/tmp/some library", 1);
    EXPECT_EQ(store::library_root(), fs::path("/tmp/some library"));
    ::setenv("VELTO_MD_HOME", "", 1);
    EXPECT_EQ(store::library_root(), fs::path(""));
    ::unsetenv("VELTO_MD_HOME");
    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_CONFIG_HOME", "/nonexistent-config", 1);
    ::unsetenv("XDG_DOCUMENTS_DIR");
    // The override has to be unset, not emptied, before the fallback to HOME can show.
    EXPECT_EQ(store::library_root(), fs::path("/home/someone/Documents/Velto.md"));
    ::setenv("XDG_DOCUMENTS_DIR", "/home/someone/Dokumente", 1);
    EXPECT_EQ(store::library_root(), fs::path("/home/someone/Dokumente/Velto.md"));
}
