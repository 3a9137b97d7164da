// The workspace's answers to the sidebar and the document menu over a real
// library: row flags written to the index, and what a failed write leaves.

#include <fstream>

#include "tests/src/workspace/workspace_fixture.hpp"

namespace workspace_test {
namespace {

// Runs a workspace over a library on disk and checks where each action ends up: the rows in
// memory, the notice or question shown, and the text of index.json or settings.json. Documents are
// added first, then the library and the window are opened, and actions go through act or through a
// host object obtained inside it. Host calls are followed by run_until_idle, so that their work is
// done before anything is read. break_index makes index writes fail, to show what the user is left
// with.
class SidebarWorkspaceTest : public WorkspaceTest {
protected:
    // index.json becomes a folder: every later index write fails.
    void break_index() {
        // The file has to go first: a folder cannot be created under a name that a file still
        // holds.
        fs::remove(root / "index.json");
        // The inner folder keeps index.json from being empty, so a plain remove cannot clear it
        // away to make room for a file.
        fs::create_directories(root / "index.json" / "in-the-way");
    }
    std::string index_text() { return read_file(root / "index.json"); }
};

TEST_F(SidebarWorkspaceTest, PinFavouriteAndWidthReachTheIndex) {
    auto id = add_document("Notes", "body", 10);
    open_library();
    auto ws = open_window();
    ASSERT_TRUE(read(ws).row(id));

    act(ws, [&](app::Workspace& w, fw::Context<app::Workspace>& cx) { w.toggle_pin(id, cx); });
    EXPECT_TRUE(read(ws).row(id)->pinned);
    ASSERT_TRUE(read(ws).notice);
    EXPECT_EQ(*read(ws).notice, "已添加到“置顶”");
    EXPECT_NE(index_text().find("\"pinned\""), std::string::npos);

    act(ws, [&](app::Workspace& w, fw::Context<app::Workspace>& cx) { w.toggle_favourite(id, cx); });
    EXPECT_NE(read(ws).row(id)->starred, 0u) << "the stored time";
    EXPECT_EQ(*read(ws).notice, "已添加到“收藏”");

    act(ws,
        [&](app::Workspace& w, fw::Context<app::Workspace>& cx) { w.set_page_width(id, store::PageWidth::wide, cx); });
    EXPECT_NE(index_text().find("\"wide\""), std::string::npos);
    // standard is stored as no key at all, so the width written a moment ago has to disappear from
    // the file.
    act(ws, [&](app::Workspace& w, fw::Context<app::Workspace>& cx) {
        w.set_page_width(id, store::PageWidth::standard, cx);
    });
    EXPECT_EQ(index_text().find("\"width\""), std::string::npos) << "standard is not written";
}

TEST_F(SidebarWorkspaceTest, AFailedWriteRestoresTheRowAndSaysSo) {
    auto id = add_document("Notes", "body", 10);
    open_library();
    auto ws = open_window();
    // Broken only after the window has opened, so loading works and just the later writes fail.
    break_index();
    struct Case {
        const char* what;
        std::function<void(app::Workspace&, fw::Context<app::Workspace>&)> run;
    };
    // The three changes run on the same workspace one after another, and each pass checks all
    // three fields, so a value left behind by one failed change would also show up in the passes
    // after it.
    for (const Case& c :
         {Case{"pin", [&](app::Workspace&w, fw::Context<app::Workspace>&cx) { w.toggle_pin(id, cx); }},
          Case{"favourite", [&](app::Workspace&w, fw::Context<app::Workspace>&cx) { w.toggle_favourite(id, cx); }},
          Case{"width", [&](app::Workspace&w, fw::Context<app::Workspace>&cx) {
                   w.set_page_width(id, store::PageWidth::wide, cx);
               }}}) {
        SCOPED_TRACE(c.what);
        act(ws, c.run);
        // Looked up again on each pass, because a pointer taken before the change might no longer
        // be valid.
        const auto* row = read(ws).row(id);
        ASSERT_TRUE(row);
        EXPECT_FALSE(row->pinned) << "the menu still offers 添加到“置顶”";
        EXPECT_EQ(row->starred, 0u);
        EXPECT_EQ(row->width, store::PageWidth::standard) << "the standard card stays selected";
        EXPECT_EQ(read(ws).notice_kind, app::NoticeKind::Error);
        ASSERT_TRUE(read(ws).notice);
        EXPECT_FALSE(read(ws).notice->empty());
    }
}

TEST_F(SidebarWorkspaceTest, AddingASubDocumentOpensItUnderItsParent) {
    auto a = add_document("Alpha", "", 30);
    open_library();
    auto ws = open_window();
    std::shared_ptr<velto::sidebar::Host> host;
    act(ws, [&](app::Workspace& w, fw::Context<app::Workspace>& cx) { host = w.sidebar_answers(cx); });
    host->create_child_document(t.app(), a);
    t.run_until_idle();
    ASSERT_EQ(read(ws).rows.size(), 2u);
    ASSERT_TRUE(read(ws).open_id());
    // The new document is found through open_id, which shows that it was opened and not only
    // added.
    const auto* child = read(ws).row(*read(ws).open_id());
    ASSERT_TRUE(child);
    EXPECT_EQ(child->parent, a);
    EXPECT_TRUE(read(ws).sidebar.expanded.contains(a));
}

TEST_F(SidebarWorkspaceTest, TheEndOfADragWritesTheWidthAndKeepsOtherKeys) {
    {
        // The inner block closes the stream, so the whole file is on disk before the library is
        // opened.
        std::ofstream out(root / "settings.json");
        // Holds settings this test never changes, one of them an array under an unusual name:
        // saving the width must rewrite the file without losing either.
        out << R"({"home_sort": "title", "from_a_later_version": [1, 2]})";
    }
    add_document("Notes", "", 10);
    open_library();
    auto ws = open_window();
    std::shared_ptr<velto::sidebar::Host> host;
    act(ws, [&](app::Workspace& w, fw::Context<app::Workspace>& cx) { host = w.sidebar_answers(cx); });
    host->save_width(t.app(), 345);
    t.run_until_idle();
    auto text = read_file(root / "settings.json");
    EXPECT_NE(text.find("\"sidebar_width\": 345"), std::string::npos) << text;
    EXPECT_NE(text.find("from_a_later_version"), std::string::npos) << text;
    EXPECT_NE(text.find("\"title\""), std::string::npos) << text;
}

TEST_F(SidebarWorkspaceTest, HidingReferencesAsksUnlessTheLibrarySaysNotTo) {
    auto id = add_document("Notes", "", 10);
    open_library();
    auto ws = open_window({false, id});
    ASSERT_EQ(read(ws).open_id(), id);
    std::shared_ptr<velto::docmenu::Host> host;
    act(ws, [&](app::Workspace& w, fw::Context<app::Workspace>& cx) { host = w.doc_menu_answers(cx); });

    host->request_refs_visibility(t.app(), true);
    t.run_until_idle();
    ASSERT_TRUE(read(ws).pending_confirm);
    EXPECT_TRUE(std::holds_alternative<app::confirm::References>(*read(ws).pending_confirm));
    EXPECT_FALSE(read(ws).row(id)->refs_hidden) << "nothing changes before the answer";

    // Drops the question unanswered, so the next check cannot mistake it for a new one.
    act(ws, [](app::Workspace& w, fw::Context<app::Workspace>&) { w.pending_confirm.reset(); });
    {
        // The file is written while the window is already open, so the setting takes effect only
        // if it is read when the request comes, not just at the start.
        std::ofstream out(root / "settings.json");
        out << R"({"refs_hide_no_ask": true})";
    }
    host->request_refs_visibility(t.app(), true);
    t.run_until_idle();
    EXPECT_FALSE(read(ws).pending_confirm) << "hidden at once";
    EXPECT_TRUE(read(ws).row(id)->refs_hidden);
    // false asks to show the references; the setting that skips the question covers only hiding
    // them.
    host->request_refs_visibility(t.app(), false);
    t.run_until_idle();
    EXPECT_TRUE(read(ws).pending_confirm) << "showing them again always asks";
}

TEST_F(SidebarWorkspaceTest, ConfirmingAMoveMovesRevealsAndRefusesItsOwnSubtree) {
    auto a = add_document("Alpha", "", 30);
    auto b = add_document("Beta", "", 20);
    auto c = add_document("Gamma", "", 10);
    open_library();
    auto ws = open_window();
    std::shared_ptr<velto::tree::MoveHost> host;
    act(ws, [&](app::Workspace& w, fw::Context<app::Workspace>& cx) {
        host = w.move_answers(cx);
        // Batch mode is switched on here so that the confirmed move can be seen to end it.
        w.sidebar.batch = std::vector<std::string>{c};
        w.open_move_dialog({c}, cx);
    });
    ASSERT_TRUE(read(ws).move_dialog);
    EXPECT_FALSE(read(ws).move_dialog->search.read(t.app()).text.size()) << "a fresh, empty search";

    host->confirm(t.app(), {c}, b);
    t.run_until_idle();
    EXPECT_FALSE(read(ws).move_dialog);
    EXPECT_FALSE(read(ws).sidebar.batch) << "batch mode is over";
    EXPECT_EQ(read(ws).row(c)->parent, b);
    EXPECT_TRUE(read(ws).sidebar.expanded.contains(b)) << "the target is revealed";
    EXPECT_EQ(*read(ws).notice, "移动成功");

    // After this a holds b and b holds c, so the next request, a under c, would close a loop.
    host->confirm(t.app(), {b}, a);
    t.run_until_idle();
    host->confirm(t.app(), {a}, c);  // c lies under a now
    t.run_until_idle();
    EXPECT_FALSE(read(ws).row(a)->parent) << "a document never moves into its own subtree";
    EXPECT_TRUE(read(ws).sidebar.expanded.contains(a)) << "b's ancestors are open";

    // No target id means the top level; c is two levels down at this point.
    host->confirm(t.app(), {c}, std::nullopt);
    t.run_until_idle();
    EXPECT_FALSE(read(ws).row(c)->parent) << "back to the top level";
}

}  // namespace
}  // namespace workspace_test
