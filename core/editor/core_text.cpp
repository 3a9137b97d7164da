/*
 * Carries out typing, deletion, Enter and Tab on the document. An edit makes its checkpoint first;
 * typing and Enter then use delete_selection to reduce a range to one caret position. Structural
 * changes run tidy_document before the selection is set, and ids, unlike pointers, are carried
 * across them. Backspace and Delete share join_with_previous, the first passing the caret's block
 * and the second the block after it. Where such a join would cross the edge of a table, the table
 * is selected and not broken into. Block id 0 is the title throughout.
 */
#include <utility>

#include "core/editor/boundaries.hpp"
#include "core/editor/detail.hpp"
#include "core/i18n/text.hpp"

namespace velto::editor {

using detail::index_in;
using detail::is_empty_paragraph;

namespace {

// The title and code blocks carry no marks.
bool plain_only(const EditorCore& core, BlockId id) { return id == 0 || core.is_code_block(id); }

RichText flattened(const RichText& text) {
    RichText out;
    out.push_styled(text.plain_text(), TextStyle{});
    return out;
}

// Looks at the last step alone, so a block nested under another block of the cell does not count.
// The path must not be empty.
bool first_in_cell(const BlockPath& path) {
    const auto* cell = std::get_if<CellStep>(&path.back());
    return cell && cell->index == 0;
}

void drop_payload_to_paragraph(Block& block) {
    // The fold belongs to the heading's section, which ends with the heading; other kinds keep
    // theirs.
    if (block.tag() == BlockTag::Heading) block.folded = false;
    block.kind = BlockKind::Paragraph{};
}

// Backspace and Delete over a range remove just the range, as one deletion step.
bool delete_range(EditorCore& core) {
    // False tells the caller to go on with a single character or a block.
    if (core.selection.is_collapsed()) return false;
    core.checkpoint(EditKind::Deletion);
    core.delete_selection();
    return true;
}

}  // namespace

void EditorCore::insert_text(std::string_view text) {
    checkpoint(EditKind::Typing);
    TextPos at = delete_selection();
    // A block without text cannot take typing, so a paragraph is made after it and the caret moves
    // there.
    if (!text_block(at.block)) {
        Block paragraph = Block::paragraph("");
        BlockId made = paragraph.id;
        insert_block_after(at.block, std::move(paragraph));
        at = TextPos{made, 0};
    }
    RichText* target = text_block_mut(at.block);
    if (!target) return;
    // The exchange clears the pending marks even where they end up unused, so they last for one
    // insertion.
    std::optional<TextStyle> pending = std::exchange(pending_marks, std::nullopt);
    // Snapped once, so that the style lookup, the insertion and the new caret share one position.
    std::size_t offset = target->snap(at.offset);
    TextStyle style = pending ? *pending : target->style_at(offset);
    if (plain_only(*this, at.block)) style = TextStyle{};
    // Pending marks never carry an object into typed text either.
    style.object.reset();
    target->insert_styled(offset, text, style);
    selection = Selection::caret(TextPos{at.block, offset + text.size()});
}

void EditorCore::replace_text(BlockId id, std::size_t start, std::size_t end, std::string_view text) {
    checkpoint(EditKind::Typing);
    RichText* target = text_block_mut(id);
    // Read before the splice, while the text being replaced still shows its style.
    TextStyle style = target ? target->style_at(start) : TextStyle{};
    if (auto pending = std::exchange(pending_marks, std::nullopt)) style = *pending;
    if (plain_only(*this, id)) style = TextStyle{};
    style.object.reset();
    std::size_t from = start;
    if (target) {
        // The end is cut to the text's length, and the caret later counts from the clamped start,
        // not from the one passed in.
        auto [s, e] = target->clamp_range(start, std::min(end, target->len()));
        from = s;
        RichText piece;
        piece.push_styled(text, style);
        target->splice(s, e, piece);
    }
    selection = Selection::caret(TextPos{id, from + text.size()});
}

// Removes the selected range, sets the selection to the caret that remains and returns it; a
// collapsed selection just returns its position. It makes no checkpoint, so callers must do that
// first. Across several blocks the outcome depends on which end has text: the start block absorbs
// the rest of the end block, or the end block survives alone, or both go.
TextPos EditorCore::delete_selection() {
    const OrderedSelection s = ordered_selection();
    auto land = [&](TextPos pos) {
        selection = Selection::caret(pos);
        return pos;
    };
    if (s.start_block == s.end_block) {
        if (s.start_offset == s.end_offset) return land({s.start_block, s.start_offset});
        if (RichText* text = text_block_mut(s.start_block)) {
            auto [a, b] = text->clamp_range(s.start_offset, s.end_offset);
            text->splice(a, b, RichText{});
            return land({s.start_block, a});
        }
        // A range within a block that has no text stands for the whole block.
        return delete_block(s.start_block);
    }

    const auto order = visible_blocks();
    auto i = index_in(order, s.start_block);
    auto j = index_in(order, s.end_block);
    // An end outside the caret order cannot bound a range: keep everything.
    if (!i || !j || *j <= *i) return land(selection.head);
    // Ids are gathered before the first removal, because order describes the tree as it was.
    std::vector<BlockId> middle;
    for (std::size_t k = *i + 1; k < *j; ++k) middle.push_back(order[k].id);
    auto remove_middle = [&] {
        // A middle block may hold the end block or other blocks outside the range, so its children
        // are kept.
        for (auto it = middle.rbegin(); it != middle.rend(); ++it) remove_block_keep_children(*it);
    };
    const BlockId sb = s.start_block, eb = s.end_block;

    if (const RichText* start_text = text_block(sb)) {
        const std::size_t so = start_text->snap(s.start_offset);
        RichText tail;
        // What follows the selection in the end block. Deleting from "ab|cd" to "ef|gh" leaves
        // "abgh" with the caret at 2.
        if (const RichText* end_text = text_block(eb)) tail = end_text->slice(s.end_offset, end_text->len());
        // Text that moves into a code block loses its marks.
        if (is_code_block(sb)) tail = flattened(tail);
        const std::size_t start_len = start_text->len();
        text_block_mut(sb)->splice(so, start_len, tail);
        remove_middle();
        std::optional<Block> end_block = take_block(eb);
        if (end_block) {
            // The end block's children must outlive it. They join the start block's children if it
            // can have them, and otherwise follow it as siblings; the title has no block, hence
            // the null.
            const Block* start_block = sb == 0 ? nullptr : block(sb);
            if (start_block && detail::takes_children(*start_block)) {
                Block* target = block_mut(sb);
                for (const Block& child : std::as_const(end_block->children)) target->children.push_back(child);
            } else {
                // Moves along with each insertion, so the children keep their order.
                BlockId previous = sb;
                for (const Block& child : std::as_const(end_block->children)) {
                    insert_block_after(previous, child);
                    previous = child.id;
                }
            }
        }
        tidy_document();
        return land({sb, so});
    }

    remove_middle();
    if (RichText* end_text = text_block_mut(eb)) {
        // The start has no text to merge into, so the end block loses its selected front and the
        // start block goes.
        end_text->splice(0, s.end_offset, RichText{});
        take_block(sb);
        tidy_document();
        return land({eb, 0});
    }
    take_block(eb);
    // Neither end holds text; delete_block then finds or makes a place for the caret.
    return delete_block(sb);
}

void EditorCore::delete_selected_text() {
    if (selection.is_collapsed()) return;
    checkpoint(EditKind::Structural);
    delete_selection();
}

// Removes a block and chooses the caret's new place: the start of the next text block, else the
// end of the previous one, else a new empty paragraph. A neighbour counts if it has the same
// innermost table, so the caret does not slip into or out of a table. Like delete_selection, it
// leaves the checkpoint to the caller.
TextPos EditorCore::delete_block(BlockId id) {
    auto path = block_path(id);
    if (!path) return selection.head;
    // The neighbours are looked up while the block is still in the tree.
    VisibleAround around = visible_around(id);
    // A block outside the caret order looks for its landing from the top.
    if (!around.self) around = visible_around(0);
    const std::optional<BlockId> context = table_of_path(*path);
    std::optional<BlockId> next, prev;
    if (around.next && around.next->is_text && around.next->table == context) next = around.next->id;
    // After the fallback above, self is the title, and a previous block is not looked for. The
    // title itself is no landing either.
    if (around.self->id != 0 && around.prev && around.prev->is_text && around.prev->table == context &&
        around.prev->id != 0)
        prev = around.prev->id;

    TextPos caret;
    if (next || prev) {
        take_block(id);
        caret = next ? TextPos{*next, 0} : TextPos{*prev, text_len(*prev)};
    } else {
        Block paragraph = Block::paragraph("");
        caret = TextPos{paragraph.id, 0};
        // The block serves as the anchor for the insertion, so it is taken out afterwards.
        insert_block_before(id, std::move(paragraph));
        take_block(id);
    }
    tidy_document();
    selection = Selection::caret(caret);
    return caret;
}

// Climbs from a block through the tables around it. Without within, the outermost table is
// returned; with it, the one lying directly in container, or none if the climb does not meet it.
// For a block in C, with C in B and B in A, the first gives A, and a container of A gives B.
std::optional<BlockId> EditorCore::outer_table_of(BlockId id, bool within, std::optional<BlockId> container) const {
    auto path = block_path(id);
    if (!path) return std::nullopt;
    std::optional<BlockId> table = table_of_path(*path);
    if (!table) return std::nullopt;
    // Each step goes one table outward; the depth of the tree bounds the walk.
    while (true) {
        auto table_path = block_path(*table);
        std::optional<BlockId> holder = table_path ? table_of_path(*table_path) : std::nullopt;
        if (within) {
            // holder is tested first, so that an absent holder does not match an absent container.
            if (holder && holder == container) return table;
            if (!holder) return std::nullopt;
        } else if (!holder) {
            return table;
        }
        table = holder;
    }
}

// Merges a block with the visible block before it, or does what comes closest where the two cannot
// merge. Both callers have made the checkpoint. The order of the cases matters: the start of a
// cell and the edge of a table come first, so the plain joins further down work between blocks
// with the same innermost table.
void EditorCore::join_with_previous(BlockId id) {
    const VisibleAround around = visible_around(id);
    if (!around.self || !around.prev) return;
    const VisibleBlock cur = *around.self;
    const VisibleBlock prev = *around.prev;
    auto path = block_path(id);
    const Block* self = block(id);
    if (!path || !self) return;

    // The first block of a cell does not merge into the cell before. If empty, it goes when a text
    // block follows it; if it is alone, the table is selected.
    if (first_in_cell(*path)) {
        if (!is_empty_paragraph(*self)) return;
        auto place = siblings_at_path(std::as_const(document.blocks), *path);
        if (!place) return;
        const BlockList& cell = *place->first;
        if (cell.size() > 1) {
            const Block& second = cell[1];
            if (!second.is_text()) return;
            // Kept as an id, since second points into a list that take_block changes.
            const BlockId second_id = second.id;
            take_block(id);
            tidy_document();
            selection = Selection::caret({second_id, 0});
        } else if (auto table = table_of_path(*path)) {
            block_selection = BlockSelection{*table, *table};
            cell_selection.reset();
        }
        return;
    }

    if (cur.table != prev.table) {
        // The block stands first in a table and the one before is outside, so nothing is joined.
        if (!prev.table) return;
        std::optional<BlockId> target;
        // Climbs from the previous block's table to the one on this block's own level. If the
        // previous block is in B, B is inside A and this block follows A at the top level, B is
        // passed over because A holds it, and A is the target.
        std::optional<BlockId> walk = prev.table;
        while (walk) {
            auto walk_path = block_path(*walk);
            std::optional<BlockId> holder = walk_path ? table_of_path(*walk_path) : std::nullopt;
            if (cur.table ? holder == cur.table : !holder) {
                target = walk;
                break;
            }
            walk = holder;
        }
        if (!target) return;
        // An empty paragraph after a table is removed; one with content keeps the caret. Either
        // way the table is then selected and its cells stay untouched.
        if (is_empty_paragraph(*self)) {
            take_block(id);
            tidy_document();
            selection = Selection::caret({prev.id, text_len(prev.id)});
        } else {
            selection = Selection::caret({id, 0});
        }
        block_selection = BlockSelection{*target, *target};
        cell_selection.reset();
        return;
    }

    if (prev.is_text) {
        // Styled text is not merged into code; the caret just moves to the end of the code.
        if (is_code_block(prev.id)) {
            selection = Selection::caret({prev.id, text_len(prev.id)});
            return;
        }
        // Measured before the append, so the caret ends up at the seam: "ab" joined with "cd" puts
        // it at 2.
        const std::size_t w = text_len(prev.id);
        std::optional<Block> taken = take_block(id);
        if (!taken) return;
        RichText* target = text_block_mut(prev.id);
        if (!target) return;
        target->append(taken->text);
        const Block* prev_block = prev.id == 0 ? nullptr : block(prev.id);
        if (prev_block && detail::takes_children(*prev_block)) {
            Block* receiver = block_mut(prev.id);
            for (const Block& child : std::as_const(taken->children)) receiver->children.push_back(child);
        } else {
            // When the text went into the title, the children move to the top of the document, the
            // first at the front and the others after it in order.
            BlockId previous = 0;
            bool first = true;
            for (const Block& child : std::as_const(taken->children)) {
                if (first) {
                    document.blocks.insert(document.blocks.cbegin(), child);
                    first = false;
                } else {
                    insert_block_after(previous, child);
                }
                previous = child.id;
            }
        }
        tidy_document();
        selection = Selection::caret({prev.id, w});
        return;
    }

    // The block before has no text to join. An empty paragraph gives way to it; otherwise that
    // block, a divider for instance, is removed and the text stays.
    if (is_empty_paragraph(*self)) {
        take_block(id);
        tidy_document();
        selection = Selection::caret({prev.id, 0});
    } else {
        take_block(prev.id);
        tidy_document();
        selection = Selection::caret({id, 0});
    }
}

// Tries the smallest effect first: a range, then one character, then the block's place or kind
// when the caret is at its start.
void EditorCore::backspace() {
    if (delete_range(*this)) return;
    const TextPos head = selection.head;
    const RichText* text = text_block(head.block);
    if (head.offset > 0 && text) {
        checkpoint(EditKind::Deletion);
        RichText* target = text_block_mut(head.block);
        std::size_t o = target->snap(head.offset);
        // A whole grapheme goes, so a letter with combining accents is not left half deleted.
        std::size_t p = prev_grapheme(target->text, o);
        target->splice(p, o, RichText{});
        selection = Selection::caret({head.block, p});
        return;
    }
    // Nothing comes before the title's start, so no checkpoint is made.
    if (head.block == 0) return;
    checkpoint(EditKind::Structural);
    const Block* self = block(head.block);
    if (!self) return;
    if (!self->is_text()) {
        delete_block(head.block);
        return;
    }
    // Keeps this structural step apart from the edit that follows.
    last_checkpoint.reset();
    const BlockId id = head.block;
    switch (self->tag()) {
    case BlockTag::Paragraph: {
        const Block* parent = parent_block(id);
        // A paragraph nested under a text block first moves out one level, and a first child of a
        // container moves in front of it. Joining with the block before is left for the remaining
        // places.
        if (parent && parent->is_text()) {
            outdent_block(id);
            selection = Selection::caret({id, 0});
        } else if (parent && detail::is_container(*parent) && !parent->children.empty() &&
                   std::as_const(parent->children).front().id == id) {
            // Saved because parent may not be valid after take_block.
            const BlockId container = parent->id;
            if (std::optional<Block> taken = take_block(id)) insert_block_before(container, std::move(*taken));
            tidy_document();
            selection = Selection::caret({id, 0});
        } else {
            join_with_previous(id);
        }
        break;
    }
    case BlockTag::Heading:
    case BlockTag::Bulleted:
    case BlockTag::Numbered:
    case BlockTag::Todo:
        // The first Backspace only takes the kind away and keeps the text; another one then meets
        // a paragraph and can join it.
        drop_payload_to_paragraph(*block_mut(id));
        selection = Selection::caret({id, 0});
        break;
    case BlockTag::Code:
        // Code that still has text keeps its kind, so just the caret is set.
        if (self->text.is_empty()) block_mut(id)->kind = BlockKind::Paragraph{};
        selection = Selection::caret({id, 0});
        break;
    case BlockTag::Quote:
    case BlockTag::Callout:
    case BlockTag::Divider:
    case BlockTag::Image:
    case BlockTag::Table:
    case BlockTag::Grid:
    case BlockTag::Column:
    case BlockTag::SubPageList:
    case BlockTag::Countdown:
    case BlockTag::File:
    case BlockTag::Raw: break;
    }
}

// The forward counterpart of backspace: a range, then the grapheme after the caret, then the block
// that follows when the caret is at the end of the text.
void EditorCore::delete_forward() {
    if (delete_range(*this)) return;
    const TextPos head = selection.head;
    const RichText* text = text_block(head.block);
    if (!text) {
        if (!block(head.block)) return;
        checkpoint(EditKind::Structural);
        delete_block(head.block);
        return;
    }
    const std::size_t o = text->snap(head.offset);
    if (o < text->len()) {
        checkpoint(EditKind::Deletion);
        RichText* target = text_block_mut(head.block);
        std::size_t n = next_grapheme(target->text, o);
        target->splice(o, n, RichText{});
        selection = Selection::caret({head.block, o});
        return;
    }
    const VisibleAround around = visible_around(head.block);
    if (!around.self || !around.next) return;
    const VisibleBlock cur = *around.self;
    const VisibleBlock next = *around.next;

    if (cur.table == next.table) {
        auto next_path = block_path(next.id);
        // The first block of a cell is not pulled out, so Delete does not merge neighbouring
        // cells.
        if (!next_path || first_in_cell(*next_path)) return;
        checkpoint(EditKind::Structural);
        if (next.is_text) {
            // Code neither absorbs the next block's text nor gives up its own.
            if (is_code_block(next.id) || is_code_block(head.block)) return;
            // Seen from the next block, this one is the previous, so its text moves here and the
            // caret stays at the old end.
            join_with_previous(next.id);
            selection = Selection::caret({head.block, o});
        } else {
            take_block(next.id);
            tidy_document();
            selection = Selection::caret({head.block, o});
        }
        return;
    }

    // Finds the table that borders on the caret's level, even if the next block lies in a table
    // nested deeper. At the end of the last cell, with no table following, there is none and
    // Delete does nothing.
    std::optional<BlockId> table = outer_table_of(next.id, cur.table.has_value(), cur.table);
    if (!table) return;
    checkpoint(EditKind::Structural);
    const Block* self = head.block == 0 ? nullptr : block(head.block);
    // An empty paragraph above the table is removed. The caret needs a place that still exists, so
    // it moves to the next block before the table is selected.
    if (self && is_empty_paragraph(*self)) {
        take_block(head.block);
        tidy_document();
        selection = Selection::caret({next.id, 0});
    }
    block_selection = BlockSelection{*table, *table};
    cell_selection.reset();
}

void EditorCore::delete_word_back() {
    const TextPos head = selection.head;
    if (selection.is_collapsed() && head.offset > 0) {
        // Stretches the selection back to the start of the word, so backspace deletes it as a
        // range. At offset 0 nothing is stretched, and backspace acts on the block instead.
        if (const RichText* text = text_block(head.block))
            selection.anchor = TextPos{head.block, prev_word_start(text->text, text->snap(head.offset))};
    }
    backspace();
}

void EditorCore::delete_to_block_start() {
    const TextPos head = selection.head;
    if (selection.is_collapsed() && head.offset > 0) selection.anchor = TextPos{head.block, 0};
    backspace();
}

// Deletes the selected blocks together with what they hold. The landing place, the nearest visible
// block before them that is not inside the selection, is worked out first, while the old order
// still exists.
void EditorCore::delete_block_selection() {
    if (!block_selection) return;
    const std::vector<BlockId> ids = selected_blocks();
    checkpoint(EditKind::Structural);
    last_checkpoint.reset();

    const auto order = visible_blocks();
    const detail::IdSet inside = detail::subtree_ids(*this, ids);
    std::optional<VisibleBlock> landing;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (!inside.contains(order[k].id) || order[k].id == 0) continue;
        for (std::size_t m = k; m-- > 0;) {
            // Index 0 is accepted without a test, so the search ends there at the latest.
            if (m == 0 || !inside.contains(order[m].id)) {
                landing = order[m];
                break;
            }
        }
        break;
    }

    for (auto it = ids.rbegin(); it != ids.rend(); ++it) take_block(*it);
    tidy_document();
    block_selection.reset();

    if (!landing || landing->id == 0) {
        // Relies on tidy_document leaving at least one block in the document.
        caret_to_first_inside(std::as_const(document.blocks).front().id);
    } else if (landing->is_text) {
        selection = Selection::caret({landing->id, text_len(landing->id)});
    } else {
        // A block without text has no caret position to show, so it is selected as a block.
        selection = Selection::caret({landing->id, 0});
        block_selection = BlockSelection{landing->id, landing->id};
        cell_selection.reset();
    }
    validate_selection();
}

void EditorCore::caret_to_first_inside(BlockId id) {
    const auto order = visible_blocks();
    const detail::IdSet inside = detail::subtree_ids(*this, {id});
    for (const VisibleBlock& entry : order) {
        if (entry.id != 0 && inside.contains(entry.id)) {
            selection = Selection::caret({entry.id, 0});
            return;
        }
    }
    // Nothing visible lies inside, so the block itself gets the caret.
    selection = Selection::caret({id, 0});
}

// Returns the last sibling that belongs to a folded heading, or id itself when there is no fold. A
// lower or equal level ends the section: after a folded level 2 heading, a paragraph and a level 3
// heading belong to it, and the next level 2 heading does not.
BlockId EditorCore::folded_section_end(BlockId id) const {
    const Block* self = block(id);
    const auto* heading = self ? std::get_if<BlockKind::Heading>(&self->kind) : nullptr;
    if (!heading || !self->folded) return id;
    auto path = block_path(id);
    auto place = path ? siblings_at_path(document.blocks, *path) : std::nullopt;
    if (!place) return id;
    const BlockList& list = *place->first;
    BlockId last = id;
    for (std::size_t i = place->second + 1; i < list.size(); ++i) {
        const auto* other = std::get_if<BlockKind::Heading>(&list[i].kind);
        if (other && other->level <= heading->level) break;
        last = list[i].id;
    }
    return last;
}

// Splits or continues the block at the caret after deleting any selection. The special places
// return early: the title, blocks without text, code, and empty items or paragraphs that step out
// of their surroundings. What remains is a text block, where either an empty block goes above or
// the tail goes into a new block below.
void EditorCore::enter() {
    checkpoint(EditKind::Structural);
    last_checkpoint.reset();
    const TextPos at = delete_selection();
    const BlockId b = at.block;
    auto caret = [&](BlockId id) { selection = Selection::caret({id, 0}); };

    if (b == 0) {
        const std::size_t o = document.title.snap(at.offset);
        RichText tail = document.title.split_off(o);
        // With no tail to carry, an empty first paragraph is reused, so repeated Enter in the
        // title does not pile up blank ones.
        if (!document.blocks.empty() && is_empty_paragraph(std::as_const(document.blocks).front()) && tail.is_empty()) {
            caret(std::as_const(document.blocks).front().id);
            return;
        }
        Block paragraph = Block::paragraph("");
        paragraph.text = std::move(tail);
        const BlockId made = paragraph.id;
        document.blocks.insert(document.blocks.cbegin(), std::move(paragraph));
        caret(made);
        return;
    }
    const Block* self = block(b);
    if (!self) return;
    if (!self->is_text()) {
        Block paragraph = Block::paragraph("");
        const BlockId made = paragraph.id;
        insert_block_after(b, std::move(paragraph));
        caret(made);
        return;
    }
    if (self->tag() == BlockTag::Code) {
        RichText* text = text_block_mut(b);
        const std::size_t o = text->snap(at.offset);
        // The indent is read from the line's start up to the caret, so a caret within the indent
        // does not copy more than stands before it. After "  x" the insertion is a break and two
        // spaces.
        const std::size_t line_start = [&] {
            auto lf = std::string_view(text->text).substr(0, o).rfind('\n');
            return lf == std::string_view::npos ? std::size_t{0} : lf + 1;
        }();
        std::string inserted =
            "\n" + strings::leading_indent(std::string_view(text->text).substr(line_start, o - line_start));
        text->insert_styled(o, inserted, TextStyle{});
        selection = Selection::caret({b, o + inserted.size()});
        return;
    }

    const BlockTag tag = self->tag();
    const std::size_t t = self->text.len();
    const std::size_t o = self->text.snap(at.offset);
    const bool is_list = tag == BlockTag::Bulleted || tag == BlockTag::Numbered || tag == BlockTag::Todo;
    const Block* parent = parent_block(b);

    // Enter on an empty list item leaves the list by one step: outward if it is nested under a
    // text block, otherwise by turning into a paragraph.
    if (t == 0 && is_list) {
        if (parent && parent->is_text()) {
            outdent_block(b);
        } else {
            block_mut(b)->kind = BlockKind::Paragraph{};
        }
        caret(b);
        return;
    }
    if (t == 0 && is_empty_paragraph(*self)) {
        // An empty last paragraph leaves its container, but not as the sole child, because the
        // container would then be empty.
        if (parent && detail::is_container(*parent) && parent->children.size() > 1 &&
            std::as_const(parent->children).back().id == b) {
            const BlockId container = parent->id;
            if (std::optional<Block> taken = take_block(b)) insert_block_after(container, std::move(*taken));
            caret(b);
            return;
        }
        if (parent && parent->is_text()) {
            outdent_block(b);
            caret(b);
            return;
        }
    }

    // The kinds of a block that Enter creates next to b.
    auto continued = [&](bool tail_empty) -> BlockKind {
        switch (tag) {
        case BlockTag::Heading: {
            const auto& h = std::get<BlockKind::Heading>(self->kind);
            // Text split off a heading stays a heading. At the end a paragraph follows, unless the
            // heading is folded: the new block goes after the hidden section, where a paragraph
            // would become part of it, so a heading of the same level is made.
            if (!tail_empty) return h;
            if (self->folded) return BlockKind::Heading{h.level, false};
            return BlockKind::Paragraph{};
        }
        case BlockTag::Bulleted: return BlockKind::Bulleted{};
        // List kinds are built anew, so a start number or a tick is not passed on to the new item.
        case BlockTag::Numbered: return BlockKind::Numbered{};
        case BlockTag::Todo: return BlockKind::Todo{};
        case BlockTag::Paragraph:
        case BlockTag::Code:
        case BlockTag::Quote:
        case BlockTag::Callout:
        case BlockTag::Divider:
        case BlockTag::Image:
        case BlockTag::Table:
        case BlockTag::Grid:
        case BlockTag::Column:
        case BlockTag::SubPageList:
        case BlockTag::Countdown:
        case BlockTag::File:
        case BlockTag::Raw: break;
        }
        return BlockKind::Paragraph{};
    };

    // With the caret before the text, an empty block goes above and this one keeps its id, text
    // and children. Above a heading it is a paragraph.
    if (t > 0 && o == 0) {
        Block fresh = Block::of_kind(tag == BlockTag::Heading ? BlockKind(BlockKind::Paragraph{}) : continued(true));
        fresh.align = self->align;
        insert_block_before(b, std::move(fresh));
        caret(b);
        return;
    }

    const std::optional<model::ColorName> background = self->background;
    const model::Alignment align = self->align;
    const bool nests = !self->children.empty() && !self->folded;
    // Both kinds are worked out while self still shows the block before the split.
    BlockKind split_kind = continued(false);
    BlockKind end_kind = continued(true);
    Block* target = block_mut(b);
    RichText tail = target->text.split_off(o);
    const bool tail_empty = tail.is_empty();
    Block fresh = Block::of_kind(tail_empty ? std::move(end_kind) : std::move(split_kind));
    fresh.text = std::move(tail);
    fresh.align = align;
    // The colour follows text that was split off; a new empty block starts without it.
    if (!tail_empty) fresh.background = background;
    const BlockId made = fresh.id;
    // With children showing, the new block becomes the first child, so it appears right below the
    // caret's line and ahead of them.
    if (nests) {
        target->children.insert(target->children.cbegin(), std::move(fresh));
    } else {
        // For a folded heading this skips the hidden blocks, so the new one does not land among
        // them.
        insert_block_after(folded_section_end(b), std::move(fresh));
    }
    caret(made);
}

// Leaves block selection for text editing: the caret goes to the end of the last visible text
// block inside the selection. If there is none, a paragraph is made after the last selected block.
void EditorCore::enter_on_block_selection() {
    if (!block_selection) return;
    const std::vector<BlockId> ids = selected_blocks();
    block_selection.reset();
    const auto order = visible_blocks();
    const detail::IdSet inside = detail::subtree_ids(*this, ids);
    // Runs backwards and stops before index 0, as the caret order starts with the title.
    for (std::size_t k = order.size(); k-- > 1;) {
        if (order[k].is_text && inside.contains(order[k].id)) {
            selection = Selection::caret({order[k].id, text_len(order[k].id)});
            return;
        }
    }
    if (ids.empty()) return;
    // Moving the caret needs no checkpoint; this path alone changes the document.
    checkpoint(EditKind::Structural);
    Block paragraph = Block::paragraph("");
    const BlockId made = paragraph.id;
    insert_block_after(ids.back(), std::move(paragraph));
    selection = Selection::caret({made, 0});
}

// Moves the caret to the next or previous cell. False means that the caret is in no usable cell;
// true means the key was dealt with, even if nothing moved, as when going back from the first
// cell.
bool EditorCore::tab_to_cell(bool forward) {
    auto path = block_path(selection.head.block);
    if (!path) return false;
    // Searching from the end finds the innermost cell, so in nested tables Tab stays in the inner
    // one. The path before that step is the path of its table.
    std::size_t step = path->size();
    while (step > 0 && !std::holds_alternative<CellStep>((*path)[step - 1])) --step;
    if (step == 0) return false;
    const CellStep here = std::get<CellStep>((*path)[step - 1]);
    const BlockPath table_path(path->begin(), path->begin() + static_cast<std::ptrdiff_t>(step - 1));
    const Block* table_block = block_at_path(document.blocks, table_path);
    const Table* table = table_block ? model::get_if<Table>(&table_block->kind) : nullptr;
    if (!table) return false;
    const BlockId table_id = table_block->id;

    // Cells in reading order without the covered ones, so a merged area counts as one stop.
    std::vector<std::pair<std::size_t, std::size_t>> cells;
    for (std::size_t r = 0; r < table->rows.size(); ++r)
        for (std::size_t c = 0; c < table->rows[r].size(); ++c)
            if (!table->rows[r][c].is_covered()) cells.emplace_back(r, c);
    auto it = std::find(cells.begin(), cells.end(), std::pair<std::size_t, std::size_t>{here.row, here.cell});
    if (it == cells.end()) return false;
    const std::size_t j = static_cast<std::size_t>(it - cells.begin());

    std::pair<std::size_t, std::size_t> target;
    if (!forward) {
        if (j == 0) return true;
        target = cells[j - 1];
    } else if (j + 1 < cells.size()) {
        target = cells[j + 1];
    } else {
        // Going forward from the last cell adds a row, the one case here that changes the document
        // and needs a checkpoint.
        checkpoint(EditKind::Structural);
        Block* editable = block_mut(table_id);
        Table& grown = model::get<Table>(editable->kind);
        grown.insert_row(grown.row_count());
        target = {grown.row_count() - 1, 0};
        // A span reaching down into the new row can cover its first cells.
        while (target.second < grown.rows[target.first].size() && grown.rows[target.first][target.second].is_covered())
            ++target.second;
    }

    // Looked up again, since growing the table may have left the earlier pointers stale.
    const Block* holder = block(table_id);
    const Table& current = model::get<Table>(holder->kind);
    if (target.first >= current.rows.size() || target.second >= current.rows[target.first].size()) return true;
    std::vector<BlockId> cell_ids;
    for (const Block& inner : current.rows[target.first][target.second].blocks) cell_ids.push_back(inner.id);
    const detail::IdSet inside = detail::subtree_ids(*this, cell_ids);
    const auto order = visible_blocks();
    // Searched backwards, so the caret lands at the end of the last visible block in the cell.
    // Index 0 is left out.
    for (std::size_t k = order.size(); k-- > 1;) {
        if (!inside.contains(order[k].id)) continue;
        last_checkpoint.reset();
        selection = Selection::caret({order[k].id, order[k].is_text ? text_len(order[k].id) : 0});
        break;
    }
    return true;
}

}  // namespace velto::editor
