#include "tests/src/workspace/workspace_fixture.hpp"

namespace workspace_test {
namespace {

class Filing : public WorkspaceTest {
protected:
    const store::DocRow& row(const fw::Entity<app::Workspace>& ws, const std::string& id) {
        const auto* r = read(ws).row(id);
        EXPECT_TRUE(r) << id;
        static const store::DocRow none;
        return r ? *r : none;
    }
    std::string notice(const fw::Entity<app::Workspace>& ws) {
        return read(ws).notice ? *read(ws).notice : std::string("<none>");
    }
    // The index cannot be replaced while its temporary is a folder.
    void block_index_writes() { fs::create_directories(root / "index.json.tmp" / "blocker"); }
    void allow_index_writes() { fs::remove_all(root / "index.json.tmp"); }
    std::optional<store::InfoRow> stored_row(const std::string& id) {
        auto s = store::open_library_at(root);
        auto it = s->index.find(id);
        if (it == s->index.end()) return std::nullopt;
        return it->second;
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
    act(ws, [&](app::Workspace& w, auto& cx) { w.toggle_pin(id, cx); });
    EXPECT_FALSE(row(ws, id).pinned) << "the row shows what the library holds";
    EXPECT_EQ(read(ws).notice_kind, app::NoticeKind::Error);
    EXPECT_NE(notice(ws), "已添加到“置顶”");
    allow_index_writes();
    EXPECT_FALSE(stored_row(id)->pinned);
}

TEST_F(Filing, FavouriteOnAndOffAndAFailedWrite) {
    auto id = add_document("A", "", 1000);
    open_library();
    auto ws = open_window();
    act(ws, [&](app::Workspace& w, auto& cx) { w.toggle_favourite(id, cx); });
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

TEST_F(Filing, MovesSkipTheirOwnSubtreeAndReportUnknownIds) {
    auto parent = add_document("Parent", "", 3000);
    auto child = add_document("Child", "", 2000);
    auto other = add_document("Other", "", 1000);
    open_library();
    auto ws = open_window();
    act(ws, [&](app::Workspace& w, auto& cx) { w.move_documents({child}, parent, cx); });
    EXPECT_EQ(row(ws, child).parent, parent);
    EXPECT_EQ(notice(ws), "移动成功");
    EXPECT_EQ(stored_row(child)->parent, parent);

    // Under its own child: left where it was, without a word.
    act(ws, [&](app::Workspace& w, auto& cx) { w.show_notice(app::NoticeKind::Info, "-", cx); });
    act(ws, [&](app::Workspace& w, auto& cx) { w.move_documents({parent}, child, cx); });
    EXPECT_FALSE(row(ws, parent).parent);
    EXPECT_EQ(notice(ws), "-");

    act(ws, [&](app::Workspace& w, auto& cx) { w.move_documents({other, "no-such-id"}, parent, cx); });
    EXPECT_EQ(row(ws, other).parent, parent);
    ASSERT_TRUE(read(ws).save_error);
    EXPECT_EQ(*read(ws).save_error, "移动失败：文档不存在");
    EXPECT_EQ(notice(ws), "-");

    act(ws, [&](app::Workspace& w, auto& cx) { w.move_documents({child}, std::nullopt, cx); });
    EXPECT_FALSE(row(ws, child).parent);
}

TEST_F(Filing, RenameTheOpenDocumentAndAnother) {
    auto other = add_document("Other", "", 1000);
    auto open = add_document("Open", "", 2000);
    open_library();
    auto ws = open_window();
    ASSERT_EQ(*read(ws).open_id(), open);
    const auto undo_steps = read(ws).editor()->clone_core(t.app()).history.size();
    act(ws, [&](app::Workspace& w, auto& cx) { w.rename_document(open, "  Renamed ", cx); });
    EXPECT_EQ(editor_title(ws), "Renamed");
    EXPECT_EQ(read(ws).editor()->clone_core(t.app()).history.size(), undo_steps + 1);
    t.advance_clock(1s);
    t.run_until_idle();
    EXPECT_EQ(disk_title(open), "Renamed");

    // The same text with spaces around it changes nothing.
    act(ws, [&](app::Workspace& w, auto& cx) { w.rename_document(open, " Renamed  ", cx); });
    EXPECT_EQ(read(ws).editor()->clone_core(t.app()).history.size(), undo_steps + 1);

    act(ws, [&](app::Workspace& w, auto& cx) { w.rename_document(other, "Elsewhere", cx); });
    EXPECT_EQ(row(ws, other).title, "Elsewhere");
    EXPECT_EQ(disk_title(other), "Elsewhere");
}

TEST_F(Filing, DuplicatesAreTitledCopiesInBothLanguages) {
    auto id = add_document("", "body", 1000);
    auto open = add_document("Open", "", 2000);
    open_library();
    auto ws = open_window();
    ASSERT_EQ(*read(ws).open_id(), open);
    act(ws, [&](app::Workspace& w, auto& cx) { w.duplicate_and_open(id, cx); });
    ASSERT_NE(*read(ws).open_id(), open);
    EXPECT_EQ(editor_title(ws), "未命名文档 副本");

    velto::settings::Preferences english;
    english.english = true;
    velto::settings::preferences_apply(english);
    const std::size_t before = read(ws).rows.size();
    act(ws, [&](app::Workspace& w, auto& cx) { w.duplicate_selection({id}, cx); });
    EXPECT_EQ(read(ws).rows.size(), before + 1);
    bool found = false;
    for (const auto& r : read(ws).rows) found = found || r.title == "Untitled copy";
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace workspace_test
