// The link card over a hovered link: its address, edit, remove and a more
// menu that copies the address. When it shows and hides is the editor's
// link-hover logic; this draws it and reports the pointer back.

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "src/editor/link/elements.hpp"
#include "src/editor/link/link.hpp"
#include "src/editor/overlays/link_placement.hpp"
#include "src/editor/overlays/link_popovers.hpp"
#include "src/editor/overlays/overlays.hpp"
#include "src/editor/overlays/steps.hpp"

namespace velto::overlays {

namespace {

using editor::LinkTarget;

// The step draws a card for the link in `link_hover.shown`, provided that no other overlay is open
// and the text still has a link at that place. Position and address are taken afresh from the
// layout and the document on every pass, while the buttons act on the hovered target's own range.
// Card, more button and menu each report the pointer to the editor's hover logic as separate
// parts. The menu's open flag also lives in `link_hover`: the more button sets it, copying clears
// it, and the next draw follows it.
constexpr float MENU_TOP = 34;
// Both menu offsets count from the card, not the window: the menu is an absolute child of the
// card's relative bar.
constexpr float MENU_LEFT = 272;
constexpr auto FADE = std::chrono::milliseconds(150);

// Reports entering as well as leaving, with the part's name, so the editor can tell a pointer that
// moved from the card to its menu from one that left both.
auto hover_region(editor::LinkCardPart part, EditorContext& cx) {
    return cx.listener([part](Editor& e, const bool& inside, fw::Window&, EditorContext& ecx) {
        e.set_link_hover(part, inside, ecx);
    });
}

// Adapts an action that needs just the editor and its context to the click listener's longer
// signature; `fn` is copied into the listener because it runs later.
template <class Fn>
auto click(EditorContext& cx, Fn fn) {
    return cx.listener([fn](Editor& e, const fw::ClickEvent&, fw::Window&, EditorContext& ecx) { fn(e, ecx); });
}

fw::Div card_button(std::string_view id, std::string_view icon) {
    return link::icon_button(fw::ElementId(std::string(id)))
        .child(editor_ui::icon(icon, 18, ui::fw_color(theme::token_text_code())));
}

fw::Div more_menu(const std::string& url, EditorContext& cx) {
    auto copy = link::icon_menu_row("lc-copy", "globe", i18n::tr("复制原始网页链接"));
    // The address is captured as a copy, since the string passed in belongs to the drawing pass
    // and the click comes after it.
    copy.on_click(click(cx, [url](Editor& e, EditorContext& ecx) { copy_link_address(e, url, ecx); }));
    return editor_ui::swallow_presses(editor_ui::popover_panel()
                                          .id("link-card-more")
                                          .absolute()
                                          .top(MENU_TOP)
                                          .left(MENU_LEFT)
                                          .w(200)
                                          .p_y(8)
                                          .flex()
                                          .flex_col()
                                          .on_hover(hover_region(editor::LinkCardPart::MoreMenu, cx))
                                          .child(std::move(copy)));
}

fw::Div card(const LinkTarget& target, const std::string& url, bool menu_open, EditorContext& cx) {
    auto address = fw::div().w(184).h(24).flex_none().p_x(6).flex().flex_row().items_center().child(
        fw::div()
            .ml(4)
            .pr(4)
            .flex_1()
            .min_w(fw::px(0))
            .overflow_hidden()
            .whitespace_nowrap()
            .text_ellipsis()
            .text_size(13)
            .text_color(ui::fw_color(theme::token_text_caption()))
            .child(url));
    auto edit = card_button("lc-edit", "pen-line");
    // Edit and remove each capture the whole target by value: the hover state may name another
    // link, or none, by the time the click arrives.
    edit.on_click(click(cx, [target](Editor& e, EditorContext& ecx) {
        e.open_link_panel(target.block, target.start, target.end, false, ecx);
    }));
    auto remove = card_button("lc-remove", "unlink");
    remove.on_click(click(
        cx, [target](Editor& e, EditorContext& ecx) { e.remove_link(target.block, target.start, target.end, ecx); }));
    auto more = card_button("lc-more", "layout-grid");
    // Keeps the button filled while its menu is open, even after the pointer has moved on to the
    // menu.
    if (menu_open) more.bg(ui::fw_color(theme::token_fill_hover_strong()));
    more.on_hover(hover_region(editor::LinkCardPart::MoreButton, cx))
        .on_click(click(cx, [](Editor& e, EditorContext& ecx) {
            // Sets the flag and does not toggle it, so a second click leaves the menu open.
            // `notify` is what asks for the draw that shows it.
            e.link_hover.more_open = true;
            ecx.notify();
        }));

    auto bar = editor_ui::popover_panel()
                   .id("link-card")
                   .relative()
                   .w(LINK_CARD_WIDTH)
                   .h(LINK_CARD_HEIGHT)
                   .p(8)
                   .flex()
                   .flex_row()
                   .items_center()
                   .on_hover(hover_region(editor::LinkCardPart::Card, cx))
                   .child(std::move(address))
                   .child(ui::tooltip(std::move(edit), "编辑链接", std::nullopt))
                   .child(ui::tooltip(std::move(remove), "移除链接", std::nullopt))
                   .child(fw::div().ml(8).w(1).h(18).flex_none().bg(ui::fw_color(theme::token_line_divider())))
                   .child(std::move(more));
    // Being a child of the card, the menu moves with it and takes part in its fade.
    if (menu_open) bar.child(more_menu(url, cx));
    return editor_ui::swallow_presses(std::move(bar));
}

}  // namespace

// Writes the address, reads the clipboard back and chooses the toast by what it finds, so the
// write has to come before the read.
void copy_link_address(Editor& ed, const std::string& url, EditorContext& cx) {
    cx.app().write_to_clipboard(fw::ClipboardItem::from_text(url));
    // The platform's write reports nothing; what is on the clipboard now tells.
    const auto back = cx.app().read_from_clipboard();
    // Success needs the very same text back; an empty clipboard or different content shows the
    // failure message.
    const bool copied = back && back->text() == url;
    // The menu closes whether or not the copy worked.
    ed.link_hover.more_open = false;
    ed.show_toast(copied ? editor::ToastLevel::Success : editor::ToastLevel::Error,
                  i18n::tr(copied ? LINK_COPIED_MESSAGE : LINK_COPY_FAILED_MESSAGE), cx);
    cx.notify();
}

}  // namespace velto::overlays

namespace velto::overlays::steps {

void link_card(Editor& ed, fw::Window& window, EditorContext& cx, Out& out) {
    // With any overlay open, such as the link panel that the edit button opens, the card is not
    // drawn even if the hover state still names a link.
    if (!ed.link_hover.shown || !ed.overlay.is_none()) return;
    const editor::LinkTarget target = *ed.link_hover.shown;
    // A target whose text changed under it draws nothing until the hover
    // logic replaces it.
    const model::RichText* text = ed.core.text_block(target.block);
    if (!text) return;
    // The address shown comes from this range, so the card follows the document's present link and
    // not a copy made when the hover began.
    const auto range = link::link_range_at(*text, target.start);
    if (!range) return;
    const ResolvedAnchor anchor = record_anchor(ed, {AnchorKind::TextPosition, 0, target.block, target.start});
    const auto laid = ed.layout->find(target.block);
    // The anchor gives only the start; the rectangles of the whole range need the block's own
    // layout, so both must be there.
    if (!anchor.found || laid == ed.layout->end()) return;
    // The target was stored on an earlier event and the text may have become shorter since, so its
    // range is fitted to the present text before the layout is asked for rectangles.
    const auto [start, end] = text->clamp_range(target.start, target.end);
    const auto rects = laid->second.rects_for_range(start, end);
    const auto place = link_card_placement(rects, ed.page_list->viewport().top(), *ed.layer_origin);
    // The placement can find no spot for these rectangles; the card is then left out of this frame
    // and the hover state stays as it is.
    if (!place) return;

    // Keyed by the shown-cards count, the fade runs once per shown card.
    const fw::ElementId fade("link-card-fade", static_cast<std::int64_t>(ed.link_hover.cards_shown));
    const float opacity = fw::animation_progress(window, fade, FADE, false);
    auto faded = card(target, range->url, ed.link_hover.more_open, cx).opacity(opacity);
    out.push_back(anchored_popover(place->at.x, place->at.y, place->corner, fw::into_any(std::move(faded))));
}

}  // namespace velto::overlays::steps
