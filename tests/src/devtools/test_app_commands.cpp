// The application-wide commands of the app and File menus, answered for
// whichever window is active.
#include "tests/src/workspace/workspace_fixture.hpp"

namespace workspace_test {
namespace {

// Runs the application-wide commands by name against a test app with simulated windows, then
// checks which windows remain, what reached the disk and which dialog is pending. SetUp binds the
// workspace keys on top of the base fixture; dispatch() and set_active() both run the app until
// idle, so the checks that follow see settled state. The close tests choose the active window by
// its index first, and the last test sends the command through a window instead of the
// application.
class AppCommandsTest : public WorkspaceTest {
protected:
    void SetUp() override {
        WorkspaceTest::SetUp();
        app::bind_workspace_keys(t.app());
    }
    // An unknown name fails the test and returns false without dispatching. The result is taken
    // before the app runs until idle, so it says whether a handler took the command, not what came
    // of it.
    bool dispatch(std::string_view name) {
        auto id = t.app().actions().id_of(name);
        EXPECT_TRUE(id) << name;
        bool taken = id && t.app().dispatch_app_action(*id);
        t.run_until_idle();
        return taken;
    }
    // Every window is told its state, so at most one ends up active; an index past the end, such
    // as 99, leaves none active.
    void set_active(std::size_t window) {
        auto all = t.platform().windows();
        for (std::size_t i = 0; i < all.size(); ++i) all[i]->simulate_active(i == window);
        t.run_until_idle();
    }
};

TEST_F(AppCommandsTest, HideAndShowAllReachThePlatform) {
    open_library();
    open_window();
    EXPECT_TRUE(dispatch("workspace::HideApp"));
    EXPECT_TRUE(t.platform().hidden());
    // Counted after HideApp, so the one extra activation expected below covers HideOthers and
    // ShowAll together.
    const int before = t.platform().activations();
    EXPECT_TRUE(dispatch("workspace::HideOthers"));  // nothing to do on this desktop
    EXPECT_TRUE(dispatch("workspace::ShowAll"));
    EXPECT_EQ(t.platform().activations(), before + 1);
    EXPECT_EQ(t.app().windows().size(), 1u);
}

TEST_F(AppCommandsTest, CloseWindowClosesTheActiveQuickNoteAfterSavingIt) {
    auto main_id = add_document("Main", "", 2000);
    auto note_id = add_document("Note", "", 1000);
    open_library();
    auto main = open_window({.document_id = main_id});
    auto note = open_window({.quick_note = true, .document_id = note_id});
    type(note, "!");
    set_active(1);
    EXPECT_TRUE(dispatch("workspace::CloseWindow"));
    EXPECT_EQ(disk_title(note_id), "Note!");
    ASSERT_EQ(t.app().windows().size(), 1u);
    EXPECT_EQ(app::workspaces(t.app()).front(), main);
}

TEST_F(AppCommandsTest, CloseWindowWithoutAnActiveWindowDoesNothing) {
    open_library();
    open_window();
    set_active(99);
    testing::internal::CaptureStderr();
    dispatch("workspace::CloseWindow");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(t.app().windows().size(), 1u);
}

TEST_F(AppCommandsTest, AFailedSaveKeepsTheWindowWithItsDialog) {
    auto id = add_document("T", "", 1000);
    open_library();
    auto ws = open_window({.document_id = id});
    type(ws, "x");
    change_on_disk(id, "T elsewhere");  // the save is refused
    set_active(0);
    dispatch("workspace::CloseWindow");
    EXPECT_EQ(t.app().windows().size(), 1u);
    ASSERT_TRUE(read(ws).pending_confirm);
    EXPECT_TRUE(std::holds_alternative<app::confirm::SaveFailed>(*read(ws).pending_confirm));
}

TEST_F(AppCommandsTest, QuitWithAFailingSaveKeepsEveryWindow) {
    auto a = add_document("A", "", 2000);
    auto b = add_document("B", "", 1000);
    open_library();
    auto wa = open_window({.document_id = a});
    auto wb = open_window({.document_id = b});
    type(wa, "1");
    type(wb, "2");
    change_on_disk(b, "B elsewhere");
    dispatch("workspace::Quit");
    // Only B's file changed on disk, yet A's window stays as well: one refused save calls off the
    // whole quit.
    EXPECT_EQ(t.app().windows().size(), 2u);
    EXPECT_FALSE(t.platform().quit_requested());
    EXPECT_TRUE(read(wb).pending_confirm);
}

// A window whose own element answers the command keeps it from the
// application-level handler: the handler would close the active window,
// the element closes its own.
TEST_F(AppCommandsTest, AnElementOfTheWindowAnswersBeforeTheApplication) {
    open_library();
    auto first = open_window();
    open_window();
    // The second window is active while the command goes to the first, so the window left at the
    // end tells which handler answered.
    set_active(1);
    // A copy taken before the close, so the last check can still name both windows.
    const auto handles = t.app().windows();
    fw::Window* w = t.app().window(handles.front().id());
    ASSERT_TRUE(w);
    read(first).focus_handle.focus(*w);
    t.run_until_idle();
    auto id = t.app().actions().id_of("workspace::CloseWindow");
    ASSERT_TRUE(id);
    EXPECT_TRUE(w->dispatch_action(*id));
    t.run_until_idle();
    EXPECT_EQ(t.app().windows(), (std::vector<fw::WindowHandle>{handles.back()}));
}

}  // namespace
}  // namespace workspace_test
