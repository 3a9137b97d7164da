#pragma once
// The sidebar column of a main window: top bar, home row, the pinned and
// document sections with the tree, selection mode and its batch bar, the row
// and batch menus, the in-place rename and the resize handle. The owner keeps
// a `State` and hands the render a `Frame` of plain values each time; every
// click goes back through the owner's `Host`.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/store/documents.hpp"
#include "core/tree/tree.hpp"
#include "framework/app/app.hpp"
#include "framework/app/elements.hpp"
#include "framework/app/window.hpp"
#include "src/input/text_field.hpp"

namespace velto::sidebar {

using store::DocRow;

inline constexpr float MIN_WIDTH = 240;
inline constexpr float MAX_WIDTH = 800;
// What the rest of the window keeps when the sidebar is as wide as it may be.
inline constexpr float WIDTH_RESERVE = 540;
inline constexpr float DEFAULT_WIDTH = 280;
inline constexpr std::size_t SELECTION_LIMIT = 50;
// Heights of the document list's items, margins included.
inline constexpr float ROW_HEIGHT = 31;
inline constexpr float HEADER_HEIGHT = 34;
inline constexpr float SPACER_HEIGHT = 10;
// The row menu's assumed height and the menu button's height, for placement.
inline constexpr float ROW_MENU_HEIGHT = 292;
inline constexpr float MENU_BUTTON_HEIGHT = 22;

enum class Page : std::uint8_t { Document = 0, Home = 1, Trash = 2, Settings = 3 };

// The shown width for a window `window_width` wide and a wanted width.
float clamp_width(float window_width, float wanted);

struct RowMenu {
    std::optional<std::string> doc;
    // x < 0: anchored to a menu button whose left edge is -x - 1 and top y;
    // otherwise the pointer position.
    fw::Point anchor;
    bool submenu_open = false;
    bool batch_menu = false;
    // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
    std::uint8_t corner = 0;
    bool operator==(const RowMenu&) const = default;
};

struct Rename {
    std::string id;
    fw::Entity<input::TextField> field;
    std::vector<fw::Subscription> subscriptions;
    // Set once the field has been seen focused, so a later frame without the
    // focus means the user moved on.
    std::shared_ptr<bool> had_focus = std::make_shared<bool>(false);
};

using BoundsMap = std::unordered_map<std::string, fw::Bounds>;

// Ids looked up by string_view without a copy.
struct IdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using IdSet = std::unordered_set<std::string, IdHash, std::equal_to<>>;

// Copies of some fields of each row, to tell a later row list apart: the
// same buffer with the same fields in the same order. Comparing is a linear
// pass without hashing.
//
// A version from the rows' owner, which changes with every change of any
// row, spares the pass while it stays the same.
template <auto... Field>
class RowFields {
public:
    bool same(std::span<const DocRow> rows, std::optional<std::uint64_t> version = std::nullopt) const {
        if (rows.data() != data_ || rows.size() != rows_.size()) return false;
        if (version && version == version_) return true;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (std::tie(rows[i].*Field...) != rows_[i]) return false;
        version_ = version;
        return true;
    }
    void take(std::span<const DocRow> rows, std::optional<std::uint64_t> version = std::nullopt) {
        data_ = rows.data();
        version_ = version;
        rows_.clear();
        rows_.reserve(rows.size());
        for (const DocRow& r : rows) rows_.emplace_back(r.*Field...);
    }

private:
    const DocRow* data_ = nullptr;
    mutable std::optional<std::uint64_t> version_;
    std::vector<std::tuple<std::remove_cvref_t<decltype(std::declval<const DocRow&>().*Field)>...>> rows_;
};

// What the tree reads of a row list: ids, parents and sibling keys (the
// numbers first, as they are the cheaper to compare).
using RowKeys = RowFields<&DocRow::created, &DocRow::order, &DocRow::pinned, &DocRow::id, &DocRow::parent>;

// What the column shows of each row, to tell when a kept column no longer
// holds.
class ShownRows {
public:
    // Advances the generation when the rows differ from the last ones seen
    // (or lie in another buffer, which the list's items point into).
    std::uint64_t generation_for(std::span<const DocRow> rows, std::optional<std::uint64_t> version = std::nullopt) {
        if (!rows_.same(rows, version)) {
            rows_.take(rows, version);
            ++generation_;
        }
        return generation_;
    }

private:
    RowFields<&DocRow::created, &DocRow::order, &DocRow::starred, &DocRow::pinned, &DocRow::id, &DocRow::title,
              &DocRow::icon, &DocRow::parent>
        rows_;
    std::uint64_t generation_ = 0;
};

struct Item;
// The document list's items as last built, reused while the rows' keys, the
// expanded set and the collapsed flags are unchanged.
struct ItemMemo {
    RowKeys keys;
    // Borrows the rows the keys were taken from.
    std::optional<tree::EntryTree<DocRow>> tree;
    IdSet expanded;
    std::array<bool, 2> collapsed{};
    std::shared_ptr<const std::vector<Item>> items;
};

// What the sidebar keeps between frames; the owning view holds it.
struct State {
    float width = DEFAULT_WIDTH;
    // 0 "置顶", 1 "我的文档".
    std::array<bool, 2> section_collapsed{};
    IdSet expanded;
    // Absent: selection mode is off. At most SELECTION_LIMIT ids, in the
    // order they were selected.
    std::optional<std::vector<std::string>> batch;
    RowMenu row_menu;
    bool resizing = false;
    std::optional<Rename> rename;
    // Laid-out bounds of the menu buttons, by element id.
    std::shared_ptr<BoundsMap> bounds = std::make_shared<BoundsMap>();
    // The download submenu's bounds while it is open.
    std::shared_ptr<std::optional<fw::Bounds>> submenu_bounds = std::make_shared<std::optional<fw::Bounds>>();
    std::shared_ptr<fw::ListState> list = fw::list_state(0, 400);
    std::shared_ptr<ItemMemo> memo = std::make_shared<ItemMemo>();
    ShownRows shown;
};

// ---- pure rules ----

// Expands "我的文档", creates the selection when absent, then removes the id
// or appends it; false when the limit refuses it.
bool toggle_batch_selection(State& state, std::string_view id);
// The selected ids that still have a row, in row order.
std::vector<std::string> batch_in_row_order(std::span<const DocRow> rows, std::span<const std::string> batch);
// 0 none, 1 some, 2 "all": at least min(rows, limit) selected.
std::uint8_t select_all_state(std::size_t selected, std::size_t rows);
// The select-all click: empty when all are selected, else the first rows.
std::vector<std::string> select_all(std::span<const DocRow> rows, std::size_t selected);

struct MenuPlacement {
    fw::Point point;
    fw::Corner corner = fw::Corner::TopLeft;
    // Where the menu is taken to start, for the submenu.
    float top = 0;
    float left = 0;
};
// The row menu's corner and point for its anchor in a window `height` high.
MenuPlacement place_row_menu(const RowMenu& menu, float height);
// The download submenu's top-left corner.
fw::Point submenu_origin(const MenuPlacement& menu);

// One item of the document list.
struct Item {
    enum class Kind : std::uint8_t { PinnedHeader, Pinned, Spacer, DocHeader, Doc };
    Kind kind = Kind::Doc;
    const DocRow* row = nullptr;
    std::uint32_t depth = 0;
    bool has_children = false;
    bool operator==(const Item&) const = default;
};
// A pinned row has children when some row names it as its parent.
std::vector<Item> list_items(std::span<const DocRow> rows, const IdSet& expanded, const std::array<bool, 2>& collapsed);
float item_height(Item::Kind kind);
// Where the row menu's document is listed (item positions); empty when no
// menu is open.
std::vector<std::size_t> row_menu_places(const State& state, std::span<const DocRow> rows);
// A changed row list (a reload, or a re-sort in place) closes the row menu
// when its document is gone or stands at other `places` than before: the
// menu stays where it opened, beside whatever row comes there.
void close_row_menu_if_moved(State& state, const std::vector<std::size_t>& before, std::span<const DocRow> after);
// list_items through the state's memo.
std::shared_ptr<const std::vector<Item>> cached_items(State& state, std::span<const DocRow> rows,
                                                      std::optional<std::uint64_t> rows_version = std::nullopt);

// ---- the owner ----

class Host {
public:
    virtual ~Host() = default;
    // Runs `fn` on the state inside an update of the owner, then redraws;
    // nothing once the owner is gone.
    virtual void update(fw::App& app, std::function<void(State&)> fn) = 0;
    virtual void set_page(fw::App& app, Page page) = 0;
    virtual void open_document(fw::App& app, const std::string& id) = 0;
    virtual void create_document(fw::App& app) = 0;
    virtual void create_child_document(fw::App& app, const std::string& parent) = 0;
    virtual void open_in_new_window(fw::App& app, const std::string& id) = 0;
    virtual void duplicate_document(fw::App& app, const std::string& id) = 0;
    // The ids are in row order; the owner leaves selection mode afterwards.
    virtual void duplicate_selected(fw::App& app, std::vector<std::string> ids) = 0;
    virtual void open_move_dialog(fw::App& app, std::vector<std::string> ids) = 0;
    virtual void toggle_pin(fw::App& app, const std::string& id) = 0;
    virtual void toggle_favourite(fw::App& app, const std::string& id) = 0;
    virtual void open_export_dialog(fw::App& app, const std::string& id) = 0;
    // Asks before deleting; `batch` chooses the count wording.
    virtual void request_delete(fw::App& app, std::vector<std::string> ids, bool batch) = 0;
    // Renames the document to `title` in the library and the rows.
    // Shows the sidebar and starts the in-place rename (sidebar::begin_rename).
    virtual void begin_rename(fw::App& app, fw::Window& window, const std::string& id) = 0;
    virtual void rename_document(fw::App& app, const std::string& id, const std::string& title) = 0;
    // The rename field is going: when it has the window's keyboard focus, the
    // page takes the focus (its editor, else the owner), so keys keep working.
    virtual void take_focus_from(fw::App& app, const fw::FocusHandle& field) = 0;
    // The end of a drag: writes `width` to settings.json (failures ignored).
    virtual void save_width(fw::App& app, float width) = 0;
};

// What the render reads of the owner each frame.
struct Frame {
    std::span<const DocRow> rows;
    // Changes whenever any of the rows may have changed; none: every frame
    // compares the rows with those of the frame before.
    std::optional<std::uint64_t> rows_version;
    Page page = Page::Document;
    std::optional<std::string_view> open_id;
    bool editor_open = false;
    // Drawn in the top bar: the corner buttons and the update pill.
    std::function<fw::AnyElement()> corner_buttons;
    std::function<fw::AnyElement()> update_pill;
    // Drawn in place of the rows while the trash or settings page is shown.
    std::function<fw::AnyElement()> settings_nav;
    // Covers everything the parts above draw. Without it, a column given
    // parts is built afresh every frame; with it (or with no parts) the
    // column is kept between frames while nothing it shows has changed.
    std::optional<std::uint64_t> parts_key;
};

// ---- rename ----

// Starts an in-place rename of `id`: a focused field with the trimmed title;
// shows the sidebar's row by opening its ancestors. Nothing for an unknown id.
void begin_rename(State& state, std::span<const DocRow> rows, const std::string& id, fw::Window& window, fw::App& app,
                  std::shared_ptr<Host> host);
// Ends the rename; with `commit` the field's text becomes the title. A
// focused field hands the focus back to the page. Runs its own update of
// the owner, so call it outside one.
void finish_rename(fw::App& app, const std::shared_ptr<Host>& host, bool commit);

// ---- renders ----

// The whole column `clamp_width` wide, with its resize handle and, above the
// window, the open row or batch menu and the drag overlay.
fw::AnyElement render_sidebar(State& state, const Frame& frame, std::shared_ptr<Host> host, fw::Window& window);

// The full-window layer that follows a resize drag; the owner draws it
// itself while the sidebar is hidden and a drag still runs.
fw::AnyElement resize_overlay(const std::shared_ptr<Host>& host, fw::Window& window);

// What a row reads of the state, copied once per frame.
struct RowView {
    Page page = Page::Document;
    std::optional<std::string> open_id;
    std::optional<std::unordered_set<std::string>> batch;
    // The state's own set: rows are built within the frame that drew them.
    const IdSet* expanded = nullptr;
    std::optional<std::string> menu_doc;
    bool menu_on_button = false;
    std::optional<std::string> rename_id;
    fw::Entity<input::TextField> rename_field;
    std::shared_ptr<BoundsMap> bounds;
    std::shared_ptr<Host> host;
};

// One document row of `section` ("pinned" or "doc").
fw::AnyElement render_doc_rows(const RowView& view, const DocRow& row, std::string_view section, std::uint32_t depth,
                               bool has_children);
// The header of section 0 or 1 with its translated title.
// `rows` is the whole row list, for select-all.
fw::AnyElement render_sections(const std::array<bool, 2>& collapsed,
                               const std::optional<std::vector<std::string>>& batch, std::span<const DocRow> rows,
                               std::size_t index, std::string_view title, std::shared_ptr<Host> host);

fw::Div section_button(fw::ElementId id, std::string_view icon_name);
fw::Div icon_button(fw::ElementId id, std::string_view icon_name, std::string_view tooltip, bool enabled);
// 0 empty, 1 partial, 2 checked.
fw::Div check_box(std::uint8_t state, bool disabled, std::string_view hover_group);

}  // namespace velto::sidebar
