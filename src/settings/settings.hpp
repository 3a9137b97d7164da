#pragma once
// The settings page and everything a preference change sets off: the change
// operations with their background saves, the refresh of every open window,
// the page with its navigation, sections and controls, the theme menu rows,
// the watcher of the themes folder, the appearance preview and the update
// section and pill. The page reaches the window's root view only through
// `Host`, so it opens alone in a test window.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/settings.hpp"
#include "core/themes/themes.hpp"
#include "core/update/update.hpp"
#include "framework/app/app.hpp"
#include "framework/app/elements.hpp"
#include "framework/app/retained.hpp"
#include "framework/app/window.hpp"

namespace velto::settings {

enum class SettingsSection : std::uint8_t { General = 0, Appearance = 1, Shortcuts = 2, Library = 3, About = 4 };

// "通用" / "General" and so on, by the English flag.
std::string_view section_title(SettingsSection section);
// The navigation's entries in order; the absent entry is the trash page.
std::span<const std::optional<SettingsSection>> nav_entries();
// "settings-nav-Some(General)" … "settings-nav-None".
std::string nav_id(std::optional<SettingsSection> entry);

// Main page codes of the window: 1 home, 2 trash, 3 settings.
inline constexpr std::uint8_t PAGE_HOME = 1;
inline constexpr std::uint8_t PAGE_TRASH = 2;
inline constexpr std::uint8_t PAGE_SETTINGS = 3;

// What the page keeps in the window's root view between frames.
struct SettingsState {
    SettingsSection section = SettingsSection::General;
    // Present while the theme menu is open: the highlighted row's name.
    std::optional<std::string> theme_menu;
    // The picker's bounds at its last layout; the menu is placed by them.
    std::shared_ptr<std::optional<fw::Bounds>> theme_picker_bounds = std::make_shared<std::optional<fw::Bounds>>();
    std::shared_ptr<fw::ScrollHandle> scroll = std::make_shared<fw::ScrollHandle>();
};

// A preference write run off the UI thread, and its answer on the UI thread.
using PreferenceWrite = std::function<std::expected<void, std::string>()>;
using PreferenceWritten = std::function<void(std::expected<void, std::string>, fw::App&)>;
// Where writes run. The library folder's lock is one per process, so a write
// must not run beside another writer of the folder; by default it runs on
// the background pool.
using WriteRunner = std::function<void(fw::App&, PreferenceWrite, PreferenceWritten)>;
WriteRunner background_writes();

class Host;
// Reaches a host later (from a listener, a timer or a background answer);
// false when its window is gone. Never called on the host being updated.
using HostRef = std::function<bool(fw::App&, const std::function<void(Host&)>&)>;

// The narrow interface of the window's root view that the page drives.
class Host {
public:
    virtual ~Host() = default;
    virtual fw::App& app() = 0;
    virtual HostRef handle() = 0;
    virtual SettingsState& settings_state() = 0;
    virtual std::uint8_t page() const = 0;
    virtual void set_page(std::uint8_t page) = 0;
    virtual bool sidebar_visible() const = 0;
    virtual void set_sidebar_visible(bool visible) = 0;
    virtual void show_error(std::string text) = 0;
    // Redraws this host's window.
    virtual void redraw() = 0;
    // Brings this window's fields and editor up to date with the installed
    // preferences (placeholders, laid-out text, heading numbers, popover).
    virtual void refresh_after_preferences() = 0;
    // Runs `fn` on every other open window's host, each through its own
    // window update; windows that closed are skipped.
    virtual void for_each_other_host(const std::function<void(Host&)>& fn) = 0;
    // The runner of preference writes (kept past the host for queued writes).
    virtual WriteRunner write_runner() { return background_writes(); }
    // Builds the menu bar again in the interface language.
    virtual void rebuild_menus() {}
    // The quick-note hot key was switched on (registered again) or off
    // (its remembered error cleared).
    virtual void quick_hotkey_changed(bool /*on*/) {}
    // The shortcut page's pieces: ending a recording, its message, its
    // header (search box and "Reset all") and its content.
    virtual void end_shortcut_recording() {}
    virtual void clear_shortcut_message() {}
    virtual std::optional<fw::AnyElement> shortcuts_header(fw::Window&) { return std::nullopt; }
    virtual std::optional<fw::AnyElement> shortcuts_content(fw::Window&) { return std::nullopt; }
    virtual void reset_all_shortcuts() {}
};

// ---- preference changes ----

// Builds the changed record on the UI thread from the record last asked for
// and writes it on the background pool, one write at a time. On success the
// record is installed and the windows are brought up to date; on failure the
// host shows "设置保存失败: …" (by the flag at that moment) and nothing changes.
void update_preferences(Host& host, const std::function<void(Preferences&)>& change);
void set_language(Host& host, std::size_t index);
void toggle_auto_update(Host& host);
void toggle_remote_images(Host& host);
void set_appearance(Host& host, std::size_t index);
void toggle_quick_hotkey(Host& host);
void save_theme_preference(Host& host, std::string name, bool feishu);
// Whether a preference write is in flight (benchmarks and tests wait on it).
bool save_in_flight(fw::App& app);
// The record the next change builds on: the last one asked for, else the installed one.
Preferences requested_preferences(fw::App& app);

// The host directly, every other window through a window update, then the
// menus and a redraw of every window.
void refresh_workspaces(Host& host);

// Ends a recording, shows `section`, closes the theme menu, scrolls to the
// top, clears the shortcut message and switches to the settings page.
void open_settings_section(Host& host, SettingsSection section);

// ---- page ----

// The settings page (the window's page 3).
fw::AnyElement render_settings(Host& host, fw::Window& window);
// The caption and the rows that the sidebar shows on pages 2 and 3 between
// its top bar and its footer with the way back.
fw::AnyElement render_settings_nav_block(Host& host);
// One row per entry; `active` is the shown section's byte (any other value:
// none), `trash_active` marks the trash entry.
std::vector<fw::AnyElement> render_settings_nav(Host& host, std::span<const std::optional<SettingsSection>> entries,
                                                std::uint8_t active, bool trash_active);
fw::AnyElement render_corner_buttons(Host& host);
// Adds what the corner buttons and the update pill show to a key of a kept
// subtree that draws them.
void hash_corner_buttons(fw::KeyHasher& h, Host& host);
void hash_update_pill(fw::KeyHasher& h, fw::App& app);
fw::Div corner_button(std::string_view id, bool sidebar_visible, std::string_view icon);
// A section's card, with an optional title above it.
fw::Div section(std::optional<std::string> title, std::vector<fw::AnyElement> rows);

// ---- theme picker, menu rows and the watched theme files ----

// The current theme's entry: the registry's entry of the preference's name,
// else its first, else the bare "craft" fallback.
themes::ThemeEntry current_theme_entry();
// "内置主题" / "Built in", or the file's path, relative when inside `library`.
std::string css_description(const themes::ThemeEntry& entry, const std::filesystem::path& library);
// The menu's rows, in registry order.
std::vector<fw::AnyElement> render_theme_options(Host& host, std::span<const themes::ThemeEntry> entries,
                                                 std::string_view highlighted, std::string_view current);
// The theme menu as a deferred popover under the picker, or nothing while it
// is closed, the Appearance section is not shown or the picker was not laid out.
std::optional<fw::AnyElement> render_theme_menu(Host& host, fw::Window& window);
void picker_click(Host& host, std::string current_name);
// Chooses a theme from the menu: closes it and saves the preference.
void choose_theme(Host& host, const std::string& name);
// The open menu's keys: Up and Down move the highlight (staying at the
// ends), Enter and Space choose it, Escape closes; whether the key was taken.
bool theme_picker_key(Host& host, std::string_view key);
void remove_theme(Host& host, const std::string& name);
void duplicate_theme(Host& host, const std::string& name);
void edit_theme_css(Host& host, const std::string& name);
// Loads the registry again (in full once it was full) and refreshes.
void reload_themes(Host& host);

// The last listing of the themes folder; absent until the main window fills it.
struct ThemeFiles {
    std::mutex mutex;
    std::optional<std::vector<themes::ThemeFile>> files;
};
ThemeFiles& THEME_FILES();
// Whether `next` differs from what `THEME_FILES` held; stores it either way.
bool store_theme_files(std::vector<themes::ThemeFile> next);
// Lists the folder on the background pool, stores it and starts the watcher:
// one listing 0.8 s after the last one ended, a reload when it changed. It
// ends at the first pass that finds the host gone.
void init_theme_list(Host& host);

// ---- appearance preview ----

// The sample document drawn with `entry`'s theme at `scale`.
fw::AnyElement theme_preview(const themes::ThemeEntry& entry, float scale);
// Draws the rule over `bounds`: 0 dotted, 1 solid, 2 dashed.
void paint_rule(fw::Bounds bounds, float width, fw::Hsla color, std::uint8_t style, fw::Window& window);
// How many dots or dashes of a rule fit `length` wholly.
std::size_t rule_marks(float length, float width, std::uint8_t style);

// ---- update ----

struct UpdateView {
    std::string title;
    std::optional<std::string> detail;
    // "update-check", "update-download" or "update-install".
    std::optional<std::string> button_id;
    std::optional<std::string> button_label;
    bool operator==(const UpdateView&) const = default;
};
UpdateView update_view(const update::UpdateStatus& status);
struct PillView {
    std::string label;
    std::string tooltip;
    bool clickable = false;
    bool operator==(const PillView&) const = default;
};
std::optional<PillView> pill_view(const update::UpdateStatus& status);
fw::AnyElement render_update_section(fw::App& app);
std::optional<fw::AnyElement> render_update_pill(fw::App& app);

// ---- controls ----

// Hover looks: the text colour #1F2225 (a segment not chosen), and opacity
// 0.9 (the clickable update pill).
fw::Div row_hover_style(fw::Div element);
fw::Div pill_hover_style(fw::Div element);

fw::Div row(std::string_view label, std::optional<std::string_view> description, fw::AnyElement control);
std::vector<fw::AnyElement> section_rows(std::vector<fw::AnyElement> rows);
fw::Div toggle_switch(std::string_view id, bool on);
fw::Div segmented(std::string_view id_prefix, std::span<const std::string_view> labels, std::size_t current,
                  std::function<void(std::size_t, fw::App&)> on_choose);
fw::Div dropdown_button(std::string_view id, std::string_view label, bool open);
fw::Div button(std::string_view id, std::string_view label);
fw::Div keycap(fw::ElementId id, std::string_view label);
fw::Div keycap_with_id(std::string_view id, std::string_view label);
fw::Div shortcut_capture_field(fw::ElementId id, std::string_view keystrokes, bool recording);
fw::Div shortcut_capture_field_with_id(std::string_view id, std::string_view keystrokes, bool recording);
// The registry's errors, then "未生效：x" for the first 8 ignored entries.
std::vector<std::string> theme_message_lines(std::span<const std::string> errors, std::span<const std::string> ignored);
std::vector<fw::AnyElement> theme_messages(std::span<const std::string> errors, std::span<const std::string> ignored);

}  // namespace velto::settings
