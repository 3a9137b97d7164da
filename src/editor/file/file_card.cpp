// A file card block on the page: the compact card, the audio card or the
// preview frame, with its highlight, its presses and its rectangle
// recorders. The disk is never touched here: unknown paths are queued for
// the probe that runs after the frame.

#include <algorithm>
#include <cmath>
#include <string>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "src/editor/blocks/block.hpp"
#include "src/editor/blocks/detail.hpp"
#include "src/editor/file/file_view.hpp"
#include "src/editor/overlays/editor_ui.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"

namespace velto::editor {

namespace fs = std::filesystem;

namespace {

using render::detail::piece_id;
using render::detail::stop_and_update;
using render::detail::tok;
using theme::UiToken;

// The local file of a card's source: none for a token or an address.
std::optional<fs::path> card_path(const model::MediaSource& source) { return file::local_path(source); }

// Plain and any value not listed share the return after the switch, so the border has a colour in
// every case. Hovered is the one state given as a fixed value instead of a theme token.
fw::Hsla highlight_color(file::FileCardHighlight h) {
    switch (h) {
    case file::FileCardHighlight::Selected: return tok(UiToken::primary);
    case file::FileCardHighlight::MenuOpen: return tok(UiToken::code_hover_ring);
    case file::FileCardHighlight::Hovered: return ui::fw_color(theme::rgb_color(0xC9CACB));
    case file::FileCardHighlight::Plain: break;
    }
    return tok(UiToken::button_border);
}

// The shadow is black in both appearances and only its strength changes: 0.15 on dark, where a
// fainter one would hardly show, and 0.05 on light. The appearance is read on each call, so a
// theme switch shows on the next frame.
std::vector<fw::BoxShadow> card_shadow() {
    const bool dark = theme::dark_appearance();
    return {fw::BoxShadow{fw::Hsla{0, 0, 0, dark ? 0.15f : 0.05f}, {0, 1}, 1.5f, 0}};
}

// Drawn as an absolute child with negative offsets, so it reaches past the parent's edges without
// moving anything in the layout. The parent must be positioned and must not clip its overflow. The
// radius of 7 is the card's 5 plus the offset of 2, which keeps the two curves parallel.
fw::Div outline_ring() {
    return fw::div()
        .absolute()
        .top(-2)
        .right(-2)
        .bottom(-2)
        .left(-2)
        .border(1)
        .border_color(tok(UiToken::code_hover_ring))
        .rounded(7);
}

// An invisible cover of its parent that records the parent's bounds.
fw::Div recorder(std::shared_ptr<std::unordered_map<BlockId, fw::Bounds>> map, BlockId id) {
    // The callback holds its own share of the map, so the map outlives the frame that built the
    // element. A newer frame overwrites the entry of the same id, but nothing here erases one:
    // finding an id in the map does not prove that its card is still drawn.
    return fw::div().absolute().top(0).right(0).bottom(0).left(0).on_bounds(
        [map = std::move(map), id](fw::Bounds b, fw::Window&, fw::App&) { (*map)[id] = b; });
}

// The row spans the page and the card inside keeps its own width, so justification alone places
// the card. Left is also the fallback for any value not listed.
fw::Div outer_row(model::Alignment align) {
    auto row = fw::div().w_full().flex().flex_row().font_family(".SystemUIFont");
    switch (align) {
    case model::Alignment::Center: return std::move(row).justify_center();
    case model::Alignment::Right: return std::move(row).justify_end();
    case model::Alignment::Left: break;
    }
    return std::move(row).justify_start();
}

// The label is the untranslated key; it is looked up here, so callers must not translate it first.
// The element is consumed and comes back type-erased, which is why press handlers have to be
// attached before this call.
fw::AnyElement with_tooltip(fw::Div element, std::string_view label) {
    return fw::into_any(ui::tooltip(std::move(element), i18n::tr(label), std::nullopt));
}

// A single press without Shift on a card that already holds the caret (any
// first press in read mode) opens the preview; others go on to the page.
bool opens_on_press(const Editor& ed, BlockId id, const fw::MouseDownEvent& e, fw::Window& window) {
    // The second press of a double click arrives with a count of 2 and is refused, so a double
    // click asks for the preview at most once.
    if (e.click_count != 1 || e.modifiers.shift) return false;
    if (ed.read_mode) return true;
    const auto& sel = ed.core.selection;
    // With the caret in block 7, a press on card 9 finds head.block equal to 7 and returns false,
    // so the page moves the caret to 9. A separate later press finds 9 and opens. Because of the
    // focus test, a press that merely brings the focus back to the editor does not open anything.
    return ed.focused(window) && !ed.core.block_selection && !ed.core.cell_selection && sel.is_collapsed() &&
           sel.head.block == id;
}

// The press on the card itself; one that does not open leaves the event to
// the page, which puts the caret on the card.
auto card_press(fw::WeakEntity<Editor> weak, BlockId id, model::MediaSource source) {
    // The handler outlives the render call, so it owns a copy of the source and only a weak
    // handle, which does not keep a closed editor alive.
    return [weak = std::move(weak), id, source = std::move(source)](const fw::MouseDownEvent& e, fw::Window& w,
                                                                    fw::App& app) {
        auto ed = weak.upgrade();
        // The caret, the focus and the mode are read at the moment of the press, not when the
        // frame was drawn, so a stale frame cannot decide wrongly.
        if (!ed || !opens_on_press(ed->read(app), id, e, w)) return;
        // Stopped only once the card has decided to open. Stopping earlier would keep the page
        // from placing the caret, and the next press could then never open the card in edit mode.
        app.stop_propagation();
        (void)weak.update(app, [&](Editor& x, EditorContext& cx) { x.open_file_preview(source, cx); });
    };
}

}  // namespace

// Const, yet it fills the probe queue and the rectangle maps through shared pointers. What a frame
// queues here is worked off by flush_file_thumbnail_requests, whose answers fill the caches and
// ask for another frame. A card may therefore be drawn several times, each time with more known
// about its file.
fw::AnyElement Editor::render_file_block(const render::RenderPass& pass, BlockId id, model::Alignment align,
                                         const model::FileCard& card, float width, fw::Window&) const {
    // Read-only passes and the image shown while dragging get neither handlers nor recorders. A
    // dragged copy carries the same block id as the real card, so recording it would overwrite the
    // real card's rectangle.
    const bool preview_render = pass.read_only || pass.drag_preview;
    file::FileViewState& st = *files;

    // ---- highlight
    file::HighlightFacts facts;
    facts.preview_render = preview_render;
    {
        const auto& sel = core.selection;
        // Counts only a plain caret: a block or cell selection, or a range that merely ends on
        // this card, is not a caret on it.
        facts.caret_on_card = pass.editor_focused && !core.block_selection && !core.cell_selection &&
                              sel.is_collapsed() && sel.head.block == id;
        facts.in_block_selection = pass.selected_blocks && pass.selected_blocks->contains(id);
        // Block ids say nothing about position, so the test for lying inside a range needs the
        // visible order as well. The pass may lack either pointer, and the card then counts as
        // outside.
        facts.in_range = !sel.is_collapsed() && !core.block_selection && pass.selection && pass.visible_order &&
                         pass.selection->contains(id, *pass.visible_order);
        // While any of these holds, the pointer may cross cards without meaning them, so hover
        // must not light up their borders.
        facts.hover_suppressed =
            read_mode || pressing || slash_menu.open || drag_ui.in_progress || drag_ui.block.started;
        const bool menu = overlay.is_gutter_menu();
        // Two separate facts are handed over: that a gutter menu is open at all, and that it
        // belongs to this card. The overlay's block is read only after the first is known to be
        // true.
        facts.menu_open = menu;
        facts.menu_open_here = menu && overlay.block() == id;
        facts.hovered = hovered_block == id && !hovered_block_out_of_view;
    }
    // Border and ring both derive from this single state, so they cannot contradict each other.
    const auto highlight = file::card_highlight(facts);
    const fw::Hsla border = highlight_color(highlight);
    const bool ring = highlight == file::FileCardHighlight::MenuOpen;

    // ---- the file, from the caches only
    const auto path = card_path(card.source);
    std::optional<file::FileStatus> status;
    if (path) {
        if (auto it = st.file_status.find(path->native()); it != st.file_status.end()) status = it->second;
    }
    const auto kind = file::file_kind(card.name);
    // Until the probe answers, a local file is drawn as present, its size blank.
    const bool known = status.has_value();
    // Three cases: a source without a local path does not exist, a path not probed yet counts as
    // existing, and a probed one exists only if it is a regular file. An unprobed card thus shows
    // no error while it waits.
    const bool exists = path && (!known || status->regular);
    // Stricter than exists alone: an unprobed file passes false here. The audio and preview
    // branches below dereference path without a check, so they depend on presentation answering
    // Compact whenever this argument is false.
    const auto shown = file::presentation(exists && known, card.view_type, card.name);
    const auto pkind = file::playable_kind(card.name);
    // A path stays in probing from the request until its answer arrives. Without this test every
    // frame drawn in between, and every other card of the same file, would queue the probe again.
    if (path && !st.probing.contains(path->native())) {
        // A picture is shown from its own file and needs only its size, audio has nothing to show,
        // and any other playable kind needs a thumbnail. At most one of the two wants is true.
        const bool wants_preview = card.view_type == 1 && pkind;
        const bool wants_thumbnail =
            wants_preview && *pkind != file::FileKind::Image && *pkind != file::FileKind::Audio;
        const bool wants_picture = wants_preview && *pkind == file::FileKind::Image;
        // A card first drawn in its card view was probed without its
        // picture: switched to the preview, it is probed again for it.
        const bool missing =
            !known || (status->regular && ((wants_thumbnail && !st.thumbnails.contains(path->native())) ||
                                           (wants_picture && !st.picture_sizes.contains(path->native()))));
        // Presence of a key is what counts, not its value: a size that could not be read is stored
        // empty and still ends the asking. A known path that is not a regular file is missing
        // nothing, so it is not queued again from here.
        if (missing) {
            // The set and the queue must change together. Only the answer to a request removes the
            // path from probing, so a path inserted without a request would stay blocked.
            st.probing.insert(path->native());
            st.probe_requests.push_back({*path, wants_thumbnail, wants_picture});
        }
    }
    // A caller without a measured width passes zero or less, and the page's content width stands
    // in.
    const float avail = width > 0 ? width : page_layout.content_width;

    auto weak = pass.handle;
    // Shared by the open button and the video's play button. Unlike card_press it does not ask
    // where the caret is, so these buttons open on the first press in edit mode too.
    auto open_press = [source = card.source](Editor& ed, const fw::MouseDownEvent&, EditorContext& cx) {
        ed.open_file_preview(source, cx);
    };

    if (shown == file::Presentation::Compact) {
        // Judged by the name alone, so a missing video or audio file keeps its play icon and
        // label; only the icon's colour turns to the disabled one.
        const bool player_icon = kind == file::FileKind::Video || kind == file::FileKind::Audio;
        // Stays empty until the probe answers. The line below the name has a fixed height of 17,
        // so the name does not jump when the size appears.
        std::string size_line;
        if (!exists) size_line = std::string(i18n::tr(file::NOT_FOUND));
        else if (known) size_line = file::size_text(status->size);

        auto open_button = fw::div()
                               .id(piece_id("file-open", id))
                               .size(fw::px(34))
                               .flex_none()
                               .ml(16)
                               .mr(16)
                               .rounded(5)
                               .flex()
                               .items_center()
                               .justify_center()
                               .cursor_pointer()
                               .child(editor_ui::icon(player_icon ? "circle-play" : "eye-open", 20,
                                                      tok(exists ? UiToken::text_caption : UiToken::text_disabled)));
        open_button = style::hover_bg_theme(std::move(open_button));
        // Bound for a missing file as well: open_file_preview then answers the press with a toast.
        if (!preview_render) open_button.on_mouse_down(fw::MouseButton::Left, stop_and_update(weak, open_press));

        // The zero minimum width lets the column become narrower than its text; without it a long
        // name would push the button out of the card. The height of 64 matches the icon's 48 plus
        // margins of 8 above and below, and holds two name lines of 21 and the size line of 17,
        // together 59.
        auto text_col = fw::div()
                            .flex_1()
                            .flex_basis(fw::px(0))
                            .min_w(0)
                            .h(64)
                            .flex()
                            .flex_col()
                            .justify_center()
                            .child(fw::div()
                                       .max_h(42)
                                       .text_size(15)
                                       .line_height(21)
                                       .text_color(tok(UiToken::text))
                                       .line_clamp(2)
                                       .overflow_hidden()
                                       .child(fw::text(card.name)))
                            .child(fw::div()
                                       .h(17)
                                       .text_size(12)
                                       .line_height(17)
                                       .text_color(tok(exists ? UiToken::text_caption : UiToken::danger))
                                       .whitespace_nowrap()
                                       .overflow_hidden()
                                       .text_ellipsis()
                                       .child(fw::text(size_line)));

        const bool dark_fixed = theme::dark_appearance();
        // Does not shrink as a flex item; the maximum of 100% is what narrows it, so on a row 300
        // wide the card is 300 instead of 400. It must stay relative, since the ring and the
        // recorder are placed against it.
        auto body = fw::div()
                        .id(piece_id("file-card", id))
                        .relative()
                        .flex()
                        .flex_row()
                        .w(400)
                        .flex_shrink_0()
                        .min_w(200)
                        .max_w(fw::percent(100))
                        .rounded(5)
                        .border(1)
                        .border_color(border)
                        .cursor_pointer()
                        .shadow(card_shadow())
                        .bg(dark_fixed ? fw::Hsla{0.6667f, 0.0222f, 0.1765f, 1} : tok(UiToken::bg_body));
        if (ring) body.child(outline_ring());
        body.child(fw::div().size(fw::px(48)).flex_none().mt(8).mr(12).mb(8).ml(8).child(file::file_icon(kind, 48)))
            .child(std::move(text_col))
            .child(fw::div().flex_none().pr(4).mt(8).h(48).flex().flex_row().items_center().child(
                with_tooltip(std::move(open_button), player_icon ? "播放" : "预览")));
        if (!preview_render) {
            body.child(recorder(file_card_rects, id));
            body.on_mouse_down(fw::MouseButton::Left, card_press(weak, id, card.source));
        }
        return fw::into_any(outer_row(align).child(std::move(body)));
    }

    if (shown == file::Presentation::Audio) {
        (void)audio_player(*path);
        auto play = file::toolbar_button_with_id(piece_id("file-play", id))
                        .child(editor_ui::icon("play-filled", 18, tok(UiToken::text_disabled)));
        auto track = fw::div()
                         .relative()
                         .w_full()
                         .h(4)
                         .rounded(2)
                         .bg(tok(UiToken::line_border))
                         .child(fw::div()
                                    .absolute()
                                    .top(0)
                                    .bottom(0)
                                    .left(0)
                                    .w(fw::percent(0))
                                    .rounded(2)
                                    .bg(tok(UiToken::primary)));
        // The bar is 12 high around a track of 4, which leaves 4 more pixels above and below that
        // still take the press.
        auto bar = fw::div()
                       .id(piece_id("file-progress", id))
                       .relative()
                       .flex_1()
                       .flex_basis(fw::px(0))
                       .h(12)
                       .flex()
                       .flex_row()
                       .items_center()
                       .cursor_pointer()
                       .child(std::move(track));
        // The element id follows the state, so the muted and unmuted buttons are two different
        // elements to the framework.
        auto mute = file::toolbar_button_with_id(piece_id(audio_muted ? "file-unmute" : "file-mute", id))
                        .child(editor_ui::icon(audio_muted ? "volume-x" : "volume-2", 18, tok(UiToken::text_disabled)));
        if (!preview_render) {
            play.on_mouse_down(fw::MouseButton::Left,
                               stop_and_update(weak, [id](Editor& ed, const fw::MouseDownEvent&, EditorContext& cx) {
                                   // Only the block id is carried. The card is looked up again at
                                   // the press, so a source changed since this frame is taken in
                                   // its current form.
                                   ed.play_file(id, cx);
                               }));
            // Kept in a map of its own: the panel records itself under the same block id in
            // file_card_rects, and in one shared map either rectangle would replace the other.
            bar.child(recorder(st.audio_progress_rects, id));
            bar.on_mouse_down(fw::MouseButton::Left,
                              stop_and_update(weak, [id](Editor& ed, const fw::MouseDownEvent& e, EditorContext& cx) {
                                  ed.seek_file(id, e.position.x, cx);
                              }));
            mute.on_mouse_down(fw::MouseButton::Left,
                               stop_and_update(weak, [](Editor& ed, const fw::MouseDownEvent&, EditorContext& cx) {
                                   // The flag belongs to the editor, not to the card, so one press
                                   // changes the icon on every audio card. The notify is needed
                                   // because no edit happens that would redraw the page.
                                   ed.audio_muted = !ed.audio_muted;
                                   cx.notify();
                               }));
        }
        // The highlight appears here as the border colour alone, without the ring of the other two
        // forms. The panel has no press handler of its own, so a press beside its controls goes on
        // to the page.
        auto panel = fw::div()
                         .id(piece_id("file-audio", id))
                         .relative()
                         .pl(18)
                         .pr(18)
                         .pt(6)
                         .pb(6)
                         .flex()
                         .flex_row()
                         .items_center()
                         .gap(14)
                         .rounded(5)
                         .bg(tok(UiToken::bg_overlay))
                         .border(1)
                         .border_color(border)
                         .child(with_tooltip(std::move(play), "播放"))
                         .child(std::move(bar))
                         .child(with_tooltip(std::move(mute), audio_muted ? "取消静音" : "静音"));
        // The recorded rectangle is that of the panel and leaves out the name row above it.
        if (!preview_render) panel.child(recorder(file_card_rects, id));
        auto head = fw::div()
                        .min_h(30)
                        .mb(2)
                        .flex()
                        .flex_row()
                        .items_center()
                        .child(fw::div()
                                   .flex_1()
                                   .flex_basis(fw::px(0))
                                   .min_w(0)
                                   .text_size(13)
                                   .font_weight(600)
                                   .text_color(tok(UiToken::text))
                                   .whitespace_nowrap()
                                   .overflow_hidden()
                                   .text_ellipsis()
                                   .child(fw::text(card.name)))
                        .child(fw::div()
                                   .ml(8)
                                   .flex_none()
                                   .text_size(12)
                                   .text_color(tok(UiToken::text_caption))
                                   .child(fw::text(std::string(i18n::tr("无法播放")))));
        // The column fills the whole row, so the alignment has no room to move it.
        return fw::into_any(outer_row(align).child(
            fw::div().w_full().flex().flex_col().child(std::move(head)).child(std::move(panel))));
    }

    // ---- the preview frame
    const file::FileKind preview_kind = pkind.value_or(file::FileKind::Other);
    const bool video = preview_kind == file::FileKind::Video;
    // These settle what the frame shows: a picture if one is set, a spinner if none is set but
    // pending is true, and the large file icon if neither holds, as after a failed thumbnail.
    std::optional<fs::path> picture;
    std::optional<fw::Size> natural;
    bool pending = false;
    if (preview_kind == file::FileKind::Image) {
        picture = *path;
    } else if (auto it = st.thumbnails.find(path->native()); it != st.thumbnails.end()) {
        if (const auto* ready = std::get_if<file::thumb::Ready>(&it->second)) picture = ready->path;
        else pending = std::holds_alternative<file::thumb::Pending>(it->second);
    } else {
        pending = true;  // the probe has not looked in the cache folder yet
    }
    // Sizes are keyed by the file actually drawn: the image's own path, or the path of the
    // thumbnail in the cache. The stored value is itself optional, so natural may stay empty even
    // when the key is found.
    if (picture)
        if (auto it = st.picture_sizes.find(picture->native()); it != st.picture_sizes.end()) natural = it->second;
    const auto geo = file::preview_geometry(preview_kind, avail, natural);

    fw::AnyElement area = fw::into_any(fw::div());
    if (!picture) {
        // Spinner and icon share this fixed height of 220, so a failed thumbnail changes the
        // content of the box but not its size.
        auto box = fw::div().w(geo.inner).h(220).flex().items_center().justify_center().bg(tok(UiToken::bg_overlay));
        if (pending) {
            // One turn every two seconds.
            box.child(image::spinner("file-thumb-loading", 32, ui::fw_color(theme::rgb_color(0xC9CACB)), 2.f));
        } else {
            box.child(fw::div().id(piece_id("file-thumb-icon", id)).child(file::file_icon(preview_kind, 64)));
        }
        area = fw::into_any(std::move(box));
    } else {
        // The video's still is fitted whole into the box, and the black ground fills whatever
        // strips its proportions leave free.
        auto container = fw::div().relative().w(geo.inner).h(geo.box).overflow_hidden().bg(
            video ? fw::Hsla{0, 0, 0, 1} : tok(UiToken::bg_body));
        if (video) {
            container.child(
                fw::img(*picture).id(piece_id("file-thumb", id)).w_full().h_full().object_fit(fw::ObjectFit::Contain));
            auto play = fw::div()
                            .id(piece_id("file-play-video", id))
                            .size(fw::px(56))
                            .rounded_full()
                            .flex()
                            .items_center()
                            .justify_center()
                            .cursor_pointer()
                            .bg(fw::Hsla{0, 0, 0, 0.5f})
                            .hover(ui::background_refinement(fw::Hsla{0, 0, 0, 0.65f}))
                            .child(editor_ui::icon("play-filled", 24, fw::Hsla{0, 0, 1, 1}));
            if (!preview_render) play.on_mouse_down(fw::MouseButton::Left, stop_and_update(weak, open_press));
            // The centring layer covers the still but has no handler, so a press beside the button
            // is left to the frame's own card_press.
            container.child(
                fw::div().absolute().top(0).right(0).bottom(0).left(0).flex().items_center().justify_center().child(
                    with_tooltip(std::move(play), "播放")));
        } else {
            // Fill stretches to exactly the given size, so undistorted proportions depend on
            // preview_geometry. The picture hangs from the top of a clipping container: with a
            // picture height of 900 and a box of 600, the lower 300 would be cut off.
            container.child(fw::img(*picture)
                                .id(piece_id("file-thumb", id))
                                .absolute()
                                .top(0)
                                .left(0)
                                .w(geo.inner)
                                .h(geo.picture)
                                .object_fit(fw::ObjectFit::Fill));
        }
        area = fw::into_any(std::move(container));
    }
    // Its height is not part of geo.box: a frame showing the spinner is 220 plus 42, so 262 high
    // inside its border.
    auto footer = fw::div()
                      .h(42)
                      .pl(12)
                      .pr(12)
                      .flex()
                      .flex_row()
                      .items_center()
                      .border_t(1)
                      .border_color(tok(UiToken::line_divider))
                      .bg(tok(video ? UiToken::bg_body : UiToken::bg_overlay))
                      .child(file::file_icon(kind, 20))
                      .child(fw::div()
                                 .ml(8)
                                 .min_w(0)
                                 .text_size(13)
                                 .text_color(tok(UiToken::text))
                                 .whitespace_nowrap()
                                 .overflow_hidden()
                                 .text_ellipsis()
                                 .child(fw::text(card.name)));
    auto frame = fw::div()
                     .id(piece_id("file-preview", id))
                     .relative()
                     .w(geo.width)
                     .rounded(5)
                     .border(1)
                     .border_color(border)
                     .shadow(card_shadow())
                     .cursor_pointer();
    if (ring) frame.child(outline_ring());
    // Clipping happens in this inner element because the frame itself must let the ring stand out.
    // Its radius of 4 is the frame's 5 less the border of 1, so the content follows the inside of
    // the corner.
    frame.child(fw::div().rounded(4).overflow_hidden().child(std::move(area)).child(std::move(footer)));
    if (!preview_render) {
        frame.child(recorder(file_card_rects, id));
        frame.on_mouse_down(fw::MouseButton::Left, card_press(weak, id, card.source));
    }
    // A video starts at the left whatever alignment the block has; the other kinds follow it.
    return fw::into_any(outer_row(video ? model::Alignment::Left : align).child(std::move(frame)));
}

}  // namespace velto::editor
