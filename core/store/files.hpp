#pragma once
// The library folder on disk and the plain file work under it: atomic writes
// through a temporary, flushed folders, reads with their errors, the folder lock.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velto::store {

// The library folder: $VELTO_MD_HOME when set (even when empty, used as it
// is), else "Velto.md" in the user's Documents folder, else in ~/Documents,
// else "./Velto.md". Creates nothing, never fails.
std::filesystem::path library_root();

// Writes bytes through "<path>.tmp": write, fsync, rename over path, then
// fsync the folder so the rename itself survives a crash. Writers of the same
// path in several processes take turns on the temporary. On failure the
// target is untouched and the error text says what failed; a temporary left
// behind is overwritten by the next write.
std::expected<void, std::string> write_atomic(const std::filesystem::path& path, std::string_view bytes);
// The same, with the file's permission bits set before the rename, so the
// new file never appears with other bits (an executable stays executable).
std::expected<void, std::string> write_atomic(const std::filesystem::path& path, std::string_view bytes,
                                              std::uint32_t mode);

// Flushes the folder that holds `path`, so a rename into it survives a
// crash; a folder that cannot be opened or synced is left as it is.
void sync_folder_of(const std::filesystem::path& path);

// A failed file operation: the errno value decides not-found, the message
// is what the user sees.
struct IoError {
    int code = 0;
    std::string message;

    bool operator==(const IoError&) const = default;
};

// "{what}（{cause}）：{path}": the cause comes before the path, so a status
// line cut short still says what went wrong.
IoError io_error(std::string_view what, const std::filesystem::path& path, int code);
// The cause of a failed file operation in the interface's source language
// (the system's own text for the rare ones a user cannot act on).
std::string error_cause(int code);

std::expected<std::string, IoError> read_file(const std::filesystem::path& path);
// As read_file, but a FIFO, a device or a folder fails at once (EINVAL for
// what is not a plain file) instead of blocking the reader on it.
std::expected<std::string, IoError> read_regular_file(const std::filesystem::path& path);

// The last-write time in Unix seconds; `before_epoch` when it lies before
// 1970, nothing when it cannot be read.
std::optional<std::uint64_t> file_mtime_secs(const std::filesystem::directory_entry& entry, std::uint64_t before_epoch);

// library_root()/"assets", created when missing; a failure to create it is
// left to whoever then writes there.
std::filesystem::path assets_dir();

// The local file that an image or file source names: "file://" with an
// absolute rest, an absolute path, or a library-relative path (a "/" and no
// ":"). Web addresses and bare names give nothing.
std::optional<std::filesystem::path> resolve_local_path(std::string_view source);

// The library's inter-instance lock: an exclusive flock on the whole
// ".lock" file of a library folder, waiting as long as it takes. An empty
// guard means no lock could be had (errno says why); an operation of the
// library is then refused, never run unlocked.
class LockGuard {
public:
    LockGuard() = default;
    explicit LockGuard(int fd) : fd_(fd) {}
    LockGuard(LockGuard&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    LockGuard& operator=(LockGuard&& other) noexcept;
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;
    ~LockGuard() { release(); }

    bool held() const { return fd_ >= 0; }
    void release();

private:
    int fd_ = -1;
};

// Takes the lock of the library folder without touching anything else in
// it. A second lock in the same process would wait on itself for ever (each
// open of the file is its own flock holder), so taking it while it is held
// is a broken invariant and ends the program. Anything but a plain file in
// the lock's place (a folder, a FIFO) gives no lock.
LockGuard lock_folder(const std::filesystem::path& root);
// The message that refuses an operation whose lock could not be had.
std::string lock_refused(const std::filesystem::path& root, int code);
// lock_refused's message when the lock file is there but can carry no lock
// (a folder, a FIFO, one that cannot be opened), without waiting for the
// lock or making the file. A library refuses to open with such a lock.
std::optional<std::string> unusable_lock(const std::filesystem::path& root);

}  // namespace velto::store
