#pragma once
// The developer script runner: with KZV_SCRIPT naming a step file, the main
// window is driven through its steps after start-up. The runner is a state
// machine on the UI thread's timers, never a thread: every window step runs
// inside an update of the window, every pause is an executor timer.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/app.hpp"
#include "framework/app/window.hpp"
#include "src/devtools/script.hpp"

namespace velto::devtools {

// The pauses; the ones after the start and after a window step are minimums:
// they last until the window has drawn what changed and no background job is
// in flight, or until SETTLE_LIMIT has passed.
inline constexpr auto START_PAUSE = std::chrono::milliseconds(800);
inline constexpr auto STEP_PAUSE = std::chrono::milliseconds(120);
inline constexpr auto SETTLE_LIMIT = std::chrono::seconds(5);
inline constexpr auto TICK = std::chrono::milliseconds(16);
inline constexpr auto BURST_PAUSE = std::chrono::milliseconds(8);
inline constexpr auto BENCH_PAUSE = std::chrono::milliseconds(10);
inline constexpr auto RECORD_STOP_PAUSE = std::chrono::milliseconds(300);
// How long the quit step lets a stopped recording's encoder finish its file.
inline constexpr auto ENCODER_GRACE = std::chrono::seconds(2);

// What the runner asks of the application around it.
struct ScriptHost {
    // The quit step's quit: saves every window, then quits.
    std::function<void(fw::App&)> quit;
    // After that quit: whether a failed save kept the program running.
    std::function<bool(fw::App&)> quit_held;
};

// Called while a main window's root view is being built: in script mode
// reads the script and starts a runner for that window.
void start_script(fw::Window& window, fw::App& app);
// Starts a runner over `text` for `window`; it runs on by itself.
void run_devtools_script(std::string text, fw::WindowHandle window, fw::App& app, ScriptHost host);

// One benchmark iteration inside a window update: the step, then one draw;
// appends the sample.
void bench_iteration(std::string_view keyword, std::string_view arguments, fw::Window& window, fw::App& app,
                     std::vector<BenchSample>& samples);

}  // namespace velto::devtools
