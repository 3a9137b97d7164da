#pragma once
// Where the floating elements of the editor go, as pure functions over plain
// values: anchor rectangles and the window in window coordinates, the layer
// origin, sizes. Each gives the point (layer coordinates) and the corner of
// the popover that sits on it; the upward flip is decided here, and the
// anchored element only shifts the box back inside the window.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/model/model.hpp"
#include "framework/app/elements.hpp"
#include "framework/geometry/geometry.hpp"

namespace velto::overlays {

struct Placement {
    fw::Point at;  // layer coordinates
    fw::Corner corner = fw::Corner::TopLeft;
    bool operator==(const Placement&) const = default;
};

// A window position in the layer's coordinates.
inline fw::Point to_layer(fw::Point window_point, fw::Point origin) { return window_point - origin; }

// Top-left corner `gap` below the anchor's left edge.
Placement below_anchor(fw::Bounds anchor, float gap, fw::Point origin);
// Bottom-left corner `gap` above the anchor's left edge.
Placement above_anchor(fw::Bounds anchor, float gap, fw::Point origin);
// Under the cover button, 4 below it: left-aligned with it, or right-aligned
// when the document has a cover image (the button then sits over the cover's right).
Placement cover_popover(fw::Bounds button, bool has_cover, fw::Point origin);
// The ordered-number menu opens 16 below the press and stays there.
Placement list_number_menu(fw::Point press, fw::Point origin);

// ---- the gutter handle

inline constexpr float HANDLE_HEIGHT = 26;
inline constexpr float HANDLE_PLUS_WIDTH = 28;
inline constexpr float HANDLE_KIND_WIDTH = 42;

struct HandleFacts {
    model::BlockTag kind = model::BlockTag::Paragraph;
    bool plus = false;      // an empty paragraph shows the plus button
    bool foldable = false;  // its fold toggle takes room left of the block
    bool in_quote = false;  // so does the quote bar of its parent
};

inline float handle_width(bool plus) { return plus ? HANDLE_PLUS_WIDTH : HANDLE_KIND_WIDTH; }
// The handle's left edge relative to the block's left (tables: also its top
// relative to the block's top, which sits above the table's corner).
fw::Point block_handle_offset(const HandleFacts& facts, float first_line_height);
// The handle's rectangle in window coordinates, as the gutter draws it, from
// the block's bounds and the caret rectangle at its first byte (none when the
// block has no laid-out text: its line counts as min(block height, 26) high).
fw::Bounds block_handle_rect(const HandleFacts& facts, fw::Bounds block, std::optional<fw::Bounds> first_caret);

// The kind's icon in the gutter and on the toolbars' turn-into buttons.
std::string_view block_kind_icon(model::BlockTag kind, std::uint8_t heading_level);
// The gutter's colour of that icon (0xRRGGBB, not adapted).
std::uint32_t block_kind_color(model::BlockTag kind);

}  // namespace velto::overlays
