// What the picker does to the editor: opening and closing, the search
// field's keys, and choosing an emoji for a callout or the document icon.
// emoji.json is written by background jobs; the store's mutex keeps them in order.

#include <string>

#include "src/editor/emoji_picker/emoji_picker.hpp"

namespace velto::editor {

namespace {

using input::TextFieldEvent;
using overlays::EmojiTarget;

// Runs `job` off the UI thread; nothing comes back.
template <class F>
void in_background(EditorContext& cx, F job) {
    // The job is moved into the task and may run after the caller has returned, so it must own its
    // data; the callers here capture strings by value. The returned true merely gives the empty
    // completion callback a value.
    cx.background(
          [job = std::move(job)]() mutable {
              job();
              return true;
          },
          [](Editor&, bool, EditorContext&) {})
        .detach();
}

}  // namespace

void Editor::toggle_emoji_picker(overlays::EmojiTarget kind, BlockId block, fw::Window& window, EditorContext& cx) {
    const auto* open = overlay.as<popover::EmojiPicker>();
    // Asking again for the same target closes the picker. The document icon has a single target,
    // so its block is ignored; another callout falls through, and its picker replaces the open
    // one.
    if (open && open->target_kind == kind && (kind == EmojiTarget::DocIcon || open->target == block)) {
        close_emoji_picker(cx);
        return;
    }
    popover::EmojiPicker picker{kind, kind == EmojiTarget::DocIcon ? 0 : block};
    picker.search = popover_field(
        "搜索",
        [](Editor& ed, input::TextFieldEvent e, EditorContext& c) {
            // The field's callback receives no window, so it is looked up by id, and the key is
            // dropped if there is none.
            if (auto* w = c.app().window(ed.window_id)) ed.emoji_picker_key(e, *w, c);
        },
        cx);
    // Keeps its own handle to the field, because picker is moved into the overlay before the field
    // is focused.
    auto field = picker.search.entity;
    emoji_picker::reset_search_field(field, cx.app());
    // The field takes focus at once so typing starts a search, but its caret stays hidden until
    // the first change or a press in the box.
    emoji_picker::update_caret_hidden(field, cx.app(), false);
    overlay = std::move(picker);
    field.read(cx.app()).focus_handle.focus(window);
    cx.notify();
}

// Replacing the overlay ends the picker's state, so a pointer obtained from overlay.as must not be
// used after this call.
void Editor::close_emoji_picker(EditorContext& cx) {
    overlay = popover::None{};
    focus_self(cx);
    cx.notify();
}

void Editor::emoji_picker_key(TextFieldEvent event, fw::Window& window, EditorContext& cx) {
    auto* picker = overlay.as<popover::EmojiPicker>();
    if (!picker) return;
    const std::string query = picker->search.entity.read(cx.app()).text;
    // An empty query yields no results, so Enter and the arrow steps act only during a search.
    const auto results = query.empty() ? std::vector<const emoji::EmojiEntry*>{} : emoji::search_emoji(query);
    const std::size_t n = results.size();
    const std::size_t highlight = picker->highlight;
    int step = 0;
    switch (event) {
    case TextFieldEvent::Changed:
        // A new query makes the old highlight and scroll position meaningless, so both go back to
        // the start.
        picker->edited = true;
        emoji_picker::update_caret_hidden(picker->search.entity, cx.app(), true);
        picker->grid.handle->set_offset({0, 0});
        picker->highlight = 0;
        cx.notify();
        return;
    case TextFieldEvent::Submit:
        // The highlight may be stale for the current results, so it is checked against their count
        // before indexing.
        if (n > 0 && highlight < n)
            apply_emoji(picker->target_kind, picker->target, *results[highlight], true, window, cx);
        return;
    case TextFieldEvent::Cancel: close_emoji_picker(cx); return;
    // Up and Down move by a whole row; the cast comes before the minus so that the negation is
    // done on a signed number.
    case TextFieldEvent::Up: step = -static_cast<int>(emoji::PICKER_COLUMNS); break;
    case TextFieldEvent::Down: step = static_cast<int>(emoji::PICKER_COLUMNS); break;
    case TextFieldEvent::LeftAtStart: step = -1; break;
    case TextFieldEvent::RightAtEnd: step = 1; break;
    default: return;
    }
    if (n == 0) return;
    const std::size_t next = emoji_picker::step_highlight(highlight, step, n);
    if (next != highlight) {
        // The handle stores negative offsets while scroll_top_showing works with a positive top,
        // so the sign is flipped on the way in and again on the way out.
        const float s = -picker->grid.handle->offset().y;
        picker->grid.handle->set_offset({0, -emoji_picker::scroll_top_showing(next, s)});
    }
    picker->highlight = next;
    cx.notify();
}

// Takes kind and block by value because close_emoji_picker discards the picker they were read
// from. The entry must not live inside the picker either, as it is read after the close.
void Editor::apply_emoji(overlays::EmojiTarget kind, BlockId block, const emoji::EmojiEntry& entry, bool count_use,
                         fw::Window&, EditorContext& cx) {
    if (count_use) {
        // The name is copied into the job, and the use is recorded before the recent list is read,
        // so that reading takes it into account.
        in_background(cx, [name = std::string(entry.name)] {
            emoji::record_use(name);
            // The trim that reading the recent list may save happens here too.
            (void)emoji::recent_emoji();
        });
    }
    close_emoji_picker(cx);
    if (kind == EmojiTarget::DocIcon) {
        set_doc_icon(std::string(entry.emoji), cx);
        return;
    }
    // The checkpoint must precede the change, so that undo returns to the callout with its former
    // emoji.
    core.checkpoint(EditKind::Structural);
    Block* b = core.block_mut(block);
    if (auto* callout = b ? model::get_if<BlockKind::Callout>(&b->kind) : nullptr) {
        // Compared before the assignment, since afterwards the two would be equal. The emoji is
        // passed on to the callout settings only if it changed, while both colours are passed on
        // either way.
        const bool differs = callout->emoji != entry.emoji;
        callout->emoji = std::string(entry.emoji);
        in_background(cx, [bg = callout->background, border = callout->border,
                           remembered = differs ? std::optional<std::string>(entry.emoji) : std::nullopt]() mutable {
            emoji::set_callout_setting(std::move(bg), std::move(border), std::move(remembered));
        });
    }
    after_edit(cx);
}

void Editor::set_doc_icon(std::optional<std::string> icon, EditorContext& cx) {
    // Setting the icon it already has stops here, so the change counter stays as it is and no
    // Changed event goes out.
    if (core.document.icon == icon) return;
    // No checkpoint: an icon change is saved with the document but is not an undo step.
    core.document.icon = std::move(icon);
    // The counter goes up before the event, so a listener that reads it sees the new value.
    ++core.change_counter;
    cx.emit(EditorEvent{event::Changed{}});
    cx.notify();
}

}  // namespace velto::editor
