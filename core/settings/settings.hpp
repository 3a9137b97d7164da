#pragma once
// The user's preferences in "preferences.json" of the library folder, and
// the texts that depend on them (translated messages, display titles).

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/flags/flags.hpp"

namespace velto::settings {

// The user's application-wide choices, kept in "preferences.json" of the
// library folder.
struct Preferences {
    // Empty when none was chosen.
    std::string theme;
    // The chosen theme is built on the feishu base (else the craft base).
    bool feishu = true;
    bool english = true;
    bool remote_images = true;
    bool quick_hotkey = true;
    bool auto_update = true;
    // "light", "dark", anything else follows the system.
    std::string appearance;

    // `theme` as it is when set, else the built-in theme of the base.
    std::string theme_name() const;

    bool operator==(const Preferences&) const = default;
};

std::filesystem::path preferences_path();

// Strict: a BOM, trailing text, a repeated known key or a value of the wrong
// type fails the whole read; unknown keys are skipped.
std::expected<Preferences, std::string> parse_preferences(std::string_view bytes);
// The exact file text: seven keys in order, two-space indent, no final
// line feed.
std::string write_preferences(const Preferences& prefs);

// Reads the file and installs it, or the defaults when it cannot be read.
// Never fails, never writes.
void preferences_load();
// A copy of the installed record, loading it first when none is.
Preferences preferences_get();
// Writes the file safely under the library lock; installs nothing, so it may
// run off the UI thread while the installed record stays what it was.
std::expected<void, std::string> preferences_write(const Preferences& prefs);
// Sets the two flags, selects the theme, then installs the record.
void preferences_apply(const Preferences& prefs);

// A library message in the interface language: the store's fourteen
// templates are matched with their values carried over, everything else
// goes through the general translation.
std::string translate_message(std::string_view text);

// The title trimmed of Unicode white space, or "未命名文档" / "Untitled"
// when nothing is left.
std::string display_title(std::string_view title);

// Opens a local file with the desktop's handler. The platform builds the
// file URL from the path, so names with "#", "?" or "%" open as they are;
// no shell is involved. With KZV_SCRIPT present it only reports the path.
void open_local_file(const std::filesystem::path& path);
void set_local_file_opener(std::function<void(const std::filesystem::path&)> opener);

}  // namespace velto::settings
