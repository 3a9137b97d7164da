/*
 * Drives a live editor through a fixture and checks what the user would see and what the workspace
 * is told. A test builds a small document, places the caret, then types keys or calls editor
 * methods inside f.update, and reads back the text, the selection, the editor's state and the
 * events sent. Events are counted by tag number, so f.count(0) means changes, f.count(7) reading
 * mode and f.count(9) notices. An environment variable, the remembered callout colours and the
 * installed text services live outside the fixture, so the tests that change them set them again
 * as their last step.
 */
#include <cstdlib>

#include "core/emoji/emoji.hpp"
#include "core/i18n/i18n.hpp"
#include "core/utf8/fold_case.hpp"
#include "framework/label/label.hpp"
#include "framework/text/text.hpp"
#include "tests/src/editor/editor_fixture.hpp"

namespace {

using namespace velto;
using namespace velto::editor;
using namespace velto::editor::testing;
using std::chrono::milliseconds;

// ---- construction and events ----

TEST(EditorView, ANewEditorHasNothingOpenAndItsDefaults) {
    EditorFixture f(doc_of({para("a")}));
    const Editor& e = f.ed();
    EXPECT_TRUE(e.overlay.is_none());
    EXPECT_FALSE(e.slash_menu.open);
    EXPECT_FALSE(e.mention_menu.open);
    EXPECT_TRUE(e.caret_visible);
    EXPECT_EQ(e.last_code_language, "Plain Text");
    // The find bar's two fields, the countdown dialog's four and the
    // reminder's time field; the popovers make their fields when they open.
    EXPECT_EQ(e.subscriptions.size(), 7u);
    EXPECT_EQ(e.doc_directory.refs_tab, 2);
    // Nothing has been updated or typed yet, so finding bounds for the page shows that building
    // the fixture already laid it out once. Later tests rely on this when they look for fields
    // that are made during drawing.
    EXPECT_TRUE(f.t.bounds_of(fw::ElementId("editor-page")));
}

// Pins each event to its number, because the other tests count events by that number alone. Moving
// an event to another place would make calls such as f.count(9) count the wrong kind. The second
// half sends a real key and expects exactly one event, the save request with tag 1.
TEST(EditorView, EventTagsMatchTheWorkspaceTable) {
    const std::pair<EditorEvent, int> table[] = {
        {event::Changed{}, 0},        {event::SaveRequested{}, 1},      {event::SearchLibrary{"x"}, 2},
        {event::CatalogueShown{}, 3}, {event::OpenDocument{"d"}, 4},    {event::OpenAtBlock{"d", 3}, 5},
        {event::HideReferences{}, 6}, {event::ReadingMode{}, 7},        {event::InfoOptions{}, 8},
        {event::EditorNotice{}, 9},   {event::DuplicateDocument{}, 10},
    };
    for (const auto& [e, want] : table) EXPECT_EQ(tag(e), want);
    EditorFixture f(doc_of({para("a")}));
    f.keys("ctrl-s");
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(tag(f.events[0]), 1);
}

TEST(EditorView, ACaretMoveIsNoChange) {
    EditorFixture f(doc_of({para("abc")}));
    f.caret(f.id(0), 2);
    // after_edit runs here with only the caret moved. It must tell a moved selection from an
    // edited document, otherwise each arrow key would be reported to the workspace as a change.
    f.update([](Editor& e, EditorContext& cx) { e.after_edit(cx); });
    EXPECT_EQ(f.count(0), 0u);
}

TEST(EditorView, ChangesRerunTheOpenFindBarOnly) {
    EditorFixture f(doc_of({para("abc")}));
    f.caret(f.id(0), 3);
    f.update([](Editor& e, EditorContext& cx) {
        (void)e.find_field.update(cx.app(), [](input::TextField& t, fw::Context<input::TextField>&) { t.text = "d"; });
    });
    f.type("d");
    EXPECT_TRUE(f.ed().find.matches.empty()) << "a closed bar counts nothing";
    // The mode is set directly, which by itself counts nothing. The next typed letter makes the
    // text "abcdd", and the recount after that edit finds the two matches for "d". With the bar
    // closed, "abcd" held one match and the list still stayed empty.
    f.update([](Editor& e, EditorContext&) { e.find.mode = FindMode::Open; });
    f.type("d");
    EXPECT_EQ(f.ed().find.matches.size(), 2u) << "the open bar counted again";
}

TEST(EditorView, LoadCoreStateTakesTheDocumentAndKeepsTheSelection) {
    EditorFixture f(doc_of({para("hello world")}));
    f.select({f.id(0), 0}, {f.id(0), 5});
    // The clone stands for the same document edited in another window. Its caret sits at 11, the
    // end of "hello world", while this editor has 0 to 5 selected, so the check after loading can
    // tell whose selection survived.
    EditorCore other = f.core().clone();
    other.selection = Selection::caret({other.document.blocks[0].id, 11});
    other.insert_text("!");
    // Leaves a marked range, the slash menu and a popover active on purpose. They belong to the
    // state before the load, and load_core_state has to drop all three when it swaps the document
    // beneath them.
    f.update([](Editor& e, EditorContext&) {
        e.marked_range = MarkedRange{e.core.document.blocks[0].id, 0, 1};
        e.slash_menu.open = true;
        e.overlay = overlays::popover::LinkPanel{};
    });
    const auto counter = f.core().change_counter;
    // Loading takes the other core's text and undo history but keeps this editor's selection. The
    // change counter moves on by one so the new content counts as different, yet no change event
    // goes out, since that would report the same edit twice.
    f.update([&](Editor& e, EditorContext& cx) { e.load_core_state(other, cx); });
    EXPECT_EQ(f.text(0), "hello world!");
    EXPECT_EQ(f.core().selection, (Selection{{f.id(0), 0}, {f.id(0), 5}}));
    EXPECT_EQ(f.core().change_counter, counter + 1);
    EXPECT_FALSE(f.core().last_checkpoint);
    EXPECT_FALSE(f.ed().marked_range);
    EXPECT_FALSE(f.ed().slash_menu.open);
    EXPECT_TRUE(f.ed().overlay.is_none());
    EXPECT_EQ(f.count(0), 0u) << "the other window reported the change";
    f.keys("ctrl-z");
    EXPECT_EQ(f.text(0), "hello world") << "the history came along";
}

TEST(EditorView, CaretBlinksOnlyWhileFocused) {
    ::unsetenv("KZV_NOBLINK");
    EditorFixture f(doc_of({para("a")}));
    f.t.advance_clock(milliseconds(500));
    EXPECT_FALSE(f.ed().caret_visible);
    f.t.advance_clock(milliseconds(500));
    EXPECT_TRUE(f.ed().caret_visible);
    f.update([&](Editor& e, EditorContext& cx) {
        (void)e.find_field.update(cx.app(), [&](input::TextField& field, fw::Context<input::TextField>&) {
            field.focus_handle.focus(*f.t.window());
        });
    });
    // The caret was visible when the focus moved to the find field. 1500 ms is three blink periods
    // of 500 ms, an odd number, so a blink that kept running would end hidden and fail the check.
    // An even number of periods would prove nothing.
    f.t.advance_clock(milliseconds(1500));
    EXPECT_TRUE(f.ed().caret_visible) << "an unfocused editor keeps its phase";

    ::setenv("KZV_NOBLINK", "1", 1);
    // The variable is set before this second editor is built. With it there is no blink task at
    // all, so the caret stays visible over the same odd number of periods.
    EditorFixture g(doc_of({para("a")}));
    g.t.advance_clock(milliseconds(1500));
    EXPECT_TRUE(g.ed().caret_visible);
    EXPECT_FALSE(g.ed().blink_task);
    ::unsetenv("KZV_NOBLINK");
}

TEST(EditorView, ASecondToastReplacesTheFirstAndTheEventFollowsIt) {
    EditorFixture f(doc_of({para("a")}));
    f.update([](Editor& e, EditorContext& cx) { e.show_toast(ToastLevel::Error, "first", cx); });
    f.t.advance_clock(milliseconds(1000));
    // The second toast comes 1000 ms into the first one's time. It takes over both the message and
    // the pending redraw, so the time counts from here: 2800 ms later the redraw due at 2.7 s has
    // run. Both toasts still send their own notice, which gives two events.
    f.update([](Editor& e, EditorContext& cx) { e.show_toast(ToastLevel::Success, "second", cx); });
    ASSERT_TRUE(f.ed().image.toast);
    EXPECT_EQ(*f.ed().image.toast->message, "second");
    EXPECT_EQ(f.ed().image.toast->level, ToastLevel::Success);
    EXPECT_EQ(f.count(9), 2u);
    EXPECT_TRUE(f.ed().image.toast_task.pending());
    f.t.advance_clock(milliseconds(2800));
    EXPECT_FALSE(f.ed().image.toast_task.pending()) << "the redraw at 2.7 s ran";
    EXPECT_TRUE(f.ed().image.toast) << "kept, no longer drawn";
}

// ---- read mode ----

TEST(EditorReadMode, EditingKeysAreRefusedAndEOnlySwitches) {
    EditorFixture f(doc_of({para("text")}));
    f.caret(f.id(0), 4);
    f.update([](Editor& e, EditorContext& cx) { e.set_read_mode(true, cx); });
    struct Case {
        const char* keys;
        bool notice;
        bool mode_key;
    } cases[] = {
        {"a", true, false},
        {"shift-a", true, false},
        {"e", false, true},
        {"shift-e", true, false},
        {"enter", true, false},
        {"tab", true, false},
        {"backspace", true, false},
        {"ctrl-v", true, false},
        {"ctrl-b", true, false},
        {"ctrl-z", true, false},
        {"ctrl-c", false, false},
        {"left", false, false},
        {"shift-right", false, false},
        {"escape", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // Clearing the events first makes the counts belong to this key alone. The editor itself
        // is kept from case to case, so a key that wrongly changed the mode or the text would also
        // upset the cases after it.
        f.events.clear();
        f.keys(c.keys);
        EXPECT_EQ(f.count(9), c.notice ? 1u : 0u);
        EXPECT_EQ(f.count(7), c.mode_key ? 1u : 0u);
        if (c.mode_key) {
            // The plain "e" only asks for reading mode to end; the editor does not leave it by
            // itself. The cases that follow show this, as "shift-e" and "enter" are still refused
            // with a notice.
            EXPECT_EQ(std::get<event::ReadingMode>(f.events.back()), event::ReadingMode{false});
        }
        EXPECT_EQ(f.text(0), "text");
        EXPECT_EQ(f.count(0), 0u);
    }
    ASSERT_TRUE(f.ed().image.toast);
    EXPECT_EQ(*f.ed().image.toast->message, READ_MODE_NOTICE);
    EXPECT_EQ(f.ed().image.toast->level, ToastLevel::Info);
}

TEST(EditorReadMode, AChangeThatGetsThroughIsRolledBack) {
    EditorFixture f(doc_of({para("text")}));
    f.update([](Editor& e, EditorContext& cx) { e.set_read_mode(true, cx); });
    // With the text still equal to the snapshot there is nothing to undo, so the call returns
    // false. The caller can therefore use the result to learn whether an edit was rolled back.
    f.update([](Editor& e, EditorContext& cx) { EXPECT_FALSE(e.revert_read_mode_changes(cx)); });
    // Something edits anyway; the workspace asks before its own handling.
    f.update([](Editor& e, EditorContext& cx) {
        e.core.selection = Selection::caret({e.core.document.blocks[0].id, 0});
        e.core.insert_text("x");
        e.after_edit(cx);
    });
    // after_edit does not undo the edit on its own: the text stays "xtext" until
    // revert_read_mode_changes is called. That call restores "text" and sends one notice but no
    // change event, because the document is back where it was.
    EXPECT_EQ(f.text(0), "xtext");
    f.events.clear();
    bool reverted = false;
    f.update([&](Editor& e, EditorContext& cx) { reverted = e.revert_read_mode_changes(cx); });
    EXPECT_TRUE(reverted);
    EXPECT_EQ(f.text(0), "text");
    EXPECT_EQ(f.count(9), 1u);
    EXPECT_EQ(f.count(0), 0u);
}

TEST(EditorReadMode, SwitchingTwiceKeepsTheFirstSnapshotAndLeavingDropsIt) {
    EditorFixture f(doc_of({para("one")}));
    f.update([](Editor& e, EditorContext& cx) {
        e.core.block_selection = BlockSelection{e.core.document.blocks[0].id, e.core.document.blocks[0].id};
        e.marked_range = MarkedRange{e.core.document.blocks[0].id, 0, 1};
        e.set_read_mode(true, cx);
        // Writes to the text directly between the two switches. If the second switch took a fresh
        // snapshot, it would hold "changed" and the text from before read mode would be lost as
        // the state to return to.
        e.core.document.blocks[0].text = RichText::plain("changed");
        e.set_read_mode(true, cx);
    });
    ASSERT_TRUE(f.ed().read_snapshot);
    EXPECT_EQ(f.ed().read_snapshot->blocks[0].text.text, "one");
    EXPECT_FALSE(f.core().block_selection);
    EXPECT_FALSE(f.ed().marked_range);
    // Leaving drops the snapshot without restoring it, so the block still says "changed". Typing
    // "a" at offset 0 then gives "achanged", which also shows that editing is allowed again.
    f.update([](Editor& e, EditorContext& cx) { e.set_read_mode(false, cx); });
    EXPECT_FALSE(f.ed().read_snapshot);
    f.caret(f.id(0), 0);
    f.type("a");
    EXPECT_EQ(f.text(0), "achanged") << "editing works again";
}

TEST(EditorReadMode, EscapeInReadModeOnlyCollapsesTheSelection) {
    EditorFixture f(doc_of({para("abc")}));
    f.update([](Editor& e, EditorContext& cx) { e.set_read_mode(true, cx); });
    f.select({f.id(0), 0}, {f.id(0), 2});
    f.keys("escape");
    // The selection ran from 0 to 2 and collapses to its moving end, 2. Escape must not go on to
    // select the whole block here, which the next check confirms.
    EXPECT_EQ(f.core().selection, Selection::caret({f.id(0), 2}));
    EXPECT_FALSE(f.core().block_selection);
}

// ---- captions ----

TEST(EditorCaptions, TypingChangesTheDescriptionAndEscapeLeavesTheField) {
    EditorFixture f(doc_of({Block::of_kind(BlockKind::Image{}), code("x")}));
    const BlockId image = f.id(0);
    const BlockId code_block = f.id(1);
    // The page gave both blocks their fields when it drew them.
    ASSERT_TRUE(f.ed().caption_fields.contains(image));
    ASSERT_TRUE(f.ed().caption_fields.contains(code_block));
    const fw::Entity<input::TextField> field = f.ed().caption_fields.at(image);
    (void)field.update(f.t.app(), [](input::TextField& fld, fw::Context<input::TextField>& cx) {
        input::text_field_replace_range(fld, cx, 0, 0, "猫");
    });
    // The field was edited through its own entity, not through the editor. The caption reaches the
    // document only once the pending work has run, so the checks have to wait for it.
    f.t.run_until_idle();
    EXPECT_EQ(model::get<BlockKind::Image>(f.doc().blocks[0].kind).caption, std::optional<std::string>("猫"));
    EXPECT_EQ(f.count(0), 1u);
    // Leaving a caption with Cancel depends on the block. An image has no text to hold a caret, so
    // the block itself becomes selected. A code block gets the caret at offset 0, and the block
    // selection left by the image is cleared.
    f.update([&](Editor& e, EditorContext& cx) { e.on_caption_field_event(image, input::TextFieldEvent::Cancel, cx); });
    ASSERT_TRUE(f.core().block_selection);
    EXPECT_EQ(f.core().block_selection->first, image);
    f.update(
        [&](Editor& e, EditorContext& cx) { e.on_caption_field_event(code_block, input::TextFieldEvent::Cancel, cx); });
    EXPECT_FALSE(f.core().block_selection);
    EXPECT_EQ(f.core().selection, Selection::caret({code_block, 0}));
    // Submit on the image's caption adds an empty paragraph below it, taking the document from two
    // blocks to three. The code block moves to index 2, so f.id(1) now names the new paragraph and
    // no longer equals code_block.
    f.update([&](Editor& e, EditorContext& cx) { e.on_caption_field_event(image, input::TextFieldEvent::Submit, cx); });
    ASSERT_EQ(f.doc().blocks.size(), 3u);
    EXPECT_EQ(f.core().selection, Selection::caret({f.id(1), 0})) << "a new paragraph after the image";
}

// ---- callouts ----

TEST(EditorCallout, PaletteResetAndBorderAreRememberedForNewCallouts) {
    BlockKind::Callout kind;
    kind.emoji = "💡";
    kind.text_color = "red";
    EditorFixture f(doc_of({of_kind(kind, "", {para("inside")}), para("after")}));
    const BlockId callout = f.id(0);
    auto current = [&] { return model::get<BlockKind::Callout>(f.doc().blocks[0].kind); };

    // One palette name sets two colours: "blue" gives the fill "light-blue" and the border "blue".
    // The text colour is not part of the palette and keeps the "red" it started with; only the
    // reset below clears it.
    f.update([&](Editor& e, EditorContext& cx) { e.set_callout_palette(callout, "blue", cx); });
    EXPECT_EQ(current().background, std::optional<std::string>("light-blue"));
    EXPECT_EQ(current().border, std::optional<std::string>("blue"));
    EXPECT_EQ(current().text_color, std::optional<std::string>("red"));
    auto next = model::get<BlockKind::Callout>(f.ed().remembered_callout_kind());
    EXPECT_EQ(next.background, std::optional<std::string>("light-blue"));
    EXPECT_EQ(next.border, std::optional<std::string>("blue"));

    f.update([&](Editor& e, EditorContext& cx) { e.reset_callout_colors(callout, cx); });
    EXPECT_EQ(current().background, std::optional<std::string>("light-orange"));
    EXPECT_EQ(current().border, std::optional<std::string>("orange"));
    EXPECT_FALSE(current().text_color);
    EXPECT_EQ(emoji::callout_setting().bg, std::optional<std::string>("light-orange"));

    // Removing the border is a choice of its own, not a missing value. It has to be stored as no
    // border, so that the next new callout does not fall back to the orange one set by the reset.
    f.update([&](Editor& e, EditorContext& cx) { e.set_callout_border_color(callout, std::nullopt, cx); });
    next = model::get<BlockKind::Callout>(f.ed().remembered_callout_kind());
    EXPECT_FALSE(next.border) << "no border is remembered too";
    EXPECT_EQ(next.background, std::optional<std::string>("light-orange"));

    f.update([&](Editor& e, EditorContext& cx) { e.set_callout_text_color(callout, "green", cx); });
    EXPECT_EQ(emoji::callout_setting().bg, std::optional<std::string>("light-orange"));
    EXPECT_FALSE(emoji::callout_setting().border) << "the text colour rewrites fill and border as they are";

    const auto before = f.doc();
    const auto changes = f.count(0);
    // This id belongs to a paragraph. The colour setters look at the block's kind first and leave
    // anything but a callout as it is.
    f.update([&](Editor& e, EditorContext& cx) { e.set_callout_background(f.id(1), "light-red", cx); });
    EXPECT_EQ(f.doc().blocks[1].kind, before.blocks[1].kind) << "not a callout: nothing changes";
    EXPECT_GE(f.count(0), changes);
    // The remembered colours are read through a free function and outlast this editor. The reset
    // puts back the light orange fill and the orange border, so tests that run later do not
    // inherit the missing border.
    f.update([&](Editor& e, EditorContext& cx) { e.reset_callout_colors(callout, cx); });
}

// ---- mentions ----

std::vector<DocSummary> library() {
    // The two numbers are the modified time and the last opened time, with 0 for never opened.
    // "own" has the highest of both, so it would lead each list if the open document were not left
    // out. "a" and "c" share an opened time to force the tie, and "b" has a blank title.
    return {
        {"own", "This document", {}, 500, 900}, {"a", "Alpha notes", {}, 100, 300}, {"b", "  ", {}, 400, 0},
        {"c", "alphabet", {}, 300, 300},        {"d", "Beta", {}, 200, 0},
    };
}

// Keeps the order of the list, so comparing the result checks the ranking as well as which
// documents matched.
std::vector<std::string> ids(const std::vector<DocSummary>& docs) {
    std::vector<std::string> out;
    for (const auto& d : docs) out.push_back(d.id);
    return out;
}

TEST(EditorMentions, CandidatesFollowQueryAndTimes) {
    EditorFixture f(doc_of({para("")}));
    f.update([](Editor& e, EditorContext& cx) { e.refresh_doc_index("own", library(), {}, false, cx); });
    f.caret(f.id(0), 0);
    f.type("@");
    // "c" and "a" were both opened at 300, and "c" goes first with modified time 300 against 100.
    // "b" and "d" were never opened and follow by modified time, 400 before 200.
    EXPECT_EQ(ids(f.ed().filter_mention_candidates()), (std::vector<std::string>{"c", "a", "b", "d"}))
        << "opened first, equal opened by modified, never opened last; the document itself never";
    f.type("A");
    f.type("L");
    EXPECT_EQ(ids(f.ed().filter_mention_candidates()), (std::vector<std::string>{"c", "a"})) << "by modified";
    f.type(" ");
    EXPECT_TRUE(f.ed().mention_menu.open) << "a trailing space with matches keeps it";
    EXPECT_EQ(ids(f.ed().filter_mention_candidates()), (std::vector<std::string>{"c", "a"})) << "trimmed";
    // The query is now "AL z", which matches nothing, but a letter alone does not close the menu.
    // The space after it does, which lets the user go on writing a sentence that merely contains
    // an @.
    f.type("z");
    EXPECT_TRUE(f.ed().mention_menu.open);
    f.type(" ");
    EXPECT_FALSE(f.ed().mention_menu.open) << "a space after a query with no match closes it";
}

TEST(EditorMentions, UntitledDocumentsMatchTheirDisplayTitle) {
    EditorFixture f(doc_of({para("")}));
    f.update([](Editor& e, EditorContext& cx) { e.refresh_doc_index("own", library(), {}, false, cx); });
    f.caret(f.id(0), 0);
    f.type("@");
    // The placeholder title is fetched through the translation table, so the test holds in
    // whichever language is active. Three characters are taken rather than three bytes, which
    // would cut a Chinese character short or yield just one.
    f.type(std::string(input::first_chars(i18n::tr("未命名文档"), 3)));
    EXPECT_EQ(ids(f.ed().filter_mention_candidates()), (std::vector<std::string>{"b"}));
    f.keys("enter");
    const auto mentions = f.doc().mentions();
    ASSERT_EQ(mentions.size(), 1u);
    EXPECT_EQ(mentions[0].doc_id, "b");
    auto m = f.core().mention_at(f.id(0), 0);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->label, i18n::tr("未命名文档"));
    EXPECT_FALSE(f.ed().mention_menu.open);
    EXPECT_EQ(f.text(0), "\uFFFC") << "the trigger and the query gave way to the mention";
}

TEST(EditorMentions, KeysWrapAndEnterWithoutCandidatesOnlyCloses) {
    EditorFixture f(doc_of({para("")}));
    f.update([](Editor& e, EditorContext& cx) { e.refresh_doc_index("own", library(), {}, false, cx); });
    f.caret(f.id(0), 0);
    f.type("@");
    // Four candidates are listed, so moving up from 0 wraps to 3 and moving down from 3 wraps back
    // to 0.
    f.keys("up");
    EXPECT_EQ(f.ed().mention_menu.highlighted, 3u) << "up on the first highlights the last";
    f.keys("down");
    EXPECT_EQ(f.ed().mention_menu.highlighted, 0u);
    f.type("q");
    // No title contains "q", so the list is empty. Wrapping over zero rows has no valid target,
    // and the highlight must stay at 0 in both directions.
    f.keys("down");
    f.keys("up");
    EXPECT_EQ(f.ed().mention_menu.highlighted, 0u);
    f.keys("enter");
    EXPECT_FALSE(f.ed().mention_menu.open);
    EXPECT_EQ(f.text(0), "@q") << "nothing inserted";
    EXPECT_EQ(f.doc().blocks.size(), 1u) << "and Enter did not split the block";
}

TEST(EditorMentions, OnlyTheTwentyNewestMatchesAreOffered) {
    std::vector<DocSummary> docs;
    for (int i = 0; i < 25; ++i)
        docs.push_back({"id" + std::to_string(i), "Note " + std::to_string(i), {}, 1000u + i, 0});
    // The folded titles run parallel to docs, one for each document at the same index. The query
    // is passed already folded too, so "note" finds "Note 0" to "Note 24".
    const std::vector<std::string> lower = [&] {
        std::vector<std::string> l;
        for (const auto& d : docs) l.push_back(utf8::fold_case(d.title));
        return l;
    }();
    const auto got = filter_summaries(docs, lower, "", "note", true);
    ASSERT_EQ(got.size(), 20u);
    // Modified times run from 1000 to 1024 and none was opened, so the newest is id24. Twenty
    // results down from there end at id5, and id4 to id0 fall off.
    EXPECT_EQ(got.front().id, "id24");
    EXPECT_EQ(got.back().id, "id5");
    // Folding lowers "Ä" beyond ASCII but leaves "ß" as one letter instead of widening it to "ss".
    EXPECT_EQ(utf8::fold_case("ÄBC Straße"), "äbc straße");
}

TEST(EditorMentions, AnUnchangedListKeepsItsVersionAndAnotherDocumentResetsTheDirectory) {
    EditorFixture f(doc_of({para("")}));
    f.update([](Editor& e, EditorContext& cx) { e.refresh_doc_index("own", library(), {}, false, cx); });
    const auto list = f.ed().doc_directory.doc_summaries;
    EXPECT_EQ(f.ed().doc_directory.version, 1u);
    f.update([](Editor& e, EditorContext& cx) {
        e.doc_directory.refs_collapsed.insert("a");
        // library() builds a new list with equal content, so the comparison must go by value. The
        // version and the shared list stay as they are, while the backlinks and the hidden flag
        // are still taken over, and the collapsed entry survives because the document is the same.
        e.refresh_doc_index("own", library(), {Backlink{"a", {}}}, true, cx);
    });
    EXPECT_EQ(f.ed().doc_directory.version, 1u);
    EXPECT_EQ(f.ed().doc_directory.doc_summaries, list) << "the same shared list";
    EXPECT_EQ(f.ed().doc_directory.backlinks.size(), 1u);
    EXPECT_TRUE(f.ed().doc_directory.refs_hidden);
    EXPECT_EQ(f.ed().doc_directory.refs_collapsed.size(), 1u);
    // Another document id resets the directory even though the list is equal. The collapsed
    // entries go, but the version must not restart at 1, or something that remembered version 1
    // would take the new list for the old one.
    f.update([](Editor& e, EditorContext& cx) { e.refresh_doc_index("other", library(), {}, false, cx); });
    EXPECT_TRUE(f.ed().doc_directory.refs_collapsed.empty());
    EXPECT_EQ(f.ed().doc_directory.version, 2u) << "the counter carries over and counts the new list";
    EXPECT_EQ(f.ed().doc_directory.doc_id, "other");
}

}  // namespace

namespace {

TEST(EditorSample, PaintsThePlainPageWithAToast) {
    using namespace velto::editor::testing;
    EditorFixture f(doc_of({velto::editor::testing::para("第一段：编辑器的正文。"),
                            para("Second paragraph, typed text."), code("int main() {\n    return 0;\n}")},
                           "示例文档"));
    // Swaps in real text services so that the picture shows actual glyphs. The fixture has to
    // exist first, because the services are built from its app.
    auto ts = std::make_shared<fw::TextSystem>();
    fw::install_text_system(ts);
    text::install_app_services(text::standard_services(f.t.app(), ts));
    f.caret(f.id(1), 6);
    f.update([](Editor& e, EditorContext& cx) {
        // Drops the text entries made before the services were swapped. The refresh below then has
        // to build them again with the real ones instead of painting what was stored.
        e.text_store->entries.clear();
        e.show_toast(ToastLevel::Info, READ_MODE_NOTICE, cx);
    });
    f.t.window()->refresh();
    f.t.run_until_idle();
    const auto out = std::filesystem::path(VELTO_TEST_OUTPUT) / "editor-plain-page.png";
    std::filesystem::create_directories(out.parent_path());
    auto saved = f.t.save_png(out);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_TRUE(f.ed().layout->contains(f.id(0)));
    text::install_app_services(text::testing::fake_services());
}

}  // namespace
