#pragma once
// What every window needs of quick notes: opening a quick-note window (a
// further workspace window on a new empty document or one the caller names,
// centred on its display or cascaded from the last one still open); the
// sizes of new windows (the last normal-state size of a quick-note window
// and of a main window, remembered for the run and written to the library's
// settings.json when a window is saved, closed or another quick-note window
// opens); and the system-wide quick-note hot key, which this platform does
// not offer: its error is what the shortcuts page shows.

#include <array>
#include <expected>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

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

// The quick-note windows opened in this run, in order; closed ones stay
// until the next opening prunes them.
struct QuickWindows {
    std::vector<fw::WindowHandle> handles;
};

inline constexpr float CASCADE = 28;
inline constexpr float EDGE_MARGIN = 8;

// Where a quick-note window of `size` opens on `display`: at most the
// display less 32 × 64, centred, or cascaded 28 px from `last` when that
// stays 8 px inside the display's right and bottom edges.
fw::Bounds quick_note_bounds(fw::Size size, const std::optional<fw::Display>& display,
                             const std::optional<fw::Bounds>& last);

// Opens a quick-note window on `document_id`, or on a new empty document.
// The settings are read on the library worker; the window opens in its answer.
void open_quick_note_window(std::optional<std::string> document_id, fw::App& app);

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
