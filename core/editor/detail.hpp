#pragma once
// Helpers shared by the editing operations' source files: caret-order
// lookups, block tests and subtree walks; not part of the module's interface.

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/editor/editor.hpp"
#include "core/model/kind_facts.hpp"

namespace velto::editor::detail {

using IdSet = std::unordered_set<BlockId, IdHash>;

inline std::optional<std::size_t> index_in(const std::vector<VisibleBlock>& order, BlockId id) {
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i].id == id) return i;
    return std::nullopt;
}

// The two ends in caret order; an end whose block is not listed counts as the start.
inline std::pair<TextPos, TextPos> order_ends(const Selection& sel, const std::vector<VisibleBlock>& order) {
    std::size_t a = index_in(order, sel.anchor.block).value_or(0);
    std::size_t h = index_in(order, sel.head.block).value_or(0);
    if (h < a) return {sel.head, sel.anchor};
    return {sel.anchor, sel.head};
}

inline bool is_empty_paragraph(const Block& block) {
    return block.tag() == BlockTag::Paragraph && block.text.is_empty() && block.children.empty();
}

// The blocks that take children by indenting.
inline bool takes_children(const Block& block) { return model::holds_child_rows(block.tag()); }

inline bool is_container(const Block& block) {
    return block.tag() == BlockTag::Quote || block.tag() == BlockTag::Callout;
}

// Every id in the subtrees of the listed blocks, table cells included.
inline void add_subtree(const Block& block, IdSet& out) {
    model::walk_subtree(block, [&](const Block& inner) { out.insert(inner.id); });
}

inline IdSet subtree_ids(const EditorCore& core, const std::vector<BlockId>& ids) {
    IdSet out;
    for (BlockId id : ids)
        if (const Block* found = core.block(id)) add_subtree(*found, out);
    return out;
}

// The run whose bytes contain the offset, and where it starts; no run at the very end of the text.
struct RunAt {
    const model::StyleRun* run = nullptr;
    std::size_t start = 0;
};

inline RunAt run_at(const RichText& text, std::size_t offset) {
    std::size_t at = 0;
    for (const model::StyleRun& run : text.runs) {
        if (at <= offset && offset < at + run.len) return {&run, at};
        at += run.len;
    }
    return {};
}

inline bool last_step_is_cell(const BlockPath& path) { return std::holds_alternative<CellStep>(path.back()); }

}  // namespace velto::editor::detail
