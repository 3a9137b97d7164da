/*
 * Keeps the process-wide list of themes, built from the bundled rows and the .css files in the
 * themes folder, and chooses the current one. install_builtin_themes has to run before
 * load_theme_registry, which copies the rows, builds a new list off to the side, swaps it in under
 * a lock and then installs the chosen theme. Readers get copies made under a shared lock. The
 * functions that delete, create or copy files look themes up in the list but don't change it, so
 * their effect shows only after another load.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include <fmt/format.h>

#include "core/i18n/i18n.hpp"
#include "core/store/files.hpp"
#include "core/themes/themes.hpp"
#include "core/utf8/utf8.hpp"

namespace velto::themes {

namespace fs = std::filesystem;

namespace {

// The mutex guards rows; access goes through builtins(), whose static is built on first use and so
// doesn't depend on initialization order.
struct Builtins {
    std::shared_mutex mutex;
    std::vector<BuiltinTheme> rows;
};

Builtins& builtins() {
    static Builtins b;
    return b;
}

// Holds the failures of the last load only, since each load replaces the whole list.
struct LoadErrors {
    std::shared_mutex mutex;
    std::vector<std::string> errors;
};

LoadErrors& LOAD_ERRORS() {
    static LoadErrors e;
    return e;
}

std::atomic<bool>& FULL_REGISTRY() {
    static std::atomic<bool> full{false};
    return full;
}

// Reads in binary mode so line endings arrive unchanged, which matters when the text is compared
// with the bundled CSS. Error texts leave out the file name; the callers add it.
std::expected<std::string, std::string> read_utf8(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(fmt::format("无法打开文件（{}）", std::strerror(errno)));
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // Only the input stream is checked: copying an empty file sets the fail bit on buffer, yet it
    // must still read as empty text.
    if (in.bad()) return std::unexpected(fmt::format("无法读取文件（{}）", std::strerror(errno)));
    std::string text = std::move(buffer).str();
    if (!utf8::is_valid(text)) return std::unexpected(std::string("文件不是有效的 UTF-8 文本"));
    return text;
}

// True only if the status can be read and the path exists. Links are followed, so one with a
// missing target counts as absent.
bool metadata_readable(const fs::path& path) {
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    return !ec && st.type() != fs::file_type::not_found;
}

// The installed families, fetched the first time a user file asks.
class LazyFonts {
public:
    explicit LazyFonts(const FontSource& source) : source_(source) {}
    FontProvider provider() {
        // Captures this and returns a reference to list_, so the LazyFonts object must outlive the
        // provider and everything that holds the list.
        return [this]() -> const std::vector<std::string>& {
            // A flag rather than an emptiness test, so a source that returns no families isn't
            // asked again for each file.
            if (!fetched_) {
                fetched_ = true;
                if (source_) list_ = source_();
            }
            return list_;
        };
    }

private:
    const FontSource& source_;
    bool fetched_ = false;
    std::vector<std::string> list_;
};

// Replaces in place, so a user file takes the position of the bundled theme it overrides and names
// stay unique in the list.
void upsert(std::vector<ThemeEntry>& list, ThemeEntry entry) {
    auto it = std::ranges::find(list, entry.name, &ThemeEntry::name);
    if (it != list.end()) *it = std::move(entry);
    else list.push_back(std::move(entry));
}

// Accepts only a single path component, so a name joined to the themes folder can't lead into
// another one.
bool plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool is_builtin_name(std::string_view name) {
    return std::ranges::find(BUILTIN_THEME_NAMES, name) != BUILTIN_THEME_NAMES.end();
}

// The pointer is valid only while the list is unchanged, so callers hold the registry lock for as
// long as they use it.
const ThemeEntry* find_entry(const std::vector<ThemeEntry>& list, std::string_view name) {
    auto it = std::ranges::find(list, name, &ThemeEntry::name);
    return it == list.end() ? nullptr : &*it;
}

std::expected<void, std::string> make_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(fmt::format("无法创建文件夹 {}：{}", folder.string(), ec.message()));
    return {};
}

}  // namespace

void install_builtin_themes(std::vector<BuiltinTheme> rows) {
    std::unique_lock lock(builtins().mutex);
    builtins().rows = std::move(rows);
}

std::vector<BuiltinTheme> builtin_themes() {
    std::shared_lock lock(builtins().mutex);
    return builtins().rows;
}

std::optional<std::string> builtin_css(std::string_view name) {
    std::shared_lock lock(builtins().mutex);
    for (const auto& row : builtins().rows)
        if (row.name == name) return row.css;
    return std::nullopt;
}

// Combines a parse result with its source text. builtin is the bundled CSS of the same name, if
// there is one; a theme without it never counts as edited.
ThemeEntry make_theme_entry(std::string name, std::string_view css, std::optional<fs::path> path,
                            std::optional<std::string> builtin, ThemeParse parse) {
    ThemeEntry entry;
    entry.edited = builtin && *builtin != css;
    // Unedited base themes draw straight from the key table, so a default
    // changed in a later version reaches users who never touched the file.
    if (!entry.edited && (name == "craft" || name == "feishu"))
        entry.theme = std::make_shared<const Theme>(Theme::with_base(parse.theme.base));
    else entry.theme = std::make_shared<const Theme>(std::move(parse.theme));
    // Must come before name is moved from on the next line.
    entry.display_name = parse.name ? *parse.name : name;
    entry.name = std::move(name);
    entry.problems = std::move(parse.problems);
    entry.display_name_en = std::move(parse.name_en);
    entry.author = std::move(parse.author);
    entry.description = std::move(parse.description);
    entry.path = std::move(path);
    entry.builtin_css = std::move(builtin);
    return entry;
}

Registry& REGISTRY() {
    static Registry registry;
    return registry;
}

// The copies share their immutable Theme objects, so they stay usable after the registry is
// replaced.
std::vector<ThemeEntry> registry_entries() {
    std::shared_lock lock(REGISTRY().mutex);
    return REGISTRY().entries;
}

bool full_registry() { return FULL_REGISTRY().load(); }

fs::path themes_folder() { return store::library_root() / "themes"; }

// With all set, loads every bundled theme and every .css file; otherwise only those called name.
// The full set is not needed to show one theme, and full_registry tells callers which kind of load
// came last.
void load_theme_registry(std::string_view name, bool all, const FontSource& font_source) {
    std::vector<ThemeEntry> list;
    std::vector<std::string> errors;
    LazyFonts fonts(font_source);
    const fs::path folder = themes_folder();
    // Works on a copy, so the lock isn't held while themes are parsed.
    const std::vector<BuiltinTheme> rows = builtin_themes();

    for (const BuiltinTheme& row : rows) {
        if (!all && row.name != name) continue;
        auto parsed = parse_theme_css(row.css);
        if (!parsed) {
            std::fprintf(stderr, "bundled theme %s: %s\n", row.name.c_str(), parsed.error().c_str());
            continue;
        }
        list.push_back(make_theme_entry(row.name, row.css, std::nullopt, row.css, std::move(*parsed)));
    }

    std::vector<fs::path> candidates;
    if (all) {
        std::error_code ec;
        // A missing folder sets ec and ends the loop at once, which simply leaves no user themes.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& p = it->path();
            if (p.extension() == ".css") candidates.push_back(p);
        }
        // Directory order is unspecified; sorting gives the same list on each load.
        std::ranges::sort(candidates);
    } else if (plain_file_name(name)) {
        fs::path p = folder / fmt::format("{}.css", name);
        if (metadata_readable(p)) candidates.push_back(p);
    }

    // Returns the raw text along with the parse, because make_theme_entry needs it to detect
    // edits. Failures are recorded under the file name and don't stop the load.
    auto load_file = [&](const fs::path& path,
                         std::string_view file_name) -> std::optional<std::pair<std::string, ThemeParse>> {
        auto css = read_utf8(path);
        if (!css) {
            errors.push_back(fmt::format("{}: {}", file_name, css.error()));
            return std::nullopt;
        }
        auto parsed = parse_theme_css(*css, fonts.provider());
        if (!parsed) {
            errors.push_back(fmt::format("{}: {}", file_name, parsed.error()));
            return std::nullopt;
        }
        return std::pair{std::move(*css), std::move(*parsed)};
    };

    for (const fs::path& path : candidates) {
        std::string file_name = utf8::repair(path.filename().string());
        // The stem becomes the theme name, repaired to valid UTF-8 for display and lookup, while
        // the original path is kept for file access.
        std::string stem = utf8::repair(path.stem().string());
        auto loaded = load_file(path, file_name);
        // A file that fails to load leaves the bundled theme of that name in the list.
        if (!loaded) continue;
        std::optional<std::string> builtin;
        for (const auto& row : rows)
            if (row.name == stem) builtin = row.css;
        upsert(list, make_theme_entry(stem, loaded->first, path, std::move(builtin), std::move(loaded->second)));
    }

    // The projection is false only for feishu, and false sorts first: craft, feishu, x becomes
    // feishu, craft, x. The stable sort keeps the others in order.
    std::ranges::stable_sort(list, std::less<>{}, [](const ThemeEntry& e) { return e.name != "feishu"; });

    // Nothing matched or loaded, so fall back to craft, and let the user's own craft.css replace
    // the bundled one if it loads.
    if (list.empty()) {
        std::optional<std::string> craft = builtin_css("craft");
        if (craft)
            if (auto parsed = parse_theme_css(*craft))
                list.push_back(make_theme_entry("craft", *craft, std::nullopt, *craft, std::move(*parsed)));
        fs::path user = folder / "craft.css";
        // When name is craft, its file was already tried above, and a second attempt would only
        // repeat the error.
        if (name != "craft" && metadata_readable(user))
            if (auto loaded = load_file(user, "craft.css")) {
                ThemeEntry entry = make_theme_entry("craft", loaded->first, user, craft, std::move(loaded->second));
                if (list.empty()) list.push_back(std::move(entry));
                else list.front() = std::move(entry);
            }
    }

    FULL_REGISTRY().store(all);
    {
        // The scope releases the lock before set_current_theme locks the same mutex; shared_mutex
        // is not recursive, so holding on to it would deadlock.
        std::unique_lock lock(REGISTRY().mutex);
        REGISTRY().entries = std::move(list);
    }
    {
        std::unique_lock lock(LOAD_ERRORS().mutex);
        LOAD_ERRORS().errors = std::move(errors);
    }
    set_current_theme(name);
}

// Returns the name of the theme actually installed, which is the first entry if name is unknown.
// With an empty registry it returns "craft" and installs nothing.
std::string set_current_theme(std::string_view name) {
    std::shared_lock lock(REGISTRY().mutex);
    const auto& entries = REGISTRY().entries;
    if (entries.empty()) return "craft";
    const ThemeEntry* entry = find_entry(entries, name);
    if (!entry) entry = &entries.front();
    install_current_theme(entry->theme);
    FEISHU_BASE.store(entry->theme->base == 1);
    return entry->name;
}

std::vector<std::string> load_errors() {
    std::shared_lock lock(LOAD_ERRORS().mutex);
    return LOAD_ERRORS().errors;
}

// A theme without a file, or an unknown name, counts as success, and so does a file that is
// already gone.
std::expected<void, std::string> remove_theme_file(std::string_view name) {
    std::shared_lock lock(REGISTRY().mutex);
    const ThemeEntry* entry = find_entry(REGISTRY().entries, name);
    if (!entry || !entry->path) return {};
    std::error_code ec;
    fs::remove(*entry->path, ec);
    if (ec) return std::unexpected(fmt::format("无法删除 {}：{}", entry->path->string(), ec.message()));
    return {};
}

// Returns the theme's file, creating it from the bundled CSS if there is none. The text is written
// unaltered, so a reload doesn't mark the theme as edited until the user changes it.
std::expected<fs::path, std::string> editable_theme_file(std::string_view name) {
    std::shared_lock lock(REGISTRY().mutex);
    const ThemeEntry* entry = find_entry(REGISTRY().entries, name);
    if (!entry) return std::unexpected(std::string("no such theme"));
    if (entry->path) return *entry->path;
    if (!plain_file_name(name)) return std::unexpected(std::string("no such theme"));
    fs::path folder = themes_folder();
    if (auto made = make_folder(folder); !made) return std::unexpected(made.error());
    fs::path path = folder / fmt::format("{}.css", name);
    // A file of that name that failed to load is the user's work: hand it
    // back for fixing instead of writing over it.
    if (metadata_readable(path)) return path;
    if (auto written = store::write_atomic(path, entry->builtin_css.value_or("")); !written)
        return std::unexpected(written.error());
    return path;
}

// Rewrites line by line and ends each line with a plain newline, even if the source had CRLF or no
// final newline. Text without a --theme-name line gets no new one.
std::string rename_theme_text(std::string_view css, std::string_view display_name) {
    std::string out;
    out.reserve(css.size() + display_name.size());
    std::size_t start = 0;
    while (start < css.size()) {
        std::size_t lf = css.find('\n', start);
        std::string_view line = css.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
        start = lf == std::string_view::npos ? css.size() : lf + 1;
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        std::string_view body = utf8::trim_start(line);
        // The colon in the prefix keeps --theme-name-en from matching here. That line is dropped
        // below, as it would still carry the old theme's name.
        if (body.starts_with("--theme-name:")) out += fmt::format("  --theme-name: \"{}\";\n", display_name);
        else if (!body.starts_with("--theme-name-en:")) out.append(line).append("\n");
    }
    return out;
}

std::expected<std::pair<std::string, fs::path>, std::string> copy_theme(std::string_view name) {
    std::shared_lock lock(REGISTRY().mutex);
    const ThemeEntry* entry = find_entry(REGISTRY().entries, name);
    if (!entry) return std::unexpected(std::string("no such theme"));
    std::string source;
    if (!entry->path) {
        source = entry->builtin_css.value_or("");
    } else {
        auto read = read_utf8(*entry->path);
        if (!read) return std::unexpected(fmt::format("{}: {}", entry->path->filename().string(), read.error()));
        source = std::move(*read);
    }
    fs::path folder = themes_folder();
    if (auto made = make_folder(folder); !made) return std::unexpected(made.error());
    std::string new_name;
    fs::path path;
    // Tries craft-copy, then craft-copy-2 and so on. Names reserved for bundled themes are skipped
    // too, since a file called that would override the bundled theme.
    for (std::uint64_t n = 1;; ++n) {
        new_name = n == 1 ? fmt::format("{}-copy", entry->name) : fmt::format("{}-copy-{}", entry->name, n);
        path = folder / fmt::format("{}.css", new_name);
        if (!metadata_readable(path) && !is_builtin_name(new_name)) break;
    }
    std::string display = fmt::format("{} {}", entry->display_name, i18n::english() ? "copy" : "副本");
    if (auto written = store::write_atomic(path, rename_theme_text(source, display)); !written)
        return std::unexpected(written.error());
    return std::pair{std::move(new_name), std::move(path)};
}

}  // namespace velto::themes
