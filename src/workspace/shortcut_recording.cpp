/*
 * Records a key sequence for one action and clears or resets bindings. Starting sets
 * recording_action and empties the keymap, so keys reach record_shortcut_key instead of firing
 * commands; strokes gather in shortcut_strokes until they are saved or dropped. Recording ends
 * through stop_shortcut_recording, which installs the keymap again. Failures go to shortcut_error
 * as an action and a text, where an empty action means the whole page.
 */
#include <algorithm>
#include <array>

#include "core/flags/flags.hpp"
#include "core/settings/settings.hpp"
#include "src/shortcuts/keys.hpp"
#include "src/shortcuts/shortcuts.hpp"
#include "src/workspace/quick_note_state.hpp"
#include "src/workspace/workspace.hpp"
#include "core/i18n/i18n.hpp"

namespace velto::app {

namespace {

// A fifth stroke is refused with a message. The recorder's hint on the shortcuts page spells out
// the number four, so the two must change together.
constexpr std::size_t STROKE_LIMIT = 4;
// Bare modifier presses; the platform backends differ in which they report.
constexpr std::array<std::string_view, 10> NEVER_RECORDED = {"fn",      "alt",      "cmd",      "ctrl",  "shift",
                                                             "control", "platform", "function", "super", "win"};

using i18n::english;
std::string pick(std::string_view zh, std::string_view en) { return std::string(english() ? en : zh); }

// Shift and function count too, so Shift+Enter does not save but goes on to be judged as a stroke.
bool no_modifiers(const fw::Keystroke& k) { return !k.control && !k.alt && !k.shift && !k.platform && !k.function; }

// What an operation's failure leaves for the page to show.
std::optional<std::pair<std::string, std::string>> error_of(const std::expected<void, std::string>& result,
                                                            std::string action) {
    // Success gives nullopt, so assigning the result to shortcut_error also wipes an older
    // message.
    if (result) return std::nullopt;
    return std::pair{std::move(action), result.error()};
}

// Hints and menus of every window show the new keys.
void redraw_all_windows(fw::App& app) {
    for (const auto& handle : app.windows())
        if (fw::Window* any = app.window(handle.id())) any->refresh();
}

}  // namespace

void Workspace::init_shortcut_search(fw::Context<Workspace>& cx) {
    shortcut_search = cx.app().make<input::TextField>([](fw::Context<input::TextField>&) {
        auto field = input::TextField::create(std::string_view("搜索快捷键"));
        field.placeholder_color = search_placeholder_color();
        return field;
    });
    // The filter applies as the user types.
    subscriptions_.push_back(
        cx.subscribe(shortcut_search, [](Workspace&, const fw::Entity<input::TextField>&,
                                         const input::TextFieldEvent& e, fw::Context<Workspace>& cx) {
            // A redraw is enough, because the page reads the field's text afresh each time it
            // renders.
            if (e == input::TextFieldEvent::Changed) cx.notify();
        }));
}

void Workspace::start_shortcut_recording(std::string action, fw::Window& window, fw::Context<Workspace>& cx) {
    // Must come before recording_action is set, since it resets that field. It also drops the
    // strokes of a recording still under way.
    stop_shortcut_recording(cx);
    recording_action = std::move(action);
    shortcut_error.reset();
    quick_note::clear_hotkey_error();
    // No text field may take the keys meant for the recorder.
    focus_handle.focus(window);
    // With no bindings left, a shortcut already in use can be pressed without firing.
    // stop_shortcut_recording brings them back.
    cx.app().keymap().clear();
    cx.notify();
}

// Returns whether the key was consumed, which is so for every key during a recording, even one
// that adds no stroke.
bool Workspace::record_shortcut_key(const fw::KeyDownEvent& event, fw::Context<Workspace>& cx) {
    if (!recording_action) return false;
    cx.app().stop_propagation();
    // Key repeats are swallowed, or holding a key down would fill the sequence with the same
    // stroke.
    if (event.is_held) return true;
    const fw::Keystroke& k = event.keystroke;
    // Bare Enter, Backspace and Escape steer the recorder, so they cannot be part of a sequence
    // themselves.
    if (no_modifiers(k)) {
        if (k.key == "enter") {
            save_shortcut_recording(cx);
            return true;
        }
        if (k.key == "backspace") {
            if (!shortcut_strokes.empty()) shortcut_strokes.pop_back();
            shortcut_error.reset();
            cx.notify();
            return true;
        }
        if (k.key == "escape") {
            stop_shortcut_recording(cx);
            cx.notify();
            return true;
        }
    }
    // Returns before the error is cleared, so merely pressing a modifier leaves the message on
    // screen.
    if (std::ranges::find(NEVER_RECORDED, k.key) != NEVER_RECORDED.end()) return true;
    shortcut_error.reset();
    // Only the first stroke needs Ctrl, Alt or the platform key; Shift alone is not enough.
    // Shift+A is refused as a start, but after Cmd+K a plain S is accepted.
    if (!k.control && !k.alt && !k.platform && shortcut_strokes.empty()) {
        shortcut_error = {*recording_action, pick(shortcuts::FIRST_STROKE_ZH, shortcuts::FIRST_STROKE_EN)};
    } else if (shortcut_strokes.size() < STROKE_LIMIT) {
        shortcut_strokes.push_back(k.text());
    } else {
        shortcut_error = {*recording_action,
                          pick("已达到组合键上限，请保存或按退格修改", "Save or press Backspace to edit the sequence")};
    }
    cx.notify();
    return true;
}

void Workspace::save_shortcut_recording(fw::Context<Workspace>& cx) {
    // Enter with no strokes does nothing and the recording goes on.
    if (!recording_action || shortcut_strokes.empty()) return;
    auto* global = cx.app().try_global<shortcuts::Shortcuts>();
    if (!global) return;
    const std::string joined = shortcuts::join(shortcut_strokes, " ");
    auto saved = shortcuts::set_shortcut(*global, cx.app().keymap(), *recording_action, joined);
    if (!saved) {
        shortcut_error = {*recording_action, saved.error()};
        // The recording goes on, so no shortcut may fire meanwhile.
        cx.app().keymap().clear();
        cx.notify();
        return;
    }
    // Only after the save, because this clears the action and the strokes used above. After a
    // failure both are kept so the user can edit the sequence.
    stop_shortcut_recording(cx);
    shortcut_error.reset();
    redraw_all_windows(cx.app());
    cx.notify();
}

// Ends a recording without saving, and is harmless when none is running. It neither notifies nor
// touches shortcut_error, so callers do that themselves.
void Workspace::stop_shortcut_recording(fw::Context<Workspace>& cx) {
    shortcut_strokes.clear();
    if (!recording_action) return;
    recording_action.reset();
    if (const auto* global = cx.app().try_global<shortcuts::Shortcuts>())
        shortcuts::install_keymap(*global, cx.app().keymap());
    if (settings::preferences_get().quick_hotkey) (void)quick_note::refresh_global_hotkey();
}

void Workspace::clear_shortcut(const std::string& action, fw::Context<Workspace>& cx) {
    stop_shortcut_recording(cx);
    if (auto* global = cx.app().try_global<shortcuts::Shortcuts>()) {
        // The empty string leaves the action without keys, while reset_shortcut passes nullopt to
        // go back to the default.
        shortcut_error = error_of(shortcuts::set_shortcut(*global, cx.app().keymap(), action, ""), action);
        redraw_all_windows(cx.app());
    }
    cx.notify();
}

void Workspace::reset_shortcut(const std::string& action, fw::Context<Workspace>& cx) {
    stop_shortcut_recording(cx);
    if (auto* global = cx.app().try_global<shortcuts::Shortcuts>()) {
        shortcut_error = error_of(shortcuts::set_shortcut(*global, cx.app().keymap(), action, std::nullopt), action);
        shortcuts::install_keymap(*global, cx.app().keymap());
        redraw_all_windows(cx.app());
    }
    cx.notify();
}

void Workspace::reset_all_shortcuts(fw::Context<Workspace>& cx) {
    stop_shortcut_recording(cx);
    auto* global = cx.app().try_global<shortcuts::Shortcuts>();
    if (!global) return cx.notify();
    shortcuts::Overrides next;
    // The global hot key is the one override that survives, as the shortcuts page does not list
    // it.
    if (auto it = global->overrides.find("global"); it != global->overrides.end()) next.insert(*it);
    const std::string hotkey = next.contains("global") ? next.at("global") : std::string("cmd-space");
    // The defaults that collide with the global hot key stay unbound.
    shortcuts::Shortcuts fresh{global->defaults, next, global->file, global->file_damaged};
    for (const auto& other : shortcuts::conflicting_actions(fresh, "global", hotkey)) next[other] = "";
    auto saved = shortcuts::save_shortcuts(*global, next);
    // Memory follows the file: if the write fails, the old overrides stay in force.
    if (saved) global->overrides = std::move(next);
    // The empty action makes the page show this error at its top instead of under a row.
    shortcut_error = error_of(saved, "");
    shortcuts::install_keymap(*global, cx.app().keymap());
    redraw_all_windows(cx.app());
    cx.notify();
}

}  // namespace velto::app
