#pragma once
// Moving documents between the library and ordinary files: Markdown export
// (with the images and files a document uses), and reading Markdown, text
// and XML files for import. Everything here is plain work on values and
// files, run on the background pool by the workspace's operations; the
// export dialog's pieces are at the end.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/media/media.hpp"
#include "core/model/model.hpp"
#include "framework/app/elements.hpp"

namespace velto::transfer {

namespace fs = std::filesystem;

enum class ExportScope : std::uint8_t { TextOnly = 0, AllContent = 1 };

// Files above this size count as failed without being read.
inline constexpr std::uint64_t MAX_IMPORT_BYTES = std::uint64_t{64} << 20;

// The extensions the import dialog offers, in this order.
inline constexpr std::string_view IMPORT_EXTENSIONS[] = {"md", "markdown", "mark", "txt", "xml"};

enum class ImportKind : std::uint8_t { Markdown, Xml, Unsupported };
// By the last component's extension, ASCII letters lowered.
ImportKind import_kind(const fs::path& path);

// `%XX` with two hex digits becomes that byte; anything else is copied. When
// the result is not valid UTF-8 the input comes back unchanged.
std::string percent_decode(std::string_view text);

// Makes the image sources of an imported file absolute against its folder,
// depth first through children and table cells.
void resolve_image_sources(model::BlockList& blocks, const fs::path& folder);

// One Markdown or text file as a document: titled by the file's stem, a
// first level-1 heading equal to that title left out, images made absolute
// and stored into the library (`assets`); a picture that cannot be stored
// is left out and, with `dropped`, told there.
std::expected<model::Document, std::string> read_markdown_document(const fs::path& path, const fs::path& assets,
                                                                   std::vector<image::DroppedImage>* dropped = nullptr);

// One chosen import file turned into a document ready for the store, or the
// reason it failed ("文件格式不支持", a read or parse error).
std::expected<model::Document, std::string> read_import_file(const fs::path& path, const fs::path& assets,
                                                             std::vector<image::DroppedImage>* dropped = nullptr);

// The display title with "/", ":" and "\" replaced by "_".
std::string export_file_stem(const model::Document& document);

struct ExportJob {
    ExportScope scope = ExportScope::TextOnly;
    model::Document document;
    std::vector<std::string> child_titles;
};

struct ExportOutcome {
    // The Markdown file and, for all content, every assets folder were written.
    bool written = false;
    std::size_t failed_copies = 0;
    bool operator==(const ExportOutcome&) const = default;
};

// Writes the Markdown to `chosen` (replacing an existing file whole) and,
// for all content, copies the library files it uses into "{stem}.assets"
// beside it. Safe to run off the UI thread.
ExportOutcome write_export(const ExportJob& job, const fs::path& chosen);
// The notice an outcome shows, if any, in the interface language.
std::optional<std::string> export_notice(const ExportOutcome& outcome);

// ---- export dialog pieces ----

// A 16 px radio circle, blue with a white dot when selected.
fw::Div radio_dot(bool selected);
// A row of a dot, 8 px and the translated label; the caller attaches the click.
fw::Div export_option_row(fw::ElementId id, std::string_view label, bool selected);
// The backdrop over the whole window that centres the dialog; the caller
// attaches the press that closes it (the dialog keeps its own presses).
fw::Div export_dialog_mask(fw::ElementId id, fw::AnyElement dialog);

}  // namespace velto::transfer
