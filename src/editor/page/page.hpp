#pragma once
// The editor page as plain values: the geometry of the text column, the
// items of the page list and the diff of their keys, the caches a frame
// leaves behind for the input handlers, the scroll requests applied after
// layout, drag auto-scroll and the current heading of the table of contents.
// The editor calls these once per frame; nothing here holds a window.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/model/model.hpp"
#include "framework/app/elements.hpp"
#include "framework/app/retained.hpp"
#include "framework/geometry/geometry.hpp"
#include "src/text/text.hpp"

namespace velto::page {

using model::BlockId;

// ---- page geometry

struct PageLayout {
    std::uint32_t kind = 2;  // 1 docked table of contents, 2 centred page, 3 pinned but too narrow
    float catalogue_width = 0;
    float left_padding = 66;
    float right_padding = 66;
    float content_width = 0;
    bool operator==(const PageLayout&) const = default;
};

inline constexpr float PAGE_SIDE_MIN = 66;
inline constexpr float CATALOGUE_DOCK = 236.5f;  // the docked table of contents and its gap
inline constexpr float DOCK_MIN_WIDTH = 796;
inline constexpr float WIDE_PAGE_WIDTH = 1020;

// The column's target width: none (unlimited) in full width (mode 2), 1020
// when wide (mode 1), else the theme's "page.width".
std::optional<float> page_target_width(std::uint8_t width_mode, float theme_width);

// `previous_catalogue_width` is kept where the table of contents is not docked.
PageLayout page_layout(float viewport_width, std::uint8_t width_mode, bool pinned, float theme_width,
                       float previous_catalogue_width);

// A width that is not positive (no layout yet) gives the last positive one
// this thread saw, so the first frame is laid out at the right width.
float effective_viewport_width(float width);

// ---- page items

struct HeaderItem {
    bool operator==(const HeaderItem&) const = default;
};
// `path` indexes PageItems::paths: the child indices from the top level down.
struct BlockItem {
    std::uint32_t path_start = 0;
    std::uint32_t depth = 0;  // path length
    float gap = 0;
    BlockId block = 0;
    bool operator==(const BlockItem&) const = default;
};
struct TailItem {
    bool operator==(const TailItem&) const = default;
};
using PageItem = std::variant<HeaderItem, BlockItem, TailItem>;

// The items in list order with one key each. Paths share one array, so a
// rebuild of ten thousand items allocates a few vectors, not one per item.
struct PageItems {
    std::vector<PageItem> items;
    std::vector<std::uint64_t> keys;
    std::vector<std::uint64_t> paths;

    std::size_t size() const { return items.size(); }
    const BlockItem* block_item(std::size_t i) const {
        return i < items.size() ? std::get_if<BlockItem>(&items[i]) : nullptr;
    }
    std::span<const std::uint64_t> path(const BlockItem& item) const {
        return std::span<const std::uint64_t>(paths).subspan(item.path_start, item.depth);
    }
    void clear() {
        items.clear();
        keys.clear();
        paths.clear();
    }
};

// The item whose path is the longest prefix of `path` (child indices from
// the top level; stop at the first table-cell step), none when no item holds
// it. Items are in pre-order, so their paths are sorted and this is a few
// binary searches, not a scan.
std::optional<std::size_t> enclosing_item(const PageItems& items, std::span<const std::uint64_t> path);

// Splice of the old items [start, end) by `count` new ones.
struct ItemSplice {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t count = 0;
    bool operator==(const ItemSplice&) const = default;
};
struct KeyDiff {
    std::optional<ItemSplice> splice;                   // none when the keys are equal
    std::optional<fw::ListState::ScrollTop> scroll_to;  // where the view goes when its top item was replaced
    bool operator==(const KeyDiff&) const = default;
};
// Common prefix and suffix of the two key lists, and the anchor for the
// logical scroll top `top` of the old list.
KeyDiff diff_item_keys(std::span<const std::uint64_t> old_keys, std::span<const std::uint64_t> new_keys,
                       fw::ListState::ScrollTop top);
// The same diff when the caller knows that at most the old keys [start, end)
// changed, into the new [start, start + count): it reads only those (and
// past them only while they match, as the whole diff would). Keys outside
// that range that do differ give a wrong diff.
KeyDiff diff_item_keys(std::span<const std::uint64_t> old_keys, std::span<const std::uint64_t> new_keys,
                       fw::ListState::ScrollTop top, ItemSplice changed);
void apply_key_diff(fw::ListState& list, const KeyDiff& diff);

// The header, tail, transient and render keys are made with the framework's
// key hasher.
using fw::KeyHasher;

// State that changes how a block looks without changing the document.
struct TransientKey {
    BlockId block = 0;
    std::uint64_t key = 0;
    bool operator==(const TransientKey&) const = default;
};
// XORs each pair into the key of the item that holds its block; `path_of`
// gives a block's child-index path, none for a block that is gone. Gives
// the items it changed, one per pair that found its item.
using PathOf = std::function<std::optional<std::vector<std::uint64_t>>(BlockId)>;
std::vector<std::size_t> apply_transient_keys(PageItems& items, std::span<const TransientKey> pairs,
                                              const PathOf& path_of);

// What the page header's height depends on.
struct SubPageKey {
    std::string_view id;
    std::string_view title;
    std::optional<std::string_view> icon;
};
struct HeaderKeyInput {
    std::uint64_t style_generation = 0;  // of the theme registry
    std::uint64_t image_version = 0;
    std::uint8_t width_mode = 0;
    float theme_width = 0;
    const PageLayout* layout = nullptr;  // this frame's geometry
    std::span<const SubPageKey> sub_pages;
    std::uint64_t doc_index_version = 0;
    bool has_icon = false;
    std::uint64_t title_bytes = 0;
    bool has_cover = false;
    float viewport_height = 0;
};
std::uint64_t header_key(const HeaderKeyInput& in);
// The drawn height of a cover: 27 % of the viewport, 400 px at most.
inline float cover_height(float viewport_height) { return std::min(0.27f * viewport_height, 400.f); }

// Keys of state that changes how a block looks (multiplications wrap).
inline std::uint64_t folded_code_key(BlockId id) { return (id * 0x9E3779B97F4A7C15ull) | 1; }
inline std::uint64_t crop_key(BlockId id) { return ((id | 1) * 0x9E3779B9ull) ^ 0xC0FFEEull; }

// Equal render keys mean the items of the last frame still stand.
// `walk_seed` is what every item key starts from (the column width and the
// theme), so a change of it walks the page at once, not with the next edit.
std::uint64_t render_key(std::uint64_t header_key, std::uint64_t change_counter, std::uint64_t tail_key,
                         std::span<const TransientKey> transient, std::uint64_t walk_seed);

// ---- what a frame drew

// Where the render recorded a table cell: hit tests inside it consider only
// the text blocks of that table's cells.
struct CellRect {
    BlockId table = 0;
    fw::Bounds bounds;
    bool operator==(const CellRect&) const = default;
};
using BoundsMap = std::unordered_map<BlockId, fw::Bounds>;

// Filled while the page is laid out and painted, emptied at the start of the
// next render; the maps are shared with the elements that write them.
struct LayoutCache {
    std::shared_ptr<text::LayoutMap> layout = std::make_shared<text::LayoutMap>();
    std::shared_ptr<BoundsMap> block_bounds = std::make_shared<BoundsMap>();
    std::shared_ptr<std::vector<CellRect>> cells = std::make_shared<std::vector<CellRect>>();
    std::shared_ptr<BoundsMap> images = std::make_shared<BoundsMap>();
    // Keeps the storage of every map.
    void clear();
};

// Visual lines per logical line of every laid-out block, taken before the
// caches are emptied; a change tells the editor to draw once more.
// Kept as a count and an order-free sum of per-block digests: a frame takes
// one of every text on the page, so it must not allocate per block.
struct LineSnapshot {
    std::size_t blocks = 0;
    std::uint64_t sum = 0;
    bool operator==(const LineSnapshot&) const = default;
};
LineSnapshot line_snapshot(const text::LayoutMap& layouts);
bool lines_differ(const LineSnapshot& before, const text::LayoutMap& layouts);

// Inclusive on every edge, as the page's hit areas are.
inline bool contains_inclusive(const fw::Bounds& b, fw::Point p) {
    return p.x >= b.left() && p.x <= b.right() && p.y >= b.top() && p.y <= b.bottom();
}

// ---- scrolling

struct PendingScroll {
    static constexpr std::uint8_t CARET = 0;
    static constexpr std::uint8_t POSITION = 1;
    static constexpr std::uint8_t BLOCK = 2;
    static constexpr std::uint8_t MAX_ATTEMPTS = 3;

    std::uint8_t kind = CARET;
    BlockId block = 0;
    std::uint64_t offset = 0;
    std::uint8_t attempts = 0;
    bool operator==(const PendingScroll&) const = default;
};

// The vertical extent of a scroll target in window coordinates.
struct ScrollExtent {
    float y = 0;
    float h = 0;
    bool operator==(const ScrollExtent&) const = default;
};

// How far the content moves up (negative: down) to bring the target in view
// of the viewport (top vy, height vh): a text position is centred when it is
// within 250 px of the top or 40 px of the bottom, a block's top lands 24 px
// below the viewport's top, the caret keeps 40 px from both edges (give or take
// half a pixel, which the layout drifts by from frame to frame).
float pending_scroll_delta(std::uint8_t kind, ScrollExtent target, float vy, float vh);

// What the caret or the block selection is, for a caret request.
struct CaretTarget {
    model::BlockId head_block = 0;
    std::uint64_t head_offset = 0;
    std::optional<BlockId> selection_last;  // the last selected block of a block selection
};
std::optional<ScrollExtent> pending_scroll_extent(const PendingScroll& request, const LayoutCache& cache,
                                                  const CaretTarget& caret);

struct ScrollPlan {
    float scroll_by = 0;                   // content up; 0 for none
    std::optional<std::size_t> scroll_to;  // item at offset 0, when the target was not laid out
    std::optional<PendingScroll> rearm;    // the request stored again
    bool request_frame = false;
    bool operator==(const ScrollPlan&) const = default;
};
using ItemOf = std::function<std::optional<std::size_t>(BlockId)>;
// One application of a taken request: a target not laid out scrolls to its
// item and re-arms, three times at most, then the request is dropped.
ScrollPlan plan_pending_scroll(const PendingScroll& request, const LayoutCache& cache, const CaretTarget& caret,
                               fw::Bounds viewport, const ItemOf& item_of);
// The framework's list scrolls by its own sign (positive moves content down).
inline void scroll_content_up(fw::ListState& list, float d) { list.scroll_by(-d); }
// Scrolls the list as the plan says; the caller stores `rearm` and asks for the frame.
void apply_scroll_plan(fw::ListState& list, const ScrollPlan& plan);

using Clock = std::chrono::steady_clock;
inline constexpr float AUTO_SCROLL_SPEED = 600;  // px/s
inline constexpr float AUTO_SCROLL_BAND = 20;    // px from an edge
inline constexpr float AUTO_SCROLL_MAX_STEP = 0.05f;

// One frame of drag auto-scroll for a pointer at `y`: the content-up delta
// (none outside both edge bands, which clears `instant`). The first frame
// inside a band moves nothing; a stalled frame moves 30 px at most.
std::optional<float> auto_scroll_step(float y, float vy, float vh, std::optional<Clock::time_point>& instant,
                                      Clock::time_point now);

// Frame timers of the main render.
inline constexpr std::chrono::milliseconds MOVED_BLOCKS_TIME{2000};
inline constexpr std::chrono::milliseconds FOLD_ANIMATION_TIME{200};
inline constexpr std::chrono::milliseconds COLUMN_INSERT_TIME{250};
// True while a timer started at `start` still runs (asks for frames).
inline bool timer_running(Clock::time_point start, Clock::time_point now, Clock::duration length) {
    return now - start < length;
}

// ---- current heading

struct HeadingEntry {
    BlockId block = 0;  // 0 is the title entry
    std::size_t item = 0;
    bool operator==(const HeadingEntry&) const = default;
};
struct SpyLast {
    std::optional<std::size_t> item;
    float offset = 0;
    BlockId caret = 0;
    bool operator==(const SpyLast&) const = default;
};
struct HeadingState {
    std::optional<BlockId> active;
    std::optional<BlockId> pending;  // picked in the panel, held while the page scrolls to it
    SpyLast spy_last;
    bool operator==(const HeadingState&) const = default;
};
inline constexpr float HEADING_SPY_LINE = 90;  // px below the list's top

struct HeadingInputs {
    fw::ListState::ScrollTop top;
    BlockId caret = 0;
    bool scroll_pending = false;
    float list_top = 0;  // top edge of the list's last laid-out bounds
    const BoundsMap* block_bounds = nullptr;
    ItemOf item_of;  // the page item that holds a block
};
// Follows the scroll when the page scrolls, the caret when it moves without
// scrolling, and a picked entry until the caret moves. True when `active`
// changed.
bool update_active_heading(std::span<const HeadingEntry> outline, HeadingState& state, const HeadingInputs& in);

}  // namespace velto::page

namespace velto::view {

struct Span {
    float start = 0;
    float length = 0;
};
// The span nearest to x (distance 0 inside it, edges included), the earlier
// on ties; none for no spans.
std::optional<std::size_t> nearest_span(std::span<const Span> spans, float x);

}  // namespace velto::view
