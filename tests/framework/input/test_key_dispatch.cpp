/*
 * Drives key presses through a test window and checks which action listeners, key listeners and
 * text sink they reach. DispatchFixture draws a Workspace element holding an Editor, which has a
 * TextSink, and a Sidebar; their listeners append to a shared log that the tests compare in order.
 * A press passes the capture listeners, is matched against the key bindings for the focused
 * element's context path, then bubbles, and what is still unclaimed becomes text in the focused
 * handler. Tests usually add bindings, call open() to draw the view and focus the editor, press
 * keys, then read the log and the sink.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/elements.hpp"
#include "framework/app/window.hpp"
#include "framework/platform/test/test_app.hpp"

using namespace std::chrono_literals;

namespace {

// Empty tag types: the type picks the listener, while the name the fixture registers for it is
// what key bindings are made from.
struct DispatchBold {};
struct DispatchItalic {};
struct Save {};

using Log = std::shared_ptr<std::vector<std::string>>;

// Records what reaches it as text; the rest of the interface is inert.
struct TextSink : fw::InputHandler {
    std::string text;
    std::optional<fw::Utf16Selection> selected_text_range() override { return std::nullopt; }
    std::optional<fw::Utf16Range> marked_text_range() override { return std::nullopt; }
    std::optional<fw::RangeText> text_for_range(fw::Utf16Range) override { return std::nullopt; }
    // Appends whatever the range says, so text holds the typed input in order with no caret or
    // selection to maintain.
    void replace_text_in_range(std::optional<fw::Utf16Range>, std::string_view t) override { text += t; }
    // Preedit text is dropped, so it never shows up in text.
    void replace_and_mark_text_in_range(std::optional<fw::Utf16Range>, std::string_view,
                                        std::optional<fw::Utf16Range>) override {}
    void unmark_text() override {}
    std::optional<fw::Bounds> bounds_for_range(fw::Utf16Range) override { return std::nullopt; }
    std::optional<std::size_t> character_index_for_point(fw::Point) override { return std::nullopt; }
};

struct Probe {
    // Called on each render, so the element tree is rebuilt from whatever state the closure
    // captured.
    std::function<fw::AnyElement(fw::Window&, fw::Context<Probe>&)> build;
    fw::AnyElement render(fw::Window& w, fw::Context<Probe>& cx) { return build(w, cx); }
};

// A workspace holding an editor (focusable, with a text sink) and a sidebar.
struct DispatchFixture {
    fw::TestApp t;
    Log log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<TextSink> sink = std::make_shared<TextSink>();
    // Shared between the view, which attaches them to elements through track_focus, and the tests,
    // which move the focus with them.
    fw::FocusHandle editor, sidebar;
    // Whether the editor declines DispatchBold.
    std::shared_ptr<bool> editor_declines = std::make_shared<bool>(false);

    // The actions are registered before any binding is made, because bind() goes through id(),
    // which looks them up by name.
    DispatchFixture() {
        EXPECT_TRUE(t.app().actions().add<DispatchBold>("editor::Bold"));
        EXPECT_TRUE(t.app().actions().add<DispatchItalic>("editor::Italic"));
        EXPECT_TRUE(t.app().actions().add<Save>("workspace::Save"));
    }
    // Dereferences the lookup directly, so the name must be one that is already registered.
    fw::ActionId id(std::string_view name) { return *t.app().actions().id_of(name); }
    // Without a context the binding applies wherever the focus is; with one, that key context has
    // to be on the focused path.
    void bind(std::string_view keys, std::string_view action, std::optional<std::string> context = std::nullopt) {
        t.app().keymap().add(fw::KeyBinding::make(keys, id(action), std::move(context)).value());
    }
    // Bindings can be added before this runs because they live in the app's keymap, not in the
    // window.
    void open() {
        t.open_view<Probe>({400, 300}, [this](fw::Window&, fw::Context<Probe>&) {
            return Probe{[this](fw::Window&, fw::Context<Probe>&) -> fw::AnyElement {
                // The listeners get copies of the shared pointers, so a test can clear the log or
                // flip editor_declines after open() and the drawn listeners see the change.
                auto L = log;
                auto declines = editor_declines;
                return fw::into_any(
                    fw::div()
                        .key_context("Workspace")
                        .on_action<Save>([L](const Save&, fw::Window&, fw::App&) { L->push_back("workspace:Save"); })
                        .on_action<DispatchItalic>(
                            [L](const DispatchItalic&, fw::Window&, fw::App&) { L->push_back("workspace:Italic"); })
                        .capture_key_down([L](const fw::KeyDownEvent& e, fw::Window&, fw::App&) {
                            L->push_back("capture:" + e.keystroke.text());
                        })
                        .on_key_down([L](const fw::KeyDownEvent& e, fw::Window&, fw::App&) {
                            L->push_back("bubble:" + e.keystroke.text());
                        })
                        .child(
                            fw::div()
                                .key_context("Editor")
                                .track_focus(editor)
                                .input_handler(sink)
                                .on_action<DispatchBold>([L, declines](const DispatchBold&, fw::Window&, fw::App& app) {
                                    // Logs before declining, so a declined action still leaves its
                                    // entry; propagate() then lets the press go on to the next
                                    // taker.
                                    L->push_back("editor:Bold");
                                    if (*declines) app.propagate();
                                }))
                        .child(fw::div().key_context("Sidebar").track_focus(sidebar)));
            }};
        });
        editor.focus(*t.window());
        // The focus change and the first frame settle before the log is cleared, so a test starts
        // with an empty one.
        t.run_until_idle();
        log->clear();
    }
    // Drops the entries with the two prefixes the key listeners write, so tests about bindings
    // need not list the presses themselves.
    std::vector<std::string> actions_logged() {
        std::vector<std::string> out;
        for (auto& s : *log)
            if (!s.starts_with("capture:") && !s.starts_with("bubble:")) out.push_back(s);
        return out;
    }
};

TEST(KeyDispatch, DeeperContextWinsAndUnrelatedContextsDoNotApply) {
    struct Case {
        const char* name;
        std::vector<std::tuple<const char*, const char*, std::optional<std::string>>> bindings;
        std::vector<std::string> expected;
    };
    // In the first case the Editor binding wins by depth even though the Workspace one is added
    // later. Its Italic action has no listener on the editor and bubbles to the workspace's,
    // giving workspace:Italic: where a binding applies and where its action is handled are
    // separate matters.
    const std::vector<Case> cases = {
        {"editor over workspace, though added first",
         {{"cmd-i", "editor::Italic", "Editor"}, {"cmd-i", "workspace::Save", "Workspace"}},
         {"workspace:Italic"}},
        {"workspace over context-free",
         {{"cmd-i", "editor::Bold", std::nullopt}, {"cmd-i", "workspace::Save", "Workspace"}},
         {"workspace:Save"}},
        {"sidebar binding off the focus path", {{"cmd-i", "workspace::Save", "Sidebar"}}, {}},
        {"context-free applies anywhere", {{"cmd-i", "workspace::Save", std::nullopt}}, {"workspace:Save"}},
    };
    for (const auto& c : cases) {
        DispatchFixture f;
        for (auto& [keys, action, context] : c.bindings) f.bind(keys, action, context);
        f.open();
        // True means the strokes could be pressed, not that something handled them: the sidebar
        // case passes here and then logs no action.
        ASSERT_TRUE(f.t.simulate_keystrokes("cmd-i"));
        EXPECT_EQ(f.actions_logged(), c.expected) << c.name;
    }
}

TEST(KeyDispatch, DeclinedActionFallsThroughToNextBindingThenApp) {
    DispatchFixture f;
    f.bind("cmd-b", "workspace::Save", "Workspace");
    f.bind("cmd-b", "editor::Bold", "Editor");
    f.open();
    // Both bindings match. Editor is the deeper context, so Bold runs first and, being handled,
    // keeps Save from running.
    ASSERT_TRUE(f.t.simulate_keystrokes("cmd-b"));
    EXPECT_EQ(f.actions_logged(), (std::vector<std::string>{"editor:Bold"}));

    f.log->clear();
    *f.editor_declines = true;
    // Now the editor logs and then propagates, so the same press falls through to the next
    // matching binding, Save on the workspace.
    ASSERT_TRUE(f.t.simulate_keystrokes("cmd-b"));
    EXPECT_EQ(f.actions_logged(), (std::vector<std::string>{"editor:Bold", "workspace:Save"}));

    // No element handles this action: the app-level handler does.
    DispatchFixture g;
    // Context-free, because a binding for Editor would no longer match once the sidebar has the
    // focus.
    g.bind("cmd-b", "editor::Bold", std::nullopt);
    auto app_log = g.log;
    g.t.app().on_action<DispatchBold>([app_log](fw::App&) { app_log->push_back("app:Bold"); });
    g.open();
    g.editor.focus(*g.t.window());
    g.sidebar.focus(*g.t.window());  // the editor's listener is off the path now
    ASSERT_TRUE(g.t.simulate_keystrokes("cmd-b"));
    EXPECT_EQ(g.actions_logged(), (std::vector<std::string>{"app:Bold"}));
}

TEST(KeyDispatch, ShiftedDigitMatchesByKeyNameAndByCharacter) {
    // The same press has to satisfy both spellings: the key 7 with shift held, or the character &
    // that it types on a US layout.
    for (const char* binding : {"cmd-shift-7", "cmd-&"}) {
        DispatchFixture f;
        f.bind(binding, "workspace::Save", std::nullopt);
        f.open();
        ASSERT_TRUE(f.t.simulate_keystrokes("cmd-shift-7"));
        EXPECT_EQ(f.actions_logged(), (std::vector<std::string>{"workspace:Save"})) << binding;
        // A press that ran an action must not be typed as well.
        EXPECT_EQ(f.sink->text, "") << binding;
    }
}

TEST(KeyDispatch, PrefixKeysNeverLeakText) {
    struct Case {
        const char* name;
        std::vector<std::string> presses;  // "wait" moves the clock past the prefix timeout
        std::string typed;
        std::vector<std::string> actions;
    };
    // A stroke that starts a sequence is swallowed for good: g then x types just x, and after the
    // timeout the g is not typed late either. In the unbound row shift-b arrives as B and space as
    // a blank, while enter adds nothing.
    const std::vector<Case> cases = {
        {"completed sequence", {"g", "g"}, "", {"workspace:Save"}},
        {"prefix then unrelated key", {"g", "x"}, "x", {}},
        {"prefix left waiting", {"g"}, "", {}},
        {"prefix timed out", {"g", "wait", "x"}, "x", {}},
        {"unbound keys type", {"a", "shift-b", "space", "enter"}, "aB ", {}},
        {"unbound command key types nothing", {"cmd-x"}, "", {}},
    };
    for (const auto& c : cases) {
        DispatchFixture f;
        // Makes g a prefix while the editor has the focus, so a lone g waits instead of typing.
        f.bind("g g", "workspace::Save", "Editor");
        f.open();
        for (auto& p : c.presses) {
            // Goes well past the timeout, so the x that follows is read as a fresh press.
            if (p == "wait") f.t.advance_clock(fw::Keymap::kPendingTimeout + 500ms);
            else ASSERT_TRUE(f.t.simulate_keystrokes(p)) << p;
        }
        EXPECT_EQ(f.sink->text, c.typed) << c.name;
        EXPECT_EQ(f.actions_logged(), c.actions) << c.name;
    }
}

TEST(KeyDispatch, KeyDownListenersCaptureRootFirstThenBindingsThenBubble) {
    DispatchFixture f;
    f.bind("cmd-b", "editor::Bold", "Editor");
    f.open();
    // Two presses, split at the space. The log spells the first one ctrl-b because cmd comes out
    // as ctrl in the keystroke's text.
    ASSERT_TRUE(f.t.simulate_keystrokes("cmd-b a"));
    // The bound press stops at its action; the unbound one bubbles, then types.
    EXPECT_EQ(*f.log, (std::vector<std::string>{"capture:ctrl-b", "editor:Bold", "capture:a", "bubble:a"}));
    EXPECT_EQ(f.sink->text, "a");
}

TEST(KeyDispatch, FocusDecidesPathAndTextTarget) {
    DispatchFixture f;
    f.open();
    fw::Window& w = *f.t.window();
    EXPECT_TRUE(f.editor.is_focused(w));
    // A handle counts as containing the focus when it is itself the focused one.
    EXPECT_TRUE(f.editor.contains_focused(w));
    EXPECT_FALSE(f.sidebar.is_focused(w));
    EXPECT_EQ(w.context_path(), (std::vector<std::string>{"Workspace", "Editor"}));

    // Text delivered without a key press lands in the same handler as a typed key, so the two add
    // up in order.
    f.t.simulate_text("你好");
    ASSERT_TRUE(f.t.simulate_keystrokes("a"));
    EXPECT_EQ(f.sink->text, "你好a");

    f.sidebar.focus(w);
    f.t.run_until_idle();
    EXPECT_FALSE(f.editor.is_focused(w));
    EXPECT_FALSE(f.editor.contains_focused(w));
    EXPECT_TRUE(f.sidebar.contains_focused(w));
    EXPECT_EQ(w.context_path(), (std::vector<std::string>{"Workspace", "Sidebar"}));
    f.t.simulate_text("x");  // the sidebar has no text handler
    EXPECT_EQ(f.sink->text, "你好a");

    // With nothing focused there is no path at all, not even the Workspace root.
    w.blur();
    EXPECT_TRUE(w.context_path().empty());
    EXPECT_FALSE(f.t.simulate_keystrokes("cmd-"));  // a bad stroke presses nothing
}

}  // namespace

namespace {

// Opens its own view instead of calling open(): the focused field sits in a deferred layer under a
// Dialog context. The path still has to follow where the layer was declared, so that the Workspace
// binding and the workspace's listeners apply.
TEST(KeyDispatch, AFocusedFieldInADeferredLayerStillReachesTheElementThatDeclaredIt) {
    DispatchFixture f;
    fw::FocusHandle field;
    f.bind("cmd-s", "workspace::Save", "Workspace");
    auto L = f.log;
    f.t.open_view<Probe>({400, 300}, [&](fw::Window&, fw::Context<Probe>&) {
        // The handle is captured by copy. Copies name the same focus target, so focusing the outer
        // one later reaches the drawn element.
        return Probe{[L, field](fw::Window&, fw::Context<Probe>&) -> fw::AnyElement {
            return fw::into_any(
                fw::div()
                    .key_context("Workspace")
                    .on_action<Save>([L](const Save&, fw::Window&, fw::App&) { L->push_back("workspace:Save"); })
                    .on_key_down([L](const fw::KeyDownEvent& e, fw::Window&, fw::App&) {
                        L->push_back("bubble:" + e.keystroke.text());
                    })
                    .child(fw::deferred(fw::div().absolute().inset(0).child(
                                            fw::div().key_context("Dialog").track_focus(field).size(20)))
                               .priority(3)));
        }};
    });
    field.focus(*f.t.window());
    f.t.run_until_idle();
    ASSERT_TRUE(f.t.simulate_keystrokes("cmd-s"));
    ASSERT_TRUE(f.t.simulate_keystrokes("escape"));
    // cmd-s ran Save and so has no bubble entry; escape is unbound and bubbles up to the
    // workspace.
    EXPECT_EQ(*f.log, (std::vector<std::string>{"workspace:Save", "bubble:escape"}));
}

}  // namespace

// Script drivers and traces need to know whether a press did anything.
TEST(KeyDispatch, DispatchKeySaysWhetherAnythingTookThePress) {
    struct Case {
        const char* name;
        const char* stroke;
        const char* key_char;
        bool sidebar_focused;
        bool taken;
    };
    // A waiting g counts as taken though no action has run yet. The same a is taken or not
    // depending on whether the focused element has a text handler, and enter, with an empty
    // key_char, is not taken.
    const Case cases[] = {
        {"bound action", "cmd-i", "", false, true},
        {"first stroke of a sequence waits", "g", "g", false, true},
        {"typed into the focused text", "a", "a", false, true},
        {"unbound command key", "cmd-y", "", false, false},
        {"typed with no text handler focused", "a", "a", true, false},
        {"named key types nothing", "enter", "", false, false},
    };
    for (const auto& c : cases) {
        DispatchFixture f;
        f.bind("cmd-i", "workspace::Save", std::nullopt);
        f.bind("g g", "editor::Bold", "Editor");
        f.open();
        fw::Window& w = *f.t.window();
        if (c.sidebar_focused) {
            f.sidebar.focus(w);
            f.t.run_until_idle();
        }
        auto k = fw::Keystroke::parse(c.stroke);
        ASSERT_TRUE(k) << c.name;
        // dispatch_key is called directly here, so the typed character is filled in by hand,
        // overriding whatever parsing left there.
        k->key_char = c.key_char;
        EXPECT_EQ(w.dispatch_key(fw::KeyDownEvent{*k, false}), c.taken) << c.name;
    }
}
