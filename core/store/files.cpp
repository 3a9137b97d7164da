#include "core/store/files.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>

namespace velto::store {

void sync_folder_of(const std::filesystem::path& path) {
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

namespace fs = std::filesystem;

namespace {

// The XDG Documents folder: $XDG_DOCUMENTS_DIR, else the XDG_DOCUMENTS_DIR
// line of user-dirs.dirs. Empty when neither names one.
fs::path xdg_documents_dir(const fs::path& home) {
    if (const char* env = std::getenv("XDG_DOCUMENTS_DIR"); env && *env) return env;
    fs::path config = home / ".config";
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) config = xdg;
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
        if (!line.starts_with(key)) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.starts_with("$HOME")) value = home.string() + value.substr(5);
        if (value.empty() || value == home.string() || value == home.string() + "/") return {};
        return value;
    }
    return {};
}

std::string errno_text(std::string_view what, const fs::path& path) { return io_error(what, path, errno).message; }

// Whether this process holds a library lock; see lock_folder.
std::atomic<bool> LOCK_HELD{false};

}  // namespace

fs::path library_root() {
    if (const char* env = std::getenv("VELTO_MD_HOME")) return fs::path(env);
    const char* home = std::getenv("HOME");
    if (home && *home) {
        fs::path docs = xdg_documents_dir(home);
        if (!docs.empty()) return docs / "Velto.md";
        return fs::path(home) / "Documents" / "Velto.md";
    }
    return fs::path(".") / "Velto.md";
}

namespace {

// Opens the temporary of a write and takes its lock, so two processes
// writing the same file (settings and preferences are written without the
// library lock) take turns instead of writing into one temporary at once.
// The lock is held through the rename: a writer that waited finds the name
// gone or naming a new file, and opens that one instead. Where the file
// system has no flock the write goes on unlocked.
int open_temporary(const fs::path& tmp) {
    for (;;) {
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return fd;
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) return fd;
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && ::stat(tmp.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
    }
}

std::expected<void, std::string> write_through_temporary(const fs::path& path, std::string_view bytes,
                                                         std::optional<std::uint32_t> mode) {
    fs::path tmp = path;
    tmp += ".tmp";
    int fd = open_temporary(tmp);
    if (fd < 0) return std::unexpected(errno_text("无法创建", tmp));
    auto fail = [&](std::string_view what, const fs::path& which) {
        auto err = errno_text(what, which);
        ::close(fd);
        return std::unexpected(err);
    };
    // A temporary left by a write that was cut short is reused.
    if (::ftruncate(fd, 0) != 0) return fail("无法写入", tmp);
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("无法写入", tmp);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The bits go first so that the flush covers them too.
    if (mode && ::fchmod(fd, static_cast<mode_t>(*mode & 07777)) != 0) return fail("无法设置权限", tmp);
    if (::fsync(fd) != 0) return fail("无法写入", tmp);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("无法替换", path);
    // The bytes are flushed and in place; closing only drops the lock.
    ::close(fd);
    // Make the rename durable; a folder that cannot be opened or synced does
    // not undo a write that already succeeded.
    sync_folder_of(path);
    return {};
}

}  // namespace

std::expected<void, std::string> write_atomic(const fs::path& path, std::string_view bytes) {
    return write_through_temporary(path, bytes, std::nullopt);
}

std::expected<void, std::string> write_atomic(const fs::path& path, std::string_view bytes, std::uint32_t mode) {
    return write_through_temporary(path, bytes, mode);
}

IoError io_error(std::string_view what, const fs::path& path, int code) {
    return IoError{code, fmt::format("{}（{}）：{}", what, error_cause(code), path.string())};
}

std::string error_cause(int code) {
    switch (code) {
    case ENOSPC:
    case EDQUOT: return "磁盘空间不足";
    case EACCES:
    case EPERM: return "没有权限";
    case EROFS: return "磁盘为只读";
    case ENOENT: return "文件或文件夹不存在";
    case ENOTDIR: return "路径中有一项不是文件夹";
    case EISDIR: return "这是一个文件夹";
    case EINVAL: return "不是普通文件";
    case EEXIST: return "已有同名的文件或文件夹";
    case EIO: return "磁盘读写出错";
    case ENAMETOOLONG: return "名称过长";
    case EMFILE:
    case ENFILE: return "打开的文件过多";
    default: return std::strerror(code);
    }
}

namespace {

std::expected<std::string, IoError> read_open_file(int fd, const fs::path& path) {
    std::string out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            auto err = io_error("无法读取", path, errno);
            ::close(fd);
            return std::unexpected(err);
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace

std::expected<std::string, IoError> read_file(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(io_error("无法读取", path, errno));
    return read_open_file(fd, path);
}

std::expected<std::string, IoError> read_regular_file(const fs::path& path) {
    // O_NONBLOCK keeps the open from waiting for a FIFO's writer; what is not
    // a plain file is refused before any read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::unexpected(io_error("无法读取", path, errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected(io_error("无法读取", path, EINVAL));
    }
    return read_open_file(fd, path);
}

std::optional<std::uint64_t> file_mtime_secs(const fs::directory_entry& entry, std::uint64_t before_epoch) {
    std::error_code ec;
    auto t = entry.last_write_time(ec);
    if (ec) return std::nullopt;
    auto secs =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(t).time_since_epoch()).count();
    return secs < 0 ? before_epoch : static_cast<std::uint64_t>(secs);
}

fs::path assets_dir() {
    fs::path dir = library_root() / "assets";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

namespace {

bool safe_component(std::string_view part) {
    return !part.empty() && part != "." && part != ".." && part.find('/') == std::string_view::npos &&
           part.find('\0') == std::string_view::npos;
}

// The stored form of a library file once its library has moved: the part
// after the path's last "assets" folder, when it is "<name>" or
// "files/<id>/<name>" with every part a plain name. Nothing else is taken,
// so the answer never leaves this library's assets folder.
std::optional<fs::path> assets_tail(std::string_view path) {
    std::vector<std::string_view> parts;
    bool found = false;
    while (!path.empty() && !found) {
        const std::size_t slash = path.rfind('/');
        const std::string_view part = slash == std::string_view::npos ? path : path.substr(slash + 1);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
        if (part == "assets") {
            found = true;
            break;
        }
        if (parts.size() == 3 || !safe_component(part)) return std::nullopt;
        parts.push_back(part);
    }
    const bool attachment = parts.size() == 3 && parts[2] == "files";
    if (!found || (parts.size() != 1 && !attachment)) return std::nullopt;
    fs::path tail;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) tail /= std::string(*it);
    return tail;
}

}  // namespace

std::optional<fs::path> resolve_local_path(std::string_view source) {
    std::string_view rest = source;
    if (rest.size() >= 7 && rest.starts_with("file://")) rest.remove_prefix(7);
    fs::path path{std::string(rest)};
    if (path.is_absolute()) {
        std::error_code ec;
        if (fs::exists(path, ec)) return path;
        // A library moved or copied elsewhere keeps its pictures and files.
        if (auto tail = assets_tail(rest)) {
            fs::path here = library_root() / "assets" / *tail;
            if (fs::exists(here, ec)) return here;
        }
        return path;
    }
    if (source.find(':') == std::string_view::npos && source.find('/') != std::string_view::npos) {
        return library_root() / path;
    }
    return std::nullopt;
}

LockGuard& LockGuard::operator=(LockGuard&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void LockGuard::release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
    LOCK_HELD.store(false);
}

namespace {

// The lock file opened for writing, or -1 with errno. O_NONBLOCK: a FIFO in
// its place fails at once instead of waiting for a reader. Only a plain file
// carries the lock.
int open_lock_file(const fs::path& root, int create) {
    int fd = ::open((root / ".lock").c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | create, 0644);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

}  // namespace

std::optional<std::string> unusable_lock(const fs::path& root) {
    int fd = open_lock_file(root, 0);
    if (fd < 0) return errno == ENOENT ? std::nullopt : std::optional(lock_refused(root, errno));
    ::close(fd);
    return std::nullopt;
}

std::string lock_refused(const fs::path& root, int code) {
    return fmt::format("无法锁定文档库（{}），操作未执行：{}", error_cause(code), root.string());
}

LockGuard lock_folder(const fs::path& root) {
    if (LOCK_HELD.exchange(true)) {
        std::fputs("velto: the library lock was taken twice in one process\n", stderr);
        std::abort();
    }
    int fd = open_lock_file(root, O_CREAT);
    int rc = -1;
    if (fd >= 0) {
        do {
            rc = ::flock(fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
    }
    if (rc != 0) {
        // The caller reports errno.
        const int code = errno;
        if (fd >= 0) ::close(fd);
        LOCK_HELD.store(false);
        errno = code;
        return {};
    }
    return LockGuard(fd);
}

}  // namespace velto::store
