#pragma once

// The default binding tables, the user's overrides in shortcuts.json, the
// keymap built from both, labels and rows for the shortcuts page, and the
// one entry point for changing a shortcut.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/input/actions.hpp"
#include "framework/input/keymap.hpp"

namespace velto::shortcuts {

// One binding of a default table as written there ("cmd-" chords).
struct ChordSpec {
    std::string_view chord;
    std::string_view action;
    std::optional<std::string_view> context;
};

// The editor's batches in binding order: the 34 moves for "Editor", the same
// for "EditorRO", the 53 editing chords, then the 3 Windows-style clipboard keys.
std::vector<std::vector<ChordSpec>> editor_binding_batches();
// The four bindings that hold in every window.
std::span<const ChordSpec> global_binding_specs();

// Binds a table in this platform's form (see keys.hpp), one batch. Fails on an
// unknown action name; a chord left out here is skipped.
std::expected<void, std::string> bind_localized(fw::Keymap& keymap, const fw::ActionRegistry& registry,
                                                std::span<const ChordSpec> table);
std::expected<void, std::string> default_editor_bindings(fw::Keymap& keymap, const fw::ActionRegistry& registry);
std::expected<void, std::string> global_bindings(fw::Keymap& keymap, const fw::ActionRegistry& registry);

// Action name -> sequence text; "" takes the action's keys away. Byte order,
// which is also the file's member order.
using Overrides = std::map<std::string, std::string, std::less<>>;

struct DefaultBinding {
    fw::KeyBinding binding;
    std::string action;
};

struct Shortcuts {
    // The keymap as it stood when the shortcuts were loaded; never changes.
    std::vector<DefaultBinding> defaults;
    Overrides overrides;
    std::filesystem::path file;
    // The file on disk held something that could not be read back whole; it is
    // set aside before the next write so nothing the user wrote is lost.
    bool file_damaged = false;
};

struct ReadOverrides {
    Overrides map;
    bool damaged = false;
};

// Keeps every member whose value is a string; anything else (other values, a
// repeated name, text that is not one JSON object) marks the file damaged.
ReadOverrides parse_overrides(std::string_view bytes);
// Two-space pretty form, names sorted, "{}" when empty, no final line feed.
std::string write_overrides(const Overrides& map);

std::filesystem::path shortcuts_file();  // shortcuts.json in the library root

// Reads `file`; a missing file is no overrides, an unreadable one counts as damaged.
ReadOverrides read_overrides_file(const std::filesystem::path& file);
// Sets a damaged file aside as "<file>.corrupt-<unix ms>", then writes `map`
// through the safe-write helper; clears `file_damaged` once written.
std::expected<void, std::string> save_shortcuts(Shortcuts& shortcuts, const Overrides& map);

// Captures the keymap's bindings (already in this platform's form) as the
// defaults, reads `file` and installs the keymap from both.
Shortcuts load_shortcuts(fw::Keymap& keymap, const fw::ActionRegistry& registry, std::filesystem::path file);
// Rebinds the whole keymap from the defaults and the overrides and refreshes
// the copy that hints read.
void install_keymap(const Shortcuts& shortcuts, fw::Keymap& keymap);

// Read afresh from the file: its "global" member, else "cmd-space".
std::string global_hotkey(const std::filesystem::path& file);
std::string default_keys_text(std::span<const DefaultBinding> defaults, std::string_view action);
std::vector<std::string> overridden_actions(const Overrides& map);
// The caller's default unless the user overrode the action; the returned text
// lives for the rest of the run.
std::string_view shortcut_hint(std::string_view action, std::string_view default_hint);

struct ActionLabel {
    int group = 0;
    std::string zh;
    std::string en;
    bool operator==(const ActionLabel&) const = default;
};

struct ShortcutRow {
    std::string action;
    std::string label;
    std::string keys;
    bool operator==(const ShortcutRow&) const = default;
};

// Looked up by the part after the last "::", so field::Copy shares editor::Copy's label.
std::optional<ActionLabel> action_label(std::string_view action);
std::vector<std::string> action_labels(std::span<const std::string> actions);
std::string_view group_title(int group);
std::vector<ShortcutRow> shortcut_rows(const Shortcuts* shortcuts);

// Why a recorded sequence was refused: its first stroke holds none of Ctrl,
// Alt and the platform key. The recorder checks the same rule as it records.
inline constexpr std::string_view FIRST_STROKE_ZH = "第一组请包含 ⌘、⌃ 或 ⌥";
inline constexpr std::string_view FIRST_STROKE_EN = "Start with ⌘, ⌃ or ⌥";

bool sequence_starts_with(std::span<const fw::Keystroke> sequence, std::span<const fw::Keystroke> prefix);
std::vector<std::string> conflicting_actions(const Shortcuts& shortcuts, std::string_view action,
                                             std::string_view text);

// Saves a recorded sequence (`keys` non-empty), clears the action (`keys`
// empty) or restores its default (no `keys`); actions whose keys clash lose
// them. On success the file, `shortcuts` and `keymap` all changed; on failure
// none did. The caller redraws the windows.
std::expected<void, std::string> set_shortcut(Shortcuts& shortcuts, fw::Keymap& keymap, std::string_view action,
                                              std::optional<std::string_view> keys);

}  // namespace velto::shortcuts
