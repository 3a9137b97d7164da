#pragma once
// Countdown blocks: the time-left rule, the colour of a stored colour text,
// the per-editor state (hover, palette, tick memory, the settings dialog's
// working values) and the parsers of the dialog's stored date and time.
// Durations and start moments come from files: a start below 1 counts as
// never set and every conversion saturates instead of overflowing.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/model.hpp"
#include "framework/app/app.hpp"
#include "framework/app/elements.hpp"
#include "src/input/text_field.hpp"

namespace velto::render {
struct RenderPass;
}
namespace velto::editor {
class Editor;
}

namespace velto::countdown {

struct PaletteColor {
    std::string_view text;  // what a swatch stores in the block
    std::string_view name;  // tooltip, translated at use
    std::string_view base;  // the colour name it is drawn in
};
inline constexpr PaletteColor COUNTDOWN_COLORS[] = {
    {"#F76964", "红色", "red"},   {"#FF8800", "橙色", "orange"}, {"#FFC60A", "黄色", "yellow"},
    {"#62D256", "绿色", "green"}, {"#4E83FD", "蓝色", "blue"},   {"#935AF6", "紫色", "purple"},
    {"#BBBFC4", "灰色", "gray"},
};

struct TimeLeft {
    std::uint64_t remaining = 0;  // whole seconds
    std::uint64_t days = 0, hours = 0, minutes = 0, seconds = 0;
    float film = 0;  // the share of the duration still left, 0..1
    bool operator==(const TimeLeft&) const = default;
};
// round(duration) - ceil(elapsed s), never below 0; a start of 0 or less is
// "never set". A NaN or infinite duration leaves nothing.
TimeLeft time_left(double duration, std::int64_t start_ms, std::int64_t now_ms);

// A palette text in the theme's own shade, any other hex text as it reads,
// and #FE9A00 for text that is not a colour.
fw::Hsla resolve_color(std::string_view text);

struct Date {
    std::int64_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    bool operator==(const Date&) const = default;
};
// "2025-01-05" read by number ("+2025-1-5" too); the years 1..9999 only.
std::optional<Date> parse_date(std::string_view text);
// "09:05" or "9:5"; hour 0..23, minute 0..59.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_time(std::string_view text);
// A field's text as an unsigned 32-bit decimal with an optional "+".
std::optional<std::uint32_t> read_field(std::string_view text);
// The scroll offset that shows row `row` of a list of `rows` rows at its top.
float list_offset_for_row(std::uint64_t row, std::uint64_t rows);

struct FieldSpec {
    std::string_view id;
    std::string_view unit;
    std::uint32_t largest;
    std::uint64_t max_chars;
    std::uint64_t rows;
};
inline constexpr FieldSpec FIELDS[] = {
    {"cd-d", "天", 999, 3, 100},
    {"cd-h", "时", 23, 2, 24},
    {"cd-m", "分", 59, 2, 60},
    {"cd-s", "秒", 59, 2, 60},
};

inline constexpr std::int64_t DIALOG_CLOSED = -2;
inline constexpr std::int64_t DIALOG_OPEN = -1;
inline constexpr std::int64_t PICKER_LIST = 0;
inline constexpr std::int64_t PICKER_CALENDAR = 1;
inline constexpr std::int64_t PICKER_WHEELS = 2;

using BoundsMap = std::map<std::string, fw::Bounds, std::less<>>;

struct CountdownState {
    std::optional<model::BlockId> hovered_block;
    std::optional<model::BlockId> palette_block;
    std::int64_t dialog = DIALOG_CLOSED;
    // The dialog's working values, meaningful while it is open.
    std::uint64_t picker_field = 0;
    model::BlockId target_block = 0;
    std::int64_t year = 1970;
    std::int32_t month = 1, day = 1, hour = 0, minute = 0;
    std::int64_t shown_year = 1970, shown_month = 1;
    std::uint8_t mode = 0;
    bool notify = true;
    fw::Task ticker;
    fw::FocusHandle dialog_focus;
    std::array<fw::Entity<input::TextField>, 4> fields;
    std::unordered_map<model::BlockId, std::uint64_t> shown_seconds;
    std::shared_ptr<BoundsMap> field_bounds = std::make_shared<BoundsMap>();
    std::shared_ptr<fw::ScrollHandle> field_list_scroll = fw::scroll_handle();
    std::shared_ptr<fw::ScrollHandle> hour_scroll = fw::scroll_handle();
    std::shared_ptr<fw::ScrollHandle> minute_scroll = fw::scroll_handle();
    std::uint64_t palette_generation = 0;
    fw::Task palette_close;
    // Written while drawing, which only reads the editor.
    std::shared_ptr<std::unordered_map<model::BlockId, fw::Instant>> drawn_at =
        std::make_shared<std::unordered_map<model::BlockId, fw::Instant>>();
    bool color_button_hovered = false;
    bool palette_hovered = false;
    bool open() const { return dialog != DIALOG_CLOSED; }
};

// The ids drawn less than 1.5 s before `now`.
std::vector<model::BlockId> drawn_recently(const std::unordered_map<model::BlockId, fw::Instant>& drawn_at,
                                           fw::Instant now);

// The modal settings dialog over the whole window, and the open picker
// below the dialog element it hangs from (none before that element is laid out).
fw::AnyElement render_dialog(const editor::Editor& ed, fw::Size window, fw::WeakEntity<editor::Editor> weak);
std::optional<fw::AnyElement> render_pickers(const editor::Editor& ed, fw::Size window, fw::App& app,
                                             fw::WeakEntity<editor::Editor> weak);
// Under the anchor, or above it when it would pass the window's bottom; kept
// 8 px from the left and right edges.
fw::Point picker_origin(fw::Bounds anchor, fw::Size popover, fw::Size window);

}  // namespace velto::countdown

namespace velto::overlays {
// The picker rows' presses: a value of the open duration field's list, a
// row of the hour (column 1) or minute (column 2) wheel, a calendar day.
void countdown_item_click(editor::Editor& ed, std::uint64_t value, fw::Context<editor::Editor>& cx);
void countdown_wheel_click(editor::Editor& ed, std::int64_t column, std::uint64_t value,
                           fw::Context<editor::Editor>& cx);
void countdown_day_click(editor::Editor& ed, std::int64_t day, fw::Context<editor::Editor>& cx);
}  // namespace velto::overlays

namespace velto::render {
// The block of kind 14: four number boxes with the draining film, and the
// settings and colour buttons with the palette while it is hovered.
fw::AnyElement render_countdown_block(RenderPass& pass, const model::Block& block, fw::Window& window);
}  // namespace velto::render
