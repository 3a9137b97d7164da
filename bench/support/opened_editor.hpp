#pragma once
// An editor opened on a document in a test window, as most editor benchmarks
// start: shaped with the test platform's shaper, or with the real text system
// where the measured path lays out real glyphs.

#include <functional>
#include <memory>
#include <utility>

#include "framework/platform/test/test_app.hpp"
#include "framework/label/label.hpp"
#include "framework/text/text.hpp"
#include "src/editor/view.hpp"
#include "src/input/text_field.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/shortcuts/shortcuts.hpp"
#include "src/text/element.hpp"

namespace velto::bench {

enum class Shaping { test, real };

// One text system for the whole benchmark program: each fixture installs the
// app's text services over it again.
inline std::shared_ptr<fw::TextSystem> shared_text_system() {
    static const auto system = [] {
        auto s = std::make_shared<fw::TextSystem>();
        fw::install_text_system(s);
        return s;
    }();
    return system;
}

// The app's actions and default key tables, registered as the app does at start.
inline void register_app_keys(fw::App& app) {
    (void)shortcuts::register_actions(app.actions());
    (void)input::bind_text_field_keys(app);
    (void)shortcuts::default_editor_bindings(app.keymap(), app.actions());
}

struct OpenedEditor {
    fw::TestApp app;
    fw::Entity<editor::Editor> editor;

    struct Options {
        fw::Size window{900, 700};
        Shaping shaping = Shaping::test;
        bool focused = true;
        // Runs on the app before the editor opens (actions, key tables, decoders).
        std::function<void(fw::App&)> prepare;
    };

    explicit OpenedEditor(model::Document doc) : OpenedEditor(std::move(doc), Options{}) {}
    OpenedEditor(model::Document doc, Options options) {
        if (options.prepare) options.prepare(app.app());
        if (options.shaping == Shaping::real)
            text::install_app_services(text::standard_services(app.app(), shared_text_system()));
        editor = app.open_view<editor::Editor>(options.window, [&](fw::Window& w, editor::EditorContext& cx) {
            return editor::Editor::create(std::move(doc), 0, w, cx);
        });
        if (options.focused) editor.read(app.app()).focus_handle.focus(*app.window());
        app.run_until_idle();
    }

    editor::Editor& ed() { return const_cast<editor::Editor&>(editor.read(app.app())); }

    template <class F>
    void edit(F&& fn) {
        (void)editor.update(app.app(), [&](editor::Editor& e, editor::EditorContext& cx) { fn(e, cx); });
    }

    // Draws the window again and runs until that frame is done.
    void frame() {
        app.window()->refresh();
        app.run_until_idle();
    }
};

}  // namespace velto::bench
