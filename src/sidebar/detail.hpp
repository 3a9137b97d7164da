#pragma once
// Helpers shared by the sidebar's source files.

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/theme/theme.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"
#include "src/sidebar/sidebar.hpp"

namespace velto::sidebar::detail {

inline constexpr std::uint32_t SECTION_TITLE = 0x333739;
inline constexpr std::uint32_t SECONDARY_ICON = 0x737477;
inline constexpr std::uint32_t ICON_INK = 0x303335;
inline constexpr std::uint32_t DANGER = 0xE7000B;
inline constexpr std::uint32_t LIMIT_TIP_COLOR = 0x9C9FA0;
inline constexpr std::string_view LIMIT_TOOLTIP = "无法选中，选择的页面数已到达上限";

// #RRGGBB at `alpha`, adapted.
inline fw::Hsla ink(std::uint32_t rgb, float alpha = 1.0f) {
    return ui::fw_color(theme::adapt_color(theme::hex_hsla(rgb, alpha)));
}

// One 32 px row of the row, batch and download menus: icon, label.
fw::Div menu_item(std::string_view id, std::string_view icon, std::string_view label, fw::Hsla color);

// The open row or batch menu (and the download submenu) as window layers.
std::vector<fw::AnyElement> render_row_menu(const State& state, std::span<const DocRow> rows,
                                            const std::shared_ptr<Host>& host, fw::Window& window);

// Gives the list `heights(i)` for each of `count` items; a change of count
// keeps the item at the top of the view where the list still has it.
void sync_heights(fw::ListState& list, std::size_t count, const std::function<float(std::size_t)>& height);

// A press that goes no further up the tree.
inline void stop(const fw::MouseDownEvent&, fw::Window&, fw::App& app) { app.stop_propagation(); }

}  // namespace velto::sidebar::detail
