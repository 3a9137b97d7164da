/*
 * Stands in for one desktop window. The simulate functions update the stored state first and then
 * call the matching handler, if one is set, so a handler that asks the window reads the new
 * values. Closing takes two steps: a request only raises a flag, and finish_close later reports
 * the window closed.
 */
#include "framework/platform/test/test_window.hpp"

#include "framework/platform/qt/painter.hpp"
#include "framework/platform/test/test_platform.hpp"

namespace fw {

TestWindow::TestWindow(TestPlatform& platform, const WindowOptions& options) : platform_(platform) {
    if (options.bounds) {
        origin_ = options.bounds->origin;
        size_ = options.bounds->size;
    } else {
        size_ = platform.default_window_size;
    }
    // The minimum applies to each side alone: 100 x 50 with a minimum of 200 x 40 becomes 200 x
    // 50.
    size_.width = std::max(size_.width, options.minimum_size.width);
    size_.height = std::max(size_.height, options.minimum_size.height);
    title_ = options.title;
    active_ = options.focus;
}

TestWindow::~TestWindow() { platform_.forget_window(this); }

Appearance TestWindow::appearance() const { return platform_.appearance(); }

void TestWindow::activate() {
    if (!active_) simulate_active(true);
}

void TestWindow::simulate_input(const PlatformInput& input) {
    std::visit(
        [&](const auto& e) {
            // Events without a position, such as key presses, leave the last mouse position in
            // place; modifiers work the same way.
            if constexpr (requires { e.position; }) mouse_ = e.position;
            if constexpr (requires { e.modifiers; }) modifiers_ = e.modifiers;
        },
        input);
    if (std::holds_alternative<MouseMoveEvent>(input)) cursor_hidden_ = false;
    if (handlers_.input) handlers_.input(input);
}

void TestWindow::present(const Scene& scene, const Scene& shown) {
    // The scene is kept on each present, while pixels are painted only after keep_pixels was
    // called.
    scene_ = scene;
    ++presented_;
    if (pixels_) pixels_->present(scene, shown);
}

void TestWindow::keep_pixels() {
    if (!pixels_) pixels_ = std::make_unique<platform::qt::RetainedImage>();
}

std::expected<Bitmap, std::string> TestWindow::pixels() const {
    if (!pixels_) return std::unexpected(std::string("the window keeps no pixels"));
    return pixels_->bitmap();
}

std::int64_t TestWindow::repainted() const { return pixels_ ? pixels_->repainted() : 0; }

std::expected<Bitmap, std::string> TestWindow::capture(const Scene& scene) const {
    return platform::qt::capture_scene(scene);
}

void TestWindow::simulate_resize(Size size, float scale) {
    size_ = size;
    scale_ = scale;
    if (handlers_.resize) handlers_.resize(size, scale);
}

void TestWindow::simulate_active(bool active) {
    active_ = active;
    if (handlers_.active) handlers_.active(active);
}

bool TestWindow::simulate_close_request() {
    // A refusal leaves the flag untouched, and without a should_close handler the request is
    // granted.
    if (handlers_.should_close && !handlers_.should_close()) return false;
    close_requested_ = true;
    return true;
}

void TestWindow::finish_close() {
    close_requested_ = false;
    // Called through a local copy, because the handler may destroy this window and its handlers_
    // with it. For the same reason the flag is cleared beforehand and no member is touched
    // afterwards.
    if (auto closed = handlers_.closed) closed();
}

}  // namespace fw
