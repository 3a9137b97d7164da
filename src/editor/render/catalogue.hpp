#pragma once
// The table of contents as plain values: the rows its outline shows once
// collapsed entries hide their deeper ones, and where the panel sits for
// the page geometry.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/model/model.hpp"
#include "framework/app/elements.hpp"
#include "src/editor/page/page.hpp"

namespace velto::catalogue {

using model::BlockId;

// One heading in document order. `row` counts the page's block rows from
// 1 up to the one that shows it; a heading inside a container or folded
// away gets the last row counted before it.
struct OutlineEntry {
    std::string text;
    BlockId block = 0;
    std::uint8_t level = 1;
    std::uint64_t row = 0;
    bool operator==(const OutlineEntry&) const = default;
};

// One line of the outline; block 0 is the title line, first whenever the
// document has headings.
struct CatalogueRow {
    std::shared_ptr<const std::string> text;
    BlockId block = 0;
    std::uint64_t depth = 1;  // the rank of the heading's level among the levels used
    std::uint64_t row = 0;
    bool top_level = false;  // a level-1 heading
    bool operator==(const CatalogueRow& o) const {
        return (text == o.text || (text && o.text && *text == *o.text)) && block == o.block && depth == o.depth &&
               row == o.row && top_level == o.top_level;
    }
};

// Appends the headings of `blocks` and their descendants. Headings inside
// callouts and tables are not listed; children of other containers are
// searched but count as rows only under a visible, unfolded text block.
void collect_headings(const model::BlockList& blocks, std::uint64_t& row, bool visible, std::vector<OutlineEntry>& out);

// Empty for a document without headings; else the title line and one row
// per heading, numbered as the document numbers it.
std::vector<CatalogueRow> outline_rows(const model::Document& document);

// What an outline was built from.
struct OutlineSource {
    model::BlockList blocks;
    std::string title;
    std::optional<std::string> icon;
};
OutlineSource outline_source(const model::Document& document);

// Whether `document` still has the outline built from `source`, decided
// without building it: the title and icon are the same, and the blocks an
// edit replaced (those `document` does not share with `source`) held no
// heading before or after and give the same rows. False whenever unsure.
bool same_outline(const OutlineSource& source, const model::Document& document);

// A row as the panel lists it: foldable when the next outline row is deeper.
struct ListRow {
    CatalogueRow row;
    bool foldable = false;
    bool operator==(const ListRow&) const = default;
};

// The rows left once each folded entry hides the deeper rows after it, up
// to the next row that is not deeper.
std::vector<ListRow> visible_rows(std::span<const CatalogueRow> rows, const std::set<BlockId>& folded);

// The page item that shows the block or holds it, through its path; none
// for a block that is not in the document.
std::optional<std::size_t> enclosing_entry_index(const page::PageItems& items, const model::BlockList& blocks,
                                                 BlockId block);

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
