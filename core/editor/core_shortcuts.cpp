/*
 * Turns typed markers into formatting: a closing inline marker makes a mark or a formula, a prefix
 * at the start of a block changes its kind, and three dashes or stars make a divider. The entry
 * points ask shortcut_caret for a valid place, examine the text before the caret without touching
 * it, and return false when nothing fits. On a match they make a checkpoint, take the marker out,
 * apply the change and set the caret. Results drawn from views into the text have to be settled
 * before the text is spliced.
 */
#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <utility>

#include "core/codelang/codelang.hpp"
#include "core/docxml/docxml.hpp"
#include "core/editor/detail.hpp"
#include "core/editor/editor.hpp"
#include "core/model/kind_facts.hpp"
#include "core/utf8/utf8.hpp"

namespace velto::editor {

namespace {

void set_bold_italic(TextStyle& s, bool on) {
    s.bold = on;
    s.italic = on;
}
void set_bold(TextStyle& s, bool on) { s.bold = on; }
void set_italic(TextStyle& s, bool on) { s.italic = on; }
void set_strike(TextStyle& s, bool on) { s.strikethrough = on; }
void set_underline(TextStyle& s, bool on) { s.underline = on; }
void set_code(TextStyle& s, bool on) { s.code = on; }

bool has_code(const RichText& text) {
    for (const auto& run : text.runs)
        if (run.style.code) return true;
    return false;
}

bool has_code_or_object(const RichText& text) {
    for (const auto& run : text.runs)
        if (run.style.code || run.style.object) return true;
    return false;
}

}  // namespace

// The order matters, since the first fit wins: longer markers come before their shorter forms, so
// "**a**" becomes bold before the single star is tried. The last field asks for a space or the
// text's edge on both outer sides, which leaves names such as a_b_c alone.
const std::array<InlineMarker, 9> INLINE_MARKERS = {{
    {"***", 3, set_bold_italic, false},
    {"___", 3, set_bold_italic, true},
    {"**", 2, set_bold, false},
    {"__", 2, set_bold, true},
    {"*", 1, set_italic, false},
    {"_", 1, set_italic, true},
    {"~~", 2, set_strike, false},
    {"~", 1, set_underline, true},
    {"`", 1, set_code, false},
}};

// The double form comes first, or its inner dollars would be tried as a single pair.
const std::array<std::string_view, 2> MATH_MARKERS = {"$$", "$"};

namespace shortcut_text {

// NONE stands for the edge of the text, and for an offset beyond its end.
char32_t char_before(std::string_view s, std::size_t at) {
    if (at == 0 || at > s.size()) return NONE;
    return utf8::decode_before(s, at).c;
}

char32_t char_after(std::string_view s, std::size_t at) {
    if (at >= s.size()) return NONE;
    return utf8::decode_at(s, at).c;
}

// NONE does not count as white, so callers that accept the edge of the text test for it
// separately.
bool is_white(char32_t c) { return c != NONE && utf8::is_space(c); }

}  // namespace shortcut_text

using shortcut_text::char_after;
using shortcut_text::char_before;
using shortcut_text::is_white;
using shortcut_text::NONE;

// A collapsed caret in a non-title block of styled text: the only place shortcuts run.
std::optional<std::pair<BlockId, std::size_t>> EditorCore::shortcut_caret() const {
    if (!selection.is_collapsed() || block_selection || cell_selection) return std::nullopt;
    const TextPos caret = selection.head;
    if (caret.block == 0) return std::nullopt;
    const Block* found = block(caret.block);
    if (!found || !model::has_styled_text(found->tag())) return std::nullopt;
    // Callers cut substrings at this offset, so one past the end is refused here.
    if (caret.offset > found->text.len()) return std::nullopt;
    return std::pair{caret.block, caret.offset};
}

// Looks for a marker that ends at the caret and then for the nearest same marker before it,
// formulas first. In "**hi**" with the caret at 6, the closing pair starts at 4, the opening one
// is found at 0 and the content is "hi"; bold "hi" replaces all six bytes and the caret goes to 2.
bool EditorCore::apply_inline_shortcut() {
    const auto at = shortcut_caret();
    if (!at) return false;
    const auto [id, c] = *at;
    const RichText& rich = block(id)->text;
    const std::string_view s = rich.text;

    for (std::string_view m : MATH_MARKERS) {
        const std::size_t len = m.size();
        if (c < len || s.compare(c - len, len, m) != 0) continue;
        const RichText before = rich.slice(0, c);
        // Dollars typed inside inline code stay literal.
        if (!before.runs.empty() && before.runs.back().style.code) continue;
        // The search ends where the closing marker begins, so the two markers cannot overlap.
        const std::size_t o = s.substr(0, c - len).rfind(m);
        if (o == std::string_view::npos) continue;
        const std::string content(s.substr(o + len, c - len - (o + len)));
        bool blank = true;
        for (std::size_t i = 0; i < content.size();) {
            const char32_t ch = char_after(content, i);
            if (!is_white(ch)) {
                blank = false;
                break;
            }
            // Steps by whole code points, because a white character can take several bytes.
            i += utf8::decode_at(content, i).len;
        }
        // blank is tested first, so front and back are not called on empty content. The last test
        // holds back "$$x$", which is still one dollar short of a "$$" pair.
        if (blank || content.front() == '$' || content.back() == '$' ||
            content.find(model::OBJECT_CHAR) != std::string::npos || (o > 0 && s[o - 1] == '$'))
            continue;
        const char32_t pre = char_before(s, o), post = char_after(s, c);
        // Both outer sides must be white or the edge of the text, so "cost$5$" is left as typed.
        if ((pre != NONE && !is_white(pre)) || (post != NONE && !is_white(post))) continue;
        if (has_code_or_object(rich.slice(o, c))) continue;
        TextStyle style = rich.style_at(o + len);
        // The formula lives in the style of one placeholder character, which otherwise takes the
        // style of the first content character.
        style.object = docxml::inline_object_xml(model::InlineFormula{content});
        RichText piece;
        piece.push_styled(model::OBJECT_CHAR, style);
        checkpoint(EditKind::Structural);
        // Makes the typing that follows start an undo step of its own.
        last_checkpoint.reset();
        text_block_mut(id)->splice(o, c, piece);
        selection = Selection::caret({id, o + model::OBJECT_CHAR.size()});
        return true;
    }

    for (const InlineMarker& entry : INLINE_MARKERS) {
        const std::size_t len = entry.len;
        const std::string_view m = entry.marker;
        if (c < len || s.compare(c - len, len, m) != 0) continue;
        const std::size_t o = s.substr(0, c - len).rfind(m);
        if (o == std::string_view::npos) continue;
        const std::string_view content = s.substr(o + len, c - len - (o + len));
        const char32_t ch = static_cast<unsigned char>(m.front());
        if (content.empty()) continue;
        const char32_t first = char_after(content, 0), last = char_before(content, content.size());
        // White space after the opening marker rules it out, as in "2 * 3*". A further marker
        // character next to either end does too, so "**a*" does not turn italic before its last
        // star is typed.
        if (is_white(first) || first == ch || last == ch || char_before(s, o) == ch) continue;
        if (entry.word_boundary) {
            const char32_t pre = char_before(s, o), post = char_after(s, c);
            if ((pre != NONE && !is_white(pre)) || (post != NONE && !is_white(post))) continue;
        }
        // Other marks are not applied across inline code; the code marker itself may enclose it.
        if (entry.set != set_code && has_code(rich.slice(o, c - len))) continue;
        RichText marked = rich.slice(o + len, c - len);
        const model::MarkSetter setter = entry.set;
        const model::StyleChange change = [setter](TextStyle& st) { setter(st, true); };
        // Text that already has the mark would merely lose its typed characters, so the next
        // marker is tried instead.
        if (model::runs_unchanged_by(marked.runs, change)) continue;
        marked.update_style(0, marked.len(), change);
        checkpoint(EditKind::Structural);
        last_checkpoint.reset();
        RichText* target = text_block_mut(id);
        target->splice(o, c, marked);
        const std::size_t caret = o + marked.len();
        selection = Selection::caret({id, caret});
        TextStyle next = target->style_at(caret);
        // Typing after the closing marker goes on without the five marks, while the rest of the
        // style at the caret is kept.
        next.bold = next.italic = next.underline = next.strikethrough = next.code = false;
        pending_marks = next;
        return true;
    }
    return false;
}

namespace {

// The digits of a numbered-list prefix, or none when they do not read as a u32.
std::optional<std::uint32_t> list_number_of(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    for (char d : digits)
        if (d < '0' || d > '9') return std::nullopt;
    std::uint32_t value = 0;
    auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A value above 4294967295 is reported as an error by from_chars, so such a prefix stays text.
    if (err != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> numbered_marker(std::string_view marker) {
    for (std::string_view stop : {std::string_view("."), std::string_view("\u3002")}) {
        if (marker.size() > stop.size() && marker.ends_with(stop)) {
            if (auto n = list_number_of(marker.substr(0, marker.size() - stop.size()))) return n;
        }
    }
    return std::nullopt;
}

// "```cpp" gives "cpp" and a bare fence gives an empty string, which still counts as a fence.
// White space after the backticks gives none.
std::optional<std::string> fence_language(std::string_view prefix) {
    if (!prefix.starts_with("```")) return std::nullopt;
    const std::string_view rest = prefix.substr(3);
    for (std::size_t i = 0; i < rest.size();) {
        const char32_t ch = char_after(rest, i);
        if (is_white(ch)) return std::nullopt;
        i += utf8::decode_at(rest, i).len;
    }
    return std::string(rest);
}

BlockKind code_kind(std::string_view alias) {
    BlockKind::Code code;
    code.language = model::canonical_code_language(alias);
    return code;
}

}  // namespace

// Reads the text from the block's start to the caret as a marker; what follows the caret stays as
// the content. Enter accepts a code fence alone, while a space accepts every kind tested below.
// The kind is chosen completely before the first edit, so a refusal leaves no checkpoint behind.
bool EditorCore::block_shortcut(bool on_enter) {
    const auto at = shortcut_caret();
    if (!at) return false;
    const auto [id, c] = *at;
    const Block& current = *block(id);
    const std::string_view prefix = std::string_view(current.text.text).substr(0, c);
    const auto path = block_path(id);
    if (!path) return false;
    const bool in_cell = path_has_cell_step(*path);
    const Block* parent = parent_block(id);
    const bool in_quote = parent && parent->tag() == BlockTag::Quote;
    const bool in_callout = parent && parent->tag() == BlockTag::Callout;

    std::optional<BlockKind> kind;
    if (on_enter) {
        if (in_callout) return false;
        auto language = fence_language(prefix);
        if (!language) return false;
        kind = code_kind(*language);
    } else {
        if (prefix.empty() || prefix.back() != ' ') return false;
        // Drops the space that has just been typed: "## " leaves "##".
        const std::string_view marker = prefix.substr(0, prefix.size() - 1);
        const auto* heading = std::get_if<BlockKind::Heading>(&current.kind);
        if (marker == "*" || marker == "+" || marker == "-") {
            // A quote is not started inside a cell or directly within another quote.
            kind = BlockKind::Bulleted{};
        } else if ((marker == ">" || marker == "|" || marker == "\u300B") && !in_cell && !in_quote) {
            kind = BlockKind::Quote{};
        } else if (marker == "[]" || marker == "[ ]" || marker == "\u3010\u3011") {
            kind = BlockKind::Todo{};
        }
        if (!kind && !marker.empty() && marker.size() <= 9 && prefix.size() <= 10 &&
            marker.find_first_not_of('#') == std::string_view::npos) {
            // The level is the number of hash signs, from 1 to 9. Repeating the level a heading
            // already has makes no change, and the signs stay as text.
            const auto level = static_cast<std::uint8_t>(marker.size());
            if (!heading || heading->level != level) kind = BlockKind::Heading{level, false};
        }
        if (!kind) {
            if (auto number = numbered_marker(marker)) {
                if (heading) {
                    // On a heading the number turns on numbering and keeps the level; its value is
                    // not used.
                    kind = BlockKind::Heading{heading->level, true};
                } else {
                    BlockKind::Numbered numbered;
                    // "5. " stores a start of 5, while "1. " stores none.
                    if (*number != 1) numbered.start = *number;
                    kind = numbered;
                }
            }
        }
        if (!kind && !in_callout) {
            if (auto language = fence_language(marker)) kind = code_kind(*language);
        }
        if (!kind) return false;
    }

    checkpoint(EditKind::Structural);
    last_checkpoint.reset();
    // prefix and marker point into the text cut here, so they must not be read after this.
    text_block_mut(id)->splice(0, c, RichText{});
    if (kind->tag() == BlockTag::Code) {
        RichText* text = text_block_mut(id);
        // A code block carries no marks, so the remaining text is rebuilt without styles before
        // the kind changes.
        RichText plain;
        if (!text->is_empty()) plain.push_styled(text->plain_text(), TextStyle{});
        *text = std::move(plain);
        turn_block_into(id, std::move(*kind));
    } else if (kind->tag() == BlockTag::Quote) {
        // A quote is a container: the block is wrapped and keeps its id, which is why the caret
        // below can still use it.
        wrap_in_container({id}, *kind);
    } else {
        turn_block_into(id, std::move(*kind));
    }
    tidy_document();
    selection = Selection::caret({id, 0});
    validate_selection();
    return true;
}

bool EditorCore::block_shortcut_on_space() { return block_shortcut(false); }

bool EditorCore::block_shortcut_on_enter() { return divider_shortcut() || block_shortcut(true); }

// Replaces a block that starts with "---" or "***" by a divider and a paragraph below it. Text
// after the caret and the children move to that paragraph. Cells and callouts take no dividers.
bool EditorCore::divider_shortcut() {
    const auto at = shortcut_caret();
    if (!at) return false;
    const auto [id, c] = *at;
    const auto path = block_path(id);
    if (!path || path_has_cell_step(*path)) return false;
    const Block* parent = parent_block(id);
    if (parent && parent->tag() == BlockTag::Callout) return false;
    const std::string& s = block(id)->text.text;
    std::size_t d = c;
    while (d > 0 && s[d - 1] == ' ') --d;
    // Spaces before the caret are ignored: with "---  " the caret is at 5 and d comes down to 3.
    if (d != 3 || (s.compare(0, 3, "---") != 0 && s.compare(0, 3, "***") != 0)) return false;

    {
        // Checked through a const view first, so a failure makes no checkpoint.
        auto place = siblings_at_path(std::as_const(document.blocks), *path);
        if (!place || place->second >= place->first->size()) return false;
    }
    checkpoint(EditKind::Structural);
    last_checkpoint.reset();
    // Fetched again for writing; the check above has shown that the place exists.
    auto place = siblings_at_path(document.blocks, *path);
    auto& [list, index] = *place;
    Block old = std::as_const(*list)[index];
    RichText tail = old.text.split_off(c);
    Block divider = Block::of_kind(BlockKind::Divider{});
    Block paragraph = Block::paragraph("");
    paragraph.text = std::move(tail);
    paragraph.children = std::move(old.children);
    const BlockId landing = paragraph.id;
    const auto pos = list->cbegin() + static_cast<std::ptrdiff_t>(index);
    // Each change goes on from the iterator the last one returned, leaving the divider and then
    // the paragraph where the old block stood.
    auto next = list->erase(pos);
    next = list->insert(next, std::move(divider));
    list->insert(next + 1, std::move(paragraph));
    tidy_document();
    selection = Selection::caret({landing, 0});
    validate_selection();
    return true;
}

}  // namespace velto::editor
