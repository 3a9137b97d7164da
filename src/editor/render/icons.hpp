#pragma once
// The editor's own icon set (assets/editor-icons), drawn in one colour.

#include <string_view>

#include <fmt/format.h>

#include "framework/app/elements.hpp"

namespace velto::render {

inline fw::Svg editor_icon(std::string_view name, float size, fw::Hsla color) {
    return fw::svg(fmt::format("editor-icons/{}.svg", name)).size(fw::px(size)).flex_none().text_color(color);
}

}  // namespace velto::render
