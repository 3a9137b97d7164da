// The slash menu as a user meets it: typed after "/" or "、" in the editor,
// opened from the plus button, its rows, keys, submenus and insertions,
// drawn over the editor by a shell that adds the overlay layer.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "framework/label/label.hpp"
#include "framework/platform/test/test_app.hpp"
#include "src/editor/overlays/slash_menu.hpp"
#include "tests/src/editor/editor_fixture.hpp"

namespace {

using namespace velto;
using namespace velto::editor;
using namespace velto::editor::testing;

// The editor with the overlay layer above it, as the workspace will draw it.
struct Shell {
    fw::Entity<Editor> editor;
    // Keeps the observation that the SlashMenu constructor sets up. The overlays are drawn by the
    // shell and not by the editor, so a change in the editor has to notify the shell as well.
    fw::Subscription redraw;

    // The editor's view is added first and the overlays after it, which puts them on top. Both
    // share the editor's state: the overlays are built inside an update of the same entity whose
    // view lies underneath.
    fw::AnyElement render(fw::Window& window, fw::Context<Shell>& cx) {
        auto root = fw::div().id("shell").relative().size_full().bg(ui::surface_fill()).child(fw::AnyView(editor));
        (void)editor.update(cx.app(), [&](Editor& ed, EditorContext& ecx) {
            // The page records each block's rectangle; the blocks here are
            // single text lines, so their text rectangles stand in.
            for (const auto& [block, line] : *ed.layout)
                if (block != 0) (*ed.block_bounds)[block] = line.bounds;
            root.children(overlays::render_overlays(ed, window, ecx));
        });
        return fw::into_any(std::move(root));
    }
};

// Drives one editor window through simulated input. The helpers that act on it end in settle(), so
// a test can read element bounds and editor state straight after calling one.
struct SlashMenu {
    fw::TestApp t;
    fw::Entity<Shell> shell;

    explicit SlashMenu(Document doc, fw::Size window = {900, 700}) {
        (void)test_library();
        // A function-local static runs its initializer once per process, so the text system is
        // created by the first SlashMenu and shared by the later ones, while the services and
        // bindings below are set up anew for each.
        static const auto text_system = [] {
            auto ts = std::make_shared<fw::TextSystem>();
            fw::install_text_system(ts);
            return ts;
        }();
        text::install_app_services(text::testing::fake_services());
        // The actions are registered before the default bindings, which are given the same action
        // registry to work with. The view opens after both, so its first frame already has keys
        // and services.
        EXPECT_TRUE(shortcuts::register_actions(t.app().actions()));
        EXPECT_TRUE(input::bind_text_field_keys(t.app()));
        EXPECT_TRUE(shortcuts::default_editor_bindings(t.app().keymap(), t.app().actions()));
        shell = t.open_view<Shell>(window, [&](fw::Window& w, fw::Context<Shell>& cx) {
            Shell s;
            // The document is captured by reference and moved into the editor, so this lambda may
            // run just once, and before the constructor returns.
            s.editor =
                cx.app().make<Editor>([&](EditorContext& ecx) { return Editor::create(std::move(doc), 0, w, ecx); });
            s.redraw =
                cx.observe(s.editor, [](Shell&, const fw::Entity<Editor>&, fw::Context<Shell>& scx) { scx.notify(); });
            return s;
        });
        // Typed text and keystrokes go to the focused element, so the editor takes the focus
        // before any test sends input.
        ed().focus_handle.focus(*t.window());
        settle();
    }

    // Anchors resolve against the last frame's layout, so a change needs two frames.
    void settle() {
        // The first run finishes pending work and draws the change, which records the new layout.
        // The notification then forces a second frame, in which menus are placed against that
        // layout. With a single frame, bounds read by a test could belong to the previous state.
        t.run_until_idle();
        (void)shell.update(t.app(), [](Shell&, fw::Context<Shell>& cx) { cx.notify(); });
        t.run_until_idle();
    }
    // Casts away the constness of a plain read, so a change made through this reference notifies
    // nobody and draws no new frame. Tests read through it and make their changes through edit().
    Editor& ed() { return const_cast<Editor&>(shell.read(t.app()).editor.read(t.app())); }
    EditorCore& core() { return ed().core; }
    BlockId id(std::size_t i) { return core().document.blocks[i].id; }
    // Runs the change inside an update of the editor entity and notifies, so the observing shell
    // redraws too, then settles. The callback gets the editor and its context and may set the
    // selection or the overlay directly.
    template <class F>
    void edit(F&& fn) {
        (void)shell.read(t.app()).editor.update(t.app(), [&](Editor& e, EditorContext& cx) {
            fn(e, cx);
            cx.notify();
        });
        settle();
    }
    void caret(std::size_t block, std::size_t offset) {
        edit([&](Editor& e, EditorContext&) { e.core.selection = Selection::caret({id(block), offset}); });
    }
    // The text goes in as one input. The tests send the trigger and the query in separate calls,
    // so the menu is open and drawn before the query reaches it.
    void type(std::string text) {
        t.simulate_text(std::move(text));
        settle();
    }
    void keys(std::string_view sequence) {
        // A failed assertion in a helper returns from the helper alone: the test is marked as
        // failed but carries on with its next line. The same holds for hover() and press().
        ASSERT_TRUE(t.simulate_keystrokes(sequence)) << sequence;
        settle();
    }
    std::optional<fw::Bounds> bounds(const fw::ElementId& id) { return t.bounds_of(id); }
    // Tells whether the element was laid out in the last frame, not whether it can be seen: rows
    // scrolled out of the list's view have bounds too.
    bool shown(const fw::ElementId& id) { return bounds(id).has_value(); }
    // The index names a fixed menu entry, not a position among the rows now listed. Row 2 is the
    // level 2 heading whether or not a query hides its neighbours. The highlighted index, by
    // contrast, is a position in slash_menu_items().
    fw::ElementId row(std::int64_t index) { return {"slash", index}; }
    void hover(const fw::ElementId& id) {
        auto b = bounds(id);
        ASSERT_TRUE(b) << id.name;
        t.simulate_mouse_move(b->center());
        settle();
    }
    // Sends a button down and up at the centre without a mouse move first. The size pickers insert
    // the size last pointed at, so their tests hover a cell before pressing it.
    void press(const fw::ElementId& id) {
        auto b = bounds(id);
        ASSERT_TRUE(b) << id.name;
        t.simulate_mouse_down(b->center());
        t.simulate_mouse_up(b->center());
        settle();
    }
    // Sets the overlay directly instead of pressing the plus button. No trigger character is
    // typed, so the block's text stays empty and the typed menu's state is not involved.
    void open_insert_menu() {
        edit([&](Editor& e, EditorContext&) {
            e.core.selection = Selection::caret({id(0), 0});
            e.overlay = popover::InsertMenu{id(0)};
        });
    }
    // Glyph runs whose baseline starts inside an element's rectangle.
    std::size_t text_runs_in(const fw::ElementId& id) {
        auto b = bounds(id);
        if (!b) return 0;
        std::size_t n = 0;
        for (const auto* run : t.scene().all<fw::GlyphRunPrimitive>())
            if (b->contains(run->origin)) ++n;
        return n;
    }
    // Writes the current frame as a PNG under the test output directory, creating the directory if
    // needed. Nothing is compared: the test fails just when the file can't be written.
    void save(const std::string& name) {
        const auto dir = std::filesystem::path(VELTO_TEST_OUTPUT) / "overlays";
        std::filesystem::create_directories(dir);
        auto saved = t.save_png(dir / (name + ".png"));
        EXPECT_TRUE(saved) << (saved ? "" : saved.error());
    }
};

// Switches the global language flag for a scope. The member initializer reads the old value before
// the constructor body stores the new one, and the destructor puts it back, even when a failed
// assertion leaves the test early.
struct English {
    bool was = i18n::ENGLISH.load();
    explicit English(bool on) { i18n::ENGLISH.store(on); }
    ~English() { i18n::ENGLISH.store(was); }
};

// ---- what the typed menu lists

TEST(TypedSlashMenu, ASlashInAnEmptyParagraphShowsTheGridAndThreeGroups) {
    SlashMenu m(doc_of({para("")}));
    m.caret(0, 0);
    m.type("/");
    ASSERT_TRUE(m.ed().slash_menu.open);
    ASSERT_TRUE(m.shown("slash-menu"));
    EXPECT_FALSE(m.shown(m.row(0))) << "no text cell in an empty paragraph";
    // Entries 1 to 13 are the grid's cells, 24 px high, while list rows are 32 px, so the height
    // tells which form an entry was drawn in.
    for (std::int64_t i = 1; i <= 13; ++i) {
        auto b = m.bounds(m.row(i));
        ASSERT_TRUE(b) << i;
        EXPECT_FLOAT_EQ(b->size.height, 24) << "grid cell " << i;
    }
    auto task = m.bounds(m.row(14));
    ASSERT_TRUE(task);
    EXPECT_FLOAT_EQ(task->size.height, 32) << "the second task is a list row";
    // Six cells to a grid row: cell 7 starts the second row under cell 1.
    EXPECT_FLOAT_EQ(m.bounds(m.row(7))->left(), m.bounds(m.row(1))->left());
    // The step between grid rows is 36 px, a 24 px cell and a 12 px gap.
    EXPECT_FLOAT_EQ(m.bounds(m.row(7))->top(), m.bounds(m.row(1))->top() + 36);
    // The list scrolls; the later groups are further down its content.
    EXPECT_LT(m.bounds(m.row(22))->top(), m.bounds(m.row(23))->top());
    EXPECT_LT(m.bounds(m.row(23))->top(), m.bounds(m.row(24))->top());
}

// Task appears twice among the entries, as grid cell 8 and as list row 14. Behind existing text
// the cell goes and the row stays, and the text entry, row 0, which an empty paragraph doesn't
// offer, comes in.
TEST(TypedSlashMenu, ASlashAfterAWordShowsTextAndNoGridTask) {
    SlashMenu m(doc_of({para("word ")}));
    m.caret(0, 5);
    m.type("/");
    ASSERT_TRUE(m.ed().slash_menu.open);
    EXPECT_TRUE(m.shown(m.row(0)));
    EXPECT_FALSE(m.shown(m.row(8)));
    EXPECT_TRUE(m.shown(m.row(14)));
    EXPECT_TRUE(m.shown(m.row(11))) << "the grid keeps its callout";
}

TEST(TypedSlashMenu, AQueryListsRowsOnlyAndANoMatchShowsTheEmptyRow) {
    SlashMenu m(doc_of({para("")}));
    m.caret(0, 0);
    m.type("/");
    m.type("h");
    auto first = m.bounds(m.row(1));
    ASSERT_TRUE(first);
    EXPECT_FLOAT_EQ(first->size.height, 32) << "no grid with a query";
    // Entries 8 and 11 exist as grid cells and have no place in the plain rows of a query; the
    // task is still found through its list entry, 14.
    EXPECT_FALSE(m.shown(m.row(8)));
    EXPECT_FALSE(m.shown(m.row(11)));
    EXPECT_TRUE(m.shown(m.row(14)));

    m.type("zz");
    ASSERT_TRUE(m.ed().slash_menu.open);
    EXPECT_TRUE(m.shown("slash-menu"));
    EXPECT_GT(m.text_runs_in("slash-menu"), 0u) << "the empty-state row";
    // Covers the entries 0 to 24, so the menu is open with its message and without a single
    // choosable row.
    for (std::int64_t i = 0; i < 25; ++i) EXPECT_FALSE(m.shown(m.row(i))) << i;
    m.keys("enter");
    EXPECT_FALSE(m.ed().slash_menu.open);
    EXPECT_FALSE(m.shown("slash-menu"));
    // Enter is consumed by closing the menu: the typed text stays as it was, with neither a line
    // break nor an insertion.
    EXPECT_EQ(m.core().document.blocks[0].text.text, "/hzz") << "Enter on no rows types nothing";
}

TEST(TypedSlashMenu, UpAndDownWrapAndKeepTheRowInView) {
    SlashMenu m(doc_of({para("")}));
    m.caret(0, 0);
    m.type("、");
    ASSERT_TRUE(m.ed().slash_menu.open) << "the ideographic comma opens it like a slash";
    // Taken before the first key, so the expected last position comes from the menu itself. From
    // the first row, one step up wraps to rows.size() - 1 and one step down from there returns to
    // 0.
    const auto rows = m.ed().slash_menu_items();
    m.keys("up");
    EXPECT_EQ(m.ed().slash_menu.highlighted, rows.size() - 1);
    // The last row ("倒计时") was scrolled into the list's view.
    auto list = m.bounds("slash-list");
    // 24 is the entry's fixed number, while the highlighted value above is its position in the
    // list. The half pixel in the comparisons allows for rounding of the scroll offset.
    auto last = m.bounds(m.row(24));
    ASSERT_TRUE(list && last);
    EXPECT_LE(last->bottom(), list->bottom() + 0.5f);
    EXPECT_GE(last->top(), list->top() - 0.5f);
    m.keys("down");
    EXPECT_EQ(m.ed().slash_menu.highlighted, 0u);
    EXPECT_GE(m.bounds(m.row(1))->top(), list->top() - 0.5f);
}

TEST(TypedSlashMenu, GridCellsTellTheirShortcutAndMarkdown) {
    SlashMenu m(doc_of({para("")}));
    m.caret(0, 0);
    m.type("/");
    // Bubble height: 18 per line + 12, so the hint's second line shows in it.
    struct Case {
        std::int64_t row;
        float height;
    };
    // Two lines give 2 * 18 + 12 = 48 and a single line gives 18 + 12 = 30, so the height shows
    // whether an entry has a second line in its hint.
    for (const Case c : {Case{1, 48}, Case{13, 30}, Case{8, 30}, Case{12, 48}}) {
        // The pointer goes back to the middle of the list between cases, so that moving to the
        // cell starts a new hover. Advancing the test clock by the tooltip delay then brings the
        // bubble up without real waiting.
        m.hover("slash-list");
        m.hover(m.row(c.row));
        m.t.advance_clock(fw::TOOLTIP_DELAY);
        m.settle();
        std::optional<fw::Bounds> bubble;
        // The bubble is recognised in the scene by its fill colour on a layer above the base one.
        // If several quads match, the last one drawn counts.
        for (const auto& p : m.t.scene().primitives)
            if (auto* q = std::get_if<fw::Quad>(&p.kind);
                q && p.layer > 0 && q->background == fw::Background{ui::tooltip_bubble_color()})
                bubble = q->bounds;
        ASSERT_TRUE(bubble) << c.row;
        EXPECT_FLOAT_EQ(bubble->size.height, c.height) << c.row;
    }
}

// ---- choosing

TEST(TypedSlashMenu, ChoosingARowReplacesTheTriggerInOneUndoStep) {
    SlashMenu m(doc_of({para("")}));
    m.caret(0, 0);
    m.type("/");
    m.type("h");
    m.type("2");
    m.press(m.row(2));
    EXPECT_FALSE(m.ed().slash_menu.open);
    const Block& b = m.core().document.blocks[0];
    EXPECT_EQ(b.kind, BlockKind(BlockKind::Heading{2, false}));
    EXPECT_EQ(b.text.text, "");
    // One undo has to bring back both the paragraph kind and the typed "/h2". If removing the
    // trigger and changing the kind were separate steps, one of the two checks below would fail.
    // The block is read again from the document, since undo may replace what b refers to.
    m.keys("ctrl-z");
    EXPECT_EQ(m.core().document.blocks[0].tag(), model::BlockTag::Paragraph);
    EXPECT_EQ(m.core().document.blocks[0].text.text, "/h2");
}

TEST(TypedSlashMenu, TableAndColumnsInsertDirectlyWithTheirDefaults) {
    struct Case {
        const char* query;
        std::int64_t row;
        model::BlockTag tag;
        std::size_t size;  // table rows x columns, or columns
    };
    // For the table, 9 is the product of its rows and columns; for the columns layout, 2 is the
    // number of child blocks.
    const Case cases[] = {{"biaoge", 17, model::BlockTag::Table, 9}, {"fenlan", 18, model::BlockTag::Grid, 2}};
    for (const Case& c : cases) {
        SlashMenu m(doc_of({para("")}));
        m.caret(0, 0);
        m.type("/");
        m.type(c.query);
        // Hovering the same two entries in the insert menu opens a size picker. In the typed menu
        // it must not, and the press inserts the default size at once.
        m.hover(m.row(c.row));
        EXPECT_FALSE(m.shown("size-picker")) << c.query;
        m.press(m.row(c.row));
        const Block& b = m.core().document.blocks[0];
        ASSERT_EQ(b.tag(), c.tag) << c.query;
        if (const auto* t = model::get_if<model::Table>(&b.kind)) EXPECT_EQ(t->row_count() * t->column_count(), c.size);
        else EXPECT_EQ(b.children.size(), c.size);
        EXPECT_EQ(m.core().document.blocks[1].tag(), model::BlockTag::Paragraph) << "a text block follows";
    }
}

// Enter on the typed row and a press on the picker's third cell: a layout of
// equal columns with one empty paragraph each, the caret at the start of the
// left one, a paragraph after it, and one undo step back.
TEST(SlashMenuColumns, EnterGivesTwoColumnsAndThePickersThirdCellThree) {
    struct Case {
        bool picker;
        std::size_t columns;
        // The ratios are compared exactly as floats, so the literal has to be the float nearest to
        // one third and not a shorter rounding.
        float ratio;
    } cases[] = {{false, 2, 0.5f}, {true, 3, 0.33333334f}};
    for (const Case& c : cases) {
        SlashMenu m(doc_of({para("")}));
        if (c.picker) {
            m.open_insert_menu();
            m.hover(m.row(18));
            // Cells count from 0, so cell 2 stands for three columns. Hovering marks the size and
            // the press inserts it.
            m.hover({"size-cell", 2});
            m.press({"size-cell", 2});
        } else {
            m.caret(0, 0);
            m.type("/");
            m.type("fenlan");
            m.keys("enter");
        }
        ASSERT_EQ(m.core().document.blocks.size(), 2u) << c.columns;
        const Block& grid = m.core().document.blocks[0];
        ASSERT_EQ(grid.tag(), model::BlockTag::Grid) << c.columns;
        EXPECT_EQ(m.core().column_ratios(grid.id), std::vector<float>(c.columns, c.ratio));
        for (const Block& column : grid.children) {
            ASSERT_EQ(column.children.size(), 1u);
            EXPECT_TRUE(column.children[0].text.is_empty());
        }
        EXPECT_EQ(m.core().document.blocks[1].tag(), model::BlockTag::Paragraph);
        EXPECT_EQ(m.core().selection, Selection::caret({grid.children[0].children[0].id, 0}));
        m.keys("ctrl-z");
        ASSERT_EQ(m.core().document.blocks.size(), 1u) << c.columns;
        // The picker's way started from an empty paragraph, so undo gives that back; the typed way
        // gives back the trigger and the query as well.
        EXPECT_EQ(m.core().document.blocks[0].text.text, c.picker ? "" : "/fenlan");
    }
}

TEST(TypedSlashMenu, OpensAboveTheLineNearTheWindowsBottom) {
    std::vector<Block> blocks;
    for (int i = 0; i < 30; ++i) blocks.push_back(para("line"));
    blocks.push_back(para(""));
    SlashMenu m(doc_of(std::move(blocks)), {900, 700});
    // Put the last paragraph near the bottom of the window.
    BlockId last = 0;
    float y = 0;
    // Takes the first block whose line ends between 470 and 680 px in the 700 px window, low
    // enough that the menu has to open upwards. Blocks without an entry in the layout are passed
    // over, and an id of 0 afterwards means that none was found.
    for (std::size_t i = 0; i < m.core().document.blocks.size(); ++i) {
        auto b = m.ed().layout->find(m.id(i));
        if (b == m.ed().layout->end()) continue;
        if (b->second.bounds.bottom() > 470 && b->second.bounds.bottom() < 680) {
            last = m.id(i);
            y = b->second.bounds.top();
            break;
        }
    }
    ASSERT_NE(last, 0u) << "a block near the bottom";
    // Offset 4 is the end of "line". The space typed next puts the slash behind a blank, as in the
    // test with "word ".
    m.edit([&](Editor& e, EditorContext&) { e.core.selection = Selection::caret({last, 4}); });
    m.type(" ");
    m.type("/");
    ASSERT_TRUE(m.ed().slash_menu.open);
    auto menu = m.bounds("slash-menu");
    ASSERT_TRUE(menu);
    // The trigger's rectangle comes from the anchors that the editor resolved for the last frame:
    // the one for a text position in this block that was found. Its bottom must lie below the
    // line's top, which ties it to the chosen line before the menu is measured against it.
    std::optional<fw::Bounds> trigger;
    for (const auto& a : m.ed().resolved_anchors)
        if (a.anchor.kind == overlays::AnchorKind::TextPosition && a.anchor.block == last && a.found)
            trigger = a.bounds;
    ASSERT_TRUE(trigger);
    EXPECT_GT(trigger->bottom(), y);
    EXPECT_LE(menu->bottom(), trigger->top() + 0.5f) << "above the trigger's line";
}

// ---- the insert menu and its submenus

TEST(InsertMenu, TableRowOpensItsPickerAndInsertsThePointedSize) {
    SlashMenu m(doc_of({para("")}));
    m.open_insert_menu();
    ASSERT_TRUE(m.shown("slash-menu"));
    EXPECT_FALSE(m.shown(m.row(0)));
    m.hover(m.row(17));
    ASSERT_TRUE(m.shown("size-picker"));
    EXPECT_FLOAT_EQ(m.bounds("size-picker")->size.width, 314);

    // A click before any cell is pointed at inserts nothing.
    m.press("size-grid");
    EXPECT_EQ(m.core().document.blocks[0].tag(), model::BlockTag::Paragraph);

    // The table picker has 9 cells to a row, numbered from 0 row by row, so 2 * 9 + 1 = 19 is the
    // third row's second cell. The hovered size counts from 1 and gives rows first: {3, 2}.
    m.hover({"size-cell", 2 * 9 + 1});  // third row, second column
    EXPECT_EQ(m.ed().insert_list()->size_hover, (std::pair<std::uint32_t, std::uint32_t>{3, 2}));
    m.press({"size-cell", 2 * 9 + 1});
    const auto* table = model::get_if<model::Table>(&m.core().document.blocks[0].kind);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->row_count(), 3u);
    EXPECT_EQ(table->column_count(), 2u);
    EXPECT_TRUE(m.ed().overlay.is_none());
    EXPECT_FALSE(m.shown("slash-menu"));
}

TEST(InsertMenu, ColumnsPickerKeepsItsFirstCellAndInsertsFromTwo) {
    SlashMenu m(doc_of({para("")}));
    m.open_insert_menu();
    m.hover(m.row(18));
    ASSERT_TRUE(m.shown("size-picker"));
    EXPECT_FLOAT_EQ(m.bounds("size-picker")->size.width, 196);
    m.hover({"size-cell", 0});
    m.press({"size-cell", 0});
    EXPECT_EQ(m.core().document.blocks[0].tag(), model::BlockTag::Paragraph) << "one column is never inserted";
    m.hover({"size-cell", 3});
    // The columns picker is a single row, so the first number stays 1 and the second is the column
    // count: cell 3 means four columns.
    EXPECT_EQ(m.ed().insert_list()->size_hover, (std::pair<std::uint32_t, std::uint32_t>{1, 4}));
    m.press({"size-cell", 3});
    const Block& grid = m.core().document.blocks[0];
    ASSERT_EQ(grid.tag(), model::BlockTag::Grid);
    EXPECT_EQ(grid.children.size(), 4u);
}

TEST(InsertMenu, LeavingTheGridOrTheRowUnmarksThePicker) {
    SlashMenu m(doc_of({para("")}));
    m.open_insert_menu();
    m.hover(m.row(17));
    // Cell 10 is 1 * 9 + 1, the second row's second cell, hence {2, 2}. A size of {0, 0} stands
    // for no cell marked.
    m.hover({"size-cell", 10});
    EXPECT_EQ(m.ed().insert_list()->size_hover, (std::pair<std::uint32_t, std::uint32_t>{2, 2}));
    // Onto the picker's title: the grid is left, the marking goes, the picker stays.
    const fw::Bounds picker = *m.bounds("size-picker");
    m.t.simulate_mouse_move({picker.left() + 20, picker.top() + 20});
    m.settle();
    EXPECT_EQ(m.ed().insert_list()->size_hover, (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
    EXPECT_TRUE(m.shown("size-picker"));
    m.hover({"size-cell", 0});
    EXPECT_EQ(m.ed().insert_list()->size_hover, (std::pair<std::uint32_t, std::uint32_t>{1, 1}))
        << "coming back marks again";
    // Moving to an entry without a picker closes the picker and clears its marking too, so a size
    // from the table can't carry over into a picker opened later.
    m.hover(m.row(15));
    EXPECT_FALSE(m.shown("size-picker"));
    EXPECT_EQ(m.ed().insert_list()->size_hover, (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
}

TEST(ButtonTypeMenu, DuplicateInsertsADuplicatePageButtonAndOpensItsPanel) {
    for (bool english : {false, true}) {
        // Declared before the SlashMenu and so destroyed after it: the language stays fixed for
        // the menu's whole life. The button's label below is checked against it.
        English lang(english);
        SlashMenu m(doc_of({para("")}));
        m.caret(0, 0);
        m.type("/");
        m.type("anniu");
        m.hover(m.row(21));
        ASSERT_TRUE(m.shown("btn-type-menu"));
        EXPECT_TRUE(m.shown({"btn-type", 0}));
        EXPECT_TRUE(m.shown({"btn-type", 1}));
        EXPECT_FALSE(m.shown({"btn-type", 2}));
        // Onto the submenu: the button row stays highlighted, so it stays.
        m.hover({"btn-type", 1});
        ASSERT_TRUE(m.shown("btn-type-menu"));
        m.press({"btn-type", 1});
        // The panel's overlay carries the block and the offset of the new button, and both are
        // needed to look the button up in the document. The assertion comes first because std::get
        // throws when the overlay holds another kind.
        ASSERT_TRUE(m.ed().overlay.is<overlays::popover::ButtonPanel>());
        const auto button =
            m.core().button_at(m.ed().overlay.block(), std::get<popover::ButtonPanel>(m.ed().overlay).offset);
        ASSERT_TRUE(button) << english;
        EXPECT_EQ(button->action, model::ButtonAction::DuplicatePage);
        EXPECT_EQ(button->label, english ? "Duplicate" : "创建副本");
        EXPECT_EQ(m.core().document.blocks[0].text.text.find('/'), std::string::npos);
    }
}

TEST(InsertBelowSubmenu, ListsTheTextRowAndInsertsAfterTheBlockInOneStep) {
    SlashMenu m(doc_of({para("first"), para("second")}));
    m.edit([&](Editor& e, EditorContext&) {
        // Opens the block menu with its insert submenu already out and no row of that submenu
        // pointed at.
        e.overlay = popover::BlockMenu{m.id(0), overlays::INSERT_SUBMENU, overlays::NO_ROW};
    });
    ASSERT_TRUE(m.shown("slash-menu"));
    EXPECT_TRUE(m.shown(m.row(0)));
    EXPECT_FALSE(m.shown(m.row(8)));
    // Beside the handle: the block menu's width to the right of its left edge.
    auto handle = overlays::block_handle_bounds(m.ed(), m.id(0), false);
    ASSERT_TRUE(handle);
    EXPECT_FLOAT_EQ(m.bounds("slash-menu")->left(), handle->left() + 247);

    // The button row lies below the list's fold: the wheel brings it up.
    m.t.simulate_scroll(m.bounds("slash-list")->center(), {0, -200});
    m.settle();
    EXPECT_LT(m.ed().insert_list()->scroll.handle->offset().y, 0);
    m.hover(m.row(21));
    EXPECT_TRUE(m.shown("btn-type-menu")) << "the button row has its submenu here too";
    // Scrolling back by 400 is more than the 200 scrolled before, so the first rows are in view
    // again for the pointer.
    m.t.simulate_scroll(m.bounds("slash-list")->center(), {0, 400});
    m.settle();
    m.hover(m.row(1));
    EXPECT_FALSE(m.shown("btn-type-menu"));
    const auto rows = m.ed().slash_menu_items();
    // submenu_row is a position in the listed rows, and the list gives the entry at that position:
    // here entry 1, the level 1 heading under the pointer.
    EXPECT_EQ(rows[std::get<popover::BlockMenu>(m.ed().overlay).submenu_row], 1u);
    m.press(m.row(1));
    const auto& blocks = m.core().document.blocks;
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].text.text, "first");
    EXPECT_EQ(blocks[1].kind, BlockKind(BlockKind::Heading{1, false}));
    EXPECT_EQ(blocks[2].text.text, "second");
    // The caret moves into the inserted heading, although the insertion was started from the block
    // above it.
    EXPECT_EQ(m.core().selection.head, (TextPos{blocks[1].id, 0}));
    m.keys("ctrl-z");
    EXPECT_EQ(m.core().document.blocks.size(), 2u);
}

// ---- screens

TEST(SlashMenuLook, Screens) {
    for (bool dark : {false, true}) {
        for (bool english : {false, true}) {
            // The theme and the language are global, so both are set before the menus are built.
            // The inner scopes end each window before the next one opens.
            theme::DARK_MODE.store(dark);
            English lang(english);
            const std::string suffix = std::string(dark ? "-dark" : "-light") + (english ? "-en" : "-zh");
            {
                SlashMenu m(doc_of({para("")}));
                m.caret(0, 0);
                m.type("/");
                m.keys("down");
                m.save("slash-typed" + suffix);
            }
            {
                SlashMenu m(doc_of({para("")}));
                m.open_insert_menu();
                m.hover(m.row(17));
                // 2 * 9 + 3 = 21 marks three rows by four columns in the saved picture.
                m.hover({"size-cell", 2 * 9 + 3});
                m.save("slash-insert-table" + suffix);
            }
        }
    }
    // Goes back to the light theme, so that tests running later in the same process don't inherit
    // the dark one.
    theme::DARK_MODE.store(false);
}

}  // namespace
