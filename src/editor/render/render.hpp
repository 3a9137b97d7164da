#pragma once
// The pure walks of the page renderer: which siblings of a run show and the
// space before each, a hash of a block's whole subtree, and the one walk over
// the document that yields the page items with their keys, the caret order
// and the equation-number offsets. The editor runs the walk only when the
// render key changed; the block renderer reads its results every frame.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/editor/editor.hpp"
#include "core/model/model.hpp"
#include "framework/app/elements.hpp"
#include "framework/geometry/geometry.hpp"
#include "src/editor/page/page.hpp"
#include "src/math/math.hpp"

namespace velto::render {

using model::Block;
using model::BlockId;
using model::BlockList;

// The context a run of sibling blocks is drawn in.
struct BlockRenderCtx {
    std::uint64_t depth = 0;
    std::optional<fw::Hsla> text_color;
    float width = 0;
    bool compact = false;  // table cells: no gaps at all
    bool no_handles = false;
    bool top_level = false;
    bool before_gap_only = false;  // grid columns: the previous block's after-gap counts as 0
    bool in_quote = false;
    bool operator==(const BlockRenderCtx&) const = default;
};

// One visible sibling: its index among all siblings (hidden ones counted)
// and the space above it.
struct BlockGap {
    std::uint64_t index = 0;
    float gap = 0;
    bool operator==(const BlockGap&) const = default;
};

// The theme values the gaps read, taken once per walk rather than per block.
struct GapMetrics {
    float p_gap = 13;
    float heading_top[9] = {};
    float heading_bottom[9] = {};
    bool feishu = false;
    bool operator==(const GapMetrics&) const = default;
    // The current theme and base.
    static GapMetrics current();
};

// Walks the siblings with the fold rule, calling visit(index, block) for
// each visible one: a folded heading hides the siblings after it up to the
// next heading of its level or higher.
template <class Visit>
void for_each_visible(const BlockList& siblings, Visit&& visit) {
    bool folding = false;
    std::uint8_t fold_level = 0;
    std::uint64_t index = 0;
    for (const Block& block : siblings) {
        const std::uint64_t i = index++;
        const auto* heading = std::get_if<model::kinds::Heading>(&block.kind);
        if (folding) {
            if (!heading || heading->level > fold_level) continue;
            folding = false;
        }
        if (heading && block.folded) {
            folding = true;
            fold_level = heading->level;
        }
        visit(i, block);
    }
}

std::pair<float, float> block_gap_pair(const Block& block, const BlockRenderCtx& ctx, const GapMetrics& metrics);
std::pair<float, float> block_gap_pair(const Block& block, const BlockRenderCtx& ctx);

// A folded heading hides the siblings after it up to the next heading of its
// level or higher; the first visible sibling gets no gap, each later one the
// larger of the previous one's after-gap and its own before-gap.
std::vector<BlockGap> block_gaps(const BlockList& siblings, const BlockRenderCtx& ctx, const GapMetrics& metrics);
std::vector<BlockGap> block_gaps(const BlockList& siblings, const BlockRenderCtx& ctx);

// XXH3 of the block's whole subtree: id, kind and its fields, text, marks,
// attributes, children and table cells. Equal subtrees give equal hashes.
std::uint64_t block_hash(const Block& block);

// ---- caret order

// The caret's visible order (as `EditorCore::visible_blocks`, the title
// first) with an index by block id, so that a lookup costs the same at ten
// blocks as at ten thousand.
class CaretOrder {
public:
    const std::vector<editor::VisibleBlock>& order() const { return order_; }
    std::size_t size() const { return order_.size(); }
    const editor::VisibleBlock& operator[](std::size_t i) const { return order_[i]; }
    std::optional<std::size_t> index_of(BlockId id) const;

    void clear();
    void reserve(std::size_t count);
    void push(const editor::VisibleBlock& entry);
    void append(std::span<const editor::VisibleBlock> entries);
    // Replaces as many entries from `at` on; the index is rebuilt only when
    // one of them names another block than before.
    void overwrite(std::size_t at, std::span<const editor::VisibleBlock> entries);
    // Rebuilds the index after the entries were pushed.
    void finish();
    // The same, taking the index of `earlier` when it lists the same blocks
    // in the same order (the index reads nothing else).
    void finish_like(const CaretOrder& earlier);

private:
    std::vector<editor::VisibleBlock> order_;
    // Open addressing over the entries: index + 1, 0 marking an empty slot.
    std::vector<std::uint32_t> slots_;
};

// The text selection by caret-order index, built once per frame, so that
// drawing a block asks two comparisons instead of scanning the order.
// Agrees with `EditorCore::block_in_selection` and `selection_range_in`.
struct SelectionSpan {
    editor::Selection selection;
    std::optional<std::size_t> first;  // caret index of the earlier end's block
    std::optional<std::size_t> last;
    editor::TextPos first_pos;
    editor::TextPos last_pos;

    static SelectionSpan of(const editor::Selection& selection, const CaretOrder& order);
    bool contains(BlockId id, const CaretOrder& order) const;
    std::optional<std::pair<std::size_t, std::size_t>> range_in(BlockId id, std::size_t text_len,
                                                                const CaretOrder& order) const;
};

// ---- the page walk

using HeadingNumbers = std::unordered_map<BlockId, std::string>;

struct PageWalk {
    page::PageItems items;  // the header, one item per visible block row, the tail
    CaretOrder caret;
    math::EquationOffsets equations;
    HeadingNumbers heading_numbers;  // `model::heading_numbers` of the walked blocks
};

struct PageWalkInput {
    const BlockList* blocks = nullptr;
    GapMetrics metrics;
    std::uint64_t seed = 0;
    std::uint64_t header_key = 0;
    std::uint64_t tail_key = 0;
};

// Where a walk of the top-level siblings stands before a block: a later
// block shows and is spaced the same whenever this state is the same.
struct RunState {
    bool folding = false;
    std::uint8_t fold_level = 0;
    bool any = false;  // a visible sibling came before
    float previous_after = 0;
    bool operator==(const RunState& o) const {
        return folding == o.folding && fold_level == o.fold_level && any == o.any &&
               std::bit_cast<std::uint32_t>(previous_after) == std::bit_cast<std::uint32_t>(o.previous_after);
    }
};

// What the last walk learnt about each table it walked, cell by cell, so
// that the next one takes unchanged cells from it (render.cpp).
struct TableTraces;

// The last walk and what it learnt about each top-level block. It holds a
// copy of the top-level list, so an unchanged block keeps its address and is
// known by it: the items, keys and caret entries of the unchanged blocks
// before and after an edit are copied instead of walked again.
struct PageWalkMemo {
    PageWalk walk;  // what the editor reads until the next walk
    struct Top {
        std::uint32_t item = 0;     // first item of the block
        std::uint32_t path = 0;     // first path entry of its items
        std::uint32_t caret = 0;    // first caret entry
        std::uint32_t heading = 0;  // first entry in `headings`
        RunState entry;
        bool formulas = false;        // its subtree holds an inline object
        bool numbered = false;        // its subtree holds an automatically numbered heading
        bool captions = false;        // its subtree holds a code block or an image (a caption field)
        std::uint64_t numbering = 0;  // what the numbers of those headings depend on
        std::uint32_t table = 0;      // first entry in `tables`
    };
    BlockList blocks;
    std::vector<Top> tops;                 // one per top-level block and one past the end
    std::vector<std::uint64_t> base_keys;  // item keys before the heading numbers are mixed in
    std::vector<std::uint32_t> headings;   // items that show a heading
    // The tables walked, in walk order, each pointing into `blocks`.
    std::shared_ptr<TableTraces> tables;
    GapMetrics metrics;
    std::uint64_t seed = 0;
    bool valid = false;
    // Where the last walk wrote over the walk before, which stands as it was
    // everywhere else (but for the header's and the tail's keys); none when
    // it built the walk anew. The item and path counts are the same as before.
    struct Rewrite {
        std::uint32_t item = 0, item_end = 0;
        std::uint32_t path = 0, path_end = 0;
        bool operator==(const Rewrite&) const = default;
    };
    std::optional<Rewrite> rewritten;
    // The storage of the walk before, reused by the next one.
    struct Spare {
        PageWalk walk;
        std::vector<Top> tops;
        std::vector<std::uint64_t> base_keys;
        std::vector<std::uint32_t> headings;
    };
    std::unique_ptr<Spare> spare;
};

// Every visible top-level block gives one block item, and the visible
// children of a paragraph, heading or list item (kinds 0 to 4) that is not
// folded follow it as items of their own, the first with 8 px more gap. An
// item's key is a hash of the seed, its gap, its depth, the subtree hash and
// the heading number it shows. Heading numbers are recomputed only when a
// numbered heading may have changed. An edit that leaves the changed
// top-level blocks as many items, caret entries and headings as before,
// with no table or inline object in them before or after, is written over
// the last walk in place (`memo.rewritten`): a reference to `memo.walk`
// then sees the new walk.
const PageWalk& walk_page(const PageWalkInput& input, PageWalkMemo& memo);
// The same walk from nothing.
PageWalk walk_page(const PageWalkInput& input);
// Whether the last walk saw `block`, the top-level block at `index`, by its
// address, and found no code block or image under it: its caption fields
// then need no sync this frame.
bool walked_without_captions(const PageWalkMemo& memo, std::size_t index, const Block& block);
// The digests the last walk took of this very table's cells, row by row, as
// `BlockList::digest` with `block_hash` gives them; empty when it took none.
std::span<const std::uint64_t> walked_cell_digests(const PageWalkMemo& memo, const model::Table& table);

// The child indices of a block's path down to its first table-cell step:
// the path that `page::enclosing_item` takes.
std::vector<std::uint64_t> item_path(const editor::BlockPath& path);
// The page item that holds a block (item 0 for the title), none for a block
// that is gone or hidden.
std::optional<std::size_t> item_of_block(const editor::EditorCore& core, const page::PageItems& items, BlockId id);

// Whether the item is the last row of its ancestor at `depth` (0 the top
// level): the next item is no block row, or lies outside that subtree.
bool is_last_at_depth(const page::PageItems& items, std::size_t index, std::size_t depth);

}  // namespace velto::render
