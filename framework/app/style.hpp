/*
 * Holds an element's look as plain comparable values and gives elements chainable setters over
 * them. A Style bundles layout, paint and a set of optional text fields; the text part is laid
 * over a copy of the inherited TextStyle, so a subtree stores just what it changes. Styled<Self>
 * owns no data: its setters reach the Style through the derived class's style() and hand the same
 * object back as an rvalue, so calls chain and, for the same field, the last call wins.
 * StyleRefinement puts the same setters on a detached copy of a Style.
 */
#pragma once
// Element style: layout (framework/layout), paint, and the text style that is
// inherited down the tree. `Styled<Self>` gives every element and every
// refinement (hover, active, group hover) the same fluent vocabulary.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/app/input.hpp"
#include "framework/geometry/geometry.hpp"
#include "framework/layout/layout.hpp"
#include "framework/scene/scene.hpp"

namespace fw {

using layout::Length;
using layout::percent;
using layout::px;
using layout::TrackSize;

// One shadow of a box, in the terms Window::paint_shadows uses: the box is moved by `offset`, then
// grown by `spread` on each side. A negative spread shrinks it, and a negative blur is painted as
// 0.
struct BoxShadow {
    Hsla color;
    Point offset;
    float blur = 0;
    float spread = 0;
    // Defaulted, so a new field joins the comparison by itself. The floats compare exactly,
    // without a tolerance.
    bool operator==(const BoxShadow&) const = default;
};

enum class TextAlignment : std::uint8_t { Left, Center, Right };

// Resolved text style at one point of the tree.
struct TextStyle {
    std::string font_family = ".SystemUIFont";
    std::vector<std::string> font_fallbacks;
    float font_size = 16;
    // Pixels when set; otherwise font_size * line_height_factor.
    std::optional<float> line_height_px;
    // Multiplies the font size, so it follows a change of size, while line_height_px stays fixed.
    float line_height_factor = 1.3f;
    float font_weight = 400;
    bool italic = false;
    Hsla color = black();
    std::optional<Hsla> background;
    bool underline = false;
    bool strikethrough = false;
    bool nowrap = false;
    std::optional<std::string> truncate;  // the ellipsis, e.g. "…"
    std::optional<std::uint32_t> line_clamp;
    TextAlignment align = TextAlignment::Left;
    bool operator==(const TextStyle&) const = default;

    // Pixels win whenever they are set, even when set to 0, because the test is for presence and
    // not for value. With the defaults the result is 16 * 1.3 = 20.8.
    float line_height() const { return line_height_px ? *line_height_px : font_size * line_height_factor; }
};

// Only the fields a subtree sets; the rest are inherited.
struct TextStyleRefinement {
    std::optional<std::string> font_family;
    std::optional<std::vector<std::string>> font_fallbacks;
    std::optional<float> font_size;
    std::optional<float> line_height_px;
    std::optional<float> line_height_factor;
    std::optional<float> font_weight;
    std::optional<bool> italic;
    std::optional<Hsla> color;
    // One optional level: a refinement can give a background colour but has no way to say "remove
    // the inherited one", unlike truncate and line_clamp below.
    std::optional<Hsla> background;
    std::optional<bool> underline;
    std::optional<bool> strikethrough;
    std::optional<bool> nowrap;
    // Two levels with different meanings: an empty outer optional leaves the inherited value
    // alone, while a set outer with an empty inner states that there is no ellipsis. Testing the
    // outer one tells whether this refinement says anything at all.
    std::optional<std::optional<std::string>> truncate;
    std::optional<std::optional<std::uint32_t>> line_clamp;
    std::optional<TextAlignment> align;
    bool operator==(const TextStyleRefinement&) const = default;

    // Lists the fields by hand, so a new field must be added here as well; otherwise a refinement
    // that sets nothing else would count as empty. A field set to false or 0 counts as set, so
    // italic(false) makes this return false.
    bool empty() const {
        return !font_family && !font_fallbacks && !font_size && !line_height_px && !line_height_factor &&
               !font_weight && !italic && !color && !background && !underline && !strikethrough && !nowrap &&
               !truncate && !line_clamp && !align;
    }
    // Works on a style the caller has already filled with the inherited values:
    // Window::push_text_style passes a copy of the top of its stack, so the parent's own entry
    // stays unchanged.
    void apply_to(TextStyle& s) const;
};

// A complete value with no pointers to the element it came from. A copy can therefore be changed
// freely, which is what StyleRefinement relies on, at the cost of copying the shadow list and text
// settings too.
struct Style {
    layout::Style layout;
    // Unset is different from set to a transparent colour: it records that no background was asked
    // for.
    std::optional<Background> background;
    Hsla border_color;
    BorderStyle border_style = BorderStyle::Solid;
    Corners<float> corner_radii;
    std::vector<BoxShadow> shadows;
    // The opacity() setter keeps this between 0 and 1. Code that writes the field directly has to
    // keep to the range itself.
    float opacity = 1;
    // Optional, so that an element with no wish of its own can be told from one that asks for the
    // plain arrow.
    std::optional<CursorStyle> cursor;
    bool visible = true;
    // Holds the changes and not a resolved style; the resolved TextStyle depends on the ancestors
    // and exists on the window's text style stack during a draw.
    TextStyleRefinement text;
    bool operator==(const Style&) const = default;
};

// Base for a class that passes itself as `Self`. Self must derive from Styled<Self> and offer a
// style() that returns a Style&, since the casts below are unchecked and there are no virtual
// calls. The setters return a reference to the same object and not a new one, so a reference kept
// from a chain on a temporary dangles once the full expression ends.
template <class Self>
class Styled {
public:
// The cast moves nothing by itself; it lets the end of a chain initialise a value by move. On a
// named object, `e.flex();` changes `e` in place, but `auto f = e.flex();` moves out of `e`. The
// macro is undefined again at the end of the class.
#define FW_STYLE_SELF return static_cast<Self&&>(*static_cast<Self*>(this))
    // Asks Self for its Style on each call and keeps no pointer, so the derived class is free to
    // decide where the Style lives and may itself be moved between calls.
    Style& style_ref() { return static_cast<Self*>(this)->style(); }
    layout::Style& lay() { return style_ref().layout; }

    // Display and flex.
    Self&& block() {
        lay().display = layout::Display::Block;
        FW_STYLE_SELF;
    }
    Self&& flex() {
        lay().display = layout::Display::Flex;
        FW_STYLE_SELF;
    }
    // The four direction setters also switch the display to flex, so no separate flex() is needed.
    // They also override an earlier grid() or hidden(): hidden().flex_row() is laid out again.
    Self&& flex_row() {
        lay().display = layout::Display::Flex;
        lay().flex_direction = layout::FlexDirection::Row;
        FW_STYLE_SELF;
    }
    Self&& flex_col() {
        lay().display = layout::Display::Flex;
        lay().flex_direction = layout::FlexDirection::Column;
        FW_STYLE_SELF;
    }
    Self&& flex_row_reverse() {
        lay().display = layout::Display::Flex;
        lay().flex_direction = layout::FlexDirection::RowReverse;
        FW_STYLE_SELF;
    }
    Self&& flex_col_reverse() {
        lay().display = layout::Display::Flex;
        lay().flex_direction = layout::FlexDirection::ColumnReverse;
        FW_STYLE_SELF;
    }
    Self&& flex_wrap() {
        lay().flex_wrap = layout::FlexWrap::Wrap;
        FW_STYLE_SELF;
    }
    Self&& flex_wrap_reverse() {
        lay().flex_wrap = layout::FlexWrap::WrapReverse;
        FW_STYLE_SELF;
    }
    Self&& flex_nowrap() {
        lay().flex_wrap = layout::FlexWrap::NoWrap;
        FW_STYLE_SELF;
    }
    Self&& flex_grow(float g = 1) {
        lay().flex_grow = g;
        FW_STYLE_SELF;
    }
    Self&& flex_shrink(float s = 1) {
        lay().flex_shrink = s;
        FW_STYLE_SELF;
    }
    Self&& flex_shrink_0() {
        lay().flex_shrink = 0;
        FW_STYLE_SELF;
    }
    Self&& flex_basis(Length l) {
        lay().flex_basis = l;
        FW_STYLE_SELF;
    }
    // Stops growing and shrinking but leaves the basis alone, so flex_basis(px(80)).flex_none()
    // keeps its 80 in either order.
    Self&& flex_none() {
        lay().flex_grow = 0;
        lay().flex_shrink = 0;
        FW_STYLE_SELF;
    }
    // With a basis of zero, the usual flexbox rules share out the whole space and not just what
    // the content leaves: two such siblings in 300 px get 150 each, however long their texts are.
    Self&& flex_1() {
        lay().flex_grow = 1;
        lay().flex_shrink = 1;
        lay().flex_basis = percent(0);
        FW_STYLE_SELF;
    }
    // Starts from the content size and shares just the remainder. By the usual flexbox rules,
    // siblings with contents of 100 and 50 in 300 px split the spare 150 and become 175 and 125.
    Self&& flex_auto() {
        lay().flex_grow = 1;
        lay().flex_shrink = 1;
        lay().flex_basis = Length::auto_();
        FW_STYLE_SELF;
    }
    // Overwrites both axes, so a one-axis setter has to come after it: gap(px(8)).gap_x(px(4))
    // gives 4 and 8, while the reverse order gives 8 and 8.
    Self&& gap(Length g) {
        lay().gap_x = g;
        lay().gap_y = g;
        FW_STYLE_SELF;
    }
    Self&& gap_x(Length g) {
        lay().gap_x = g;
        FW_STYLE_SELF;
    }
    Self&& gap_y(Length g) {
        lay().gap_y = g;
        FW_STYLE_SELF;
    }
    Self&& items_start() {
        lay().align_items = layout::Align::Start;
        FW_STYLE_SELF;
    }
    Self&& items_end() {
        lay().align_items = layout::Align::End;
        FW_STYLE_SELF;
    }
    Self&& items_center() {
        lay().align_items = layout::Align::Center;
        FW_STYLE_SELF;
    }
    Self&& items_baseline() {
        lay().align_items = layout::Align::Baseline;
        FW_STYLE_SELF;
    }
    Self&& items_stretch() {
        lay().align_items = layout::Align::Stretch;
        FW_STYLE_SELF;
    }
    Self&& justify_start() {
        lay().justify_content = layout::Justify::Start;
        FW_STYLE_SELF;
    }
    Self&& justify_end() {
        lay().justify_content = layout::Justify::End;
        FW_STYLE_SELF;
    }
    Self&& justify_center() {
        lay().justify_content = layout::Justify::Center;
        FW_STYLE_SELF;
    }
    Self&& justify_between() {
        lay().justify_content = layout::Justify::SpaceBetween;
        FW_STYLE_SELF;
    }
    Self&& justify_around() {
        lay().justify_content = layout::Justify::SpaceAround;
        FW_STYLE_SELF;
    }
    Self&& justify_evenly() {
        lay().justify_content = layout::Justify::SpaceEvenly;
        FW_STYLE_SELF;
    }
    Self&& content_start() {
        lay().align_content = layout::Justify::Start;
        FW_STYLE_SELF;
    }
    Self&& content_center() {
        lay().align_content = layout::Justify::Center;
        FW_STYLE_SELF;
    }
    Self&& content_end() {
        lay().align_content = layout::Justify::End;
        FW_STYLE_SELF;
    }
    Self&& content_between() {
        lay().align_content = layout::Justify::SpaceBetween;
        FW_STYLE_SELF;
    }
    Self&& content_stretch() {
        lay().align_content = layout::Justify::Stretch;
        FW_STYLE_SELF;
    }
    // Sets this element's own alignment within its parent, while the items_ setters above set the
    // alignment this element gives its children.
    Self&& self_start() {
        lay().align_self = layout::Align::Start;
        FW_STYLE_SELF;
    }
    Self&& self_end() {
        lay().align_self = layout::Align::End;
        FW_STYLE_SELF;
    }
    Self&& self_center() {
        lay().align_self = layout::Align::Center;
        FW_STYLE_SELF;
    }
    Self&& self_stretch() {
        lay().align_self = layout::Align::Stretch;
        FW_STYLE_SELF;
    }
    Self&& justify_self_start() {
        lay().justify_self = layout::Align::Start;
        FW_STYLE_SELF;
    }
    Self&& justify_self_center() {
        lay().justify_self = layout::Align::Center;
        FW_STYLE_SELF;
    }
    Self&& justify_self_end() {
        lay().justify_self = layout::Align::End;
        FW_STYLE_SELF;
    }

    // Sizes.
    Self&& w(Length l) {
        lay().width = l;
        FW_STYLE_SELF;
    }
    Self&& h(Length l) {
        lay().height = l;
        FW_STYLE_SELF;
    }
    // Replaces both dimensions, so w() or h() must follow it to make an exception for one side.
    Self&& size(Length l) {
        lay().width = l;
        lay().height = l;
        FW_STYLE_SELF;
    }
    // percent() takes percentages and not fractions: the whole is 100, so half would be
    // percent(50).
    Self&& w_full() {
        lay().width = percent(100);
        FW_STYLE_SELF;
    }
    Self&& h_full() {
        lay().height = percent(100);
        FW_STYLE_SELF;
    }
    Self&& size_full() {
        lay().width = percent(100);
        lay().height = percent(100);
        FW_STYLE_SELF;
    }
    Self&& w_auto() {
        lay().width = Length::auto_();
        FW_STYLE_SELF;
    }
    Self&& h_auto() {
        lay().height = Length::auto_();
        FW_STYLE_SELF;
    }
    Self&& min_w(Length l) {
        lay().min_width = l;
        FW_STYLE_SELF;
    }
    Self&& max_w(Length l) {
        lay().max_width = l;
        FW_STYLE_SELF;
    }
    Self&& min_h(Length l) {
        lay().min_height = l;
        FW_STYLE_SELF;
    }
    Self&& max_h(Length l) {
        lay().max_height = l;
        FW_STYLE_SELF;
    }
    Self&& aspect_ratio(float r) {
        lay().aspect_ratio = r;
        FW_STYLE_SELF;
    }
    Self&& aspect_square() {
        lay().aspect_ratio = 1.f;
        FW_STYLE_SELF;
    }

    // Padding and margins (margins may be negative or auto).
    Self&& p(Length l) {
        lay().padding = Edges<Length>::all(l);
        FW_STYLE_SELF;
    }
    Self&& pt(Length l) {
        lay().padding.top = l;
        FW_STYLE_SELF;
    }
    Self&& pr(Length l) {
        lay().padding.right = l;
        FW_STYLE_SELF;
    }
    Self&& pb(Length l) {
        lay().padding.bottom = l;
        FW_STYLE_SELF;
    }
    Self&& pl(Length l) {
        lay().padding.left = l;
        FW_STYLE_SELF;
    }
    Self&& p_x(Length l) {
        lay().padding.left = l;
        lay().padding.right = l;
        FW_STYLE_SELF;
    }
    Self&& p_y(Length l) {
        lay().padding.top = l;
        lay().padding.bottom = l;
        FW_STYLE_SELF;
    }
    Self&& m(Length l) {
        lay().margin = Edges<Length>::all(l);
        FW_STYLE_SELF;
    }
    Self&& mt(Length l) {
        lay().margin.top = l;
        FW_STYLE_SELF;
    }
    Self&& mr(Length l) {
        lay().margin.right = l;
        FW_STYLE_SELF;
    }
    Self&& mb(Length l) {
        lay().margin.bottom = l;
        FW_STYLE_SELF;
    }
    Self&& ml(Length l) {
        lay().margin.left = l;
        FW_STYLE_SELF;
    }
    Self&& m_x(Length l) {
        lay().margin.left = l;
        lay().margin.right = l;
        FW_STYLE_SELF;
    }
    Self&& m_y(Length l) {
        lay().margin.top = l;
        lay().margin.bottom = l;
        FW_STYLE_SELF;
    }
    // By the usual CSS rules two auto margins share the free space, which centres the box: 200 px
    // wide in 300 px, it gets 50 on each side.
    Self&& mx_auto() { return m_x(Length::auto_()); }
    // A single auto margin takes the free space on its side, so by the usual CSS rules the element
    // is pushed to the right.
    Self&& ml_auto() { return ml(Length::auto_()); }
    Self&& mr_auto() { return mr(Length::auto_()); }
    Self&& mt_auto() { return mt(Length::auto_()); }

    // Positioning.
    Self&& relative() {
        lay().position = layout::Position::Relative;
        FW_STYLE_SELF;
    }
    // Changes just the positioning mode. The offsets come from inset(), top() and the others,
    // which may be called before or after this.
    Self&& absolute() {
        lay().position = layout::Position::Absolute;
        FW_STYLE_SELF;
    }
    Self&& inset(Length l) {
        lay().inset = Edges<Length>::all(l);
        FW_STYLE_SELF;
    }
    Self&& top(Length l) {
        lay().inset.top = l;
        FW_STYLE_SELF;
    }
    Self&& right(Length l) {
        lay().inset.right = l;
        FW_STYLE_SELF;
    }
    Self&& bottom(Length l) {
        lay().inset.bottom = l;
        FW_STYLE_SELF;
    }
    Self&& left(Length l) {
        lay().inset.left = l;
        FW_STYLE_SELF;
    }

    // Grid.
    Self&& grid() {
        lay().display = layout::Display::Grid;
        FW_STYLE_SELF;
    }
    Self&& grid_cols(int n) {
        // Clamped before the cast, because a negative int would turn into a huge size_t.
        // grid_cols(3) gives three equal tracks, grid_cols(-2) gives none and grid_cols(5000)
        // gives 1000. assign() discards an earlier template.
        lay().grid_columns.assign(std::size_t(std::clamp(n, 0, 1000)), TrackSize::fr(1));
        FW_STYLE_SELF;
    }
    Self&& grid_rows(int n) {
        lay().grid_rows.assign(std::size_t(std::clamp(n, 0, 1000)), TrackSize::fr(1));
        FW_STYLE_SELF;
    }
    // Takes the tracks exactly as given, without the limit of 1000 that grid_cols() applies, and
    // replaces whatever grid_cols() set before.
    Self&& grid_template_columns(std::vector<TrackSize> t) {
        lay().grid_columns = std::move(t);
        FW_STYLE_SELF;
    }
    Self&& grid_template_rows(std::vector<TrackSize> t) {
        lay().grid_rows = std::move(t);
        FW_STYLE_SELF;
    }
    Self&& grid_auto_rows(TrackSize t) {
        lay().grid_auto_rows = t;
        FW_STYLE_SELF;
    }
    Self&& col_start(int line) {
        lay().grid_column.start = line;
        FW_STYLE_SELF;
    }
    Self&& col_end(int line) {
        lay().grid_column.end = line;
        FW_STYLE_SELF;
    }
    Self&& col_span(int n) {
        lay().grid_column.span = n;
        FW_STYLE_SELF;
    }
    Self&& col_span_full() {
        // In CSS grid terms lines count from 1 and -1 is the last one, so this crosses the full
        // width whatever the number of columns. It replaces the whole placement, so an earlier
        // col_start() or col_span() is lost.
        lay().grid_column = {1, -1, 1};
        FW_STYLE_SELF;
    }
    Self&& row_start(int line) {
        lay().grid_row.start = line;
        FW_STYLE_SELF;
    }
    Self&& row_end(int line) {
        lay().grid_row.end = line;
        FW_STYLE_SELF;
    }
    Self&& row_span(int n) {
        lay().grid_row.span = n;
        FW_STYLE_SELF;
    }

    // Overflow.
    Self&& overflow_hidden() {
        // Sets both axes. For a list that scrolls down but is cut off sideways, call
        // overflow_hidden() first and overflow_y_scroll() after it.
        lay().overflow_x = lay().overflow_y = layout::Overflow::Hidden;
        FW_STYLE_SELF;
    }
    Self&& overflow_x_hidden() {
        lay().overflow_x = layout::Overflow::Hidden;
        FW_STYLE_SELF;
    }
    Self&& overflow_y_hidden() {
        lay().overflow_y = layout::Overflow::Hidden;
        FW_STYLE_SELF;
    }
    Self&& overflow_scroll() {
        lay().overflow_x = lay().overflow_y = layout::Overflow::Scroll;
        FW_STYLE_SELF;
    }
    Self&& overflow_x_scroll() {
        lay().overflow_x = layout::Overflow::Scroll;
        FW_STYLE_SELF;
    }
    Self&& overflow_y_scroll() {
        lay().overflow_y = layout::Overflow::Scroll;
        FW_STYLE_SELF;
    }

    // Paint.
    Self&& bg(Background b) {
        style_ref().background = b;
        FW_STYLE_SELF;
    }
    // The width goes into the layout part because a border takes up room; its colour and dash
    // style are paint fields. All four sides are replaced, so border().border_b(0) leaves three.
    Self&& border(float w = 1) {
        lay().border = Edges<float>::all(w);
        FW_STYLE_SELF;
    }
    Self&& border_t(float w = 1) {
        lay().border.top = w;
        FW_STYLE_SELF;
    }
    Self&& border_r(float w = 1) {
        lay().border.right = w;
        FW_STYLE_SELF;
    }
    Self&& border_b(float w = 1) {
        lay().border.bottom = w;
        FW_STYLE_SELF;
    }
    Self&& border_l(float w = 1) {
        lay().border.left = w;
        FW_STYLE_SELF;
    }
    Self&& border_color(Hsla c) {
        style_ref().border_color = c;
        FW_STYLE_SELF;
    }
    Self&& border_dashed() {
        style_ref().border_style = BorderStyle::Dashed;
        FW_STYLE_SELF;
    }
    Self&& border_solid() {
        style_ref().border_style = BorderStyle::Solid;
        FW_STYLE_SELF;
    }
    Self&& rounded(float r) {
        style_ref().corner_radii = Corners<float>::all(r);
        FW_STYLE_SELF;
    }
    // Stores a radius of 1,000,000 in all four corners, because the element's size is not known at
    // this point. Fitting it to the box is left to the code that draws the corners.
    Self&& rounded_full() { return rounded(1e6f); }
    Self&& rounded_tl(float r) {
        style_ref().corner_radii.top_left = r;
        FW_STYLE_SELF;
    }
    Self&& rounded_tr(float r) {
        style_ref().corner_radii.top_right = r;
        FW_STYLE_SELF;
    }
    Self&& rounded_br(float r) {
        style_ref().corner_radii.bottom_right = r;
        FW_STYLE_SELF;
    }
    Self&& rounded_bl(float r) {
        style_ref().corner_radii.bottom_left = r;
        FW_STYLE_SELF;
    }
    // The side setters touch two corners and keep the rest: rounded(4).rounded_t(8) has 8 at the
    // top and 4 at the bottom.
    Self&& rounded_t(float r) {
        auto& c = style_ref().corner_radii;
        c.top_left = c.top_right = r;
        FW_STYLE_SELF;
    }
    Self&& rounded_b(float r) {
        auto& c = style_ref().corner_radii;
        c.bottom_left = c.bottom_right = r;
        FW_STYLE_SELF;
    }
    Self&& rounded_l(float r) {
        auto& c = style_ref().corner_radii;
        c.top_left = c.bottom_left = r;
        FW_STYLE_SELF;
    }
    Self&& rounded_r(float r) {
        auto& c = style_ref().corner_radii;
        c.top_right = c.bottom_right = r;
        FW_STYLE_SELF;
    }
    // Replaces the list and does not add to it, so several shadows go into one call.
    // Window::paint_shadows paints them in list order.
    Self&& shadow(std::vector<BoxShadow> s) {
        style_ref().shadows = std::move(s);
        FW_STYLE_SELF;
    }
    Self&& opacity(float o) {
        // Out-of-range values are pulled to the nearest end: 1.5 becomes 1 and -0.2 becomes 0.
        style_ref().opacity = std::clamp(o, 0.f, 1.f);
        FW_STYLE_SELF;
    }
    Self&& cursor(CursorStyle c) {
        style_ref().cursor = c;
        FW_STYLE_SELF;
    }
    Self&& cursor_pointer() { return cursor(CursorStyle::PointingHand); }
    // Leaves the layout fields alone, in contrast to hidden(). No setter here turns visibility
    // back on; a closure that wants to show the element again has to write style().visible itself.
    Self&& invisible() {
        style_ref().visible = false;
        FW_STYLE_SELF;
    }
    // Uses the same display field as block(), flex() and grid(), so the last of these calls
    // decides.
    Self&& hidden() {
        lay().display = layout::Display::None;
        FW_STYLE_SELF;
    }

    // Text, inherited by descendants.
    Self&& font_family(std::string f) {
        style_ref().text.font_family = std::move(f);
        FW_STYLE_SELF;
    }
    Self&& font_fallbacks(std::vector<std::string> f) {
        style_ref().text.font_fallbacks = std::move(f);
        FW_STYLE_SELF;
    }
    Self&& text_size(float s) {
        style_ref().text.font_size = s;
        FW_STYLE_SELF;
    }
    Self&& line_height(float px_value) {
        style_ref().text.line_height_px = px_value;
        FW_STYLE_SELF;
    }
    Self&& line_height_relative(float f) {
        style_ref().text.line_height_factor = f;
        // Pixels win over the factor in TextStyle::line_height(), so an earlier line_height(30) on
        // this element has to be cleared or it would hide the new factor.
        style_ref().text.line_height_px = std::nullopt;
        FW_STYLE_SELF;
    }
    Self&& font_weight(float w) {
        style_ref().text.font_weight = w;
        FW_STYLE_SELF;
    }
    // Passing false is not the same as leaving the call out: it records an explicit "off" that
    // overrides an italic ancestor. underline() and line_through() behave alike.
    Self&& italic(bool on = true) {
        style_ref().text.italic = on;
        FW_STYLE_SELF;
    }
    Self&& text_color(Hsla c) {
        style_ref().text.color = c;
        FW_STYLE_SELF;
    }
    Self&& text_bg(Hsla c) {
        style_ref().text.background = c;
        FW_STYLE_SELF;
    }
    Self&& underline(bool on = true) {
        style_ref().text.underline = on;
        FW_STYLE_SELF;
    }
    Self&& line_through(bool on = true) {
        style_ref().text.strikethrough = on;
        FW_STYLE_SELF;
    }
    Self&& whitespace_nowrap() {
        style_ref().text.nowrap = true;
        FW_STYLE_SELF;
    }
    Self&& whitespace_normal() {
        style_ref().text.nowrap = false;
        FW_STYLE_SELF;
    }
    // Forces the text onto one line and sets the ellipsis. text_ellipsis() sets the ellipsis alone
    // and leaves wrapping as it was.
    Self&& truncate() {
        style_ref().text.nowrap = true;
        style_ref().text.truncate = std::optional<std::string>("…");
        FW_STYLE_SELF;
    }
    Self&& text_ellipsis() {
        style_ref().text.truncate = std::optional<std::string>("…");
        FW_STYLE_SELF;
    }
    // Sets a limit and an ellipsis but does not turn wrapping on. After truncate(), which set
    // nowrap, whitespace_normal() is needed as well if the text is to use its `n` lines.
    Self&& line_clamp(std::uint32_t n) {
        style_ref().text.line_clamp = std::optional<std::uint32_t>(n);
        style_ref().text.truncate = std::optional<std::string>("…");
        FW_STYLE_SELF;
    }
    Self&& text_left() {
        style_ref().text.align = TextAlignment::Left;
        FW_STYLE_SELF;
    }
    Self&& text_center() {
        style_ref().text.align = TextAlignment::Center;
        FW_STYLE_SELF;
    }
    Self&& text_right() {
        style_ref().text.align = TextAlignment::Right;
        FW_STYLE_SELF;
    }
#undef FW_STYLE_SELF
};

// The argument of hover / active / group_hover closures: a copy of the
// element's style that the closure adjusts and returns.
class StyleRefinement : public Styled<StyleRefinement> {
public:
    // Takes the style by value and moves it in, so the caller chooses between copying and giving
    // it up. Explicit, so that a Style does not silently turn into a refinement.
    explicit StyleRefinement(Style s = {}) : style_(std::move(s)) {}
    Style& style() { return style_; }
    // Callable on an rvalue only, as it empties the object. The setters return rvalues, so a chain
    // can end in take(); a named refinement needs std::move first.
    Style take() && { return std::move(style_); }

private:
    Style style_;
};

}  // namespace fw
