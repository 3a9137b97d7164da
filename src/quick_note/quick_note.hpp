#pragma once
// Quick-note windows: further workspace windows beside the main one, each on
// a new empty document or one the caller names, placed centred on their
// display or cascaded from the last one still open; and the system-wide
// quick-note hot key, which this platform does not offer.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/app.hpp"
#include "framework/app/window.hpp"
#include "src/workspace/quick_note_state.hpp"

namespace velto::quick_note {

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

// Start-up outside script mode: the QuickNew handler, then the hot key when
// the preferences ask for it.
void init(fw::App& app);
// Opens a quick-note window on `document_id`, or on a new empty document.
// The settings are read on the library worker; the window opens in its answer.
void open_quick_note_window(std::optional<std::string> document_id, fw::App& app);

}  // namespace velto::quick_note
