#include "src/editor/render/catalogue.hpp"

#include <algorithm>
#include <optional>

namespace velto::catalogue {

std::vector<OutlineRow> outline_rows(std::span<const CatalogueEntry> entries, const std::set<BlockId>& collapsed) {
    std::vector<OutlineRow> rows;
    rows.reserve(entries.size());
    std::optional<std::uint64_t> skip;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CatalogueEntry& e = entries[i];
        if (skip) {
            if (e.level > *skip) continue;
            skip.reset();
        }
        const bool children = e.block != 0 && i + 1 < entries.size() && entries[i + 1].level > e.level;
        if (children && collapsed.contains(e.block)) skip = e.level;
        rows.push_back({e.label, e.block, e.level, e.marker, children});
    }
    return rows;
}

PanelGeometry panel_geometry(const page::PageLayout& layout, bool has_cover, fw::ListState::ScrollTop scroll_top,
                             float window_height, float viewport_height, std::size_t rows) {
    PanelGeometry g;
    g.list = layout.kind != 2;
    g.floating = layout.kind == 3;
    if (layout.kind == 1) g.width = std::min(layout.catalogue_width, 265.f) - 4;
    else if (layout.kind == 3) g.width = 236.5f;
    g.top = PANEL_TOP;
    if (has_cover && scroll_top.item == 0)
        g.top += std::max(0.f, page::cover_height(window_height) - scroll_top.offset);
    g.list_height =
        std::min(static_cast<float>(rows) * ROW_HEIGHT + 22, std::max(viewport_height - g.top - 80, ROW_HEIGHT));
    return g;
}

}  // namespace velto::catalogue
