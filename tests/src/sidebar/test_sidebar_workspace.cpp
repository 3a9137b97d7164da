// The workspace's answers to the sidebar and the document menu over a real
// library: row flags written to the index, and what a failed write leaves.

#include "tests/src/workspace/workspace_fixture.hpp"

namespace workspace_test {
namespace {

class SidebarWorkspaceTest : public WorkspaceTest {
protected:
    // index.json becomes a folder: every later index write fails.
    void break_index() {
        fs::remove(root / "index.json");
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
    act(ws, [&](app::Workspace& w, fw::Context<app::Workspace>& cx) {
        w.set_page_width(id, store::PageWidth::standard, cx);
    });
    EXPECT_EQ(index_text().find("\"width\""), std::string::npos) << "standard is not written";
}

TEST_F(SidebarWorkspaceTest, AFailedWriteRestoresTheRowAndSaysSo) {
    auto id = add_document("Notes", "body", 10);
    open_library();
    auto ws = open_window();
    break_index();
    struct Case {
        const char* what;
        std::function<void(app::Workspace&, fw::Context<app::Workspace>&)> run;
    };
    for (const Case& c :
         {Case{"pin", [&](app::Workspace&w, fw::Context<app::Workspace>&cx) { w.toggle_pin(id, cx); }},
          Case{"favourite", [&](app::Workspace&w, fw::Context<app::Workspace>&cx) { w.toggle_favourite(id, cx); }},
          Case{"width", [&](app::Workspace&w, fw::Context<app::Workspace>&cx) {
                   w.set_page_width(id, store::PageWidth::wide, cx);
               }}}) {
        SCOPED_TRACE(c.what);
        act(ws, c.run);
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

}  // namespace
}  // namespace workspace_test
