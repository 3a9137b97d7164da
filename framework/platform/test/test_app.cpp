#include "framework/platform/test/test_app.hpp"

namespace fw {

TestApp::TestApp() {
    auto platform = std::make_unique<TestPlatform>();
    platform_ = platform.get();
    app_ = std::make_unique<App>(std::move(platform));
}

TestApp::~TestApp() { app_.reset(); }

void TestApp::advance_clock(Duration d) {
    Instant target = platform_->now() + d;
    run_until_idle();
    for (;;) {
        auto deadline = app_->next_deadline();
        if (!deadline || *deadline > target) break;
        platform_->set_now(std::max(platform_->now(), *deadline));
        app_->tick();
        run_until_idle();
    }
    platform_->set_now(target);
    app_->tick();
    run_until_idle();
}

void TestApp::run_until_idle() {
    // Views that animate ask for frames forever while the clock stands still;
    // a bounded number of back-to-back frames keeps this from spinning.
    int frames_left = 16;
    for (int guard = 0; guard < 100000; ++guard) {
        bool busy = platform_->run_posted();
        if (app_->has_due_work()) {
            app_->tick();
            busy = true;
        }
        if (frames_left > 0 && draw_frames()) {
            --frames_left;
            busy = true;
        }
        if (busy) continue;
        if (app_->pending_background() > 0) {
            platform_->wait_for_post(std::chrono::milliseconds(100));
            continue;
        }
        break;
    }
}

}  // namespace fw

namespace fw {
bool TestApp::draw_frames() { return false; }
}  // namespace fw
