#pragma once
// Theme files: the CSS they are written in, the registry of built-in and
// user themes, and the watched listing of the themes folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/theme/theme.hpp"

namespace velto::themes {

using theme::rgba_to_hsla;

// ---- value syntax ----

// Custom property name (lower case, "--" first) to its value text.
using CssVariables = std::map<std::string, std::string, std::less<>>;

// A var() expansion never grows a value beyond this many bytes; a theme
// file that tries is left with its references as written.
inline constexpr std::size_t MAX_VAR_EXPANSION = 16 * 1024;

std::string resolve_css_var(std::string_view text, const CssVariables& variables, int depth = 0);
std::string normalize_selector(std::string_view selector);
std::optional<Hsla> parse_css_color(std::string_view text);
std::optional<float> parse_css_length(std::string_view text, float em_base, bool bare_allowed, float bare_base);

// ---- CSS parser ----

// The installed font family names, asked for only when a font-family value
// names a family that is neither a generic alias nor a "." system name.
using FontProvider = std::function<const std::vector<std::string>&()>;

struct ThemeParse {
    Theme theme;
    std::optional<std::string> name;
    std::optional<std::string> name_en;
    std::optional<std::string> author;
    std::optional<std::string> description;
    std::vector<std::string> problems;  // sorted by bytes, no repeats
    bool operator==(const ThemeParse&) const = default;
};

std::optional<std::pair<std::string, std::string>> split_css_declaration(std::string_view piece);
std::string meta_text(std::string_view value, const CssVariables& variables);
std::expected<ThemeParse, std::string> parse_theme_css(std::string_view text, const FontProvider& fonts = {});

// ---- registry ----

// The built-in theme names in table order; their texts come from the
// application's embedded assets through install_builtin_themes.
inline constexpr std::array<std::string_view, 4> BUILTIN_THEME_NAMES = {"craft", "feishu", "notion", "obsidian"};

struct BuiltinTheme {
    std::string name;
    std::string css;
    bool operator==(const BuiltinTheme&) const = default;
};

// Installed once at start-up, before the first load, from the asset table.
void install_builtin_themes(std::vector<BuiltinTheme> rows);
std::vector<BuiltinTheme> builtin_themes();
std::optional<std::string> builtin_css(std::string_view name);

struct ThemeEntry {
    std::string name;
    std::string display_name;
    std::vector<std::string> problems;
    std::optional<std::string> display_name_en;
    std::optional<std::string> author;
    std::optional<std::string> description;
    std::optional<std::filesystem::path> path;
    std::shared_ptr<const Theme> theme;
    std::optional<std::string> builtin_css;
    bool edited = false;
    bool operator==(const ThemeEntry&) const = default;
};

ThemeEntry make_theme_entry(std::string name, std::string_view css, std::optional<std::filesystem::path> path,
                            std::optional<std::string> builtin, ThemeParse parse);

// Lists the installed font families; the registry asks at most once per load.
using FontSource = std::function<std::vector<std::string>()>;

// The registry and the errors of its last load, each behind its own lock.
struct Registry {
    std::shared_mutex mutex;
    std::vector<ThemeEntry> entries;
};
Registry& REGISTRY();
std::vector<ThemeEntry> registry_entries();  // a copy taken under the read lock
bool full_registry();

void load_theme_registry(std::string_view name, bool all, const FontSource& fonts = {});
std::string set_current_theme(std::string_view name);
std::vector<std::string> load_errors();

std::filesystem::path themes_folder();
std::expected<void, std::string> remove_theme_file(std::string_view name);
std::expected<std::filesystem::path, std::string> editable_theme_file(std::string_view name);
std::expected<std::pair<std::string, std::filesystem::path>, std::string> copy_theme(std::string_view name);

// ---- the watched listing of the themes folder ----

struct ThemeFile {
    std::filesystem::path path;
    // Last-write time in nanoseconds since the epoch of the file clock.
    std::uint64_t modified = 0;
    std::uint64_t size = 0;
    bool operator==(const ThemeFile&) const = default;
};

// The folder's "*.css" files (the extension exactly lower case), by path,
// then time, then size; empty when the folder cannot be read. Touches no
// shared state, so it may run on any thread.
std::vector<ThemeFile> list_theme_files(const std::filesystem::path& folder);
std::vector<ThemeFile> list_theme_files();

// The text of a copy: the --theme-name line renamed, --theme-name-en dropped,
// line feeds only, ending in one.
std::string rename_theme_text(std::string_view css, std::string_view display_name);

}  // namespace velto::themes
