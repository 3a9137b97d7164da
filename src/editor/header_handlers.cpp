/*
 * Decides which edited cover position is worth storing, brings the document information back into
 * view and tells listeners, and builds the tinted guide strips for one nested row.
 */
#include "src/editor/header_handlers.hpp"

#include <cmath>

namespace velto::editor {

std::optional<fw::Point> cover_position_to_store(fw::Point start, fw::Point current) {
    // NaN compares unequal to everything, itself included, so without this test a broken position
    // would pass the next one as a move.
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

namespace velto::render {

std::vector<fw::Div> ref_tree_guides(const page::PageItems& items, std::size_t index,
                                     std::span<const TreeGuide> guides) {
    constexpr float INDENT = 25;
    std::vector<fw::Div> out;
    out.reserve(guides.size());
    for (const TreeGuide& g : guides) {
        auto guide =
            fw::div().absolute().top(0).bottom(0).left(INDENT * static_cast<float>(g.depth) - 2).right(-2).bg(g.color);
        if (is_last_at_depth(items, index, g.depth)) (void)guide.rounded_b(3);
        out.push_back(std::move(guide));
    }
    return out;
}

}  // namespace velto::render
