#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/codelang/codelang.hpp"
#include "core/paste/paste.hpp"
#include "core/paste_markdown/detail.hpp"
#include "core/paste_markdown/paste_markdown.hpp"
#include "core/utf8/utf8.hpp"

namespace velto::paste {

namespace {

using utf8::trim_end;
using utf8::trim_start;
using model::Block;
using model::BlockKind;
bool is_blank(std::string_view line) { return utf8::trim_space(line).empty(); }

// A line and whether it is blank, which taking its indent off never changes:
// each level of a deep list asks again, and a scan of the whole indent each
// time would make deep lists quadratic.
struct Line {
    std::string_view text;
    bool blank = false;
};

// The walk rewrites lines it has consumed (children, quoted lines) in place,
// so nested items read a part of the same list instead of a copy.
using Lines = std::span<Line>;

// The width of the leading blanks and tabs, counted no further than `cap`.
std::size_t indent_width(std::string_view line, std::size_t cap = SIZE_MAX) {
    std::size_t width = 0;
    for (char c : line) {
        if (width >= cap) return cap;
        if (c == ' ') width += 1;
        else if (c == '\t') width = (width & ~std::size_t{3}) + 4;
        else break;
    }
    return std::min(width, cap);
}

// Removes leading blanks and tabs while the removed width is below `limit`.
std::string_view strip_indent(std::string_view line, std::size_t limit) {
    std::size_t width = 0, i = 0;
    while (i < line.size() && width < limit && (line[i] == ' ' || line[i] == '\t')) {
        width = line[i] == ' ' ? width + 1 : (width & ~std::size_t{3}) + 4;
        ++i;
    }
    return line.substr(i);
}

struct TodoMarker {
    std::string_view text;
    bool done;
};

constexpr TodoMarker TODO_MARKERS[] = {
    {"[ ] ", false}, {"[] ", false}, {"【】 ", false}, {"[x] ", true}, {"[X] ", true}, {"【x】 ", true},
};

const TodoMarker* todo_marker(std::string_view text) {
    for (const auto& marker : TODO_MARKERS)
        if (text.starts_with(marker.text)) return &marker;
    return nullptr;
}

// Where the backslash stands that the export writes before a wide block
// marker that is text ("\》 ", "\【】 ", "1\。 "), at the start of a line's
// text; in the text of a list item only before a to-do marker.
std::optional<std::size_t> escaped_wide_marker(std::string_view text, bool todo_only) {
    const std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view rest = text.substr(at);
    if (rest.starts_with('\\')) {
        const std::string_view marked = rest.substr(1);
        if (marked.starts_with("【】 ") || marked.starts_with("【x】 ") || (!todo_only && marked.starts_with("》 ")))
            return at;
        return std::nullopt;
    }
    if (todo_only) return std::nullopt;
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    const std::size_t after = digits + std::string_view("\\。").size();
    if (digits == 0 || digits > 9 || !rest.substr(digits).starts_with("\\。")) return std::nullopt;
    if (after < rest.size() && rest[after] != ' ' && rest[after] != '\t') return std::nullopt;
    return at + digits;
}

// The text without that backslash; `own` holds it when one goes.
std::string_view without_wide_escape(std::string_view text, bool todo_only, std::string& own) {
    const auto at = escaped_wide_marker(text, todo_only);
    if (!at) return text;
    own = std::string(text);
    own.erase(*at, 1);
    return own;
}

Block text_block(BlockKind kind, model::RichText text) {
    Block block = Block::of_kind(std::move(kind));
    block.text = std::move(text);
    return block;
}

struct ListMarker {
    bool bullet = true;
    std::uint32_t number = 0;
    std::size_t length = 0;  // bytes of the marker
};

// The marker after the leading blanks and tabs, which a blank or a tab must follow.
std::optional<ListMarker> list_marker(std::string_view rest) {
    if (rest.empty()) return std::nullopt;
    ListMarker marker;
    if (rest[0] == '-' || rest[0] == '*' || rest[0] == '+') {
        marker.length = 1;
    } else {
        std::size_t digits = 0;
        std::uint32_t value = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
            value = value * 10 + static_cast<std::uint32_t>(rest[digits] - '0');
            ++digits;
        }
        if (digits == 0 || digits > 9) return std::nullopt;
        std::string_view after = rest.substr(digits);
        if (after.starts_with(".") || after.starts_with(")")) marker.length = digits + 1;
        else if (after.starts_with("。")) marker.length = digits + 3;
        else return std::nullopt;
        marker.bullet = false;
        marker.number = value;
    }
    // A marker that ends the line is an empty item, as the export writes one.
    if (marker.length > rest.size() ||
        (marker.length < rest.size() && rest[marker.length] != ' ' && rest[marker.length] != '\t'))
        return std::nullopt;
    return marker;
}

class LineReader {
public:
    LineReader(Lines lines, const MarkdownContext& context, std::size_t depth)
        : lines_(lines), context_(context), depth_(depth) {}

    std::vector<Block> read() {
        reserve_top_level();
        while (index_ < lines_.size()) {
            bool list_item = false;
            if (!blank_line() && !fenced_code()) {
                list_item = this->list_item();
                if (!list_item && !todo_line() && !heading() && !thematic_break() && !quote() && !table() && !image())
                    paragraph();
            }
            after_list_item_ = list_item;
        }
        return std::move(out_);
    }

private:
    // Every top-level block takes at least one line (a blank one only outside
    // an import). Room for that many is mapped but touched only as it fills,
    // where doubling would copy and touch the blocks of a large import again.
    void reserve_top_level() {
        if (depth_ != 0) return;
        std::size_t bound = 0;
        for (const Line& line : lines_) bound += !(context_.import && line.blank);
        out_.reserve(std::min(bound, MAX_RESERVED_BLOCKS));
    }
    static constexpr std::size_t MAX_RESERVED_BLOCKS = std::size_t{1} << 20;

    // A line's inline Markdown, read as the import or the paste reads it.
    model::RichText inline_text(std::string_view text) const {
        return context_.import ? parse_imported_inline(text) : parse_inline_markdown(text);
    }

    std::string_view line() const { return lines_[index_].text; }
    bool blank() const { return lines_[index_].blank; }

    bool blank_line() {
        if (!blank()) return false;
        if (!context_.import && !out_.empty()) out_.push_back(Block::paragraph(""));
        ++index_;
        return true;
    }

    bool fenced_code() {
        if (context_.in_callout) return false;
        std::string_view opening = trim_start(line());
        if (opening.empty() || (opening[0] != '`' && opening[0] != '~')) return false;
        char fence = opening[0];
        std::size_t run = 0;
        while (run < opening.size() && opening[run] == fence) ++run;
        if (run < 3) return false;
        std::string_view info = utf8::trim_space(opening.substr(run));
        // A backtick in the info string makes the line an inline code span
        // ("``` aa ```") or text, never a fence that would swallow it.
        if (fence == '`' && info.find('`') != std::string_view::npos) return false;
        std::size_t indent = indent_width(line());
        std::size_t i = index_ + 1;
        std::string text;
        bool first = true;
        for (; i < lines_.size(); ++i) {
            std::string_view candidate = trim_start(lines_[i].text);
            std::size_t close = 0;
            while (close < candidate.size() && candidate[close] == fence) ++close;
            if (close >= 3 && close >= run && utf8::trim_space(candidate.substr(close)).empty()) break;
            if (!first) text += '\n';
            first = false;
            text += strip_indent(lines_[i].text, indent);
        }
        index_ = i < lines_.size() ? i + 1 : i;
        std::size_t word = 0;
        while (word < info.size() && !utf8::is_space(utf8::decode_at(info, word).c))
            word += utf8::decode_at(info, word).len;
        model::kinds::Code code;
        code.language = model::canonical_code_language(info.substr(0, word));
        out_.push_back(text_block(code, model::RichText::plain(text)));
        return true;
    }

    bool list_item() {
        std::string_view whole = line();
        std::size_t lead = 0;
        while (lead < whole.size() && (whole[lead] == ' ' || whole[lead] == '\t')) ++lead;
        std::string_view from_marker = whole.substr(lead);
        auto marker = list_marker(from_marker);
        if (!marker || is_thematic_break(from_marker)) return false;
        std::string_view rest = from_marker.substr(std::min(from_marker.size(), marker->length + 1));
        Block block;
        if (const TodoMarker* todo = todo_marker(rest)) {
            if (context_.in_todo) return false;
            block = text_block(model::kinds::Todo{todo->done},
                               inline_text(utf8::trim_space(rest.substr(todo->text.size()))));
        } else if (marker->bullet) {
            if (context_.in_bulleted) return false;
            std::string own;
            block = text_block(model::kinds::Bulleted{},
                               inline_text(without_wide_escape(utf8::trim_space(rest), true, own)));
        } else {
            if (context_.in_numbered) return false;
            model::kinds::Numbered numbered;
            bool continues = after_list_item_ && !out_.empty() && out_.back().tag() == model::BlockTag::Numbered;
            if (marker->number != 1 && !continues) numbered.start = marker->number;
            std::string own;
            block = text_block(numbered, inline_text(without_wide_escape(utf8::trim_space(rest), true, own)));
        }
        std::size_t indent = indent_width(whole);
        std::size_t content = indent + 1 + marker->length;
        ++index_;
        // Too deep to nest: the item takes no children and its indented lines
        // follow as siblings, read by this same walk.
        if (depth_ + 1 >= MAX_BLOCK_NESTING) {
            out_.push_back(std::move(block));
            return true;
        }
        const std::size_t first = index_;
        std::size_t taken = first;
        while (index_ < lines_.size()) {
            std::string_view next = line();
            if (blank()) {
                bool more = index_ + 1 < lines_.size() && !lines_[index_ + 1].blank &&
                            indent_width(lines_[index_ + 1].text, indent + 1) > indent;
                if (!more) break;
                // An import keeps the blank among the children, where it ends
                // a table or a paragraph and stays a line of a fenced block, as
                // it does at the top; a paste, which makes an empty paragraph
                // of a blank line, leaves it out.
                if (context_.import) lines_[taken++] = {std::string_view{}, true};
                ++index_;
                continue;
            }
            // Counted only as far as the content column: that is all the test
            // and the strip need.
            std::size_t width = indent_width(next, content);
            if (width <= indent) break;
            lines_[taken++] = {strip_indent(next, width), false};
            ++index_;
        }
        if (taken > first)
            block.children =
                model::BlockList(LineReader(lines_.subspan(first, taken - first), context_, depth_ + 1).read());
        out_.push_back(std::move(block));
        return true;
    }

    bool todo_line() {
        if (context_.in_todo) return false;
        std::string_view trimmed = utf8::trim_space(line());
        const TodoMarker* todo = todo_marker(trimmed);
        if (!todo) return false;
        out_.push_back(text_block(model::kinds::Todo{todo->done},
                                  inline_text(utf8::trim_space(trimmed.substr(todo->text.size())))));
        ++index_;
        return true;
    }

    bool heading() {
        std::string_view trimmed = utf8::trim_space(line());
        std::size_t level = 0;
        while (level < trimmed.size() && trimmed[level] == '#') ++level;
        if (level == 0 || level > 9 || level >= trimmed.size() || (trimmed[level] != ' ' && trimmed[level] != '\t'))
            return false;
        std::string_view text = utf8::trim_space(trimmed.substr(level));
        // A closing run of "#" goes only after a blank; "# foo#" keeps its "#".
        std::size_t hashes = text.size();
        while (hashes > 0 && text[hashes - 1] == '#') --hashes;
        if (hashes < text.size() && (hashes == 0 || text[hashes - 1] == ' ' || text[hashes - 1] == '\t'))
            text = trim_end(text.substr(0, hashes));
        model::kinds::Heading kind;
        kind.level = static_cast<std::uint8_t>(level);
        out_.push_back(text_block(kind, inline_text(text)));
        ++index_;
        return true;
    }

    bool thematic_break() {
        if (context_.in_callout || !is_thematic_break(line())) return false;
        out_.push_back(Block::of_kind(model::kinds::Divider{}));
        ++index_;
        return true;
    }

    // The line's text behind its quote marker, or none when it is no quote line.
    static std::optional<std::string_view> quoted(std::string_view line) {
        std::string_view trimmed = utf8::trim_space(line);
        if (trimmed.starts_with(">")) {
            trimmed.remove_prefix(1);
            if (trimmed.starts_with(" ")) trimmed.remove_prefix(1);
            return trimmed;
        }
        if (trimmed.starts_with("》 ")) return trimmed.substr(4);
        return std::nullopt;
    }

    bool quote() {
        if (context_.in_quote || !quoted(line())) return false;
        const std::size_t first = index_;
        while (index_ < lines_.size() && !blank()) {
            auto text = quoted(line());
            if (!text) break;
            lines_[index_++] = {*text, is_blank(*text)};
        }
        MarkdownContext nested = context_;
        nested.in_quote = true;
        auto children = LineReader(lines_.subspan(first, index_ - first), nested, depth_ + 1).read();
        if (!children.empty()) {
            Block block = Block::of_kind(model::kinds::Quote{});
            block.children = model::BlockList(std::move(children));
            out_.push_back(std::move(block));
        }
        return true;
    }

    bool table() {
        std::string_view header = line();
        if (header.find('|') == std::string_view::npos || index_ + 1 >= lines_.size()) return false;
        std::string_view delimiter = lines_[index_ + 1].text;
        if (delimiter.find('-') == std::string_view::npos) return false;
        auto delimiter_cells = split_table_row(delimiter);
        std::vector<model::Alignment> aligns;
        for (const auto& cell : delimiter_cells) {
            std::string_view dashes = cell;
            while (!dashes.empty() && dashes.front() == ':') dashes.remove_prefix(1);
            while (!dashes.empty() && dashes.back() == ':') dashes.remove_suffix(1);
            if (dashes.empty() || dashes.find_first_not_of('-') != std::string_view::npos) return false;
            bool left = cell.front() == ':', right = cell.back() == ':';
            aligns.push_back(left && right ? model::Alignment::Center
                             : right       ? model::Alignment::Right
                                           : model::Alignment::Left);
        }
        auto header_cells = split_table_row(header);
        if (header_cells.size() != delimiter_cells.size() || header_cells.size() > MAX_TABLE_COLUMNS) return false;
        model::Table table;
        table.widths.assign(header_cells.size(), TABLE_COLUMN_WIDTH);
        table.header_rows = 1;
        auto add_row = [&](const std::vector<std::string>& cells) {
            table.rows.push_back(collect_row_cells(cells, aligns, 0, aligns.size(),
                                                   [this](std::string_view cell) { return inline_text(cell); }));
        };
        add_row(header_cells);
        index_ += 2;
        while (index_ < lines_.size() && !blank() && line().find('|') != std::string_view::npos &&
               (table.rows.size() + 1) * aligns.size() <= MAX_TABLE_CELLS) {
            add_row(split_table_row(line()));
            ++index_;
        }
        table.normalize();
        out_.push_back(Block::of_kind(std::move(table)));
        return true;
    }

    bool image() {
        if (!context_.import) return false;
        std::string_view trimmed = utf8::trim_space(line());
        if (trimmed.starts_with("[")) return file_line(trimmed);
        if (!trimmed.starts_with("![")) return false;
        std::size_t open = trimmed.find("](", 2);
        if (open == std::string_view::npos || open + 2 >= trimmed.size() || trimmed.back() != ')') return false;
        std::string_view inner = trimmed.substr(open + 2, trimmed.size() - open - 3);
        if (inner.find(')') != std::string_view::npos) return false;
        std::string_view address;
        inner = utf8::trim_space(inner);
        if (inner.starts_with('<')) {
            // "<...>" holds the whole address, blanks included.
            std::size_t end = inner.find('>');
            if (end == std::string_view::npos) return false;
            address = inner.substr(1, end - 1);
            if (address.find('<') != std::string_view::npos) return false;
        } else {
            address = inner.substr(0, inner.find_first_of(" \t"));
            while (!address.empty() && address.back() == '>') address.remove_suffix(1);
        }
        if (address.empty()) return false;
        model::ImageBlock image;
        image.source = {"src", std::string(address)};
        // The alternative text is the caption the export writes there.
        if (std::string caption = inline_text(trimmed.substr(2, open - 2)).text; !caption.empty())
            image.caption = std::move(caption);
        Block block = Block::of_kind(std::move(image));
        block.align = model::Alignment::Center;
        out_.push_back(std::move(block));
        ++index_;
        return true;
    }

    // "[name](path)" alone on a line, to no web address: the file card the
    // export writes so.
    bool file_line(std::string_view trimmed) {
        std::size_t open = trimmed.find("](");
        if (open == std::string_view::npos || trimmed.back() != ')' || open + 3 >= trimmed.size()) return false;
        std::string_view path = trimmed.substr(open + 2, trimmed.size() - open - 3);
        if (path.find_first_of(" \t()<>") != std::string_view::npos || is_link_address(path) ||
            path.starts_with("www."))
            return false;
        std::string_view name = trimmed.substr(1, open - 1);
        if (utf8::trim_space(name).empty()) return false;  // a card shows its name
        for (std::size_t i = 0; i < name.size(); ++i) {
            if (name[i] == '\\') ++i;
            else if (name[i] == '[' || name[i] == ']') return false;
        }
        model::FileCard file;
        file.source = {"path", std::string(path)};
        file.name = inline_text(name).text;
        out_.push_back(Block::of_kind(std::move(file)));
        ++index_;
        return true;
    }

    void paragraph() {
        // Most lines hold no tab and are read where they stand. The import
        // keeps the tabs of code, which the paste makes blanks as all others.
        std::string_view text = trim_end(line());
        std::string spaced, own;
        if (!context_.import && text.find('\t') != std::string_view::npos) text = spaced = tabs_to_spaces(text);
        text = without_wide_escape(text, false, own);
        out_.push_back(text_block(model::kinds::Paragraph{},
                                  context_.import ? parse_imported_paragraph(text) : inline_text(text)));
        ++index_;
    }

    Lines lines_;
    const MarkdownContext& context_;
    std::size_t depth_;
    std::size_t index_ = 0;
    bool after_list_item_ = false;
    std::vector<Block> out_;
};

// Steps shared by both entries: one line ending, no trailing line feeds, and
// text that the XML form can hold.
std::string normalize_line_breaks(std::string_view text) {
    std::string normal = utf8::line_feeds_only(text);
    while (!normal.empty() && normal.back() == '\n') normal.pop_back();
    return detail::valid_utf8(std::move(normal));
}

// The lines of a normalised text, as views into it.
std::vector<Line> split_lines(std::string_view text) {
    std::vector<Line> lines;
    std::string_view rest = text;
    while (true) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        lines.push_back({line, is_blank(line)});
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

std::vector<Block> parse_markdown_lines(std::span<const std::string_view> lines, const MarkdownContext& context) {
    std::vector<Line> own;
    own.reserve(lines.size());
    for (std::string_view line : lines) own.push_back({line, is_blank(line)});
    return LineReader(own, context, 0).read();
}

std::vector<Block> markdown_to_blocks(std::string_view text, const MarkdownContext& context) {
    if (markdown_too_large(text)) return {};
    const std::string normal = normalize_line_breaks(text);
    auto lines = split_lines(normal);
    return LineReader(lines, context, 0).read();
}

std::vector<Block> plain_text_lines(std::string_view text) {
    if (markdown_too_large(text)) return {};
    const std::string normal = normalize_line_breaks(text);
    std::vector<Block> out;
    LineSplit split{normal};
    while (auto block = next_plain_text_block(split, parse_inline_markdown)) out.push_back(std::move(*block));
    return out;
}

std::vector<std::string> split_table_row(std::string_view line) {
    std::string_view row = utf8::trim_space(line);
    if (row.starts_with("|")) row.remove_prefix(1);
    if (row.ends_with("|") && !(row.size() >= 2 && row[row.size() - 2] == '\\')) row.remove_suffix(1);
    std::vector<std::string> cells;
    cells.reserve(static_cast<std::size_t>(std::count(row.begin(), row.end(), '|')) + 1);
    // The text between separators is copied in pieces, an escaped "|" ending one.
    std::string cell;
    std::size_t from = 0;
    auto take = [&](std::size_t to) { cell.append(row.substr(from, to - from)); };
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
            take(i);
            cell += '|';
            from = ++i + 1;
        } else if (row[i] == '|') {
            take(i);
            from = i + 1;
            cells.emplace_back(utf8::trim_space(cell));
            cell.clear();
        }
    }
    take(row.size());
    cells.emplace_back(utf8::trim_space(cell));
    return cells;
}

bool is_thematic_break(std::string_view line) {
    char compact[6];
    std::size_t count = 0;
    for (char c : utf8::trim_space(line)) {
        if (c == ' ') continue;
        if (count == 6) return false;
        compact[count++] = c;
    }
    std::string_view kept(compact, count);
    if (kept == "---" || kept == "***" || kept == "___") return true;
    return (count == 4 || count == 5) && kept.find_first_not_of('-') == std::string_view::npos;
}

}  // namespace velto::paste
