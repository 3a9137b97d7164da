/*
 * Connects the platform's text input to the editor. The platform counts in UTF-16 units within the
 * block that holds the selection's head, while the document uses UTF-8 byte offsets, so ranges are
 * converted on the way in and out. Text being composed is tracked in marked_range: each composing
 * step replaces it, and committed text takes its place and clears it. Both editing paths finish
 * with after_edit, except where they return early.
 */
#include <algorithm>

#include "core/model/kind_facts.hpp"
#include "core/utf8/utf8.hpp"
#include "src/editor/view.hpp"

namespace velto::editor {

namespace {

bool opens_menus(const EditorCore& core, TextPos head) {
    if (head.block == 0) return false;
    const BlockKind* kind = core.block_kind(head.block);
    return kind && model::has_styled_text(kind->tag());
}

std::size_t to_bytes(std::string_view text, std::size_t units) { return fw::utf16_to_utf8_offset(text, units); }
// Offsets past the end count as the end. An emoji of 4 bytes is 2 units, so in a text starting
// with one, byte 4 is unit 2.
std::size_t to_units(std::string_view text, std::size_t bytes) {
    return fw::utf8_to_utf16_offset(text, std::min(bytes, text.size()));
}

}  // namespace

std::optional<fw::Utf16Selection> Editor::selected_text_range() const {
    if (core.block_selection) return std::nullopt;
    const Selection& sel = core.selection;
    const RichText* text = core.text_block(sel.head.block);
    if (!text) return std::nullopt;
    const std::size_t head = to_units(text->text, sel.head.offset);
    // Offsets in different blocks cannot form one range, so such a selection is reported as a
    // caret at its head.
    if (sel.anchor.block != sel.head.block) return fw::Utf16Selection{{head, head}, false};
    const std::size_t anchor = to_units(text->text, sel.anchor.offset);
    // The range is ordered and the flag keeps the direction: anchor 5 and head 2 give 2 to 5,
    // reversed.
    return fw::Utf16Selection{{std::min(head, anchor), std::max(head, anchor)}, head < anchor};
}

std::optional<fw::Utf16Range> Editor::marked_text_range() const {
    if (!marked_range || marked_range->block != core.selection.head.block) return std::nullopt;
    const RichText* text = core.text_block(marked_range->block);
    if (!text) return std::nullopt;
    return fw::Utf16Range{to_units(text->text, marked_range->start), to_units(text->text, marked_range->end)};
}

std::optional<fw::RangeText> Editor::text_for_range(fw::Utf16Range range) const {
    if (core.block_selection) return std::nullopt;
    const RichText* text = core.text_block(core.selection.head.block);
    if (!text) return std::nullopt;
    const std::size_t a = to_bytes(text->text, range.start);
    // Keeps b - a from wrapping when the range is reversed. The range returned is computed back
    // from the bytes actually used.
    const std::size_t b = std::max(a, to_bytes(text->text, range.end));
    return fw::RangeText{text->text.substr(a, b - a), {to_units(text->text, a), to_units(text->text, b)}};
}

void Editor::replace_text_in_range(std::optional<fw::Utf16Range> range, std::string_view typed, EditorContext& cx) {
    typing = true;
    if (core.block_selection) return;
    const BlockId head_block = core.selection.head.block;
    // A composition in progress takes precedence over the given range.
    if (marked_range) {
        core.selection = {{marked_range->block, marked_range->start}, {marked_range->block, marked_range->end}};
        marked_range.reset();
    } else if (range) {
        if (const RichText* text = core.text_block(head_block)) {
            std::size_t a = to_bytes(text->text, range->start);
            std::size_t b = to_bytes(text->text, range->end);
            if (a > b) std::swap(a, b);
            const Selection wanted{{head_block, a}, {head_block, b}};
            const Selection current = core.selection;
            const bool same = current.anchor.block == head_block &&
                              std::min(current.anchor.offset, current.head.offset) == a &&
                              std::max(current.anchor.offset, current.head.offset) == b;
            // A selection that already covers the range is kept, so its direction survives.
            if (!same) core.selection = wanted;
        }
    }
    core.cell_selection.reset();

    if (typed.empty()) {
        core.delete_selected_text();
        after_edit(cx);
        return;
    }
    std::string t(typed);
    // A lone carriage return thus counts as Enter below, while line breaks inside longer text are
    // inserted.
    std::replace(t.begin(), t.end(), '\r', '\n');
    // Enter arrives as its own action.
    if (t == "\n") return;

    core.insert_text(t);
    if (t == "-") {
        (void)core.divider_shortcut();
    } else if (t == " ") {
        // Tried in order, stopping at the first that applies; autolinking runs when neither
        // shortcut did.
        if (!core.block_shortcut_on_space() && !core.divider_shortcut()) (void)core.autolink_on_type();
    }
    (void)core.apply_inline_shortcut();

    // Read after the shortcuts, since they may have changed the text and moved the caret.
    const TextPos head = core.selection.head;
    const bool slash = t == SLASH_TRIGGERS[0] || t == SLASH_TRIGGERS[1];
    if (slash) {
        if (opens_menus(core, head) && head.offset >= t.size()) {
            std::string_view text = core.text_block(head.block)->text;
            const std::size_t trigger = head.offset - t.size();
            // The slash must start the block or follow white space, so typing "a/b" opens no menu.
            if (trigger == 0 || shortcut_text::is_white(shortcut_text::char_before(text, trigger))) {
                slash_menu = SlashMenuState{true, head.block, trigger, head.offset, 0};
            }
        }
    } else {
        // The length is in bytes: the full-width sign takes 3 in UTF-8. Longer text ending in the
        // sign also counts, and what precedes it does not matter.
        const std::size_t len = t.ends_with("@") ? 1 : t.ends_with("\uFF20") ? 3 : 0;
        if (len > 0 && opens_menus(core, head) && head.offset >= len) {
            mention_menu = MentionMenuState{true, head.block, head.offset - len, head.offset, 0};
        }
    }
    toolbar_hidden = true;
    goal_x.reset();
    after_edit(cx);
}

void Editor::replace_and_mark_text_in_range(std::optional<fw::Utf16Range> range, std::string_view text,
                                            std::optional<fw::Utf16Range> selected, EditorContext& cx) {
    typing = true;
    if (core.block_selection) return;
    // Composing needs a single text block, so a selection across blocks is deleted first.
    if (!core.text_block(core.selection.head.block) || core.selection.anchor.block != core.selection.head.block) {
        if (!core.selection.is_collapsed()) core.delete_selected_text();
        // A paragraph at the caret to compose into.
        if (!core.text_block(core.selection.head.block)) core.insert_text("");
    }
    const BlockId block = core.selection.head.block;
    const RichText* rich = core.text_block(block);
    if (!rich) return;
    std::size_t start = 0;
    std::size_t end = 0;
    // What gets replaced is, in this order, the current composition, the given range, or the
    // selection.
    if (marked_range && marked_range->block == block) {
        std::tie(start, end) = rich->clamp_range(marked_range->start, marked_range->end);
    } else if (range) {
        start = to_bytes(rich->text, range->start);
        end = to_bytes(rich->text, range->end);
        if (start > end) std::swap(start, end);
    } else {
        const Selection& s = core.selection;
        std::tie(start, end) =
            rich->clamp_range(std::min(s.anchor.offset, s.head.offset), std::max(s.anchor.offset, s.head.offset));
    }
    core.replace_text(block, start, end, text);
    if (text.empty()) marked_range.reset();
    else marked_range = MarkedRange{block, start, start + text.size()};
    if (selected) {
        std::string_view now = core.text_block(block)->text;
        // The selected range is relative to the new text, so its start is added: with base 3, a
        // caret at 1 lands on unit 4 of the block.
        const std::size_t base = to_units(now, start);
        core.selection = {{block, to_bytes(now, base + selected->start)}, {block, to_bytes(now, base + selected->end)}};
    }
    slash_menu.open = false;
    toolbar_hidden = true;
    after_edit(cx);
}

// Ends the composition but leaves its text in the document.
void Editor::unmark_text(EditorContext& cx) {
    marked_range.reset();
    cx.notify();
}

std::optional<fw::Bounds> Editor::bounds_for_range(fw::Utf16Range range) const {
    const BlockId block = core.selection.head.block;
    const RichText* rich = core.text_block(block);
    auto it = layout->find(block);
    if (!rich || it == layout->end()) return std::nullopt;
    const text::TextLayout& tl = it->second;
    const fw::Point a = tl.position_for_index(to_bytes(rich->text, range.start));
    const fw::Point b = tl.position_for_index(to_bytes(rich->text, range.end));
    // When the end lies left of the start, as after a wrap, the width is 0; the height still
    // reaches the end's line.
    const float width = std::max(0.0f, std::max(a.x, b.x) - a.x);
    return fw::Bounds{a, {width, b.y - a.y + tl.line_height}};
}

std::optional<std::size_t> Editor::character_index_for_point(fw::Point point) const {
    const BlockId block = core.selection.head.block;
    const RichText* rich = core.text_block(block);
    auto it = layout->find(block);
    if (!rich || it == layout->end() || it->second.visual_lines.empty()) return std::nullopt;
    const text::TextLayout& tl = it->second;
    const float y = point.y - tl.bounds.origin.y;
    // Stays at the last line for points below the text; points above it match the first line in
    // the loop.
    std::size_t line = tl.visual_lines.size() - 1;
    for (std::size_t i = 0; i < tl.visual_lines.size(); ++i) {
        const auto& vl = tl.visual_lines[i];
        if (vl.top + vl.height > y) {
            line = i;
            break;
        }
    }
    return to_units(rich->text, tl.index_for_x(line, point.x));
}

}  // namespace velto::editor
