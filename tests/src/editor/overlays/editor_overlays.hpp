#pragma once
// The editor with its page and overlay layer, as a user meets the menus and
// toolbars: hover, press, drag and type through the test platform.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/theme/theme.hpp"
#include "framework/label/label.hpp"
#include "src/editor/overlays/block_menu.hpp"
#include "tests/src/editor/editor_fixture.hpp"

namespace velto::overlays::testing {

using namespace velto::editor;
using namespace velto::editor::testing;
using overlays::OverlayKind;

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

struct Menu : EditorFixture {
    explicit Menu(Document doc) : EditorFixture(std::move(doc)) {
        // Real glyphs, so the pictures show the labels.
        static const auto text_system = [] {
            auto ts = std::make_shared<fw::TextSystem>();
            fw::install_text_system(ts);
            return ts;
        }();
        settle();
    }
    // Anchors resolve against the last frame's layout, so a change needs two frames.
    void settle() {
        t.run_until_idle();
        (void)editor.update(t.app(), [](Editor&, EditorContext& cx) { cx.notify(); });
        t.run_until_idle();
    }
    std::optional<fw::Bounds> bounds(const fw::ElementId& id) { return t.bounds_of(id); }
    bool shown(const fw::ElementId& id) { return bounds(id).has_value(); }
    void move_to(fw::Point p) {
        t.simulate_mouse_move(p);
        settle();
    }
    void hover(const fw::ElementId& id) {
        auto b = bounds(id);
        ASSERT_TRUE(b) << id.name;
        move_to(b->center());
    }
    void press(const fw::ElementId& id) {
        auto b = bounds(id);
        ASSERT_TRUE(b) << id.name;
        t.simulate_mouse_down(b->center());
        t.simulate_mouse_up(b->center());
        settle();
    }
    fw::ElementId handle(BlockId b) { return {"handle", static_cast<std::int64_t>(b)}; }
    void open_menu(std::size_t block) {
        const BlockId b = id(block);
        auto rect = ed().block_bounds->find(b);
        ASSERT_NE(rect, ed().block_bounds->end());
        move_to({rect->second.left() + 10, rect->second.top() + 5});
        press(handle(b));
        ASSERT_EQ(ed().overlay.tag, OverlayKind::BLOCK_MENU);
        ASSERT_TRUE(shown("block-menu"));
    }
    std::size_t cells() {
        std::size_t n = 0;
        while (shown({"turn", static_cast<std::int64_t>(n)})) ++n;
        return n;
    }
    // The background the scene paints for an element's own rectangle.
    std::optional<fw::Hsla> fill_of(const fw::ElementId& id) { return painted_fill(t, id); }
    void save(const std::string& name) {
        const auto dir = std::filesystem::path(VELTO_TEST_OUTPUT) / "overlays";
        std::filesystem::create_directories(dir);
        auto saved = t.save_png(dir / (name + ".png"));
        EXPECT_TRUE(saved) << (saved ? "" : saved.error());
    }
};

inline Block table_block(std::size_t rows, std::size_t cols) {
    model::Table t;
    t.widths.assign(cols, 120);
    for (std::size_t r = 0; r < rows; ++r) {
        std::vector<model::TableCell> row;
        for (std::size_t c = 0; c < cols; ++c) row.push_back(model::TableCell::create());
        t.rows.push_back(std::move(row));
    }
    return Block::of_kind(std::move(t));
}

inline Block callout_of(std::vector<Block> children) {
    Block b = Block::of_kind(BlockKind::Callout{"💡", "light-orange", "orange", std::nullopt});
    for (auto& c : children) b.children.push_back(std::move(c));
    return b;
}

inline bool same_colour(fw::Hsla a, fw::Hsla b) { return fw::to_rgba8(a) == fw::to_rgba8(b); }

}  // namespace velto::overlays::testing
