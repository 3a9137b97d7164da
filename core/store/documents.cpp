/*
 * Keeps the document files and their index rows in step while documents are listed, opened, saved,
 * created, moved and marked. Listing parses files on several threads, reuses cached results whose
 * file is unchanged and adds rows for files the index does not know. A change edits the index in
 * memory under the library lock and then writes it. `remembered` holds the text this instance last
 * opened or wrote for a document, and a save is refused when the disk holds something else.
 * Document text is written before the index, so a failed index write can leave the new text
 * stored.
 */
#include "core/store/documents.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <system_error>
#include <thread>

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <uuid/uuid.h>

#include "core/store/doc_form.hpp"
#include "core/utf8/utf8.hpp"

namespace velto::store {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view NOT_FOUND = "文档不存在";
constexpr std::string_view OTHER_INSTANCE =
    "文档已被另一个实例修改，未覆盖磁盘内容。请先将当前内容导出，再重新打开文档";

// An empty file passes here. The comparison before a save uses this function, so an emptied file
// counts as changed text there, while opening and listing go through read_document_file, which
// refuses it.
std::expected<std::string, std::string> read_text(const fs::path& path) {
    auto bytes = read_regular_file(path);
    if (!bytes) return std::unexpected(bytes.error().message);
    if (!utf8::is_valid(*bytes)) return std::unexpected(fmt::format("不是有效的 UTF-8 文本：{}", path.string()));
    return std::move(*bytes);
}

// A document file as text. An empty one is damaged (every write gives a
// title element at least): opened as an empty document, its first save
// would replace whatever the file should have held.
std::expected<std::string, std::string> read_document_file(const fs::path& path) {
    auto text = read_text(path);
    if (text && text->empty()) return std::unexpected(fmt::format("文档文件为空：{}", path.string()));
    return text;
}

std::expected<std::string, std::string> read_doc_text(const Store& store, std::string_view id) {
    // An unsafe id is answered like an unknown document, before any path is made from it.
    if (!is_safe_id(id)) return std::unexpected(std::string(NOT_FOUND));
    return read_document_file(doc_path(store, id));
}

// How many names of files that could not be read the notice spells out.
constexpr std::size_t UNREADABLE_NAMED = 3;

// The one notice of a start about document files the listing skipped.
std::string unreadable_notice(const std::vector<std::string>& names) {
    std::string listed;
    // Five names a to e are listed as "a, b, c …", while the notice still gives the full count of
    // 5.
    for (std::size_t i = 0; i < names.size() && i < UNREADABLE_NAMED; ++i) {
        if (i > 0) listed += ", ";
        listed += names[i];
    }
    if (names.size() > UNREADABLE_NAMED) listed += " …";
    return fmt::format("{} 个文档文件无法读取，已跳过且未做改动：{}", names.size(), listed);
}

// Only a regular file (after links) has a size that is the document's: a
// block may name a folder or a device.
std::uint64_t length_or_zero(const fs::path& path) {
    struct stat st {};
    // The negative test has to precede the cast, which would turn -1 into an enormous unsigned
    // size.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

// Applies one change to a row under the lock and writes the index, also
// when the id has no row (the write then only refreshes the file).
template <class Change>
std::expected<void, std::string> update_row(Store& store, std::string_view id, Change change) {
    // The lock lives to the end of the function, so the edit and the index write form one step for
    // other holders of the lock.
    auto lock = lock_for_change(store);
    if (!lock) return std::unexpected(lock.error());
    // Looked up with find, as operator[] would create a row for an unknown id. The caller sees
    // success in that case too, provided the write works.
    if (auto row = store.index.find(std::string(id)); row != store.index.end()) change(row->second);
    return save_index(store);
}

}  // namespace

// Together with info_row this copies the index part of a row member by member. A new InfoRow
// member has to be added to both, or it is lost on the way through a DocRow. The id and the parsed
// content are left alone.
void DocRow::set_info_row(const InfoRow& row) {
    parent = row.parent;
    created = row.created;
    modified = row.modified;
    opened = row.opened;
    order = row.order;
    starred = row.starred;
    pinned = row.pinned;
    catalogue_closed = row.catalogue_closed;
    reading = row.reading;
    info = row.info;
    refs_hidden = row.refs_hidden;
    width = row.width;
}

// The inverse of set_info_row: what was set there comes back unchanged.
InfoRow DocRow::info_row() const {
    InfoRow row;
    row.created = created;
    row.modified = modified;
    row.pinned = pinned;
    row.opened = opened;
    row.width = width;
    row.catalogue_closed = catalogue_closed;
    row.parent = parent;
    row.order = order;
    row.starred = starred;
    row.reading = reading;
    row.info = info;
    row.refs_hidden = refs_hidden;
    return row;
}

std::string new_document_id() {
    uuid_t uuid;
    uuid_generate_random(uuid);
    // A UUID's text has 36 characters, and the last byte is for the terminating NUL.
    char text[37];
    uuid_unparse_lower(uuid, text);
    return text;
}

namespace {

// Identifies one state of a file without reading it. The inode helps when a file is replaced by
// another of the same size and time.
struct FileKey {
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
};

std::optional<FileKey> file_key(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Seconds are widened before the multiplication, so it is done in 64 bits: 5 s and 20 ns
    // become 5,000,000,020.
    return FileKey{static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(st.st_size),
                   std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

bool same_file(const ParsedFile& parsed, const FileKey& key) {
    return parsed.inode == key.inode && parsed.size == key.size && parsed.mtime_ns == key.mtime_ns;
}

// Unreadable, empty and unparsable files all give nothing. The identity members of the result are
// not filled here; parse_jobs copies them from the job's key.
std::optional<ParsedFile> parse_listed_file(const fs::path& path) {
    auto text = read_document_file(path);
    if (!text) return std::nullopt;
    // A file cut short (the likeliest damage) is no empty document: listed
    // as one, it could be opened and saved over.
    auto parsed = detail::parse_xml(*text);
    if (!parsed) return std::nullopt;
    model::Document doc = std::move(*parsed);
    ParsedFile out;
    // The derived values are taken while the document is whole; title and icon are moved out of it
    // afterwards.
    out.plain_text = doc.plain_text();
    out.reminders = doc.reminders();
    out.mentions = doc.mentions();
    out.title = std::move(doc.title.text);
    out.icon = std::move(doc.icon);
    return out;
}

// One file to parse. The key is taken before the file is read, so a file
// replaced in between is parsed again by the next listing, never kept
// under the new file's key.
struct ParseJob {
    // `key` is empty when the listing runs without a cache or the file could not be examined.
    // `parsed` stays empty when the file cannot be read as a document or the work was stopped
    // before reaching it.
    fs::path path;
    std::optional<FileKey> key;
    std::optional<ParsedFile> parsed;
};

// A thread is worth starting for this many files.
constexpr std::size_t FILES_PER_THREAD = 16;
// Higher nice values yield more. The calling thread, which parses as well, keeps its own priority.
constexpr int HELPER_NICENESS = 10;

}  // namespace

// Counts the cores this process may run on, not those of the machine: pinned to 2 of 16, it gives
// 2. If the mask cannot be read, the hardware count is used, raised to 1 because the library may
// report 0.
std::size_t usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return std::size_t(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// Parses every job on all cores. Each result lands in its own job, so the
// results keep the jobs' order whichever thread parsed them.
void parse_jobs(std::span<ParseJob> jobs, std::stop_token stop = {}) {
    // The counter hands out each index once, so no two threads touch the same job and the jobs
    // need no lock.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // A stop is noticed between files: one already begun is finished, and the remaining jobs
        // stay unparsed.
        for (std::size_t i = next.fetch_add(1); i < jobs.size() && !stop.stop_requested(); i = next.fetch_add(1)) {
            ParseJob& job = jobs[i];
            job.parsed = parse_listed_file(job.path);
            if (job.parsed && job.key) {
                job.parsed->inode = job.key->inode;
                job.parsed->size = job.key->size;
                job.parsed->mtime_ns = job.key->mtime_ns;
            }
        }
    };
    // With 8 cores, 100 files give 100 / 16 = 6 threads, that is five helpers and the caller.
    // Below 32 files the quotient is at most 1 and the caller works alone.
    const std::size_t threads = std::min(usable_cores(), jobs.size() / FILES_PER_THREAD);
    // Declared after `next` and `work`, which the helpers use by reference: the vector is
    // destroyed first and joins them, so neither object goes away under a running thread. It also
    // means that all helpers have finished when this function returns.
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
        // Threads the system refuses leave the work to those it gave.
        try {
            helpers.emplace_back([&] {
                // The helpers give way to every other thread of the program
                // (the UI's above all): a listing never makes typing wait.
                (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), HELPER_NICENESS);
                work();
            });
        } catch (const std::system_error&) {
            break;
        }
    }
    // The caller takes jobs too, so the work gets done even if no helper could be started.
    work();
}

}  // namespace

// Rows from the index alone, newest change first, without opening a document file. Titles, text
// and icons stay unset until set_parsed fills them in.
std::vector<DocRow> index_rows(const Store& store) {
    // Sorted as entries, not as rows, which are many times larger to move.
    std::vector<const DocIndex::value_type*> entries;
    entries.reserve(store.index.size());
    for (const auto& entry : store.index) entries.push_back(&entry);
    // Stable, so rows with equal times keep the order the index gave them.
    std::ranges::stable_sort(entries, std::greater{}, [](const auto* e) { return e->second.modified; });
    std::vector<DocRow> rows;
    rows.reserve(entries.size());
    for (const auto* entry : entries) {
        DocRow& row = rows.emplace_back();
        row.id = entry->first;
        row.set_info_row(entry->second);
    }
    return rows;
}

// Copies rather than moves, so the parsed file can still go into a cache afterwards.
void set_parsed(DocRow& row, const ParsedFile& file) {
    row.title = file.title;
    row.plain_text = file.plain_text;
    row.reminders = file.reminders;
    row.mentions = file.mentions;
    row.icon = file.icon;
}

// The result can hold fewer entries than `ids`: unsafe ids, files that cannot be examined or
// parsed, and files not reached before a stop are left out without an error.
ParsedFiles parse_document_files(const fs::path& root, std::span<const std::string> ids, std::stop_token stop) {
    std::vector<ParseJob> jobs;
    // Runs in step with `jobs`, one entry for each job, since skipped ids would shift the
    // positions in `ids`. The views borrow from `ids`, which outlives them.
    std::vector<std::string_view> kept;
    jobs.reserve(ids.size());
    kept.reserve(ids.size());
    for (const std::string& id : ids) {
        if (!is_safe_id(id)) continue;
        fs::path path = doc_path_in(root, id);
        auto key = file_key(path);
        if (!key) continue;
        jobs.push_back({std::move(path), key, std::nullopt});
        kept.push_back(id);
    }
    parse_jobs(jobs, stop);
    ParsedFiles out;
    out.reserve(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (jobs[i].parsed) out.insert_or_assign(std::string(kept[i]), std::move(*jobs[i].parsed));
    return out;
}

// Needs neither a Store nor the lock. The result has the form load_library takes as its cache,
// where each entry is checked against the file's key again before it is used.
ParsedFiles parse_library_files(const fs::path& root, std::stop_token stop) {
    std::vector<std::string> ids;
    std::error_code ec;
    fs::directory_iterator it(root / "docs", ec);
    // The iterator is advanced by hand because increment reports an error through `ec`, where a
    // range-based for loop would throw. An error ends the walk and keeps the ids found so far.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        if (auto id = listed_id(it->path())) ids.push_back(std::move(*id));
    return parse_document_files(root, ids, std::move(stop));
}

// Works in three passes: gather the folder's files, parse those the cache cannot supply, then
// build the rows and add missing index entries. `cache` may be null. Otherwise matching entries
// are moved out of it and it is replaced at the end by this listing's files, so deleted documents
// drop out. If the folder cannot be opened, it is left as it was.
std::vector<DocRow> load_library(Store& store, ParsedFiles* cache) {
    auto lock = lock_library(store);
    // Refused: the listing is still read, but nothing is written unlocked.
    if (!lock) store.warnings.push_back(lock.error());
    std::vector<DocRow> rows;
    std::error_code ec;
    const fs::path folder = store.root / "docs";
    fs::directory_iterator it(folder, ec);
    if (ec) {
        // The same flag guards the notice about unreadable files below, so once either has been
        // given, later listings do not repeat it while the flag stands.
        if (!store.unreadable_told) {
            store.warnings.push_back(
                fmt::format("无法读取文档目录（{}）：{}", error_cause(ec.value()), folder.string()));
            store.unreadable_told = true;
        }
        return rows;
    }
    // The folder's files in its order: those the cache knows unchanged, then
    // the others parsed together on every core.
    struct Listed {
        std::string id;
        fs::directory_entry entry;
        std::optional<ParsedFile> parsed;
        // Position in `jobs`, with meaning only while `parsed` is empty.
        std::size_t job = 0;
        // Only a file whose key was read goes into the cache.
        bool keyed = false;
    };
    std::vector<Listed> listed;
    std::vector<ParseJob> jobs;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        auto id = listed_id(it->path());
        if (!id) continue;
        Listed file{std::move(*id), *it, std::nullopt, 0, false};
        // Without a cache no key is needed, so the extra stat is saved. The key is taken here,
        // before any reading.
        auto key = cache ? file_key(it->path()) : std::nullopt;
        file.keyed = key.has_value();
        if (key)
            if (auto hit = cache->find(file.id); hit != cache->end() && same_file(hit->second, *key))
                file.parsed = std::move(hit->second);
        if (!file.parsed) {
            // An index and not a pointer, since `jobs` keeps growing and may move its elements.
            file.job = jobs.size();
            jobs.push_back({it->path(), key, std::nullopt});
        }
        listed.push_back(std::move(file));
    }
    parse_jobs(jobs);

    bool index_changed = false;
    ParsedFiles seen;
    std::vector<std::string> unreadable;
    rows.reserve(listed.size());
    // Walks `listed`, not `jobs`, so cached and newly parsed files come out in the folder's order.
    for (Listed& file : listed) {
        if (!file.parsed) file.parsed = std::move(jobs[file.job].parsed);
        if (!file.parsed) {
            // The file gets no row in the listing, but its index entry is not touched: its pin and
            // parent are still there once the file can be read again.
            unreadable.push_back(file.entry.path().filename().string());
            continue;
        }
        auto row = store.index.find(file.id);
        if (row == store.index.end()) {
            const std::uint64_t now = store.now_secs();
            InfoRow fresh;
            // A file new to the index takes its own modification time for both dates, or the
            // present time when that cannot be read.
            fresh.created = fresh.modified = file_mtime_secs(file.entry, now).value_or(now);
            row = store.index.emplace(file.id, std::move(fresh)).first;
            index_changed = true;
        }
        DocRow out;
        out.id = file.id;
        set_parsed(out, *file.parsed);
        out.set_info_row(row->second);
        rows.push_back(std::move(out));
        // Moved last, as the row above was built from copies of both.
        if (file.keyed) seen.emplace(std::move(file.id), std::move(*file.parsed));
    }
    if (cache) *cache = std::move(seen);
    if (!unreadable.empty() && !store.unreadable_told) {
        // Folder order is arbitrary; sorting makes the notice name the same three files for the
        // same set.
        std::ranges::sort(unreadable);
        store.warnings.push_back(unreadable_notice(unreadable));
        store.unreadable_told = true;
    }
    // Without the lock the new rows live in memory alone. A failed write is ignored because a
    // later listing can derive the rows from the files again.
    if (index_changed && lock) (void)save_index(store);
    return rows;
}

// Leaves `remembered` untouched, unlike open_document, so reading a document does not change what
// a later save is compared with.
std::expected<model::Document, std::string> read_document(const Store& store, std::string_view id) {
    auto text = read_doc_text(store, id);
    if (!text) return std::unexpected(text.error());
    return detail::parse_xml(*text);
}

std::expected<model::Document, std::string> open_document(const Store& store, std::string_view id,
                                                          bool shown_elsewhere) {
    auto text = read_doc_text(store, id);
    if (!text) return std::unexpected(text.error());
    auto doc = detail::parse_xml(*text);
    // When the document is already shown elsewhere, the earlier text stays the base. Replacing it
    // with newer disk text would let edits made on the older text pass the check in store_document
    // and overwrite the newer one. Text that does not parse is never remembered.
    if (doc && !shown_elsewhere) store.remembered.insert_or_assign(std::string(id), std::move(*text));
    return doc;
}

namespace {

// The document file and its row in memory; the index file is the caller's.
std::expected<InfoRow, std::string> store_document(Store& store, std::string_view id, const model::Document& document) {
    if (!is_safe_id(id)) return std::unexpected(std::string(NOT_FOUND));
    if (store.newer_format) return std::unexpected(std::string(NEWER_FORMAT));
    std::string xml = detail::write_xml(document);
    const fs::path path = doc_path(store, id);
    // A document this instance has neither opened nor written has no base, and is written without
    // a comparison.
    if (auto base = store.remembered.find(std::string(id)); base != store.remembered.end()) {
        // A file another instance deleted is not brought back.
        auto disk = read_text(path);
        if (!disk) return std::unexpected(disk.error());
        // If the base is A and the disk holds B, saving C is refused. If the disk already holds C,
        // the save goes on, as nothing would be lost.
        if (*disk != base->second && *disk != xml) return std::unexpected(std::string(OTHER_INSTANCE));
    }
    if (auto w = write_atomic(path, xml); !w) return std::unexpected(w.error());
    // Set as soon as the file is written, whatever becomes of the index, so the next save compares
    // with what is really on disk.
    store.remembered.insert_or_assign(std::string(id), std::move(xml));

    const std::uint64_t now = store.now_secs();
    // An existing row keeps its creation time; a new one gets the same time for both dates.
    auto [row, fresh] = store.index.try_emplace(std::string(id));
    if (fresh) row->second.created = now;
    row->second.modified = now;
    return row->second;
}

}  // namespace

// Takes no lock itself: the callers here hold it already, and save_document_locked is the form for
// those that do not. An error may come from the index write, after the document's text has been
// stored; failed_save_state tells the two cases apart.
std::expected<InfoRow, std::string> save_document(Store& store, std::string_view id, const model::Document& document) {
    auto row = store_document(store, id, document);
    if (!row) return row;
    if (auto w = save_index(store); !w) return std::unexpected(w.error());
    return row;
}

std::expected<InfoRow, std::string> save_document_locked(Store& store, std::string_view id,
                                                         const model::Document& document) {
    auto lock = lock_for_change(store);
    if (!lock) return std::unexpected(lock.error());
    return save_document(store, id, document);
}

// Finds out after a failed save whether the text reached the disk anyway, by writing the document
// out again and comparing. The trash is consulted only when it did not. An unsafe id gives the
// default state.
FailedSave failed_save_state(const Store& store, std::string_view id, const model::Document& document) {
    FailedSave state;
    if (!is_safe_id(id)) return state;
    auto disk = read_text(doc_path(store, id));
    state.text_stored = disk && *disk == detail::write_xml(document);
    state.trashed = !state.text_stored && store.trash.contains(std::string(id));
    return state;
}

// Stores the text now and leaves the index file for later: the row waits in `index_pending`, where
// repeated saves of one document keep just the newest.
std::expected<InfoRow, std::string> save_document_deferred(Store& store, std::string_view id,
                                                           const model::Document& document) {
    auto lock = lock_for_change(store);
    if (!lock) return std::unexpected(lock.error());
    auto row = store_document(store, id, document);
    if (row) store.index_pending.insert_or_assign(std::string(id), *row);
    return row;
}

std::expected<std::string, std::string> create_document_with(Store& store, const model::Document& document) {
    std::string id = new_document_id();
    auto lock = lock_for_change(store);
    if (!lock) return std::unexpected(lock.error());
    if (auto saved = save_document(store, id, document); !saved) return std::unexpected(saved.error());
    return id;
}

// One lock and one index write serve the whole batch. Result i belongs to document i, so every
// path adds exactly one result for each document.
std::vector<std::expected<std::string, std::string>> create_documents_with(Store& store,
                                                                           std::span<const model::Document> documents) {
    std::vector<std::expected<std::string, std::string>> results;
    results.reserve(documents.size());
    auto lock = lock_for_change(store);
    if (!lock) {
        for (std::size_t i = 0; i < documents.size(); ++i) results.emplace_back(std::unexpected(lock.error()));
        return results;
    }
    // Checked here because this function writes its files directly and does not pass through
    // store_document, which makes the same check.
    if (store.newer_format) {
        for (std::size_t i = 0; i < documents.size(); ++i)
            results.emplace_back(std::unexpected(std::string(NEWER_FORMAT)));
        return results;
    }
    bool listed = false;
    const std::uint64_t now = store.now_secs();
    for (const model::Document& document : documents) {
        std::string id = new_document_id();
        std::string xml = detail::write_xml(document);
        // A failed write costs its own document alone; the others are still created.
        if (auto w = write_atomic(doc_path(store, id), xml); !w) {
            results.emplace_back(std::unexpected(w.error()));
            continue;
        }
        store.remembered.insert_or_assign(id, std::move(xml));
        // The id was just generated, so this creates the row.
        InfoRow& row = store.index[id];
        row.created = now;
        row.modified = now;
        listed = true;
        results.emplace_back(std::move(id));
    }
    if (listed) {
        // If the index cannot be written, the results that had succeeded become errors, while
        // those that failed earlier keep their own cause. The files remain, and load_library adds
        // rows for files the index lacks.
        if (auto w = save_index(store); !w)
            for (auto& result : results)
                if (result) result = std::unexpected(w.error());
    }
    return results;
}

std::expected<std::pair<std::string, model::Document>, std::string> create_empty_document(Store& store) {
    model::Document doc = model::Document::create();
    auto id = create_document_with(store, doc);
    if (!id) return std::unexpected(id.error());
    return std::pair{std::move(*id), std::move(doc)};
}

// Reads through read_document, so the remembered text stays the base: if this instance has the
// document open and another one has changed the file, the rename is refused like any other save.
std::expected<InfoRow, std::string> rename_document(Store& store, std::string_view id, std::string_view title) {
    auto lock = lock_for_change(store);
    if (!lock) return std::unexpected(lock.error());
    auto doc = read_document(store, id);
    if (!doc) return std::unexpected(doc.error());
    // The new title is one plain run, so styling in the old title is not kept.
    doc->title = model::RichText::plain(title);
    return save_document(store, id, *doc);
}

std::expected<void, std::string> set_pinned(Store& store, std::string_view id, bool pinned) {
    return update_row(store, id, [&](InfoRow& r) { r.pinned = pinned; });
}

std::expected<std::uint64_t, std::string> set_starred(Store& store, std::string_view id, bool on) {
    // The star is stored as the time it was set, with 0 for none. The value is returned so that
    // the caller can show it without reading the row again.
    const std::uint64_t value = on ? store.now_secs() : 0;
    auto w = update_row(store, id, [&](InfoRow& r) { r.starred = value; });
    if (!w) return std::unexpected(w.error());
    return value;
}

std::expected<void, std::string> set_catalogue_open(Store& store, std::string_view id, bool open) {
    // Stored the other way round: opening the catalogue clears the flag.
    return update_row(store, id, [&](InfoRow& r) { r.catalogue_closed = !open; });
}

std::expected<void, std::string> set_width(Store& store, std::string_view id, PageWidth width) {
    return update_row(store, id, [&](InfoRow& r) { r.width = width; });
}

std::expected<void, std::string> set_reading(Store& store, std::string_view id, bool reading) {
    return update_row(store, id, [&](InfoRow& r) { r.reading = reading; });
}

std::expected<void, std::string> set_refs_hidden(Store& store, std::string_view id, bool hidden) {
    return update_row(store, id, [&](InfoRow& r) { r.refs_hidden = hidden; });
}

std::expected<void, std::string> set_info(Store& store, std::string_view id, const Meta& info) {
    return update_row(store, id, [&](InfoRow& r) { r.info = info; });
}

// Nothing is returned when the lock is refused or the id has no row. A failed index write is
// ignored: the new time stands in memory, and the caller gets the row all the same.
std::optional<InfoRow> mark_opened(Store& store, std::string_view id) {
    auto lock = lock_for_change(store);
    if (!lock) return std::nullopt;
    auto row = store.index.find(std::string(id));
    if (row == store.index.end()) return std::nullopt;
    row->second.opened = store.now_secs();
    InfoRow copy = row->second;
    (void)save_index(store);
    return copy;
}

std::expected<InfoRow, std::string> move_document(Store& store, std::string_view id,
                                                  std::optional<std::string_view> parent) {
    auto lock = lock_for_change(store);
    if (!lock) return std::unexpected(lock.error());
    auto row = store.index.find(std::string(id));
    if (row == store.index.end()) return std::unexpected(std::string(NOT_FOUND));
    // Without a parent the field is cleared. The id is copied into an owned string, as the view
    // may not outlive the call.
    row->second.parent = parent ? std::optional<std::string>(*parent) : std::nullopt;
    row->second.order = store.now_millis();
    InfoRow copy = row->second;
    if (auto w = save_index(store); !w) return std::unexpected(w.error());
    return copy;
}

std::vector<std::expected<InfoRow, std::string>> move_documents(Store& store, std::span<const std::string> ids,
                                                                std::optional<std::string_view> parent) {
    std::vector<std::expected<InfoRow, std::string>> results;
    results.reserve(ids.size());
    auto lock = lock_for_change(store);
    if (!lock) {
        for (std::size_t i = 0; i < ids.size(); ++i) results.emplace_back(std::unexpected(lock.error()));
        return results;
    }
    bool moved = false;
    // Each one a millisecond after the one before, so they keep their order
    // at the end of their new siblings.
    std::uint64_t order = store.now_millis();
    for (const std::string& id : ids) {
        auto row = store.index.find(id);
        if (row == store.index.end()) {
            results.emplace_back(std::unexpected(std::string(NOT_FOUND)));
            continue;
        }
        row->second.parent = parent ? std::optional<std::string>(*parent) : std::nullopt;
        // From 1000, the ids a, b and c with b unknown give a 1000 and c 1001: a missing document
        // uses up no number.
        row->second.order = order++;
        results.emplace_back(row->second);
        moved = true;
    }
    if (moved) {
        // All moves share this write, so its failure replaces every success; "not found" results
        // keep their message.
        if (auto w = save_index(store); !w)
            for (auto& result : results)
                if (result) result = std::unexpected(w.error());
    }
    return results;
}

// Adds the size of the stored file to that of the local files the given document's blocks name.
// The first part is what was last saved, so unsaved text does not count, whereas the assets follow
// the document as passed in.
std::uint64_t document_storage_size(const Store& store, std::string_view id, const model::Document& document) {
    std::uint64_t total = is_safe_id(id) ? length_or_zero(doc_path(store, id)) : 0;
    std::vector<std::string> sources;
    model::walk_blocks(document.blocks, [&](const model::Block& block) { model::collect_asset_paths(block, sources); });
    for (const auto& source : sources) {
        // A source that resolves to no local path adds nothing, and one whose file is missing adds
        // 0.
        if (auto path = resolve_local_path(source)) total += length_or_zero(*path);
    }
    return total;
}

}  // namespace velto::store
