// The text and table toolbars as a user meets them: selecting with the
// mouse and the keyboard, pressing their buttons and drop-downs.

#include "core/i18n/i18n.hpp"
#include "src/editor/overlays/overlays.hpp"
#include "src/editor/overlays/toolbar.hpp"
#include "tests/src/editor/overlays/editor_overlays.hpp"

namespace {

using namespace velto;
using namespace velto::overlays::testing;

struct Bar : Menu {
    using Menu::Menu;
    fw::Bounds block_rect(std::size_t i) { return ed().block_bounds->at(id(i)); }
    // Settles before returning, so a caller can look for the bar straight away.
    void select_all_of(std::size_t i) {
        select({id(i), 0}, {id(i), text(i).size()});
        settle();
    }
    // Uses the overlays' own anchor lookup, so expected positions come from the same geometry the
    // popovers use. The result is empty when the position has no bounds.
    std::optional<fw::Bounds> caret_at(TextPos p) {
        return overlays::anchor_bounds(ed(), {overlays::AnchorKind::TextPosition, 0, p.block, p.offset});
    }
    // Active buttons draw their icon in blue (the fill is hidden while hovered).
    bool active(const fw::ElementId& id) {
        auto b = bounds(id);
        // A button that is not on screen also reads as inactive, so a false result alone does not
        // prove the button is there.
        if (!b) return false;
        // Icons carry no button id here, so they are matched by place: the first one whose centre
        // lies inside the button decides.
        for (const fw::SvgPrimitive* icon : t.scene().all<fw::SvgPrimitive>())
            if (b->contains(icon->bounds.center())) return same_colour(icon->color, ui::rgb_color(0x1456F0));
        return false;
    }
};

// Has to be wider than the 420 px drag below. A head that far right puts the bar's left edge,
// 212.5 before it, well past the block's left side, so the left clamp does not disturb the
// centring check.
const std::string LONG_LINE = "a line long enough to drag a fair way to the right across the page";

TEST(TextToolbar, AMouseSelectionShowsTheBarOnReleaseCentredOnTheDragEnd) {
    Bar m(doc_of({para("first line"), para(LONG_LINE)}));
    const fw::Bounds b = m.block_rect(1);
    const fw::Point from{b.left() + 2, b.center().y};
    const fw::Point to{b.left() + 420, b.center().y};
    m.t.simulate_mouse_down(from);
    m.t.simulate_mouse_move(to, fw::MouseButton::Left);
    // Settled with the button still down, so that the check for no bar looks at an up-to-date
    // window.
    m.settle();
    EXPECT_FALSE(m.core().selection.is_collapsed());
    EXPECT_FALSE(m.shown("toolbar")) << "not while the button is held";
    m.t.simulate_mouse_up(to);
    m.settle();
    const auto bar = m.bounds("toolbar");
    ASSERT_TRUE(bar);
    // The expected centre comes from the selection's head rather than the pointer's x, because a
    // selection ends at a character boundary and not at the exact pixel.
    const auto head = m.caret_at(m.core().selection.head);
    ASSERT_TRUE(head);
    EXPECT_NEAR(bar->left(), head->left() - 212.5f, 0.5f) << "centred on where the drag ended";
    EXPECT_NEAR(bar->size.width, 425, 0.5f);
    // Offset 0 serves for the line's top alone; the drag itself began 2 px into the block.
    const auto start = m.caret_at({m.id(1), 0});
    EXPECT_NEAR(bar->top(), start->top() - 45, 0.5f);
}

TEST(TextToolbar, TypingHidesTheBarAndExtendingShowsItAgain) {
    Bar m(doc_of({para("first line"), para("hello world")}));
    m.select({m.id(1), 0}, {m.id(1), 5});
    m.settle();
    ASSERT_TRUE(m.shown("toolbar"));
    // Typing replaces the selected word and leaves a bare caret, so there is nothing for the bar
    // to act on. The shift-right below then selects by keyboard, with no mouse release involved.
    m.type("x");
    m.settle();
    EXPECT_FALSE(m.shown("toolbar"));
    m.keys("shift-right");
    m.settle();
    EXPECT_FALSE(m.core().selection.is_collapsed());
    EXPECT_TRUE(m.shown("toolbar"));
}

TEST(TextToolbar, BoldIsActiveOnlyWhenEveryCharacterIsBold) {
    Bar m(doc_of({para("first line"), para("abcd")}));
    m.select({m.id(1), 0}, {m.id(1), 2});
    // Bolds the first two of four characters, which makes the full selection mixed.
    m.keys("cmd-b");
    m.select_all_of(1);
    EXPECT_FALSE(m.active("tb-b")) << "half bold";
    m.press("tb-b");
    // Offset 3 lies in the half that was plain: pressing on a mixed selection sets bold throughout
    // instead of taking it off.
    EXPECT_TRUE(m.doc().blocks[1].text.style_at(3).bold);
    EXPECT_TRUE(m.active("tb-b"));
    EXPECT_FALSE(m.active("tb-i"));
}

// The bar's link button and the shortcut open the same panel over the selection.
TEST(TextToolbar, TheLinkButtonOpensTheLinkPanelAsTheShortcutDoes) {
    const std::function<void(Bar&)> opens[] = {
        [](Bar& m) { m.press("tb-link"); },
        [](Bar& m) { m.keys("cmd-k"); },
    };
    // A new editor for each way of opening, since the panel is still open when a round ends.
    for (const auto& open : opens) {
        Bar m(doc_of({para("first line"), para("abcd")}));
        m.select_all_of(1);
        ASSERT_TRUE(m.shown("tb-link"));
        open(m);
        m.settle();
        EXPECT_TRUE(m.ed().overlay.is<overlays::popover::LinkPanel>());
        EXPECT_EQ(m.ed().overlay.block(), m.id(1));
        EXPECT_TRUE(m.shown("link-panel"));
    }
}

TEST(TextToolbar, TheTurnListStaysOnASecondPressAndMoreReplacesIt) {
    Bar m(doc_of({para("first line"), para("hello world")}));
    m.select_all_of(1);
    m.press("tb-turn");
    ASSERT_TRUE(m.shown("tb-turn-menu"));
    EXPECT_TRUE(m.shown({"tt", 11})) << "all twelve rows";
    m.press("tb-turn");
    EXPECT_TRUE(m.shown("tb-turn-menu"));
    m.press("tb-more");
    EXPECT_FALSE(m.shown("tb-turn-menu"));
    EXPECT_TRUE(m.shown("tb-more-menu"));
    // Pressing this while the More menu is open swaps the lists back. Row 2 is the level 2
    // heading, and picking it also closes the overlay.
    m.press("tb-turn");
    m.press({"tt", 2});
    EXPECT_EQ(m.doc().blocks[1].kind, BlockKind(BlockKind::Heading{2}));
    EXPECT_TRUE(m.ed().overlay.is_none());
}

TEST(TextToolbar, AFreshLetterHalfClearsTheTextColourAndSetsLightYellow) {
    Bar m(doc_of({para("first line"), para("hello")}));
    m.select_all_of(1);
    // The text is made red first, otherwise the missing colour checked below would prove nothing.
    // The remembered text colour is then reset, so the letter half acts as if no colour had been
    // picked yet.
    m.update([&](Editor& e, EditorContext& cx) { e.apply_colors(model::ColorChange::set("red"), {}, cx); });
    m.update([&](Editor& e, EditorContext&) { e.last_text_color.reset(); });
    m.settle();
    m.press({"tb-color", 0});
    const model::TextStyle s = m.doc().blocks[1].text.style_at(1);
    EXPECT_FALSE(s.color);
    EXPECT_EQ(s.background, "light-yellow");
    // Index 0 is the letter half, which applies at once; index 1 opens the panel.
    m.press({"tb-color", 1});
    EXPECT_TRUE(m.shown("color-panel"));
}

TEST(TextToolbar, NoBarForATitleSelectionOrUnderAnotherPopover) {
    Bar m(doc_of({para("first line"), para("hello")}, "A title"));
    // Block 0 is the title; body paragraphs have ids of their own.
    m.select({0, 0}, {0, 3});
    m.settle();
    EXPECT_FALSE(m.shown("toolbar")) << "title";
    m.select_all_of(1);
    ASSERT_TRUE(m.shown("toolbar"));
    m.update([&](Editor& e, EditorContext& cx) { e.open_link_panel(m.id(1), 0, 5, false, cx); });
    m.settle();
    EXPECT_FALSE(m.shown("toolbar")) << "the link panel is open";
}

TEST(TextToolbar, MoreMenuSearchesTheLibraryAndTheWeb) {
    Bar m(doc_of({para("one"), para("two 中文")}));
    // Spans both paragraphs, so the searched text joins them with a newline, which the web address
    // below carries as %0A.
    m.select({m.id(0), 0}, {m.id(1), m.text(1).size()});
    m.settle();
    m.press("tb-more");
    m.press("tm-search");
    ASSERT_EQ(m.count(2), 1u);
    EXPECT_EQ(std::get<event::SearchLibrary>(m.events.back()).text, "one\ntwo 中文");
    EXPECT_TRUE(m.ed().overlay.is_none());

    // Nothing is selected again here: the selection and its bar outlive the first search.
    m.press("tb-more");
    m.press("tm-web");
    const auto& urls = m.t.platform().services().opened_urls;
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0], "https://" + std::string(overlays::web_search_host()) + "/s?wd=one%0Atwo%20%E4%B8%AD%E6%96%87");
}

// ---- the table toolbar

struct TableBar : Bar {
    // The table follows one paragraph, so it is block 1, which table() and the checks below rely
    // on.
    explicit TableBar(std::size_t rows = 2, std::size_t cols = 2)
        : Bar(doc_of({para("above"), table_block(rows, cols)})) {}
    BlockId table() { return id(1); }
    // Writes the selection straight into the core instead of dragging, so it must notify for the
    // toolbar to be redrawn. Both corners are included: 0, 0 to 0, 1 is two cells.
    void select_cells(std::uint64_t r0, std::uint64_t c0, std::uint64_t r1, std::uint64_t c1, std::uint8_t mode) {
        update([&](Editor& e, EditorContext& cx) {
            e.core.cell_selection = CellSelection{table(), r0, c0, r1, c1, mode};
            cx.notify();
        });
        settle();
    }
};

TEST(TableToolbar, ASingleCellShowsMergeDisabledAndThePressGoesNowhere) {
    TableBar m;
    m.select_cells(0, 0, 0, 0, CellSelection::CELLS);
    ASSERT_TRUE(m.shown("table-toolbar"));
    EXPECT_FALSE(m.shown("toolbar")) << "never both bars";
    // A full copy, so a disabled press that changed anything in the document would show.
    const Document before = m.doc();
    m.press("ttb-merge");
    EXPECT_EQ(m.doc(), before);
    EXPECT_TRUE(m.core().cell_selection) << "the press did not reach the page";
    EXPECT_FALSE(m.shown("ttb-del"));

    // Two cells side by side enable the same button, and the left one ends up spanning both
    // columns.
    m.select_cells(0, 0, 0, 1, CellSelection::CELLS);
    m.press("ttb-merge");
    EXPECT_EQ(model::get<model::Table>(m.doc().blocks[1].kind).rows[0][0].colspan, 2u);
}

TEST(TableToolbar, WholeRowsOfferDeleteAndDeletingEveryRowRemovesTheTable) {
    TableBar m;
    // Covers both rows of the 2 by 2 table, so nothing of it is left after the delete and the
    // paragraph above is the one remaining block.
    m.select_cells(0, 0, 1, 1, CellSelection::ROWS);
    ASSERT_TRUE(m.shown("ttb-del"));
    m.hover("ttb-del");
    EXPECT_TRUE(m.ed().table_ui.delete_preview) << "the icon reddens";
    m.press("ttb-del");
    ASSERT_EQ(m.doc().blocks.size(), 1u);
    EXPECT_NE(m.doc().blocks[0].tag(), model::BlockTag::Table);
}

TEST(TableToolbar, TheBackgroundButtonTogglesItsPanel) {
    TableBar m;
    // Column 0 of both rows: the picked colour must reach these two cells and leave column 1
    // alone.
    m.select_cells(0, 0, 1, 0, CellSelection::CELLS);
    m.press("ttb-bg");
    ASSERT_TRUE(m.shown("cell-bg-panel"));
    m.press("ttb-bg");
    EXPECT_FALSE(m.shown("cell-bg-panel"));
    m.press("ttb-bg");
    m.press({"cbg", 2});
    EXPECT_FALSE(m.shown("cell-bg-panel")) << "a pick closes it";
    const auto& rows = model::get<model::Table>(m.doc().blocks[1].kind).rows;
    EXPECT_EQ(rows[0][0].background, "light-red");
    EXPECT_EQ(rows[1][0].background, "light-red");
    EXPECT_FALSE(rows[0][1].background);
    // Unlike the background button, a second press does not close this list.
    m.press("ttb-turn");
    m.press("ttb-turn");
    EXPECT_TRUE(m.shown("ttb-turn-menu")) << "the turn list stays open";
    // Row 11 exists in the text bar's list of twelve but not in the table's.
    EXPECT_FALSE(m.shown({"ttt", 11})) << "no callout row";
}

// ---- pictures

TEST(ToolbarPictures, TurnListMoreMenuAndRowModeLightAndDark) {
    const bool was_english = i18n::ENGLISH.load();
    for (const bool english : {true, false})
        for (const bool dark : {false, true}) {
            // Language and theme are global, so both are set before the editor is built and drawn.
            // Four combinations with three pictures each give twelve files, told apart by the
            // theme in the name and the -zh ending.
            i18n::ENGLISH.store(english);
            const std::string lang = english ? "" : "-zh";
            theme::update_dark_mode(dark ? "dark" : "light");
            {
                Bar m(doc_of({para("第一段"), para("选中这一段文字"), para("after")}));
                m.select_all_of(1);
                m.press("tb-turn");
                ASSERT_TRUE(m.shown("tb-turn-menu"));
                m.save((dark ? "text-toolbar-turn-dark" : "text-toolbar-turn-light") + lang);
                m.press("tb-more");
                ASSERT_TRUE(m.shown("tb-more-menu"));
                m.save((dark ? "text-toolbar-more-dark" : "text-toolbar-more-light") + lang);
            }
            {
                TableBar m(3, 3);
                // The whole middle row of three, in row mode, so the picture shows the wider bar
                // with its delete button.
                m.select_cells(1, 0, 1, 2, CellSelection::ROWS);
                ASSERT_TRUE(m.shown("table-toolbar"));
                m.save((dark ? "table-toolbar-rows-dark" : "table-toolbar-rows-light") + lang);
            }
        }
    // Later tests in the same process share these globals; the theme goes back to light, the
    // language to what it was on entry.
    theme::update_dark_mode("light");
    i18n::ENGLISH.store(was_english);
}

}  // namespace
