#include <utility>

#include "core/editor/detail.hpp"

namespace velto::editor {

std::vector<BlockRange> EditorCore::mark_ranges(const std::vector<VisibleBlock>& order) const {
    std::vector<BlockRange> out;
    auto add = [&](const VisibleBlock& entry, std::size_t start, std::optional<std::size_t> end) {
        // The title and code keep plain text.
        if (!entry.is_text || entry.id == 0 || is_code_block(entry.id)) return;
        const std::size_t stop = end ? *end : text_len(entry.id);
        if (start < stop) out.push_back(BlockRange{entry.id, start, stop});
    };
    const auto& [anchor, head] = selection;
    if (anchor.block == head.block) {
        if (auto k = detail::index_in(order, anchor.block))
            add(order[*k], std::min(anchor.offset, head.offset), std::max(anchor.offset, head.offset));
        return out;
    }
    // The ends are looked up once: the walk stays linear on a selection of the whole document.
    const auto [first, last] = detail::order_ends(selection, order);
    const auto i = detail::index_in(order, first.block);
    const auto j = detail::index_in(order, last.block);
    if (!i || !j) return out;
    for (std::size_t k = *i; k <= *j; ++k)
        add(order[k], k == *i ? first.offset : 0, k == *j ? std::optional<std::size_t>(last.offset) : std::nullopt);
    return out;
}

void EditorCore::toggle_mark(const MarkAccessor& mark) {
    if (selection.is_collapsed()) {
        TextStyle base;
        if (pending_marks) base = *pending_marks;
        else if (const RichText* text = text_block(selection.head.block)) base = text->style_at(selection.head.offset);
        mark.set(base, !mark.get(base));
        pending_marks = std::move(base);
        return;
    }
    const std::vector<BlockRange> ranges = mark_ranges(visible_blocks());
    if (ranges.empty()) return;
    bool all_have = true;
    for (const BlockRange& range : ranges) {
        const RichText* text = text_block(range.block);
        if (!text) continue;
        std::uint64_t at = 0;
        for (const model::StyleRun& run : text->runs) {
            if (at >= range.end) break;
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
    const std::vector<BlockRange> ranges = mark_ranges(visible_blocks());
    if (ranges.empty()) return;
    checkpoint(EditKind::Structural);
    for (const BlockRange& range : ranges)
        if (RichText* text = text_block_mut(range.block)) text->set_colors(range.start, range.end, color, background);
}

}  // namespace velto::editor
