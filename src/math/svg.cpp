// Stretchy pieces (long arrows, wide accents, braces, radicals, cancel strokes)
// come from the engine as inline SVG. Each is rewritten as a small document
// showing only its visible part and registered process-wide under a path
// derived from its content.

#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>

#include <fmt/format.h>

#include "core/docxml/docxml.hpp"
#include "src/math/detail.hpp"
#include "src/math/math.hpp"

namespace velto::math {

namespace {

// The mutex guards both containers, which hold the same paths: a path enters and leaves them
// together. Documents sit behind shared_ptr, so dropping an entry does not free text that a
// formula item still holds.
struct Registry {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const std::string>> entries;
    std::deque<std::string> order;  // oldest first
};

Registry& registry() {
    static Registry r;
    return r;
}

// For a known path the stored document is returned and the new one dropped; the path comes from
// the content, so the two are taken as equal. A repeat does not renew the path's place in the
// queue, so eviction follows first registration, not last use.
std::shared_ptr<const std::string> register_document(const std::string& path, std::string document) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (auto it = r.entries.find(path); it != r.entries.end()) return it->second;
    auto data = std::make_shared<const std::string>(std::move(document));
    r.entries.emplace(path, data);
    r.order.push_back(path);
    while (r.order.size() > SVG_REGISTRY_LIMIT) {
        r.entries.erase(r.order.front());
        r.order.pop_front();
    }
    return data;
}

// b must lie between 1 and 63, because shifting a 64-bit value by 64 is undefined; the calls here
// use 13 to 32.
std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
    std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
                  v3 = 0x7465646279746573ULL;
    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
    // The word enters v3 before the round and v0 after it. Both steps belong to SipHash, and
    // leaving one out would change every path.
    void word(std::uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

using detail::trim;

enum class Axis { x, y, other };

// Names must match whole, so "stroke-width" is other and a percentage in it stays as written.
Axis attribute_axis(std::string_view name) {
    for (auto n : {"x", "x1", "x2", "cx", "rx", "dx", "width"})
        if (name == n) return Axis::x;
    for (auto n : {"y", "y1", "y2", "cy", "ry", "dy", "height"})
        if (name == n) return Axis::y;
    return Axis::other;
}

// One attribute value of a piece's child: "em" lengths at the font size and,
// for coordinates, percentages of the user space. QtSvg would read "100%" as
// 100 user units, which breaks the cancel strokes.
std::string attribute_value(std::string_view name, const std::string& value, float font_size, float ref_w,
                            float ref_h) {
    std::string_view v = trim(value);
    // Applies to any attribute: "1.5em" at font size 20 becomes "30". Text before the unit that is
    // not a number falls through and is returned unchanged.
    if (v.ends_with("em"))
        if (auto n = detail::read_number(v.substr(0, v.size() - 2))) return format_svg_number(*n * font_size);
    if (v.ends_with('%')) {
        Axis axis = attribute_axis(name);
        // With a reference width of 400, x2="50%" becomes "200"; y2 would be taken from the height
        // instead.
        if (axis != Axis::other)
            if (auto n = detail::read_number(v.substr(0, v.size() - 1)))
                return format_svg_number(*n / 100 * (axis == Axis::x ? ref_w : ref_h));
    }
    return value;
}

}  // namespace

std::uint64_t siphash13(std::string_view bytes) {
    SipState s;
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t m = 0;
        // Counting down leaves bytes[i] in the lowest byte, so the word is little-endian on any
        // host. The cast to unsigned char keeps bytes above 0x7F from sign-extending over the
        // rest.
        for (int k = 7; k >= 0; --k) m = (m << 8) | static_cast<unsigned char>(bytes[i + k]);
        s.word(m);
    }
    // The final word carries the low byte of the length on top and the zero to seven leftover
    // bytes below. It is mixed in even when the length is a multiple of eight.
    std::uint64_t last = static_cast<std::uint64_t>(n & 0xFF) << 56;
    for (std::size_t k = 0; i + k < n; ++k)
        last |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
    s.word(last);
    s.v2 ^= 0xFF;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// Gives the shortest fixed notation that reads back as the same float, without exponent and
// independent of the locale. Negative zero compares equal to 0 and so also gives "0", as do
// infinities and NaN.
std::string format_svg_number(float value) {
    if (!std::isfinite(value) || value == 0) return "0";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

// Copies the text while the lock is held. A path that was evicted gives nullopt, just like one
// that was never registered.
std::optional<std::string> registered_svg(std::string_view path) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.entries.find(std::string(path));
    if (it == r.entries.end()) return std::nullopt;
    return *it->second;
}

std::size_t svg_registry_size() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.entries.size();
}

// Appends at most one item. The height argument wins over the svg's own height attribute, while
// the width comes from its style declaration or else from the box.
void formula_svg(const SpanElement& svg, const MathStyle& style, BorderBox box, std::optional<float> height,
                 std::optional<BorderBox> clip, std::vector<FormulaItem>& items) {
    const float f = style.font_size;
    const float box_w = box.x1 - box.x0, box_h = box.y1 - box.y0;
    float width = box_w;
    if (const auto* v = svg.declaration("width"))
        if (auto w = css_length_px(*v, f, true, box_w)) width = *w;
    float h = box_h;
    if (height) {
        h = *height;
    } else if (const auto* a = svg.attribute("height")) {
        if (auto v = css_length_px(*a, f, false, std::nullopt)) h = *v;
    }
    // The negated comparisons also catch NaN, which a plain "<= 0" would let through.
    if (!(width > 0) || !(h > 0) || !std::isfinite(width) || !std::isfinite(h)) return;

    std::optional<std::array<float, 4>> view_box;
    if (const auto* a = svg.attribute("viewBox")) {
        std::vector<float> nums;
        for (auto piece : detail::split_spaces(*a))
            if (auto n = detail::read_number(piece)) nums.push_back(*n);
        // Pieces that are not numbers were dropped above, so exactly four must remain. Otherwise
        // the svg counts as having no view box and one user unit equals one pixel.
        if (nums.size() == 4 && nums[2] > 0 && nums[3] > 0) view_box = std::array{nums[0], nums[1], nums[2], nums[3]};
    }

    BorderBox visible{box.x0, box.y0, box.x0 + width, box.y0 + h};
    float vb[4] = {0, 0, width, h};
    float ref_w = width, ref_h = h;
    if (view_box) {
        const auto [min_x, min_y, vb_w, vb_h] = *view_box;
        ref_w = vb_w;
        ref_h = vb_h;
        std::string par = "xMidYMid meet";
        if (const auto* a = svg.attribute("preserveAspectRatio")) par = *a;
        float sx = 0, sy = 0, ox = 0, oy = 0;
        if (std::string_view(par).starts_with("none")) {
            sx = width / vb_w;
            sy = h / vb_h;
        } else {
            const bool slice = par.find("slice") != std::string::npos;
            // For a 100 by 20 box and a 400 by 40 view box, meet takes min(0.25, 0.5) and slice
            // takes 0.5. The sliced drawing is then 200 wide, so ox is -50 when centred and 0 for
            // xMin.
            const float s = slice ? std::max(width / vb_w, h / vb_h) : std::min(width / vb_w, h / vb_h);
            const float ax = par.find("xMin") != std::string::npos   ? 0.f
                             : par.find("xMax") != std::string::npos ? 1.f
                                                                     : 0.5f;
            const float ay = par.find("YMin") != std::string::npos   ? 0.f
                             : par.find("YMax") != std::string::npos ? 1.f
                                                                     : 0.5f;
            sx = sy = s;
            ox = (width - vb_w * s) * ax;
            oy = (h - vb_h * s) * ay;
        }
        if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy)) return;
        if (clip) {
            visible.x0 = std::max(visible.x0, clip->x0);
            visible.y0 = std::max(visible.y0, clip->y0);
            visible.x1 = std::min(visible.x1, clip->x1);
            visible.y1 = std::min(visible.y1, clip->y1);
        }
        if (!(visible.x1 - visible.x0 > 0.01f) || !(visible.y1 - visible.y0 > 0.01f)) return;
        // Maps the visible pixels back to user units. In the sliced, centred example above, x
        // starts at (0 + 50) / 0.5 = 100 and spans 100 / 0.5 = 200 units.
        vb[0] = (visible.x0 - box.x0 - ox) / sx + min_x;
        vb[1] = (visible.y0 - box.y0 - oy) / sy + min_y;
        vb[2] = (visible.x1 - visible.x0) / sx;
        vb[3] = (visible.y1 - visible.y0) / sy;
    }
    const float vis_w = visible.x1 - visible.x0, vis_h = visible.y1 - visible.y0;

    std::string doc = fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{}\" height=\"{}\" viewBox=\"{} {} {} {}\" "
        "preserveAspectRatio=\"none\">",
        format_svg_number(vis_w), format_svg_number(vis_h), format_svg_number(vb[0]), format_svg_number(vb[1]),
        format_svg_number(vb[2]), format_svg_number(vb[3]));
    for (const auto& child : svg.children) {
        const auto* e = child.as_element();
        if (!e) continue;
        const bool line = e->name == "line";
        doc += '<';
        doc += e->name;
        for (const auto& [name, value] : e->attributes) {
            // The original stroke is skipped because a black one is added below, and an XML
            // element may not carry the same attribute twice. The colour to show travels in the
            // item.
            if (line && name == "stroke") continue;
            doc += ' ';
            doc += name;
            doc += "=\"";
            doc += docxml::escape_attribute(attribute_value(name, value, f, ref_w, ref_h));
            doc += '"';
        }
        if (line) doc += " stroke=\"black\"";
        doc += "/>";
    }
    doc += "</svg>";

    // Hashed with a closing 0xFF byte; appended in place rather than on a copy.
    doc.push_back('\xFF');
    std::string path = fmt::format("{}{:016x}.svg", FORMULA_SVG_PREFIX, siphash13(doc));
    // The extra byte must go before the text is stored, since it is not valid in UTF-8 XML.
    doc.pop_back();
    auto data = register_document(path, std::move(doc));
    items.push_back(SvgItem{std::move(path), std::move(data), style.color, visible.x0, visible.y0, vis_w, vis_h});
}

}  // namespace velto::math
