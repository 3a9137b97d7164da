#pragma once
// The header bar and the empty-state block of the workspace's full pages
// (home and trash), which build them with their own titles and pictures.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "framework/app/elements.hpp"
#include "framework/app/window.hpp"

namespace velto::trash {

// The 48 px header row "page-header": the translated title, then a spacer,
// so children the caller appends stand at its right end. While the sidebar
// is hidden the row starts 16 px in with `corner_buttons` (the sidebar toggle
// and the home button) instead of `left_padding`.
fw::Div page_header(std::string_view title_zh, float left_padding, bool sidebar_visible,
                    const std::function<fw::AnyElement(fw::Window&)>& corner_buttons, fw::Window& window);

// The picture at `illustration` (120 x 120) over `caption` (already in the UI
// language), centred in the space it is given and raised 32 px above its centre.
fw::Div empty_state(std::string_view illustration, std::string caption);

// The time left before an entry deleted at `deleted` goes for good: the days
// rounded up in "{} 天" / "{} days", or "即将彻底删除" in its last day.
std::string remaining_time_text(std::uint64_t deleted, std::uint64_t now);
// A cell of the list's column header: 168 px when fixed, else the rest.
fw::Div header_cell(bool fixed, std::string_view label_zh);
// A row of a trash entry's menu, its label in `color` and its icon too unless
// that is the default text colour (then a darker grey).
fw::Div menu_item(fw::ElementId id, std::string_view icon, std::string_view label_zh, fw::Hsla color);

}  // namespace velto::trash
