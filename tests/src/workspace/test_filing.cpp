/*
 * Drives a workspace window over a temporary library on disk and checks what pinning, favouriting,
 * moving, renaming, choosing a page width and duplicating leave in the window's rows, in its
 * notice or save error, and in the stored files. A test writes its documents first, then opens the
 * library, then the window. Actions go either straight to the Workspace or through the answer
 * objects it hands to the sidebar, the move dialog and the document menu. A write is made to fail
 * by putting a folder where its temporary file belongs, after which the old value is expected to
 * stand.
 */
#include "tests/src/workspace/workspace_fixture.hpp"

namespace workspace_test {
namespace {

class Filing : public WorkspaceTest {
protected:
    // A missing row fails the test but does not end it. The static blank row gives the caller
    // something valid to read, so the expectations that follow run without a null dereference.
    // Callers here read a field at once and keep no reference across an act().
    const store::DocRow& row(const fw::Entity<app::Workspace>& ws, const std::string& id) {
        const auto* r = read(ws).row(id);
        EXPECT_TRUE(r) << id;
        static const store::DocRow none;
        return r ? *r : none;
    }
    // With no notice set, a placeholder text is returned, so a comparison fails with something
    // readable and an empty optional is not dereferenced.
    std::string notice(const fw::Entity<app::Workspace>& ws) {
        return read(ws).notice ? *read(ws).notice : std::string("<none>");
    }
    // The index cannot be replaced while its temporary is a folder.
    void block_index_writes() { fs::create_directories(root / "index.json.tmp" / "blocker"); }
    void allow_index_writes() { fs::remove_all(root / "index.json.tmp"); }
    // Opens the library again from its folder, so the answer is what was written and not what the
    // window holds in memory. The row is returned as a copy because the opened library goes away
    // at the end of the call.
    std::optional<store::InfoRow> stored_row(const std::string& id) {
        auto s = store::open_library_at(root);
        auto it = s->index.find(id);
        if (it == s->index.end()) return std::nullopt;
        return it->second;
    }
    // The answers the sidebar and the move dialog call.
    std::shared_ptr<velto::sidebar::Host> sidebar_host(const fw::Entity<app::Workspace>& ws) {
        std::shared_ptr<velto::sidebar::Host> host;
        // The answers are made from the context that act() hands to the callback, so the pointer
        // is carried out through a captured variable.
        act(ws, [&](app::Workspace& w, auto& cx) { host = w.sidebar_answers(cx); });
        return host;
    }
    std::shared_ptr<velto::tree::MoveHost> move_host(const fw::Entity<app::Workspace>& ws) {
        std::shared_ptr<velto::tree::MoveHost> host;
        act(ws, [&](app::Workspace& w, auto& cx) { host = w.move_answers(cx); });
        return host;
    }
    void rename(const fw::Entity<app::Workspace>& ws, const std::string& id, const std::string& title) {
        sidebar_host(ws)->rename_document(t.app(), id, title);
        // Work the rename puts off is finished here, so callers can check the result on their next
        // line.
        t.run_until_idle();
    }
    // The move dialog's OK with `target` chosen (none: the top level).
    void move(const fw::Entity<app::Workspace>& ws, std::vector<std::string> ids, std::optional<std::string> target) {
        move_host(ws)->confirm(t.app(), std::move(ids), std::move(target));
        t.run_until_idle();
    }
};

TEST_F(Filing, PinTwiceAndAFailedPinWrite) {
    auto id = add_document("A", "", 1000);
    open_library();
    auto ws = open_window();
    act(ws, [&](app::Workspace& w, auto& cx) { w.toggle_pin(id, cx); });
    EXPECT_TRUE(row(ws, id).pinned);
    EXPECT_EQ(notice(ws), "已添加到“置顶”");
    act(ws, [&](app::Workspace& w, auto& cx) { w.toggle_pin(id, cx); });
    EXPECT_FALSE(row(ws, id).pinned);
    EXPECT_EQ(notice(ws), "已从“置顶”移除");

    block_index_writes();
    // The pin is off at this point, so this toggle tries to turn it on. With the index blocked the
    // row has to come out unpinned again.
    act(ws, [&](app::Workspace& w, auto& cx) { w.toggle_pin(id, cx); });
    EXPECT_FALSE(row(ws, id).pinned) << "the row shows what the library holds";
    EXPECT_EQ(read(ws).notice_kind, app::NoticeKind::Error);
    EXPECT_NE(notice(ws), "已添加到“置顶”");
    // The folder is cleared before stored_row() opens the library again.
    allow_index_writes();
    EXPECT_FALSE(stored_row(id)->pinned);
}

TEST_F(Filing, FavouriteOnAndOffAndAFailedWrite) {
    auto id = add_document("A", "", 1000);
    open_library();
    auto ws = open_window();
    act(ws, [&](app::Workspace& w, auto& cx) { w.toggle_favourite(id, cx); });
    // starred is a number and not a flag. Zero means no favourite, so the test compares with zero
    // and leaves the non-zero value open.
    EXPECT_NE(row(ws, id).starred, 0u);
    EXPECT_EQ(notice(ws), "已添加到“收藏”");
    act(ws, [&](app::Workspace& w, auto& cx) { w.toggle_favourite(id, cx); });
    EXPECT_EQ(row(ws, id).starred, 0u);
    EXPECT_EQ(notice(ws), "已从“收藏”中移除");
    block_index_writes();
    act(ws, [&](app::Workspace& w, auto& cx) { w.toggle_favourite(id, cx); });
    EXPECT_EQ(row(ws, id).starred, 0u);
    EXPECT_EQ(read(ws).notice_kind, app::NoticeKind::Error);
    allow_index_writes();
}

TEST_F(Filing, TheMoveDialogMovesSkipsTheOwnSubtreeAndReportsFailures) {
    auto parent = add_document("Parent", "", 3000);
    auto child = add_document("Child", "", 2000);
    auto other = add_document("Other", "", 1000);
    open_library();
    auto ws = open_window();
    move(ws, {child}, parent);
    EXPECT_EQ(row(ws, child).parent, parent);
    EXPECT_EQ(notice(ws), "移动成功");
    EXPECT_EQ(stored_row(child)->parent, parent);
    EXPECT_TRUE(read(ws).sidebar.expanded.contains(parent)) << "the target opens in the tree";
    EXPECT_FALSE(read(ws).move_dialog);

    // Under its own child: left where it was, without a word.
    act(ws, [&](app::Workspace& w, auto& cx) { w.show_notice(app::NoticeKind::Info, "-", cx); });
    move(ws, {parent}, child);
    EXPECT_FALSE(row(ws, parent).parent);
    // The "-" put there before the move is a marker. Finding it again shows that neither a success
    // nor an error notice replaced it.
    EXPECT_EQ(notice(ws), "-");

    // One that is gone (deleted elsewhere meanwhile): the others move, the
    // failure is said, and no success is claimed.
    move(ws, {other, "no-such-id"}, parent);
    EXPECT_EQ(row(ws, other).parent, parent);
    EXPECT_EQ(stored_row(other)->parent, parent);
    ASSERT_TRUE(read(ws).save_error);
    EXPECT_EQ(*read(ws).save_error, "移动失败：文档不存在");
    // The failure is reported through save_error, while the notice still holds the marker from the
    // step before. Moving one of two documents is not announced as a success.
    EXPECT_EQ(notice(ws), "-");

    move(ws, {child}, std::nullopt);
    EXPECT_FALSE(row(ws, child).parent);
    EXPECT_EQ(notice(ws), "移动成功");
}

TEST_F(Filing, RenamingFromTheSidebar) {
    auto other = add_document("Other", "", 1000);
    auto open = add_document("Open", "body", 2000);
    open_library();
    auto ws = open_window();
    // No document was asked for, and the one with the later modified time opens, 2000 against
    // 1000. The rest of the test depends on which one is open.
    ASSERT_EQ(*read(ws).open_id(), open);
    // The size of the undo history is taken before the rename, so that the rename can be shown to
    // add exactly one step.
    const auto undo_steps = read(ws).editor()->clone_core(t.app()).history.size();
    rename(ws, open, "  Renamed ");
    // The open document takes the title in its editor: one undo step, the
    // row at once, and the autosave writes it.
    EXPECT_EQ(editor_title(ws), "Renamed");
    EXPECT_EQ(row(ws, open).title, "Renamed");
    EXPECT_EQ(read(ws).editor()->clone_core(t.app()).history.size(), undo_steps + 1);
    // The row changed without waiting. The file is checked after the clock has moved one second,
    // which lets the autosave run.
    t.advance_clock(1s);
    t.run_until_idle();
    EXPECT_EQ(disk_title(open), "Renamed");
    // A later edit's save keeps the new title.
    type(ws, "!");
    t.advance_clock(1s);
    t.run_until_idle();
    EXPECT_EQ(disk_title(open), "Renamed!");
    EXPECT_EQ(row(ws, open).title, "Renamed!");

    // The same text with spaces around it changes nothing.
    const auto steps = read(ws).editor()->clone_core(t.app()).history.size();
    rename(ws, open, " Renamed!  ");
    EXPECT_EQ(read(ws).editor()->clone_core(t.app()).history.size(), steps);
    // Once trimmed, the text equals the current title, so there is no undo step and nothing left
    // to save.
    EXPECT_FALSE(read(ws).unsaved);

    rename(ws, other, " Elsewhere ");
    EXPECT_EQ(row(ws, other).title, "Elsewhere");
    // This document is not open in the editor, so its file is written by the rename itself and the
    // clock need not move.
    EXPECT_EQ(disk_title(other), "Elsewhere");
    EXPECT_EQ(editor_title(ws), "Renamed!") << "the open document is untouched";

    // A write that fails keeps the old title and says why.
    fs::create_directories(fs::path(doc_file(other).string() + ".tmp") / "x");
    // The folder made above blocks the temporary of this document's own file, not that of the
    // index, so it is the title write that fails.
    rename(ws, other, "Mine");
    EXPECT_EQ(disk_title(other), "Elsewhere");
    EXPECT_EQ(row(ws, other).title, "Elsewhere");
    ASSERT_TRUE(read(ws).save_error);
    EXPECT_TRUE(read(ws).save_error->starts_with("重命名失败：")) << *read(ws).save_error;
}

// The document menu's width choice, on the open document and another one.
TEST_F(Filing, ThePageWidthReachesTheOpenEditor) {
    auto other = add_document("Other", "", 1000);
    auto open = add_document("Open", "", 2000);
    open_library();
    auto ws = open_window();
    std::shared_ptr<velto::docmenu::Host> menu;
    act(ws, [&](app::Workspace& w, auto& cx) { menu = w.doc_menu_answers(cx); });
    // Reads the open page's editor afresh on each call and turns its stored number back into the
    // enum for comparison.
    auto width = [&] { return store::PageWidth(page_editor(ws).page_width_mode); };
    menu->set_page_width(t.app(), open, store::PageWidth::wide);
    t.run_until_idle();
    EXPECT_EQ(width(), store::PageWidth::wide);
    EXPECT_EQ(row(ws, open).width, store::PageWidth::wide);
    EXPECT_EQ(stored_row(open)->width, store::PageWidth::wide);

    menu->set_page_width(t.app(), other, store::PageWidth::full);
    t.run_until_idle();
    EXPECT_EQ(row(ws, other).width, store::PageWidth::full);
    EXPECT_EQ(width(), store::PageWidth::wide) << "another document's width leaves the page";

    // A refused write puts the row and the page back.
    block_index_writes();
    menu->set_page_width(t.app(), open, store::PageWidth::full);
    t.run_until_idle();
    // The last width that was stored is wide, so the refused change to full falls back to wide in
    // both places.
    EXPECT_EQ(width(), store::PageWidth::wide);
    EXPECT_EQ(row(ws, open).width, store::PageWidth::wide);
    EXPECT_EQ(read(ws).notice_kind, app::NoticeKind::Error);
    allow_index_writes();
}

TEST_F(Filing, DuplicatesAreTitledCopiesInBothLanguages) {
    auto id = add_document("", "body", 1000);
    auto open = add_document("Open", "", 2000);
    open_library();
    auto ws = open_window();
    ASSERT_EQ(*read(ws).open_id(), open);
    act(ws, [&](app::Workspace& w, auto& cx) { w.duplicate_and_open(id, cx); });
    ASSERT_NE(*read(ws).open_id(), open);
    // The source has an empty title, so the copy's name is built from the untitled text plus the
    // copy suffix.
    EXPECT_EQ(editor_title(ws), "未命名文档 副本");

    velto::settings::Preferences english;
    english.english = true;
    velto::settings::preferences_apply(english);
    const std::size_t before = read(ws).rows.size();
    act(ws, [&](app::Workspace& w, auto& cx) { w.duplicate_selection({id}, cx); });
    EXPECT_EQ(read(ws).rows.size(), before + 1);
    bool found = false;
    // The new copy is looked for by title. The first copy carries the Chinese title, so it cannot
    // be mistaken for this one.
    for (const auto& r : read(ws).rows) found = found || r.title == "Untitled copy";
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace workspace_test
