#pragma once
// The home page: the library's documents under two tabs, in one of four
// orders, as a list of rows (or the card grid drawn elsewhere), with its
// header search box, the sort menu and an overlay scrollbar. The page keeps
// its state in a HomeState that the window's workspace owns and reaches the
// rest of the program only through a HomeHost.

#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/model.hpp"
#include "core/store/documents.hpp"
#include "core/store/store.hpp"
#include "framework/app/elements.hpp"
#include "framework/app/window.hpp"

namespace velto::home {

using store::DocRow;

// ---- sort orders ----

enum class HomeSort : std::uint8_t { Visited = 0, Modified = 1, Created = 2, Title = 3 };
enum class HomeTab : std::uint8_t { All = 0, Starred = 1 };

// "settings.json" `home_sort`, compared byte for byte: anything but the three
// other stored texts (also a missing key or another letter case) is Visited.
HomeSort home_sort_from(const std::optional<std::string>& text);
std::string_view home_sort_text(HomeSort sort);
// The Chinese menu label; callers translate it.
std::string_view home_sort_label(HomeSort sort);

// Newest first by the mode's time (Visited: `opened`, or `modified` when
// never opened), or titles as UTF-8 bytes; ties in ascending id order.
std::strong_ordering compare_rows(const DocRow& a, const DocRow& b, HomeSort sort);

// The tab's rows in the mode's order, as indices into the row list. The
// order is kept from frame to frame and made again only when the rows (their
// ids and sort keys), the mode or the tab change. With `rows_version` (which
// changes whenever any row may have), a frame of the same version, mode and
// tab reads no row.
class RowOrder {
public:
    const std::vector<std::size_t>& update(const std::vector<DocRow>& rows, HomeTab tab, HomeSort sort,
                                           std::optional<std::uint64_t> rows_version = std::nullopt);
    // Orders made so far (a test sees whether a frame sorted again).
    std::uint64_t builds() const { return builds_; }

private:
    struct Seen {
        std::uint64_t rows_version = 0;
        std::size_t count = 0;
        HomeTab tab{};
        HomeSort sort{};
        bool operator==(const Seen&) const = default;
    };
    std::optional<Seen> seen_;
    std::optional<std::uint64_t> key_;
    std::vector<std::size_t> order_;
    std::uint64_t builds_ = 0;
};

// ---- the header's search box ----

struct SearchBoxFit {
    float width = 0;    // f
    float left = 0;     // inside the header
    bool box = false;   // false: the 32 x 32 search button instead
    bool hint = false;  // the shortcut hint inside the box
    bool operator==(const SearchBoxFit&) const = default;
};
// `window_width` is the content width W; the stored sidebar width is clamped
// as the sidebar itself clamps it; `title_width` is the page title at 17 px.
SearchBoxFit search_box_fit(float window_width, bool sidebar_visible, float sidebar_width, float title_width);
// The hint as the box shows it: every " + " becomes one space.
std::string box_hint_text(std::string_view hint);

// ---- the overlay scrollbar ----

struct ScrollbarDrag {
    bool dragging = false;
    float grab_offset = 0;
    float content_height = 0;
    float thumb_height = 0;
    bool hovered = false;
};

// One scroll area as the scrollbar sees it; offset 0 at the top, negative
// when scrolled down.
struct ScrollMetrics {
    float viewport = 0;
    float content = 0;
    float offset = 0;
};

inline constexpr float SCROLLBAR_WIDTH = 12;
inline constexpr float THUMB_MIN = 32;

// The thumb over the strip (its full width), or none when the content is at
// most 1 px taller than the viewport. A drag keeps the lengths of its press.
std::optional<fw::Bounds> scrollbar_thumb(fw::Bounds strip, ScrollMetrics m, const ScrollbarDrag& drag);
// The offset a drag gives for the pointer at `pointer_y`, clamped to the content.
float scrollbar_drag_offset(float pointer_y, fw::Bounds strip, const ScrollbarDrag& drag, float max_scroll);

// Where a scrollbar reads and moves its area: the uniform list's handle and
// the id under which the list records its bounds.
struct ScrollSource {
    std::shared_ptr<fw::UniformListScrollHandle> handle;
    fw::ElementId list_id;
    std::size_t count = 0;
    // Room below the list that scrolls with it in the drawing's terms.
    float padding_bottom = 0;
};
fw::AnyElement scrollbar(ScrollSource source, std::shared_ptr<ScrollbarDrag> drag);

// ---- saving the view ----

// Writes `home_sort` and `home_list` into the library's "settings.json",
// keeping every other setting. A file that cannot be read or understood is
// left as it is and the save fails; only a missing file starts from defaults.
std::expected<void, std::string> save_home_view(const store::Store& store, HomeSort sort, bool grid);
// The line printed when that fails.
std::string save_failed_line(std::string_view error);

// ---- state owned by the workspace ----

using BoundsMap = std::unordered_map<std::string, fw::Bounds>;

// The document row menu's state as the home page opens it.
struct RowMenuState {
    std::optional<std::string> target;
    fw::Point anchor;
    std::uint8_t submenu = 0;
    std::uint8_t hovered = 0;
    bool below_button = false;
    bool operator==(const RowMenuState&) const = default;
};

struct HomeState {
    HomeSort sort = HomeSort::Visited;
    HomeTab tab = HomeTab::All;
    bool grid = true;
    bool sort_menu_open = false;
    RowMenuState row_menu;
    std::shared_ptr<fw::UniformListScrollHandle> list_scroll = std::make_shared<fw::UniformListScrollHandle>();
    std::shared_ptr<ScrollbarDrag> list_drag = std::make_shared<ScrollbarDrag>();
    std::shared_ptr<fw::UniformListScrollHandle> grid_scroll = std::make_shared<fw::UniformListScrollHandle>();
    std::shared_ptr<ScrollbarDrag> grid_drag = std::make_shared<ScrollbarDrag>();
    std::shared_ptr<BoundsMap> bounds = std::make_shared<BoundsMap>();
    RowOrder order;
};

inline constexpr std::string_view SORT_BUTTON_ID = "home-sort";
// The list's column label that toggles the sort menu, under one fixed id.
inline constexpr std::string_view ACTIVE_COLUMN_ID = "home-col-active";

// The bounds `id` had at its last layout.
std::optional<fw::Bounds> element_bounds(const BoundsMap& map, std::string_view id);
// An element that records its parent's laid-out bounds under `id`.
fw::AnyElement record_bounds(std::shared_ptr<BoundsMap> map, std::string id);

// What the page asks of the program around it.
struct HomeHost {
    std::function<void(fw::App&)> open_search;
    std::function<void(fw::App&)> create_document;
    std::function<void(fw::App&, const std::string& id)> open_document;
    // After the view or the sort mode changed.
    std::function<void(fw::App&, HomeSort, bool grid)> save_view;
    // The sidebar toggle and home buttons, shown while the sidebar is hidden.
    std::function<fw::AnyElement(fw::Window&)> corner_buttons;
    // The card grid over the sorted rows; without it the grid view is the list.
    std::function<fw::AnyElement(const std::vector<const DocRow*>&, fw::Window&)> card_grid;
};

// Plain values of one frame.
struct HomeFrame {
    const std::vector<DocRow>* rows = nullptr;  // lives through the frame
    bool sidebar_visible = true;
    float sidebar_width = 280;
    std::string focus_search_hint = "⌘ + J";
    std::string new_doc_hint = "⌘ + N";
    // Changes whenever any of the rows may have changed; none: every frame
    // reads the rows' sort keys.
    std::optional<std::uint64_t> rows_version;
};

// The whole page; the sort menu and nothing else is drawn above it.
fw::AnyElement render_home(const std::shared_ptr<HomeState>& state, const HomeFrame& frame,
                           const std::shared_ptr<const HomeHost>& host, fw::Window& window);
fw::Div tab_button(const std::shared_ptr<HomeState>& state, fw::ElementId id, std::string_view label, HomeTab value);
fw::Div view_button(const std::shared_ptr<HomeState>& state, const std::shared_ptr<const HomeHost>& host,
                    fw::ElementId id, std::string_view icon, bool active, std::string_view tooltip, bool value);
// The sort menu under the sort button, or none while it is closed or the
// button was never laid out.
std::optional<fw::AnyElement> render_sort_menu(const std::shared_ptr<HomeState>& state,
                                               const std::shared_ptr<const HomeHost>& host, fw::Window& window);
// Chooses a mode: saves, closes the menu, scrolls both views to the top.
void choose_sort(HomeState& state, const HomeHost& host, HomeSort sort, fw::App& app);

// The list view of the sorted rows with the tab's time columns.
fw::AnyElement render_list(const std::shared_ptr<HomeState>& state, const std::vector<DocRow>& rows,
                           const std::vector<std::size_t>& order, const std::shared_ptr<const HomeHost>& host);
fw::Div more_button(const std::shared_ptr<HomeState>& state, const std::string& doc_id, std::string element_id);
// Opens the row menu 2 px below the recorded element's bottom-right corner;
// nothing when the element was never laid out.
void open_row_menu_below(HomeState& state, const std::string& doc_id, std::string_view element_id);
// The icon cell of a list row.
fw::Div doc_icon(const DocRow& row);

inline constexpr float ROW_HEIGHT = 56;

// ---- the card preview document ----
// A bounded copy of a document's blocks that a card draws in miniature. It
// is made on a background thread: nothing here reads UI state, and the
// language comes in as a flag.

// Equation numbers before each block, so numbering continues across blocks;
// a block missing from the map starts at 0.
using EquationOffsets = std::unordered_map<model::BlockId, std::uint32_t>;
// Over the stored blocks in document order (children, then table cells).
EquationOffsets equation_offsets(const model::BlockList& blocks);

inline constexpr std::uint32_t PREVIEW_BUDGET = 64;
inline constexpr std::uint32_t PREVIEW_MAX_DEPTH = 8;
inline constexpr std::size_t PREVIEW_TEXT_CHARS = 600;
inline constexpr std::size_t PREVIEW_LABEL_CHARS = 160;
inline constexpr std::size_t PREVIEW_TABLE_CELLS = 6;
// The size of an image whose file is not a readable local picture.
inline constexpr float PREVIEW_IMAGE_WIDTH = 690;
inline constexpr float PREVIEW_IMAGE_HEIGHT = 460;

// Copies `blocks` with fresh ids, spending one unit of `budget` per block in
// document order (parents first, a table's cells before what follows it):
// nothing deeper than depth 8, 600 characters a block, tables of at most
// 6 x 6, inline objects other than formulas as styled text, images with an
// explicit size, numbered items with an explicit start. `copied` gets the
// offsets of `stored` under the copies' ids.
model::BlockList preview_blocks(const model::BlockList& blocks, std::uint32_t& budget, std::uint32_t depth,
                                const EquationOffsets& stored, EquationOffsets& copied, bool english);
// Gives every sub-page list of the copy one paragraph per sub-document
// ("icon title"), while the budget lasts.
void fill_subpage_lists(model::BlockList& blocks, const std::vector<const DocRow*>& subdocs, std::uint32_t& budget,
                        bool english);

// A child document as the editor's sub-page lists show it.
struct SubpageEntry {
    std::string id;
    std::string title;  // raw; empty when untitled
    std::optional<std::string> icon;
    bool operator==(const SubpageEntry&) const = default;
};
std::vector<SubpageEntry> doc_rows(const std::vector<const DocRow*>& rows);

}  // namespace velto::home
