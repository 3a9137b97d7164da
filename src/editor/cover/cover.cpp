// The document cover across the top of the page: the image placed by the
// cover geometry, the drag hint while repositioning, and the buttons that
// open the cover menu or end the repositioning. The natural size comes from
// the file's header alone; the image itself is decoded by the image element
// off the UI thread.

#include "core/i18n/i18n.hpp"
#include "core/media/media.hpp"
#include "core/store/files.hpp"
#include "core/theme/theme.hpp"
#include "src/editor/header_handlers.hpp"
#include "src/editor/view.hpp"
#include "src/ui/widgets.hpp"

namespace velto::editor {

namespace {

fw::Point position_of(const model::DocumentCover& c) { return {c.x, c.y}; }

}  // namespace

// Remembers the size of the last source asked for, since render_cover calls this on each render
// and would otherwise read the file every time. A failed read is cached as an empty size too, so
// an unreadable image is not tried again while the entry stays.
std::optional<fw::Size> Editor::cover_natural_size(const std::string& source) {
    if (cover_ui.size_cache && cover_ui.size_cache->first == source) return cover_ui.size_cache->second;
    std::optional<fw::Size> size;
    if (auto path = store::resolve_local_path(source))
        if (auto info = image::read_image_info(*path))
            size = fw::Size{static_cast<float>(info->width), static_cast<float>(info->height)};
    cover_ui.size_cache = {source, size};
    return size;
}

// Needs a document with a cover, as it is dereferenced unchecked. Besides drawing, it refreshes
// cover_ui.geometry, which start_cover_drag and drag_cover then use; their results refer to the
// layout of the latest render.
fw::AnyElement Editor::render_cover(fw::Window& window, EditorContext& cx) {
    const model::DocumentCover& doc_cover = *core.document.cover;
    const auto natural = cover_natural_size(doc_cover.path);
    // Unknown dimensions are stored as 0, and natural_known tells the geometry code not to take
    // them as real.
    cover_ui.geometry.natural_known = natural.has_value();
    cover_ui.geometry.image_width = natural ? natural->width : 0;
    cover_ui.geometry.image_height = natural ? natural->height : 0;
    // Both paddings are included, so the cover spans the page and not just the text column.
    cover_ui.geometry.box_width = page_layout.left_padding + page_layout.content_width + page_layout.right_padding;
    cover_ui.geometry.box_height = cover::box_height(window.viewport_size().height);
    const bool repositioning = cover_ui.edit.repositioning();
    // During repositioning the unsaved position is drawn; the document keeps its old one until
    // confirm_cover.
    const fw::Point position = repositioning ? cover_ui.edit.current : position_of(doc_cover);

    // The group name lets hovering anywhere on the cover reveal the buttons, and overflow_hidden
    // cuts off the parts of the image outside the box.
    auto box = fw::div()
                   .id("doc-cover")
                   .group("doc-cover")
                   .relative()
                   .w(cover_ui.geometry.box_width)
                   .h(cover_ui.geometry.box_height)
                   .overflow_hidden()
                   .bg(ui::fw_color(theme::token_color(theme::UiToken::bg_overlay)));
    if (repositioning)
        (void)box.cursor(cover_ui.edit.state == cover::CoverEdit::DRAGGING ? fw::CursorStyle::ClosedHand
                                                                           : fw::CursorStyle::OpenHand);
    // Without a placement or a resolvable path the box is drawn with its background alone, and the
    // buttons still work, so the cover can be changed. Fill is enough because place has already
    // fixed the width and height.
    if (auto placed = cover::place(cover_ui.geometry, position))
        if (auto path = store::resolve_local_path(doc_cover.path))
            box.child(fw::img(*path)
                          .object_fit(fw::ObjectFit::Fill)
                          .absolute()
                          .left(placed->left)
                          .top(placed->top)
                          .w(placed->width)
                          .h(placed->height));
    // The hint goes away with the first actual movement. Ending a drag does not clear moved, so it
    // stays away until repositioning is started anew.
    if (repositioning && !cover_ui.edit.moved)
        box.child(fw::div().absolute().inset(0).flex().items_center().justify_center().child(
            fw::div()
                .p_y(6)
                .p_x(12)
                .rounded(8)
                .bg(ui::fw_color(theme::adapt_color(theme::Hsla{0.6111111f, 0.0697674f, 0.0843137f, 0.72f})))
                .text_size(12)
                .line_height(18)
                .text_color(fw::white())
                .child(fw::text(std::string(i18n::tr("拖拽以调整图片的位置"))))));
    if (read_mode) {
        box.child(fw::div().absolute().inset(0));
    } else {
        // The press handler captures this value, so it toggles according to what was on screen
        // when the button was drawn. The menu and the panel both count as open.
        const bool menu_open = overlay.is<popover::CoverMenu>() || overlay.is<popover::CoverPanel>();
        auto buttons = fw::div().absolute().bottom(8).right(page_layout.right_padding).flex().items_center().gap(8);
        // Hidden by opacity only, so the edit button is still laid out and cover_anchor still gets
        // its bounds. With a menu open or while repositioning, the buttons stay visible without
        // hovering.
        if (!repositioning && !menu_open)
            (void)buttons.opacity(0).group_hover("doc-cover", [](fw::StyleRefinement s) { return s.opacity(1); });
        if (!repositioning) {
            buttons.child(
                ui::secondary_button("cover-edit", i18n::tr("编辑封面"))
                    .on_bounds([anchor = cover_anchor](fw::Bounds b, fw::Window&, fw::App&) { *anchor = b; })
                    .on_mouse_down(fw::MouseButton::Left, cx.listener([menu_open](Editor& ed, const fw::MouseDownEvent&,
                                                                                  fw::Window&, EditorContext& ecx) {
                        // Without this the press would go on to the cover box, where
                        // start_cover_drag closes the popover that was just opened.
                        ecx.app().stop_propagation();
                        if (menu_open) ed.overlay = popover::None{};
                        else ed.overlay = popover::CoverMenu{};
                        ecx.notify();
                    })));
        } else {
            buttons.child(
                ui::secondary_button("cover-cancel", i18n::tr("取消"))
                    .on_mouse_down(fw::MouseButton::Left, cx.listener([](Editor& ed, const fw::MouseDownEvent&,
                                                                         fw::Window&, EditorContext& ecx) {
                        ecx.app().stop_propagation();
                        ed.cancel_cover(ecx);
                    })));
            buttons.child(
                ui::primary_button("cover-confirm", i18n::tr("确认"))
                    .on_mouse_down(fw::MouseButton::Left, cx.listener([](Editor& ed, const fw::MouseDownEvent&,
                                                                         fw::Window&, EditorContext& ecx) {
                        ecx.app().stop_propagation();
                        ed.confirm_cover(ecx);
                    })));
        }
        box.child(std::move(buttons));
    }
    box.on_mouse_down(fw::MouseButton::Left,
                      cx.listener([](Editor& ed, const fw::MouseDownEvent& e, fw::Window&, EditorContext& ecx) {
                          ed.start_cover_drag(e.position, ecx);
                      }));
    return fw::into_any(std::move(box));
}

void Editor::start_cover_reposition(EditorContext& cx) {
    if (!core.document.cover) return;
    // A fresh CoverEdit clears moved and the data of any earlier drag. start and current begin
    // equal, so confirm_cover can compare where the image was with where it ended.
    cover_ui.edit = cover::CoverEdit{};
    cover_ui.edit.state = cover::CoverEdit::REPOSITIONING;
    cover_ui.edit.start = cover_ui.edit.current = position_of(*core.document.cover);
    close_popover();
    cx.notify();
}

// Runs for any left press that reaches the cover, so outside repositioning its effect is to close
// an open popover.
void Editor::start_cover_drag(fw::Point at, EditorContext& cx) {
    cx.app().stop_propagation();
    close_popover();
    if (cover_ui.edit.repositioning()) {
        if (auto placed = cover::place(cover_ui.geometry, cover_ui.edit.current)) {
            cover_ui.edit.state = cover::CoverEdit::DRAGGING;
            // The press point and the image offset at that moment stay fixed for the whole drag;
            // drag_to gets them along with each new pointer position.
            cover_ui.edit.press = at;
            cover_ui.edit.offset_at_press = cover::offset_of(*placed);
        }
    }
    cx.notify();
}

void Editor::drag_cover(const fw::MouseMoveEvent& e, EditorContext& cx) {
    // A move without the left button means the release was not seen, for instance outside the
    // window, so the drag ends here. With no drag under way end_cover_drag returns at once.
    if (e.pressed_button != fw::MouseButton::Left) {
        end_cover_drag(cx);
        return;
    }
    if (cover_ui.edit.state != cover::CoverEdit::DRAGGING) return;
    if (auto position = cover::drag_to(cover_ui.geometry, cover_ui.edit, e.position)) {
        cover_ui.edit.current = *position;
        cover_ui.edit.moved = true;
        cx.notify();
    }
}

void Editor::end_cover_drag(EditorContext& cx) {
    if (cover_ui.edit.state != cover::CoverEdit::DRAGGING) return;
    // Goes back to repositioning, not to OFF, and keeps current, so the user can drag several
    // times before confirming.
    cover_ui.edit.state = cover::CoverEdit::REPOSITIONING;
    cx.notify();
}

void Editor::cancel_cover(EditorContext& cx) {
    // Has to be read before the state is overwritten. Nothing needs restoring, since dragging
    // changed only cover_ui.edit and never the document.
    const bool was = cover_ui.edit.repositioning();
    cover_ui.edit.state = cover::CoverEdit::OFF;
    if (was) cx.notify();
}

void Editor::confirm_cover(EditorContext& cx) {
    const bool was = cover_ui.edit.repositioning();
    cover_ui.edit.state = cover::CoverEdit::OFF;
    if (!was || !core.document.cover) {
        cx.notify();
        return;
    }
    // An empty result means there is nothing to store, so no undo step is made. Otherwise a copy
    // of the cover is changed: editing the document's own in place would make set_cover see no
    // difference and return early.
    if (auto position = cover_position_to_store(cover_ui.edit.start, cover_ui.edit.current)) {
        model::DocumentCover moved = *core.document.cover;
        moved.x = position->x;
        moved.y = position->y;
        set_cover(moved, cx);
    }
    cx.notify();
}

// Replaces the cover, or removes it when given an empty value. Any repositioning ends first, even
// if the cover turns out to be unchanged.
void Editor::set_cover(std::optional<model::DocumentCover> cover, EditorContext& cx) {
    cover_ui.edit.state = cover::CoverEdit::OFF;
    // An equal cover adds no undo step and does not mark the document as changed.
    if (core.document.cover == cover) return;
    // The checkpoint must come before the assignment, so that it is taken while the document still
    // has the old cover.
    core.checkpoint(EditKind::Structural);
    core.document.cover = std::move(cover);
    ++core.change_counter;
    core.changed = true;
    after_edit(cx);
}

}  // namespace velto::editor
