#include "src/editor/render/catalogue.hpp"

#include <algorithm>
#include <optional>

#include "core/editor/editor.hpp"
#include "core/settings/settings.hpp"
#include "core/model/kind_facts.hpp"
#include "src/editor/render/render.hpp"

namespace velto::catalogue {

namespace {

// Callouts and tables keep their headings out of the outline.
bool outline_reads_children(const model::Block& block) {
    const auto tag = block.tag();
    return tag != model::BlockTag::Callout && tag != model::BlockTag::Table;
}
// Children are rows of their own only under a text block that is not folded.
bool children_are_rows(const model::Block& block) { return model::holds_child_rows(block.tag()) && !block.folded; }

// Adds the rows `block` gives the outline when shown, as collect_headings
// counts them; false when it, or a block inside it that the outline reads,
// is a heading.
bool rows_without_headings(const model::Block& block, std::uint64_t& rows) {
    if (std::holds_alternative<model::kinds::Heading>(block.kind)) return false;
    ++rows;
    if (!outline_reads_children(block)) return true;
    // Without headings every child shows: only a folded heading hides siblings.
    const bool rows_of_own = children_are_rows(block);
    for (const model::Block& child : block.children) {
        std::uint64_t child_rows = 0;
        if (!rows_without_headings(child, child_rows)) return false;
        if (rows_of_own) rows += child_rows;
    }
    return true;
}

}  // namespace

void collect_headings(const model::BlockList& blocks, std::uint64_t& row, bool visible,
                      std::vector<OutlineEntry>& out) {
    // Which siblings show does not depend on the gap sizes.
    std::vector<bool> shown(blocks.size(), false);
    if (visible)
        for (const render::BlockGap& g : render::block_gaps(blocks, render::BlockRenderCtx{}, render::GapMetrics{}))
            if (g.index < shown.size()) shown[g.index] = true;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const model::Block& b = blocks[i];
        if (shown[i]) ++row;
        if (const auto* h = std::get_if<model::kinds::Heading>(&b.kind))
            out.push_back({b.text.text, b.id, h->level, row});
        if (!outline_reads_children(b) || b.children.empty()) continue;
        collect_headings(b.children, row, shown[i] && children_are_rows(b), out);
    }
}

OutlineSource outline_source(const model::Document& document) {
    return {document.blocks, document.title.text, document.icon};
}

bool same_outline(const OutlineSource& source, const model::Document& document) {
    if (source.title != document.title.text || source.icon != document.icon) return false;
    const model::BlockList& old = source.blocks;
    const model::BlockList& now = document.blocks;
    // A block added or removed moves the rows of every heading after it.
    if (old.size() != now.size()) return false;
    const auto [prefix, suffix] = model::BlockList::shared_ends(old, now);
    if (prefix == now.size()) return true;
    // Same sizes: the replaced blocks sit at the same places in both lists,
    // and with no heading among them the fold state around them is the same.
    for (std::size_t i = prefix; i + suffix < now.size(); ++i) {
        std::uint64_t rows_before = 0, rows_now = 0;
        if (!rows_without_headings(old[i], rows_before) || !rows_without_headings(now[i], rows_now)) return false;
        if (rows_before != rows_now) return false;
    }
    return true;
}

std::vector<CatalogueRow> outline_rows(const model::Document& document) {
    std::vector<OutlineEntry> entries;
    std::uint64_t row = 0;
    collect_headings(document.blocks, row, true, entries);
    std::vector<CatalogueRow> rows;
    if (entries.empty()) return rows;
    const auto numbers = model::heading_numbers(document.blocks);
    std::vector<std::uint8_t> levels;
    for (const OutlineEntry& e : entries) levels.push_back(e.level);
    std::ranges::sort(levels);
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());

    rows.reserve(entries.size() + 1);
    std::string title = settings::display_title(document.title.text);
    if (document.icon) title = *document.icon + " " + title;
    rows.push_back({std::make_shared<const std::string>(std::move(title)), 0, 1, 0, false});
    for (OutlineEntry& e : entries) {
        std::string text = std::move(e.text);
        if (auto it = numbers.find(e.block); it != numbers.end()) text = it->second + " " + text;
        std::ranges::replace(text, '\n', ' ');
        const auto depth = static_cast<std::uint64_t>(std::ranges::lower_bound(levels, e.level) - levels.begin()) + 1;
        rows.push_back({std::make_shared<const std::string>(std::move(text)), e.block, depth, e.row, e.level == 1});
    }
    return rows;
}

std::vector<ListRow> visible_rows(std::span<const CatalogueRow> rows, const std::set<BlockId>& folded) {
    std::vector<ListRow> out;
    out.reserve(rows.size());
    std::optional<std::uint64_t> hiding_below;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CatalogueRow& r = rows[i];
        if (hiding_below) {
            if (r.depth > *hiding_below) continue;
            hiding_below.reset();
        }
        const bool foldable = r.block != 0 && i + 1 < rows.size() && rows[i + 1].depth > r.depth;
        if (foldable && folded.contains(r.block)) hiding_below = r.depth;
        out.push_back({r, foldable});
    }
    return out;
}

std::optional<std::size_t> enclosing_entry_index(const page::PageItems& items, const model::BlockList& blocks,
                                                 BlockId block) {
    const auto path = editor::find_path(blocks, block);
    if (!path) return std::nullopt;
    return page::enclosing_item(items, render::item_path(*path));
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
