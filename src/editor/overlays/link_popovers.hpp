#pragma once
// The link panel and the link card of the overlay layer: what their buttons do.

#include <string>
#include <string_view>

#include "src/editor/view.hpp"

namespace velto::overlays {

inline constexpr std::string_view LINK_COPIED_MESSAGE = "链接已复制到剪贴板";
inline constexpr std::string_view LINK_COPY_FAILED_MESSAGE = "复制失败，请重试";

// "link-ok": confirms the panel (the address is checked first).
void link_ok_click(editor::Editor& ed, editor::EditorContext& cx);
// "lc-copy": puts the address on the clipboard and closes the more menu. The
// clipboard is read back, so a refused write shows the failure, not "copied".
void copy_link_address(editor::Editor& ed, const std::string& url, editor::EditorContext& cx);

}  // namespace velto::overlays
