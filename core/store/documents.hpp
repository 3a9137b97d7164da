#pragma once
// The documents of the library: listing them with their index rows, reading,
// saving, creating and renaming one, and the flags each one keeps.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/model/model.hpp"
#include "core/store/shared_text.hpp"
#include "core/store/store.hpp"

namespace velto::store {

// One document as the listing gives it: what the file says and its index
// row, flattened so the rows feed the entry tree and the screens directly.
struct DocRow {
    std::string id;
    // As stored, not trimmed; screens show settings::display_title of it.
    std::string title;
    // Shared with the listing's cache and the search index.
    SharedText plain_text;
    std::vector<model::Reminder> reminders;
    std::vector<model::MentionRef> mentions;
    std::optional<std::string> parent;
    std::uint64_t created = 0;
    std::uint64_t modified = 0;
    std::uint64_t opened = 0;
    std::uint64_t order = 0;
    std::uint64_t starred = 0;
    bool pinned = false;
    bool catalogue_closed = true;
    bool reading = false;
    Meta info;
    bool refs_hidden = false;
    PageWidth width = PageWidth::standard;
    std::optional<std::string> icon;

    // Takes every field of an index row, as after a save or a row update.
    void set_info_row(const InfoRow& row);
    InfoRow info_row() const;

    bool operator==(const DocRow&) const = default;
};

// A random version 4 UUID in its 36-character lowercase form.
std::string new_document_id();

// The cores this process may run on: a pinned process has fewer than the
// machine, and threads beyond them only wait for one another.
std::size_t usable_cores();

// What a listing keeps of each parsed file, so a file whose inode, size and
// nanosecond change time are unchanged is not read or parsed again.
struct ParsedFile {
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::string title;
    SharedText plain_text;
    std::vector<model::Reminder> reminders;
    std::vector<model::MentionRef> mentions;
    std::optional<std::string> icon;
};
using ParsedFiles = std::unordered_map<std::string, ParsedFile>;

// A row for every index entry, with nothing from its file yet (what a
// window shows before the listing), the latest `modified` first.
std::vector<DocRow> index_rows(const Store& store);
// Takes what the file gives a row (title, text, reminders, mentions, icon).
void set_parsed(DocRow& row, const ParsedFile& file);

// Every document file with its row, in folder order; files without a row
// get one (created = modified = the file's time). Locked. With `cache`,
// unchanged files come from it and files no longer listed leave it. The
// files to parse are parsed on all cores.
std::vector<DocRow> load_library(Store& store, ParsedFiles* cache = nullptr);

// The document files of `ids` under the library folder `root`, parsed on all
// cores with the keys a listing's cache compares; files that cannot be read
// or parsed are left out. It reads files only, so it needs neither the lock
// nor the store: a listing that takes the result as its cache reads again
// whatever changed since. Files not parsed yet when `stop` is requested are
// left out too.
ParsedFiles parse_document_files(const std::filesystem::path& root, std::span<const std::string> ids,
                                 std::stop_token stop = {});
// The same for every document file the folder lists.
ParsedFiles parse_library_files(const std::filesystem::path& root, std::stop_token stop = {});

std::expected<model::Document, std::string> read_document(const Store& store, std::string_view id);
// As read_document, and remembers the text as the base of the other-instance
// check unless another window of this instance already shows the document.
std::expected<model::Document, std::string> open_document(const Store& store, std::string_view id,
                                                          bool shown_elsewhere);

// Writes the document unless another instance changed the file since this
// one last read or wrote it. The caller holds the lock.
std::expected<InfoRow, std::string> save_document(Store& store, std::string_view id, const model::Document& document);
std::expected<InfoRow, std::string> save_document_locked(Store& store, std::string_view id,
                                                         const model::Document& document);
// As save_document_locked, but the row waits in memory for flush_index (or
// the next write of the index): the document file is written now, the index
// once for a burst of saves. Until then the index on disk is the one before.
std::expected<InfoRow, std::string> save_document_deferred(Store& store, std::string_view id,
                                                           const model::Document& document);

// What a failed save left behind, for telling the user what to do next:
// whether the file holds exactly this document (only the index write
// failed) and whether the document lies in the trash (moved there by
// another window or instance, so writing it again cannot succeed).
struct FailedSave {
    bool text_stored = false;
    bool trashed = false;
};
FailedSave failed_save_state(const Store& store, std::string_view id, const model::Document& document);

std::expected<std::string, std::string> create_document_with(Store& store, const model::Document& document);
std::expected<std::pair<std::string, model::Document>, std::string> create_empty_document(Store& store);
// Stores each document under a new id at the top level, under one lock and
// with one index write for the whole batch. An index write that fails fails
// every document of the batch (their files stay, unlisted, as after a single
// create whose index write failed).
std::vector<std::expected<std::string, std::string>> create_documents_with(Store& store,
                                                                           std::span<const model::Document> documents);
// Replaces the title by the plain text, dropping its styles and objects.
std::expected<InfoRow, std::string> rename_document(Store& store, std::string_view id, std::string_view title);

// Row updates; each writes the index, also when the id is unknown.
std::expected<void, std::string> set_pinned(Store& store, std::string_view id, bool pinned);
// Answers the stored starred time (0 when off).
std::expected<std::uint64_t, std::string> set_starred(Store& store, std::string_view id, bool on);
std::expected<void, std::string> set_catalogue_open(Store& store, std::string_view id, bool open);
std::expected<void, std::string> set_width(Store& store, std::string_view id, PageWidth width);
std::expected<void, std::string> set_reading(Store& store, std::string_view id, bool reading);
std::expected<void, std::string> set_refs_hidden(Store& store, std::string_view id, bool hidden);
std::expected<void, std::string> set_info(Store& store, std::string_view id, const Meta& info);
// Only a known id changes anything; a failed write is not reported.
std::optional<InfoRow> mark_opened(Store& store, std::string_view id);
// Moves under the parent (none = top level) with a fresh order; the parent
// is not checked. "文档不存在" for an unknown id.
std::expected<InfoRow, std::string> move_document(Store& store, std::string_view id,
                                                  std::optional<std::string_view> parent);
// Moves each document under `parent` (none: the top level), one lock and one
// index write for all; each answer is the moved row or "文档不存在".
std::vector<std::expected<InfoRow, std::string>> move_documents(Store& store, std::span<const std::string> ids,
                                                                std::optional<std::string_view> parent);

// The document file plus every local file its blocks refer to, in bytes.
std::uint64_t document_storage_size(const Store& store, std::string_view id, const model::Document& document);

}  // namespace velto::store
