#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "framework/app/platform.hpp"
#include "framework/platform/qt/painter.hpp"
#include "framework/scene/scene.hpp"

namespace fw {

class TestPlatform;

class TestWindow : public PlatformWindow {
public:
    TestWindow(TestPlatform& platform, const WindowOptions& options);
    ~TestWindow() override;

    void set_handlers(PlatformWindowHandlers handlers) override { handlers_ = std::move(handlers); }
    Size content_size() const override { return size_; }
    float scale_factor() const override { return scale_; }
    Bounds bounds() const override { return {origin_, size_}; }
    Point mouse_position() const override { return mouse_; }
    Modifiers modifiers() const override { return modifiers_; }
    bool is_active() const override { return active_; }
    bool is_maximized() const override { return maximized_; }
    bool is_fullscreen() const override { return fullscreen_; }
    Appearance appearance() const override;
    void set_title(const std::string& title) override { title_ = title; }
    void request_frame() override { frame_requested_ = true; }
    void present(const Scene& scene, const Scene& shown) override;
    void set_cursor(CursorStyle style) override { cursor_ = style; }
    void set_cursor_hidden_until_move() override { cursor_hidden_ = true; }
    void activate() override;
    void minimize() override { minimized_ = true; }
    void zoom() override { maximized_ = !maximized_; }
    void toggle_fullscreen() override { fullscreen_ = !fullscreen_; }
    void start_window_move() override { ++move_requests_; }
    void close() override { close_requested_ = true; }
    void update_input_method() override { ++input_method_updates_; }
    std::expected<Bitmap, std::string> capture(const Scene& scene) const override;
    // Resizes at once, as a window system that grants every request would.
    void resize_content(Size size) override { simulate_resize(size, scale_); }
    void reset_input_method() override {
        ++input_method_resets_;
        if (on_input_method_reset) on_input_method_reset(*this);
    }
    // Stands in for the input method's own answer to a reset (some commit
    // their preedit to the focused window from inside the call).
    std::function<void(TestWindow&)> on_input_method_reset;

    // Test side.
    void simulate_input(const PlatformInput& input);
    void simulate_resize(Size size, float scale = 1);
    void simulate_active(bool active);
    // Asks the window to close as the window system would; false when refused.
    bool simulate_close_request();
    bool take_frame_request() { return std::exchange(frame_requested_, false); }
    bool close_requested() const { return close_requested_; }
    void finish_close();
    const Scene& scene() const { return scene_; }
    const std::string& title() const { return title_; }
    CursorStyle cursor() const { return cursor_; }
    bool cursor_hidden() const { return cursor_hidden_; }
    bool minimized() const { return minimized_; }
    void set_minimized(bool on) { minimized_ = on; }
    int input_method_updates() const { return input_method_updates_; }
    int input_method_resets() const { return input_method_resets_; }
    // What the input method would read now; none without a text handler.
    std::optional<InputMethodState> input_method_state() const {
        return handlers_.input_method_state ? handlers_.input_method_state() : std::nullopt;
    }
    int move_requests() const { return move_requests_; }
    std::size_t presented() const { return presented_; }
    // From now on each present repaints kept pixels over what changed only,
    // as the real window does; pixels() shows them.
    void keep_pixels();
    std::expected<Bitmap, std::string> pixels() const;
    // Device pixels the last present repainted; 0 without kept pixels.
    std::int64_t repainted() const;
    const PlatformWindowHandlers& handlers() const { return handlers_; }

private:
    TestPlatform& platform_;
    PlatformWindowHandlers handlers_;
    Point origin_;
    Size size_;
    float scale_ = 1;
    Point mouse_{-1, -1};
    Modifiers modifiers_;
    bool active_ = false;
    bool maximized_ = false;
    bool fullscreen_ = false;
    bool minimized_ = false;
    bool cursor_hidden_ = false;
    bool frame_requested_ = true;
    bool close_requested_ = false;
    int move_requests_ = 0;
    int input_method_updates_ = 0;
    int input_method_resets_ = 0;
    std::size_t presented_ = 0;
    std::string title_;
    CursorStyle cursor_ = CursorStyle::Arrow;
    Scene scene_;
    std::unique_ptr<platform::qt::RetainedImage> pixels_;
};

}  // namespace fw
