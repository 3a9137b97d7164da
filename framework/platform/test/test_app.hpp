#pragma once
// The fixture view tests use: an App on the headless platform, a clock moved
// by hand, and helpers that act on windows as a user would.

#include <memory>

#include "framework/app/app.hpp"
#include "framework/app/window.hpp"
#include "framework/platform/test/test_platform.hpp"
#include "framework/platform/test/test_window.hpp"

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

    // Opens a window of `size` whose root view `build` makes, and draws it.
    WindowHandle open_window(Size size, std::function<AnyView(Window&, App&)> build);
    template <View V, class F>
    Entity<V> open_view(Size size, F build_view) {
        std::optional<Entity<V>> view;
        open_window(size, [&](Window& w, App& app) -> AnyView {
            view = app.make<V>([&](Context<V>& cx) { return build_view(w, cx); });
            return AnyView(*view);
        });
        return *view;
    }
    // The most recently opened window still open.
    Window* window();
    TestWindow* test_window();

    void simulate_input(const PlatformInput& input);
    void simulate_mouse_move(Point p, std::optional<MouseButton> pressed = std::nullopt, Modifiers m = {});
    void simulate_mouse_down(Point p, MouseButton b = MouseButton::Left, Modifiers m = {}, int clicks = 1);
    void simulate_mouse_up(Point p, MouseButton b = MouseButton::Left, Modifiers m = {}, int clicks = 1);
    void simulate_scroll(Point p, Point delta, ScrollDelta::Unit unit = ScrollDelta::Unit::Pixels, Modifiers m = {});
    // Presses each stroke of a sequence ("cmd-k cmd-s") as a US keyboard
    // would, typed character included; false (nothing pressed) when a stroke
    // does not parse.
    bool simulate_keystrokes(std::string_view sequence);
    // Text arriving as committed input-method text.
    void simulate_text(std::string text);
    // Input-method composition, one step at a time: a new preedit with the
    // caret inside it (UTF-16; none: at its end), a commit that ends it, a
    // cancel that drops it, or any step as the platform reports it.
    void simulate_preedit(std::string preedit, std::optional<std::size_t> caret = std::nullopt);
    void simulate_commit(std::string text);
    void simulate_composition_cancel();
    void simulate_composition(CompositionEvent e);
    // What the input method would read of the focused text now.
    std::optional<InputMethodState> input_method_state();
    // Moves to the centre of the element, presses and releases there.
    // False when no element with this id was drawn.
    bool simulate_click(const ElementId& id, Modifiers m = {}, int clicks = 1);
    std::optional<Bounds> bounds_of(const ElementId& id);
    const Scene& scene();
    // Paints the window's last scene through the Qt painter.
    std::expected<void, std::string> save_png(const std::filesystem::path& path);

private:
    bool draw_frames();

    TestPlatform* platform_;
    std::unique_ptr<App> app_;
};

}  // namespace fw
