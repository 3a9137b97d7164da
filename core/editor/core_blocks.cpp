#include <utility>

#include "core/editor/detail.hpp"

namespace velto::editor {

using detail::is_empty_paragraph;

void EditorCore::insert_block_after(BlockId id, Block block) {
  ++change_counter;
  if (id == 0) {
    document.blocks.insert(document.blocks.cbegin(), std::move(block));
    return;
  }
  auto path = block_path(id);
  if (!path) return;
  auto place = siblings_at_path(document.blocks, *path);
  if (!place) return;
  auto& [list, index] = *place;
  std::size_t at = std::min<std::size_t>(index + 1, list->size());
  list->insert(list->cbegin() + static_cast<std::ptrdiff_t>(at), std::move(block));
}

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

std::optional<Block> EditorCore::take_block(BlockId id) {
  auto path = block_path(id);
  if (!path) return std::nullopt;
  auto place = siblings_at_path(document.blocks, *path);
  if (!place || place->second >= place->first->size()) return std::nullopt;
  ++change_counter;
  auto& [list, index] = *place;
  Block out = std::as_const(*list)[index];
  list->erase(list->cbegin() + static_cast<std::ptrdiff_t>(index));
  return out;
}

void EditorCore::remove_block_keep_children(BlockId id) {
  auto path = block_path(id);
  if (!path) return;
  auto place = siblings_at_path(document.blocks, *path);
  if (!place || place->second >= place->first->size()) return;
  ++change_counter;
  auto& [list, index] = *place;
  BlockList children = std::as_const(*list)[index].children;
  auto at = list->erase(list->cbegin() + static_cast<std::ptrdiff_t>(index));
  list->insert_list(at, children);
}

BlockId EditorCore::text_block_after(BlockId id) {
  auto order = visible_blocks();
  if (auto i = detail::index_in(order, id); i && *i + 1 < order.size()) {
    const VisibleBlock& next = order[*i + 1];
    if (next.is_text && next.table == order[*i].table) return next.id;
  }
  Block paragraph = Block::paragraph("");
  BlockId made = paragraph.id;
  insert_block_after(id, std::move(paragraph));
  return made;
}

void EditorCore::tidy_document() {
  ++change_counter;
  tidy_blocks(document.blocks);
  if (document.blocks.empty()) document.blocks.push_back(Block::paragraph(""));
}

BlockId EditorCore::trailing_paragraph() {
  if (!document.blocks.empty()) {
    const Block& tail = std::as_const(document.blocks).back();
    if (is_empty_paragraph(tail)) return tail.id;
  }
  checkpoint(EditKind::Structural);
  document.blocks.push_back(Block::paragraph(""));
  return std::as_const(document.blocks).back().id;
}

bool EditorCore::can_outdent(BlockId id) const {
  auto path = block_path(id);
  if (!path || path->size() < 2 || detail::last_step_is_cell(*path)) return false;
  auto up = parent_path(*path);
  const Block* parent = up ? block_at_path(document.blocks, *up) : nullptr;
  return parent && parent->is_text();
}

void EditorCore::outdent_block(BlockId id) {
  if (!can_outdent(id)) return;
  auto path = block_path(id);
  const BlockId parent = block_at_path(document.blocks, *parent_path(*path))->id;
  auto place = siblings_at_path(document.blocks, *path);
  if (!place || place->second >= place->first->size()) return;
  ++change_counter;
  auto& [list, index] = *place;
  std::vector<Block> moved;
  for (std::size_t i = index; i < list->size(); ++i) moved.push_back(std::as_const(*list)[i]);
  list->erase(list->cbegin() + static_cast<std::ptrdiff_t>(index), list->cend());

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
  BlockId previous = id;
  for (Block& block : held) {
    BlockId next = block.id;
    insert_block_after(previous, std::move(block));
    previous = next;
  }
}

}  // namespace velto::editor
