/*
 * Runs editor commands on small documents, through key presses, typed text or direct calls, and
 * checks the text, block tree, selection and open menus that result. Each editor test builds just
 * the blocks it needs, so indices and offsets can be read off the test itself. State that a test
 * only needs as a starting point, such as an open menu or a block selection, is set on the editor
 * inside update before the key is sent. Two tests call plain functions without an editor: the
 * order of menu rows and the time of a reminder.
 */
#include "core/time/time.hpp"
#include "tests/src/editor/editor_fixture.hpp"

namespace {

using namespace velto;
using namespace velto::editor;
using namespace velto::editor::testing;

// ---- code blocks ----

TEST(EditorCode, EnterKeepsTheIndentOfTheCaretLine) {
    EditorFixture f(doc_of({code("fn x() {\n \t  body")}));
    f.caret(f.id(0), f.text(0).size());
    f.keys("enter");
    // The indent of the last line is a space, a tab and two spaces. It is copied as it stands, so
    // the tab does not turn into spaces.
    EXPECT_EQ(f.text(0), "fn x() {\n \t  body\n \t  ");
    EXPECT_EQ(f.core().selection.head.offset, f.text(0).size());
    ASSERT_EQ(f.doc().blocks.size(), 1u) << "Enter in code never splits the block";
    f.keys("cmd-z");
    EXPECT_EQ(f.text(0), "fn x() {\n \t  body") << "the line break is an undo step of its own";
}

TEST(EditorCode, TabTypesFourSpacesAndShiftTabTakesUpToFourFromTheLineStart) {
    EditorFixture f(doc_of({code("a\nbc")}));
    f.caret(f.id(0), 3);  // after "b"
    // The caret is one character into its line, and Tab still types four spaces. Filling up to the
    // next multiple of four would have typed three.
    f.keys("tab");
    EXPECT_EQ(f.text(0), "a\nb    c");
    // Offset 2 is the start of the second line, after the a and the line break. Two tabs there put
    // eight spaces before the b.
    f.caret(f.id(0), 2);
    f.keys("tab");
    f.keys("tab");
    EXPECT_EQ(f.text(0), "a\n        b    c");
    f.caret(f.id(0), 4);  // two spaces into the line's indent
    // The four spaces come off the front of the line, wherever the caret is in it. Taking 4 from
    // the caret's offset 4 would give 0, which is in the first line, so the caret is held at the
    // line's start, 2.
    f.keys("shift-tab");
    EXPECT_EQ(f.text(0), "a\n    b    c");
    EXPECT_EQ(f.core().selection, Selection::caret({f.id(0), 2})) << "never before the line start";
    f.keys("shift-tab");
    EXPECT_EQ(f.text(0), "a\nb    c");
    // The line now begins with b. The four spaces after it are not indent, so they stay.
    f.keys("shift-tab");
    EXPECT_EQ(f.text(0), "a\nb    c") << "nothing left to take";
}

TEST(EditorCode, TabOutsideCodeIndentsTheBlock) {
    EditorFixture f(doc_of({para("one"), para("two")}));
    f.caret(f.id(1), 0);
    // The second paragraph becomes a child of the one before it, which leaves one block at the top
    // level. Shift-tab lifts it out again.
    f.keys("tab");
    ASSERT_EQ(f.doc().blocks.size(), 1u);
    ASSERT_EQ(f.doc().blocks[0].children.size(), 1u);
    EXPECT_EQ(f.doc().blocks[0].children[0].text.text, "two");
    f.keys("shift-tab");
    EXPECT_EQ(f.doc().blocks.size(), 2u);
}

// ---- marks ----

TEST(EditorMarks, ABlockSelectionGetsTheMarkEverywhereUnlessAllHaveIt) {
    Document d = doc_of({para("bold"), para("plain"), para(""), para("x")});
    d.blocks[0].text.set_mark(
        0, 4, [](model::TextStyle& s, bool on) { s.bold = on; }, true);
    EditorFixture f(std::move(d));
    f.update([&](Editor& e, EditorContext&) { e.core.block_selection = BlockSelection{f.id(0), f.id(1)}; });
    // Looks at blocks 0 and 1 only, which are the ones first selected. The empty block and the
    // last one are left out.
    auto all_bold = [&] {
        for (std::size_t i = 0; i < 2; ++i)
            if (!f.doc().blocks[i].text.range_all(0, f.text(i).size(), [](const auto& s) { return s.bold; }))
                return false;
        return true;
    };
    f.keys("cmd-b");
    EXPECT_TRUE(all_bold()) << "one block lacked bold, so all get it";
    const std::function<bool(const model::TextStyle&)> bold = [](const auto& s) { return s.bold; };
    // The answer has one entry for each predicate passed in, not one for each block, so a single
    // predicate over two blocks gives a single true.
    EXPECT_EQ(f.ed().selection_has_styles({&bold, 1}), std::vector<bool>{true});
    // Both blocks are bold now, so the same key takes the mark off both. The undo after it has to
    // bring both back in one step.
    f.keys("cmd-b");
    EXPECT_FALSE(f.doc().blocks[0].text.range_all(0, 4, [](const auto& s) { return s.bold; }));
    EXPECT_FALSE(f.doc().blocks[1].text.range_all(0, 5, [](const auto& s) { return s.bold; }));
    f.keys("cmd-z");
    EXPECT_TRUE(all_bold()) << "each toggle is one undo step";
    // An empty block has the mark only when its next typed text would.
    f.update([&](Editor& e, EditorContext&) { e.core.block_selection = BlockSelection{f.id(0), f.id(2)}; });
    // The selection now runs from block 0 to the empty block 2. The first two are bold already, so
    // if the empty one were passed over, this key would clear bold instead of setting it.
    f.keys("cmd-b");
    EXPECT_TRUE(all_bold()) << "the empty block lacked bold, so bold was set again";
}

TEST(EditorMarks, LastColoursStartAsLightYellowBackgroundAndNoTextColour) {
    EditorFixture f(doc_of({para("word")}));
    EXPECT_EQ(f.ed().last_background, std::optional<std::string>("light-yellow"));
    EXPECT_FALSE(f.ed().last_text_color);
    f.select({f.id(0), 0}, {f.id(0), 4});
    // Applies both remembered colours to the selected word. An unset text colour leaves the text
    // without one, while the background is set.
    f.update([](Editor& e, EditorContext& cx) { e.apply_last_colors(cx); });
    const auto style = f.doc().blocks[0].text.style_at(1);
    EXPECT_EQ(style.background, std::optional<std::string>("light-yellow"));
    EXPECT_FALSE(style.color);
}

// ---- Escape ----

TEST(EditorEscape, ClosesTheNearestThingFirst) {
    EditorFixture f(doc_of({para("")}));
    f.caret(f.id(0), 0);
    f.type("/");
    f.type("@");
    ASSERT_TRUE(f.ed().mention_menu.open);
    // Opened by hand so that both menus are up at once, whatever typing the second character did
    // to the slash menu.
    f.update([](Editor& e, EditorContext&) { e.slash_menu.open = true; });
    f.keys("escape");
    EXPECT_FALSE(f.ed().mention_menu.open) << "the mention menu goes first";
    EXPECT_TRUE(f.ed().slash_menu.open);
    f.keys("escape");
    EXPECT_FALSE(f.ed().slash_menu.open);
    // Both menus are closed by now, so the find bar is the next thing for Escape to close. The
    // same press must not go on to select the block.
    f.update([](Editor& e, EditorContext&) { e.find.mode = FindMode::Open; });
    f.keys("escape");
    EXPECT_FALSE(f.ed().find.open());
    EXPECT_FALSE(f.core().block_selection) << "closing the find bar stops there";
    // With nothing left to close, Escape selects the block that holds the caret, and one more
    // press clears that selection.
    f.keys("escape");
    ASSERT_TRUE(f.core().block_selection);
    EXPECT_EQ(f.core().block_selection->first, f.id(0));
    f.keys("escape");
    EXPECT_FALSE(f.core().block_selection);
}

TEST(EditorEscape, CropModeIsLeftBeforeAnythingElse) {
    EditorFixture f(doc_of({para("")}));
    // Crop mode and the slash menu are set together, so one Escape shows which goes first: the
    // menu must still be open after it.
    f.update([](Editor& e, EditorContext&) {
        e.image.crop_mode = CropMode::Idle;
        e.slash_menu.open = true;
    });
    f.keys("escape");
    EXPECT_FALSE(f.ed().image.crop_on());
    EXPECT_TRUE(f.ed().slash_menu.open);
}

// ---- menus ----

TEST(EditorMenus, SlashMenuRowsWrapAndEnterAppliesTheHighlightedRow) {
    EditorFixture f(doc_of({para("")}));
    f.caret(f.id(0), 0);
    f.type("/");
    const auto rows = f.ed().slash_menu_items();
    // Empty query in an empty block: the text row goes, to-do and callout stay.
    EXPECT_EQ(rows.size(), menus::SLASH_ITEM_COUNT - 1);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), menus::slash_row(menus::SlashKind::Text)), 0);
    // The highlight starts on row 0, so up leads to rows.size() - 1 and the next down comes back
    // to 0.
    f.keys("up");
    EXPECT_EQ(f.ed().slash_menu.highlighted, rows.size() - 1) << "up on the first row wraps to the last";
    f.keys("down");
    EXPECT_EQ(f.ed().slash_menu.highlighted, 0u);
    // Moves from row 0 to row 1, which turns the block into something other than a paragraph; the
    // tag check below depends on that.
    f.keys("down");
    f.keys("enter");
    EXPECT_FALSE(f.ed().slash_menu.open);
    // Had Enter reached the text instead, the slash would still be in the block.
    EXPECT_EQ(f.text(0), "") << "Enter went to the menu, which took the trigger";
    EXPECT_NE(f.doc().blocks[0].tag(), BlockTag::Paragraph) << "the second row was applied";
}

TEST(EditorMenus, SlashRowsDependOnQueryAndContent) {
    EditorFixture f(doc_of({para("x")}));
    f.caret(f.id(0), 1);
    f.type(" ");
    f.type("/");
    auto rows = f.ed().slash_menu_items();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), menus::slash_row(menus::SlashKind::Text)), 1)
        << "a block with content keeps the text row";
    // The block already has text, which removes the to-do row. The callout row stays as long as
    // nothing is typed after the slash.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), menus::slash_row(menus::SlashKind::Todo)), 0);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), menus::slash_row(menus::SlashKind::Callout)), 1);
    f.type("a");
    rows = f.ed().slash_menu_items();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), menus::slash_row(menus::SlashKind::Callout)), 0)
        << "a query drops the callout row";
    // The query starts after the slash, so neither the slash nor the text before it is part of it.
    EXPECT_EQ(f.ed().slash_query(), "a");
}

TEST(EditorMenus, FilteredRowsAreOrderedByGroupOfFirstOccurrence) {
    // Rows of one group are gathered where the group first appears. 15 comes first and pulls 16 up
    // beside it, then 3 pulls 4 up, and 23 ends last although it stood third.
    const std::vector<std::size_t> matched{15, 3, 23, 16, 4};
    EXPECT_EQ(menus::slash_menu_rows(matched, menus::SlashContext{}), (std::vector<std::size_t>{15, 16, 3, 4, 23}));
}

// ---- blocks ----

TEST(EditorBlocks, MovingAtTheEdgesChangesNothing) {
    EditorFixture f(doc_of({para("a"), para("b"), para("c")}));
    f.caret(f.id(0), 0);
    // The argument is the direction: false moves up and true moves down. The first block has
    // nothing above it, so it stays.
    f.update([](Editor& e, EditorContext& cx) { e.move_blocks(false, cx); });
    EXPECT_EQ(f.text(0), "a");
    f.update([](Editor& e, EditorContext& cx) { e.move_blocks(true, cx); });
    EXPECT_EQ(f.text(0), "b");
    EXPECT_EQ(f.text(1), "a");
    // The swap left the order b, a, c, so index 2 is still the last block and has nowhere further
    // down to go.
    f.caret(f.id(2), 0);
    f.update([](Editor& e, EditorContext& cx) { e.move_blocks(true, cx); });
    EXPECT_EQ(f.text(2), "c");
}

TEST(EditorBlocks, DeleteWordForwardStopsAtTheWordEndThenJoins) {
    EditorFixture f(doc_of({para("one two"), para("next")}));
    f.caret(f.id(0), 3);
    // From offset 3 the key takes the space together with the word after it, so nothing trails
    // behind the first word.
    f.keys("ctrl-delete");
    EXPECT_EQ(f.text(0), "one");
    // The caret is at the end of the block and no word is left, so the next paragraph is joined
    // on. No space is put between the two texts.
    f.keys("ctrl-delete");
    EXPECT_EQ(f.text(0), "onenext");
}

TEST(EditorBlocks, TitleSetFromOutsideKeepsTheCaretInsideIt) {
    EditorFixture f(doc_of({para("")}, "a long title"));
    // Id 0 stands for the title here, not for a block in the list. Offset 12 is the end of the old
    // title.
    f.caret(0, 12);
    f.update([](Editor& e, EditorContext& cx) { e.set_title("short", cx); });
    EXPECT_EQ(f.doc().title.text, "short");
    // The new title has 5 characters. An offset left at 12 would point past its end, so the caret
    // is pulled back to 5.
    EXPECT_EQ(f.core().selection, Selection::caret({0, 5}));
    EXPECT_EQ(f.count(0), 1u);
    f.update([](Editor& e, EditorContext& cx) { e.set_title("short", cx); });
    EXPECT_EQ(f.count(0), 1u) << "the same title is no change";
}

TEST(EditorBlocks, DocEndPutsTheCaretAtTheLastBlocksEnd) {
    EditorFixture f(doc_of({para("a"), para("last")}));
    f.caret(f.id(0), 0);
    f.keys("ctrl-end");
    EXPECT_EQ(f.core().selection, Selection::caret({f.id(1), 4}));
}

TEST(EditorBlocks, BlockMenuTurnsACalloutsChildrenOrTakesThemOut) {
    BlockKind::Callout callout;
    callout.emoji = "💡";
    // Each scope starts from a fresh document, because the commands change or remove its blocks.
    auto make = [&] { return doc_of({of_kind(callout, "", {para("one"), para("two")}), para("after")}); };
    {
        EditorFixture f(make());
        f.update([&](Editor& e, EditorContext& cx) {
            e.overlay = popover::BlockMenu{};
            // The command names the callout, yet its two children take the new kind. The open
            // block menu closes with the command.
            e.block_menu_command(f.id(0), block_menu::TurnInto{BlockKind::Heading{2, false}}, cx);
        });
        ASSERT_EQ(f.doc().blocks[0].tag(), BlockTag::Callout) << "the callout stays";
        for (const Block& child : f.doc().blocks[0].children) EXPECT_EQ(child.tag(), BlockTag::Heading);
        EXPECT_TRUE(f.ed().overlay.is_none());
    }
    {
        EditorFixture f(make());
        f.update([&](Editor& e, EditorContext& cx) {
            // Choosing the kind the block already has takes the callout away. Its two children
            // move up into its place before the last paragraph, which makes three blocks at the
            // top level.
            e.block_menu_command(f.id(0), block_menu::TurnInto{BlockKind::Callout{}}, cx);
        });
        ASSERT_EQ(f.doc().blocks.size(), 3u) << "the children came out";
        EXPECT_EQ(f.text(0), "one");
        EXPECT_EQ(f.doc().blocks[0].tag(), BlockTag::Paragraph);
    }
    {
        EditorFixture f(make());
        // The id is read before the cut, while the block is still in the document at index 1.
        const BlockId after = f.id(1);
        f.update([&](Editor& e, EditorContext& cx) { e.block_menu_command(after, block_menu::Cut{}, cx); });
        ASSERT_TRUE(f.services().clipboard) << "the cut block went to the clipboard";
        EXPECT_EQ(f.services().clipboard->text(), "after");
        EXPECT_EQ(f.doc().blocks.size(), 1u);
    }
}

// ---- reminders ----

TEST(EditorReminder, TomorrowAtTheHalfHourBelow) {
    struct Case {
        std::int64_t offset;  // seconds east of UTC
        std::uint32_t hour, minute;
        std::uint32_t want_hour, want_minute;
    } cases[] = {
        {8 * 3600, 14, 47, 14, 30}, {8 * 3600, 10, 30, 10, 30},     {0, 23, 59, 23, 30},
        {-5 * 3600, 0, 10, 0, 0},   {5 * 3600 + 1800, 7, 29, 7, 0},
    };
    // 10:30 is on a half hour already and keeps it, and 23:59 gives 23:30 on the very next day.
    // The 17 seconds added to each input must be dropped as well.
    for (const auto& c : cases) {
        // The local wall time as UTC milliseconds, then shifted back by the offset.
        const std::int64_t local =
            time::days_from_civil(2026, 12, 15) * 86'400'000 + (std::int64_t(c.hour) * 60 + c.minute) * 60'000 + 17'000;
        // For 7:29 at 5:30 hours east, the input is 01:59:17 UTC on the 15th. The result is 7:00
        // local time on the 16th, which is 01:30 UTC.
        const std::int64_t want = time::days_from_civil(2026, 12, 16) * 86'400'000 +
                                  (std::int64_t(c.want_hour) * 60 + c.want_minute) * 60'000;
        EXPECT_EQ(reminder_time_for(local - c.offset * 1000, c.offset), want - c.offset * 1000)
            << c.hour << ":" << c.minute << " at " << c.offset;
    }
}

TEST(EditorReminder, TheKeyInsertsOneAndOpensItsPopover) {
    // Now and the expected time go through the same local-time conversion, so the expectation is
    // stated in local time like the rule itself.
    const std::int64_t now = time::local_to_unix(2026, 12, 15, 14, 47) * 1000 + 5'000;
    EditorFixture f(doc_of({para("ab")}));
    // The clock has to be set before the key is pressed, because the reminder's time is worked out
    // from it.
    f.t.platform().set_now_millis(now);
    f.caret(f.id(0), 1);
    f.keys("ctrl-alt-w");
    const auto reminders = f.doc().reminders();
    ASSERT_EQ(reminders.size(), 1u);
    const std::int64_t want = time::local_to_unix(2026, 12, 16, 14, 30) * 1000;
    EXPECT_EQ(reminders[0].expire_time, want);
    EXPECT_EQ(reminders[0].notify_time, want);
    EXPECT_TRUE(reminders[0].should_notify);
    EXPECT_FALSE(reminders[0].is_whole_day);
    EXPECT_TRUE(f.ed().overlay.is<overlays::popover::Reminder>()) << "its popover opened";
    EXPECT_EQ(f.ed().overlay.block(), f.id(0));
}

// ---- focus ----

TEST(EditorFocus, AnUnfocusedEditorLeavesKeysAlone) {
    EditorFixture f(doc_of({para("a"), para("b")}));
    f.caret(f.id(1), 0);
    // Focus goes to the find field while the caret stays in block 1. If the editor took the keys,
    // tab would nest that block under the first and escape would select a block.
    f.update([&](Editor& e, EditorContext& cx) {
        (void)e.find_field.update(cx.app(), [&](input::TextField& field, fw::Context<input::TextField>&) {
            field.focus_handle.focus(*f.t.window());
        });
    });
    f.keys("tab");
    f.keys("escape");
    EXPECT_EQ(f.doc().blocks.size(), 2u);
    EXPECT_FALSE(f.core().block_selection);
}

}  // namespace

namespace {

using namespace velto;
using namespace velto::editor;
using namespace velto::editor::testing;

TEST(EditorTable, BackspaceAndDeleteEmptyTheSelectedCells) {
    // Both keys must do the same to selected cells, although they delete in opposite directions in
    // text.
    for (const char* key : {"backspace", "delete"}) {
        SCOPED_TRACE(key);
        model::Table table;
        table.widths = {120, 120};
        for (int r = 0; r < 2; ++r) {
            std::vector<model::TableCell> row;
            for (int c = 0; c < 2; ++c) {
                model::TableCell cell = model::TableCell::create();
                // The new cell's own blocks are removed first, so each cell holds exactly one
                // paragraph and blocks[0] is the one to check. The letters run a and b in row 0, c
                // and d in row 1.
                cell.blocks.clear();
                cell.blocks.push_back(para(std::string(1, char('a' + r * 2 + c))));
                row.push_back(std::move(cell));
            }
            table.rows.push_back(std::move(row));
        }
        Block t = Block::of_kind(std::move(table));
        EditorFixture f(doc_of({std::move(t), para("after")}));
        const BlockId table_id = f.id(0);
        f.update([&](Editor& e, EditorContext&) {
            // The caret sits after the a in the first cell. Acting on the caret alone, backspace
            // would empty just that cell, so the check of the second cell shows that the cell
            // selection was used.
            e.core.selection =
                Selection::caret({model::get<model::Table>(e.core.document.blocks[0].kind).rows[0][0].blocks[0].id, 1});
            // Selects row 0 from column 0 to column 1, so row 1 lies outside.
            e.core.select_cells(CellSelection{table_id, 0, 0, 0, 1, CellSelection::CELLS});
        });
        f.keys(key);
        const auto& rows = model::get<model::Table>(f.doc().blocks[0].kind).rows;
        EXPECT_EQ(rows[0][0].blocks[0].text.text, "");
        EXPECT_EQ(rows[0][1].blocks[0].text.text, "");
        EXPECT_EQ(rows[1][0].blocks[0].text.text, "c") << "cells outside the selection stay";
    }
}

}  // namespace
