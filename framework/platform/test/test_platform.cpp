/*
 * Keeps what a desktop would otherwise own: the clock, the queue of posted work and the list of
 * open windows. Any thread may post; run_posted then runs the work on the thread that calls it,
 * and wait_for_post sleeps until there is some. The window list holds borrowed pointers in opening
 * order, and a window takes itself off it when destroyed.
 */
#include "framework/platform/test/test_platform.hpp"

#include <algorithm>

#include "framework/platform/test/test_window.hpp"

namespace fw {

// A fixed, arbitrary start so tests never depend on the machine's uptime.
TestPlatform::TestPlatform() : now_(Instant(std::chrono::hours(1))) {}
TestPlatform::~TestPlatform() = default;

// There is no event loop here: run returns as soon as `launched` does, and the test drives the
// rest.
void TestPlatform::run(std::function<void()> launched) {
    quit_requested_ = false;
    if (launched) launched();
}

void TestPlatform::post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(fn));
    }
    posted_cv_.notify_all();
}

bool TestPlatform::run_posted() {
    bool ran = false;
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(mutex_);
            if (posted_.empty()) break;
            fn = std::move(posted_.front());
            posted_.pop_front();
        }
        // Called with the lock released, so the function may itself post; what it adds runs in
        // this same drain.
        fn();
        ran = true;
    }
    return ran;
}

bool TestPlatform::wait_for_post(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return posted_cv_.wait_for(lock, timeout, [this] { return !posted_.empty(); });
}

std::unique_ptr<PlatformWindow> TestPlatform::open_window(const WindowOptions& options) {
    auto w = std::make_unique<TestWindow>(*this, options);
    windows_.push_back(w.get());
    return w;
}

void TestPlatform::forget_window(TestWindow* w) { std::erase(windows_, w); }

void TestPlatform::activate() {
    ++activations_;
    hidden_ = false;
    for (TestWindow* w : windows_) w->set_minimized(false);
    if (!windows_.empty()) windows_.back()->activate();
}

void TestPlatform::hide() {
    hidden_ = true;
    for (TestWindow* w : windows_) {
        w->set_minimized(true);
        // Only a window that was active hears that it lost focus.
        if (w->is_active()) w->simulate_active(false);
    }
}

}  // namespace fw
