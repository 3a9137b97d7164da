// Copy and paste. A copy writes the selection's plain text with the blocks'
// XML form as its metadata (one JSON string); a paste prefers, in order, the
// copied blocks, blocks from HTML, the text, then an image.

#include <nlohmann/json.hpp>

#include "core/editor/core_copy.hpp"
#include "core/i18n/i18n.hpp"
#include "core/media/media.hpp"
#include "core/paste_html/paste_html.hpp"
#include "core/utf8/utf8.hpp"
#include "src/editor/view.hpp"

namespace velto::editor {

namespace {

std::string_view extension_of(fw::ImageFormat format) {
    switch (format) {
    case fw::ImageFormat::Png: return "png";
    case fw::ImageFormat::Jpeg: return "jpg";
    case fw::ImageFormat::Webp: return "webp";
    case fw::ImageFormat::Gif: return "gif";
    case fw::ImageFormat::Svg: return "svg";
    case fw::ImageFormat::Bmp: return "bmp";
    case fw::ImageFormat::Tiff: return "tiff";
    }
    // The switch has no default, so a compiler can warn when a new format is left out; a value
    // outside the listed ones ends here as png.
    return "png";
}

// Undoes the wrapping copy_selection puts around the XML. Missing, oversized or malformed
// metadata, or JSON that is not a string, gives nullopt, and paste goes on to the other forms.
std::optional<std::string> decode_metadata(const std::optional<std::string>& metadata) {
    if (!metadata || metadata->size() > CLIPBOARD_METADATA_MAX_BYTES) return std::nullopt;
    // With exceptions turned off, bad input comes back as a discarded value, which the next line
    // tests.
    auto value = nlohmann::json::parse(*metadata, nullptr, false);
    if (value.is_discarded() || !value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

bool carries_formatting(const model::TextStyle& s, std::string_view trimmed) {
    // A link counts only when its target differs from the text, so an address that merely links to
    // itself still passes as plain.
    return s.bold || s.italic || s.underline || s.strikethrough || s.code || s.color || s.background || s.object ||
           (s.link && *s.link != trimmed);
}

// One paragraph that says what the text says, unformatted: the text goes in
// instead, so the core still reads Markdown in it.
bool just_the_text(const std::vector<Block>& blocks, const std::optional<std::string>& text) {
    if (blocks.size() != 1 || !text) return false;
    const Block& b = blocks.front();
    if (b.tag() != model::BlockTag::Paragraph || !b.children.empty()) return false;
    // Only the clipboard text is trimmed: " hi\n" matches a paragraph holding "hi".
    const std::string_view trimmed = utf8::trim_space(*text);
    if (b.text.text != trimmed) return false;
    for (const auto& run : b.text.runs)
        if (carries_formatting(run.style, trimmed)) return false;
    return true;
}

}  // namespace

// Returns false with the clipboard untouched when there is nothing to copy. The block menu's Cut
// relies on this and deletes only after true.
bool Editor::copy_selection(EditorContext& cx) {
    std::vector<Block> fragment;
    std::string text;
    if (core.cell_selection) {
        fragment = core.copy_selected_cells();
    } else {
        if (!core.block_selection && core.selection.is_collapsed()) return false;
        fragment = core.selection_fragment();
    }
    if (fragment.empty()) return false;
    // A range inside text has its own plain form; cells and whole blocks get theirs from the
    // fragment.
    if (!core.cell_selection && !core.block_selection) text = core.selected_text();
    else text = fragment_plain_text(fragment);
    const std::string xml = fragment_xml(fragment);
    cx.app().write_to_clipboard(fw::ClipboardItem::from_text(std::move(text), nlohmann::json(xml).dump()));
    return true;
}

void Editor::paste(bool plain, EditorContext& cx) {
    std::optional<std::string> text;
    std::optional<std::string> metadata;
    std::optional<std::string> html;
    std::optional<fw::ClipboardImage> image;
    auto item = cx.app().read_from_clipboard();
    if (!item) return;
    if (const auto* entry = item->string_entry()) {
        text = entry->text;
        metadata = decode_metadata(entry->metadata);
    }
    if (const auto* entry = item->image_entry()) image = *entry;
    html = item->html();

    if (core.block_selection) {
        // The selected blocks are kept, not replaced. The id is copied before the reset destroys
        // it, and the caret must move before head is read below.
        const BlockId last = core.block_selection->last;
        core.block_selection.reset();
        core.caret_to_block_end(last);
    }
    const BlockId head = core.selection.head.block;
    // Block 0 is the title. This flag holds back HTML alone: copied blocks still go to
    // paste_fragment there unless the paste is plain.
    const bool text_only = plain || head == 0 || core.is_code_block(head);

    std::optional<std::vector<Block>> fragment;
    if (metadata) {
        // XML that yields no blocks leaves fragment unset, so HTML or text gets its turn.
        if (auto blocks = fragment_from_xml(*metadata); !blocks.empty()) fragment = std::move(blocks);
    }
    std::vector<Block> html_blocks;
    // The message waits in core.notice until the end of the paste, where it is shown together with
    // any notice left by the core.
    if (html && !text_only && paste::html_too_large(*html)) core.notice = std::string(paste::HTML_TOO_LARGE);
    if (html && !text_only) {
        for (auto& b : paste::html_to_blocks(*html))
            if (image::localize_pasted_block(b)) html_blocks.push_back(std::move(b));
    }

    // Tells whether there was text to paste. An empty string counts as none, which lets an image
    // follow.
    const auto paste_text = [&] {
        if (text && !text->empty()) {
            core.paste_text(*text);
            return true;
        }
        return false;
    };
    bool done = false;
    if (plain) {
        (void)paste_text();
        done = true;
    } else if (fragment) {
        core.paste_fragment(std::move(*fragment));
        done = true;
    } else if (!html_blocks.empty()) {
        const bool all_images =
            std::ranges::all_of(html_blocks, [](const Block& b) { return b.tag() == model::BlockTag::Image; });
        // HTML is passed over when it adds nothing to the text, or when it holds only images and
        // the clipboard has the picture itself. Then done stays false and the text, then the
        // image, is tried.
        if (!just_the_text(html_blocks, text) && !(image && all_images)) {
            core.paste_fragment(std::move(html_blocks));
            done = true;
        }
    }
    // The order of the tests matters: paste_text runs here, and the image is used only if it found
    // no text.
    if (!done && !paste_text() && image) {
        const std::string_view bytes(reinterpret_cast<const char*>(image->bytes.data()), image->bytes.size());
        auto block = image::image_block_from_bytes(bytes, extension_of(image->format));
        if (!block) {
            show_toast(ToastLevel::Error, block.error(), cx);
        } else {
            const BlockId made = core.insert_block(std::move(*block));
            core.selection = Selection::caret({core.text_block_after(made), 0});
        }
    }
    // The exchange empties the notice as it is read, so the same message is not shown again after
    // a later paste.
    if (auto notice = std::exchange(core.notice, std::nullopt)) show_toast(ToastLevel::Error, i18n::tr(*notice), cx);
    slash_menu.open = false;
    after_edit(cx);
}

}  // namespace velto::editor
