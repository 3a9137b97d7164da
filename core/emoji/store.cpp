/*
 * Keeps the emoji use counts, the last used emoji and the callout setting in emoji.json. Text from
 * disk passes through StrictSax into a JSON tree, which parse_state checks field by field and
 * turns into a State; write_state goes the other way. EmojiStore holds that State in memory: each
 * operation takes the mutex, loads the file on first need and, after a change, writes the whole
 * state back. recent_names ranks and prunes the counts, and the free functions at the end forward
 * to the shared store.
 */
#include "core/emoji/emoji.hpp"

#include <algorithm>
#include <limits>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/store/files.hpp"

namespace velto::emoji {

namespace {

using nlohmann::json;

// Builds a JSON tree like the library's DOM parser, but refuses a repeated key
// where the file's record mapping does: at the top level and in "callout".
class StrictSax : public nlohmann::json_sax<json> {
public:
    // Filled once the outermost value is complete; until then the tree lives on the stack.
    json root;
    std::string error;

    bool null() override { return put(nullptr); }
    bool boolean(bool v) override { return put(v); }
    bool number_integer(number_integer_t v) override { return put(v); }
    bool number_unsigned(number_unsigned_t v) override { return put(v); }
    bool number_float(number_float_t v, const string_t&) override { return put(v); }
    bool string(string_t& v) override { return put(std::move(v)); }
    bool binary(binary_t& v) override { return put(json::binary(std::move(v))); }
    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override {
        Frame& f = stack_.back();
        // Keys are collected in strict objects alone. Elsewhere a repeated key passes, and put()
        // lets its later value replace the earlier one.
        if (f.strict && !f.keys.insert(k).second) {
            error = fmt::format("重复的键 \"{}\"", k);
            return false;
        }
        f.key = k;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        // Returning false ends the parse, so the message set here or in key() is the one
        // parse_state reports.
        error = ex.what();
        return false;
    }

private:
    // One open object or array. `key` is the name waiting for its value; `keys` stays empty unless
    // the frame is strict.
    struct Frame {
        json value;
        bool strict = false;
        std::set<std::string> keys;
        std::string key;
    };
    std::vector<Frame> stack_;

    // The slot of the next value: the top level, the third element of a
    // top-level array, or the "callout" key of a top-level object decide
    // whether an object opened there is strict.
    bool next_is_strict() const {
        if (stack_.empty()) return true;
        if (stack_.size() != 1) return false;
        const Frame& top = stack_.back();
        if (top.value.is_object()) return top.key == "callout";
        // A value joins its array when it is complete, so a size of 2 means the next one is the
        // third element.
        return top.value.size() == 2;
    }

    // Hands a finished value to the innermost open container, or makes it the root when none is
    // open. Inside an object it relies on key() having run just before.
    bool put(json v) {
        if (stack_.empty()) {
            root = std::move(v);
            return true;
        }
        Frame& f = stack_.back();
        if (f.value.is_object()) f.value[f.key] = std::move(v);
        else f.value.push_back(std::move(v));
        return true;
    }
    bool open(json v) {
        // Worked out before the push, while the parent is still on top of the stack and v has not
        // been moved from.
        bool strict = next_is_strict() && v.is_object();
        stack_.push_back({std::move(v), strict, {}, {}});
        return true;
    }
    bool close() {
        // The frame must be popped before put() runs, so that the value goes to the parent and not
        // into itself.
        json v = std::move(stack_.back().value);
        stack_.pop_back();
        return put(std::move(v));
    }
};

// Null is accepted and gives an empty optional; a value that is neither null nor text is an error.
std::expected<std::optional<std::string>, std::string> opt_string(const json& v, std::string_view what) {
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) return std::unexpected(fmt::format("{} 不是文本", what));
    return v.get<std::string>();
}

// Accepts an object with named fields or an array in the order of `keys`. For example [null, "x"]
// leaves bg unset, sets border to "x" and never touches emoji. Unknown object keys are ignored,
// but a longer array is refused.
std::expected<CalloutSetting, std::string> read_callout(const json& v) {
    CalloutSetting c;
    // Runs parallel to `keys`: both lists must keep the same order and length.
    std::array<std::optional<std::string>*, 3> fields = {&c.bg, &c.border, &c.emoji};
    constexpr std::array<const char*, 3> keys = {"bg", "border", "emoji"};
    if (v.is_object()) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            auto it = v.find(keys[i]);
            if (it == v.end()) continue;
            auto s = opt_string(*it, keys[i]);
            if (!s) return std::unexpected(s.error());
            *fields[i] = std::move(*s);
        }
        return c;
    }
    if (v.is_array() && v.size() <= keys.size()) {
        for (std::size_t i = 0; i < v.size(); ++i) {
            auto s = opt_string(v[i], keys[i]);
            if (!s) return std::unexpected(s.error());
            *fields[i] = std::move(*s);
        }
        return c;
    }
    return std::unexpected(std::string("\"callout\" 不是对象"));
}

// Null means that no counts were ever kept, which differs from an empty object: count_use and
// recent_names fall back to the default list for the former alone.
std::expected<std::optional<std::map<std::string, std::uint32_t>>, std::string> read_counts(const json& v) {
    if (v.is_null()) return std::nullopt;
    if (!v.is_object()) return std::unexpected(std::string("\"frequently\" 不是对象"));
    std::map<std::string, std::uint32_t> counts;
    for (const auto& [name, count] : v.items()) {
        // Negative numbers and fractions are not unsigned and fail here. 4294967295 is the largest
        // count accepted; 4294967296 is an error rather than being cut down to 0.
        if (!count.is_number_unsigned() || count.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
            return std::unexpected(fmt::format("\"{}\" 的次数无效", name));
        counts[name] = static_cast<std::uint32_t>(count.get<std::uint64_t>());
    }
    return counts;
}

}  // namespace

// Turns the file's text into a State, or gives the first error found. The top level may be an
// object or an array of up to three values in the order frequently, last, callout.
std::expected<State, std::string> parse_state(std::string_view text) {
    StrictSax sax;
    // The final argument makes the parser refuse text left over after the JSON value.
    bool ok = json::sax_parse(text.begin(), text.end(), &sax, json::input_format_t::json, true);
    if (!ok) return std::unexpected(sax.error.empty() ? std::string("emoji.json 无法解析") : sax.error);

    const json& root = sax.root;
    const json null_value;
    // A missing count map or last name is read as null. A missing callout stays a null pointer and
    // keeps its defaults, whereas an explicit null callout reaches read_callout and is an error.
    const json *frequently = &null_value, *last = &null_value, *callout = nullptr;
    if (root.is_object()) {
        if (auto it = root.find("frequently"); it != root.end()) frequently = &*it;
        if (auto it = root.find("last"); it != root.end()) last = &*it;
        if (auto it = root.find("callout"); it != root.end()) callout = &*it;
    } else if (root.is_array() && root.size() <= 3) {
        if (root.size() > 0) frequently = &root[0];
        if (root.size() > 1) last = &root[1];
        if (root.size() > 2) callout = &root[2];
    } else {
        return std::unexpected(std::string("emoji.json 不是对象"));
    }

    State state;
    auto counts = read_counts(*frequently);
    if (!counts) return std::unexpected(counts.error());
    state.frequently = std::move(*counts);
    auto l = opt_string(*last, "\"last\"");
    if (!l) return std::unexpected(l.error());
    state.last = std::move(*l);
    if (callout) {
        auto c = read_callout(*callout);
        if (!c) return std::unexpected(c.error());
        state.callout = std::move(*c);
    }
    return state;
}

std::string write_state(const State& state) {
    // The ordered type writes keys in the order they are added here, so the layout of the file
    // stays stable between saves.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (state.frequently) {
        nlohmann::ordered_json counts = nlohmann::ordered_json::object();
        for (const auto& [name, count] : *state.frequently) counts[name] = count;
        out["frequently"] = std::move(counts);
    }
    // Unset values are left out and not written as null; the callout object is written even when
    // it is empty.
    if (state.last) out["last"] = *state.last;
    nlohmann::ordered_json callout = nlohmann::ordered_json::object();
    if (state.callout.bg) callout["bg"] = *state.callout.bg;
    if (state.callout.border) callout["border"] = *state.callout.border;
    if (state.callout.emoji) callout["emoji"] = *state.callout.emoji;
    out["callout"] = std::move(callout);
    // Invalid UTF-8 is replaced in the output; the library's default handler would throw.
    return out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void count_use(State& state, std::string_view name) {
    if (!state.frequently) {
        state.frequently.emplace();
        // The first use seeds the counts from the default list in falling order, so the defaults
        // keep their ranking: three names would get 3, 2 and 1.
        std::uint32_t count = EMOJI_DEFAULT_RECENT.size();
        for (std::string_view n : EMOJI_DEFAULT_RECENT) (*state.frequently)[std::string(n)] = count--;
    }
    // A new name starts at 0 and leaves with a count of 1.
    auto [it, inserted] = state.frequently->try_emplace(std::string(name), 0);
    // A count at its maximum stays there rather than wrapping to 0.
    if (it->second < std::numeric_limits<std::uint32_t>::max()) ++it->second;
    state.last = std::string(name);
}

// Fills `names` from the most to the least used and drops the counts that fall outside the limit.
// Returns true if the state was pruned and has to be saved. The last used name always keeps a
// place: with a limit of 3, counts a=5, b=4, c=3, d=1 and last d, c is erased and the names are a,
// b, d.
bool recent_names(State& state, std::vector<std::string>& names) {
    names.clear();
    if (!state.frequently) {
        names.assign(EMOJI_DEFAULT_RECENT.begin(), EMOJI_DEFAULT_RECENT.end());
        return false;
    }
    auto& counts = *state.frequently;
    std::vector<std::pair<std::string, std::uint32_t>> sorted(counts.begin(), counts.end());
    // The map hands over names in sorted order and the sort is stable, so equal counts stay in
    // name order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [name, count] : sorted) names.push_back(name);
    if (names.size() <= RECENT_LIMIT) return false;

    // The last used name keeps its count here, since it may take the final place below. When none
    // is set, every name past the limit is erased.
    for (std::size_t i = RECENT_LIMIT; i < names.size(); ++i)
        if (names[i] != state.last) counts.erase(names[i]);
    names.resize(RECENT_LIMIT);
    if (state.last && std::find(names.begin(), names.end(), *state.last) == names.end()) {
        counts.erase(names.back());
        names.back() = *state.last;
    }
    return true;
}

// A file that cannot be read and one that does not parse both give a default State.
State load_state(const std::filesystem::path& path) {
    auto text = store::read_file(path);
    if (!text) return {};
    auto state = parse_state(*text);
    return state ? std::move(*state) : State{};
}

EmojiStore::EmojiStore(std::filesystem::path path) : path_(std::move(path)) {}

// Call with mutex_ held. The file is read once; later calls return the copy in memory, and the
// reference must not outlive the lock.
State& EmojiStore::loaded() {
    if (!state_) state_ = load_state(path_);
    return *state_;
}

// Needs mutex_ held and loaded() called before, since it dereferences state_.
void EmojiStore::save_state() {
    // A failed write is not reported: the state stays in memory and the next
    // save writes it again.
    (void)store::write_atomic(path_, write_state(*state_));
}

void EmojiStore::record_use(std::string_view name) {
    std::lock_guard lock(mutex_);
    count_use(loaded(), name);
    save_state();
}

std::vector<const EmojiEntry*> EmojiStore::recent_emoji() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    if (recent_names(loaded(), names)) save_state();
    std::vector<const EmojiEntry*> out;
    // Names without an entry in the emoji table are skipped, so the result can be shorter than the
    // list of names.
    for (const auto& n : names)
        if (const EmojiEntry* e = entry_by_name(n)) out.push_back(e);
    return out;
}

std::vector<const EmojiEntry*> EmojiStore::peek_recent_emoji() {
    std::lock_guard lock(mutex_);
    // recent_names erases counts, so it works on a copy: peeking neither prunes the stored state
    // nor writes the file.
    State copy = loaded();
    std::vector<std::string> names;
    (void)recent_names(copy, names);
    std::vector<const EmojiEntry*> out;
    for (const auto& n : names)
        if (const EmojiEntry* e = entry_by_name(n)) out.push_back(e);
    return out;
}

CalloutSetting EmojiStore::callout_setting() {
    std::lock_guard lock(mutex_);
    return loaded().callout;
}

// bg and border are replaced even when they are empty, which clears them. An empty emoji means
// that the current one is kept.
void EmojiStore::set_callout_setting(std::optional<std::string> bg, std::optional<std::string> border,
                                     std::optional<std::string> emoji) {
    std::lock_guard lock(mutex_);
    State& s = loaded();
    s.callout.bg = std::move(bg);
    s.callout.border = std::move(border);
    if (emoji) s.callout.emoji = std::move(emoji);
    save_state();
}

State EmojiStore::state() {
    std::lock_guard lock(mutex_);
    return loaded();
}

EmojiStore& LazyEmojiState::operator*() const {
    // Built on the first call, which C++ makes thread-safe, so the library root is asked for only
    // then and the path stays fixed afterwards.
    static EmojiStore store(store::library_root() / "emoji.json");
    return store;
}

void record_use(std::string_view name) { EMOJI_STATE->record_use(name); }
std::vector<const EmojiEntry*> recent_emoji() { return EMOJI_STATE->recent_emoji(); }
std::vector<const EmojiEntry*> peek_recent_emoji() { return EMOJI_STATE->peek_recent_emoji(); }
CalloutSetting callout_setting() { return EMOJI_STATE->callout_setting(); }
void set_callout_setting(std::optional<std::string> bg, std::optional<std::string> border,
                         std::optional<std::string> emoji) {
    EMOJI_STATE->set_callout_setting(std::move(bg), std::move(border), std::move(emoji));
}

}  // namespace velto::emoji
