#pragma once
// The menu behind the open document's ellipsis button: page width, find,
// move, pin, favourite, duplicate, download, information, the reference
// list, delete and the shortcuts panel. Three rows open a panel beside it.
// It keeps no state: the owner holds `State` and answers through `Host`.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/documents.hpp"
#include "framework/app/app.hpp"
#include "framework/app/elements.hpp"
#include "framework/app/window.hpp"

namespace velto::docmenu {

using store::PageWidth;

enum class DocMenuPanel : std::uint8_t { PageWidth = 0, Download = 1, More = 2, None = 255 };

using BoundsCell = std::shared_ptr<std::optional<fw::Bounds>>;

struct State {
    bool open = false;
    DocMenuPanel panel = DocMenuPanel::None;
    // The top bar's "doc-more" button as last laid out.
    BoundsCell anchor = std::make_shared<std::optional<fw::Bounds>>();
    // The open side panel as last laid out; emptied at every render.
    BoundsCell panel_bounds = std::make_shared<std::optional<fw::Bounds>>();
};

class Host {
public:
    virtual ~Host() = default;
    // Runs `fn` on the state inside an update of the owner, then redraws.
    virtual void update(fw::App& app, std::function<void(State&)> fn) = 0;
    virtual void set_page_width(fw::App& app, const std::string& id, PageWidth width) = 0;
    virtual void open_find(fw::App& app) = 0;
    virtual void open_move_dialog(fw::App& app, std::vector<std::string> ids) = 0;
    virtual void toggle_pin(fw::App& app, const std::string& id) = 0;
    virtual void toggle_favourite(fw::App& app, const std::string& id) = 0;
    virtual void duplicate_document(fw::App& app, const std::string& id) = 0;
    virtual void open_export_dialog(fw::App& app, const std::string& id) = 0;
    virtual void show_document_info(fw::App& app) = 0;
    // `hide`: whether the list should be hidden now; the owner may ask first.
    virtual void request_refs_visibility(fw::App& app, bool hide) = 0;
    virtual void request_delete(fw::App& app, std::vector<std::string> ids) = 0;
    virtual void show_shortcuts(fw::App& app) = 0;
};

// What the menu shows of the open document; a document without a row
// shows the defaults.
struct Frame {
    std::optional<std::string> open_id;
    const store::DocRow* row = nullptr;
};

// The menu's top-right corner: 6 below the anchor's bottom-right corner,
// or (window width - 120, 60) without one.
fw::Point menu_point(const std::optional<fw::Bounds>& anchor, float window_width);
// The corner the menu hangs from at `at`: its top-right, or the opposite
// corner along an axis on which the top-right would leave the window and
// the opposite one would not.
fw::Corner menu_corner(fw::Point at, fw::Size window);
// The side panel's top-right corner for the menu's.
fw::Point panel_point(fw::Point menu, DocMenuPanel panel);
// Inside or on the edge.
bool touches(const fw::Bounds& b, fw::Point p);

// Empty unless the menu is open over an open document; else the menu and,
// with a panel open, the panel after it.
std::vector<fw::AnyElement> render_doc_menu(const State& state, const Frame& frame, std::shared_ptr<Host> host,
                                            fw::Size window);

// One row of the menu; `label` is the Chinese text.
fw::Div menu_item(std::string_view id, std::string_view icon, std::string_view label, bool opens_panel, bool active);
// One card of the page-width panel.
fw::Div width_option(PageWidth current, std::string_view id, std::string_view label, PageWidth card, float bar_width);

}  // namespace velto::docmenu
