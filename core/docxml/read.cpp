/*
 * Turns the parsed element tree into model blocks, rich text and inline objects. parse_document
 * peels the wrapper elements, takes the title and hands the other elements to read_block, which
 * recurses into nested content through split_mixed_content, read_block_list and read_table. Inline
 * content goes through read_inline, which passes the current style down the marks and appends to
 * one RichText. Blocks inside marks are hoisted out first, into a node list the caller owns and
 * must keep alive while it reads. Only malformed XML and too deep nesting are errors: bad
 * attribute values fall back to defaults, and elements without a reading of their own are kept as
 * XML snippets.
 */
#include <algorithm>

#include <fmt/format.h>

#include "core/codelang/codelang.hpp"
#include "core/docxml/detail.hpp"
#include "core/docxml/docxml.hpp"
#include "core/time/time.hpp"

namespace velto::docxml {

using model::Block;
using model::BlockKind;
using model::BlockList;
using model::RichText;
using model::TextStyle;

namespace {

// Spans come from files: a few bytes could otherwise ask for millions of
// cells. Columns are bounded, and so is the whole grid that padding makes.
constexpr std::size_t MAX_TABLE_COLUMNS = 1000;
constexpr std::size_t MAX_TABLE_CELLS = 200'000;

// A node waiting to be read as inline content. Text nodes may be read with
// their end trimmed, so the text is carried as a view.
struct InlinePiece {
    // Points into the node list being read, so a piece must be flushed before that list goes away.
    const XmlNode* node = nullptr;
    // Used for text nodes only; pieces for elements leave it empty.
    std::string_view text;
};

bool is_inline_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Line breaks are left in place on purpose: push_text still needs to see them to tell indentation
// from real spaces.
std::string_view trim_spaces_tabs_end(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Pretty-printing white space that begins with a line break disappears; a
// break inside text joins the lines without a space.
void push_text(std::string_view text, const TextStyle& style, RichText& out) {
    // t is the end of the last visible character. The text is cut at the first line feed after it,
    // so "a \n  " keeps "a " and a run of "\n  " alone becomes empty, while trailing spaces with
    // no line feed stay.
    std::size_t t = text.size();
    while (t > 0 && is_inline_space(text[t - 1])) --t;
    std::size_t lf = text.find('\n', t);
    if (lf != std::string_view::npos) text = text.substr(0, lf);
    std::size_t l = 0;
    while (l < text.size() && is_inline_space(text[l])) ++l;
    // At the front, everything through the last line feed of the leading white space goes. Spaces
    // after that line feed stay here: "\n  b" gives "  b", and flush_paragraph trims them when
    // they start a paragraph.
    std::size_t last = text.substr(0, l).rfind('\n');
    if (last != std::string_view::npos) text.remove_prefix(last + 1);
    // Text without line breaks is appended straight from the view; only the other case needs a
    // copy.
    if (std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; })) {
        out.push_styled(text, style);
        return;
    }
    std::string joined;
    joined.reserve(text.size());
    for (char c : text)
        if (c != '\n' && c != '\r') joined.push_back(c);
    out.push_styled(joined, style);
}

// Declared ahead because read_inline and read_inline_element call each other.
void read_inline_element(const XmlElement& e, const TextStyle& style, RichText& out);

}  // namespace

// Appends to `out` without clearing it, so callers can build one text from several calls. White
// space is judged one text node at a time, not across neighbouring nodes.
void read_inline(std::span<const XmlNode> nodes, const TextStyle& style, RichText& out) {
    for (const auto& node : nodes) {
        if (const auto* t = node.as_text()) push_text(t->text, style, out);
        else read_inline_element(*node.as_element(), style, out);
    }
}

namespace {

// A mark adds its style and recurses into its children, `br` adds a line feed, and any other
// element becomes a single object character whose content lives in the object, not in the text.
void read_inline_element(const XmlElement& e, const TextStyle& style, RichText& out) {
    const std::string& tag = e.tag;
    // The change is made on a copy of the style, so it ends with this element and the siblings
    // that follow keep the outer style.
    auto with = [&](auto change) {
        TextStyle inner = style;
        change(inner);
        read_inline(e.children, inner, out);
    };
    // Mark tags are at most six bytes; anything longer is an object.
    if (tag.size() > 6) {
        TextStyle object_style = style;
        object_style.object = read_inline_object(e);
        out.push_styled(model::OBJECT_CHAR, object_style);
        return;
    }
    if (tag == "b" || tag == "strong") return with([](TextStyle& s) { s.bold = true; });
    if (tag == "i" || tag == "em") return with([](TextStyle& s) { s.italic = true; });
    if (tag == "u") return with([](TextStyle& s) { s.underline = true; });
    if (tag == "s" || tag == "del") return with([](TextStyle& s) { s.strikethrough = true; });
    if (tag == "code") return with([](TextStyle& s) { s.code = true; });
    if (tag == "span") {
        return with([&](TextStyle& s) {
            if (const auto* c = e.attribute("text-color")) s.color = *c;
            if (const auto* b = e.attribute("background-color")) s.background = *b;
        });
    }
    if (tag == "br") {
        out.push_styled("\n", style);
        return;
    }
    // An `a` without href is still a mark, and clears the link of an `a` around it, unless its
    // type is "url-preview"; then it is an object. is_mark_element repeats this test and has to
    // stay in step.
    const std::string* href = e.attribute("href");
    if (tag == "a" && (href || !(e.attribute("type") && *e.attribute("type") == "url-preview"))) {
        return with([&](TextStyle& s) {
            if (href) s.link = *href;
            else s.link.reset();
        });
    }
    TextStyle object_style = style;
    object_style.object = read_inline_object(e);
    out.push_styled(model::OBJECT_CHAR, object_style);
}

// A missing attribute and one that does not parse both give none, so callers need only one
// fallback.
std::optional<std::int64_t> parse_time_attribute(const XmlElement& e, std::string_view name) {
    const std::string* v = e.attribute(name);
    if (!v) return std::nullopt;
    return parse_signed(utf8::trim_space(*v));
}

// The fallback holds just the tag; attributes and children survive in the snippet that
// read_inline_object stores next to this value.
model::InlineValue read_inline_value(const XmlElement& e) {
    const std::string& tag = e.tag;
    if (tag == "latex") return model::InlineFormula{text_content(e.children)};
    if (tag == "source") return read_media_source(e.attributes, 0);
    if (tag == "button") {
        model::InlineButton button;
        // The label is read as inline content and then flattened, so marks inside a button lose
        // their styles but keep their text.
        RichText label;
        read_inline(e.children, TextStyle{}, label);
        button.label = label.plain_text();
        const std::string* action = e.attribute("action");
        // A missing or unknown action opens a link.
        button.action = !action                      ? model::ButtonAction::OpenLink
                        : *action == "FollowPage"    ? model::ButtonAction::FollowPage
                        : *action == "DuplicatePage" ? model::ButtonAction::DuplicatePage
                                                     : model::ButtonAction::OpenLink;
        if (const auto* src = e.attribute("src")) button.target = *src;
        const std::string* color = e.attribute("background-color");
        button.color = color ? *color : std::string("light-blue");
        return button;
    }
    if (tag == "time") {
        // Without a readable expire-time there is no reminder to build, and the element stays an
        // opaque InlineElement.
        if (auto expire = parse_time_attribute(e, "expire-time")) {
            model::Reminder r;
            r.expire_time = *expire;
            r.notify_time = parse_time_attribute(e, "notify-time").value_or(*expire);
            const std::string* notify = e.attribute("should-notify");
            // Only the exact text "false" turns the notification off; a missing attribute leaves
            // it on.
            r.should_notify = !(notify && *notify == "false");
            if (const auto* whole = e.attribute("is-whole-day")) {
                r.is_whole_day = *whole == "true";
            } else {
                // With no is-whole-day attribute, an expiry that falls on 23:59 local time counts
                // as a whole day. Times are divided by 1000 before the conversion, and negative
                // ones are raised to 0 first.
                auto local = time::local_datetime(std::max<std::int64_t>(*expire, 0) / 1000);
                r.is_whole_day = local.hour == 23 && local.minute == 59;
            }
            return r;
        }
        return model::InlineElement{tag};
    }
    // Both type="doc" and a doc-id are needed for a mention; any other `cite` drops to the generic
    // element below.
    if (tag == "cite") {
        const std::string* type = e.attribute("type");
        const std::string* doc_id = e.attribute("doc-id");
        if (type && *type == "doc" && doc_id) return model::DocMention{*doc_id, text_content(e.children)};
    }
    return model::InlineElement{tag};
}

// ---- Misplaced blocks

// The elements read_inline_element reads as marks.
bool is_mark_element(const XmlElement& e) {
    // A mark missing from this test would not be searched for blocks, and a block inside it would
    // end up as an inline object instead of being hoisted.
    const std::string& t = e.tag;
    if (t == "b" || t == "strong" || t == "i" || t == "em" || t == "u" || t == "s" || t == "del" || t == "code" ||
        t == "span")
        return true;
    const std::string* type = e.attribute("type");
    return t == "a" && (e.attribute("href") || !(type && *type == "url-preview"));
}

// `source` is a block tag too, but inside text it is a valid inline file card, so it stays where
// it is.
bool is_misplaced_block(const XmlNode& node) {
    const auto* e = node.as_element();
    return e && e->tag != "source" && is_block_tag(e->tag);
}

// The search goes down through marks only. A block inside an inline object, such as a button,
// stays part of that object.
bool mark_holds_block(const XmlElement& e) {
    if (!is_mark_element(e)) return false;
    for (const auto& child : e.children) {
        if (is_misplaced_block(child)) return true;
        if (const auto* inner = child.as_element(); inner && mark_holds_block(*inner)) return true;
    }
    return false;
}

// A block inside a mark (<em>a<p>x</p>b</em>) is read as if the mark closed
// before the block and opened again after it: that is how the writer puts
// the result back, so reading the saved form gives the same document.
void hoist_blocks(const XmlElement& mark, std::vector<XmlNode>& out) {
    // `piece` gathers the children between two blocks under a copy of the mark. With
    // <b>x<p>y</p>z</b> the result is <b>x</b>, <p>y</p>, <b>z</b>; the hoisted block does not
    // take on the mark's style.
    XmlElement piece{mark.tag, mark.attributes, {}};
    auto flush = [&] {
        // Skipping empty pieces keeps a mark that holds only a block from leaving empty marks
        // before and after it.
        if (piece.children.empty()) return;
        out.emplace_back(std::move(piece));
        // The moved-from piece has unspecified content, so it is built anew before more children
        // are added.
        piece = XmlElement{mark.tag, mark.attributes, {}};
    };
    for (const auto& child : mark.children) {
        if (is_misplaced_block(child)) {
            flush();
            out.push_back(child);
        } else if (const auto* inner = child.as_element(); inner && mark_holds_block(*inner)) {
            // The inner mark is split first and its parts are then wrapped in this one:
            // <b><i>a<p>x</p>b</i></b> gives <b><i>a</i></b>, <p>x</p>, <b><i>b</i></b>.
            std::vector<XmlNode> split;
            hoist_blocks(*inner, split);
            for (auto& node : split) {
                if (is_misplaced_block(node)) {
                    flush();
                    out.push_back(std::move(node));
                } else {
                    piece.children.push_back(std::move(node));
                }
            }
        } else {
            piece.children.push_back(child);
        }
    }
    // The children after the last block are still waiting in `piece`.
    flush();
}

// The nodes with every block taken out of the marks around it; `storage`
// holds the new list when one is needed.
std::span<const XmlNode> without_blocks_in_marks(std::span<const XmlNode> nodes, std::vector<XmlNode>& storage) {
    // The result views either the input or `storage`, so both must outlive it. `storage` must come
    // in empty, since new nodes are appended and the whole list is returned.
    auto holds = [](const XmlNode& n) {
        const auto* e = n.as_element();
        return e && mark_holds_block(*e);
    };
    // Without a block inside a mark nothing is copied.
    if (std::none_of(nodes.begin(), nodes.end(), holds)) return nodes;
    for (const auto& node : nodes) {
        if (holds(node)) hoist_blocks(*node.as_element(), storage);
        else storage.push_back(node);
    }
    return storage;
}

// ---- Blocks

int heading_level(std::string_view tag) {
    // Accepts h1 to h9. The 0 for any other tag doubles as "not a heading" in read_block's
    // condition.
    if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '9') return tag[1] - '0';
    return 0;
}

// Each piece starts from a plain style, because any marks around it are themselves elements in the
// list.
void read_pieces(std::span<const InlinePiece> pieces, RichText& out) {
    for (const auto& p : pieces) {
        if (const auto* e = p.node->as_element()) read_inline_element(*e, TextStyle{}, out);
        else push_text(p.text, TextStyle{}, out);
    }
}

// Turns the gathered inline pieces into one paragraph and empties the list in every case. Blank
// text alone gives no paragraph, but any element counts as content, even an empty one.
void flush_paragraph(std::vector<InlinePiece>& gathered, BlockList& out) {
    bool content = false;
    for (const auto& p : gathered)
        if (p.node->as_element() || !is_blank(p.text)) content = true;
    if (!content) {
        gathered.clear();
        return;
    }
    Block block = Block::of_kind(BlockKind::Paragraph{});
    RichText text;
    read_pieces(gathered, text);
    // Trimming works on the joined text rather than on each piece, so a space between two pieces
    // survives. Only spaces and tabs go; a line feed from a `br` at either edge stays.
    std::size_t b = 0, e = text.text.size();
    while (b < e && (text.text[b] == ' ' || text.text[b] == '\t')) ++b;
    while (e > b && (text.text[e - 1] == ' ' || text.text[e - 1] == '\t')) --e;
    block.text = (b == 0 && e == text.text.size()) ? std::move(text) : text.slice(b, e);
    out.push_back(std::move(block));
    gathered.clear();
}

// The element's children as the block's own text and its child blocks.
void split_mixed_content(const XmlElement& element, Block& block) {
    // Must live until the end of the method: `nodes` and the gathered pieces may point into it.
    std::vector<XmlNode> hoisted;
    const std::span<const XmlNode> nodes = without_blocks_in_marks(element.children, hoisted);
    auto is_child_block = [](const XmlNode& n) {
        const auto* e = n.as_element();
        return e && e->tag != "source" && is_block_tag(e->tag);
    };
    // Most text blocks hold inline content only: read it in place.
    if (std::none_of(nodes.begin(), nodes.end(), is_child_block)) {
        read_inline(nodes, TextStyle{}, block.text);
        return;
    }
    // Text from before, between and after child blocks is joined into the block's own text, and
    // the blocks become its children: "a<p>b</p>c" gives the text "ac" with one child "b".
    std::vector<InlinePiece> inline_nodes;
    BlockList children;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const XmlNode& node = nodes[i];
        if (is_child_block(node)) {
            read_block(*node.as_element(), children);
        } else if (const auto* t = node.as_text()) {
            // Spaces and tabs right before a child block are layout, not content, and so is blank
            // text once a child block has been read. Other text passes whole to push_text.
            if (i + 1 < nodes.size() && is_child_block(nodes[i + 1]))
                inline_nodes.push_back({&node, trim_spaces_tabs_end(t->text)});
            else if (!(children.size() > 0 && is_blank(t->text))) inline_nodes.push_back({&node, t->text});
        } else {
            inline_nodes.push_back({&node, {}});
        }
    }
    read_pieces(inline_nodes, block.text);
    block.children = std::move(children);
}

// Quotes, callouts, columns and table cells get their content here, so each holds at least one
// block even when the element is empty.
BlockList block_list_or_empty_paragraph(std::span<const XmlNode> nodes) {
    BlockList list = read_block_list(nodes);
    if (list.empty()) list.push_back(Block::paragraph(""));
    return list;
}

void read_alignment(const XmlElement& e, Block& block) {
    if (const auto* a = e.attribute("align")) {
        // Any value but "right" and "center" means left. A missing attribute changes nothing,
        // which lets read_block set a different default beforehand, as it does for images.
        block.align = *a == "right"    ? model::Alignment::Right
                      : *a == "center" ? model::Alignment::Center
                                       : model::Alignment::Left;
    }
    if (const auto* f = e.attribute("folded"); f && *f == "true") block.folded = true;
}

// Call this once the block has its final kind, since takes_background decides by the block's tag.
void apply_block_tail(const XmlElement& e, Block& block) {
    read_alignment(e, block);
    if (takes_background(block))
        if (const auto* bg = e.attribute("background-color")) block.background = *bg;
}

Block read_list_item(const XmlElement& e, bool numbered) {
    Block item = numbered ? Block::of_kind(BlockKind::Numbered{}) : Block::of_kind(BlockKind::Bulleted{});
    // A seq that is not a plain unsigned number, such as "auto", gives no explicit start.
    if (numbered)
        if (const auto* seq = e.attribute("seq"))
            std::get<BlockKind::Numbered>(item.kind).start = parse_unsigned<std::uint32_t>(*seq);
    split_mixed_content(e, item);
    // In <li><p>x</p><p>y</p></li> the item has no text of its own, so "x" moves up to become the
    // item's text and "y" stays a child.
    if (item.text.is_empty() && !item.children.empty() && item.children.front().tag() == model::BlockTag::Paragraph) {
        // Moved out before the erase, which would destroy the paragraph while its text and
        // children are still needed.
        Block first = std::move(item.children.front());
        item.children.erase(item.children.begin());
        item.text = std::move(first.text);
        // The promoted paragraph's own children stay, first among the item's.
        item.children.insert_list(item.children.cbegin(), first.children);
    }
    apply_block_tail(e, item);
    return item;
}

// The order of `names` decides which attribute wins. `found` is left untouched when none is
// present, so the caller's initial value acts as the default.
const std::string* first_present_attribute(const XmlElement& e, std::span<const std::string_view> names,
                                           std::string_view& found) {
    for (auto name : names)
        if (const auto* v = e.attribute(name)) {
            found = name;
            return v;
        }
    return nullptr;
}

std::optional<model::CropRect> parse_crop(const std::string* value) {
    if (!value) return std::nullopt;
    // Unparsable pieces are skipped by the list parser, so "0,x,1,1" comes back with three values
    // and fails the count.
    auto v = parse_float_list(*value, ',');
    if (v.size() != 4) return std::nullopt;
    model::CropRect c{v[0], v[1], v[2], v[3]};
    // The comparisons are false for a NaN, which parse_float accepts, so such a crop is refused
    // here as well.
    auto unit = [](float x) { return x >= 0.0f && x <= 1.0f; };
    if (!(unit(c.left) && unit(c.top) && unit(c.right) && unit(c.bottom))) return std::nullopt;
    if (!(c.right > c.left && c.bottom > c.top)) return std::nullopt;
    // A rectangle covering the whole image is the same as no crop and is stored as none.
    if (c.left == 0.0f && c.top == 0.0f && c.right == 1.0f && c.bottom == 1.0f) return std::nullopt;
    return c;
}

// Looks at direct children only and takes the first match.
const XmlElement* find_source_child(const XmlElement& e) {
    for (const auto& n : e.children)
        if (const auto* c = n.as_element(); c && c->tag == "source") return c;
    return nullptr;
}

BlockKind read_countdown(const XmlElement& e) {
    model::CountdownBlock c;
    auto attr = [&](std::string_view n) { return e.attribute(n); };
    // A duration that is present but unreadable becomes 0; a missing one keeps the model's
    // default.
    if (const auto* v = attr("duration")) c.duration = parse_float<double>(*v).value_or(0.0);
    if (const auto* v = attr("start-time")) {
        // Stored as an unsigned decimal; beyond the signed range it is not a time.
        auto u = parse_unsigned<std::uint64_t>(*v).value_or(0);
        c.start_time = u > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(u);
    }
    c.notify = !(attr("notify") && *attr("notify") == "false");
    // The default stands unless the attribute matches a palette entry. Matching ignores case and
    // stores the palette's spelling, so "#f76964" becomes "#F76964".
    c.color = "#FF8800";
    if (const auto* v = attr("color")) {
        static constexpr std::string_view COLORS[] = {"#F76964", "#FF8800", "#FFC60A", "#62D256",
                                                      "#4E83FD", "#935AF6", "#BBBFC4"};
        for (auto known : COLORS)
            if (ascii_iequals(*v, known)) c.color = std::string(known);
    }
    c.timing = (attr("timing") && *attr("timing") == "date") ? 1 : 0;
    // Missing, negative, malformed and overflowing values all become 0.
    auto u32 = [&](std::string_view n) {
        const auto* v = attr(n);
        return v ? parse_unsigned<std::uint32_t>(*v).value_or(0) : 0u;
    };
    c.days = u32("days");
    c.hours = u32("hours");
    c.minutes = u32("minutes");
    c.seconds = u32("seconds");
    if (const auto* v = attr("date")) c.date = *v;
    if (const auto* v = attr("time")) c.time = *v;
    return c;
}

// One row in document order, noting whether its nearest section is a `thead`.
struct TableRow {
    const XmlElement* element;
    bool from_head;
};

// Descends into table sections but not into rows, so the rows of a table nested in a cell are not
// collected here.
void collect_table_rows(std::span<const XmlNode> nodes, bool head, std::vector<TableRow>& rows) {
    for (const auto& n : nodes) {
        const auto* e = n.as_element();
        if (!e) continue;
        if (e->tag == "tr") rows.push_back({e, head});
        else if (e->tag == "thead") collect_table_rows(e->children, true, rows);
        else if (e->tag == "tbody" || e->tag == "tfoot") collect_table_rows(e->children, false, rows);
    }
}

// The result is at least 1, which read_table relies on: every placed cell takes up at least its
// own position.
std::uint32_t span_attribute(const XmlElement& e, std::string_view name) {
    const auto* v = e.attribute(name);
    std::uint32_t n = v ? parse_unsigned<std::uint32_t>(*v).value_or(1) : 1;
    return n == 0 ? 1 : n;
}

model::Table read_table(const XmlElement& element) {
    model::Table table;
    std::vector<TableRow> rows;
    collect_table_rows(element.children, false, rows);
    const std::size_t row_count = rows.size();
    // The cell budget is shared among the rows: 500 rows allow 200000 / 500 = 400 columns, 10 rows
    // would allow 20000 but stop at 1000, and 300000 rows divide to 0 and are raised to 1.
    const std::size_t column_limit =
        std::min(MAX_TABLE_COLUMNS, std::max<std::size_t>(1, MAX_TABLE_CELLS / std::max<std::size_t>(row_count, 1)));

    for (const auto& n : element.children) {
        const auto* group = n.as_element();
        if (!group || group->tag != "colgroup") continue;
        for (const auto& cn : group->children) {
            const auto* col = cn.as_element();
            if (!col) continue;
            // A missing or unreadable width counts as 100; a "px" ending is removed first, so
            // "120px" gives 120.
            float width = 100.0f;
            if (const auto* w = col->attribute("width")) {
                std::string_view text = *w;
                while (text.ends_with("px")) text.remove_suffix(2);
                width = parse_float<float>(text).value_or(100.0f);
            }
            std::size_t span = span_attribute(*col, "span");
            // Caps a repeated column at the room left. The inner min keeps the unsigned
            // subtraction from wrapping.
            span = std::min(span, column_limit - std::min(column_limit, table.widths.size()));
            table.widths.insert(table.widths.end(), span, width);
        }
    }

    // taken[r][c] says that a cell or its span already fills the position. It grows together with
    // grid[r], so both have the same length, and a row may be partly filled by spans from above
    // before its own cells are read.
    std::vector<std::vector<bool>> taken(row_count);
    std::vector<model::TableRow> grid(row_count);
    struct RowFlags {
        bool from_head = false, all_header = false, first_header = false;
    };
    std::vector<RowFlags> flags(row_count);

    for (std::size_t r = 0; r < row_count; ++r) {
        std::size_t c = 0;
        // When a span from above covers the first column, this row has no first cell to judge and
        // does not speak against a header column.
        bool first_header = !taken[r].empty() && taken[r][0];
        bool all_header = true;
        bool any_cell = false;
        for (const auto& n : rows[r].element->children) {
            const auto* cell_el = n.as_element();
            if (!cell_el || (cell_el->tag != "td" && cell_el->tag != "th")) continue;
            while (c < taken[r].size() && taken[r][c]) ++c;
            // By now c has moved past positions covered from above: if the first cell of row 0 has
            // rowspan 2, the first cell written in row 1 lands in column 1.
            const bool th = cell_el->tag == "th";
            if (c == 0) first_header = th;
            if (!th) all_header = false;
            any_cell = true;
            // Cells beyond the limit are dropped, but only after they have counted towards the
            // header flags.
            if (c >= column_limit) continue;
            // Both spans are cut to the grid. c is below column_limit and r below row_count, so
            // each stays at least 1.
            std::size_t colspan = std::min<std::size_t>(span_attribute(*cell_el, "colspan"), column_limit - c);
            std::size_t rowspan = std::min<std::size_t>(span_attribute(*cell_el, "rowspan"), row_count - r);
            for (std::size_t k = r; k < r + rowspan; ++k) {
                // Positions opened up by the growth start as covered and not taken. The ones no
                // cell fills later are turned into real cells at the end.
                if (taken[k].size() < c + colspan) {
                    taken[k].resize(c + colspan, false);
                    grid[k].resize(c + colspan, model::TableCell::covered());
                }
                std::fill(taken[k].begin() + static_cast<std::ptrdiff_t>(c),
                          taken[k].begin() + static_cast<std::ptrdiff_t>(c + colspan), true);
            }
            model::TableCell cell;
            cell.blocks = block_list_or_empty_paragraph(cell_el->children);
            if (const auto* bg = cell_el->attribute("background-color")) cell.background = *bg;
            if (const auto* va = cell_el->attribute("vertical-align")) cell.valign = *va;
            cell.colspan = static_cast<std::uint32_t>(colspan);
            cell.rowspan = static_cast<std::uint32_t>(rowspan);
            // Only the top-left position holds the cell; the other positions of its span keep
            // their covered marker.
            grid[r][c] = std::move(cell);
            c += colspan;
        }
        // any_cell keeps a row without cells from passing as a header row.
        flags[r] = {rows[r].from_head, any_cell && all_header, first_header};
    }

    // Only `thead` rows at the very top count. If there are none, a first row made entirely of
    // `th` becomes the single header row.
    std::size_t head = 0;
    while (head < row_count && flags[head].from_head) ++head;
    if (head == 0 && row_count > 0 && flags[0].all_header) head = 1;
    table.header_rows = head;
    // A header column needs at least one row below the header, and no such row may start with a
    // `td`.
    bool header_column = head < row_count;
    for (std::size_t r = head; r < row_count; ++r)
        if (!flags[r].first_header) header_column = false;
    table.header_column = header_column;

    // Columns without a `col` get the width 100. Widths beyond the longest row are not cut here.
    std::size_t longest = 0;
    for (const auto& row : grid) longest = std::max(longest, row.size());
    if (table.widths.size() < longest) table.widths.resize(longest, 100.0f);
    // Gaps that no cell or span reached become empty cells of their own; left as covered, they
    // would belong to no cell.
    for (std::size_t r = 0; r < row_count; ++r)
        for (std::size_t c = 0; c < grid[r].size(); ++c)
            if (!taken[r][c]) grid[r][c] = model::TableCell::create();
    table.rows = std::move(grid);
    // Rows may still differ in length here, so this comes after the rows, widths and header counts
    // are all in place.
    table.normalize();
    return table;
}

}  // namespace

// Keeps the decoded value and the element's XML side by side, so parts the value does not model
// are still in the snippet.
model::InlineObject read_inline_object(const XmlElement& element) {
    return model::InlineObject{read_inline_value(element), element_to_xml(element)};
}

model::FileCard read_media_source(std::span<const XmlAttribute> attributes, std::uint8_t view_type) {
    model::FileCard card;
    card.view_type = view_type;
    auto find = [&](std::string_view name) -> const std::string* {
        for (const auto& a : attributes)
            if (a.name == name) return &a.value;
        return nullptr;
    };
    // A path wins over a token; with neither, the source is a path with an empty value.
    card.source.kind = "path";
    if (const auto* p = find("path")) {
        card.source.value = *p;
    } else if (const auto* t = find("token")) {
        card.source.kind = "token";
        card.source.value = *t;
    }
    if (const auto* n = find("name")) {
        card.name = *n;
    } else if (card.source.kind == "path") {
        // Without a name attribute the part after the last slash is used, "a/b.pdf" giving
        // "b.pdf", or the whole path when it has no slash. A token without a name leaves the
        // card's name alone.
        std::size_t slash = card.source.value.rfind('/');
        card.name = slash == std::string::npos ? card.source.value : card.source.value.substr(slash + 1);
    }
    return card;
}

bool is_block_tag(std::string_view t) {
    // Branching on the length first makes the two-character heading check safe to index. Several
    // tags listed here have no case in read_block and come out as Raw blocks; being listed is what
    // makes them blocks rather than inline objects.
    switch (t.size()) {
    case 1: return t == "p";
    case 2: return (t[0] == 'h' && t[1] >= '1' && t[1] <= '9') || t == "ul" || t == "ol" || t == "li" || t == "hr";
    case 3: return t == "pre" || t == "img" || t == "okr";
    case 4: return t == "grid" || t == "task";
    case 5: return t == "table" || t == "sheet";
    case 6: return t == "column" || t == "source" || t == "figure";
    case 7: return t == "callout";
    case 8: return t == "checkbox" || t == "bookmark";
    case 9: return t == "chat_card" || t == "countdown";
    case 10: return t == "blockquote" || t == "whiteboard";
    case 11: return t == "html5-block";
    case 13: return t == "sub-page-list";
    default: return false;
    }
}

BlockList read_block_list(std::span<const XmlNode> all_nodes) {
    std::vector<XmlNode> hoisted;
    const std::span<const XmlNode> nodes = without_blocks_in_marks(all_nodes, hoisted);
    BlockList out;
    // Runs of text and inline elements collect here until a block arrives, so "a <b>b</b><p>c</p>"
    // gives two paragraphs, "a b" and "c".
    std::vector<InlinePiece> gathered;
    for (const auto& node : nodes) {
        if (const auto* t = node.as_text()) {
            gathered.push_back({&node, t->text});
            continue;
        }
        const auto& e = *node.as_element();
        if (is_block_tag(e.tag) || e.tag == "title") {
            // Flushed before the block is read, to keep document order.
            flush_paragraph(gathered, out);
            read_block(e, out);
        } else {
            gathered.push_back({&node, {}});
        }
    }
    // Inline content after the last block still needs its paragraph.
    flush_paragraph(gathered, out);
    return out;
}

// Only the document's first title names it; a title anywhere else is read
// as a paragraph, blocks inside it included, the same on every read. Kept
// out of read_block, whose frame sets how deep blocks may nest on the stack.
namespace {
[[gnu::noinline]] void read_misplaced_title(const XmlElement& e, Block& block) {
    block = Block::of_kind(BlockKind::Paragraph{});
    split_mixed_content(e, block);
}
}  // namespace

// Appends to `out`. A list adds its items directly rather than a block of its own, so it may add
// several blocks or none, and attributes of the list element itself are not applied.
void read_block(const XmlElement& e, BlockList& out) {
    const std::string& tag = e.tag;
    if (tag == "ul" || tag == "ol") {
        const bool numbered = tag == "ol";
        // Inline elements between the items make a paragraph, as they do
        // anywhere else a block belongs: as a block of their own they would
        // be read as text of the item they are written into.
        std::vector<InlinePiece> gathered;
        for (const auto& n : e.children) {
            const auto* child = n.as_element();
            if (!child) continue;
            if (child->tag != "li" && child->tag != "title" && !is_block_tag(child->tag)) {
                gathered.push_back({&n, {}});
                continue;
            }
            flush_paragraph(gathered, out);
            if (child->tag == "li") out.push_back(read_list_item(*child, numbered));
            else read_block(*child, out);
        }
        flush_paragraph(gathered, out);
        return;
    }
    if (tag == "li") {
        // An item outside any list has no list type to follow and is read as bulleted.
        out.push_back(read_list_item(e, false));
        return;
    }

    Block block;
    if (tag == "p") {
        block = Block::of_kind(BlockKind::Paragraph{});
        split_mixed_content(e, block);
    } else if (tag == "title") {
        read_misplaced_title(e, block);
    } else if (int level = heading_level(tag)) {
        const auto* seq = e.attribute("seq");
        // Only seq="auto" sets the second field; a missing seq or any other value leaves it false.
        block = Block::of_kind(BlockKind::Heading{static_cast<std::uint8_t>(level), seq && *seq == "auto"});
        split_mixed_content(e, block);
    } else if (tag == "checkbox") {
        const auto* done = e.attribute("done");
        block = Block::of_kind(BlockKind::Todo{done && *done == "true"});
        split_mixed_content(e, block);
    } else if (tag == "hr") {
        block = Block::of_kind(BlockKind::Divider{});
    } else if (tag == "blockquote") {
        block = Block::of_kind(BlockKind::Quote{});
        block.children = block_list_or_empty_paragraph(e.children);
    } else if (tag == "callout") {
        BlockKind::Callout callout;
        const auto* emoji = e.attribute("emoji");
        callout.emoji = emoji ? *emoji : std::string("\xF0\x9F\x92\xA1");
        if (const auto* v = e.attribute("background-color")) callout.background = *v;
        if (const auto* v = e.attribute("border-color")) callout.border = *v;
        if (const auto* v = e.attribute("text-color")) callout.text_color = *v;
        block = Block::of_kind(std::move(callout));
        block.children = block_list_or_empty_paragraph(e.children);
    } else if (tag == "pre") {
        BlockKind::Code code;
        // The first `code` child supplies the text and its siblings are ignored; without one, all
        // of the content is used.
        const XmlElement* code_el = nullptr;
        for (const auto& n : e.children)
            if (const auto* c = n.as_element(); c && c->tag == "code") {
                code_el = c;
                break;
            }
        const auto* lang = e.attribute("lang");
        code.language = model::code_language_display(lang ? std::string_view(*lang) : std::string_view());
        if (const auto* cap = e.attribute("caption")) code.caption = *cap;
        const auto* wrap = e.attribute("wrap");
        code.wrap = wrap && *wrap == "true";
        block = Block::of_kind(std::move(code));
        // Uses text_content instead of read_inline because push_text would strip line breaks,
        // which matter in code.
        block.text = RichText::from_string(text_content(code_el ? code_el->children : e.children));
    } else if (tag == "img") {
        model::ImageBlock image;
        // Listed by priority: path, then href, then src. The matched name becomes the source kind,
        // and "src" stands in when none is present.
        static constexpr std::string_view CANDIDATES[] = {"path", "href", "src"};
        std::string_view kind = "src";
        if (const auto* v = first_present_attribute(e, CANDIDATES, kind)) image.source.value = *v;
        image.source.kind = std::string(kind);
        if (const auto* v = e.attribute("width")) image.width = parse_float<float>(*v);
        if (const auto* v = e.attribute("height")) image.height = parse_float<float>(*v);
        if (const auto* v = e.attribute("caption")) image.caption = *v;
        image.crop = parse_crop(e.attribute("crop"));
        block = Block::of_kind(std::move(image));
        // Set before apply_block_tail, so an align attribute can still override the centring.
        block.align = model::Alignment::Center;
    } else if (tag == "grid") {
        block = Block::of_kind(BlockKind::Grid{});
        for (const auto& n : e.children) {
            const auto* col = n.as_element();
            if (!col || col->tag != "column") continue;
            const auto* ratio = col->attribute("width-ratio");
            // A missing or unreadable ratio counts as half the width.
            float r = ratio ? parse_float<float>(*ratio).value_or(0.5f) : 0.5f;
            Block column = Block::of_kind(BlockKind::Column{r});
            column.children = block_list_or_empty_paragraph(col->children);
            block.children.push_back(std::move(column));
        }
    } else if (tag == "table") {
        block = Block::of_kind(BlockKind::Table{});
        model::get<BlockKind::Table>(block.kind) = read_table(e);
    } else if (const XmlElement* source = tag == "figure" ? find_source_child(e) : nullptr) {
        // Reached only for a figure with a `source` child; a figure without one falls through to
        // the Raw case and keeps its XML.
        const auto* view = e.attribute("view-type");
        std::uint8_t view_type = (view && ascii_iequals(*view, "preview")) ? 1 : 0;
        block = Block::of_kind(read_media_source(source->attributes, view_type));
    } else if (tag == "source") {
        block = Block::of_kind(read_media_source(e.attributes, 0));
    } else if (tag == "button") {
        // A button is not a block tag, so it gets here only as a top-level element of a document.
        // It is wrapped in a paragraph as an inline object.
        block = Block::of_kind(BlockKind::Paragraph{});
        read_inline_element(e, TextStyle{}, block.text);
    } else if (tag == "countdown") {
        block = Block::of_kind(read_countdown(e));
    } else if (tag == "sub-page-list") {
        block = Block::of_kind(BlockKind::SubPageList{});
    } else {
        // Keeps the whole element as XML, attributes and children included, so a save can write it
        // back.
        block = Block::of_kind(BlockKind::Raw{tag, element_to_xml(e)});
    }
    apply_block_tail(e, block);
    out.push_back(std::move(block));
}

std::expected<model::Document, std::string> parse_document(std::string_view xml) {
    std::size_t tree_depth = 0;
    auto tree = parse_xml_tree_measured(xml, tree_depth);
    if (!tree) return std::unexpected(tree.error());
    // Views into the parsed tree, which has to stay alive until the last node is read.
    std::span<const XmlNode> nodes = *tree;
    // Steps through nested wrappers one level at a time. It stops at an element that is not a
    // wrapper, at zero or several elements, or when real text stands next to the wrapper, since
    // going inside would lose that text.
    while (true) {
        auto elements = child_elements(nodes);
        if (elements.size() != 1) break;
        const auto& tag = elements[0]->tag;
        if (tag != "doc" && tag != "document" && tag != "fragment") break;
        bool blank = std::all_of(nodes.begin(), nodes.end(),
                                 [](const XmlNode& n) { return !n.as_text() || is_blank(n.as_text()->text); });
        if (!blank) break;
        nodes = elements[0]->children;
    }

    model::Document doc;
    bool has_title = false;
    for (const auto& node : nodes) {
        // Each text node at the top level becomes a paragraph of its own, not joined with inline
        // elements beside it as read_block_list would do.
        if (const auto* t = node.as_text()) {
            std::string_view trimmed = utf8::trim_space(t->text);
            if (trimmed.empty()) continue;
            // Rich text never keeps a carriage return (inline reading drops
            // them), so one here would not survive a save and a re-read.
            if (trimmed.find('\r') == std::string_view::npos) {
                doc.blocks.push_back(Block::paragraph(trimmed));
            } else {
                std::string text(trimmed);
                std::erase(text, '\r');
                doc.blocks.push_back(Block::paragraph(text));
            }
            continue;
        }
        const auto& e = *node.as_element();
        // The first top-level title is used even when blocks come before it; later ones go to
        // read_block and become paragraphs.
        if (e.tag != "title" || has_title) {
            read_block(e, doc.blocks);
            continue;
        }
        has_title = true;
        doc.title = RichText{};
        read_inline(e.children, TextStyle{}, doc.title);
        doc.icon.reset();
        doc.cover.reset();
        // An empty icon or cover attribute counts as missing.
        if (const auto* icon = e.attribute("icon"); icon && !icon->empty()) doc.icon = *icon;
        if (const auto* cover = e.attribute("cover"); cover && !cover->empty()) {
            model::DocumentCover c;
            c.path = *cover;
            // An unreadable offset becomes 0 and does not cost the document its cover.
            if (const auto* x = e.attribute("cover-x")) c.x = parse_float<float>(*x).value_or(0.0f);
            if (const auto* y = e.attribute("cover-y")) c.y = parse_float<float>(*y).value_or(0.0f);
            doc.cover = std::move(c);
        }
    }
    // A document has at least one block, even when the input is empty or holds only a title.
    if (doc.blocks.empty()) doc.blocks.push_back(Block::paragraph(""));
    // Writing at most doubles the nesting (a lone `li` gains its list, a
    // table its `tbody`) plus a wrapper at the leaves; only a deep file
    // needs the exact measure.
    if (2 * tree_depth + 2 > MAX_DEPTH && written_depth(doc) > MAX_DEPTH)
        return std::unexpected(fmt::format("document nested deeper than {} levels", MAX_DEPTH));
    // Trees up to 255 deep get here without being measured, since 2 * 255 + 2 is exactly 512; from
    // 256 on, written_depth has the final word.
    return doc;
}

}  // namespace velto::docxml
