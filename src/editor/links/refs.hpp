#pragma once
// The panel of links between documents under the last block: the documents
// that mention this one, with the lines where they do, and the documents
// this one mentions.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/element.hpp"
#include "src/editor/view.hpp"

namespace velto::links {

inline constexpr std::uint8_t TAB_REFERENCES = 0;
inline constexpr std::uint8_t TAB_BACK_REFERENCES = 1;
inline constexpr std::size_t ALL_ROWS_UP_TO = 12;
inline constexpr std::size_t FOLDED_ROWS = 10;
// Reference rows are numbered from here, so they never share ids with back-reference rows.
inline constexpr std::size_t REFERENCE_ROW_BASE = 1000;

// One referring document with its mention lines, in the order they came.
struct ReferringDoc {
    std::string id;
    std::vector<const model::MentionRef*> lines;
};
std::vector<ReferringDoc> group_backlinks(const std::vector<editor::Backlink>& backlinks);

struct RefsView {
    bool shown = false;
    std::uint8_t tab = TAB_BACK_REFERENCES;
    std::size_t count = 0;  // entries of the selected tab
    std::size_t rows = 0;   // of them shown
    bool more = false;      // "查看更多"
    bool operator==(const RefsView&) const = default;
};
RefsView refs_view(const editor::DocDirectory& directory, std::size_t referring_docs);

// Absent when the document hides the panel or links nowhere either way.
std::optional<fw::AnyElement> render_refs_panel(editor::Editor& editor, fw::Window& window, editor::EditorContext& cx);

}  // namespace velto::links
