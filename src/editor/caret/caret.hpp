#pragma once
// Caret movement and hit testing over what the last frame drew: the caret
// steps by grapheme, word and visual line across the blocks in caret order,
// and a window point maps to a text position. The editor never lays text out
// for this; it reads the layout cache. Moves are computed as values first
// (`CaretMove`) and then applied to the editing core, so each rule can be
// checked without a window.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/editor/editor.hpp"
#include "framework/geometry/geometry.hpp"
#include "src/editor/page/page.hpp"
#include "src/editor/render/render.hpp"

namespace velto::caret {

using editor::EditorCore;
using editor::TextPos;
using model::BlockId;

// What a move reads: the document and selection, the caret order of the
// current document and the caches of the last frame.
struct CaretView {
    const EditorCore& core;
    const render::CaretOrder& order;
    const page::LayoutCache& cache;
};

struct CaretMove {
    enum class Kind : std::uint8_t {
        None,               // nothing happens
        Place,              // the head goes to `head` (the anchor too unless extending)
        SelectBlocks,       // the selection turns into a block selection growing by one block
        TrailingParagraph,  // the caret goes to an empty paragraph at the end, appended when missing
    };
    enum class Goal : std::uint8_t { Keep, Set, Forget };

    Kind kind = Kind::None;
    TextPos head;
    bool extend = false;
    bool down = false;  // direction of SelectBlocks
    Goal goal = Goal::Keep;
    float goal_x = 0;
    bool operator==(const CaretMove&) const = default;
};

// Left and Right (by grapheme or by word); a selection collapses onto its
// start or end first when not extending.
CaretMove move_horizontal(const CaretView& view, bool right, bool by_word, bool extend);

// Up and Down keeping `goal_x`. At the end of the last block the caret goes
// to a trailing paragraph, except in read mode: there the document is left
// alone and the caret goes to the end of that block's text.
CaretMove move_vertical(const CaretView& view, std::optional<float> goal_x, bool down, bool extend, bool read_mode);

// Home and End of the visual line; End before a soft wrap stays on its line.
CaretMove line_boundary(const CaretView& view, bool end, bool extend);

// The text position under a window point: a drawn block without text gives
// (block, 0); inside a table cell only that table's cell texts are candidates.
std::optional<TextPos> hit_test(const CaretView& view, fw::Point point);

// Puts the caret at `pos`, moving only the head when extending: the cell
// selection, pending marks and the undo merge end, as for every caret move.
void collapse_caret(EditorCore& core, TextPos pos, bool extend);

// Applies a move to the core and gives the goal x that follows it.
std::optional<float> apply_move(EditorCore& core, const CaretMove& move, std::optional<float> goal_x);

// The selection a press places: Shift moves the head; a double press takes
// the word (a collapsed caret in a block without text); three presses or
// more take the block's whole text; otherwise a collapsed caret.
void place_press(EditorCore& core, TextPos pos, std::uint32_t click_count, bool shift);

// Moves the head to the point during a selecting drag; true when it moved.
bool drag_select_to(EditorCore& core, const CaretView& view, fw::Point point);

inline constexpr float GUTTER_REACH = 60;  // px left of a block that still count as over it

// The block whose handles show for the pointer: among the gutter blocks with
// a drawn rectangle that, widened to the left, holds the point, the smallest
// one (a nested block beats its parent); none when no block matches.
std::optional<BlockId> gutter_hover(std::span<const BlockId> gutter, const page::BoundsMap& bounds, fw::Point point);

}  // namespace velto::caret
