#pragma once
// The seam between the framework and a window system. Two implementations:
// framework/platform/qt (the real one) and framework/platform/test (headless,
// manual clock). Nothing here names a Qt type.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/app/input.hpp"
#include "framework/scene/scene.hpp"
#include "framework/geometry/geometry.hpp"

namespace fw {

class Scene;
class PlatformServices;  // framework/app/services.hpp
using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Duration = std::chrono::nanoseconds;

enum class Appearance : std::uint8_t { Light, Dark };

struct WindowOptions {
    std::optional<Bounds> bounds;  // centred on the primary display when empty
    Size minimum_size{1, 1};
    std::string title;
    bool focus = true;
    bool show = true;
    // The window draws its own caption buttons; the system frame is hidden.
    bool client_decorations = true;
    bool operator==(const WindowOptions&) const = default;
};

// Callbacks a platform window raises on the UI thread.
struct PlatformWindowHandlers {
    std::function<void(const PlatformInput&)> input;
    std::function<void()> frame;  // the platform is ready for a frame
    std::function<void(Size, float scale)> resize;
    std::function<void(bool)> active;
    std::function<void()> moved;
    std::function<bool()> should_close;  // false keeps the window open
    std::function<void()> closed;
    std::function<void(Appearance)> appearance;
    // The focused input handler's text around the caret; empty when no
    // element takes text input (the input method is then off).
    std::function<std::optional<InputMethodState>()> input_method_state;
};

class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;
    virtual void set_handlers(PlatformWindowHandlers handlers) = 0;
    virtual Size content_size() const = 0;
    virtual float scale_factor() const = 0;
    virtual Bounds bounds() const = 0;  // on the desktop
    virtual Point mouse_position() const = 0;
    virtual Modifiers modifiers() const = 0;
    virtual bool is_active() const = 0;
    virtual bool is_maximized() const = 0;
    virtual bool is_fullscreen() const = 0;
    virtual Appearance appearance() const = 0;
    virtual void set_title(const std::string& title) = 0;
    virtual void request_frame() = 0;  // ask for one frame callback soon
    // Shows `scene`; `shown` is the scene the call before was given, so only
    // what differs needs painting. The window keeps both unchanged until the
    // next call, so the platform may hold on to `scene` for the repaints the
    // window system asks for instead of copying it.
    virtual void present(const Scene& scene, const Scene& shown) = 0;
    virtual void set_cursor(CursorStyle style) = 0;
    virtual void set_cursor_hidden_until_move() = 0;
    virtual void activate() = 0;
    virtual void minimize() = 0;
    virtual void zoom() = 0;  // maximise or restore
    virtual void toggle_fullscreen() = 0;
    virtual void start_window_move() = 0;
    virtual void close() = 0;  // raises closed() later, never from inside this call
    // The focused text, its caret or whether there is one changed: the input
    // method asks again (candidate windows follow the caret).
    virtual void update_input_method() {}
    // The composition was ended on our side (focus moved, the text dropped
    // its marked range): the input method forgets its preedit.
    virtual void reset_input_method() {}
    // Paints `scene` through this platform's own painter into a bitmap at the
    // scene's scale factor, over an opaque white background.
    virtual std::expected<Bitmap, std::string> capture(const Scene& scene) const {
        (void)scene;
        return std::unexpected(std::string("capture is not supported on this platform"));
    }
    // Asks for a content area of `size` logical pixels; the window system
    // may refuse or adjust it, and reports the result through resize().
    virtual void resize_content(Size size) { (void)size; }
};

class Platform {
public:
    virtual ~Platform() = default;
    // Runs the event loop until quit(); calls `launched` once it is running.
    virtual void run(std::function<void()> launched) = 0;
    virtual void quit() = 0;
    virtual Instant now() const = 0;
    // The wall clock in Unix milliseconds (dates, reminders, countdowns);
    // 0 when the system clock reads earlier than the epoch.
    virtual std::int64_t now_millis() const {
        const auto d = std::chrono::system_clock::now().time_since_epoch();
        return d.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    }
    // The executor asks to be woken (on the UI thread) at or after `at`;
    // a later call replaces the earlier request.
    virtual void schedule_wake(Instant at) = 0;
    virtual void set_wake_handler(std::function<void()> handler) = 0;
    // Thread-safe: runs `fn` on the UI thread soon.
    virtual void post(std::function<void()> fn) = 0;
    virtual std::unique_ptr<PlatformWindow> open_window(const WindowOptions& options) = 0;
    virtual Appearance appearance() const = 0;
    // Brings the application's windows to the front, restoring minimised ones.
    virtual void activate() {}
    // Puts every window of the application out of sight (minimised here).
    virtual void hide() {}
    // Clipboard, URLs, file dialogs, displays, the menu bar, notifications.
    virtual PlatformServices& services() = 0;
};

}  // namespace fw
