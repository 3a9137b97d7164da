#pragma once

// Key bindings and the keymap that turns key presses into actions.
//
// Which binding wins: a binding applies when it has no context or when its
// context names an element on the focus path (root first, focused last). Deeper
// contexts come first, context-free bindings last. At the same depth the binding
// added later wins, so that a table loaded after the defaults (the user's own
// shortcuts, a rebind) overrides them. The result is the whole ordered list:
// when a listener declines an action the next one is tried.
//
// Multi-stroke sequences ("cmd-k cmd-s"): a press that starts or continues a
// longer applicable sequence is held in the window's pending prefix and typed
// nowhere, even when a shorter binding would match too. A press that continues
// nothing drops the prefix and is then matched on its own. A prefix whose last
// key is older than `kPendingTimeout` when the next key arrives is dropped first.

#include "framework/input/actions.hpp"
#include "framework/input/keystroke.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

struct KeyBinding {
    std::vector<Keystroke> keys;
    ActionId action = 0;
    std::optional<std::string> context;
    // Free for the caller (which table a binding came from, for instance).
    std::optional<std::uint32_t> meta;

    // Reads a sequence text, strokes separated by blanks. Fails with the first
    // bad stroke's error, or when the text holds no stroke.
    static std::expected<KeyBinding, std::string> make(std::string_view sequence, ActionId action,
                                                       std::optional<std::string> context = std::nullopt,
                                                       std::optional<std::uint32_t> meta = std::nullopt);

    // Strokes joined with single spaces.
    std::string text() const;
};

// Keys typed so far toward a multi-stroke binding; one per window.
struct PendingKeys {
    std::vector<Keystroke> strokes;
    std::chrono::steady_clock::time_point last{};  // when the latest prefix key came

    bool empty() const { return strokes.empty(); }
    void clear() { strokes.clear(); }
};

struct KeyMatch {
    enum class Kind { None, Pending, Actions };
    Kind kind = Kind::None;
    // Best first; no action appears twice.
    std::vector<ActionId> actions;
};

class Keymap {
public:
    static constexpr std::chrono::milliseconds kPendingTimeout{1000};

    void add(KeyBinding binding);
    void add(std::vector<KeyBinding> bindings);
    void clear();
    std::span<const KeyBinding> bindings() const { return bindings_; }

    // Gives `action` (in `context`, or context-free) exactly the sequence `keys`,
    // dropping its other bindings there; empty `keys` unbinds it. The binding
    // keeps the first old one's metadata and counts as added last.
    void rebind(ActionId action, const std::optional<std::string>& context, std::vector<Keystroke> keys);

    // `context_path`: the context of each element on the focus path, root first.
    KeyMatch press(PendingKeys& pending, const Keystroke& stroke, std::span<const std::string> context_path,
                   std::chrono::steady_clock::time_point now) const;

private:
    std::vector<KeyBinding> bindings_;
};

// Offers the actions of `match` to `handle` in order until one is taken (handle
// returns true); the taken action, or nothing.
std::optional<ActionId> dispatch_match(const KeyMatch& match, const std::function<bool(ActionId)>& handle);

}  // namespace fw
