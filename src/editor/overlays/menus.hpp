#pragma once
// The catalogue behind the slash and insert menus and the turn-into lists:
// the insertable items and their search, the turn-into choices with their
// shortcut hints, and the pure geometry of the slash menu. No editor state
// here, so the row rules and the sizes can be checked as tables.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/model.hpp"

namespace velto::menus {

// What choosing an insert row inserts.
enum class SlashKind : std::uint8_t {
    Text = 0,
    Heading = 1,
    Numbered = 2,
    Bulleted = 3,
    Code = 4,
    Quote = 5,
    Divider = 6,
    Link = 7,
    Todo = 8,
    Image = 9,
    Table = 10,
    Columns = 11,
    Callout = 12,
    Formula = 13,
    SubPageList = 14,
    Countdown = 15,
    Button = 16,
    File = 17,
    Reminder = 18,
};

struct SlashItem {
    std::string_view title;
    std::string_view icon;
    std::span<const std::string_view> keywords;
    std::uint8_t group = 0;
    std::uint32_t icon_color = 0;
    SlashKind kind = SlashKind::Text;
    std::uint8_t level = 0;
};

struct SlashGroup {
    std::string_view title;
    std::array<std::string_view, 4> names;
};

inline constexpr std::size_t SLASH_ITEM_COUNT = 25;
// The basic blocks' group, drawn as the icon grid; it comes first, so its
// rows are those below SLASH_GRID_ROWS.
inline constexpr std::uint8_t SLASH_BASIC_GROUP = 0;
inline constexpr std::size_t SLASH_GRID_ROWS = 14;

extern const std::array<SlashItem, SLASH_ITEM_COUNT> SLASH_ITEMS;
extern const std::array<SlashGroup, 4> SLASH_GROUPS;

// The row of `kind` in `group` (a kind may be listed in two groups);
// SLASH_ITEM_COUNT when the group does not list it.
std::size_t slash_row(SlashKind kind, std::uint8_t group = SLASH_BASIC_GROUP);
// Whether the row at `index` belongs to the basic blocks' grid.
bool is_grid_row(std::size_t index);

// Row indices matching `query`, best rank first, table order within a rank;
// every row for an empty or blank query.
std::vector<std::size_t> filter_slash_items(std::string_view query);

// Where the rows are shown, as far as the row rules care.
struct SlashContext {
    // Group 0 drawn as a grid: the insert menus, or a typed menu with no query yet.
    bool grid = false;
    // The trigger's block holds text besides the trigger and query.
    bool busy = false;
};

// The rows a menu shows, from the search's rows: the grid copies of the task
// and callout only where the grid is drawn, the text row only where it
// changes something, then grouped in the order the groups first occur.
std::vector<std::size_t> slash_menu_rows(std::span<const std::size_t> matched, SlashContext context);

// ---- turn-into choices

enum class TurnIntoMode : std::uint8_t { All = 0, Code = 1, Callout = 2, None = 3 };

struct TurnIntoRow {
    std::string_view label;
    std::string_view action;  // empty: no editor action
    std::string_view icon;
    std::string_view menu_label;
    model::BlockKind (*build)();
    std::optional<std::string_view> default_hint;
    std::optional<std::string_view> markdown;
};

extern const std::array<TurnIntoRow, 12> TURN_INTO_ROWS;

// The mode of a block of this kind (tables have no turn-into list; they
// count as None here).
TurnIntoMode turn_into_mode(model::BlockTag kind);
std::vector<const TurnIntoRow*> turn_into_rows_for(std::span<const TurnIntoRow> rows, TurnIntoMode mode);

// A shortcut hint beside a menu choice and the Markdown that types the same.
struct MenuHint {
    std::optional<std::string> hint;
    std::optional<std::string_view> markdown;
    bool operator==(const MenuHint&) const = default;
};

// By exact label of TURN_INTO_ROWS; none for any other label.
std::optional<MenuHint> turn_into_hint(std::string_view label);
std::optional<MenuHint> slash_item_hint(SlashKind kind, std::uint8_t level);
// The tooltip of a choice with its hint, as ui::tooltip_text writes it.
std::string hint_tooltip_text(std::string_view label, const std::optional<MenuHint>& hint);

// ---- kinds built for new blocks

extern const std::array<std::string_view, 30> CALLOUT_DEFAULT_EMOJI;

// 16 bytes of a fresh version-4 UUID, as document ids are made.
std::array<std::uint8_t, 16> random_uuid_bytes();
// The 128-bit number of the bytes (big-endian) modulo `count` (not 0).
std::size_t random_index(const std::array<std::uint8_t, 16>& random, std::size_t count);
// The entry a 128-bit number (big-endian bytes) picks.
std::string_view callout_emoji_for(const std::array<std::uint8_t, 16>& random);
// The callout with `emoji`, or a random default one; light-orange fill, orange border.
model::BlockKind callout_kind(std::optional<std::string_view> emoji);
model::BlockKind code_kind(std::string_view language);

// ---- the slash menu's geometry

inline constexpr float SLASH_MENU_WIDTH = 247;
inline constexpr float SLASH_LIST_MAX_HEIGHT = 349;
inline constexpr float SLASH_ROW_HEIGHT = 32;
// Less room than this below the anchor opens the menu upwards.
inline constexpr float SLASH_MIN_ROOM_BELOW = 240;
inline constexpr float SLASH_SUBMENU_OFFSET = 231;
inline constexpr float BUTTON_TYPE_MENU_HEIGHT = 112;

// One piece of the list in drawing order.
struct SlashPiece {
    enum Kind : std::uint8_t { Header, Grid, Row, Empty };
    Kind kind = Row;
    std::size_t first = 0;  // header: group; grid: first position in the rows; row: position
    std::size_t count = 0;  // grid: how many rows it holds
};

struct SlashLayout {
    std::vector<SlashPiece> pieces;
    float content_height = 0;  // h
    float visible_height = 0;  // v
    // The highlighted row's top within the list when it opens a submenu.
    std::optional<float> submenu_row_top;
    bool scrolls() const { return content_height > visible_height; }
};

// Whether a row at `index` of SLASH_ITEMS opens a submenu: the button always,
// table and columns only in the insert menus.
bool has_submenu(std::size_t index, bool typed);
SlashLayout slash_layout(std::span<const std::size_t> rows, bool grid, std::size_t highlighted, bool typed);

struct Thumb {
    float top = 0;
    float height = 0;
    bool operator==(const Thumb&) const = default;
};
// `scroll` is the list's offset, zero or negative.
Thumb slash_thumb(float visible, float content, float scroll);

bool opens_upward(float viewport_height, float anchor_bottom);
// The block menu's row "在下方添加" below the handle's bottom.
float insert_below_offset(std::optional<model::BlockTag> kind);
float insert_below_top(float preferred, float visible, float viewport_height);
// A submenu of height `height` beside the highlighted row.
float submenu_top(float menu_top, float row_top, float scroll, float height, float viewport_height);

// ---- the size picker

struct SizeVariant {
    std::string_view title;
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    float cell_height = 0;
    std::uint32_t minimum = 0;  // more than this in rows or columns inserts
    float width = 0;
    float height = 0;  // for placement
};
const SizeVariant& size_variant(SlashKind kind);
// Whether the pointer marks something: above the variant's minimum.
bool size_marked(const SizeVariant& v, std::pair<std::uint32_t, std::uint32_t> hover);
std::string size_count_text(SlashKind kind, std::pair<std::uint32_t, std::uint32_t> hover);
enum class CellLook : std::uint8_t { Fixed, Marked, Plain };
CellLook size_cell_look(const SizeVariant& v, std::pair<std::uint32_t, std::uint32_t> hover, std::uint32_t row,
                        std::uint32_t column);

// ---- the button type menu

struct ButtonTypeRow {
    model::ButtonAction action;
    std::string_view icon;
    std::string_view label;
};
extern const std::array<ButtonTypeRow, 2> BUTTON_TYPE_ROWS;

}  // namespace velto::menus
