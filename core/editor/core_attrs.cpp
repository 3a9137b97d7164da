/*
 * Edits block attributes and special blocks: alignment, background, folding, list numbers, file
 * cards and grid columns. Most edits look the block up read-only, return early if it does not fit,
 * call checkpoint and only then change it through block_mut; folding takes no checkpoint. Where an
 * edit removes or replaces what the selection pointed at, it also sets a new caret, so callers
 * need not repair it.
 */
#include <cmath>
#include <limits>
#include <utility>

#include "core/docxml/docxml.hpp"
#include "core/editor/detail.hpp"

namespace velto::editor {

namespace {

constexpr std::size_t MAX_COLUMNS = 10;
// A column that would shrink to this share or below is left at its width by insert_grid_column.
// set_column_ratios does not apply the limit.
constexpr float MIN_COLUMN_SHARE = 1.0f / 24.0f;

// Compares against the room left before adding, so the test itself cannot wrap.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
    return a > std::numeric_limits<std::uint32_t>::max() - b ? std::numeric_limits<std::uint32_t>::max() : a + b;
}

// The number shown by the numbered item at `index` of its list.
std::uint32_t shown_number(const BlockList& list, std::size_t index) {
    // Walks back over the unbroken run of numbered items until one carries its own start. In a run
    // whose first item starts at 3, the item at index 2 passes two items and shows 2 + 3 = 5.
    // Without any start the items are just counted, so the second shows 2.
    std::uint32_t passed = 0;
    for (std::size_t i = index + 1; i-- > 0;) {
        const auto* numbered = std::get_if<BlockKind::Numbered>(&list[i].kind);
        if (!numbered) break;
        if (numbered->start) return saturating_add(passed, *numbered->start);
        passed = saturating_add(passed, 1);
    }
    return passed;
}

}  // namespace

void EditorCore::set_blocks_align(const std::vector<BlockId>& ids, model::Alignment align) {
    checkpoint(EditKind::Structural);
    for (BlockId id : ids)
        if (block(id)) block_mut(id)->align = align;
}

// Only blocks that can take children, and quotes, get a background; the others are skipped. An
// empty colour removes the one that is set.
void EditorCore::set_blocks_background(const std::vector<BlockId>& ids, const std::optional<model::ColorName>& color) {
    checkpoint(EditKind::Structural);
    for (BlockId id : ids) {
        const Block* found = block(id);
        if (!found || !(detail::takes_children(*found) || found->tag() == BlockTag::Quote)) continue;
        block_mut(id)->background = color;
    }
}

void EditorCore::toggle_done(BlockId id) {
    checkpoint(EditKind::Structural);
    const Block* found = block(id);
    if (!found || found->tag() != BlockTag::Todo) return;
    auto& todo = std::get<BlockKind::Todo>(block_mut(id)->kind);
    todo.done = !todo.done;
}

// Nothing inside a table cell or at any depth inside a callout can be folded.
bool EditorCore::is_foldable(BlockId id) const {
    auto path = block_path(id);
    if (!path) return false;
    if (path_has_cell_step(*path)) return false;
    for (std::size_t len = 1; len < path->size(); ++len) {
        const Block* ancestor = block_at_path(document.blocks, BlockPath(path->begin(), path->begin() + len));
        if (ancestor && ancestor->tag() == BlockTag::Callout) return false;
    }
    const Block* found = block_at_path(document.blocks, *path);
    switch (found->tag()) {
    case BlockTag::Heading: return true;
    case BlockTag::Paragraph: return !found->children.empty();
    // A list item without children still counts while its folded flag is set, so it can be
    // unfolded again.
    case BlockTag::Bulleted:
    case BlockTag::Numbered:
    case BlockTag::Todo: return !found->children.empty() || found->folded;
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
    return false;
}

void EditorCore::toggle_fold(BlockId id) {
    ++change_counter;
    changed = true;
    if (!block(id)) return;
    Block* found = block_mut(id);
    found->folded = !found->folded;
    // The caret goes to the end of the folded block's text if its old place becomes hidden.
    const std::size_t end = found->is_text() ? found->text.len() : 0;

    if (block_selection) {
        std::vector<BlockId> reachable;
        collect_block_ids(document.blocks, true, reachable);
        auto has = [&](BlockId b) { return std::find(reachable.begin(), reachable.end(), b) != reachable.end(); };
        // Hiding either end would leave a block selection that selected_blocks resolves to
        // nothing, so it is replaced by a caret.
        if (!has(block_selection->first) || !has(block_selection->last)) {
            block_selection.reset();
            selection = Selection::caret({id, end});
        }
    }
    const auto order = visible_blocks();
    if (!detail::index_in(order, selection.anchor.block) || !detail::index_in(order, selection.head.block)) {
        selection = Selection::caret({id, end});
        // The toggled block may itself be no place for a caret, so the new position is checked
        // again.
        validate_selection();
    }
}

// Besides the shown number, gives the number that would carry on from the nearest earlier numbered
// sibling, even across other blocks. For items 1 and 2, a paragraph, then an item without a start,
// the result is 1 with continuation 3.
std::optional<ListNumber> EditorCore::list_number(BlockId id) const {
    auto path = block_path(id);
    if (!path) return std::nullopt;
    auto place = siblings_at_path(document.blocks, *path);
    if (!place || place->second >= place->first->size()) return std::nullopt;
    const BlockList& list = *place->first;
    const std::size_t n = place->second;
    if (list[n].tag() != BlockTag::Numbered) return std::nullopt;
    ListNumber out{shown_number(list, n), std::nullopt};
    for (std::size_t i = n; i-- > 0;) {
        if (list[i].tag() != BlockTag::Numbered) continue;
        out.continuation = saturating_add(shown_number(list, i), 1);
        break;
    }
    return out;
}

void EditorCore::set_list_start(BlockId id, std::uint32_t start, bool continue_previous) {
    // list_number succeeds only for a numbered item with a valid place among its siblings, so path
    // and place are used below without checks.
    if (start == 0 || !list_number(id)) return;
    auto path = block_path(id);
    auto place = siblings_at_path(document.blocks, *path);
    const BlockList& list = *place->first;
    const bool follows_item = place->second > 0 && list[place->second - 1].tag() == BlockTag::Numbered;
    std::optional<std::uint32_t> stored;
    // Directly after another numbered item the count carries on by itself, so no start is stored.
    // After a gap, shown_number would begin at 1 again, so the number has to be stored.
    if (!(continue_previous && follows_item)) stored = start;
    checkpoint(EditKind::Structural);
    block_mut(id)->kind = BlockKind::Numbered{stored};
}

void EditorCore::card_to_inline(BlockId id) {
    const Block* found = block(id);
    if (!found || found->tag() != BlockTag::File) return;
    // Copied out because the block's kind is overwritten further down.
    model::FileCard card = model::get<model::FileCard>(found->kind);
    checkpoint(EditKind::Structural);
    Block* target = block_mut(id);
    TextStyle style;
    style.object = docxml::inline_object_xml(model::InlineValue{std::move(card)});
    RichText text;
    // The block keeps its id and becomes a paragraph with a single object character, whose style
    // carries the card.
    text.push_styled(model::OBJECT_CHAR, style);
    target->kind = BlockKind::Paragraph{};
    target->text = std::move(text);
    block_selection.reset();
    selection = Selection::caret({id, model::OBJECT_CHAR.size()});
}

// Returns the id of the block that holds the card, or nullopt when the offset is not on an inline
// file.
std::optional<BlockId> EditorCore::inline_to_card(BlockId id, std::size_t offset, std::uint8_t view_type) {
    const Block* found = block(id);
    if (!found || !found->is_text()) return std::nullopt;
    // The object run that covers the offset; an object run holds exactly one object character.
    const auto [run, start] = detail::run_at(found->text, offset);
    const auto* file = run && run->style.object ? std::get_if<model::FileCard>(&run->style.object->value) : nullptr;
    if (!file || model::piece_of(found->text.text, start, model::OBJECT_CHAR.size()) != model::OBJECT_CHAR)
        return std::nullopt;
    // Taken as a copy, since the splice below removes the run it comes from.
    model::FileCard card = *file;
    card.view_type = view_type;
    checkpoint(EditKind::Structural);
    Block* target = block_mut(id);
    target->text.splice(start, start + model::OBJECT_CHAR.size(), RichText{});
    BlockId card_id = id;
    // If the file was all the paragraph held, the block itself turns into the card and keeps its
    // id. Otherwise the remaining text stays and the card goes into a new block after it.
    if (detail::is_empty_paragraph(*target)) {
        target->kind = std::move(card);
    } else {
        Block made = Block::of_kind(std::move(card));
        card_id = made.id;
        insert_block_after(id, std::move(made));
    }
    block_selection.reset();
    selection = Selection::caret({card_id, 0});
    return card_id;
}

void EditorCore::set_card_view(BlockId id, std::uint8_t view_type) {
    const Block* found = block(id);
    const auto* card = found ? model::get_if<model::FileCard>(&found->kind) : nullptr;
    if (!card || card->view_type == view_type) return;
    checkpoint(EditKind::Structural);
    model::get<model::FileCard>(block_mut(id)->kind).view_type = view_type;
}

// Right unfolds a folded block first and otherwise steps to a child; left folds a foldable text
// block first and otherwise steps to the parent. Without a target the selection stays.
void EditorCore::block_selection_arrow(bool right) {
    if (!block_selection) return;
    const BlockId last = block_selection->last;
    const Block* found = block(last);
    if (!found) return;
    std::optional<BlockId> target;
    if (right) {
        if (found->folded) {
            toggle_fold(last);
            return;
        }
        const BlockList& children = found->children;
        for (const Block& child : children) {
            if (child.tag() != BlockTag::Column) {
                target = child.id;
                break;
            }
        }
        // Columns are passed over as targets: going right from a grid enters the first block of
        // its first column, and going left from there returns to the grid.
        if (!target && !children.empty()) {
            const Block& column = children.front();
            if (!column.children.empty()) target = std::as_const(column.children).front().id;
        }
    } else {
        if (is_foldable(last) && !found->folded && found->is_text()) {
            toggle_fold(last);
            return;
        }
        if (const Block* parent = parent_block(last)) {
            target = parent->id;
            if (parent->tag() == BlockTag::Column) {
                const Block* grid = parent_block(parent->id);
                target = grid ? std::optional<BlockId>(grid->id) : std::nullopt;
            }
        }
    }
    if (!target) return;
    block_selection = BlockSelection{*target, *target};
    cell_selection.reset();
}

ColumnAdded EditorCore::insert_grid_column(BlockId grid, std::uint64_t index) {
    const Block* layout = block(grid);
    if (!layout || layout->children.size() >= MAX_COLUMNS) return {};
    checkpoint(EditKind::Structural);
    Block* target = block_mut(grid);
    BlockList& columns = target->children;
    const std::size_t n = columns.size();
    for (std::size_t i = 0; i < n; ++i)
        if (std::as_const(columns)[i].children.empty()) columns[i].children.push_back(Block::paragraph(""));

    const float share = 1.0f / static_cast<float>(n + 1);
    auto ratio_of = [](const Block& b) {
        const auto* column = std::get_if<BlockKind::Column>(&b.kind);
        return column ? column->width_ratio : 0.0f;
    };
    // Judged by the width after shrinking. Each column is tested before its own ratio is scaled,
    // so the second loop picks the same columns that were summed into room.
    auto shrinkable = [&](const Block& b) {
        return b.tag() == BlockTag::Column && (1.0f - share) * ratio_of(b) > MIN_COLUMN_SHARE;
    };
    float room = 0;
    for (const Block& b : std::as_const(columns))
        if (shrinkable(b)) room += ratio_of(b);
    // The shrinkable columns give up the new column's share in proportion to their width. Two
    // columns of 0.5 give share 1/3, room 1 and factor 2/3, so all three end at 1/3. If room is
    // not larger than share, the factor stays 1, which also avoids dividing by zero.
    const float factor = share < room ? 1.0f - share / room : 1.0f;
    for (std::size_t i = 0; i < n; ++i) {
        if (!shrinkable(std::as_const(columns)[i])) continue;
        std::get<BlockKind::Column>(columns[i].kind).width_ratio *= factor;
    }

    Block paragraph = Block::paragraph("");
    const BlockId paragraph_id = paragraph.id;
    Block column = Block::of_kind(BlockKind::Column{share});
    column.children.push_back(std::move(paragraph));
    // An index past the last column appends.
    const std::size_t at = std::min<std::uint64_t>(index, n);
    columns.insert(columns.cbegin() + static_cast<std::ptrdiff_t>(at), std::move(column));
    selection = Selection::caret({paragraph_id, 0});
    return {true, paragraph_id};
}

std::vector<float> EditorCore::column_ratios(BlockId grid) const {
    std::vector<float> out;
    const Block* layout = block(grid);
    if (!layout) return out;
    for (const Block& child : layout->children) {
        const auto* column = std::get_if<BlockKind::Column>(&child.kind);
        // A child that is not a column yields 0, so positions in the result match the children.
        out.push_back(column ? column->width_ratio : 0.0f);
    }
    return out;
}

// Equal ratios return before the checkpoint. If the lengths differ, only the common part is
// applied, and values are stored as given, without scaling them to a sum of 1.
void EditorCore::set_column_ratios(BlockId grid, const std::vector<float>& ratios) {
    if (column_ratios(grid) == ratios) return;
    if (!block(grid)) return;
    checkpoint(EditKind::Structural);
    BlockList& children = block_mut(grid)->children;
    const std::size_t count = std::min(children.size(), ratios.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (std::as_const(children)[i].tag() != BlockTag::Column) continue;
        std::get<BlockKind::Column>(children[i].kind).width_ratio = ratios[i];
    }
}

}  // namespace velto::editor
