/*
 * Builds small documents for the editor tests and runs an EditorCore over them. Blocks are made
 * and nested by value, and a copy keeps its id, so a test can hold on to a local block and look up
 * its counterpart in the document by that id. Editing takes the finished document, sets the caret
 * or selection directly and reads results back from the core.
 */
#pragma once

#include "core/editor/editor.hpp"

namespace velto::editor::testing {

inline Block para(std::string_view text = "") { return Block::paragraph(text); }

inline Block heading(std::uint8_t level, bool folded = false, std::string_view text = "h") {
    Block b = Block::of_kind(BlockKind::Heading{level, false});
    b.text = RichText::plain(text);
    b.folded = folded;
    return b;
}

// The children go after those the parent already has. They are copies, so a later change to a
// child's local does not reach the parent.
inline Block with(Block parent, std::initializer_list<Block> children) {
    for (const Block& child : children) parent.children.push_back(child);
    return parent;
}

inline Block container(BlockKind kind, std::initializer_list<Block> children) {
    return with(Block::of_kind(std::move(kind)), children);
}

// A rows x cols table whose cells each hold one paragraph.
inline Block table(std::size_t rows, std::size_t cols) {
    Table t;
    t.widths.assign(cols, 100.0f);
    for (std::size_t r = 0; r < rows; ++r) {
        auto& row = t.rows.emplace_back();
        for (std::size_t c = 0; c < cols; ++c) row.push_back(model::TableCell::create());
    }
    return Block::of_kind(std::move(t));
}

inline Table& table_of(Block& b) { return model::get<Table>(b.kind); }
inline const Table& table_of(const Block& b) { return model::get<Table>(b.kind); }

inline Document doc_of(std::initializer_list<Block> blocks, std::string_view title = "") {
    Document doc;
    doc.title = RichText::plain(title);
    for (const Block& b : blocks) doc.blocks.push_back(b);
    return doc;
}

inline std::vector<BlockId> ids(const std::vector<VisibleBlock>& order) {
    std::vector<BlockId> out;
    for (const auto& v : order) out.push_back(v.id);
    return out;
}

}  // namespace velto::editor::testing

namespace velto::editor::testing {

inline Block of(BlockKind kind, std::string_view text = "") {
    Block b = Block::of_kind(std::move(kind));
    b.text = RichText::plain(text);
    return b;
}

inline BlockKind callout_kind(std::string emoji) {
    BlockKind::Callout kind;
    kind.emoji = std::move(emoji);
    return kind;
}

inline Block divider() { return Block::of_kind(BlockKind::Divider{}); }
inline Block image() { return Block::of_kind(velto::model::ImageBlock{}); }

// The block must be a table and the indices must exist. The reference leads into table_block, so a
// test that replaces a cell's block does it before doc_of copies the table.
inline Block& cell_block(Block& table_block, std::size_t row, std::size_t col, std::size_t index = 0) {
    return table_of(table_block).rows[row][col].blocks[index];
}

// An editing state on a still clock, so that merging depends on kind and block only.
struct Editing {
    EditorCore core;
    explicit Editing(Document doc) : core(std::move(doc)) {
        core.clock = [] { return std::chrono::steady_clock::time_point{}; };
    }
    void caret(BlockId id, std::size_t offset) { core.selection = Selection::caret({id, offset}); }
    // The second position is the head, the end that stays when a selection collapses.
    void select(BlockId a, std::size_t ao, BlockId h, std::size_t ho) { core.selection = Selection{{a, ao}, {h, ho}}; }
    std::string text(BlockId id) const {
        const RichText* t = core.text_block(id);
        // Keeps a block that has no text apart from one whose text is empty.
        return t ? t->text : "<none>";
    }
    const Block* block(BlockId id) const { return core.block(id); }
    const BlockList& top() const { return core.document.blocks; }
    TextPos head() const { return core.selection.head; }
};

}  // namespace velto::editor::testing
