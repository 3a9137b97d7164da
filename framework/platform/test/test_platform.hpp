#pragma once
// Headless platform for tests: clocks that only move when told to, posted
// work queued until the test runs it, and windows that keep their last scene.

#include <condition_variable>
#include <deque>
#include <mutex>

#include "framework/app/platform.hpp"
#include "framework/platform/test/test_services.hpp"

namespace fw {

class TestPlatform : public Platform {
public:
    TestPlatform();
    ~TestPlatform() override;

    void run(std::function<void()> launched) override;
    void quit() override { quit_requested_ = true; }
    Instant now() const override { return now_; }
    // The wall clock moves with now(); it starts at the system's reading.
    std::int64_t now_millis() const override {
        return wall_origin_ + std::chrono::duration_cast<std::chrono::milliseconds>(now_ - origin_).count();
    }
    void schedule_wake(Instant at) override { wake_at_ = at; }
    void set_wake_handler(std::function<void()> handler) override { wake_ = std::move(handler); }
    void post(std::function<void()> fn) override;
    std::unique_ptr<PlatformWindow> open_window(const WindowOptions& options) override;
    Appearance appearance() const override { return appearance_; }
    // Shows and activates the most recent window, as a desktop would.
    void activate() override;
    void hide() override;
    TestServices& services() override { return services_; }

    void set_now(Instant t) { now_ = t; }
    // Sets the wall clock's reading now; advancing now() moves it on.
    void set_now_millis(std::int64_t millis) {
        origin_ = now_;
        wall_origin_ = millis;
    }
    void set_appearance(Appearance a) { appearance_ = a; }
    bool quit_requested() const { return quit_requested_; }
    int activations() const { return activations_; }
    bool hidden() const { return hidden_; }
    std::optional<Instant> wake_at() const { return wake_at_; }
    void wake() {
        if (wake_) wake_();
    }
    // Runs everything posted so far; returns whether anything ran.
    bool run_posted();
    // Blocks until something is posted or `timeout` passes.
    bool wait_for_post(std::chrono::milliseconds timeout);
    std::vector<class TestWindow*> windows() const { return windows_; }
    void forget_window(TestWindow* w);
    Size default_window_size{1024, 768};

private:
    Instant now_;
    Instant origin_ = now_;
    std::int64_t wall_origin_ = Platform::now_millis();
    std::optional<Instant> wake_at_;
    std::function<void()> wake_;
    Appearance appearance_ = Appearance::Light;
    bool quit_requested_ = false;
    int activations_ = 0;
    bool hidden_ = false;
    mutable std::mutex mutex_;
    std::condition_variable posted_cv_;
    std::deque<std::function<void()>> posted_;
    std::vector<TestWindow*> windows_;
    TestServices services_;
};

}  // namespace fw
