/*
 * Applies marks and colours to the selected text. walk_mark_ranges cuts the selection into one
 * range for each block, mark_ranges collects these, and toggle_mark and set_selection_colors
 * change the text after a checkpoint. With a collapsed selection toggle_mark leaves the text alone
 * and keeps the choice in pending_marks.
 */
#include <utility>

#include "core/editor/detail.hpp"

namespace velto::editor {

// From offset 3 in a to offset 2 in c, with b between, the parts are a from 3 to its end, all of
// b, and c from 0 to 2. Code blocks, blocks without text and empty parts are passed over. The
// result is false if an end isn't met; some parts may have been visited by then, so the caller has
// to discard them.
bool EditorCore::walk_mark_ranges(TextRangeVisitor visit) const {
    const auto add = [&](const VisibleBlock& entry, const Block* block, std::size_t start,
                         std::optional<std::size_t> end) {
        if (!entry.is_text || !block || block->tag() == BlockTag::Code) return;
        const std::size_t stop = end ? *end : block->text.len();
        if (start < stop) visit(*block, start, stop);
    };
    const auto& [anchor, head] = selection;
    if (anchor.block == head.block) {
        // The visitor returns false to stop once the block is found, so a walk that was cut short
        // means success.
        return !walk_visible([&](const VisibleBlock& entry, const Block* block) {
            if (entry.id != anchor.block) return true;
            add(entry, block, std::min(anchor.offset, head.offset), std::max(anchor.offset, head.offset));
            return false;
        });
    }
    // The first end met in caret order starts the parts and the other ends them.
    const TextPos* last = nullptr;
    bool done = false;
    walk_visible([&](const VisibleBlock& entry, const Block* block) {
        if (!last) {
            if (entry.id != anchor.block && entry.id != head.block) return true;
            const bool anchor_first = entry.id == anchor.block;
            last = anchor_first ? &head : &anchor;
            add(entry, block, anchor_first ? anchor.offset : head.offset, std::nullopt);
            return true;
        }
        if (entry.id == last->block) {
            add(entry, block, 0, last->offset);
            done = true;
            return false;
        }
        add(entry, block, 0, std::nullopt);
        return true;
    });
    return done;
}

std::vector<BlockRange> EditorCore::mark_ranges() const {
    std::vector<BlockRange> out;
    const bool whole = walk_mark_ranges([&](const Block& block, std::size_t start, std::size_t end) {
        out.push_back(BlockRange{block.id, start, end});
    });
    // Drops the parts gathered before the walk failed to find the other end.
    if (!whole) out.clear();
    return out;
}

void EditorCore::toggle_mark(const MarkAccessor& mark) {
    if (selection.is_collapsed()) {
        TextStyle base;
        // Starts from marks already pending, so toggling two marks in a row keeps both; otherwise
        // from the style at the caret.
        if (pending_marks) base = *pending_marks;
        else if (const RichText* text = text_block(selection.head.block)) base = text->style_at(selection.head.offset);
        mark.set(base, !mark.get(base));
        pending_marks = std::move(base);
        return;
    }
    const std::vector<BlockRange> ranges = mark_ranges();
    if (ranges.empty()) return;
    // The mark is removed only if all the selected text has it. If just part is bold, the first
    // toggle makes everything bold and the second clears it.
    bool all_have = true;
    for (const BlockRange& range : ranges) {
        const RichText* text = text_block(range.block);
        if (!text) continue;
        std::uint64_t at = 0;
        for (const model::StyleRun& run : text->runs) {
            if (at >= range.end) break;
            // at is where the run starts. A run at 4 with length 3 ends at 7, so a range starting
            // at 5 overlaps it and one starting at 7 doesn't.
            if (range.start < at + run.len && !mark.get(run.style)) {
                all_have = false;
                break;
            }
            at += run.len;
        }
        if (!all_have) break;
    }
    checkpoint(EditKind::Structural);
    for (const BlockRange& range : ranges)
        if (RichText* text = text_block_mut(range.block)) text->set_mark(range.start, range.end, mark.set, !all_have);
}

void EditorCore::set_selection_colors(const model::ColorChange& color, const model::ColorChange& background) {
    const std::vector<BlockRange> ranges = mark_ranges();
    // Checked before the checkpoint, so a selection without markable text leaves no undo step.
    if (ranges.empty()) return;
    checkpoint(EditKind::Structural);
    for (const BlockRange& range : ranges)
        if (RichText* text = text_block_mut(range.block)) text->set_colors(range.start, range.end, color, background);
}

}  // namespace velto::editor
