#pragma once
// The table of contents' rows on screen: a uniform list that builds only the
// rows in view, each a fold box and a title, and the two clicks that fold an
// entry in the panel or jump to its heading.

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "framework/app/elements.hpp"
#include "src/editor/render/catalogue.hpp"
#include "src/editor/view.hpp"

namespace velto::catalogue {

inline constexpr float ROW_INDENT = 14;

// What the row builder draws from; the rows are those left by folding.
struct RowsInput {
    std::shared_ptr<const std::vector<ListRow>> rows;
    std::set<BlockId> folded;
    float width = 0;
    fw::TextStyle text_style;
    std::optional<BlockId> current;
    fw::WeakEntity<editor::Editor> editor;
};

// The list element "catalogue-list", 30 px a row, scrolled through `scroll`.
fw::UniformList catalogue_list(std::size_t count, fw::RenderRange render_range,
                               std::shared_ptr<fw::UniformListScrollHandle> scroll);

// The row builder over a range of row indices.
fw::RenderRange render_rows(RowsInput input);

// Whether a title needs the tooltip with its full text: it is wider than
// the space left beside the indent and the fold box.
bool row_needs_tooltip(float text_width, float list_width, std::uint64_t depth);

// Folds or unfolds an entry in the panel; the document is not touched.
void on_fold_click(editor::Editor& ed, BlockId block, editor::EditorContext& cx);
// Makes the entry current and scrolls the page to it, unfolding what hides
// its heading; the title line scrolls the page to its top.
void on_row_click(editor::Editor& ed, BlockId block, editor::EditorContext& cx);

}  // namespace velto::catalogue
