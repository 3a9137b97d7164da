// The find bar's state: searching the visible blocks, the current hit,
// stepping, replacing one or all hits, and the find field's keys.

#include <algorithm>
#include <functional>

#include "core/utf8/char_boundary.hpp"
#include "src/editor/find/match.hpp"
#include "src/editor/view.hpp"

namespace velto::editor {

namespace {

using input::TextField;

// What a block's hits depend on besides the query: its text and where its
// inline objects sit.
std::uint64_t memo_key(const RichText& text) {
    // Only the start offsets of runs that carry an object are mixed into the text's hash. Other
    // styling stays out, so making a word bold does not force a new match, while placing an object
    // does.
    std::uint64_t h = std::hash<std::string_view>{}(text.text);
    std::size_t at = 0;
    for (const auto& run : text.runs) {
        // For an object at offset 0 the XOR changes nothing, and the multiply alone marks it.
        if (run.style.object) h = (h ^ (at * 0x9E3779B97F4A7C15ull)) * 0x100000001B3ull;
        at += static_cast<std::size_t>(run.len);
    }
    return h;
}

// Scrolls nothing itself: it leaves the start of the current hit in pending_scroll and notifies.
void scroll_to_hit(Editor& ed, EditorContext& cx) {
    if (!ed.find.has_current()) return;
    const FindHit& hit = ed.find.matches[ed.find.current];
    ed.pending_scroll = {PendingScroll::TextPosition, hit.block, static_cast<std::size_t>(hit.start), 0};
    cx.notify();
}

void set_field_size(const fw::Entity<TextField>& field, EditorContext& cx) {
    (void)field.update(cx.app(), [](TextField& f, fw::Context<TextField>& fcx) {
        f.font_size = 13;
        f.line_height = 20;
        fcx.notify();
    });
}

}  // namespace

// The hit made current is the first that starts at or after a reference: the start of the
// selection with from_caret, otherwise the start of the hit that was current before. Without a
// reference, or with no hit after it, the first hit is taken. With hits at offsets 1 and 7 of the
// caret's block, a caret at 5 chooses the one at 7; a caret at 9 chooses the first hit of a later
// block, or wraps to index 0.
void Editor::run_find(bool from_caret, EditorContext& cx) {
    if (!find.open()) return;
    const FindMode old_mode = find.mode;
    const std::uint64_t old_current = find.current;
    // Copied now, because find.matches is emptied before the new walk.
    std::optional<FindHit> old_hit;
    if (old_mode == FindMode::OpenCurrent && old_current < find.matches.size()) old_hit = find.matches[old_current];

    std::optional<std::pair<BlockId, std::size_t>> reference;
    if (from_caret) {
        const auto sel = core.ordered_selection();
        reference = {sel.start_block, sel.start_offset};
    } else if (old_hit) {
        reference = {old_hit->block, static_cast<std::size_t>(old_hit->start)};
    }

    std::u32string query = find::fold_query(find_field.read(cx.app()).text);
    // Remembered ranges hold for one folded query, so a different one drops them all. Changing
    // "Cat" to "cat" folds to the same query and keeps them.
    if (query != find.memo_query) {
        find.memo.clear();
        find.memo_query = std::move(query);
    }
    find.matches.clear();
    find.spans.clear();
    std::optional<std::size_t> chosen;
    std::size_t visited = 0;
    bool reference_seen = false;
    if (!find.memo_query.empty()) {
        // One walk of the caret order with each entry's block at hand, so no
        // block is looked up by its id.
        core.walk_visible([&](const VisibleBlock& v, const Block* block) {
            if (!v.is_text) return true;
            // A text entry that comes without a block is the document's title.
            const RichText* text = block ? (block->is_text() ? &block->text : nullptr) : &core.document.title;
            if (!text) return true;
            ++visited;
            auto [entry, fresh] = find.memo.try_emplace(v.id);
            FindBlockMemo& memo = entry->second;
            const std::uint64_t key = memo_key(*text);
            // A fresh entry is matched whatever its key, which was not yet computed from any text.
            if (fresh || memo.key != key) {
                memo.key = key;
                memo.ranges = find::match_ranges(*text, find.memo_query);
            }
            const bool at_reference = reference && reference->first == v.id;
            // Taken before the block's hits are appended, so find.matches.size() is the index of
            // its first one: with 3 hits so far and 2 in this block the span is {3, 2}, for
            // indexes 3 and 4. A block without hits gets no span.
            if (!memo.ranges.empty()) find.spans[v.id] = {find.matches.size(), memo.ranges.size()};
            for (const auto& [start, end] : memo.ranges) {
                // In the reference block, a hit that begins before the offset is passed over even
                // when it reaches beyond it.
                if (!chosen && reference && (reference_seen || (at_reference && start >= reference->second)))
                    chosen = find.matches.size();
                find.matches.push_back({v.id, start, end});
            }
            // Every hit of a later block lies after the reference.
            if (at_reference) reference_seen = true;
            return true;
        });
        // Blocks gone since the last search give their memory back.
        if (find.memo.size() > 2 * visited + 64)
            std::erase_if(find.memo, [&](const auto& entry) { return !core.text_block(entry.first); });
    }
    // An empty query ends up here too: the bar stays open without a current hit.
    if (find.matches.empty()) {
        find.mode = FindMode::Open;
        find.current = 0;
    } else {
        find.mode = FindMode::OpenCurrent;
        find.current = chosen.value_or(0);
    }
}

// The span from run_find leads straight to the block's part of find.matches, and the third value
// marks the current hit.
std::vector<text::FindMatch> Editor::find_matches_in(BlockId block) const {
    std::vector<text::FindMatch> out;
    const auto span = find.spans.find(block);
    if (span == find.spans.end()) return out;
    const auto [first, count] = span->second;
    for (std::size_t i = first; i < first + count && i < find.matches.size(); ++i)
        out.push_back({find.matches[i].start, find.matches[i].end, find.has_current() && i == find.current});
    return out;
}

// A selection inside one block becomes the query unless it holds a line break. A caret, a block
// selection or a selection across blocks leaves the field's earlier query in place.
void Editor::open_find(bool replace_tab, EditorContext& cx) {
    const Selection& sel = core.selection;
    if (!core.block_selection && sel.anchor.block == sel.head.block && sel.anchor.offset != sel.head.offset) {
        const auto [start, end] = std::minmax(sel.anchor.offset, sel.head.offset);
        const RichText* text = core.text_block(sel.head.block);
        std::string query;
        bool keep = false;
        // Offsets count bytes, so a cut inside a multi-byte character would put broken UTF-8 into
        // the field.
        if (text && end <= text->len() && utf8::on_char_boundary(text->text, start) &&
            utf8::on_char_boundary(text->text, end)) {
            query = text->text.substr(start, end - start);
            keep = query.find('\n') != std::string::npos;
        }
        if (!keep)
            (void)find_field.update(cx.app(),
                                    [&](TextField& f, fw::Context<TextField>& fcx) { f.set_text(fcx, query); });
    }
    // Has to come before run_find, which returns at once while the bar is closed.
    find.mode = FindMode::Open;
    find.matches.clear();
    find.current = 0;
    find.replace_row = replace_tab;
    slash_menu.open = false;
    close_popover();
    set_field_size(find_field, cx);
    set_field_size(replace_field, cx);
    run_find(true, cx);
    if (auto* w = cx.app().window(window_id)) {
        (void)find_field.update(cx.app(), [&](TextField& f, fw::Context<TextField>& fcx) {
            f.focus_handle.focus(*w);
            // With the whole query selected, typing replaces it.
            f.update_select_all(fcx);
        });
    }
    scroll_to_hit(*this, cx);
    cx.notify();
}

// The current hit becomes the document's selection, so editing can go on where the search stopped.
void Editor::close_find(EditorContext& cx) {
    if (!find.open()) return;
    if (find.has_current()) {
        const FindHit hit = find.matches[find.current];
        core.block_selection.reset();
        core.selection = {{hit.block, static_cast<std::size_t>(hit.start)},
                          {hit.block, static_cast<std::size_t>(hit.end)}};
        pending_scroll = {PendingScroll::Caret, 0, 0, 0};
    }
    // Only the chosen tab is carried over; hits, spans and memo go. The right side is built before
    // the assignment, so it still reads the old replace_row.
    find = FindState{.replace_row = find.replace_row};
    focus_self(cx);
    cx.notify();
}

void Editor::step_find(bool next, EditorContext& cx) {
    if (!find.open() || find.matches.empty()) return;
    const std::uint64_t n = find.matches.size();
    // Wraps at both ends: of 3 hits, next from index 2 gives (2 + 1) % 3 = 0, and back from index
    // 0 gives (3 + 0 - 1) % 3 = 2. Adding n first keeps the unsigned value from dropping below
    // zero.
    if (find.has_current()) find.current = next ? (find.current + 1) % n : (n + find.current - 1) % n;
    else find.current = 0;
    find.mode = FindMode::OpenCurrent;
    scroll_to_hit(*this, cx);
    cx.notify();
}

void Editor::select_find_tab(bool replace_tab, EditorContext& cx) {
    if (find.open()) find.replace_row = replace_tab;
    if (auto* w = cx.app().window(window_id)) {
        (void)find_field.update(cx.app(), [&](TextField& f, fw::Context<TextField>&) { f.focus_handle.focus(*w); });
    }
    cx.notify();
}

// Takes no checkpoint and sends no event. The callers checkpoint before it and call refresh_find
// after it, which acts on the changed flag set here.
void Editor::replace_match_range(BlockId block, std::size_t start, std::size_t end, std::string_view replacement) {
    RichText* text = core.text_block_mut(block);
    if (!text) return;
    std::tie(start, end) = text->clamp_range(start, end);
    model::TextStyle style;
    if (block != 0) {
        std::size_t at = 0;
        for (const auto& run : text->runs) {
            const std::size_t run_end = at + static_cast<std::size_t>(run.len);
            // The replacement takes the style of the run holding the range's first byte. With runs
            // of 3 and 4 bytes and start 3, the first run ends at 3 and is passed, so the second
            // gives the style.
            if (start < run_end || (start == at && run.len > 0)) {
                style = run.style;
                break;
            }
            at = run_end;
        }
        // The replacement is ordinary text, so it must not inherit an inline object.
        style.object.reset();
    }
    RichText inserted;
    inserted.push_styled(replacement, style);
    text->splice(start, end, inserted);
    ++core.change_counter;
    core.changed = true;
}

void Editor::replace_current_match(EditorContext& cx) {
    if (!find.has_current()) return;
    const std::string replacement = replace_field.read(cx.app()).text;
    core.checkpoint(EditKind::Structural);
    const FindHit hit = find.matches[find.current];
    replace_match_range(hit.block, hit.start, hit.end, replacement);
    // Signed, because a shorter replacement pulls later hits back. Putting "ox" for a "cat" at
    // 2..5 gives -1, and a hit at 8..11 in the same block becomes 7..10.
    const auto delta = static_cast<std::int64_t>(replacement.size()) - static_cast<std::int64_t>(hit.end - hit.start);
    for (std::size_t i = find.current + 1; i < find.matches.size(); ++i) {
        FindHit& later = find.matches[i];
        if (later.block != hit.block || later.start < hit.end) continue;
        later.start = static_cast<std::uint64_t>(static_cast<std::int64_t>(later.start) + delta);
        later.end = static_cast<std::uint64_t>(static_cast<std::int64_t>(later.end) + delta);
    }
    // run_find uses the start of this hit as its reference, so moving on first resumes the search
    // behind the inserted text, even if that text contains the query.
    if (find.current + 1 < find.matches.size()) ++find.current;
    refresh_find(cx);
}

void Editor::replace_all_matches(EditorContext& cx) {
    if (!find.open() || find.matches.empty()) return;
    const std::vector<FindHit> hits = find.matches;
    const std::string replacement = replace_field.read(cx.app()).text;
    core.checkpoint(EditKind::Structural);
    // Goes back to front so that a change of length cannot move hits still to be replaced. With
    // hits at 0..1 and 4..5 and a 3-byte replacement, going forward would shift the second to
    // 6..7.
    for (auto it = hits.rbegin(); it != hits.rend(); ++it)
        replace_match_range(it->block, it->start, it->end, replacement);
    refresh_find(cx);
}

void Editor::refresh_find(EditorContext& cx) {
    core.validate_selection();
    // Clearing the flag along with the event means a replace-all sends one Changed, however many
    // hits it edited.
    if (core.changed) {
        core.changed = false;
        cx.emit(EditorEvent{event::Changed{}});
    }
    run_find(false, cx);
    scroll_to_hit(*this, cx);
    cx.notify();
}

void Editor::on_find_field_event(input::TextFieldEvent event, EditorContext& cx) {
    using input::TextFieldEvent;
    switch (event) {
    case TextFieldEvent::Changed:
        // Searches from the selection, which stepping does not move, so each edit of the query
        // looks from the same place.
        run_find(true, cx);
        scroll_to_hit(*this, cx);
        cx.notify();
        break;
    case TextFieldEvent::Submit: step_find(true, cx); break;
    case TextFieldEvent::ShiftSubmit: step_find(false, cx); break;
    case TextFieldEvent::Cancel: close_find(cx); break;
    default: break;
    }
}

}  // namespace velto::editor
