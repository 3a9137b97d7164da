/*
 * Turns an anchor into a window rectangle and tells whether anchors resolved earlier have since
 * shifted. The anchor's kind picks the map to search, and a failed lookup is an ordinary answer,
 * not an error. A resolved anchor carries the anchor it came from, so the later check can repeat
 * the same lookup on newer maps and compare the two results. Nothing is kept between calls.
 */
#include "src/editor/overlays/anchors.hpp"

#include <bit>
#include <cstdint>

namespace velto::overlays {

namespace {

std::optional<fw::Bounds> find_in(const BlockBoundsMap* map, model::BlockId id) {
    if (!map) return std::nullopt;
    auto it = map->find(id);
    if (it == map->end()) return std::nullopt;
    return it->second;
}

// The pointer leads into the map itself, so it holds only while that entry stays in place.
const text::TextLayout* layout_of(const AnchorMaps& maps, model::BlockId id) {
    if (!maps.text_layouts) return nullptr;
    auto it = maps.text_layouts->find(id);
    return it == maps.text_layouts->end() ? nullptr : &it->second;
}

}  // namespace

std::optional<fw::Bounds> anchor_bounds(const AnchorMaps& maps, const OverlayAnchor& anchor) {
    switch (anchor.kind) {
    case AnchorKind::TextPosition: {
        const text::TextLayout* layout = layout_of(maps, anchor.block);
        if (!layout) return std::nullopt;
        const fw::Point p = layout->position_for_index(anchor.index);
        // A position of (40, 100) with a line height of 24 gives a box from y 100 to 124 with no
        // width.
        return fw::Bounds{p, {0, layout->line_height}};
    }
    case AnchorKind::Block: return find_in(maps.block_bounds, anchor.block);
    case AnchorKind::Image: return find_in(maps.images, anchor.block);
    case AnchorKind::FileCard: return find_in(maps.file_cards, anchor.block);
    case AnchorKind::TableLine: {
        if (!maps.table_lines) return std::nullopt;
        // The axis is part of the key, so row 2 and column 2 of one table are separate entries.
        auto it = maps.table_lines->find({anchor.block, anchor.axis, anchor.index});
        if (it == maps.table_lines->end()) return std::nullopt;
        return it->second;
    }
    case AnchorKind::InlineObject: {
        const text::TextLayout* layout = layout_of(maps, anchor.block);
        if (!layout) return std::nullopt;
        // Chips laid out in the line and chips with a box of their own
        // (display formulas) are both inline objects.
        for (const auto* list : {&layout->chips, &layout->boxed_chips})
            for (const text::ChipPlacement& c : *list)
                if (c.index == anchor.index) return fw::Bounds{{c.x, c.y}, {c.width, c.height}};
        // The offset must equal a chip's own index; one that falls inside the object finds
        // nothing.
        return std::nullopt;
    }
    }
    return std::nullopt;
}

ResolvedAnchor resolve_anchor(const AnchorMaps& maps, const OverlayAnchor& anchor) {
    ResolvedAnchor r{anchor, 0, {}};
    // When nothing is found the bounds keep their default value and mean nothing; read the flag
    // first.
    if (auto b = anchor_bounds(maps, anchor)) {
        r.found = 1;
        r.bounds = *b;
    }
    return r;
}

// Unlike ==, this tells 0.0 from -0.0.
bool same_bits(fw::Point a, fw::Point b) {
    return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
           std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y);
}
bool same_bits(fw::Size a, fw::Size b) { return same_bits(fw::Point{a.width, a.height}, fw::Point{b.width, b.height}); }
bool same_bits(const fw::Bounds& a, const fw::Bounds& b) {
    return same_bits(a.origin, b.origin) && same_bits(a.size, b.size);
}

bool anchors_moved(std::span<const ResolvedAnchor> recorded, fw::Point origin_seen, const AnchorMaps& now,
                   fw::Point origin_now) {
    // The origin counts even when no anchor was recorded.
    if (!same_bits(origin_seen, origin_now)) return true;
    for (const ResolvedAnchor& before : recorded) {
        const ResolvedAnchor after = resolve_anchor(now, before.anchor);
        if (after.found != before.found) return true;
        if (after.found && !same_bits(after.bounds, before.bounds)) return true;
    }
    return false;
}

}  // namespace velto::overlays
