#pragma once
// The one element that draws rich text: block texts, the document title and
// the UI kit's text fields. Its renderer fills its fields every frame; the
// element measures through the view's reuse store (an unchanged text shapes
// nothing), places its lines and inline chips, writes its layout into the
// view's layout map and paints only what lies inside the window's content
// mask. UI thread only.
//
// Sharing: the map holds `TextLayout` values whose lines are shared immutable
// data (`OffsetLine::line`), so a layout placed again from the store copies
// pointers, never glyphs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/highlight/highlight.hpp"
#include "core/model/model.hpp"
#include "framework/app/element.hpp"
#include "framework/app/window.hpp"
#include "src/math/math.hpp"
#include "src/text/text.hpp"

namespace velto::text {

struct FindMatch {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool current = false;
    bool operator==(const FindMatch&) const = default;
};

// Code highlighting of an element's text. `key` names what `run` does (the
// language); `run` is called again only when the key or the text changed.
struct Highlighter {
    std::string key;
    std::function<std::optional<std::vector<highlight::HighlightSpan>>(std::string_view)> run;
};

// Everything a measure depends on. A text with mentions adds the document
// index generation, one with formulas the formula generation, one with
// reminders the current minute; the others leave those at 0.
struct MeasureKey {
    model::RichText text;
    BlockTextStyle style;
    std::optional<ByteRange> marked;
    std::optional<LiveButton> live_button;
    std::optional<std::string> placeholder;
    std::optional<fw::Hsla> placeholder_color;
    std::uint32_t first_equation = 1;
    std::optional<std::string> highlighter;
    std::uint64_t style_generation = 0;
    bool feishu = false;
    std::uint64_t doc_generation = 0;
    std::uint64_t formula_generation = 0;
    std::int64_t minute = 0;
};

// What the store keeps for one block id.
struct StoredText {
    // The services whose shaper filled the entry: glyph ids name faces of
    // that shaper alone, so an element measuring with others starts afresh.
    std::weak_ptr<const TextServices> services;
    std::optional<MeasureKey> key;  // the inputs `input` and `measured` belong to
    // The highlighter's last answer, for `spans_text` under `spans_key`.
    std::optional<std::vector<highlight::HighlightSpan>> spans;
    std::string spans_key;
    std::string spans_text;
    bool spans_valid = false;
    // Edited in place when only the text changed and nothing else holds it.
    std::shared_ptr<ShapingInput> input;
    std::uint64_t input_serial = 0;        // bumped with every new `input`
    std::optional<MeasuredText> measured;  // the last measure (lines shared)
    std::shared_ptr<LineMemo> memo = std::make_shared<LineMemo>();
};

// The per-view reuse store, handed to every text element of a view beside
// its layout map (the editor's memo, a text field's own store). Entries stay
// until the owner forgets them.
struct TextStore {
    std::unordered_map<model::BlockId, std::shared_ptr<StoredText>> entries;
    std::uint64_t measures = 0;  // measures run so far (tests and benchmarks read it)
    void forget(model::BlockId id) { entries.erase(id); }
};

using SharedLayoutMap = std::shared_ptr<LayoutMap>;
using SharedTextStore = std::shared_ptr<TextStore>;

// A chip placed on screen with the hitbox registered over it (the hitbox's
// id; 0 when the chip lies outside the content mask and got none).
struct PlacedChip {
    fw::Bounds bounds;
    fw::Point anchor;
    std::shared_ptr<const InlineChipLayout> chip;
    fw::GlobalId hitbox = 0;
};

// The measure callback's state for one frame.
struct MeasureState {
    MeasureInput input;
    std::shared_ptr<StoredText> entry;
    std::shared_ptr<TextStore> store;
    std::shared_ptr<const TextServices> services;
    bool reused = false;  // the entry's measure belongs to these inputs
};

// The measure entry of a text element: answers from the entry when its
// inputs and wrap width are unchanged, else measures once and keeps the
// result in the entry. The state stays usable: the layout engine may ask
// again for another width in the same pass.
fw::Size measure_once_shim(MeasureState& state, fw::layout::KnownSize known, fw::layout::AvailableSpace width);

class BlockTextElement : public fw::Element {
public:
    std::optional<ByteRange> selection;
    std::optional<std::uint64_t> caret;
    std::optional<ByteRange> marked;
    std::optional<std::string> placeholder;
    model::RichText text;
    std::vector<FindMatch> find_matches;
    std::optional<LiveButton> live_button;
    BlockTextStyle style;
    SharedLayoutMap layouts;  // written under `block_id` only
    SharedTextStore store;    // absent: a store of this element alone (nothing is reused)
    model::BlockId block_id = 0;
    std::optional<Highlighter> highlighter;
    std::optional<fw::Hsla> placeholder_color;
    float placeholder_indent = 0;
    std::uint32_t first_equation = 1;
    bool caret_visible = false;
    std::uint8_t alignment = 0;  // 0 left, 1 centred, 2 right
    // Recorded for bounds_of when set.
    std::optional<fw::ElementId> id;
    // Absent: app_services().
    std::shared_ptr<const TextServices> services;

    fw::layout::NodeId request_layout(fw::Window& window, fw::App& app) override;
    void prepaint(fw::Bounds bounds, fw::Window& window, fw::App& app) override;
    void paint(fw::Bounds bounds, fw::Window& window, fw::App& app) override;

    // What the last prepaint placed (tests look at it).
    const std::vector<PlacedChip>& placed_chips() const { return placed_; }

private:
    std::shared_ptr<MeasureState> state_;
    std::vector<PlacedChip> placed_;
    fw::GlobalId gid_ = 0;
    bool laid_out_ = false;
};

// Paints a caret at byte `caret` of a laid-out text, as its element does;
// `empty`: the text shows its placeholder, and the caret stands where the
// alignment (0 left, 1 centred, 2 right) puts the first letter.
void paint_caret(const TextLayout& layout, std::uint64_t caret, bool empty, std::uint8_t alignment, fw::Window& window);

// ---- chips ----

// The chip under a held left button: (block, byte index of its character).
struct PressedChip {
    model::BlockId block = 0;
    std::uint64_t index = 0;
    bool operator==(const PressedChip&) const = default;
};
// This thread's record.
std::optional<PressedChip>& pressed_chip();

// Draws a formula's items with their origin (left end, first baseline) at
// `origin`.
void paint_items(std::span<const math::FormulaItem> items, fw::Point origin, fw::Window& window);

// ---- app-wide services ----

// What painting needs of modules built elsewhere; unset functions fall back.
struct PaintServices {
    // Draws the icon of a file kind into a square box.
    std::function<void(std::uint8_t kind, fw::Bounds box, fw::Window&)> paint_file_icon;
};

// The services every text element measures and paints with, unless it is
// handed its own. Until installed: the shaper of fw::installed_text_system()
// with the plain fallbacks (none before that: texts measure empty). Each
// change of them bumps the style generation, so kept layouts go too.
std::shared_ptr<const TextServices> app_services();
void install_app_services(TextServices services);
const PaintServices& paint_services();
void install_paint_services(PaintServices services);

// The services of a running app: the text system's shaper, formulas answered
// from the layout cache with every miss laid out by one background job at a
// time (the chip is pending meanwhile), and the plain fallbacks for buttons,
// files and reminders.
TextServices standard_services(fw::App& app, std::shared_ptr<fw::TextSystem> text);

// Bumped when a formula finished laying out in the background, so texts
// with formulas measure again.
std::uint64_t formula_generation();
// Formulas waiting for or being laid out in the background.
std::size_t pending_formulas();

}  // namespace velto::text
