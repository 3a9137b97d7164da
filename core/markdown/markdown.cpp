#include "core/markdown/markdown.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include <fmt/format.h>
#include <unicode/utf8.h>

#include "core/codelang/codelang.hpp"
#include "core/docxml/docxml.hpp"
#include "core/markdown/detail.hpp"
#include "core/store/files.hpp"
#include "core/utf8/fold_case.hpp"
#include "core/utf8/utf8.hpp"

namespace velto::markdown {

using model::Block;
using model::BlockKind;
using model::BlockTag;

namespace {

// A tab as the readers keep it in text: a raw one would be a blank to the
// import, and an indent to the others at the start of a line.
constexpr std::string_view TAB_REFERENCE = "&#9;";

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

// The text without white space at its end, but for the blank after the box
// of an empty to-do on its last line: without it the box reads as the text
// of a bulleted item.
std::string_view trim_line_end(std::string_view text) {
    std::string_view trimmed = utf8::trim_end(text);
    if (trimmed.size() == text.size() || text[trimmed.size()] != ' ') return trimmed;
    if (!trimmed.ends_with("- [ ]") && !trimmed.ends_with("- [x]")) return trimmed;
    const std::size_t line = trimmed.rfind('\n') + 1;  // 0 without one
    const std::string_view before = trimmed.substr(line, trimmed.size() - 5 - line);
    if (before.find_first_not_of(" >") != std::string_view::npos) return trimmed;
    return text.substr(0, trimmed.size() + 1);
}

bool is_list_item(BlockTag tag) {
    return tag == BlockTag::Bulleted || tag == BlockTag::Numbered || tag == BlockTag::Todo;
}

std::string info_string(std::string_view stored) {
    // A name the table knows by an alias or with blanks around it is
    // written as the table's own, which reads back the same.
    const std::string language = model::code_language_display(utf8::trim_space(stored));
    if (utf8::ascii_iequals(language, "plain text")) return {};
    std::string lower = utf8::fold_case(language);
    std::erase(lower, ' ');
    // A name the readers would take for another language, or for none, is
    // left out: the block reads back as plain text either way.
    if (model::canonical_code_language(lower) != language) return {};
    return lower;
}

std::string code_markdown(const Block& block) {
    const auto& code = model::get<BlockKind::Code>(block.kind);
    // Longer than any run of backticks inside, so no line of the code closes it.
    std::size_t longest = 0;
    const std::string text = utf8::line_feeds_only(block.text.text);
    for (std::size_t at = text.find('`'); at != std::string::npos;) {
        std::size_t end = text.find_first_not_of('`', at);
        if (end == std::string::npos) end = text.size();
        longest = std::max(longest, end - at);
        at = text.find('`', end);
    }
    const std::string fence(std::max<std::size_t>(3, longest + 1), '`');
    return fmt::format("{}{}\n{}\n{}", fence, info_string(code.language), text, fence);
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

// An address the import links: a web or mail address. Links to anything
// else are written as their text alone.
bool is_web_address(std::string_view address) {
    for (std::string_view scheme : {"http://", "https://", "mailto:", "ftp://"})
        if (address.size() >= scheme.size() && utf8::ascii_iequals(address.substr(0, scheme.size()), scheme))
            return true;
    return address.size() > 4 && address.starts_with("www.");
}

std::string escape_plain(std::string_view text);

// Plain text on one line: escaped, its line breaks written "<br>". Outside
// a link, a web address in it is escaped too.
std::string line_text(std::string_view text, bool in_link = false) {
    return replace_all(utf8::line_feeds_only(in_link ? escape(text) : escape_plain(text)), "\n", "<br>");
}

// A link's target on one line, its blanks and line breaks as "%20", "%0A" and "%0D".
std::string link_target(std::string_view target) {
    return replace_all(replace_all(spaces_as_20(target), "\n", "%0A"), "\r", "%0D");
}

bool blank_or_end(std::string_view text, std::size_t at) {
    return at >= text.size() || text[at] == ' ' || text[at] == '\t';
}

// The import also reads markers of wide characters: "》 " opens a quote,
// "【】 " and "【x】 " a to-do, and digits before "。 " a numbered item. No
// escape of CommonMark reaches them, so a backslash goes before the wide
// character, which the import takes off there again. In the text of a list
// item only a to-do marker would be read.
std::string guard_wide_marker(std::string line, bool todo_only) {
    const std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos) return line;
    const std::string_view rest = std::string_view(line).substr(at);
    auto before_blank = [&](std::size_t marker) { return marker < rest.size() && rest[marker] == ' '; };
    std::size_t mark = std::string::npos;
    if ((rest.starts_with("【】") && before_blank(6)) || (rest.starts_with("【x】") && before_blank(7))) {
        mark = at;
    } else if (!todo_only && rest.starts_with("》") && before_blank(3) && rest.size() > 4) {
        mark = at;
    } else if (!todo_only) {
        std::size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
        if (digits >= 1 && digits <= 9 && rest.substr(digits).starts_with("。") && blank_or_end(rest, digits + 3))
            mark = at + digits;
    }
    if (mark != std::string::npos) line.insert(mark, 1, '\\');
    return line;
}

// A line of text that would read back as the start of another block (a
// heading, list item, quote or divider) gets a backslash before its marker.
std::string guard_block_start(std::string line) {
    const std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos) return line;
    std::string_view rest = std::string_view(line).substr(at);
    std::size_t mark = std::string::npos;
    const char c = rest.front();
    if (c == '#' || c == '>') {
        mark = at;
    } else if (c == '-' || c == '+') {
        std::string compact(rest);
        std::erase(compact, ' ');
        const bool rule = c == '-' && compact.size() >= 3 && compact.find_first_not_of('-') == std::string::npos;
        if (rule || blank_or_end(rest, 1)) mark = at;
    } else if (c >= '0' && c <= '9') {
        std::size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
        if (digits <= 9 && digits < rest.size() && (rest[digits] == '.' || rest[digits] == ')') &&
            blank_or_end(rest, digits + 1))
            mark = at + digits;
    }
    if (mark != std::string::npos) line.insert(mark, 1, '\\');
    return line;
}

// The start of a paragraph's line, which no marker of a block may begin. The
// readers take blanks off there (four of them make code of the line): the
// first is written as a character reference, which none takes off, and no
// marker follows it.
std::string guard_paragraph_start(std::string line) {
    if (line.starts_with(' ')) return line.replace(0, 1, "&#32;");
    return guard_wide_marker(guard_block_start(std::move(line)), false);
}

// The end of a paragraph's line, where the readers take blanks off: the
// last is written as a character reference, which none takes off, and the
// blanks before it are no longer at the end.
std::string guard_paragraph_end(std::string_view line) {
    const std::string_view kept = utf8::trim_end(line);
    if (kept.size() == line.size()) return std::string(line);
    const utf8::Decoded last = utf8::decode_before(line, line.size());
    std::string out(line.substr(0, line.size() - last.len));
    out += fmt::format("&#{};", static_cast<std::uint32_t>(last.c));
    return out;
}

// Written text (tabs written as references already) on a line of its own,
// read back as a paragraph.
std::string paragraph_line(std::string_view line) {
    return guard_paragraph_start(std::string(utf8::trim_end(line)));  // which the readers take off too
}

// A heading's closing run of "#" is no text to the readers: one that is
// text gets a backslash.
std::string guard_heading_end(std::string text) {
    std::size_t run = text.size();
    while (run > 0 && text[run - 1] == '#') --run;
    if (run < text.size() && (run == 0 || text[run - 1] == ' ' || text[run - 1] == '\t')) text.insert(run, 1, '\\');
    return text;
}

// The text of a heading or list item, which the readers take trimmed.
std::string item_text(const Block& block) {
    return guard_block_start(std::string(utf8::trim_space(inline_to_markdown(block))));
}

std::string block_markdown(ExportState& state, const Block& block, std::uint64_t ordinal) {
    switch (block.tag()) {
    case BlockTag::Paragraph: {
        // A paragraph of blanks keeps them, so it still parts the lists
        // around it as it does in the document.
        std::string line = guard_paragraph_end(inline_to_markdown(block));
        return with_children(state, block, guard_paragraph_start(std::move(line)));
    }
    case BlockTag::Heading: {
        int level = std::clamp<int>(std::get<BlockKind::Heading>(block.kind).level, 1, 6);
        std::string hashes(static_cast<std::size_t>(level), '#');
        // Alone on its line, "#" would be text to the import: a heading
        // without text is written with a closing "#", which every reader
        // takes as an empty heading, so it still parts the lists around it.
        const std::string text = item_text(block);
        if (text.empty()) return with_children(state, block, hashes + " #");
        return with_children(state, block, hashes + " " + guard_heading_end(text));
    }
    case BlockTag::Bulleted: {
        std::string text = guard_wide_marker(item_text(block), true);
        // After "- ", a text of dashes would make the line a divider.
        std::string compact = "-" + text;
        std::erase(compact, ' ');
        if (compact.size() >= 3 && compact.size() <= 5 && compact.find_first_not_of('-') == std::string::npos)
            text.insert(0, 1, '\\');
        return with_children(state, block, "- " + text);
    }
    case BlockTag::Numbered:
        return with_children(state, block, fmt::format("{}. {}", ordinal, guard_wide_marker(item_text(block), true)));
    case BlockTag::Todo: {
        bool done = std::get<BlockKind::Todo>(block.kind).done;
        return with_children(state, block, (done ? "- [x] " : "- [ ] ") + item_text(block));
    }
    case BlockTag::Code: return code_markdown(block);
    case BlockTag::Quote:
    case BlockTag::Callout: {
        // Quotes do not nest in the readers' Markdown: one inside another
        // gives its blocks to the outer one.
        const bool outer = !state.in_quote;
        state.in_quote = true;
        std::string inside = blocks_to_markdown(state, block.children);
        state.in_quote = !outer;
        if (block.tag() == BlockTag::Callout && !model::get<BlockKind::Callout>(block.kind).emoji.empty())
            inside = inside.empty() ? model::get<BlockKind::Callout>(block.kind).emoji
                                    : model::get<BlockKind::Callout>(block.kind).emoji + " " + inside;
        return outer ? prefix_lines(inside, "> ") : inside;
    }
    case BlockTag::Divider: return "---";
    case BlockTag::Image: {
        if (!state.options.assets_folder) return {};
        const auto& image = model::get<BlockKind::Image>(block.kind);
        // An image without a source shows nothing.
        if (image.source.value.empty()) return {};
        std::string target = asset_path(state, image.source.value, *state.options.assets_folder);
        return fmt::format("![{}]({})", line_text(image.caption.value_or("")), link_target(target));
    }
    case BlockTag::Table: return table_markdown(model::get<BlockKind::Table>(block.kind));
    case BlockTag::Grid:
    case BlockTag::Column: return blocks_to_markdown(state, block.children);
    case BlockTag::SubPageList: return join(subpage_lines(state.options.subpage_titles), "\n");
    case BlockTag::Countdown: return {};
    case BlockTag::File: {
        const auto& file = model::get<BlockKind::File>(block.kind);
        if (!state.options.assets_folder || file.source.kind != "path" || file.source.value.empty())
            return paragraph_line(line_text(file.name));
        std::string target = asset_path(state, file.source.value, *state.options.assets_folder);
        return fmt::format("[{}]({})", line_text(file.name), link_target(target));
    }
    case BlockTag::Raw: {
        RawParts parts = raw_parts(model::get<BlockKind::Raw>(block.kind).xml);
        if (parts.target && !parts.target->empty()) {
            return fmt::format("[{}]({})", line_text(parts.text.empty() ? *parts.target : parts.text, true),
                               link_target(*parts.target));
        }
        return paragraph_line(line_text(parts.text));
    }
    }
    return {};
}

// Whether text in this style is written inside a link: only a web address
// is written as one.
bool written_as_link(const model::TextStyle& style) { return style.link && is_web_address(*style.link); }

// An object as Markdown; one written as text inside a link is escaped as the
// link's text around it is.
std::string object_markdown(const model::InlineObject& object, bool in_link) {
    switch (object.value.tag()) {
    case model::InlineTag::Formula: {
        // Between single dollars a leading digit reads as a price.
        // A line break in a formula is a blank to TeX, and Markdown keeps it on one line.
        std::string latex = std::get<model::InlineFormula>(object.value).latex;
        std::replace(latex.begin(), latex.end(), '\n', ' ');
        std::replace(latex.begin(), latex.end(), '\r', ' ');
        // No dollars hold a source that begins with a blank or a dollar, or
        // holds two dollars in a row or ends in one, and a backtick in it
        // would pair with one outside: it is written as text.
        if (utf8::trim_space(latex).empty() || latex.front() == ' ' || latex.front() == '$' || latex.back() == '$' ||
            latex.find("$$") != std::string::npos || latex.find('`') != std::string::npos)
            return line_text(latex, in_link);
        const bool doubled = (latex.front() >= '0' && latex.front() <= '9') || latex.find('$') != std::string::npos;
        std::string_view dollars = doubled ? "$$" : "$";
        return fmt::format("{}{}{}", dollars, latex, dollars);
    }
    case model::InlineTag::File: return line_text(std::get<model::FileCard>(object.value).name, in_link);
    case model::InlineTag::Button: {
        // The writer's snippet carries `src` only for a target, so a
        // button without one is its label alone.
        RawParts parts = raw_parts(object.xml);
        if (parts.target && is_web_address(*parts.target))
            return fmt::format("[{}]({})", line_text(parts.text, true),
                               replace_all(link_target(*parts.target), ")", "%29"));
        return line_text(parts.text, in_link);
    }
    case model::InlineTag::Reminder:
    case model::InlineTag::Mention:
    case model::InlineTag::Element: return line_text(raw_parts(object.xml).text, in_link);
    }
    return {};
}

struct Piece {
    std::string text;
    bool object = false;
    bool formula = false;
};

struct Segment {
    const model::TextStyle* style = nullptr;
    std::vector<Piece> pieces;
};

bool same_segment(const model::TextStyle& a, const model::TextStyle& b) {
    return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
           a.strikethrough == b.strikethrough && a.code == b.code && a.link == b.link;
}

// The marks that open and close around text, in the order they open when
// they start together and last equally long: the outer ones first.
enum class Mark : std::uint8_t { Link, Bold, Italic, Strike, Underline };
constexpr Mark MARKS[] = {Mark::Link, Mark::Bold, Mark::Italic, Mark::Strike, Mark::Underline};

bool has_mark(const model::TextStyle& style, Mark mark) {
    switch (mark) {
    case Mark::Link: return written_as_link(style);
    case Mark::Bold: return style.bold;
    case Mark::Italic: return style.italic;
    case Mark::Strike: return style.strikethrough;
    case Mark::Underline: return style.underline;
    }
    return false;
}

// Whether a mark open over `from` goes on over `to`: a link only to the same address.
bool continues(Mark mark, const model::TextStyle& from, const model::TextStyle& to) {
    if (!has_mark(to, mark)) return false;
    return mark != Mark::Link || *from.link == *to.link;
}

bool is_star(Mark mark) { return mark == Mark::Bold || mark == Mark::Italic; }

// A stretch of marked text: its core (white space at its edges belongs to
// the gaps around it) written as Markdown already.
struct Unit {
    const model::TextStyle* style;
    std::string text;
};

// The written line before its marks are spelled: text, and the opening and
// closing of each stretch of one mark (an instance).
struct Part {
    std::string text;
    int instance = -1;  // -1 for text
    bool open = false;
};

struct Instance {
    Mark mark;
    const std::string* link = nullptr;
    bool html = false;                // bold and italic written as <b> and <em>
    std::size_t open = 0, close = 0;  // indices of their parts
};

// Inline code: fenced with one backtick more than its longest run of them,
// and padded with a blank where it starts or ends with one (or with a blank
// at both ends), which the readers take off again.
std::string code_span(std::string_view core) {
    std::size_t longest = 0;
    for (std::size_t at = core.find('`'); at != std::string_view::npos;) {
        std::size_t end = core.find_first_not_of('`', at);
        if (end == std::string_view::npos) end = core.size();
        longest = std::max(longest, end - at);
        at = core.find('`', end);
    }
    const std::string fence(longest + 1, '`');
    // The readers take one blank off each end where both ends have one.
    const bool pad = core.starts_with('`') || core.ends_with('`') || (core.starts_with(' ') && core.ends_with(' '));
    return fence + (pad ? " " : "") + std::string(core) + (pad ? " " : "") + fence;
}

// The start of a web address at `at` in `text`, as the number of bytes
// before its ":" or the "." after "www" where a backslash stops the import
// from linking it; 0 for none.
std::size_t address_mark(std::string_view text, std::size_t at) {
    auto starts = [&](std::string_view prefix) {
        return text.size() - at >= prefix.size() && utf8::ascii_iequals(text.substr(at, prefix.size()), prefix);
    };
    return starts("https://") ? 5 : starts("http://") ? 4 : starts("www.") ? 3 : 0;
}

// A web address in plain text would come back as a link: its scheme's ":"
// or the "." after "www" is escaped.
std::string escape_plain(std::string_view text) {
    const std::string escaped = escape(text);
    std::string out;
    out.reserve(escaped.size());
    const std::string_view all = escaped;
    for (std::size_t i = 0; i < all.size(); ++i) {
        out.push_back(all[i]);
        const char c = all[i];
        if (c != 'h' && c != 'H' && c != 'w' && c != 'W') continue;
        const std::size_t mark = address_mark(all, i);
        if (!mark) continue;
        out.append(all.substr(i + 1, mark - 1));
        out.push_back('\\');
        i += mark - 1;
    }
    return out;
}

// Pieces written one by one (text, and objects written as text) may join
// into a web address across the seam between them ("http:" and "//a.b"):
// it gets the backslash one piece would have.
void guard_address_at_seam(std::string& out, std::size_t seam) {
    for (std::size_t i = seam > 7 ? seam - 7 : 0; i < seam; ++i) {
        const std::size_t mark = address_mark(out, i);
        const std::size_t length = mark == 5 ? 8 : mark == 4 ? 7 : 4;
        if (mark && i + length > seam) {
            out.insert(i + mark, 1, '\\');
            return;
        }
    }
}

std::string unit_text(const Segment& segment, std::size_t lead, std::size_t core_end) {
    std::string whole;
    for (const Piece& piece : segment.pieces) whole.append(piece.text);
    std::string_view core = std::string_view(whole).substr(lead, core_end - lead);
    if (segment.style->code) return code_span(core);
    std::string wrapped;
    std::size_t at = 0;
    // A formula right after or before a letter, a digit or another formula
    // is fenced with double dollars, which need no space around them.
    auto glued = [](char c) {
        return c == '$' || static_cast<unsigned char>(c) >= 0x80 || std::isalnum(static_cast<unsigned char>(c));
    };
    std::size_t single = std::string::npos;  // where the last formula in single dollars starts
    for (const Piece& piece : segment.pieces) {
        std::size_t from = std::max(at, lead), to = std::min(at + piece.text.size(), core_end);
        if (from < to) {
            std::string_view part = std::string_view(piece.text).substr(from - at, to - from);
            if (single != std::string::npos && glued(part.front())) {
                wrapped.insert(single, 1, '$');
                wrapped.push_back('$');
            }
            single = std::string::npos;
            if (piece.formula && !part.starts_with("$$")) {
                if (!wrapped.empty() && glued(wrapped.back())) {
                    wrapped.append("$").append(part).append("$");
                } else {
                    single = wrapped.size();
                    wrapped.append(part);
                }
            } else {
                const std::size_t seam = wrapped.size();
                if (piece.object) wrapped.append(part);
                else wrapped.append(written_as_link(*segment.style) ? escape(part) : escape_plain(part));
                if (!written_as_link(*segment.style)) guard_address_at_seam(wrapped, seam);
            }
        }
        at += piece.text.size();
    }
    return wrapped;
}

// How many units from `from` on carry the mark without a break.
std::size_t mark_reach(std::span<const Unit> units, std::size_t from, Mark mark) {
    std::size_t n = 0;
    while (from + n < units.size() && continues(mark, *units[from].style, *units[from + n].style)) ++n;
    return n;
}

// The parts of a line: marks that go on over the next unit stay open, the
// others close (and any opened inside them), and new marks open, the
// longest lasting outermost.
std::vector<Part> line_parts(std::span<const Unit> units, std::span<const std::string> gaps,
                             std::vector<Instance>& instances) {
    std::vector<Part> parts;
    std::vector<int> stack;
    parts.push_back({gaps[0]});
    if (units.empty()) return parts;
    for (std::size_t u = 0; u <= units.size(); ++u) {
        const model::TextStyle* next = u < units.size() ? units[u].style : nullptr;
        std::size_t keep = 0;
        while (keep < stack.size() && next) {
            const Instance& open = instances[static_cast<std::size_t>(stack[keep])];
            if (!continues(open.mark, *units[u - 1].style, *next)) break;
            ++keep;
        }
        while (stack.size() > keep) {
            Instance& closing = instances[static_cast<std::size_t>(stack.back())];
            closing.close = parts.size();
            parts.push_back({{}, stack.back(), false});
            stack.pop_back();
        }
        if (!next) break;
        if (u > 0) parts.push_back({gaps[u]});
        std::vector<std::pair<std::size_t, Mark>> opening;
        for (Mark mark : MARKS) {
            bool is_open = false;
            for (int id : stack) is_open |= instances[static_cast<std::size_t>(id)].mark == mark;
            if (!is_open && has_mark(*next, mark)) opening.emplace_back(mark_reach(units, u, mark), mark);
        }
        std::stable_sort(opening.begin(), opening.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [reach, mark] : opening) {
            stack.push_back(static_cast<int>(instances.size()));
            instances.push_back({mark, mark == Mark::Link ? &*next->link : nullptr, false, parts.size(), 0});
            parts.push_back({{}, stack.back(), true});
        }
        parts.push_back({units[u].text});
    }
    parts.push_back({gaps[units.size()]});
    return parts;
}

// Runs of asterisks that touch read back as other marks ("*a***b**"), so
// where two would touch, all but one are written as <b> or <em>; bold and
// italic that open and close together stay "***".
void spell_touching_stars(std::vector<Part>& parts, std::vector<Instance>& instances) {
    auto star = [&](std::size_t at) {
        if (at >= parts.size() || parts[at].instance < 0) return false;
        const Instance& i = instances[static_cast<std::size_t>(parts[at].instance)];
        return is_star(i.mark) && !i.html;
    };
    // The neighbouring part, passing over empty text.
    auto step = [&](std::size_t at, int by) {
        for (std::size_t i = at + static_cast<std::size_t>(by); i < parts.size(); i += static_cast<std::size_t>(by)) {
            if (parts[i].instance >= 0 || !parts[i].text.empty()) return i;
        }
        return parts.size();
    };
    auto paired = [&](std::size_t first, std::size_t second) {
        const Instance& a = instances[static_cast<std::size_t>(parts[first].instance)];
        const Instance& b = instances[static_cast<std::size_t>(parts[second].instance)];
        if (!parts[first].open || !parts[second].open || step(b.close, 1) != a.close) return false;
        return !star(step(first, -1)) && !star(step(second, 1)) && !star(step(b.close, -1)) && !star(step(a.close, 1));
    };
    for (std::size_t at = 0; at < parts.size(); ++at) {
        if (!star(at)) continue;
        std::size_t next = step(at, 1);
        if (!star(next)) continue;
        const Instance& first = instances[static_cast<std::size_t>(parts[at].instance)];
        const bool closing_pair =
            !parts[at].open && !parts[next].open && parts[at].instance != parts[next].instance &&
            step(instances[static_cast<std::size_t>(parts[next].instance)].open, 1) == first.open &&
            paired(instances[static_cast<std::size_t>(parts[next].instance)].open, first.open);
        if (closing_pair || paired(at, next)) {
            at = next;
            continue;
        }
        instances[static_cast<std::size_t>(parts[next].instance)].html = true;
        --at;  // look again from here: the part after `next` may touch too
    }
}

std::string delimiter(const Instance& instance, bool open) {
    switch (instance.mark) {
    case Mark::Link: return open ? "[" : fmt::format("]({})", replace_all(link_target(*instance.link), ")", "%29"));
    case Mark::Bold: return instance.html ? (open ? "<b>" : "</b>") : "**";
    case Mark::Italic: return instance.html ? (open ? "<em>" : "</em>") : "*";
    case Mark::Strike: return "~~";
    case Mark::Underline: return open ? "<u>" : "</u>";
    }
    return {};
}

// Whether the text ends with a character no backslash escapes.
bool ends_unescaped(std::string_view text, char c) {
    if (!text.ends_with(c)) return false;
    std::size_t backslashes = 0;
    while (backslashes + 1 < text.size() && text[text.size() - 2 - backslashes] == '\\') ++backslashes;
    return backslashes % 2 == 0;
}

// Whether the "&" at `at` begins what the readers take for a character
// reference: "&", a name or "#" and a number, then ";".
bool begins_reference(std::string_view text, std::size_t at) {
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == '#') ++i;
    const std::size_t name = i;
    while (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i]))) ++i;
    return i > name && i < text.size() && text[i] == ';';
}

}  // namespace

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '$':  // a dollar may open a formula
        case '<':
        case '[':
        case '\\':
        case ']':
        case '_':
        case '`':
        case '~':
        case '*': out.push_back('\\'); break;
        case '&':
            if (begins_reference(text, i)) out.push_back('\\');
            break;
        case '\t':  // which the import reads as a blank
            out.append(TAB_REFERENCE);
            continue;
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
        out.append(guard_heading_end(escape(title)));
        out.append("\n\n");
    }
    out.append(blocks_to_markdown(state, document.blocks));
    out.resize(trim_line_end(out).size());
    out.push_back('\n');
    return {std::move(out), std::move(state.assets)};
}

std::string blocks_to_markdown(ExportState& state, const model::BlockList& blocks) {
    std::string out;
    bool after_item = false;
    // The number of the block written last, when it was a numbered item.
    std::uint64_t ordinal = 0;
    std::optional<std::uint64_t> written;
    for (const Block& block : blocks) {
        const bool item = is_list_item(block.tag());
        const auto* numbered = std::get_if<BlockKind::Numbered>(&block.kind);
        const std::uint64_t before = ordinal;
        if (numbered) {
            ordinal = numbered->start ? *numbered->start : after_item ? ordinal + 1 : 1;
        } else {
            ordinal = 0;
        }
        std::string md = block_markdown(state, block, ordinal);
        // Indented, a block after a list item would read as the item's child.
        if (after_item && !item) md.erase(0, std::min(md.size(), md.find_first_not_of(" \t")));
        // A block that writes nothing parts no lists either: the readers
        // number the items around it as one list.
        if (!item && md.empty()) {
            ordinal = before;
            continue;
        }
        // The readers number an item right after a numbered one on from it:
        // one that goes otherwise begins a list of its own after a blank line.
        const bool restarts = numbered && written && ordinal != *written + 1;
        if (!out.empty()) out.append(after_item && item && !restarts ? "\n" : "\n\n");
        out.append(md);
        after_item = item;
        written = numbered ? std::optional(ordinal) : std::nullopt;
    }
    return out;
}

std::string inline_to_markdown(const model::RichText& text) {
    static const model::TextStyle PLAIN{};
    std::vector<Segment> segments;
    auto add = [&](const model::TextStyle& style, std::string_view part) {
        if (segments.empty() || !same_segment(*segments.back().style, style)) segments.push_back({&style, {}});
        auto& pieces = segments.back().pieces;
        if (!style.object) {
            pieces.push_back({std::string(part)});
            return;
        }
        // One piece per object character: each formula is fenced on its own.
        const std::string form = object_markdown(*style.object, written_as_link(style));
        const bool formula = style.object->value.tag() == model::InlineTag::Formula && form.starts_with('$');
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(part.data());
        auto length = static_cast<std::int32_t>(part.size());
        for (std::int32_t i = 0; i < length;) {
            U8_FWD_1(bytes, i, length);
            pieces.push_back({form, true, formula});
        }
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

    // The text between units is the white space at their edges and the
    // segments that hold nothing else; marks never enclose those edges.
    std::vector<Unit> units;
    std::vector<std::string> gaps(1);
    for (const Segment& segment : segments) {
        std::string whole;
        for (const Piece& piece : segment.pieces) whole.append(piece.text);
        std::string_view core = utf8::trim_space(whole);
        // Code keeps the white space at its edges inside the span: the
        // readers would drop it at the edges of a line or a cell.
        if (segment.style->code && whole.find('\n') == std::string::npos) {
            units.push_back({segment.style, code_span(whole)});
            gaps.emplace_back();
            continue;
        }
        if (core.empty()) {
            gaps.back().append(whole);
            continue;
        }
        const std::size_t lead = static_cast<std::size_t>(core.data() - whole.data());
        const std::size_t core_end = lead + core.size();
        gaps.back().append(whole, 0, lead);
        units.push_back({segment.style, unit_text(segment, lead, core_end)});
        gaps.emplace_back(whole.substr(core_end));
    }
    for (std::string& gap : gaps)
        if (gap.find('\t') != std::string::npos) gap = replace_all(gap, "\t", TAB_REFERENCE);
    std::vector<Instance> instances;
    std::vector<Part> parts = line_parts(units, gaps, instances);
    spell_touching_stars(parts, instances);
    std::string out;
    for (const Part& part : parts) {
        if (part.instance < 0) {
            out.append(part.text);
            continue;
        }
        const Instance& instance = instances[static_cast<std::size_t>(part.instance)];
        // "![" would begin an image.
        if (instance.mark == Mark::Link && part.open && ends_unescaped(out, '!')) out.insert(out.size() - 1, 1, '\\');
        out.append(delimiter(instance, part.open));
    }
    return replace_all(utf8::line_feeds_only(out), "\n", "<br>");
}

std::string inline_to_markdown(const Block& block) { return inline_to_markdown(block.text); }

std::string with_children(ExportState& state, const Block& block, std::string line) {
    if (block.children.empty()) return line;
    // A list item's children stand at its text's column, where the readers
    // look for them; Markdown nests nothing under other blocks, so their
    // children follow them.
    std::size_t column = 0;
    if (block.tag() == BlockTag::Bulleted || block.tag() == BlockTag::Todo) column = 2;
    else if (block.tag() == BlockTag::Numbered) column = line.find(' ') + 1;
    std::string children = blocks_to_markdown(state, block.children);
    if (column) children = prefix_lines(children, std::string(column, ' '));
    // Children that write nothing leave no stray line break behind, which
    // would loosen a tight list.
    if (children.empty()) return line;
    line.append(column ? "\n" : "\n\n");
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
        out.append(trim_line_end(prefixed));
    }
    return out;
}

std::string table_cell_text(const model::TableCell& cell) {
    // The readers take the cell as one line: its blocks that write anything
    // are joined by line breaks and written as that line, so marks on both
    // sides of a break are written as the import's line would be.
    model::RichText joined;
    for (const Block& block : cell.blocks) {
        if (utf8::trim_space(inline_to_markdown(block)).empty()) continue;
        if (joined.len()) joined.push_styled("\n", {});
        joined.append(block.text);
    }
    // The readers take a cell's text trimmed, as they take a line's.
    return replace_all(utf8::trim_space(inline_to_markdown(joined)), "|", "\\|");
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
