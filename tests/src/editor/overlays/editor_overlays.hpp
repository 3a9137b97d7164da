/*
 * Builds the test page that the menu tests drive, along with helpers that make table and callout
 * blocks. Menu hands a document to PageFixture, then opens the block menu by pressing a block's
 * handle and checks both the editor's overlay state and the drawn element. Tests call open_menu
 * before cells, since cells counts what is shown at that moment.
 */
#pragma once
// The editor with its page and overlay layer, as a user meets the menus and
// toolbars: hover, press, drag and type through the test platform.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/theme/theme.hpp"
#include "src/editor/overlays/block_menu.hpp"
#include "tests/src/editor/page_fixture.hpp"

namespace velto::overlays::testing {

using namespace velto::editor;
using namespace velto::editor::testing;

struct Menu : PageFixture {
    explicit Menu(Document doc) : PageFixture(std::move(doc), "overlays") {}
    fw::ElementId handle(BlockId b) { return handle_of(b); }
    void open_menu(std::size_t block) {
        press_handle(id(block));
        ASSERT_TRUE(ed().overlay.is<overlays::popover::BlockMenu>());
        ASSERT_TRUE(shown("block-menu"));
    }
    // Counts up from 0 and stops at the first id not shown, so a panel without cell 0 gives 0.
    std::size_t cells() {
        std::size_t n = 0;
        while (shown({"turn", static_cast<std::int64_t>(n)})) ++n;
        return n;
    }
};

inline Block table_block(std::size_t rows, std::size_t cols) {
    model::Table t;
    t.widths.assign(cols, 120);
    for (std::size_t r = 0; r < rows; ++r) {
        std::vector<model::TableCell> row;
        for (std::size_t c = 0; c < cols; ++c) row.push_back(model::TableCell::create());
        t.rows.push_back(std::move(row));
    }
    return Block::of_kind(std::move(t));
}

inline Block callout_of(std::vector<Block> children) {
    Block b = Block::of_kind(BlockKind::Callout{"💡", "light-orange", "orange", std::nullopt});
    for (auto& c : children) b.children.push_back(std::move(c));
    return b;
}

// Compares after conversion to 8-bit channels, so float differences that vanish there do not
// count.
inline bool same_colour(fw::Hsla a, fw::Hsla b) { return fw::to_rgba8(a) == fw::to_rgba8(b); }

}  // namespace velto::overlays::testing
