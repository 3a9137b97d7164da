/*
 * Edits the block tree: inserting, taking, moving, nesting, wrapping and converting blocks. The
 * basic edits turn an id into a path, the path into a sibling list and an index, and change that
 * list; they move change_counter but take no checkpoint. The commands built on them call
 * checkpoint before the document changes, so that undo returns to the earlier tree, and several
 * end with tidy_document and then validate_selection. Blocks are passed between steps by id, since
 * any edit can shift the paths and indexes found before it.
 */
#include <iterator>
#include <utility>
#include <vector>

#include "core/editor/detail.hpp"
#include "core/model/kind_facts.hpp"

namespace velto::editor {

using detail::is_empty_paragraph;

// Goes through the list version so that id 0 and an id with no path are treated alike for one
// block and for many.
void EditorCore::insert_block_after(BlockId id, Block block) {
    std::vector<Block> one;
    one.push_back(std::move(block));
    insert_blocks_after(id, std::move(one));
}

// An id of 0 means the start of the document, ahead of the first top-level block. Any other id
// must have a path, or nothing is inserted.
void EditorCore::insert_blocks_after(BlockId id, std::vector<Block> blocks) {
    if (blocks.empty()) return;
    change_counter += blocks.size();
    const auto first = std::make_move_iterator(blocks.begin());
    const auto last = std::make_move_iterator(blocks.end());
    if (id == 0) {
        document.blocks.insert(document.blocks.cbegin(), first, last);
        return;
    }
    auto path = block_path(id);
    if (!path) return;
    auto place = siblings_at_path(document.blocks, *path);
    if (!place) return;
    auto& [list, index] = *place;
    // One past the block itself, capped at the list's end: index 2 in a list of 3 gives 3, which
    // appends.
    std::size_t at = std::min<std::size_t>(index + 1, list->size());
    list->insert(list->cbegin() + static_cast<std::ptrdiff_t>(at), first, last);
}

// Each new block takes the target's own index and pushes the target on by one. Calls that repeat
// the same target therefore keep their order: a, then b, before T gives a, b, T.
void EditorCore::insert_block_before(BlockId id, Block block) {
    ++change_counter;
    auto path = block_path(id);
    if (!path) return;
    auto place = siblings_at_path(document.blocks, *path);
    if (!place) return;
    auto& [list, index] = *place;
    std::size_t at = std::min<std::size_t>(index, list->size());
    list->insert(list->cbegin() + static_cast<std::ptrdiff_t>(at), std::move(block));
}

// Removes the block with its whole subtree and hands it to the caller. When the id isn't found the
// result is empty and change_counter stays put, so callers can tell that nothing was removed.
std::optional<Block> EditorCore::take_block(BlockId id) {
    auto path = block_path(id);
    if (!path) return std::nullopt;
    auto place = siblings_at_path(document.blocks, *path);
    if (!place || place->second >= place->first->size()) return std::nullopt;
    ++change_counter;
    auto& [list, index] = *place;
    // Copied out before the erase below drops the list's own entry.
    Block out = std::as_const(*list)[index];
    list->erase(list->cbegin() + static_cast<std::ptrdiff_t>(index));
    return out;
}

// The children take the block's place in its list: [a, x{c, d}, b] without x becomes [a, c, d, b].
void EditorCore::remove_block_keep_children(BlockId id) {
    auto path = block_path(id);
    if (!path) return;
    auto place = siblings_at_path(document.blocks, *path);
    if (!place || place->second >= place->first->size()) return;
    ++change_counter;
    auto& [list, index] = *place;
    // The child list belongs to the block about to be erased, so it has to be copied first.
    BlockList children = std::as_const(*list)[index].children;
    auto at = list->erase(list->cbegin() + static_cast<std::ptrdiff_t>(index));
    list->insert_list(at, children);
}

// Gives the next visible block if it is text and has the same table value as this one, so the
// result never crosses a table's edge. Otherwise a new empty paragraph is put right after the
// block. No checkpoint is taken here; a caller that wants an undo step takes its own.
BlockId EditorCore::text_block_after(BlockId id) {
    const VisibleAround around = visible_around(id);
    if (around.self && around.next && around.next->is_text && around.next->table == around.self->table)
        return around.next->id;
    Block paragraph = Block::paragraph("");
    // Read before the move below, after which the paragraph can no longer be relied on.
    BlockId made = paragraph.id;
    insert_block_after(id, std::move(paragraph));
    return made;
}

void EditorCore::tidy_document() {
    ++change_counter;
    tidy_blocks(document.blocks);
    // Tidying may leave nothing behind, so the document gets one empty paragraph and keeps at
    // least one block.
    if (document.blocks.empty()) document.blocks.push_back(Block::paragraph(""));
}

// An empty last paragraph is reused without an undo step, so calling this twice in a row adds one
// paragraph at most.
BlockId EditorCore::trailing_paragraph() {
    if (!document.blocks.empty()) {
        const Block& tail = std::as_const(document.blocks).back();
        if (is_empty_paragraph(tail)) return tail.id;
    }
    checkpoint(EditKind::Structural);
    document.blocks.push_back(Block::paragraph(""));
    return std::as_const(document.blocks).back().id;
}

// Refuses top-level blocks, whose path has a single step, and blocks that sit directly in a table
// cell. The parent must be a text block; leaving a container such as a quote is the work of
// lift_out_of_container.
bool EditorCore::can_outdent(BlockId id) const {
    auto path = block_path(id);
    if (!path || path->size() < 2 || detail::last_step_is_cell(*path)) return false;
    auto up = parent_path(*path);
    const Block* parent = up ? block_at_path(document.blocks, *up) : nullptr;
    return parent && parent->is_text();
}

// Moves the block to just after its parent and takes the siblings below it along, so the reading
// order stays the same. Outdenting b in p{a, b, c} gives p{a}, b{c} if b takes children, and p{a},
// b, c if it doesn't. Adopted siblings go behind the children b already had.
void EditorCore::outdent_block(BlockId id) {
    if (!can_outdent(id)) return;
    auto path = block_path(id);
    // Kept as an id because the parent is needed again after the list has changed.
    const BlockId parent = block_at_path(document.blocks, *parent_path(*path))->id;
    auto place = siblings_at_path(document.blocks, *path);
    if (!place || place->second >= place->first->size()) return;
    ++change_counter;
    auto& [list, index] = *place;
    std::vector<Block> moved;
    for (std::size_t i = index; i < list->size(); ++i) moved.push_back(std::as_const(*list)[i]);
    list->erase(list->cbegin() + static_cast<std::ptrdiff_t>(index), list->cend());

    // The index check above guarantees at least one entry, and the first is the block itself.
    Block self = std::move(moved.front());
    std::vector<Block> held;
    for (std::size_t i = 1; i < moved.size(); ++i) {
        if (detail::takes_children(self)) {
            self.children.push_back(std::move(moved[i]));
        } else {
            held.push_back(std::move(moved[i]));
        }
    }
    insert_block_after(parent, std::move(self));
    // Siblings that could not be adopted are chained, each after the one before; inserting them
    // all after the block would reverse them.
    BlockId previous = id;
    for (Block& block : held) {
        BlockId next = block.id;
        insert_block_after(previous, std::move(block));
        previous = next;
    }
}

namespace {

// Counts the child steps at the end of a path and stops at the first cell step, so depth starts
// afresh inside a table cell: child, cell, child, child gives 2.
std::size_t nesting_depth(const BlockPath& path) {
    std::size_t depth = 0;
    // The test comes before the decrement, so the unsigned index runs from the last step down to 0
    // and stops there without wrapping.
    for (std::size_t i = path.size(); i-- > 0 && std::holds_alternative<ChildStep>(path[i]);) ++depth;
    return depth;
}

// Two paths name neighbours in one list: same list, the second right after the first.
bool next_in_same_list(const BlockPath& a, const BlockPath& b) {
    // All steps but the last must agree, which means both paths lead to the same parent.
    if (a.size() != b.size() || !std::equal(a.begin(), a.end() - 1, b.begin())) return false;
    if (const auto* x = std::get_if<ChildStep>(&a.back())) {
        const auto* y = std::get_if<ChildStep>(&b.back());
        return y && y->index == x->index + 1;
    }
    const auto& x = std::get<CellStep>(a.back());
    const auto* y = std::get_if<CellStep>(&b.back());
    // Row and cell must match too: the last block of one cell and the first of the next are not
    // neighbours.
    return y && y->row == x.row && y->cell == x.cell && y->index == x.index + 1;
}

// Before keeps the list's order ahead of the target, After chains after it,
// Inside puts the list at the front of the target's children.
void place_blocks(EditorCore& core, std::vector<Block> blocks, BlockId target, DropPlace place) {
    switch (place) {
    case DropPlace::Before:
        // The target moves down with each insert, so going forward keeps the order.
        for (Block& b : blocks) core.insert_block_before(target, std::move(b));
        break;
    case DropPlace::After: {
        // Each block follows the one just placed. Using the target every time would turn a, b into
        // b, a.
        BlockId previous = target;
        for (Block& b : blocks) {
            const BlockId next = b.id;
            core.insert_block_after(previous, std::move(b));
            previous = next;
        }
        break;
    }
    case DropPlace::Inside:
        if (Block* receiver = core.block_mut(target))
            receiver->children.insert(receiver->children.cbegin(), std::make_move_iterator(blocks.begin()),
                                      std::make_move_iterator(blocks.end()));
        break;
    }
}

}  // namespace

// Puts the block at the selection's head. An empty paragraph there is replaced, any other block is
// followed, and a head of 0 means the start of the document. The selection isn't moved here; the
// returned id lets the caller place it.
BlockId EditorCore::insert_block(Block block) {
    checkpoint(EditKind::Structural);
    const BlockId made = block.id;
    const BlockId head = selection.head.block;
    const Block* at = head == 0 ? nullptr : this->block(head);
    if (at && is_empty_paragraph(*at)) {
        // Insert first, then take: the old paragraph marks the position, so it must still be in
        // the list.
        insert_block_before(head, std::move(block));
        take_block(head);
    } else {
        insert_block_after(head, std::move(block));
    }
    return made;
}

// Only the first block goes through insert_block, so there is one checkpoint and at most one empty
// paragraph is replaced. The rest are chained behind it, and the id of the last is returned.
std::optional<BlockId> EditorCore::insert_blocks(std::vector<Block> blocks) {
    if (blocks.empty()) return std::nullopt;
    BlockId previous = insert_block(std::move(blocks.front()));
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        const BlockId next = blocks[i].id;
        insert_block_after(previous, std::move(blocks[i]));
        previous = next;
    }
    return previous;
}

void EditorCore::insert_blocks_at(std::vector<Block> blocks, BlockId target, DropPlace place) {
    // Checked before the checkpoint, so an empty list or a missing target leaves no undo step.
    if (blocks.empty() || !block_path(target)) return;
    checkpoint(EditKind::Structural);
    place_blocks(*this, std::move(blocks), target, place);
    tidy_document();
    validate_selection();
}

// An id of 0 inserts at the start of the document, while a returned 0 means that nothing was
// inserted.
BlockId EditorCore::insert_paragraph_after(BlockId id) {
    // A caption field of a block that has gone gets nothing, not an empty undo step.
    if (id != 0 && !block(id)) return 0;
    checkpoint(EditKind::Structural);
    Block paragraph = Block::paragraph("");
    const BlockId made = paragraph.id;
    insert_block_after(id, std::move(paragraph));
    return made;
}

// Puts the caret in an empty paragraph at the end of the block's children, reusing the last child
// if it is one already. Only adding a paragraph takes a checkpoint.
void EditorCore::child_trailing_paragraph(BlockId id) {
    const Block* holder = block(id);
    if (!holder) return;
    BlockId target = 0;
    if (!holder->children.empty()) {
        const Block& last = std::as_const(holder->children).back();
        if (last.tag() == BlockTag::Paragraph && last.text.is_empty()) target = last.id;
    }
    if (target == 0) {
        checkpoint(EditKind::Structural);
        Block paragraph = Block::paragraph("");
        target = paragraph.id;
        // Looked up again for writing, as holder is a read-only pointer obtained before the
        // checkpoint.
        block_mut(id)->children.push_back(std::move(paragraph));
    }
    selection = Selection::caret({target, 0});
}

void EditorCore::move_block(BlockId source, BlockId target, bool after) {
    if (source == target) return;
    auto from = block_path(source);
    auto to = block_path(target);
    // A target inside the source would leave the tree together with it, and the taken block would
    // have nowhere to go.
    if (!from || !to || path_starts_with(*to, *from)) return;
    checkpoint(EditKind::Structural);
    std::optional<Block> taken = take_block(source);
    if (!taken) return;
    if (after) {
        // The target is found again by id; its path from above may be out of date, because taking
        // an earlier sibling shifts it.
        insert_block_after(target, std::move(*taken));
    } else {
        insert_block_before(target, std::move(*taken));
    }
    tidy_document();
    validate_selection();
}

// Checks everything first, so a refused drop changes nothing. The drop is then carried out and
// compared with the old tree, and only a real change gets an undo step and returns true.
bool EditorCore::drop_blocks(const std::vector<BlockId>& ids, BlockId target, DropPlace place) {
    auto to = block_path(target);
    if (!to) return false;
    for (BlockId id : ids) {
        auto from = block_path(id);
        // A single id that is missing, or that is or contains the target, refuses the whole drop.
        if (!from || path_starts_with(*to, *from)) return false;
    }
    if (place == DropPlace::Inside) {
        const Block* receiver = block(target);
        const bool accepts =
            detail::takes_children(*receiver) || detail::is_container(*receiver) || receiver->tag() == BlockTag::Column;
        if (!accepts) return false;
    }

    // The list shares every block with the document, so the copy is cheap.
    BlockList before = document.blocks;
    // If a block and its child are both listed with the block first, the child leaves inside it,
    // its own take finds nothing, and it stays nested. Each take looks its id up anew, so earlier
    // takes don't matter.
    std::vector<Block> taken;
    for (BlockId id : ids)
        if (std::optional<Block> b = take_block(id)) taken.push_back(std::move(*b));
    place_blocks(*this, std::move(taken), target, place);
    ++change_counter;
    // Dropping b after a in [a, b] rebuilds the same list. The old one is put back and no undo
    // step appears.
    if (document.blocks == before) {
        document.blocks = std::move(before);
        return false;
    }
    // The undo step must hold the document as it was before the drop.
    document.blocks.swap(before);
    // The swap before this call puts the old tree in the document and parks the new one in before;
    // the swap after it restores the new tree.
    checkpoint(EditKind::Structural);
    document.blocks.swap(before);
    tidy_document();
    validate_selection();

    const auto order = visible_blocks();
    auto a = detail::index_in(order, selection.anchor.block);
    auto h = detail::index_in(order, selection.head.block);
    // A drop can carry one end of the selection into or out of a table, or out of sight. A range
    // across such an edge is collapsed to its head.
    if ((a.has_value() != h.has_value()) || (a && h && order[*a].table != order[*h].table))
        selection.anchor = selection.head;
    return true;
}

// Indenting makes a block the last child of the sibling above it, so there must be one and it must
// take children. Columns stay where they are. A block already 16 child steps deep, counted within
// its own table cell, goes no further.
bool EditorCore::can_indent(BlockId id) const {
    auto path = block_path(id);
    if (!path) return false;
    auto place = siblings_at_path(document.blocks, *path);
    if (!place || place->second == 0 || place->second >= place->first->size()) return false;
    const BlockList& list = *place->first;
    return detail::takes_children(list[place->second - 1]) && list[place->second].tag() != BlockTag::Column &&
           nesting_depth(*path) < 16;
}

void EditorCore::indent_selected() {
    const std::vector<BlockId> targets = target_blocks();
    if (targets.empty()) return;
    checkpoint(EditKind::Structural);
    // Going from first to last keeps neighbours together: in [p, a, b] with a and b selected, a
    // goes into p, then p is also the sibling above b, giving p{a, b}. The check is repeated for
    // each block because the earlier moves change its answer.
    for (BlockId id : targets) {
        if (!can_indent(id)) continue;
        auto path = block_path(id);
        auto place = siblings_at_path(std::as_const(document.blocks), *path);
        // The id is noted before the take, which changes the list that place points into.
        const BlockId previous = (*place->first)[place->second - 1].id;
        std::optional<Block> taken = take_block(id);
        if (taken) block_mut(previous)->children.push_back(std::move(*taken));
    }
}

void EditorCore::outdent_selected() {
    const std::vector<BlockId> targets = target_blocks();
    if (targets.empty()) return;
    checkpoint(EditKind::Structural);
    // Last to first, so a selected block has already left when the one above it moves and isn't
    // adopted by it. In p{a, b}, b goes right after p, then a lands between them: p, a, b.
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) outdent_block(*it);
}

// Quotes and callouts wrap the blocks, and neighbours share one container; other kinds convert
// each block in place. Ids of 0 are dropped first, so a list of nothing else leaves no undo step.
void EditorCore::turn_blocks_into(std::vector<BlockId> ids, BlockKind kind) {
    std::erase(ids, BlockId{0});
    if (ids.empty()) return;
    checkpoint(EditKind::Structural);
    if (kind.tag() == BlockTag::Quote || kind.tag() == BlockTag::Callout) {
        wrap_in_container(ids, kind);
    } else {
        for (BlockId id : ids) turn_block_into(id, kind);
    }
    tidy_document();
    validate_selection();
}

// A quote or callout kind wraps the block in a new container, unless its direct parent already has
// that tag. Any other kind is written into the block itself, which keeps its id, and only text
// blocks are converted. The caller takes the checkpoint.
void EditorCore::turn_block_into(BlockId id, BlockKind kind) {
    if (id == 0) return;
    const Block* current = block(id);
    if (!current) return;
    if (kind.tag() == BlockTag::Quote || kind.tag() == BlockTag::Callout) {
        const Block* parent = parent_block(id);
        if (parent && parent->tag() == kind.tag()) return;
        auto path = block_path(id);
        auto place = siblings_at_path(document.blocks, *path);
        if (!place || place->second >= place->first->size()) return;
        ++change_counter;
        auto& [list, index] = *place;
        Block wrapper = Block::of_kind(kind);
        wrapper.children.push_back(std::as_const(*list)[index]);
        auto at = list->erase(list->cbegin() + static_cast<std::ptrdiff_t>(index));
        list->insert(at, std::move(wrapper));
        return;
    }
    if (!current->is_text()) return;
    const bool was_heading = current->tag() == BlockTag::Heading;
    const bool to_code = kind.tag() == BlockTag::Code;
    const bool keeps_children = model::holds_child_rows(kind.tag());
    Block* target = block_mut(id);
    // Code keeps the characters but loses their styling: the plain text is put back as one piece
    // with a default style.
    if (to_code) {
        RichText plain;
        plain.push_styled(target->text.plain_text(), TextStyle{});
        target->text = std::move(plain);
    }
    // Folding is reset only on becoming or ceasing to be a heading; a change of heading level
    // keeps it.
    if (was_heading != (kind.tag() == BlockTag::Heading)) target->folded = false;
    target->kind = std::move(kind);
    // A kind that can't hold child rows releases its children as the siblings that follow it: a{b,
    // c} becomes a, b, c. From the first insert on, target must not be used, since the list that
    // holds it is changing.
    if (keeps_children || target->children.empty()) return;
    BlockList children = std::move(target->children);
    target->children = BlockList{};
    BlockId previous = id;
    for (const Block& child : std::as_const(children)) {
        insert_block_after(previous, child);
        previous = child.id;
    }
}

// Works in three passes: drop the ids that need no wrapper, group the rest into runs of
// neighbours, then give each run one container.
void EditorCore::wrap_in_container(const std::vector<BlockId>& ids, const BlockKind& kind) {
    const BlockTag tag = kind.tag();
    std::vector<std::pair<BlockId, BlockPath>> kept;
    for (BlockId id : ids) {
        const Block* found = block(id);
        auto path = block_path(id);
        if (!found || !path) continue;
        const Block* parent = parent_block(id);
        if (parent && parent->tag() == tag) continue;
        // A quote is never put directly around a quote or a table, though a callout may hold
        // either.
        if (tag == BlockTag::Quote && (found->tag() == BlockTag::Quote || found->tag() == BlockTag::Table)) continue;
        kept.emplace_back(id, std::move(*path));
    }
    // Each block is compared with the one kept before it, so ids should come in document order.
    // Blocks at indexes 1, 2 and 4 of one list form two runs and get two containers.
    std::vector<std::vector<BlockId>> runs;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0 && next_in_same_list(kept[i - 1].second, kept[i].second)) {
            runs.back().push_back(kept[i].first);
        } else {
            runs.push_back({kept[i].first});
        }
    }
    for (const std::vector<BlockId>& run : runs) {
        // The stored paths served only for grouping. Wrapping an earlier run shortens its list, so
        // the position is looked up again from the run's first block.
        auto path = block_path(run.front());
        auto place = path ? siblings_at_path(document.blocks, *path) : std::nullopt;
        if (!place) continue;
        auto& [list, index] = *place;
        if (index + run.size() > list->size()) continue;
        ++change_counter;
        Block wrapper = Block::of_kind(kind);
        // Members are read by position, which works because a run is contiguous in its list.
        for (std::size_t k = 0; k < run.size(); ++k) wrapper.children.push_back(std::as_const(*list)[index + k]);
        const auto first = list->cbegin() + static_cast<std::ptrdiff_t>(index);
        auto at = list->erase(first, first + static_cast<std::ptrdiff_t>(run.size()));
        list->insert(at, std::move(wrapper));
    }
}

// Splits the direct container around the block, so the order is kept: lifting b from q{a, b, c}
// gives q{a}, b, q{c}. A side without children gets no container.
void EditorCore::lift_out_of_container(BlockId id) {
    const Block* parent = parent_block(id);
    if (!parent || !detail::is_container(*parent)) return;
    const BlockId container_id = parent->id;
    auto path = block_path(container_id);
    auto place = path ? siblings_at_path(document.blocks, *path) : std::nullopt;
    if (!place || place->second >= place->first->size()) return;
    ++change_counter;
    auto& [list, index] = *place;
    // A copy, so its children can be read while the replacement is put together.
    Block container = std::as_const(*list)[index];
    const BlockList& children = std::as_const(container.children);
    std::size_t i = 0;
    while (i < children.size() && children[i].id != id) ++i;
    if (i == children.size()) return;

    std::vector<Block> replacement;
    Block lifted = children[i];
    // Built from the kind alone rather than copied, so that the container's id is not repeated;
    // the front part is the copy that keeps it.
    Block later = Block::of_kind(container.kind);
    for (std::size_t k = i + 1; k < children.size(); ++k) later.children.push_back(children[k]);
    if (i > 0) {
        Block front = container;
        front.children = BlockList(children.begin(), children.begin() + static_cast<std::ptrdiff_t>(i));
        replacement.push_back(std::move(front));
    }
    replacement.push_back(std::move(lifted));
    if (!later.children.empty()) replacement.push_back(std::move(later));
    auto at = list->erase(list->cbegin() + static_cast<std::ptrdiff_t>(index));
    list->insert(at, std::make_move_iterator(replacement.begin()), std::make_move_iterator(replacement.end()));
}

// Asking for what the blocks already are undoes it: quoted blocks are lifted out, others become
// paragraphs. A mixed selection is converted as a whole, so level 2 asked of one level 1 and one
// level 2 heading makes both level 2.
void EditorCore::toggle_turn_into(std::vector<BlockId> ids, BlockKind kind) {
    if (kind.tag() == BlockTag::Quote && !ids.empty()) {
        // Only the direct parent counts; a block nested under another block within a quote is not
        // taken as quoted.
        const bool all_quoted = std::all_of(ids.begin(), ids.end(), [&](BlockId id) {
            const Block* parent = parent_block(id);
            return parent && parent->tag() == BlockTag::Quote;
        });
        if (all_quoted) {
            checkpoint(EditKind::Structural);
            for (BlockId id : ids) lift_out_of_container(id);
            tidy_document();
            validate_selection();
            return;
        }
    } else if (!ids.empty()) {
        const auto* heading = std::get_if<BlockKind::Heading>(&kind);
        const bool all_same = std::all_of(ids.begin(), ids.end(), [&](BlockId id) {
            const Block* found = id == 0 ? nullptr : block(id);
            if (!found || found->tag() != kind.tag()) return false;
            // Headings must also match in level; for other kinds heading is null and the tag
            // decides.
            return !heading || std::get<BlockKind::Heading>(found->kind).level == heading->level;
        });
        if (all_same) {
            turn_blocks_into(std::move(ids), BlockKind::Paragraph{});
            return;
        }
    }
    turn_blocks_into(std::move(ids), std::move(kind));
}

void EditorCore::unwrap_blocks(const std::vector<BlockId>& ids) {
    checkpoint(EditKind::Structural);
    // Each call finds the current parent anew, which matters once a container has been split: with
    // both ids of q{a, b}, the first call leaves a, q{b} and the second a, b. Ids without a
    // container are skipped.
    for (BlockId id : ids) lift_out_of_container(id);
    tidy_document();
    validate_selection();
}

}  // namespace velto::editor
