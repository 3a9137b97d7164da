// Due reminders reach the desktop's notifications once, with the document's
// title and the reminder's date as written, whatever the number of windows.
#include <gtest/gtest.h>

#include <functional>

#include "core/time/time.hpp"
#include "src/editor/handle.hpp"
#include "src/editor/reminder.hpp"
#include "tests/src/text/fake_shaper.hpp"
#include "tests/src/workspace/workspace_fixture.hpp"

namespace velto::app {
namespace {

// Windows open their documents in the program's own editor.
class ReminderNotices : public workspace_test::WorkspaceTest {
protected:
    // The base fixture goes first; the fake text services are installed on top of what it sets up.
    void SetUp() override {
        WorkspaceTest::SetUp();
        text::install_app_services(text::testing::fake_services());
    }
    // A reference to the platform's own list, which grows with each notification, so tests clear
    // it before a check they want to count alone.
    std::vector<fw::Notification>& shown() { return t.platform().services().notifications; }
    // Puts an unsaved reminder at the start of the window's open document.
    void insert_in_editor(const fw::Entity<app::Workspace>& ws, const model::Reminder& r) {
        // Works on a clone of the editor's core and loads it back whole. The window's row is not
        // touched, so the reminder exists only in the editor.
        const auto& handle = read(ws).editor();
        ASSERT_TRUE(handle);
        auto core = handle->clone_core(t.app());
        // front() needs at least one block in the document.
        core.selection = editor::Selection::caret(editor::TextPos{core.document.blocks.front().id, 0});
        ASSERT_TRUE(core.insert_reminder(r));
        handle->load_core_state(t.app(), core);
    }
};

// The quotes, backslash and tags in the title would come out changed if it were escaped or read as
// markup on its way to the summary.
TEST_F(ReminderNotices, OneNotificationPerDueReminderWithTheTitleAsWritten) {
    const std::string title = "读书 \"笔记\" \\ <b>粗</b>";
    auto other = add_document(title, "", 2'000'000'000'000);
    auto open = add_document("Open", "", 1'000'000'000'000);
    open_library();
    // Both windows have another document open, so the due reminder can come only from their rows.
    auto a = open_window({.document_id = open});
    auto b = open_window({.document_id = open});
    const model::Reminder due{.expire_time = 6000, .notify_time = 5000, .should_notify = true};
    // Each window keeps its own rows. With the reminder in both, a check that went window by
    // window would show two notifications instead of one.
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
    // The last case shows nothing, so the range of the second case runs again to have a
    // notification to compare. It fires a second time: the times passed in decide, not what was
    // shown before.
    check_reminders(t.app(), 4000, 5000);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].summary, title);
    EXPECT_EQ(shown()[0].body, reminder::notification_text(due));
}

TEST_F(ReminderNotices, AnUnsavedReminderInTheOpenEditorCounts) {
    auto open = add_document("Draft", "", 1'000'000'000'000);
    open_library();
    auto a = open_window({.document_id = open});
    ASSERT_TRUE(editor::editor_of(*read(a).editor()));
    // Only notify_time has to fall in the checked range: 10'000 lies between 9'000 and 15'000,
    // while expire_time is still ahead at 20'000.
    insert_in_editor(a, {.expire_time = 20'000, .notify_time = 10'000, .should_notify = true});
    check_reminders(t.app(), 9'000, 15'000);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].summary, "Draft");
}

TEST_F(ReminderNotices, DueRemindersFollowTheRowsWhicheverDocumentIsOpen) {
    // Newest first: the rows read First, Middle, Last until a save moves one up.
    auto first = add_document("First", "", 3'000'000'000'000);
    auto middle = add_document("Middle", "", 2'000'000'000'000);
    auto last = add_document("Last", "", 1'000'000'000'000);
    open_library();
    const model::Reminder due{.expire_time = 20'000, .notify_time = 10'000, .should_notify = true};
    struct Case {
        std::string open;
    };
    // Neither case opens the document that starts at the top, so the open one has to be placed
    // among the others.
    const Case cases[] = {{middle}, {last}};
    auto ws = open_window({.document_id = first});
    for (const auto& c : cases) {
        act(ws, [&](app::Workspace& w, auto& cx) { w.open_document(c.open, cx); });
        t.run_until_idle();
        ASSERT_EQ(read(ws).open_id(), c.open);
        insert_in_editor(ws, due);
        act(ws, [&](app::Workspace& w, auto&) {
            // Cleared in all three first, because the round before set reminders on rows. Without
            // this, Last would carry one in its row as well as in the editor when it is the open
            // document.
            for (const auto& id : {first, middle, last}) w.row_mut(id)->reminders = {};
            // The open document now has its reminder only in the editor and the other two only in
            // their rows, so the check must merge both sources.
            for (const auto& id : {first, middle, last})
                if (id != c.open) w.row_mut(id)->reminders = {due};
        });
        shown().clear();
        check_reminders(t.app(), 9'000, 15'000);
        std::vector<std::string> titles, rows;
        for (const auto& n : shown()) titles.push_back(n.summary);
        // The expected order is read from the window as it stands, since a save during the switch
        // may have moved a row.
        for (const auto& row : read(ws).rows) rows.push_back(row.title);
        ASSERT_EQ(rows.size(), 3u);
        // Guards the test itself: if the open row were first, a check that put the open document
        // ahead of the others would pass unnoticed.
        EXPECT_NE(rows.front(), read(ws).editor()->document(t.app()).title.text) << "the open row leads";
        EXPECT_EQ(titles, rows) << "open: " << c.open;
    }
}

// The tick reads the rows' notify times as they are kept between ticks: a
// reminder set, moved, turned off or dropped since the last tick, by one row
// or many or a new list of rows, counts as it stands at the tick.
TEST_F(ReminderNotices, RemindersChangedBetweenTicksCountAsTheyStandAtTheNext) {
    auto a = add_document("A", "", 3'000'000'000'000);
    auto b = add_document("B", "", 2'000'000'000'000);
    auto c = add_document("C", "", 1'000'000'000'000);
    auto open = add_document("Open", "", 500'000'000'000);
    open_library();
    auto ws = open_window({.document_id = open});
    const model::Reminder due{.expire_time = 20'000, .notify_time = 10'000, .should_notify = true};
    model::Reminder later = due;
    // One second past the checked range, which ends at 15'000.
    later.notify_time = 16'000;
    model::Reminder off = due;
    off.should_notify = false;
    using Change = std::function<void(app::Workspace&, fw::Context<app::Workspace>&)>;
    // The returned change captures its id and list by value, since it runs long after the call
    // that made it has ended.
    auto set = [](std::string id, std::vector<model::Reminder> list) -> Change {
        return [id, list](app::Workspace& w, auto&) { w.row_mut(id)->reminders = list; };
    };
    struct Step {
        const char* why;
        Change change;
        std::vector<std::string> shown;
    };
    // The steps share one window and build on each other: A is turned off before B is set, and B
    // is emptied before C, so each expected list holds a single title at most. The list {later,
    // due} still gives one "A", as only its second reminder falls in the range.
    const Step steps[] = {
        {"none set", [](auto&, auto&) {}, {}},
        {"one set", set(a, {due}), {"A"}},
        {"moved past the tick", set(a, {later}), {}},
        {"moved back beside one already due", set(a, {later, due}), {"A"}},
        {"turned off", set(a, {off}), {}},
        {"set on a row among many touched",
         [&](app::Workspace& w, auto&) {
             // Touches C and A in turn, 40 times in all and without changing them, before the one
             // real change to B, which must not get lost among them.
             for (int i = 0; i < 40; ++i) (void)w.row_mut(i % 2 ? a : c);
             w.row_mut(b)->reminders = {due};
         },
         {"B"}},
        {"dropped from that row", set(b, {}), {}},
        {"set on another with a new list of rows",
         [&](app::Workspace& w, auto& cx) {
             // Changes a copy and hands it over whole, so no row_mut call announces which rows
             // differ; the kept notify times have to follow set_rows too.
             auto rows = w.rows;
             for (auto& r : rows) r.reminders = r.id == c ? std::vector{due} : std::vector<model::Reminder>{};
             w.set_rows(std::move(rows), cx);
         },
         {"C"}},
    };
    for (const Step& step : steps) {
        act(ws, [&](app::Workspace& w, auto& cx) { step.change(w, cx); });
        shown().clear();
        // The range is the same at each step, so a different result can come only from the change
        // just made.
        check_reminders(t.app(), 9'000, 15'000);
        std::vector<std::string> titles;
        for (const auto& n : shown()) titles.push_back(n.summary);
        EXPECT_EQ(titles, step.shown) << step.why;
    }
}

}  // namespace
}  // namespace velto::app
