/*
 * Checks the workspace window from start to quit: which document it opens, when edits reach the
 * disk, what happens when a save cannot go through, and how several windows and the editor's
 * library list stay in step. A test usually puts documents on disk, opens the library, opens
 * windows and then types, with a simulated clock that moves only when the test advances it. Work
 * finished by a worker or a timer shows only after run_until_idle, so checks come after it. Many
 * tests provoke a refused save by changing the file on disk before typing, and then read the file,
 * the rows and the pending dialog.
 */
#include <fmt/format.h>

#include <map>

#include "core/docxml/docxml.hpp"
#include "core/theme/theme.hpp"
#include "src/workspace/startup.hpp"
#include "workspace_fixture.hpp"

namespace workspace_test {
namespace {

// A window is not left without a document: with no rows to open it creates one, and that document
// has its file on disk before any edit.
TEST_F(WorkspaceTest, AnEmptyLibraryStartsWithOneNewDocument) {
    open_library();
    auto ws = open_window();
    ASSERT_EQ(read(ws).rows.size(), 1u);
    ASSERT_TRUE(read(ws).open_id());
    EXPECT_EQ(*read(ws).open_id(), read(ws).rows.front().id);
    EXPECT_TRUE(fs::exists(doc_file(*read(ws).open_id())));
}

// The rows are sorted by modification time, newest first, and a window opened without an id takes
// the first. Here 2000 comes before 1000, although that document was added second.
TEST_F(WorkspaceTest, OpensTheMostRecentlyModifiedDocumentAndListsEveryTitle) {
    auto old_id = add_document("旧的", "a", 1000);
    auto new_id = add_document("新的", "b", 2000);
    open_library();
    auto ws = open_window();
    ASSERT_TRUE(read(ws).rows_loaded);
    ASSERT_EQ(read(ws).rows.size(), 2u);
    EXPECT_EQ(read(ws).rows[0].id, new_id);
    EXPECT_EQ(read(ws).rows[0].title, "新的");
    EXPECT_EQ(read(ws).rows[1].id, old_id);
    EXPECT_EQ(read(ws).rows[1].plain_text, "a");
    EXPECT_EQ(*read(ws).open_id(), new_id);
    EXPECT_EQ(editor_title(ws), "新的");
}

// A document file that cannot be read, or is cut off inside its XML, is
// left out of the window's rows (never shown as an empty document that a
// save would write over), the window says so once per start in a notice
// naming it, and the file stays as it was through the edits and saves of
// the rest.
TEST_F(WorkspaceTest, ADocumentFileThatCannotBeReadIsToldOnceAndLeftAlone) {
    // The binary cases pass the length 11 explicitly, because the bytes contain a zero at which a
    // plain C string would end. The cut searches backwards from the middle for a tag's opening
    // bracket and drops it and what follows; it needs a bracket in the first half, or the text
    // would come back whole.
    struct Case {
        bool english;
        // The damaged file's bytes, given its whole text.
        std::string (*damage)(const std::string& whole);
    } cases[] = {
        {false, [](const std::string&) { return std::string("\x89PNG\r\n\x1a\n\0\xff\xfe", 11); }},
        {true, [](const std::string&) { return std::string("\x89PNG\r\n\x1a\n\0\xff\xfe", 11); }},
        // Valid UTF-8, cut before a tag: only the structure is broken.
        {false, [](const std::string& whole) { return whole.substr(0, whole.find_last_of('<', whole.size() / 2)); }},
    };
    for (const auto& c : cases) {
        const bool english = c.english;
        SCOPED_TRACE(english ? "English" : "Chinese");
        // Every case needs a library with just these two documents, as the notice counts the files
        // that failed.
        fs::remove_all(root);
        fs::create_directories(root);
        velto::settings::Preferences prefs;
        prefs.english = english;
        velto::settings::preferences_apply(prefs);
        auto good = add_document("好", "x", 2000);
        auto bad = add_document("坏", "y", 1000);
        // The damaged bytes are kept, so the end of the case can prove that the file was not
        // written again.
        const std::string bytes = c.damage(read_file(doc_file(bad)));
        std::ofstream(doc_file(bad), std::ios::binary | std::ios::trunc) << bytes;
        open_library();
        auto ws = open_window();
        ASSERT_TRUE(read(ws).rows_loaded);
        ASSERT_EQ(read(ws).rows.size(), 1u);
        EXPECT_EQ(read(ws).rows.front().id, good);
        ASSERT_TRUE(read(ws).notice);
        EXPECT_EQ(*read(ws).notice,
                  english ? "1 document files could not be read. They were skipped and left unchanged: " + bad + ".xml"
                          : "1 个文档文件无法读取，已跳过且未做改动：" + bad + ".xml");

        // Later listings of the same start say nothing more.
        act(ws, [](app::Workspace& w, auto&) { w.notice.reset(); });
        type(ws, "z");
        // 600 ms is past the half second that autosave waits, so the good document is written and
        // the rows are updated while the damaged file lies beside it.
        t.advance_clock(600ms);
        t.run_until_idle();
        EXPECT_EQ(disk_title(good), "好z");
        // A second window in the same start lists the library too, and still must not repeat the
        // notice.
        auto second = open_window();
        EXPECT_FALSE(read(second).notice);
        EXPECT_FALSE(read(ws).notice);
        EXPECT_EQ(read_file(doc_file(bad)), bytes);
        // Two windows are open in this case, so there are two removals, each followed by an idle
        // run, before the next case deletes the root.
        t.window()->remove_window();
        t.run_until_idle();
        t.window()->remove_window();
        t.run_until_idle();
    }
}

TEST_F(WorkspaceTest, FourEditsAFewTenthsApartAreWrittenOnceHalfASecondAfterTheLast) {
    auto id = add_document("T", "", 1000);
    open_library();
    auto ws = open_window();
    // Each edit starts the half-second wait again, and 300 ms never reaches its end. The edits
    // span 900 ms and the write comes at 1400 ms, well before the three-second limit that the next
    // test covers.
    for (int i = 0; i < 4; ++i) {
        type(ws, "x");
        t.advance_clock(300ms);
        t.run_until_idle();
        // Never written while the edits keep coming.
        EXPECT_EQ(disk_title(id), "T") << "after edit " << i + 1;
        EXPECT_TRUE(read(ws).unsaved);
    }
    // The loop already let 300 ms pass after the last edit. With 199 more it is 499 ms, one short
    // of the write, and the single millisecond below completes the 500.
    t.advance_clock(199ms);
    t.run_until_idle();
    EXPECT_EQ(disk_title(id), "T");
    t.advance_clock(1ms);
    t.run_until_idle();
    EXPECT_EQ(disk_title(id), "Txxxx");
    EXPECT_FALSE(read(ws).unsaved);
    EXPECT_EQ(read(ws).rows.front().title, "Txxxx");
}

// Changes that never pause for half a second are still written: whatever was
// typed 3 s ago or earlier is on disk at every moment, and the half-second
// rule writes the rest once the typing stops.
TEST_F(WorkspaceTest, TypingWithoutAPauseIsOnDiskThreeSecondsLater) {
    // All three gaps are below 500 ms, so the half-second rule cannot fire while the typing goes
    // on and only the three-second limit can explain a write.
    for (fw::Duration gap : {fw::Duration(60ms), fw::Duration(300ms), fw::Duration(499ms)}) {
        auto id = add_document("T", "", 1000);
        open_library();
        // The window names its document, because the documents of earlier rounds have the same
        // modification time and the newest one would not be a clear choice.
        auto ws = open_window({.document_id = id});
        const fw::Instant start = t.now();
        // What the title held after each change, with the change's time.
        std::vector<std::pair<fw::Instant, std::string>> typed;
        std::string title = "T";
        while (t.now() - start < 10s) {
            type(ws, "x");
            title += "x";
            typed.emplace_back(t.now(), title);
            t.advance_clock(gap);
            t.run_until_idle();
            // This finds the last title that is at least three seconds old. The changes are stored
            // in time order, so the last match wins: at a gap of 300 ms, the change typed at 0 is
            // owed from 3000 ms on, and the one typed at 300 ms from 3300 ms on.
            std::string owed = "T";
            for (const auto& [when, text] : typed)
                if (when + 3s <= t.now()) owed = text;
            const std::string disk = disk_title(id);
            // Typing only appends, so whatever is on disk must be a beginning of the current
            // title. Once that holds, comparing lengths is enough to tell whether the disk is
            // behind.
            ASSERT_TRUE(title.starts_with(disk)) << disk;
            ASSERT_GE(disk.size(), owed.size())
                << "gap " << gap.count() / 1'000'000 << " ms, "
                << std::chrono::duration_cast<std::chrono::milliseconds>(t.now() - start).count() << " ms in";
        }
        // With no new change for at least 500 ms the pending rest must be written, whatever the
        // gap was.
        t.advance_clock(500ms);
        t.run_until_idle();
        EXPECT_EQ(disk_title(id), title);
        EXPECT_FALSE(read(ws).unsaved);
        t.window()->remove_window();
        t.run_until_idle();
    }
}

TEST_F(WorkspaceTest, LosingActivationSavesAtOnce) {
    auto id = add_document("T", "", 1000);
    open_library();
    auto ws = open_window();
    // The window is made active first, so that going inactive below is a real change of state.
    t.test_window()->simulate_active(true);
    t.run_until_idle();
    type(ws, "y");
    // 200 ms is too short for autosave, so the write that follows can only come from losing
    // activation.
    t.advance_clock(200ms);
    t.test_window()->simulate_active(false);
    t.run_until_idle();
    EXPECT_EQ(disk_title(id), "Ty");
    EXPECT_FALSE(read(ws).unsaved);
}

TEST_F(WorkspaceTest, AnEditMadeWhileTheWriteRunsStaysUnsaved) {
    auto id = add_document("T", "", 1000);
    open_library();
    auto ws = open_window();
    type(ws, "a");
    // The save and the second edit happen in one act, with no idle run between them, so the write
    // has been given "Ta" when the "b" arrives.
    act(ws, [&](app::Workspace& w, auto& cx) {
        w.save_current(cx);
        // Typed before the worker answered.
        type_in_title(*w.editor(), t.app(), "b");
    });
    // When the write of the older text finishes it must not mark the newer text as saved, or the
    // "b" would never get a write of its own.
    EXPECT_TRUE(read(ws).unsaved) << "the write held only \"Ta\"";
    t.advance_clock(500ms);
    t.run_until_idle();
    // The later edit still has its autosave timer, which writes both letters.
    EXPECT_EQ(disk_title(id), "Tab");
    EXPECT_FALSE(read(ws).unsaved);
}

// A save refused because another program changed the file, and one whose
// write fails (its temporary cannot be made, as on a full disk).
TEST_F(WorkspaceTest, ARefusedOrFailingSaveKeepsTheEditsAndSaysWhy) {
    struct Case {
        const char* name;
        bool refused;
        // Only the start of the message is compared, since the rest may hold details such as the
        // path.
        const char* error_start;
        // A refused save leaves the other program's title in the file, and a failed one leaves the
        // old title. In neither case may the edit be partly written.
        const char* disk_title;
    } cases[] = {{"refused", true, "保存失败：文档已被另一个实例修改", "别处"},
                 {"write fails", false, "保存失败：无法创建", "T"}};
    for (const auto& c : cases) {
        auto id = add_document("T", "", 1000);
        open_library();
        // The document is named because the second case finds the first case's document still in
        // the library.
        auto ws = open_window({.document_id = id});
        // A save first writes a temporary with this name beside the document, so whatever occupies
        // the name makes the write fail.
        const fs::path blocker = doc_file(id).string() + ".tmp";
        // For the failing case a folder that is not empty takes the temporary's place; it cannot
        // be opened as a file, and a plain remove does not get rid of it.
        if (c.refused) change_on_disk(id, "别处");
        else fs::create_directories(blocker / "x");
        type(ws, "z");
        t.advance_clock(500ms);
        t.run_until_idle();
        // The edits are still only in the editor, so they must keep counting as unsaved or closing
        // the window would lose them.
        EXPECT_TRUE(read(ws).unsaved) << c.name;
        ASSERT_TRUE(read(ws).save_error) << c.name;
        EXPECT_TRUE(read(ws).save_error->starts_with(c.error_start)) << *read(ws).save_error;
        EXPECT_TRUE(t.bounds_of("save-error")) << c.name << ": shown beside the title";
        EXPECT_EQ(editor_title(ws), "Tz");
        EXPECT_EQ(disk_title(id), c.disk_title);
        // Autosave never raises the dialog.
        EXPECT_FALSE(read(ws).pending_confirm) << c.name;
        // Only the failing case can recover by itself. In the refused case the file still holds
        // the other program's text, so further saves would be refused again.
        if (!c.refused) {
            // Once the disk takes writes again the next change writes both edits.
            fs::remove_all(blocker);
            // It takes a new change to start another save; freeing the path alone does not.
            type(ws, "y");
            EXPECT_TRUE(read(ws).save_error) << "the failure is told until a save succeeds";
            t.advance_clock(500ms);
            t.run_until_idle();
            EXPECT_FALSE(read(ws).unsaved);
            EXPECT_FALSE(read(ws).save_error);
            EXPECT_EQ(disk_title(id), "Tzy");
        }
        t.window()->remove_window();
        t.run_until_idle();
    }
}

// Opening another document while the open one cannot be saved.
struct Answer {
    const char* name;
    int button;  // 0 retry, 1 discard, 2 cancel
    // True when the action that waited, opening the other document, has run after the answer.
    bool other_opened;
    // The title expected in the first document's file; null would skip the check.
    const char* disk_after;
    // Null when the other document is open, since the first one's text is then no longer in this
    // window's editor.
    const char* editor_after;  // of the first document, when still open
};

class SaveFailedAnswers : public WorkspaceTest, public ::testing::WithParamInterface<Answer> {};

TEST_P(SaveFailedAnswers, TheDialogRunsOrDropsWhatWaited) {
    const Answer& a = GetParam();
    auto other = add_document("Other", "", 1000);
    auto id = add_document("T", "", 2000);
    open_library();
    auto ws = open_window();
    ASSERT_EQ(*read(ws).open_id(), id);
    // These bytes are what the window last saw on disk. Writing them back later removes the
    // conflict, so a retry can succeed.
    const std::string original = read_file(doc_file(id));
    change_on_disk(id, "Disk");
    type(ws, "!");
    // Opening another document has to save the current one first. The save is refused, so the
    // request is kept as a continuation and the dialog asks what to do.
    act(ws, [&](app::Workspace& w, auto& cx) { w.open_document(other, cx); });
    ASSERT_TRUE(read(ws).pending_confirm);
    EXPECT_TRUE(std::holds_alternative<app::confirm::SaveFailed>(*read(ws).pending_confirm));
    EXPECT_EQ(*read(ws).open_id(), id);

    // The dialog is answered through its drawn buttons, which also checks that each button exists
    // and is wired to its action.
    auto press = [&](const char* button) {
        ASSERT_TRUE(t.simulate_click(fw::ElementId(button))) << button << " is drawn";
        t.run_until_idle();
    };
    if (a.button == 0) {
        press("confirm-ok");
        // A retry that fails must leave the dialog and the waiting action in place, so that the
        // user can answer again.
        EXPECT_TRUE(read(ws).pending_confirm) << "still refused";
        // The other program's change is undone; the retry goes through.
        std::ofstream(doc_file(id), std::ios::binary | std::ios::trunc) << original;
        press("confirm-ok");
    } else if (a.button == 1) {
        press("confirm-discard");
    } else {
        press("confirm-cancel");
    }
    EXPECT_FALSE(read(ws).pending_confirm);
    EXPECT_FALSE(read(ws).pending_continuation);
    // After Retry and Discard the window shows the other document; after Cancel it stays on the
    // first.
    EXPECT_EQ(*read(ws).open_id() == other, a.other_opened);
    if (a.disk_after) {
        EXPECT_EQ(disk_title(id), a.disk_after);
    }
    if (a.editor_after) {
        EXPECT_EQ(editor_title(ws), a.editor_after);
    }
    // The flag belongs to the document now open: the other one has no edits, while after Cancel
    // the first still has its "!".
    EXPECT_EQ(read(ws).unsaved, !a.other_opened);
}

// The last argument turns each name into the end of the test's name, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Answers, SaveFailedAnswers,
                         ::testing::Values(Answer{"Retry", 0, true, "T!", nullptr},
                                           Answer{"Discard", 1, true, "Disk", nullptr},
                                           Answer{"Cancel", 2, false, "Disk", "T!"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkspaceTest, DiscardingPutsTheDiskTextBackIntoEveryEditorOfTheDocument) {
    auto id = add_document("T", "", 1000);
    open_library();
    auto a = open_window();
    auto b = open_window({.document_id = id});
    change_on_disk(id, "Disk");
    type(a, "!");
    // Both windows show the same document, so the edit is in the second editor before anything is
    // saved.
    EXPECT_EQ(editor_title(b), "T!");
    // Closing needs a save, which the changed file refuses, so the window stays open and asks.
    act(a, [&](app::Workspace& w, auto& cx) { w.close_window(cx); });
    ASSERT_TRUE(read(a).pending_confirm);
    // False stands for discarding and true for trying the save again.
    act(a, [&](app::Workspace& w, auto& cx) { w.resolve_pending_action(false, cx); });
    // The second window also held the dropped edit. Without the reload it would keep "T!" and
    // could later write it over the disk text.
    EXPECT_EQ(editor_title(b), "Disk");
    EXPECT_FALSE(read(b).unsaved);
    EXPECT_EQ(t.app().windows().size(), 1u) << "the discarded window closed";
}

// The editor's library list is sent again only when a listing changed it,
// and always to a newly opened editor.
TEST_F(WorkspaceTest, TheEditorListsTheLibraryAfterEveryChangeOfIt) {
    auto other = add_document("Other", "", 1000);
    add_document("T", "", 2000);
    open_library();
    auto ws = open_window();
    // The list is read from the current editor on each call, because opening another document
    // replaces that editor.
    auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& d : *page_editor(ws).doc_directory.doc_summaries) out.push_back(d.title);
        return out;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"T", "Other"}));
    // Another program adds a document; the window lists it when it is active again.
    add_document("Added", "", 3000);
    // Becoming active is when the window looks at the library folder again; until then it cannot
    // know of a document added from outside.
    act(ws, [](app::Workspace& w, auto& cx) { w.on_activation_changed(true, cx); });
    EXPECT_EQ(titles(), (std::vector<std::string>{"Added", "T", "Other"}));
    // The library has not changed since the last listing, so a list sent only on changes would
    // leave the new editor's list empty.
    act(ws, [&](app::Workspace& w, auto& cx) { w.open_document(other, cx); });
    ASSERT_EQ(*read(ws).open_id(), other);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Added", "T", "Other"})) << "the new editor gets the list";
}

// What the editor of the open document lists, against a walk over the
// window's rows: its back-references (each other row's mentions of it, in
// row order) and every row's title and icon. Saves of the open document,
// which change only its own entry, and renames, deletes and restores of the
// others keep both as the walk gives them.
TEST_F(WorkspaceTest, BackReferencesAndTheLibraryListFollowEveryChangeAsAWalkOverTheRows) {
    auto target = add_document("Target", "body", 5000);
    // Writes a document whose text mentions the target, through a store of its own before the
    // shared library is opened. The modification time is put straight into the index and saved,
    // which fixes the order of the rows.
    auto with_mention = [&](const std::string& title, std::uint64_t modified) {
        auto s = store::open_library_at(root);
        auto doc = velto::docxml::parse_document(fmt::format(
            "<title>{}</title>\n<p>see <cite type=\"doc\" doc-id=\"{}\" file-type=\"docx\">Target</cite></p>\n", title,
            target));
        EXPECT_TRUE(doc) << doc.error();
        auto id = store::create_document_with(*s, *doc);
        EXPECT_TRUE(id);
        s->index[*id].modified = modified;
        EXPECT_TRUE(store::save_index(*s));
        return *id;
    };
    // With the times given here the rows start as Target, First, Plain, Second, so a document
    // without a mention lies between the two that have one.
    const auto first = with_mention("First", 4000);
    add_document("Plain", "no mention", 3000);
    const auto second = with_mention("Second", 2000);
    open_library();
    auto ws = open_window({.document_id = target});
    ASSERT_EQ(*read(ws).open_id(), target);

    // Works out the expected lists afresh from the rows at every stage, so a list that is updated
    // piece by piece is compared with one built in full.
    auto expect_walk = [&](const char* stage) {
        const auto& rows = read(ws).rows;
        // Vectors keep the order, so back-references with the right content in the wrong order
        // also fail.
        std::vector<std::pair<std::string, std::uint64_t>> walked, listed;
        for (const auto& r : rows)
            if (r.id != target)
                for (const auto& m : r.mentions)
                    if (m.doc_id == target) walked.emplace_back(r.id, m.ordinal);
        const auto& directory = page_editor(ws).doc_directory;
        for (const auto& b : directory.backlinks) listed.emplace_back(b.source_id, b.mention.ordinal);
        EXPECT_EQ(listed, walked) << stage;
        // For titles and icons the order does not matter here, so both sides go into maps keyed by
        // document id.
        std::map<std::string, std::pair<std::string, std::optional<std::string>>> want, have;
        for (const auto& r : rows) want[r.id] = {r.title, r.icon};
        for (const auto& d : *directory.doc_summaries) have[d.id] = {d.title, d.icon};
        EXPECT_EQ(have, want) << stage;
    };
    expect_walk("at the start");
    // Fixes the number as well, since two empty lists would also agree with each other.
    ASSERT_EQ(page_editor(ws).doc_directory.backlinks.size(), 2u);

    // Renames the open document itself. Its own entry has to change, while the mentions of it in
    // other documents stay where they are.
    type(ws, " renamed");
    t.advance_clock(600ms);
    t.run_until_idle();
    ASSERT_FALSE(read(ws).unsaved);
    expect_walk("after a save that renamed the open document");

    act(ws, [&](app::Workspace& w, auto& cx) { w.rename_document(first, "First again", cx); });
    expect_walk("after a rename of a referring one");
    act(ws, [&](app::Workspace& w, auto& cx) { w.delete_to_trash({second}, cx); });
    ASSERT_FALSE(read(ws).row(second));
    expect_walk("after a delete");
    // One of the two referring documents is in the trash, and its row and its back-reference have
    // gone with it.
    EXPECT_EQ(page_editor(ws).doc_directory.backlinks.size(), 1u);
    // Restoring brings the row back with its mentions, so the back-reference returns without the
    // document having been opened.
    act(ws, [&](app::Workspace& w, auto& cx) { w.restore_from_trash({second}, cx); });
    ASSERT_TRUE(read(ws).row(second));
    expect_walk("after a restore");
    EXPECT_EQ(page_editor(ws).doc_directory.backlinks.size(), 2u);
}

TEST_F(WorkspaceTest, TwoWindowsOnOneDocumentStayInStepAndOnlyTheTypingOneWrites) {
    auto other = add_document("Other", "", 1000);
    auto id = add_document("T", "", 2000);
    open_library();
    auto a = open_window();
    auto b = open_window({.document_id = id});
    // This window shows another document. It must take over the new title in its rows and leave
    // its own editor alone.
    auto c = open_window({.document_id = other});
    type(a, "1");
    EXPECT_EQ(editor_title(b), "T1");
    // The rows change with the edit itself, before any save, as the clock has not moved yet.
    EXPECT_EQ(read(b).row(id)->title, "T1");
    EXPECT_EQ(read(c).row(id)->title, "T1");
    EXPECT_EQ(editor_title(c), "Other");
    t.advance_clock(500ms);
    t.run_until_idle();
    EXPECT_EQ(disk_title(id), "T1");
    EXPECT_FALSE(read(a).unsaved);
}

TEST_F(WorkspaceTest, QuittingStopsAtTheFirstWindowThatCannotSaveAndRetryFinishesTheQuit) {
    auto d1 = add_document("A", "", 3000);
    auto d2 = add_document("B", "", 2000);
    auto d3 = add_document("C", "", 1000);
    open_library();
    auto w1 = open_window({.document_id = d1});
    auto w2 = open_window({.document_id = d2});
    auto w3 = open_window({.document_id = d3});
    // Every window has an unsaved edit, so the files tell which windows the quit has visited.
    type(w1, "1");
    type(w2, "2");
    type(w3, "3");
    const std::string original = read_file(doc_file(d2));
    // Only the middle window's save will be refused, which leaves one window before it and one
    // after it.
    change_on_disk(d2, "B elsewhere");
    // Windows are saved in the order they were opened. "A1" is written, the second window stops
    // the run with its dialog, and the quit is not requested.
    app::save_all_and_quit(t.app());
    t.run_until_idle();
    EXPECT_EQ(disk_title(d1), "A1");
    EXPECT_TRUE(read(w2).pending_confirm);
    EXPECT_EQ(disk_title(d3), "C") << "the third window is not visited";
    EXPECT_FALSE(t.platform().quit_requested());

    // A change in the third window after the stop is still saved by the rerun.
    type(w3, "+");
    // Putting the old bytes back removes the conflict, so the retry below can write "B2".
    std::ofstream(doc_file(d2), std::ios::binary | std::ios::trunc) << original;
    // A successful retry goes on with the quit that was waiting. The windows are saved again from
    // there, so the third writes "C3+" with both of its edits.
    act(w2, [&](app::Workspace& w, auto& cx) { w.resolve_pending_action(true, cx); });
    EXPECT_EQ(disk_title(d2), "B2");
    EXPECT_EQ(disk_title(d3), "C3+");
    EXPECT_TRUE(t.platform().quit_requested());
}

TEST_F(WorkspaceTest, ClosingAWindowWithoutChangesClosesItWithoutWriting) {
    auto id = add_document("T", "", 1000);
    open_library();
    auto ws = open_window();
    // The modification time shows even a write that would leave the same text in the file.
    auto before = fs::last_write_time(doc_file(id));
    // True means that the window may close at once, as there is nothing to wait for.
    EXPECT_TRUE(t.test_window()->simulate_close_request());
    t.run_until_idle();
    EXPECT_EQ(fs::last_write_time(doc_file(id)), before);
}

TEST_F(WorkspaceTest, AWindowWithChangesSavesBeforeItCloses) {
    auto id = add_document("T", "", 1000);
    open_library();
    auto a = open_window();
    auto b = open_window();
    type(b, "x");
    // False holds the close back. The window closes itself when its write has finished, which
    // leaves only the other one.
    EXPECT_FALSE(t.test_window()->simulate_close_request()) << "it waits for the write";
    t.run_until_idle();
    EXPECT_EQ(disk_title(id), "Tx");
    EXPECT_EQ(t.app().windows().size(), 1u);
}

TEST_F(WorkspaceTest, IdsFromDocumentContentOpenOnlyWhenTheyCanNameADocument) {
    auto other = add_document("Other", "", 1000);
    auto id = add_document("T", "", 2000);
    open_library();
    auto ws = open_window();
    // The refused targets are a path leading out of the library, plain words, and an id of the
    // right shape whose last character is not a hex digit. The valid one comes last, because the
    // refused ones expect the first document to be still open.
    struct Case {
        std::string target;
        bool opens;
    } cases[] = {
        {"../../etc/passwd", false},
        {"not-a-document", false},
        {"00000000-0000-4000-8000-00000000000g", false},
        {other, true},
    };
    for (const auto& c : cases) {
        // The event is handed to the window the way an editor would report a clicked link, so the
        // id comes from document text and has to be checked before it becomes a file name.
        act(ws,
            [&](app::Workspace& w, auto& cx) { w.on_editor_event(velto::editor::event::OpenDocument{c.target}, cx); });
        EXPECT_EQ(*read(ws).open_id() == c.target, c.opens) << c.target;
        if (!c.opens) {
            ASSERT_TRUE(read(ws).notice) << c.target;
            EXPECT_EQ(*read(ws).notice, "文档不存在");
            EXPECT_EQ(*read(ws).open_id(), id);
        }
    }
}

TEST_F(WorkspaceTest, OpeningAtABlockUsesTheBlocksPositionInTheDocument) {
    auto s0 = store::open_library_at(root);
    model::Document doc = model::Document::create();
    doc.title = model::RichText::plain("Blocks");
    // The first block is copied twice and then given new text, which is enough to tell the three
    // positions apart.
    doc.blocks.push_back(doc.blocks.front());
    doc.blocks.push_back(doc.blocks.front());
    doc.blocks[1].text = model::RichText::plain("second");
    doc.blocks[2].text = model::RichText::plain("third");
    auto target = store::create_document_with(*s0, doc);
    ASSERT_TRUE(target);
    auto first = add_document("First", "", 1'000'000'000'000);
    open_library();
    auto ws = open_window({.document_id = first});
    // The position counts from zero, so 2 means the third block.
    act(ws, [&](app::Workspace& w, auto& cx) { w.on_editor_event(velto::editor::event::OpenAtBlock{*target, 2}, cx); });
    ASSERT_EQ(*read(ws).open_id(), *target);
    const auto& ed = page_editor(ws);
    // The test looks at where the selection's head is, since opening the right document alone
    // would leave the block request unanswered.
    EXPECT_EQ(ed.core.block(ed.core.selection.head.block)->text.text, "third");
}

// The text toolbar's search and a "duplicate page" button, as the page
// editor reports them to its window.
TEST_F(WorkspaceTest, TheEditorsSearchAndDuplicateRequestsAreAnswered) {
    add_document("Alpha notes", "", 1000);
    auto open = add_document("Open", "body", 2000);
    open_library();
    auto ws = open_window();
    ASSERT_EQ(*read(ws).open_id(), open);
    // Emits the event from inside the editor, so the window's subscription to it is tested as well
    // and not just the handler. The editor is looked up on each call because a duplicate replaces
    // it.
    auto emit = [&](velto::editor::EditorEvent e) {
        auto ed = velto::editor::editor_of(*read(ws).editor());
        ASSERT_TRUE(ed);
        (void)ed->update(t.app(), [&](velto::editor::Editor&, velto::editor::EditorContext& cx) { cx.emit(e); });
        t.run_until_idle();
    };
    struct Case {
        const char* text;
        // The first hit is selected in advance, and a search without hits selects nothing. "alpha"
        // finds "Alpha notes", so case does not matter.
        std::optional<std::size_t> selected;
    } cases[] = {{"alpha", 0}, {"nothing matches this", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        emit(velto::editor::event::SearchLibrary{c.text});
        EXPECT_TRUE(read(ws).search_open);
        EXPECT_EQ(read(ws).search_query(t.app()), c.text);
        EXPECT_EQ(read(ws).search_selected, c.selected);
        // The dialog is closed after each case, so the next request has to open it again and set
        // its own query.
        act(ws, [](app::Workspace& w, auto& cx) { w.close_search_dialog(cx); });
    }
    // Searching must not have added a document; the duplicate below makes the third row.
    ASSERT_EQ(read(ws).rows.size(), 2u);

    emit(velto::editor::event::DuplicateDocument{});
    ASSERT_TRUE(read(ws).open_id());
    const std::string copy = *read(ws).open_id();
    EXPECT_NE(copy, open) << "the copy opens";
    EXPECT_EQ(editor_title(ws), "Open 副本");
    EXPECT_EQ(read(ws).rows.size(), 3u);
    // The copy has a file of its own under the new title, and the original keeps its title.
    EXPECT_EQ(disk_title(copy), "Open 副本");
    EXPECT_EQ(disk_title(open), "Open");
}

TEST_F(WorkspaceTest, ANewNoticeReplacesTheOldAndFadesOutAtThreeSeconds) {
    open_library();
    auto ws = open_window();
    // The notice's mark, drawn on the window's next frame.
    auto mark = [&]() -> const fw::Primitive* {
        // The scene holds the last drawn frame, so it is drawn again before the search. The
        // pointer returned leads into that scene and is good only until the next frame.
        t.window()->refresh();
        for (const auto& p : t.scene().primitives)
            if (auto* svg = std::get_if<fw::SvgPrimitive>(&p.kind); svg && svg->path == "icons/circle-filled.svg")
                return &p;
        return nullptr;
    };
    ASSERT_FALSE(mark());
    act(ws, [](app::Workspace& w, auto& cx) { w.show_notice(app::NoticeKind::Success, "一", cx); });
    // One second lies between the notices, so a timer left over from the first would act a second
    // too early on the second.
    t.advance_clock(1s);
    act(ws, [](app::Workspace& w, auto& cx) { w.show_notice(app::NoticeKind::Error, "二", cx); });
    EXPECT_EQ(*read(ws).notice, "二");
    // Times count from the second notice. At 1800 ms the first one would be 2800 ms old and
    // already fading, yet the mark must be fully opaque; at 2850 ms it is half faded and at 3000
    // ms it is gone.
    struct Step {
        fw::Duration after_second;
        std::optional<float> opacity;
    } steps[] = {
        {1800ms, 1.f},  // the first notice would be fading now: its fade is gone with it
        {2600ms, 1.f},
        {2850ms, 0.5f},
        {3000ms, std::nullopt},
    };
    fw::Duration now{};
    for (const auto& s : steps) {
        SCOPED_TRACE(std::chrono::duration_cast<std::chrono::milliseconds>(s.after_second).count());
        // The steps give total times, so the clock moves by the difference: 1800, 800, 250 and 150
        // ms.
        t.advance_clock(s.after_second - now);
        now = s.after_second;
        const fw::Primitive* drawn = mark();
        ASSERT_EQ(drawn != nullptr, s.opacity.has_value());
        if (drawn) {
            EXPECT_NEAR(drawn->opacity, *s.opacity, 1e-3f);
        }
    }
}

TEST_F(WorkspaceTest, EachDueReminderIsAnnouncedOnceWhateverTheNumberOfWindows) {
    auto s0 = store::open_library_at(root);
    model::Document doc = model::Document::create();
    doc.title = model::RichText::plain("提醒");
    auto id = store::create_document_with(*s0, doc);
    ASSERT_TRUE(id);
    // The far later time keeps this document ahead of the one with the reminder, which is
    // therefore not open in either window.
    auto shown = add_document("Shown", "", 1'000'000'000'000);
    open_library();
    auto a = open_window({.document_id = shown});
    auto b = open_window({.document_id = shown});
    std::vector<std::string> announced;
    // Replaces the app's notifier with one that only records the titles, so the number of
    // announcements can be counted.
    t.app().set_global(app::ReminderNotifier{
        [&](fw::App&, const std::string& title, const model::Reminder&) { announced.push_back(title); }});
    // The rows of both windows carry the reminder.
    model::Reminder due{.expire_time = 0, .notify_time = 5000, .should_notify = true};
    // This one is due at the same moment but switched off, and the next lies after both intervals,
    // so neither may be announced.
    model::Reminder muted{.expire_time = 0, .notify_time = 5000, .should_notify = false};
    model::Reminder later{.expire_time = 0, .notify_time = 9000, .should_notify = true};
    // The reminders are put into the rows of both windows, so a check that went through each
    // window separately would announce the title twice.
    for (auto* ws : {&a, &b})
        act(*ws, [&](app::Workspace& w, auto&) { w.row_mut(*id)->reminders = {due, muted, later}; });
    // The interval leaves out its start and includes its end: 5000 lies in the one from 4000 to
    // 5000, but not in the one from 5000 to 8000. Successive checks that share a boundary
    // therefore announce a reminder once.
    app::check_reminders(t.app(), 4000, 5000);
    EXPECT_EQ(announced, std::vector<std::string>{"提醒"});
    announced.clear();
    app::check_reminders(t.app(), 5000, 8000);
    EXPECT_TRUE(announced.empty()) << "the interval starts after the last check";
}

TEST_F(WorkspaceTest, MenusFollowTheLanguage) {
    struct Case {
        bool english;
        std::vector<std::string> app_menu;
        std::string copy;
    } cases[] = {
        {true,
         {"About velto.md", "Check for Updates…", "Settings…", "Hide velto.md", "Hide Others", "Show All",
          "Quit velto.md"},
         "Copy"},
        {false,
         {"关于 velto.md", "检查更新…", "设置…", "隐藏 velto.md", "隐藏其他", "全部显示", "退出 velto.md"},
         "拷贝"},
    };
    for (const auto& c : cases) {
        // The language is set before the menus are built, since the labels are chosen while
        // building them.
        velto::settings::ENGLISH = c.english;
        auto menus = app::app_menus(t.app());
        ASSERT_EQ(menus.size(), 4u);
        std::vector<std::string> labels;
        // Only plain actions are collected here, so other kinds of items are passed over.
        for (const auto& item : menus[0].items)
            if (auto* a = std::get_if<fw::MenuAction>(&item)) labels.push_back(a->label);
        EXPECT_EQ(labels, c.app_menu);
        // The position counts items of every kind, unlike the labels above, so adding an item
        // before it shifts this index.
        auto* services = std::get_if<fw::MenuSystemSubmenu>(&menus[0].items[5]);
        ASSERT_TRUE(services);
        EXPECT_EQ(services->label, c.english ? "Services" : "服务");
        auto* copy = std::get_if<fw::MenuAction>(&menus[2].items[4]);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->label, c.copy);
        EXPECT_EQ(copy->os_action, fw::OsAction::Copy);
        // The item must carry the id registered under this name, or choosing it from the menu
        // would not reach the editor's copy action.
        EXPECT_EQ(copy->action, *t.app().actions().id_of("editor::Copy"));
    }
}

// The window as a user sees it, in both appearances and both languages: a
// document, a failed save beside the title, the save-failure dialog and a notice.
TEST_F(WorkspaceTest, TheWindowInBothAppearancesAndLanguages) {
    struct Look {
        const char* name;
        bool dark;
        bool english;
    } looks[] = {
        {"light-zh", false, false}, {"dark-zh", true, false}, {"light-en", false, true}, {"dark-en", true, true}};
    // One document serves all four looks, so each round has to leave its file as it found it.
    auto id = add_document("周报", "本周完成了三件事。", 1000);
    open_library();
    // Text and icons have to be installed before the first window is drawn, because this test
    // saves what the window looks like.
    velto::main::install_text_and_assets();
    const fs::path out = fs::path(VELTO_TEST_OUTPUT) / "workspace";
    fs::create_directories(out);
    for (const auto& look : looks) {
        velto::settings::ENGLISH = look.english;
        velto::theme::update_dark_mode(look.dark ? "dark" : "light");
        auto ws = open_window();
        ASSERT_EQ(*read(ws).open_id(), id);
        // The conflict on disk makes the close below fail to save, which brings up the error
        // beside the title and the dialog together.
        change_on_disk(id, "别处");
        type(ws, "!");
        act(ws, [](app::Workspace& w, auto& cx) { w.close_window(cx); });
        ASSERT_TRUE(read(ws).pending_confirm) << look.name;
        act(ws, [&](app::Workspace& w, auto& cx) {
            w.show_notice(app::NoticeKind::Error, look.english ? "Could not save document" : "文档保存失败", cx);
        });
        auto dialog = t.bounds_of("confirm-dialog");
        ASSERT_TRUE(dialog) << look.name;
        EXPECT_EQ(dialog->size.width, 400);
        ASSERT_TRUE(t.bounds_of("save-error")) << look.name;
        // The picture is only written out and not compared with another; the checks cover the
        // dialog, the error mark and the successful write.
        auto png = t.save_png(out / fmt::format("window-{}.png", look.name));
        EXPECT_TRUE(png) << (png ? "" : png.error());
        // "取消" keeps the window; the next one starts from the same file.
        EXPECT_TRUE(t.simulate_click(fw::ElementId("confirm-cancel")));
        t.run_until_idle();
        EXPECT_FALSE(read(ws).pending_confirm);
        t.window()->remove_window();
        t.run_until_idle();
        // The simulated change left its own title in the file, and the cancelled edit was never
        // written. Saving the first title again gives the next look the same start.
        auto s = store::open_library_at(root);
        auto doc = store::read_document(*s, id);
        ASSERT_TRUE(doc);
        doc->title = model::RichText::plain("周报");
        ASSERT_TRUE(store::save_document(*s, id, *doc));
    }
    // The last look was dark, so the global theme is set back to light.
    velto::theme::update_dark_mode("light");
}

// The time that the test's store reads through its clock, in milliseconds. It is returned by
// reference so a test can move it forward, and it lives in a function so that a lambda without
// captures can reach it.
std::int64_t& burst_now_ms() {
    static std::int64_t now = 1'800'000'000'000;
    return now;
}

// Reads the modification time from the index file itself and not from the shared store, which may
// be ahead of it. An index that cannot be parsed and a missing row both give 0, so 0 must not be
// an expected value.
std::uint64_t disk_modified(const fs::path& root, const std::string& id) {
    auto index = store::parse_index(read_file(root / "index.json"));
    return index && index->contains(id) ? index->at(id).modified : 0;
}

// The saves of a burst write their documents at once and "index.json" once
// after them; what waits is written at quit, and a write that fails is told
// and done by the next one.
TEST_F(WorkspaceTest, TheIndexIsWrittenOncePerBurstOfSavesAndAtQuit) {
    auto id = add_document("T", "", 1000);
    // The library is opened by hand here because the clock has to be set before the store is
    // shared with the app.
    auto s = store::open_library_at(root);
    ASSERT_TRUE(s);
    s->clock = [] { return burst_now_ms(); };
    // The store is moved into the app's global, so s is not used after this; the test goes through
    // the shared pointer instead.
    t.app().set_global(velto::shared_store::SharedStore(std::move(*s)));
    auto ws = open_window({.document_id = id});
    auto* shared = velto::shared_store::shared(t.app());
    auto save_after_typing = [&](std::string_view text) {
        // Ten seconds on the store's clock raise the row's time by 10 with each save. The
        // simulated timer clock is a separate one and moves only by the 500 ms that autosave
        // needs.
        burst_now_ms() += 10'000;
        type(ws, text);
        t.advance_clock(500ms);
        t.run_until_idle();
    };

    save_after_typing("a");
    const std::uint64_t first = read(ws).rows.front().modified;
    // The store's clock counts in milliseconds and the index in seconds, hence the division by
    // 1000.
    EXPECT_EQ(first, std::uint64_t(burst_now_ms() / 1000));
    save_after_typing("b");
    EXPECT_EQ(disk_title(id), "Tab");
    // Two saves have written the document by now, but the index file still has the time given when
    // the document was added.
    EXPECT_EQ(disk_modified(root, id), 1000u) << "the index waits for the burst to end";
    t.advance_clock(2s);
    t.run_until_idle();
    // Comparing the whole text also shows that the single write took in everything the store held
    // in memory.
    EXPECT_EQ(read_file(root / "index.json"), store::write_index(shared->index_snapshot()));
    // The save of "b" came 10 seconds after that of "a", so the one index write carries the later
    // time.
    EXPECT_EQ(disk_modified(root, id), first + 10);

    // The write fails: the window says so and the row waits for the next write.
    save_after_typing("c");
    // A folder in place of the index's temporary makes that write fail. The document was saved
    // just before, so only the index is affected.
    fs::create_directories(root / "index.json.tmp");
    t.advance_clock(2s);
    t.run_until_idle();
    ASSERT_TRUE(read(ws).save_error);
    EXPECT_TRUE(read(ws).save_error->starts_with("已保存到磁盘，但文档索引未能更新：")) << *read(ws).save_error;
    EXPECT_FALSE(read(ws).unsaved) << "the text itself is in its file";
    // The row's time in memory is already at first + 20, but the file keeps the value of the last
    // write that succeeded.
    EXPECT_EQ(disk_modified(root, id), first + 10);
    fs::remove_all(root / "index.json.tmp");

    // Quitting writes it, with the last save's row.
    save_after_typing("d");
    // Quitting does not wait for the two seconds to pass; the index that is still due is written
    // on the way out.
    app::quit_now(t.app());
    t.run_until_idle();
    EXPECT_EQ(disk_title(id), "Tabcd");
    // "d" was the third save after the first, 30 seconds later on the store's clock. The time of
    // "c", which never reached the file, is covered by this write.
    EXPECT_EQ(disk_modified(root, id), first + 30);
    EXPECT_EQ(read_file(root / "index.json"), store::write_index(shared->index_snapshot()));
}

}  // namespace
}  // namespace workspace_test
