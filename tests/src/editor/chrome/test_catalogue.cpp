// The table of contents: the outline of a document, folding in the panel and
// jumping to a heading.

#include <gtest/gtest.h>

#include <functional>

#include "src/editor/catalogue_list.hpp"
#include "src/editor/render/catalogue.hpp"
#include "tests/src/editor/chrome/chrome_helpers.hpp"

namespace velto::editor {
namespace {

using namespace testing;
using catalogue::CatalogueRow;

Block heading(std::uint8_t level, std::string_view text, bool numbered = false) {
    return of_kind(BlockKind::Heading{level, numbered}, text);
}
Block folded(Block b) {
    b.folded = true;
    return b;
}
Block callout(BlockList children) {
    return of_kind(BlockKind::Callout{"💡", std::nullopt, std::nullopt, std::nullopt}, "", std::move(children));
}
// Builds a table of one row and one cell, the smallest one that can hold a block.
Block table_with(Block inside) {
    model::Table t;
    t.widths = {100};
    model::TableCell cell;
    cell.blocks.push_back(std::move(inside));
    t.rows.push_back({std::move(cell)});
    return Block::of_kind(BlockKind(std::move(t)));
}
// The block sits two levels down, grid then column, so a search has to pass through both to find
// it.
Block grid_with(Block inside) {
    Block col = Block::of_kind(BlockKind::Column{1});
    col.children.push_back(std::move(inside));
    Block grid = Block::of_kind(BlockKind::Grid{});
    grid.children.push_back(std::move(col));
    return grid;
}

// Writes the outline as one string so that a case can state it in a line. A row at depth 2 called
// D that is not top level becomes ">D|", and a level 1 heading A becomes "A!|". Depths start at 1:
// the subtraction is unsigned, so a depth of 0 would wrap and ask for an impossibly long string.
std::string outline_of(const Document& d) {
    std::string out;
    for (const CatalogueRow& r : catalogue::outline_rows(d))
        out += std::string(r.depth - 1, '>') + *r.text + (r.top_level ? "!" : "") + "|";
    return out;
}

TEST(Outline, FollowsTheHeadingsOfTheDocument) {
    // The last case compares against the English word for a missing title, so the language has to
    // be fixed first.
    i18n::ENGLISH.store(true);
    struct Case {
        const char* what;
        Document doc;
        const char* want;
    };
    Document with_icon = doc_of({heading(1, "A")}, "Notes");
    with_icon.icon = "📘";
    // Depth is the rank of a level among the levels in use, so 2 and 4 become depths 1 and 2 with
    // no gap. The "!" goes with heading level 1, not with depth 1: B in the second case has depth
    // 1 and no mark. The title line comes first, and only when the document has at least one
    // heading.
    Case cases[] = {
        {"no headings, no title line", doc_of({para("x")}, "T"), ""},
        {"levels 2 and 4 rank 1 and 2", doc_of({heading(2, "B"), heading(4, "D"), heading(2, "E")}, "T"), "T|B|>D|E|"},
        {"quotes and columns are searched, callouts and tables not",
         doc_of({of_kind(BlockKind::Quote{}, "", model::BlockList{heading(1, "in quote")}),
                 grid_with(heading(1, "in column")), callout(model::BlockList{heading(1, "in callout")}),
                 table_with(heading(1, "in table"))},
                "T"),
         "T|in quote!|in column!|"},
        {"automatic numbers lead the text",
         doc_of({heading(1, "One", true), heading(2, "Alpha", true), heading(2, "Beta", true)}, "T"),
         "T|1. One!|>1.1 Alpha|>1.2 Beta|"},
        {"a line break reads as a space", doc_of({heading(3, "two\nlines")}, "T"), "T|two lines|"},
        {"the title line shows the icon", std::move(with_icon), "📘 Notes|A!|"},
        {"an empty title is untitled", doc_of({heading(1, "A")}, "  "), "Untitled|A!|"},
    };
    for (const Case& c : cases) EXPECT_EQ(outline_of(c.doc), c.want) << c.what;
}

// An entry's row is the page item that shows its heading, or the last one
// before it when the heading is inside a container or folded away.
TEST(Outline, RowsCountThePageRowsUpToEachHeading) {
    Block parent = para("parent");
    parent.children = model::BlockList{heading(2, "child row")};
    Block hiding = folded(heading(1, "folded"));
    Document d = doc_of({heading(1, "first"), std::move(parent),
                         of_kind(BlockKind::Quote{}, "", model::BlockList{heading(2, "in quote")}), std::move(hiding),
                         heading(2, "hidden"), heading(1, "last")});
    std::vector<std::uint64_t> rows;
    for (const CatalogueRow& r : catalogue::outline_rows(d)) rows.push_back(r.row);
    // The page items are header 0, first 1, parent 2, child row 3, quote 4, folded 5 and last 6.
    // The heading in the quote takes the quote's 4. The hidden heading lies under the folded one
    // and has no item, so it repeats 5.
    EXPECT_EQ(rows, (std::vector<std::uint64_t>{0, 1, 3, 4, 5, 5, 6}));

    // The same rows are the page items, and a block finds the item holding it.
    render::PageWalkInput in;
    // The walk input points at the document's blocks without owning them, so d has to stay alive
    // and unchanged while it is used.
    in.blocks = &d.blocks;
    const render::PageWalk walk = render::walk_page(in);
    for (const CatalogueRow& r : catalogue::outline_rows(d)) {
        // The title line has id 0 and stands for no block. The other two have no page item of
        // their own; the one in the quote is looked up separately below.
        if (r.block == 0 || *r.text == "hidden" || *r.text == "in quote") continue;
        EXPECT_EQ(catalogue::enclosing_entry_index(walk.items, d.blocks, r.block), r.row) << *r.text;
    }
    const BlockId in_quote = d.blocks[2].children[0].id;
    EXPECT_EQ(catalogue::enclosing_entry_index(walk.items, d.blocks, in_quote), 4u) << "the quote's row holds it";
    // An id that is nowhere in the document gives no index, so callers have to test the result
    // before using it.
    EXPECT_FALSE(catalogue::enclosing_entry_index(walk.items, d.blocks, 987654321));
}

TEST(Outline, AFoldedEntryHidesTheDeeperRowsAfterIt) {
    auto row = [](std::string label, BlockId id, std::uint64_t depth) {
        return CatalogueRow{std::make_shared<const std::string>(std::move(label)), id, depth, 0, depth == 1};
    };
    const std::vector<CatalogueRow> rows = {row("T", 0, 1),   row("A", 1, 1), row("A.1", 2, 2), row("A.1.a", 3, 3),
                                            row("A.2", 4, 2), row("B", 5, 1), row("B.1", 6, 2)};
    // Joins the labels of the rows still shown, with a "+" after each one that has deeper rows
    // below it. The mark comes from the full list, so a folded entry keeps its "+" while its rows
    // are hidden.
    auto labels = [&](const std::set<BlockId>& folded) {
        std::string out;
        for (const auto& r : catalogue::visible_rows(rows, folded)) out += *r.row.text + (r.foldable ? "+ " : " ");
        return out;
    };
    EXPECT_EQ(labels({}), "T A+ A.1+ A.1.a A.2 B+ B.1 ");
    // Folding A.1 at depth 2 hides A.1.a at depth 3 and stops at A.2, the next row that is no
    // deeper.
    EXPECT_EQ(labels({2}), "T A+ A.1+ A.2 B+ B.1 ");
    // Folding A hides everything up to B. Id 6 is B.1, which has nothing below it, so its presence
    // in the set changes nothing.
    EXPECT_EQ(labels({1, 6}), "T A+ B+ B.1 ") << "a leaf does not fold";
    EXPECT_EQ(labels({0}), "T A+ A.1+ A.1.a A.2 B+ B.1 ") << "the title line does not fold";
}

// An edit keeps the outline only when rebuilding it would give the same rows;
// the document after each edit shares every block it did not change.
TEST(Outline, AnEditThatCannotChangeItKeepsIt) {
    Block list = of_kind(BlockKind::Bulleted{}, "item", model::BlockList{para("child")});
    const Document before = doc_of({heading(1, "A"), para("p"), list, callout(model::BlockList{para("in callout")}),
                                    table_with(para("cell")), heading(2, "B"), para("q")},
                                   "T");
    struct Case {
        const char* what;
        std::function<void(Document&)> edit;
        bool kept;
    };
    // The edits address blocks by index: 0 heading A, 1 paragraph, 2 list item, 3 callout, 4
    // table, 5 heading B, 6 paragraph. Rows also carry page row numbers, so an edit can leave
    // every heading alone and still invalidate the outline: adding a child to the list item pushes
    // B one row down, and folding that item pulls B up.
    const Case cases[] = {
        {"a character typed in a paragraph", [](Document& d) { d.blocks[1].text = model::RichText::plain("px"); },
         true},
        {"a paragraph replaced by another", [](Document& d) { d.blocks[6] = para("other"); }, true},
        {"text inside a callout and a table",
         [](Document& d) {
             d.blocks[3].children[0].text = model::RichText::plain("more");
             // Even a heading put into the cell keeps the outline, because tables are not
             // searched.
             d.blocks[4] = table_with(heading(1, "not listed"));
         },
         true},
        {"a character typed in a heading", [](Document& d) { d.blocks[0].text = model::RichText::plain("Ax"); }, false},
        {"a paragraph turned into a heading", [](Document& d) { d.blocks[1] = heading(3, "p"); }, false},
        {"a heading turned into a paragraph", [](Document& d) { d.blocks[5] = para("B"); }, false},
        {"a child added to a list item", [](Document& d) { d.blocks[2].children.push_back(para("second")); }, false},
        {"a list item folded", [](Document& d) { d.blocks[2].folded = true; }, false},
        {"a heading nested in a list item", [](Document& d) { d.blocks[2].children[0] = heading(2, "deep"); }, false},
        {"a block added", [](Document& d) { d.blocks.insert(d.blocks.begin() + 1, para("new")); }, false},
        {"the title", [](Document& d) { d.title = model::RichText::plain("T2"); }, false},
        {"the icon", [](Document& d) { d.icon = "📘"; }, false},
    };
    for (const Case& c : cases) {
        // The edit works on a copy, so `before` is the same starting point for every case.
        Document after = before;
        c.edit(after);
        const bool kept = catalogue::same_outline(catalogue::outline_source(before), after);
        EXPECT_EQ(kept, c.kept) << c.what;
        // A true answer is checked against a real rebuild, since a wrong one would leave stale
        // entries in the panel. A false answer only costs a rebuild, so it needs no such check.
        if (kept) {
            EXPECT_EQ(catalogue::outline_rows(after), catalogue::outline_rows(before)) << c.what;
        }
    }
}

TEST(Outline, OnlyARowThatDoesNotFitGetsATooltip) {
    struct Case {
        float text;
        float list;
        std::uint64_t depth;
        bool want;
    };
    // At depth 1 a 200 px list leaves 184 px for text, and a text of exactly that width still
    // fits. At depth 3 the limit has dropped to between 156 and 157 px, because deeper rows are
    // indented.
    const Case cases[] = {{184, 200, 1, false}, {184.5f, 200, 1, true}, {156, 200, 3, false}, {157, 200, 3, true}};
    for (const Case& c : cases)
        EXPECT_EQ(catalogue::row_needs_tooltip(c.text, c.list, c.depth), c.want) << c.text << " at depth " << c.depth;
}

// A fixture whose panel is pinned open from the start, so that its rows are laid out and can be
// found by element id.
struct PinnedPanel : EditorFixture {
    explicit PinnedPanel(Document d) : EditorFixture(std::move(d)) {
        update([](Editor& e, EditorContext& cx) {
            e.catalogue_pinned = true;
            cx.notify();
        });
    }
    bool has_row(std::size_t i) {
        return t.bounds_of(fw::ElementId("cat-row", static_cast<std::int64_t>(i))).has_value();
    }
    // Counts up from 0 to the first id that is missing. This works because ids number the visible
    // rows without gaps: with A folded, B moves from id 4 to id 2.
    std::size_t rows() {
        std::size_t n = 0;
        while (has_row(n)) ++n;
        return n;
    }
};

TEST(CataloguePanel, FoldingAnEntryHidesItsDeeperRowsAndLeavesTheDocument) {
    PinnedPanel f(doc_of({heading(1, "A"), heading(2, "A1"), heading(2, "A2"), heading(1, "B")}, "T"));
    EXPECT_EQ(f.rows(), 5u);
    const Document before = f.doc().clone();
    // Row 0 is the title line, so 1 is A. Folding it leaves T, A and B.
    ASSERT_TRUE(f.t.simulate_click(fw::ElementId("cat-fold", 1)));
    EXPECT_EQ(f.rows(), 3u);
    EXPECT_EQ(f.doc(), before);
    EXPECT_EQ(f.count(0), 0u) << "folding in the panel is no edit";
    const fw::Bounds fold = *f.t.bounds_of(fw::ElementId("cat-fold", 1));
    const auto icons = svgs_in(f.t.scene(), fold);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].path, "editor-icons/triangle-right.svg");
    ASSERT_TRUE(f.t.simulate_click(fw::ElementId("cat-fold", 1)));
    EXPECT_EQ(f.rows(), 5u);
}

TEST(CataloguePanel, AnEntryUnderAFoldedHeadingUnfoldsItAndScrollsThere) {
    // The chapter is block 80 and its section block 81, far below the first screen, so the click
    // has to both unfold and scroll. The panel lists the section although the page hides it: row 0
    // is the title, 1 the chapter, 2 the section.
    std::vector<Block> blocks;
    for (int i = 0; i < 80; ++i) blocks.push_back(para("filler " + std::to_string(i)));
    blocks.push_back(folded(heading(1, "Chapter")));
    blocks.push_back(heading(2, "Section"));
    PinnedPanel f(doc_of(std::move(blocks), "T"));
    const BlockId section = f.id(81);
    ASSERT_TRUE(f.t.simulate_click(fw::ElementId("cat-row", 2)));
    f.t.run_until_idle();
    EXPECT_FALSE(f.doc().blocks[80].folded);
    EXPECT_EQ(f.count(0), 1u) << "the unfolded document is saved";
    EXPECT_EQ(f.ed().active_heading, section);
    const auto shown = f.t.bounds_of(fw::ElementId("editor-text", static_cast<std::int64_t>(section)));
    // The text element has bounds only once it is laid out, so this has to hold before the
    // position is compared with the viewport.
    ASSERT_TRUE(shown);
    const fw::Bounds view = f.ed().page_list->viewport();
    EXPECT_GE(shown->top(), view.top());
    EXPECT_LE(shown->bottom(), view.bottom());

    // The title line goes back to the top.
    ASSERT_TRUE(f.t.simulate_click(fw::ElementId("cat-row", 0)));
    EXPECT_EQ(f.ed().page_list->logical_scroll_top(), (fw::ListState::ScrollTop{0, 0}));
    // The title line belongs to no block, so id 0 marks it as the current entry.
    EXPECT_EQ(f.ed().active_heading, BlockId{0});
}

TEST(CataloguePanel, TheCurrentEntryFollowsTheScroll) {
    std::vector<Block> blocks{heading(1, "First")};
    for (int i = 0; i < 60; ++i) blocks.push_back(para("filler " + std::to_string(i)));
    blocks.push_back(heading(1, "Second"));
    for (int i = 0; i < 60; ++i) blocks.push_back(para("more " + std::to_string(i)));
    PinnedPanel f(doc_of(std::move(blocks), "T"));
    const BlockId second = f.id(61);
    f.update([](Editor& e, EditorContext& cx) {
        // Item 0 is the header, so a block's item is its index plus one. Second is block 61 and
        // item 62; scrolling to item 63 puts it just above the top edge, and it is still current
        // as the last heading passed.
        e.page_list->scroll_to({63, 0});
        cx.notify();
    });
    // The current entry is read only after a frame has been painted at the new position and the
    // pending work has run.
    f.t.window()->refresh();
    f.t.run_until_idle();
    EXPECT_EQ(f.ed().active_heading, second);
    f.update([](Editor& e, EditorContext& cx) {
        // Item 3 is the second filler, above Second again, so the entry falls back to First.
        e.page_list->scroll_to({3, 0});
        cx.notify();
    });
    f.t.window()->refresh();
    f.t.run_until_idle();
    EXPECT_EQ(f.ed().active_heading, f.id(0));
}

TEST(CataloguePanel, Pictures) {
    Document d = doc_of({heading(1, "第一章 总览"), para("正文"), heading(2, "1.1 背景与目标"),
                         heading(3, "一个很长很长的三级标题，放不下时应当截断并显示完整文字的提示"),
                         heading(2, "1.2 方案"), heading(1, "第二章 细节"), heading(2, "2.1 实现")},
                        "目录示例");
    d.icon = "📘";
    PinnedPanel f(std::move(d));
    // Declared after the fixture and so destroyed before it. The fixture has to exist first
    // because its app is used to build the services.
    RealFonts fonts(f);
    f.update([&](Editor& e, EditorContext& cx) {
        // Block 5 is the second chapter, so the pictures show one folded entry and its hidden
        // child next to the unfolded first chapter.
        e.toc_ui.collapsed.insert(f.id(5));
        cx.notify();
    });
    for (bool dark : {false, true}) {
        theme::update_dark_mode(dark ? "dark" : "light");
        i18n::ENGLISH.store(false);
        shoot(f, dark ? "catalogue-dark" : "catalogue-light");
    }
}

}  // namespace
}  // namespace velto::editor
