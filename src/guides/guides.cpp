#include "src/guides/guides.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <system_error>

#include <fmt/format.h>

#include "core/store/files.hpp"
#include "framework/assets/assets.hpp"

namespace velto::guides {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view STAGING = ".guides-pending";
constexpr std::string_view LOCK_FILE = ".lock";
constexpr std::string_view ASSET_PREFIX = "guides/";

constexpr std::array<std::string_view, 21> PATHS = {
    "assets/guides/covers/landscape-2.jpg",
    "assets/guides/home.jpg",
    "assets/guides/meeting-notes.md",
    "assets/guides/velto-md-cheatsheet.pdf",
    "assets/guides/sample-photo.jpg",
    "assets/guides/slash.jpg",
    "assets/guides/toolbar.jpg",
    "docs/0c7532c1-edcc-534d-8efe-7bf6da8718ba.xml",
    "docs/0c81100a-a7bb-57c7-9d69-ed30d9b9025c.xml",
    "docs/33f7e56d-02b5-58f6-a842-e9f96c39a86a.xml",
    "docs/3e98a021-e013-5d8f-b41f-5c3fbf3dbfc3.xml",
    "docs/4ea21fc9-5061-5c03-a5a0-29465f895f0f.xml",
    "docs/4ea72c5a-82e0-54a4-88aa-3a9914755634.xml",
    "docs/5239f11b-84a2-505b-9e9e-1c4b763c510b.xml",
    "docs/7012a014-8f62-5ad2-a811-6a75ddbfce29.xml",
    "docs/a9990a8f-54d2-50bf-aa14-94226d01fb8e.xml",
    "docs/c5f5a3e2-7bd6-5ad2-8b49-bc4e3f0e2c8f.xml",
    "docs/f3a86f08-fa7b-5d70-bf15-82f7629bd818.xml",
    "docs/fef343a5-4478-5c2a-9c3b-efa884d71ddb.xml",
    "format.json",
    "index.json",
};

// What step 7 moves into the root, in this order.
constexpr std::array<std::string_view, 4> TOP_LEVEL = {"assets", "docs", "index.json", "format.json"};

std::string error_text(std::string_view what, const fs::path& path, int code) {
    return store::io_error(what, path, code != 0 ? code : EIO).message;
}

bool has_entry(const fs::path& path, std::error_code& ec) {
    auto st = fs::symlink_status(path, ec);
    if (ec == std::errc::no_such_file_or_directory) ec.clear();
    return !ec && fs::exists(st);
}

// Moves without ever replacing what the target name holds, even if
// something appeared there after the check (a rename onto an empty folder
// would otherwise swallow it).
std::expected<void, std::string> move_new(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int code = errno;
    if (code == EEXIST) return {};
    if (code != EINVAL && code != ENOSYS) return std::unexpected(error_text("无法移动", from, code));
    // File systems without the flag: the caller checked under the lock.
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) return std::unexpected(error_text("无法移动", from, ec.value()));
    return {};
}

std::expected<void, std::string> make_folders(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return std::unexpected(error_text("无法创建文件夹", path, ec.value()));
    // create_directories accepts a name that is already taken by a file only
    // on some library versions; a file there must fail the step.
    if (!fs::is_directory(path, ec)) return std::unexpected(error_text("无法创建文件夹", path, ENOTDIR));
    return {};
}

std::expected<void, std::string> install_locked(const fs::path& root) {
    auto again = needs_install(root);
    if (!again) return std::unexpected(again.error());
    if (!*again) return {};

    const fs::path staging = root / STAGING;
    // A leftover staging folder is ours alone: start it afresh, so nothing
    // stale (or a link leading out of the library) is moved into the root.
    // Anything else of that name is not ours and stays; the step then fails.
    std::error_code ec;
    if (fs::symlink_status(staging, ec).type() == fs::file_type::directory) {
        fs::remove_all(staging, ec);
        if (ec) return std::unexpected(error_text("无法删除", staging, ec.value()));
    }
    if (auto made = make_folders(staging); !made) return made;
    if (fs::symlink_status(staging, ec).type() != fs::file_type::directory)
        return std::unexpected(error_text("无法创建文件夹", staging, ENOTDIR));
    for (const auto& file : guide_files()) {
        const fs::path target = staging / file.path;
        if (!file.embedded) return std::unexpected(fmt::format("内置文件缺失：{}", file.path));
        if (auto made = make_folders(target.parent_path()); !made) return made;
        if (auto written = store::write_atomic(target, file.bytes); !written) return std::unexpected(written.error());
    }
    for (std::string_view name : TOP_LEVEL) {
        const bool present = has_entry(root / name, ec);
        if (ec) return std::unexpected(error_text("无法读取", root / name, ec.value()));
        if (present) continue;
        if (auto moved = move_new(staging / name, root / name); !moved) return moved;
    }
    fs::remove_all(staging, ec);
    if (ec) return std::unexpected(error_text("无法删除", staging, ec.value()));
    return {};
}

}  // namespace

std::span<const GuideFile> guide_files() {
    static const std::array<GuideFile, PATHS.size()> files = [] {
        std::array<GuideFile, PATHS.size()> out{};
        std::string key;
        for (std::size_t i = 0; i < PATHS.size(); ++i) {
            key.assign(ASSET_PREFIX);
            key.append(PATHS[i]);
            auto text = fw::assets::load_text(key);
            out[i] = GuideFile{PATHS[i], text.value_or(std::string_view{}), text.has_value()};
        }
        return out;
    }();
    return files;
}

std::expected<bool, std::string> needs_install(const fs::path& root) {
    std::error_code ec;
    if (has_entry(root / STAGING, ec)) return true;
    fs::directory_iterator it(root, ec);
    if (ec) return std::unexpected(error_text("无法列出", root, ec.value()));
    for (const fs::directory_iterator end; it != end;) {
        if (it->path().filename() != LOCK_FILE) return false;
        it.increment(ec);
        // An entry that cannot be read might be anything the user keeps.
        if (ec) return false;
    }
    return true;
}

std::expected<void, std::string> install_guides(const fs::path& root) {
    if (auto made = make_folders(root); !made) return made;
    auto needed = needs_install(root);
    if (!needed) return std::unexpected(needed.error());
    if (!*needed) return {};

    errno = 0;
    store::LockGuard lock = store::lock_folder(root);
    if (!lock.held()) return std::unexpected(error_text("无法锁定", root / LOCK_FILE, errno));
    auto done = install_locked(root);
    lock.release();
    return done;
}

}  // namespace velto::guides
