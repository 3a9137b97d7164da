#pragma once
// The hover card of inline objects (reminders, buttons, file chips): which
// object the pointer rests on, which card shows, and the one timer that
// shows or hides it. The link card follows the same rule with its own
// delays, so the decision is a pure function over plain values.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/model/model.hpp"
#include "framework/app/app.hpp"

namespace velto::editor {

// An inline object: its block and the byte offset of its U+FFFC.
using InlineTarget = std::pair<model::BlockId, std::size_t>;

inline constexpr fw::Duration REMINDER_CARD_DELAY = std::chrono::milliseconds(600);
inline constexpr fw::Duration OBJECT_CARD_DELAY = std::chrono::milliseconds(200);
inline constexpr fw::Duration INLINE_CARD_HIDE_DELAY = std::chrono::milliseconds(300);

struct InlineCardState {
    std::optional<InlineTarget> hovered_inline;
    std::optional<InlineTarget> card_target;
    // A show (true, with its target) or a hide waiting for `task`.
    std::optional<std::pair<bool, InlineTarget>> pending;
    fw::Task task;
    bool pointer_on_card = false;
};

enum class CardChange : std::uint8_t { Keep, Cancel, Show, Hide };

// What a hover card's timer should do now. `candidate` is what the pointer
// asks for (none while blocked), `shown` the card on screen. A pending
// change of the same kind for the same target is kept, so pointer moves do
// not restart its delay.
template <class T>
CardChange card_change(const std::optional<T>& candidate, const std::optional<T>& shown,
                       const std::optional<std::pair<bool, T>>& pending) {
    if (!candidate) {
        if (!shown) return CardChange::Cancel;
        return pending && !pending->first ? CardChange::Keep : CardChange::Hide;
    }
    if (candidate == shown) return CardChange::Cancel;
    return pending && pending->first && pending->second == *candidate ? CardChange::Keep : CardChange::Show;
}

}  // namespace velto::editor
