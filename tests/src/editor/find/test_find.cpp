/*
 * Checks text search in the editor on three levels: the plain range matcher, the find and replace
 * state that an editor keeps, and the panel as it is painted. The editor tests build a small
 * document, put a query into the find field, let the app run until idle, and then read back the
 * hits, the counter and the document. Tests that look up or click buttons refresh the window
 * first, so that the elements have bounds. The last two tests also switch the process-wide
 * language and text services, and one of them the theme, so they set these back for whatever runs
 * next.
 */
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/i18n/i18n.hpp"
#include "framework/label/label.hpp"
#include "framework/text/text.hpp"
#include "src/editor/find/find_box.hpp"
#include "src/editor/find/match.hpp"
#include "tests/src/editor/editor_fixture.hpp"

namespace {

using namespace velto;
using namespace velto::editor;
using namespace velto::editor::testing;
using find::Range;

// Ranges are half-open byte offsets into the text, not character counts. After a hit the search
// goes on from its end, so "aaaa" holds "aa" at 0 and 2 but not at 1. An empty query gives no hits
// rather than one at each position.
TEST(FindMatching, CaseFoldedNonOverlappingHits) {
    struct Case {
        std::string text, query;
        std::vector<Range> want;
    };
    // A hit's length comes from the text, not from the query, since folding can change the byte
    // count: the three-byte first character plus "elvin" is 8 bytes, yet it matches the 6-byte
    // "kelvin". Some literals are split because a hex escape takes in every hex digit after it, so
    // a following "e", "b", "a" or "A" would otherwise become part of the escape.
    const Case cases[] = {
        {"aaaa", "aa", {{0, 2}, {2, 4}}},
        {"Hello HELLO hello", "hello", {{0, 5}, {6, 11}, {12, 17}}},
        {"\xc3\x89t\xc3\xa9", "\xc3\xa9", {{0, 2}, {3, 5}}},  // "Été" for "é"
        {"STRASSE", "strasse", {{0, 7}}},
        {"\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad", "\xe4\xb8\xad", {{0, 3}, {6, 9}}},
        {"abc", "", {}},
        {"ab", "abc", {}},
        {"", "a", {}},
        {"aab", "ab", {{1, 3}}},
        {"ba", "a", {{1, 2}}},
        // Characters outside ASCII whose lower case is a plain letter.
        {"\xe2\x84\xaa"
         "elvin",
         "kelvin",
         {{0, 8}}},
        {"x\xc4\xb0y", "i", {{1, 3}}},
        // A malformed byte is one character, matched by another malformed one.
        {"a\xff"
         "b\xff",
         "\xff",
         {{1, 2}, {3, 4}}},
        {"ab\xe4\xb8", "b\xe4\xb8", {{1, 4}}},
        {"\xe4\xb8\xad"
         "a\xe3\x80\x82"
         "A",
         "a",
         {{3, 4}, {7, 8}}},  // "中a。A"
    };
    for (const auto& c : cases)
        EXPECT_EQ(find::match_ranges(RichText::plain(c.text), c.query), c.want) << c.text << " / " << c.query;
}

// Inserting at offset 1 puts the object between "a" and "b". Each pair of neighbouring bytes then
// serves as a query, which includes pairs that touch the object or cut through its character.
TEST(FindMatching, NoHitAcrossAnInlineObject) {
    EditorCore core(doc_of({para("ab")}));
    core.selection = Selection::caret({core.document.blocks[0].id, 1});
    ASSERT_TRUE(core.insert_math("x"));
    const RichText& text = core.document.blocks[0].text;
    // Whatever the object's character is, nothing spanning it is a hit.
    for (std::size_t i = 0; i + 1 < text.text.size(); ++i)
        for (const auto& [s, e] : find::match_ranges(text, text.text.substr(i, 2))) {
            // Runs store only lengths, so their start offsets are summed up along the way.
            std::size_t at = 0;
            for (const auto& run : text.runs) {
                const std::size_t end = at + run.len;
                if (run.style.object) {
                    // Two half-open ranges overlap when each starts before the other ends. With
                    // the object starting at 1, a hit 0..1 only touches it, because 1 < 1 is
                    // false, while a hit 0..2 overlaps and fails.
                    EXPECT_FALSE(s < end && at < e) << s << ".." << e;
                }
                at = end;
            }
        }
    // The loop above would also pass if nothing were ever found, so this shows that text beside an
    // object is still searched.
    EXPECT_EQ(find::match_ranges(text, "a").size(), 1u);
}

// Replaces the field's whole content through its own edit function, as an edit and not a bare
// assignment. The run until idle lets the editor react to the change, so that callers can read
// hits and counter straight afterwards.
void set_field(EditorFixture& f, const fw::Entity<input::TextField>& field, std::string_view text) {
    (void)field.update(f.t.app(), [&](input::TextField& fld, fw::Context<input::TextField>& cx) {
        input::text_field_replace_range(fld, cx, 0, fld.text.size(), text);
    });
    f.t.run_until_idle();
}

// The editor with its own find bar.
struct FindFixture : EditorFixture {
    explicit FindFixture(Document doc) : EditorFixture(std::move(doc)) {}
    // Opening may fill the query from the selection, so the wanted query is set after it and
    // overwrites that.
    void open(std::string_view query, bool replace = false) {
        update([&](Editor& e, EditorContext& cx) { e.open_find(replace, cx); });
        set_field(*this, ed().find_field, query);
    }
    // Gives each hit as block and start offset, in the order of stepping. A hit in the title
    // carries block id 0.
    std::vector<std::pair<BlockId, std::uint64_t>> hits() {
        std::vector<std::pair<BlockId, std::uint64_t>> out;
        for (const auto& h : ed().find.matches) out.push_back({h.block, h.start});
        return out;
    }
    std::string counter() { return find::counter_text(ed().find); }
};

TEST(FindBar, CurrentHitFollowsTheCaretAndSteppingWraps) {
    FindFixture f(doc_of({para("cat one"), para("cat two cat")}, "Cat title"));
    // The last block has hits at 0 and 8. With the caret at 2 the one at 8 is current, which is
    // the fourth after the title's, the first paragraph's and the one at 0.
    f.caret(f.id(1), 2);
    f.open("cat");
    EXPECT_EQ(f.hits(),
              (std::vector<std::pair<BlockId, std::uint64_t>>{{0, 0}, {f.id(0), 0}, {f.id(1), 0}, {f.id(1), 8}}));
    // The first hit at or after the caret.
    EXPECT_EQ(f.counter(), "4 / 4");
    f.keys("enter");
    EXPECT_EQ(f.counter(), "1 / 4");
    f.keys("shift-enter");
    EXPECT_EQ(f.counter(), "4 / 4");

    // An edit before the current hit keeps it.
    f.update([&](Editor& e, EditorContext& cx) {
        // Four bytes go in at the start of the block, so the current hit moves from 8 to 12 and a
        // new hit appears at 0. The edit is made on the core directly, so after_edit has to tell
        // the editor about it. The current hit is kept by its shifted place and not chosen again
        // from the caret, which now stands near the start.
        e.core.selection = Selection::caret({f.id(1), 0});
        e.core.insert_text("cat ");
        e.after_edit(cx);
    });
    EXPECT_EQ(f.ed().find.matches.size(), 5u);
    EXPECT_EQ(f.ed().find.matches[f.ed().find.current], (FindHit{f.id(1), 12, 15}));

    f.keys("escape");
    EXPECT_FALSE(f.ed().find.open());
    // Closing turns the current hit into the document's selection and gives the focus back to the
    // editor, so typing goes on from there.
    EXPECT_EQ(f.core().selection, (Selection{{f.id(1), 12}, {f.id(1), 15}}));
    EXPECT_TRUE(f.ed().focused(*f.t.window()));
}

TEST(FindBar, OpeningTakesASelectedWordButNotAcrossLines) {
    // In the first block "beta" covers 6 to 10 and the newline is at 10, so the selection 6 to 16
    // crosses it. The counter shows the selected word itself as the current hit, because the
    // search begins at the start of the selection.
    FindFixture f(doc_of({para("alpha beta\ngamma"), para("beta")}));
    f.select({f.id(0), 6}, {f.id(0), 10});
    f.update([](Editor& e, EditorContext& cx) { e.open_find(false, cx); });
    EXPECT_EQ(f.ed().find_field.read(f.t.app()).text, "beta");
    EXPECT_EQ(f.counter(), "1 / 2");
    f.update([](Editor& e, EditorContext& cx) { e.close_find(cx); });
    f.select({f.id(0), 6}, {f.id(0), 16});
    f.update([](Editor& e, EditorContext& cx) { e.open_find(false, cx); });
    EXPECT_EQ(f.ed().find_field.read(f.t.app()).text, "beta") << "a selection over a newline keeps the query";
}

TEST(FindBar, FoldedTextIsNotFound) {
    // The fold hides the heading's children, so of the two paragraphs with the word only the one
    // outside counts.
    Block heading = of_kind(BlockKind::Heading{1, false}, "head", BlockList{para("hidden word")});
    heading.folded = true;
    FindFixture f(doc_of({para("word"), std::move(heading)}));
    f.open("word");
    EXPECT_EQ(f.hits().size(), 1u);
}

// The numbers in the texts give the expected order: title, then each block before its children,
// then table cells from left to right.
TEST(FindBar, HitsFollowTheCaretOrderThroughNestingAndTables) {
    auto cell = [](std::string_view text) {
        model::TableCell c;
        c.blocks.push_back(para(text));
        return c;
    };
    model::Table grid;
    grid.widths = {100.0f, 100.0f};
    grid.rows = {{cell("word 5"), cell("word 6")}};
    // A folded heading's own text stays searchable. Here the hidden paragraph is not its child but
    // the next block in the list, and the fold reaches up to the next heading of the same level,
    // so "word 8" is found again.
    Block folded = of_kind(BlockKind::Heading{1, false}, "word 7");
    folded.folded = true;
    FindFixture f(
        doc_of({para("word 1"),
                of_kind(BlockKind::Quote{}, "",
                        BlockList{para("word 2"), of_kind(BlockKind::Bulleted{}, "word 3", BlockList{para("word 4")})}),
                Block::of_kind(std::move(grid)), std::move(folded), para("word hidden"),
                of_kind(BlockKind::Heading{1, false}, "word 8")},
               "x word"));
    f.open("word");
    std::vector<std::string> texts;
    // The lookup by id also has to work for the title's id, since the first hit lies there.
    for (const auto& [block, start] : f.hits()) texts.push_back(f.ed().core.text_block(block)->text);
    EXPECT_EQ(texts, (std::vector<std::string>{"x word", "word 1", "word 2", "word 3", "word 4", "word 5", "word 6",
                                               "word 7", "word 8"}));
}

TEST(FindReplace, AllHitsOnceAsOneUndoStepAndStylesKept) {
    // The replacement contains the query, so a search that started again after each replacement
    // would find its own output. The four hits are one in the title, one in "xax" and two in "a
    // a"; afterwards there are 2 + 2 + 4 = 8.
    FindFixture f(doc_of({bold_para("xax"), para("a a")}, "a title"));
    f.open("a", true);
    set_field(f, f.ed().replace_field, "aa");
    ASSERT_EQ(f.hits().size(), 4u);
    f.update([](Editor& e, EditorContext& cx) { e.replace_all_matches(cx); });
    EXPECT_EQ(f.doc().title.text, "aa title");
    EXPECT_TRUE(f.doc().title.runs.size() <= 1 && !f.doc().title.style_at(1).bold);
    EXPECT_EQ(f.text(0), "xaax");
    // The inserted text takes the style of the text it replaces: all four bytes of "xaax" are
    // bold, while the title stays plain.
    EXPECT_TRUE(f.doc().blocks[0].text.range_all(0, 4, [](const model::TextStyle& s) { return s.bold; }));
    EXPECT_EQ(f.text(1), "aa aa");
    // The new text holds twice as many hits; each old one was replaced once.
    EXPECT_EQ(f.hits().size(), 8u);
    // The focus must leave the find panel first, so that the undo key reaches the document and not
    // a text field. A single undo then has to restore both paragraphs and the title.
    f.focus();
    f.keys("ctrl-z");
    EXPECT_EQ(f.text(0), "xax");
    EXPECT_EQ(f.text(1), "a a");
    EXPECT_EQ(f.doc().title.text, "a title");
}

// The hits start at 0, 3 and 6. Replacing the first with a text one byte longer moves the others
// to 4 and 7, and the one at 4 becomes current. Its index is still 0, so the counter reads 1 of 2.
TEST(FindReplace, CurrentHitMovesOnAndLaterHitsShift) {
    FindFixture f(doc_of({para("ab ab ab")}));
    f.caret(f.id(0), 0);
    f.open("ab", true);
    set_field(f, f.ed().replace_field, "xyz");
    f.update([](Editor& e, EditorContext& cx) { e.replace_current_match(cx); });
    EXPECT_EQ(f.text(0), "xyz ab ab");
    EXPECT_EQ(f.counter(), "1 / 2");
    EXPECT_EQ(f.ed().find.matches[f.ed().find.current], (FindHit{f.id(0), 4, 6}));
    f.update([](Editor& e, EditorContext& cx) { e.replace_current_match(cx); });
    f.update([](Editor& e, EditorContext& cx) { e.replace_current_match(cx); });
    EXPECT_EQ(f.text(0), "xyz xyz xyz");
    EXPECT_EQ(f.counter(), "0 / 0");
    // Without hits the buttons do nothing.
    f.update([](Editor& e, EditorContext& cx) { e.replace_current_match(cx); });
    f.update([](Editor& e, EditorContext& cx) { e.replace_all_matches(cx); });
    EXPECT_EQ(f.text(0), "xyz xyz xyz");
}

TEST(FindBox, CounterButtonsAndTabsThroughClicks) {
    FindFixture f(doc_of({para("one two one"), para("one")}));
    f.caret(f.id(1), 3);
    f.open("zzz");
    // The panel needs a frame before its buttons can be found by id; the same pair of calls comes
    // back after each change that the test looks up on screen.
    f.t.window()->refresh();
    f.t.run_until_idle();
    EXPECT_EQ(f.counter(), "0 / 0");
    EXPECT_TRUE(f.t.bounds_of(fw::ElementId("find-next")));
    EXPECT_FALSE(f.t.bounds_of(fw::ElementId("find-replace")));
    (void)f.t.simulate_click(fw::ElementId("find-next"));
    f.t.run_until_idle();
    EXPECT_EQ(f.counter(), "0 / 0") << "disabled";

    // The new query has hits at 0 and 8 in the first block and at 0 in the second, where the caret
    // stands at 3.
    set_field(f, f.ed().find_field, "one");
    // The caret sits after the last hit's start, so the search wraps to the first.
    EXPECT_EQ(f.counter(), "1 / 3");
    f.t.window()->refresh();
    f.t.run_until_idle();
    ASSERT_TRUE(f.t.bounds_of(fw::ElementId("find-prev")));
    ASSERT_TRUE(f.t.simulate_click(fw::ElementId("find-prev")));
    f.t.run_until_idle();
    EXPECT_EQ(f.counter(), "3 / 3");
    ASSERT_TRUE(f.t.simulate_click(fw::ElementId("find-next")));
    f.t.run_until_idle();
    EXPECT_EQ(f.counter(), "1 / 3");
    EXPECT_EQ(f.core().selection, Selection::caret({f.id(1), 3})) << "a click in the box never moves the caret";

    ASSERT_TRUE(f.t.simulate_click(fw::ElementId("replace-tab")));
    f.t.run_until_idle();
    EXPECT_TRUE(f.ed().find.replace_row);
    f.t.window()->refresh();
    f.t.run_until_idle();
    EXPECT_TRUE(f.t.bounds_of(fw::ElementId("find-replace-all")));
    ASSERT_TRUE(f.t.simulate_click(fw::ElementId("find-close")));
    f.t.run_until_idle();
    EXPECT_FALSE(f.ed().find.open());
}

// Every button keeps its label on one line inside itself, and the row keeps
// every button inside the panel's padding, in both languages and both tabs.
TEST(FindBox, ButtonLabelsKeepOneLineInsideThePanel) {
    auto ts = std::make_shared<fw::TextSystem>();
    // Line breaks and label widths are only meaningful with real shaping, so this test uses a real
    // text system in place of the fake services.
    fw::install_text_system(ts);
    for (const bool english : {false, true})
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(fmt::format("{} {}", english ? "en" : "zh", replace ? "replace" : "find"));
            i18n::ENGLISH = english;
            FindFixture f(doc_of({para("find")}));
            // The standard services need the app, so they can be installed only once the fixture
            // exists, and they must be in place before the panel is opened and painted.
            text::install_app_services(text::standard_services(f.t.app(), ts));
            f.open("find", replace);
            f.t.window()->refresh();
            f.t.run_until_idle();
            const auto panel = f.t.bounds_of(fw::ElementId("find-box"));
            ASSERT_TRUE(panel);
            if (!english) {
                EXPECT_EQ(panel->size.width, 404);
            }
            std::vector<std::string> ids = {"find-prev", "find-next"};
            if (replace) ids.insert(ids.begin(), {"find-replace-all", "find-replace"});
            for (const std::string& id : ids) {
                SCOPED_TRACE(id);
                const auto b = f.t.bounds_of(fw::ElementId(id));
                ASSERT_TRUE(b);
                EXPECT_GE(b->size.width, 80);
                // The padding is 20 on each side, and half a pixel is allowed for rounding.
                EXPECT_GE(b->left(), panel->left() + 20 - 0.5f);
                EXPECT_LE(b->right(), panel->right() - 20 + 0.5f);
                // Collects the distinct heights at which the label's glyph runs sit. A label in
                // several runs on one line still counts once, a wrapped one gives two, and a label
                // that was not painted gives none, which fails as well.
                std::set<float> baselines;
                for (const auto& p : f.t.scene().primitives) {
                    const auto* g = std::get_if<fw::GlyphRunPrimitive>(&p.kind);
                    // The scene holds the glyphs of the whole window, so only runs that start
                    // within the button's width and within one button height of its centre are
                    // taken as its label.
                    if (!g || g->origin.x < b->left() - 1 || g->origin.x > b->right() ||
                        std::abs(g->origin.y - b->center().y) > b->size.height)
                        continue;
                    baselines.insert(g->origin.y);
                    for (const fw::Glyph& glyph : g->glyphs) {
                        // A glyph's position is relative to its run, so the run's origin is added
                        // before comparing with the button's edges. The check is on where each
                        // glyph starts.
                        EXPECT_GE(g->origin.x + glyph.position.x, b->left());
                        EXPECT_LT(g->origin.x + glyph.position.x, b->right());
                    }
                }
                EXPECT_EQ(baselines.size(), 1u) << "the label is one line";
            }
            text::install_app_services(text::testing::fake_services());
        }
    i18n::ENGLISH = false;
}

TEST(FindBox, Pictures) {
    // One text system for every picture: shaped runs are cached by face.
    auto ts = std::make_shared<fw::TextSystem>();
    fw::install_text_system(ts);
    // Eight pictures, one for each mix of theme, language and tab, each under its own name, such
    // as find-box-replace-dark-zh.png. They are saved for viewing and not compared with a
    // reference; the test itself asserts that saving works and that the panel is there.
    for (const bool dark : {false, true})
        for (const bool english : {false, true})
            for (const bool replace : {false, true}) {
                theme::DARK_MODE = dark;
                i18n::ENGLISH = english;
                FindFixture f(doc_of({para("查找 find 查找 find"), para("find")}, "标题"));
                text::install_app_services(text::standard_services(f.t.app(), ts));
                // Drops text entries stored before the real services were installed, so that the
                // document is laid out again with real fonts.
                f.update([](Editor& e, EditorContext&) { e.text_store->entries.clear(); });
                f.open(english ? "find" : "查找", replace);
                // Steps once, so that the picture shows a current hit reached by stepping among
                // the other hits.
                f.update([](Editor& e, EditorContext& cx) { e.step_find(true, cx); });
                f.t.window()->refresh();
                f.t.run_until_idle();
                const auto out = std::filesystem::path(VELTO_TEST_OUTPUT) /
                                 fmt::format("find-box-{}-{}-{}.png", replace ? "replace" : "find",
                                             dark ? "dark" : "light", english ? "en" : "zh");
                std::filesystem::create_directories(out.parent_path());
                auto saved = f.t.save_png(out);
                ASSERT_TRUE(saved) << saved.error();
                EXPECT_TRUE(f.t.bounds_of(fw::ElementId("find-box")));
                text::install_app_services(text::testing::fake_services());
            }
    theme::DARK_MODE = false;
    i18n::ENGLISH = false;
}

}  // namespace
