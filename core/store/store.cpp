/*
 * Opens a library folder, keeps its document index and trash index in step with the disk, and
 * moves documents between "docs" and "trash" by renaming their files. The Store holds both indexes
 * in memory, each with a stamp of the file it came from. The operations that move or delete
 * documents take the lock first, which re-reads an index whose stamp no longer matches. The index
 * gaining a row is written before the renames and the one losing it afterwards, so an interruption
 * leaves a document listed twice rather than nowhere. Trouble that need not stop the work goes to
 * the store's warnings; the rest is returned as an error.
 */
#include "core/store/store.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "core/store/doc_form.hpp"
#include "core/store/trash_rows.hpp"
#include "core/time/time.hpp"
#include "core/utf8/utf8.hpp"

namespace velto::store {

namespace fs = std::filesystem;

namespace {

// Format strings filled at run time, each with exactly one placeholder: `read_error` takes the
// system's message, the other two the file name the damaged index was moved to. The compiler does
// not check them against their arguments, so a second placeholder would throw when the warning is
// built.
struct IndexFile {
    std::string_view read_error;
    std::string_view restored;
    std::string_view lost;
};

constexpr IndexFile DOC_INDEX_TEXTS{
    "无法读取文档索引：{}",
    "文档索引已损坏，已从备份恢复（原文件保留为 {}）",
    "文档索引已损坏且没有可用备份，部分文档的置顶、层级等信息已重置（原文件保留为 {}）",
};
constexpr IndexFile TRASH_INDEX_TEXTS{
    "无法读取回收站索引：{}",
    "回收站索引已损坏，已从备份恢复（原文件保留为 {}）",
    "回收站索引已损坏且没有可用备份，部分文档的置顶、层级等信息已重置（原文件保留为 {}）",
};

// Appends to the whole file name and replaces no extension: "index.json" with ".bak" gives
// "index.json.bak", in the same folder, so a rename between the two stays on one file system.
fs::path with_suffix(const fs::path& path, std::string_view suffix) {
    fs::path p = path;
    p += std::string(suffix);
    return p;
}

fs::path index_path(const Store& s) { return s.root / "index.json"; }
fs::path trash_index_path(const Store& s) { return s.root / "trash" / "index.json"; }

// Reads one index file at open: a damaged file is set aside and its backup
// taken in its place; every problem becomes a warning, never a failure.
template <class Map, class Parse>
Map recover_index(const fs::path& path, const IndexFile& texts, std::uint64_t now, std::vector<std::string>& warnings,
                  Parse parse) {
    auto bytes = read_file(path);
    if (!bytes) {
        // A missing index is the normal state of a new library and gives an empty map without a
        // warning.
        if (bytes.error().code != ENOENT)
            warnings.push_back(fmt::format(fmt::runtime(texts.read_error), bytes.error().message));
        return {};
    }
    if (auto map = parse(*bytes)) return std::move(*map);
    fs::path corrupt = with_suffix(path, fmt::format(".corrupt-{}", now));
    std::error_code ec;
    fs::rename(path, corrupt, ec);
    std::string name = corrupt.filename().string();
    // The backup is read but not moved back, so after a recovery nothing stands at `path` until
    // the next index write. Until then `reread_index` finds no file to read and leaves the
    // recovered map as it is.
    if (auto backup = read_file(with_suffix(path, ".bak"))) {
        if (auto map = parse(*backup)) {
            warnings.push_back(fmt::format(fmt::runtime(texts.restored), name));
            return std::move(*map);
        }
    }
    warnings.push_back(fmt::format(fmt::runtime(texts.lost), name));
    return {};
}

// The re-read under the lock: skipped when the file is as this instance last
// saw it, so an unchanged index is neither read nor parsed again.
template <class Map, class Parse>
bool reread_index(const fs::path& path, Map& map, std::optional<FileStamp>& seen, Parse parse) {
    // The stamp is taken before the bytes. If the file is replaced in between, the newer rows are
    // kept under the older stamp, and the next lock merely reads once more; the other order could
    // pair old rows with a new stamp and miss the change.
    auto stamp = file_stamp(path);
    if (stamp && seen && *stamp == *seen) return false;
    auto bytes = read_file(path);
    if (!bytes) return false;
    auto fresh = parse(*bytes);
    // Bytes that cannot be read or parsed leave both `map` and `seen` untouched, so the rows in
    // memory stay in use and the next lock tries the file again.
    if (!fresh) return false;
    map = std::move(*fresh);
    seen = stamp;
    return true;
}

// ".bak" takes the current file as it stands: a second name for the same
// bytes, so nothing is read or copied; where the folder cannot hold one, a copy.
std::expected<void, std::string> keep_as_backup(const fs::path& path) {
    const fs::path backup = with_suffix(path, ".bak");
    // link() refuses a name that is taken, so it cannot replace the old backup itself. The link is
    // made as "index.json.bak.tmp", after removing any leftover of that name, and then renamed
    // over ".bak", which keeps the old backup in place until the new one is ready.
    const fs::path linked = with_suffix(backup, ".tmp");
    ::unlink(linked.c_str());
    if (::link(path.c_str(), linked.c_str()) == 0) {
        // Flushed like a written backup (a file another program left may
        // not be yet), and in place before the index is replaced.
        const int fd = ::open(linked.c_str(), O_RDONLY | O_CLOEXEC);
        const bool flushed = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        if (flushed && ::rename(linked.c_str(), backup.c_str()) == 0) {
            sync_folder_of(backup);
            return {};
        }
        ::unlink(linked.c_str());
    }
    // Reached when the link could not be made, flushed or renamed. An error from the copy goes
    // back to `write_with_backup`, which then stops before the index is touched.
    auto old = read_file(path);
    if (!old) return std::unexpected(old.error().message);
    return write_atomic(backup, *old);
}

// The backup comes first and its failure ends the write, so an existing index is not replaced
// without one. With nothing at `path`, as on the first write, neither branch runs and no backup is
// made.
std::expected<void, std::string> write_with_backup(const fs::path& path, const std::string& bytes) {
    std::error_code ec;
    // Looks at the entry itself without following a symbolic link. A link therefore takes the
    // second branch, where the bytes behind it are copied; a hard link could give a second name to
    // the link instead of to its contents.
    const auto status = fs::symlink_status(path, ec);
    if (fs::is_regular_file(status)) {
        if (auto r = keep_as_backup(path); !r) return r;
    } else if (fs::exists(status)) {
        auto old = read_file(path);
        if (!old) return std::unexpected(old.error().message);
        if (auto r = write_atomic(with_suffix(path, ".bak"), *old); !r) return r;
    }
    return write_atomic(path, bytes);
}

// Writes an index file and notes what this instance now knows it holds; a
// failed write leaves nothing known, so the next lock reads the file again.
template <class Map, class Write>
std::expected<void, std::string> write_index_file(const fs::path& path, const Map& map, std::optional<FileStamp>& seen,
                                                  Write write) {
    auto written = write_with_backup(path, write(map));
    seen = written ? file_stamp(path) : std::nullopt;
    return written;
}

// The index written as `index`, which is about to become the store's; it
// holds the rows the saves left pending.
std::expected<void, std::string> write_doc_index(const Store& store, const DocIndex& index) {
    auto written = write_index_file(index_path(store), index, store.index_stamp,
                                    [](const DocIndex& map) { return write_index(map); });
    // Cleared after a successful write only: if it fails, the pending rows stay and a later flush
    // writes them.
    if (written) store.index_pending.clear();
    return written;
}

std::expected<void, std::string> write_trash_file(const Store& store, const TrashIndex& trash) {
    return write_index_file(trash_index_path(store), trash, store.trash_stamp,
                            [](const TrashIndex& map) { return write_trash_index(map); });
}

// Whether something is at the path; a failing look other than "not there"
// is an error, so an operation never overwrites what it could not see.
std::expected<bool, std::string> exists_checked(const fs::path& path) {
    struct stat st {};
    // lstat does not follow links, so a link whose target is gone still counts as something at the
    // path. ENOTDIR means a part of the path above is not a folder, so nothing can be there.
    if (::lstat(path.c_str(), &st) == 0) return true;
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return std::unexpected(io_error("无法访问", path, errno).message);
}

// The trash listing, newest first.
std::vector<TrashEntry> sorted_trash_listing(const Store& store) {
    std::vector<TrashEntry> listing = collect_trashed(walk_trash(store.trash), store.trash, store);
    std::sort(listing.begin(), listing.end(), [](const TrashEntry& a, const TrashEntry& b) {
        // Equal times fall back to the id, since the map has no order of its own and the listing
        // would otherwise shuffle. Times 100 "a", 200 "c" and 200 "b" come out as "b", "c", "a".
        if (a.deleted != b.deleted) return a.deleted > b.deleted;
        return a.id < b.id;
    });
    return listing;
}

}  // namespace

std::int64_t system_clock_millis() { return time::now_millis(); }

std::uint64_t Store::now_secs() const { return now_millis() / 1000; }

std::uint64_t Store::now_millis() const {
    std::int64_t ms = clock();
    // A clock set before 1970 gives 0. Cast directly, -1 would become 18446744073709551615, and
    // `purge_trash` would then take the whole trash for expired.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::vector<std::string> Store::take_warnings() { return std::exchange(warnings, {}); }

std::expected<Store, std::string> open_library() { return open_library_at(library_root()); }

std::expected<Store, std::string> open_library_at(const fs::path& root) {
    Store s;
    s.root = root;
    std::error_code ec;
    fs::create_directories(root / "docs", ec);
    if (ec) return std::unexpected(io_error("无法创建文档库", root / "docs", ec.value()).message);

    // Refused now rather than at the first change.
    if (auto refused = unusable_lock(root)) return std::unexpected(*refused);

    const std::uint64_t now = s.now_secs();
    const fs::path marker_path = root / "format.json";
    auto marker_bytes = read_file(marker_path);
    // A marker that is there but cannot be read (a folder in its place) is
    // not written over: the write could only fail, leaving its temporary.
    if (!marker_bytes && marker_bytes.error().code != ENOENT) return std::unexpected(marker_bytes.error().message);
    // A missing marker and a damaged one both end up without a value here. The branch below tells
    // them apart by `marker_bytes`: a damaged one is moved aside first, and both then get a new
    // marker with format 1.
    auto marker = marker_bytes ? parse_format_marker(*marker_bytes) : std::unexpected(std::string());
    if (marker) {
        if (marker->format > 1) {
            // The library still opens and can be read; `lock_for_change` is what turns changes
            // away while this is set.
            s.newer_format = true;
            s.warnings.push_back(std::string(NEWER_FORMAT));
        }
    } else {
        // A damaged marker is kept beside the new one, as damaged indexes are.
        if (marker_bytes) {
            const fs::path corrupt = with_suffix(marker_path, fmt::format(".corrupt-{}", now));
            // A failed move ends the opening, because writing the new marker would replace the
            // damaged file that is to be kept.
            if (::rename(marker_path.c_str(), corrupt.c_str()) != 0)
                return std::unexpected(io_error("无法移动", marker_path, errno).message);
            s.warnings.push_back(
                fmt::format("格式标记文件已损坏，已重新创建（原文件保留为 {}）", corrupt.filename().string()));
        }
        if (auto w = write_atomic(marker_path, write_format_marker(FormatMarker{})); !w)
            return std::unexpected(w.error());
    }

    // Known only when the file read is the file still there.
    const auto index_before = file_stamp(index_path(s));
    const auto trash_before = file_stamp(trash_index_path(s));
    // The count before both recoveries. A warning from either index makes both comparisons below
    // fail, so both stamps stay empty and the next lock reads both files again.
    const std::size_t warned = s.warnings.size();
    s.index = recover_index<DocIndex>(index_path(s), DOC_INDEX_TEXTS, now, s.warnings, parse_index);
    s.trash = recover_index<TrashIndex>(trash_index_path(s), TRASH_INDEX_TEXTS, now, s.warnings, parse_trash_index);
    if (index_before && s.warnings.size() == warned && file_stamp(index_path(s)) == index_before)
        s.index_stamp = index_before;
    if (trash_before && s.warnings.size() == warned && file_stamp(trash_index_path(s)) == trash_before)
        s.trash_stamp = trash_before;
    return s;
}

std::optional<FileStamp> file_stamp(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Several marks together, as one alone can miss a change: a replaced file may have the same
    // size, and a program can set the modification time but not the change time. Times are joined
    // into nanoseconds, so 5 s and 7 ns give 5000000007; the seconds are widened to 64 bits before
    // the multiplication.
    return FileStamp{std::uint64_t(st.st_ino), std::uint64_t(st.st_size),
                     std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                     std::int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

// The way in for operations that write. The caller keeps the returned guard in a local until its
// last write, and looks at the indexes only after this call, since taking the lock may replace
// both maps and invalidate iterators into them.
std::expected<LockGuard, std::string> lock_for_change(Store& store) {
    if (store.newer_format) return std::unexpected(std::string(NEWER_FORMAT));
    return lock_library(store);
}

std::expected<LockGuard, std::string> lock_library(Store& store) {
    LockGuard guard = lock_folder(store.root);
    if (!guard.held()) return std::unexpected(lock_refused(store.root, errno));
    if (reread_index(index_path(store), store.index, store.index_stamp, parse_index)) {
        // Another instance wrote the index: its rows hold, with this one's
        // saves not yet written laid over them.
        for (const auto& [id, pending] : store.index_pending) {
            // A row the file lacks is added whole; for one it has, only `modified` is taken over,
            // so the other instance's changes to the rest stay. A file row pinned with `modified`
            // 50 and a pending row unpinned with 80 give a pinned row with 80.
            auto [row, fresh] = store.index.try_emplace(id, pending);
            if (!fresh) row->second.modified = pending.modified;
        }
    }
    (void)reread_index(trash_index_path(store), store.trash, store.trash_stamp, parse_trash_index);
    return guard;
}

// Works on a path without a Store, so no stamp is noted. A store that has the same file open finds
// a different stamp at its next lock and reads it again.
std::expected<void, std::string> write_index_with_backup(const fs::path& path, const DocIndex& index) {
    return write_with_backup(path, write_index(index));
}

std::expected<void, std::string> write_trash_index_with_backup(const fs::path& path, const TrashIndex& trash) {
    return write_with_backup(path, write_trash_index(trash));
}

// Takes no lock itself; the callers here already hold one, so the rows written include what
// another instance wrote before.
std::expected<void, std::string> save_index(const Store& store) { return write_doc_index(store, store.index); }

std::expected<void, std::string> flush_index(Store& store) {
    // Returns before the lock, so having nothing to write is a success even where a change would
    // be refused. Otherwise the lock merges the pending rows into a changed index before it is
    // saved.
    if (store.index_pending.empty()) return {};
    auto lock = lock_for_change(store);
    if (!lock) return std::unexpected(lock.error());
    return save_index(store);
}

bool index_pending(const Store& store) { return !store.index_pending.empty(); }

std::expected<void, std::string> save_trash_index(const Store& store) {
    // The result in `ec` is not looked at: without the folder the write below fails, and that
    // error reaches the caller.
    std::error_code ec;
    fs::create_directories(store.root / "trash", ec);
    return write_trash_file(store, store.trash);
}

// The id goes into the path unchanged, so one from outside must have passed `is_safe_id` before it
// comes here.
fs::path doc_path_in(const fs::path& root, std::string_view id) { return root / "docs" / fmt::format("{}.xml", id); }

fs::path doc_path(const Store& store, std::string_view id) { return doc_path_in(store.root, id); }

fs::path trash_doc_path(const Store& store, std::string_view id) {
    return store.root / "trash" / fmt::format("{}.xml", id);
}

// The reverse of the document paths: "abc.xml" gives "abc", "a.b.xml" gives "a.b", and "notes.txt"
// gives nothing. The name must be valid UTF-8 because the id becomes a key in a JSON index.
std::optional<std::string> listed_id(const fs::path& path) {
    if (path.extension() != ".xml") return std::nullopt;
    std::string stem = path.stem().string();
    if (!utf8::is_valid(stem) || !is_safe_id(stem)) return std::nullopt;
    return stem;
}

// Turns an unreadable file into defaults just like a missing one; `read_settings` is for callers
// that must tell the two apart.
Settings load_settings(const Store& store) { return read_settings(store).value_or(Settings{}); }

std::expected<Settings, std::string> read_settings(const Store& store) {
    const fs::path path = store.root / "settings.json";
    auto bytes = read_file(path);
    if (!bytes) {
        if (bytes.error().code == ENOENT) return Settings{};
        return std::unexpected(bytes.error().message);
    }
    auto parsed = parse_settings(*bytes);
    if (!parsed) return std::unexpected(fmt::format("设置文件无法读取，未覆盖：{}", path.string()));
    return std::move(*parsed);
}

std::expected<void, std::string> save_settings(const Store& store, const Settings& settings) {
    const fs::path path = store.root / "settings.json";
    auto bytes = read_file(path);
    if (!bytes && bytes.error().code != ENOENT) return std::unexpected(bytes.error().message);
    std::optional<json::Value> previous;
    if (bytes) {
        auto tree = json::parse_strict(*bytes);
        // Both readings must succeed: the tree supplies the unknown members to carry over, and
        // `parse_settings` checks the known ones. A file that fails either is left as it is
        // instead of being replaced.
        if (!tree || !parse_settings(*bytes)) {
            return std::unexpected(fmt::format("设置文件无法读取，未覆盖：{}", path.string()));
        }
        previous = std::move(*tree);
    }
    return write_atomic(path, write_settings(settings, previous ? &*previous : nullptr));
}

// The first id is `id` itself, even when the trash has no such entry, so callers must allow for
// that. Roots are followed one step: with B rooted at A and C rooted at B, the group of A is A and
// B. The ids are copies, so callers may erase entries while going through them.
std::vector<std::string> trash_group_ids(const Store& store, std::string_view id) {
    std::vector<std::string> group{std::string(id)};
    for (const auto& [member, entry] : store.trash) {
        if (member != id && entry.root && *entry.root == id) group.push_back(member);
    }
    return group;
}

TrashMoveResult move_plan_to_trash(Store& store, const std::vector<TrashMove>& plan) {
    TrashMoveResult result;
    if (plan.empty()) return result;
    auto lock = lock_for_change(store);
    if (!lock) {
        result.errors.push_back(lock.error());
        return result;
    }
    std::error_code ec;
    fs::create_directories(store.root / "trash", ec);
    if (ec) {
        result.errors.push_back(io_error("无法创建", store.root / "trash", ec.value()).message);
        return result;
    }

    // The entries first, so a crash between the renames leaves every moved
    // file listed in the trash.
    const std::uint64_t now = store.now_secs();
    // The new entries go into a copy that replaces the store's map after the file is written; a
    // failed write leaves the trash in memory as it was.
    TrashIndex trash = store.trash;
    std::vector<char> planned(plan.size(), 0);
    // Messages by plan entry, so they come out in plan order.
    std::vector<std::string> failed(plan.size());
    std::unordered_set<std::string> refused;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const TrashMove& m = plan[i];
        if (!is_safe_id(m.id)) {
            failed[i] = "文档不存在";
            refused.insert(m.id);
            continue;
        }
        // Members follow a refused root without a message of their own. A root must stand before
        // its members in the plan, since this finds just the refusals already noted. With A
        // refused and B rooted at A, the result holds one error and moves neither.
        if (m.root && refused.contains(*m.root)) {
            refused.insert(m.id);
            continue;
        }
        // Checked beforehand because rename() silently replaces a file already at the target.
        auto exists = exists_checked(trash_doc_path(store, m.id));
        if (!exists || *exists) {
            failed[i] = exists ? fmt::format("回收站已存在同名文档，未覆盖：{}", m.id) : exists.error();
            refused.insert(m.id);
            continue;
        }
        Trashed entry;
        if (auto row = store.index.find(m.id); row != store.index.end()) entry.meta = row->second;
        entry.deleted = now;
        entry.root = m.root;
        trash.insert_or_assign(m.id, std::move(entry));
        planned[i] = 1;
    }
    auto collect = [&] {
        for (auto& f : failed)
            if (!f.empty()) result.errors.push_back(std::move(f));
        return std::move(result);
    };
    if (std::ranges::none_of(planned, [](char p) { return p != 0; })) return collect();
    if (auto w = write_trash_file(store, trash); !w) {
        // `collect` moves the result out, so it is assigned back before the write error is added
        // after the messages of the plan.
        result = collect();
        result.errors.push_back(w.error());
        return result;
    }
    store.trash = std::move(trash);

    bool trash_stale = false;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (!planned[i]) continue;
        const TrashMove& m = plan[i];
        // `refused` also grows in this loop, so a root whose rename failed holds back its members
        // here, though they passed the first loop. Their entries are already in the written trash
        // index, which is why it is saved again below.
        const bool root_failed = m.root && refused.contains(*m.root);
        const fs::path source = doc_path(store, m.id);
        if (root_failed || ::rename(source.c_str(), trash_doc_path(store, m.id).c_str()) != 0) {
            if (!root_failed) failed[i] = io_error("无法移动", source, errno).message;
            refused.insert(m.id);
            store.trash.erase(m.id);
            trash_stale = true;
            continue;
        }
        store.index.erase(m.id);
        result.moved.push_back(m.id);
    }
    if (trash_stale)
        if (auto w = save_trash_index(store); !w)
            store.warnings.push_back(fmt::format("回收站索引清理失败：{}", w.error()));
    if (!result.moved.empty())
        if (auto w = save_index(store); !w)
            store.warnings.push_back(fmt::format("文档已移入回收站，文档索引清理失败：{}", w.error()));
    return collect();
}

std::expected<bool, std::string> restore_document(Store& store, std::string_view id) {
    auto lock = lock_for_change(store);
    if (!lock) return std::unexpected(lock.error());
    const std::vector<std::string> group = trash_group_ids(store, id);

    bool parent_missing = false;
    auto own = store.trash.find(std::string(id));
    if (own != store.trash.end() && own->second.meta.parent) {
        const std::string& parent = *own->second.meta.parent;
        struct stat st {};
        // A parent counts as present when it has both a row and a file. Without one the document
        // comes back with no parent, and the caller learns of it through the returned true; other
        // members of the group keep theirs.
        parent_missing = !store.index.contains(parent) || ::stat(doc_path(store, parent).c_str(), &st) != 0;
    }

    // Filled as a copy, so a name conflict found at a later member returns with neither the
    // store's index nor any file changed. It is written before the renames, so no restored file is
    // left without its row.
    DocIndex index = store.index;
    for (const auto& member : group) {
        auto entry = store.trash.find(member);
        // Skips an id the trash does not list. `id` is not checked in this method, so it reaches a
        // path only when it is the key of a trash entry.
        if (entry == store.trash.end()) continue;
        const fs::path target = doc_path(store, member);
        auto exists = exists_checked(target);
        if (!exists) return std::unexpected(exists.error());
        if (*exists) return std::unexpected(fmt::format("文档库已存在同名文档，未覆盖：{}", member));
        InfoRow row = entry->second.meta;
        if (member == id && parent_missing) row.parent.reset();
        index.insert_or_assign(member, std::move(row));
    }
    if (auto w = write_doc_index(store, index); !w) return std::unexpected(w.error());
    store.index = std::move(index);

    for (const auto& member : group) {
        if (!store.trash.contains(member)) continue;
        const fs::path from = trash_doc_path(store, member);
        const fs::path to = doc_path(store, member);
        if (::rename(from.c_str(), to.c_str()) != 0) {
            return std::unexpected(
                fmt::format("恢复文档 {} 失败，已恢复的文档保留在文档库：{}", member, error_cause(errno)));
        }
        store.trash.erase(member);
    }
    if (auto w = save_trash_index(store); !w)
        store.warnings.push_back(fmt::format("文档已恢复，回收站索引清理失败：{}", w.error()));
    return parent_missing;
}

std::expected<void, std::string> delete_forever(Store& store, std::string_view id) {
    if (!is_safe_id(id)) return std::unexpected(std::string("文档不存在"));
    auto lock = lock_for_change(store);
    if (!lock) return std::unexpected(lock.error());
    for (const auto& member : trash_group_ids(store, id)) {
        const fs::path file = trash_doc_path(store, member);
        // A file already gone counts as deleted, so a call repeated after a failure can get past
        // the members it removed the first time. The group is found again through `root`, even
        // once the entry of `id` itself has gone.
        if (::unlink(file.c_str()) != 0 && errno != ENOENT)
            return std::unexpected(io_error("无法删除", file, errno).message);
        store.trash.erase(member);
    }
    return save_trash_index(store);
}

std::vector<TrashEntry> purge_trash(Store& store) {
    auto lock = lock_for_change(store);
    if (!lock) {
        // Refused: the listing as last read, nothing purged.
        store.warnings.push_back(lock.error());
        return sorted_trash_listing(store);
    }
    const fs::path folder = store.root / "trash";
    std::error_code ec;
    fs::create_directories(folder, ec);

    const std::uint64_t now = store.now_secs();
    bool changed = false;
    bool complete = true;
    std::unordered_set<std::string> seen;
    fs::directory_iterator it(folder, ec);
    if (ec) complete = false;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        auto id = listed_id(it->path());
        if (!id) continue;
        // Noted before the id is moved into the map below, and for files already listed too, since
        // the cleanup keeps just the entries found here.
        seen.insert(*id);
        if (store.trash.contains(*id)) continue;
        Trashed entry;
        if (auto row = store.index.find(*id); row != store.index.end()) {
            entry.meta = row->second;
        } else {
            entry.meta.created = entry.meta.modified = file_mtime_secs(*it, now).value_or(0);
        }
        // A file without an entry has no known deletion time, so its expiry period starts now and
        // it is not purged by this very call.
        entry.deleted = now;
        store.trash.emplace(std::move(*id), std::move(entry));
        changed = true;
    }
    // `complete` is still true here only if the folder opened and a later step failed; a folder
    // that did not open has cleared it already.
    if (ec && complete) {
        store.warnings.push_back(
            fmt::format("回收站目录读取不完整：{}", io_error("无法读取", folder, ec.value()).message));
        complete = false;
    }
    // Entries without a file are dropped only after a full listing. A partial one would make files
    // not yet reached look missing and lose their rows and roots.
    if (complete) {
        changed |= std::erase_if(store.trash, [&](const auto& e) { return !seen.contains(e.first); }) > 0;
    }

    // The guard keeps the unsigned subtraction from wrapping to a huge cutoff that would expire
    // everything. With `now` 500 above the expiry period the cutoff is 500: an entry deleted at
    // 500 goes, one at 501 stays.
    const std::uint64_t cutoff = now >= TRASH_EXPIRY_SECS ? now - TRASH_EXPIRY_SECS : 0;
    // Collected first, because erasing from the map inside a range loop over it would invalidate
    // the loop's iterator.
    std::vector<std::string> expired;
    for (const auto& [id, entry] : store.trash) {
        if (entry.deleted <= cutoff) expired.push_back(id);
    }
    for (const auto& id : expired) {
        const fs::path file = trash_doc_path(store, id);
        // The entry goes only with its file. One that cannot be deleted stays listed with its old
        // time, so the next purge tries again.
        if (::unlink(file.c_str()) == 0 || errno == ENOENT) {
            store.trash.erase(id);
            changed = true;
        } else {
            store.warnings.push_back(
                fmt::format("无法清理过期回收站文档 {}：{}", id, io_error("无法删除", file, errno).message));
        }
    }
    if (changed) {
        if (auto w = save_trash_index(store); !w)
            store.warnings.push_back(fmt::format("回收站索引保存失败：{}", w.error()));
    }

    return sorted_trash_listing(store);
}

}  // namespace velto::store
