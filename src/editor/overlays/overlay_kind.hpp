#pragma once
// The one popover the editor has open, as a plain value: a tag, one payload
// byte and three payload words. Neighbouring code names the words by number,
// so the packed form stays; the named constructors and accessors below keep
// call sites off raw words. Opening a popover replaces the whole value.

#include <array>
#include <bit>
#include <cstdint>
#include <optional>

#include "core/model/model.hpp"

namespace velto::overlays {

// What an open emoji picker sets: a callout's icon or the document's.
enum class EmojiTarget : std::uint8_t { Callout, DocIcon };

struct OverlayKind {
    static constexpr std::uint8_t INSERT_MENU = 0;
    static constexpr std::uint8_t BLOCK_MENU = 1;
    static constexpr std::uint8_t TURN_INTO_DROPDOWN = 2;
    static constexpr std::uint8_t NUMBERING = 3;
    static constexpr std::uint8_t ALIGN_DROPDOWN = 4;
    static constexpr std::uint8_t COLOR_PANEL = 5;
    static constexpr std::uint8_t LINK_PANEL = 6;
    static constexpr std::uint8_t MORE_MENU = 7;
    static constexpr std::uint8_t CODE_LANGUAGE = 8;
    static constexpr std::uint8_t CALLOUT_PALETTE = 9;
    static constexpr std::uint8_t EMOJI_PICKER = 10;
    static constexpr std::uint8_t CELL_BACKGROUND = 11;
    static constexpr std::uint8_t FORMULA = 12;
    static constexpr std::uint8_t COVER_MENU = 13;
    static constexpr std::uint8_t COVER_PANEL = 14;
    static constexpr std::uint8_t BUTTON_PANEL = 15;
    static constexpr std::uint8_t REMINDER = 16;
    static constexpr std::uint8_t NONE = 255;
    // A row or submenu word of -1: nothing highlighted, no submenu open.
    static constexpr std::uint64_t NO_ROW = ~std::uint64_t{0};
    // The block menu's insert submenu, whose third word is its highlighted row.
    static constexpr std::uint64_t INSERT_SUBMENU = 2;

    std::uint8_t tag = NONE;
    std::uint8_t flag = 0;  // numbering: 1 typing a number; link panel: URL only; cover panel: tab
    std::array<std::uint64_t, 3> words{};

    static OverlayKind none() { return {}; }
    // The toolbar drop-downs and the cover menu, which carry no payload.
    static OverlayKind plain(std::uint8_t tag) { return {tag, 0, {}}; }
    static OverlayKind insert_menu(model::BlockId block, std::uint64_t row = NO_ROW) {
        return {INSERT_MENU, 0, {block, row, 0}};
    }
    static OverlayKind block_menu(model::BlockId block, std::uint64_t submenu = NO_ROW, std::uint64_t submenu_row = 0) {
        return {BLOCK_MENU, 0, {block, submenu, submenu_row}};
    }
    // (x, y): the menu's top-left corner in layer coordinates, fixed at opening.
    static OverlayKind numbering(bool editing, model::BlockId block, float x, float y, std::uint64_t depth) {
        const std::uint64_t point =
            std::uint64_t{std::bit_cast<std::uint32_t>(x)} | (std::uint64_t{std::bit_cast<std::uint32_t>(y)} << 32);
        return {NUMBERING, static_cast<std::uint8_t>(editing ? 1 : 0), {block, point, depth}};
    }
    static OverlayKind link_panel(bool url_only, model::BlockId block, std::uint64_t start, std::uint64_t end) {
        return {LINK_PANEL, static_cast<std::uint8_t>(url_only ? 1 : 0), {block, start, end}};
    }
    static OverlayKind code_language(model::BlockId block, std::uint64_t row = 0) {
        return {CODE_LANGUAGE, 0, {block, row, 0}};
    }
    static OverlayKind callout_palette(model::BlockId callout) { return {CALLOUT_PALETTE, 0, {callout, 0, 0}}; }
    static OverlayKind emoji_picker(EmojiTarget target_kind, std::uint64_t target) {
        return {EMOJI_PICKER, 0, {0, static_cast<std::uint64_t>(target_kind), target}};
    }
    static OverlayKind formula(model::BlockId block, std::uint64_t offset) { return {FORMULA, 0, {block, offset, 0}}; }
    static OverlayKind cover_panel(std::uint8_t tab) { return {COVER_PANEL, tab, {}}; }
    static OverlayKind button_panel(model::BlockId block, std::uint64_t offset) {
        return {BUTTON_PANEL, 0, {block, offset, 0}};
    }
    static OverlayKind reminder(model::BlockId block, std::uint64_t offset) {
        return {REMINDER, 0, {block, offset, 0}};
    }

    bool is_none() const { return tag == NONE; }
    // The target block of the tags that have one (0, 1, 3, 6, 8, 9, 12, 15, 16).
    model::BlockId block() const { return words[0]; }
    // Whether this is the insert or block menu of `id` (the gutter's toggles).
    bool is_gutter_menu_of(model::BlockId id) const {
        return (tag == INSERT_MENU || tag == BLOCK_MENU) && words[0] == id;
    }
    // Insert menu and code-language menu: the highlighted row.
    std::uint64_t& row() { return words[1]; }
    std::uint64_t row() const { return words[1]; }
    // Formula, button panel and reminder: the byte offset of the inline object.
    std::uint64_t offset() const { return words[1]; }
    // Block menu: the open submenu, none for -1.
    std::optional<std::uint64_t> submenu() const {
        return words[1] == NO_ROW ? std::nullopt : std::optional<std::uint64_t>(words[1]);
    }
    std::uint64_t& submenu_row() { return words[2]; }
    std::uint64_t submenu_row() const { return words[2]; }
    // Ordered-number menu.
    bool editing() const { return flag != 0; }
    float anchor_x() const { return std::bit_cast<float>(static_cast<std::uint32_t>(words[1])); }
    float anchor_y() const { return std::bit_cast<float>(static_cast<std::uint32_t>(words[1] >> 32)); }
    std::uint64_t depth() const { return words[2]; }
    // Link panel.
    bool url_only() const { return flag != 0; }
    std::uint64_t range_start() const { return words[1]; }
    std::uint64_t range_end() const { return words[2]; }
    // Emoji picker.
    EmojiTarget target_kind() const { return static_cast<EmojiTarget>(words[1]); }
    std::uint64_t target() const { return words[2]; }
    // Cover panel.
    std::uint8_t tab() const { return flag; }

    // Equal as the toggles and drop-down buttons see it: the tags match and
    // then only the payload that tag compares (tags without one by tag alone).
    bool operator==(const OverlayKind& other) const;
};

}  // namespace velto::overlays
