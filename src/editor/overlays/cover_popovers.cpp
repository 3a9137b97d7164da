/*
 * Builds the two floating surfaces for the document's cover, a short menu and a tabbed panel, and
 * carries out what their rows and buttons do. The steps at the end place each surface below the
 * cover anchor and add nothing while there is none. Press handlers change the editor's open
 * popover or its cover and then notify, so the next render rebuilds the surfaces from that state.
 * Gallery thumbnails live in an app-wide cache that rendering itself fills: the first request for
 * a name starts a background decode, and its completion refreshes the windows.
 */
#include "src/editor/overlays/cover_popovers.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "framework/assets/assets.hpp"
#include "src/editor/cover/cover_buttons.hpp"
#include "src/editor/overlays/editor_ui.hpp"
#include "src/editor/overlays/overlays.hpp"
#include "src/editor/overlays/steps.hpp"

namespace velto::overlays {

namespace {

// Fits four thumbnails to a row: each takes 118 plus 6 on either side, and with the row's left
// padding of 10 that makes 4 × 130 + 10 = 530.
constexpr float PANEL_WIDTH = 540;
constexpr float MENU_ROOM = 360;  // wider than the menu in any language
// These values are kept in popover::CoverPanel's tab. cover_panel reads anything other than
// UPLOAD_TAB as the gallery.
constexpr std::uint8_t GALLERY_TAB = 0;
constexpr std::uint8_t UPLOAD_TAB = 1;

// The decoded thumbnails, shared by every editor of the app. A name present
// with no bitmap is still decoding or could not be decoded.
struct CoverThumbnails {
    // Keyed by cover name, such as "aurora-3". Nothing here erases an entry, so a name that failed
    // to decode keeps its null and is not tried again.
    std::unordered_map<std::string, std::shared_ptr<const fw::Bitmap>> decoded;
};

std::string thumbnail_path(std::string_view name) { return "covers/thumb/" + std::string(name) + ".jpg"; }

// Runs during rendering, so it returns at once with whatever the cache holds. A null result tells
// gallery_thumb to draw the plain tile.
std::shared_ptr<const fw::Bitmap> thumbnail(std::string_view name, fw::App& app) {
    if (!app.has_global<CoverThumbnails>()) app.set_global(CoverThumbnails{});
    auto& decoded = app.global<CoverThumbnails>().decoded;
    const std::string key(name);
    if (auto it = decoded.find(key); it != decoded.end()) return it->second;
    // Stored before the load and the decode, so the next render stops at the lookup above. Without
    // it each render would start another job for the same name until the first one finished.
    decoded[key] = nullptr;
    auto bytes = fw::assets::load(thumbnail_path(name));
    auto decoder = fw::image_decoder();
    if (!bytes || !decoder) return nullptr;
    // Embedded bytes live as long as the program, so the job may read them.
    const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // Decoding happens in the job, which captures no app state. Only the second callback, which is
    // handed the app, writes to the cache.
    app.background(
           [view, decoder]() -> std::shared_ptr<const fw::Bitmap> {
               auto bitmap = decoder(view);
               if (!bitmap) return nullptr;
               return std::make_shared<const fw::Bitmap>(std::move(*bitmap));
           },
           [key](std::shared_ptr<const fw::Bitmap> bitmap, fw::App& a) {
               if (!bitmap || !a.has_global<CoverThumbnails>()) return;
               a.global<CoverThumbnails>().decoded[key] = std::move(bitmap);
               // The cache belongs to no single editor, so any window may be showing a tile for
               // this name. A window handle may no longer resolve, hence the check.
               for (auto h : a.windows())
                   if (fw::Window* w = a.window(h.id())) w->refresh();
           })
        .detach();
    return nullptr;
}

// Has three rows when the document has a cover whose natural size is known, otherwise two. The
// panel swallows presses that miss a row, such as those in its 8 px padding, so they do not reach
// the page and close the menu.
fw::Div cover_menu(Editor& ed, EditorContext& cx) {
    auto menu = editor_ui::swallow_presses(editor_ui::popover_panel().id("cover-menu").pt(8).pb(8));
    menu.child(on_left_press(cover_menu_item("cover-pick", "image", i18n::tr("选择图片")), cx, open_cover_panel));
    // The header draws after this layer, so its record of the size is a
    // frame old here: ask the cache it fills instead.
    if (ed.core.document.cover && ed.cover_natural_size(ed.core.document.cover->path))
        menu.child(on_left_press(cover_menu_item("cover-move", "move", i18n::tr("调整图片位置")), cx,
                                 [](Editor& e, EditorContext& c) { start_cover_reposition(e, c); }));
    menu.child(on_left_press(cover_menu_item("cover-remove", "trash-2", i18n::tr("移除封面")), cx, remove_cover));
    return menu;
}

// Pointing at the button turns its label from the caption colour, inherited from the action group,
// to the theme's text colour. An icon inside keeps the colour it was built with.
fw::Div header_button(fw::ElementId id) {
    auto button = fw::div().id(std::move(id)).h(26).p_x(6).flex().flex_row().items_center().rounded(4).cursor_pointer();
    return style::active_bg_theme(style::hover_fill_strong(std::move(button)));
}

fw::Div panel_header(std::uint8_t tab, EditorContext& cx) {
    const fw::Hsla caption = ui::token_color(theme::UiToken::text_caption);
    auto tabs = fw::div().h_full().flex().flex_row().items_center();
    tabs.child(cover::cover_tab(cx, "cover-tab-gallery", i18n::tr("官方图库"), tab == GALLERY_TAB, GALLERY_TAB));
    tabs.child(cover::cover_tab(cx, "cover-tab-upload", i18n::tr("本地上传"), tab == UPLOAD_TAB, UPLOAD_TAB));

    auto actions = fw::div().h_full().flex().flex_row().items_center().text_color(caption);
    // Random choice draws on the built-in covers, so the button and its divider appear with the
    // gallery only; removal is offered on both tabs.
    if (tab == GALLERY_TAB) {
        actions.child(on_left_press(header_button("cover-random")
                                        .child(editor_ui::icon("shuffle", 16, caption).mr(4))
                                        .child(std::string(i18n::tr("随机"))),
                                    cx, random_cover));
        actions.child(fw::div().w(1).h(16).ml(10).mr(10).bg(ui::fw_color(theme::token_line_divider())));
    }
    actions.child(
        on_left_press(header_button("cover-panel-remove").child(std::string(i18n::tr("移除"))), cx, remove_cover));

    return fw::div()
        .flex_none()
        .h(44)
        .p_x(16)
        .flex()
        .flex_row()
        .justify_between()
        .border_b(1)
        .border_color(ui::fw_color(theme::token_line_divider()))
        .text_size(13)
        .text_color(ui::fw_color(theme::token_text()))
        .child(std::move(tabs))
        .child(std::move(actions));
}

fw::Div upload_tab(EditorContext& cx) {
    auto button = fw::div()
                      .id("cover-upload")
                      .min_w(270)
                      .p_x(16)
                      .rounded(9)
                      .text_size(13)
                      .line_height(30)
                      .font_weight(600)
                      .text_center()
                      .bg(ui::fw_color(theme::token_primary()))
                      .shadow(ui::fw_shadows(theme::shadow_xs()))
                      .text_color(fw::white())
                      .cursor_pointer()
                      .child(std::string(i18n::tr("上传图片")));
    button = style::active_bg_primary(style::hover_bg_primary(std::move(button)));
    // Grows to fill what the 44 px header leaves of the panel, with the button and the hint
    // centred in it.
    return fw::div()
        .flex_1()
        .flex()
        .flex_col()
        .items_center()
        .justify_center()
        .child(on_left_press(std::move(button), cx, upload_cover))
        .child(fw::div()
                   .mt(12)
                   .p_x(32)
                   .text_size(12)
                   .line_height(20)
                   .text_color(ui::token_color(theme::UiToken::text_caption))
                   .child(std::string(i18n::tr("推荐使用尺寸为 2,000 × 400 的图片，显示效果最佳"))));
}

// `number` has to differ between all thumbnails of the gallery, because both element ids here are
// made from it.
fw::Div gallery_thumb(std::int64_t number, const std::string& name, EditorContext& cx) {
    auto thumb =
        fw::div().id(fw::ElementId("cover-thumb", number)).relative().w(118).h(64).ml(6).mr(6).mb(10).cursor_pointer();
    if (auto bitmap = thumbnail(name, cx.app()))
        thumb.child(fw::img(bitmap).object_fit(fw::ObjectFit::Cover).size_full().rounded(6));
    else thumb.child(fw::div().size_full().rounded(6).bg(ui::token_color(theme::UiToken::fill_pressed)));
    // Lies over the picture or tile, so the border and the hover and pressed tints stay visible; a
    // background on the thumbnail itself would be covered by the picture. Its inset is measured
    // from the thumbnail, which is why that one is relative.
    auto mask = fw::div()
                    .id(fw::ElementId("cover-thumb-mask", number))
                    .absolute()
                    .inset(0)
                    .rounded(6)
                    .border(1)
                    .border_color(ui::token_color(theme::UiToken::swatch_border));
    thumb.child(style::active_bg_black_20(style::hover_bg_black_15(std::move(mask))));
    // The handler keeps its own copy of the name, since the caller's string is gone by the time of
    // a press.
    return on_left_press(std::move(thumb), cx, [name](Editor& e, EditorContext& c) { pick_gallery_cover(e, name, c); });
}

// Builds every group in full, including thumbnails scrolled out of view, so the first render of
// the gallery requests a decode for each built-in cover.
fw::Div gallery_tab(const std::shared_ptr<fw::ScrollHandle>& scroll, EditorContext& cx) {
    auto groups = fw::div().pb(2);
    for (std::size_t g = 0; g < cover::COVER_GROUPS.size(); ++g) {
        const cover::CoverGroup& group = cover::COVER_GROUPS[g];
        groups.child(fw::div()
                         .mt(2)
                         .mb(8)
                         .pl(16)
                         .h(22)
                         .text_size(12)
                         .line_height(22)
                         .font_weight(600)
                         .text_color(ui::token_color(theme::UiToken::text_caption))
                         .child(std::string(i18n::tr(group.label))));
        auto row = fw::div().flex().flex_row().flex_wrap().pl(10);
        // Asset numbers start at 1, so a group with asset "aurora" and count 3 yields "aurora-1"
        // to "aurora-3".
        for (std::uint32_t n = 1; n <= group.count; ++n) {
            const std::string name = std::string(group.asset) + "-" + std::to_string(n);
            // The third cover of the second group gets 100 × 1 + 3 = 103. Ids stay unique as long
            // as no group holds more than 100 covers; a 101st in the first group would share 101
            // with the second group's first.
            row.child(gallery_thumb(static_cast<std::int64_t>(100 * g + n), name, cx));
        }
        groups.child(std::move(row));
    }
    // The zero minimum height lets this area shrink below its content and scroll, instead of
    // pushing past the panel's fixed height.
    return fw::div()
        .id("cover-gallery")
        .flex_1()
        .min_h(0)
        .mt(10)
        .overflow_y_scroll()
        .track_scroll(scroll)
        .child(std::move(groups));
}

fw::AnyElement cover_panel(Editor& ed, fw::Window& window, const fw::Bounds& anchor, EditorContext& cx) {
    // Null when the open overlay is not the cover panel. The gallery is then shown with a fresh
    // scroll handle; otherwise the handle stored in the overlay carries the scroll position from
    // one render to the next.
    const auto* open = ed.overlay.as<popover::CoverPanel>();
    const std::uint8_t tab = open && open->tab == UPLOAD_TAB ? UPLOAD_TAB : GALLERY_TAB;
    const float room = window.viewport_size().height - anchor.bottom();
    auto panel = editor_ui::raised_panel()
                     .id("cover-panel")
                     .w(PANEL_WIDTH)
                     .h(cover_panel_height(room))
                     .flex()
                     .flex_col()
                     .overflow_hidden();
    panel = editor_ui::swallow_presses(std::move(panel));
    // The wheel scrolls the gallery and never the page beneath.
    panel.on_scroll_wheel(cx.listener([](Editor&, const fw::ScrollWheelEvent&, fw::Window&, EditorContext& c) {
        c.app().stop_propagation();
        c.notify();
    }));
    panel.child(panel_header(tab, cx));
    panel.child(tab == UPLOAD_TAB ? upload_tab(cx)
                                  : gallery_tab(open ? open->gallery.handle : fw::scroll_handle(), cx));
    return fw::into_any(std::move(panel));
}

}  // namespace

// A room of 400 gives 383. Below 137 the result stays at 120, which can exceed the room, and from
// 537 up it stays at 520.
float cover_panel_height(float room_below) { return std::clamp(room_below - 17, 120.0f, 520.0f); }

fw::Div cover_menu_item(fw::ElementId id, std::string_view icon, std::string_view label) {
    // The row's own press handler stops the press; a second listener here
    // would stop it before that handler ran.
    return editor_ui::menu_row(std::move(id))
        .pr(16)
        .occlude()
        .whitespace_nowrap()
        .child(editor_ui::icon(icon, 16, ui::rgb_color(0x2B2F36)))
        .child(fw::text(std::string(label)));
}

// Assigning the overlay replaces the menu with the panel in one step, on the gallery tab and with
// new scroll state.
void open_cover_panel(Editor& ed, EditorContext& cx) {
    ed.overlay = popover::CoverPanel{GALLERY_TAB};
    cx.notify();
}

// Checks the cover again because the menu row was built in an earlier render. With no cover it
// changes nothing and skips the notify.
void start_cover_reposition(Editor& ed, EditorContext& cx) {
    if (!ed.core.document.cover) return;
    ed.start_cover_reposition(cx);
    cx.notify();
}

// Shared by the menu row and the panel's header button, so it closes whichever of the two is open.
void remove_cover(Editor& ed, EditorContext& cx) {
    ed.close_popover();
    ed.set_cover(std::nullopt, cx);
    cx.notify();
}

// Closes the panel before asking for an image, so it is gone whatever comes of the choice.
void upload_cover(Editor& ed, EditorContext& cx) {
    ed.close_popover();
    ed.pick_cover_image(cx);
    cx.notify();
}

// Unlike removal and upload, this does not close the popover itself, and neither does
// pick_gallery_cover, so several covers can be tried in turn.
void random_cover(Editor& ed, EditorContext& cx) {
    ed.random_builtin_cover(cx);
    cx.notify();
}

void pick_gallery_cover(Editor& ed, std::string_view name, EditorContext& cx) {
    ed.set_builtin_cover(name, cx);
    cx.notify();
}

}  // namespace velto::overlays

namespace velto::overlays::steps {

void cover_menu(Editor& ed, fw::Window&, EditorContext& cx, Out& out) {
    if (!*ed.cover_anchor) return;
    // The floating holder gives its content no width, which would squeeze the
    // menu to its narrowest; inside a wide row the menu takes its rows' width,
    // pushed to the side the popover is aligned with.
    auto row = fw::div().w(MENU_ROOM).flex().flex_row();
    if (ed.core.document.cover) row.justify_end();
    // The qualifier is needed: inside steps, a plain cover_menu would name this step and hide the
    // builder.
    row.child(overlays::cover_menu(ed, cx));
    if (auto placed = ed.popover_below_anchor(fw::into_any(std::move(row)))) out.push_back(std::move(*placed));
}

void cover_panel(Editor& ed, fw::Window& window, EditorContext& cx, Out& out) {
    // Copied, so the panel is measured against the same bounds throughout the build.
    const auto anchor = *ed.cover_anchor;
    if (!anchor) return;
    if (auto placed = ed.popover_below_anchor(overlays::cover_panel(ed, window, *anchor, cx)))
        out.push_back(std::move(*placed));
}

}  // namespace velto::overlays::steps
