#pragma once
// One-way export of a document to Markdown, with the local files it links
// to listed for copying into an assets folder beside it.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/model/model.hpp"

namespace velto::markdown {

struct MarkdownOptions {
    // Titles of the document's sub-pages, in order.
    std::vector<std::string> subpage_titles;
    // Relative to the Markdown file; without it images are left out and file
    // cards are written as their names.
    std::optional<std::string> assets_folder;
};

struct AssetEntry {
    std::filesystem::path source;
    std::string name;  // "<assets folder>/<file name>", unique within one export
    bool operator==(const AssetEntry&) const = default;
};

struct MarkdownExport {
    std::string text;
    std::vector<AssetEntry> assets;  // in order of first reference
};

struct ExportState {
    const MarkdownOptions& options;
    std::vector<AssetEntry> assets;
    // Local files are listed only when they lie in this folder; set from
    // store::library_root() by to_markdown.
    std::filesystem::path library;
    // Lookups over `assets`, so a document with many files stays linear.
    std::unordered_map<std::string, std::size_t> by_source;
    std::unordered_set<std::string> names;
    bool in_quote = false;  // while a quote's or a callout's blocks are written
};

MarkdownExport to_markdown(const model::Document& document, const MarkdownOptions& options);

std::string blocks_to_markdown(ExportState& state, const model::BlockList& blocks);
std::string inline_to_markdown(const model::RichText& text);
std::string inline_to_markdown(const model::Block& block);
std::string with_children(ExportState& state, const model::Block& block, std::string line);
std::string prefix_lines(std::string_view text, std::string_view prefix);

// Inline Markdown of the cell's non-empty blocks joined by "<br>", "|" as "\|".
std::string table_cell_text(const model::TableCell& cell);
std::vector<std::string> cell_text(std::span<const model::TableCell> cells);
// "| a | b |", cut or padded with empty cells to `columns`.
std::string table_row(std::size_t columns, std::span<const model::TableCell> cells);
std::vector<std::string> table_body_rows(std::span<const model::TableRow> rows, std::size_t columns);
std::vector<std::string> subpage_lines(std::span<const std::string> titles);

// The link target of an image or file source: web addresses and sources that
// name no file inside the library stay as they are; library files are listed
// once under a unique name in `folder`.
std::string asset_path(ExportState& state, std::string_view source, std::string_view folder);

std::string escape(std::string_view text);

struct RawParts {
    std::string text;
    std::optional<std::string> target;
    bool operator==(const RawParts&) const = default;
};
RawParts raw_parts(std::string_view xml);

// "<stem>.assets" for the chosen Markdown file; "doc" stands in for a stem
// that is missing or not valid UTF-8.
std::string assets_folder_name(const std::filesystem::path& markdown_file);

struct WriteReport {
    // Assets that could not be copied, and those left out because their
    // source lies outside the library folder.
    std::size_t failed = 0;
    std::size_t outside = 0;
};

// Writes the text to `markdown_file` safely, then copies each asset next to
// it. Errors: "导出失败，请重试" when the text or an assets folder cannot be
// written; copy failures only count.
std::expected<WriteReport, std::string> write_export(const std::filesystem::path& markdown_file,
                                                     const MarkdownExport& exported,
                                                     const std::filesystem::path& library);

}  // namespace velto::markdown
