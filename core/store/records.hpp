#pragma once
// The library's small JSON files as values: "index.json", the trash index,
// the settings and the format marker, each read strictly and written exactly.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/store/json.hpp"

namespace velto::store {

enum class PageWidth : std::uint8_t { standard = 0, wide = 1, full = 2 };

// The flags of a document's information line.
struct Meta {
    bool hidden = false;
    bool created = false;
    bool modified = true;

    bool operator==(const Meta&) const = default;
};

// One document's row in "index.json".
struct InfoRow {
    std::uint64_t created = 0;
    std::uint64_t modified = 0;
    bool pinned = false;
    std::uint64_t opened = 0;
    PageWidth width = PageWidth::standard;
    bool catalogue_closed = true;
    std::optional<std::string> parent;
    // Unix milliseconds of the last move in the tree; 0 = never moved.
    std::uint64_t order = 0;
    // Unix seconds when added to the favourites; 0 = not a favourite.
    std::uint64_t starred = 0;
    bool reading = false;
    Meta info;
    bool refs_hidden = false;

    bool operator==(const InfoRow&) const = default;
};

// One trashed document's entry in "trash/index.json".
struct Trashed {
    InfoRow meta;
    std::uint64_t deleted = 0;
    // The document whose deletion took this one along.
    std::optional<std::string> root;

    bool operator==(const Trashed&) const = default;
};

// The library-wide view settings of "settings.json". The callers apply
// their own limits to the values.
struct Settings {
    std::optional<std::array<float, 2>> quick_note_size;
    std::optional<float> sidebar_width;
    bool refs_hide_no_ask = false;
    bool home_list = false;
    std::optional<std::string> home_sort;
    std::optional<std::array<float, 2>> window_size;

    bool operator==(const Settings&) const = default;
};

// "format.json". This version writes 1; a larger one means a newer program
// made the library.
struct FormatMarker {
    std::uint32_t format = 1;

    bool operator==(const FormatMarker&) const = default;
};

using DocIndex = std::unordered_map<std::string, InfoRow>;
using TrashIndex = std::unordered_map<std::string, Trashed>;

std::string_view page_width_name(PageWidth w);

// Whether an id read from a file may name a file: one path component that
// is not "." or "..", without "/", "\\" or NUL.
bool is_safe_id(std::string_view id);

// Readers. Both index readers drop entries whose id is not a safe file
// name, and turn a parent that is not one into no parent, so nothing read
// from a file can lead a file operation outside its folder.
std::expected<DocIndex, std::string> parse_index(std::string_view bytes);
std::expected<TrashIndex, std::string> parse_trash_index(std::string_view bytes);
std::expected<Settings, std::string> parse_settings(std::string_view bytes);
std::expected<FormatMarker, std::string> parse_format_marker(std::string_view bytes);

// Writers, in the exact layout of the files.
std::string write_index(const DocIndex& index);
std::string write_trash_index(const TrashIndex& trash);
// `keep` is the previous file's tree: its members that Settings does not
// know are written after the known ones, so a newer program's keys survive.
std::string write_settings(const Settings& settings, const json::Value* keep = nullptr);
std::string write_format_marker(const FormatMarker& marker);

// One row as it stands inside an index file at the given nesting level.
void write_info_row(std::string& out, const InfoRow& row, int level);

}  // namespace velto::store
