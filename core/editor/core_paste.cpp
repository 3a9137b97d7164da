/*
 * Turns pasted content into document edits. Text gets uniform line breaks and then goes in as
 * typed text, as one paragraph per line, or as blocks read from Markdown; the block forms meet in
 * paste_fragment. That method picks a route by where the caret stands: a table being filled from a
 * table, the title, a code block, a block without text, or a text block split at the caret. Ids
 * are renewed before insertion, so an id kept for the final caret has to be read after the renewal
 * and before the fragment is moved away.
 */
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/editor/detail.hpp"
#include "core/editor/editor.hpp"
#include "core/model/kind_facts.hpp"
#include "core/paste_markdown/paste_markdown.hpp"

namespace velto::editor {

namespace {

constexpr std::string_view NO_TABLE_HERE = "当前位置不支持粘贴表格";

// CRLF and a lone CR both become one LF, so later splitting looks for '\n' alone: "a\r\nb\rc"
// gives "a\nb\nc". A second pass changes nothing, which matters because paste_text hands its
// result to insert_plain_text, where it is normalised again.
std::string normalise_breaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The one table of a fragment that is nothing else apart from empty paragraphs.
const Table* lone_table(const std::vector<Block>& fragment) {
    // Points into the fragment, so the result is usable just as long as the fragment is not
    // changed.
    const Table* found = nullptr;
    for (const Block& block : fragment) {
        if (detail::is_empty_paragraph(block)) continue;
        const auto* table = model::get_if<Table>(&block.kind);
        // A second table, like any other block with content, makes the fragment an ordinary one.
        if (!table || found) return nullptr;
        found = table;
    }
    return found;
}

// Fills the cells of the table that holds the caret (or the cell selection)
// from the pasted table, growing it down and to the right. False when there is
// no such cell or nothing to paste, so that the ordinary paste goes on.
bool paste_table_into_table(EditorCore& core, const Table& pasted) {
    // Returns before any change, and also keeps the inclusive bottom and right bounds below from
    // being computed for an empty table.
    if (pasted.rows.empty() || pasted.widths.empty()) return false;
    BlockId table_id = 0;
    std::uint64_t top = 0, left = 0;
    // A cell rectangle wins over the caret. Its top left corner alone is used, so the pasted size
    // decides how many cells are filled, not the selected size.
    if (auto rect = core.cell_selection_rect()) {
        table_id = rect->second;
        top = rect->first.top;
        left = rect->first.left;
    } else if (auto cell = core.table_cell_of(core.selection.head.block)) {
        table_id = cell->table;
        top = cell->row;
        left = cell->cell;
    } else {
        return false;
    }
    if (!core.table(table_id)) return false;

    // normalize works in place, so it runs on a copy and the caller's fragment stays as it was.
    Table source = pasted;
    source.normalize();
    // Comes after the last "return false", so that an ordinary paste taking over does not find a
    // checkpoint already made.
    core.checkpoint(EditKind::Structural);
    Table& grid = *core.table_mut(table_id);
    grid.normalize();

    // Growing stays within the grid that the document reader takes back, so a
    // saved document keeps every cell; pasted cells past that bound are left out.
    const std::size_t rows = grid.rows.size();
    const std::size_t cols = grid.widths.size();
    // The upper bound is raised to the present width, which gives clamp a valid range and keeps
    // the table from shrinking. If the cell limit were 100, a grid of 30 rows could grow to 3
    // columns, or keep its width if that is more.
    const std::size_t col_cap =
        std::max(cols, std::min(paste::MAX_TABLE_COLUMNS, paste::MAX_TABLE_CELLS / std::max<std::size_t>(rows, 1)));
    // Pasting 4 columns at column 2 of a 3-column table asks for 6.
    const std::size_t want_cols = std::clamp<std::size_t>(left + source.widths.size(), cols, col_cap);
    // Columns are settled first; rows then share what the cell limit leaves at that width.
    const std::size_t row_cap = std::max(rows, paste::MAX_TABLE_CELLS / want_cols);
    const std::size_t want_rows = std::clamp<std::size_t>(top + source.rows.size(), rows, row_cap);
    // Appending at the far edge widens no span, so plain cells are all it takes.
    grid.widths.resize(want_cols, 100.0f);
    for (auto& row : grid.rows)
        while (row.size() < want_cols) row.push_back(model::TableCell::create());
    while (grid.rows.size() < want_rows) {
        auto& row = grid.rows.emplace_back();
        row.reserve(want_cols);
        for (std::size_t c = 0; c < want_cols; ++c) row.push_back(model::TableCell::create());
    }

    for (std::size_t i = 0; i < source.rows.size() && top + i < want_rows; ++i) {
        const auto& from_row = source.rows[i];
        for (std::size_t j = 0; j < from_row.size() && left + j < want_cols; ++j) {
            const model::TableCell& from = from_row[j];
            model::TableCell& to = grid.rows[top + i][left + j];
            // A covered cell on either side is skipped. Spans of the target stay as they are, and
            // spans of the source are not carried over.
            if (from.is_covered() || to.is_covered()) continue;
            to.blocks = BlockList{};
            // The source may come from this very document, so its block ids must not be used a
            // second time.
            for (const Block& b : from.blocks) to.blocks.push_back(b.clone_with_fresh_ids());
            // A filled cell keeps at least one block, so that a caret can stand in it.
            if (to.blocks.empty()) to.blocks.push_back(Block::paragraph(""));
            // A source cell without a background leaves the target's colour alone.
            if (from.background) to.background = from.background;
        }
    }
    grid.normalize();

    core.block_selection.reset();
    // The bounds are inclusive, hence the minus one: 2 rows pasted at row 3 select rows 3 to 4, or
    // fewer if the grid could not grow that far.
    const std::uint64_t bottom = std::min<std::uint64_t>(top + source.rows.size(), want_rows) - 1;
    const std::uint64_t right = std::min<std::uint64_t>(left + source.widths.size(), want_cols) - 1;
    core.cell_selection = CellSelection{table_id, top, left, bottom, right, CellSelection::CELLS};
    core.caret_into_cell(table_id, top, left);
    return true;
}

}  // namespace

// Flattens a block tree into text lines by recursion. Children of a text block are indented two
// spaces more, while table cells and children of other blocks keep the level: "a" with a child "b"
// gives "a" and "  b".
void plain_lines(const BlockList& blocks, std::size_t level, std::vector<std::string>& out) {
    for (const Block& block : blocks) {
        if (block.is_text()) {
            const std::string text = block.text.plain_text();
            const std::string indent(level * 2, ' ');
            std::size_t start = 0;
            while (true) {
                const std::size_t nl = text.find('\n', start);
                // Every break ends a piece, so "x\n" gives "x" and an empty line, and an empty
                // block gives one empty line.
                out.push_back(indent + text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
                if (nl == std::string::npos) break;
                start = nl + 1;
            }
            plain_lines(block.children, level + 1, out);
        } else if (const auto* table = model::get_if<Table>(&block.kind)) {
            // Cells follow one another row by row on lines of their own; a colspan of 0 marks a
            // cell that adds nothing.
            for (const auto& row : table->rows)
                for (const auto& cell : row)
                    if (cell.colspan != 0) plain_lines(cell.blocks, level, out);
        } else {
            plain_lines(block.children, level, out);
        }
    }
}

void EditorCore::caret_to_block_end(BlockId id) {
    const auto path = block_path(id);
    BlockId target = id;
    if (path) {
        const auto order = visible_blocks();
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            // Walking backwards, meeting the block itself first means that no later visible block
            // lies inside it, so the caret goes to the block's own end.
            if (it->id == id) break;
            const auto inner = block_path(it->id);
            if (inner && path_starts_with(*inner, *path)) {
                target = it->id;
                break;
            }
        }
    }
    selection = Selection::caret({target, text_len(target)});
}

void EditorCore::paste_fragment(std::vector<Block> fragment) {
    if (fragment.empty()) return;
    // Must run before the checkpoint and before delete_selection: it makes its own checkpoint and
    // needs the cell selection still in place.
    if (const Table* pasted = lone_table(fragment); pasted && paste_table_into_table(*this, *pasted)) return;
    checkpoint(EditKind::Structural);
    const TextPos caret = delete_selection();
    // The fragment is the paste's own, so its ids are renewed in place.
    for (Block& block : fragment) block.renew_ids();

    // The caret is placed last, when the tree has its final shape.
    auto tidy_and_land = [&](BlockId last) {
        tidy_document();
        validate_selection();
        caret_to_block_end(last);
    };

    // The title is one unstyled line, so the first block gives its plain text with breaks turned
    // into spaces. A space is as long as the break it replaces, so "a\nb" still moves the caret by
    // 3.
    if (caret.block == 0) {
        std::string first = fragment.front().text.plain_text();
        for (char& ch : first)
            if (ch == '\n') ch = ' ';
        document.title.insert_styled(caret.offset, first, TextStyle{});
        selection = Selection::caret({0, caret.offset + first.size()});
        ++change_counter;
        // Read before the erase and the move; 0 means that the title took the sole block.
        const BlockId after = fragment.size() > 1 ? fragment.back().id : 0;
        fragment.erase(fragment.begin());
        insert_blocks_after(0, std::move(fragment));
        if (after != 0) tidy_and_land(after);
        return;
    }
    const Block* at = block(caret.block);
    const auto path = block_path(caret.block);
    if (!at || !path) return;
    // A code block holds plain text, so the whole fragment is flattened into lines and goes in at
    // the caret, without a break after the last one.
    if (at->tag() == BlockTag::Code) {
        std::vector<std::string> lines;
        BlockList list(std::move(fragment));
        plain_lines(list, 0, lines);
        std::string joined;
        for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? "\n" : "") + lines[i];
        text_block_mut(caret.block)->insert_styled(caret.offset, joined, TextStyle{});
        selection = Selection::caret({caret.block, caret.offset + joined.size()});
        return;
    }
    // Top-level tables are not put inside a cell. They are dropped with a notice, and whatever is
    // left is still pasted.
    if (path_has_cell_step(*path)) {
        const auto before = fragment.size();
        std::erase_if(fragment, [](const Block& b) { return b.tag() == BlockTag::Table; });
        if (fragment.size() != before) notice = std::string(NO_TABLE_HERE);
        if (fragment.empty()) return;
    }
    // A block without text cannot be split, so the fragment goes after it whole.
    if (!at->is_text()) {
        const BlockId after = fragment.back().id;
        insert_blocks_after(caret.block, std::move(fragment));
        tidy_and_land(after);
        return;
    }
    // Copied now, because at may no longer be valid once the block is edited and its neighbours
    // are inserted.
    const BlockKind kind = at->kind;
    const bool had_children = !at->children.empty();
    RichText* head = text_block_mut(caret.block);
    // The tail is joined on again after the pasted content. With "ab|cd" and the paragraphs "X"
    // and "Y", the head becomes "abX" and the last block "Ycd", with the caret after "Y".
    RichText tail = head->split_off(caret.offset);
    std::size_t pos = caret.offset;
    std::size_t first = 0;
    // Just a childless paragraph melts into the head; another kind would lose its kind, and
    // children would lose their parent.
    if (fragment.front().tag() == BlockTag::Paragraph && fragment.front().children.empty()) {
        head->append(fragment.front().text);
        pos = head->len();
        first = 1;
    }
    const bool empty = head->is_empty();
    // Equal to the caret's block when the head took the entire fragment.
    const BlockId after = fragment.size() > first ? fragment.back().id : caret.block;
    fragment.erase(fragment.begin(), fragment.begin() + static_cast<std::ptrdiff_t>(first));
    insert_blocks_after(caret.block, std::move(fragment));
    // A host paragraph with nothing left before the caret would stay behind as a blank line above
    // the paste.
    const bool removable = empty && kind.tag() == BlockTag::Paragraph && !had_children;
    if (after == caret.block) {
        text_block_mut(caret.block)->append(tail);
        tidy_document();
        selection = Selection::caret({caret.block, pos});
        validate_selection();
        return;
    }
    const Block* last = block(after);
    if (last && model::has_styled_text(last->tag())) {
        RichText* text = text_block_mut(after);
        // Taken before the tail is appended, so the caret lands between the pasted text and the
        // old text.
        pos = text->len();
        text->append(tail);
        if (removable) take_block(caret.block);
        tidy_document();
        selection = Selection::caret({after, pos});
        validate_selection();
        return;
    }
    if (!tail.is_empty()) {
        // The last pasted block cannot take styled text, so the tail gets a block of the host's
        // kind. It drops an explicit start number, which would restart the count, and does not
        // inherit a tick.
        BlockKind tail_kind = kind;
        if (auto* numbered = std::get_if<BlockKind::Numbered>(&tail_kind)) numbered->start.reset();
        if (auto* todo = std::get_if<BlockKind::Todo>(&tail_kind)) todo->done = false;
        Block rest = Block::of_kind(std::move(tail_kind));
        rest.text = std::move(tail);
        insert_block_after(after, std::move(rest));
    }
    if (removable) take_block(caret.block);
    tidy_and_land(after);
}

void EditorCore::insert_plain_text(std::string_view raw) {
    const std::string text = normalise_breaks(raw);
    // Resetting last_checkpoint on both sides keeps the paste from sharing an undo step with the
    // typing around it.
    if (text.find('\n') == std::string::npos || is_code_block(selection.head.block)) {
        last_checkpoint.reset();
        insert_text(text);
        last_checkpoint.reset();
        return;
    }
    std::vector<Block> blocks;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        // "a\n\nb" gives three paragraphs, the middle one empty.
        blocks.push_back(
            Block::paragraph(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start)));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    paste_fragment(std::move(blocks));
}

void EditorCore::paste_text(std::string_view raw) {
    const std::string text = normalise_breaks(raw);
    const TextPos head = selection.head;
    if (head.block == 0 || is_code_block(head.block)) return insert_plain_text(text);
    if (paste::markdown_too_large(text)) {
        notice = std::string(paste::MARKDOWN_PASTE_TOO_LARGE);
        return insert_plain_text(text);
    }
    const Block* at = block(head.block);
    // Markdown is read just when nothing is selected and the caret's block holds no text.
    // Elsewhere the lines are pasted as they stand, so markers inside existing text stay literal.
    if (!selection.is_collapsed() || block_selection || (at && at->is_text() && !at->text.is_empty()))
        return paste_fragment(paste::plain_text_lines(text));
    // Tells the Markdown reader which list, quote or callout the caret already stands in.
    paste::MarkdownContext context;
    if (at) {
        context.in_bulleted = at->tag() == BlockTag::Bulleted;
        context.in_numbered = at->tag() == BlockTag::Numbered;
        context.in_todo = at->tag() == BlockTag::Todo;
    }
    if (const Block* parent = parent_block(head.block)) {
        context.in_quote = parent->tag() == BlockTag::Quote;
        context.in_callout = parent->tag() == BlockTag::Callout;
    }
    auto blocks = paste::markdown_to_blocks(text, context);
    if (blocks.empty()) return insert_plain_text(text);
    paste_fragment(std::move(blocks));
}

}  // namespace velto::editor
