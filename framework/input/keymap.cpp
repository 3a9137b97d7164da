/*
 * Stores key bindings in one vector and resolves each key press against it. The order of that
 * vector carries meaning: a higher index counts as the later addition and wins at equal depth, so
 * code that edits bindings_ must keep the order. press() leaves the keymap unchanged and keeps the
 * typed prefix in the caller's PendingKeys, and dispatch_match() then offers the resulting actions
 * to a handler.
 */
#include "framework/input/keymap.hpp"

#include <algorithm>

namespace fw {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Depth of the deepest element whose context is `context`; -1 for a
// context-free binding, nothing when the binding does not apply.
std::optional<int> depth_of(const KeyBinding& b, std::span<const std::string> path) {
    // Below the root's depth 0, so the descending sort in press() puts context-free bindings last.
    if (!b.context) return -1;
    // Searching from the focused end gives a repeated context its deepest place: "pane" in {pane,
    // editor, pane} yields 2.
    for (int i = static_cast<int>(path.size()) - 1; i >= 0; --i)
        if (path[static_cast<std::size_t>(i)] == *b.context) return i;
    return std::nullopt;
}

}  // namespace

std::expected<KeyBinding, std::string> KeyBinding::make(std::string_view sequence, ActionId action,
                                                        std::optional<std::string> context,
                                                        std::optional<std::uint32_t> meta) {
    KeyBinding b{.keys = {}, .action = action, .context = std::move(context), .meta = meta};
    std::size_t i = 0;
    while (i < sequence.size()) {
        if (is_blank(sequence[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < sequence.size() && !is_blank(sequence[end])) ++end;
        auto k = Keystroke::parse(sequence.substr(i, end - i));
        if (!k) return std::unexpected(k.error());
        b.keys.push_back(std::move(*k));
        i = end;
    }
    if (b.keys.empty()) return std::unexpected(std::string("a key binding needs at least one keystroke"));
    return b;
}

std::string KeyBinding::text() const {
    std::string out;
    for (const auto& k : keys) {
        if (!out.empty()) out += ' ';
        out += k.text();
    }
    return out;
}

void Keymap::add(KeyBinding binding) {
    if (binding.keys.empty()) return;  // would match nothing, or every prefix
    bindings_.push_back(std::move(binding));
}

void Keymap::add(std::vector<KeyBinding> bindings) {
    for (auto& b : bindings) add(std::move(b));
}

void Keymap::clear() { bindings_.clear(); }

void Keymap::rebind(ActionId action, const std::optional<std::string>& context, std::vector<Keystroke> keys) {
    std::optional<std::uint32_t> meta;
    bool seen = false;
    // `seen` is needed beside `meta` because the first removed binding may itself have no
    // metadata, which a later one must not replace.
    std::erase_if(bindings_, [&](const KeyBinding& b) {
        if (b.action != action || b.context != context) return false;
        if (!seen) meta = b.meta;
        seen = true;
        return true;
    });
    if (!keys.empty()) bindings_.push_back({std::move(keys), action, context, meta});
}

KeyMatch Keymap::press(PendingKeys& pending, const Keystroke& stroke, std::span<const std::string> context_path,
                       std::chrono::steady_clock::time_point now) const {
    if (!pending.empty() && now - pending.last > kPendingTimeout) pending.clear();

    std::vector<Keystroke> seq = pending.strokes;
    seq.push_back(stroke);
    // Indexes b.keys by the length of seq, so the caller must first rule out bindings shorter than
    // that.
    auto prefix_matches = [&](const KeyBinding& b) {
        for (std::size_t i = 0; i < seq.size(); ++i)
            if (!stroke_matches(b.keys[i], seq[i])) return false;
        return true;
    };

    struct Candidate {
        int depth;
        std::size_t index;
    };
    std::vector<Candidate> found;
    bool longer = false;
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        const auto& b = bindings_[i];
        // The keys first: they rule out nearly every binding at a glance,
        // where the context compares names along the focus path.
        if (b.keys.size() < seq.size() || !prefix_matches(b)) continue;
        auto depth = depth_of(b, context_path);
        if (!depth) continue;
        if (b.keys.size() > seq.size()) longer = true;
        else found.push_back({*depth, i});
    }

    // One longer binding is enough to wait, whatever its depth. Shorter matches in `found` are
    // dropped here, not kept for later.
    if (longer) {
        pending.last = now;
        pending.strokes = std::move(seq);
        return {KeyMatch::Kind::Pending, {}};
    }
    // With "ctrl-k" pending and no "ctrl-k x" bound, x is tried again alone and may start a new
    // prefix. The prefix is cleared first, so this recursion goes one level at most.
    if (found.empty()) {
        if (pending.empty()) return {};
        pending.clear();
        return press(pending, stroke, context_path, now);
    }
    pending.clear();
    std::ranges::sort(found, [](const Candidate& a, const Candidate& b) {
        return a.depth != b.depth ? a.depth > b.depth : a.index > b.index;
    });
    KeyMatch match{KeyMatch::Kind::Actions, {}};
    // An action bound at several depths keeps its first, best place.
    for (const auto& c : found) {
        ActionId a = bindings_[c.index].action;
        if (std::ranges::find(match.actions, a) == match.actions.end()) match.actions.push_back(a);
    }
    return match;
}

std::optional<ActionId> dispatch_match(const KeyMatch& match, const std::function<bool(ActionId)>& handle) {
    for (ActionId a : match.actions)
        if (handle(a)) return a;
    return std::nullopt;
}

}  // namespace fw
