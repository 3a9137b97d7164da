/*
 * Keeps the one installed Preferences record and turns it into JSON and back. Loading parses the
 * file and passes the result to preferences_apply, which sets the process-wide flags, selects the
 * theme and stores the record behind a shared mutex. Reading the record loads it on first use.
 * Writing touches the disk alone, so a change that should both last and take effect needs
 * preferences_write and preferences_apply.
 */
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "core/settings/settings.hpp"
#include "core/store/files.hpp"
#include "core/store/json.hpp"
#include "core/themes/themes.hpp"

namespace velto::settings {

namespace {

namespace json = store::json;

// `prefs` stays empty until the first apply, which tells "not loaded yet" from a record of
// defaults.
struct Installed {
    std::shared_mutex mutex;
    std::optional<Preferences> prefs;
};

Installed& PREFERENCES() {
    static Installed installed;
    return installed;
}

// Selecting takes the registry's own lock and sets the feishu flag from the
// chosen theme's base; with the registry still empty it changes nothing.
void select_theme(const std::string& name) { (void)themes::set_current_theme(name); }

using json::assign;

// Positions matter: parse_preferences uses them to index `required` and `flags`, and tests for 0
// and 6 by number. A field added here must be added there at the same place.
constexpr std::string_view FIELDS[] = {"theme",        "feishu",      "english",   "remote_images",
                                       "quick_hotkey", "auto_update", "appearance"};

}  // namespace

std::string Preferences::theme_name() const {
    if (!theme.empty()) return theme;
    return feishu ? "feishu" : "craft";
}

std::filesystem::path preferences_path() { return store::library_root() / "preferences.json"; }

std::expected<Preferences, std::string> parse_preferences(std::string_view bytes) {
    auto tree = json::parse_strict(bytes);
    if (!tree) return std::unexpected(tree.error());
    if (tree->kind != json::Value::Kind::object && tree->kind != json::Value::Kind::array) {
        return std::unexpected(std::string("expected struct Preferences"));
    }
    // No key is required, so one that is left out keeps the member's default.
    static constexpr bool required[] = {false, false, false, false, false, false, false};
    Preferences p;
    // The null entries stand at the two text fields, which the callback handles before it would
    // dereference them.
    bool* flags[] = {nullptr, &p.feishu, &p.english, &p.remote_images, &p.quick_hotkey, &p.auto_update, nullptr};
    auto r = json::read_record(*tree, "struct Preferences", FIELDS, required,
                               [&](std::size_t f, const json::Value& v) -> std::expected<void, std::string> {
                                   if (f == 0) return assign(p.theme, json::to_string(v));
                                   if (f == 6) return assign(p.appearance, json::to_string(v));
                                   return assign(*flags[f], json::to_bool(v));
                               });
    if (!r) return std::unexpected(r.error());
    return p;
}

// Keys go out in the order of FIELDS, so equal records give equal bytes.
std::string write_preferences(const Preferences& p) {
    std::string out;
    json::ObjectWriter w(out, 0);
    auto flag = [&](std::string_view key, bool v) {
        w.key(key);
        out += v ? "true" : "false";
    };
    w.key("theme");
    out += json::quote(p.theme);
    flag("feishu", p.feishu);
    flag("english", p.english);
    flag("remote_images", p.remote_images);
    flag("quick_hotkey", p.quick_hotkey);
    flag("auto_update", p.auto_update);
    w.key("appearance");
    out += json::quote(p.appearance);
    w.finish();
    return out;
}

void preferences_load() {
    Preferences prefs;
    // A missing file and a malformed one end alike: the defaults are applied, and a record is
    // installed either way.
    if (auto bytes = store::read_file(preferences_path())) {
        if (auto parsed = parse_preferences(*bytes)) prefs = std::move(*parsed);
    }
    preferences_apply(prefs);
}

Preferences preferences_get() {
    {
        // This shared lock must end before preferences_load, which takes the same mutex
        // exclusively through preferences_apply and would otherwise wait for its own thread.
        std::shared_lock lock(PREFERENCES().mutex);
        if (PREFERENCES().prefs) return *PREFERENCES().prefs;
    }
    // Two threads may both find nothing and both load; the later apply stands.
    preferences_load();
    std::shared_lock lock(PREFERENCES().mutex);
    return PREFERENCES().prefs.value_or(Preferences{});
}

std::expected<void, std::string> preferences_write(const Preferences& prefs) {
    const std::filesystem::path root = store::library_root();
    std::error_code ec;
    // A folder that already exists is no error, so `ec` reports real failures alone.
    if (!root.empty()) std::filesystem::create_directories(root, ec);
    if (ec) return std::unexpected(store::io_error("无法创建", root, ec.value()).message);
    {
        store::LockGuard lock = store::lock_folder(root);
        if (auto w = store::write_atomic(preferences_path(), write_preferences(prefs)); !w) return w;
    }
    return {};
}

void preferences_apply(const Preferences& prefs) {
    // The theme comes after this store because selecting it may set the feishu flag again from the
    // theme's own base; with an empty registry, the value stored here remains.
    FEISHU.store(prefs.feishu, std::memory_order_relaxed);
    ENGLISH.store(prefs.english, std::memory_order_relaxed);
    // Selecting takes the registry's own lock; it must not nest in ours.
    select_theme(prefs.theme_name());
    std::unique_lock lock(PREFERENCES().mutex);
    PREFERENCES().prefs = prefs;
}

}  // namespace velto::settings
