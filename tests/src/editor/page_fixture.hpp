#pragma once
// The pointer steps that the page tests take (find an element, move over
// it, press it, read the fill painted for it, save a picture), and the
// editor made by the program's own factory drawn with real glyphs, so the
// pictures show the labels.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "framework/label/label.hpp"
#include "framework/platform/test/test_app.hpp"
#include "tests/src/editor/editor_fixture.hpp"

namespace velto::editor::testing {

// Real glyphs for every window of the process, installed once.
inline void install_real_glyphs() {
    static const auto text_system = [] {
        auto ts = std::make_shared<fw::TextSystem>();
        fw::install_text_system(ts);
        return ts;
    }();
    (void)text_system;
}

// The background the scene paints for an element's own rectangle.
inline std::optional<fw::Hsla> painted_fill(fw::TestApp& t, const fw::ElementId& id) {
    auto b = t.bounds_of(id);
    if (!b) return std::nullopt;
    std::optional<fw::Hsla> fill;
    for (const fw::Quad* q : t.scene().all<fw::Quad>())
        if (q->bounds == *b)
            if (auto* c = std::get_if<fw::Hsla>(&q->background); c && c->a > 0) fill = *c;
    return fill;
}

// Saves the window's last frame as `name`.png in a folder of the test output.
inline void save_picture(fw::TestApp& t, const std::string& folder, const std::string& name) {
    const auto dir = std::filesystem::path(VELTO_TEST_OUTPUT) / folder;
    std::filesystem::create_directories(dir);
    auto saved = t.save_png(dir / (name + ".png"));
    EXPECT_TRUE(saved) << (saved ? "" : saved.error());
}

// Pointer steps over `Fixture`'s window (its `t`); each ends with the
// fixture's `settle()`, so what the step changed is drawn.
template <class Fixture>
struct PointerSteps {
    std::optional<fw::Bounds> bounds(const fw::ElementId& id) { return app().bounds_of(id); }
    bool shown(const fw::ElementId& id) { return bounds(id).has_value(); }
    void move_to(fw::Point p, std::optional<fw::MouseButton> pressed = std::nullopt) {
        app().simulate_mouse_move(p, pressed);
        self().settle();
    }
    void hover(const fw::ElementId& id) {
        auto b = bounds(id);
        ASSERT_TRUE(b) << id.name;
        move_to(b->center());
    }
    void press(const fw::ElementId& id) {
        auto b = bounds(id);
        ASSERT_TRUE(b) << id.name;
        app().simulate_mouse_down(b->center());
        app().simulate_mouse_up(b->center());
        self().settle();
    }
    std::optional<fw::Hsla> fill_of(const fw::ElementId& id) { return painted_fill(app(), id); }

private:
    Fixture& self() { return static_cast<Fixture&>(*this); }
    fw::TestApp& app() { return self().t; }
};

// The editor as the program opens it, with real glyphs; pictures go to
// `picture_folder` of the test output.
struct PageFixture : EditorFixture, PointerSteps<PageFixture> {
    explicit PageFixture(Document doc, std::string picture_folder = "editor")
        : EditorFixture(std::move(doc), [](fw::TestApp&) { install_real_glyphs(); }),
          pictures(std::move(picture_folder)) {
        settle();
    }
    // Anchors resolve against the last frame's layout, so a change needs two frames.
    void settle() {
        t.run_until_idle();
        (void)editor.update(t.app(), [](Editor&, EditorContext& cx) { cx.notify(); });
        t.run_until_idle();
    }
    fw::ElementId handle_of(BlockId b) { return {"handle", static_cast<std::int64_t>(b)}; }
    // The pointer over a block's first line, then a press on its handle.
    void press_handle(BlockId b) {
        auto rect = ed().block_bounds->find(b);
        ASSERT_NE(rect, ed().block_bounds->end());
        move_to({rect->second.left() + 10, rect->second.top() + 5});
        press(handle_of(b));
    }
    void save(const std::string& name) { save_picture(t, pictures, name); }

    std::string pictures;
};

}  // namespace velto::editor::testing
