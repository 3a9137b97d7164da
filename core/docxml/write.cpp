/*
 * Turns a document model into XML text. write_document writes the title and hands the blocks to
 * write_blocks, which groups list items and passes other blocks to write_block; both come back to
 * write_blocks for children, and write_runs writes styled text. The shared flag COMPACT is
 * switched on while a table cell is written, because line feeds are then stripped from the cell,
 * and must be put back afterwards. written_depth works out element nesting without writing and so
 * has to follow the writers' tag structure. inline_object_xml builds the snippet for one inline
 * value and passes it through the parser.
 */
#include <cmath>

#include <fmt/format.h>

#include "core/codelang/codelang.hpp"
#include "core/docxml/detail.hpp"
#include "core/docxml/docxml.hpp"
#include "core/model/kind_facts.hpp"
#include "core/time/time.hpp"

namespace velto::docxml {

using model::Block;
using model::BlockKind;
using model::BlockTag;

namespace {

// Two spaces per level. In compact mode nothing is written, since blanks left over after the line
// feeds are stripped would become part of the cell's content.
void indent(std::string& out, std::size_t depth) {
    if (!COMPACT) out.append(2 * depth, ' ');
}

// Callers write the tag name first and the closing bracket last; this goes in between.
void attr(std::string& out, std::string_view name, std::string_view value) { append_attribute(out, name, value); }

// Snippets and raw elements keep their line feeds inside text and attribute
// values; in a cell those must survive the removal of line feeds.
void append_verbatim(std::string& out, std::string_view xml) {
    // Outside a cell, or without a line feed, the text is copied unchanged. In a cell "a\nb"
    // becomes "a&#10;b", which has no raw line feed left for write_table_rows to strip.
    if (!COMPACT || xml.find('\n') == std::string_view::npos) {
        out.append(xml);
        return;
    }
    for (char c : xml) {
        if (c == '\n') out.append("&#10;");
        else out.push_back(c);
    }
}

// Left alignment is expressed by leaving the attribute out. write_image does not use this helper
// because it spells out "left" too.
void align_attr(std::string& out, model::Alignment align) {
    if (align == model::Alignment::Center) out.append(" align=\"center\"");
    else if (align == model::Alignment::Right) out.append(" align=\"right\"");
}

// A background set on a kind that does not take one is dropped here, so the model may carry it
// without it reaching the output.
void background_attr(std::string& out, const Block& block) {
    if (block.background && takes_background(block)) attr(out, "background-color", *block.background);
}

// align and background-color, in that order.
void common_attrs(std::string& out, const Block& block) {
    align_attr(out, block.align);
    background_attr(out, block);
}

// Folding is written for text kinds alone. List items do not pass through here: write_list_item
// adds the same attribute itself.
void folded_attr(std::string& out, const Block& block) {
    if (block.folded && model::is_text_kind(block.tag())) out.append(" folded=\"true\"");
}

// The line break between a block's text and its first child. The reader
// cuts spaces and tabs from text that runs straight into a child block, so
// in a cell, where line feeds are removed, a text ending in one keeps the
// break as a character reference: the blank then reads back as written.
void break_before_children(const Block& block, std::string& out) {
    const std::string_view text = block.text.text;
    if (COMPACT && !text.empty() && (text.back() == ' ' || text.back() == '\t')) out.append("&#10;");
    else out.push_back('\n');
}

// The caller has already written the opening tag and the text. Without children the close follows
// the text directly, as in "<p>text</p>"; with children it goes on its own indented line.
void children_then_close(const Block& block, std::string& out, std::size_t depth, std::string_view close) {
    if (!block.children.empty()) {
        break_before_children(block, out);
        write_blocks(block.children, out, depth + 1);
        indent(out, depth);
    }
    out.append(close);
    out.push_back('\n');
}

// For elements that hold blocks and no text of their own. The caller leaves the opening tag
// unfinished after its attributes, and the first append completes it. An empty child list still
// gives an opening and a closing line.
void container_children(const Block& block, std::string& out, std::size_t depth, std::string_view close) {
    out.append(">\n");
    write_blocks(block.children, out, depth + 1);
    indent(out, depth);
    out.append(close);
    out.push_back('\n');
}

// The reader's default stands in for a ratio it could not read.
std::string ratio_text(float ratio) { return std::isfinite(ratio) ? format_number(ratio) : std::string("0.5"); }

// Writes the rows of one section, with header telling whether they belong to the head. The depth
// passed in is that of the table element, hence the two extra levels for each row.
void write_table_rows(const model::Table& table, std::span<const model::TableRow> rows, bool header, std::string& out,
                      std::size_t depth) {
    std::string cell_text;
    for (const auto& row : rows) {
        indent(out, depth + 2);
        out.append("<tr>");
        for (std::size_t i = 0; i < row.size(); ++i) {
            const auto& cell = row[i];
            // A colspan of 0 marks a cell that produces no element of its own. The index still
            // moves on, so the header column test below looks at the position in the row and not
            // at the first cell written.
            if (cell.colspan == 0) continue;
            // Every cell in a head row is a th. In body rows this holds for position 0 alone, and
            // only when the table has a header column.
            const char* tag = (header || (i == 0 && table.header_column)) ? "th" : "td";
            out.push_back('<');
            out.append(tag);
            if (cell.background) attr(out, "background-color", *cell.background);
            if (cell.valign) attr(out, "vertical-align", *cell.valign);
            if (cell.colspan > 1) out.append(fmt::format(" colspan=\"{}\"", cell.colspan));
            if (cell.rowspan > 1) out.append(fmt::format(" rowspan=\"{}\"", cell.rowspan));
            out.push_back('>');
            cell_text.clear();
            // The old value is saved because a cell can itself contain a table. When the inner
            // cell ends, the flag goes back to true and the rest of the outer cell stays compact;
            // a plain reset to false would bring back indentation halfway through.
            const bool was = COMPACT;
            COMPACT = true;
            write_blocks(cell.blocks, cell_text, 0);
            COMPACT = was;
            // The line feeds dropped here are layout put in by the block writers. Those that must
            // be kept were already turned into character references by append_verbatim and
            // break_before_children, which is why the flag has to be set before the blocks are
            // written.
            for (char c : cell_text)
                if (c != '\n') out.push_back(c);
            out.append("</");
            out.append(tag);
            out.push_back('>');
        }
        out.append("</tr>\n");
    }
}

// Writes column widths, then an optional head, then the body. The body element is written even
// when no rows are left for it.
void write_table(const Block& block, const model::Table& table, std::string& out, std::size_t depth) {
    out.append("<table");
    align_attr(out, block.align);
    out.append(">\n");
    indent(out, depth + 1);
    out.append("<colgroup>");
    for (float w : table.widths) {
        out.append("<col width=\"");
        // A width the reader could not use would come back as its default.
        out.append(std::isfinite(w) ? format_number(w) : std::string("100"));
        out.append("\"/>");
    }
    out.append("</colgroup>\n");
    // header_rows may exceed the number of rows, and first() and subspan() need a count within
    // range. With header_rows 3 and 2 rows, head is 2, both rows go into the head and the body is
    // empty.
    const std::size_t head = std::min<std::size_t>(table.header_rows, table.rows.size());
    std::span<const model::TableRow> rows = table.rows;
    if (head > 0) {
        indent(out, depth + 1);
        out.append("<thead>\n");
        write_table_rows(table, rows.first(head), true, out, depth);
        indent(out, depth + 1);
        out.append("</thead>\n");
    }
    indent(out, depth + 1);
    out.append("<tbody>\n");
    write_table_rows(table, rows.subspan(head), false, out, depth);
    indent(out, depth + 1);
    out.append("</tbody>\n");
    indent(out, depth);
    out.append("</table>\n");
}

// Writes a single element without children. A negative start time is written as 0, and a timing
// value other than 1 is written as a duration.
void write_countdown(const Block& block, const model::CountdownBlock& c, std::string& out) {
    float duration = static_cast<float>(c.duration);
    out.append(fmt::format("<countdown duration=\"{}\" start-time=\"{}\" notify=\"{}\"", format_number(duration),
                           std::max<std::int64_t>(c.start_time, 0), c.notify ? "true" : "false"));
    attr(out, "color", c.color);
    out.append(c.timing == 1 ? " timing=\"date\"" : " timing=\"duration\"");
    // The four unit flags are written together or not at all: one that is set brings the other
    // three along as explicit "false" values.
    if (c.days || c.hours || c.minutes || c.seconds)
        out.append(fmt::format(" days=\"{}\" hours=\"{}\" minutes=\"{}\" seconds=\"{}\"", c.days, c.hours, c.minutes,
                               c.seconds));
    // The time depends on the date: with an empty date neither is written, even if a time is set.
    if (!c.date.empty()) {
        attr(out, "date", c.date);
        attr(out, "time", c.time);
    }
    align_attr(out, block.align);
    out.append("/>\n");
}

void write_image(const Block& block, const model::ImageBlock& image, std::string& out) {
    out.append("<img");
    // The kind names the attribute the source was read from. Any other kind
    // could clash with the attributes below and make the file unreadable.
    const std::string& kind = image.source.kind;
    const bool known = kind == "path" || kind == "href" || kind == "src";
    attr(out, known ? std::string_view(kind) : std::string_view("src"), image.source.value);
    // A width or height that is missing or not finite is left out, so no "nan" or "inf" reaches
    // the file.
    if (image.width && std::isfinite(*image.width)) attr(out, "width", format_number(*image.width));
    if (image.height && std::isfinite(*image.height)) attr(out, "height", format_number(*image.height));
    if (image.caption && !image.caption->empty()) attr(out, "caption", *image.caption);
    if (image.crop) {
        const auto& c = *image.crop;
        const float v[4] = {c.left, c.top, c.right, c.bottom};
        // The crop needs all four edges. If one is not finite the whole attribute is dropped, as a
        // list with a gap would shift the meaning of the remaining numbers.
        if (std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && std::isfinite(v[3])) {
            auto texts = format_float_list(v);
            attr(out, "crop", fmt::format("{},{},{},{}", texts[0], texts[1], texts[2], texts[3]));
        }
    }
    // Unlike align_attr, this writes the left case explicitly, so an image has an align attribute
    // whatever its alignment.
    out.append(block.align == model::Alignment::Center  ? " align=\"center\""
               : block.align == model::Alignment::Right ? " align=\"right\""
                                                        : " align=\"left\"");
    out.append("/>\n");
}

// An open mark element of write_runs.
struct Mark {
    int kind = 0;  // 0 span, 1 a, 2 b, 3 em, 4 u, 5 del, 6 code
    // For a span, first is the text color and second the background, and either may be null. For a
    // link, first is the address and must be set. The other kinds leave both null. The pointers
    // refer to strings inside the run's style, so the RichText has to outlive the marks.
    const std::string* first = nullptr;
    const std::string* second = nullptr;

    // Compares the strings by content, not by address. Two runs each hold their own copy of a
    // color, and equal copies must match for write_runs to keep one element open across both.
    bool operator==(const Mark& o) const {
        auto same = [](const std::string* a, const std::string* b) { return (!a && !b) || (a && b && *a == *b); };
        return kind == o.kind && same(first, o.first) && same(second, o.second);
    }
};

// Indexed by Mark::kind, so the order must stay in step with the numbers listed there and with
// those pushed in write_runs.
constexpr const char* MARK_NAMES[] = {"span", "a", "b", "em", "u", "del", "code"};

void open_mark(std::string& out, const Mark& m) {
    if (m.kind == 0) {
        out.append("<span");
        if (m.first) attr(out, "text-color", *m.first);
        if (m.second) attr(out, "background-color", *m.second);
        out.push_back('>');
    } else if (m.kind == 1) {
        out.append("<a");
        attr(out, "href", *m.first);
        out.push_back('>');
    } else {
        out.push_back('<');
        out.append(MARK_NAMES[m.kind]);
        out.push_back('>');
    }
}

void close_mark(std::string& out, const Mark& m) {
    out.append("</");
    out.append(MARK_NAMES[m.kind]);
    out.push_back('>');
}

// Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10. A three-byte
// character has one lead byte and two continuation bytes, so it counts as 1.
std::size_t count_chars(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Escapes the text between line feeds and puts a br element in place of each one. "a\nb" gives a,
// br, b. A line feed at the end still gives its br, followed by an empty last piece, after which
// the loop returns.
void append_text_with_breaks(std::string& out, std::string_view piece) {
    std::size_t start = 0;
    while (true) {
        std::size_t lf = piece.find('\n', start);
        append_escaped(out, piece.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start));
        if (lf == std::string_view::npos) return;
        out.append("<br/>");
        start = lf + 1;
    }
}

// The attributes carry the stored times unchanged, while the readable text between the tags comes
// from reminder_label, which treats negative times as 0.
std::string reminder_snippet(const model::Reminder& r) {
    std::string s = fmt::format("<time expire-time=\"{}\" notify-time=\"{}\" should-notify=\"{}\"", r.expire_time,
                                r.notify_time, r.should_notify ? "true" : "false");
    if (r.is_whole_day) s.append(" is-whole-day=\"true\"");
    s.push_back('>');
    s.append(escape_xml(model::reminder_label(r, " ")));
    s.append("</time>");
    return s;
}

// Gives the XML for one inline value, with labels and formulas escaped as text. inline_object_xml
// parses the result again, so this need not produce the final form.
std::string snippet_of(const model::InlineValue& value) {
    switch (value.tag()) {
    case model::InlineTag::Formula:
        return "<latex>" + escape_xml(std::get<model::InlineFormula>(value).latex) + "</latex>";
    case model::InlineTag::File: {
        const auto& f = std::get<model::FileCard>(value);
        return source_element(f.source, f.name);
    }
    case model::InlineTag::Button: {
        const auto& b = std::get<model::InlineButton>(value);
        // Indexed by the numeric value of ButtonAction, so a change to that enum needs a matching
        // change here. A value of 3 or more falls back to the first name.
        static constexpr const char* ACTIONS[] = {"OpenLink", "DuplicatePage", "FollowPage"};
        auto action = static_cast<std::size_t>(b.action);
        std::string s = "<button";
        attr(s, "action", action < 3 ? ACTIONS[action] : ACTIONS[0]);
        // The target is tied to the real action value, so a button whose name came from the
        // fallback gets no src.
        if (b.action == model::ButtonAction::OpenLink && !b.target.empty()) attr(s, "src", b.target);
        if (!b.color.empty()) attr(s, "background-color", b.color);
        s.push_back('>');
        s.append(escape_xml(b.label));
        s.append("</button>");
        return s;
    }
    case model::InlineTag::Reminder: return reminder_snippet(std::get<model::Reminder>(value));
    case model::InlineTag::Mention: {
        const auto& m = std::get<model::DocMention>(value);
        std::string s = "<cite type=\"doc\"";
        attr(s, "doc-id", m.doc_id);
        s.append(" file-type=\"docx\">");
        s.append(escape_xml(m.label));
        s.append("</cite>");
        return s;
    }
    case model::InlineTag::Element: return "<" + std::get<model::InlineElement>(value).name + "/>";
    }
    return {};
}

// The depth is that of the surrounding list, which the caller writes; the item sits one level
// deeper and its children two.
void write_list_item(const Block& item, std::string& out, std::size_t depth) {
    indent(out, depth + 1);
    out.append("<li");
    // A number is written only if the item stores an explicit start. Bulleted items fail the
    // get_if and skip this.
    if (const auto* n = std::get_if<BlockKind::Numbered>(&item.kind); n && n->start)
        out.append(fmt::format(" seq=\"{}\"", *n->start));
    common_attrs(out, item);
    if (item.folded) out.append(" folded=\"true\"");
    out.push_back('>');
    write_runs(item.text, out);
    if (!item.children.empty()) {
        // An item without text whose first child is a paragraph would otherwise have that
        // paragraph directly after its opening tag, where it could pass for the item's own text.
        // The empty paragraph stands in front of it and keeps the two cases distinct in the
        // output.
        if (item.text.is_empty() && item.children.front().tag() == BlockTag::Paragraph) out.append("<p></p>");
        break_before_children(item, out);
        write_blocks(item.children, out, depth + 2);
        indent(out, depth + 1);
    }
    out.append("</li>\n");
}

}  // namespace

// Any kind other than "token" is written as a path. Used both for inline file cards and for file
// blocks.
std::string source_element(const model::MediaSource& source, std::string_view name) {
    std::string s = "<source";
    attr(s, source.kind == "token" ? "token" : "path", source.value);
    attr(s, "name", name);
    s.append("/>");
    return s;
}

// Walks the runs with a byte position and keeps a stack of open mark elements, changing just the
// part that differs between neighbours. For a bold "a" and a bold italic "b", the second run
// shares the b element and adds em, giving <b>a<em>b</em></b>.
void write_runs(const model::RichText& rich, std::string& out) {
    const std::string& text = rich.text;
    std::vector<Mark> open;
    std::vector<Mark> wanted;
    // Closes from the innermost mark outwards until keep of them remain, which keeps the elements
    // properly nested.
    auto close_to = [&](std::size_t keep) {
        while (open.size() > keep) {
            close_mark(out, open.back());
            open.pop_back();
        }
    };
    std::size_t pos = 0;
    for (const auto& run : rich.runs) {
        // Run lengths count bytes. Clamping to what is left keeps pos at or below the text size,
        // so neither this subtraction nor substr can go out of range when the runs claim too much.
        std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(run.len, text.size() - pos));
        std::string_view piece = std::string_view(text).substr(pos, len);
        pos += len;
        const auto& st = run.style;
        if (st.object) {
            // An object is written outside all marks, so the stack is emptied first and later runs
            // open theirs anew.
            close_to(0);
            // Each character of the run stands for one copy of the object, so a run over three
            // characters writes the snippet three times.
            for (std::size_t n = count_chars(piece); n > 0; --n) append_verbatim(out, st.object->xml);
            continue;
        }
        // The marks are collected in a fixed order, outermost first. Neighbouring runs can share
        // elements only where these lists agree from the start: bold italic followed by italic
        // shares nothing, so both close and em opens again.
        wanted.clear();
        if (st.color || st.background)
            wanted.push_back({0, st.color ? &*st.color : nullptr, st.background ? &*st.background : nullptr});
        if (st.link) wanted.push_back({1, &*st.link, nullptr});
        if (st.bold) wanted.push_back({2});
        if (st.italic) wanted.push_back({3});
        if (st.underline) wanted.push_back({4});
        if (st.strikethrough) wanted.push_back({5});
        if (st.code) wanted.push_back({6});
        std::size_t same = 0;
        while (same < open.size() && same < wanted.size() && open[same] == wanted[same]) ++same;
        close_to(same);
        for (std::size_t i = same; i < wanted.size(); ++i) {
            open_mark(out, wanted[i]);
            open.push_back(wanted[i]);
        }
        append_text_with_breaks(out, piece);
    }
    close_to(0);
    // Text the runs do not cover is a broken invariant; write it plain rather than lose it.
    if (pos < text.size()) append_text_with_breaks(out, std::string_view(text).substr(pos));
}

// Ordinary blocks are written one by one, while neighbouring list items of the same kind share one
// list. Two bulleted items followed by a numbered one give a ul with two items and then an ol with
// one.
void write_blocks(const model::BlockList& blocks, std::string& out, std::size_t depth) {
    std::size_t i = 0;
    while (i < blocks.size()) {
        const auto kind = blocks[i].tag();
        if (kind != BlockTag::Bulleted && kind != BlockTag::Numbered) {
            write_block(blocks[i], out, depth);
            ++i;
            continue;
        }
        const bool numbered = kind == BlockTag::Numbered;
        indent(out, depth);
        out.append(numbered ? "<ol>\n" : "<ul>\n");
        // Moves the outer index itself. The first item is known to have this kind, so at least one
        // is consumed and the outer loop cannot stall.
        for (; i < blocks.size() && blocks[i].tag() == kind; ++i) write_list_item(blocks[i], out, depth);
        indent(out, depth);
        out.append(numbered ? "</ol>\n" : "</ul>\n");
    }
}

// Indents, writes one block with its children and ends the line. It does not indent again inside a
// case except for inner lines and closing tags.
void write_block(const Block& block, std::string& out, std::size_t depth) {
    indent(out, depth);
    switch (block.tag()) {
    case BlockTag::Paragraph:
        out.append("<p");
        common_attrs(out, block);
        folded_attr(out, block);
        out.push_back('>');
        write_runs(block.text, out);
        children_then_close(block, out, depth, "</p>");
        return;
    case BlockTag::Heading: {
        const auto& h = std::get<BlockKind::Heading>(block.kind);
        // Clamped once and used for both tags, so they match: level 0 gives h1 and level 12 gives
        // h9.
        const int level = std::clamp<int>(h.level, 1, 9);
        out.append(fmt::format("<h{}", level));
        if (h.auto_number) out.append(" seq=\"auto\"");
        common_attrs(out, block);
        folded_attr(out, block);
        out.push_back('>');
        write_runs(block.text, out);
        children_then_close(block, out, depth, fmt::format("</h{}>", level));
        return;
    }
    case BlockTag::Todo:
        out.append(std::get<BlockKind::Todo>(block.kind).done ? "<checkbox done=\"true\"" : "<checkbox done=\"false\"");
        common_attrs(out, block);
        folded_attr(out, block);
        out.push_back('>');
        write_runs(block.text, out);
        children_then_close(block, out, depth, "</checkbox>");
        return;
    case BlockTag::Code: {
        const auto& c = model::get<BlockKind::Code>(block.kind);
        out.append("<pre");
        attr(out, "lang", model::code_language_id(c.language));
        if (c.caption) attr(out, "caption", *c.caption);
        if (c.wrap) out.append(" wrap=\"true\"");
        align_attr(out, block.align);
        out.append("><code>");
        // Code is written as plain text, without marks or br elements, and its children are not
        // visited.
        append_escaped(out, block.text.plain_text());
        out.append("</code></pre>\n");
        return;
    }
    case BlockTag::Quote:
        out.append("<blockquote");
        common_attrs(out, block);
        container_children(block, out, depth, "</blockquote>");
        return;
    case BlockTag::Callout: {
        const auto& c = model::get<BlockKind::Callout>(block.kind);
        out.append("<callout");
        attr(out, "emoji", c.emoji);
        // The callout has its own colors in its kind data, so common_attrs is not used; it could
        // add a second background-color attribute, which XML forbids.
        if (c.background) attr(out, "background-color", *c.background);
        if (c.border) attr(out, "border-color", *c.border);
        if (c.text_color) attr(out, "text-color", *c.text_color);
        align_attr(out, block.align);
        container_children(block, out, depth, "</callout>");
        return;
    }
    case BlockTag::Divider:
        out.append("<hr");
        align_attr(out, block.align);
        out.append("/>\n");
        return;
    case BlockTag::Image: write_image(block, model::get<BlockKind::Image>(block.kind), out); return;
    case BlockTag::Table: write_table(block, model::get<BlockKind::Table>(block.kind), out, depth); return;
    case BlockTag::Grid:
        out.append("<grid");
        align_attr(out, block.align);
        out.append(">\n");
        // Columns are written here and not through write_block. A child that is not a Column still
        // gets a column element around its children, with a ratio of 0.5.
        for (const auto& child : block.children) {
            indent(out, depth + 1);
            const auto* column = std::get_if<BlockKind::Column>(&child.kind);
            out.append(fmt::format("<column width-ratio=\"{}\">\n", ratio_text(column ? column->width_ratio : 0.5f)));
            write_blocks(child.children, out, depth + 2);
            indent(out, depth + 1);
            out.append("</column>\n");
        }
        indent(out, depth);
        out.append("</grid>\n");
        return;
    case BlockTag::Column: {
        out.append(
            fmt::format("<column width-ratio=\"{}\"", ratio_text(std::get<BlockKind::Column>(block.kind).width_ratio)));
        container_children(block, out, depth, "</column>");
        return;
    }
    case BlockTag::SubPageList:
        out.append("<sub-page-list");
        align_attr(out, block.align);
        out.append("/>\n");
        return;
    case BlockTag::Countdown: write_countdown(block, model::get<BlockKind::Countdown>(block.kind), out); return;
    case BlockTag::File: {
        const auto& f = model::get<BlockKind::File>(block.kind);
        // Zero is the card view, and any other value is written as a preview.
        out.append(f.view_type == 0 ? "<figure view-type=\"Card\"" : "<figure view-type=\"Preview\"");
        common_attrs(out, block);
        out.push_back('>');
        out.append(source_element(f.source, f.name));
        out.append("</figure>\n");
        return;
    }
    case BlockTag::Raw:
        // Raw XML is copied without escaping, as it is already markup. Only its line feeds change,
        // and only inside a cell.
        append_verbatim(out, model::get<BlockKind::Raw>(block.kind).xml);
        out.push_back('\n');
        return;
    case BlockTag::Bulleted:
    case BlockTag::Numbered: {
        // Only write_blocks groups list items; a lone item still gets its list.
        const bool numbered = block.tag() == BlockTag::Numbered;
        out.append(numbered ? "<ol>\n" : "<ul>\n");
        write_list_item(block, out, depth);
        indent(out, depth);
        out.append(numbered ? "</ol>\n" : "</ul>\n");
        return;
    }
    }
}

// The title element comes first and is written even when the title is empty; the blocks follow at
// depth 0 with no element around them.
std::string write_document(const model::Document& document) {
    std::string out;
    out.reserve(256);
    out.append("<title");
    if (document.icon) attr(out, "icon", *document.icon);
    if (document.cover) {
        attr(out, "cover", document.cover->path);
        // A position that is not a finite number is left out, which reads back as 0.
        if (document.cover->x != 0.0f && std::isfinite(document.cover->x))
            attr(out, "cover-x", format_shortest(document.cover->x));
        if (document.cover->y != 0.0f && std::isfinite(document.cover->y))
            attr(out, "cover-y", format_shortest(document.cover->y));
    }
    out.push_back('>');
    write_runs(document.title, out);
    out.append("</title>\n");
    write_blocks(document.blocks, out, 0);
    return out;
}

namespace {

// Depth of canonical element text: markup is the only raw "<" and ">".
std::size_t xml_depth(std::string_view xml) {
    std::size_t depth = 0, deepest = 0;
    for (std::size_t i = 0; i < xml.size(); ++i) {
        if (xml[i] != '<') continue;
        if (i + 1 < xml.size() && xml[i + 1] == '/') {
            // The depth is unsigned, so a stray end tag at level 0 must not lower it.
            if (depth > 0) --depth;
            continue;
        }
        std::size_t close = xml.find('>', i);
        if (close == std::string_view::npos) break;
        deepest = std::max(deepest, depth + 1);
        if (xml[close - 1] != '/') ++depth;
        i = close;
    }
    return deepest;
}

// Levels that the text adds inside its block: one for each mark write_runs would open, with both
// colors sharing one span. A line feed adds one for the br inside those marks, so bold linked text
// with a break counts 3.
std::size_t runs_depth(const model::RichText& rich) {
    std::size_t deepest = 0;
    std::size_t pos = 0;
    for (const auto& run : rich.runs) {
        const auto& st = run.style;
        std::size_t d = 0;
        if (st.object) {
            d = xml_depth(st.object->xml);
        } else {
            d = (st.color || st.background) + static_cast<std::size_t>(st.link.has_value()) + st.bold + st.italic +
                st.underline + st.strikethrough + st.code;
            std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(run.len, rich.text.size() - pos));
            if (std::string_view(rich.text).substr(pos, len).find('\n') != std::string_view::npos) ++d;
        }
        pos += static_cast<std::size_t>(std::min<std::uint64_t>(run.len, rich.text.size() - pos));
        deepest = std::max(deepest, d);
    }
    return deepest;
}

std::size_t blocks_depth(const model::BlockList& blocks, std::size_t depth);

// Here d is the number of elements already open around the block. The constants are the tags
// write_block adds: one for a paragraph, two for a list and its item. A bold bulleted item at the
// top level gives 0 + 2 + 1 = 3. A change to the tags written for a kind needs the same change
// here.
std::size_t block_depth(const Block& block, std::size_t d) {
    switch (block.tag()) {
    case BlockTag::Paragraph:
    case BlockTag::Heading:
    case BlockTag::Todo: return std::max(d + 1 + runs_depth(block.text), blocks_depth(block.children, d + 1));
    case BlockTag::Bulleted:
    case BlockTag::Numbered: return std::max(d + 2 + runs_depth(block.text), blocks_depth(block.children, d + 2));
    case BlockTag::Code:
    case BlockTag::File: return d + 2;
    case BlockTag::Quote:
    case BlockTag::Callout:
    case BlockTag::Column: return std::max(d + 1, blocks_depth(block.children, d + 1));
    case BlockTag::Grid: {
        // Grid plus column makes two levels, counted even for a grid without children.
        std::size_t deepest = d + 2;
        for (const auto& child : block.children) deepest = std::max(deepest, blocks_depth(child.children, d + 2));
        return deepest;
    }
    case BlockTag::Table: {
        // Table, section, row and cell make four levels. This is the least a table counts for,
        // even without rows.
        std::size_t deepest = d + 4;
        for (const auto& row : model::get<BlockKind::Table>(block.kind).rows)
            for (const auto& cell : row) deepest = std::max(deepest, blocks_depth(cell.blocks, d + 4));
        return deepest;
    }
    case BlockTag::Raw: return d + xml_depth(model::get<BlockKind::Raw>(block.kind).xml);
    case BlockTag::Divider:
    case BlockTag::Image:
    case BlockTag::SubPageList:
    case BlockTag::Countdown: break;
    }
    // Kinds that break out of the switch are single elements without content, so they add one
    // level.
    return d + 1;
}

// An empty list gives back the depth it was passed, which lets callers take the maximum without
// checking for children.
std::size_t blocks_depth(const model::BlockList& blocks, std::size_t depth) {
    std::size_t deepest = depth;
    for (const auto& b : blocks) deepest = std::max(deepest, block_depth(b, depth));
    return deepest;
}

}  // namespace

// The 1 is the title element around its runs. Title and blocks stand side by side, so the larger
// value counts, not the sum.
std::size_t written_depth(const model::Document& document) {
    return std::max(1 + runs_depth(document.title), blocks_depth(document.blocks, 0));
}

// Builds the snippet, parses it and lets read_inline_object make the result, so the object is the
// same as one read from a file.
model::InlineObject inline_object_xml(model::InlineValue value) {
    const bool was = COMPACT;
    // This may be called while a cell is being written, so the flag is cleared to build the
    // snippet as it would be outside one, and the caller's value is restored before returning.
    COMPACT = false;
    std::string built = snippet_of(value);
    model::InlineObject result;
    auto tree = parse_xml_tree(built);
    if (tree && !tree->empty() && tree->front().as_element()) {
        result = read_inline_object(*tree->front().as_element());
    } else {
        // Only an element name no reader could have produced gets here; the
        // snippet is kept as text so the file it lands in stays readable.
        result = model::InlineObject{std::move(value), escape_xml(built)};
    }
    COMPACT = was;
    return result;
}

}  // namespace velto::docxml

namespace velto::model {

// Month and day are not padded, but hour and minute have two digits, as in "2024年3月5日 09:07" with
// a blank as separator. A whole-day reminder ends after the date and does not use the separator.
std::string reminder_label(const Reminder& reminder, std::string_view separator) {
    // Negative times count as 0. The whole-number division drops the remainder, so 1999 becomes 1.
    auto local = time::local_datetime(std::max<std::int64_t>(reminder.expire_time, 0) / 1000);
    std::string label = fmt::format("{}年{}月{}日", local.year, local.month, local.day);
    if (!reminder.is_whole_day) label.append(fmt::format("{}{:02}:{:02}", separator, local.hour, local.minute));
    return label;
}

}  // namespace velto::model
