#pragma once
// What floating elements hang from, and how an anchor is found in the
// rectangles that the page's last layout recorded. Pure over the maps, so the
// editor, the page's after-layout check and the tests share one lookup.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>

#include "core/model/model.hpp"
#include "framework/geometry/geometry.hpp"
#include "src/text/text.hpp"

namespace velto::overlays {

enum class AnchorKind : std::uint8_t {
    TextPosition = 0,  // (block, byte offset): the caret there, width 0
    Block = 1,
    TableLine = 2,  // a row (axis 0) or column (axis 1) of a table, by index
    Image = 3,
    FileCard = 4,
    InlineObject = 5,  // (block, byte offset): the object's chip
};

struct OverlayAnchor {
    AnchorKind kind = AnchorKind::Block;
    std::uint8_t axis = 0;
    model::BlockId block = 0;
    std::uint64_t index = 0;  // byte offset, or row / column index
    bool operator==(const OverlayAnchor&) const = default;
};

struct ResolvedAnchor {
    OverlayAnchor anchor;
    std::uint32_t found = 0;
    fw::Bounds bounds;
    bool operator==(const ResolvedAnchor&) const = default;
};

struct TableLineKey {
    model::BlockId table = 0;
    std::uint8_t axis = 0;
    std::uint64_t index = 0;
    bool operator==(const TableLineKey&) const = default;
};
struct TableLineHash {
    std::size_t operator()(const TableLineKey& k) const {
        return std::hash<std::uint64_t>{}(k.table * 0x9E3779B97F4A7C15ull ^ (k.index << 1 | k.axis));
    }
};
using TableLineMap = std::unordered_map<TableLineKey, fw::Bounds, TableLineHash>;
using BlockBoundsMap = std::unordered_map<model::BlockId, fw::Bounds>;

// The maps an anchor is looked up in; a missing map finds nothing.
struct AnchorMaps {
    const text::LayoutMap* text_layouts = nullptr;
    const BlockBoundsMap* block_bounds = nullptr;
    const TableLineMap* table_lines = nullptr;
    const BlockBoundsMap* images = nullptr;
    const BlockBoundsMap* file_cards = nullptr;
};

// Window bounds of the anchor, none when its map has no entry (the block is
// not drawn, or the offset names no inline object).
std::optional<fw::Bounds> anchor_bounds(const AnchorMaps& maps, const OverlayAnchor& anchor);
ResolvedAnchor resolve_anchor(const AnchorMaps& maps, const OverlayAnchor& anchor);

// Equal when every coordinate has the same bits: a NaN equals itself, so a
// value that stays NaN never counts as moved.
bool same_bits(fw::Point a, fw::Point b);
bool same_bits(fw::Size a, fw::Size b);
bool same_bits(const fw::Bounds& a, const fw::Bounds& b);

// After layout: whether any recorded anchor now resolves differently (found
// flag, or any coordinate of a found one) or the layer origin moved, so the
// page must draw one more frame for its popovers to follow.
bool anchors_moved(std::span<const ResolvedAnchor> recorded, fw::Point origin_seen, const AnchorMaps& now,
                   fw::Point origin_now);

}  // namespace velto::overlays
