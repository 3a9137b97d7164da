#pragma once
// The emoji popover of callouts and of the document icon: a search field with
// a random button, a virtual grid of sections, and the category buttons. The
// picker's state lives in the Editor (the open-overlay value, the search
// field, the list's scroll handle); this header holds the builders and the
// pure geometry they share with the key handling.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/emoji/emoji.hpp"
#include "src/editor/view.hpp"

namespace velto::emoji_picker {

using overlays::EmojiTarget;

inline constexpr float PICKER_WIDTH = 456;
inline constexpr float ICON_PICKER_HEIGHT = 434;
inline constexpr float CALLOUT_PICKER_HEIGHT = 390;
inline constexpr float VIEWPORT_HEIGHT = 262;
inline constexpr float ROW_LEFT = 23;
inline constexpr float CELL_SIZE = 36;
inline constexpr float THUMB_WIDTH = 7;
inline constexpr float THUMB_MIN_LENGTH = 96;
inline constexpr float ANCHOR_GAP = 9;
inline constexpr float WINDOW_MARGIN = 20;

struct NavButton {
    std::string_view title;
    std::string_view icon;
};
inline constexpr std::array<NavButton, 8> EMOJI_PICKER_NAV = {{
    {"最近", "emoji-frequent"},
    {"表情符号", "emoji-people"},
    {"动物", "emoji-nature"},
    {"食物", "emoji-foods"},
    {"活动", "emoji-activity"},
    {"地点", "emoji-places"},
    {"物件", "emoji-objects"},
    {"符号", "emoji-symbols"},
}};

// ---- geometry (pure)

// The scroll top for a handle offset (<= 0 down the list), kept inside the content.
float scroll_top(float offset_y, float content_height);
// The last section whose top is within 0.5 px below the scroll top; 0 for none.
std::size_t current_section(const std::vector<emoji::EmojiSection>& sections, float scroll_top);

struct Thumb {
    float top = 0;
    float length = 0;
    bool operator==(const Thumb&) const = default;
};
// The scrollbar thumb; none while the content fits the viewport.
std::optional<Thumb> scroll_thumb(float content_height, float scroll_top);

// Where the picker's top-left corner goes in window coordinates: below the
// anchor, or beside it when that overflows the window's bottom less; kept
// 20 px inside the window (the top-left bound wins in a tiny window).
fw::Point picker_origin(fw::Bounds anchor, float picker_height, fw::Size viewport);

// The callout's emoji button as the picker's anchor: 17 px inside the block,
// as high as the first line the callout starts with.
fw::Bounds callout_anchor(fw::Bounds block, std::optional<std::uint8_t> first_heading_level);

// The highlight after a step among `count` results; unchanged without results.
std::size_t step_highlight(std::size_t highlight, int step, std::size_t count);
// The scroll top that shows the highlighted result's row.
float scroll_top_showing(std::size_t highlight, float scroll_top);

// ---- builders

// A section's title row: the translated title at the given height.
fw::AnyElement section_header(std::string_view title, float height);

// The anchored popover, or none while its anchor is not laid out this frame.
std::optional<fw::AnyElement> render_emoji_picker(editor::Editor& ed, const overlays::popover::EmojiPicker& picker,
                                                  fw::Window& window, editor::EditorContext& cx);

// Empties the field, collapses its selection, drops any composition and sets
// the picker's 13 / 20 text size.
void reset_search_field(fw::Entity<input::TextField>& field, fw::App& app);
// Shows or hides the field's caret.
void update_caret_hidden(fw::Entity<input::TextField>& field, fw::App& app, bool shown);

}  // namespace velto::emoji_picker
