#pragma once
// The table of contents as plain values: the rows its outline shows once
// collapsed entries hide their deeper ones, and where the panel sits for
// the page geometry.

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/model/model.hpp"
#include "framework/app/elements.hpp"
#include "src/editor/page/page.hpp"

namespace velto::catalogue {

using model::BlockId;

// One heading of the outline; block 0 is the title, listed first whenever
// the document has headings.
struct CatalogueEntry {
    std::string label;
    BlockId block = 0;
    std::uint64_t level = 0;  // rank among the document's distinct heading levels; the title 0
    std::uint8_t marker = 0;
    std::size_t item = 0;  // the page item that holds it
    bool operator==(const CatalogueEntry&) const = default;
};

struct OutlineRow {
    std::string label;
    BlockId block = 0;
    std::uint64_t level = 0;
    std::uint8_t marker = 0;
    bool has_children = false;
    bool operator==(const OutlineRow&) const = default;
};

// Entries in order; a collapsed entry with deeper entries after it hides
// them up to the next entry at its level or above.
std::vector<OutlineRow> outline_rows(std::span<const CatalogueEntry> entries, const std::set<BlockId>& collapsed);

inline constexpr float ROW_HEIGHT = 30;
inline constexpr float PANEL_TOP = 54;

struct PanelGeometry {
    bool list = false;      // pinned: the rows show
    bool floating = false;  // pinned in a window too narrow to dock it
    float width = 0;        // of the list
    float top = 0;
    float list_height = 0;
    bool operator==(const PanelGeometry&) const = default;
};

// `window_height` sizes the cover; `viewport_height` is the page list's.
PanelGeometry panel_geometry(const page::PageLayout& layout, bool has_cover, fw::ListState::ScrollTop scroll_top,
                             float window_height, float viewport_height, std::size_t rows);

}  // namespace velto::catalogue
