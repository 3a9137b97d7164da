#pragma once
// The page header's icon and cover controls: the header's action buttons,
// the cover picker's tabs, and the built-in cover groups with the random
// choice among them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "src/editor/view.hpp"

namespace velto::cover {

struct CoverGroup {
    std::string_view label;  // the gallery's caption, translated where shown
    std::string_view asset;  // "covers/{asset}-{n}.jpg", n from 1
    std::uint32_t count = 0;
};
inline constexpr std::array<CoverGroup, 4> COVER_GROUPS = {{
    {"渐变", "gradient", 8},
    {"极光", "aurora", 6},
    {"山峦", "landscape", 6},
    {"几何", "geometry", 6},
}};

// The embedded path of a built-in cover name ("aurora-3": "covers/aurora-3.jpg").
std::string builtin_cover_path(std::string_view name);
// The cover two random values pick: the group by the two low bits of the
// first's last byte, the number by the second as a big-endian 128-bit value.
std::string builtin_cover_name(const std::array<std::uint8_t, 16>& group_bytes,
                               const std::array<std::uint8_t, 16>& number_bytes);
// builtin_cover_name over two random version-4 UUIDs.
std::string random_builtin_cover_name();

// One action button of the header row, shown while the header is hovered.
fw::Div header_button(fw::ElementId id, std::string_view icon, std::string_view label);
// One tab of the cover picker; a click shows the picker on this tab.
fw::Div cover_tab(editor::EditorContext& cx, fw::ElementId id, std::string_view label, bool selected, std::uint8_t tab);

}  // namespace velto::cover
