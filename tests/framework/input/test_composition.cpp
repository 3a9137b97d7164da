#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/elements.hpp"
#include "framework/app/window.hpp"
#include "framework/platform/test/test_app.hpp"

namespace {

using fw::Utf16Range;

// A one-line text field as input methods see one: UTF-8 text, a selection
// and a marked range, answering in UTF-16 units. It logs every call so tests
// can check the ranges the window passed.
struct CompositionField : fw::InputHandler {
    std::string text;
    std::size_t sel_start = 0, sel_end = 0;                     // bytes
    std::optional<std::pair<std::size_t, std::size_t>> marked;  // bytes
    std::vector<std::string> calls;

    std::size_t u16(std::size_t byte) const { return fw::utf8_to_utf16_offset(text, byte); }
    std::size_t u8(std::size_t unit) const { return fw::utf16_to_utf8_offset(text, unit); }
    static std::string range_text(std::optional<Utf16Range> r) {
        return r ? std::to_string(r->start) + ".." + std::to_string(r->end) : "none";
    }
    std::pair<std::size_t, std::size_t> bytes_for(std::optional<Utf16Range> r) const {
        if (r) return {u8(r->start), std::max(u8(r->start), u8(r->end))};
        if (marked) return *marked;
        return {sel_start, sel_end};
    }

    std::optional<fw::Utf16Selection> selected_text_range() override {
        return fw::Utf16Selection{{u16(sel_start), u16(sel_end)}, false};
    }
    std::optional<Utf16Range> marked_text_range() override {
        if (!marked) return std::nullopt;
        return Utf16Range{u16(marked->first), u16(marked->second)};
    }
    std::optional<fw::RangeText> text_for_range(Utf16Range r) override {
        std::size_t a = u8(r.start), b = std::max(a, u8(r.end));
        return fw::RangeText{text.substr(a, b - a), {u16(a), u16(b)}};
    }
    void replace_text_in_range(std::optional<Utf16Range> r, std::string_view t) override {
        calls.push_back("replace " + range_text(r) + " \"" + std::string(t) + "\"");
        auto [a, b] = bytes_for(r);
        marked.reset();
        text.replace(a, b - a, t);
        sel_start = sel_end = a + t.size();
    }
    void replace_and_mark_text_in_range(std::optional<Utf16Range> r, std::string_view t,
                                        std::optional<Utf16Range> selected) override {
        calls.push_back("mark " + range_text(r) + " \"" + std::string(t) + "\" sel " + range_text(selected));
        auto [a, b] = bytes_for(r);
        std::size_t p = u16(a);
        text.replace(a, b - a, t);
        marked = t.empty() ? std::nullopt : std::optional(std::pair{a, a + t.size()});
        if (selected) {
            sel_start = u8(p + selected->start);
            sel_end = u8(p + selected->end);
        } else {
            sel_start = sel_end = a + t.size();
        }
    }
    void unmark_text() override {
        calls.push_back("unmark");
        marked.reset();
    }
    std::optional<fw::Bounds> bounds_for_range(Utf16Range r) override {
        // Ten pixels per UTF-16 unit on one line.
        return fw::Bounds{{10.f * float(r.start), 4}, {10.f * float(r.end - r.start), 20}};
    }
    std::optional<std::size_t> character_index_for_point(fw::Point p) override { return std::size_t(p.x / 10); }

    std::optional<std::string> marked_text() const {
        if (!marked) return std::nullopt;
        return text.substr(marked->first, marked->second - marked->first);
    }
};

fw::CompositionEvent step(std::string commit, std::int64_t from, std::size_t length, std::string preedit = "") {
    fw::CompositionEvent e;
    e.commit = std::move(commit);
    e.replace_from = from;
    e.replace_length = length;
    e.preedit = std::move(preedit);
    return e;
}

struct CompositionProbe {
    std::function<fw::AnyElement(fw::Window&, fw::Context<CompositionProbe>&)> build;
    fw::AnyElement render(fw::Window& w, fw::Context<CompositionProbe>& cx) { return build(w, cx); }
};

// A canvas-less stand-in for an editor surface: one focusable element whose
// handler is registered during paint through handle_input, and one plain
// focusable element without text input.
struct CompositionFixture {
    fw::TestApp t;
    std::shared_ptr<CompositionField> field = std::make_shared<CompositionField>();
    fw::FocusHandle editor, button;
    bool editor_shown = true;

    CompositionFixture() {
        t.open_view<CompositionProbe>({400, 300}, [this](fw::Window&, fw::Context<CompositionProbe>&) {
            return CompositionProbe{[this](fw::Window&, fw::Context<CompositionProbe>&) -> fw::AnyElement {
                auto handler = field;
                auto focus = editor;
                std::optional<fw::Div> shown;
                if (editor_shown)
                    shown = fw::div().id("editor").w(200).h(40).track_focus(editor).child(
                        fw::canvas([](fw::Bounds, fw::Window&, fw::App&) { return 0; },
                                   [handler, focus](fw::Bounds b, int&, fw::Window& w, fw::App&) {
                                       w.handle_input(focus, b, handler);
                                   })
                            .size_full());
                return fw::into_any(fw::div()
                                        .size_full()
                                        .child(std::move(shown))
                                        .child(fw::div().id("button").w(50).h(20).track_focus(button)));
            }};
        });
        editor.focus(*t.window());
        t.run_until_idle();
    }
    fw::TestWindow& window() { return *t.test_window(); }
};

TEST(Composition, PreeditStepsThenCommitReplaceTheMarkedText) {
    CompositionFixture f;
    f.field->text = "ab";
    f.field->sel_start = f.field->sel_end = 1;

    f.t.simulate_preedit("n");
    EXPECT_EQ(f.field->text, "anb");
    EXPECT_EQ(f.field->marked_text(), "n");
    f.t.simulate_preedit("ni", 1);  // caret between the letters
    EXPECT_EQ(f.field->text, "anib");
    EXPECT_EQ(f.field->marked_text(), "ni");
    EXPECT_EQ(f.field->sel_start, 2u);
    f.t.simulate_commit("你");
    EXPECT_EQ(f.field->text, "a你b");
    EXPECT_EQ(f.field->marked, std::nullopt);
    EXPECT_EQ(f.field->sel_end, std::string("a你").size());
    EXPECT_EQ(f.field->calls, (std::vector<std::string>{
                                  "mark none \"n\" sel none",
                                  "mark none \"ni\" sel 1..1",
                                  "replace none \"你\"",
                              }));
}

TEST(Composition, CancelOrEmptyPreeditDropsTheMarkedText) {
    CompositionFixture f;
    f.field->text = "x";
    f.field->sel_start = f.field->sel_end = 1;
    f.t.simulate_preedit("zhong");
    f.t.simulate_composition_cancel();
    EXPECT_EQ(f.field->text, "x");
    EXPECT_EQ(f.field->marked, std::nullopt);

    // A commit and a new preedit in one step: the next composition starts
    // right after the committed text.
    f.t.simulate_preedit("zhong");
    f.t.simulate_composition(step("中", 0, 0, "g"));
    EXPECT_EQ(f.field->text, "x中g");
    EXPECT_EQ(f.field->marked_text(), "g");
}

// Characters outside the BMP count two UTF-16 units in every range the
// handler sees and the input method reads.
TEST(Composition, SurrogatePairsCountTwoUnits) {
    struct Case {
        const char* before;  // text left of the caret
        const char* preedit;
        std::size_t caret;       // in the preedit, UTF-16
        std::size_t ime_cursor;  // what the input method reads as the cursor
        std::size_t sel_bytes;   // the handler's caret afterwards, bytes
    };
    const Case cases[] = {
        {"𠮷", "ye", 1, 2, std::string("𠮷y").size()},
        {"a😀", "😀😀", 2, 3, std::string("a😀😀").size()},
        {"", "𠮷野", 2, 0, std::string("𠮷").size()},
    };
    for (const auto& c : cases) {
        CompositionFixture f;
        f.field->text = std::string(c.before) + "!";
        f.field->sel_start = f.field->sel_end = std::string(c.before).size();
        f.t.simulate_preedit(c.preedit, c.caret);
        EXPECT_EQ(f.field->marked_text(), c.preedit) << c.preedit;
        EXPECT_EQ(f.field->sel_start, c.sel_bytes) << c.preedit;
        auto st = f.t.input_method_state();
        ASSERT_TRUE(st);
        // The input method reads the text without its own preedit, the
        // cursor at the composition's start.
        EXPECT_EQ(st->surrounding_text, std::string(c.before) + "!") << c.preedit;
        EXPECT_EQ(st->cursor, c.ime_cursor) << c.preedit;
        EXPECT_TRUE(st->composing);
        f.t.simulate_commit(c.preedit);
        EXPECT_EQ(f.field->text, std::string(c.before) + c.preedit + "!");
        EXPECT_EQ(f.t.input_method_state()->cursor, fw::utf8_to_utf16(std::string(c.before) + c.preedit).size());
    }
}

// Input methods that correct text already typed replace a range counted
// from the caret (Korean and Thai input, autocorrection).
TEST(Composition, CommitReplacesARangeRelativeToTheCaret) {
    CompositionFixture f;
    f.field->text = "😀ab";
    f.field->sel_start = f.field->sel_end = f.field->text.size();
    f.t.simulate_composition(step("X", -2, 1));
    EXPECT_EQ(f.field->text, "😀Xb");
    EXPECT_EQ(f.field->calls.back(), "replace 2..3 \"X\"");

    // While composing, the caret the input method counts from is the
    // composition's start, and the preedit goes first.
    f.field->text = "abc";
    f.field->sel_start = f.field->sel_end = 3;
    f.t.simulate_preedit("k");
    f.t.simulate_composition(step("", -1, 1, "가"));
    EXPECT_EQ(f.field->text, "ab가");
    EXPECT_EQ(f.field->marked_text(), "가");

    // A range before the start of the text clamps to it.
    f.t.simulate_commit("");
    f.field->text = "ab";
    f.field->sel_start = f.field->sel_end = 1;
    f.t.simulate_composition(step("Z", -5, 0));
    EXPECT_EQ(f.field->text, "Zab");
}

TEST(Composition, InputMethodStateFollowsTheFocusedHandlerAndCaret) {
    CompositionFixture f;
    f.field->text = "hello";
    f.field->sel_start = 1;
    f.field->sel_end = 4;
    auto st = f.t.input_method_state();
    ASSERT_TRUE(st);
    EXPECT_EQ(st->surrounding_text, "hello");
    EXPECT_EQ(st->anchor, 1u);
    EXPECT_EQ(st->cursor, 4u);
    EXPECT_EQ(st->selected_text, "ell");
    EXPECT_EQ(st->cursor_bounds, (fw::Bounds{{40, 4}, {0, 20}}));

    // Typing moves the caret: the platform is told so the candidate window follows.
    int updates = f.window().input_method_updates();
    f.t.simulate_text("!");
    EXPECT_GT(f.window().input_method_updates(), updates);
    updates = f.window().input_method_updates();
    f.t.window()->refresh();
    f.t.run_until_idle();
    EXPECT_EQ(f.window().input_method_updates(), updates) << "a frame that moved nothing";

    // An element without text input switches the input method off.
    f.button.focus(*f.t.window());
    EXPECT_EQ(f.t.input_method_state(), std::nullopt);
    EXPECT_GT(f.window().input_method_updates(), updates);
    f.t.simulate_text("?");
    EXPECT_EQ(f.field->text, "h!o");
}

TEST(Composition, MovingTheFocusMidCompositionKeepsTheLettersAndResetsTheInputMethod) {
    CompositionFixture f;
    f.t.simulate_preedit("ni");
    f.button.focus(*f.t.window());
    f.t.run_until_idle();
    EXPECT_EQ(f.field->text, "ni");
    EXPECT_EQ(f.field->marked, std::nullopt);
    EXPECT_EQ(f.field->calls.back(), "unmark");
    EXPECT_EQ(f.window().input_method_resets(), 1);

    // The handler dropping its composition by itself (a click moved the
    // caret) resets the input method after the frame.
    f.editor.focus(*f.t.window());
    f.t.run_until_idle();
    f.t.simulate_preedit("hao");
    f.field->marked.reset();
    f.t.window()->refresh();
    f.t.run_until_idle();
    EXPECT_EQ(f.window().input_method_resets(), 2);
}

// Input methods that commit their preedit when reset (fcitx5's and IBus's
// Qt modules do, from inside the reset call) must not type it twice.
TEST(Composition, TheInputMethodsCommitOnResetIsNotTypedAgain) {
    struct Case {
        const char* name;
        bool by_focus;  // else the handler drops its marked text by itself
    };
    for (const Case c : {Case{"focus moved", true}, Case{"handler dropped", false}}) {
        SCOPED_TRACE(c.name);
        CompositionFixture f;
        f.window().on_input_method_reset = [](fw::TestWindow& w) {
            fw::CompositionEvent e;
            e.commit = "ni hao";
            w.simulate_input(e);
        };
        f.t.simulate_preedit("ni hao");
        if (c.by_focus) {
            f.button.focus(*f.t.window());
        } else {
            f.field->marked.reset();
            f.t.window()->refresh();
        }
        f.t.run_until_idle();
        EXPECT_EQ(f.window().input_method_resets(), 1);
        EXPECT_EQ(f.field->text, "ni hao");
        EXPECT_EQ(f.field->marked, std::nullopt);

        // The next composition goes on as usual.
        f.window().on_input_method_reset = nullptr;
        f.editor.focus(*f.t.window());
        f.t.run_until_idle();
        f.t.simulate_commit("你");
        EXPECT_EQ(f.field->text, "ni hao你");
    }
}

// A new document's title takes the focus before it is first drawn; what the
// input method commits or composes (or the keyboard types) in between
// reaches it after the frame instead of being lost, and the input method is
// not switched off meanwhile (that would commit its preedit as typed and
// pass the next letters through raw).
TEST(Composition, TextBeforeTheFocusedFieldFirstPaintsReachesItAfterTheFrame) {
    struct Case {
        const char* name;
        // Steps the platform reports before the frame is drawn.
        std::vector<fw::PlatformInput> steps;
        std::vector<std::string> calls;
    } cases[] = {
        {"typed", {fw::TextInputEvent{"你好"}}, {"replace none \"你好\""}},
        {"committed", {step("你好", 0, 0)}, {"replace none \"你好\""}},
        {"composed", {step("", 0, 0, "n"), step("", 0, 0, "ni")}, {"mark none \"ni\" sel none"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CompositionFixture f;
        f.editor_shown = false;
        f.button.focus(*f.t.window());
        f.t.window()->refresh();
        f.t.run_until_idle();
        f.editor_shown = true;
        f.t.window()->refresh();
        int updates = f.window().input_method_updates();
        f.editor.focus(*f.t.window());
        for (const auto& e : c.steps) f.window().simulate_input(e);
        EXPECT_TRUE(f.window().input_method_state()) << "the input method is off before the frame";
        EXPECT_EQ(f.window().input_method_updates(), updates);
        f.t.run_until_idle();
        EXPECT_EQ(f.field->calls, c.calls);
        EXPECT_EQ(f.window().input_method_resets(), 0);
        if (c.steps.size() == 2) {
            // The composition goes on in the field once it has painted.
            EXPECT_EQ(f.field->marked_text(), "ni");
            f.t.simulate_commit("你");
            EXPECT_EQ(f.field->text, "你");
            EXPECT_EQ(f.field->marked, std::nullopt);
        }
    }
}

TEST(Composition, WithoutAHandlerNothingHappens) {
    CompositionFixture f;
    f.button.focus(*f.t.window());
    f.t.simulate_preedit("ni");
    f.t.simulate_commit("你");
    EXPECT_EQ(f.field->text, "");
    EXPECT_TRUE(f.field->calls.empty());
}

}  // namespace
