/*
 * Draws a document as absolutely placed rows with the editor's overlay layer on top, and drives it
 * through a test window. On a render the blocks are flattened in document order, the visible ones
 * have their rectangles stored in the editor, and only then is the overlay layer built, because it
 * reads those rectangles. LayerFixture owns the app and the page, while the page holds the editor;
 * edit and set_page change one of the two, request a redraw and run the app until it is idle.
 */
#pragma once
// A small stand-in page for the overlay tests: it lays the blocks out as the
// editor's page does (one row per visible block, rows outside the window not
// drawn), records their rectangles and, when asked, a one-line text layout
// per row whose caret sits at the row's left, and draws the overlay layer.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "framework/platform/test/test_app.hpp"
#include "src/input/text_field.hpp"
#include "src/editor/overlays/overlays.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "tests/src/editor/page_fixture.hpp"

namespace velto::overlays::testing {

using namespace velto::editor;
using namespace velto::editor::testing;

// Row i starts at ROW_TOP + i * ROW_STEP - scroll: without scroll row 2 is at 40 + 60 = 100, and a
// scroll of 90 moves it to 10.
constexpr float ROW_TOP = 40;
constexpr float ROW_STEP = 30;
constexpr float ROW_LEFT = 120;
constexpr fw::Size OVERLAY_WINDOW{900, 600};

struct Row {
    BlockId id = 0;
    std::uint64_t depth = 0;
};

// Depth-first with a parent before its children, so the index in out is the row number on the
// page. It only appends; the caller passes an empty list.
void walk(const model::BlockList& blocks, std::uint64_t depth, std::vector<Row>& out) {
    for (const model::Block& b : blocks) {
        out.push_back({b.id, depth});
        walk(b.children, depth + 1, out);
    }
}

// The page the block renderer and the render shell will draw, reduced to
// what the layer reads: block rectangles, list markers, the handle.
struct OverlayPage {
    fw::Entity<Editor> editor;
    float scroll = 0;
    std::vector<BlockId> handles;
    // A panel of editor menu rows, as the menus build them.
    bool sample_rows = false;
    // A raised panel under the cover button, as the cover menu places it.
    bool cover_probe = false;
    std::vector<overlays::ResolvedAnchor> anchors;
    // Record a text layout per row, so text-position anchors resolve.
    bool text_layouts = false;

    fw::AnyElement render(fw::Window& window, fw::Context<OverlayPage>& cx) {
        auto root = fw::div().id("page").relative().size_full().bg(ui::surface_fill()).key_context("Editor");
        (void)editor.update(cx.app(), [&](Editor& ed, EditorContext& ecx) {
            root.track_focus(ed.focus_handle)
                .on_mouse_down(fw::MouseButton::Left,
                               ecx.listener([](Editor& e, const fw::MouseDownEvent& ev, fw::Window& w,
                                               EditorContext& c) { e.on_mouse_down(ev, w, c); }));
            std::vector<Row> rows;
            walk(ed.core.document.blocks, 0, rows);
            // The map outlives a frame, so without the clear a block that was deleted or scrolled
            // away would keep its last rectangle.
            ed.block_bounds->clear();
            if (text_layouts) ed.layout->clear();
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const float y = ROW_TOP + static_cast<float>(i) * ROW_STEP - scroll;
                // A row is 24 high, so row 0 goes once scroll reaches 64; in the 600 high window
                // without scroll, row 18 at 580 is the last one drawn. A skipped row keeps its
                // number but records no rectangle, text layout or handle.
                if (y + 24 <= 0 || y >= window.viewport_size().height) continue;
                const Row& r = rows[i];
                const model::Block& b = *ed.core.block(r.id);
                // One nesting level shifts a row 24 to the right, so depth 2 starts at 120 + 48 =
                // 168; the width stays 500.
                const float x = ROW_LEFT + static_cast<float>(r.depth) * 24;
                (*ed.block_bounds)[r.id] = fw::bounds(x, y, 500, 24);
                if (text_layouts) {
                    text::TextLayout line;
                    line.bounds = fw::bounds(x, y, 500, 24);
                    line.line_height = 24;
                    (*ed.layout)[r.id] = std::move(line);
                }
                auto row = fw::div()
                               .id(fw::ElementId("block", static_cast<std::int64_t>(r.id)))
                               .absolute()
                               .left(x)
                               .top(y)
                               .w(500)
                               .h(24)
                               .flex_row()
                               .items_center()
                               .text_size(14)
                               .text_color(ui::rgb_color(0x1F2329));
                if (b.tag() == model::BlockTag::Numbered) {
                    // The result may hold no value, in which case the marker is drawn for number
                    // 0.
                    const auto n = ed.core.list_number(r.id);
                    row.child(fw::div()
                                  .id(fw::ElementId("marker", static_cast<std::int64_t>(r.id)))
                                  .w(60)
                                  .child(model::list_marker(n ? n->number : 0, r.depth))
                                  .on_mouse_down(
                                      fw::MouseButton::Left,
                                      ecx.listener([id = r.id, depth = r.depth](Editor& e, const fw::MouseDownEvent& ev,
                                                                                fw::Window&, EditorContext& c) {
                                          // Without this the press would go on to the page's own
                                          // mouse-down handler and reach Editor::on_mouse_down as
                                          // well.
                                          c.app().stop_propagation();
                                          overlays::open_list_number_menu(e, id, ev.position, depth, c);
                                      })));
                }
                row.child(b.text.text.empty() ? std::string(" ") : b.text.text);
                if (std::find(handles.begin(), handles.end(), r.id) != handles.end())
                    row.child(overlays::render_block_handle(ed, r.id, 24, ecx));
                root.child(std::move(row));
            }
            auto layer = overlays::render_overlays(ed, window, ecx);
            if (sample_rows) {
                auto panel = editor_ui::popover_panel().id("sample-panel").w(220).p_y(4);
                for (std::int64_t i = 0; i < 2; ++i)
                    panel.child(editor_ui::menu_row({"sample-row", i})
                                    .child(editor_ui::icon(i == 0 ? "copy" : "bin", 16, ui::rgb_color(0x2B2F36)))
                                    .child(std::string(i18n::tr(i == 0 ? "复制" : "删除"))));
                layer.push_back(
                    overlays::anchored_popover(560, 40, fw::Corner::TopLeft, fw::into_any(std::move(panel))));
            }
            // popover_below_anchor may return nothing, and then no probe is drawn.
            if (cover_probe)
                if (auto p = ed.popover_below_anchor(
                        fw::into_any(editor_ui::raised_panel().id("cover-probe").w(300).h(120))))
                    layer.push_back(std::move(*p));
            // Copied after the layer and the probe have been placed, so a test reads the anchors
            // as they stand at the end of this frame.
            anchors = ed.resolved_anchors;
            root.children(std::move(layer));
        });
        return fw::into_any(std::move(root));
    }
};

struct LayerFixture : PointerSteps<LayerFixture> {
    fw::TestApp t;
    fw::Entity<OverlayPage> page;

    // Glyphs, actions and text field keys are set up before the window opens. The callback moves
    // doc into the editor, so the constructor must not read it afterwards.
    explicit LayerFixture(Document doc) {
        (void)test_library();
        install_real_glyphs();
        EXPECT_TRUE(shortcuts::register_actions(t.app().actions()));
        EXPECT_TRUE(input::bind_text_field_keys(t.app()));
        page = t.open_view<OverlayPage>(OVERLAY_WINDOW, [&](fw::Window& w, fw::Context<OverlayPage>& cx) {
            OverlayPage p;
            p.editor =
                cx.app().make<Editor>([&](EditorContext& ecx) { return Editor::create(std::move(doc), 0, w, ecx); });
            return p;
        });
        // Focus is given before the first run until idle, so a test can type as soon as the
        // fixture exists.
        ed().focus_handle.focus(*t.window());
        t.run_until_idle();
    }

    // The const_cast gives tests direct access to the fields. A write through it does not call
    // notify, so a change that must be redrawn goes through edit.
    Editor& ed() { return const_cast<Editor&>(page.read(t.app()).editor.read(t.app())); }
    OverlayPage& pg() { return const_cast<OverlayPage&>(page.read(t.app())); }
    EditorCore& core() { return ed().core; }
    BlockId id(std::size_t i) { return core().document.blocks[i].id; }
    // Runs fn inside an editor update and returns once the app is idle, so bounds read next come
    // from the changed document.
    template <class F>
    void edit(F&& fn) {
        (void)page.read(t.app()).editor.update(t.app(), [&](Editor& e, EditorContext& cx) {
            fn(e, cx);
            cx.notify();
        });
        t.run_until_idle();
    }
    // Does the same for the page's own switches, such as scroll, handles or sample_rows; notify
    // asks for a new render with the new values.
    void set_page(std::function<void(OverlayPage&)> fn) {
        (void)page.update(t.app(), [&](OverlayPage& p, fw::Context<OverlayPage>& cx) {
            fn(p);
            cx.notify();
        });
        t.run_until_idle();
    }
    void settle() { t.run_until_idle(); }
    fw::ElementId action(std::int64_t row) { return {"ordered-number-action", row}; }
    // The overlay must hold Numbering at the time of the call, since std::get throws for another
    // alternative.
    const input::TextField& number_field() {
        return std::get<overlays::popover::Numbering>(ed().overlay).number.entity.read(t.app());
    }
    void press_marker(BlockId block) { press({"marker", static_cast<std::int64_t>(block)}); }
    // The shadow the scene paints under an element: offset down by `dy`.
    std::optional<fw::Hsla> shadow_of(const fw::ElementId& id, float dy) {
        auto b = bounds(id);
        if (!b) return std::nullopt;
        // Matches by origin alone: an element at (100, 50) with dy 4 needs a shadow at exactly
        // (100, 54). Size and blur are not compared, and the first match wins. A missing element
        // and a missing shadow both give no value.
        for (const fw::Shadow* s : t.scene().all<fw::Shadow>())
            if (s->bounds.origin == fw::Point{b->left(), b->top() + dy}) return s->color;
        return std::nullopt;
    }
    void save(const std::string& name) { save_picture(t, "overlays", name); }
};

}  // namespace velto::overlays::testing
