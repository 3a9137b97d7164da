/*
 * Drives window caption buttons and a drag strip through simulated mouse input, then checks what
 * the test window and platform recorded. Caption draws a page with an occluding strip in its top
 * right corner and logs the presses that reach ordinary listeners. ControlsFixture opens that view
 * and keeps its log, so a test can compare window commands with the listeners that ran. open() has
 * to come before anything that looks up an element, the test window or the log.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/elements.hpp"
#include "framework/app/window.hpp"
#include "framework/platform/test/test_app.hpp"

namespace {

using fw::WindowControlArea;

struct Caption {
    // Held by shared pointer because the listeners are rebuilt on each render and the fixture
    // reads the same list from outside the view; copying Caption still leaves one log.
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    fw::AnyElement render(fw::Window&, fw::Context<Caption>&) {
        auto button = [&](const char* id, WindowControlArea area) {
            // A local copy lets the listener capture the pointer by value, so it holds the log
            // itself and not a reference into the view.
            auto L = log;
            return fw::div()
                .id(id)
                .w(32)
                .h(32)
                .window_control_area(area)
                .active([](fw::StyleRefinement s) { return s.bg(fw::rgb(0xDDDDDD)); })
                .on_mouse_down(fw::MouseButton::Left, [L, id](const fw::MouseDownEvent&, fw::Window&, fw::App&) {
                    L->push_back(std::string("own press ") + id);
                });
        };
        auto L = log;
        return fw::into_any(fw::div()
                                .size_full()
                                .on_mouse_down(fw::MouseButton::Left, [L](const fw::MouseDownEvent&, fw::Window&,
                                                                          fw::App&) { L->push_back("page press"); })
                                .child(fw::div()
                                           .id("caption")
                                           .absolute()
                                           .top(0)
                                           .right(0)
                                           .h(48)
                                           .w(200)
                                           .flex()
                                           .flex_row()
                                           .items_center()
                                           .occlude()
                                           .window_control_area(WindowControlArea::Drag)
                                           .child(button("window-minimize", WindowControlArea::Minimize))
                                           .child(button("window-maximize", WindowControlArea::Maximize))
                                           .child(button("window-close", WindowControlArea::Close))));
    }
};

struct ControlsFixture {
    fw::TestApp t;
    // Null until open() runs, and replaced by each later open(), so with two windows it is the log
    // of the newest one.
    std::shared_ptr<std::vector<std::string>> log;
    fw::WindowHandle open() {
        auto view = t.open_view<Caption>({600, 400}, [](fw::Window&, fw::Context<Caption>&) { return Caption{}; });
        log = view.read(t.app()).log;
        return t.window()->handle();
    }
    // value() throws if no element with this id has bounds, which fails the test at the lookup
    // instead of clicking a wrong point.
    fw::Point centre(const char* id) { return t.bounds_of(id).value().center(); }
};

TEST(WindowControls, ButtonsRunTheirCaptionCommandOnRelease) {
    ControlsFixture f;
    f.open();
    fw::TestWindow& w = *f.t.test_window();

    ASSERT_TRUE(f.t.simulate_click("window-minimize"));
    EXPECT_TRUE(w.minimized());
    ASSERT_TRUE(f.t.simulate_click("window-maximize"));
    EXPECT_TRUE(w.is_maximized());
    ASSERT_TRUE(f.t.simulate_click("window-maximize"));
    EXPECT_FALSE(w.is_maximized()) << "maximise again restores";
    // A press on a button is the button's: the drag area around it and the
    // page below see nothing; the button's own listener still does.
    EXPECT_EQ(w.move_requests(), 0);
    EXPECT_EQ(*f.log, (std::vector<std::string>{"own press window-minimize", "own press window-maximize",
                                                "own press window-maximize"}));

    // Pressed styling is drawn while the button is held.
    f.t.simulate_mouse_move(f.centre("window-close"));
    // Press and release are sent separately here, since simulate_click would finish the command
    // before the held state could be checked. The close button is the last child of the last
    // child, which is why hitboxes().back() is taken as its hitbox.
    f.t.simulate_mouse_down(f.centre("window-close"));
    EXPECT_TRUE(f.t.window()->is_pressed(f.t.window()->hitboxes().back().gid));
    // Released elsewhere: no command, as with system caption buttons.
    f.t.simulate_mouse_move({10, 300}, fw::MouseButton::Left);
    f.t.simulate_mouse_up({10, 300});
    EXPECT_NE(f.t.window(), nullptr);
    EXPECT_FALSE(f.t.platform().quit_requested());
}

TEST(WindowControls, DragAreaMovesTheWindowAndADoublePressMaximises) {
    ControlsFixture f;
    f.open();
    fw::TestWindow& w = *f.t.test_window();
    // The strip is 200 wide at the right of a 600 wide window, so this point is (404, 4). The
    // first button spans x 400 to 432, but centring 32 in 48 puts its top at y 8, so only the
    // small y offset keeps the point on bare strip.
    fw::Point strip = f.t.bounds_of("caption")->origin + fw::Point{4, 4};
    f.t.simulate_mouse_move(strip);
    f.t.simulate_mouse_down(strip);
    f.t.simulate_mouse_up(strip);
    EXPECT_EQ(w.move_requests(), 1);
    EXPECT_FALSE(w.is_maximized());
    // The last argument is the click count: 2 makes this press a maximise, and the move count
    // staying at 1 shows it does not start a second drag.
    f.t.simulate_mouse_down(strip, fw::MouseButton::Left, {}, 2);
    EXPECT_TRUE(w.is_maximized());
    EXPECT_EQ(w.move_requests(), 1);
    // Other buttons and the page outside the strip are left alone.
    f.t.simulate_mouse_down(strip, fw::MouseButton::Right);
    EXPECT_EQ(w.move_requests(), 1);
    f.t.simulate_mouse_move({10, 300});
    f.t.simulate_mouse_down({10, 300});
    EXPECT_EQ(w.move_requests(), 1);
    // A single entry proves that none of the strip presses above reached the page, because the
    // strip occludes it; only the press at (10, 300) did.
    EXPECT_EQ(*f.log, (std::vector<std::string>{"page press"}));
}

TEST(WindowControls, CloseAsksShouldCloseLikeTheSystemClose) {
    ControlsFixture f;
    auto first = f.open();
    // Shared with the callback so the test can change the answer later without registering a new
    // one.
    auto allow = std::make_shared<bool>(false);
    ASSERT_TRUE(first.update(f.t.app(), [&](fw::Window& w, fw::App&) {
        w.on_should_close([allow](fw::Window&, fw::App&) { return *allow; });
    }));
    ASSERT_TRUE(f.t.simulate_click("window-close"));
    // update() on a handle gives true while its window exists, so an empty callback serves as a
    // liveness check.
    EXPECT_TRUE(first.update(f.t.app(), [](fw::Window&, fw::App&) {})) << "refused: still open";

    // With two windows, closing one keeps the application running.
    auto second = f.open();
    ASSERT_TRUE(f.t.simulate_click("window-close"));
    // The second window has no should-close callback, so it closes at once even though allow is
    // still false; that flag belongs to the first window only.
    EXPECT_FALSE(second.update(f.t.app(), [](fw::Window&, fw::App&) {}));
    EXPECT_EQ(f.t.app().windows().size(), 1u);
    EXPECT_FALSE(f.t.platform().quit_requested());

    *allow = true;
    // With the second window gone the click lands on the first, whose callback now agrees.
    ASSERT_TRUE(f.t.simulate_click("window-close"));
    EXPECT_TRUE(f.t.app().windows().empty());
    EXPECT_TRUE(f.t.platform().quit_requested()) << "the last window closed";
}

TEST(WindowControls, AppActivateRestoresAndHideMinimisesEveryWindow) {
    ControlsFixture f;
    f.open();
    f.open();
    // Taken before hiding, so the same two windows are checked in both states.
    auto windows = f.t.platform().windows();
    ASSERT_EQ(windows.size(), 2u);
    f.t.app().platform().hide();
    EXPECT_TRUE(windows[0]->minimized() && windows[1]->minimized());
    EXPECT_FALSE(windows[1]->is_active());
    f.t.app().platform().activate();
    EXPECT_FALSE(windows[0]->minimized() || windows[1]->minimized());
    EXPECT_TRUE(windows[1]->is_active());
}

}  // namespace
