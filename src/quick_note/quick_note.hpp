#pragma once
// Start-up of quick notes outside script mode: the QuickNew action and the
// system-wide quick-note hot key, which this platform does not offer. The
// windows themselves open through quick_note_state.hpp, which the sidebar's
// row menu reaches too.

#include "framework/app/app.hpp"
#include "src/workspace/quick_note_state.hpp"

namespace velto::quick_note {

// Start-up outside script mode: the QuickNew handler, then the hot key when
// the preferences ask for it.
void init(fw::App& app);

}  // namespace velto::quick_note
