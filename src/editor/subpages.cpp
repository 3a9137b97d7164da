/*
 * Builds the sub-page block as a header chip with the open document's icon and title above a
 * bordered frame of rows, one per child page. Rendering only reads the editor; the frame's look
 * comes from frame_state, and the rows from the editor's sub-page list. A press on a row goes
 * through on_subpage_row_mouse_down, which emits an event and opens nothing itself.
 */
#include "src/editor/subpages.hpp"

#include <fmt/format.h>

#include "core/i18n/i18n.hpp"
#include "core/settings/settings.hpp"
#include "src/editor/blocks/detail.hpp"
#include "src/editor/render/icons.hpp"

namespace velto::render {

namespace {

using namespace detail;

enum class FrameState : std::uint8_t { Plain, Selected, MenuOpen };

// An open gutter menu wins over selection, so a block that is both shows the menu's ring. The
// selection set may be absent, which counts as not selected.
FrameState frame_state(const RenderPass& pass, BlockId id) {
    const editor::Editor& ed = *pass.editor;
    if (ed.overlay.is_gutter_menu_of(id)) return FrameState::MenuOpen;
    if (pass.selected_blocks && pass.selected_blocks->contains(id)) return FrameState::Selected;
    return FrameState::Plain;
}

// Has no size of its own: the callers set one to suit the line of text beside it, and flex_none
// keeps a long title from squeezing it.
fw::Div icon_box(const std::optional<std::string>& icon) {
    return fw::div().flex_none().p(2).flex().items_center().justify_center().child(document_icon(icon));
}

}  // namespace

fw::AnyElement document_icon(const std::optional<std::string>& icon) {
    // Only a missing value picks the drawn icon; a present but empty string still takes the text
    // path.
    if (!icon) return fw::into_any(editor_icon("doc", 16, tok(theme::UiToken::text_caption)));
    return fw::into_any(fw::div().text_size(16).line_height(18).child(fw::text(*icon)));
}

void on_subpage_row_mouse_down(const fw::WeakEntity<editor::Editor>& editor, const std::string& doc_id, fw::App& app) {
    // Checked before stopping the event, so a press that finds no editor goes on to other
    // handlers.
    if (!editor.upgrade()) return;
    app.stop_propagation();
    (void)editor.update(app, [&](editor::Editor&, editor::EditorContext& cx) {
        cx.emit(editor::EditorEvent{editor::event::OpenDocument{doc_id}});
    });
}

fw::AnyElement render_subpage_list(RenderPass& pass, BlockId block, fw::Window&) {
    const editor::Editor& ed = *pass.editor;
    const FrameState state = frame_state(pass, block);
    const fw::Hsla caption = tok(theme::UiToken::text_caption);

    // min_w(0) here and on the title lets both shrink below the text's natural width, which the
    // truncation needs.
    auto chip = fw::div().h(20).min_w(0).pr(4).rounded(4).flex().items_center();
    chip = style::hover_bg_theme(std::move(chip));
    chip.child(icon_box(ed.core.document.icon).w(20).h(20))
        .child(fw::div()
                   .text_size(12)
                   .line_height(20)
                   .text_color(caption)
                   .whitespace_nowrap()
                   .overflow_hidden()
                   .truncate()
                   .max_w(476)
                   .min_w(0)
                   .child(fw::text(settings::display_title(ed.core.document.title.text))));
    auto header = fw::div().min_h(24).mb(8).flex().flex_row().items_center().child(std::move(chip));

    const fw::Hsla border = state == FrameState::MenuOpen   ? tok(theme::UiToken::code_hover_ring)
                            : state == FrameState::Selected ? tok(theme::UiToken::primary)
                                                            : tok(theme::UiToken::button_border);
    auto frame =
        fw::div().id(piece_id("subpage-frame", block)).relative().p(4).rounded(5).border(1).border_color(border);
    // The ring is absolutely placed 3 px outside the frame, so opening the menu does not shift the
    // rows.
    if (state == FrameState::MenuOpen)
        frame.child(fw::div().absolute().top(-3).right(-3).bottom(-3).left(-3).rounded(8).border(2).border_color(
            tok(theme::UiToken::code_hover_ring)));
    if (ed.subpages.empty()) {
        frame.child(fw::div()
                        .id(piece_id("subpage-empty", block))
                        .h(240)
                        .flex()
                        .items_center()
                        .justify_center()
                        .text_size(13)
                        .line_height(20)
                        .text_color(caption)
                        .child(fw::text(std::string(i18n::tr("目录下暂无子页面")))));
    }
    for (const editor::SubPage& page : ed.subpages) {
        // The id joins block and page, because two such blocks in one document list the same pages
        // and would otherwise share row ids. The minimum height of 36 is one 22 px title line with
        // 7 px above and below; a second line makes the row grow.
        auto row = fw::div()
                       .id(fw::ElementId(fmt::format("subpage-{}-{}", block, page.id)))
                       .min_h(36)
                       .p_x(6)
                       .p_y(7)
                       .rounded(4)
                       .cursor_pointer()
                       .flex()
                       .flex_row()
                       .items_start();
        row = style::hover_bg_theme(std::move(row));
        // The listener outlives this render, so it copies the page id instead of referring to the
        // list entry, and its weak handle does not keep the editor alive.
        row.on_mouse_down(fw::MouseButton::Left,
                          [weak = pass.handle, id = page.id](const fw::MouseDownEvent&, fw::Window&, fw::App& app) {
                              on_subpage_row_mouse_down(weak, id, app);
                          });
        // The icon box is as high as one title line, and the row aligns to its start, so the icon
        // stays beside the first line when the title wraps to two.
        row.child(icon_box(page.icon).w(20).h(22).mr(6))
            .child(fw::div()
                       .flex_grow()
                       .flex_shrink()
                       .flex_basis(0)
                       .min_w(0)
                       .text_size(15)
                       .line_height(22)
                       .text_color(tok(theme::UiToken::text))
                       .line_clamp(2)
                       .overflow_hidden()
                       .child(fw::text(settings::display_title(page.title))));
        frame.child(std::move(row));
    }
    return fw::into_any(fw::div().max_w(720).child(std::move(header)).child(std::move(frame)));
}

}  // namespace velto::render
