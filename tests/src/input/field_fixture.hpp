/*
 * Builds a window of text fields for a test and gives it short ways to act on them and read them
 * back. The constructor installs the shaping services, registers actions, adds the key bindings
 * and only then opens a Host, whose builder makes one field for each Configure and subscribes to
 * it. Events come back through those subscriptions into Host::events, tagged with the field's
 * index. The helpers that change or focus a field run the app until idle, so the next read sees
 * settled state.
 */
#pragma once
// A small screen that owns text fields configured as the application's
// screens configure theirs, records what they emit, and sits inside an outer
// key context with bindings of its own, so tests can see which keystrokes a
// field passes on.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/app/elements.hpp"
#include "framework/app/window.hpp"
#include "framework/label/label.hpp"
#include "framework/platform/test/test_app.hpp"
#include "src/input/text_field.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "tests/src/text/fake_shaper.hpp"

namespace velto::input::testing {

// Bound to "tab", "shift-tab", "cmd-z" and "cmd-shift-z" in the host's own context.
struct OuterAction {};

using Configure = std::function<void(TextField&)>;

struct Host {
    std::vector<fw::Entity<TextField>> fields;
    // One for each field, pushed in the same order, and kept as long as the host.
    std::vector<fw::Subscription> subscriptions;
    // The index of the field that emitted, then the event, in order of arrival across the fields.
    std::vector<std::pair<std::size_t, TextFieldEvent>> events;
    int outer_actions = 0;
    float field_width = 200;
    std::optional<float> row_height;  // a field taller than its text
    std::optional<fw::Hsla> background;

    fw::AnyElement render(fw::Window&, fw::Context<Host>& cx) {
        // The context name must match the one given to the outer bindings, or their keys would not
        // get here. The padding puts the first field at (10, 10), which the drawing tests count
        // on.
        auto column =
            fw::div().id("host").key_context("Host").flex().flex_col().gap(8).p(10).size_full().on_action<OuterAction>(
                cx.listener([](Host& h, const OuterAction&, fw::Window&, fw::Context<Host>&) { ++h.outer_actions; }));
        if (background) column.bg(*background);
        for (auto& f : fields) {
            auto row = fw::div().flex().flex_row().w(field_width);
            if (row_height) row.h(*row_height);
            column.child(std::move(row).child(f));
        }
        return fw::into_any(std::move(column));
    }
};

// Members are destroyed in reverse order, so the host handle goes before the app it came from.
struct FieldFixture {
    fw::TestApp t;
    fw::Entity<Host> host;

    // Fields shape with the fixed-advance shaper (10 px a character), or
    // with the real text system for pictures.
    explicit FieldFixture(std::vector<Configure> configs, fw::Size window = {400, 300}, bool real_text = false) {
        // One text system serves both the framework and the fields' shaper, so measuring and
        // drawing use the same fonts.
        if (real_text) {
            auto system = std::make_shared<fw::TextSystem>();
            fw::install_text_system(system);
            text::TextServices sv;
            sv.shape = text::system_shaper(*system);
            text::install_app_services(std::move(sv));
        } else {
            text::install_app_services(text::testing::fake_services());
        }
        // Has to come before bind_text_field_keys, which returns false on an app without these
        // actions.
        EXPECT_TRUE(shortcuts::register_actions(t.app().actions()));
        auto outer = t.app().actions().add<OuterAction>("host::Outer");
        EXPECT_TRUE(outer);
        EXPECT_TRUE(bind_text_field_keys(t.app()));
        // The same keystrokes the field may take for itself, so OuterAction runs only when the
        // field lets one go.
        for (auto keys : {"tab", "shift-tab", "cmd-z", "cmd-shift-z"})
            t.app().keymap().add(*fw::KeyBinding::make(keys, *outer, std::string("Host")));
        host = t.open_view<Host>(window, [&](fw::Window&, fw::Context<Host>& cx) {
            Host h;
            for (std::size_t i = 0; i < configs.size(); ++i) {
                auto field = cx.app().template make<TextField>([&](fw::Context<TextField>&) {
                    auto f = TextField::create(std::string_view("搜索"));
                    // An empty Configure leaves the field at its defaults; calling an empty
                    // std::function would throw.
                    if (configs[i]) configs[i](f);
                    return f;
                });
                // The index is captured by value because the callback runs after the loop has
                // ended.
                h.subscriptions.push_back(cx.subscribe(
                    field, [i](Host& self, const fw::Entity<TextField>&, const TextFieldEvent& e, fw::Context<Host>&) {
                        self.events.push_back({i, e});
                    }));
                h.fields.push_back(field);
            }
            return h;
        });
        t.run_until_idle();
    }

    // An index past the last field throws from at().
    fw::Entity<TextField> entity(std::size_t i = 0) { return host.read(t).fields.at(i); }
    const TextField& field(std::size_t i = 0) { return entity(i).read(t); }
    template <class F>
    void update(std::size_t i, F&& fn) {
        (void)entity(i).update(t, [&](TextField& f, fw::Context<TextField>& cx) { fn(f, cx); });
        t.run_until_idle();
    }
    void focus(std::size_t i = 0) {
        field(i).focus_handle.focus(*t.window());
        t.run_until_idle();
    }
    // Text and selection as a user would set them up before acting.
    void set(std::size_t i, std::string text, std::uint64_t start, std::uint64_t end, bool reversed = false) {
        // set_text leaves the caret at the end, so the offsets are written after it. They are
        // UTF-8 byte offsets and are stored unchecked. No event is emitted.
        update(i, [&](TextField& f, fw::Context<TextField>& cx) {
            f.set_text(cx, text);
            f.start = start;
            f.end = end;
            f.selection_reversed = reversed;
        });
    }
    std::vector<TextFieldEvent> events_of(std::size_t i = 0) {
        std::vector<TextFieldEvent> out;
        for (auto [who, e] : host.read(t).events)
            if (who == i) out.push_back(e);
        return out;
    }
    void clear_events() {
        (void)host.update(t, [](Host& h, fw::Context<Host>&) {
            h.events.clear();
            h.outer_actions = 0;
        });
    }
    int outer_actions() { return host.read(t).outer_actions; }
    // The cast wraps: an id of 2^64 - 1,000,001 is looked up as -1,000,001.
    std::optional<fw::Bounds> bounds(std::size_t i = 0) {
        return t.bounds_of(fw::ElementId("text-field", static_cast<std::int64_t>(field(i).id)));
    }
    // Gives nullopt both for an empty clipboard and for an item that holds no text, such as an
    // image.
    std::optional<std::string> clipboard() {
        auto item = t.app().read_from_clipboard();
        return item ? item->text() : std::nullopt;
    }
    // The entry the element that draws the field wrote at its last layout.
    const text::TextLayout& layout(std::size_t i = 0) {
        const text::TextLayout* l = field(i).layout();
        EXPECT_TRUE(l) << "the field was not laid out";
        // A gtest ASSERT cannot be used in a function that returns a value, so a missing layout is
        // reported and an empty one returned.
        static const text::TextLayout none;
        return l ? *l : none;
    }
    void set_clipboard(std::string text) { t.app().write_to_clipboard(fw::ClipboardItem::from_text(std::move(text))); }
};

}  // namespace velto::input::testing
