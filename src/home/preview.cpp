/*
 * Builds a cut-down copy of a document for a preview. preview_blocks copies the tree within a
 * budget of blocks that all levels share by reference, and hands text, images and tables to
 * helpers; the table helper calls back into it for each cell. equation_offsets has to run on the
 * stored blocks beforehand, so that copies keep their original equation numbering.
 * fill_subpage_lists then works in place, giving sub-page list blocks one paragraph per child
 * page.
 */
#include <algorithm>

#include <fmt/format.h>

#include "core/docxml/docxml.hpp"
#include "core/i18n/i18n.hpp"
#include "core/media/media.hpp"
#include "core/store/files.hpp"
#include "core/time/time.hpp"
#include "core/utf8/utf8.hpp"
#include "src/home/home.hpp"
#include "src/math/math.hpp"

namespace velto::home {

namespace {

using model::Block;
using model::BlockList;
using model::BlockTag;

// The byte offset of character `n` (0-based), or the length when shorter.
std::size_t char_cut(std::string_view text, std::size_t n) {
    // Steps over whole UTF-8 characters so that a cut does not split one: "a中b" with n = 2 gives 1
    // + 3 = 4. The min holds the result inside the text if the last step runs past its end.
    std::size_t at = 0;
    for (std::size_t i = 0; i < n && at < text.size(); ++i) at += utf8::decode_at(text, at).len;
    return std::min(at, text.size());
}

std::string take_chars(std::string_view text, std::size_t n) { return std::string(text.substr(0, char_cut(text, n))); }

std::string display_title(std::string_view title, bool english) {
    const auto trimmed = utf8::trim_space(title);
    if (trimmed.empty()) return std::string(i18n::tr("未命名文档", english));
    return std::string(trimmed);
}

std::string reminder_date(const model::Reminder& r, bool english) {
    if (!english) return model::reminder_label(r, " ");
    const auto t = time::local_datetime(std::max<std::int64_t>(r.expire_time, 0) / 1000);
    if (r.is_whole_day) return fmt::format("{}-{:02}-{:02}", t.year, t.month, t.day);
    return fmt::format("{}-{:02}-{:02} {:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute);
}

// The object's label and the style it is drawn in, for every kind but formulas.
std::string object_label(const model::InlineObject& object, model::TextStyle& style, bool english) {
    using model::InlineTag;
    // style is changed as well as the label returned: files and mentions set the link, buttons
    // turn bold on. The caller therefore passes a copy and draws the label with it.
    const auto& v = object.value;
    switch (v.tag()) {
    case InlineTag::File: style.link = ""; return std::get<model::FileCard>(v).name;
    case InlineTag::Button: style.bold = true; return std::get<model::InlineButton>(v).label;
    case InlineTag::Reminder: return reminder_date(std::get<model::Reminder>(v), english);
    case InlineTag::Mention: style.link = ""; return display_title(std::get<model::DocMention>(v).label, english);
    case InlineTag::Element: return std::get<model::InlineElement>(v).name;
    case InlineTag::Formula: break;
    }
    return {};
}

// The limit counts stored characters before objects are expanded, so the result can exceed
// PREVIEW_TEXT_CHARS once labels are put in. Formula runs keep their object; other object runs
// become plain styled text.
model::RichText preview_text(const model::RichText& stored, bool english) {
    const auto cut = stored.slice(0, char_cut(stored.text, PREVIEW_TEXT_CHARS));
    model::RichText out;
    std::size_t at = 0;
    for (const auto& run : cut.runs) {
        const std::string_view piece = std::string_view(cut.text).substr(at, run.len);
        at += run.len;
        if (run.style.object && run.style.object->value.tag() == model::InlineTag::Formula) {
            out.push_styled(piece, run.style);
            continue;
        }
        model::TextStyle style = run.style;
        std::string label;
        // The label has to be made before the reset, as it is read from the object. Each object
        // character in the run then becomes one copy of the label; in a run without an object the
        // label is empty, so those characters drop out.
        if (style.object) label = take_chars(object_label(*style.object, style, english), PREVIEW_LABEL_CHARS);
        style.object.reset();
        std::string text;
        for (std::size_t i = 0; i < piece.size();) {
            if (piece.substr(i, model::OBJECT_CHAR.size()) == model::OBJECT_CHAR) {
                text += label;
                i += model::OBJECT_CHAR.size();
            } else {
                text += piece[i++];
            }
        }
        if (!text.empty()) out.push_styled(text, style);
    }
    return out;
}

model::ImageBlock preview_image(const model::ImageBlock& stored) {
    // Stand in for the native size when the file cannot be found or read. Sizes read from a file
    // are raised to at least 1, which keeps the ratios below from dividing by zero.
    float nw = PREVIEW_IMAGE_WIDTH;
    float nh = PREVIEW_IMAGE_HEIGHT;
    if (auto path = store::resolve_local_path(stored.source.value))
        if (auto info = image::read_image_info(*path)) {
            nw = static_cast<float>(std::max<std::uint32_t>(info->width, 1));
            nh = static_cast<float>(std::max<std::uint32_t>(info->height, 1));
        }
    float w = 0;
    float h = 0;
    // A missing side follows the native ratio. For an 800 x 600 image, a stored width of 400 gives
    // height 600 * 400 / 800 = 300, and a stored height of 150 gives width 200. Two stored sides
    // are used even if their ratio differs, with 1 as the floor.
    if (stored.width) {
        w = std::max(*stored.width, 1.0f);
        h = stored.height ? *stored.height : nh * w / nw;
    } else if (stored.height) {
        h = *stored.height;
        w = std::max(nw * h / nh, 1.0f);
    } else {
        w = std::max(nw, 1.0f);
        h = nh * w / nw;
    }
    model::ImageBlock out = stored;
    out.width = w;
    out.height = std::max(h, 1.0f);
    return out;
}

model::Table preview_table(const model::Table& stored, std::uint32_t& budget, std::uint32_t depth,
                           const EquationOffsets& offsets, EquationOffsets& copied, bool english) {
    model::Table out;
    // Keeps the top left corner of the table. Cells draw on the caller's budget, so once it is
    // spent the later cells are still made, but empty, and the grid keeps its shape.
    const std::size_t cols = std::min(PREVIEW_TABLE_CELLS, stored.column_count());
    const std::size_t rows = std::min(PREVIEW_TABLE_CELLS, stored.row_count());
    out.widths.assign(stored.widths.begin(), stored.widths.begin() + static_cast<std::ptrdiff_t>(cols));
    for (std::size_t r = 0; r < rows; ++r) {
        std::vector<model::TableCell> kept;
        const auto& row = stored.rows[r];
        for (std::size_t c = 0; c < std::min(cols, row.size()); ++c) {
            const auto& cell = row[c];
            model::TableCell copy;
            copy.background = cell.background;
            copy.valign = cell.valign;
            copy.blocks = preview_blocks(cell.blocks, budget, depth + 1, offsets, copied, english);
            // Spans are cut to the kept grid: with 5 kept columns, a cell at index 3 with colspan
            // 4 gets min(4, 5 - 3) = 2.
            copy.colspan = std::min<std::uint32_t>(cell.colspan, static_cast<std::uint32_t>(cols - c));
            copy.rowspan = std::min<std::uint32_t>(cell.rowspan, static_cast<std::uint32_t>(rows - r));
            kept.push_back(std::move(copy));
        }
        out.rows.push_back(std::move(kept));
    }
    out.header_rows = std::min<std::uint64_t>(stored.header_rows, rows);
    out.header_column = stored.header_column;
    return out;
}

}  // namespace

// Maps a block to the count of equation numbers before it in walk order. Three blocks with objects
// that use 2, 1 and 0 numbers get 0, 2 and 3. Blocks without object characters get no entry, nor
// do those ahead of the first numbered equation.
EquationOffsets equation_offsets(const model::BlockList& blocks) {
    EquationOffsets out;
    std::uint32_t count = 0;
    model::walk_blocks(blocks, [&](const Block& b) {
        if (b.text.text.find(model::OBJECT_CHAR) == std::string::npos) return;
        std::uint32_t sum = 0;
        for (const auto& run : b.text.runs)
            if (run.style.object && run.style.object->value.tag() == model::InlineTag::Formula)
                sum += math::equation_number_count(std::get<model::InlineFormula>(run.style.object->value).latex) *
                       static_cast<std::uint32_t>(run.len / model::OBJECT_CHAR.size());
        if (count != 0 || sum > 0) out[b.id] = count;
        count += sum;
    });
    return out;
}

model::BlockList preview_blocks(const model::BlockList& blocks, std::uint32_t& budget, std::uint32_t depth,
                                const EquationOffsets& stored, EquationOffsets& copied, bool english) {
    BlockList out;
    // Too deep a level comes back empty and costs no budget. Elsewhere a block takes its unit
    // before its children are copied, so an early block with many descendants can leave nothing
    // for later siblings.
    if (depth > PREVIEW_MAX_DEPTH) return out;
    std::uint32_t number = 0;
    for (const Block& b : blocks) {
        if (budget == 0) break;
        --budget;
        Block copy;
        copy.id = model::next_block_id();
        switch (b.tag()) {
        case BlockTag::Image: copy.kind = preview_image(model::get<model::ImageBlock>(b.kind)); break;
        case BlockTag::Table:
            copy.kind = preview_table(model::get<model::Table>(b.kind), budget, depth, stored, copied, english);
            break;
        case BlockTag::Raw: copy.kind = model::kinds::Raw{model::get<model::kinds::Raw>(b.kind).tag, ""}; break;
        case BlockTag::Paragraph:
        case BlockTag::Heading:
        case BlockTag::Bulleted:
        case BlockTag::Numbered:
        case BlockTag::Todo:
        case BlockTag::Code:
        case BlockTag::Quote:
        case BlockTag::Callout:
        case BlockTag::Divider:
        case BlockTag::Grid:
        case BlockTag::Column:
        case BlockTag::SubPageList:
        case BlockTag::Countdown:
        case BlockTag::File: copy.kind = b.kind; break;
        }
        copy.text = preview_text(b.text, english);
        // Offsets are keyed by stored id and the copy has a new one, so the entry is made again
        // under that.
        if (auto it = stored.find(b.id); it != stored.end()) copied[copy.id] = it->second;
        if (auto* numbered = std::get_if<model::kinds::Numbered>(&copy.kind)) {
            // Writes the number out on each item: a start of 5 and two items without one give 5,
            // 6, 7. Any other kind of block resets the count, so the next item without a start
            // gets 1.
            number = numbered->start ? *numbered->start : number + 1;
            numbered->start = number;
        } else {
            number = 0;
        }
        copy.background = b.background;
        copy.align = b.align;
        copy.folded = false;
        copy.children = preview_blocks(b.children, budget, depth + 1, stored, copied, english);
        out.push_back(std::move(copy));
    }
    return out;
}

void fill_subpage_lists(model::BlockList& blocks, const std::vector<const DocRow*>& subdocs, std::uint32_t& budget,
                        bool english) {
    for (Block& b : blocks) {
        if (b.tag() == BlockTag::SubPageList) {
            BlockList pages;
            // With a budget of 3 and 5 pages, three paragraphs are made and 0 remains, so a later
            // list comes out empty. They replace the existing children, and the continue below
            // keeps the walk from entering them.
            const std::size_t n = std::min<std::size_t>(budget, subdocs.size());
            for (std::size_t i = 0; i < n; ++i) {
                const DocRow& r = *subdocs[i];
                const std::string title = display_title(r.title, english);
                pages.push_back(Block::paragraph(r.icon ? *r.icon + " " + title : title));
            }
            budget -= static_cast<std::uint32_t>(n);
            b.children = std::move(pages);
            continue;
        }
        fill_subpage_lists(b.children, subdocs, budget, english);
        // Cell blocks sit in the table's kind, not in the block's children, so they need their own
        // descent.
        if (auto* table = model::get_if<model::Table>(&b.kind))
            for (auto& row : table->rows)
                for (auto& cell : row) fill_subpage_lists(cell.blocks, subdocs, budget, english);
    }
}

std::vector<SubpageEntry> doc_rows(const std::vector<const DocRow*>& rows) {
    std::vector<SubpageEntry> out;
    out.reserve(rows.size());
    for (const DocRow* r : rows) out.push_back({r->id, r->title, r->icon});
    return out;
}

}  // namespace velto::home
