/*
 * Turns pointer movement over inline objects into delayed showing and hiding of one card. The
 * hover is recorded first, then compared with the shown and pending cards, which may start a
 * timer; the timer's callback applies the change. All steps share inline_card, whose pending entry
 * tells a callback whether it is still wanted.
 */
#include "src/editor/inline_card.hpp"

#include "src/editor/button.hpp"
#include "src/editor/view.hpp"
#include "src/editor/overlays/inline_objects.hpp"

namespace velto::editor {

void Editor::track_inline_hover(std::optional<fw::Point> point, EditorContext& cx) {
    const auto hit = point ? button::inline_object_at(*layout, *point) : std::nullopt;
    if (hit != inline_card.hovered_inline) inline_card.hovered_inline = hit;
    schedule_inline_card(cx);
}

void Editor::schedule_inline_card(EditorContext& cx) {
    auto& st = inline_card;
    const bool blocked = read_mode || !overlay.is_none() || pressing || !core.selection.is_collapsed();
    std::optional<InlineTarget> candidate;
    if (!blocked) candidate = st.pointer_on_card ? st.card_target : st.hovered_inline;
    switch (card_change(candidate, st.card_target, st.pending)) {
    case CardChange::Keep: return;
    case CardChange::Cancel:
        st.task.cancel();
        st.pending.reset();
        return;
    case CardChange::Show:
    case CardChange::Hide: break;
    }
    const bool show = candidate.has_value();
    // Hide is returned only while a card is shown, so card_target holds a value here.
    const InlineTarget target = show ? *candidate : *st.card_target;
    const fw::Duration delay = !show                                           ? INLINE_CARD_HIDE_DELAY
                               : core.reminder_at(target.first, target.second) ? REMINDER_CARD_DELAY
                                                                               : OBJECT_CARD_DELAY;
    st.pending = {show, target};
    st.task =
        cx.after(delay, [show, target](Editor& e, EditorContext& ecx) { e.show_inline_card_now(show, target, ecx); });
}

void Editor::show_inline_card_now(bool show, InlineTarget target, EditorContext& cx) {
    auto& st = inline_card;
    // Ignores a timer whose change was cancelled or replaced. A hide needs no matching target, as
    // it clears whichever card is shown.
    if (!st.pending || st.pending->first != show || (show && st.pending->second != target)) return;
    st.pending.reset();
    st.card_target = show ? std::optional<InlineTarget>(target) : std::nullopt;
    st.pointer_on_card = false;
    cx.notify();
}

// Hides at once, without the delay, and drops a waiting show as well.
void Editor::hide_inline_card(EditorContext& cx) {
    auto& st = inline_card;
    st.task.cancel();
    st.pending.reset();
    st.pointer_on_card = false;
    if (!st.card_target) return;
    st.card_target.reset();
    cx.notify();
}

}  // namespace velto::editor
