/*
 * Turns parsed HTML lists, code, images and tables into model blocks. Lists and table cells hand
 * their content to the general walkers, walk_node and walk_children, and pass a depth along so
 * that nesting stays bounded. A table is built in phases that must keep their order: rows are
 * gathered, cells placed on a grid, the grid made at full size, the contents walked, perhaps on
 * several threads, and at last header rows and column widths worked out. Content that finds no
 * column is handed back to the caller through a separate list.
 */
#include <gumbo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>

#include "core/codelang/codelang.hpp"
#include "core/paste_html/detail.hpp"
#include "core/utf8/utf8.hpp"

namespace velto::paste {

using detail::hex_digit;
using detail::child_nodes;
using detail::is_element;

namespace {

// Gives nothing when the attribute is absent or parse_unsigned can't read it, so each caller
// supplies its own default.
std::optional<std::uint32_t> read_trimmed_unsigned(const HtmlNode* node, std::string_view name) {
    // Read in place when well formed, as nearly every value is: the spans of
    // every cell of a large table are asked for.
    auto value = detail::raw_attribute(node, name);
    if (!value) return std::nullopt;
    if (utf8::is_valid(*value)) return parse_unsigned(trim_space(*value));
    // The repaired string is a temporary that lives to the end of this expression; the number has
    // to be parsed here, before the view into it dangles.
    return parse_unsigned(trim_space(utf8::repair(*value)));
}

// "a%20b" becomes "a b", while a "%" without two hex digits after it is copied as it stands. The
// result is raw bytes and may not be valid UTF-8, so image_block repairs it afterwards.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The texts of a cell's blocks, children included, joined by spaces.
model::RichText cell_text(const model::BlockList& blocks) {
    model::RichText out;
    model::walk_blocks(blocks, [&](const model::Block& block) {
        if (block.text.text.empty()) return;
        if (!out.text.empty()) out.push_styled(" ", model::TextStyle{});
        out.append(block.text);
    });
    return out;
}

// The paste puts no table inside a table cell, but keeps its text: each
// inner row becomes one paragraph, its cells separated by a tab.
std::vector<model::Block> without_inner_tables(std::vector<model::Block> content, std::uint8_t align) {
    // Most contents hold no table, and this check returns the list by move without building a
    // second one.
    if (std::none_of(content.begin(), content.end(),
                     [](const model::Block& b) { return b.tag() == model::BlockTag::Table; }))
        return content;
    std::vector<model::Block> out;
    for (auto& block : content) {
        const auto* table = model::get_if<model::Table>(&block.kind);
        if (!table) {
            out.push_back(std::move(block));
            continue;
        }
        for (const auto& row : table->rows) {
            model::RichText line;
            bool first = true;
            for (const auto& cell : row) {
                // A covered place belongs to a cell that spans over it and has no text of its own;
                // counting it would add a stray tab. A row with cells "a" and "b" becomes "a\tb".
                if (cell.is_covered()) continue;
                if (!first) line.push_styled("\t", model::TextStyle{});
                first = false;
                line.append(cell_text(cell.blocks));
            }
            // A row of blank cells is only tabs by now, which trim to nothing, so it leaves no
            // empty paragraph behind.
            if (trim_space(line.text).empty()) continue;
            model::Block paragraph = model::Block::of_kind(model::BlockKind::Paragraph{});
            paragraph.text = std::move(line);
            paragraph.align = alignment_of(align);
            out.push_back(std::move(paragraph));
        }
    }
    return out;
}

}  // namespace

namespace {

// The content of a list: its items, the lists nested in it, and what stands
// between them, walked as it would be outside the list, text and inline
// elements alike, and ended before the next item. Items inside formatting
// (which the parser opens again in front of them) count as the list's own.
struct ListContent {
    // `out` may already hold blocks from before the list. `first` remembers where the list begins,
    // and out.size() == first means that it has added nothing yet.
    std::vector<model::Block>& out;
    bool numbered;
    std::optional<std::uint32_t> start;
    // The items go straight into `out`: a list of a million items is moved once.
    std::size_t first = out.size();
    model::RichText loose;

    // Calls itself for formatting elements with their inner style, so that an item inside bold
    // text lands in the same `out` with that style. Loose text gathers in `loose` and is flushed
    // before each item or nested list to keep the document's order; what remains after the last
    // one is flushed by list_items.
    void walk(const HtmlNode* parent, const PasteStyle& style, std::size_t depth) {
        for (const HtmlNode* child : child_nodes(parent)) {
            if (!is_element(child)) {
                walk_node(child, style, out, loose, depth + 1);
                continue;
            }
            const std::string name_text = element_name(child);
            const std::string_view name = name_text;
            if (name == "li") {
                flush_paragraphs(loose, style.align, out);
                std::optional<std::uint32_t> number;
                // The list's start number goes to its first item alone, and only if it isn't 1.
                // For start="5" the first item carries 5 and the later ones carry no number of
                // their own, unless they have a value attribute.
                if (start && *start != 1 && out.size() == first) number = start;
                out.push_back(list_item(child, style, numbered, number, depth + 1));
            } else if ((name == "ul" || name == "ol") && depth + 1 < MAX_HTML_DEPTH) {
                flush_paragraphs(loose, style.align, out);
                // With no block before it, a nested list has nothing to hang under, so its items
                // join this list's level. Otherwise they become children of the last block, which
                // is why they are gathered apart first: writing to `out` directly would make them
                // siblings.
                if (out.size() == first) {
                    list_items(child, style, out, name == "ol", depth + 1);
                } else {
                    std::vector<model::Block> nested;
                    list_items(child, style, nested, name == "ol", depth + 1);
                    model::Block& last = out.back();
                    for (auto& block : nested) last.children.push_back(std::move(block));
                }
            } else if (auto inner = depth + 1 < MAX_HTML_DEPTH ? inline_wrapper_style(child, style) : std::nullopt) {
                walk(child, *inner, depth + 1);
            } else {
                walk_node(child, style, out, loose, depth + 1);
            }
        }
    }
};

}  // namespace

// The content object only borrows `out`, so its items are in place once the walk ends; the last
// flush adds the text that followed the final item.
void list_items(const HtmlNode* list, const PasteStyle& style, std::vector<model::Block>& out, bool numbered,
                std::size_t depth) {
    ListContent content{out, numbered, read_trimmed_unsigned(list, "start")};
    content.walk(list, style, depth);
    flush_paragraphs(content.loose, style.align, out);
}

// The kind is settled by the first match: a data-list mark, then a checkbox within the item, then
// the numbering of the list. An unknown data-list value falls through to the later tests.
model::Block list_item(const HtmlNode* item, const PasteStyle& style, bool numbered,
                       std::optional<std::uint32_t> number, std::size_t depth) {
    model::BlockKind kind = model::BlockKind::Bulleted{};
    auto data_list = html_attribute(item, "data-list");
    Checkbox box = Checkbox::None;
    if (data_list && *data_list == "done") {
        kind = model::BlockKind::Todo{true};
    } else if (data_list && (*data_list == "todo" || *data_list == "check" || *data_list == "undone")) {
        kind = model::BlockKind::Todo{false};
    } else if (box = checkbox_state(item); box != Checkbox::None) {
        kind = model::BlockKind::Todo{box == Checkbox::Checked};
    } else if (numbered) {
        auto value = read_trimmed_unsigned(item, "value");
        // The item's own value attribute wins over the number handed down from the list's start.
        kind = model::BlockKind::Numbered{value ? value : number};
    }
    model::Block block = model::Block::of_kind(std::move(kind));
    std::vector<model::Block> content;
    walk_children(item, style, content, depth);
    std::size_t first = 0;
    // A leading paragraph without children becomes the item's own text and is skipped below; the
    // other blocks become its children. Content of a paragraph and a table gives an item with text
    // and one child, whereas content that starts with a table leaves the text empty.
    if (!content.empty() && content.front().tag() == model::BlockTag::Paragraph && content.front().children.empty()) {
        block.text = std::move(content.front().text);
        first = 1;
    }
    for (std::size_t i = first; i < content.size(); ++i) block.children.push_back(std::move(content[i]));
    return block;
}

// Searches below the item with a stack of its own instead of recursion, so deeply nested markup
// can't exhaust the call stack.
Checkbox checkbox_state(const HtmlNode* item) {
    std::vector<const HtmlNode*> stack;
    detail::push_children(stack, item);
    while (!stack.empty()) {
        const HtmlNode* node = stack.back();
        stack.pop_back();
        if (!is_element(node)) continue;
        const std::string name_text = element_name(node);
        const std::string_view name = name_text;
        // A checkbox in a nested list belongs to an item of that list. Without this skip, a plain
        // item with a to-do list under it would turn into a to-do itself.
        if (name == "ul" || name == "ol") continue;
        if (name == "input") {
            auto type = html_attribute(node, "type");
            if (type && detail::ascii_lower(*type) == "checkbox")
                return html_attribute(node, "checked") ? Checkbox::Checked : Checkbox::Unchecked;
        }
        detail::push_children(stack, node);
    }
    return Checkbox::None;
}

// Appends to `out` and looks at its last character, so text already there takes part in the line
// breaks. The explicit stack again keeps deep nesting off the call stack.
void code_text(const HtmlNode* node, std::string& out) {
    std::vector<const HtmlNode*> stack{node};
    while (!stack.empty()) {
        const HtmlNode* at = stack.back();
        stack.pop_back();
        if (detail::is_text_node(at)) {
            // Pages often write the indentation of code with no-break spaces, which compilers and
            // interpreters commonly reject; they become ordinary spaces here.
            out += replace_char_with_space(detail::ParserText(at).view(), U'\u00A0');
            continue;
        }
        if (is_element(at)) {
            const std::string name_text = element_name(at);
            const std::string_view name = name_text;
            if (name == "br") {
                out.push_back('\n');
                continue;
            }
            if (detail::is_dropped_name(name)) continue;
            // A line-like element starts a new line only if the text isn't at the start of one
            // already, so "<div>a</div><div>b</div>" gives "a\nb" with no blank line at the front
            // or between.
            if ((name == "p" || name == "li" || name == "tr" || name == "div") && !out.empty() && out.back() != '\n')
                out.push_back('\n');
        }
        detail::push_children(stack, at);
    }
}

// Looks at the pre first, then at its direct code children, then at its parent. For each of them
// the data attributes come before the classes, and the first hit ends the search, so a class on
// the pre wins over a data attribute on its parent.
std::optional<std::string> code_language(const HtmlNode* pre) {
    std::vector<const HtmlNode*> candidates{pre};
    for (const HtmlNode* child : child_nodes(pre))
        if (is_element(child) && std::string_view(element_name(child)) == "code") candidates.push_back(child);
    if (is_element(pre->parent)) candidates.push_back(pre->parent);
    for (const HtmlNode* candidate : candidates) {
        for (std::string_view attr : {"data-lark-language", "data-lang", "data-language"}) {
            auto value = html_attribute(candidate, attr);
            if (value && !trim_space(*value).empty()) return *value;
        }
        auto classes = html_attribute(candidate, "class");
        if (!classes) continue;
        auto tokens = detail::class_tokens(*classes);
        if (std::find(tokens.begin(), tokens.end(), detail::HIGHLIGHT_CLASS) != tokens.end()) {
            // Beside the highlight class, the first class that isn't one of the highlighter's own
            // "hljs-" names is taken for the language.
            for (std::string_view token : tokens)
                if (token != detail::HIGHLIGHT_CLASS && !token.starts_with("hljs-")) return std::string(token);
        }
        // The size test passes over a class that is nothing but the prefix, which would otherwise
        // give an empty language name.
        for (std::string_view token : tokens)
            for (std::string_view prefix : detail::LANGUAGE_CLASS_PREFIXES)
                if (token.size() > prefix.size() && token.starts_with(prefix))
                    return std::string(token.substr(prefix.size()));
    }
    return std::nullopt;
}

model::Block code_block(const HtmlNode* pre) {
    std::string text;
    code_text(pre, text);
    text = utf8::line_feeds_only(text);
    // Takes away one closing line break and no more: "a\n\n" keeps its blank last line as "a\n".
    // This comes after line_feeds_only so that only "\n" has to be looked for.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    auto language = code_language(pre);
    model::BlockKind::Code kind;
    kind.language = language ? model::canonical_code_language(*language) : std::string("Plain Text");
    model::Block block = model::Block::of_kind(std::move(kind));
    block.text.push_styled(text, model::TextStyle{});
    return block;
}

// Gives nothing for a missing src or an address of another kind, such as a relative path, which
// has no base to resolve against here. Web and data addresses keep their own spelling, as the
// lowered copy serves only for the test.
std::optional<model::Block> image_block(const HtmlNode* img) {
    auto src = html_attribute(img, "src");
    if (!src) return std::nullopt;
    std::string value(trim_space(*src));
    std::string lowered = detail::ascii_lower(value);
    std::string address;
    if (lowered.starts_with("http://") || lowered.starts_with("https://") || lowered.starts_with("data:image/"))
        address = value;
    else if (value.starts_with("file://")) address = utf8::repair(percent_decode(std::string_view(value).substr(7)));
    else return std::nullopt;
    model::ImageBlock image;
    image.source = model::MediaSource{"src", std::move(address)};
    model::Block block = model::Block::of_kind(std::move(image));
    block.align = model::Alignment::Center;
    return block;
}

std::optional<model::ColorName> nearest_colour_name(const CssColor& colour, std::span<const std::string_view> names,
                                                    std::optional<model::ModelColor> (*colour_of)(std::string_view)) {
    return nearest_color_name(colour.red, colour.green, colour.blue, names, colour_of);
}

// Finds the rows directly under the node and inside its sections, in document order. It doesn't go
// into rows or cells, so the rows of an inner table aren't mixed in. The flag is true for rows
// under a thead and passes down unchanged through tbody and tfoot.
std::vector<TableRow> table_rows(const HtmlNode* node, bool header) {
    std::vector<TableRow> rows;
    auto visit = [&](auto&& self, const HtmlNode* at, bool flag, std::size_t level) -> void {
        if (level > MAX_HTML_DEPTH) return;
        for (const HtmlNode* child : child_nodes(at)) {
            const GumboTag tag = detail::tag_of(child);
            if (tag == GUMBO_TAG_TR) rows.push_back({child, flag});
            else if (tag == GUMBO_TAG_THEAD) self(self, child, true, level + 1);
            else if (tag == GUMBO_TAG_TBODY || tag == GUMBO_TAG_TFOOT) self(self, child, flag, level + 1);
        }
    };
    visit(visit, node, header, 0);
    return rows;
}

// A width in the style wins over the width attribute, and the first such declaration counts. Once
// a style width is found the attribute isn't consulted, even if the style's value can't be read as
// a number.
std::optional<float> element_width(const HtmlNode* node) {
    std::optional<std::string> value;
    for (const auto& d : style_declarations(node))
        if (d.property == "width") {
            value = d.value;
            break;
        }
    if (!value) value = html_attribute(node, "width");
    if (!value) return std::nullopt;
    std::string_view v = trim_space(*value);
    if (v.ends_with("px")) v.remove_suffix(2);
    auto width = detail::read_float(v);
    if (!width || *width <= 0) return std::nullopt;
    return width;
}

// Several `parts` are read as one table, their rows following one another. Gives nothing if there
// are no rows or no cells. With a null `overflow` the cells past the column limit are left out;
// otherwise their content is appended there in cell order.
std::optional<model::Block> table_block(std::span<const HtmlNode* const> parts, std::uint8_t align, std::size_t depth,
                                        std::vector<model::Block>* overflow) {
    std::vector<TableRow> rows;
    for (const HtmlNode* part : parts) {
        std::vector<TableRow> more = table_rows(part, false);
        if (rows.empty()) rows = std::move(more);
        else rows.insert(rows.end(), more.begin(), more.end());
    }
    const std::size_t row_count = rows.size();
    // The XML reader keeps no more columns than this, so cells past it would
    // vanish on the next load; their content goes after the table instead.
    const std::size_t column_limit =
        std::min(MAX_TABLE_COLUMNS, std::max<std::size_t>(1, MAX_TABLE_CELLS / std::max<std::size_t>(row_count, 1)));
    std::vector<model::TableRow> grid(row_count);
    // Which grid places a cell covers, row after row of `column_limit`: one
    // list for the whole table, where a list per row cost an allocation each.
    std::vector<bool> taken(row_count * column_limit, false);
    auto is_taken = [&](std::size_t r, std::size_t c) { return taken[r * column_limit + c]; };
    std::vector<bool> header_like(row_count, false);
    // A span that is missing, unreadable or 0 counts as 1, so a cell takes at least one place.
    auto span_of = [](const HtmlNode* cell, std::string_view name) -> std::uint32_t {
        auto value = read_trimmed_unsigned(cell, name);
        return value && *value > 0 ? *value : 1;
    };
    // The cells are placed first, in order, and their content walked after,
    // side by side for a large table: each cell has a place of its own.
    struct CellJob {
        const HtmlNode* node = nullptr;
        std::size_t row = 0, column = 0;
        std::uint32_t colspan = 1, rowspan = 1;
        bool overflow = false;  // past the column limit: its content follows the table
    };
    std::vector<CellJob> jobs;
    // Room for every child of the rows, mapped at once but touched only as
    // the jobs fill it.
    std::size_t children = 0;
    for (const TableRow& row : rows)
        if (const GumboVector* cells = detail::children_of(row.element)) children += cells->length;
    detail::reserve_large(jobs, children);
    // As wide as the widest row the cells reach.
    std::size_t columns = 0;
    for (std::size_t r = 0; r < row_count; ++r) {
        std::size_t cursor = 0;
        std::size_t cells = 0, th_cells = 0;
        for (const HtmlNode* child : child_nodes(rows[r].element)) {
            const GumboTag tag = detail::tag_of(child);
            if (tag != GUMBO_TAG_TD && tag != GUMBO_TAG_TH) continue;
            // Counted before the column limit is tested, so cells past the limit still have a say
            // in whether the row is all headers.
            ++cells;
            if (tag == GUMBO_TAG_TH) ++th_cells;
            std::size_t column = cursor;
            while (column < column_limit && is_taken(r, column)) ++column;
            if (column >= column_limit) {
                if (overflow) jobs.push_back({.node = child, .row = r, .overflow = true});
                continue;
            }
            std::uint32_t colspan = std::min(span_of(child, "colspan"), MAX_TABLE_COLSPAN);
            // Spans are cut to the grid's right edge here and to the last row below, which keeps
            // the marking loop inside `taken`.
            colspan = static_cast<std::uint32_t>(std::min<std::size_t>(colspan, column_limit - column));
            std::uint32_t rowspan = span_of(child, "rowspan");
            rowspan = static_cast<std::uint32_t>(std::min<std::size_t>(rowspan, row_count - r));
            columns = std::max<std::size_t>(columns, column + colspan);
            // Marks the cell's own place as well as those it spans. If the first cell of row 0 has
            // a rowspan of 2, place (1, 0) is taken and the first cell of row 1 moves on to column
            // 1.
            for (std::size_t rr = r; rr < r + rowspan; ++rr)
                for (std::size_t c = column; c < column + colspan; ++c) taken[rr * column_limit + c] = true;
            cursor = column + colspan;
            jobs.push_back({child, r, column, colspan, rowspan});
        }
        header_like[r] = cells > 0 && cells == th_cells;
    }
    // Every row is made at its full width at once, a place no cell reaches
    // getting an empty cell of its own, a cell's place the placeholder its
    // content replaces: rows grown cell by cell were copied as they grew.
    if (columns > 0) {
        // This has to be done before any content is walked: tasks on different threads write into
        // `grid` without a lock, which works only because no row is resized any more and each job
        // has its own place.
        for (std::size_t r = 0; r < row_count; ++r) {
            grid[r].reserve(columns);
            for (std::size_t c = 0; c < columns; ++c)
                grid[r].push_back(is_taken(r, c) ? model::TableCell::covered() : model::TableCell::create());
        }
    }
    // Each run of cells gathers what follows the table in its own list, the
    // lists then joined in order.
    constexpr std::size_t CELLS_PER_TASK = 2048;
    // The division rounds up: 5000 jobs make 3 tasks, the last with jobs 4096 to 4999, and no jobs
    // make no tasks.
    std::vector<std::vector<model::Block>> overflowed((jobs.size() + CELLS_PER_TASK - 1) / CELLS_PER_TASK);
    // `content` is the task's own list, emptied for each cell and kept for
    // the next, so that a cell costs no list of its own.
    auto walk_cell = [&](const CellJob& job, std::vector<model::Block>& content, std::vector<model::Block>& after) {
        if (job.overflow) {
            walk_children(job.node, PasteStyle{}, after, depth + 2);
            return;
        }
        std::vector<StyleDeclaration> declarations = style_declarations(job.node);
        // A cell starts from a fresh style, so of the surroundings only the table's alignment
        // reaches it, and only where the cell sets none itself.
        PasteStyle cell_style;
        std::uint8_t own = element_alignment(job.node, declarations);
        cell_style.align = own != ALIGN_UNSET ? own : align;
        content.clear();
        walk_children(job.node, cell_style, content, depth + 2);
        content = without_inner_tables(std::move(content), cell_style.align);
        // A cell holds at least one block, so an empty one gets an empty paragraph with the cell's
        // alignment.
        if (content.empty()) {
            model::Block empty = model::Block::of_kind(model::BlockKind::Paragraph{});
            empty.align = alignment_of(cell_style.align);
            content.push_back(std::move(empty));
        }
        model::TableCell& cell = grid[job.row][job.column];
        cell.blocks =
            model::BlockList(std::make_move_iterator(content.begin()), std::make_move_iterator(content.end()));
        cell.colspan = job.colspan;
        cell.rowspan = job.rowspan;
    };
    auto walk_cells = [&](std::size_t task) {
        const std::size_t begin = task * CELLS_PER_TASK, end = std::min(jobs.size(), (task + 1) * CELLS_PER_TASK);
        // Nearly every cell past the limit gives one block.
        detail::reserve_large(overflowed[task],
                              static_cast<std::size_t>(std::count_if(jobs.begin() + static_cast<std::ptrdiff_t>(begin),
                                                                     jobs.begin() + static_cast<std::ptrdiff_t>(end),
                                                                     [](const CellJob& job) { return job.overflow; })));
        std::vector<model::Block> content;
        for (std::size_t i = begin; i < end; ++i) walk_cell(jobs[i], content, overflowed[task]);
    };
    if (overflowed.size() == 1) walk_cells(0);
    else if (overflowed.size() > 1) detail::run_side_by_side(overflowed.size(), walk_cells);
    if (overflow) {
        std::size_t total = overflow->size();
        for (const auto& part : overflowed) total += part.size();
        detail::reserve_large(*overflow, total);
        // Joined by task number and not by finishing time, so the order is the same however the
        // threads ran.
        for (auto& part : overflowed) std::move(part.begin(), part.end(), std::back_inserter(*overflow));
    }
    // Tested only after the cells are placed, as `columns` isn't known before; from here on
    // rows.front() and header_like.front() exist.
    if (row_count == 0 || columns == 0) return std::nullopt;
    model::Table result;
    // If the first row stands in a thead, the unbroken run of such rows at the top forms the
    // header. Otherwise a first row made up of th cells alone counts as one header row.
    if (rows.front().header) {
        std::size_t count = 0;
        while (count < row_count && rows[count].header) ++count;
        result.header_rows = count;
    } else {
        result.header_rows = header_like.front() ? 1 : 0;
    }
    std::vector<std::optional<float>> widths(columns);
    std::size_t col = 0;
    // Advances `col` even when the element names no width, so that later col elements still meet
    // their own columns. The bound on `columns` also ends the loop early for a huge span.
    auto apply_col = [&](const HtmlNode* element) {
        std::uint32_t span = 1;
        if (auto value = html_attribute(element, "span")) span = parse_unsigned(*value).value_or(1);
        auto width = element_width(element);
        for (std::uint32_t k = 0; k < span && col < columns; ++k, ++col) widths[col] = width;
    };
    for (const HtmlNode* table : parts)
        for (const HtmlNode* child : child_nodes(table)) {
            if (!is_element(child)) continue;
            const std::string name_text = element_name(child);
            const std::string_view name = name_text;
            if (name == "col") {
                apply_col(child);
            } else if (name == "colgroup") {
                for (const HtmlNode* inner : child_nodes(child))
                    if (is_element(inner) && std::string_view(element_name(inner)) == "col") apply_col(inner);
            }
        }
    // Fills the gaps that col elements left from the first row, where no rowspan from above can
    // shift a cell, so adding up the colspans gives the column. They are uncapped here, hence the
    // 64-bit sum and the test against `columns`.
    std::uint64_t cursor = 0;
    for (const HtmlNode* child : child_nodes(rows.front().element)) {
        const GumboTag tag = detail::tag_of(child);
        if (tag != GUMBO_TAG_TD && tag != GUMBO_TAG_TH) continue;
        std::uint32_t colspan = span_of(child, "colspan");
        // A cell over several columns says nothing about how its width is shared among them, so
        // only single-column cells count.
        if (colspan == 1 && cursor < columns && !widths[cursor]) widths[cursor] = element_width(child);
        cursor += colspan;
    }
    result.widths.reserve(columns);
    // Widths are rounded and kept at 50 or more, with 100 for an unknown one: 120.4 becomes 120
    // and 30 becomes 50.
    for (const auto& width : widths) result.widths.push_back(width ? std::max(std::round(*width), 50.0f) : 100.0f);
    result.rows = std::move(grid);
    // Runs last, when header rows, widths and cells are all in place.
    result.normalize();
    model::Block block = model::Block::of_kind(std::move(result));
    return block;
}

}  // namespace velto::paste
