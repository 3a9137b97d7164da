// The link panel's logic: opening it for the selection or a range, confirming
// an address (checked before the panel closes) and removing a link.

#include "core/i18n/i18n.hpp"
#include "core/utf8/utf8.hpp"
#include "src/editor/link/link.hpp"
#include "src/editor/view.hpp"

namespace velto::editor {

namespace {

using input::TextField;
using input::TextFieldEvent;

void focus_field(const fw::Entity<TextField>& field, bool select_all, std::uint64_t window_id, EditorContext& cx) {
    // The window lookup can give null; the field is then still updated, just without focus.
    auto* w = cx.app().window(window_id);
    (void)field.update(cx.app(), [&](TextField& f, fw::Context<TextField>& fcx) {
        if (w) f.focus_handle.focus(*w);
        if (select_all) f.update_select_all(fcx);
    });
}

}  // namespace

// The end of a link is exclusive: for a link at 3..8, offset 7 gives its address and offset 8
// gives none.
std::optional<std::string> Editor::link_url_at(TextPos pos) const {
    const RichText* text = core.text_block(pos.block);
    if (!text) return std::nullopt;
    auto range = link::link_range_at(*text, pos.offset);
    if (!range) return std::nullopt;
    return std::move(range->url);
}

void Editor::edit_link_at_selection(EditorContext& cx) {
    const auto sel = core.ordered_selection();
    if (core.is_code_block(sel.start_block)) return;
    core.block_selection.reset();
    // A link lives in one block, so a selection over several is cut to the first block, from its
    // start offset to the end of that text.
    if (sel.start_block != sel.end_block) {
        const RichText* text = core.text_block(sel.start_block);
        if (!text) return;
        open_link_panel(sel.start_block, sel.start_offset, text->len(), true, cx);
        return;
    }
    if (sel.start_offset == sel.end_offset) {
        if (const RichText* text = core.text_block(sel.start_block))
            if (auto range = link::link_range_at(*text, sel.start_offset)) {
                // A bare caret inside a link edits the whole link, and its text stays editable.
                open_link_panel(sel.start_block, range->start, range->end, false, cx);
                return;
            }
        // Outside a link the range is empty, so confirming inserts new text at the caret.
        open_link_panel(sel.start_block, sel.start_offset, sel.start_offset, false, cx);
        return;
    }
    open_link_panel(sel.start_block, sel.start_offset, sel.end_offset, true, cx);
}

void Editor::open_link_panel(BlockId block, std::size_t start, std::size_t end, bool keep_text, EditorContext& cx) {
    const RichText* rich = core.text_block(block);
    if (!rich) return;
    // Clamping comes before substr, which throws when the start lies past the end of the text.
    std::tie(start, end) = rich->clamp_range(start, end);
    std::string text = rich->text.substr(start, end - start);
    std::string url;
    // The address is filled in only if one link covers the whole range. With a link at 2..6, the
    // range 2..5 gets its address, while 2..9 starts with an empty field.
    if (auto range = link::link_range_at(*rich, start); range && range->end >= end) url = range->url;

    hide_link_card(cx);
    popover::LinkPanel panel{keep_text, block, start, end};
    panel.text = popover_field(
        "输入文本", [](Editor& ed, TextFieldEvent e, EditorContext& c) { ed.on_link_field_event(false, e, c); }, cx);
    panel.url = popover_field(
        "粘贴或输入链接", [](Editor& ed, TextFieldEvent e, EditorContext& c) { ed.on_link_field_event(true, e, c); },
        cx);
    for (const auto& [field, value] : {std::pair{&panel.text, &text}, std::pair{&panel.url, &url}}) {
        (void)field->entity.update(cx.app(), [&](TextField& f, fw::Context<TextField>& fcx) {
            f.font_size = 13;
            f.line_height = 20;
            // Tab and Shift-Tab switch between the two fields.
            f.tab_events = true;
            f.set_text(fcx, *value);
        });
    }
    // The address field gets the focus when the text is fixed or already differs from the address.
    // With an empty range, or a text that is its own address, the text field comes first.
    const auto focus = keep_text || (start != end && text != url) ? panel.url.entity : panel.text.entity;
    const bool select_all = !keep_text && start != end && text == url;
    // The opening values are kept so that confirming can tell an edit from no change. They are
    // moved only now, as the loop and the focus choice above still read them.
    panel.opening_text = std::move(text);
    panel.opening_url = std::move(url);
    overlay = std::move(panel);
    focus_field(focus, select_all, window_id, cx);
    cx.notify();
}

// Returns false while there is no panel or the address is refused, and true once the panel has
// closed, even if its block no longer exists.
bool Editor::confirm_link_panel(EditorContext& cx) {
    const auto* panel = overlay.as<popover::LinkPanel>();
    if (!panel) return false;
    const std::string url(utf8::trim_space(panel->url.entity.read(cx.app()).text));
    if (!link::is_valid_url(url)) return false;
    const bool keep_text = panel->url_only;
    std::string text = keep_text ? panel->opening_text : panel->text.entity.read(cx.app()).text;
    if (text.empty()) text = url;

    const auto close = [&] {
        close_popover();
        focus_self(cx);
        restart_cursor_blink(cx);
        cx.notify();
    };
    // Nothing was edited, so the panel closes without an undo step or a change mark.
    if (text == panel->opening_text && url == panel->opening_url) {
        close();
        return true;
    }
    // The address is completed and checked before anything closes, so a
    // refused one leaves the panel with what was typed.
    const std::string address = link::normalize_url(url);
    if (!link::looks_like_email(address) && !link::matches(link::Pattern::UrlFind, address)) {
        show_toast(ToastLevel::Error, i18n::tr(LINK_REFUSED_MESSAGE), cx);
        focus_field(panel->url.entity, false, window_id, cx);
        return false;
    }
    // panel points into the overlay, so everything needed from it is copied out before close()
    // runs.
    const BlockId block = panel->block;
    std::size_t start = panel->start;
    std::size_t end = panel->end;
    const bool retext = text != panel->opening_text;
    close();
    const RichText* rich = core.text_block(block);
    if (!rich) return true;
    std::tie(start, end) = rich->clamp_range(start, end);
    // The range is selected before the checkpoint is taken, and the edits follow it.
    core.selection = {{block, start}, {block, end}};
    core.checkpoint(EditKind::Structural);
    if (retext) {
        core.replace_text(block, start, end, text);
        // The link must span the new text: start 4 with a 10-byte text moves the end to 14,
        // whatever it was before.
        end = start + text.size();
    }
    // The block is looked up again, since replace_text has run after the earlier lookup.
    if (RichText* target = core.text_block_mut(block)) target->set_link(start, end, address);
    ++core.change_counter;
    core.changed = true;
    core.selection = Selection::caret({block, end});
    after_edit(cx);
    return true;
}

void Editor::remove_link(BlockId block, std::size_t start, std::size_t end, EditorContext& cx) {
    hide_link_card(cx);
    RichText* text = core.text_block_mut(block);
    // Leaving before the checkpoint means a missing block adds no undo step.
    if (!text) return;
    core.checkpoint(EditKind::Structural);
    // Fetched again so that the edit doesn't depend on a pointer taken before the checkpoint.
    text = core.text_block_mut(block);
    std::tie(start, end) = text->clamp_range(start, end);
    text->remove_link(start, end);
    ++core.change_counter;
    core.changed = true;
    after_edit(cx);
}

}  // namespace velto::editor
