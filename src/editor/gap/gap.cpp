/*
 * Turns a click in the space beside a block without text into a new empty paragraph. gap_slot
 * searches one list of siblings by their drawn rectangles, calls itself for the containers under
 * the point, and answers with a block and a side. gap_slot_at prepares the rectangle index and
 * starts that search at the document's top level. press_in_gap only asks whether there is a slot,
 * while gap_click_insert uses up the stored press point and edits the document.
 */
#include "src/editor/gap/gap.hpp"

#include <cmath>

#include "core/model/kind_facts.hpp"
#include "src/editor/page/page.hpp"
#include "src/editor/view.hpp"

namespace velto::gap {

namespace {

using model::Block;
using model::BlockTag;

// Callers test the side, not the id, to see that there is no slot.
constexpr std::pair<model::BlockId, DropSide> NONE{0, DropSide::None};

bool is_row_kind(const Block& b) { return model::holds_child_rows(b.tag()); }

// A text block ends in a non-text block when its last child, followed down
// through text blocks, is one.
bool ends_non_text(const Block& b) {
    const Block* at = &b;
    for (;;) {
        if (non_text(*at)) return true;
        if (!is_row_kind(*at) || at->children.empty()) return false;
        at = &std::as_const(at->children).back();
    }
}

}  // namespace

bool non_text(const Block& block) { return !is_row_kind(block) && block.tag() != BlockTag::Column; }

std::pair<model::BlockId, DropSide> gap_slot(const DropQuery& q, const model::BlockList& siblings, bool top_level) {
    const auto entries = drag::visible_bounds(q, siblings);
    if (entries.empty()) return NONE;
    const fw::Point p = q.point;
    for (const drag::Entry& e : entries) {
        // Only the height is compared here, against the block together with its children; the x
        // position matters later, for containers.
        if (!(e.sub.top() <= p.y && p.y <= e.sub.bottom())) continue;
        const Block& b = *e.block;
        const auto own = q.own(b.id);
        if (!own) return NONE;
        if ((b.tag() == BlockTag::Quote || b.tag() == BlockTag::Callout) && page::contains_inclusive(*own, p))
            return gap_slot(q, b.children, false);
        if (b.tag() == BlockTag::Grid) {
            for (const Block& column : b.children)
                if (auto r = q.own(column.id); r && page::contains_inclusive(*r, p))
                    return gap_slot(q, column.children, false);
            return NONE;
        }
        // Below the block's own rectangle but still within its subtree, the point lies among the
        // child rows.
        if (drag::shows_children(b) && p.y > own->bottom()) return gap_slot(q, b.children, false);
        return NONE;
    }

    const drag::Entry* next = nullptr;
    const drag::Entry* prev = nullptr;
    // Relies on entries running from top to bottom: the first one that starts below the point is
    // next, and the one before it is prev.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].sub.top() > p.y) {
            next = &entries[i];
            if (i > 0) prev = &entries[i - 1];
            break;
        }
    if (!next) prev = &entries.back();
    // The list is not empty, so without a prev there is a next to read.
    if (!prev) {
        if (next->sub.top() - p.y < GAP_REACH && !top_level && non_text(*next->block))
            return {next->block->id, DropSide::Before};
        return NONE;
    }
    if (next) {
        // Being near one of the two is enough. Between a bottom at 100 and a top at 140, a point
        // at 110 is 10 away and counts; at 120 it is 20 from both and does not.
        const bool near = next->sub.top() - p.y < GAP_REACH || p.y - prev->sub.bottom() < GAP_REACH;
        if (near && ends_non_text(*prev->block) && non_text(*next->block)) return {prev->block->id, DropSide::After};
        return NONE;
    }
    if (p.y - prev->sub.bottom() < GAP_REACH && non_text(*prev->block)) return {prev->block->id, DropSide::After};
    return NONE;
}

}  // namespace velto::gap

namespace velto::editor {

void Editor::gap_click_insert(fw::Point at, EditorContext& cx) {
    // Taken and cleared in one step, so a press serves one release, even when nothing is inserted.
    const auto press = std::exchange(press_point, std::nullopt);
    if (!press || read_mode) return;
    if (std::abs(at.x - press->x) > gap::CLICK_SLOP || std::abs(at.y - press->y) > gap::CLICK_SLOP) return;
    const auto [target, side] = gap_slot_at(at);
    if (side == gap::DropSide::None) return;
    Block paragraph = Block::paragraph("");
    // Read before the block is moved away; the id is needed afterwards to find it.
    const BlockId made = paragraph.id;
    std::vector<Block> blocks;
    blocks.push_back(std::move(paragraph));
    core.insert_blocks_at(std::move(blocks), target, drag::drop_place(side));
    // The insertion may not have taken place, and the caret must not point to a block that does
    // not exist.
    if (!core.block(made)) return;
    core.block_selection.reset();
    core.cell_selection.reset();
    core.pending_marks.reset();
    core.selection = Selection::caret({made, 0});
    restart_cursor_blink(cx);
    after_edit(cx);
}

std::pair<BlockId, drag::DropSide> Editor::gap_slot_at(fw::Point at) const {
    const drag::IdSet none;
    gap::DropQuery q(*block_bounds, none, at);
    q.index_drawn(core);
    return gap::gap_slot(q, core.document.blocks, true);
}

bool Editor::press_in_gap(fw::Point at) const { return gap_slot_at(at).second != gap::DropSide::None; }

}  // namespace velto::editor
