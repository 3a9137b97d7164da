#pragma once
// The text system: fonts found through fontconfig (or registered from memory),
// shaped one line at a time with HarfBuzz. Lines carry, per glyph, the UTF-8 byte
// index of its cluster, so caret and selection arithmetic never needs the
// shaper again. Painting reads stored positions only (see paint_line).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/geometry/geometry.hpp"
#include "framework/scene/scene.hpp"

namespace fw {

enum class FontStyle : std::uint8_t { normal = 0, italic = 1, oblique = 2 };

// An OpenType feature such as {"calt", 0} or {"tnum", 1}.
struct FontFeature {
    std::string tag;
    std::uint32_t value = 1;
    bool operator==(const FontFeature&) const = default;
};

struct Font {
    std::string family = ".SystemUIFont";
    std::vector<FontFeature> features;
    // Tried in order, per character, after `family` and before the system's list.
    std::vector<std::string> fallbacks;
    float weight = 400;  // any number; the nearest face is taken
    FontStyle style = FontStyle::normal;
    bool operator==(const Font&) const = default;
};

struct UnderlineStyle {
    float thickness = 1;
    std::optional<Hsla> color;  // absent: the run's colour
    bool wavy = false;
    bool operator==(const UnderlineStyle&) const = default;
};

struct StrikethroughStyle {
    float thickness = 1;
    std::optional<Hsla> color;
    bool operator==(const StrikethroughStyle&) const = default;
};

// A styled piece of the text to shape, `len` bytes long.
struct TextRun {
    std::size_t len = 0;
    Font font;
    Hsla color = black();
    std::optional<Hsla> background_color;
    std::optional<UnderlineStyle> underline;
    std::optional<StrikethroughStyle> strikethrough;
    bool operator==(const TextRun&) const = default;
};

// A concrete face (with its synthesis flags) that glyph ids refer to.
struct FontId {
    std::uint32_t value = 0;
    bool operator==(const FontId&) const = default;
    auto operator<=>(const FontId&) const = default;
};

struct ShapedGlyph {
    std::uint32_t id = 0;
    Point position;         // x from the line start, y from the baseline (down is positive)
    std::size_t index = 0;  // byte index of the cluster's first character in the line
    bool is_emoji = false;  // drawn from a colour font, in its own colours
    bool operator==(const ShapedGlyph&) const = default;
};

struct ShapedRun {
    FontId font_id;
    std::vector<ShapedGlyph> glyphs;
    bool operator==(const ShapedRun&) const = default;
};

// Colours and lines of the text, by byte length; kept beside the glyphs so a
// painter needs nothing but the line.
struct DecorationRun {
    std::size_t len = 0;
    Hsla color;
    std::optional<Hsla> background_color;
    std::optional<UnderlineStyle> underline;
    std::optional<StrikethroughStyle> strikethrough;
    bool operator==(const DecorationRun&) const = default;
};

// One shaped line, never wrapped. A plain value: callers may move glyphs (letter
// spacing, room for inline objects) and the painter draws what is stored.
struct ShapedLine {
    float font_size = 0;
    float width = 0;
    float ascent = 0;   // above the baseline, positive
    float descent = 0;  // below the baseline, positive
    std::size_t len = 0;
    std::vector<ShapedRun> runs;
    std::vector<DecorationRun> decorations;
    bool operator==(const ShapedLine&) const = default;

    // x of the first glyph whose byte index is at least `index`; the width when none.
    float x_for_index(std::size_t index) const;
};

// A glyph that begins a new visual line.
struct WrapBoundary {
    std::size_t run_ix = 0;
    std::size_t glyph_ix = 0;
    bool operator==(const WrapBoundary&) const = default;
};

struct WrappedLine {
    ShapedLine unwrapped;
    std::vector<WrapBoundary> wrap_boundaries;
    std::optional<float> wrap_width;
    bool operator==(const WrappedLine&) const = default;

    std::size_t visual_line_count() const { return wrap_boundaries.size() + 1; }
    // Byte index where visual line `n` begins (0 for the first).
    std::size_t visual_line_start(std::size_t n) const;
};

struct LineMetrics {
    float ascent = 0;
    float descent = 0;
    float underline_position = 0;  // below the baseline, positive
    float underline_thickness = 0;
    bool operator==(const LineMetrics&) const = default;
};

// What a painter needs to draw glyphs of one face.
struct FontFaceInfo {
    std::string family;
    float weight = 400;
    FontStyle style = FontStyle::normal;
    bool color = false;               // bitmap or layered colour glyphs
    bool synthetic_oblique = false;   // slant it: the family has no italic face
    bool synthetic_bold = false;      // embolden it: the family has no bold face
    std::span<const std::byte> data;  // the whole font file or collection
    unsigned index = 0;               // face index inside a collection
    float units_per_em = 1000;
    std::uint32_t glyph_count = 0;
    bool operator==(const FontFaceInfo&) const = default;
};

// Faces are process-wide and never unloaded, so a FontId stays valid for the
// life of the program and painters may look it up without a TextSystem.
const FontFaceInfo& font_face(FontId id);

// A bitmap colour glyph (emoji) as the font stores it, PNG-encoded, with the box
// it covers at font size 1, relative to the glyph origin (y grows down).
struct ColorGlyphImage {
    std::vector<std::byte> png;
    Bounds bounds;
};
std::optional<ColorGlyphImage> color_glyph_image(FontId id, std::uint32_t glyph);

enum class TextAlign : std::uint8_t { left = 0, center = 1, right = 2 };

// Plain labels: wrapped at word and CJK boundaries, optionally clamped to a
// number of lines with the last one truncated.
struct LabelOptions {
    std::optional<float> width;           // the room the label gets; absent: unbounded
    bool wrap = true;                     // break lines at `width` (false: whitespace-nowrap)
    std::optional<std::string> truncate;  // e.g. "…": end overflowing or clamped lines with it
    std::optional<std::size_t> line_clamp;
    bool operator==(const LabelOptions&) const = default;
};

struct LabelLayout {
    std::vector<WrappedLine> lines;  // logical lines (split at "\n")
    Size size;                       // widest visual line, lines × line height
    float line_height = 0;
    bool truncated = false;
};

class TextSystem {
public:
    TextSystem();
    ~TextSystem();
    TextSystem(const TextSystem&) = delete;
    TextSystem& operator=(const TextSystem&) = delete;

    // Registers fonts from memory (the math fonts); their own family names make
    // them selectable and they win over installed fonts of the same family.
    // Bad data is reported and skipped; the good fonts are still added.
    std::expected<void, std::string> add_fonts(std::span<const std::span<const std::byte>> fonts);

    // Installed and registered family names, sorted, without duplicates.
    std::vector<std::string> all_font_names();

    // The face chosen for the font's own family (alias, nearest weight, style).
    FontId font_id(const Font& font);
    LineMetrics metrics(FontId id, float font_size);

    // Shapes one line; "\n" is not special here. `runs` should cover the text;
    // a short cover is extended with the last run, an empty one uses the UI font.
    ShapedLine shape_line(std::string_view text, float font_size, std::span<const TextRun> runs);

    // Splits at "\n" and shapes each logical line; with a wrap width each line
    // gets boundaries from the label breaker (spaces hang, CJK breaks anywhere
    // outside the kinsoku marks, long words break at the glyph that overflows).
    std::vector<WrappedLine> shape_text(std::string_view text, float font_size, std::span<const TextRun> runs,
                                        std::optional<float> wrap_width = std::nullopt,
                                        std::optional<std::size_t> line_clamp = std::nullopt);

    // Width of one line of text in one font.
    float measure(std::string_view text, float font_size, const Font& font);

    LabelLayout layout_label(std::string_view text, float font_size, float line_height, std::span<const TextRun> runs,
                             const LabelOptions& options);

    // Ends a frame: lines shaped in the previous frame and not asked for in
    // this one are dropped from the cache.
    void finish_frame();
    std::size_t cached_line_count() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Lines break beside CJK text except before the first set of marks or after
// the second (kinsoku).
inline constexpr std::u32string_view LINE_START_FORBIDDEN = U"，。、；：！？）」』】》〉’”…·,.;:!?)]}%";
inline constexpr std::u32string_view LINE_END_FORBIDDEN = U"（「『【《〈‘“([{";
// Ideographs, kana, hangul and full-width forms.
bool is_cjk_char(char32_t c);
// The Unicode White_Space property.
bool is_white_space(char32_t c);

// Breaks a shaped line for plain labels. Exposed so callers with their own
// shaping can reuse it.
std::vector<WrapBoundary> wrap_label_line(std::string_view text, const ShapedLine& line, float wrap_width);
// The widest piece between two break chances of that breaker (min-content).
float min_label_width(std::string_view text, const ShapedLine& line);

// One family name as the documents and themes write it, mapped to the families
// installed here (first one present wins). Unknown names map to themselves.
std::span<const std::string_view> family_alias(std::string_view family);

// Paint description of a laid-out line, in window coordinates. The scene turns
// these into primitives; they hold nothing that needs the shaper again.
struct GlyphInstance {
    std::uint32_t id = 0;
    Point origin;  // the glyph's baseline origin
    bool operator==(const GlyphInstance&) const = default;
};

struct GlyphRunPaint {
    FontId font_id;
    float font_size = 0;
    Hsla color;
    bool color_glyphs = false;  // emoji: drawn in their own colours, `color` only fades them
    std::vector<GlyphInstance> glyphs;
    bool operator==(const GlyphRunPaint&) const = default;
};

struct TextLinePaint {
    Point origin;  // left end, on the line's centre (underline) or through it (strike)
    float width = 0;
    float thickness = 1;
    Hsla color;
    bool wavy = false;
    bool operator==(const TextLinePaint&) const = default;
};

struct TextBackgroundPaint {
    Bounds bounds;
    Hsla color;
    bool operator==(const TextBackgroundPaint&) const = default;
};

struct LinePaint {
    std::vector<TextBackgroundPaint> backgrounds;
    std::vector<GlyphRunPaint> glyph_runs;
    std::vector<TextLinePaint> underlines;
    std::vector<TextLinePaint> strikethroughs;
};

// The line with its top-left corner at `origin` in a box `line_height` high,
// the baseline centred by half-leading.
LinePaint paint_line(const ShapedLine& line, Point origin, float line_height);

// Each visual line of a wrapped line, at its own y offset from `origin` (one per
// visual line; missing entries continue by `line_height`), shifted for the
// alignment inside `align_width`.
LinePaint paint_wrapped_line(const WrappedLine& line, Point origin, float line_height, std::span<const float> line_tops,
                             TextAlign align, float align_width);

// The same, as scene primitives in paint order: backgrounds, glyphs, underlines,
// strikethroughs. Glyph runs name their face by FontId::value.
std::vector<PrimitiveKind> line_primitives(const LinePaint& paint);

}  // namespace fw
