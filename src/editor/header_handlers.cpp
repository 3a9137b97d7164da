#include "src/editor/header_handlers.hpp"

#include <cmath>

namespace velto::editor {

std::optional<fw::Point> cover_position_to_store(fw::Point start, fw::Point current) {
    if (!std::isfinite(current.x) || !std::isfinite(current.y)) return std::nullopt;
    if (current.x == start.x && current.y == start.y) return std::nullopt;
    return current;
}

void show_doc_info(Editor& ed, EditorContext& cx) {
    ed.info_options.hidden = false;
    cx.emit(EditorEvent{ed.info_options});
    cx.notify();
}

}  // namespace velto::editor
