#pragma once
// The move-to dialog: the user picks a new parent for some documents, the
// top level or any document outside the moved ones and their descendants.
// The owner keeps the optional `MoveDialog` and answers through `MoveHost`.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/store/documents.hpp"
#include "framework/app/app.hpp"
#include "framework/app/elements.hpp"
#include "framework/app/window.hpp"
#include "src/input/text_field.hpp"
#include "src/sidebar/sidebar.hpp"

namespace velto::tree {

using store::DocRow;

struct MoveTarget {
    enum class Kind : std::uint8_t { Unset, Root, Document };
    Kind kind = Kind::Unset;
    std::string id;  // Document only
    bool operator==(const MoveTarget&) const = default;
};

struct MoveDialog {
    std::vector<std::string> ids;
    MoveTarget target;
    sidebar::IdSet expanded;
    fw::Entity<input::TextField> search;
    std::vector<fw::Subscription> subscriptions;
    std::shared_ptr<fw::ListState> list = fw::list_state(0, 400);
    std::shared_ptr<std::string> shown_query = std::make_shared<std::string>();
    // Lower-cased display titles by title, so a keystroke folds each title
    // once; a renamed title is simply a new key.
    std::shared_ptr<std::unordered_map<std::string, std::string>> folded =
        std::make_shared<std::unordered_map<std::string, std::string>>();
};

class MoveHost {
public:
    virtual ~MoveHost() = default;
    // Runs `fn` on the open dialog inside an update of the owner and redraws;
    // nothing when no dialog is open or the owner is gone.
    virtual void update(fw::App& app, std::function<void(MoveDialog&)> fn) = 0;
    // Redraws the owner.
    virtual void redraw(fw::App& app) = 0;
    // Drops the dialog and gives the focus back to the editor.
    virtual void close(fw::App& app) = 0;
    // Leaves selection mode, moves `ids` under `parent` (none: the top
    // level), drops the dialog and gives the focus back to the editor.
    virtual void confirm(fw::App& app, std::vector<std::string> ids, std::optional<std::string> parent) = 0;
};

// A fresh dialog for `ids` with its search field focused and watched.
MoveDialog make_move_dialog(std::vector<std::string> ids, fw::Window& window, fw::App& app,
                            std::shared_ptr<MoveHost> host);

// The search text trimmed and lower-cased (full Unicode case mapping).
std::string move_query(std::string_view text);

// One line of the dialog's tree pane.
struct MoveLine {
    enum class Kind : std::uint8_t { Root, Row, Hit, NoResults };
    Kind kind = Kind::Root;
    const DocRow* row = nullptr;
    std::uint32_t depth = 0;
    // Row only: at least one child is not refused.
    bool arrow = false;
    bool operator==(const MoveLine&) const = default;
};
// Tree mode for an empty query, else the hits in row order; the moved
// documents and their descendants are never listed.
std::vector<MoveLine> move_lines(std::span<const DocRow> rows, const MoveDialog& dialog, std::string_view query);

// ---- builders shared by the rows ----

fw::Div move_row(fw::ElementId id, bool selected);
fw::AnyElement row_icon(const DocRow& row);
fw::Div row_title(std::string text);

// The dialog over the whole window, or nothing while none is open. Place it
// in an element at the window's origin.
std::optional<fw::AnyElement> render_move_dialog(const std::optional<MoveDialog>& dialog, std::span<const DocRow> rows,
                                                 std::shared_ptr<MoveHost> host, fw::Window& window, fw::App& app);

}  // namespace velto::tree
