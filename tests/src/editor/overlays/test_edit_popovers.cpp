// The code-language menu, the formula editor and the mention list on the
// editor's own page, driven with keys, text and the pointer as a user
// would, and pictures of each in both appearances and languages.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "core/utf8/fold_case.hpp"
#include "core/utf8/utf8.hpp"
#include "src/editor/overlays/popover_rules.hpp"
#include "src/text/element.hpp"
#include "tests/src/editor/overlays/editor_overlays.hpp"

namespace velto::overlays::testing {
namespace {

// Drives three editor popovers through fixtures built on Menu: each sets up a document, opens its
// popover, sends keys or pointer events and lets the page settle before anything is read. Results
// are checked in the overlay or mention state, in the document with its undo history, and in the
// bounds, icons, quads and glyphs of the drawn scene. Language sets the process-wide language flag
// for one scope and puts the former value back at its end, so nested guards unwind in reverse
// order. The last test runs the same fixtures with real text shaping and saves pictures.
struct Language {
    // Member initialisers run before the constructor's body, so this still reads the flag as it
    // was before the change.
    bool was = i18n::ENGLISH.load();
    explicit Language(bool english) { i18n::ENGLISH.store(english); }
    ~Language() { i18n::ENGLISH.store(was); }
};

// The language is kept as spelled by the caller, which lets a test store "c++" where the menu
// lists C++.
Block code_in(std::string_view language, std::string_view text = "x = 1") {
    return of_kind(BlockKind::Code{false, std::string(language), std::nullopt}, text);
}

// The block has to exist and be a code block; the index is not checked here.
std::string language_of(EditorFixture& f, std::size_t block) {
    return model::get<BlockKind::Code>(f.doc().blocks[block].kind).language;
}

fw::ElementId lang_row(std::int64_t i) { return {"lang", i}; }
fw::ElementId mention_row(std::int64_t i) { return {"mention", i}; }

// Edges may overshoot by half a pixel, so rounding does not fail a check: with an outer top of
// 100, an inner top of 99.6 still counts as inside.
bool inside(fw::Bounds inner, fw::Bounds outer) {
    return inner.left() >= outer.left() - 0.5f && inner.right() <= outer.right() + 0.5f &&
           inner.top() >= outer.top() - 0.5f && inner.bottom() <= outer.bottom() + 0.5f;
}

// The icons the scene paints inside an element, by asset path.
std::vector<std::string> icons_in(Menu& m, const fw::ElementId& id) {
    std::vector<std::string> paths;
    auto b = m.bounds(id);
    // An element that is not drawn gives the same empty list as one without icons.
    if (!b) return paths;
    for (const fw::SvgPrimitive* s : m.t.scene().all<fw::SvgPrimitive>())
        if (inside(s->bounds, *b)) paths.push_back(s->path);
    return paths;
}

// Counts ids upwards from 0 and stops at the first one missing. Rows scrolled out of view count as
// well, since they still have bounds: twenty mention rows of 48 px are counted in a list at most
// 366 px high.
std::size_t rows_shown(Menu& m, fw::ElementId (*row)(std::int64_t)) {
    std::size_t n = 0;
    while (m.shown(row(static_cast<std::int64_t>(n)))) ++n;
    return n;
}

// ---- the code-language menu

struct CodeMenu : Menu {
    using Menu::Menu;
    // The button is addressed by the block's id, not its index in the document, so the index is
    // translated first.
    void open(std::size_t block = 0) {
        press({"code-lang", static_cast<std::int64_t>(id(block))});
        ASSERT_TRUE(ed().overlay.is<overlays::popover::CodeLanguage>());
        ASSERT_TRUE(shown("lang-menu"));
    }
    // Works only while the code-language menu is open; with another overlay std::get throws.
    const input::TextField& field() {
        return std::get<overlays::popover::CodeLanguage>(ed().overlay).search.entity.read(t.app());
    }
};

// Text is left in the search field and the menu is closed and opened again, so the empty field
// shows a reset and not just a first opening.
TEST(CodeLanguageMenu, OpensFocusedOnAnEmptySearchAndChecksTheCurrentLanguageIgnoringCase) {
    CodeMenu m(doc_of({code_in("c++"), para("p")}));
    m.open();
    (void)std::get<popover::CodeLanguage>(m.ed().overlay)
        .search.entity.update(
            m.t.app(), [](input::TextField& f, fw::Context<input::TextField>& cx) { f.set_text(cx, "left over"); });
    m.update([](Editor& e, EditorContext&) { e.close_popover(); });
    m.open();
    EXPECT_TRUE(m.field().text.empty()) << "each opening starts a new search";
    EXPECT_TRUE(m.field().focus_handle.is_focused(*m.t.window()));
    EXPECT_EQ(std::get<popover::CodeLanguage>(m.ed().overlay).row, 0u);
    auto list = m.bounds("lang-list");
    ASSERT_TRUE(list);
    // At 36 px a row, eight rows fill the 288 px, while all 71 would need 2,556.
    EXPECT_FLOAT_EQ(list->size.height, 288) << "71 rows scroll in a 288 px list";
    EXPECT_FLOAT_EQ(m.bounds("lang-menu")->size.width, 240);
    EXPECT_FLOAT_EQ(m.bounds(lang_row(0))->size.height, 36);
    // Searching "c" puts "C++" in row 1; no other row carries the check.
    m.type("c");
    m.settle();
    EXPECT_EQ(icons_in(m, lang_row(1)), (std::vector<std::string>{"editor-icons/check.svg"}));
    for (std::int64_t i : {0, 2, 3}) EXPECT_TRUE(icons_in(m, lang_row(i)).empty()) << i;
    // The menu hangs 34 px under the block's top, 267 px left of its right edge.
    const fw::Bounds block = m.ed().block_bounds->at(m.id(0));
    const fw::Bounds menu = *m.bounds("lang-menu");
    EXPECT_FLOAT_EQ(menu.top(), block.top() + 34);
    // With the menu 240 px wide, its right edge ends 27 px inside the block's.
    EXPECT_FLOAT_EQ(menu.left(), block.right() - 267);
}

TEST(CodeLanguageMenu, ArrowsWrapAndKeepTheHighlightInView) {
    CodeMenu m(doc_of({code_in("Plain Text"), para("p")}));
    m.open();
    m.keys("up");
    m.settle();
    // Rows count from 0, so 70 is the last of the 71.
    EXPECT_EQ(std::get<popover::CodeLanguage>(m.ed().overlay).row, 70u) << "up on row 0 wraps to the last row";
    auto last = m.bounds(lang_row(70));
    ASSERT_TRUE(last);
    // The highlight alone could move to a row nobody sees, so the row's box must lie within the
    // list's as well.
    EXPECT_TRUE(inside(*last, *m.bounds("lang-list"))) << "the list scrolled to the last row";
    m.keys("down");
    m.settle();
    EXPECT_EQ(std::get<popover::CodeLanguage>(m.ed().overlay).row, 0u) << "down on the last row wraps to row 0";
    EXPECT_TRUE(inside(*m.bounds(lang_row(0)), *m.bounds("lang-list")));
}

TEST(CodeLanguageMenu, EnterSetsTheHighlightedLanguageInOneUndoStepAndForNewBlocks) {
    CodeMenu m(doc_of({code_in("Plain Text"), para("p")}));
    m.open();
    m.type("py");
    m.settle();
    // "py" leaves a single row, and the highlight is already on it, so Enter needs no arrow key
    // first.
    EXPECT_EQ(rows_shown(m, lang_row), 1u);
    m.keys("enter");
    EXPECT_EQ(language_of(m, 0), "Python");
    EXPECT_TRUE(m.ed().overlay.is_none());
    EXPECT_TRUE(m.ed().focused(*m.t.window())) << "the editor takes the keyboard back";
    EXPECT_FALSE(m.shown("lang-menu"));
    // This reaches the editor's history only because closing the menu gave the editor the focus;
    // in the search field it would not.
    m.keys("ctrl-z");
    EXPECT_EQ(language_of(m, 0), "Plain Text") << "one undo step undoes the choice";
    // New code blocks take the last choice.
    m.caret(m.id(1), 1);
    m.keys("ctrl-alt-c");
    // The undo put the first block back to Plain Text but left the remembered choice alone, so the
    // new block still becomes Python.
    EXPECT_EQ(language_of(m, 1), "Python");
}

TEST(CodeLanguageMenu, WithoutMatchesShowsOneRowAndEnterDoesNothing) {
    // Fixes the language for this test, whatever the flag was before it. Declared ahead of the
    // menu, it outlives it, and no frame of the menu is drawn in another language.
    Language zh(false);
    CodeMenu m(doc_of({code_in("Go"), para("p")}));
    m.open();
    m.type("yml");
    m.settle();
    // The no-match row carries no language id, so the count is 0 although the list below is one
    // row high.
    EXPECT_EQ(rows_shown(m, lang_row), 0u);
    auto list = m.bounds("lang-list");
    ASSERT_TRUE(list);
    EXPECT_FLOAT_EQ(list->size.height, 36) << "the no-match row";
    m.keys("enter");
    EXPECT_EQ(language_of(m, 0), "Go");
    EXPECT_TRUE(m.ed().overlay.is<overlays::popover::CodeLanguage>()) << "the menu stays for another search";
    m.keys("escape");
    EXPECT_TRUE(m.ed().overlay.is_none());
    EXPECT_TRUE(m.ed().focused(*m.t.window()));
    // Neither the Enter without a match nor the Escape may leave an undo step behind.
    EXPECT_EQ(m.core().history.size(), 0u) << "nothing was changed";
}

TEST(CodeLanguageMenu, APressOnARowChoosesItAndAPressOnThePageCloses) {
    CodeMenu m(doc_of({code_in("Plain Text"), para("p")}));
    m.open();
    m.type("c");
    m.settle();
    // The search for "c" has C++ in row 1 and C in row 2, so an exact match is not moved to the
    // top.
    m.press(lang_row(2));
    EXPECT_EQ(language_of(m, 0), "C") << "row 2 of the search for c";
    m.open();
    m.press(lang_row(0));
    EXPECT_EQ(language_of(m, 0), "Plain Text") << "a fresh search lists every language";
    m.open();
    // From here the name para means these bounds and hides the helper that builds paragraphs. The
    // press lands 2 px inside the paragraph's left edge, well clear of the menu, which hangs at
    // the right.
    const fw::Bounds para = m.ed().block_bounds->at(m.id(1));
    m.t.simulate_mouse_down({para.left() + 2, para.center().y});
    m.t.simulate_mouse_up({para.left() + 2, para.center().y});
    m.settle();
    EXPECT_TRUE(m.ed().overlay.is_none());
    EXPECT_EQ(language_of(m, 0), "Plain Text");
}

TEST(CodeLanguageMenu, NearTheWindowsBottomItOpensUpwards) {
    std::vector<Block> blocks;
    for (int i = 0; i < 14; ++i) blocks.push_back(para("line " + std::to_string(i)));
    blocks.push_back(code_in("Plain Text"));
    blocks.push_back(para("end"));
    CodeMenu m(doc_of(std::move(blocks)));
    const fw::Bounds block = m.ed().block_bounds->at(m.id(14));
    // A menu opening downwards starts 34 px under the block's top. The assertion makes sure that
    // it would not fit above the window's last 8 px, so the upward case is really the one tested.
    ASSERT_GT(block.top() + 34 + 342, 700 - 8) << "the block sits low enough";
    m.open(14);
    const fw::Bounds menu = *m.bounds("lang-menu");
    // Opened upwards, the menu's bottom sits 4 px below the block's top, so it grows away from the
    // window's edge.
    EXPECT_FLOAT_EQ(menu.bottom(), block.top() + 4);
}

// ---- the formula editor

struct Formula : Menu {
    using Menu::Menu;
    // The paragraph that holds the formula. A test that does not call insert has to set it before
    // it uses the other helpers.
    BlockId block = 0;
    // For "ab" the caret goes between the two letters, so the formula becomes the object at offset
    // 1, the place that open and source refer to.
    void insert(std::size_t index, std::string_view latex) {
        block = id(index);
        caret(block, 1);
        update([&](Editor& e, EditorContext&) { (void)e.core.insert_math(latex); });
        settle();
    }
    void open() {
        update([&](Editor& e, EditorContext& cx) { e.open_formula_editor(block, 1, cx); });
        settle();
    }
    std::string source() { return core().math_at(block, 1).value_or("<none>"); }
    const input::TextField& field() {
        return std::get<overlays::popover::Formula>(ed().overlay).latex.entity.read(t.app());
    }
};

TEST(FormulaEditor, EveryKeystrokeWritesTheFormulaAndUndoTakesTheWholeEditBack) {
    Formula f(doc_of({para("ab")}));
    f.insert(0, "x^2");
    f.open();
    ASSERT_TRUE(f.shown("equation-editor"));
    // Where the formula itself is drawn; the panel is placed against this box, 4 px under it and
    // flush with its left edge.
    const fw::Bounds chip = *anchor_bounds(f.ed().anchor_maps(), {AnchorKind::InlineObject, 0, f.block, 1});
    const fw::Bounds panel = *f.bounds("equation-editor");
    EXPECT_FLOAT_EQ(panel.top(), chip.bottom() + 4);
    EXPECT_FLOAT_EQ(panel.left(), chip.left());
    EXPECT_FLOAT_EQ(panel.size.width, 400);

    // The source opens selected: the first letter replaces it.
    const std::string typed = "\\frac{a}{b}";
    std::string want;
    for (char c : typed) {
        f.type(std::string(1, c));
        want += c;
        // Checked after each letter, so half-typed sources such as "\fr" must reach the document
        // too, not only those that make a complete formula.
        EXPECT_EQ(f.source(), want) << "after typing " << want;
    }
    f.keys("enter");
    EXPECT_EQ(f.source(), want + "\n") << "Enter adds a line";
    EXPECT_TRUE(f.ed().overlay.is<overlays::popover::Formula>());
    f.keys("escape");
    EXPECT_TRUE(f.ed().overlay.is_none());
    // The formula's placeholder character takes three bytes in UTF-8, so an object at offset 1
    // ends at offset 4.
    EXPECT_EQ(f.core().selection, Selection::caret({f.block, 4})) << "after the formula";
    f.keys("ctrl-z");
    // Eleven letters and a line break were written one by one, yet a single undo brings back the
    // old source. The formula itself stays, because its insertion is an earlier step.
    EXPECT_EQ(f.source(), "x^2") << "one step for the whole edit";
}

TEST(FormulaEditor, ArrowsLeaveOnlyAtTheFieldsEnds) {
    Formula f(doc_of({para("ab")}));
    f.insert(0, "y+1");
    f.open();
    f.keys("right");  // collapses the selection at the end
    // The caret now stands between "+" and "1", so the first Right below only brings it back to
    // the end and the second one leaves.
    f.keys("left");
    EXPECT_TRUE(f.ed().overlay.is<overlays::popover::Formula>()) << "Left in the middle moves the field's caret";
    f.keys("right");
    f.keys("right");
    EXPECT_TRUE(f.ed().overlay.is_none()) << "Right at the end leaves";
    EXPECT_EQ(f.core().selection, Selection::caret({f.block, 4}));
    f.open();
    // Opening has selected the whole source again, so this Left only collapses the selection to
    // the start, and it takes the next one to leave.
    f.keys("left");
    f.keys("left");
    EXPECT_TRUE(f.ed().overlay.is_none()) << "Left at the start leaves";
    EXPECT_EQ(f.core().selection, Selection::caret({f.block, 1})) << "before the formula";
    EXPECT_TRUE(f.ed().focused(*f.t.window()));
    EXPECT_EQ(f.source(), "y+1");
}

TEST(FormulaEditor, APressOnAFormulaOpensItsEditorAndAnotherFormulaTakesItOver) {
    Formula f(doc_of({para("ab")}));
    f.insert(0, "a");
    // Offset 4 is just behind the first formula, which fills offsets 1 to 3, so the second one is
    // the object at 4 and directly follows it.
    f.caret(f.block, 4);
    f.update([](Editor& e, EditorContext&) { (void)e.core.insert_math("b"); });
    f.settle();
    auto press_chip = [&](std::size_t offset) {
        // The box is looked up anew for each press, since opening or closing an editor may have
        // drawn the page again.
        auto chip = anchor_bounds(f.ed().anchor_maps(), {AnchorKind::InlineObject, 0, f.block, offset});
        ASSERT_TRUE(chip) << offset;
        f.t.simulate_mouse_down(chip->center());
        f.t.simulate_mouse_up(chip->center());
        f.settle();
    };
    press_chip(1);
    // The expected value is built from the block and the offset alone; the source shown in the
    // field is checked separately.
    EXPECT_EQ(f.ed().overlay, Popover(popover::Formula{f.block, 1}));
    EXPECT_EQ(f.field().text, "a");
    press_chip(4);
    EXPECT_EQ(f.ed().overlay, Popover(popover::Formula{f.block, 4})) << "the press closed one and opened the other";
    EXPECT_EQ(f.field().text, "b");
    EXPECT_TRUE(f.field().focus_handle.is_focused(*f.t.window()));
    // A press on the plain text beside them only closes it.
    const fw::Bounds block = f.ed().block_bounds->at(f.block);
    // The spot is 4 px inside the block's right edge, far beyond its short text, so the press
    // meets no formula.
    f.t.simulate_mouse_down({block.right() - 4, block.center().y});
    f.t.simulate_mouse_up({block.right() - 4, block.center().y});
    f.settle();
    EXPECT_TRUE(f.ed().overlay.is_none());
    // The first formula's source must come through both the switch to the second and the closing
    // unchanged.
    EXPECT_EQ(f.core().math_at(f.block, 1), std::optional<std::string>("a"));
}

TEST(FormulaEditor, BorderIsGreyUnfocusedAndBlueFocusedOrHovered) {
    Formula f(doc_of({para("ab")}));
    f.insert(0, "z");
    f.open();
    // Finds the input's frame as the quad with exactly its bounds and reads the colour from the
    // current scene, so it is called again after each change. It is empty when there is no such
    // quad.
    auto border = [&]() -> std::optional<fw::Hsla> {
        auto b = f.bounds("equation-input");
        for (const fw::Quad* q : f.t.scene().all<fw::Quad>())
            if (b && q->bounds == *b) return q->border_color;
        return std::nullopt;
    };
    ASSERT_TRUE(border());
    EXPECT_TRUE(same_colour(*border(), ui::rgb_color(0x336DF4))) << "focused";
    // Focus and hover each turn the border blue, so both have to go: the editor takes the focus
    // and the pointer moves to the window's corner.
    f.ed().focus_handle.focus(*f.t.window());
    f.move_to({1, 1});
    EXPECT_TRUE(same_colour(*border(), ui::rgb_color(0xD0D3D6))) << "unfocused";
    // The focus stays with the editor, so the blue can only come from the hover.
    f.hover("equation-input");
    EXPECT_TRUE(same_colour(*border(), ui::rgb_color(0x336DF4))) << "hovered";
}

TEST(FormulaEditor, AFormulaOutOfViewShowsNoEditorAndAsksForNoFrames) {
    std::vector<Block> blocks;
    for (int i = 0; i < 80; ++i) blocks.push_back(para("line " + std::to_string(i)));
    blocks.push_back(para("ab"));
    Formula f(doc_of(std::move(blocks)));
    f.block = f.id(80);
    (void)f.editor.update(f.t.app(), [&](Editor& e, EditorContext&) {
        // The formula is inserted by setting the selection directly, and the caret returns to the
        // first block within the same update. No frame is drawn with the caret at the far end, so
        // the page stays at its top.
        e.core.selection = Selection::caret({f.block, 1});
        (void)e.core.insert_math("q");
        e.core.selection = Selection::caret({f.id(0), 0});
    });
    f.settle();
    // The layout holds only the blocks that were drawn. Without this the test could pass on a
    // formula that was in view all along.
    ASSERT_FALSE(f.ed().layout->contains(f.block)) << "the block lies below the drawn range";
    f.open();
    EXPECT_TRUE(f.ed().overlay.is<overlays::popover::Formula>());
    EXPECT_FALSE(f.shown("equation-editor"));
    const auto frames = f.t.window()->frames_drawn();
    f.t.run_until_idle();
    // A popover waiting for its formula to appear could keep asking for frames. The count must
    // stand still, and the window must not be left marked for drawing.
    EXPECT_EQ(f.t.window()->frames_drawn(), frames) << "no frame stays pending while it is out of view";
    EXPECT_FALSE(f.t.window()->dirty());

    // Scrolled into view, the editor follows without any other event.
    f.t.simulate_scroll({450, 350}, {0, -100000});
    f.t.run_until_idle();
    EXPECT_TRUE(f.shown("equation-editor"));
}

// ---- the mention list

std::vector<DocSummary> library_of(std::size_t n) {
    // The last two fields are the times of modification and of opening. Document i was modified at
    // 1000 + i, so a higher number is newer, and only number 7 has been opened; a library of seven
    // or fewer has none opened.
    std::vector<DocSummary> docs;
    for (std::size_t i = 0; i < n; ++i)
        docs.push_back(
            {"d" + std::to_string(i), "Doc " + std::to_string(i), std::nullopt, 1000 + i, i == 7 ? 900'000u : 0u});
    return docs;
}

TEST(MentionFilter, OrdersBothWaysLeavesOutTheOwnDocumentAndNamesUntitledOnesInTheShownLanguage) {
    const std::vector<DocSummary> docs = {
        {"own", "Note own", std::nullopt, 90, 90}, {"a", "Note A", std::nullopt, 30, 0},
        {"b", "note B", std::nullopt, 10, 50},     {"c", "  ", std::nullopt, 20, 50},
        {"d", "Other", std::nullopt, 40, 0},
    };
    std::vector<std::string> lower;
    // The folded titles go to the filter beside the documents and have to keep their order and
    // number. Trimming turns the title of blanks into an empty one, which then counts as untitled.
    for (const DocSummary& d : docs) lower.push_back(utf8::fold_case(utf8::trim_space(d.title)));
    struct Case {
        const char* name;
        std::string_view query;
        bool english;
        std::vector<std::string> want;
    };
    // Without a query c and b come first, both opened at 50, and c's modification at 20 beats b's
    // at 10; then d at 40 and a at 30, never opened. With "note", a comes before b, because 30 is
    // later than 10 and openings no longer matter. The own document is left out, though it leads
    // in both times.
    const Case cases[] = {
        // Opened first (ties by modification), never opened last.
        {"no query", "", true, {"c", "b", "d", "a"}},
        {"a query orders by modification", "note", true, {"a", "b"}},
        {"untitled in English", "untitled", true, {"c"}},
        {"the Chinese name in Chinese", "未命名", false, {"c"}},
        {"the English name in Chinese", "untitled", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const DocSummary& d : filter_summaries(docs, lower, "own", c.query, c.english)) got.push_back(d.id);
        EXPECT_EQ(got, c.want) << c.name;
    }
}

struct Mentions : Menu {
    using Menu::Menu;
    // The first argument names the page's own document, so a summary with the id "own" never shows
    // up as a candidate. It can also be called while the list is open, to change the library under
    // it.
    void library(std::vector<DocSummary> docs) {
        update([&](Editor& e, EditorContext& cx) { e.refresh_doc_index("own", std::move(docs), {}, false, cx); });
        settle();
    }
    void typed(std::string_view text) {
        type(std::string(text));
        settle();
    }
};

TEST(MentionList, AnAtListsTwentyOtherDocumentsMostRecentlyOpenedFirst) {
    Mentions m(doc_of({para("")}));
    auto docs = library_of(24);
    // Both its times are the highest of all, so it would head the list if it were not left out.
    // The other 24 documents are more than the 20 the list takes.
    docs.push_back({"own", "Myself", std::nullopt, 99'999, 999'999});
    m.library(docs);
    m.caret(m.id(0), 0);
    m.typed("@");
    ASSERT_TRUE(m.shown("mention-box"));
    EXPECT_EQ(rows_shown(m, mention_row), 20u);
    const auto listed = m.ed().filter_mention_candidates();
    ASSERT_EQ(listed.size(), 20u);
    EXPECT_EQ(listed[0].id, "d7") << "the one opened";
    // Number 23 was modified at 1023, the latest among the documents never opened.
    EXPECT_EQ(listed[1].id, "d23") << "then the newest";
    EXPECT_TRUE(std::none_of(listed.begin(), listed.end(), [](const DocSummary& d) { return d.id == "own"; }));
    EXPECT_FLOAT_EQ(m.bounds("mention-box")->size.width, 280);
    EXPECT_FLOAT_EQ(m.bounds(mention_row(0))->size.height, 48);
    // Twenty rows of 48 px need 960 px, so the list has to scroll.
    EXPECT_LE(m.bounds("mention-list")->size.height, 366);
    // The pointer moves the highlight; a press inserts that document.
    m.hover(mention_row(2));
    EXPECT_EQ(m.ed().mention_menu.highlighted, 2u);
    m.press(mention_row(2));
    EXPECT_FALSE(m.ed().mention_menu.open);
    auto inserted = m.core().mention_at(m.id(0), 0);
    ASSERT_TRUE(inserted);
    // The candidates were read before the press. The query ends with the insertion, so asking
    // again now would not give the list the pointer chose from.
    EXPECT_EQ(inserted->doc_id, listed[2].id);
    // The mention replaces the typed "@" and leaves a single object character in the block.
    EXPECT_EQ(m.text(0), "\uFFFC");
}

TEST(MentionList, AQueryPaintsItsMatchInThePrimaryColour) {
    Mentions m(doc_of({para("")}));
    m.library({{"a", "Project PLAN", std::nullopt, 5, 0}, {"b", "Other", std::nullopt, 4, 0}});
    m.caret(m.id(0), 0);
    m.typed("@");
    m.typed("pla");
    ASSERT_EQ(rows_shown(m, mention_row), 1u);
    const fw::Bounds row = *m.bounds(mention_row(0));
    const fw::Hsla primary = ui::fw_color(theme::token_primary_500());
    std::size_t marked = 0;
    std::size_t plain = 0;
    for (const fw::GlyphRunPrimitive* g : m.t.scene().all<fw::GlyphRunPrimitive>()) {
        // A run belongs to the row when its origin lies in the row's box; this keeps the typed
        // query and the rest of the page out of the count.
        if (!row.contains(g->origin)) continue;
        (same_colour(g->color, primary) ? marked : plain) += g->glyphs.size();
    }
    // Glyphs are added up, not runs, so it does not matter how the title is split for painting.
    // The match ignores case: "pla" marks the first three letters of PLAN.
    EXPECT_EQ(marked, 3u) << "P, L and A of PLAN";
    EXPECT_GT(plain, 0u);
}

TEST(MentionList, TheRowsFollowTheQueryTheLibraryAndTheShownLanguage) {
    const Language zh(false);
    Mentions m(doc_of({para("")}));
    auto docs = library_of(3);
    docs.push_back({"u", "", std::nullopt, 1, 0});
    m.library(docs);
    m.caret(m.id(0), 0);
    m.typed("@");
    EXPECT_EQ(rows_shown(m, mention_row), 4u);
    // Puts the highlight on row 1 before the list shrinks to a single row, so the shorter list is
    // drawn with a highlight beyond its end to deal with.
    m.hover(mention_row(1));
    EXPECT_EQ(m.ed().mention_menu.highlighted, 1u) << "frames of hover between";
    m.typed("doc 1");
    EXPECT_EQ(rows_shown(m, mention_row), 1u) << "a longer query";
    // "Doc 12" contains "doc 1" as well, so the third document joins the second without a key
    // being pressed. Modified at 1002 against 1001, it comes first.
    docs[2].title = "Doc 12";
    m.library(docs);
    EXPECT_EQ(rows_shown(m, mention_row), 2u) << "a title renamed under the open list";
    EXPECT_EQ(m.ed().filter_mention_candidates()[0].id, "d2") << "the newer one first";

    // Moves the caret to the block's start, ahead of the text typed so far, so that the next "@"
    // begins a query of its own.
    m.update([](Editor& e, EditorContext&) { e.core.selection = Selection::caret({e.core.document.blocks[0].id, 0}); });
    m.typed("@");
    m.typed("untitled");
    EXPECT_EQ(rows_shown(m, mention_row), 0u) << "untitled is the English name";
    // This guard ends before the outer one, which then restores the flag from before the test.
    const Language english(true);
    // Storing the flag draws nothing by itself; the notify brings the new frame in which the rows
    // are filtered again.
    m.update([](Editor&, EditorContext& cx) { cx.notify(); });
    m.settle();
    EXPECT_EQ(rows_shown(m, mention_row), 1u) << "shown in English, the untitled document matches";
}

TEST(MentionList, ASpaceAfterNoMatchesOrAFortyFirstCharacterCloses) {
    Mentions m(doc_of({para("")}));
    m.library(library_of(3));
    m.caret(m.id(0), 0);
    m.typed("@");
    m.typed("doc");
    // The titles read "Doc 0" to "Doc 2", so "doc " with its space still matches all three.
    m.typed(" ");
    EXPECT_TRUE(m.ed().mention_menu.open) << "a space after a query with results keeps the list";
    // The query is now "doc zz". Finding nothing is not enough to close the list; it takes the
    // space that follows.
    m.typed("zz");
    ASSERT_TRUE(m.shown("mention-box")) << "the empty text shows";
    EXPECT_EQ(rows_shown(m, mention_row), 0u);
    m.typed(" ");
    EXPECT_FALSE(m.ed().mention_menu.open);
    EXPECT_FALSE(m.shown("mention-box"));

    m.update([](Editor& e, EditorContext&) { e.core.selection = Selection::caret({e.core.document.blocks[0].id, 0}); });
    m.typed("@");
    // The forty letters match no title, so what keeps the list open is the length limit not yet
    // being passed, not a result.
    m.typed(std::string(40, 'x'));
    EXPECT_TRUE(m.ed().mention_menu.open) << "40 characters still query";
    m.typed("x");
    EXPECT_FALSE(m.ed().mention_menu.open);
}

TEST(MentionList, NearTheWindowsBottomItOpensAboveTheTrigger) {
    std::vector<Block> blocks;
    for (int i = 0; i < 16; ++i) blocks.push_back(para("line " + std::to_string(i)));
    Mentions m(doc_of(std::move(blocks)));
    m.library(library_of(3));
    const BlockId low = m.id(15);
    m.caret(low, 0);
    m.typed("@");
    // Offset 0 is where the "@" was typed, and the box is placed against this position.
    const auto trigger = anchor_bounds(m.ed().anchor_maps(), {AnchorKind::TextPosition, 0, low, 0});
    ASSERT_TRUE(trigger);
    // Makes sure that little room is left under the trigger, so the box has a reason to open
    // upwards.
    ASSERT_LT(700 - trigger->bottom(), 380);
    EXPECT_FLOAT_EQ(m.bounds("mention-box")->bottom(), trigger->top());
}

// ---- pictures

// Real shaping and formulas for the whole page, laid out afresh.
void real_text(Menu& m) {
    text::install_app_services(text::standard_services(m.t.app(), fw::installed_text_system()));
    // The store still holds layouts made before the services were installed. Clearing it makes the
    // next frame shape the whole page again.
    m.ed().text_store->entries.clear();
    m.settle();
}

TEST(EditPopoversLook, Screens) {
    struct Shot {
        bool dark, english;
        const char* suffix;
    };
    const Shot shots[] = {
        {false, false, "light-zh"}, {true, false, "dark-zh"}, {false, true, "light-en"}, {true, true, "dark-en"}};
    const bool dark_was = theme::DARK_MODE;
    for (const Shot& s : shots) {
        theme::DARK_MODE = s.dark;
        // Lives for one pass of the loop, so the former language is back before the next shot sets
        // its own.
        Language lang(s.english);
        {
            CodeMenu m(doc_of({para("Code"), code_in("C++", "int main() {\n    return 0;\n}"), para("")}));
            real_text(m);
            m.open(1);
            m.type("c");
            m.settle();
            // Moves the highlight to row 1, where the search for "c" has C++, so the picture shows
            // the highlight and the current language's check in one row.
            m.keys("down");
            m.settle();
            m.save(std::string("code-language-") + s.suffix);
            // Adds to the "c" already typed; "cqq" matches no language.
            m.type("qq");
            m.settle();
            m.save(std::string("code-language-none-") + s.suffix);
        }
        {
            Formula f(doc_of({para("Area: ab")}));
            real_text(f);
            // The formula goes to offset 6 here, behind "Area: ", so the insert and open helpers,
            // tied to offset 1, are not used and the block is set by hand.
            f.block = f.id(0);
            f.caret(f.block, 6);
            f.update([](Editor& e, EditorContext&) { (void)e.core.insert_math("\\pi r^2"); });
            f.settle();
            f.update([&](Editor& e, EditorContext& cx) { e.open_formula_editor(f.block, 6, cx); });
            f.settle();
            f.save(std::string("formula-") + s.suffix);
            // Replaces the selected source and leaves its last brace open, so the picture shows
            // the editor with an incomplete formula.
            f.type("\\frac{1}{");
            f.settle();
            f.save(std::string("formula-error-") + s.suffix);
        }
        {
            Mentions m(doc_of({para("See ")}, "Weekly"));
            real_text(m);
            // The opening times 3, 2 and 1 keep the documents in the order given. Between them
            // they show a plain entry, one with an icon of its own and one without a title.
            m.library({{"a", "Project plan", std::nullopt, 1'700'000'000'000u, 3},
                       {"b", "会议记录 Planning", std::string("📅"), 1'690'000'000'000u, 2},
                       {"c", "", std::nullopt, 1'600'000'000'000u, 1}});
            m.caret(m.id(0), 4);
            m.typed("@");
            m.save(std::string("mention-") + s.suffix);
            m.typed("pla");
            m.save(std::string("mention-query-") + s.suffix);
            // The query becomes "plazz"; "pla" matched two titles, and this matches none.
            m.typed("zz");
            m.save(std::string("mention-empty-") + s.suffix);
        }
    }
    // The dark mode has no guard like the language's, so it is put back by hand after the last
    // shot.
    theme::DARK_MODE = dark_was;
}

}  // namespace
}  // namespace velto::overlays::testing
