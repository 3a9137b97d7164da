#pragma once
// What every window needs of quick notes. The sizes of new windows: the last
// normal-state size of a quick-note window and of a main window, remembered
// for the run and written to the library's settings.json when a window is
// saved, closed or another quick-note window opens. And the system-wide
// quick-note hot key, which this platform does not offer: its error is what
// the shortcuts page shows.

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <optional>

#include "core/store/records.hpp"
#include "framework/app/app.hpp"
#include "framework/app/window.hpp"

namespace velto::quick_note {

inline constexpr float MIN_WINDOW_SIDE = 480;
// A stored size larger than this is a damaged or hand-edited file, not a window.
inline constexpr float MAX_WINDOW_SIDE = 16'384;
inline constexpr fw::Size DEFAULT_MAIN_SIZE{1280, 800};
inline constexpr fw::Size DEFAULT_QUICK_SIZE{640, 800};

struct PendingWindowSizes {
    std::optional<fw::Size> quick_note;
    std::optional<fw::Size> main;
};

// A stored or remembered size with each side at least 480 and at most
// 16,384; a side that is not a positive number leaves the size unset.
std::optional<fw::Size> usable_size(const std::optional<std::array<float, 2>>& stored);
// The size of a new main window from the stored `window_size`, else 1280 × 800.
fw::Size main_window_size(const store::Settings& settings);

// Takes the window's size while it is neither maximised nor full screen.
void remember_window_size(const fw::Window& window, bool quick_note, fw::App& app);
// Writes the remembered sizes into settings.json through the library worker,
// keeping every other setting; a failure prints a line and keeps them pending.
void save_window_sizes(fw::App& app);

std::expected<void, std::string> register_global_hotkey(std::string_view hotkey);
// Registers the stored hot key; false (always, here) after printing why.
bool refresh_global_hotkey();
std::optional<std::string> hotkey_error();
void clear_hotkey_error();

}  // namespace velto::quick_note
