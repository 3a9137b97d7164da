// The image viewer over the whole editor: the dimmed picture, the close
// button and the toolbar, with its actions and pointer gestures. The
// picture's file is decoded by the image element off the UI thread; a turned
// picture is made by the image module's background task.

#include <cmath>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "src/editor/render/icons.hpp"
#include "src/editor/view.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"

namespace velto::editor {

namespace {

using lightbox::ViewerState;

// Colours made here pass through the theme's adaptation; the whites and the dark backdrop given as
// plain fw::Hsla stay as written.
fw::Hsla adapted(float h, float s, float l, float a) {
    return ui::fw_color(theme::adapt_color(theme::Hsla{h, s, l, a}));
}

void redraw(EditorContext& cx) { cx.notify(); }

// Only starts the fade: lightbox_upkeep clears the state once it has run out. A second call during
// the fade returns early, since a new closing time would start the fade again. Focus goes back to
// the editor at once, not when the fade ends.
void viewer_close(Editor& ed, EditorContext& cx) {
    ViewerState& v = ed.image.viewer;
    if (v.closing) return;
    v.closing = cx.now();
    ed.focus_self(cx);
    redraw(cx);
}

// Stops at both ends instead of wrapping round. Comparing index + 1 with the size also holds for
// an empty list, where size - 1 would underflow. The fit is left to lightbox_upkeep, which waits
// until viewer_image knows the new picture.
void viewer_step(Editor& ed, bool next, EditorContext& cx) {
    ViewerState& v = ed.image.viewer;
    if (next ? v.index + 1 >= v.images.size() : v.index == 0) return;
    v.index = next ? v.index + 1 : v.index - 1;
    v.rotation = 0;
    v.refit_pending = true;
    v.actual_size = false;
    redraw(cx);
}

void viewer_zoom(Editor& ed, float factor, EditorContext& cx) {
    lightbox::zoom_by(ed.image.viewer, factor);
    // zoom_by scales the pan without bounding it, so the clamp has to come after.
    ed.clamp_lightbox_pan();
    redraw(cx);
}

void viewer_fit(Editor& ed) {
    ed.fit_lightbox_image();
    // Left set, the flag would make the next lightbox_upkeep fit again and undo any zoom made
    // since.
    ed.image.viewer.refit_pending = false;
}

// Decides by the same at_actual_size value that picks the button's icon and tip, so a press does
// what the button shows. It needs both the flag and a zoom within 0.01 of 1: a picture that merely
// happens to fit at 100% still goes to actual size first.
void viewer_toggle(Editor& ed, EditorContext& cx) {
    ViewerState& v = ed.image.viewer;
    if (lightbox::toolbar(v).at_actual_size) {
        viewer_fit(ed);
    } else {
        v.zoom = 1;
        v.pan = {};
        v.actual_size = true;
        ed.clamp_lightbox_pan();
    }
    redraw(cx);
}

void viewer_rotate(Editor& ed, EditorContext& cx) {
    ViewerState& v = ed.image.viewer;
    // Masking with 3 wraps the fourth turn back to 0. Only the number changes here;
    // lightbox_upkeep notices it and asks for the turned bitmap.
    v.rotation = static_cast<std::uint8_t>((v.rotation + 1) & 3);
    v.pan = {};
    ed.clamp_lightbox_pan();
    redraw(cx);
}

using ViewerAction = void (*)(Editor&, EditorContext&);
struct ViewerRow {
    std::string_view action;
    ViewerAction run;
};
// Maps action names to the functions that the toolbar buttons also use. render_lightbox looks up
// each name's id and skips a row whose name has none, so a misspelt name fails silently.
const ViewerRow VIEWER_ACTIONS[] = {
    {"image_viewer::LbClose", viewer_close},
    {"image_viewer::LbPrev", [](Editor& e, EditorContext& cx) { viewer_step(e, false, cx); }},
    {"image_viewer::LbNext", [](Editor& e, EditorContext& cx) { viewer_step(e, true, cx); }},
    {"image_viewer::LbZoomIn", [](Editor& e, EditorContext& cx) { viewer_zoom(e, lightbox::ZOOM_STEP, cx); }},
    {"image_viewer::LbZoomOut", [](Editor& e, EditorContext& cx) { viewer_zoom(e, lightbox::ZOOM_OUT_STEP, cx); }},
    {"image_viewer::LbToggle", viewer_toggle},
    {"image_viewer::LbFit",
     [](Editor& e, EditorContext& cx) {
         viewer_fit(e);
         e.image.viewer.actual_size = false;
         redraw(cx);
     }},
    {"image_viewer::LbRotate", viewer_rotate},
};

bool overflows(const fw::Bounds& box, fw::Size view) {
    return box.size.width > view.width + 0.5f || box.size.height > view.height + 0.5f;
}

}  // namespace

// Brings the state up to date for drawing: ends a finished fade, follows the window's size, and
// starts the fit or the turned bitmap when one is due. render_lightbox only reads the state and
// takes its size from the view stored here, so this has to run first.
void Editor::lightbox_upkeep(fw::Window& window, EditorContext& cx) {
    ViewerState& v = image.viewer;
    if (!v.open) return;
    const fw::Instant now = cx.now();
    // These 200 ms must match FADE_SECONDS: a shorter wait would cut the fade off, a longer one
    // would keep an invisible viewer over the editor.
    if (v.closing && now - *v.closing >= std::chrono::milliseconds(200)) {
        v.rotated.reset();
        v.rotated_for.reset();
        v.images.clear();
        v.open = false;
        v.closing.reset();
        v.controls_timer.reset();
        return;
    }
    const fw::Size size = window.viewport_size();
    if (size != v.view) {
        v.view = size;
        v.refit_pending = true;
    }
    if (v.index < v.images.size()) {
        const BlockId id = v.images[v.index];
        if (viewer_image(id)) {
            // While viewer_image has nothing for this block the flag stays set, so the fit happens
            // on a later pass.
            if (v.refit_pending) viewer_fit(*this);
            const std::pair<BlockId, std::uint8_t> want{id, v.rotation};
            // An empty rotated_for also counts as different. The wanted pair is recorded before
            // the bitmap exists, so later passes don't ask for it again, and the old bitmap is
            // dropped so that render_lightbox shows the spinner instead of a picture turned the
            // wrong way.
            if (v.rotation != 0 && v.rotated_for != want) {
                v.rotated.reset();
                v.rotated_for = want;
                prepare_rotated_image(id, v.rotation, cx);
            }
        }
    } else if (!v.closing) {
        // The index points past the list, for instance because the list is empty, so there is
        // nothing to show and the viewer closes by itself.
        v.closing = now;
        focus_self(cx);
    }
    // animating stays true as long as closing is set, so frames keep coming until the branch above
    // has cleared the state.
    if (lightbox::animating(v, now)) window.request_animation_frame();
}

// Builds the viewer from back to front: backdrop, picture, close button, toolbar. Returns nothing
// while the viewer is not open; during the closing fade it is still open and still drawn.
std::optional<fw::AnyElement> Editor::render_lightbox(fw::Window& window, EditorContext& cx) {
    const ViewerState& v = image.viewer;
    if (!v.open) return std::nullopt;
    const fw::Instant now = cx.now();
    const float controls = lightbox::controls_opacity(v, now);
    const fw::Size view = v.view;
    // The viewer covers the window, whose size it fits to; the editor root it
    // hangs from may sit anywhere in it (beside the sidebar, under the title
    // bar), so it is moved back to the window's corner.
    const fw::Point editor_origin = *layer_origin;
    auto root = fw::div()
                    .id("lightbox")
                    .key_context(shortcuts::key_context::LIGHTBOX)
                    .track_focus(v.focus)
                    .absolute()
                    .top(-editor_origin.y)
                    .left(-editor_origin.x)
                    .w(view.width)
                    .h(view.height)
                    .occlude()
                    .bg(fw::Hsla{0, 0, 0, 0.8f})
                    .opacity(1 - lightbox::hidden_fraction(v, now));
    // The pointer disappears only after the controls have faded out completely, not while they are
    // still fading.
    if (!v.controls_shown && controls <= 0) (void)root.cursor(fw::CursorStyle::None);

    auto weak = cx.weak_self();
    auto& actions = root.ia().keys->actions;
    for (const ViewerRow& row : VIEWER_ACTIONS) {
        auto id = cx.app().actions().id_of(row.action);
        if (!id) continue;
        // Every handler is offered each action and returns false for ids other than its own, so
        // the others get their turn. The weak handle keeps these closures from owning the editor.
        actions.push_back([weak, run = row.run, want = *id](fw::ActionId got, fw::Window&, fw::App& app) {
            if (got != want) return false;
            (void)weak.update(app, [&](Editor& ed, EditorContext& ecx) { run(ed, ecx); });
            return true;
        });
    }
    // A press may become a click or a drag. The pan at the press is kept so that each move can be
    // worked out from the starting point.
    root.on_mouse_down(fw::MouseButton::Left,
                       cx.listener([](Editor& ed, const fw::MouseDownEvent& e, fw::Window&, EditorContext&) {
                           ViewerState& s = ed.image.viewer;
                           s.panning = true;
                           s.press = e.position;
                           s.press_pan = s.pan;
                           s.moved = false;
                       }));
    root.on_mouse_move(cx.listener([](Editor& ed, const fw::MouseMoveEvent& e, fw::Window&, EditorContext& ecx) {
        ed.wake_lightbox_controls(ecx);
        ViewerState& s = ed.image.viewer;
        if (!s.panning) return;
        // A release over the toolbar is stopped there and never reaches the root, so panning can
        // still be set with no button held. The next move ends it here.
        if (e.pressed_button != fw::MouseButton::Left) {
            s.panning = false;
            return;
        }
        const float dx = e.position.x - s.press.x, dy = e.position.y - s.press.y;
        // Up to 5 pixels still counts as a click: a move of 3 by 4 is exactly 5 and stays one, 4
        // by 4 is about 5.7 and doesn't. Once set, moved stays set until the next press, even if
        // the pointer comes back.
        if (std::hypot(dx, dy) > 5) s.moved = true;
        if (s.index < s.images.size())
            if (auto picture = ed.viewer_image(s.images[s.index]))
                if (overflows(lightbox::picture_box(picture->natural, s.rotation, s.zoom, s.pan, s.view), s.view)) {
                    // Uses the whole distance since the press rather than adding up steps, so
                    // after the clamp has held the picture at an edge it lines up with the pointer
                    // again on the way back.
                    s.pan = {s.press_pan.x + dx, s.press_pan.y + dy};
                    ed.clamp_lightbox_pan();
                }
        redraw(ecx);
    }));
    root.on_mouse_up(fw::MouseButton::Left,
                     cx.listener([](Editor& ed, const fw::MouseUpEvent&, fw::Window&, EditorContext& ecx) {
                         ViewerState& s = ed.image.viewer;
                         // A press and release without a drag closes the viewer, on the picture as
                         // well as beside it. Presses on the close button and toolbar are stopped
                         // before the root, so panning is unset and their release is no click
                         // here.
                         const bool click = s.panning && !s.moved;
                         s.panning = false;
                         if (click) viewer_close(ed, ecx);
                     }));
    root.on_scroll_wheel(cx.listener([](Editor& ed, const fw::ScrollWheelEvent& e, fw::Window&, EditorContext& ecx) {
        ViewerState& s = ed.image.viewer;
        const fw::Point d = e.delta.pixels(150);
        const bool ctrl = e.modifiers.control;
        // With both modifiers held, control wins.
        const bool platform = e.modifiers.platform && !ctrl;
        if (!ctrl && !platform) {
            s.pan = {s.pan.x + 3 * d.x, s.pan.y + 3 * d.y};
        } else {
            const float m = ctrl ? 100 : 400;
            // Dividing for the other direction makes equal scrolls cancel out. With control, a
            // delta of 20 zooms by 1.2 and -20 by 1/1.2; with the platform key the factor is 1.05.
            // A delta of 0 leaves the zoom as it is.
            const float step = 1 + std::abs(d.y) / m;
            lightbox::zoom_by(s, d.y > 0 ? step : 1 / step);
        }
        ed.clamp_lightbox_pan();
        redraw(ecx);
    }));

    // The picture.
    auto pic = fw::div().id("lb-pic").absolute().inset(0);
    if (v.index < v.images.size())
        if (auto picture = viewer_image(v.images[v.index])) {
            const auto box = lightbox::picture_box(picture->natural, v.rotation, v.zoom, v.pan, view);
            auto frame = fw::div()
                             .id("lb-pic-box")
                             .absolute()
                             .left(box.left())
                             .top(box.top())
                             .w(box.size.width)
                             .h(box.size.height)
                             .bg(fw::white())
                             .overflow_hidden();
            // The same test decides whether a drag moves the picture, so the hand shows only where
            // dragging works.
            if (overflows(box, view))
                (void)frame.cursor(v.panning ? fw::CursorStyle::ClosedHand : fw::CursorStyle::OpenHand);
            // Shared by two waits: the file loading inside the image element, and the turned
            // bitmap not being there yet.
            auto spinner = [] {
                return fw::into_any(fw::div()
                                        .id("lb-loading")
                                        .size_full()
                                        .flex()
                                        .items_center()
                                        .justify_center()
                                        .child(render::editor_icon("spinner", 40, fw::Hsla{0, 0, 1, 0.6f})));
            };
            if (v.rotation == 0) {
                // The whole image is laid out so large that its crop just fills the box, and the
                // frame cuts off the rest. With a crop from 0.25 to 0.75 and a box 400 wide, the
                // image is 800 wide and starts at -200. The lower bound avoids dividing by zero
                // for an empty crop.
                const float cw = std::max(picture->crop_right - picture->crop_left, 1e-3f);
                const float ch = std::max(picture->crop_bottom - picture->crop_top, 1e-3f);
                const float w = box.size.width / cw, h = box.size.height / ch;
                frame.child(fw::img(picture->source)
                                .id("lb-img")
                                .object_fit(fw::ObjectFit::Fill)
                                .absolute()
                                .left(-picture->crop_left * w)
                                .top(-picture->crop_top * h)
                                .w(w)
                                .h(h)
                                .with_loading(spinner));
            } else if (v.rotated) {
                // Stretched to the whole box without crop arithmetic; picture_box has already
                // swapped the sides for a quarter turn.
                frame.child(fw::img(v.rotated).object_fit(fw::ObjectFit::Fill).size_full());
            } else {
                frame.child(spinner());
            }
            pic.child(std::move(frame));
        }
    root.child(std::move(pic));

    // The close button.
    root.child(fw::div()
                   .id("lb-close")
                   .absolute()
                   .top(20)
                   .right(20)
                   .w(40)
                   .h(40)
                   .rounded_full()
                   .bg(adapted(0.6111f, 0.0697f, 0.0844f, 0.6f))
                   .hover([](fw::StyleRefinement s) { return s.bg(adapted(0.5667f, 0.0495f, 0.198f, 0.75f)); })
                   .border(1)
                   .border_color(fw::Hsla{0, 0, 1, 0.1f})
                   .flex()
                   .items_center()
                   .justify_center()
                   .opacity(controls)
                   .cursor_pointer()
                   .child(render::editor_icon("x", 20, fw::white()))
                   .on_mouse_down(fw::MouseButton::Left, cx.listener([](Editor& ed, const fw::MouseDownEvent&,
                                                                        fw::Window&, EditorContext& ecx) {
                       // Without this the press would also reach the root and start a pan.
                       ecx.app().stop_propagation();
                       viewer_close(ed, ecx);
                   })));

    // The toolbar.
    const lightbox::Toolbar bar = lightbox::toolbar(v);
    // Makes one toolbar button. A disabled one is dimmed and gets no handler, tooltip or hover; a
    // press on it still ends at the pill, so it doesn't close the viewer.
    auto button = [&](std::string_view id, std::string_view icon, std::string_view tip, bool enabled,
                      ViewerAction run) {
        auto b = fw::div()
                     .id(fw::ElementId(std::string(id)))
                     .w(28)
                     .h(28)
                     .flex()
                     .items_center()
                     .justify_center()
                     .rounded(6)
                     .child(render::editor_icon(icon, 18, fw::white()));
        if (!enabled) return fw::into_any(std::move(b).opacity(0.3f));
        return fw::into_any(ui::tooltip(std::move(b)
                                            .cursor_pointer()
                                            .hover([](fw::StyleRefinement s) {
                                                return s.bg(fw::Hsla{0, 0, 1, 0.12f});
                                            })
                                            .on_click(cx.listener([run](Editor& ed, const fw::ClickEvent&, fw::Window&,
                                                                        EditorContext& ecx) { run(ed, ecx); })),
                                        tip, std::nullopt));
    };
    // The minimum width keeps the buttons beside the zoom label from shifting when it goes from
    // 99% to 100%.
    auto label = [](std::string text, float min_w) {
        return fw::div()
            .min_w(min_w)
            .flex()
            .justify_center()
            .text_size(13)
            .line_height(20)
            .text_color(fw::white())
            .child(fw::text(std::move(text)));
    };
    auto separator = [] { return fw::div().w(1).h(18).m_y(2).m_x(8).bg(fw::Hsla{0, 0, 1, 0.2f}); };
    // Stops both press and release, so using the toolbar, or hitting a gap between its buttons,
    // never starts a pan or counts as the click that closes the viewer.
    auto pill = fw::div()
                    .id("lb-pill")
                    .h(44)
                    .p_x(10)
                    .rounded(12)
                    .bg(adapted(0.6111f, 0.0697f, 0.0844f, 0.78f))
                    .border(1)
                    .border_color(fw::Hsla{0, 0, 1, 0.1f})
                    .shadow(ui::small_shadow())
                    .flex()
                    .items_center()
                    .font_family(".SystemUIFont")
                    .on_mouse_down(fw::MouseButton::Left,
                                   [](const fw::MouseDownEvent&, fw::Window&, fw::App& app) { app.stop_propagation(); })
                    .on_mouse_up(fw::MouseButton::Left,
                                 [](const fw::MouseUpEvent&, fw::Window&, fw::App& app) { app.stop_propagation(); })
                    .child(button("lb-prev", "chevron-left", "上一张", bar.prev,
                                  [](Editor& e, EditorContext& cx) { viewer_step(e, false, cx); }))
                    .child(label(bar.counter, 0))
                    .child(button("lb-next", "chevron-right", "下一张", bar.next,
                                  [](Editor& e, EditorContext& cx) { viewer_step(e, true, cx); }))
                    .child(separator())
                    .child(button("lb-out", "zoom-out", "缩小", bar.zoom_out,
                                  [](Editor& e, EditorContext& cx) { viewer_zoom(e, lightbox::ZOOM_OUT_STEP, cx); }))
                    .child(label(bar.zoom, 40))
                    .child(button("lb-in", "zoom-in", "放大", bar.zoom_in,
                                  [](Editor& e, EditorContext& cx) { viewer_zoom(e, lightbox::ZOOM_STEP, cx); }))
                    .child(button("lb-size", bar.at_actual_size ? "fit-page" : "one-to-one",
                                  bar.at_actual_size ? "适应页面" : "原始尺寸", true, viewer_toggle))
                    .child(separator())
                    .child(button("lb-rotate", "rotate-ccw-square", "旋转", true, viewer_rotate))
                    .child(button("lb-download", "download", "下载", true,
                                  [](Editor& e, EditorContext& cx) { e.download_viewer_image(cx); }));
    // A strip as wide as the view, there only to centre the pill. It has no mouse handlers of its
    // own; those that stop events sit on the pill.
    root.child(fw::div()
                   .absolute()
                   .bottom(20)
                   .left(0)
                   .w(view.width)
                   .flex()
                   .justify_center()
                   .opacity(controls)
                   .child(std::move(pill)));
    (void)window;
    return fw::into_any(fw::deferred(std::move(root)).priority(10));
}

}  // namespace velto::editor
