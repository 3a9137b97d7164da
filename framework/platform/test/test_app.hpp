#pragma once
// The fixture view tests use: an App on the headless platform, a clock moved
// by hand, and helpers that act on windows as a user would.

#include <memory>

#include "framework/app/app.hpp"
#include "framework/platform/test/test_platform.hpp"

namespace fw {

class TestApp {
public:
    TestApp();
    ~TestApp();

    App& app() { return *app_; }
    operator App&() { return *app_; }
    TestPlatform& platform() { return *platform_; }
    Instant now() const { return platform_->now(); }

    // Moves the clock, firing every timer on the way at its own deadline.
    void advance_clock(Duration d);
    // Runs posted results, due timers, deferred work and frames until nothing
    // is left; waits for background jobs still running.
    void run_until_idle();

private:
    bool draw_frames();

    TestPlatform* platform_;
    std::unique_ptr<App> app_;
};

}  // namespace fw
