/*
 * Finds where dragged blocks would land for a pointer position and describes the mark to draw
 * there. drop_target starts find_drop_slot on the top-level blocks; that search goes down through
 * nested children, grid columns, quotes and callouts, and an empty result means no drop.
 * drop_target then refuses forbidden nestings and works out the line, level and outline. All
 * rectangles come from a DropQuery; calling index_drawn on it before the search limits the work to
 * siblings that hold drawn blocks. The last functions measure blocks, scale a preview and fade a
 * highlight.
 */
#include "src/editor/drag/drag.hpp"

#include <algorithm>
#include <cmath>

#include "src/editor/page/page.hpp"
#include "src/editor/render/render.hpp"

namespace velto::drag {

namespace {

using model::BlockTag;

// Must stay a multiple of 64: the word index uses id % DRAWN_BITS and the bit uses id % 64, and
// the two agree only then.
constexpr std::size_t DRAWN_BITS = 4096;

int kind_of(const Block& b) { return static_cast<int>(b.tag()); }
// Depends on the numeric order of BlockTag: tags up to 4 count as text, so reordering the enum
// changes which blocks show nested children.
bool is_text_kind(const Block& b) { return kind_of(b) <= 4; }
bool is_list_item(const Block& b) {
    return b.tag() == BlockTag::Bulleted || b.tag() == BlockTag::Numbered || b.tag() == BlockTag::Todo;
}

fw::Bounds unite(const fw::Bounds& a, const fw::Bounds& b) {
    const float left = std::min(a.left(), b.left());
    const float top = std::min(a.top(), b.top());
    const float right = std::max(a.right(), b.right());
    const float bottom = std::max(a.bottom(), b.bottom());
    return {{left, top}, {right - left, bottom - top}};
}

// The last sibling the fold rule shows.
const Block* last_visible(const BlockList& siblings) {
    const Block* last = nullptr;
    render::for_each_visible(siblings, [&](std::uint64_t, const Block& b) { last = &b; });
    return last;
}

DropSlot slot(std::optional<float> right, const Block& b, DropSide side) { return {right, b.id, side}; }

// Step 5 of the search: a column grid or a quote or callout under the point.
std::optional<std::optional<DropSlot>> container_slot(const DropQuery& q, std::span<const Entry> entries, std::size_t i,
                                                      const fw::Bounds& own, std::optional<float> right) {
    // The outer optional says whether a container decided the matter. Outer none lets
    // find_drop_slot carry on with its own rules; an inner none is a final answer that nothing can
    // be dropped here.
    const Block& cand = *entries[i].block;
    const fw::Point p = q.point;
    if (p.y > own.bottom()) return std::nullopt;
    if (cand.tag() == BlockTag::Grid) {
        std::vector<view::Span> spans;
        std::vector<std::pair<const Block*, fw::Bounds>> columns;
        // Undrawn columns are skipped in both vectors at once, so the index from nearest_span fits
        // columns as well.
        for (const Block& column : cand.children)
            if (auto r = q.own(column.id)) {
                spans.push_back({r->left(), r->size.width});
                columns.emplace_back(&column, *r);
            }
        const auto nearest = view::nearest_span(spans, p.x);
        if (!nearest) return std::optional<DropSlot>();
        const auto& [column, r] = columns[*nearest];
        // The column's right edge goes along so that the insertion line ends at the column, not at
        // the page's edge.
        return find_drop_slot(q, column->children, r.right());
    }
    if (cand.tag() == BlockTag::Quote || cand.tag() == BlockTag::Callout) {
        const Block* first = nullptr;
        const Block* last = nullptr;
        render::for_each_visible(cand.children, [&](std::uint64_t, const Block& b) {
            if (!first) first = &b;
            last = &b;
        });
        if (first) {
            const auto a = block_subtree_bounds(q, *first);
            const auto z = block_subtree_bounds(q, *last);
            // Only between the first and last visible child does the search go inside. In the
            // padding the container itself is the target: for a quote from 100 to 180 with
            // children from 110 to 170, y 105 lies above the middle at 140 and goes to
            // slot_before, while 175 drops after the quote.
            if (a && z && a->top() <= p.y && p.y <= z->bottom()) {
                const float edge = cand.tag() == BlockTag::Callout ? own.right() - CALLOUT_INSET : own.right();
                return find_drop_slot(q, cand.children, edge);
            }
        }
        if (p.y < own.top() + own.size.height / 2) return slot_before(q, entries, i, right);
        return slot(right, cand, DropSide::After);
    }
    return std::nullopt;
}

}  // namespace

// Keeps pointers to the map and the set, so both must outlive the query. Rectangles added to the
// map later would be missed, because the bits are filled only here.
DropQuery::DropQuery(const BoundsMap& bounds, const IdSet& dragged, fw::Point p)
    : point(p), bounds_(&bounds), dragged_(&dragged), drawn_(DRAWN_BITS / 64, 0) {
    // Id 5000 sets bit 8 of word 14: 5000 % 4096 = 904, 904 / 64 = 14 and 5000 % 64 = 8.
    for (const auto& [id, b] : bounds) drawn_[(id % DRAWN_BITS) / 64] |= std::uint64_t{1} << (id % 64);
}

std::optional<fw::Bounds> DropQuery::own(BlockId id) const {
    // A clear bit proves the id isn't in the map and saves the lookup. A set bit may come from
    // another id with the same remainder, so the map still decides.
    if (!(drawn_[(id % DRAWN_BITS) / 64] >> (id % 64) & 1)) return std::nullopt;
    auto it = bounds_->find(id);
    if (it == bounds_->end()) return std::nullopt;
    return it->second;
}

// Records, for each sibling list on the way to a drawn block, the index taken there, so ancestors
// are listed even when they aren't drawn themselves. Lists are keyed by address: the document must
// not change while the index is in use.
void DropQuery::index_drawn(const editor::EditorCore& core) {
    auto& index = drawn_in_.emplace();
    for (const auto& [id, b] : *bounds_) {
        const auto path = core.block_path(id);
        if (!path) continue;
        const BlockList* list = &core.document.blocks;
        for (const editor::PathStep& step : *path) {
            // The searches stop at tables; a table's own rectangle stands for its cells.
            const auto* child = std::get_if<editor::ChildStep>(&step);
            if (!child || child->index >= list->size()) break;
            index[list].push_back(static_cast<std::size_t>(child->index));
            list = &std::as_const(*list)[static_cast<std::size_t>(child->index)].children;
        }
    }
    // Blocks under a common ancestor record it repeatedly, and the map's order needn't be the
    // document's. Indexes 5, 3, 3 become 3, 5; find_drop_slot relies on siblings running from top
    // to bottom.
    for (auto& [list, at] : index) {
        std::ranges::sort(at);
        at.erase(std::unique(at.begin(), at.end()), at.end());
    }
}

// Null means no index was built and callers must walk the siblings; an empty list means the index
// exists and nothing in these siblings is drawn. The static vector gives the second case something
// to point to.
const std::vector<std::size_t>* DropQuery::drawn_in(const BlockList& siblings) const {
    static const std::vector<std::size_t> none;
    if (!drawn_in_) return nullptr;
    auto it = drawn_in_->find(&siblings);
    return it == drawn_in_->end() ? &none : &it->second;
}

namespace {

// Each visible sibling, or with an index each sibling that holds a drawn block.
template <class Visit>
void for_each_candidate(const DropQuery& q, const BlockList& siblings, Visit&& visit) {
    if (const auto* at = q.drawn_in(siblings)) {
        for (std::size_t i : *at) visit(std::as_const(siblings)[i]);
        return;
    }
    render::for_each_visible(siblings, [&](std::uint64_t, const Block& b) { visit(b); });
}

}  // namespace

bool shows_children(const Block& block) { return is_text_kind(block) && !block.folded && !block.children.empty(); }

// The result can exist without the block's own rectangle, when only some of its descendants are
// drawn. Callers that need the block itself have to ask own separately.
std::optional<fw::Bounds> block_subtree_bounds(const DropQuery& q, const Block& block) {
    std::optional<fw::Bounds> out = q.own(block.id);
    if (!shows_children(block)) return out;
    for_each_candidate(q, block.children, [&](const Block& child) {
        if (auto sub = block_subtree_bounds(q, child)) out = out ? unite(*out, *sub) : *sub;
    });
    return out;
}

// Siblings with nothing drawn are left out, so an entry's index is not its index in the document.
// Entries point into the siblings and must not outlive them.
std::vector<Entry> visible_bounds(const DropQuery& q, const BlockList& siblings) {
    std::vector<Entry> out;
    for_each_candidate(q, siblings, [&](const Block& b) {
        if (auto sub = block_subtree_bounds(q, b)) out.push_back({&b, *sub});
    });
    return out;
}

std::optional<DropSlot> slot_before(const DropQuery& q, std::span<const Entry> entries, std::size_t i,
                                    std::optional<float> right) {
    const Block& cand = *entries[i].block;
    // A gap between two blocks is normally expressed as after the upper one. If that one shows
    // children, its after would lie below the whole subtree, so the lower block's before is used
    // instead.
    if (i > 0 && !shows_children(*entries[i - 1].block)) {
        const Block& prev = *entries[i - 1].block;
        // A dragged block can't serve as the anchor, so the lower one takes over; between two
        // dragged blocks there is no drop.
        if (q.dragged(prev.id)) {
            if (q.dragged(cand.id)) return std::nullopt;
            return slot(right, cand, DropSide::Before);
        }
        const auto prev_own = q.own(prev.id);
        if (!prev_own) return std::nullopt;
        // A pointer far enough to the right of an open list item nests the blocks in it instead of
        // placing them below.
        if (is_list_item(prev) && !prev.folded && q.point.x - prev_own->left() > LIST_INTO)
            return slot(right, prev, DropSide::Into);
        return slot(right, prev, DropSide::After);
    }
    if (q.dragged(cand.id)) return std::nullopt;
    return slot(right, cand, DropSide::Before);
}

std::optional<DropSlot> find_drop_slot(const DropQuery& q, const BlockList& siblings, std::optional<float> right) {
    const std::vector<Entry> entries = visible_bounds(q, siblings);
    if (entries.empty()) return std::nullopt;
    const fw::Point p = q.point;
    // Takes the first entry whose bottom reaches the pointer, so a gap belongs to the block below
    // it, and a pointer beneath everything gets the last entry. With bottoms at 40, 80 and 120, y
    // 60 picks the second and y 200 the third.
    std::size_t i = entries.size() - 1;
    for (std::size_t k = 0; k < entries.size(); ++k)
        if (entries[k].sub.bottom() >= p.y) {
            i = k;
            break;
        }
    const Block& cand = *entries[i].block;
    // Stops the search from going down into a dragged block, which would put it inside itself.
    // Above its top the gap may still offer the previous block.
    if (q.dragged(cand.id) && p.y >= entries[i].sub.top()) return std::nullopt;
    const auto own = q.own(cand.id);
    if (!own) return std::nullopt;

    if (p.y >= own->top())
        if (auto inner = container_slot(q, entries, i, *own, right)) return *inner;

    if (shows_children(cand) && p.y > own->bottom()) {
        auto child = find_drop_slot(q, cand.children, right);
        if (!child) return std::nullopt;
        // Dragging left of the item leaves its nesting.
        const Block* last = last_visible(cand.children);
        // Each level repeats this test as the recursion returns, so moving further left can leave
        // several levels, as long as the item is the last visible one in each.
        if (last && child->target == last->id && child->side == DropSide::After && p.x < own->left() - LEAVE_NESTING)
            return slot(right, cand, DropSide::After);
        return child;
    }
    if (p.y < own->top() + own->size.height / 2) return slot_before(q, entries, i, right);
    if (q.dragged(cand.id)) return std::nullopt;
    // The lower half of a block with visible children means the place before its first child, so
    // the drop goes into the block.
    if (shows_children(cand)) return slot(right, cand, DropSide::Into);
    if (is_list_item(cand) && !cand.folded && p.x - own->left() > LIST_INTO) return slot(right, cand, DropSide::Into);
    return slot(right, cand, DropSide::After);
}

// Lists the blocks from the outermost ancestor down to the container itself, resolving a path that
// grows by one step each time. A path of MAX_CHAIN steps or more, or one that no longer resolves,
// gives none, and drop_target then refuses the drop.
std::optional<std::vector<const Block*>> container_chain(const editor::EditorCore& core, BlockId container) {
    const auto path = core.block_path(container);
    if (!path) return std::nullopt;
    if (path->size() >= MAX_CHAIN) return std::nullopt;
    std::vector<const Block*> chain;
    chain.reserve(path->size());
    editor::BlockPath prefix;
    for (const editor::PathStep& step : *path) {
        prefix.push_back(step);
        const Block* b = editor::block_at_path(core.document.blocks, prefix);
        if (!b) return std::nullopt;
        chain.push_back(b);
    }
    return chain;
}

std::optional<DropTarget> drop_target(const editor::EditorCore& core, const DropQuery& q,
                                      std::span<const BlockId> ids) {
    const auto found = find_drop_slot(q, core.document.blocks, std::nullopt);
    if (!found) return std::nullopt;
    const BlockId target = found->target;
    // Stays empty for a drop beside a top-level block; the chain is then empty too, which is what
    // a grid requires below.
    std::optional<BlockId> container;
    if (found->side == DropSide::Into) container = target;
    else if (const Block* parent = core.parent_block(target)) container = parent->id;

    std::vector<const Block*> chain;
    if (container) {
        auto c = container_chain(core, *container);
        if (!c) return std::nullopt;
        chain = std::move(*c);
    }
    auto chain_has = [&](BlockTag tag) {
        return std::ranges::any_of(chain, [tag](const Block* b) { return b->tag() == tag; });
    };
    // One block that can't go here refuses the whole drop. Quotes may not sit in quotes, callouts
    // and tables not in quotes or callouts, at any depth; grids belong at the top level only. The
    // switch has no default, so a compiler can warn when a new tag isn't handled.
    for (BlockId id : ids) {
        const model::BlockKind* kind = core.block_kind(id);
        if (!kind) return std::nullopt;
        switch (kind->tag()) {
        case BlockTag::Quote:
            if (chain_has(BlockTag::Quote)) return std::nullopt;
            break;
        case BlockTag::Callout:
        case BlockTag::Table:
            if (chain_has(BlockTag::Quote) || chain_has(BlockTag::Callout)) return std::nullopt;
            break;
        case BlockTag::Grid:
            if (!chain.empty()) return std::nullopt;
            break;
        case BlockTag::Paragraph:
        case BlockTag::Heading:
        case BlockTag::Bulleted:
        case BlockTag::Numbered:
        case BlockTag::Todo:
        case BlockTag::Code:
        case BlockTag::Divider:
        case BlockTag::Image:
        case BlockTag::Column:
        case BlockTag::SubPageList:
        case BlockTag::Countdown:
        case BlockTag::File:
        case BlockTag::Raw: break;
        }
    }

    const Block* target_block = core.block(target);
    if (!target_block) return std::nullopt;
    const auto own = q.own(target);
    const auto sub = block_subtree_bounds(q, *target_block);
    if (!own || !sub) return std::nullopt;

    DropTarget out;
    out.target = target;
    out.side = found->side;
    out.into = found->side == DropSide::Into;
    const float left = own->left();
    // The edge found by the search wins over the block's own, and MIN_LINE keeps the line visible
    // on narrow blocks.
    const float right = std::max(found->right.value_or(own->right()), left + MIN_LINE);
    // After uses the subtree's bottom, since the blocks land below the target's children; into
    // uses the block's own bottom, just above its first child.
    const float y = found->side == DropSide::Before  ? own->top()
                    : found->side == DropSide::After ? sub->bottom()
                                                     : own->bottom();
    out.line = {{left, y}, {right - left, 2}};

    if (out.into) {
        out.level = 1;
    } else if (found->side == DropSide::After) {
        const Block* current = target_block;
        // Climbs while the block is the last visible child, counting how many nestings end at this
        // line. If C is last in B and B last in the top-level A, dropping after C adds 2. The
        // comparison is by address, so all pointers must come from the same document.
        while (const Block* parent = core.parent_block(current->id)) {
            if (!shows_children(*parent) || last_visible(parent->children) != current) break;
            ++out.level;
            current = parent;
        }
    }

    if (!chain.empty()) {
        // The last link of the chain is the direct container. Callouts, grids and columns leave
        // the outline unset.
        const Block& holder = *chain.back();
        if (holder.tag() != BlockTag::Callout && holder.tag() != BlockTag::Grid && holder.tag() != BlockTag::Column)
            out.container = block_subtree_bounds(q, holder);
    }
    return out;
}

std::optional<fw::Bounds> blocks_bounds(const editor::EditorCore& core, const BoundsMap& bounds,
                                        std::span<const BlockId> ids) {
    // Needs a name because the query keeps its address; a temporary would be gone after the
    // constructor.
    const IdSet none;
    const DropQuery q(bounds, none, {});
    std::optional<fw::Bounds> out;
    for (BlockId id : ids) {
        const Block* b = core.block(id);
        if (!b) continue;
        if (auto sub = block_subtree_bounds(q, *b)) out = out ? unite(*out, *sub) : *sub;
    }
    return out;
}

float preview_scale(fw::Size size) {
    const float w = size.width;
    const float h = size.height;
    // Written as a negation so that NaN sizes also return 1.
    if (!(w > 78 && h > 78)) return 1;
    // Shrinks until the longer side is 365 or the shorter one 78, whichever comes first, and
    // doesn't enlarge. 730 x 200 gives max(0.39, 0.5) = 0.5; 2000 x 100 gives max(0.78, 0.18) =
    // 0.78.
    return std::min(1.f, std::max(78 / std::min(w, h), 365 / std::max(w, h)));
}

std::optional<float> highlight_alpha(float seconds) {
    // None tells the caller the highlight is over; the negated test also catches NaN.
    if (!(seconds >= 0) || seconds >= 2) return std::nullopt;
    // Maps two seconds to 0..1: fading in until 0.4 s, full until 1.6 s, then fading out. Both 0.2
    // s and 1.8 s give an alpha of about 0.5.
    const float t = seconds * 0.5f;
    if (t < 0.2f) return t / 0.2f;
    if (t < 0.8f) return 1.f;
    return std::max(0.f, (1 - t) / 0.2f);
}

}  // namespace velto::drag
