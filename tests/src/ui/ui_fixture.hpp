#pragma once
// What the kit's view tests share: one text system per process, a view that
// renders whatever a test hands it, and lookups into the painted scene.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/flags/flags.hpp"
#include "core/theme/theme.hpp"
#include "framework/app/elements.hpp"
#include "framework/label/label.hpp"
#include "framework/platform/test/test_app.hpp"

namespace velto::ui::kit_test {

inline std::shared_ptr<fw::TextSystem> text_system() {
    static std::shared_ptr<fw::TextSystem> ts = [] {
        auto t = std::make_shared<fw::TextSystem>();
        fw::install_text_system(t);
        return t;
    }();
    return ts;
}

// Renders `build` on every frame.
struct Canvas {
    std::function<fw::AnyElement(fw::Window&)> build;
    fw::AnyElement render(fw::Window& w, fw::Context<Canvas>&) { return build(w); }
};

// Sets the language and the appearance for one test and puts them back.
class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        text_system();
        english_ = settings::ENGLISH.load();
        settings::ENGLISH = false;
        theme::DARK_MODE = false;
    }
    void TearDown() override {
        settings::ENGLISH = english_;
        theme::DARK_MODE = false;
    }

    fw::Entity<Canvas> open(fw::Size size, std::function<fw::AnyElement(fw::Window&)> build) {
        return t.open_view<Canvas>(size, [&](fw::Window&, fw::Context<Canvas>&) { return Canvas{std::move(build)}; });
    }
    fw::Bounds bounds(const fw::ElementId& id) {
        auto b = t.bounds_of(id);
        EXPECT_TRUE(b) << id.text() << " was not drawn";
        return b.value_or(fw::Bounds{});
    }
    void redraw() {
        t.window()->refresh();
        t.run_until_idle();
    }
    void hover(const fw::ElementId& id) { t.simulate_mouse_move(bounds(id).center()); }
    void hover_away() { t.simulate_mouse_move({-50, -50}); }

    // The primitive of `kind` painted last whose bounds are exactly `b`.
    template <class P>
    const fw::Primitive* painted_at(fw::Bounds b) {
        const fw::Primitive* found = nullptr;
        for (const auto& p : t.scene().primitives)
            if (auto* q = std::get_if<P>(&p.kind); q && q->bounds == b) found = &p;
        return found;
    }
    // The solid fill of the quad painted over exactly `b`; none without one.
    std::optional<fw::Hsla> fill_at(fw::Bounds b) {
        auto* p = painted_at<fw::Quad>(b);
        if (!p) return std::nullopt;
        auto* solid = std::get_if<fw::Hsla>(&std::get<fw::Quad>(p->kind).background);
        if (!solid) return std::nullopt;
        return *solid;
    }
    std::optional<fw::Hsla> fill_of(const fw::ElementId& id) { return fill_at(bounds(id)); }

    void save(const std::string& name) {
        std::filesystem::path out = std::filesystem::path(VELTO_TEST_OUTPUT) / name;
        std::filesystem::create_directories(out.parent_path());
        auto saved = t.save_png(out);
        ASSERT_TRUE(saved) << saved.error();
    }

    fw::TestApp t;
    bool english_ = true;
};

}  // namespace velto::ui::kit_test
