/*
 * Keeps the user's shortcut overrides on disk, in memory and in the live keymap in step.
 * load_shortcuts copies the keymap as the defaults, reads the file and installs the combination;
 * set_shortcut later checks a change, saves it, and only then updates memory and reinstalls. Two
 * process-wide objects, each behind its own lock, serve shortcut_hint: a copy of the overrides
 * refreshed by install_keymap, and a cache of rendered hint texts. The Shortcuts object itself has
 * no lock.
 */
#include "src/shortcuts/shortcuts.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <system_error>

#include "core/flags/flags.hpp"
#include "core/store/files.hpp"
#include "core/store/json.hpp"
#include "src/shortcuts/keys.hpp"
#include "core/i18n/i18n.hpp"

namespace velto::shortcuts {

namespace fs = std::filesystem;

namespace {

using i18n::english;
std::string msg(std::string_view zh, std::string_view en) { return std::string(english() ? en : zh); }

// What hints read while drawing, without reaching the application.
struct OverridesCopy {
    std::shared_mutex lock;
    Overrides map;
};
OverridesCopy& OVERRIDES() {
    static OverridesCopy copy;
    return copy;
}

// Sequence text -> hint. std::map nodes never move, so returned views stay valid.
struct HintCache {
    std::mutex lock;
    std::map<std::string, std::string, std::less<>> hints;
};
HintCache& HINT_CACHE() {
    static HintCache cache;
    return cache;
}

// Brings different spellings of the same strokes to one text for comparison. Text that does not
// parse is returned as it is, so it equals only itself.
std::string normalized(std::string_view text) {
    auto seq = parse_keystrokes(text);
    if (!seq) return std::string(text);
    return join(keystrokes_to_text(*seq), " ");
}

}  // namespace

ReadOverrides parse_overrides(std::string_view bytes) {
    ReadOverrides out;
    auto value = store::json::parse_strict(bytes);
    if (!value || value->kind != store::json::Value::Kind::object) {
        out.damaged = true;
        return out;
    }
    // `keys` and `items` run in parallel: the name at index i belongs to the value at index i.
    for (std::size_t i = 0; i < value->keys.size(); ++i) {
        const auto& item = value->items[i];
        if (item.kind != store::json::Value::Kind::string) {
            out.damaged = true;
            continue;
        }
        // A repeated name keeps its last value, but the file is kept aside too.
        if (!out.map.insert_or_assign(value->keys[i], item.text).second) out.damaged = true;
    }
    return out;
}

std::string write_overrides(const Overrides& map) {
    std::string out;
    store::json::ObjectWriter writer(out, 0);
    for (const auto& [name, keys] : map) {
        writer.key(name);
        // The value goes straight into the string the writer is filling, so it must directly
        // follow its key.
        out += store::json::quote(keys);
    }
    writer.finish();
    return out;
}

fs::path shortcuts_file() { return store::library_root() / "shortcuts.json"; }

ReadOverrides read_overrides_file(const fs::path& file) {
    auto bytes = store::read_file(file);
    // An unreadable file yields an empty map, and the damaged flag is what makes save_shortcuts
    // move that file away before writing the new one.
    if (!bytes) return {.map = {}, .damaged = bytes.error().code != ENOENT};
    return parse_overrides(*bytes);
}

std::expected<void, std::string> save_shortcuts(Shortcuts& shortcuts, const Overrides& map) {
    if (shortcuts.file_damaged) {
        std::error_code ec;
        if (fs::exists(shortcuts.file, ec)) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
            fs::path aside = shortcuts.file;
            // Appending to the path keeps the copy in the same directory, as in
            // "shortcuts.json.corrupt-1700000000000", so the rename stays within one file system.
            aside += ".corrupt-" + std::to_string(ms);
            fs::rename(shortcuts.file, aside, ec);
            // Never write over what could not be kept.
            if (ec)
                return std::unexpected(
                    msg("无法保留损坏的快捷键文件：", "Cannot set aside the damaged shortcuts file: ") + ec.message());
        }
    }
    // The flag is cleared only after the write succeeds. If the rename worked but this write
    // failed, the next attempt finds no file to set aside and goes straight to writing.
    if (auto r = store::write_atomic(shortcuts.file, write_overrides(map)); !r) return r;
    shortcuts.file_damaged = false;
    return {};
}

Shortcuts load_shortcuts(fw::Keymap& keymap, const fw::ActionRegistry& registry, fs::path file) {
    Shortcuts s;
    s.file = std::move(file);
    // The default tables must already be bound, and this copy must precede install_keymap, which
    // empties the keymap. Loading again from a keymap with overrides installed would record those
    // overrides as defaults.
    for (const auto& b : keymap.bindings()) s.defaults.push_back({b, std::string(registry.name_of(b.action))});
    auto read = read_overrides_file(s.file);
    s.overrides = std::move(read.map);
    s.file_damaged = read.damaged;
    install_keymap(s, keymap);
    return s;
}

void install_keymap(const Shortcuts& shortcuts, fw::Keymap& keymap) {
    {
        // The inner block releases the lock before the bindings are built, so hints are held up
        // only while the map is copied.
        auto& copy = OVERRIDES();
        std::unique_lock guard(copy.lock);
        copy.map = shortcuts.overrides;
    }
    std::vector<fw::KeyBinding> list;
    list.reserve(shortcuts.defaults.size());
    for (const auto& d : shortcuts.defaults) {
        // An override applies to each default binding of its action: two default chords become two
        // bindings with the same keys, each keeping its own context. Overrides that match no
        // default, such as "global", are passed over.
        auto it = shortcuts.overrides.find(d.action);
        if (it == shortcuts.overrides.end()) {
            list.push_back(d.binding);
            continue;
        }
        // Empty text means the user removed the keys, so the binding is left out.
        if (it->second.empty()) continue;
        // Stored text is used as written; one the framework rejects leaves the default.
        auto made = fw::KeyBinding::make(it->second, d.binding.action, d.binding.context, d.binding.meta);
        list.push_back(made ? std::move(*made) : d.binding);
    }
    keymap.clear();
    keymap.add(std::move(list));
}

std::string global_hotkey(const fs::path& file) {
    auto read = read_overrides_file(file);
    if (auto it = read.map.find("global"); it != read.map.end()) return it->second;
    return "cmd-space";
}

std::string default_keys_text(std::span<const DefaultBinding> defaults, std::string_view action) {
    // The global shortcut is not a keymap binding, so its default cannot come from `defaults`.
    if (action == "global") return "cmd-space";
    // The workspace binds it twice; the plain chord is the one to show.
    if (action.ends_with("::NewDoc")) return "ctrl-n";
    // The first match wins, so an action with several chords is represented by the one bound
    // earliest.
    for (const auto& d : defaults)
        if (d.action == action) return d.binding.text();
    return {};
}

std::vector<std::string> overridden_actions(const Overrides& map) {
    std::vector<std::string> out;
    // Includes actions whose override is "", in the map's byte order.
    for (const auto& [name, _] : map)
        if (name != "global") out.push_back(name);
    return out;
}

std::string_view shortcut_hint(std::string_view action, std::string_view default_hint) {
    std::string text;
    {
        auto& copy = OVERRIDES();
        std::shared_lock guard(copy.lock);
        auto it = copy.map.find(action);
        if (it == copy.map.end()) return default_hint;
        // Copied out because install_keymap may replace the map as soon as the shared lock is
        // released. The two locks are never held together here.
        text = it->second;
    }
    auto& cache = HINT_CACHE();
    std::lock_guard guard(cache.lock);
    auto it = cache.hints.find(text);
    // An override of "" renders to an empty hint, so an action without keys does not fall back to
    // the caller's default.
    if (it == cache.hints.end()) it = cache.hints.emplace(text, sequence_hint_text(text)).first;
    return it->second;
}

bool sequence_starts_with(std::span<const fw::Keystroke> sequence, std::span<const fw::Keystroke> prefix) {
    // The size test comes first because first() requires a count within the span. An empty prefix
    // matches every sequence, so callers rule out empty ones beforehand.
    return sequence.size() >= prefix.size() && std::ranges::equal(sequence.first(prefix.size()), prefix);
}

// Two sequences clash when either begins with the other: "ctrl-k" clashes with "ctrl-k ctrl-c"
// whichever of them is being set. Text that is empty or does not parse clashes with nothing.
std::vector<std::string> conflicting_actions(const Shortcuts& shortcuts, std::string_view action,
                                             std::string_view text) {
    std::vector<std::string> out;
    auto seq = parse_keystrokes(text);
    if (!seq || seq->empty()) return out;
    std::vector<std::optional<std::string>> contexts;
    for (const auto& d : shortcuts.defaults)
        if (d.action == action) contexts.push_back(d.binding.context);
    bool setting_global = action == "global";
    for (const auto& d : shortcuts.defaults) {
        if (d.action == action || std::ranges::find(out, d.action) != out.end()) continue;
        auto it = shortcuts.overrides.find(d.action);
        std::string current = it != shortcuts.overrides.end() ? it->second : d.binding.text();
        bool context_match = std::ranges::find(contexts, d.binding.context) != contexts.end();
        // An action with a label counts whatever its context. One without a label counts only if
        // it shares a context with `action` or the global shortcut is being set.
        if (!action_label(d.action) && !context_match && !setting_global) continue;
        auto theirs = parse_keystrokes(current);
        if (!theirs || theirs->empty()) continue;
        if (sequence_starts_with(*seq, *theirs) || sequence_starts_with(*theirs, *seq)) out.push_back(d.action);
    }
    return out;
}

std::expected<void, std::string> set_shortcut(Shortcuts& shortcuts, fw::Keymap& keymap, std::string_view action,
                                              std::optional<std::string_view> keys) {
    // Changes are gathered in a copy, so the early returns below leave the current overrides
    // alone.
    Overrides next = shortcuts.overrides;
    std::string default_text = default_keys_text(shortcuts.defaults, action);
    std::string text = keys ? std::string(*keys) : default_text;
    auto seq = parse_keystrokes(text);
    if (!seq) return std::unexpected(seq.error());
    if (!seq->empty()) {
        if (seq->size() > 4)
            return std::unexpected(msg("应用快捷键最多四组，全局快捷键只支持一组",
                                       "Use up to four strokes, or one for a global shortcut"));
        // Only what the user records needs a modifier; restoring a default
        // such as "f11" must always work.
        const auto& first = seq->front();
        if (keys && !first.control && !first.alt && !first.platform)
            return std::unexpected(msg(FIRST_STROKE_ZH, FIRST_STROKE_EN));
        auto hot_it = shortcuts.overrides.find("global");
        auto hot =
            parse_keystrokes(hot_it != shortcuts.overrides.end() ? std::string_view(hot_it->second) : "cmd-space");
        if (!hot) return std::unexpected(hot.error());
        // A removed global shortcut parses to no strokes and must be skipped, since an empty
        // prefix would clash with everything.
        if (!hot->empty() && (sequence_starts_with(*seq, *hot) || sequence_starts_with(*hot, *seq)))
            return std::unexpected(
                msg("与全局快速新建快捷键冲突，请先修改全局快捷键", "Change the global quick note shortcut first"));
        auto reserved = parse_keystrokes("cmd-alt-space");
        if (sequence_starts_with(*seq, *reserved) || sequence_starts_with(*reserved, *seq))
            return std::unexpected(msg("⌘ ⌥ Space 用于全局打开上次的文档，请选择其他组合",
                                       "⌘ ⌥ Space is reserved for opening the last document"));
    }
    // Clashing actions get an explicit "", because erasing their entries would bring their
    // defaults back.
    for (const auto& other : conflicting_actions(shortcuts, action, text)) next[other] = "";
    // "cmd-b" and "ctrl-b" read alike here, so compare what they mean.
    if (normalized(text) == normalized(default_text)) next.erase(std::string(action));
    else next[std::string(action)] = text;
    // Saving comes first, so a failed write leaves the overrides in memory and the keymap as they
    // were. install_keymap reads `shortcuts.overrides`, so the move has to come before it.
    if (auto r = save_shortcuts(shortcuts, next); !r) return r;
    shortcuts.overrides = std::move(next);
    install_keymap(shortcuts, keymap);
    return {};
}

}  // namespace velto::shortcuts
