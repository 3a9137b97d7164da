// The span walker: what a browser would do with KaTeX's style sheet, for the
// part of CSS that KaTeX's output uses. The style sheet's rules are the fixed
// tables below; inline declarations are read from each element.

#include <algorithm>
#include <charconv>
#include <cmath>

#include "src/math/detail.hpp"
#include "src/math/math.hpp"

namespace velto::math {

namespace {

using detail::trim;

// Compares whole class names, so "size1" is not found in an element that has "size10".
bool has(std::span<const std::string> classes, std::string_view c) {
    for (const auto& k : classes)
        if (k == c) return true;
    return false;
}

bool has_any(std::span<const std::string> classes, std::initializer_list<std::string_view> names) {
    for (auto n : names)
        if (has(classes, n)) return true;
    return false;
}

// Indexed by class number minus one; size6 is the neutral 1.0.
constexpr float SIZE_MULTIPLIERS[11] = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.2f, 1.44f, 1.728f, 2.074f, 2.488f};

// The number N of the first class "<prefix>N", when that class reads.
std::optional<unsigned> numbered_class(std::span<const std::string> classes, std::string_view prefix) {
    for (const auto& c : classes) {
        // "reset-size6" does not start with "size", so the two prefixes used by element_style
        // cannot be mistaken for each other. A class equal to the bare prefix is passed over.
        if (!c.starts_with(prefix) || c.size() == prefix.size()) continue;
        std::string_view digits = std::string_view(c).substr(prefix.size());
        unsigned n = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        // The whole rest of the class must be digits. If it is not, the search ends here with
        // nullopt and later classes are not tried.
        if (ec == std::errc() && end == digits.data() + digits.size()) return n;
        return std::nullopt;
    }
    return std::nullopt;
}

// Three states, so that a font row can leave a flag as inherited instead of forcing it on or off.
enum class Keep : std::int8_t { keep = -1, off = 0, on = 1 };

struct FontRow {
    std::initializer_list<std::string_view> classes;
    std::string_view family;  // empty: keep
    Keep bold;
    Keep italic;
};

// element_style applies each matching row from top to bottom, so later rows override earlier ones.
// With both mathit and mainrm, italic is switched on and then off again. Reordering the rows
// changes such results.
const FontRow FONT_ROWS[] = {
    {{"textbf"}, "", Keep::on, Keep::keep},
    {{"textit"}, "", Keep::keep, Keep::on},
    {{"textrm"}, "KaTeX_Main", Keep::keep, Keep::keep},
    {{"textsf"}, "KaTeX_SansSerif", Keep::keep, Keep::keep},
    {{"texttt"}, "KaTeX_Typewriter", Keep::keep, Keep::keep},
    {{"mathnormal"}, "KaTeX_Math", Keep::keep, Keep::on},
    {{"mathit"}, "KaTeX_Main", Keep::keep, Keep::on},
    {{"mathrm"}, "", Keep::keep, Keep::off},
    {{"mathbf"}, "KaTeX_Main", Keep::on, Keep::keep},
    {{"boldsymbol"}, "KaTeX_Math", Keep::on, Keep::on},
    {{"amsrm", "mathbb", "textbb"}, "KaTeX_AMS", Keep::keep, Keep::keep},
    {{"mathcal"}, "KaTeX_Caligraphic", Keep::keep, Keep::keep},
    {{"mathfrak", "textfrak"}, "KaTeX_Fraktur", Keep::keep, Keep::keep},
    {{"mathboldfrak", "textboldfrak"}, "KaTeX_Fraktur", Keep::on, Keep::keep},
    {{"mathtt"}, "KaTeX_Typewriter", Keep::keep, Keep::keep},
    {{"mathscr", "textscr"}, "KaTeX_Script", Keep::keep, Keep::keep},
    {{"mathsf", "textsf"}, "KaTeX_SansSerif", Keep::keep, Keep::keep},
    {{"mathboldsf", "textboldsf"}, "KaTeX_SansSerif", Keep::on, Keep::keep},
    {{"mathsfit", "mathitsf", "textitsf"}, "KaTeX_SansSerif", Keep::keep, Keep::on},
    {{"mainrm"}, "KaTeX_Main", Keep::keep, Keep::off},
};

void apply(Keep k, bool& flag) {
    if (k != Keep::keep) flag = (k == Keep::on);
}

// These elements count as boxes in layout_span: declared width, min-width and height apply to
// them, and they have an extent even when empty. Other elements take their size from their content
// unless a vlist row forces the box.
const std::initializer_list<std::string_view> BOX_CLASSES = {
    "base",          "strut",          "mspace",  "nulldelimiter", "frac-line", "rule",
    "overline-line", "underline-line", "hline",   "hdashline",     "fix",       "vertical-separator",
    "arraycolsep",   "cd-vert-arrow",  "overlay", "stretchy",      "vbox",      "hbox",
    "thinbox"};
// Boxes without content that are given at least one pixel of height, so that a thin rule does not
// vanish.
const std::initializer_list<std::string_view> LINE_CLASSES = {"frac-line", "overline-line", "underline-line", "hline",
                                                              "hdashline"};
// Without a readable width of their own, these take the full width available to them, and ask for
// a second layout when it is not yet known.
const std::initializer_list<std::string_view> STRETCH_CLASSES = {
    "frac-line", "overline-line", "underline-line", "hline", "hdashline", "stretchy", "hide-tail", "hbox"};
// Children with these classes are left out of the normal flow; layout_span draws their svgs
// afterwards, each in its share of the parent's padding box.
const std::initializer_list<std::string_view> SLICE_CLASSES = {"halfarrow-left", "halfarrow-right", "brace-left",
                                                               "brace-center", "brace-right"};

// The order is that of the CSS shorthands, so the values index the result of css_sides as well as
// the border arrays.
enum Side { TOP = 0, RIGHT = 1, BOTTOM = 2, LEFT = 3 };

// 0 is no border, 1 solid and 2 dashed. Any other keyword counts as no border.
std::uint8_t border_style(std::string_view s) {
    s = trim(s);
    if (s == "solid") return 1;
    if (s == "dashed") return 2;
    return 0;
}

// Vertical margins and paddings are not kept. With border_box set, a declared width or height
// includes the frame; otherwise the frame is added around it.
struct BoxModel {
    float margin_left = 0, margin_right = 0;
    float padding_left = 0, padding_right = 0;
    float border[4] = {0, 0, 0, 0};
    std::uint8_t style[4] = {0, 0, 0, 0};
    bool border_box = false;
    std::optional<fw::Hsla> border_color;
};

// The class table, then the declarations in the order of the property table.
BoxModel box_model(const SpanElement& node, std::span<const std::string> parent_classes, const MathStyle& s) {
    BoxModel b;
    const float t = s.font_size;
    const auto& c = node.classes;
    if (has(c, "root") && has(parent_classes, "sqrt")) {
        b.margin_left = 0.2777778f * t;
        b.margin_right = -0.5555556f * t;
    }
    if (has(c, "angl")) {
        b.margin_right = 0.03889f * t;
        b.border[TOP] = b.border[RIGHT] = 0.049f * t;
        b.style[TOP] = b.style[RIGHT] = 1;
        b.border_box = true;
    }
    if (has(c, "cancel-lap")) b.margin_left = b.margin_right = -0.2f * t;
    if (has(c, "x-arrow-pad")) b.padding_left = b.padding_right = 0.5f * t;
    if (has(c, "cd-arrow-pad")) {
        b.padding_left = 0.27778f * t;
        b.padding_right = 0.55556f * t;
    }
    if (has(c, "boxpad")) b.padding_left = b.padding_right = 0.3f * t;
    if (has(c, "cancel-pad")) b.padding_left = b.padding_right = 0.2f * t;
    if (has(c, "anglpad")) b.padding_left = b.padding_right = 0.03889f * t;
    // Only the style is set here. The thickness has to come from a declaration, because a side
    // whose width stays 0 is not drawn.
    if (has_any(c, {"frac-line", "overline-line", "underline-line", "hline"})) b.style[BOTTOM] = 1;
    if (has(c, "hdashline")) b.style[BOTTOM] = 2;
    if (has(c, "rule")) b.style[0] = b.style[1] = b.style[2] = b.style[3] = 1;
    if (has_any(c, {"fbox", "fcolorbox"})) {
        for (int i = 0; i < 4; ++i) {
            b.border[i] = 0.04f * t;
            b.style[i] = 1;
        }
        b.border_box = true;
    }
    if (has(c, "sout")) {
        b.border[BOTTOM] = 0.08f * t;
        b.style[BOTTOM] = 1;
    }

    // Em lengths use the element's own font size, after any size change. Percentages need a known
    // available width and otherwise leave the earlier value in place.
    auto length = [&](std::string_view v, bool percent) { return css_length_px(v, t, percent, s.available_width); };
    // The shorthand is read before the single sides, so margin-left wins over margin whatever
    // their order in the style attribute.
    if (const auto* v = node.declaration("margin")) {
        auto sides = css_sides(*v);
        if (auto r = length(sides[RIGHT], true)) b.margin_right = *r;
        if (auto l = length(sides[LEFT], true)) b.margin_left = *l;
    }
    if (const auto* v = node.declaration("margin-left"))
        if (auto l = length(*v, true)) b.margin_left = *l;
    if (const auto* v = node.declaration("margin-right"))
        if (auto l = length(*v, true)) b.margin_right = *l;
    if (const auto* v = node.declaration("padding-left"))
        if (auto l = length(*v, true)) b.padding_left = *l;
    if (const auto* v = node.declaration("padding-right"))
        if (auto l = length(*v, true)) b.padding_right = *l;
    if (const auto* v = node.declaration("border-style")) {
        auto sides = css_sides(*v);
        for (int i = 0; i < 4; ++i) b.style[i] = border_style(sides[i]);
    }
    if (const auto* v = node.declaration("border-width")) {
        auto sides = css_sides(*v);
        for (int i = 0; i < 4; ++i)
            if (auto l = length(sides[i], false)) b.border[i] = *l;
    }
    if (const auto* v = node.declaration("border-color")) b.border_color = parse_css_color(*v);
    static constexpr std::string_view WIDTH_NAMES[4] = {"border-top-width", "border-right-width", "border-bottom-width",
                                                        "border-left-width"};
    static constexpr std::string_view STYLE_NAMES[4] = {"border-top-style", "border-right-style", "border-bottom-style",
                                                        "border-left-style"};
    for (int i = 0; i < 4; ++i)
        if (const auto* v = node.declaration(WIDTH_NAMES[i]))
            if (auto l = length(*v, false)) b.border[i] = *l;
    for (int i = 0; i < 4; ++i)
        if (const auto* v = node.declaration(STYLE_NAMES[i])) b.style[i] = border_style(*v);
    // Must run after all widths and styles are settled. A side with no style or no positive width
    // becomes 0; the others are rounded down to half pixels, but to no less than 0.5. A width of
    // 1.3 gives floor(2.6) / 2 = 1, and 0.2 gives 0.5.
    for (int i = 0; i < 4; ++i) {
        float w = b.border[i];
        b.border[i] = (b.style[i] == 0 || !(w > 0)) ? 0.f : std::max(std::floor(2 * w), 1.f) / 2;
    }
    return b;
}

// An absent property and an unreadable value both give nullopt, so callers fall back in the same
// way for both.
std::optional<float> declared(const SpanElement& node, std::string_view property, const MathStyle& s, bool percent) {
    const auto* v = node.declaration(property);
    if (!v) return std::nullopt;
    return css_length_px(*v, s.font_size, percent, s.available_width);
}

// KaTeX's style sheet places an inline svg absolutely at 100% of its row, so a
// box that only holds one (the accents, the cancel strokes) is as wide as the row.
bool holds_svg(const SpanElement& node) {
    for (const auto& child : node.children)
        if (const auto* e = child.as_element(); e && e->name == "svg") return true;
    return false;
}

bool is_percent(const std::string* v) { return v && trim(*v).ends_with('%'); }

}  // namespace

// Each item kind has its own x and y, so one generic lambda serves them all. The cast hands
// std::visit the variant that FormulaItem is built on.
void FormulaItem::move_by(float dx, float dy) {
    std::visit(
        [&](auto& item) {
            item.x += dx;
            item.y += dy;
        },
        static_cast<std::variant<GlyphsItem, RectItem, SvgItem>&>(*this));
}

// At font size 20, "1.2em" gives 24; "50%" of a reference of 300 gives 150. A percentage that is
// not allowed, or has no finite reference, gives nullopt rather than 0, so the caller keeps its
// default. A bare number is read as pixels, and negative results are passed on.
std::optional<float> css_length_px(std::string_view value, float font_size, bool percent_allowed,
                                   std::optional<float> reference) {
    value = trim(value);
    if (value.ends_with("em")) {
        auto n = detail::read_number(value.substr(0, value.size() - 2));
        if (!n) return std::nullopt;
        return *n * font_size;
    }
    if (value.ends_with("px")) return detail::read_number(value.substr(0, value.size() - 2));
    if (value.ends_with('%')) {
        if (!percent_allowed || !reference || !std::isfinite(*reference)) return std::nullopt;
        auto n = detail::read_number(value.substr(0, value.size() - 1));
        if (!n) return std::nullopt;
        return *n / 100 * *reference;
    }
    return detail::read_number(value);
}

// Missing sides are filled in as CSS does: "1px 2px 3px" gives 1px, 2px, 3px, 2px for top, right,
// bottom, left. An empty value or one with more than four parts gives four zeros.
std::array<std::string, 4> css_sides(std::string_view value) {
    const auto parts = detail::split_spaces(value);
    auto s = [&](std::size_t k) { return std::string(parts[k]); };
    switch (parts.size()) {
    case 1: return {s(0), s(0), s(0), s(0)};
    case 2: return {s(0), s(1), s(0), s(1)};
    case 3: return {s(0), s(1), s(2), s(1)};
    case 4: return {s(0), s(1), s(2), s(3)};
    default: return {"0", "0", "0", "0"};
    }
}

std::optional<fw::Hsla> parse_css_color(std::string_view value) {
    value = trim(value);
    if (value.starts_with('#')) {
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        std::uint32_t rgb = 0;
        if (value.size() == 4) {
            for (std::size_t i = 1; i < 4; ++i) {
                int d = hex(value[i]);
                if (d < 0) return std::nullopt;
                // Multiplying by 17 doubles the hex digit: a is 10, and 170 is 0xaa. So "#abc"
                // reads as "#aabbcc".
                rgb = (rgb << 8) | static_cast<std::uint32_t>(d * 17);
            }
        } else if (value.size() == 7) {
            for (std::size_t i = 1; i < 7; ++i) {
                int d = hex(value[i]);
                if (d < 0) return std::nullopt;
                rgb = (rgb << 4) | static_cast<std::uint32_t>(d);
            }
        } else {
            return std::nullopt;
        }
        return fw::rgb(rgb);
    }
    static constexpr std::pair<std::string_view, std::uint32_t> NAMES[] = {
        {"black", 0x000000},  {"white", 0xffffff}, {"red", 0xff0000},    {"lime", 0x00ff00},    {"blue", 0x0000ff},
        {"yellow", 0xffff00}, {"cyan", 0x00ffff},  {"aqua", 0x00ffff},   {"magenta", 0xff00ff}, {"fuchsia", 0xff00ff},
        {"gray", 0x808080},   {"grey", 0x808080},  {"silver", 0xc0c0c0}, {"maroon", 0x800000},  {"green", 0x008000},
        {"olive", 0x808000},  {"navy", 0x000080},  {"teal", 0x008080},   {"purple", 0x800080},  {"orange", 0xffa500},
        {"pink", 0xffc0cb},   {"brown", 0xa52a2a}, {"gold", 0xffd700},   {"violet", 0xee82ee},
    };
    // No name in the table is this long, so longer text is rejected before it is copied.
    if (value.size() > 16) return std::nullopt;
    std::string lower(value);
    // Lowers ASCII letters by hand, so the match does not depend on the locale.
    for (char& ch : lower)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    for (const auto& [name, rgb] : NAMES)
        if (lower == name) return fw::rgb(rgb);
    return std::nullopt;
}

// Starts from a copy of the inherited style and changes what the classes and the colour
// declaration ask for. The steps run from general to specific: the font table first, then
// delimiter and operator fonts, which replace its family.
MathStyle element_style(const SpanElement& node, std::span<const std::string> parent_classes,
                        const MathStyle& inherited) {
    MathStyle s = inherited;
    const auto& c = node.classes;
    if (has(c, "sizing") || has(c, "fontsize-ensurer")) {
        auto n = numbered_class(c, "reset-size");
        auto m = numbered_class(c, "size");
        // The element leaves size N for size M, so the factor is the ratio of the two. With
        // reset-size3 size6, a font size of 14 becomes 14 * 1.0 / 0.7 = 20. Numbers outside 1 to
        // 11 would index past the table and leave the size as it was.
        if (n && m && *n >= 1 && *n <= 11 && *m >= 1 && *m <= 11)
            s.font_size = s.font_size * SIZE_MULTIPLIERS[*m - 1] / SIZE_MULTIPLIERS[*n - 1];
    }
    for (const auto& row : FONT_ROWS) {
        if (!has_any(c, row.classes)) continue;
        if (!row.family.empty()) s.font_family = std::string(row.family);
        apply(row.bold, s.bold);
        apply(row.italic, s.italic);
    }
    if (has(c, "delimsizing")) {
        for (int k = 4; k >= 1; --k) {
            if (has(c, "size" + std::to_string(k))) {
                s.font_family = "KaTeX_Size" + std::to_string(k);
                break;
            }
        }
    }
    // The size class sits on the parent here, so the glyph spans inside pick up the font without a
    // class of their own.
    if (has(parent_classes, "delim-size1")) s.font_family = "KaTeX_Size1";
    else if (has(parent_classes, "delim-size4")) s.font_family = "KaTeX_Size4";
    if (has(c, "op-symbol")) {
        if (has(c, "small-op")) s.font_family = "KaTeX_Size1";
        else if (has(c, "large-op")) s.font_family = "KaTeX_Size2";
    }
    if (const auto* v = node.declaration("color"))
        if (auto col = parse_css_color(*v)) s.color = *col;
    // The alignment is the share of free space put to the left of a row in layout_vlist: 0 is
    // left, 0.5 centred, 1 right. Like the rest of the style it is inherited until changed.
    if (has_any(c, {"msupsub", "svg-align", "cd-label-left"})) s.alignment = 0;
    else if (has_any(c, {"x-arrow", "mover", "munder"})) s.alignment = 0.5f;
    else if (has(c, "cd-label-right")) s.alignment = 1;
    // For a list the parent's class has the last word and replaces what was set above. When no
    // parent class matches, the alignment stays as it is.
    if (has(c, "vlist-t")) {
        if (has_any(parent_classes, {"mfrac", "op-limits", "accent", "col-align-c"})) s.alignment = 0.5f;
        else if (has(parent_classes, "col-align-l")) s.alignment = 0;
        else if (has(parent_classes, "col-align-r")) s.alignment = 1;
    }
    return s;
}

void layout_text_run(Walk& walk, std::string_view text, const MathStyle& style, FormulaRun& run) {
    if (text.empty()) return;
    fw::TextRun r;
    r.len = text.size();
    r.font.family = style.font_family;
    r.font.fallbacks = {"PingFang SC"};
    r.font.weight = style.bold ? 700 : 400;
    r.font.style = style.italic ? fw::FontStyle::italic : fw::FontStyle::normal;
    r.color = style.color;
    fw::ShapedLine line = walk.text.shape_line(text, style.font_size, std::span(&r, 1));
    // Read before the line is moved into the item below.
    const float a = line.ascent, d = line.descent, w = line.width;
    // Spreads a line height of 1.2 font sizes evenly above and below the glyphs. At size 20 with
    // ascent 15 and descent 5, half is (24 - 20) / 2 = 2, so the run reaches 17 up and 7 down.
    // Tall fonts make it negative.
    const float half = (1.2f * style.font_size - a - d) / 2;
    // The glyphs start at the run's old width with y 0, so the width may only grow afterwards.
    run.items.push_back(GlyphsItem{std::move(line), run.width, 0});
    run.width += w;
    run.ascent = std::max(run.ascent, a + half);
    run.depth = std::max(run.depth, d + half);
    run.has_extent = true;
}

void emit_borders(std::vector<FormulaItem>& items, BorderBox box, const float (&widths)[4],
                  const std::uint8_t (&styles)[4], fw::Hsla color) {
    // y grows downwards, so the top side lies at y0 and the bottom side ends at y1. Adjacent sides
    // both cover their shared corner.
    const BorderBox sides[4] = {
        {box.x0, box.y0, box.x1, box.y0 + widths[TOP]},
        {box.x1 - widths[RIGHT], box.y0, box.x1, box.y1},
        {box.x0, box.y1 - widths[BOTTOM], box.x1, box.y1},
        {box.x0, box.y0, box.x0 + widths[LEFT], box.y1},
    };
    for (int i = 0; i < 4; ++i) {
        const auto& r = sides[i];
        const float rw = r.x1 - r.x0, rh = r.y1 - r.y0;
        if (!(rw > 0) || !(rh > 0) || !(widths[i] > 0)) continue;
        if (styles[i] != 2) {
            items.push_back(RectItem{color, r.x0, r.y0, rw, rh});
            continue;
        }
        const bool horizontal = (i == TOP || i == BOTTOM);
        const float length = horizontal ? rw : rh;
        // Dashes and gaps have the same length, three times the border width but at least 2
        // pixels. A side 9 long and 0.5 thick gets dashes at 0 to 2, 4 to 6 and 8 to 9; the last
        // one is cut at the end of the side.
        const float dash = std::max(3 * widths[i], 2.f);
        for (float off = 0; off < length; off += 2 * dash) {
            const float piece = std::min(dash, length - off);
            if (horizontal) items.push_back(RectItem{color, r.x0 + off, r.y0, piece, rh});
            else items.push_back(RectItem{color, r.x0, r.y0 + off, rw, piece});
        }
    }
}

// Lays out one element and returns its items relative to its left margin edge, with y 0 on the
// baseline and y growing downwards. It recurses through inline children, hands lists to
// layout_vlist and svgs to formula_svg, and then adds frame, background and offsets. forced_box
// makes an element a box even without a box class; rows of a list use it.
FormulaRun layout_span(Walk& walk, const SpanElement& node, const MathStyle& inherited,
                       std::span<const std::string> parent_classes, bool forced_box) {
    const MathStyle s = element_style(node, parent_classes, inherited);
    const float t = s.font_size;
    const auto& c = node.classes;
    // These add nothing to the flow. An svg needs the finished box of its parent, so the parent
    // draws it below.
    if (node.name == "svg" || has(c, "vlist-s") || has(c, "mathml")) return FormulaRun{};
    if (has(c, "vlist-t")) return layout_vlist(walk, node, s);

    const bool box = forced_box || has_any(c, BOX_CLASSES);
    BoxModel b = box_model(node, parent_classes, s);
    const bool llap = has(c, "llap"), rlap = !llap && has(c, "rlap"), clap = !llap && !rlap && has(c, "clap");
    const bool lap = llap || rlap || clap;

    FormulaRun content;
    if (has(c, "eqn-num")) {
        // Every layout of the element counts up, so a caller that lays out the same content again
        // must first put the counter back, as layout_vlist does.
        ++walk.equation_counter;
        layout_text_run(walk, "(" + std::to_string(walk.equation_counter) + ")", s, content);
    }
    for (const auto& child : node.children) {
        if (const auto* text = child.as_text()) {
            layout_text_run(walk, text->text, s, content);
            continue;
        }
        const auto& e = *child.as_element();
        // Left for later: svgs and slices need the padding box, and a lap's inner element must not
        // take part in the width.
        if (e.name == "svg" || has_any(e.classes, SLICE_CLASSES) || (lap && e.has_class("inner"))) continue;
        FormulaRun run = layout_span(walk, e, s, c, false);
        if (e.has_class("overlay")) {
            // An overlay adds its items but must not decide the extent. Otherwise a box holding
            // nothing else would take its height from the overlay instead of its own declaration.
            bool extent = content.has_extent;
            append_run(content, std::move(run));
            content.has_extent = extent;
        } else {
            append_run(content, std::move(run));
        }
    }
    // The first inner element is hung on the current position without adding width. With nothing
    // before it and an inner width of 12, it starts at -12 for llap, -6 for clap and 0 for rlap.
    // It still counts for height and depth.
    if (lap) {
        for (const auto& child : node.children) {
            const auto* e = child.as_element();
            if (!e || !e->has_class("inner")) continue;
            FormulaRun inner = layout_span(walk, *e, s, c, false);
            const float dx = llap   ? content.width - inner.width
                             : clap ? content.width - inner.width / 2
                                    : content.width;
            for (auto& item : inner.items) {
                item.move_by(dx, 0);
                content.items.push_back(std::move(item));
            }
            content.ascent = std::max(content.ascent, inner.ascent);
            content.depth = std::max(content.depth, inner.depth);
            break;
        }
    }

    float cw = content.width;
    // Set when the width depends on a row that is not measured yet. layout_vlist then lays the row
    // out again with the width known.
    bool needs_width = false;
    if (box) {
        const auto* width_decl = node.declaration("width");
        const float horizontal_frame = b.padding_left + b.padding_right + b.border[LEFT] + b.border[RIGHT];
        // cw is the content width, so a border-box element gives up its padding and borders from
        // the declared value.
        if (auto w = declared(node, "width", s, true)) {
            cw = b.border_box ? *w - horizontal_frame : *w;
        } else if (has_any(c, STRETCH_CLASSES) || holds_svg(node)) {
            if (s.available_width && std::isfinite(*s.available_width)) {
                cw = *s.available_width - horizontal_frame;
            } else {
                // Zero keeps the element from widening the row during the measuring pass.
                cw = 0;
                needs_width = true;
            }
        } else if (is_percent(width_decl) && !s.available_width) {
            needs_width = true;
        }
        // The order matters: class widths replace what was found so far, and min-width and the
        // one-pixel separator can then only widen it.
        if (has(c, "thinbox")) cw = 0;
        if (has(c, "nulldelimiter")) cw = 0.12f * t;
        if (auto mw = declared(node, "min-width", s, true)) cw = std::max(cw, *mw);
        if (has(c, "vertical-separator")) cw = std::max(cw, 1.f);
    }
    // These elements paint their content but take up no content width, so what follows is placed
    // over or beside them.
    if ((has(c, "accent-body") && !has(c, "accent-full")) || lap || (box && has(c, "mtr-glue"))) cw = 0;

    const auto own_height = declared(node, "height", s, false);
    float top = 0, bottom = 0;
    // Content with an extent decides the height, and the box's own declaration is not used. An
    // empty box stands on the baseline and reaches up by its height.
    if (!box || content.has_extent) {
        top = -content.ascent;
        bottom = content.depth;
    } else {
        float h = own_height.value_or(content.ascent);
        if (has_any(c, LINE_CLASSES) || has(c, "rule")) h = std::max(h, 1.f);
        const float vertical_frame = b.border[TOP] + b.border[BOTTOM];
        // A border box keeps its declared height unless the borders alone need more; otherwise the
        // borders are added on top.
        top = b.border_box ? -std::max(h, vertical_frame) : -(h + vertical_frame);
        bottom = 0;
    }

    // R is the right edge of the border box, measured from the left margin edge. The right margin
    // is left out here and joins only the final width, so background and borders do not cover it.
    const float R = b.margin_left + b.border[LEFT] + b.padding_left + cw + b.padding_right + b.border[RIGHT];
    FormulaRun out;
    std::optional<fw::Hsla> background;
    if (const auto* v = node.declaration("background-color")) background = parse_css_color(*v);
    // Goes into the list ahead of content and borders, so painting in list order puts it beneath
    // them.
    if (background) out.items.push_back(RectItem{*background, b.margin_left, top, R - b.margin_left, bottom - top});
    const float content_x = b.margin_left + b.border[LEFT] + b.padding_left;
    for (auto& item : content.items) {
        item.move_by(content_x, 0);
        out.items.push_back(std::move(item));
    }
    emit_borders(out.items, {b.margin_left, top, R, bottom}, b.border, b.style, b.border_color.value_or(s.color));

    // The area inside the borders, including the padding. Svgs and slices are placed against it.
    const BorderBox padding_box{b.margin_left + b.border[LEFT], top + b.border[TOP], R - b.border[RIGHT],
                                bottom - b.border[BOTTOM]};
    // Stretchy drawings can be far longer than their box, so these classes cut them at its edges.
    const bool clip = has(c, "stretchy") || has(c, "hide-tail");
    for (const auto& child : node.children) {
        const auto* e = child.as_element();
        if (!e) continue;
        if (e->name == "svg") {
            formula_svg(*e, s, padding_box, own_height, clip ? std::optional(padding_box) : std::nullopt, out.items);
            continue;
        }
        if (!has_any(e->classes, SLICE_CLASSES)) continue;
        const float W = padding_box.x1 - padding_box.x0;
        BorderBox slice = padding_box;
        // Neighbouring slices overlap a little so that no gap shows at the seams. For W = 1000,
        // brace-left covers 0 to 251, the centre 250 to 750 and brace-right 749 to 1000.
        if (e->has_class("halfarrow-left")) slice.x1 = slice.x0 + 0.502f * W;
        else if (e->has_class("brace-left")) slice.x1 = slice.x0 + 0.251f * W;
        else if (e->has_class("halfarrow-right")) slice.x0 = slice.x1 - 0.502f * W;
        else if (e->has_class("brace-right")) slice.x0 = slice.x1 - 0.251f * W;
        else {
            slice.x0 = padding_box.x0 + 0.25f * W;
            slice.x1 = slice.x0 + 0.5f * W;
        }
        // The slice's height is resolved at the slice's own font size, then passed as both the
        // drawing height and the clip, which hides the parts belonging to its neighbours.
        const auto slice_height = declared(*e, "height", element_style(*e, c, s), false);
        slice.y1 = slice.y0 + slice_height.value_or(0);
        for (const auto& piece : e->children) {
            const auto* svg = piece.as_element();
            if (svg && svg->name == "svg") formula_svg(*svg, s, slice, slice_height, slice, out.items);
        }
    }

    // A positive vertical-align raises the element and so is subtracted from y. It also shifts
    // ascent and depth: an empty strut 20 high with -5 ends up with ascent 15 and depth 5.
    const float v = declared(node, "vertical-align", s, false).value_or(0);
    float dx = 0, dy = 0;
    // As in CSS relative positioning, left wins over right and top over bottom. These offsets move
    // the items but leave width, ascent and depth alone, so neighbours stay where they were.
    if (auto l = declared(node, "left", s, true)) dx = *l;
    else if (auto r = declared(node, "right", s, true)) dx = -*r;
    if (auto tp = declared(node, "top", s, false)) dy = *tp;
    else if (auto bt = declared(node, "bottom", s, false)) dy = -*bt;
    if (dx != 0 || dy - v != 0)
        for (auto& item : out.items) item.move_by(dx, dy - v);

    out.width = R + b.margin_right;
    out.ascent = -top + v;
    out.depth = bottom - v;
    // A bare span with a margin or padding counts as well, even when it has no text.
    out.has_extent = box || content.has_extent || b.margin_left != 0 || b.margin_right != 0 || b.padding_left != 0 ||
                     b.padding_right != 0;
    // The need is passed up along with the content's, so that the enclosing list learns of it.
    out.needs_width = needs_width || content.needs_width;
    return out;
}

// Separates two failures: nullopt means there is no vlist element, while a result with an empty
// height means its height is missing or unreadable. Only direct children are looked at, and the
// first match is used.
std::optional<VlistHeight> find_vlist_height(std::span<const SpanNode> nodes, float font_size) {
    for (const auto& node : nodes) {
        const auto* e = node.as_element();
        if (!e || !e->has_class("vlist")) continue;
        VlistHeight out{e, std::nullopt};
        if (const auto* h = e->declaration("height")) out.height = css_length_px(*h, font_size, false, std::nullopt);
        return out;
    }
    return std::nullopt;
}

// Returns the pstrut height beside the row's content. The pstrut itself is not laid out; it only
// tells how far below the row's top its baseline lies. If a row has several, the last one counts,
// even when its height cannot be read.
std::pair<float, FormulaRun> layout_vlist_row(Walk& walk, const SpanElement& item, const MathStyle& style) {
    float pstrut = 0;
    FormulaRun content;
    for (const auto& child : item.children) {
        if (const auto* text = child.as_text()) {
            layout_text_run(walk, text->text, style, content);
            continue;
        }
        const auto& e = *child.as_element();
        if (e.has_class("pstrut")) {
            pstrut = 0;
            if (const auto* h = e.declaration("height"))
                pstrut = css_length_px(*h, style.font_size, false, std::nullopt).value_or(0);
            continue;
        }
        // The row's own classes are passed as the parent's, and the child is forced to be a box so
        // that its declared sizes apply.
        append_run(content, layout_span(walk, e, style, item.classes, true));
    }
    return {pstrut, std::move(content)};
}

// Works in three steps: lay out each row at its natural width, lay out again those that need the
// common width, then align all rows and stack them. The list's height and depth come from the
// declared heights of the first and second row elements, not from the contents.
FormulaRun layout_vlist(Walk& walk, const SpanElement& vlist_t, const MathStyle& style) {
    const float f = style.font_size;
    std::vector<const SpanElement*> rows;
    for (const auto& child : vlist_t.children)
        if (const auto* e = child.as_element()) rows.push_back(e);
    // Returned when there is no list to lay out. It has an extent, so the element still counts as
    // present.
    FormulaRun empty;
    empty.has_extent = true;
    if (rows.empty()) return empty;
    auto first = find_vlist_height(rows[0]->children, f);
    if (!first) return empty;
    const float H = first->height.value_or(0);
    float D = 0;
    if (rows.size() > 1)
        if (auto second = find_vlist_height(rows[1]->children, f)) D = second->height.value_or(0);

    struct Item {
        const SpanElement* node = nullptr;
        MathStyle style;
        float left = 0, right = 0, top = 0, pstrut = 0;
        std::uint32_t counter_before = 0;  // a second layout must not number again
        FormulaRun run;
    };
    // A list sizes its own rows: widths from outside do not reach into it.
    MathStyle base = style;
    base.available_width.reset();
    std::vector<Item> items;
    for (const auto& child : first->element->children) {
        const auto* e = child.as_element();
        if (!e) continue;
        Item it;
        it.node = e;
        it.style = element_style(*e, first->element->classes, base);
        auto len = [&](std::string_view p) {
            const auto* v = e->declaration(p);
            return v ? css_length_px(*v, it.style.font_size, false, std::nullopt).value_or(0) : 0.f;
        };
        it.top = len("top");
        it.left = len("margin-left");
        it.right = len("margin-right");
        it.counter_before = walk.equation_counter;
        // First pass, with no available width: stretching parts report a width of zero and set
        // needs_width.
        auto [p, run] = layout_vlist_row(walk, *e, it.style);
        it.pstrut = p;
        it.run = std::move(run);
        items.push_back(std::move(it));
    }
    float m = 0;
    // Margins count towards the common width. Starting from 0 keeps it from going negative when
    // negative margins outweigh the content.
    for (const auto& it : items) m = std::max(m, it.left + it.run.width + it.right);
    for (auto& it : items) {
        if (!it.run.needs_width) continue;
        MathStyle st = it.style;
        // The margins come off first, so that the stretched row with its margins fills the common
        // width: with m = 100 and 5 on each side, 90 is available. m is not measured again
        // afterwards.
        st.available_width = m - it.left - it.right;
        const std::uint32_t counter = walk.equation_counter;
        // Goes back to the count before this row, so its equations get the same numbers as in the
        // first pass. The total is then restored for what follows the list.
        walk.equation_counter = it.counter_before;
        // The pstrut from the first pass is kept, since it depends on the font size and not on the
        // width.
        it.run = layout_vlist_row(walk, *it.node, st).second;
        walk.equation_counter = counter;
    }
    FormulaRun out;
    for (auto& it : items) {
        // A row 40 wide without margins in a list 100 wide is moved by 60 * 0.5 = 30 when centred,
        // 0 when left and 60 when right.
        const float dx = it.left + (m - it.left - it.right - it.run.width) * it.style.alignment;
        // top moves the row and the pstrut leads from its top down to its baseline. At font size
        // 20, a top of -3.7em and a pstrut of 3em give -74 + 60 = -14, a baseline 14 pixels above
        // the list's.
        const float dy = it.top + it.pstrut;
        for (auto& item : it.run.items) {
            item.move_by(dx, dy);
            out.items.push_back(std::move(item));
        }
    }
    out.width = m;
    out.ascent = H;
    out.depth = D;
    out.has_extent = true;
    return out;
}

}  // namespace velto::math
