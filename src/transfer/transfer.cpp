/*
 * Turns a chosen file into a document, and a document into files on disk. Import picks its route
 * by extension and reads the bytes under a size cap. Markdown is parsed, its image paths are made
 * absolute and the images are then stored under the assets folder, while XML goes straight to its
 * parser. Export renders the whole Markdown in memory before writing, and reduces the result to a
 * small outcome from which the notice text is built. Import errors travel up as message strings in
 * std::expected. The functions at the end build the export dialog's elements and keep no state.
 */
#include "src/transfer/transfer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/docxml/docxml.hpp"
#include "core/i18n/i18n.hpp"
#include "core/markdown/markdown.hpp"
#include "core/media/media.hpp"
#include "core/paste_markdown/paste_markdown.hpp"
#include "core/settings/settings.hpp"
#include "core/store/files.hpp"
#include "core/utf8/utf8.hpp"
#include "src/ui/widgets.hpp"

namespace velto::transfer {

namespace {

// Changes only A to Z, whatever the locale. Bytes of multi-byte UTF-8 characters lie above that
// range and pass through untouched.
std::string ascii_lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Returns -1 for a character that is not a hex digit, which percent_decode tests before combining
// two digits.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A path component as text; none when it is not valid UTF-8.
std::optional<std::string> component_text(const fs::path& part) {
    std::string text = part.string();
    if (!utf8::is_valid(text)) return std::nullopt;
    return text;
}

// The file at `path`, refused above the import limit before it is read.
std::expected<std::string, std::string> read_limited(const fs::path& path) {
    std::error_code ec;
    // The error_code overload keeps a missing file from throwing. On an error the size means
    // nothing, so the check is skipped and read_file below supplies the message.
    const auto size = fs::file_size(path, ec);
    if (!ec && size > MAX_IMPORT_BYTES) return std::unexpected(std::string("文件过大"));
    auto bytes = store::read_file(path);
    if (!bytes) return std::unexpected(bytes.error().message);
    // The size may have grown between the two looks.
    if (bytes->size() > MAX_IMPORT_BYTES) return std::unexpected(std::string("文件过大"));
    return std::move(*bytes);
}

void resolve_in(model::Block& block, const fs::path& folder) {
    // Children and table cells come before the early return for other kinds, because a block that
    // is not an image itself can still hold one deeper down.
    resolve_image_sources(block.children, folder);
    if (auto* table = model::get_if<model::Table>(&block.kind)) {
        for (auto& row : table->rows)
            for (auto& cell : row) resolve_image_sources(cell.blocks, folder);
    }
    auto* image = model::get_if<model::ImageBlock>(&block.kind);
    if (!image) return;
    // A reference to the very string that is overwritten at the end, so the resolved path has to
    // be complete before that assignment.
    const std::string& source = image->source.value;
    if (source.starts_with("http://") || source.starts_with("https://") || source.starts_with("data:")) return;
    fs::path resolved = source.starts_with("file://") ? fs::path(percent_decode(std::string_view(source).substr(7)))
                                                      : folder / fs::path(percent_decode(source));
    image->source.value = utf8::repair(resolved.string());
}

}  // namespace

ImportKind import_kind(const fs::path& path) {
    // The extension includes its dot, so "Notes.TXT" gives ".TXT" and then "txt". A name ending in
    // a bare dot gives just ".", which the size test turns away, and a file named ".md" has no
    // extension at all.
    const auto extension = component_text(path.filename().extension());
    if (!extension || extension->size() < 2) return ImportKind::Unsupported;
    const std::string lowered = ascii_lower(extension->substr(1));
    if (lowered == "md" || lowered == "markdown" || lowered == "mark" || lowered == "txt") return ImportKind::Markdown;
    if (lowered == "xml") return ImportKind::Xml;
    return ImportKind::Unsupported;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs two more characters after the percent sign, so a cut-off "%4" at the end is copied
        // as it stands. "%20" gives 2 * 16 + 0 = 32, a space, and the extra step of 2 plus the
        // loop's own passes all three characters.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    // Checked on the whole result, since one character may span several escapes, as in
    // "%E4%BD%A0". A single "%FF" therefore also brings back the other escapes undecoded.
    if (!utf8::is_valid(out)) return std::string(text);
    return out;
}

void resolve_image_sources(model::BlockList& blocks, const fs::path& folder) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // Only blocks that hold an image somewhere are written, so the rest stay shared.
        bool has_image = false;
        // Looks through the const list, because the non-const subscript used below counts as a
        // write and would end the sharing for blocks that are only inspected.
        model::walk_subtree(std::as_const(blocks)[i], [&](const model::Block& b) {
            has_image = has_image || model::holds_alternative<model::ImageBlock>(b.kind);
        });
        // resolve_in calls back into this function for children and cells, so each level repeats
        // the check and branches without images are left alone.
        if (has_image) resolve_in(blocks[i], folder);
    }
}

std::expected<model::Document, std::string> read_markdown_document(const fs::path& path, const fs::path& assets,
                                                                   std::vector<image::DroppedImage>* dropped) {
    auto bytes = read_limited(path);
    if (!bytes) return std::unexpected(bytes.error());
    std::string text = utf8::repair(*bytes);
    // A view into text, so leading byte order marks are skipped without copying, and text must
    // outlive the parse. The loop removes several in a row; one left in front would keep a leading
    // "#" from starting its line.
    std::string_view rest = text;
    while (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
    if (paste::markdown_too_large(rest)) return std::unexpected(std::string(paste::MARKDOWN_IMPORT_TOO_LARGE));

    std::string title;
    // The title stays empty when the stem is not valid UTF-8.
    if (auto stem = component_text(path.filename().stem())) title = std::string(utf8::trim_space(*stem));

    paste::MarkdownContext context;
    context.import = true;
    std::vector<model::Block> blocks = paste::markdown_to_blocks(rest, context);
    if (!blocks.empty()) {
        // Refers into blocks, so it must not be used once the erase below has run. For "Plan.md"
        // beginning with "# Plan" the heading goes, as the document title already says the same.
        const model::Block& first = blocks.front();
        const auto* heading = std::get_if<model::kinds::Heading>(&first.kind);
        if (heading && heading->level == 1 && utf8::trim_space(first.text.text) == title) blocks.erase(blocks.begin());
    }
    model::BlockList list(std::move(blocks));
    // Has to come before localize_pasted_blocks, which gets no source folder and so could not
    // place a relative path.
    if (path.has_parent_path()) resolve_image_sources(list, path.parent_path());
    image::localize_pasted_blocks(list, assets, dropped);
    // An empty file, or one holding only its title heading, still yields a document with one
    // paragraph.
    if (list.empty()) list.push_back(model::Block::paragraph(""));

    model::Document document = model::Document::create();
    document.title = model::RichText::plain(title);
    document.blocks = std::move(list);
    document.icon.reset();
    document.cover.reset();
    return document;
}

std::expected<model::Document, std::string> read_import_file(const fs::path& path, const fs::path& assets,
                                                             std::vector<image::DroppedImage>* dropped) {
    switch (import_kind(path)) {
    case ImportKind::Markdown: return read_markdown_document(path, assets, dropped);
    // This route uses neither assets nor dropped, and the title is whatever the parser gives.
    case ImportKind::Xml: {
        auto bytes = read_limited(path);
        if (!bytes) return std::unexpected(bytes.error());
        auto parsed = docxml::parse_document(*bytes);
        if (!parsed) return std::unexpected(parsed.error());
        return std::move(*parsed);
    }
    case ImportKind::Unsupported: break;
    }
    return std::unexpected(std::string("文件格式不支持"));
}

std::string export_file_stem(const model::Document& document) {
    std::string stem = settings::display_title(document.title.text);
    // Replacing byte by byte cannot split a UTF-8 character, since all three are ASCII. "a/b: c"
    // becomes "a_b_ c".
    std::replace_if(
        stem.begin(), stem.end(), [](char c) { return c == '/' || c == ':' || c == '\\'; }, '_');
    return stem;
}

ExportOutcome write_export(const ExportJob& job, const fs::path& chosen) {
    markdown::MarkdownOptions options;
    options.subpage_titles = job.child_titles;
    if (job.scope == ExportScope::AllContent) options.assets_folder = markdown::assets_folder_name(chosen);
    const markdown::MarkdownExport exported = markdown::to_markdown(job.document, options);
    // A failed write returns the default outcome with written false. Single files that could not
    // be copied do not fail the export; they are only counted.
    auto report = markdown::write_export(chosen, exported, store::library_root());
    if (!report) return {};
    return ExportOutcome{true, report->failed};
}

std::optional<std::string> export_notice(const ExportOutcome& outcome) {
    // Tested first, because a failed export also has failed_copies at 0 and would otherwise pass
    // for a complete one.
    if (!outcome.written) return std::string(i18n::tr("导出失败，请重试"));
    if (outcome.failed_copies == 0) return std::nullopt;
    return i18n::english()
               ? fmt::format("Exported, but {} images or attachments could not be copied", outcome.failed_copies)
               : fmt::format("已导出，但有 {} 个图片或附件未能复制", outcome.failed_copies);
}

// ---- export dialog pieces ----

fw::Div radio_dot(bool selected) {
    // The 6 px dot sits centred in the 16 px circle, which leaves a ring 5 px wide in the accent
    // colour.
    auto dot = fw::div().flex_none().size(16).rounded(9999).flex_row().items_center().justify_center();
    if (selected)
        return std::move(dot)
            .bg(ui::rgb_color(ui::ACCENT_COLOR))
            .child(fw::div().size(6).rounded(9999).bg(ui::surface_fill()));
    return std::move(dot).bg(ui::surface_fill()).border(1).border_color(ui::black_alpha(0.22f));
}

// The label is a key for i18n::tr, so callers pass the untranslated text.
fw::Div export_option_row(fw::ElementId id, std::string_view label, bool selected) {
    return fw::div()
        .id(std::move(id))
        .flex_row()
        .items_center()
        .cursor_pointer()
        .child(radio_dot(selected))
        .child(fw::div().w(8).flex_none())
        .child(std::string(i18n::tr(label)));
}

fw::Div export_dialog_mask(fw::ElementId id, fw::AnyElement dialog) {
    return fw::div()
        .id(std::move(id))
        .absolute()
        .inset(0)
        .flex_row()
        .items_center()
        .justify_center()
        .bg(ui::MODAL_MASK)
        .child(std::move(dialog));
}

}  // namespace velto::transfer
