#pragma once
// Text layout of block texts: styled runs from marks and theme values, measuring
// with inline chips, line breaking with the CJK punctuation rules, and the
// caret, hit-test and selection queries of a laid-out text. Everything here is
// pure over its inputs; shaping comes in through a function so that the rules
// can be checked against a fixed-advance shaper.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/highlight/highlight.hpp"
#include "core/model/model.hpp"
#include "framework/geometry/geometry.hpp"
#include "framework/layout/layout.hpp"
#include "framework/text/text.hpp"

namespace velto::math {
struct FormulaLayout;
}

namespace velto::text {

// ---- styled inline runs ----

struct BlockTextStyle {
    fw::Hsla color = fw::black();
    std::optional<std::string> font_family;
    float font_size = 16;
    float line_height = 22;
    float font_weight = 400;
    float letter_spacing = 0;
    bool code_text = false;
    bool done = false;
    bool wrap = true;
    bool dimmed = false;
    bool underline_links = false;
    bool page_font = false;
    std::uint8_t font_style = 0;  // 0 normal, 1 italic, 2 oblique
    bool operator==(const BlockTextStyle&) const = default;
};

using ByteRange = std::pair<std::uint64_t, std::uint64_t>;

// Curly quotes are cut into runs of their own, like CJK punctuation
// (ui::is_cjk_punctuation), and drawn in a Latin font.
bool is_curly_quote(char32_t c);

// Text runs covering `text.text` exactly (lengths add up to its length).
// `marked` is the range the input method is composing; `spans` come from the
// code highlighter.
std::vector<fw::TextRun> style_inline_runs(const model::RichText& text, const BlockTextStyle& style,
                                           std::optional<ByteRange> marked = std::nullopt,
                                           std::span<const highlight::HighlightSpan> spans = {});

// The colour a run's text takes before highlight spans and backgrounds (also
// the colour of its strike line): link, colour name, code or bold colour, the
// style's colour; faded when struck through outside the feishu base.
fw::Hsla run_text_color(const model::TextStyle& run, const BlockTextStyle& style);

// Values of the button being edited in the button panel, drawn in its place.
struct LiveButton {
    std::uint64_t offset = 0;
    std::string label;
    std::string link;
    std::string color;
    model::ButtonAction action = model::ButtonAction::OpenLink;
    bool operator==(const LiveButton&) const = default;
};

struct InlineObjectEntry {
    std::uint64_t offset = 0;
    model::InlineObject object;
    bool live = false;
    bool operator==(const InlineObjectEntry&) const = default;
};

// What a text element hands to the measure: the string to shape (objects
// replaced by a same-length visible stand-in), its runs and the objects.
struct ShapingInput {
    std::string shaped;
    std::vector<fw::TextRun> runs;
    std::vector<InlineObjectEntry> entries;
    bool operator==(const ShapingInput&) const = default;
};

struct ShapingRequest {
    const model::RichText* text = nullptr;
    BlockTextStyle style;
    std::optional<ByteRange> marked;
    std::optional<std::vector<highlight::HighlightSpan>> spans;
    std::optional<LiveButton> live_button;
    std::optional<std::string> placeholder;
    std::optional<fw::Hsla> placeholder_color;
};
ShapingInput shaping_input(const ShapingRequest& request);

// The whole lines an edit restyled: bytes [start, old_end) of the old text
// became [start, new_end) of the new one; the lines before and after kept
// their runs. `head_lines` and `tail_lines` count those kept lines.
struct RestyledLines {
    std::size_t start = 0;
    std::size_t old_end = 0;
    std::size_t new_end = 0;
    std::size_t head_lines = 0;
    std::size_t tail_lines = 0;
};

// Brings `input`, made by shaping_input for `old_text` with `old_spans`, up
// to `request` by restyling only the lines that the text or span changes
// reach. Only plain texts of one run qualify (code, mostly) and only when
// nothing else of the request changed; otherwise, or when the changed lines
// would be most of the text, nothing is touched and the answer is empty.
std::optional<RestyledLines> restyle_edit(ShapingInput& input, const model::RichText& old_text,
                                          std::span<const highlight::HighlightSpan> old_spans,
                                          const ShapingRequest& request);

// ---- shaping and neighbour services ----

// Shapes one line of text (no "\n" in it) with runs that cover it.
using ShapeFn =
    std::function<fw::ShapedLine(std::string_view text, float font_size, std::span<const fw::TextRun> runs)>;
ShapeFn system_shaper(fw::TextSystem& system);

// Colours of a button chip, in the order the button module gives them.
struct ButtonChipColors {
    fw::Hsla text;
    fw::Hsla background;
    fw::Hsla hover_text;
    fw::Hsla hover_background;
    fw::Hsla pressed_text;
    fw::Hsla pressed_background;
    fw::Hsla pale_background;
    bool operator==(const ButtonChipColors&) const = default;
};

struct ReminderChipColors {
    fw::Hsla text;
    fw::Hsla icon;
    bool operator==(const ReminderChipColors&) const = default;
};

// A laid-out formula as the chips need it: its box and, for display formulas,
// the width of its equation number (absent without one). `pending`: the
// formula is still being laid out (no layout yet); its chip is a blank box.
struct FormulaBox {
    std::shared_ptr<const math::FormulaLayout> layout;
    float width = 0;
    float ascent = 0;
    float depth = 0;
    std::optional<float> number_width;
    bool pending = false;
};

// What chip layout needs of modules built elsewhere (formulas, buttons, files,
// reminders). An unset function falls back to a plain default, so text lays
// out before every module is wired in.
struct TextServices {
    ShapeFn shape;
    // (source, display mode, size, colour, first equation number) -> box.
    std::function<std::optional<FormulaBox>(std::string_view, bool, float, fw::Hsla, std::uint32_t)> layout_formula;
    std::function<bool(std::string_view)> needs_display_mode;
    std::function<std::uint32_t(std::string_view)> equation_number_count;
    std::function<ButtonChipColors(std::string_view)> button_colors;
    std::function<std::uint8_t(std::string_view)> file_kind;  // FileKind byte; 10 other
    std::function<std::string(const model::Reminder&, std::int64_t)> reminder_date_label;
    std::function<ReminderChipColors(std::int64_t, std::int64_t)> reminder_chip_color;
    std::function<std::int64_t()> now_millis;
};

// ---- document index for mention chips ----

struct DocEntry {
    std::string title;
    std::optional<std::string> icon;
    bool operator==(const DocEntry&) const = default;
};
using DocIndex = std::unordered_map<std::string, DocEntry>;

// Bumped on this thread each time its document index is replaced.
std::uint64_t doc_index_generation();

// The entry of a document in this thread's index, copied out.
std::optional<DocEntry> cached_pair(std::string_view doc_id);

// ---- line breaking ----

// Block text breaks by the same marks and character classes as labels.
inline constexpr std::u32string_view line_start_forbidden = fw::LINE_START_FORBIDDEN;
inline constexpr std::u32string_view line_end_forbidden = fw::LINE_END_FORBIDDEN;
using fw::is_cjk_char;
using fw::is_white_space;

struct ChipBreak {
    std::uint64_t index = 0;  // byte index within the logical line
    bool own_line = false;
    bool operator==(const ChipBreak&) const = default;
};

// Where a shaped logical line breaks into visual lines at `wrap_width`.
std::vector<fw::WrapBoundary> wrap_line(std::string_view text, const fw::ShapedLine& line, float wrap_width,
                                        std::span<const ChipBreak> chips = {});

// ---- inline chips ----

struct FormulaChip {
    std::shared_ptr<const math::FormulaLayout> layout;
    fw::Point position;                        // baseline start of the formula
    std::optional<fw::Point> number_position;  // of its equation number
};

struct FormulaPlaceholderChip {
    bool pending = false;  // the formula is being laid out: a blank box
    fw::ShapedLine label;
    fw::Point label_position;                // baseline start
    std::optional<fw::Point> icon_position;  // the error icon, 14 x 14
};

struct ButtonChip {
    std::string label;
    fw::Font font;
    float font_size = 13;
    std::string color_name;
    ButtonChipColors colors;
    float label_line_height = 0;
    float selection_height = 0;
    float padding = 8;
    bool follow_page = false;
    bool live = false;
};

struct FileChip {
    std::string label;
    fw::Font font;
    float font_size = 0;
    fw::Point icon_position;
    float icon_size = 0;
    std::uint8_t file_kind = 10;
    float label_x = 0;
};

struct MentionChip {
    std::string label;
    fw::Font font;
    float font_size = 0;
    fw::Hsla color;
    float label_x = 0;
    fw::Point icon_position;
    float icon_size = 0;
    std::optional<fw::ShapedLine> icon;  // the document's emoji
    bool deleted = false;
};

struct ReminderChip {
    fw::ShapedLine label;
    float label_x = 0;
    fw::Point icon_position;
    float icon_size = 0;
    fw::Hsla icon_color;
    bool notify = false;
};

// Tags 0 formula, 1 formula placeholder, 2 button, 3 file, 4 mention, 5 reminder.
using ChipKind = std::variant<FormulaChip, FormulaPlaceholderChip, ButtonChip, FileChip, MentionChip, ReminderChip>;
inline std::uint8_t tag(const ChipKind& k) { return static_cast<std::uint8_t>(k.index()); }

struct InlineChipLayout {
    ChipKind kind;
    std::uint64_t byte_index = 0;
    float x_offset = 0;
    float y_offset = 0;
    float width = 0;
    float height = 0;
    bool own_extent = true;
    float top = 0;
    float bottom = 0;
    float advance = 0;
    float centring_height = 0;
    bool own_line = false;
    bool placeholder = false;
};

struct ChipStyle {
    float font_size = 16;
    float line_height = 22;
    float font_weight = 400;
    bool operator==(const ChipStyle&) const = default;
};

// One chip per entry, in order. `equation` is the number of the next
// automatically numbered equation and advances past every formula.
std::vector<std::shared_ptr<const InlineChipLayout>> layout_inline_chips(std::span<const InlineObjectEntry> objects,
                                                                         float available_width, fw::Hsla formula_color,
                                                                         std::uint32_t& equation,
                                                                         const TextServices& services,
                                                                         const ChipStyle& style);

// ---- measuring ----

// A logical line. Its shaped and wrapped form is immutable and shared by the
// measure that made it, every layout placed from it and the view's store, so
// placing a text again never copies glyphs. Never null in a measure result.
struct OffsetLine {
    std::uint64_t offset = 0;
    std::shared_ptr<const fw::WrappedLine> line;
    bool operator==(const OffsetLine& o) const {
        return offset == o.offset && (line == o.line || (line && o.line && *line == *o.line));
    }
};

struct LineBox {
    float height = 0;
    float shift = 0;
    bool operator==(const LineBox&) const = default;
};

struct MeasuredText {
    std::vector<OffsetLine> lines;
    std::vector<LineBox> line_boxes;
    std::vector<std::shared_ptr<const InlineChipLayout>> chips;
    std::optional<float> wrap_width;
    float line_height = 0;
    float total_height = 0;
    float width = 0;  // widest line, capped at the wrap width
};

// Shaped logical lines of one text, kept from one measure to the next, so
// that measuring a changed text shapes only the lines that changed. A line
// is looked for at its place and at its place shifted by the lines added or
// taken out (lines elsewhere the text system's own cache answers).
struct LineMemo {
    struct Entry {
        std::string text;
        std::vector<fw::TextRun> runs;
        float font_size = 0;
        std::shared_ptr<const fw::ShapedLine> shaped;  // as the shaper gave it
        // The finished line of a line without chips, for this spacing and width.
        std::shared_ptr<const fw::WrappedLine> finished;
        float letter_spacing = 0;
        std::optional<float> wrap_width;
        // Without spacing or chips the finished line holds the shaped one
        // unchanged, and `shaped` stays empty: one copy of the glyphs.
        bool finished_is_shaped = false;
        const fw::ShapedLine* shaped_line() const {
            if (shaped) return shaped.get();
            return finished && finished_is_shaped ? &finished->unwrapped : nullptr;
        }
    };
    std::vector<std::shared_ptr<Entry>> lines;  // of the last measure, in order
    // The input these lines were measured from (0: unknown).
    std::uint64_t input_serial = 0;
};

struct MeasureInput {
    std::shared_ptr<const std::string> text;
    std::vector<InlineObjectEntry> objects;
    std::vector<fw::TextRun> runs;
    // When set, the text, runs and objects are read from here instead (a
    // text element hands its styled input over without copying it).
    std::shared_ptr<const ShapingInput> source;
    ChipStyle chip_style;
    fw::Hsla formula_color = fw::black();
    std::shared_ptr<std::optional<MeasuredText>> cache;
    std::shared_ptr<LineMemo> memo;  // optional
    // The serial of `source` (0: unknown), and what changed since the input
    // of serial `edit_base`: lines the edit left alone are taken from the memo
    // without comparing them.
    std::uint64_t source_serial = 0;
    std::uint64_t edit_base = 0;
    std::optional<RestyledLines> edit;
    float letter_spacing = 0;
    float font_size = 16;
    std::uint32_t first_equation = 1;
    float centring_font_size = 16;
    float line_height = 22;
    bool wrap = true;
};

// The measure callback of a text element: fills the cache, returns the size.
fw::Size measure_block_text(const MeasureInput& input, std::optional<float> known_width,
                            fw::layout::AvailableSpace available_width, const TextServices& services);

// Moves glyph x by the table entry of each glyph's byte index (an index past
// the table reads its last entry).
std::vector<fw::ShapedGlyph> shift_glyphs(std::span<const fw::ShapedGlyph> glyphs, std::span<const float> offsets);

// Makes room for letter spacing and chip advances, then breaks the line when
// wrapping at a width. `chips` are those whose byte index lies in the line.
void relayout_line(fw::WrappedLine& line, std::string_view line_text, float letter_spacing,
                   std::span<const std::shared_ptr<const InlineChipLayout>> chips, std::uint64_t offset, bool wrap,
                   std::optional<float> wrap_width);

// ---- laid-out text and its queries ----

struct ChipPlacement {
    std::uint64_t index = 0;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool operator==(const ChipPlacement&) const = default;
};

struct VisualLine {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t line = 0;
    float top = 0;
    float height = 0;
    float shift = 0;
    float x_start = 0;
    float x_shift = 0;
    bool operator==(const VisualLine&) const = default;
};

struct TextLayout {
    std::vector<OffsetLine> lines;
    std::vector<VisualLine> visual_lines;
    std::vector<ChipPlacement> chips;
    std::vector<ChipPlacement> boxed_chips;
    fw::Bounds bounds;
    float line_height = 0;
    float font_size = 0;
    bool code_text = false;

    // Top-left of the caret at a byte offset; at a soft wrap, the next line's start.
    fw::Point position_for_index(std::uint64_t index) const;
    // Byte offset nearest to x on a visual line (which must exist).
    std::uint64_t index_for_x(std::uint64_t visual_line, float x) const;
    // One rectangle per visual line the range touches, with a 5 px tail where
    // the range goes on past a line break.
    std::vector<fw::Bounds> rects_for_range(std::uint64_t start, std::uint64_t end) const;
    // Visual lines per logical line, up to the last one that has any.
    std::vector<std::uint64_t> visual_line_counts() const;
    // Index of the visual line that shows a byte offset (soft wraps go to the next).
    std::optional<std::size_t> visual_line_of(std::uint64_t index) const;
};

// A chip placed on screen: its box and the point its inner positions count from.
struct PlacedChipBox {
    fw::Bounds bounds;
    fw::Point anchor;
    std::shared_ptr<const InlineChipLayout> chip;
};

struct PreparedLayout {
    TextLayout layout;
    std::vector<PlacedChipBox> chips;
};

// Places measured lines and chips in the element's box (prepaint moves the
// measure result in). `text_empty`: the
// lines show a placeholder, so their offsets address nothing (all 0).
PreparedLayout prepare_layout(MeasuredText measured, fw::Bounds bounds, std::uint8_t alignment, bool text_empty,
                              bool code_text, float font_size);

using LayoutMap = std::unordered_map<model::BlockId, TextLayout>;

// The block and byte under a point, among the candidates that have a layout.
std::optional<std::pair<model::BlockId, std::uint64_t>> hit_test_blocks(fw::Point point,
                                                                        std::span<const model::BlockId> candidates,
                                                                        const LayoutMap& layouts);

}  // namespace velto::text

namespace velto::links {
// Replaces this thread's document index that mention chips read.
void store_cached(text::DocIndex index);
// Replaces one document's entry of it.
void store_cached_entry(std::string doc_id, text::DocEntry entry);
}  // namespace velto::links
