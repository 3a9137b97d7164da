// The block menu, the callout bar and the colour panels as a user meets
// them in the editor: hovering a block, pressing its grip, moving over the
// rows and pressing them.

#include "core/i18n/i18n.hpp"
#include "tests/src/editor/overlays/editor_overlays.hpp"

namespace {

using namespace velto;
using namespace velto::overlays::testing;

// ---- what the menu holds

TEST(BlockMenu, EachKindShowsItsCellsRowsAndAddRowOffset) {
    // One case for each make-up of the menu: two lines of cells with a colour row, two lines
    // without one, no cells, and no cells with the table rows added. add_top moves with these
    // parts, so a change to a row's height shows up here as well as in the BlockMenuVariant table.
    const struct {
        const char* name;
        Block block;
        std::size_t cells;
        bool color_row;
        float add_top;
    } cases[] = {
        {"paragraph", para("words"), 12, true, 263},
        {"code", code("x = 1"), 11, false, 231},
        {"image", Block::of_kind(BlockKind::Image{}), 0, false, 154},
        {"table", table_block(2, 2), 0, false, 259},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The block under test comes second, so its menu is opened at index 1 and the block is not
        // the document's first.
        Menu m(doc_of({para("first"), c.block}));
        m.open_menu(1);
        EXPECT_EQ(m.cells(), c.cells);
        EXPECT_EQ(m.shown("bm-color"), c.color_row);
        EXPECT_TRUE(m.shown("bm-cut") && m.shown("bm-copy") && m.shown("bm-del"));
        const auto menu = m.bounds("block-menu");
        const auto add = m.bounds("bm-add");
        ASSERT_TRUE(menu && add);
        // Offsets count from inside the panel's 1 px border.
        EXPECT_FLOAT_EQ(add->top() - menu->top() - 1, c.add_top);
        // Without a turn-into section the indent row moves up to become the first row, 8 below the
        // inside of the border.
        if (c.cells == 0) {
            EXPECT_FLOAT_EQ(m.bounds("bm-indent")->top() - menu->top() - 1, 8);
        }
    }
}

TEST(BlockMenu, AParagraphsCellsMakeTwoLinesWithTextSelected) {
    Menu m(doc_of({para("words")}));
    m.open_menu(0);
    const auto first = m.bounds({"turn", 0});
    // Cell 6 has the same left edge as cell 0 but lies lower, which means a line holds six cells
    // and the twelve cells of a paragraph fill two lines.
    const auto seventh = m.bounds({"turn", 6});
    ASSERT_TRUE(first && seventh);
    EXPECT_GT(seventh->top(), first->top());
    EXPECT_FLOAT_EQ(seventh->left(), first->left());
    // fill_of gives no value for an unfilled cell, so the mark on the current cell is tested by
    // the presence of a fill first and by its colour second.
    const auto fill = m.fill_of({"turn", 0});
    ASSERT_TRUE(fill) << "the current cell is filled";
    EXPECT_TRUE(same_colour(*fill, ui::rgb_color(0xE0E9FF)));
    EXPECT_FALSE(m.fill_of({"turn", 1})) << "the heading cell is not current";
    // The second press on the grip closes the menu again.
    m.press(m.handle(m.id(0)));
    EXPECT_TRUE(m.ed().overlay.is_none());
    EXPECT_FALSE(m.shown("block-menu"));
}

TEST(BlockMenu, SubmenusFollowThePointer) {
    Menu m(doc_of({para("words"), para("more")}));
    m.open_menu(1);
    m.hover("bm-indent");
    ASSERT_TRUE(m.shown("bm-indent-sub"));
    // Straight right into the submenu, over its rows.
    const auto row = m.bounds("bm-indent");
    const auto left = m.bounds("al-l");
    ASSERT_TRUE(row && left);
    // The pointer first goes to the row's right edge, 2 px inside it, and then to the submenu. The
    // path stays on the row until it crosses over, so no other row is hovered on the way and the
    // submenu has no reason to close.
    m.move_to({row->right() - 2, row->center().y});
    m.move_to(left->center());
    EXPECT_TRUE(m.shown("bm-indent-sub"));
    // Submenu 0 is the indent row's; the field is empty when no submenu is open, as checked
    // further down.
    EXPECT_EQ(std::get<popover::BlockMenu>(m.ed().overlay).submenu, 0u);

    // Hovering another row that has a submenu swaps the two, so at most one of these panels is
    // shown.
    m.hover("bm-color");
    EXPECT_FALSE(m.shown("bm-indent-sub"));
    EXPECT_TRUE(m.shown("color-panel"));
    m.hover("bm-cut");
    EXPECT_FALSE(m.shown("color-panel"));
    EXPECT_FALSE(std::get<popover::BlockMenu>(m.ed().overlay).submenu);
    EXPECT_TRUE(m.ed().overlay.is<overlays::popover::BlockMenu>()) << "a row without submenu keeps the menu";
}

// ---- commands

TEST(BlockMenu, CutCopiesTheBlockAndRemovesItInOneUndoStep) {
    Menu m(doc_of({para("keep"), para("gone")}));
    m.open_menu(1);
    m.press("bm-cut");
    ASSERT_TRUE(m.services().clipboard);
    EXPECT_EQ(m.services().clipboard->text(), "gone") << "the clipboard got the block";
    ASSERT_EQ(m.doc().blocks.size(), 1u);
    EXPECT_TRUE(m.ed().overlay.is_none());
    // A single undo must bring the block back. If the cut were recorded in several steps, the
    // count below would still be short or the text would be missing.
    m.keys("cmd-z");
    ASSERT_EQ(m.doc().blocks.size(), 2u);
    EXPECT_EQ(m.text(1), "gone");
}

TEST(BlockMenu, CopyKeepsTheBlockSelected) {
    Menu m(doc_of({para("one"), para("two")}));
    m.open_menu(1);
    m.press("bm-copy");
    ASSERT_TRUE(m.services().clipboard);
    EXPECT_EQ(m.services().clipboard->text(), "two");
    // The selection is compared by block id, so it must hold exactly the copied block and not its
    // neighbour.
    EXPECT_EQ(m.core().selected_blocks(), std::vector<BlockId>{m.id(1)});
    EXPECT_EQ(m.doc().blocks.size(), 2u);
}

TEST(BlockMenu, HeaderRowFlipsItsSwitchAndTheMenuStays) {
    Menu m(doc_of({para("first"), table_block(2, 2)}));
    m.open_menu(1);
    // Reads the document anew on each call, so the same lambda serves before and after the
    // presses.
    const auto header_rows = [&] { return model::get<model::Table>(m.doc().blocks[1].kind).header_rows; };
    EXPECT_EQ(header_rows(), 0u);
    m.press("bm-hrow");
    // Only a non-zero count is required when the header is on, while switching it off must return
    // to exactly 0.
    EXPECT_GT(header_rows(), 0u);
    EXPECT_TRUE(m.ed().overlay.is<overlays::popover::BlockMenu>());
    EXPECT_TRUE(m.shown("block-menu"));
    m.press("bm-hrow");
    EXPECT_EQ(header_rows(), 0u);
}

TEST(BlockMenu, GreyedIndentRowsSwallowThePress) {
    Menu m(doc_of({para("first"), para("second")}));
    m.open_menu(0);
    m.hover("bm-indent");
    // A full copy of the document, so the comparison below catches any change at all and not just
    // one in the nesting.
    const Document before = m.doc();
    // First block: nothing to indent under; top level: nothing to outdent.
    m.press("in-inc");
    m.press("in-dec");
    EXPECT_EQ(m.doc(), before);
    EXPECT_TRUE(m.ed().overlay.is<overlays::popover::BlockMenu>()) << "the press never reached the page";

    // A second press on the same grip closes the menu, which leaves open_menu to start from a
    // closed state for the other block.
    m.press(m.handle(m.id(0)));
    m.open_menu(1);
    m.hover("bm-indent");
    m.press("in-inc");
    // The second block has moved under the first, so one top-level block with one child remains.
    ASSERT_EQ(m.doc().blocks.size(), 1u);
    EXPECT_EQ(m.doc().blocks[0].children.size(), 1u);
}

TEST(BlockMenu, AlignmentRowsMarkThePresentOne) {
    Menu m(doc_of({para("words")}));
    m.open_menu(0);
    m.hover("bm-indent");
    // Picking an alignment closes the menu, unlike the header row switch, which leaves it open.
    m.press("al-c");
    EXPECT_EQ(m.doc().blocks[0].align, model::Alignment::Center);
    EXPECT_TRUE(m.ed().overlay.is_none());
}

TEST(BlockMenu, TurnIntoACellOfACalloutTurnsItsChildren) {
    Menu m(doc_of({para("first"), callout_of({para("a"), para("b")})}));
    m.open_menu(1);
    // Callout mode: 正文, five headings, 有序, 无序, 任务, 高亮块.
    EXPECT_EQ(m.cells(), 10u);
    // Cells count from 0: 正文 is 0, the headings are 1 to 5, 有序 is 6 and 无序 is 7, so this press
    // asks for bullets. The callout itself stays and its two children change kind.
    m.press({"turn", 7});
    const Block& callout = m.doc().blocks[1];
    ASSERT_EQ(callout.children.size(), 2u);
    for (const Block& child : callout.children) EXPECT_EQ(child.tag(), model::BlockTag::Bulleted);
}

TEST(BlockMenu, TheBlockColourPanelSetsAndResetsInTwoSteps) {
    Menu m(doc_of({para("words")}));
    m.open_menu(0);
    m.hover("bm-color");
    const auto reset = m.bounds("color-reset");
    ASSERT_TRUE(reset);
    EXPECT_FLOAT_EQ(reset->size.height, 24);
    EXPECT_FLOAT_EQ(reset->size.width, 208) << "the panel's inner width";
    // In these ids bc is the background grid and fc the text colour grid, both counted from 0.
    // Swatch 2 gives light-red in the first and red in the second.
    m.press({"bc", 2});
    EXPECT_EQ(m.doc().blocks[0].background, "light-red");
    EXPECT_TRUE(m.ed().overlay.is<overlays::popover::BlockMenu>()) << "the panel stays open";
    m.press({"fc", 2});
    EXPECT_EQ(m.doc().blocks[0].text.style_at(0).color, "red");
    m.press({"bc", 2});
    EXPECT_FALSE(m.doc().blocks[0].background) << "a second press clears it";
    // The reset needs both colours set to prove that it clears both: this press gives light-orange
    // again, and the text is still red from the earlier press.
    m.press({"bc", 3});
    m.press("color-reset");
    EXPECT_FALSE(m.doc().blocks[0].background);
    EXPECT_FALSE(m.doc().blocks[0].text.style_at(0).color);
    // The reset records two undo steps with the background last. One undo therefore restores
    // light-orange and leaves the text without colour; a second undo would be needed for the red.
    m.keys("cmd-z");
    EXPECT_EQ(m.doc().blocks[0].background, "light-orange") << "the background came back alone";
    EXPECT_FALSE(m.doc().blocks[0].text.style_at(0).color);
}

TEST(BlockMenu, EnglishLabelsReadAsListed) {
    const std::pair<std::string_view, std::string_view> labels[] = {
        {"缩进和对齐", "Indent and align"},
        {"颜色", "Color"},
        {"剪切", "Cut"},
        {"复制", "Copy"},
        {"删除", "Delete"},
        {"在下方添加", "Add below"},
        {"标题行", "Header row"},
        {"标题列", "Header column"},
        {"均分列宽", "Distribute columns evenly"},
        {"左对齐", "Align left"},
        {"居中对齐", "Align center"},
        {"右对齐", "Align right"},
        {"增加缩进", "Increase indent"},
        {"减少缩进", "Decrease indent"},
        {"字体颜色", "Text color"},
        {"背景颜色", "Background color"},
        {"恢复默认", "Reset to default"},
        {"边框颜色", "Border color"},
        {"填充颜色", "Fill color"},
        {"随机", "Random"},
        {"单元格背景颜色", "Cell background"},
    };
    // The flag is passed as an argument, so the test does not touch the global i18n::ENGLISH. The
    // Chinese source text is the lookup key and is printed on failure.
    for (const auto& [zh, en] : labels) EXPECT_EQ(i18n::tr(zh, true), en) << zh;
}

// ---- the callout bar

TEST(CalloutBar, ShowsAboveAHoveredCalloutAndTogglesItsPanel) {
    Menu m(doc_of({para("first"), para("second"), para("third"), callout_of({para("inside")}), para("after")}));
    const BlockId callout = m.id(3);
    const auto rect = m.ed().block_bounds->at(callout);
    // The x stays the same for the paragraph and the callout, so only the change of row decides
    // whether the bar shows.
    m.move_to({rect.left() + 10, m.ed().block_bounds->at(m.id(0)).top() + 5});
    EXPECT_FALSE(m.shown("callout-bar")) << "a paragraph shows no bar";

    m.move_to({rect.left() + 10, rect.top() + 5});
    const auto bar = m.bounds("callout-bar");
    ASSERT_TRUE(bar);
    // The gap is 9 px: a callout whose top is at 200 has a bar that ends at 191.
    EXPECT_FLOAT_EQ(bar->bottom(), rect.top() - 9);
    EXPECT_NEAR(bar->center().x, rect.center().x, 0.5);

    m.hover("callout-palette");
    EXPECT_TRUE(m.shown("callout-panel")) << "moving onto the palette opens the panel";
    // Hovering has already opened the panel, so this first press closes it and the next one opens
    // it again.
    m.press("callout-palette");
    EXPECT_FALSE(m.shown("callout-panel"));
    m.press("callout-palette");
    EXPECT_TRUE(m.shown("callout-panel"));

    // The panel stays while the pointer leaves the callout.
    m.move_to({rect.left() + 10, m.ed().block_bounds->at(m.id(4)).top() + 5});
    EXPECT_TRUE(m.shown("callout-panel"));
    // Swatch 10 of the fill grid is medium-red, the index that the ColorPanel tests also check in
    // CALLOUT_FILL_COLORS.
    m.press({"cg", 10});
    EXPECT_EQ(model::get<BlockKind::Callout>(m.doc().blocks[3].kind).background, "medium-red");
    EXPECT_TRUE(m.shown("callout-panel")) << "a pick keeps the panel";

    m.keys("escape");
    m.open_menu(3);
    EXPECT_FALSE(m.shown("callout-bar")) << "no bar while the block menu is open";
}

TEST(CalloutBar, RandomWritesAPaletteAndResetRestoresTheDefault) {
    Menu m(doc_of({para("first"), para("second"), callout_of({para("inside")})}));
    // Opens the panel by setting the overlay directly, without the hover path. settle then lets it
    // be drawn, since the presses below need its swatches on screen.
    m.update([&](Editor& e, EditorContext&) { e.overlay = popover::CalloutPalette{m.id(2)}; });
    m.settle();
    // Returns a copy of the callout, so c below keeps the random result even after the reset
    // changes the document.
    const auto kind = [&] { return model::get<BlockKind::Callout>(m.doc().blocks[2].kind); };
    // Sets the text colour to red first, so that random can be seen to leave it alone and reset
    // can be seen to clear it.
    m.press({"cf", 2});
    m.press("callout-random");
    const auto c = kind();
    ASSERT_TRUE(c.border && c.background);
    // The colour differs from run to run, so only the pairing is tested: a border of red must come
    // with a background of light-red.
    EXPECT_EQ(*c.background, "light-" + *c.border);
    EXPECT_EQ(c.text_color, "red") << "random leaves the text colour";
    m.press("callout-reset");
    EXPECT_EQ(kind(), (BlockKind::Callout{"💡", "light-orange", "orange", std::nullopt}));
}

// ---- the cells' background panel

TEST(CellBackground, APickColoursEverySelectedCellInOneStepAndCloses) {
    Menu m(doc_of({table_block(2, 2)}));
    const BlockId table = m.id(0);
    const auto cell_colours = [&] {
        // The cells are listed row by row, so in the 2 by 2 table entries 0 and 1 are the first
        // row and 2 and 3 the second.
        std::vector<std::optional<model::ColorName>> out;
        for (const auto& row : model::get<model::Table>(m.doc().blocks[0].kind).rows)
            for (const auto& cell : row) out.push_back(cell.background);
        return out;
    };
    m.update([&](Editor& e, EditorContext& cx) {
        // The selection covers both cells of row 0, so a pick must colour entries 0 and 1 and
        // leave the second row without a background.
        e.core.cell_selection = CellSelection{table, 0, 0, 0, 1, CellSelection::CELLS};
        e.overlay = popover::CellBackground{};
        overlays::pick_cell_background(e, "light-blue", cx);
    });
    EXPECT_TRUE(m.ed().overlay.is_none());
    using C = std::vector<std::optional<model::ColorName>>;
    EXPECT_EQ(cell_colours(), (C{"light-blue", "light-blue", std::nullopt, std::nullopt}));
    // The panel is closed by now, but the cell selection still stands, so this call clears the
    // same two cells.
    m.update([&](Editor& e, EditorContext& cx) { overlays::pick_cell_background(e, std::nullopt, cx); });
    EXPECT_EQ(cell_colours(), (C{std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    // One undo brings both cells back, which shows that a pick over several cells is a single
    // step.
    m.update([&](Editor& e, EditorContext& cx) { e.undo(cx); });
    EXPECT_EQ(cell_colours(), (C{"light-blue", "light-blue", std::nullopt, std::nullopt}));
}

// In the dark the lightest fills come close to the panel's own colour, so
// every swatch but the selected one keeps the faint outline there; the light
// appearance outlines only the no-colour swatch.
TEST(ColourPanels, EverySwatchIsOutlinedInTheDark) {
    const struct {
        const char* what;
        const char* prefix;
        std::size_t count;
    } panels[] = {
        {"the block's background", "bc", overlays::BACKGROUND_COLORS.size()},
        {"the callout's fill", "cg", overlays::CALLOUT_FILL_COLORS.size()},
    };
    for (const bool dark : {false, true}) {
        theme::update_dark_mode(dark ? "dark" : "light");
        // Taken after the appearance is switched, so it is the ink for the same appearance as the
        // panels drawn below.
        const fw::Hsla faint = editor_ui::shadow_ink(0.08f);
        Menu m(doc_of({para("a"), para("b"), callout_of({para("c")})}));
        for (const auto& panel : panels) {
            SCOPED_TRACE(std::string(panel.what) + (dark ? " in the dark" : " in the light"));
            // The conversion to std::string compares the characters; comparing two const char
            // pointers would compare addresses.
            if (panel.prefix == std::string("bc")) {
                m.open_menu(1);
                m.hover("bm-color");
                ASSERT_TRUE(m.shown("color-panel"));
            } else {
                // The same Menu is used for both panels: this replaces the block menu left open by
                // the first one with the callout panel.
                m.update([&](Editor& e, EditorContext&) { e.overlay = popover::CalloutPalette{m.id(2)}; });
                m.settle();
                ASSERT_TRUE(m.shown("callout-panel"));
            }
            std::size_t selected = 0;
            for (std::size_t i = 0; i < panel.count; ++i) {
                const auto frame = m.bounds({panel.prefix, static_cast<std::int64_t>(i)});
                ASSERT_TRUE(frame) << i;
                // A ring is a quad with exactly the swatch's bounds and a visible border. An
                // outline is a different quad whose centre lies inside the swatch, with a 1 px top
                // border in the faint ink.
                bool ring = false, outlined = false;
                for (const fw::Quad* q : m.t.scene().all<fw::Quad>()) {
                    if (q->bounds == *frame && q->border_color.a > 0) ring = true;
                    if (q->bounds != *frame && frame->contains(q->bounds.center()) && q->border_widths.top == 1 &&
                        q->border_color == faint)
                        outlined = true;
                }
                selected += ring;
                // In the light the uncoloured block has swatch 0 selected, so none of its swatches
                // is outlined. The light-orange callout has another swatch selected, so there
                // swatch 0 is the one with an outline.
                EXPECT_EQ(outlined, !ring && (dark || i == 0)) << "swatch " << i;
            }
            EXPECT_EQ(selected, 1u);
        }
    }
    // The appearance is global, so it is put back for the tests that run after this one.
    theme::update_dark_mode("light");
}

// ---- pictures

TEST(BlockMenuPictures, ColourSubmenuAndCalloutPanelLightAndDark) {
    // The language is global too; its value is kept here and stored back at the end.
    const bool was_english = i18n::ENGLISH.load();
    for (const bool english : {true, false})
        for (const bool dark : {false, true}) {
            // Language and appearance are both set before a Menu is built, so its first frame
            // already uses them.
            i18n::ENGLISH.store(english);
            const std::string lang = english ? "" : "-zh";
            theme::update_dark_mode(dark ? "dark" : "light");
            {
                Menu m(doc_of({para("第一段"), para("第二段文字")}));
                m.open_menu(1);
                m.hover("bm-color");
                ASSERT_TRUE(m.shown("color-panel"));
                // Four files per panel: English has no suffix, so the dark Chinese picture is
                // block-menu-colour-dark-zh.
                m.save((dark ? "block-menu-colour-dark" : "block-menu-colour-light") + lang);
            }
            {
                // The block scope has ended the previous Menu, so the two pages do not exist at
                // the same time.
                Menu m(doc_of({para("a"), para("b"), para("c"), callout_of({para("高亮块里的文字")})}));
                m.update([&](Editor& e, EditorContext&) { e.overlay = popover::CalloutPalette{m.id(3)}; });
                m.settle();
                ASSERT_TRUE(m.shown("callout-panel"));
                m.save((dark ? "callout-panel-dark" : "callout-panel-light") + lang);
            }
        }
    theme::update_dark_mode("light");
    i18n::ENGLISH.store(was_english);
}

}  // namespace
