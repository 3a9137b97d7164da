#pragma once
// Formulas: LaTeX turned into HTML spans by KaTeX (running in duktape, one heap
// per thread), read back into a span tree and laid out here the way KaTeX's
// style sheet would have a browser lay it out, as glyph runs, rectangles and
// small SVG pieces. Lengths are logical pixels; y grows downward from the
// first baseline.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/model/model.hpp"
#include "framework/geometry/geometry.hpp"
#include "framework/scene/scene.hpp"
#include "framework/text/text.hpp"

namespace velto::math {

// ---- Drawing items

struct GlyphsItem {
    fw::ShapedLine line;
    float x = 0;  // left end
    float y = 0;  // baseline
    bool operator==(const GlyphsItem&) const = default;
};

struct RectItem {
    fw::Hsla color;
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const RectItem&) const = default;
};

// An SVG piece drawn as a one-colour mask. `data` is the registered document
// itself, so an item stays drawable after the registry has dropped its path.
struct SvgItem {
    std::string path;
    std::shared_ptr<const std::string> data;
    fw::Hsla color;
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const SvgItem& o) const {
        return path == o.path && color == o.color && x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

enum class ItemTag : std::uint8_t { Glyphs = 0, Rect = 1, Svg = 2 };

struct FormulaItem : std::variant<GlyphsItem, RectItem, SvgItem> {
    using variant::variant;
    using variant::operator=;
    ItemTag tag() const { return static_cast<ItemTag>(index()); }
    void move_by(float dx, float dy);
};

struct FormulaRun {
    std::vector<FormulaItem> items;
    float width = 0;
    float ascent = 0;
    float depth = 0;
    bool has_extent = false;
    bool needs_width = false;
    bool operator==(const FormulaRun&) const = default;
};

struct FormulaTag {
    std::vector<FormulaItem> items;  // relative to the tag's own left edge and baseline
    float width = 0;
    float ascent = 0;
    float depth = 0;
    bool operator==(const FormulaTag&) const = default;
};

struct FormulaLayout {
    std::vector<FormulaItem> items;
    std::optional<FormulaTag> tag;
    float width = 0;
    float ascent = 0;
    float depth = 0;
    bool operator==(const FormulaLayout&) const = default;
};

struct MathStyle {
    std::optional<float> available_width;
    std::string font_family = "KaTeX_Main";
    fw::Hsla color = fw::black();
    float font_size = 16;
    float alignment = 0;
    bool bold = false;
    bool italic = false;
    bool operator==(const MathStyle&) const = default;
};

// ---- Span tree

struct SpanNode;

struct SpanElement {
    std::string name;
    std::vector<std::string> classes;
    std::vector<std::pair<std::string, std::string>> declarations;  // source order
    std::vector<std::pair<std::string, std::string>> attributes;    // without class and style
    std::vector<SpanNode> children;
    bool operator==(const SpanElement&) const;

    bool has_class(std::string_view c) const;
    // The last occurrence wins, as in CSS.
    const std::string* declaration(std::string_view property) const;
    const std::string* attribute(std::string_view name) const;
};

struct SpanText {
    std::string text;
    bool operator==(const SpanText&) const = default;
};

enum class SpanTag : std::uint8_t { Element = 0, Text = 1 };

struct SpanNode : std::variant<SpanElement, SpanText> {
    using variant::variant;
    using variant::operator=;
    SpanTag tag() const { return static_cast<SpanTag>(index()); }
    const SpanElement* as_element() const { return std::get_if<SpanElement>(this); }
    const SpanText* as_text() const { return std::get_if<SpanText>(this); }
};

inline bool SpanElement::operator==(const SpanElement&) const = default;

// The engine's HTML under a synthetic element "#root"; unbalanced or unreadable
// markup is an error.
std::expected<SpanElement, std::string> parse_span_tree(std::string_view html);
const SpanElement* find_formula_root(const SpanElement& node);

// ---- Engine

// KaTeX on this thread's heap (created on first use): "\displaystyle " + source,
// errors raised, HTML output only. The error carries KaTeX's message.
std::expected<std::string, std::string> render_formula_html(std::string_view source, bool display);
// Engine runs on this thread so far (tests and benchmarks look at it).
std::uint64_t engine_runs();

// Registers the embedded "fonts/katex/*.ttf" under their family names.
std::expected<void, std::string> register_math_fonts(fw::TextSystem& text);

// ---- Layout

struct LayoutKey {
    std::string source;
    bool display = false;
    std::uint32_t font_size_bits = 0;
    std::uint32_t color_rgba = 0;
    std::uint32_t number_base = 0;
    bool operator==(const LayoutKey&) const = default;
};

using SharedLayout = std::shared_ptr<const FormulaLayout>;

// Each cache is emptied when an insertion finds more than this many entries.
inline constexpr std::size_t CACHE_LIMIT = 2000;

// Null when the engine rejects the source or its output cannot be read; a
// size that is not a positive finite number is refused without a cache entry.
SharedLayout layout_formula(std::string_view source, bool display, float font_size, fw::Hsla color,
                            std::uint32_t number_base, fw::TextSystem& text);

// The lines and tag of an already parsed engine output (no cache).
SharedLayout layout_spans(const SpanElement& tree, float font_size, fw::Hsla color, bool display,
                          std::uint32_t number_base, fw::TextSystem& text);

LayoutKey layout_key(std::string_view source, bool display, float font_size, fw::Hsla color, std::uint32_t number_base);
// Outer optional: whether there is an entry; a null layout is a cached failure.
std::optional<SharedLayout> cached_layout(const LayoutKey& key);
void store_layout(const LayoutKey& key, SharedLayout layout);
std::size_t layout_cache_size();

void append_run(FormulaRun& target, FormulaRun run);

// ---- Walker

// What one layout run shares: the text system and the equation counter.
struct Walk {
    fw::TextSystem& text;
    std::uint32_t equation_counter = 0;
};

FormulaRun layout_span(Walk& walk, const SpanElement& node, const MathStyle& inherited,
                       std::span<const std::string> parent_classes, bool forced_box);
MathStyle element_style(const SpanElement& node, std::span<const std::string> parent_classes,
                        const MathStyle& inherited);
void layout_text_run(Walk& walk, std::string_view text, const MathStyle& style, FormulaRun& run);

struct BorderBox {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// Widths and styles top, right, bottom, left; style 1 solid, 2 dashed, 0 none.
void emit_borders(std::vector<FormulaItem>& items, BorderBox box, const float (&widths)[4],
                  const std::uint8_t (&styles)[4], fw::Hsla color);

std::optional<float> css_length_px(std::string_view value, float font_size, bool percent_allowed,
                                   std::optional<float> reference);
std::array<std::string, 4> css_sides(std::string_view value);
std::optional<fw::Hsla> parse_css_color(std::string_view value);

// ---- Vertical lists

FormulaRun layout_vlist(Walk& walk, const SpanElement& vlist_t, const MathStyle& style);
std::pair<float, FormulaRun> layout_vlist_row(Walk& walk, const SpanElement& item, const MathStyle& style);
struct VlistHeight {
    const SpanElement* element = nullptr;
    std::optional<float> height;
};
std::optional<VlistHeight> find_vlist_height(std::span<const SpanNode> nodes, float font_size);

// ---- SVG pieces

// Paths under this prefix are served from the registry, never from the
// embedded assets.
inline constexpr std::string_view FORMULA_SVG_PREFIX = "formula-svg/";
// The registry drops its oldest entries beyond this many.
inline constexpr std::size_t SVG_REGISTRY_LIMIT = 4096;

void formula_svg(const SpanElement& svg, const MathStyle& style, BorderBox box, std::optional<float> height,
                 std::optional<BorderBox> clip, std::vector<FormulaItem>& items);
std::optional<std::string> registered_svg(std::string_view path);
std::size_t svg_registry_size();
std::uint64_t siphash13(std::string_view bytes);
// Shortest plain decimal that reads back to the same float, never an exponent.
std::string format_svg_number(float value);

// ---- Equation numbers

bool needs_display_mode(std::string_view source);
std::uint32_t equation_number_count(std::string_view source);
std::optional<std::uint32_t> cached_number_count(std::string_view source);
void store_number_count(std::string_view source, std::uint32_t count);

using EquationOffsets = std::unordered_map<model::BlockId, std::uint32_t>;
// Visits one block (callers go in document order): afterwards the block's
// entry tells how many equation numbers the document shows before it.
void record_equation_offsets(const model::Block& block, std::uint32_t& count, EquationOffsets& offsets);

// ---- Preview pieces of the home screen's cards

inline constexpr float PREVIEW_FORMULA_SIZE = 5.04f;
inline constexpr float PREVIEW_PLACEHOLDER_SIZE = 3.64f;
inline constexpr float PREVIEW_TAG_SPACING = 2.24f;
inline constexpr float PREVIEW_MARGIN = 0.56f;
inline constexpr float PREVIEW_DISPLAY_SPACING = 4.2f;
inline constexpr float PREVIEW_MIN_WIDTH = 0.28f;

// One formula of a card's miniature: its layout, or the grey label that
// stands for a formula that does not lay out. `width` holds the margins and
// the equation number; the content starts `offset` in from the left edge.
struct PreviewFormula {
    std::variant<SharedLayout, fw::ShapedLine> content;
    std::size_t id = 0;
    float width = 0;
    float ascent = 0;
    float depth = 0;
    float offset = 0;
    bool display = false;  // takes a line of its own, centred on it
    bool operator==(const PreviewFormula&) const = default;
};

// A shrink scale rounded down to a 1/32-octave step, so that resizing a
// window revisits a few sizes instead of creating a layout per pixel.
float coarse_scale(float scale);

// Lays `source` out at the preview's type size, shrunk to fit
// `available_width` (the width of the preview line; not a finite number:
// no fitting). `number_base` is the count of equation numbers shown before
// it. Never fails: a rejected source becomes the placeholder piece.
std::shared_ptr<const PreviewFormula> inline_formula_element(std::size_t id, std::string_view source,
                                                             float available_width, fw::Hsla color,
                                                             std::uint32_t number_base, fw::TextSystem& text);

// ---- Painting

// Scene primitives of a list of items whose origin (left edge, first
// baseline) lies at `origin`.
void item_primitives(std::span<const FormulaItem> items, fw::Point origin, std::vector<fw::PrimitiveKind>& out);

}  // namespace velto::math
