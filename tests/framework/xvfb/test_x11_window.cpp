// A real X11 window on a private Xvfb server: it draws its own caption
// buttons, takes typed keys sent through XTest, and closes from its own close
// button. Skipped only when no X server can be had at all.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/elements.hpp"
#include "framework/app/window.hpp"
#include "framework/platform/qt/qt_platform.hpp"

// Qt, then X last: their macros must not meet the framework headers, and
// X's (None, Bool) must not meet Qt's.
#include <QGuiApplication>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace std::chrono_literals;

namespace {

// An Xvfb of our own, on whatever display number is free; it reports the
// number through -displayfd, so parallel test runs never collide.
class Xvfb {
public:
    // Starts the server and waits until it writes its display number to the pipe. After a failed
    // pipe, fork or exec, or after 20 seconds, display_ stays empty, which the test reads as no
    // server.
    Xvfb() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        // Only the write end goes to the server.
        int child_fd = fcntl(fds[1], F_DUPFD, 10);
        // The copy made by F_DUPFD has no close-on-exec flag, so it survives execvp where the
        // original would not. Its number is 10 or higher, clear of the standard streams that the
        // child redirects.
        close(fds[1]);
        std::string fd_text = std::to_string(child_fd);
        std::vector<std::string> args = {"Xvfb",    "-displayfd", fd_text,       "-nolisten", "tcp",
                                         "-screen", "0",          "1280x800x24", "-noreset"};
        // These pointers refer into args, which must stay unchanged until execvp. The array is
        // built before the fork, leaving the child few calls to make.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // The server goes with us even if the test crashes.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The death signal covers just a parent that dies after prctl. If it died earlier, the
            // child already has another parent and must leave by itself.
            if (getppid() != parent) _exit(1);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execvp("Xvfb", argv.data());
            _exit(127);
        }
        // With the parent's copy closed, the server holds the last write end, so its exit shows up
        // as end of file and ends the wait early.
        close(child_fd);
        std::string number;
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c;
            if (read(fds[0], &c, 1) != 1) break;
            if (c == '\n') {
                // The number counts once its newline has arrived: 99 and a newline become ":99",
                // while digits cut off by a timeout are dropped.
                display_ = ":" + number;
                break;
            }
            number += c;
        }
        close(fds[0]);
    }
    ~Xvfb() {
        // Must come before kill: pid_ is -1 when nothing was started, and kill(-1) would signal
        // every process this user may signal.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// What the window reported, shared by the page, its sink, the close callback and the test, so it
// can still be read after the window is gone.
struct Seen {
    std::vector<std::string> keys;
    std::string text;
    int close_asked = 0;
};

// Takes typed text; the rest of the interface is inert.
struct Sink : fw::InputHandler {
    std::shared_ptr<Seen> seen;
    explicit Sink(std::shared_ptr<Seen> s) : seen(std::move(s)) {}
    std::optional<fw::Utf16Selection> selected_text_range() override { return std::nullopt; }
    std::optional<fw::Utf16Range> marked_text_range() override { return std::nullopt; }
    std::optional<fw::RangeText> text_for_range(fw::Utf16Range) override { return std::nullopt; }
    void replace_text_in_range(std::optional<fw::Utf16Range>, std::string_view t) override { seen->text += t; }
    void replace_and_mark_text_in_range(std::optional<fw::Utf16Range>, std::string_view,
                                        std::optional<fw::Utf16Range>) override {}
    void unmark_text() override {}
    std::optional<fw::Bounds> bounds_for_range(fw::Utf16Range) override { return std::nullopt; }
    std::optional<std::size_t> character_index_for_point(fw::Point) override { return std::nullopt; }
};

// The member order matters: sink is built from seen, and the test fills seen and focus by
// position.
struct Page {
    std::shared_ptr<Seen> seen;
    fw::FocusHandle focus;
    std::shared_ptr<Sink> sink = std::make_shared<Sink>(seen);
    fw::AnyElement render(fw::Window&, fw::Context<Page>&) {
        auto button = [](const char* id, fw::WindowControlArea area) {
            return fw::div().id(id).w(32).h(32).ml(7).mr(7).rounded(8).bg(fw::rgb(0xE0E0E0)).window_control_area(area);
        };
        auto s = seen;
        return fw::into_any(fw::div()
                                .size_full()
                                .bg(fw::rgb(0xFFFFFF))
                                .track_focus(focus)
                                .input_handler(sink)
                                .on_key_down([s](const fw::KeyDownEvent& e, fw::Window&, fw::App&) {
                                    s->keys.push_back(e.keystroke.text() + " " + e.keystroke.key_char);
                                })
                                .child(fw::div()
                                           .absolute()
                                           .top(0)
                                           .right(0)
                                           .h(48)
                                           .flex()
                                           .flex_row()
                                           .items_center()
                                           .occlude()
                                           .window_control_area(fw::WindowControlArea::Drag)
                                           .child(button("window-minimize", fw::WindowControlArea::Minimize))
                                           .child(button("window-maximize", fw::WindowControlArea::Maximize))
                                           .child(button("window-close", fw::WindowControlArea::Close))));
    }
};

// Queues one key event; the caller's XSync pushes it to the server. The symbol is mapped to a
// keycode through the keymap, and CurrentTime, being 0, means no delay.
void press(Display* dpy, KeySym sym, bool down) {
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, sym), down, CurrentTime);
}

TEST(X11Window, TakesTypedKeysAndClosesFromItsOwnCaptionButton) {
    // Declared first, so it is destroyed last, after the app that is connected to it.
    Xvfb server;
    std::string display = server.display();
    if (display.empty()) {
        const char* existing = std::getenv("DISPLAY");
        if (!existing || !*existing) GTEST_SKIP() << "no Xvfb and no DISPLAY";
        display = existing;
    }
    // Set before the app exists, because Qt picks its platform and input method from the
    // environment as it starts.
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Plain key events, whatever input method the machine has configured.
    setenv("QT_IM_MODULE", "compose", 1);

    // A connection apart from Qt's own, so the events reach the window through the server, as a
    // user's would.
    Display* dpy = XOpenDisplay(display.c_str());
    ASSERT_NE(dpy, nullptr) << display;
    int event_base, error_base, major, minor;
    ASSERT_TRUE(XTestQueryExtension(dpy, &event_base, &error_base, &major, &minor));

    auto seen = std::make_shared<Seen>();
    fw::App app(fw::platform::qt::make_platform());
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    std::optional<fw::WindowHandle> handle;
    // The step names what the next poll waits for: a case returns until its condition holds, then
    // sends the next input and moves on.
    enum class Step { Focus, Type, Chord, Click, Closing } step = Step::Focus;
    // Callbacks record their trouble here, since an ASSERT inside a lambda would leave just that
    // lambda and not the test.
    std::string failure;
    fw::Task poll, watchdog;
    fw::FocusHandle focus;

    app.run([&](fw::App& a) {
        fw::WindowOptions options;
        options.bounds = fw::Bounds{{100, 100}, {480, 320}};
        options.title = "caption test";
        auto opened = a.open_window(options, [&](fw::Window&, fw::App& a2) {
            return fw::AnyView(a2.make<Page>([&](fw::Context<Page>&) { return Page{seen, focus}; }));
        });
        if (!opened) {
            failure = opened.error();
            a.quit();
            return;
        }
        handle = *opened;
        (void)handle->update(a, [&](fw::Window& w, fw::App&) {
            focus.focus(w);
            w.on_should_close([seen](fw::Window&, fw::App&) {
                ++seen->close_asked;
                return true;
            });
        });
        // Each step waits for what the previous one caused; nothing sleeps.
        poll = a.every(10ms, [&](fw::App& a2) {
            (void)handle->update(a2, [&](fw::Window& w, fw::App&) {
                auto windows = QGuiApplication::topLevelWindows();
                if (w.frames_drawn() == 0 || windows.isEmpty() || !windows.front()->isExposed()) return;
                QWindow* qw = windows.front();
                switch (step) {
                case Step::Focus:
                    // A bare Xvfb runs no window manager to hand out focus, so the test asks for
                    // it itself, again on each poll until Qt reports the window as focused.
                    if (QGuiApplication::focusWindow() != qw) {
                        XSetInputFocus(dpy, Window(qw->winId()), RevertToParent, CurrentTime);
                        XSync(dpy, False);
                        return;
                    }
                    press(dpy, XK_a, true);
                    press(dpy, XK_a, false);
                    XSync(dpy, False);
                    step = Step::Type;
                    return;
                case Step::Type:
                    // The text arrives through Sink, so this waits for the input handler and not
                    // just for the key event.
                    if (seen->text != "a") return;
                    press(dpy, XK_Control_L, true);
                    press(dpy, XK_Shift_L, true);
                    press(dpy, XK_7, true);
                    press(dpy, XK_7, false);
                    press(dpy, XK_Shift_L, false);
                    press(dpy, XK_Control_L, false);
                    XSync(dpy, False);
                    step = Step::Chord;
                    return;
                case Step::Chord: {
                    // The two entries are "a" and the chord; the bare Control and Shift presses
                    // are expected to add none.
                    if (seen->keys.size() < 2) return;
                    auto close = w.bounds_of("window-close");
                    if (!close) {
                        failure = "no close button drawn";
                        a2.quit();
                        return;
                    }
                    fw::Bounds frame = w.window_bounds();
                    // The button's bounds are relative to the window, so the window's origin is
                    // added to get a screen point. For a window at 100,100 and 480 wide, the
                    // centre is 480 - 7 - 16 = 457 across and 48 / 2 = 24 down, giving 557,124.
                    fw::Point at = frame.origin + close->center();
                    XTestFakeMotionEvent(dpy, -1, int(at.x), int(at.y), CurrentTime);
                    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
                    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
                    XSync(dpy, False);
                    step = Step::Click;
                    return;
                }
                // Nothing more to send: the closing window ends the run, or else the watchdog
                // does.
                case Step::Click:
                case Step::Closing: return;
                }
            });
        });
        watchdog = a.after(20s, [&](fw::App& a2) {
            // The number is the position in Step, counted from 0: 3 means the click was sent but
            // the app did not quit.
            failure = "timed out at step " + std::to_string(int(step));
            a2.quit();
        });
    });
    XCloseDisplay(dpy);

    EXPECT_EQ(failure, "");
    EXPECT_EQ(seen->text, "a");
    // The chord names the unshifted key from the X keymap and carries the typed "&".
    EXPECT_EQ(seen->keys, (std::vector<std::string>{"a a", "ctrl-shift-7 &"}));
    EXPECT_EQ(seen->close_asked, 1);
    EXPECT_TRUE(app.windows().empty()) << "the close button closed the window and the app quit";
}

}  // namespace
