/*
 * Builds the kit's shared widgets as fluent element chains and computes the vector outlines for
 * rounded shapes and tooltip pointers. The button builders set layout and resting colours, then
 * pass the element through the hover and pressed installers, and the caller adds its own click
 * handling. Colours are read from the theme while an element is built, so a change of appearance
 * shows only once the element is built again. Shape helpers produce path commands from bounds, and
 * canvas callbacks paint them once the layout is known. The toast keeps no state: its opacity is
 * worked out from the start time on every call.
 */
#include "src/ui/widgets.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "core/flags/flags.hpp"
#include "core/i18n/i18n.hpp"
#include "src/ui/highlight_text.hpp"
#include "src/ui/tooltip.hpp"

namespace velto::ui {

namespace {

// Text colour at 60 % opacity, adapted on every call rather than kept in a constant, because the
// appearance can change while the program runs.
fw::Hsla icon_ink() { return fw_color(theme::adapt_color(theme::hex_hsla(TEXT_COLOR, 0.6f))); }

using i18n::english;

// Common base of the primary and secondary buttons. It translates the label itself, so callers
// pass the untranslated key, and it sets no background, text colour or hover look; those are left
// to the caller.
fw::Div text_button(fw::ElementId id, std::string_view label) {
    return fw::div()
        .id(std::move(id))
        .flex_row()
        .items_center()
        .justify_center()
        .flex_none()
        .h(30)
        .p_x(16)
        .rounded(9)
        .shadow(small_shadow())
        .text_size(13)
        .line_height(20)
        .cursor_pointer()
        .child(std::string(i18n::tr(label)));
}

// Moves to `p` unless the path is already there.
void line_unless_same(fw::PathBuilder& path, fw::Point& last, fw::Point p) {
    // The comparison is exact, so a segment is dropped only when both ends come out as identical
    // floats, as when a side has been used up by its two corners.
    if (p == last) return;
    path.line_to(p);
    last = p;
}

// Needs at least one point, since the first is read unconditionally. The path is left open;
// closing it is up to the caller.
void outline(fw::PathBuilder& path, std::initializer_list<fw::Point> points) {
    auto it = points.begin();
    fw::Point last = *it;
    path.move_to(last);
    for (++it; it != points.end(); ++it) line_unless_same(path, last, *it);
}

// Limits the radius to half the shorter side and to no less than 0: a 40 by 10 box asked for
// radius 12 gets 5, and a radius of -3 becomes 0. A negative side would still give a negative
// result, so callers test for r <= 0.
float clamped_radius(fw::Bounds b, float radius) {
    return std::min({std::max(radius, 0.f), b.size.width / 2, b.size.height / 2});
}

}  // namespace

// `light_rgb` counts only in the light appearance; in the dark one all surfaces share
// DARK_SURFACE, whatever the caller passed.
fw::Hsla surface_fill(std::uint32_t light_rgb) {
    return theme::dark_appearance() ? DARK_SURFACE : rgb_color(light_rgb);
}

// One shadow, 1 px down with blur 1.5 and no spread. Its alpha is three times stronger in the dark
// appearance, 0.15 against 0.05.
std::vector<fw::BoxShadow> small_shadow() {
    return {{fw::Hsla{0, 0, 0, theme::dark_appearance() ? 0.15f : 0.05f}, {0, 1}, 1.5f, 0}};
}

// Converts theme shadows one for one and keeps their order; an empty span gives an empty list.
std::vector<fw::BoxShadow> fw_shadows(std::span<const theme::BoxShadow> shadows) {
    std::vector<fw::BoxShadow> out;
    out.reserve(shadows.size());
    for (const auto& s : shadows) out.push_back({fw_color(s.color), {s.offset_x, s.offset_y}, s.blur, s.spread});
    return out;
}

// ---- icons and buttons ----

fw::Svg icon(std::string_view name, float size, fw::Hsla color) {
    // `name` is the bare asset name, so "x" loads icons/x.svg. flex_none keeps the icon at its
    // size in a crowded row.
    return fw::svg(fmt::format("icons/{}.svg", name)).size(fw::px(size)).flex_none().text_color(color);
}

fw::Div icon_button(fw::ElementId id, std::string_view icon_name) {
    // Hover and pressed looks sit in separate slots, so nesting the installers loses neither. The
    // left mouse-down handler stops propagation, which keeps a press on the button from also
    // reaching handlers of the elements around it, such as a draggable header.
    return active_tint(
        hover_tint(fw::div()
                       .id(std::move(id))
                       .flex_row()
                       .items_center()
                       .justify_center()
                       .flex_none()
                       .size(32)
                       .rounded(8)
                       .cursor_pointer()
                       .occlude()
                       .on_mouse_down(fw::MouseButton::Left, [](const fw::MouseDownEvent&, fw::Window&,
                                                                fw::App& app) { app.stop_propagation(); })
                       .child(icon(icon_name, 18, icon_ink()))));
}

fw::Div close_button(fw::ElementId id) {
    // The hover look sets the background anew, so the disc goes from 26 % to 36 % black instead of
    // adding the two. The radius far exceeds half of 18, which makes the box a circle.
    return hover_tint_deep(fw::div()
                               .id(std::move(id))
                               .flex_row()
                               .items_center()
                               .justify_center()
                               .flex_none()
                               .size(18)
                               .rounded(9999)
                               .bg(black_alpha(0.26f))
                               .cursor_pointer()
                               .child(icon("x", 16, fw::white())));
}

fw::Div primary_button(fw::ElementId id, std::string_view label) {
    // The two lambdas capture colours computed now, not when the pointer arrives. They change the
    // background alone, so text and shadow stay as built.
    return text_button(std::move(id), label)
        .bg(rgb_color(ACCENT_COLOR))
        .font_weight(600)
        .text_color(fw::white())
        .hover([c = rgb_color(0x2F74E0)](fw::StyleRefinement s) { return std::move(s).bg(c); })
        .active([c = rgb_color(0x2660C0)](fw::StyleRefinement s) { return std::move(s).bg(c); });
}

fw::Div secondary_button(fw::ElementId id, std::string_view label) {
    // The border and text colour stay put on hover and press, because both installers refine only
    // the background.
    return active_highlight(hover_highlight(text_button(std::move(id), label)
                                                .bg(surface_fill())
                                                .border(1)
                                                .border_color(black_alpha(0.075f))
                                                .text_color(rgb_color(TEXT_COLOR))));
}

fw::Div caption_button(fw::ElementId id, fw::WindowControlArea area, std::string_view tooltip_label) {
    // Carries no click handler; `area` tells the window which control this region stands for. The
    // parameter `tooltip_label` hides the function of that name here, so it is plain text passed
    // on to tooltip(). The icon is left for the caller to add.
    return tooltip(active_tint(hover_tint(fw::div()
                                              .id(std::move(id))
                                              .flex_row()
                                              .items_center()
                                              .justify_center()
                                              .flex_none()
                                              .size(32)
                                              .m_x(7)
                                              .rounded(8)
                                              .cursor_pointer()
                                              .occlude()
                                              .window_control_area(area))),
                   tooltip_label, std::nullopt);
}

fw::Div window_caption_buttons(const fw::Window& window) {
    // Read once per call, so the strip must be rebuilt after the window is maximized or restored
    // for the middle button to change.
    const bool maximized = window.is_maximized();
    const bool en = english();
    auto button = [&](const char* id, fw::WindowControlArea area, std::string_view icon_name, std::string_view zh,
                      std::string_view eng) {
        // Only the icon and text depend on the state; the maximize button keeps the id
        // "window-maximize" in both forms, so it remains the same element when they switch.
        return caption_button(id, area, en ? eng : zh).child(icon(icon_name, 18, icon_ink()));
    };
    // The strip itself is a drag area, and the buttons inside declare their own areas over it. Its
    // width follows from its content: 25 for the divider with margins plus three buttons of 32 + 2
    // * 7 = 46, 163 in all. Content in the title bar must leave that much free at the right.
    return fw::div()
        .absolute()
        .top(0)
        .right(0)
        .h(48)
        .flex_row()
        .items_center()
        .occlude()
        .window_control_area(fw::WindowControlArea::Drag)
        .child(fw::div().w(1).h(18).m_x(12).bg(black_alpha(0.06f)))
        .child(button("window-minimize", fw::WindowControlArea::Minimize, "minus", "最小化", "Minimize"))
        .child(maximized ? button("window-maximize", fw::WindowControlArea::Maximize, "copy", "还原", "Restore")
                         : button("window-maximize", fw::WindowControlArea::Maximize, "expand", "最大化", "Maximize"))
        .child(button("window-close", fw::WindowControlArea::Close, "x", "关闭", "Close"));
}

// Only draws the state: it has no id and no handler, so the element around it must take the click.
fw::Div todo_checkbox(bool checked) {
    auto box = fw::div().flex_row().items_center().justify_center().flex_none().size(16).rounded(4);
    if (checked) return std::move(box).bg(rgb_color(ACCENT_COLOR)).child(icon("todo-check", 12, rgb_color(0xFFFFFF)));
    return std::move(box).bg(surface_fill()).border(1).border_color(black_alpha(0.22f));
}

// ---- surfaces ----

fw::Div card_surface() {
    return fw::div()
        .flex_none()
        .rounded(12)
        .bg(surface_fill())
        .border(1)
        .border_color(black_alpha(0.075f))
        .shadow(small_shadow());
}

fw::Div dialog_surface(fw::ElementId id) {
    // Font and text colour are set here so that the content inherits them. Unlike popover_surface,
    // this one takes an id and occludes what lies beneath it.
    return fw::div()
        .id(std::move(id))
        .rounded(16)
        .bg(surface_fill())
        .shadow(fw_shadows(theme::shadow_xl()))
        .font_family(".SystemUIFont")
        .text_color(rgb_color(TEXT_COLOR))
        .occlude();
}

fw::Div popover_surface() {
    // Has neither an id nor occlude(), so a caller that must keep the pointer from elements below
    // has to add that.
    return fw::div()
        .rounded(12)
        .bg(surface_fill(0xFAFAFA))
        .border(1)
        .border_color(black_alpha(0.08f))
        .shadow(fw_shadows(theme::shadow_sm()))
        .font_family(".SystemUIFont")
        .text_color(rgb_color(TEXT_COLOR));
}

// ---- menu rows and colour-swapping labels ----

fw::Div menu_row(fw::ElementId id, std::string group) {
    // The row is the hover group as well as the highlighted element. A label inside turns to its
    // hover colour only if it was built with the same `group` string.
    return hover_accent(fw::div()
                            .id(std::move(id))
                            .group(std::move(group))
                            .flex_row()
                            .items_center()
                            .flex_none()
                            .h(32)
                            .m_x(5)
                            .p_x(8)
                            .gap(8)
                            .rounded(6)
                            .text_size(13)
                            .line_height(20)
                            .text_color(rgb_color(TEXT_COLOR))
                            .cursor_pointer());
}

fw::Div menu_row_id(std::string_view id, std::string_view group) {
    return menu_row(fw::ElementId(id), std::string(group));
}

fw::Div label_button_id(std::string label, std::string group, fw::Hsla hover_color) {
    // Stacks two copies of the label. The first stays in the flow and gives the size; the second
    // lies over it in `hover_color` at opacity 0. Hovering the group swaps their opacities, so the
    // text changes colour without moving. The label is copied first and moved last; the chained
    // calls run in that order, so the move must stay in the final one.
    return fw::div()
        .relative()
        .whitespace_nowrap()
        .child(group_hover_hide(fw::div(), group).child(label))
        .child(group_hover_show(fw::div().absolute().top(0).left(0).text_color(hover_color).opacity(0), group)
                   .child(std::move(label)));
}

fw::Div label_button(std::string_view label, std::string group, fw::Hsla hover_color) {
    // Translates the label first; label_button_id shows its text exactly as given.
    return label_button_id(i18n::tr_shared(label), std::move(group), hover_color);
}

fw::Div menu_row_button(std::string_view id, std::string_view label) {
    // `id` doubles as the group name for both the row and its label, which is what ties the white
    // text to the row's highlight. m_x(0) must follow menu_row_id, as it overrides the margin of 5
    // set there.
    return menu_row_id(id, id).m_x(0).child(label_button(label, std::string(id), fw::white()));
}

// ---- the notice ----

ToastMark toast_mark(std::uint8_t kind) {
    // Any byte other than 0 and 1 gets the info mark, so an unknown kind still shows a notice.
    switch (kind) {
    case 0: return {"check", 10, 0x00C950};
    case 1: return {"x", 10, 0xE7000B};
    default: return {"info-mark", 12, 0x3A85F7};
    }
}

float toast_elapsed(fw::Instant started, fw::Instant now) {
    // A start at or after `now` counts as just begun, so the result is never negative.
    if (now <= started) return 0;
    auto d = now - started;
    // Whole seconds and the remainder are converted separately: 3.25 s becomes 3 + 250000000 /
    // 1e9.
    auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(d - whole);
    return float(whole.count()) + float(nanos.count()) / 1e9f;
}

std::optional<float> toast_opacity(float elapsed) {
    // Empty means the notice is over. Before that the opacity is 1 up to and including the start
    // of the fade, then falls in a straight line, 0.5 halfway through. A fade length of 0 never
    // reaches the division, because this test catches such times first.
    if (elapsed >= TOAST_SECONDS) return std::nullopt;
    if (elapsed > TOAST_SECONDS - TOAST_FADE_SECONDS) return (TOAST_SECONDS - elapsed) / TOAST_FADE_SECONDS;
    return 1.0f;
}

std::optional<fw::AnyElement> toast(fw::Instant started, std::uint8_t kind, std::string_view message,
                                    fw::Window& window) {
    const float t = toast_elapsed(started, window.app().now());
    const auto opacity = toast_opacity(t);
    if (!opacity) return std::nullopt;
    // Frames are requested only during the fade, and the last of them leads to the call that
    // returns nothing. While the notice is fully opaque, the redraw that brings it into the fade
    // has to come from elsewhere.
    if (t > TOAST_SECONDS - TOAST_FADE_SECONDS) window.request_animation_frame();
    const ToastMark mark = toast_mark(kind);

    // The mark is two layers in a 16 px box: the coloured disc is taken out of the flow, and the
    // white glyph, added after it, is centred on top.
    auto body = fw::div()
                    .flex_row()
                    .items_center()
                    .p_y(10)
                    .p_x(14)
                    .rounded(12)
                    .bg(surface_fill())
                    .border(1)
                    .border_color(black_alpha(0.08f))
                    .shadow(fw_shadows(theme::shadow_lg()))
                    .font_family(".SystemUIFont")
                    .text_size(13)
                    .line_height(20)
                    .text_color(rgb_color(TEXT_COLOR))
                    .child(fw::div()
                               .size(16)
                               .relative()
                               .mr(8)
                               .flex_row()
                               .items_center()
                               .justify_center()
                               .flex_none()
                               .child(icon("circle-filled", 16, rgb_color(mark.color)).absolute().top(0).left(0))
                               .child(icon(mark.glyph, mark.glyph_size, fw::white())))
                    .child(HighlightText(std::string(i18n::tr(message))));
    // Anchored boxes keep 8 px inside the window, so the row spans the window
    // less those margins; the body stays centred on the window all the same.
    const float row_width = std::max(0.f, window.viewport_size().width - 2 * fw::Anchored::KEEP_INSIDE);
    // With a margin of 8 and a window 1000 wide, the row is 984 wide and runs from 8 to 992, so
    // its centre is still 500. The opacity sits on the row, so mark, text and surface fade
    // together.
    auto row = fw::div().w(fw::px(row_width)).flex_row().justify_center().opacity(*opacity).child(std::move(body));
    return fw::into_any(
        fw::deferred(fw::anchored().position({fw::Anchored::KEEP_INSIDE, 32}).child(std::move(row))).priority(20));
}

// ---- rounded shapes ----

std::vector<fw::PathCommand> rounded_rect_outline(fw::Bounds b, float radius) {
    // Runs clockwise from the end of the top-left corner. For a 100 by 40 box at the origin with
    // radius 20, it goes from (20, 0) to (80, 0), arcs to (100, 20), and the right side vanishes
    // because its end is already reached.
    const float r = clamped_radius(b, radius);
    const float x = b.left(), y = b.top(), w = b.size.width, h = b.size.height;
    const fw::Point radii{r, r};
    fw::PathBuilder path;
    fw::Point last{x + r, y};
    path.move_to(last);
    auto edge = [&](fw::Point p) { line_unless_same(path, last, p); };
    auto corner = [&](fw::Point p) {
        // With no radius the corner's end equals the current point, so nothing is added and `last`
        // stays correct; the four edges then meet as a plain rectangle.
        if (r <= 0) return;
        path.arc_to(radii, 0, false, true, p);
        last = p;
    };
    edge({x + w - r, y});
    corner({x + w, y + r});
    edge({x + w, y + h - r});
    corner({x + w - r, y + h});
    edge({x + r, y + h});
    corner({x, y + h - r});
    edge({x, y + r});
    corner({x + r, y});
    path.close();
    return std::move(path).build();
}

std::vector<std::vector<fw::PathCommand>> rounded_corner_masks(fw::Bounds b, float radius, float outset) {
    // Clamped at 0 like the fill: a negative radius would turn the corner
    // pieces inside out.
    const float r = clamped_radius(b, radius);
    std::vector<std::vector<fw::PathCommand>> out;
    // Square corners leave nothing to cover, so the list is empty even when an outset is given.
    if (r <= 0) return out;
    const float x = b.left(), y = b.top(), w = b.size.width, h = b.size.height, o = std::max(0.f, outset);
    // From the point r along one edge, out past the corner by the outset and
    // back to the point r along the other edge, then along the quarter circle
    // (against the clock). `out_a` and `out_b` step outward from each edge.
    auto piece = [&](fw::Point from, fw::Point corner, fw::Point to, fw::Point out_a, fw::Point out_b) {
        fw::PathBuilder path;
        path.move_to(from);
        // For the top-left piece with the box at the origin, radius 10 and outset 2, the path goes
        // (0, 10), (-2, 10), (-2, -2), (10, -2), (10, 0) and back along the arc. Without an outset
        // this step and its twin below would have zero length, so they are skipped.
        if (o > 0) path.line_to({from.x + out_a.x * o, from.y + out_a.y * o});
        path.line_to({corner.x + (out_a.x + out_b.x) * o, corner.y + (out_a.y + out_b.y) * o});
        if (o > 0) path.line_to({to.x + out_b.x * o, to.y + out_b.y * o});
        // The sweep flag is the opposite of the one in rounded_rect_outline because the arc is
        // walked backwards. Flipping it would centre the arc on the box's corner and make the
        // piece bulge into the rounded area.
        path.line_to(to).arc_to({r, r}, 0, false, false, from).close();
        out.push_back(std::move(path).build());
    };
    // The direction pairs must match the points: the first is the outward normal of the edge
    // holding `from`, the second that of the edge holding `to`.
    piece({x, y + r}, {x, y}, {x + r, y}, {-1, 0}, {0, -1});
    piece({x + w - r, y}, {x + w, y}, {x + w, y + r}, {0, -1}, {1, 0});
    piece({x + w, y + h - r}, {x + w, y + h}, {x + w - r, y + h}, {1, 0}, {0, 1});
    piece({x + r, y + h}, {x, y + h}, {x, y + h - r}, {0, 1}, {-1, 0});
    return out;
}

void rounded_rect_paint(fw::Bounds bounds, fw::Hsla color, float radius, fw::Window& window) {
    if (bounds.empty()) return;
    window.paint_path({rounded_rect_outline(bounds, radius), color, 0});
}

fw::Div rounded_rect_fill(float radius) {
    const fw::Hsla color = rgb_color(0xFFFFFF);
    // The canvas fills its parent through inset(0), which relies on the relative() here. The div
    // has no size of its own, so the caller or later children must give it one; the integer from
    // the first callback is only a placeholder.
    return fw::div().relative().child(fw::canvas([](fw::Bounds, fw::Window&, fw::App&) { return 0; },
                                                 [color, radius](fw::Bounds b, int&, fw::Window& w, fw::App&) {
                                                     rounded_rect_paint(b, color, radius, w);
                                                 })
                                          .absolute()
                                          .inset(0));
}

fw::AnyElement rounded_rect_path(float radius, fw::Hsla color, float outset) {
    // Paints the four areas outside the curve, not the rectangle itself, so it belongs after the
    // content whose corners it covers. Being absolute, it takes its bounds from the parent it is
    // placed in.
    return fw::into_any(fw::canvas([](fw::Bounds, fw::Window&, fw::App&) { return 0; },
                                   [color, radius, outset](fw::Bounds b, int&, fw::Window& w, fw::App&) {
                                       for (auto& piece : rounded_corner_masks(b, radius, outset))
                                           w.paint_path({std::move(piece), color, 0});
                                   })
                            .absolute()
                            .inset(0));
}

// ---- tooltip pointer outlines ----

void tooltip_arrow_left(fw::PathBuilder& path, float x, float y, float s) {
    // The tip is a blunt edge 1.6 high, 0.88 * s out from the base. For x = 100, y = 50, s = 5 the
    // points are (100, 45), (95.6, 49.2), (95.6, 50.8) and (100, 55).
    outline(path, {{x, y - s}, {x - 0.88f * s, y - 0.8f}, {x - 0.88f * s, y + 0.8f}, {x, y + s}});
}

void tooltip_arrow_right(fw::PathBuilder& path, float x, float y, float s) {
    // Mirror image of the left pointer: the same numbers put the tip at x = 104.4.
    outline(path, {{x, y - s}, {x + 0.88f * s, y - 0.8f}, {x + 0.88f * s, y + 0.8f}, {x, y + s}});
}

void tooltip_arrow_vertical(fw::PathBuilder& path, float x, float h, float c, float e) {
    // The tip stops 12 % short of `e`, measured from there back to the base `c`. The signed
    // difference serves both directions: base 28 with target 20 gives 20.96, and with target 36
    // gives 35.04.
    const float tip = e + 0.12f * (c - e);
    outline(path, {{x - h, c}, {x - 0.8f, tip}, {x + 0.8f, tip}, {x + h, c}});
}

// ---- small element adjustments ----

fw::Img with_element_id(fw::Img image, fw::ElementId id) { return std::move(image).id(std::move(id)); }

}  // namespace velto::ui

namespace velto::shortcuts {

fw::Div divided_row(std::size_t index, std::size_t count, fw::AnyElement item) {
    auto row = fw::div().flex_col().w_full().child(std::move(item));
    // A line goes under every row but the last: with three rows, 0 and 1 get one. Adding to
    // `index` instead of subtracting from `count` keeps a count of 0 from wrapping around.
    if (index + 1 < count) return std::move(row).border_b(1).border_color(ui::black_alpha(0.045f));
    return row;
}

}  // namespace velto::shortcuts
