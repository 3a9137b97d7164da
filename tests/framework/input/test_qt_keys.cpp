#include <gtest/gtest.h>

#include "framework/app/elements.hpp"
#include "framework/app/window.hpp"
#include "framework/platform/qt/qt_platform.hpp"

// Qt last: its keyword macros must not meet the framework headers.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

using namespace std::chrono_literals;

namespace {

struct Amp {};
struct Bold {};
struct Page {
    fw::AnyElement render(fw::Window&, fw::Context<Page>&) { return fw::into_any(fw::div()); }
};

// Real key events through the Qt window reach the keymap by key or character.
TEST(QtKeys, KeyEventsBecomeStrokesTheKeymapMatches) {
    fw::App app(fw::platform::qt::make_platform());
    ASSERT_TRUE(app.actions().add<Amp>("test::Amp"));
    ASSERT_TRUE(app.actions().add<Bold>("test::Bold"));
    app.keymap().add(fw::KeyBinding::make("cmd-&", *app.actions().id_of<Amp>()).value());
    app.keymap().add(fw::KeyBinding::make("cmd-b", *app.actions().id_of<Bold>()).value());
    std::vector<std::string> log;
    app.on_action<Amp>([&](fw::App&) { log.push_back("amp"); });
    app.on_action<Bold>([&](fw::App&) { log.push_back("bold"); });
    fw::Task poll, watchdog;
    app.run([&](fw::App& a) {
        fw::WindowOptions options;
        options.bounds = fw::Bounds{{0, 0}, {100, 100}};
        auto handle = a.open_window(options, [](fw::Window&, fw::App& a2) {
            return fw::AnyView(a2.make<Page>([](fw::Context<Page>&) { return Page{}; }));
        });
        ASSERT_TRUE(handle);
        poll = a.every(10ms, [&, h = *handle](fw::App& a2) {
            (void)h.update(a2, [&](fw::Window& w, fw::App&) {
                if (w.frames_drawn() == 0 || QGuiApplication::topLevelWindows().isEmpty()) return;
                QWindow* qw = QGuiApplication::topLevelWindows().front();
                QKeyEvent amp(QEvent::KeyPress, Qt::Key_Ampersand, Qt::ControlModifier | Qt::ShiftModifier, "&");
                QKeyEvent bold(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier, QString(QChar(2)));
                QKeyEvent shift_only(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
                QCoreApplication::sendEvent(qw, &shift_only);
                QCoreApplication::sendEvent(qw, &amp);
                QCoreApplication::sendEvent(qw, &bold);
                w.remove_window();
            });
        });
        watchdog = a.after(10s, [](fw::App& a2) { a2.quit(); });
    });
    EXPECT_EQ(log, (std::vector<std::string>{"amp", "bold"}));
}

}  // namespace
