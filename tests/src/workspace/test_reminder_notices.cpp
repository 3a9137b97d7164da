// Due reminders reach the desktop's notifications once, with the document's
// title and the reminder's date as written, whatever the number of windows.
#include <gtest/gtest.h>

#include "core/time/time.hpp"
#include "src/editor/reminder.hpp"
#include "tests/src/workspace/workspace_fixture.hpp"

namespace velto::app {
namespace {

class ReminderNotices : public workspace_test::WorkspaceTest {
protected:
    std::vector<fw::Notification>& shown() { return t.platform().services().notifications; }
};

TEST_F(ReminderNotices, OneNotificationPerDueReminderWithTheTitleAsWritten) {
    const std::string title = "读书 \"笔记\" \\ <b>粗</b>";
    auto other = add_document(title, "", 2'000'000'000'000);
    auto open = add_document("Open", "", 1'000'000'000'000);
    open_library();
    auto a = open_window({.document_id = open});
    auto b = open_window({.document_id = open});
    const model::Reminder due{.expire_time = 6000, .notify_time = 5000, .should_notify = true};
    for (auto* ws : {&a, &b}) act(*ws, [&](app::Workspace& w, auto&) { w.row_mut(other)->reminders = {due}; });

    struct Case {
        std::int64_t last, now;
        std::size_t shown;
    };
    // A notify time equal to `last` belongs to the check before; one equal to `now` is due now.
    const Case cases[] = {{5000, 9000, 0}, {4000, 5000, 1}, {1000, 4999, 0}};
    for (const auto& c : cases) {
        shown().clear();
        check_reminders(t.app(), c.last, c.now);
        ASSERT_EQ(shown().size(), c.shown) << c.last << ".." << c.now;
    }
    check_reminders(t.app(), 4000, 5000);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].summary, title);
    EXPECT_EQ(shown()[0].body, reminder::notification_text(due));
}

TEST_F(ReminderNotices, AnUnsavedReminderInTheOpenEditorCounts) {
    auto open = add_document("Draft", "", 1'000'000'000'000);
    open_library();
    auto a = open_window({.document_id = open});
    const auto& handle = read(a).editor();
    ASSERT_TRUE(handle);
    auto core = handle->clone_core(t.app());
    core.selection = editor::Selection::caret(editor::TextPos{core.document.blocks.front().id, 0});
    ASSERT_TRUE(core.insert_reminder({.expire_time = 20'000, .notify_time = 10'000, .should_notify = true}));
    handle->load_core_state(t.app(), core);
    check_reminders(t.app(), 9'000, 15'000);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].summary, "Draft");
}

}  // namespace
}  // namespace velto::app
