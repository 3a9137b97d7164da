// The link card: shown after the pointer rests 1 s on a link, kept while the
// pointer is on the link, the card or its more menu, and hidden 1 s after
// it has left them all. The more menu closes 0.2 s after it is left.

#include "src/editor/inline_card.hpp"
#include "src/editor/link/link.hpp"
#include "src/editor/page/page.hpp"
#include "src/editor/view.hpp"

namespace velto::editor {

namespace {

// Runs when the delay is over and acts only if its change is still the pending one. If link A was
// pending and B replaced it, A's callback finds another target and returns. A hide is matched by
// its kind alone.
void apply_pending(Editor& ed, bool show, LinkTarget target, EditorContext& cx) {
    auto& h = ed.link_hover;
    if (!h.pending || h.pending->first != show || (show && h.pending->second != target)) return;
    h.pending.reset();
    h.shown = show ? std::optional<LinkTarget>(target) : std::nullopt;
    h.card_shown = h.shown.has_value();
    if (show) ++h.cards_shown;
    // Flags belong to the card that was up until now. A Card flag left set would make
    // schedule_link_card go on holding the card with no pointer on it.
    h.hover = {};
    h.more_open = false;
    // A close timer started for the previous card must not shut the menu of the next one.
    h.menu_task.cancel();
    cx.notify();
}

void start_pending(Editor& ed, bool show, LinkTarget target, EditorContext& cx) {
    ed.link_hover.pending = {show, target};
    ed.link_hover.task = cx.after(
        LINK_CARD_DELAY, [show, target](Editor& e, EditorContext& ecx) { apply_pending(e, show, target, ecx); });
}

}  // namespace

// Block bounds are tested first, so text rectangles are computed just for blocks under the point.
// The result is the whole link, even where styling splits it: with runs 0..4 and 4..9 of one
// address, a hit on the second returns 0..9.
std::optional<LinkTarget> Editor::link_at_point(fw::Point point) const {
    for (const auto& [id, laid] : *layout) {
        if (!page::contains_inclusive(laid.bounds, point)) continue;
        const RichText* text = core.text_block(id);
        if (!text) continue;
        std::size_t at = 0;
        for (const auto& run : text->runs) {
            const std::size_t end = at + static_cast<std::size_t>(run.len);
            if (run.style.link)
                for (const fw::Bounds& r : laid.rects_for_range(at, end))
                    if (page::contains_inclusive(r, point))
                        if (auto range = link::link_range_at(*text, at))
                            return LinkTarget{id, range->start, range->end};
            at = end;
        }
    }
    return std::nullopt;
}

// No point means the pointer is over no link. The card is rescheduled even when the link is
// unchanged, as the overlay or the pressed state may differ since the last call.
void Editor::track_link_hover(std::optional<fw::Point> point, EditorContext& cx) {
    const auto hit = point ? link_at_point(*point) : std::nullopt;
    const std::optional<LinkTarget> hovered =
        link_hover.link ? std::optional<LinkTarget>(
                              LinkTarget{link_hover.link_block, link_hover.link->first, link_hover.link->second})
                        : std::nullopt;
    if (hit != hovered) {
        if (hit) {
            link_hover.link = text::ByteRange{hit->start, hit->end};
            link_hover.link_block = hit->block;
        } else {
            link_hover.link.reset();
        }
        cx.notify();
    }
    schedule_link_card(cx);
}

void Editor::schedule_link_card(EditorContext& cx) {
    auto& h = link_hover;
    std::optional<LinkTarget> desired;
    const bool blocked = overlay.is<popover::LinkPanel>() || pressing;
    if (!blocked) {
        // On the card or its menu the shown target stays wanted, so a link lying beneath them
        // can't take over.
        if (h.over(LinkCardPart::Card) || h.over(LinkCardPart::MoreMenu)) desired = h.shown;
        else if (h.link) desired = LinkTarget{h.link_block, h.link->first, h.link->second};
    }
    switch (card_change(desired, h.shown, h.pending)) {
    case CardChange::Cancel:
        h.task.cancel();
        h.pending.reset();
        break;
    // A running timer is left alone, so further pointer moves don't restart its delay.
    case CardChange::Keep: break;
    // Show relies on a desired target and Hide on a shown one; card_change has to guarantee both,
    // since they are dereferenced here.
    case CardChange::Show: start_pending(*this, true, *desired, cx); break;
    case CardChange::Hide: start_pending(*this, false, *h.shown, cx); break;
    }
}

void Editor::set_link_hover(LinkCardPart part, bool hovered, EditorContext& cx) {
    auto& h = link_hover;
    h.hover[static_cast<std::size_t>(part)] = hovered;
    if (part == LinkCardPart::MoreButton || part == LinkCardPart::MoreMenu) {
        if (hovered) {
            h.menu_task.cancel();
            if (!h.more_open) {
                h.more_open = true;
                cx.notify();
            }
        } else if (!h.over(LinkCardPart::MoreButton) && !h.over(LinkCardPart::MoreMenu)) {
            // The delay lets the pointer cross from the button to the menu. The flags are read
            // again when it ends, because either part may have been entered meanwhile.
            h.menu_task = cx.after(LINK_MENU_CLOSE_DELAY, [](Editor& e, EditorContext& ecx) {
                const LinkHover& now = e.link_hover;
                if (now.over(LinkCardPart::MoreButton) || now.over(LinkCardPart::MoreMenu) || !now.more_open) return;
                e.link_hover.more_open = false;
                ecx.notify();
            });
        }
    }
    schedule_link_card(cx);
}

}  // namespace velto::editor
