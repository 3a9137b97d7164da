/*
 * Turns rectangles, sizes and block facts into popover positions and gutter-handle rectangles, and
 * maps block kinds to icons and colours. The popover functions work in window coordinates and pass
 * through to_layer last, pairing the point with the corner that sits on it. The handle functions
 * build on one another: the rectangle is the block's position plus the offset computed for its
 * first line. Nothing here keeps state, so equal input gives equal output.
 */
#include "src/editor/overlays/placement.hpp"

#include <algorithm>

namespace velto::overlays {

using model::BlockTag;

Placement below_anchor(fw::Bounds anchor, float gap, fw::Point origin) {
    return {to_layer({anchor.left(), anchor.bottom() + gap}, origin), fw::Corner::TopLeft};
}

Placement above_anchor(fw::Bounds anchor, float gap, fw::Point origin) {
    return {to_layer({anchor.left(), anchor.top() - gap}, origin), fw::Corner::BottomLeft};
}

Placement cover_popover(fw::Bounds button, bool has_cover, fw::Point origin) {
    const float y = button.bottom() + 4;
    // With a cover the popover's right edge meets the button's right edge and it grows leftwards.
    if (has_cover) return {to_layer({button.right(), y}, origin), fw::Corner::TopRight};
    return {to_layer({button.left(), y}, origin), fw::Corner::TopLeft};
}

Placement list_number_menu(fw::Point press, fw::Point origin) {
    return {to_layer({press.x, press.y + 16}, origin), fw::Corner::TopLeft};
}

fw::Point block_handle_offset(const HandleFacts& facts, float first_line_height) {
    // A table's offset is fixed in both directions, so the line height passed in does not matter.
    if (facts.kind == BlockTag::Table) return {-44.5f, -29.5f};
    float x = facts.plus ? -34.0f : -48.0f;
    // The shifts add up: a foldable block with the kind button inside a quote gets -48 - 14 - 14 =
    // -76.
    if (facts.foldable) x -= 14;
    if (facts.in_quote) x -= 14;
    // Centres the handle on the first line; a 24 high line gives (24 - 26) / 2 = -1, so the handle
    // starts just above it.
    return {x, (first_line_height - HANDLE_HEIGHT) / 2};
}

fw::Bounds block_handle_rect(const HandleFacts& facts, fw::Bounds block, std::optional<fw::Bounds> first_caret) {
    const fw::Size size{handle_width(facts.plus), HANDLE_HEIGHT};
    if (facts.kind == BlockTag::Table) return {block.origin + block_handle_offset(facts, 0), size};
    float line_top = block.top();
    float line_height = std::min(block.size.height, HANDLE_HEIGHT);
    if (facts.kind == BlockTag::Code) {
        // A code block's first line sits 3 below its top inside its padding.
        line_top = block.top() + 3;
        // Using the handle's own height makes the vertical offset 0, which leaves the handle
        // exactly 3 below the block's top.
        line_height = HANDLE_HEIGHT;
    } else if (first_caret) {
        line_top = first_caret->top();
        line_height = first_caret->size.height;
    }
    // Without a caret, a block 10 high gives an offset of (10 - 26) / 2 = -8 from its top.
    const fw::Point offset = block_handle_offset(facts, line_height);
    return {{block.left() + offset.x, line_top + offset.y}, size};
}

std::string_view block_kind_icon(BlockTag kind, std::uint8_t heading_level) {
    static constexpr std::string_view HEADINGS[] = {"heading-1", "heading-2", "heading-3",
                                                    "heading-4", "heading-5", "heading-6"};
    switch (kind) {
    case BlockTag::Paragraph: return "type";
    case BlockTag::Heading:
        // The range test guards the array index; level 0 or 7 gets the plain heading icon.
        return heading_level >= 1 && heading_level <= 6 ? HEADINGS[heading_level - 1] : std::string_view("heading");
    case BlockTag::Bulleted: return "list";
    case BlockTag::Numbered: return "list-ordered";
    case BlockTag::Todo: return "todo";
    case BlockTag::Code: return "braces";
    case BlockTag::Quote: return "quote";
    case BlockTag::Callout: return "callout";
    case BlockTag::Divider: return "divider";
    case BlockTag::Image: return "image";
    case BlockTag::Table: return "table";
    case BlockTag::Grid:
    case BlockTag::Column: return "columns-2";
    case BlockTag::SubPageList: return "list-tree";
    case BlockTag::Countdown: return "timer";
    case BlockTag::File: return "paperclip";
    case BlockTag::Raw: return "file-text";
    }
    // Reached only by a value outside the listed kinds. With no default case, compilers can warn
    // when a new kind is not handled above.
    return "file-text";
}

std::uint32_t block_kind_color(BlockTag kind) {
    switch (kind) {
    case BlockTag::Paragraph:
    case BlockTag::Heading:
    case BlockTag::Quote:
    case BlockTag::SubPageList: return 0x336DF4;
    case BlockTag::Bulleted:
    case BlockTag::Numbered:
    case BlockTag::Todo:
    case BlockTag::Grid:
    case BlockTag::Column: return 0x5B65F5;
    case BlockTag::Code: return 0x35BD4B;
    case BlockTag::Callout:
    case BlockTag::Divider:
    case BlockTag::Countdown: return 0xFF811A;
    case BlockTag::Image: return 0xFFC60A;
    case BlockTag::Table: return 0x2DBEAB;
    case BlockTag::File: return 0x1295CA;
    case BlockTag::Raw: return 0x2B2F36;
    }
    return 0x2B2F36;
}

}  // namespace velto::overlays
