/*
 * Splits tooltip text into lines, works out where the bubble and its pointer go, and paints both.
 * anchor_recorder writes its host's bounds into a shared cell; the closure from builder later
 * reads that cell and the mouse position into a new Tooltip, and render measures, places and draws
 * it. With no recorded bounds the bubble appears near the pointer without an arrow. The measuring
 * code and the drawn bubble must agree on font, size, padding and line height, or the arrow would
 * miss the bubble's edge. The closing functions wrap small style changes as reusable refinements.
 */
#include "src/ui/tooltip.hpp"

#include <algorithm>

#include "core/theme/theme.hpp"
#include "framework/label/label.hpp"
#include "src/ui/highlight_text.hpp"
#include "src/ui/text_runs.hpp"

namespace velto::ui {

namespace {

constexpr float LINE_HEIGHT = 18;
constexpr float FONT_SIZE = 12;
constexpr float PAD_X = 10;
constexpr float PAD_Y = 6;
// The pointer keeps this far from the bubble's corners.
constexpr float ARROW_INSET = 10;
constexpr fw::Hsla BUBBLE_LIGHT{0.6f, 0.0562f, 0.1745f, 1};
constexpr fw::Hsla BUBBLE_DARK{0.6111f, 0.0252f, 0.2333f, 1};

// Each line is an element of its own and never wraps, so the height is exactly the line count
// times LINE_HEIGHT plus padding, as tooltip_bubble_size assumes.
fw::Div bubble(const std::vector<std::string_view>& lines) {
    auto b = fw::div()
                 .flex_col()
                 .p_y(PAD_Y)
                 .p_x(PAD_X)
                 .rounded(7)
                 .bg(tooltip_bubble_color())
                 .font_family(".SystemUIFont")
                 .text_size(FONT_SIZE)
                 .line_height(LINE_HEIGHT)
                 .text_color(fw::white())
                 .whitespace_nowrap();
    // Tooltip lines are never cut, whatever the style around them says.
    b.style().text.truncate = std::optional<std::string>{};
    // The line is copied into a string because the element is drawn later and must not depend on
    // the caller's views.
    for (auto line : lines) std::move(b).child(HighlightText(std::string(line)));
    return b;
}

// Shapes the lines as HighlightText will, with the same family, size and run splitting, so
// punctuation switched to the CJK font counts at its real width.
float widest_line(const std::vector<std::string_view>& lines, const fw::TextStyle& style) {
    auto ts = fw::installed_text_system();
    // A width of 0 leaves a bubble made of padding alone, 20 px wide.
    if (!ts) return 0;
    fw::TextStyle s = style;
    s.font_family = ".SystemUIFont";
    const fw::TextRun base = fw::run_for_style(s, 0);
    float widest = 0;
    for (auto line : lines) {
        auto runs = highlight_segments(base, line, {}, base.color);
        widest = std::max(widest, ts->shape_line(line, FONT_SIZE, runs).width);
    }
    return widest;
}

}  // namespace

// The returned views point into text, which must outlive them. Empty text gives one empty line,
// "a\n\nb" gives three, and a trailing newline adds an empty one, so the count is never 0.
std::vector<std::string_view> tooltip_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    lines.push_back(text.substr(start));
    return lines;
}

// Two lines with a widest of 80 give 80 + 20 = 100 by 36 + 12 = 48.
fw::Size tooltip_bubble_size(float widest, std::size_t line_count) {
    return {widest + 2 * PAD_X, LINE_HEIGHT * float(line_count) + 2 * PAD_Y};
}

// The anchor, the viewport and the result share one coordinate space. The bubble is placed first
// and kept inside the viewport; the pointer then aims at the anchor's centre as far as the
// bubble's corners allow.
TooltipGeometry place_tooltip(fw::Bounds a, fw::Size bubble, fw::Size viewport, TooltipPlacement placement) {
    const float w = bubble.width, h = bubble.height;
    const float cx = a.left() + a.size.width / 2, cy = a.top() + a.size.height / 2;
    TooltipGeometry g;
    if (placement == TooltipPlacement::Beside) {
        float x = a.right() + TOOLTIP_GAP;
        bool right = true;
        // Changes to the left side only when the right overflows and the left has room. If neither
        // fits, the bubble stays on the right.
        if (x + w > viewport.width && a.left() - TOOLTIP_GAP - w >= 0) {
            x = a.left() - TOOLTIP_GAP - w;
            right = false;
        }
        // The lower limit is applied last, so a bubble taller than the viewport starts at 0 and
        // keeps its top visible.
        const float y = std::max(0.f, std::min(viewport.height - h, cy - h / 2));
        // A bubble 48 high at y 0 with the anchor's centre at 5 gets its pointer at 10, clear of
        // the rounded corner.
        const float py = std::min(y + h - ARROW_INSET, std::max(cy, y + ARROW_INSET));
        g.origin = {x, y};
        // The kind names the bubble edge the pointer sits on, so Left goes with a bubble to the
        // right of the anchor. The tip is 0 because only the vertical kind reads it.
        g.arrow = right ? TooltipArrow{TooltipArrow::Kind::Left, x, py, 0}
                        : TooltipArrow{TooltipArrow::Kind::Right, x + w, py, 0};
        return g;
    }
    const float above_y = a.top() - TOOLTIP_GAP - h;
    const float below_y = a.bottom() + TOOLTIP_GAP;
    // Placement 1 prefers the room above; every other byte the room below,
    // without checking whether the room above is any better.
    const bool above = placement == TooltipPlacement::Above ? above_y >= 0 : below_y + h > viewport.height;
    const float y = above ? above_y : below_y;
    // In a viewport 200 wide, a bubble of 100 centred on 180 would start at 130 and is pulled back
    // to 100. The pointer may then lie between 110 and 190 and stays at 180.
    const float x = std::max(0.f, std::min(viewport.width - w, cx - w / 2));
    const float px = std::min(x + w - ARROW_INSET, std::max(cx, x + ARROW_INSET));
    // The base is the bubble edge that faces the anchor, and the tip reaches from there towards
    // the anchor: downwards for a bubble above, upwards for one below.
    const float base = above ? y + h : y;
    const float tip = above ? base + TOOLTIP_ARROW_HALF_WIDTH : base - TOOLTIP_ARROW_HALF_WIDTH;
    g.origin = {x, y};
    g.arrow = {TooltipArrow::Kind::Vertical, px, base, tip};
    return g;
}

void add_tooltip_arrow(fw::PathBuilder& path, const TooltipArrow& arrow) {
    switch (arrow.kind) {
    case TooltipArrow::Kind::Left: tooltip_arrow_left(path, arrow.x, arrow.y, TOOLTIP_ARROW_HALF_WIDTH); break;
    case TooltipArrow::Kind::Right: tooltip_arrow_right(path, arrow.x, arrow.y, TOOLTIP_ARROW_HALF_WIDTH); break;
    case TooltipArrow::Kind::Vertical:
        tooltip_arrow_vertical(path, arrow.x, TOOLTIP_ARROW_HALF_WIDTH, arrow.y, arrow.tip);
        break;
    }
}

// Shared by bubble and arrow, so the two match in either appearance.
fw::Hsla tooltip_bubble_color() { return theme::dark_appearance() ? BUBBLE_DARK : BUBBLE_LIGHT; }

// The bounds are ignored because the arrow already carries window coordinates.
void tooltip_arrow_paint(fw::Bounds, TooltipArrow& arrow, fw::Window& window, fw::App&) {
    fw::PathBuilder path;
    add_tooltip_arrow(path, arrow);
    // This return also protects the call to back() below, which is undefined on an empty list. The
    // path is closed here only if the arrow helper has not done so.
    if (path.commands().empty()) return;
    if (path.commands().back().kind != fw::PathCommand::Kind::Close) path.close();
    window.paint_path({std::move(path).build(), tooltip_bubble_color(), 0});
}

fw::AnyElement Tooltip::render(fw::Window& window, fw::Context<Tooltip>&) {
    // The lines are views into the string that text shares ownership of. A null text gives one
    // empty line.
    const auto lines = tooltip_lines(text ? std::string_view(*text) : std::string_view{});
    // Without a recorded anchor the bubble sits just below and right of the pointer.
    if (!anchor) return fw::into_any(fw::div().pl(8).pt(10).child(bubble(lines)));

    const fw::Size size = tooltip_bubble_size(widest_line(lines, window.text_style()), lines.size());
    const TooltipGeometry g = place_tooltip(*anchor, size, window.viewport_size(), placement);
    // The bubble is a child of this view, so the view's origin is taken off: with the origin at
    // 301, a bubble meant for 250 gets left -51. The arrow is painted straight to the window and
    // needs no shift. Absolute placement keeps the bubble out of the 1 px host's layout.
    return fw::into_any(
        fw::div()
            .w(1)
            .h(1)
            .child(fw::div().absolute().left(g.origin.x - origin.x).top(g.origin.y - origin.y).child(bubble(lines)))
            .child(
                fw::canvas([arrow = g.arrow](fw::Bounds, fw::Window&, fw::App&) { return arrow; }, tooltip_arrow_paint)
                    .w(1)
                    .h(1)));
}

// Filling the parent absolutely makes the canvas bounds equal the parent's without affecting its
// layout. The cell must not be null.
fw::AnyElement Tooltip::anchor_recorder(AnchorCell cell) {
    return fw::into_any(fw::canvas(
                            [cell](fw::Bounds b, fw::Window&, fw::App&) {
                                *cell = b;
                                // A dummy state for the paint callback, which draws nothing.
                                return 0;
                            },
                            [](fw::Bounds, int&, fw::Window&, fw::App&) {})
                            .absolute()
                            .inset(0));
}

std::function<fw::AnyView(fw::Window&, fw::App&)> Tooltip::builder(std::string text, AnchorCell cell,
                                                                   TooltipPlacement placement) {
    // Held by shared pointer, so each showing of the tooltip reuses one string.
    auto shared = std::make_shared<const std::string>(std::move(text));
    return [shared, cell, placement](fw::Window& window, fw::App& app) -> fw::AnyView {
        // The cell is read when the tooltip opens, not when the builder is made, so the anchor is
        // the one recorded last. The point stored here is the origin that render subtracts.
        Tooltip t{shared, window.mouse_position() + fw::Point{1, 1}, *cell, placement};
        return fw::AnyView(app.make<Tooltip>([&](fw::Context<Tooltip>&) { return t; }));
    };
}

// ---- installers ----

fw::StyleFn background_refinement(fw::Hsla color) {
    // The colour is captured by value, as the returned function outlives this call; the
    // refinements below do the same.
    return [color](fw::StyleRefinement s) { return std::move(s).bg(color); };
}

fw::StyleFn text_color_refinement(fw::Hsla color) {
    return [color](fw::StyleRefinement s) { return std::move(s).text_color(color); };
}

fw::StyleFn border_color_refinement(fw::Hsla color) {
    return [color](fw::StyleRefinement s) { return std::move(s).border_color(color); };
}

fw::StyleFn opacity_refinement(float opacity) {
    return [opacity](fw::StyleRefinement s) { return std::move(s).opacity(opacity); };
}

fw::StyleFn rounded_tint_refinement() {
    // The tint is worked out once, when the refinement is made. The fully transparent border hides
    // the line without changing its width, so nothing shifts.
    return [color = black_alpha(0.045f)](fw::StyleRefinement s) {
        return std::move(s).bg(color).rounded(6).border_color(fw::Hsla{0, 0, 0, 0});
    };
}

}  // namespace velto::ui
