/*
 * Builds the document menu as floating layers: the main menu and at most one side panel for page
 * width, download or further settings. render_doc_menu works from the state it is given, and the
 * handlers it attaches change that state through the host, so the next render shows the result.
 * Hovering a row selects or dismisses the side panel; clicking runs an action. The panel's bounds
 * go into a cell shared with the state, which lets a press outside the menu be told from a press
 * on the panel.
 */
#include "src/docmenu/docmenu.hpp"

#include <array>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"

namespace velto::docmenu {

namespace {

constexpr std::uint32_t ICON_INK = 0x303335;

// Takes 11 px of height, the line plus two margins of 5. MENU_SIZE and the row offsets in
// panel_point count on this, so they must change with it.
fw::Div divider() { return fw::div().h(1).flex_none().mt(5).mb(5).m_x(13).bg(ui::black_alpha(0.08f)); }

fw::Hsla card_fill() { return theme::dark_appearance() ? ui::DARK_SURFACE : ui::rgb_color(0xFFFFFF); }

// Clearing the panel as well makes the next opening start with the main menu alone.
void close(State& s) {
    s.open = false;
    s.panel = DocMenuPanel::None;
}

// Pins the given corner of the surface to `at`; with the default, the surface extends to the left
// of and below that point.
fw::AnyElement layer(fw::Div surface, fw::Point at, fw::Corner corner = fw::Corner::TopRight) {
    return fw::into_any(fw::deferred(fw::anchored().position(at).anchor(corner).child(std::move(surface))).priority(2));
}

// The menu as drawn: 200 wide, eleven rows, six dividers, padding and border.
constexpr fw::Size MENU_SIZE{200, 432};

}  // namespace

// Without an anchor the point is reckoned from the window's right edge: a width of 1000 gives
// (880, 60). With one, it is 6 px below the button's bottom right corner and the width plays no
// part.
fw::Point menu_point(const std::optional<fw::Bounds>& anchor, float window_width) {
    if (anchor) return {anchor->right(), anchor->bottom() + 6};
    return {window_width - 120, 60};
}

// Prefers the top right corner and flips an axis only when the preferred side leaves the window
// and the other fits. In an 800 by 600 window at (150, 300), hanging by the right edge would start
// at -50, so it flips to the left. Downwards the menu would end at 732 and upwards start at -132;
// neither fits, so it stays at the top, giving TopLeft.
fw::Corner menu_corner(fw::Point at, fw::Size window) {
    auto leaves_x = [&](bool right) {
        float left = right ? at.x - MENU_SIZE.width : at.x;
        return left < 0 || left + MENU_SIZE.width > window.width;
    };
    auto leaves_y = [&](bool top) {
        float upper = top ? at.y : at.y - MENU_SIZE.height;
        return upper < 0 || upper + MENU_SIZE.height > window.height;
    };
    const bool right = !(leaves_x(true) && !leaves_x(false));
    const bool top = !(leaves_y(true) && !leaves_y(false));
    if (top) return right ? fw::Corner::TopRight : fw::Corner::TopLeft;
    return right ? fw::Corner::BottomRight : fw::Corner::BottomLeft;
}

// The offsets are the tops of the rows that open the panels, so they depend on the order of the
// rows in render_doc_menu. Download comes after 7 px of border and padding, six rows of 32 and
// three dividers of 11: 7 + 192 + 33 = 232. More comes after eight rows and five dividers: 7 + 256
// + 55 = 318.
fw::Point panel_point(fw::Point menu, DocMenuPanel panel) {
    float offset = panel == DocMenuPanel::Download ? 232 : panel == DocMenuPanel::More ? 318 : 7;
    // With the menu's right edge at menu.x and its width of 200, the panel's right edge lies 4 px
    // to the left of the menu. Taking 7 off again allows for the panel's own top border and
    // padding, so its first row lines up with the menu row.
    return {menu.x - 204, menu.y + offset - 7};
}

// All four edges count as inside, so a press exactly on the border still touches.
bool touches(const fw::Bounds& b, fw::Point p) {
    return p.x >= b.left() && p.x <= b.right() && p.y >= b.top() && p.y <= b.bottom();
}

fw::Div menu_item(std::string_view id, std::string_view icon, std::string_view label, bool opens_panel, bool active) {
    // The row's id doubles as the name of its hover group, which lets the icon and label change
    // colour with the whole row.
    std::string group(id);
    auto ink = ui::rgb_color(ICON_INK);
    auto glyph = [&](std::string_view name, float size) {
        auto box = fw::div().flex_row().flex_none().child(ui::icon(name, size, active ? fw::white() : ink));
        // An active row is white on the accent colour whether hovered or not, so it gets no hover
        // style.
        return active ? std::move(box) : ui::group_hover_style(std::move(box), group);
    };
    auto label_box = fw::div().flex_1().min_w(0).overflow_hidden();
    if (active) {
        label_box.text_color(fw::white()).child(std::string(i18n::tr(label)));
    } else {
        label_box.child(ui::label_button(label, group, fw::white()));
    }
    auto row = ui::menu_row_id(id, id).child(glyph(icon, 16)).child(std::move(label_box));
    if (opens_panel) row.child(glyph("chevron-right", 10));
    if (active) row.bg(ui::rgb_color(ui::ACCENT_COLOR));
    return row;
}

fw::Div width_option(PageWidth current, std::string_view id, std::string_view label, PageWidth card, float bar_width) {
    bool selected = current == card;
    auto accent = ui::rgb_color(ui::ACCENT_COLOR);
    // Four bars of 2 px with three gaps of 2 make 14, and the top padding of 7 leaves another 7
    // below, which centres them in the height of 28.
    auto preview = fw::div().w(46).h(28).pt(7).flex_col().items_center().gap(2).rounded(2).bg(
        selected ? ui::rgb_color(0xE3EDFD) : ui::rgb_color(0xF7F7F7));
    for (int i = 0; i < 4; ++i)
        preview.child(fw::div().flex_none().w(bar_width).h(2).bg(selected ? accent : ui::rgb_color(0xC9CACB)));
    auto el = fw::div()
                  .id(fw::ElementId(id))
                  .w(56)
                  .h(66)
                  .p(4)
                  .flex_col()
                  .items_center()
                  .rounded(9)
                  .border(1)
                  .border_color(selected ? accent : ui::black_alpha(0.08f))
                  .bg(card_fill())
                  .cursor_pointer()
                  .child(std::move(preview))
                  .child(fw::div()
                             .mt(6)
                             .text_size(12)
                             .line_height(18)
                             .whitespace_nowrap()
                             .text_color(selected ? accent : ui::rgb_color(ui::TEXT_COLOR))
                             .child(std::string(i18n::tr(label))));
    // The selected card has the accent border already; only the others need it on hover.
    if (!selected) el.hover(ui::border_color_refinement(accent));
    return el;
}

// The event handlers run after this function has returned, so they capture the host, the id and
// the shared cells by value. The local helper lambdas that capture by reference are called only
// while the menu is being built, and must not be stored in a handler.
std::vector<fw::AnyElement> render_doc_menu(const State& state, const Frame& frame, std::shared_ptr<Host> host,
                                            fw::Size window) {
    std::vector<fw::AnyElement> out;
    if (!state.open || !frame.open_id) return out;
    // The row may be null; the menu then shows an unpinned document outside the favourites, with
    // standard width and its references shown.
    const store::DocRow* row = frame.row;
    bool pinned = row && row->pinned;
    bool favourite = row && row->starred != 0;
    PageWidth width = row ? row->width : PageWidth::standard;
    bool refs_shown = !(row && row->refs_hidden);
    DocMenuPanel panel = state.panel;
    // The state is const but the cell it points to is not. Clearing it on each render keeps the
    // bounds of a panel that is no longer shown from swallowing presses; a panel drawn below fills
    // it again.
    state.panel_bounds->reset();
    std::string id = *frame.open_id;

    auto hover_panel = [host](DocMenuPanel p) {
        return [host, p](bool entered, fw::Window&, fw::App& app) {
            // Leaving a row changes nothing, so the panel stays up while the pointer travels from
            // the row across to it.
            if (!entered) return;
            host->update(app, [p](State& s) {
                if (s.panel != p) s.panel = p;
            });
        };
    };
    // A plain row dismisses any side panel when the pointer enters it, since it asks for
    // DocMenuPanel::None.
    auto item = [&](std::string_view row_id, std::string_view icon, std::string_view label,
                    std::function<void(Host&, fw::App&)> click) {
        return menu_item(row_id, icon, label, false, false)
            .on_hover(hover_panel(DocMenuPanel::None))
            .on_click([host, click = std::move(click)](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                click(*host, app);
            });
    };
    // These rows have no click handler: hovering opens the panel, and the row stays active while
    // its panel is the current one.
    auto panel_item = [&](std::string_view row_id, std::string_view icon, std::string_view label, DocMenuPanel p) {
        return menu_item(row_id, icon, label, true, panel == p).on_hover(hover_panel(p));
    };
    // Wraps an action so that the menu is closed first; whatever the action opens then appears
    // without the menu over it.
    auto closing = [](std::function<void(Host&, fw::App&)> then) {
        return [then = std::move(then)](Host& h, fw::App& app) {
            h.update(app, close);
            then(h, app);
        };
    };

    auto menu = ui::popover_surface()
                    .id("doc-menu")
                    .w(200)
                    .p_y(6)
                    .p_x(0)
                    .flex_col()
                    .shadow(ui::fw_shadows(theme::shadow_md()))
                    .occlude()
                    .on_mouse_down_out([host, cell = state.panel_bounds, anchor = state.anchor](
                                           const fw::MouseDownEvent& e, fw::Window&, fw::App& app) {
                        // The side panel is a layer of its own, so a press on it counts as outside
                        // the menu. Without this test the menu would close on the press, before
                        // the panel's own click could be handled.
                        if (*cell && touches(**cell, e.position)) return;
                        // A press on the button that opened the menu is the button's: it closes it.
                        if (*anchor && touches(**anchor, e.position)) return;
                        host->update(app, close);
                    })
                    .child(panel_item("dm-width", "page-width", "页宽设置", DocMenuPanel::PageWidth))
                    .child(divider())
                    .child(item("dm-find", "text-search", "查找和替换",
                                closing([](Host& h, fw::App& app) { h.open_find(app); })))
                    .child(divider())
                    .child(item("dm-move", "folder-input", "移动到",
                                closing([id](Host& h, fw::App& app) { h.open_move_dialog(app, {id}); })))
                    .child(item("dm-pin", pinned ? "pin-off" : "pin", pinned ? "从“置顶”移除" : "添加到“置顶”",
                                [id](Host& h, fw::App& app) {
                                    h.toggle_pin(app, id);
                                    h.update(app, close);
                                }))
                    .child(item("dm-star", favourite ? "star-off" : "star", favourite ? "取消收藏" : "添加到收藏",
                                closing([id](Host& h, fw::App& app) { h.toggle_favourite(app, id); })))
                    .child(divider())
                    .child(item("dm-copy", "copy", "创建副本",
                                closing([id](Host& h, fw::App& app) { h.duplicate_document(app, id); })))
                    .child(panel_item("dm-download", "export", "下载为", DocMenuPanel::Download))
                    .child(divider())
                    .child(item("dm-info", "info", "文档信息",
                                closing([](Host& h, fw::App& app) { h.show_document_info(app); })))
                    .child(divider())
                    .child(panel_item("dm-more", "ellipsis", "更多", DocMenuPanel::More))
                    .child(item("dm-delete", "bin", "删除",
                                closing([id](Host& h, fw::App& app) { h.request_delete(app, {id}); })))
                    .child(divider())
                    .child(item("dm-shortcuts", "keyboard", "快捷键",
                                closing([](Host& h, fw::App& app) { h.show_shortcuts(app); })));
    fw::Point at = menu_point(*state.anchor, window.width);
    out.push_back(layer(std::move(menu), at, menu_corner(at, window)));
    if (panel == DocMenuPanel::None) return out;

    // Stores where the panel was laid out, for the outside-press test above. It writes to the same
    // cell that the menu's handler captured.
    auto record = [cell = state.panel_bounds](fw::Bounds b, fw::Window&, fw::App&) { *cell = b; };
    fw::Div surface = fw::div();
    if (panel == DocMenuPanel::PageWidth) {
        struct Card {
            std::string_view id, label;
            PageWidth width;
            float bar;
        };
        // The bar lengths picture the three widths inside the 46 px preview.
        static constexpr std::array<Card, 3> CARDS{{{"pw-standard", "默认", PageWidth::standard, 20},
                                                    {"pw-wide", "较宽", PageWidth::wide, 28},
                                                    {"pw-full", "全宽", PageWidth::full, 38}}};
        // Three cards of 56 and two gaps of 16 make 200, which with 19 on either side fills the
        // panel's width of 238.
        auto cards = fw::div().absolute().left(19).top(47).flex_row().gap(16);
        for (const Card& c : CARDS) {
            cards.child(width_option(width, c.id, c.label, c.width, c.bar)
                            .on_click([host, id, w = c.width](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                                // This handler does not close the menu itself, unlike those of the
                                // other two panels.
                                host->set_page_width(app, id, w);
                            }));
        }
        surface = ui::popover_surface()
                      .id("dm-width-panel")
                      .w(238)
                      .h(136)
                      .relative()
                      .child(fw::div()
                                 .absolute()
                                 .left(19)
                                 .top(14)
                                 .text_size(12)
                                 .line_height(18)
                                 .whitespace_nowrap()
                                 .text_color(ui::rgb_color(0x737477))
                                 .child(std::string(i18n::tr("为当前窗口选择合适页宽"))))
                      .child(std::move(cards));
    } else if (panel == DocMenuPanel::Download) {
        surface = ui::popover_surface()
                      .id("dm-download-menu")
                      .w(130)
                      .p_y(6)
                      .p_x(5)
                      .flex_col()
                      .child(ui::menu_row_button("dm-md", "Markdown")
                                 .on_click([host, id](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                                     host->update(app, close);
                                     host->open_export_dialog(app, id);
                                 }));
    } else {
        // The switch is a track 28 wide with 2 px of padding and a knob of 12: the knob starts at
        // 2 when off, and justify_end moves it to 14 when on.
        auto track = fw::div().w(28).h(16).flex_none().rounded_full().p(2).flex_row();
        if (refs_shown) {
            track.bg(ui::rgb_color(ui::ACCENT_COLOR)).justify_end();
        } else {
            track.bg(ui::fw_color(theme::adapt_color({0.5833f, 0.088f, 0.133f, 0.25f})));
        }
        track.child(fw::div().size(12).rounded_full().bg(card_fill()));
        surface = ui::popover_surface()
                      .id("dm-more-menu")
                      .w(210)
                      .p_y(6)
                      .p_x(5)
                      .flex_col()
                      .child(ui::menu_row_button("dm-refs", "显示引用列表")
                                 .justify_between()
                                 .child(std::move(track))
                                 .on_click([host, refs_shown](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                                     host->update(app, close);
                                     // Passes the state as of this render: true when the
                                     // references are shown now.
                                     host->request_refs_visibility(app, refs_shown);
                                 }));
    }
    // Applied once for whichever panel was built, so a new branch above gets the same treatment. A
    // panel that did not record its bounds would be closed by a press on it.
    surface.occlude().on_bounds(record);
    out.push_back(layer(std::move(surface), panel_point(at, panel)));
    return out;
}

}  // namespace velto::docmenu
