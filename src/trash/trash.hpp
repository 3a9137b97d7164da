#pragma once
// The header bar and the empty-state block of the workspace's full pages
// (home and trash), which build them with their own titles and pictures.

#include <functional>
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

}  // namespace velto::trash
