#pragma once
// The opened library: its folder and lock, the document and trash indexes,
// and moving documents to the trash and back.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/store/files.hpp"
#include "core/store/records.hpp"

namespace velto::store {

// What a file's metadata says of its content without reading it: a file
// replaced by a write through a temporary has another inode, one written in
// place another size or change time.
struct FileStamp {
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;

    bool operator==(const FileStamp&) const = default;
};
// Nothing when the metadata cannot be read.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

// Unix milliseconds; a clock before 1970 reads 0.
using Clock = std::int64_t (*)();
std::int64_t system_clock_millis();

// The open library. One per process, held by the application's shared
// handle; every operation runs on the UI thread.
struct Store {
    std::filesystem::path root;
    // Problems that failed no operation, oldest first; see take_warnings.
    std::vector<std::string> warnings;
    DocIndex index;
    TrashIndex trash;
    // The XML text this instance last read for editing or wrote, per id:
    // the base of the check against another instance's changes.
    mutable std::unordered_map<std::string, std::string> remembered;
    // Whether the listing has told of document files it could not read: once
    // per start, not at every listing.
    bool unreadable_told = false;
    // Marked by a newer version of the program: its document files are
    // never rewritten in this version's form.
    bool newer_format = false;
    // Tests pin the time through this.
    Clock clock = system_clock_millis;
    // The index files as this instance last read or wrote them: a re-read
    // under the lock that finds the same stamp has nothing new to read.
    mutable std::optional<FileStamp> index_stamp;
    mutable std::optional<FileStamp> trash_stamp;
    // Rows that saves changed and "index.json" does not hold yet (see
    // save_document_deferred and flush_index). Every index write takes them along.
    mutable std::unordered_map<std::string, InfoRow> index_pending;

    std::uint64_t now_secs() const;
    std::uint64_t now_millis() const;
    std::vector<std::string> take_warnings();
};

// Why a library marked by a newer version is not written: told at its open
// and by every write of a document it refuses.
inline constexpr std::string_view NEWER_FORMAT =
    "这个文档库由更新版本的 velto.md 创建，部分内容可能无法正确显示，请升级后再编辑";

std::expected<Store, std::string> open_library();
std::expected<Store, std::string> open_library_at(const std::filesystem::path& root);

// Takes the library lock, then re-reads both index files so that another
// instance's changes are seen before this one changes anything. A lock that
// cannot be had refuses the operation with lock_refused's message: two
// instances unlocked on one library lose each other's index rows.
std::expected<LockGuard, std::string> lock_library(Store& store);
// The lock for an operation that writes: refused with NEWER_FORMAT in a
// library of a newer version, which is read and never written over.
std::expected<LockGuard, std::string> lock_for_change(Store& store);

std::expected<void, std::string> write_index_with_backup(const std::filesystem::path& path, const DocIndex& index);
std::expected<void, std::string> write_trash_index_with_backup(const std::filesystem::path& path,
                                                               const TrashIndex& trash);
std::expected<void, std::string> save_index(const Store& store);
// Writes the index when saves left rows that it does not hold yet: one write
// for a burst of saves. Nothing to write is success; a failed write keeps the
// rows pending for the next one.
std::expected<void, std::string> flush_index(Store& store);
bool index_pending(const Store& store);
std::expected<void, std::string> save_trash_index(const Store& store);

std::filesystem::path doc_path(const Store& store, std::string_view id);
// The same file under a library folder, for work that has no Store at hand.
std::filesystem::path doc_path_in(const std::filesystem::path& root, std::string_view id);
std::filesystem::path trash_doc_path(const Store& store, std::string_view id);
// The id of a listed document file: the UTF-8 stem of a "*.xml" file whose
// stem may name a file. Anything else is not a document.
std::optional<std::string> listed_id(const std::filesystem::path& path);

// The settings of "settings.json"; defaults when it is missing or damaged.
Settings load_settings(const Store& store);
// The same with its failures: the defaults only for a missing file. A read
// that is to be written back must use this, or a damaged or unreadable file
// would be replaced by the defaults.
std::expected<Settings, std::string> read_settings(const Store& store);
// Replaces the known fields and keeps the members it does not know. A file
// that exists but cannot be read is left alone and the save fails, so a
// passing damage never turns into lost settings.
std::expected<void, std::string> save_settings(const Store& store, const Settings& settings);

// One row of the trash listing.
struct TrashEntry {
    std::string id;
    std::string title;
    std::optional<std::string> icon;
    std::optional<std::string> parent;
    std::uint64_t deleted = 0;

    bool operator==(const TrashEntry&) const = default;
};

inline constexpr std::uint64_t TRASH_EXPIRY_SECS = 2'592'000;

// The id followed by every trash entry that was deleted along with it.
std::vector<std::string> trash_group_ids(const Store& store, std::string_view id);

// One document of a deletion: `root` names the requested document it goes
// with (none for a requested one).
struct TrashMove {
    std::string id;
    std::optional<std::string> root;
};
struct TrashMoveResult {
    // In plan order.
    std::vector<std::string> moved;
    // The store's message of each move that failed, in plan order.
    std::vector<std::string> errors;
};
// Moves a whole plan under one lock with one write of each index. An entry
// whose root is not moved in this run is skipped without a message.
TrashMoveResult move_plan_to_trash(Store& store, const std::vector<TrashMove>& plan);
// Answers whether the parent was gone, so the document came back at the top.
std::expected<bool, std::string> restore_document(Store& store, std::string_view id);
std::expected<void, std::string> delete_forever(Store& store, std::string_view id);
// Reconciles the trash folder with its index, drops entries older than
// 30 days, and lists what is left, newest first.
std::vector<TrashEntry> purge_trash(Store& store);

}  // namespace velto::store
