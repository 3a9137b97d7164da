/*
 * Writes an exported Markdown text to disk, then copies the assets it lists to their relative
 * names beside it. A failed text write or folder creation ends the export with an error. Assets
 * that are refused or fail to copy are only counted in the report, and the loop goes on.
 */
#include <system_error>

#include "core/markdown/detail.hpp"
#include "core/markdown/markdown.hpp"
#include "core/store/files.hpp"

namespace velto::markdown {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view EXPORT_FAILED = "导出失败，请重试";

// A relative name of plain components: nothing from the list may reach
// outside the folder next to the Markdown file.
bool plain_relative(const fs::path& name) {
    if (name.empty() || name.is_absolute() || name.has_root_name()) return false;
    // A trailing slash yields an empty last part, so "a/" is refused just like "a/../b".
    for (const fs::path& part : name)
        if (part == ".." || part == "." || part.empty()) return false;
    return true;
}

// Copies to "<target>.tmp" first and renames it over the target, so a failed copy leaves an
// existing target as it was.
bool copy_replacing(const fs::path& source, const fs::path& target) {
    fs::path temporary = target;
    temporary += ".tmp";
    std::error_code ec;
    if (!fs::is_regular_file(source, ec) || ec) return false;
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
}

}  // namespace

// "notes.md" gives "notes.assets"; an empty or non-UTF-8 stem gives "doc.assets".
std::string assets_folder_name(const fs::path& markdown_file) {
    std::string stem = markdown_file.stem().string();
    if (stem.empty() || !utf8::is_valid(stem)) stem = "doc";
    return stem + ".assets";
}

std::expected<WriteReport, std::string> write_export(const fs::path& markdown_file, const MarkdownExport& exported,
                                                     const fs::path& library) {
    if (!store::write_atomic(markdown_file, exported.text)) return std::unexpected(std::string(EXPORT_FAILED));
    const fs::path base = markdown_file.parent_path();
    std::error_code ec;
    const fs::path root = detail::canonical_or_empty(library);
    WriteReport report;
    for (const AssetEntry& asset : exported.assets) {
        const fs::path source = detail::canonical_or_empty(asset.source);
        // If the library path can't be resolved, root is empty and every asset counts as outside.
        if (source.empty() || !detail::inside_folder(source, root)) {
            ++report.outside;
            continue;
        }
        fs::path name(asset.name);
        if (!plain_relative(name)) {
            ++report.failed;
            continue;
        }
        const fs::path target = base / name;
        fs::create_directories(target.parent_path(), ec);
        // The Markdown file and assets already copied stay on disk; the counts are lost.
        if (ec) return std::unexpected(std::string(EXPORT_FAILED));
        if (!copy_replacing(source, target)) ++report.failed;
    }
    return report;
}

}  // namespace velto::markdown
