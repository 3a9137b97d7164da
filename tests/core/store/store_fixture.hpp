/*
 * Gives tests a throwaway library folder, whole-file reads and writes, a store on a hand-moved
 * clock and a one-document way to the trash. open_at puts the fake clock in only after the open
 * has returned. The clock is one static value shared by every store of the process, so a test that
 * moves it has to move it back.
 */
#pragma once

#include <cstdint>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "core/store/store.hpp"

namespace store_test {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_file(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

struct TempDir {
    fs::path path;
    TempDir() : TempDir(fs::temp_directory_path()) {}
    explicit TempDir(const fs::path& base) {
        std::string tmpl = (base / "velto-store-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so the template must be a mutable
        // string.
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

// One document to the trash the way the program trashes: a plan of one.
inline std::expected<void, std::string> move_to_trash(velto::store::Store& s, std::string_view id,
                                                      std::optional<std::string_view> root = std::nullopt) {
    auto moved = velto::store::move_plan_to_trash(
        s, {velto::store::TrashMove{std::string(id), root ? std::optional<std::string>(*root) : std::nullopt}});
    if (!moved.errors.empty()) return std::unexpected(std::move(moved.errors.front()));
    return {};
}

// A clock the tests move by hand.
inline std::int64_t& fake_now_ms() {
    static std::int64_t now = 1'750'000'000'000;
    return now;
}
inline std::int64_t fake_clock() { return fake_now_ms(); }
// Whole seconds, the fraction cut off: 1'750'000'000'999 ms gives 1'750'000'000.
inline std::uint64_t fake_now_secs() { return static_cast<std::uint64_t>(fake_now_ms() / 1000); }

inline velto::store::Store open_at(const fs::path& root) {
    auto s = velto::store::open_library_at(root);
    // Thrown, because a helper that returns a Store cannot use ASSERT.
    if (!s) throw std::runtime_error(s.error());
    s->clock = fake_clock;
    return std::move(*s);
}

}  // namespace store_test
