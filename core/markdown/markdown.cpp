#include "core/markdown/markdown.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "core/docxml/docxml.hpp"
#include "core/markdown/detail.hpp"
#include "core/store/files.hpp"
#include "core/utf8/utf8.hpp"

namespace velto::markdown {

using model::Block;
using model::BlockKind;
using model::BlockTag;

namespace {

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t hit; (hit = text.find(from, at)) != std::string_view::npos; at = hit + from.size()) {
        out.append(text.substr(at, hit - at));
        out.append(to);
    }
    out.append(text.substr(at));
    return out;
}

std::string spaces_as_20(std::string_view target) { return replace_all(target, " ", "%20"); }

bool is_list_item(BlockTag tag) {
    return tag == BlockTag::Bulleted || tag == BlockTag::Numbered || tag == BlockTag::Todo;
}

std::string info_string(std::string_view language) {
    std::string ascii_lower(language);
    std::transform(ascii_lower.begin(), ascii_lower.end(), ascii_lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    if (ascii_lower == "plain text") return {};
    std::string lower;
    icu::UnicodeString::fromUTF8(icu::StringPiece(language.data(), static_cast<std::int32_t>(language.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lower);
    std::erase(lower, ' ');
    return lower;
}

std::string code_markdown(const Block& block) {
    const auto& code = model::get<BlockKind::Code>(block.kind);
    std::string_view fence = block.text.text.find("```") != std::string::npos ? "````" : "```";
    return fmt::format("{}{}\n{}\n{}", fence, info_string(code.language), block.text.text, fence);
}

std::string table_markdown(const model::Table& table) {
    std::size_t columns = 1;
    for (const auto& row : table.rows) columns = std::max(columns, row.size());
    std::string out = table.rows.empty() ? table_row(columns, {}) : table_row(columns, table.rows.front());
    out.push_back('\n');
    out.push_back('|');
    for (std::size_t i = 0; i < columns; ++i) out.append(" --- |");
    if (table.rows.size() > 1) {
        for (const std::string& line : table_body_rows(std::span(table.rows).subspan(1), columns)) {
            out.push_back('\n');
            out.append(line);
        }
    }
    return out;
}

std::string join(std::span<const std::string> lines, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out.append(separator);
        out.append(lines[i]);
    }
    return out;
}

std::string block_markdown(ExportState& state, const Block& block, std::uint64_t ordinal) {
    switch (block.tag()) {
    case BlockTag::Paragraph: return with_children(state, block, inline_to_markdown(block));
    case BlockTag::Heading: {
        int level = std::clamp<int>(std::get<BlockKind::Heading>(block.kind).level, 1, 6);
        return with_children(state, block,
                             std::string(static_cast<std::size_t>(level), '#') + " " + inline_to_markdown(block));
    }
    case BlockTag::Bulleted: return with_children(state, block, "- " + inline_to_markdown(block));
    case BlockTag::Numbered:
        return with_children(state, block, fmt::format("{}. {}", ordinal, inline_to_markdown(block)));
    case BlockTag::Todo: {
        bool done = std::get<BlockKind::Todo>(block.kind).done;
        return with_children(state, block, (done ? "- [x] " : "- [ ] ") + inline_to_markdown(block));
    }
    case BlockTag::Code: return code_markdown(block);
    case BlockTag::Quote: return prefix_lines(blocks_to_markdown(state, block.children), "> ");
    case BlockTag::Callout: {
        const auto& callout = model::get<BlockKind::Callout>(block.kind);
        return prefix_lines(callout.emoji + " " + blocks_to_markdown(state, block.children), "> ");
    }
    case BlockTag::Divider: return "---";
    case BlockTag::Image: {
        if (!state.options.assets_folder) return {};
        const auto& image = model::get<BlockKind::Image>(block.kind);
        std::string target = asset_path(state, image.source.value, *state.options.assets_folder);
        return fmt::format("![{}]({})", escape(image.caption.value_or("")), spaces_as_20(target));
    }
    case BlockTag::Table: return table_markdown(model::get<BlockKind::Table>(block.kind));
    case BlockTag::Grid:
    case BlockTag::Column: return blocks_to_markdown(state, block.children);
    case BlockTag::SubPageList: return join(subpage_lines(state.options.subpage_titles), "\n");
    case BlockTag::Countdown: return {};
    case BlockTag::File: {
        const auto& file = model::get<BlockKind::File>(block.kind);
        if (!state.options.assets_folder || file.source.kind != "path") return escape(file.name);
        std::string target = asset_path(state, file.source.value, *state.options.assets_folder);
        return fmt::format("[{}]({})", escape(file.name), spaces_as_20(target));
    }
    case BlockTag::Raw: {
        RawParts parts = raw_parts(model::get<BlockKind::Raw>(block.kind).xml);
        if (parts.target) {
            return fmt::format("[{}]({})", escape(parts.text.empty() ? *parts.target : parts.text),
                               spaces_as_20(*parts.target));
        }
        return replace_all(escape(parts.text), "\n", "<br>");
    }
    }
    return {};
}

std::string object_markdown(const model::InlineObject& object) {
    switch (object.value.tag()) {
    case model::InlineTag::Formula: return "$" + std::get<model::InlineFormula>(object.value).latex + "$";
    case model::InlineTag::File: return std::get<model::FileCard>(object.value).name;
    case model::InlineTag::Button: {
        // The writer's snippet carries `src` only for a target, so a
        // button without one is its label alone.
        RawParts parts = raw_parts(object.xml);
        if (parts.target) return fmt::format("[{}]({})", parts.text, *parts.target);
        return parts.text;
    }
    case model::InlineTag::Reminder:
    case model::InlineTag::Mention:
    case model::InlineTag::Element: return raw_parts(object.xml).text;
    }
    return {};
}

struct Piece {
    std::string text;
    bool object = false;
};

struct Segment {
    const model::TextStyle* style = nullptr;
    std::vector<Piece> pieces;
};

bool same_segment(const model::TextStyle& a, const model::TextStyle& b) {
    return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
           a.strikethrough == b.strikethrough && a.code == b.code && a.link == b.link;
}

void write_segment(const Segment& segment, std::string& out) {
    std::string whole;
    for (const Piece& piece : segment.pieces) whole.append(piece.text);
    std::string_view core = utf8::trim_space(whole);
    if (core.empty()) {
        out.append(whole);
        return;
    }
    const std::size_t lead = static_cast<std::size_t>(core.data() - whole.data());
    const std::size_t core_end = lead + core.size();
    const model::TextStyle& style = *segment.style;

    std::string wrapped;
    if (style.code) {
        std::string_view fence = core.find('`') != std::string_view::npos ? "``" : "`";
        wrapped = fmt::format("{}{}{}", fence, core, fence);
    } else {
        std::size_t at = 0;
        for (const Piece& piece : segment.pieces) {
            std::size_t from = std::max(at, lead), to = std::min(at + piece.text.size(), core_end);
            if (from < to) {
                std::string_view part = std::string_view(piece.text).substr(from - at, to - from);
                wrapped.append(piece.object ? std::string(part) : escape(part));
            }
            at += piece.text.size();
        }
    }
    if (style.underline) wrapped = "<u>" + wrapped + "</u>";
    if (style.strikethrough) wrapped = "~~" + wrapped + "~~";
    if (style.italic) wrapped = "*" + wrapped + "*";
    if (style.bold) wrapped = "**" + wrapped + "**";
    if (style.link) {
        wrapped = fmt::format("[{}]({})", wrapped, replace_all(spaces_as_20(*style.link), ")", "%29"));
    }
    out.append(std::string_view(whole).substr(0, lead));
    out.append(wrapped);
    out.append(std::string_view(whole).substr(core_end));
}

}  // namespace

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '<':
        case '[':
        case '\\':
        case ']':
        case '_':
        case '`':
        case '~':
        case '*': out.push_back('\\'); break;
        default: break;
        }
        out.push_back(c);
    }
    return out;
}

MarkdownExport to_markdown(const model::Document& document, const MarkdownOptions& options) {
    ExportState state{options, {}, detail::canonical_or_empty(store::library_root()), {}, {}};
    std::string out;
    std::string_view title = utf8::trim_space(document.title.text);
    if (!title.empty()) {
        out.append("# ");
        out.append(escape(title));
        out.append("\n\n");
    }
    out.append(blocks_to_markdown(state, document.blocks));
    out.resize(utf8::trim_end(out).size());
    out.push_back('\n');
    return {std::move(out), std::move(state.assets)};
}

std::string blocks_to_markdown(ExportState& state, const model::BlockList& blocks) {
    std::string out;
    bool after_item = false;
    std::uint64_t ordinal = 0;
    for (const Block& block : blocks) {
        const bool item = is_list_item(block.tag());
        if (const auto* numbered = std::get_if<BlockKind::Numbered>(&block.kind)) {
            ordinal = numbered->start ? *numbered->start : after_item ? ordinal + 1 : 1;
        } else {
            ordinal = 0;
        }
        std::string md = block_markdown(state, block, ordinal);
        if (!item && md.empty()) continue;
        if (!out.empty()) out.append(after_item && item ? "\n" : "\n\n");
        out.append(md);
        after_item = item;
    }
    return out;
}

std::string inline_to_markdown(const model::RichText& text) {
    static const model::TextStyle PLAIN{};
    std::vector<Segment> segments;
    auto add = [&](const model::TextStyle& style, std::string_view part) {
        Piece piece;
        if (style.object) {
            std::string form = object_markdown(*style.object);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(part.data());
            auto length = static_cast<std::int32_t>(part.size());
            for (std::int32_t i = 0; i < length;) {
                U8_FWD_1(bytes, i, length);
                piece.text.append(form);
            }
            piece.object = true;
        } else {
            piece.text = std::string(part);
        }
        if (segments.empty() || !same_segment(*segments.back().style, style)) segments.push_back({&style, {}});
        segments.back().pieces.push_back(std::move(piece));
    };
    std::size_t at = 0;
    for (const model::StyleRun& run : text.runs) {
        std::string_view part = model::piece_of(text.text, at, run.len);
        if (part.empty()) break;
        add(run.style, part);
        at += part.size();
    }
    // Text past the last run is still text: keep it rather than drop it.
    if (at < text.text.size()) add(PLAIN, std::string_view(text.text).substr(at));

    std::string out;
    for (const Segment& segment : segments) write_segment(segment, out);
    return replace_all(out, "\n", "<br>");
}

std::string inline_to_markdown(const Block& block) { return inline_to_markdown(block.text); }

std::string with_children(ExportState& state, const Block& block, std::string line) {
    if (block.children.empty()) return line;
    // Children that write nothing leave no stray line break behind, which
    // would loosen a tight list.
    std::string children = prefix_lines(blocks_to_markdown(state, block.children), "    ");
    if (children.empty()) return line;
    line.push_back('\n');
    line.append(children);
    return line;
}

std::string prefix_lines(std::string_view text, std::string_view prefix) {
    const bool blank_prefix = utf8::trim_space(prefix).empty();
    std::string out;
    bool first = true;
    while (!text.empty()) {
        auto lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (!first) out.push_back('\n');
        first = false;
        if (line.empty() && blank_prefix) continue;
        std::string prefixed = std::string(prefix) + std::string(line);
        out.append(utf8::trim_end(prefixed));
    }
    return out;
}

std::string table_cell_text(const model::TableCell& cell) {
    std::string joined;
    for (const Block& block : cell.blocks) {
        std::string md = inline_to_markdown(block);
        if (md.empty()) continue;
        if (!joined.empty()) joined.append("<br>");
        joined.append(md);
    }
    return replace_all(joined, "|", "\\|");
}

std::vector<std::string> cell_text(std::span<const model::TableCell> cells) {
    std::vector<std::string> out;
    out.reserve(cells.size());
    for (const auto& cell : cells) out.push_back(table_cell_text(cell));
    return out;
}

std::string table_row(std::size_t columns, std::span<const model::TableCell> cells) {
    std::vector<std::string> texts = cell_text(cells.subspan(0, std::min(columns, cells.size())));
    texts.resize(columns);
    return "| " + join(texts, " | ") + " |";
}

std::vector<std::string> table_body_rows(std::span<const model::TableRow> rows, std::size_t columns) {
    std::vector<std::string> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(table_row(columns, row));
    return out;
}

std::vector<std::string> subpage_lines(std::span<const std::string> titles) {
    std::vector<std::string> out;
    out.reserve(titles.size());
    for (const std::string& title : titles) out.push_back("- " + escape(model::display_title(title)));
    return out;
}

std::string asset_path(ExportState& state, std::string_view source, std::string_view folder) {
    if (source.starts_with("http://") || source.starts_with("https://")) return std::string(source);
    auto resolved = store::resolve_local_path(source);
    if (!resolved) return std::string(source);
    // Only files inside the library are copied; a source that points
    // elsewhere or climbs out with ".." keeps its link and is not listed.
    std::filesystem::path path = detail::canonical_or_empty(*resolved);
    if (path.empty() || !detail::inside_folder(path, state.library)) return std::string(source);
    if (auto known = state.by_source.find(path.string()); known != state.by_source.end())
        return state.assets[known->second].name;

    std::string stem = "image", extension;
    if (path.has_filename()) {
        std::string s = path.stem().string();
        if (!s.empty() && utf8::is_valid(s)) stem = std::move(s);
    }
    if (path.has_extension()) {
        std::string e = path.extension().string();
        if (utf8::is_valid(e)) extension = std::move(e);
    }
    std::string name = fmt::format("{}/{}{}", folder, stem, extension);
    for (std::uint64_t n = 2; state.names.contains(name); ++n)
        name = fmt::format("{}/{}-{}{}", folder, stem, n, extension);
    state.by_source.emplace(path.string(), state.assets.size());
    state.names.insert(name);
    state.assets.push_back({std::move(path), name});
    return name;
}

RawParts raw_parts(std::string_view xml) {
    auto nodes = docxml::parse_xml_tree(xml);
    if (!nodes) return {};
    RawParts parts;
    for (const docxml::XmlElement* element : docxml::child_elements(*nodes)) {
        for (std::string_view name : {"href", "url", "src", "link"}) {
            if (const std::string* value = element->attribute(name)) {
                parts.target = *value;
                break;
            }
        }
        if (parts.target) break;
    }
    parts.text = std::string(utf8::trim_space(docxml::text_content(*nodes)));
    return parts;
}

}  // namespace velto::markdown
