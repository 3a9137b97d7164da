#include <utility>

#include "core/editor/detail.hpp"

namespace velto::editor {

std::vector<BlockRange> EditorCore::mark_ranges(const std::vector<VisibleBlock>& order) const {
  std::vector<BlockRange> out;
  for (const VisibleBlock& entry : order) {
    // The title and code keep plain text.
    if (!entry.is_text || entry.id == 0 || is_code_block(entry.id)) continue;
    auto range = selection_range_in(entry.id, order);
    if (range && range->first < range->second) out.push_back(BlockRange{entry.id, range->first, range->second});
  }
  return out;
}

void EditorCore::toggle_mark(const MarkAccessor& mark) {
  if (selection.is_collapsed()) {
    TextStyle base;
    if (pending_marks)
      base = *pending_marks;
    else if (const RichText* text = text_block(selection.head.block))
      base = text->style_at(selection.head.offset);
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
