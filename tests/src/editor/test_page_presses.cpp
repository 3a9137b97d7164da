// The editor as the program makes it (its own factory, the default key
// tables), met with the pointer and the keys: the size picker, the code
// block's header buttons, the callout bar during a drag, the plus button,
// the ordered-number menu, the button type menu, dragged blocks, the caret
// ring, the formula editor near the window's bottom and the back-references
// lines.

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <string>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "framework/label/label.hpp"
#include "src/editor/handle.hpp"
#include "src/editor/overlays/overlays.hpp"
#include "src/ui/tooltip.hpp"
#include "tests/src/editor/page_fixture.hpp"

namespace {

using namespace velto;
using namespace velto::editor;
using namespace velto::editor::testing;
using Size2 = std::pair<std::uint32_t, std::uint32_t>;

// The page fixture with its edits, typing and keys settled like its pointer steps.
struct PressFixture : PageFixture {
    using PageFixture::PageFixture;
    // The notify comes after `fn`, so the repaint is asked for once the change is complete, and a
    // test can read the new layout as soon as edit() returns.
    template <class F>
    void edit(F&& fn) {
        (void)editor.update(t.app(), [&](Editor& e, EditorContext& cx) {
            fn(e, cx);
            cx.notify();
        });
        settle();
    }
    void caret(BlockId block, std::size_t offset) {
        edit([&](Editor& e, EditorContext&) { e.core.selection = Selection::caret({block, offset}); });
    }
    void type(std::string text) {
        t.simulate_text(std::move(text));
        settle();
    }
    // A fatal assertion returns from this method only: when the simulated keys report false, the
    // failure is recorded, the settle is skipped and the calling test carries on.
    void keys(std::string_view sequence) {
        ASSERT_TRUE(t.simulate_keystrokes(sequence)) << sequence;
        settle();
    }
};

// Holds a look for its own lifetime. The theme is global state, so a test that creates this before
// its fixture has the look in place from the first frame, and the fixture is gone before the theme
// goes back.
struct Dark {
    explicit Dark(bool on) {
        theme::set_system_dark(on);
        (void)theme::update_dark_mode(on ? "dark" : "light");
    }
    // Goes back to light whatever was set before, so two of these must not overlap: the inner one
    // would end the outer one's dark look early.
    ~Dark() {
        theme::set_system_dark(false);
        (void)theme::update_dark_mode("light");
    }
};

Block code_of(std::string_view text) { return of_kind(BlockKind::Code{false, "Rust", std::nullopt}, text); }

// ---- Enter on a slash row that has a size picker

TEST(PagePresses, EnterOnATableOrColumnsRowLeavesTheNewBlockClean) {
    struct Case {
        const char* query;  // typed after "/"; none: the plus button's menu
        // Looked up only in the plus button's cases; with a query, the typed filter decides which
        // row Enter takes.
        std::size_t row;
        model::BlockTag tag;
    };
    // Two queries are pinyin: "biaoge" is 表格, table, and "fenlan" is 分栏, columns.
    const Case cases[] = {{"table", 17, model::BlockTag::Table},
                          {"biaoge", 17, model::BlockTag::Table},
                          {"fenlan", 18, model::BlockTag::Grid},
                          {nullptr, 17, model::BlockTag::Table},
                          {nullptr, 18, model::BlockTag::Grid}};
    for (const Case& c : cases) {
        const std::string what = c.query ? c.query : "plus " + std::to_string(c.row);
        PressFixture f(doc_of({para("")}));
        if (c.query) {
            f.caret(f.id(0), 0);
            f.type("/");
            f.type(c.query);
            ASSERT_TRUE(f.ed().slash_menu.open) << what;
        } else {
            f.press_handle(f.id(0));
            const auto rows = f.ed().slash_menu_items();
            const auto at = std::find(rows.begin(), rows.end(), c.row);
            ASSERT_NE(at, rows.end()) << what;
            // The list holds row ids, so a row's position has to be searched for. The range
            // includes `at`, so position n takes n + 1 presses: nothing is highlighted when this
            // menu opens, and the first "down" lands on position 0.
            for (auto i = rows.begin(); i <= at; ++i) f.keys("down");
            ASSERT_TRUE(f.shown("size-picker")) << what;
        }
        f.keys("enter");
        // The text goes wherever Enter left the caret, so finding it below shows that the caret
        // moved into the first cell or column.
        f.type("单元格A");
        const Block& made = f.doc().blocks[0];
        ASSERT_EQ(made.tag(), c.tag) << what;
        // Both kinds reduce to one list: a table's first cell keeps its blocks in rows[0][0],
        // while a grid's first column is its first child and holds them as children.
        const model::BlockList* first = nullptr;
        if (const auto* table = model::get_if<model::Table>(&made.kind)) first = &table->rows[0][0].blocks;
        else first = &made.children[0].children;
        ASSERT_EQ(first->size(), 1u) << what << ": no stray paragraph before the typed text";
        EXPECT_EQ((*first)[0].text.text, "单元格A") << what;
    }
}

// ---- the code block's header buttons

TEST(PagePresses, CodeHeaderButtonsLeaveACaretElsewhereAlone) {
    for (const char* button : {"code-fold", "code-wrap", "code-copy"}) {
        PressFixture f(doc_of({para("before"), code_of("let a = 1;\nlet b = 2;"), para("after")}));
        f.caret(f.id(0), 3);
        const BlockId code = f.id(1);
        f.hover({"code", static_cast<std::int64_t>(code)});
        f.press({button, static_cast<std::int64_t>(code)});
        // The caret was set in the first paragraph, so a press that moves it into the code and one
        // that selects the block both show up here.
        EXPECT_EQ(f.core().selection, Selection::caret({f.id(0), 3})) << button;
        EXPECT_FALSE(f.core().block_selection) << button;
    }
}

// ---- the plus button and the size picker's mark

TEST(PagePresses, ThePlusButtonOpensThePickerUnmarked) {
    PressFixture f(doc_of({para("")}));
    f.press_handle(f.id(0));
    ASSERT_TRUE(f.ed().overlay.is<overlays::popover::InsertMenu>());
    f.hover({"slash", 17});
    f.hover({"size-cell", 2 * 9 + 1});
    ASSERT_EQ(f.ed().insert_list()->size_hover, (Size2{3, 2}));
    // Escape with the pointer still on the grid: no leave ever comes.
    f.keys("escape");
    ASSERT_TRUE(f.ed().overlay.is_none());

    f.press_handle(f.id(0));
    ASSERT_TRUE(f.ed().overlay.is<overlays::popover::InsertMenu>());
    // {0, 0} is the unmarked state; a mark kept from the first opening would still read {3, 2}.
    EXPECT_EQ(f.ed().insert_list()->size_hover, (Size2{0, 0}));
    // Down to the table row: its picker shows unmarked, and Enter gives 3 x 3.
    const auto rows = f.ed().slash_menu_items();
    const auto at = std::find(rows.begin(), rows.end(), 17u);
    ASSERT_NE(at, rows.end());
    for (auto i = rows.begin(); i <= at; ++i) f.keys("down");
    ASSERT_TRUE(f.shown("size-picker"));
    EXPECT_EQ(f.ed().insert_list()->size_hover, (Size2{0, 0}));
    f.keys("enter");
    const auto* table = model::get_if<model::Table>(&f.doc().blocks[0].kind);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->row_count(), 3u);
    EXPECT_EQ(table->column_count(), 3u);
}

// ---- the callout bar while the callout is dragged

TEST(PagePresses, TheCalloutBarHidesWhileTheCalloutIsDragged) {
    for (bool dark : {false, true}) {
        Dark look(dark);
        Block callout = Block::of_kind(BlockKind::Callout{"💡", "light-orange", "orange", std::nullopt});
        callout.children.push_back(para("inside the callout"));
        PressFixture f(doc_of({para("first"), std::move(callout), para("last")}));
        const BlockId id = f.id(1);
        auto rect = f.ed().block_bounds->find(id);
        ASSERT_NE(rect, f.ed().block_bounds->end());
        f.move_to({rect->second.left() + 10, rect->second.top() + 5});
        ASSERT_TRUE(f.shown("callout-bar")) << "the hovered callout has its bar";
        auto grip = f.bounds({"handle", static_cast<std::int64_t>(id)});
        ASSERT_TRUE(grip);
        // The button stays down until the release at the end, so each move in between names the
        // left button as held.
        f.t.simulate_mouse_down(grip->center());
        f.settle();
        // A few pixels are still a click.
        f.move_to({grip->center().x + 4, grip->center().y + 4}, fw::MouseButton::Left);
        // 4 by 4 is about 5.7 px from the press. The press alone makes the drag active; `started`
        // is the separate flag for having gone further than a click.
        EXPECT_TRUE(f.ed().drag_ui.block.active());
        // Along the callout, so it stays the hovered block.
        f.move_to({grip->center().x + 200, grip->center().y + 8}, fw::MouseButton::Left);
        ASSERT_TRUE(f.ed().drag_ui.block.started);
        EXPECT_FALSE(f.shown("callout-bar")) << dark;
        f.save(dark ? "callout-drag-dark" : "callout-drag-light");
        // Back near the press with the button held: still a drag, still no bar.
        f.move_to({grip->center().x + 3, grip->center().y + 3}, fw::MouseButton::Left);
        // Now about 4.2 px from the press, closer than the move that still counted as a click. The
        // hidden bar therefore depends on the drag having started, not on the present distance.
        ASSERT_TRUE(f.ed().drag_ui.block.active());
        EXPECT_FALSE(f.shown("callout-bar")) << dark << ": a drag stays a drag until release";
        f.t.simulate_mouse_up({grip->center().x + 200, grip->center().y + 8});
        f.settle();
    }
}

// ---- the ordered-number menu

TEST(PagePresses, ATypedZeroConfirmsAndLeavesTheListAsItWas) {
    PressFixture f(doc_of({of_kind(BlockKind::Numbered{4u}, "four"), of_kind(BlockKind::Numbered{}, "five")}));
    ASSERT_TRUE(f.t.simulate_click({"ordered-number", static_cast<std::int64_t>(f.id(0))}));
    f.settle();
    ASSERT_TRUE(f.ed().overlay.is<overlays::popover::Numbering>());
    f.press({"ordered-number-action", 2});
    ASSERT_TRUE(std::get<popover::Numbering>(f.ed().overlay).editing);
    f.type("0");
    EXPECT_EQ(f.fill_of("ordered-number-confirm"), ui::rgb_color(0x1456F0)) << "the button is enabled";
    f.keys("enter");
    EXPECT_TRUE(f.ed().overlay.is_none()) << "Enter confirms";
    // A stored zero would make the list read 0 and 1. It is dropped on Enter instead, so the first
    // item keeps its 4 and the second goes on counting from it.
    EXPECT_EQ(f.core().list_number(f.id(0))->number, 4u);
    EXPECT_EQ(f.core().list_number(f.id(1))->number, 5u);
}

// ---- the button type menu's rows

TEST(PagePresses, TheButtonTypeRowsHoverInTheThemesFill) {
    for (bool dark : {false, true}) {
        Dark look(dark);
        PressFixture f(doc_of({para("")}));
        f.caret(f.id(0), 0);
        f.type("/");
        f.type("anniu");
        // "anniu" is pinyin for 按钮, button. Hovering that row, 21, brings up the type rows, so the
        // order of the two hovers matters.
        f.hover({"slash", 21});
        f.hover({"btn-type", 0});
        const auto fill = f.fill_of({"btn-type", 0});
        ASSERT_TRUE(fill) << dark;
        // Both colours are compared as 8-bit RGBA, so tiny float differences do not count. The
        // token is read while `look` is alive and so gives the current theme's colour.
        EXPECT_EQ(fw::to_rgba8(*fill), fw::to_rgba8(ui::fw_color(theme::token_color(theme::UiToken::fill_hover))))
            << dark;
        f.save(dark ? "button-type-hover-dark" : "button-type-hover-light");
    }
}

// ---- the rows under a dragged block

TEST(PagePresses, ADraggedBlockAndTheRowsUnderItAreFaded) {
    Block parent = para("parent");
    parent.children.push_back(para("child"));
    PressFixture f(doc_of({std::move(parent), para("other")}));
    const BlockId top = f.id(0), child = f.doc().blocks[0].children[0].id, other = f.id(1);
    // The opacity the page paints a row's text with.
    auto opacity_of = [&](BlockId b) -> std::optional<float> {
        const fw::Bounds row = f.ed().block_bounds->at(b);
        // The first match in scene order answers for the row: a glyph run that starts in it or a
        // quad centred in it.
        for (const auto& p : f.t.scene().primitives) {
            // Only layer 0 counts, so something painted over the row on another layer cannot
            // answer for it.
            if (p.layer != 0) continue;
            if (auto* g = std::get_if<fw::GlyphRunPrimitive>(&p.kind); g && row.contains(g->origin)) return p.opacity;
            if (auto* q = std::get_if<fw::Quad>(&p.kind); q && row.contains(q->bounds.center())) return p.opacity;
        }
        // Nothing painted in the row gives nullopt, which equals no opacity, so the comparisons
        // below fail instead of passing by default.
        return std::nullopt;
    };
    ASSERT_EQ(opacity_of(child), 1.f);
    const fw::Point at = f.ed().block_bounds->at(top).center();
    // The drag is driven through the editor's own methods, without mouse events. Moving 40 across
    // and 120 down is far enough to start it, as the assertion after it confirms.
    f.edit([&](Editor& e, EditorContext& cx) {
        e.start_block_drag(top, at, cx);
        e.drag_blocks({at.x + 40, at.y + 120}, true, cx);
    });
    ASSERT_TRUE(f.ed().drag_ui.block.started);
    EXPECT_EQ(opacity_of(top), 0.5f) << "the dragged block itself";
    // Also 0.5, not 0.25: the fade is applied once to the subtree and does not multiply from
    // parent to child.
    EXPECT_EQ(opacity_of(child), 0.5f);
    EXPECT_EQ(opacity_of(other), 1.f);
    f.save("drag-faded-light");
    {
        Dark look(true);
        f.settle();
        EXPECT_EQ(opacity_of(top), 0.5f);
        f.save("drag-faded-dark");
    }
    f.edit([&](Editor& e, EditorContext& cx) { e.finish_block_drag(at, cx); });
    EXPECT_EQ(opacity_of(top), 1.f);
    EXPECT_EQ(opacity_of(child), 1.f);
}

// ---- the document icon

TEST(PagePresses, TheDocumentIconHoversTellsAndStaysFilledWhileItsPickerIsOpen) {
    Document doc = doc_of({para("x")}, "Title");
    doc.icon = "😀";
    PressFixture f(std::move(doc));
    const fw::Hsla hover = ui::fw_color(theme::token_color(theme::UiToken::fill_hover));
    // An absent fill never matches, so the EXPECT_TRUE checks also prove that a fill is painted.
    auto same = [](std::optional<fw::Hsla> a, fw::Hsla b) { return a && fw::to_rgba8(*a) == fw::to_rgba8(b); };
    EXPECT_FALSE(same(f.fill_of("doc-icon"), hover));
    f.hover("doc-icon");
    // The tooltip waits for a delay, so the test clock is moved on 600 ms before the scene is
    // searched for it.
    f.t.advance_clock(std::chrono::milliseconds(600));
    f.settle();
    EXPECT_TRUE(same(f.fill_of("doc-icon"), hover)) << "the hover fill";
    bool bubble = false;
    for (const fw::Quad* q : f.t.scene().all<fw::Quad>())
        if (q->background == fw::Background{ui::tooltip_bubble_color()}) bubble = true;
    EXPECT_TRUE(bubble) << "the tooltip";

    f.press("doc-icon");
    ASSERT_TRUE(f.ed().overlay.is<overlays::popover::EmojiPicker>());
    // The pointer leaves the icon first, so the fill cannot come from hovering.
    f.move_to({880, 680});
    EXPECT_TRUE(same(f.fill_of("doc-icon"), hover)) << "filled while its picker is open";
}

// ---- the caret ring

// The glyphs the page paints inside `box`, as (left edge, glyph id, colour), left to right.
struct PaintedGlyph {
    float x;
    std::uint32_t id;
    fw::Hsla color;
};
std::vector<PaintedGlyph> glyphs_within(fw::TestApp& t, fw::Bounds box) {
    std::vector<PaintedGlyph> out;
    // A run counts when its origin is in the box, and then all its glyphs are taken. Glyph
    // positions are relative to the run: an origin at 100 and a position of 12 give x = 112.
    for (const fw::GlyphRunPrimitive* run : t.scene().all<fw::GlyphRunPrimitive>())
        if (box.contains(run->origin))
            for (const fw::Glyph& g : run->glyphs) out.push_back({run->origin.x + g.position.x, g.id, run->color});
    // Runs come in paint order, so this sort is what makes front() the leftmost glyph for the
    // callers.
    std::ranges::sort(out, {}, &PaintedGlyph::x);
    return out;
}

TEST(PagePresses, TheCaretRingLeavesTheTextAndThePlaceholderUncovered) {
    for (bool english : {false, true})
        for (bool dark : {false, true}) {
            Dark look(dark);
            // Set before the fixture exists, so the placeholder is in the chosen language from the
            // first paint. The flag is global, hence the reset after the loops.
            i18n::ENGLISH.store(english);
            PressFixture f(doc_of({para("Typed text 输入"), para("")}));
            for (std::size_t i : {0u, 1u}) {
                const std::string what =
                    std::string(i ? "empty " : "text ") + (english ? "en " : "zh ") + (dark ? "dark" : "light");
                const BlockId b = f.id(i);
                f.caret(b, 0);
                const auto ring = f.bounds({"caret-ring", static_cast<std::int64_t>(b)});
                const auto text = f.bounds({"editor-text", static_cast<std::int64_t>(b)});
                ASSERT_TRUE(ring) << what;
                ASSERT_TRUE(text) << what;
                // Its 2 px border lies outside the text's box, the size of the block around it.
                const fw::Bounds block = f.ed().block_bounds->at(b);
                // Two pixels on each side make 4: a block 600 wide has a ring 604 wide.
                EXPECT_EQ(ring->size.width, block.size.width + 4) << what;
                EXPECT_EQ(ring->size.height, block.size.height + 4) << what;
                // ring->left() + 2 is the border's inner edge. The text's box may touch it but not
                // go under it; the same holds on the other three sides.
                EXPECT_LE(ring->left() + 2, text->left()) << what;
                EXPECT_LE(ring->top() + 2, text->top()) << what;
                EXPECT_GE(ring->right() - 2, text->right()) << what;
                EXPECT_GE(ring->bottom() - 2, text->bottom()) << what;
                const auto glyphs = glyphs_within(f.t, *text);
                ASSERT_FALSE(glyphs.empty()) << what << ": the text or its placeholder is painted";
                EXPECT_GE(glyphs.front().x, ring->left() + 2) << what << ": the first glyph is clear of the border";
                f.save("caret-ring-" + std::string(i ? "empty-" : "text-") + (english ? "en-" : "zh-") +
                       (dark ? "dark" : "light"));
            }
        }
    i18n::ENGLISH.store(false);
}

// ---- the formula editor and the window's bottom

TEST(PagePresses, TheFormulaEditorLeavesItsFormulaInSight) {
    for (bool dark : {false, true}) {
        Dark look(dark);
        std::vector<Block> blocks;
        for (int i = 0; i < 60; ++i) blocks.push_back(para("line " + std::to_string(i)));
        PressFixture f(doc_of(std::move(blocks)));
        // A line near the top and the last line the window shows whole.
        const float window_bottom = f.t.window()->viewport_size().height;
        std::optional<std::size_t> top_line, last_line;
        // Going down the page, top_line keeps the first line that starts below 150, while
        // last_line is overwritten until the last one that ends more than 8 px above the window's
        // bottom. Lines without bounds are skipped.
        for (std::size_t i = 0; i < 60; ++i) {
            auto rect = f.ed().block_bounds->find(f.id(i));
            if (rect == f.ed().block_bounds->end()) continue;
            if (!top_line && rect->second.top() > 150) top_line = i;
            if (rect->second.bottom() < window_bottom - 8) last_line = i;
        }
        ASSERT_TRUE(top_line && last_line);
        for (std::size_t i : {*top_line, *last_line}) {
            const bool bottom = i == *last_line;
            // insert_math works at the caret, so the selection is set first, and it returns the
            // place where the editor is then opened. The ASSERT inside leaves only the lambda; the
            // overlay check below then fails the test.
            f.edit([&](Editor& e, EditorContext& cx) {
                e.core.selection = Selection::caret({f.id(i), 0});
                const auto at = e.core.insert_math("x^2+y^2");
                ASSERT_TRUE(at);
                e.after_edit(cx);
                e.open_formula_editor(at->block, at->offset, cx);
            });
            f.settle();
            ASSERT_TRUE(f.ed().overlay.is<overlays::popover::Formula>());
            const auto panel = f.bounds("equation-editor");
            ASSERT_TRUE(panel) << i;
            const fw::Bounds line = f.ed().block_bounds->at(f.id(i));
            EXPECT_TRUE(panel->bottom() <= line.top() || panel->top() >= line.bottom())
                << "line " << i << ": the panel leaves the formula's line in sight";
            if (bottom) EXPECT_LE(panel->bottom(), line.top()) << "no room below: above the line";
            else EXPECT_GE(panel->top(), line.bottom()) << "room below: below the line";
            EXPECT_LE(panel->bottom(), window_bottom);
            f.save(std::string("formula-editor-") + (bottom ? "bottom-" : "top-") + (dark ? "dark" : "light"));
            f.keys("escape");
        }
    }
}

// ---- the back-references lines

TEST(PagePresses, ABackReferenceLineKeepsTheSpaceBeforeAMention) {
    PressFixture f(doc_of({para("x")}));
    const std::vector<DocSummary> docs = {{"src", "Notes", std::nullopt, 1, 1},
                                          {"pg", "Playground", std::nullopt, 1, 1}};
    // One line with the mention after "the ", one with the same words as plain text.
    std::vector<Backlink> links = {
        {"src", {"own", {{"the ", std::nullopt}, {"Playground", "pg"}, {" is a page", std::nullopt}}, 0}},
        {"src", {"own", {{"the Playground is a page", std::nullopt}}, 1}}};
    f.edit([&](Editor& e, EditorContext& cx) { e.refresh_doc_index("own", docs, links, false, cx); });
    const auto mentioned = f.bounds("refs-line-0-0");
    const auto plain = f.bounds("refs-line-0-1");
    ASSERT_TRUE(mentioned && plain);
    const auto a = glyphs_within(f.t, *mentioned);
    const auto b = glyphs_within(f.t, *plain);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    const fw::Hsla link = ui::token_color(theme::UiToken::link);
    const auto p = std::ranges::find_if(a, [&](const PaintedGlyph& g) { return g.color == link; });
    ASSERT_NE(p, a.end()) << "the mention is drawn in the link colour";
    // `p` is the leftmost glyph in the link colour, the "P" of "Playground". The plain line has a
    // single capital P, so the same glyph id finds the same letter there.
    const auto q = std::ranges::find(b, p->id, &PaintedGlyph::id);
    ASSERT_NE(q, b.end());
    // Each offset is measured from its own line's first glyph, so the lines' left edges cancel
    // out. A lost space would shift the mention left by a space's width, well over 0.5 px.
    EXPECT_NEAR(p->x - a.front().x, q->x - b.front().x, 0.5f) << "the mention starts where plain text would";
    f.save("refs-mention-space");
}

}  // namespace
