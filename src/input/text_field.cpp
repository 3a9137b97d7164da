/*
 * Implements an editable text field: its key bindings, editing, selection, input method support
 * and drawing. Keys arrive as actions in run_action, the mouse through listeners set up in render,
 * and composed text through FieldInputHandler; all of them end up changing one text and one
 * selection. Offsets are UTF-8 bytes inside the field and UTF-16 units towards the input method,
 * with conversion at that border. Mouse hits and vertical moves read the layout that drawing
 * stored under the field's id, so they depend on an earlier frame. Action names must be registered
 * before the keys are bound.
 */
#include "src/input/text_field.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

#include "core/editor/boundaries.hpp"
#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "core/utf8/utf8.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/shortcuts/keys.hpp"

namespace velto::input {

namespace {

fw::Hsla to_fw(theme::Hsla c) { return {c.h, c.s, c.l, c.a}; }

// Indexed by the FieldAction value, so the order here must follow the enum; a name out of place
// would run another action for its key.
constexpr std::array<std::string_view, FIELD_ACTION_COUNT> ACTION_NAMES = {
    "field::Backspace",   "field::Delete", "field::Left",    "field::Right",       "field::SelectLeft",
    "field::SelectRight", "field::Home",   "field::End",     "field::SelectAll",   "field::Copy",
    "field::Cut",         "field::Paste",  "field::Submit",  "field::ShiftSubmit", "field::Cancel",
    "field::Up",          "field::Down",   "field::Swallow", "field::Tab",         "field::ShiftTab",
};

struct Binding {
    std::string_view keys;
    std::string_view action;
};

// Several keys may share one action, and every action named here must already be registered, or
// bind_text_field_keys fails.
constexpr std::array<Binding, 25> FIELD_BINDINGS = {{
    {"backspace", "field::Backspace"},
    {"delete", "field::Delete"},
    {"left", "field::Left"},
    {"right", "field::Right"},
    {"shift-left", "field::SelectLeft"},
    {"shift-right", "field::SelectRight"},
    {"cmd-left", "field::Home"},
    {"cmd-right", "field::End"},
    {"home", "field::Home"},
    {"end", "field::End"},
    {"cmd-a", "field::SelectAll"},
    {"cmd-c", "field::Copy"},
    {"cmd-x", "field::Cut"},
    {"cmd-v", "field::Paste"},
    {"enter", "field::Submit"},
    {"shift-enter", "field::ShiftSubmit"},
    {"escape", "field::Cancel"},
    {"up", "field::Up"},
    {"down", "field::Down"},
    {"ctrl-p", "field::Up"},
    {"ctrl-n", "field::Down"},
    {"tab", "field::Tab"},
    {"shift-tab", "field::ShiftTab"},
    {"cmd-z", "field::Swallow"},
    {"cmd-shift-z", "field::Swallow"},
}};

constexpr const char* FIELD_CONTEXT = shortcuts::key_context::TEXT_FIELD;

// Characters from U+10000 up take a surrogate pair in UTF-16, so an emoji that fills four UTF-8
// bytes counts as 2.
std::uint64_t utf16_units(char32_t c) { return c >= 0x10000 ? 2 : 1; }

// UTF-8 continuation bytes have 10 as their top two bits; any other byte starts a character.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The input method talks to the field through this for one frame; every
// call runs as an update of the field's entity.
class FieldInputHandler : public fw::InputHandler {
public:
    // The field is held weakly, so a handler left with the window does not keep it alive. The app
    // is held by reference and must outlive the handler.
    FieldInputHandler(fw::WeakEntity<TextField> field, fw::App& app) : field_(std::move(field)), app_(app) {}

    std::optional<fw::Utf16Selection> selected_text_range() override {
        return read([](const TextField& f) { return f.selected_text_range(); });
    }
    std::optional<fw::Utf16Range> marked_text_range() override {
        auto r = read([](const TextField& f) { return f.marked_text_range(); });
        // There are two layers here: the outer is empty when the field could not be reached, the
        // inner when nothing is marked. Both come out as no range.
        return r ? *r : std::nullopt;
    }
    std::optional<fw::RangeText> text_for_range(fw::Utf16Range range) override {
        return read([&](const TextField& f) { return f.text_for_range(range); });
    }
    void replace_text_in_range(std::optional<fw::Utf16Range> range, std::string_view text) override {
        (void)field_.update(
            app_, [&](TextField& f, fw::Context<TextField>& cx) { f.replace_text_in_range(cx, range, text); });
    }
    void replace_and_mark_text_in_range(std::optional<fw::Utf16Range> range, std::string_view text,
                                        std::optional<fw::Utf16Range> selected) override {
        (void)field_.update(app_, [&](TextField& f, fw::Context<TextField>& cx) {
            f.replace_and_mark_text_in_range(cx, range, text, selected);
        });
    }
    void unmark_text() override {
        (void)field_.update(app_, [&](TextField& f, fw::Context<TextField>& cx) { f.unmark_text(cx); });
    }
    std::optional<fw::Bounds> bounds_for_range(fw::Utf16Range range) override {
        auto r = read([&](const TextField& f) { return f.bounds_for_range(range); });
        return r ? *r : std::nullopt;
    }
    std::optional<std::size_t> character_index_for_point(fw::Point point) override {
        return read([&](const TextField& f) { return std::size_t(f.character_index_for_point(point)); });
    }

private:
    // Goes through update to reach the entity but hands fn a const field, so a query cannot change
    // the text. The result is empty when the update does not run.
    template <class F>
    auto read(F&& fn) -> std::optional<std::invoke_result_t<F, const TextField&>> {
        auto r = field_.update(app_, [&](TextField& f, fw::Context<TextField>&) { return fn(std::as_const(f)); });
        if (!r) return std::nullopt;
        return std::move(*r);
    }

    fw::WeakEntity<TextField> field_;
    fw::App& app_;
};

}  // namespace

// The id keys the field's entry in layout_map and names its element, so two fields must not share
// one. Relaxed order is enough, because only the uniqueness of the number matters.
std::uint64_t next_text_field_id() {
    static std::atomic<std::uint64_t> counter{FIRST_TEXT_FIELD_ID};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

// There is no range check, so the action must be below FIELD_ACTION_COUNT.
std::string_view field_action_name(FieldAction action) { return ACTION_NAMES[std::size_t(action)]; }

// All bindings are built first and added in one go, so an error return leaves the keymap as it
// was.
std::expected<void, std::string> bind_text_field_keys(fw::App& app) {
    std::vector<fw::KeyBinding> bindings;
    bindings.reserve(FIELD_BINDINGS.size());
    for (const auto& b : FIELD_BINDINGS) {
        auto id = app.actions().id_of(b.action);
        if (!id) return std::unexpected("unknown action " + std::string(b.action));
        // The Emacs-style Ctrl chords the editor's keys leave out here would
        // shadow the window's own (ctrl-n is the new document).
        if (!shortcuts::localize_sequence_text(b.action, b.keys)) continue;
        auto binding = fw::KeyBinding::make(b.keys, *id, std::string(FIELD_CONTEXT));
        if (!binding) return std::unexpected(binding.error());
        bindings.push_back(std::move(*binding));
    }
    app.keymap().add(std::move(bindings));
    return {};
}

// ---- filters ----

std::string filter_field_input(std::string_view text, bool multiline, bool digits_only) {
    // Owns the mended copy that text is pointed at below, so it has to live as long as the loop.
    std::string repaired;
    if (!utf8::is_valid(text)) {
        repaired = utf8::repair(text);
        text = repaired;
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // With multiline, "a\r\nb" becomes "a\nb". Without it each break character turns into a
        // space of its own, so the same input gives two spaces.
        if (c == '\r' || c == '\n') {
            if (!multiline) c = ' ';
            else if (c == '\r') {
                if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
                c = '\n';
            }
        }
        // Multi-byte characters never hold an ASCII byte, so a byte test is enough.
        if (digits_only && (c < '0' || c > '9')) continue;
        out.push_back(c);
    }
    return out;
}

// Counts code points, not what a reader sees as one character: a letter followed by a combining
// accent counts as 2.
std::uint64_t count_chars(std::string_view text) {
    return std::uint64_t(std::count_if(text.begin(), text.end(), [](char c) { return !is_continuation(c); }));
}

// Stops only on the first byte of a character, so the cut never splits one. For "aéb" and 2 it
// returns the three bytes of "aé".
std::string_view first_chars(std::string_view text, std::uint64_t chars) {
    std::size_t i = 0;
    for (std::uint64_t n = 0; i < text.size(); ++i) {
        if (is_continuation(text[i])) continue;
        if (n == chars) break;
        ++n;
    }
    return text.substr(0, i);
}

// Of the text's have characters, gone are about to be replaced. With have 10, gone 3 and limit 8,
// 7 remain and one new character fits. Text already at or over the limit takes nothing new, but is
// not shortened.
std::string_view cut_to_limit(std::string_view inserted, std::uint64_t have, std::uint64_t gone, std::uint64_t limit) {
    const std::uint64_t rest = have - std::min(gone, have);
    if (rest >= limit) return {};
    return first_chars(inserted, limit - rest);
}

// ---- the field ----

TextField TextField::create(FieldText placeholder) {
    // The layout map and the store are shared pointers because render hands the same ones to the
    // text element on every frame.
    TextField f;
    f.placeholder = std::move(placeholder);
    f.id = next_text_field_id();
    f.layout_map = std::make_shared<text::LayoutMap>();
    f.text_store = std::make_shared<text::TextStore>();
    f.placeholder_color = to_fw(theme::rgb_color(0x9C9FA0));
    f.text_color = to_fw(theme::rgb_color(0x1F2225));
    return f;
}

// Null until a layout has been stored for this field. What it returns describes the last layout
// and may be older than text, which is why callers clamp the indices they get from it.
const text::TextLayout* TextField::layout() const {
    if (!layout_map) return nullptr;
    auto it = layout_map->find(id);
    return it == layout_map->end() ? nullptr : &it->second;
}

void TextField::set_text(fw::Context<TextField>& cx, std::string_view value) {
    // Owners hand in their own text; only damaged bytes are mended, so
    // offsets keep landing on characters.
    text = utf8::is_valid(value) ? std::string(value) : utf8::repair(value);
    // The caret goes to the end and any composition is dropped, since old offsets mean nothing in
    // the new text. No Changed event goes out, so an owner setting text does not hear its own
    // change.
    start = end = text.size();
    selection_reversed = false;
    marked_range.reset();
    cx.notify();
}

void TextField::update_set_text_selected(fw::Context<TextField>& cx, std::string_view value) {
    // Must come first, because set_text collapses the selection to the end.
    set_text(cx, value);
    update_select_all(cx);
}

void TextField::update_select_all(fw::Context<TextField>& cx) {
    start = 0;
    end = text.size();
    selection_reversed = false;
    cx.notify();
}

void TextField::update_set_color(fw::Context<TextField>& cx, fw::Hsla color) {
    text_color = color;
    cx.notify();
}

void TextField::update_set_number(fw::Context<TextField>& cx, const std::array<std::uint32_t, 4>& values,
                                  std::size_t index) {
    // An index past the last of the four values shows the last one.
    set_text(cx, std::to_string(values[std::min<std::size_t>(index, 3)]));
}

void TextField::move_to(fw::Context<TextField>& cx, std::uint64_t offset) {
    // Clamped to the text but not moved to a character boundary, so callers must pass an offset
    // that lies on one.
    start = end = std::min<std::uint64_t>(offset, text.size());
    selection_reversed = false;
    cx.notify();
}

// Moves one end and keeps the other as the anchor, with start <= end on return. From start 2 and
// end 5, not reversed, going to 0 gives start 0, end 2 and reversed: the anchor 2 stays.
void TextField::select_to(fw::Context<TextField>& cx, std::uint64_t offset) {
    offset = std::min<std::uint64_t>(offset, text.size());
    if (selection_reversed) start = offset;
    else end = offset;
    if (end < start) {
        std::swap(start, end);
        selection_reversed = !selection_reversed;
    }
    cx.notify();
}

// Steps by grapheme, so an emoji built from several code points is passed or deleted as one,
// though count_chars counts each of its code points.
std::uint64_t TextField::previous_boundary(std::uint64_t offset) const {
    if (offset == 0) return 0;
    return editor::prev_grapheme(text, std::min<std::uint64_t>(offset, text.size()));
}

std::uint64_t TextField::next_boundary(std::uint64_t offset) const {
    if (offset >= text.size()) return text.size();
    return editor::next_grapheme(text, offset);
}

// Walks from the start of the text, so the cost grows with its length. A count that falls inside a
// surrogate pair rounds forward: 1 unit into a leading four-byte emoji gives byte 4. Counts past
// the end give the text's size.
std::uint64_t TextField::offset_from_utf16(std::uint64_t units) const {
    std::uint64_t count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (count >= units) return i;
        auto d = utf8::decode_at(text, i);
        count += utf16_units(d.c);
        i += d.len;
    }
    return text.size();
}

std::uint64_t TextField::offset_to_utf16(std::uint64_t offset) const {
    offset = std::min<std::uint64_t>(offset, text.size());
    std::uint64_t count = 0;
    std::size_t i = 0;
    while (i < offset) {
        auto d = utf8::decode_at(text, i);
        // An offset inside a character rounds back to where that character starts.
        if (i + d.len > offset) break;
        count += utf16_units(d.c);
        i += d.len;
    }
    return count;
}

namespace {
// The first visual line whose bottom lies below y; the last when none does.
std::uint64_t line_at_y(const text::TextLayout& l, float y) {
    // Line tops are relative to the layout, so its origin is added to compare them with y.
    const float origin = l.bounds.origin.y;
    for (std::size_t k = 0; k < l.visual_lines.size(); ++k) {
        const auto& v = l.visual_lines[k];
        if (origin + v.top + v.height > y) return k;
    }
    // With no visual lines this would wrap around to a huge number, so callers must test for an
    // empty layout before calling.
    return l.visual_lines.size() - 1;
}
}  // namespace

void TextField::move_vertical(fw::Context<TextField>& cx, int direction) {
    const text::TextLayout* l = layout();
    if (!l) return;
    const fw::Point at = l->position_for_index(caret());
    const float lh = l->line_height;
    const float target = at.y + (float(direction) + 0.5f) * lh;
    std::uint64_t offset = 0;
    // Going up from the first line lands at the start of the text and going down from the last one
    // at its end. The empty test has to stay ahead of line_at_y.
    if (target < l->position_for_index(0).y) offset = 0;
    else if (target > l->position_for_index(text.size()).y + lh || l->visual_lines.empty()) offset = text.size();
    else offset = std::min<std::uint64_t>(l->index_for_x(line_at_y(*l, target), at.x), text.size());
    start = end = offset;
    selection_reversed = false;
    cx.notify();
}

std::uint64_t TextField::index_for_point(fw::Point point) const {
    const text::TextLayout* l = layout();
    // Before the first layout every point maps to the start of the text.
    if (!l || l->visual_lines.empty()) return 0;
    return std::min<std::uint64_t>(l->index_for_x(line_at_y(*l, point.y), point.x), text.size());
}

// The range is given in order, and the flag alone tells which end moves.
fw::Utf16Selection TextField::selected_text_range() const {
    return {{offset_to_utf16(start), offset_to_utf16(end)}, selection_reversed};
}

std::optional<fw::Utf16Range> TextField::marked_text_range() const {
    if (!marked_range) return std::nullopt;
    return fw::Utf16Range{offset_to_utf16(marked_range->first), offset_to_utf16(marked_range->second)};
}

// Accepts the ends in either order. The range sent back is the one really covered, which can
// differ from the request once it is rounded to whole characters and cut at the text's end.
fw::RangeText TextField::text_for_range(fw::Utf16Range range) const {
    std::uint64_t a = offset_from_utf16(std::min(range.start, range.end));
    std::uint64_t b = offset_from_utf16(std::max(range.start, range.end));
    return {text.substr(a, b - a), {offset_to_utf16(a), offset_to_utf16(b)}};
}

// Picks what an edit replaces: the given range, else the composing text, else the selection. The
// result is never empty, so callers dereference it without a test.
std::optional<std::pair<std::uint64_t, std::uint64_t>> TextField::utf16_to_bytes(
    std::optional<fw::Utf16Range> range) const {
    if (range)
        return std::pair{offset_from_utf16(std::min(range->start, range->end)),
                         offset_from_utf16(std::max(range->start, range->end))};
    if (marked_range) return *marked_range;
    return std::pair{start, end};
}

void TextField::replace_text_in_range(fw::Context<TextField>& cx, std::optional<fw::Utf16Range> range,
                                      std::string_view new_text) {
    typed = true;
    // The range must be worked out before the mark is cleared, because without a given range it is
    // the mark. Committing a word while "ni" is marked at 0 to 2 thus replaces "ni" instead of
    // adding to it.
    auto [a, b] = *utf16_to_bytes(range);
    marked_range.reset();
    text_field_replace_range(*this, cx, a, b, new_text);
}

// Edits the text directly instead of through text_field_replace_range, which would filter
// half-composed letters in a digits-only field. The mark then covers just the new text, so the
// next call without a range replaces it.
void TextField::replace_and_mark_text_in_range(fw::Context<TextField>& cx, std::optional<fw::Utf16Range> range,
                                               std::string_view new_text, std::optional<fw::Utf16Range> selected) {
    typed = true;
    auto [a, b] = *utf16_to_bytes(range);
    a = std::min<std::uint64_t>(a, text.size());
    b = std::clamp<std::uint64_t>(b, a, text.size());
    // Counts only text ahead of the edit, so the number still holds after the replacement.
    const std::uint64_t before = offset_to_utf16(a);
    // Composing text keeps its letters (no filter), but not past the cap.
    std::string repaired;
    if (!utf8::is_valid(new_text)) {
        repaired = utf8::repair(new_text);
        new_text = repaired;
    }
    // The byte size is tested first because it is cheap; characters are counted only when the
    // bytes pass the cap.
    if (text.size() - (b - a) + new_text.size() > FIELD_CHAR_CAP)
        new_text = cut_to_limit(new_text, count_chars(text), count_chars(std::string_view(text).substr(a, b - a)),
                                FIELD_CHAR_CAP);
    text.replace(a, b - a, new_text);
    const std::uint64_t composed_end = a + new_text.size();
    // Empty text means the composition was cancelled, and an empty mark would otherwise stay
    // behind.
    if (new_text.empty()) marked_range.reset();
    else marked_range = text::ByteRange{a, composed_end};
    if (selected) {
        // The selection arrives counted from the start of the new text, so the units ahead of it
        // are added. With "ab" in front, position 1 becomes unit 3. It reads the edited text and
        // so must run after the replacement.
        auto inside = [&](std::uint64_t units) {
            return std::clamp(offset_from_utf16(units + before), a, composed_end);
        };
        start = inside(std::min(selected->start, selected->end));
        end = inside(std::max(selected->start, selected->end));
    } else {
        start = end = composed_end;
    }
    selection_reversed = false;
    cx.emit(TextFieldEvent::Changed);
    cx.notify();
}

void TextField::unmark_text(fw::Context<TextField>& cx) {
    // The composed text stays as it is; only its mark goes.
    marked_range.reset();
    cx.notify();
}

// The box tells the input method where the range is on screen. When the range wraps, its end can
// lie left of its start; the width is then 0 while the height still spans both lines.
std::optional<fw::Bounds> TextField::bounds_for_range(fw::Utf16Range range) const {
    const text::TextLayout* l = layout();
    if (!l) return std::nullopt;
    const fw::Point p0 = l->position_for_index(offset_from_utf16(std::min(range.start, range.end)));
    const fw::Point p1 = l->position_for_index(offset_from_utf16(std::max(range.start, range.end)));
    return fw::Bounds{p0, {std::max(0.f, p1.x - p0.x), p1.y + l->line_height - p0.y}};
}

std::uint64_t TextField::character_index_for_point(fw::Point point) const {
    return offset_to_utf16(index_for_point(point));
}

// Typing, pasting, cutting, deleting and line breaks all pass through here, so the filter and the
// length limit apply to each of them. Empty new_text deletes the range. Changed goes out on every
// call, even when the text ends up the same.
void text_field_replace_range(TextField& field, fw::Context<TextField>& cx, std::uint64_t start, std::uint64_t end,
                              std::string_view new_text) {
    std::string& text = field.text;
    start = std::min<std::uint64_t>(start, text.size());
    // The lower bound keeps end from falling before start, which would make end - start wrap
    // around.
    end = std::clamp<std::uint64_t>(end, start, text.size());
    const std::string filtered = filter_field_input(new_text, field.multiline, field.digits_only);
    // A field's own max_chars can only tighten the general cap, never raise it.
    const std::uint64_t limit = std::min(field.max_chars.value_or(FIELD_CHAR_CAP), FIELD_CHAR_CAP);
    // A view into filtered, which must stay alive until the replacement is done.
    std::string_view kept = filtered;
    // A result no longer in bytes than the limit cannot hold more characters.
    if (text.size() - (end - start) + filtered.size() > limit)
        kept = cut_to_limit(kept, count_chars(text), count_chars(std::string_view(text).substr(start, end - start)),
                            limit);
    text.replace(start, end - start, kept);
    field.start = field.end = start + kept.size();
    field.selection_reversed = false;
    if (field.marked_range) {
        // Only the input method's path moves text while composing, and it
        // clears the mark first; still, never leave a range past the text.
        auto& m = *field.marked_range;
        m.first = std::min<std::uint64_t>(m.first, text.size());
        m.second = std::clamp<std::uint64_t>(m.second, m.first, text.size());
        if (m.first == m.second) field.marked_range.reset();
    }
    cx.emit(TextFieldEvent::Changed);
    cx.notify();
}

// The result goes back to key dispatch and tells whether the field took the key. Single-line
// fields turn Enter, Up and Down into events for the owner, while multiline ones edit or move with
// them.
bool TextField::run_action(FieldAction action, fw::Context<TextField>& cx) {
    switch (action) {
    case FieldAction::Backspace:
        // An empty field reports the key instead of sending Changed, so the owner can react to it.
        if (text.empty()) {
            cx.emit(TextFieldEvent::BackspaceEmpty);
            return true;
        }
        // Widening the selection by one grapheme lets a plain deletion and a deletion of selected
        // text share the same call.
        if (selection_empty()) select_to(cx, previous_boundary(caret()));
        text_field_replace_range(*this, cx, start, end, "");
        return true;
    case FieldAction::Delete:
        if (selection_empty()) select_to(cx, next_boundary(caret()));
        text_field_replace_range(*this, cx, start, end, "");
        return true;
    case FieldAction::Left:
        if (selection_empty()) {
            // The event is extra: the move below still runs and leaves the caret at 0.
            if (caret() == 0) cx.emit(TextFieldEvent::LeftAtStart);
            move_to(cx, previous_boundary(caret()));
        } else {
            // With text selected, the arrow drops the selection at its near edge and does not step
            // a character further.
            move_to(cx, start);
        }
        return true;
    case FieldAction::Right:
        if (selection_empty()) {
            if (caret() >= text.size()) cx.emit(TextFieldEvent::RightAtEnd);
            move_to(cx, next_boundary(caret()));
        } else {
            move_to(cx, end);
        }
        return true;
    case FieldAction::SelectLeft: select_to(cx, previous_boundary(caret())); return true;
    case FieldAction::SelectRight: select_to(cx, next_boundary(caret())); return true;
    case FieldAction::Home: move_to(cx, 0); return true;
    case FieldAction::End: move_to(cx, text.size()); return true;
    case FieldAction::SelectAll: update_select_all(cx); return true;
    case FieldAction::Copy:
        // With nothing selected the clipboard keeps what it had.
        if (!selection_empty())
            cx.app().write_to_clipboard(fw::ClipboardItem::from_text(text.substr(start, end - start)));
        return true;
    case FieldAction::Cut:
        if (!selection_empty()) {
            cx.app().write_to_clipboard(fw::ClipboardItem::from_text(text.substr(start, end - start)));
            text_field_replace_range(*this, cx, start, end, "");
        }
        return true;
    case FieldAction::Paste:
        if (auto item = cx.app().read_from_clipboard()) {
            if (auto pasted = item->text()) text_field_replace_range(*this, cx, start, end, *pasted);
        }
        return true;
    case FieldAction::Submit:
    case FieldAction::ShiftSubmit:
        // A multiline field never sends Submit or ShiftSubmit; both keys insert a line break.
        if (multiline) text_field_replace_range(*this, cx, start, end, "\n");
        else cx.emit(action == FieldAction::Submit ? TextFieldEvent::Submit : TextFieldEvent::ShiftSubmit);
        return true;
    case FieldAction::Cancel: cx.emit(TextFieldEvent::Cancel); return true;
    case FieldAction::Up:
    case FieldAction::Down:
        if (multiline) move_vertical(cx, action == FieldAction::Up ? -1 : 1);
        else cx.emit(action == FieldAction::Up ? TextFieldEvent::Up : TextFieldEvent::Down);
        return true;
    case FieldAction::Tab:
    case FieldAction::ShiftTab:
        // Without tab_events a multiline field takes the key but inserts nothing, and a
        // single-line one lets it pass on.
        if (tab_events) {
            cx.emit(action == FieldAction::Tab ? TextFieldEvent::Tab : TextFieldEvent::ShiftTab);
            return true;
        }
        return multiline;
    // A multiline field takes the undo and redo chords without acting on them; a single-line one
    // passes them on.
    case FieldAction::Swallow: return multiline;
    }
    return true;
}

void TextField::clear_typed(fw::Context<TextField>& cx) {
    typed = false;
    // The new render paints without the hidden cursor and its move listener.
    cx.notify();
}

// Builds the element from the current state: a focusable box with the key and mouse handlers, the
// text inside it, and a canvas on top that connects the input method while painting.
fw::AnyElement TextField::render(fw::Window& window, fw::Context<TextField>& cx) {
    const bool focused = focus_handle.is_focused(window);
    auto outer = fw::div()
                     .id(fw::ElementId("text-field", static_cast<std::int64_t>(id)))
                     .track_focus(focus_handle)
                     .key_context(FIELD_CONTEXT)
                     .cursor(fw::CursorStyle::IBeam)
                     .relative()
                     .flex_grow(1)
                     .flex_shrink(1)
                     .flex_basis(fw::px(0))
                     .min_w(0)
                     .overflow_hidden()
                     .text_color(text_color);

    // Callbacks kept by the window hold only this weak handle, so they do not keep the field
    // alive.
    auto weak = cx.weak_self();
    auto& actions = outer.ia().keys->actions;
    for (std::size_t i = 0; i < FIELD_ACTION_COUNT; ++i) {
        const auto action = FieldAction(i);
        auto action_id = cx.app().actions().id_of(field_action_name(action));
        if (!action_id) continue;
        // Each handler answers to one action id and reports any other as not taken, so the rest of
        // the list gets its turn. The id is looked up once here and captured by value.
        actions.push_back([weak, action, want = *action_id](fw::ActionId got, fw::Window&, fw::App& app) {
            if (got != want) return false;
            bool taken = true;
            (void)weak.update(app,
                              [&](TextField& f, fw::Context<TextField>& fcx) { taken = f.run_action(action, fcx); });
            return taken;
        });
    }

    outer
        .on_mouse_down(fw::MouseButton::Left, cx.listener([](TextField& f, const fw::MouseDownEvent& e, fw::Window& w,
                                                             fw::Context<TextField>& fcx) {
            f.focus_handle.focus(w);
            const std::uint64_t offset = f.index_for_point(e.position);
            // Returns before is_selecting is set, so a small move after a double click does not
            // shrink the full selection.
            if (e.click_count >= 2) {
                f.update_select_all(fcx);
                return;
            }
            f.is_selecting = true;
            // Shift keeps the old anchor and extends to the click; a plain click sets a new anchor
            // for the drag.
            if (e.modifiers.shift) f.select_to(fcx, offset);
            else f.move_to(fcx, offset);
        }))
        // Capture sees every move, so a drag goes on past the field's edge.
        .capture_mouse_move(
            cx.listener([](TextField& f, const fw::MouseMoveEvent& e, fw::Window&, fw::Context<TextField>& fcx) {
                // The button is tested as well, so a release the field did not see cannot leave
                // the selection following the mouse.
                if (!f.is_selecting || e.pressed_button != fw::MouseButton::Left) return;
                f.select_to(fcx, f.index_for_point(e.position));
            }));
    // Registered for releases inside and outside the field, since a drag may end anywhere.
    auto end_selecting = [](TextField& f, const fw::MouseUpEvent&, fw::Window&, fw::Context<TextField>&) {
        f.is_selecting = false;
    };
    outer.on_mouse_up(fw::MouseButton::Left, cx.listener(end_selecting))
        .on_mouse_up_out(fw::MouseButton::Left, cx.listener(end_selecting));

    // The block text element draws the field as it draws a paragraph; its
    // layout lands in `layout_map` under `id` for the mouse and the IME.
    text::BlockTextElement body;
    body.text = model::RichText::plain(text);
    const auto page = themes::page_text_style();
    body.style.color = text_color;
    body.style.font_size = font_size;
    body.style.line_height = line_height;
    body.style.font_weight = page.font_weight;
    body.style.code_text = code_font;
    body.style.wrap = wrap;
    body.style.page_font = false;
    // A selection and a caret are never shown together: one needs start < end, the other start >=
    // end. Both need focus.
    if (focused && start < end) body.selection = text::ByteRange{start, end};
    body.caret = caret();
    body.caret_visible = focused && start >= end && !hide_caret;
    body.marked = marked_range;
    // Translated at every render, so a language switch shows on the next frame.
    body.placeholder = std::visit([](const auto& p) { return i18n::tr_shared(p); }, placeholder);
    body.placeholder_color = placeholder_color;
    body.layouts = layout_map;
    body.store = text_store;
    body.block_id = id;
    body.alignment = align;

    auto handler_focus = focus_handle;
    // Taken now because the canvas paints later, without access to the field itself.
    const bool was_typed = typed;
    auto input_layer =
        fw::canvas([](fw::Bounds, fw::Window&, fw::App&) { return 0; },
                   [weak, handler_focus, was_typed](fw::Bounds bounds, int&, fw::Window& w, fw::App& app) {
                       // Only the focused field offers a handler, so composed text cannot land in
                       // another one.
                       if (handler_focus.is_focused(w))
                           w.handle_input(handler_focus, bounds, std::make_shared<FieldInputHandler>(weak, app));
                       if (!was_typed) return;
                       w.set_cursor_hidden_until_move();
                       w.on_mouse_event<fw::MouseMoveEvent>(
                           [weak](const fw::MouseMoveEvent&, fw::DispatchPhase phase, fw::Window&, fw::App& a) {
                               // A move is delivered in more than one phase; acting in this one
                               // alone handles it once.
                               if (phase != fw::DispatchPhase::Bubble) return;
                               (void)weak.update(a, [](TextField& f, fw::Context<TextField>& fcx) {
                                   // Tested again because typed was captured at render, and
                                   // several moves may come before the next one. Only the first
                                   // then asks for a redraw.
                                   if (f.typed) f.clear_typed(fcx);
                               });
                           });
                   })
            .absolute()
            .top(fw::px(0))
            .left(fw::px(0))
            .w(fw::percent(100))
            .h(fw::percent(100));

    // The canvas is placed absolutely at full size, so it takes no room from the text and its
    // bounds are those of the whole field.
    return fw::into_any(std::move(outer).child(std::move(body)).child(std::move(input_layer)));
}

}  // namespace velto::input
