/*
 * Finds blocks by id and works out which of them folding leaves visible. A block's place is a path
 * of child and table-cell steps from the top-level list; block_path takes it from a cache, checks
 * that it still leads to the id, and otherwise repairs it, rebuilds the cache or searches the
 * tree. The lookups for blocks, text, parents and tables resolve such a path against the current
 * document, so a path has to be used before the lists along it change. The visibility walks share
 * one rule: a folded heading hides its later siblings up to the next heading of the same or a
 * shallower level.
 */
#include "core/editor/editor.hpp"

#include <algorithm>

namespace velto::editor {

std::uint64_t PathStep::block_index() const {
    return std::visit([](const auto& step) { return step.index; }, static_cast<const variant&>(*this));
}

namespace {

const Table* as_table(const Block& block) { return model::get_if<Table>(&block.kind); }

// Chunks known not to hold the id are skipped, so a search reads the few
// chunks an edit touched since the last undo step and not the whole tree.
bool find_in(const BlockList& blocks, BlockId id, BlockPath& path) {
    // id_run gives the next half-open index range that may hold the id, starting from the given
    // index; an empty range ends the search.
    for (auto run = blocks.id_run(id, 0); run.first < run.second; run = blocks.id_run(id, run.second)) {
        auto it = blocks.begin() + static_cast<std::ptrdiff_t>(run.first);
        for (std::size_t i = run.first; i < run.second; ++i, ++it) {
            const Block& block = *it;
            // The step is pushed before the descent, so on a match the path already names each
            // ancestor. A failed branch pops its own step again, which leaves the path as the
            // caller passed it.
            path.push_back(ChildStep{i});
            if (block.id == id) return true;
            if (find_in(block.children, id, path)) return true;
            if (const Table* table = as_table(block)) {
                for (std::size_t r = 0; r < table->rows.size(); ++r) {
                    for (std::size_t c = 0; c < table->rows[r].size(); ++c) {
                        std::size_t mark = path.size();
                        if (find_in(table->rows[r][c].blocks, id, path)) {
                            // The inner search knows nothing of the cell and records its first
                            // step as a plain child. That step is rewritten with the row and cell:
                            // a match under block 0 of row 1, cell 2 turns ChildStep{0} into
                            // CellStep{1, 2, 0}.
                            path[mark] = CellStep{r, c, std::get<ChildStep>(path[mark]).index};
                            return true;
                        }
                    }
                }
            }
            path.pop_back();
        }
    }
    return false;
}

// Follows a path step by step, for const and mutable lists alike. The first step must be a
// ChildStep, because the top-level list belongs to no table. An empty path, an index out of range
// or a cell step on a block that is not a table gives null.
template <class List, class BlockT>
BlockT* resolve(List& blocks, const BlockPath& path) {
    if (path.empty()) return nullptr;
    const auto* first = std::get_if<ChildStep>(&path.front());
    if (!first || first->index >= blocks.size()) return nullptr;
    BlockT* current = &blocks[first->index];
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (const auto* child = std::get_if<ChildStep>(&path[i])) {
            if (child->index >= current->children.size()) return nullptr;
            current = &current->children[child->index];
        } else {
            const auto& cell = std::get<CellStep>(path[i]);
            auto* table = model::get_if<Table>(&current->kind);
            if (!table || cell.row >= table->rows.size() || cell.cell >= table->rows[cell.row].size()) return nullptr;
            auto& blocks_in_cell = table->rows[cell.row][cell.cell].blocks;
            if (cell.index >= blocks_in_cell.size()) return nullptr;
            current = &blocks_in_cell[cell.index];
        }
    }
    return current;
}

// Gives the list that holds the block at the path and the block's index in it. The path [child 3,
// cell {1, 0, 2}] gives the blocks of row 1, cell 0 in the table at 3, with index 2. The last
// index is not checked against the list's size, so callers must do that before using it.
template <class List, class BlockT>
std::optional<std::pair<List*, std::uint64_t>> siblings(List& blocks, const BlockPath& path) {
    if (path.empty()) return std::nullopt;
    if (path.size() == 1) {
        const auto* first = std::get_if<ChildStep>(&path.front());
        if (!first) return std::nullopt;
        return std::pair<List*, std::uint64_t>{&blocks, first->index};
    }
    BlockPath up(path.begin(), path.end() - 1);
    // Resolve read-only first so that a failed lookup copies nothing shared.
    if (!resolve<const BlockList, const Block>(std::as_const(blocks), up)) return std::nullopt;
    // The read-only lookup of the same path has just succeeded, so the parent is not null here.
    BlockT* parent = resolve<List, BlockT>(blocks, up);
    if (const auto* child = std::get_if<ChildStep>(&path.back()))
        return std::pair<List*, std::uint64_t>{&parent->children, child->index};
    const auto& cell = std::get<CellStep>(path.back());
    auto* table = model::get_if<Table>(&parent->kind);
    if (!table || cell.row >= table->rows.size() || cell.cell >= table->rows[cell.row].size()) return std::nullopt;
    return std::pair<List*, std::uint64_t>{&table->rows[cell.row][cell.cell].blocks, cell.index};
}

// Enters the blocks from first up to last, and all their descendants, into the map. When cell is
// set, the list is that cell's content and each step takes its row and cell; the index inside cell
// itself is ignored.
void build_into(const BlockList& blocks, std::size_t first, std::size_t last, BlockPath& path,
                std::optional<CellStep> cell, PathMap& map) {
    auto it = blocks.begin() + static_cast<std::ptrdiff_t>(first);
    for (std::size_t i = first; i < last; ++i, ++it) {
        const Block& block = *it;
        if (cell) {
            path.push_back(CellStep{cell->row, cell->cell, i});
        } else {
            path.push_back(ChildStep{i});
        }
        build_into(block.children, 0, block.children.size(), path, std::nullopt, map);
        if (const Table* table = as_table(block)) {
            for (std::size_t r = 0; r < table->rows.size(); ++r) {
                for (std::size_t c = 0; c < table->rows[r].size(); ++c) {
                    const BlockList& inner = table->rows[r][c].blocks;
                    build_into(inner, 0, inner.size(), path, CellStep{r, c, 0}, map);
                }
            }
        }
        // try_emplace keeps the first entry for a repeated id, and descendants are entered before
        // the block that holds them.
        map.try_emplace(block.id, path);
        path.pop_back();
    }
}

}  // namespace

std::optional<BlockPath> find_path(const BlockList& blocks, BlockId id) {
    BlockPath path;
    if (find_in(blocks, id, path)) return path;
    return std::nullopt;
}

const Block* block_at_path(const BlockList& blocks, const BlockPath& path) {
    return resolve<const BlockList, const Block>(blocks, path);
}

// The const lookup comes first, so a path that leads nowhere returns before the mutable walk
// starts.
Block* block_at_path(BlockList& blocks, const BlockPath& path) {
    if (!block_at_path(std::as_const(blocks), path)) return nullptr;
    return resolve<BlockList, Block>(blocks, path);
}

// A cell step covers table, row, cell and index at once, so the parent of a block in a cell is the
// table itself. Top-level blocks have no parent path.
std::optional<BlockPath> parent_path(const BlockPath& path) {
    if (path.size() < 2) return std::nullopt;
    return BlockPath(path.begin(), path.end() - 1);
}

std::optional<std::pair<const BlockList*, std::uint64_t>> siblings_at_path(const BlockList& blocks,
                                                                           const BlockPath& path) {
    return siblings<const BlockList, const Block>(blocks, path);
}

std::optional<std::pair<BlockList*, std::uint64_t>> siblings_at_path(BlockList& blocks, const BlockPath& path) {
    return siblings<BlockList, Block>(blocks, path);
}

PathMap build_path_map(const BlockList& blocks) {
    PathMap map;
    BlockPath path;
    build_into(blocks, 0, blocks.size(), path, std::nullopt, map);
    return map;
}

bool path_has_cell_step(const BlockPath& path) {
    return std::any_of(path.begin(), path.end(),
                       [](const PathStep& step) { return std::holds_alternative<CellStep>(step); });
}

// A path counts as starting with itself, and an empty prefix matches any path.
bool path_starts_with(const BlockPath& path, const BlockPath& prefix) {
    return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

namespace {

constexpr std::uint64_t PATH_SHIFT_TRIES = 4;

// Points into the path, so that still_valid can change the last step in place; the pointer holds
// only while the path is not resized.
std::uint64_t* last_index(BlockPath& path) {
    if (path.empty()) return nullptr;
    if (auto* child = std::get_if<ChildStep>(&path.back())) return &child->index;
    return &std::get<CellStep>(path.back()).index;
}

bool leads_to(const BlockList& blocks, const BlockPath& path, BlockId id) {
    const Block* found = block_at_path(blocks, path);
    return found && found->id == id;
}

// Whether the entry still leads to the block. Blocks inserted or removed a
// little earlier in a list shift its last step: the nearby places are tried
// and the entry follows the block there.
bool still_valid(const BlockList& blocks, BlockPath& path, BlockId id) {
    if (leads_to(blocks, path, id)) return true;
    std::uint64_t* index = last_index(path);
    if (!index) return false;
    const std::uint64_t was = *index;
    // Nearer places come first: from 10 the guesses are 11, 9, 12, 8 and so on up to 14 and 6.
    // When none fits, the old index is put back.
    for (std::uint64_t shift = 1; shift <= PATH_SHIFT_TRIES; ++shift) {
        for (std::uint64_t guess : {was + shift, was - shift}) {
            // With was at 1 and shift at 2 the subtraction wraps to a huge number, far above 1 +
            // 4, and is skipped.
            if (guess > was + PATH_SHIFT_TRIES) continue;  // wrapped below zero
            *index = guess;
            if (leads_to(blocks, path, id)) return true;
        }
    }
    *index = was;
    return false;
}

// The sizes at which a rebuild walks the whole tree instead of what changed:
// most of the top level changed, or the map is mostly removed blocks.
constexpr std::size_t CHANGED_SHARE = 4;
constexpr std::size_t DEAD_ENTRIES = 1024;

// Gives true when the whole tree was walked: the map then holds every block.
bool rebuild(PathCache& cache, const BlockList& blocks) {
    // Partial rebuilds add entries but never remove those of deleted blocks, so the map can only
    // grow between whole walks. If the last whole walk found 500 blocks, the map may reach 2024
    // entries; one more forces a new walk.
    bool whole = cache.map.empty() || cache.map.size() > 2 * cache.walked + DEAD_ENTRIES;
    std::vector<std::pair<std::size_t, std::size_t>> changed;
    if (!whole) {
        changed = blocks.runs_changed_since(cache.seen);
        std::size_t count = 0;
        for (const auto& [first, last] : changed) count += last - first;
        // Counts top-level blocks: of 100, 25 changed ones still allow a partial rebuild, while 26
        // lead to a whole one.
        whole = count * CHANGED_SHARE > blocks.size();
    }
    if (whole) {
        cache.map = build_path_map(blocks);
        cache.walked = cache.map.size();
    } else {
        // The blocks of unchanged chunks keep their entries; at worst shifted, which a hit corrects.
        PathMap fresh;
        BlockPath path;
        for (const auto& [first, last] : changed) build_into(blocks, first, last, path, std::nullopt, fresh);
        // The new paths are gathered in a separate map because build_into does not overwrite;
        // inserting them here replaces the stale entries.
        for (auto& [id, found] : fresh) cache.map.insert_or_assign(id, std::move(found));
    }
    // This copy is the baseline that the next rebuild compares against, so it has to be taken
    // together with the map update.
    cache.seen = blocks;
    return whole;
}

}  // namespace

// Looks in the cache first and accepts an entry only if it leads to the id in the current
// document, following small shifts. Misses are counted: below the threshold a miss costs one tree
// search, and at the threshold the cache is rebuilt. Gives nothing when the id is not in the
// document.
std::optional<BlockPath> EditorCore::block_path(BlockId id) const {
    PathCache& cache = path_cache;
    auto it = cache.map.find(id);
    if (it != cache.map.end() && still_valid(document.blocks, it->second, id)) {
        if (cache.hits != UINT32_MAX) ++cache.hits;
        return it->second;
    }
    std::uint32_t misses = cache.misses + 1;
    if (misses < cache.rebuild_threshold) {
        cache.misses = misses;
    } else {
        // Rebuilding pays off when the cache was hit often since the last rebuild; then the very
        // next miss may rebuild again. Otherwise the threshold doubles up to its maximum. With a
        // threshold of 2, the first miss only searches and the second rebuilds.
        cache.rebuild_threshold =
            cache.hits >= PathCache::EAGER_HITS ? 1 : std::min(cache.rebuild_threshold * 2, PathCache::MAX_THRESHOLD);
        cache.misses = 0;
        const bool whole = rebuild(cache, document.blocks);
        cache.hits = 0;
        it = cache.map.find(id);
        if (it != cache.map.end() && still_valid(document.blocks, it->second, id)) return it->second;
        // After a whole walk the map holds each block, so a missing id does not exist. After a
        // partial one the block may still sit somewhere the map does not cover, and the search
        // below decides.
        if (whole) return std::nullopt;
    }
    std::optional<BlockPath> found = find_path(document.blocks, id);
    if (found) cache.map.insert_or_assign(id, *found);
    return found;
}

const Block* EditorCore::block(BlockId id) const {
    auto path = block_path(id);
    return path ? block_at_path(document.blocks, *path) : nullptr;
}

// The change is counted before the lookup, so the counter moves even when the id is not found.
Block* EditorCore::block_mut(BlockId id) {
    ++change_counter;
    auto path = block_path(id);
    return path ? block_at_path(document.blocks, *path) : nullptr;
}

// Id 0 stands for the document title, which is not part of the block tree. A missing block and one
// without text both give null.
const RichText* EditorCore::text_block(BlockId id) const {
    if (id == 0) return &document.title;
    const Block* found = block(id);
    return found && found->is_text() ? &found->text : nullptr;
}

RichText* EditorCore::text_block_mut(BlockId id) {
    if (id == 0) return &document.title;
    auto path = block_path(id);
    if (!path) return nullptr;
    // The block is checked through the const list first, so a block without text is turned down
    // before the mutable lookup.
    const Block* found = block_at_path(std::as_const(document.blocks), *path);
    if (!found || !found->is_text()) return nullptr;
    return &block_at_path(document.blocks, *path)->text;
}

const BlockKind* EditorCore::block_kind(BlockId id) const {
    const Block* found = block(id);
    return found ? &found->kind : nullptr;
}

bool EditorCore::is_code_block(BlockId id) const {
    const BlockKind* kind = block_kind(id);
    return kind && kind->tag() == BlockTag::Code;
}

std::size_t EditorCore::text_len(BlockId id) const {
    const RichText* text = text_block(id);
    return text ? text->len() : 0;
}

// Null means either that the id is unknown or that the block is at the top level.
const Block* EditorCore::parent_block(BlockId id) const {
    auto path = block_path(id);
    if (!path) return nullptr;
    auto up = parent_path(*path);
    return up ? block_at_path(document.blocks, *up) : nullptr;
}

std::optional<CellOf> EditorCore::table_cell_of(BlockId id) const {
    auto path = block_path(id);
    if (!path) return std::nullopt;
    // The scan runs from the end, so with nested tables the innermost one is found. For [child 2,
    // cell {0, 1, 0}, child 3] it stops at the middle step; the path before that step, [child 2],
    // leads to the table, and the result is row 0, cell 1.
    for (std::size_t i = path->size(); i-- > 0;) {
        if (const auto* cell = std::get_if<CellStep>(&(*path)[i])) {
            const Block* table = block_at_path(document.blocks, BlockPath(path->begin(), path->begin() + i));
            if (!table) return std::nullopt;
            return CellOf{table->id, cell->row, cell->cell};
        }
    }
    return std::nullopt;
}

std::optional<BlockId> EditorCore::table_of_path(const BlockPath& path) const {
    for (std::size_t i = path.size(); i-- > 0;) {
        if (std::holds_alternative<CellStep>(path[i])) {
            const Block* table = block_at_path(document.blocks, BlockPath(path.begin(), path.begin() + i));
            return table ? std::optional<BlockId>(table->id) : std::nullopt;
        }
    }
    return std::nullopt;
}

namespace {

// Blocks that are not headings get 255, which ranks them deeper than a heading, so they never end
// a folded section.
std::uint8_t heading_level(const Block& block) {
    const auto* heading = std::get_if<model::kinds::Heading>(&block.kind);
    return heading ? heading->level : 255;
}

bool is_heading(const Block& block) { return block.tag() == BlockTag::Heading; }

bool visit_visible(const BlockList& blocks, std::optional<BlockId> table, VisibleVisitor visit);

// One block's entries, its folding by an earlier heading left to the caller.
// False when the visitor stopped the walk.
bool visit_visible_block(const Block& block, std::optional<BlockId> table, VisibleVisitor visit) {
    switch (block.tag()) {
    case BlockTag::Paragraph:
    case BlockTag::Heading:
    case BlockTag::Bulleted:
    case BlockTag::Numbered:
    case BlockTag::Todo:
    case BlockTag::Code:
        if (!visit(VisibleBlock{table, block.id, true}, &block)) return false;
        // A folded heading hides its following siblings, which the list walk skips.
        return block.folded || visit_visible(block.children, table, visit);
    // These containers have no entry of their own, so an empty one adds nothing to the order.
    case BlockTag::Quote:
    case BlockTag::Callout:
    case BlockTag::Grid:
    case BlockTag::Column: return visit_visible(block.children, table, visit);
    // The contents are reported with this table's id, which replaces that of an outer table.
    case BlockTag::Table:
        for (const auto& row : model::get<Table>(block.kind).rows)
            for (const auto& cell : row)
                if (!visit_visible(cell.blocks, block.id, visit)) return false;
        return true;
    case BlockTag::Divider:
    case BlockTag::Image:
    case BlockTag::SubPageList:
    case BlockTag::Countdown:
    case BlockTag::File:
    case BlockTag::Raw: break;
    }
    return visit(VisibleBlock{table, block.id, false}, &block);
}

// Walks one list in document order and stops as soon as the visitor returns false. After a folded
// heading of level 2, paragraphs and headings of level 3 are skipped, and the next heading of
// level 2 or 1 is visited again. The fold state is local to the list, so a heading does not hide
// blocks outside it.
bool visit_visible(const BlockList& blocks, std::optional<BlockId> table, VisibleVisitor visit) {
    bool skipping = false;
    std::uint8_t skip_level = 0;
    for (const Block& block : blocks) {
        if (skipping) {
            if (!is_heading(block) || heading_level(block) > skip_level) continue;
            skipping = false;
        }
        if (!visit_visible_block(block, table, visit)) return false;
        if (is_heading(block) && block.folded) {
            skipping = true;
            skip_level = heading_level(block);
        }
    }
    return true;
}

// The level of the folded heading whose section is being skipped when the
// list walk reaches `blocks[index]`, found by looking back only as far as the
// headings require: a folded heading skips while every heading after it has
// a deeper level, and the shallowest such heading is the one that skips.
std::optional<std::uint8_t> skip_level_before(const BlockList& blocks, std::size_t index) {
    std::optional<std::uint8_t> skipping;
    std::uint8_t shallowest = 255;
    for (std::size_t j = index; j-- > 0 && shallowest > 1;) {
        const Block& block = blocks[j];
        if (!is_heading(block)) continue;
        const std::uint8_t level = heading_level(block);
        // A heading at the same or a shallower level further on has already closed this one's
        // section. With a folded level 3 followed by an open level 2, the level 2 is met first and
        // the level 3 is passed over, so nothing is being skipped.
        if (level >= shallowest) continue;
        if (block.folded) skipping = level;
        shallowest = level;
    }
    return skipping;
}

bool subtree_has(const Block& block, BlockId target) {
    if (block.id == target) return true;
    for (const Block& child : block.children)
        if (subtree_has(child, target)) return true;
    if (const Table* table = as_table(block)) {
        for (const auto& row : table->rows)
            for (const auto& cell : row)
                for (const Block& inner : cell.blocks)
                    if (subtree_has(inner, target)) return true;
    }
    return false;
}

// The folded heading that hides the block at `index`, if any.
std::optional<std::size_t> hiding_heading(const BlockList& blocks, std::size_t index) {
    // Scans forward and keeps the outermost folded heading whose section is still open. With
    // folded headings of level 1 and 2 before a paragraph, it gives the level 1; once that is
    // unfolded, a second call gives the level 2.
    std::optional<std::size_t> hiding;
    std::uint8_t level = 0;
    for (std::size_t j = 0; j < index; ++j) {
        const Block& block = blocks[j];
        if (!is_heading(block)) continue;
        if (!hiding) {
            if (block.folded) {
                hiding = j;
                level = heading_level(block);
            }
        } else if (heading_level(block) <= level) {
            hiding = block.folded ? std::optional<std::size_t>(j) : std::nullopt;
            level = heading_level(block);
        }
    }
    // A heading at this level or a shallower one ends the section and is therefore visible itself.
    if (hiding && is_heading(blocks[index]) && heading_level(blocks[index]) <= level) return std::nullopt;
    return hiding;
}

}  // namespace

// The title comes first, as id 0 with a null block pointer, so visitors must not rely on the
// pointer. Gives false when the visitor stopped the walk.
bool EditorCore::walk_visible(VisibleVisitor visit) const {
    return visit(VisibleBlock{std::nullopt, 0, true}, nullptr) && visit_visible(document.blocks, std::nullopt, visit);
}

std::vector<VisibleBlock> EditorCore::visible_blocks() const {
    std::vector<VisibleBlock> out;
    walk_visible([&](const VisibleBlock& entry, const Block*) {
        out.push_back(entry);
        return true;
    });
    return out;
}

// Finds the entries just before and after a block without walking the whole document where
// possible. It builds the order for the top-level blocks around the one that contains the id, and
// falls back to visible_blocks when a neighbour could lie further out. An unknown id gives an
// empty result.
VisibleAround EditorCore::visible_around(BlockId id) const {
    auto around_in = [id](const std::vector<VisibleBlock>& order) {
        VisibleAround around;
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (order[k].id != id) continue;
            around.self = order[k];
            if (k > 0) around.prev = order[k - 1];
            if (k + 1 < order.size()) around.next = order[k + 1];
            break;
        }
        return around;
    };
    const BlockList& top = document.blocks;
    std::size_t at = 0;
    if (id != 0) {
        auto path = block_path(id);
        if (!path) return {};
        at = static_cast<std::size_t>((*path)[0].block_index());
    }
    // The top-level blocks on either side of the block's own. Their walk is
    // exact once the fold state at the first is known; only a neighbour
    // beyond them (a long run of blocks without entries: empty quotes, a
    // folded section) needs the whole order.
    constexpr std::size_t NEAR = 32;
    // For a block under top-level index 50 the window covers 18 to 82, cut short at the end of the
    // document.
    const std::size_t first = at > NEAR ? at - NEAR : 0;
    const std::size_t last = std::min(top.size(), at + NEAR + 1);
    std::vector<VisibleBlock> order;
    if (first == 0) order.push_back(VisibleBlock{std::nullopt, 0, true});
    // The window may begin inside a folded section, so the loop needs the state that a walk from
    // the top would have had here.
    const std::optional<std::uint8_t> before = first < top.size() ? skip_level_before(top, first) : std::nullopt;
    bool skipping = before.has_value();
    std::uint8_t skip_level = before.value_or(0);
    for (std::size_t j = first; j < last; ++j) {
        const Block& block = top[j];
        if (skipping) {
            if (!is_heading(block) || heading_level(block) > skip_level) continue;
            skipping = false;
        }
        visit_visible_block(block, std::nullopt, [&](const VisibleBlock& entry, const Block*) {
            order.push_back(entry);
            return true;
        });
        if (is_heading(block) && block.folded) {
            skipping = true;
            skip_level = heading_level(block);
        }
    }
    VisibleAround around = around_in(order);
    if (!around.self) return around;  // folded away or inside a hidden subtree
    // A missing neighbour is final only if the window reached that end of the document. If it
    // starts at 8 and nothing before the block gave an entry, an earlier one may still exist, and
    // the full order is needed.
    const bool prev_known = around.prev || first == 0;
    const bool next_known = around.next || last == top.size();
    return prev_known && next_known ? around : around_in(visible_blocks());
}

// Appends ids to out, which is not cleared, with each block ahead of its contents. Column ids are
// left out, though the blocks inside columns are collected. With respect_folding, a folded block
// still gives its own id but not its children.
void collect_block_ids(const BlockList& blocks, bool respect_folding, std::vector<BlockId>& out) {
    bool skipping = false;
    std::uint8_t skip_level = 0;
    for (const Block& block : blocks) {
        if (respect_folding && skipping) {
            if (!is_heading(block) || heading_level(block) > skip_level) continue;
            skipping = false;
        }
        if (block.tag() != BlockTag::Column) out.push_back(block.id);
        if (respect_folding && is_heading(block) && block.folded) {
            skipping = true;
            skip_level = heading_level(block);
        }
        if (!(respect_folding && block.folded)) collect_block_ids(block.children, respect_folding, out);
        if (const Table* table = as_table(block)) {
            for (const auto& row : table->rows)
                for (const auto& cell : row) collect_block_ids(cell.blocks, respect_folding, out);
        }
    }
}

bool EditorCore::is_hidden(BlockId id) const {
    auto path = block_path(id);
    if (!path) return false;
    // Checks each level from the top down to the block itself. At each one the block reached may
    // lie under a folded heading in its list, or be a folded ancestor of the target. An id that is
    // not found counts as not hidden.
    for (std::size_t len = 1; len <= path->size(); ++len) {
        BlockPath prefix(path->begin(), path->begin() + static_cast<std::ptrdiff_t>(len));
        auto place = siblings_at_path(document.blocks, prefix);
        if (!place || place->second >= place->first->size()) return false;
        const BlockList& list = *place->first;
        const Block& reached = list[place->second];
        // The target's own fold hides its children, not itself, so the last step is left out of
        // this test.
        if (len < path->size() && reached.folded) return true;
        if (list.under_folded_heading(place->second, heading_level(reached))) return true;
    }
    return false;
}

// Opens what hides the target: folded headings ahead of it in each list, and the folded blocks
// that contain it. changed is set but never cleared, so the caller must initialise it. Searching
// goes through the const view, and a list without the target is left untouched.
void unfold_to(BlockList& blocks, BlockId target, bool& changed) {
    const BlockList& view = blocks;
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < view.size() && !found; ++i)
        if (subtree_has(view[i], target)) found = i;
    if (!found) return;
    // Unfolding one heading can reveal that another one still hides the block, so the question is
    // asked again. Each pass clears one folded flag, which ends the loop.
    while (auto hiding = hiding_heading(view, *found)) {
        blocks[*hiding].folded = false;
        changed = true;
    }
    // The target itself keeps its fold state; only what surrounds it is opened.
    if (view[*found].id == target) return;
    Block& block = blocks[*found];
    changed = changed || block.folded;
    block.folded = false;
    unfold_to(block.children, target, changed);
    if (auto* table = model::get_if<Table>(&block.kind)) {
        for (auto& row : table->rows)
            for (auto& cell : row) unfold_to(cell.blocks, target, changed);
    }
}

// Descends through containers to the first block inside them. A container that yields nothing
// gives its own id, so an empty quote gives the quote. A table yields the first leaf of its first
// cell whose colspan is not 0, and nothing if that cell is empty or no such cell exists.
std::optional<BlockId> first_leaf_block(const BlockList& blocks) {
    if (blocks.empty()) return std::nullopt;
    const Block& first = blocks.front();
    switch (first.tag()) {
    case BlockTag::Quote:
    case BlockTag::Callout:
    case BlockTag::Grid:
    case BlockTag::Column: {
        auto leaf = first_leaf_block(first.children);
        return leaf ? leaf : std::optional<BlockId>(first.id);
    }
    case BlockTag::Table:
        for (const auto& row : model::get<Table>(first.kind).rows)
            for (const auto& cell : row)
                if (cell.colspan != 0) return first_leaf_block(cell.blocks);
        return std::nullopt;
    case BlockTag::Paragraph:
    case BlockTag::Heading:
    case BlockTag::Bulleted:
    case BlockTag::Numbered:
    case BlockTag::Todo:
    case BlockTag::Code:
    case BlockTag::Divider:
    case BlockTag::Image:
    case BlockTag::SubPageList:
    case BlockTag::Countdown:
    case BlockTag::File:
    case BlockTag::Raw: break;
    }
    return first.id;
}

}  // namespace velto::editor
