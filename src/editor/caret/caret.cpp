/*
 * Turns caret keys, presses and drags into changes of the selection. The move functions only read
 * a CaretView and return a CaretMove; apply_move writes it to the core and returns the goal x,
 * which the caller must store and pass to the next vertical move. Presses and drags skip that step
 * and write the selection directly, a drag getting its position from hit_test. Offsets found
 * through cached layouts can be older than the text, so several paths cap them at the current
 * length.
 */
#include "src/editor/caret/caret.hpp"

#include <algorithm>
#include <vector>

#include "core/editor/boundaries.hpp"

namespace velto::caret {

namespace {

using Kind = CaretMove::Kind;
using Goal = CaretMove::Goal;

// Gives 0 for a block without text, so such a block has offset 0 as both its start and its end.
std::size_t text_len(const EditorCore& core, BlockId id) {
    const model::RichText* text = core.text_block(id);
    return text ? text->len() : 0;
}

// Null when the block has no cached layout, which callers must test for.
const text::TextLayout* layout_of(const CaretView& view, BlockId id) {
    auto it = view.cache.layout->find(id);
    return it == view.cache.layout->end() ? nullptr : &it->second;
}

CaretMove place(TextPos head, bool extend, Goal goal = Goal::Keep, float goal_x = 0) {
    return CaretMove{Kind::Place, head, extend, false, goal, goal_x};
}

// The offset for x on a block entered from above (its first line) or below (its last).
std::size_t entry_offset(const CaretView& view, BlockId id, bool from_above, float x) {
    const text::TextLayout* layout = layout_of(view, id);
    // The result of index_of is used unchecked, so `id` must be in the caret order; move_vertical
    // takes it from that order.
    const auto& entry = view.order[*view.order.index_of(id)];
    if (!entry.is_text || !layout || layout->visual_lines.empty()) return 0;
    const std::size_t line = from_above ? 0 : layout->visual_lines.size() - 1;
    // The text may have become shorter since the layout was made, hence the cap at its present
    // length.
    return std::min<std::size_t>(layout->index_for_x(line, x), text_len(view.core, id));
}

}  // namespace

CaretMove move_horizontal(const CaretView& view, bool right, bool by_word, bool extend) {
    const auto& sel = view.core.selection;
    if (!sel.is_collapsed() && !extend) {
        // The span orders the two ends by block. Within one block the offsets are compared
        // instead: with the anchor at 7 and the head at 3, Left goes to 3 and Right to 7.
        const auto span = render::SelectionSpan::of(sel, view.order);
        TextPos to = right ? span.last_pos : span.first_pos;
        if (sel.anchor.block == sel.head.block)
            to.offset =
                right ? std::max(sel.anchor.offset, sel.head.offset) : std::min(sel.anchor.offset, sel.head.offset);
        return place(to, false, Goal::Forget);
    }
    const auto index = view.order.index_of(sel.head.block);
    if (!index) return {};
    const auto& entry = view.order[*index];
    const std::size_t offset = sel.head.offset;
    // Crosses a block border: forward lands at the start of the next block, backward at the end of
    // the previous one. At either end of the document the default move comes back, which does
    // nothing.
    auto neighbour = [&](bool next) -> CaretMove {
        if (next) {
            if (*index + 1 >= view.order.size()) return {};
            return place({view.order[*index + 1].id, 0}, extend, Goal::Forget);
        }
        if (*index == 0) return {};
        const BlockId prev = view.order[*index - 1].id;
        return place({prev, text_len(view.core, prev)}, extend, Goal::Forget);
    };
    const model::RichText* text = entry.is_text ? view.core.text_block(entry.id) : nullptr;
    // A block without text has no places inside it, so a single step leaves it, by word or by
    // grapheme alike.
    if (!text) return neighbour(right);
    if (right) {
        if (offset >= text->len()) return neighbour(true);
        const std::size_t to =
            by_word ? editor::next_word_end(text->text, offset) : editor::next_grapheme(text->text, offset);
        return place({entry.id, to}, extend, Goal::Forget);
    }
    if (offset == 0) return neighbour(false);
    const std::size_t to =
        by_word ? editor::prev_word_start(text->text, offset) : editor::prev_grapheme(text->text, offset);
    return place({entry.id, to}, extend, Goal::Forget);
}

CaretMove move_vertical(const CaretView& view, std::optional<float> goal_x, bool down, bool extend, bool read_mode) {
    const TextPos head = view.core.selection.head;
    const auto index = view.order.index_of(head.block);
    if (!index) return {};
    const auto& entry = view.order[*index];
    const text::TextLayout* layout = layout_of(view, head.block);
    float x = 0;
    // The remembered x wins over the caret's own, so a short line does not pull the caret left for
    // good: starting at x 300 and passing a line that ends at 80, the next long line is again
    // entered near 300.
    if (goal_x) x = *goal_x;
    else if (layout) x = layout->position_for_index(head.offset).x;

    const bool is_title = *index == 0;
    const std::size_t len = text_len(view.core, head.block);

    auto into_neighbour = [&]() -> CaretMove {
        if (!down) {
            // Up from the first visual line of the first block goes to its start and still keeps
            // the x for a following Down.
            if (*index == 0) return is_title ? place({0, 0}, extend, Goal::Set, x) : CaretMove{};
            const BlockId prev = view.order[*index - 1].id;
            return place({prev, entry_offset(view, prev, false, x)}, extend, Goal::Set, x);
        }
        if (*index + 1 < view.order.size()) {
            const BlockId next = view.order[*index + 1].id;
            return place({next, entry_offset(view, next, true, x)}, extend, Goal::Set, x);
        }
        // Past the last visible block.
        if (read_mode || is_title) return place({head.block, len}, extend, Goal::Forget);
        // Carries no position, because the paragraph may not exist yet; apply_move has the core
        // supply it, so working out a move never edits the document.
        return CaretMove{Kind::TrailingParagraph, {}, false, true, Goal::Forget, 0};
    };
    // Extending beyond the first or last visual line takes the rest of the block's text first and
    // whole blocks only after that. In a one-line block of length 10 with the head at 4, the first
    // extending Down moves the head to 10 and the second returns SelectBlocks.
    auto at_edge = [&]() -> CaretMove {
        if (!down && head.offset != 0) return place({head.block, 0}, true);
        if (down && head.offset < len) return place({head.block, len}, true);
        return CaretMove{Kind::SelectBlocks, {}, true, down, Goal::Keep, 0};
    };

    if (entry.is_text) {
        // A block never drawn counts as one line.
        std::size_t line = 0, last = 0;
        if (layout && !layout->visual_lines.empty()) {
            // An offset that the layout cannot place counts as being on the first line.
            line = layout->visual_line_of(head.offset).value_or(0);
            last = layout->visual_lines.size() - 1;
        }
        if (!down && line > 0) return place({head.block, layout->index_for_x(line - 1, x)}, extend, Goal::Set, x);
        if (down && line < last) return place({head.block, layout->index_for_x(line + 1, x)}, extend, Goal::Set, x);
        // The title is left out, so extending down from its last line carries the text selection
        // into the next block instead of selecting blocks.
        if (extend && !is_title) return at_edge();
    }
    return into_neighbour();
}

CaretMove line_boundary(const CaretView& view, bool end, bool extend) {
    const TextPos head = view.core.selection.head;
    const text::TextLayout* layout = layout_of(view, head.block);
    // Without a cached layout, or when the offset is on no visual line, the whole text of the
    // block serves as the line.
    std::size_t to = end ? text_len(view.core, head.block) : 0;
    if (layout) {
        if (auto k = layout->visual_line_of(head.offset)) {
            const auto& lines = layout->visual_lines;
            // Neighbouring visual lines with an equal `line` value are pieces of one wrapped line;
            // a differing value means a real line end, where line.end can be used as it is.
            const auto& line = lines[*k];
            if (!end) to = line.start;
            else if (*k + 1 < lines.size() && lines[*k + 1].line == line.line)
                to = layout->index_for_x(*k, 1'000'000.f);  // the last caret place before the soft wrap
            else to = line.end;
        }
    }
    return place({head.block, to}, extend, Goal::Forget);
}

std::optional<TextPos> hit_test(const CaretView& view, fw::Point point) {
    // Drawn blocks without text, earliest in caret order first.
    std::optional<std::size_t> best;
    for (const auto& [id, rect] : *view.cache.block_bounds) {
        if (!page::contains_inclusive(rect, point)) continue;
        const auto k = view.order.index_of(id);
        // Blocks missing from the current caret order are skipped, and the lowest index wins
        // whatever order the map is walked in.
        if (k && !view.order[*k].is_text && (!best || *k < *best)) best = k;
    }
    if (best) return TextPos{view.order[*best].id, 0};

    std::vector<BlockId> candidates;
    const page::CellRect* cell = nullptr;
    for (const auto& c : *view.cache.cells)
        if (page::contains_inclusive(c.bounds, point)) {
            cell = &c;
            break;
        }
    if (cell) {
        if (const model::Table* table = view.core.table(cell->table)) candidates = table->text_block_ids();
    } else {
        // Every visible text block, but only the drawn ones have a layout to test.
        std::vector<std::pair<std::size_t, BlockId>> drawn;
        for (const auto& [id, layout] : *view.cache.layout) {
            const auto k = view.order.index_of(id);
            if (k && view.order[*k].is_text) drawn.push_back({*k, id});
        }
        // The pairs compare by caret index first, which puts the candidates in document order.
        std::ranges::sort(drawn);
        candidates.reserve(drawn.size());
        for (const auto& [k, id] : drawn) candidates.push_back(id);
    }
    auto hit = text::hit_test_blocks(point, candidates, *view.cache.layout);
    if (!hit) return std::nullopt;
    return TextPos{hit->first, std::min<std::size_t>(hit->second, text_len(view.core, hit->first))};
}

void collapse_caret(EditorCore& core, TextPos pos, bool extend) {
    core.cell_selection.reset();
    core.selection.head = pos;
    if (!extend) core.selection.anchor = pos;
    core.pending_marks.reset();
    // Without a last checkpoint the next edit cannot join the undo step from before the move.
    core.last_checkpoint.reset();
}

std::optional<float> apply_move(EditorCore& core, const CaretMove& move, std::optional<float> goal_x) {
    switch (move.kind) {
    // Returns before the goal is looked at, so a move that goes nowhere hands back the x the
    // caller passed in.
    case Kind::None: return goal_x;
    case Kind::Place: collapse_caret(core, move.head, move.extend); break;
    case Kind::SelectBlocks: core.select_caret_block(move.down); break;
    // The core call runs first, as an argument, so the block is there before the caret is put in
    // it.
    case Kind::TrailingParagraph: collapse_caret(core, {core.trailing_paragraph(), 0}, false); break;
    }
    switch (move.goal) {
    case Goal::Keep: return goal_x;
    case Goal::Set: return move.goal_x;
    case Goal::Forget: return std::nullopt;
    }
    return goal_x;
}

void place_press(EditorCore& core, TextPos pos, std::uint32_t click_count, bool shift) {
    if (shift) {
        collapse_caret(core, pos, true);
        return;
    }
    const model::RichText* text = core.text_block(pos.block);
    // Done for every click count, since it also clears the cell selection and pending marks; a
    // word or whole-block selection then replaces the collapsed caret.
    collapse_caret(core, pos, false);
    if (!text) return;
    if (click_count == 2) {
        const auto [start, end] = editor::word_range_at(text->text, pos.offset);
        core.selection = {{pos.block, start}, {pos.block, end}};
    } else if (click_count >= 3) {
        core.selection = {{pos.block, 0}, {pos.block, text->len()}};
    }
}

bool drag_select_to(EditorCore& core, const CaretView& view, fw::Point point) {
    auto pos = hit_test(view, point);
    // An unchanged head reports false, which spares the caller a redraw. The anchor is not touched
    // and stays where the press put it.
    if (!pos || *pos == core.selection.head) return false;
    core.selection.head = *pos;
    return true;
}

std::optional<BlockId> gutter_hover(std::span<const BlockId> gutter, const page::BoundsMap& bounds, fw::Point point) {
    std::optional<BlockId> best;
    float best_area = 0;
    for (BlockId id : gutter) {
        auto it = bounds.find(id);
        if (it == bounds.end()) continue;
        fw::Bounds widened = it->second;
        // Together with the shifted origin this keeps the right edge in place: a block at x 100
        // with width 500 matches from 40 to 600.
        widened.origin.x -= GUTTER_REACH;
        widened.size.width += GUTTER_REACH;
        if (!page::contains_inclusive(widened, point)) continue;
        // Measured on the unwidened rectangle. A child of 560 by 30 (16800) beats its parent of
        // 600 by 200 (120000); of two equal areas, the one earlier in `gutter` stays.
        const float area = it->second.size.width * it->second.size.height;
        if (!best || area < best_area) {
            best = id;
            best_area = area;
        }
    }
    return best;
}

}  // namespace velto::caret
