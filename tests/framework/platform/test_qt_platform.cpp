#include "framework/platform/qt/qt_platform.hpp"
#include "framework/platform/qt/qt_window.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "framework/app/app.hpp"
#include "framework/app/window.hpp"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>

using namespace std::chrono_literals;

namespace {

struct Ticker {
    int ticks = 0;
    fw::Task task;
};

// Opens a real window of `size` showing the view `make` builds and, once it
// has drawn, calls `step` with it and its Qt window every 10 ms until `step`
// removes it; the loop gives up after 10 s.
void drive_window(fw::App& app, fw::Size size, std::function<fw::AnyView(fw::App&)> make,
                  std::function<void(fw::Window&, QWindow&)> step) {
    fw::Task poll, watchdog;
    app.run([&](fw::App& a) {
        fw::WindowOptions options;
        options.bounds = fw::Bounds{{0, 0}, size};
        auto handle = a.open_window(options, [&](fw::Window&, fw::App& a2) { return make(a2); });
        ASSERT_TRUE(handle);
        poll = a.every(10ms, [&, h = *handle](fw::App& a2) {
            (void)h.update(a2, [&](fw::Window& w, fw::App&) {
                if (w.frames_drawn() == 0) return;
                QWindow* qw = QGuiApplication::topLevelWindows().value(0);
                ASSERT_TRUE(qw);
                step(w, *qw);
            });
        });
        watchdog = a.after(10s, [](fw::App& a2) { a2.quit(); });
    });
}

void send_mouse(QWindow& qw, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, at, qw.mapToGlobal(at), button, held, Qt::NoModifier);
    QGuiApplication::sendEvent(&qw, &e);
}

// Runs the real event loop: a repeating timer ticks at least three times and
// quits once the background work has come back too (a loaded machine may take
// longer than three ticks to run the pool).
TEST(QtPlatform, EventLoopRunsTimersAndQuits) {
    fw::App app(fw::platform::qt::make_platform());
    std::optional<fw::Entity<Ticker>> ticker;
    int background_result = 0;
    fw::Task background;
    fw::Task watchdog;
    app.run([&](fw::App& a) {
        ticker = a.make<Ticker>([&](fw::Context<Ticker>& cx) {
            Ticker t;
            t.task = cx.every(5ms, [&](Ticker& self, fw::Context<Ticker>& cx) {
                if (++self.ticks >= 3 && background_result == 7) cx.app().quit();
            });
            return t;
        });
        background = a.background([] { return 7; }, [&](int v, fw::App&) { background_result = v; });
        // Never hang the suite if the loop misbehaves.
        watchdog = a.after(10s, [](fw::App& a2) { a2.quit(); });
    });
    ASSERT_TRUE(ticker);
    EXPECT_GE(ticker->read(app).ticks, 3);
    EXPECT_EQ(background_result, 7);
}

struct Page {
    int renders = 0;
    fw::AnyElement render(fw::Window&, fw::Context<Page>&) {
        ++renders;
        return fw::into_any(
            fw::div().size_full().bg(fw::rgb(0xF3F4F6)).child(fw::div().id("box").size(40).bg(fw::rgb(0x3A85F7))));
    }
};

// A real (offscreen) window gets its frame from Qt's loop and closes.
TEST(QtPlatform, WindowDrawsAFrameAndCloses) {
    fw::App app(fw::platform::qt::make_platform());
    std::optional<fw::Entity<Page>> page;
    std::optional<fw::Bounds> box;
    fw::Task poll, watchdog;
    app.run([&](fw::App& a) {
        fw::WindowOptions options;
        options.bounds = fw::Bounds{{0, 0}, {320, 200}};
        options.title = "smoke";
        auto handle = a.open_window(options, [&](fw::Window&, fw::App& a2) {
            page = a2.make<Page>([](fw::Context<Page>&) { return Page{}; });
            return fw::AnyView(*page);
        });
        ASSERT_TRUE(handle);
        poll = a.every(10ms, [&, h = *handle](fw::App& a2) {
            (void)h.update(a2, [&](fw::Window& w, fw::App&) {
                if (w.frames_drawn() == 0) return;
                box = w.bounds_of("box");
                w.remove_window();  // the last window: the app quits
            });
        });
        watchdog = a.after(10s, [](fw::App& a2) { a2.quit(); });
    });
    ASSERT_TRUE(page);
    EXPECT_GE(page->read(app).renders, 1);
    EXPECT_EQ(box, (fw::Bounds{{0, 0}, {40, 40}}));
    EXPECT_TRUE(app.windows().empty());
}

struct ClickPage {
    std::vector<int>* counts = nullptr;
    fw::AnyElement render(fw::Window&, fw::Context<ClickPage>&) {
        return fw::into_any(fw::div().size_full().on_mouse_down(
            fw::MouseButton::Left,
            [c = counts](const fw::MouseDownEvent& e, fw::Window&, fw::App&) { c->push_back(e.click_count); }));
    }
};

// Qt hands a window the second press of a double click twice, as a press and
// then as a double click: views must see it once.
TEST(QtPlatform, DoubleClickIsTwoPresses) {
    fw::App app(fw::platform::qt::make_platform());
    std::vector<int> counts;
    drive_window(
        app, {200, 200},
        [&](fw::App& a) {
            return fw::AnyView(a.make<ClickPage>([&](fw::Context<ClickPage>&) { return ClickPage{&counts}; }));
        },
        [](fw::Window& w, QWindow& qw) {
            const QPointF at(50, 50);
            send_mouse(qw, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
            send_mouse(qw, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
            send_mouse(qw, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
            send_mouse(qw, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
            send_mouse(qw, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
            w.remove_window();
        });
    EXPECT_EQ(counts, (std::vector<int>{1, 2}));
}

// Frameless windows resize from a thin band along their edges.
TEST(QtPlatform, FrameEdgesOfAWindowWithoutSystemFrame) {
    using namespace fw::platform::qt;
    const fw::Size size{400, 300};
    struct Case {
        fw::Point p;
        std::uint8_t edges;
    };
    const Case cases[] = {
        {{200, 150}, EDGE_NONE},   {{0, 150}, EDGE_LEFT},          {{5.9f, 150}, EDGE_LEFT},
        {{6, 150}, EDGE_NONE},     {{399, 150}, EDGE_RIGHT},       {{200, 0}, EDGE_TOP},
        {{200, 297}, EDGE_BOTTOM}, {{2, 2}, EDGE_LEFT | EDGE_TOP}, {{398, 298}, EDGE_RIGHT | EDGE_BOTTOM},
        {{-1, 150}, EDGE_NONE},    {{400, 150}, EDGE_NONE},
    };
    for (const auto& c : cases) EXPECT_EQ(resize_edges(c.p, size), c.edges) << c.p.x << "," << c.p.y;
    EXPECT_EQ(resize_edges({0, 0}, {20, 20}), EDGE_NONE) << "too small for a band";
}

}  // namespace

// The real window's capture goes through the painter its expose uses.
TEST(QtPlatform, WindowCaptureHasTheWindowsPixels) {
    fw::App app(fw::platform::qt::make_platform());
    std::optional<std::expected<fw::Bitmap, std::string>> shot;
    drive_window(
        app, {320, 200},
        [](fw::App& a) { return fw::AnyView(a.make<Page>([](fw::Context<Page>&) { return Page{}; })); },
        [&](fw::Window& w, QWindow&) {
            shot = w.capture();
            w.remove_window();
        });
    ASSERT_TRUE(shot);
    ASSERT_TRUE(*shot) << shot->error();
    const fw::Bitmap& b = **shot;
    ASSERT_EQ(b.width, 320);
    ASSERT_EQ(b.height, 200);
    auto at = [&](int x, int y) {
        const auto* p = b.rgba.data() + (std::size_t(y) * 320 + std::size_t(x)) * 4;
        return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    };
    EXPECT_EQ(at(20, 20), 0x3A85F7u);
    EXPECT_EQ(at(200, 100), 0xF3F4F6u);
}

namespace {

struct PressPage {
    bool* pressed = nullptr;
    fw::AnyElement render(fw::Window&, fw::Context<PressPage>&) {
        return fw::into_any(fw::div()
                                .size_full()
                                .bg(fw::rgb(*pressed ? 0x3A85F7 : 0xF3F4F6))
                                .on_mouse_down(fw::MouseButton::Left,
                                               [p = pressed](const fw::MouseDownEvent&, fw::Window& w, fw::App&) {
                                                   *p = true;
                                                   w.refresh();
                                               }));
    }
};

fw::AnyView press_page(fw::App& app, bool& pressed) {
    return fw::AnyView(app.make<PressPage>([&](fw::Context<PressPage>&) { return PressPage{&pressed}; }));
}

std::uint32_t window_pixel(QWindow* window, int x, int y) {
    QImage img = window->screen()->grabWindow(window->winId()).toImage();
    return img.isNull() ? 0u : std::uint32_t(img.pixel(x, y)) & 0xFFFFFFu;
}

}  // namespace

// The frame an input asks for reaches the window's pixels in the event-loop
// turn that handled it: a check queued right behind the input sees it, where
// Qt's update timer would still be waiting.
TEST(QtPlatform, InputFrameIsOnTheWindowBeforeTheNextTurn) {
    fw::App app(fw::platform::qt::make_platform());
    bool pressed = false;
    std::optional<std::uint32_t> before, after;
    drive_window(
        app, {200, 200}, [&](fw::App& a) { return press_page(a, pressed); },
        [&](fw::Window& w, QWindow& qw) {
            if (!before) {
                before = window_pixel(&qw, 100, 100);
                send_mouse(qw, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::LeftButton);
                QTimer::singleShot(0, &qw, [&, q = &qw] { after = window_pixel(q, 100, 100); });
                return;
            }
            if (after) w.remove_window();
        });
    ASSERT_TRUE(before && after);
    EXPECT_EQ(*before, 0xF3F4F6u);
    EXPECT_EQ(*after, 0x3A85F7u);
}

// When the window system asks for the window's pixels again, the window
// paints its last frame once more from the scene its window keeps for it.
TEST(QtPlatform, ExposedWindowPaintsItsLastFrameAgain) {
    fw::App app(fw::platform::qt::make_platform());
    bool pressed = false;
    int steps = 0;
    std::optional<std::uint32_t> shown, exposed;
    drive_window(
        app, {200, 200}, [&](fw::App& a) { return press_page(a, pressed); },
        [&](fw::Window& w, QWindow& qw) {
            if (++steps == 1) {
                send_mouse(qw, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::LeftButton);
                return;
            }
            shown = window_pixel(&qw, 100, 100);
            QExposeEvent expose(QRegion(0, 0, 200, 200));
            QGuiApplication::sendEvent(&qw, &expose);
            exposed = window_pixel(&qw, 100, 100);
            w.remove_window();
        });
    ASSERT_TRUE(shown && exposed);
    EXPECT_EQ(*shown, 0x3A85F7u);
    EXPECT_EQ(*exposed, 0x3A85F7u);
}

namespace {

// A press hides the pointer the way typing does.
struct TypingPage {
    fw::AnyElement render(fw::Window&, fw::Context<TypingPage>&) {
        return fw::into_any(
            fw::div()
                .size_full()
                .cursor(fw::CursorStyle::IBeam)
                .on_mouse_down(fw::MouseButton::Left, [](const fw::MouseDownEvent&, fw::Window& w, fw::App&) {
                    w.set_cursor_hidden_until_move();
                    w.refresh();
                }));
    }
};

}  // namespace

// The frames drawn after typing still name the I-beam; the pointer stays
// hidden through them and comes back as the I-beam when it moves.
TEST(QtPlatform, HiddenPointerStaysHiddenUntilItMoves) {
    fw::App app(fw::platform::qt::make_platform());
    std::optional<std::uint64_t> pressed_at;
    std::optional<Qt::CursorShape> after_frame, after_move;
    drive_window(
        app, {200, 200},
        [](fw::App& a) {
            return fw::AnyView(a.make<TypingPage>([](fw::Context<TypingPage>&) { return TypingPage{}; }));
        },
        [&](fw::Window& w, QWindow& qw) {
            const QPointF at(50, 50);
            if (!pressed_at) {
                send_mouse(qw, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
                send_mouse(qw, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
                pressed_at = w.frames_drawn();
                return;
            }
            if (w.frames_drawn() <= *pressed_at) return;
            after_frame = qw.cursor().shape();
            send_mouse(qw, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
            after_move = qw.cursor().shape();
            w.remove_window();
        });
    ASSERT_TRUE(after_frame && after_move);
    EXPECT_EQ(*after_frame, Qt::BlankCursor);
    EXPECT_EQ(*after_move, Qt::IBeamCursor);
}
