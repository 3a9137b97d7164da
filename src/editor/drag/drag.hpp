#pragma once
// Block drag and drop as plain values: the drag state the editor keeps, the
// drop target found under the pointer and the searches that find it. The
// searches read the rectangles the last frame recorded for each drawn block
// (window coordinates, y growing downwards) and the document; a block that
// was not drawn has no rectangle and takes no part.

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/editor/editor.hpp"
#include "core/model/model.hpp"
#include "framework/app/app.hpp"
#include "framework/geometry/geometry.hpp"

namespace velto::drag {

using model::Block;
using model::BlockId;
using model::BlockList;
using BoundsMap = std::unordered_map<BlockId, fw::Bounds>;
using IdSet = std::unordered_set<BlockId, editor::IdHash>;

// The numbers are those of `editor::DropPlace`; `None` is the gap search's "no slot".
enum class DropSide : std::uint8_t { Before = 0, After = 1, Into = 2, None = 255 };

inline editor::DropPlace drop_place(DropSide side) { return static_cast<editor::DropPlace>(side); }

struct DropTarget {
    BlockId target = 0;
    fw::Bounds line;  // the insertion line, 2 px high
    // 0 before, 1 into; after: how many enclosing blocks the drop closes.
    std::uint64_t level = 0;
    std::optional<fw::Bounds> container;  // the highlight of the block that would hold the drop
    bool into = false;
    DropSide side = DropSide::Before;
    bool operator==(const DropTarget&) const = default;
};

struct DropSlot {
    std::optional<float> right;  // the insertion line's right edge inside a column, quote or callout
    BlockId target = 0;
    DropSide side = DropSide::Before;
    bool operator==(const DropSlot&) const = default;
};

// What both searches read: the recorded rectangles, the dragged ids (empty
// for the gap search) and the point. The maps must outlive the query.
class DropQuery {
public:
    DropQuery(const BoundsMap& bounds, const IdSet& dragged, fw::Point point);

    fw::Point point;
    std::optional<fw::Bounds> own(BlockId id) const;
    bool dragged(BlockId id) const { return !dragged_->empty() && dragged_->contains(id); }

    // Finds once where in `core`'s tree each block with a rectangle sits, so
    // that the searches visit only the siblings that hold one instead of
    // every sibling of a long list. Blocks with rectangles were drawn, so
    // none of them is folded away.
    void index_drawn(const editor::EditorCore& core);
    // The indices of the siblings that hold a block with a rectangle, in
    // order; none when no index was built.
    const std::vector<std::size_t>* drawn_in(const BlockList& siblings) const;

private:
    const BoundsMap* bounds_;
    const IdSet* dragged_;
    std::optional<std::unordered_map<const BlockList*, std::vector<std::size_t>>> drawn_in_;
    // A bit per id modulo its size, set for every id with a rectangle: most
    // siblings of a long document were not drawn and are turned away here
    // without a hash lookup.
    std::vector<std::uint64_t> drawn_;
};

enum class DragState : std::uint8_t { One = 0, Selection = 1, None = 2 };

struct BlockDrag {
    DragState state = DragState::None;
    editor::BlockSelection saved_selection;
    std::vector<BlockId> ids;  // in document order
    std::optional<DropTarget> target;
    std::optional<fw::Instant> last_scroll;
    fw::Point press;
    fw::Point pointer;
    fw::Size size;  // of the dragged blocks' rectangles together; (0, 0) when none was drawn
    bool started = false;
    bool went_far = false;         // the pointer went farther than DROP_DISTANCE from the press, at some point
    std::uint8_t button_seen = 2;  // 2: not sampled yet, else whether the button was down at the first frame
    bool active() const { return state != DragState::None; }
};

struct MovedBlocks {
    std::vector<BlockId> ids;
    fw::Instant at{};
};

inline constexpr float START_DISTANCE = 2;  // the pointer must travel more than this
inline constexpr float DROP_DISTANCE = 10;  // and be released farther than this
inline constexpr std::size_t MAX_CHAIN = 16;
inline constexpr float MIN_LINE = 50;
inline constexpr float LIST_INTO = 36;     // right of a list item's left edge: into it
inline constexpr float LEAVE_NESTING = 5;  // left of an item's edge: out of its children
inline constexpr float CALLOUT_INSET = 16;

// Text blocks (kinds 0 to 4) with children that are not folded: their
// children are drawn under them and count for their rectangle.
bool shows_children(const Block& block);

// The block's own rectangle united with that of each visible child when it
// shows children; none when neither has one.
std::optional<fw::Bounds> block_subtree_bounds(const DropQuery& q, const Block& block);

// A visible sibling with a subtree rectangle, in sibling order.
struct Entry {
    const Block* block = nullptr;
    fw::Bounds sub;
};
std::vector<Entry> visible_bounds(const DropQuery& q, const BlockList& siblings);

// The slot the point falls in among `siblings`, searching down one branch.
std::optional<DropSlot> find_drop_slot(const DropQuery& q, const BlockList& siblings, std::optional<float> right);
// The upper half of entry `i`: after the entry above it, into it, or before `i`.
std::optional<DropSlot> slot_before(const DropQuery& q, std::span<const Entry> entries, std::size_t i,
                                    std::optional<float> right);

// The blocks from the top level down to `container` itself; none for a
// block that cannot be found, or a path of MAX_CHAIN blocks or more.
std::optional<std::vector<const Block*>> container_chain(const editor::EditorCore& core, BlockId container);

// The drop target for dragging `ids` to the query's point, by the nesting
// rules (no quote in a quote, no callout or table in either, column grids at
// the top level only); none when nothing may take them there.
std::optional<DropTarget> drop_target(const editor::EditorCore& core, const DropQuery& q, std::span<const BlockId> ids);

// The union of the dragged blocks' subtree rectangles; blocks not drawn are skipped.
std::optional<fw::Bounds> blocks_bounds(const editor::EditorCore& core, const BoundsMap& bounds,
                                        std::span<const BlockId> ids);

// The preview card's scale for dragged blocks of `size`.
float preview_scale(fw::Size size);

// The highlight's opacity `seconds` after the move: in over the first 0.4 s,
// out over the last 0.4 s of 2 s; none once it is over.
std::optional<float> highlight_alpha(float seconds);

}  // namespace velto::drag
