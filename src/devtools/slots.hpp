#pragma once
// Process-wide slots through which a developer script stands in for the
// system clipboard, the file dialogs and a render-time measurement. The
// script runner writes them; the editor, the import and the export read
// them. Each slot has its own lock, held only to move or copy its content.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velto::devtools {

// What a script put on the clipboard; paste works on a copy of it.
struct ScriptedClipboard {
    std::optional<std::string> html;
    std::string text;
    bool operator==(const ScriptedClipboard&) const = default;
};

// Nanoseconds spent in the editor's render, summed over every render; the
// step benchmark sets it to 0 before a draw and reads it after.
std::atomic<std::uint64_t>& editor_render_nanos();

// The queued answer for the next file dialog, taken out of the slot: none
// when no list is queued (the caller asks the user as usual). The list may
// be empty, or hold empty paths, as the script wrote it.
std::optional<std::vector<std::filesystem::path>> take_queued_path();
// Replaces any list still queued.
void queue_paths(std::vector<std::filesystem::path> paths);

// The scripted clipboard, left in its slot for later pastes.
std::optional<ScriptedClipboard> scripted_clipboard();
// Fills one part ("html" for the html, any other kind for the text) and
// keeps the other part of what was there, so a text clip and an html clip
// in either order give both.
void fill_scripted_clipboard(std::string_view kind, std::string content);
// The merge fill_scripted_clipboard applies.
ScriptedClipboard merge_clipboard(std::optional<ScriptedClipboard> previous, std::string_view kind,
                                  std::string content);
// Empties both slots (a fresh run, tests).
void clear_slots();

}  // namespace velto::devtools
