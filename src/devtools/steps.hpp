#pragma once
// The script steps carried out inside a window: keystrokes, typed text,
// pointer and wheel events through the window's own dispatch (so they meet
// the same bindings and handlers as real input), the scripted clipboard and
// file-dialog answers, resizes and screenshots. Always called inside an
// update of that window on the UI thread.

#include <expected>
#include <string>
#include <string_view>

#include "framework/app/app.hpp"
#include "framework/app/window.hpp"

namespace velto::devtools {

// Runs one window step; whatever it reports goes to standard error, and
// nothing it meets stops the script.
void run_step(std::string_view keyword, std::string_view arguments, fw::Window& window, fw::App& app);

// Captures the window (drawing it first when something changed) into a PNG
// at `path`; the error says why not.
std::expected<void, std::string> capture_shot(fw::Window& window, const std::string& path);

// One wheel event at (x, y) with a pixel delta of (0, dy).
void dispatch_scroll(fw::Window& window, float x, float y, float dy);

// Draws the window at once when something in it changed.
void tick_window(fw::Window& window);

// One line on standard error, as every devtools message is.
void say(const std::string& line);

}  // namespace velto::devtools
