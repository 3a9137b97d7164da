/*
 * Records new keys for a shortcut row with simulated key presses and checks the strokes, the
 * message, the file and the keymap along the way. SetUp leaves each test in the middle of a
 * recording for Bold. While a recording runs the keymap is empty, so key presses reach the
 * workspace's recorder and fire no action. Saving, cancelling or leaving the page ends it, and the
 * bindings must then be installed again, which a press of Ctrl+B proves through the board's
 * counter.
 */
#include "tests/src/shortcuts/page_fixture.hpp"

using namespace shortcut_page_test;

namespace {

// These names serve both as actions and as the element ids of their rows.
const std::string BOLD = "editor::Bold";
const std::string ITALIC = "editor::Italic";

class ShortcutRecorder : public ShortcutPageTest {
protected:
    void SetUp() override {
        ShortcutPageTest::SetUp();
        start();
        click(BOLD);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // recording.
        ASSERT_EQ(state().recording_action, BOLD);
    }
    std::optional<std::string> message() {
        if (!state().shortcut_error) return std::nullopt;
        return state().shortcut_error->second;
    }
    // The recording ended and Ctrl+B reaches the editor's Bold again.
    void expect_bindings_back() {
        EXPECT_FALSE(state().recording_action);
        EXPECT_TRUE(state().shortcut_strokes.empty());
        // Compared with the count before, since one test may call this several times.
        const int before = bold_count();
        press("ctrl-b");
        EXPECT_EQ(bold_count(), before + 1) << "the default keys work again";
    }
};

struct StrokeCase {
    const char* name;
    const char* keys;
    std::vector<std::string> strokes;
    std::optional<std::string> message;
};

// Shown when the first stroke has none of the three modifiers. Later strokes may be plain keys.
const std::string FIRST = "第一组请包含 ⌘、⌃ 或 ⌥";
// Shown when a fifth stroke is pressed; a sequence holds four at most.
const std::string LIMIT = "已达到组合键上限，请保存或按退格修改";

TEST_F(ShortcutRecorder, KeyPressesBecomeStrokesOrMessages) {
    // In "ctrl-k b c d e backspace f" the e is refused, so backspace takes away d, the last stroke
    // kept. Then f fits again and the message is gone, leaving ctrl-k b c f.
    const std::vector<StrokeCase> cases = {
        {"plain letter first", "a", {}, FIRST},
        {"shift letter first", "shift-a", {}, FIRST},
        {"ctrl letter, then a plain letter", "ctrl-k a", {"ctrl-k", "a"}, std::nullopt},
        {"ctrl-enter is a stroke", "ctrl-enter", {"ctrl-enter"}, std::nullopt},
        {"shift-enter later is a stroke", "ctrl-k shift-enter", {"ctrl-k", "shift-enter"}, std::nullopt},
        {"ctrl-backspace is a stroke", "alt-x ctrl-backspace", {"alt-x", "ctrl-backspace"}, std::nullopt},
        {"fifth stroke refused", "ctrl-k b c d e", {"ctrl-k", "b", "c", "d"}, LIMIT},
        {"backspace after the limit", "ctrl-k b c d e backspace f", {"ctrl-k", "b", "c", "f"}, std::nullopt},
        {"backspace when empty clears the message", "a backspace", {}, std::nullopt},
        {"super key written as the framework does", "super-j", {"super-j"}, std::nullopt},
        {"modifier order", "shift-alt-ctrl-e", {"ctrl-alt-shift-e"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clicking the row that is already recording starts over, which clears the strokes and
        // message of the case before.
        click(BOLD);  // a fresh recording each time
        press(c.keys);
        EXPECT_EQ(state().recording_action, BOLD);
        EXPECT_EQ(state().shortcut_strokes, c.strokes);
        EXPECT_EQ(message(), c.message);
        // The message in the state and the one on the page must agree.
        EXPECT_EQ(drawn("shortcut-error"), c.message.has_value());
    }
    EXPECT_FALSE(fs::exists(root / "shortcuts.json")) << "nothing is written while recording";
    EXPECT_EQ(bold_count(), 0) << "no key press reached a binding";
}

TEST_F(ShortcutRecorder, ModifierKeysAloneRecordNothing) {
    // What a platform reports for a bare modifier press, alone and with
    // other modifiers held.
    for (std::string_view key :
         {"control", "shift", "alt", "fn", "function", "platform", "cmd", "ctrl", "super", "win"}) {
        // Each of the ten names is sent bare and again with Ctrl and Shift held, 20 events in all.
        for (bool held_ctrl : {false, true}) {
            fw::Keystroke k;
            k.key = std::string(key);
            k.control = held_ctrl;
            k.shift = held_ctrl;
            t.simulate_input(fw::KeyDownEvent{k, false});
        }
    }
    t.run_until_idle();
    // If a bare modifier counted, pressing Ctrl on the way to Ctrl+K would already record a stroke
    // or raise the message about the first one.
    EXPECT_TRUE(state().shortcut_strokes.empty());
    EXPECT_FALSE(state().shortcut_error);
    EXPECT_EQ(state().recording_action, BOLD);
}

TEST_F(ShortcutRecorder, EnterWithoutStrokesKeepsRecording) {
    // Plain Enter means save, unlike ctrl-enter, which is a stroke. With nothing recorded it must
    // not store an empty sequence, as that would unbind the action.
    press("enter");
    EXPECT_EQ(state().recording_action, BOLD);
    EXPECT_FALSE(drawn("shortcut-save")) << "Save appears once a stroke is recorded";
    EXPECT_TRUE(drawn("shortcut-cancel"));
    EXPECT_FALSE(fs::exists(root / "shortcuts.json"));
}

TEST_F(ShortcutRecorder, HeldKeyIsRecordedOnce) {
    auto stroke = fw::Keystroke::parse("ctrl-j");
    ASSERT_TRUE(stroke);
    // The first event is the press itself; the two marked as held are repeats and add no stroke.
    for (bool held : {false, true, true}) t.simulate_input(fw::KeyDownEvent{*stroke, held});
    t.run_until_idle();
    EXPECT_EQ(state().shortcut_strokes, std::vector<std::string>{"ctrl-j"});
}

TEST_F(ShortcutRecorder, EnterSavesAndTheNewKeysWork) {
    press("ctrl-alt-b");
    EXPECT_TRUE(drawn("shortcut-save"));
    press("enter");
    EXPECT_FALSE(state().recording_action);
    EXPECT_FALSE(state().shortcut_error);
    EXPECT_NE(file().find("\"editor::Bold\": \"ctrl-alt-b\""), std::string::npos) << file();
    // Saving has both ended the recording and installed the new binding, so the key fires at once.
    press("ctrl-alt-b");
    EXPECT_EQ(bold_count(), 1);
    EXPECT_TRUE(drawn("reset-" + BOLD)) << "a changed row offers Reset";
}

TEST_F(ShortcutRecorder, SaveKeyCapSavesAMultiStrokeSequence) {
    press("ctrl-k b");
    click("shortcut-save");
    EXPECT_FALSE(state().recording_action);
    // The strokes are stored as one string with a space between them.
    EXPECT_NE(file().find("\"editor::Bold\": \"ctrl-k b\""), std::string::npos) << file();
}

TEST_F(ShortcutRecorder, RefusedSaveKeepsRecordingWithoutBindings) {
    // Ctrl+Space is the global quick-note key on this platform.
    press("ctrl-space enter");
    EXPECT_EQ(state().recording_action, BOLD);
    // A refused save leaves the stroke in place, so the user can correct it instead of starting
    // again.
    EXPECT_EQ(state().shortcut_strokes, std::vector<std::string>{"ctrl-space"});
    EXPECT_EQ(message(), "与全局快速新建快捷键冲突，请先修改全局快捷键");
    EXPECT_TRUE(drawn("shortcut-error"));
    EXPECT_TRUE(t.app().keymap().bindings().empty()) << "no shortcut may fire while the recording goes on";
    EXPECT_FALSE(fs::exists(root / "shortcuts.json"));
    // Taking the stroke back and saving something else works.
    press("backspace ctrl-alt-b enter");
    EXPECT_FALSE(state().recording_action);
    EXPECT_NE(file().find("ctrl-alt-b"), std::string::npos);
}

TEST_F(ShortcutRecorder, EscapeEndsButKeepsTheMessage) {
    // The a raises the message about the first stroke, and Escape then ends the recording without
    // clearing it.
    press("a escape");
    EXPECT_FALSE(state().recording_action);
    EXPECT_EQ(message(), FIRST);
    EXPECT_TRUE(drawn("shortcut-error")) << "the message stays under the row";
    EXPECT_FALSE(drawn("shortcut-recorder"));
    expect_bindings_back();
}

TEST_F(ShortcutRecorder, SecondRecordingEndsTheFirstUnsaved) {
    press("ctrl-alt-j");
    click(ITALIC);
    EXPECT_EQ(state().recording_action, ITALIC);
    EXPECT_TRUE(state().shortcut_strokes.empty());
    // The first recording has ended but the second is running, so the bindings stay out.
    EXPECT_TRUE(t.app().keymap().bindings().empty());
    EXPECT_FALSE(fs::exists(root / "shortcuts.json"));
}

TEST_F(ShortcutRecorder, ConflictsAreNamedBeforeSaving) {
    // Ctrl+I is Italic's default key.
    press("ctrl-i");
    // Asked on behalf of Bold, the answer names only the other action that holds the key.
    EXPECT_EQ(shortcuts::conflicting_actions(global(), BOLD, "ctrl-i"), std::vector<std::string>{ITALIC});
    press("enter");
    // Saving takes the key from Italic by storing an empty entry for it, so the two never share
    // Ctrl+I.
    EXPECT_NE(file().find("\"editor::Italic\": \"\""), std::string::npos) << file();
}

TEST_F(ShortcutRecorder, EveryWayOutInstallsTheBindingsAgain) {
    auto on_workspace = [this](std::function<void(app::Workspace&, fw::Context<app::Workspace>&)> fn) {
        act(ws, [&](app::Workspace& w, fw::Context<app::Workspace>& cx) { fn(w, cx); });
    };
    // The endings run one after another on the same page. The board draws the settings page
    // whatever page the workspace is on, so Bold's row can still be clicked after the switch to
    // Home.
    const std::vector<std::pair<const char*, std::function<void()>>> endings = {
        {"escape", [&] { press("escape"); }},
        {"cancel", [&] { click("shortcut-cancel"); }},
        {"page switch", [&] { on_workspace([](auto& w, auto& cx) { w.set_page(app::PageKind::Home, cx); }); }},
        {"settings section",
         [&] {
             on_workspace([](auto& w, auto& cx) { w.open_settings_section(settings::SettingsSection::Shortcuts, cx); });
         }},
        {"window inactive", [&] { on_workspace([](auto& w, auto& cx) { w.on_activation_changed(false, cx); }); }},
        {"remove on another row", [&] { on_workspace([](auto& w, auto& cx) { w.clear_shortcut(ITALIC, cx); }); }},
        {"reset on another row", [&] { on_workspace([](auto& w, auto& cx) { w.reset_shortcut(ITALIC, cx); }); }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        click(BOLD);
        // Checked before each ending; otherwise bindings that were never taken out would pass as
        // installed again.
        ASSERT_TRUE(t.app().keymap().bindings().empty());
        end();
        expect_bindings_back();
    }
}

TEST_F(ShortcutRecorder, ClosingTheWindowEndsTheRecording) {
    // start opens the workspace's window before the board's, so the first one is the window to
    // close.
    fw::TestWindow* window = t.platform().windows().front();
    ASSERT_TRUE(window->simulate_close_request());
    t.run_until_idle();
    // The fixture still holds the workspace, so its state can be read after the window has closed.
    EXPECT_FALSE(state().recording_action);
    EXPECT_FALSE(t.app().keymap().bindings().empty());
}

TEST_F(ShortcutRecorder, QuickHotKeyIsRegisteredAgainWhenOn) {
    settings::Preferences prefs = settings::preferences_get();
    // Turned on while the recording runs, so it is the end of the recording that tries to register
    // the key.
    prefs.quick_hotkey = true;
    settings::preferences_apply(prefs);
    press("escape");
    // This platform has no system-wide keys: the failure is what the page shows.
    EXPECT_TRUE(velto::quick_note::hotkey_error());
    EXPECT_TRUE(drawn("shortcut-hotkey-error"));
    // The failure belongs to the last attempt to register, so it goes away as soon as the next
    // recording starts.
    click(BOLD);
    EXPECT_FALSE(velto::quick_note::hotkey_error()) << "a new recording clears it";
    EXPECT_FALSE(drawn("shortcut-hotkey-error"));
}

}  // namespace
