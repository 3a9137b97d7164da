/*
 * Drives keyboard and input-method events through a Qt window and checks what reaches the
 * framework. Two tests open a window, poll until it has drawn, send Qt events straight to the
 * QWindow, then remove the window and compare what was recorded once run returns. The others call
 * key_down_from directly with compiled XKB keymaps and need no window. Between them they pin the
 * key name and character a press is given, and the bindings that such a press then matches.
 */
#include <gtest/gtest.h>

#include "framework/app/elements.hpp"
#include "framework/app/window.hpp"
#include "framework/platform/qt/qt_keys.hpp"
#include "framework/platform/qt/qt_platform.hpp"

#include <xkbcommon/xkbcommon.h>

// Qt last: its keyword macros must not meet the framework headers.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextCharFormat>
#include <QWindow>

using namespace std::chrono_literals;

namespace {

struct Amp {};
struct QtKeysBold {};
// Gives the window something to draw, since the poll below waits for frames_drawn to leave zero.
struct Page {
    fw::AnyElement render(fw::Window&, fw::Context<Page>&) { return fw::into_any(fw::div()); }
};

// Real key events through the Qt window reach the keymap by key or character.
TEST(QtKeys, KeyEventsBecomeStrokesTheKeymapMatches) {
    fw::App app(fw::platform::qt::make_platform());
    ASSERT_TRUE(app.actions().add<Amp>("test::Amp"));
    ASSERT_TRUE(app.actions().add<QtKeysBold>("test::Bold"));
    app.keymap().add(fw::KeyBinding::make("cmd-&", *app.actions().id_of<Amp>()).value());
    app.keymap().add(fw::KeyBinding::make("cmd-b", *app.actions().id_of<QtKeysBold>()).value());
    std::vector<std::string> log;
    app.on_action<Amp>([&](fw::App&) { log.push_back("amp"); });
    app.on_action<QtKeysBold>([&](fw::App&) { log.push_back("bold"); });
    // Declared outside the run callback that assigns them, so the handles of both timers live
    // until the test ends.
    fw::Task poll, watchdog;
    app.run([&](fw::App& a) {
        fw::WindowOptions options;
        options.bounds = fw::Bounds{{0, 0}, {100, 100}};
        auto handle = a.open_window(options, [](fw::Window&, fw::App& a2) {
            return fw::AnyView(a2.make<Page>([](fw::Context<Page>&) { return Page{}; }));
        });
        ASSERT_TRUE(handle);
        poll = a.every(10ms, [&, h = *handle](fw::App& a2) {
            (void)h.update(a2, [&](fw::Window& w, fw::App&) {
                // Returning early just waits for the next 10 ms tick: events can be sent once a
                // frame is drawn and Qt has a top-level window.
                if (w.frames_drawn() == 0 || QGuiApplication::topLevelWindows().isEmpty()) return;
                QWindow* qw = QGuiApplication::topLevelWindows().front();
                // An event built this way carries no native scan code, so the key code and text
                // must be enough for "cmd-&" to match.
                QKeyEvent amp(QEvent::KeyPress, Qt::Key_Ampersand, Qt::ControlModifier | Qt::ShiftModifier, "&");
                // Control+B carries the control character 2 as its text rather than "b", so
                // "cmd-b" has to be found from the key code.
                QKeyEvent bold(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier, QString(QChar(2)));
                QKeyEvent shift_only(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
                // sendEvent delivers before it returns, so the presses arrive in this order and
                // ahead of the window's removal. The lone Shift must log nothing.
                QCoreApplication::sendEvent(qw, &shift_only);
                QCoreApplication::sendEvent(qw, &amp);
                QCoreApplication::sendEvent(qw, &bold);
                w.remove_window();
            });
        });
        // If no frame is ever drawn the poll keeps returning early; this ends the run after 10 s
        // so the log comparison fails instead of the test hanging.
        watchdog = a.after(10s, [](fw::App& a2) { a2.quit(); });
    });
    EXPECT_EQ(log, (std::vector<std::string>{"amp", "bold"}));
}

// Logs the calls; the text is "a😀c" with the caret after the emoji.
struct Recorder : fw::InputHandler {
    std::vector<std::string> calls;
    static std::string r(std::optional<fw::Utf16Range> range) {
        return range ? std::to_string(range->start) + ".." + std::to_string(range->end) : "none";
    }
    // Offsets count UTF-16 units: "a" takes one and the emoji two, so the caret behind the emoji
    // is at 3 and the whole text is 0..4.
    std::optional<fw::Utf16Selection> selected_text_range() override { return fw::Utf16Selection{{3, 3}, false}; }
    // No composition is reported, even after a mark call, so the commit's range has to be worked
    // out from the caret.
    std::optional<fw::Utf16Range> marked_text_range() override { return std::nullopt; }
    std::optional<fw::RangeText> text_for_range(fw::Utf16Range) override { return fw::RangeText{"a😀c", {0, 4}}; }
    void replace_text_in_range(std::optional<fw::Utf16Range> range, std::string_view t) override {
        calls.push_back("replace " + r(range) + " " + std::string(t));
    }
    void replace_and_mark_text_in_range(std::optional<fw::Utf16Range> range, std::string_view t,
                                        std::optional<fw::Utf16Range> sel) override {
        calls.push_back("mark " + r(range) + " " + std::string(t) + " " + r(sel));
    }
    void unmark_text() override { calls.push_back("unmark"); }
    // The caret rectangle has no width here; the answer Qt gets at the end of the test is 1 wide.
    std::optional<fw::Bounds> bounds_for_range(fw::Utf16Range) override { return fw::Bounds{{30, 4}, {0, 20}}; }
    std::optional<std::size_t> character_index_for_point(fw::Point) override { return std::nullopt; }
};

// Puts the focus handle and the input handler on the same element, which ties text input to focus.
// The recorder is shared so that the test can read its calls after the window is gone.
struct Field {
    std::shared_ptr<Recorder> recorder;
    fw::FocusHandle focus;
    fw::AnyElement render(fw::Window&, fw::Context<Field>&) {
        return fw::into_any(fw::div().size_full().track_focus(focus).input_handler(recorder));
    }
};

// Qt's input-method events reach the focused handler, and its queries are
// answered from it.
TEST(QtKeys, InputMethodEventsAndQueriesGoThroughTheFocusedHandler) {
    fw::App app(fw::platform::qt::make_platform());
    auto recorder = std::make_shared<Recorder>();
    fw::FocusHandle focus;
    QVariant enabled, cursor, surrounding, rect;
    bool done = false;
    fw::Task poll, watchdog;
    app.run([&](fw::App& a) {
        fw::WindowOptions options;
        options.bounds = fw::Bounds{{0, 0}, {100, 100}};
        auto handle = a.open_window(options, [&](fw::Window&, fw::App& a2) {
            return fw::AnyView(a2.make<Field>([&](fw::Context<Field>&) { return Field{recorder, focus}; }));
        });
        ASSERT_TRUE(handle);
        poll = a.every(10ms, [&, h = *handle](fw::App& a2) {
            (void)h.update(a2, [&](fw::Window& w, fw::App&) {
                if (w.frames_drawn() == 0 || QGuiApplication::topLevelWindows().isEmpty() || done) return;
                QWindow* qw = QGuiApplication::topLevelWindows().front();
                // Asked before focus moves: a handler on an unfocused element must not enable
                // input.
                QInputMethodQueryEvent before(Qt::ImEnabled);
                QCoreApplication::sendEvent(qw, &before);
                EXPECT_FALSE(before.value(Qt::ImEnabled).toBool()) << "nothing focused yet";
                focus.focus(w);

                QTextCharFormat underline;
                underline.setFontUnderline(true);
                // The Cursor attribute at 1 becomes the collapsed selection "1..1" in the recorded
                // mark call. The underlined range 0..2 leaves no trace there.
                QList<QInputMethodEvent::Attribute> attrs{
                    {QInputMethodEvent::TextFormat, 0, 2, underline},
                    {QInputMethodEvent::Cursor, 1, 1, QVariant()},
                };
                QInputMethodEvent preedit(QString::fromUtf8("𠮷y"), attrs);
                QCoreApplication::sendEvent(qw, &preedit);
                QInputMethodEvent commit;
                // The replacement is relative to the caret: start -1 and length 1 with the caret
                // at 3 give the range 2..3. The event's empty preedit must not add a mark or
                // unmark call.
                commit.setCommitString(QString::fromUtf8("吉"), -1, 1);
                QCoreApplication::sendEvent(qw, &commit);

                QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImCursorPosition | Qt::ImSurroundingText |
                                             Qt::ImCursorRectangle);
                QCoreApplication::sendEvent(qw, &query);
                enabled = query.value(Qt::ImEnabled);
                cursor = query.value(Qt::ImCursorPosition);
                surrounding = query.value(Qt::ImSurroundingText);
                rect = query.value(Qt::ImCursorRectangle);
                // Keeps a later tick from sending the events again, and tells a finished run from
                // one the watchdog ended.
                done = true;
                w.remove_window();
            });
        });
        watchdog = a.after(10s, [](fw::App& a2) { a2.quit(); });
    });
    ASSERT_TRUE(done);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"mark none 𠮷y 1..1", "replace 2..3 吉"}));
    EXPECT_TRUE(enabled.toBool());
    EXPECT_EQ(cursor.toLongLong(), 3);
    EXPECT_EQ(surrounding.toString(), QString::fromUtf8("a😀c"));
    EXPECT_EQ(rect.toRectF(), QRectF(30, 4, 1, 20));
}

// A keymap compiled from layout names, as a desktop would configure it.
struct Keymap {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = nullptr;
    explicit Keymap(const char* layouts) {
        xkb_rule_names names{"evdev", "pc105", layouts, "", ""};
        keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    ~Keymap() {
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
    }
};

// XKB keycodes of the keys below (evdev + 8).
constexpr std::uint32_t kKey7 = 16, kKeyQ = 24, kKeyY = 29, kKeyC = 54;

fw::Modifiers mods(bool ctrl, bool shift, bool alt = false) {
    fw::Modifiers m;
    m.control = ctrl;
    m.shift = shift;
    m.alt = alt;
    return m;
}

TEST(QtKeys, ScanCodesNameTheUnshiftedKeyOfTheLayout) {
    Keymap us("us"), de("de"), us_ru("us,ru");
    ASSERT_TRUE(us.keymap && de.keymap && us_ru.keymap) << "xkb-data missing";
    struct Case {
        const char* name;
        xkb_keymap* keymap;
        // Key code, modifiers, text, scan code and, where given, the layout index: 1 picks "ru"
        // out of "us,ru".
        fw::platform::qt::NativeKey press;
        std::string key, key_char;
        // Expected Shift after translation. It stays set when the key goes by its unshifted name,
        // as in "7", and is dropped when the symbol "&" itself is the name.
        bool shift;
    };
    // Control chords arrive with a control character as text, such as "\x1a" for Control+Z, yet
    // key_char must come out as the plain letter.
    const std::vector<Case> cases = {
        {"us ctrl-shift-7", us.keymap, {Qt::Key_Ampersand, mods(true, true), "&", kKey7}, "7", "&", true},
        {"de ctrl-shift-7", de.keymap, {Qt::Key_Slash, mods(true, true), "/", kKey7}, "7", "/", true},
        {"de z sits where us has y", de.keymap, {Qt::Key_Z, mods(true, false), "\x1a", kKeyY}, "z", "z", false},
        {"us shift-y types Y", us.keymap, {Qt::Key_Y, mods(false, true), "Y", kKeyY}, "y", "Y", true},
        // AltGr symbols keep their own name, so "q" bindings stay out of it.
        {"de altgr-q", de.keymap, {Qt::Key_At, mods(false, false), "@", kKeyQ}, "@", "@", false},
        // Command chords with a Cyrillic layout active use the Latin key.
        {"ru ctrl-c", us_ru.keymap, {Qt::Key_C, mods(true, false), "\x03", kKeyC, 1}, "c", "c", false},
        {"ru plain letter", us_ru.keymap, {0x0441, mods(false, false), "с", kKeyC, 1}, "с", "с", false},
        // No keymap (offscreen): the key code decides, Shift folded into symbols.
        {"no keymap", nullptr, {Qt::Key_Ampersand, mods(true, true), "&", kKey7}, "&", "&", false},
    };
    for (const auto& c : cases) {
        auto e = fw::platform::qt::key_down_from(c.press, c.keymap);
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(e->keystroke.key, c.key) << c.name;
        EXPECT_EQ(e->keystroke.key_char, c.key_char) << c.name;
        EXPECT_EQ(e->keystroke.shift, c.shift) << c.name;
    }
    // A modifier pressed by itself yields no event, with a keymap present too.
    EXPECT_FALSE(fw::platform::qt::key_down_from({Qt::Key_Shift, mods(false, true), "", 50}, us.keymap));
}

TEST(QtKeys, ShiftedDigitMatchesBothBindingFormsThroughTheScanCode) {
    Keymap us("us");
    // The scan code names the key "7" and the text supplies "&", so this one press satisfies
    // "cmd-shift-7" by key and "cmd-&" by character.
    auto press = fw::platform::qt::key_down_from({Qt::Key_Ampersand, mods(true, true), "&", kKey7}, us.keymap);
    ASSERT_TRUE(press);
    for (const char* binding : {"cmd-shift-7", "cmd-&"})
        EXPECT_TRUE(fw::stroke_matches(fw::Keystroke::parse(binding).value(), press->keystroke)) << binding;
    EXPECT_FALSE(fw::stroke_matches(fw::Keystroke::parse("cmd-7").value(), press->keystroke));
}

}  // namespace
