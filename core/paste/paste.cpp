/*
 * Splits, trims and rewrites pasted text on its way to becoming model blocks. The walks are
 * pull-style: a caller owns a PieceSplit and calls next_piece, directly or through
 * next_style_declaration and next_plain_text_block, until it gives nothing. Pieces are views into
 * the caller's text, which must outlive the walk. The remaining helpers keep no state between
 * calls: they build table cells, choose the nearest named colour, read attributes from parsed HTML
 * and check link schemes.
 */
#include "core/paste/paste.hpp"

#include <cstring>

#include <gumbo.h>
#include <unicode/utf8.h>

#include "core/emoji/emoji.hpp"
#include "core/utf8/utf8.hpp"

namespace velto::paste {

std::string_view trim_space(std::string_view text) { return utf8::trim_space(text); }

std::string trimmed_text(std::string text) { return std::string(trim_space(text)); }

std::optional<StyleDeclaration> split_style_declaration(std::string_view declaration) {
    auto colon = declaration.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return StyleDeclaration{std::string(trim_space(declaration.substr(0, colon))),
                            std::string(trim_space(declaration.substr(colon + 1)))};
}

// "a;b" gives "a" and moves pos to 2, then gives "b" and sets done. After a trailing separator pos
// equals the text's size, which substr accepts, so "a;" ends with one empty piece. The done flag
// tells that last empty piece from the end of the walk.
std::optional<std::string_view> next_piece(PieceSplit& split, char separator) {
    if (split.done) return std::nullopt;
    auto at = split.text.find(separator, split.pos);
    if (at == std::string_view::npos) {
        split.done = true;
        return split.text.substr(split.pos);
    }
    std::string_view piece = split.text.substr(split.pos, at - split.pos);
    split.pos = at + 1;
    return piece;
}

std::optional<StyleDeclaration> next_style_declaration(StyleSplit& split) {
    while (auto piece = next_piece(split, ';'))
        if (auto declaration = split_style_declaration(*piece)) return declaration;
    return std::nullopt;
}

std::vector<StyleDeclaration> parse_style_declarations(std::string_view style) {
    std::vector<StyleDeclaration> out;
    StyleSplit split{style};
    while (auto declaration = next_style_declaration(split)) out.push_back(std::move(*declaration));
    return out;
}

// Drops a "\r" only when "\n" comes right after it. A lone "\r" stays, so "a\r\nb\rc" becomes
// "a\nb\rc" and the caller still has to deal with the second break.
std::string normalize_crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

// Works on the UTF-8 bytes of `c`: U+00A0 takes two bytes, so each occurrence shrinks the text by
// one byte.
std::string replace_char_with_space(std::string_view text, char32_t c) {
    char encoded[4];
    std::int32_t length = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(encoded), length, 4, static_cast<UChar32>(c), error);
    // A code point that UTF-8 cannot encode, such as a surrogate, can't occur in well-formed text,
    // so the text is returned unchanged.
    if (error || length == 0) return std::string(text);
    std::string_view needle(encoded, static_cast<std::size_t>(length));
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // Near the end compare sees fewer bytes than the needle holds, which counts as a mismatch
        // and not as a read past the text.
        if (text.compare(i, needle.size(), needle) == 0) {
            out.push_back(' ');
            i += needle.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

std::string tabs_to_spaces(std::string_view text) { return utf8::tabs_to_spaces(text); }

namespace {

// An empty std::function tests false, which is how the default argument in the header selects
// plain text.
model::RichText read_line(std::string_view line, const InlineParser& parse_inline) {
    return parse_inline ? parse_inline(line) : model::RichText::plain(line);
}

model::Block paragraph_of(model::RichText text) {
    model::Block block = model::Block::of_kind(model::BlockKind::Paragraph{});
    block.text = std::move(text);
    return block;
}

}  // namespace

std::optional<model::Block> next_plain_text_block(LineSplit& split, const InlineParser& parse_inline) {
    auto line = next_piece(split, '\n');
    if (!line) return std::nullopt;
    // Most lines hold no tab and are read where they stand.
    if (line->find('\t') == std::string_view::npos) return paragraph_of(read_line(*line, parse_inline));
    // The string made here lives until the full expression ends, so the parser may read the view
    // during the call but must not keep it.
    return paragraph_of(read_line(tabs_to_spaces(*line), parse_inline));
}

// An empty or reversed range gives no cells; returning before the reserve also keeps end - start
// from wrapping round.
std::vector<model::TableCell> collect_row_cells(std::span<const std::string> row,
                                                std::span<const model::Alignment> alignments, std::size_t start,
                                                std::size_t end, const InlineParser& parse_inline) {
    std::vector<model::TableCell> cells;
    if (end <= start) return cells;
    cells.reserve(end - start);
    for (std::size_t col = start; col < end; ++col) {
        model::Block block = paragraph_of(read_line(col < row.size() ? std::string_view(row[col]) : "", parse_inline));
        block.align = col < alignments.size() ? alignments[col] : model::Alignment::Left;
        model::TableCell cell;
        cell.blocks.push_back(std::move(block));
        cells.push_back(std::move(cell));
    }
    return cells;
}

std::optional<std::string> nearest_color_name(
    std::uint8_t r, std::uint8_t g, std::uint8_t b, std::span<const std::string_view> names,
    const std::function<std::optional<model::ModelColor>(std::string_view)>& colour_of) {
    std::optional<std::string_view> best;
    std::int64_t best_distance = 0;
    for (std::string_view name : names) {
        auto colour = colour_of(name);
        if (!colour) continue;
        // The bytes are promoted to int before the subtraction, so 10 - 200 is -190 and squares to
        // 36100 without wrapping.
        auto d = [](std::uint8_t a, std::uint8_t c) { return std::int64_t(a - c) * std::int64_t(a - c); };
        std::int64_t distance = d(r, colour->red) + d(g, colour->green) + d(b, colour->blue);
        // Without the test of best, the starting distance of 0 would shut out the first candidate,
        // as no distance is below it.
        if (!best || distance < best_distance) {
            best = name;
            best_distance = distance;
        }
    }
    if (!best) return std::nullopt;
    return std::string(*best);
}

// Nothing means that the attribute is absent or the node is no element; an attribute without a
// value gives an empty string. Callers rely on this difference to test for mere presence, as
// checkbox_state does with "checked".
std::optional<std::string> html_attribute(const GumboNode* node, std::string_view name) {
    if (!node || node->type != GUMBO_NODE_ELEMENT) return std::nullopt;
    const GumboVector& attributes = node->v.element.attributes;
    for (unsigned i = 0; i < attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
        if (attribute->name && std::string_view(attribute->name) == name)
            return utf8::repair(attribute->value ? std::string_view(attribute->value) : std::string_view{});
    }
    return std::nullopt;
}

std::optional<std::string> emoji_id_attribute(const GumboNode* node) { return html_attribute(node, "data-emoji-id"); }

std::optional<std::string> emoji_for_name(std::string name) {
    auto emoji = emoji::emoji_by_name(name);
    if (!emoji) return std::nullopt;
    return std::string(*emoji);
}

bool is_link_address(std::string_view address) {
    auto starts = [&](std::string_view prefix) {
        if (address.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            char c = address[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != prefix[i]) return false;
        }
        return true;
    };
    return starts("http://") || starts("https://") || starts("mailto:") || starts("ftp://");
}

}  // namespace velto::paste
