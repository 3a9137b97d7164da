#include "framework/platform/qt/qt_platform.hpp"

#include <gtest/gtest.h>

#include "framework/app/app.hpp"

using namespace std::chrono_literals;

namespace {

struct Ticker {
    int ticks = 0;
    fw::Task task;
};

// Runs the real event loop: a repeating timer ticks three times, background
// work comes back, then the app quits.
TEST(QtPlatform, EventLoopRunsTimersAndQuits) {
    fw::App app(fw::platform::qt::make_platform());
    std::optional<fw::Entity<Ticker>> ticker;
    int background_result = 0;
    fw::Task background;
    fw::Task watchdog;
    app.run([&](fw::App& a) {
        ticker = a.make<Ticker>([](fw::Context<Ticker>& cx) {
            Ticker t;
            t.task = cx.every(5ms, [](Ticker& self, fw::Context<Ticker>& cx) {
                if (++self.ticks == 3) cx.app().quit();
            });
            return t;
        });
        background = a.background([] { return 7; }, [&](int v, fw::App&) { background_result = v; });
        // Never hang the suite if the loop misbehaves.
        watchdog = a.after(10s, [](fw::App& a2) { a2.quit(); });
    });
    ASSERT_TRUE(ticker);
    EXPECT_EQ(ticker->read(app).ticks, 3);
    EXPECT_EQ(background_result, 7);
}

}  // namespace
