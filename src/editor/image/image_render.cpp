// The element of an image block: the picture in its box, or a state display
// when it cannot be drawn, with the outline, resize handles, crop overlay
// and caption; and the small pieces the viewer and the toolbar share.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "src/editor/image/image.hpp"
#include "src/editor/render/icons.hpp"
#include "src/editor/view.hpp"
#include "src/ui/widgets.hpp"

namespace velto::image {

namespace {

fw::Hsla adapted(float h, float s, float l, float a) {
    return ui::fw_color(theme::adapt_color(theme::Hsla{h, s, l, a}));
}
// Pieces of one kind need distinct numbers across blocks, so callers with several per block
// multiply the block id by at least their count and add the piece's index.
fw::ElementId piece(std::string_view name, std::uint64_t n) {
    return fw::ElementId(std::string(name), static_cast<std::int64_t>(n));
}
using i18n::english;

}  // namespace

namespace {

// An SVG turned by the time since it was first drawn under its key; the
// angle is read at layout, where the window's animation clock is at hand.
class Spinner : public fw::Element {
public:
    Spinner(fw::ElementId key, float size, fw::Hsla color, fw::Duration period)
        : key_(std::move(key)), size_(size), color_(color), period_(period) {}
    fw::layout::NodeId request_layout(fw::Window& window, fw::App& app) override {
        // The element is built anew for each render, but the progress is found under key_, so the
        // rotation goes on instead of starting over. A progress of 0.25 turns the icon by 90
        // degrees.
        const float p = fw::animation_progress(window, key_, period_, true);
        svg_ = fw::into_any(render::editor_icon("spinner", size_, color_).with_rotation(p * 360.f).id(key_));
        fw::layout::NodeId child = svg_.request_layout(window, app);
        fw::layout::Style style;
        style.width = fw::layout::Length::px(size_);
        style.height = fw::layout::Length::px(size_);
        style.flex_grow = 0;
        style.flex_shrink = 0;
        return window.request_layout(style, std::span<const fw::layout::NodeId>(&child, 1));
    }
    void prepaint(fw::Bounds, fw::Window& window, fw::App& app) override { svg_.prepaint(window, app); }
    void paint(fw::Bounds, fw::Window& window, fw::App& app) override { svg_.paint(window, app); }

private:
    fw::ElementId key_;
    float size_;
    fw::Hsla color_;
    fw::Duration period_;
    // Replaced by each request_layout; prepaint and paint rely on that call having come first.
    fw::AnyElement svg_;
};

}  // namespace

fw::AnyElement spinner(std::string_view id, float size, fw::Hsla color, float period) {
    const auto period_ns = std::chrono::duration_cast<fw::Duration>(std::chrono::duration<float>(period));
    return fw::AnyElement(std::make_unique<Spinner>(fw::ElementId(std::string(id)), size, color, period_ns));
}

fw::AnyElement retry_link(const Action& action, std::string_view label) {
    return fw::into_any(fw::div()
                            .id("img-retry")
                            .text_color(ui::token_color(theme::UiToken::link))
                            .cursor_pointer()
                            .on_mouse_down(fw::MouseButton::Left,
                                           [action](const fw::MouseDownEvent&, fw::Window&, fw::App& app) {
                                               // Keeps the press from also reaching the handlers
                                               // around the link, such as that of the picture box.
                                               app.stop_propagation();
                                               if (action && *action) (*action)();
                                           })
                            .child(fw::text(std::string(label))));
}

// The label shortens as the box shrinks: a failed picture of 200 by 100 gets the message and a
// link, one of 100 by 100 the link alone, and one of 50 by 50 no label. A missing file gets no
// link, so its action may be null. The display fills its positioned parent, which has to supply
// the size.
fw::AnyElement render_image_state(float w, float h, bool missing, bool not_downloaded, fw::Hsla outline,
                                  const Action& action) {
    std::optional<fw::Div> label;
    auto base = [] { return fw::div().text_size(13).line_height(24).mt(4).mb(4); };
    const bool roomy = w > 58 && h > 58;
    if (missing) {
        if (roomy) label = base().child(fw::text(std::string(i18n::tr("文件不存在"))));
    } else if (not_downloaded && w > 220 && h > 58) {
        label = base()
                    .flex()
                    .child(fw::text(std::string()))
                    .child(fw::text(std::string(english() ? "Web image not downloaded. " : "未自动下载网络图片，")))
                    .child(retry_link(action, english() ? "Load" : "点击加载"));
    } else if (w > 162 && h > 58) {
        label = base()
                    .flex()
                    .child(fw::text(std::string()))
                    .child(fw::text(std::string(i18n::tr("加载失败，"))))
                    .child(retry_link(action, i18n::tr("点击重试")));
    } else if (roomy) {
        label = base().child(fw::text(std::string())).child(retry_link(action, i18n::tr("点击重试")));
    }
    auto box = fw::div()
                   .id("img-state")
                   .absolute()
                   .inset(0)
                   .border(1)
                   .border_color(outline)
                   .rounded(5)
                   .bg(ui::token_color(theme::UiToken::bg_overlay))
                   .p_x(15)
                   .flex()
                   .flex_col()
                   .items_center()
                   .justify_center()
                   .overflow_hidden()
                   .text_color(ui::token_color(theme::UiToken::text_caption))
                   .font_family(".SystemUIFont");
    // The icon needs more height than the label, so a flat or narrow box does without it.
    if (w > 120 && h > 162)
        box.child(fw::div().mb(8).child(
            render::editor_icon("image-broken", 56, ui::token_color(theme::UiToken::text_placeholder))
                .id("img-broken")));
    if (label) box.child(std::move(*label));
    return fw::into_any(std::move(box));
}

fw::AnyElement loading_placeholder() {
    return fw::into_any(fw::div().size_full().flex().items_center().justify_center().child(
        spinner("img-loading", 50, ui::fw_color(theme::rgb_color(0xC9CACB)), 2.0f)));
}

// Handed to the framework and called later, if the picture fails to load, so it captures what it
// needs by value. Both flags are false, which selects the failure wording.
std::function<fw::AnyElement()> failed_placeholder(float w, float h, fw::Hsla outline, Action action) {
    return
        [w, h, outline, action = std::move(action)] { return render_image_state(w, h, false, false, outline, action); };
}

fw::Div toolbar_button(fw::ElementId id) {
    return fw::div()
        .id(std::move(id))
        .w(24)
        .h(24)
        .rounded(4)
        .flex()
        .items_center()
        .justify_center()
        .cursor_pointer()
        .hover([](fw::StyleRefinement s) { return s.bg(ui::token_color(theme::UiToken::fill_hover)); });
}

fw::Div toolbar_button_active(fw::Div button) {
    return std::move(button).bg(ui::token_color(theme::UiToken::fill_turninto_active));
}

fw::Div toolbar_divider() { return fw::div().w(1).h(18).bg(ui::token_color(theme::UiToken::line_divider)); }

}  // namespace velto::image

namespace velto::editor {

namespace {

using image::piece;

// The visible dot is 10 px wide inside a 20 px target that sticks out 9 px, the same as
// HOVER_MARGIN, so the picture stays hovered while the pointer is on it. Height follows width in a
// resize, so top only places the handle and is not passed on.
fw::AnyElement resize_handle(BlockId b, bool left, bool top, bool selected, EditorContext& cx) {
    // Diagonal resize pointers are not in the framework's set; the crosshair stands in.
    const fw::CursorStyle cursor = fw::CursorStyle::Crosshair;
    auto handle = fw::div()
                      .id(piece("img-handle", 4 * b + 2 * (left ? 1 : 0) + (top ? 1 : 0)))
                      .absolute()
                      .w(20)
                      .h(20)
                      .flex()
                      .items_center()
                      .justify_center()
                      .cursor(cursor);
    if (left) (void)handle.left(-9);
    else (void)handle.right(-9);
    if (top) (void)handle.top(-9);
    else (void)handle.bottom(-9);
    const fw::Hsla border = selected ? ui::token_color(theme::UiToken::primary) : image::adapted(0, 0, 0, 0.24f);
    handle.child(fw::div()
                     .w(10)
                     .h(10)
                     .rounded(9999)
                     .bg(fw::Hsla{0, 0, 1, 1})
                     .border(1)
                     .border_color(border)
                     .shadow({fw::BoxShadow{ui::token_color(theme::UiToken::shadow), {0, 1}, 2, 0}}));
    handle.on_mouse_down(fw::MouseButton::Left, cx.listener([b, left, cursor](Editor& ed, const fw::MouseDownEvent& e,
                                                                              fw::Window& w, EditorContext& ecx) {
        // Otherwise the press would go on to the box, which opens the lightbox for a selected
        // picture.
        ecx.stop_propagation();
        w.prevent_default();
        ed.begin_image_resize(b, left, cursor, e.position.x, ecx);
    }));
    return fw::into_any(std::move(handle));
}

fw::Div crop_overlay(BlockId b, float W, float H, const std::array<float, 4>& box, EditorContext& cx) {
    const float x0 = box[0] * W, y0 = box[1] * H;
    const float cw = (box[2] - box[0]) * W, ch = (box[3] - box[1]) * H;
    auto layer = fw::div().absolute().inset(0);
    // The top and bottom masks span the full width and the side masks fill only the rows between,
    // so no two translucent layers overlap and darken. For 400 by 200 and a box of 0.25, 0.1,
    // 0.75, 0.6 the crop starts at 100, 20 and measures 200 by 100; the bottom mask then starts at
    // 120 and the right one at 300.
    const fw::Bounds masks[4] = {
        {{0, 0}, {W, y0}},
        {{0, y0 + ch}, {W, std::max(H - y0 - ch, 0.f)}},
        {{0, y0}, {x0, ch}},
        {{x0 + cw, y0}, {std::max(W - x0 - cw, 0.f), ch}},
    };
    for (std::uint64_t k = 0; k < 4; ++k)
        layer.child(
            fw::div()
                .id(piece("crop-mask", b * 4 + k))
                .absolute()
                .left(masks[k].left())
                .top(masks[k].top())
                .w(masks[k].size.width)
                .h(masks[k].size.height)
                .bg(fw::Hsla{0, 0, 0, 0.3f})
                .cursor(fw::CursorStyle::Arrow)
                .on_mouse_down(fw::MouseButton::Left, [](const fw::MouseDownEvent&, fw::Window& w, fw::App& app) {
                    // Presses beside the crop are swallowed here, so they do not reach the box or
                    // the page around it.
                    app.stop_propagation();
                    w.prevent_default();
                }));
    // The grabs all lead to press_crop and differ in mode, cursor and edges. The ids leave room
    // for 16 per block, of which 0 to 9 are used.
    auto grab = [&](std::uint64_t n, bool move, fw::CursorStyle cursor, std::int8_t ex, std::int8_t ey) {
        return fw::div()
            .id(piece("crop-grab", b * 16 + n))
            .absolute()
            .cursor(cursor)
            .on_mouse_down(fw::MouseButton::Left,
                           cx.listener([move, cursor, ex, ey](Editor& ed, const fw::MouseDownEvent& e, fw::Window& w,
                                                              EditorContext& ecx) {
                               ecx.stop_propagation();
                               w.prevent_default();
                               ed.press_crop(move, cursor, ex, ey, e.position, e.click_count, ecx);
                           }));
    };
    auto crop = fw::div().absolute().left(x0).top(y0).w(cw).h(ch);
    crop.child(fw::div().absolute().inset(0).border(1).border_dashed().border_color(fw::Hsla{0, 0, 1, 0.8f}));
    crop.child(grab(0, true, fw::CursorStyle::OpenHand, 0, 0).inset(0));
    // An arm takes at most half the side less 2 px, so opposite corners do not meet: at cw 32 each
    // arm is 14 px long and 6 px stay free between them.
    const float lh = std::min((cw - 4) / 2, 24.f), lv = std::min((ch - 4) / 2, 24.f);
    std::vector<fw::Bounds> marks = {
        {{-1, -1}, {lh, 6}},
        {{-1, -1}, {6, lv}},
        {{cw + 1 - lh, -1}, {lh, 6}},
        {{cw - 5, -1}, {6, lv}},
        {{-1, ch - 5}, {lh, 6}},
        {{-1, ch + 1 - lv}, {6, lv}},
        {{cw + 1 - lh, ch - 5}, {lh, 6}},
        {{cw - 5, ch + 1 - lv}, {6, lv}},
    };
    // The middle bar appears only where the corner arms leave room. At cw 60 it is 8 px long, from
    // 26 to 34, while the arms end at 23 and resume at 37.
    if (cw > 52) {
        const float le = std::min(cw - 52, 24.f);
        marks.push_back({{(cw - le) / 2, -1}, {le, 6}});
        marks.push_back({{(cw - le) / 2, ch - 5}, {le, 6}});
    }
    if (ch > 52) {
        const float lf = std::min(ch - 52, 24.f);
        marks.push_back({{-1, (ch - lf) / 2}, {6, lf}});
        marks.push_back({{cw - 5, (ch - lf) / 2}, {6, lf}});
    }
    // The light bars are all added before the dark ones. The two bars of a corner overlap, and
    // finishing them one by one would lay the light rim of the second across the dark of the
    // first.
    for (const auto& m : marks)
        crop.child(
            fw::div().absolute().left(m.left()).top(m.top()).w(m.size.width).h(m.size.height).bg(fw::Hsla{0, 0, 1, 1}));
    const fw::Hsla dark = ui::fw_color(theme::rgb_color(0x303335));
    for (const auto& m : marks)
        crop.child(fw::div()
                       .absolute()
                       .left(m.left() + 1)
                       .top(m.top() + 1)
                       .w(std::max(m.size.width - 2, 0.f))
                       .h(std::max(m.size.height - 2, 0.f))
                       .bg(dark));
    using C = fw::CursorStyle;
    crop.child(grab(1, false, C::Crosshair, -1, -1).left(0).top(0).w(24).h(24));
    crop.child(grab(2, false, C::Crosshair, 1, -1).right(0).top(0).w(24).h(24));
    crop.child(grab(3, false, C::Crosshair, -1, 1).left(0).bottom(0).w(24).h(24));
    crop.child(grab(4, false, C::Crosshair, 1, 1).right(0).bottom(0).w(24).h(24));
    crop.child(grab(5, false, C::ResizeLeftRight, -1, 0).left(0).top(ch / 2 - 12).w(24).h(24));
    crop.child(grab(6, false, C::ResizeLeftRight, 1, 0).right(0).top(ch / 2 - 12).w(24).h(24));
    crop.child(grab(7, false, C::ResizeUpDown, 0, -1).top(0).left(cw / 2 - 12).w(24).h(24));
    crop.child(grab(8, false, C::ResizeUpDown, 0, 1).bottom(0).left(cw / 2 - 12).w(24).h(24));
    // Added after the handles, which reach 24 px inwards, and covers them from 12 px on, so that
    // even a small crop can be moved by its middle.
    crop.child(grab(9, true, C::OpenHand, 0, 0).left(12).top(12).w(std::max(cw - 24, 0.f)).h(std::max(ch - 24, 0.f)));
    layer.child(std::move(crop));
    return layer;
}

}  // namespace

fw::AnyElement Editor::render_image_block(const Block& block, float available_width, bool preview, fw::Window& window,
                                          EditorContext& cx) {
    const auto* img = model::get_if<BlockKind::Image>(&block.kind);
    if (!img) return fw::into_any(fw::div());
    const BlockId id = block.id;
    const float column = available_width > 0 ? available_width : page_layout.content_width;
    // image_block_layout reads this width outside a render, for presses and drags. A preview may
    // be drawn at another width and must not overwrite it.
    if (!preview) image.column_widths[id] = column;

    const image::ImageSource source = resolve_image_source(img->source.value, cx);
    const auto* local = std::get_if<image::source::Local>(&source);
    std::optional<image::Size> natural;
    if (local) natural = image_sources().image_size(local->path);
    const image::ImageLayout layout = image::display_size(img->width, img->height, img->crop, natural, column);
    const bool cropping = !preview && image.crop_on() && image.crop_block == id;
    float box_w = layout.width, box_h = layout.height;
    // While cropping, the box shows the whole picture fitted to the column, and the crop only as
    // an overlay. press_crop turns fractions into pixels at the same scale, so the two must change
    // together. A full width of 1200 in a column of 600 gives s = 0.5.
    if (cropping && layout.full_width > 0) {
        const float s = std::min(std::max(column, image::MIN_SIDE) / layout.full_width, 1.f);
        box_w = s * layout.full_width;
        box_h = s * layout.full_height;
    }
    const bool selected = !preview && image_selected(id, focused(window));
    const bool hovered = !preview && image.hovered_image == id;
    const fw::Hsla outline = selected  ? ui::token_color(theme::UiToken::primary)
                             : hovered ? image::adapted(0, 0, 0, 0.16f)
                                       : ui::token_color(theme::UiToken::line_border);
    const bool whole = layout.crop == model::CropRect{0, 0, 1, 1};
    const float radius = whole && !cropping ? 5.f : 0.f;
    // An empty caption takes up room only while the picture is selected and editable, which gives
    // the field made by edit_image_caption a row to appear in.
    const bool caption_shown = img->caption && (!img->caption->empty() || (selected && !read_mode));

    auto weak = cx.weak_self();
    // The placeholder may be kept beyond this render, so the action has its own copy of the
    // address and a weak handle, which does not keep the editor alive.
    image::Action retry = std::make_shared<std::function<void()>>([weak, text = img->source.value, app = &cx.app()] {
        (void)weak.update(*app, [&](Editor& ed, EditorContext& ecx) { ed.load_image_source(text, ecx); });
    });

    auto media = [&]() -> fw::AnyElement {
        using namespace image::source;
        if (std::holds_alternative<Missing>(source))
            return image::render_image_state(box_w, box_h, true, false, outline, nullptr);
        if (std::holds_alternative<Downloading>(source)) return image::loading_placeholder();
        if (std::holds_alternative<Invalid>(source))
            return image::render_image_state(box_w, box_h, false, false, outline, retry);
        if (std::holds_alternative<NotDownloaded>(source))
            return image::render_image_state(box_w, box_h, false, true, outline, retry);
        // Relies on Local being what remains once the four states above have returned; local is
        // null for anything else.
        auto picture = fw::img(local->path)
                           .id(piece("img", id))
                           .object_fit(fw::ObjectFit::Fill)
                           .absolute()
                           .rounded(radius)
                           .with_loading(image::loading_placeholder)
                           .with_fallback(image::failed_placeholder(box_w, box_h, outline, retry));
        // A cropped picture is laid out at full size and shifted so that the kept part falls into
        // the clipping container. With a full width of 400 and a left fraction of 0.25 it starts
        // at -100.
        if (!whole && !cropping)
            (void)std::move(picture)
                .left(-layout.crop.left * layout.full_width)
                .top(-layout.crop.top * layout.full_height)
                .w(layout.full_width)
                .h(layout.full_height);
        else (void)std::move(picture).left(0).top(0).w(box_w).h(box_h);
        return fw::into_any(fw::div().absolute().inset(0).overflow_hidden().child(std::move(picture)));
    };

    auto box =
        fw::div().id(piece("image-box", id)).relative().w(box_w).h(box_h).flex_none().cursor_pointer().child(media());
    if (local && !cropping && (selected || hovered))
        box.child(fw::div()
                      .absolute()
                      .inset(0)
                      .rounded(radius)
                      .border(selected ? 2.f : 1.f)
                      .border_color(selected ? ui::token_color(theme::UiToken::primary) : outline));
    // Hover alone is enough to show the handles, so a resize can start on an unselected picture;
    // begin_image_resize then puts the caret on it.
    if (local && !preview && !cropping && !read_mode && (selected || hovered))
        for (auto [left, top] : {std::pair{true, true}, {false, true}, {true, false}, {false, false}})
            box.child(resize_handle(id, left, top, selected, cx));
    if (cropping) box.child(crop_overlay(id, box_w, box_h, image.crop_box, cx));
    // Records where the box really landed, for track_image_hover. The callback shares the map
    // itself and so needs no access to the editor. A preview must not register, or its position
    // would replace that of the page.
    if (!preview)
        box.child(fw::div().absolute().inset(0).on_bounds(
            [rects = image_rects, id](fw::Bounds b, fw::Window&, fw::App&) { (*rects)[id] = b; }));
    box.on_mouse_down(fw::MouseButton::Left, cx.listener([id](Editor& ed, const fw::MouseDownEvent& e, fw::Window& w,
                                                              EditorContext& ecx) {
        // The selection is judged as it was before this press, so clicking an unselected picture
        // does not open the lightbox. Presses that fail the test go on to the handlers outside.
        if (e.click_count != 1 || e.modifiers.shift || ed.image.crop_on() || !ed.image_selected(id, ed.focused(w)))
            return;
        ecx.stop_propagation();
        w.prevent_default();
        ed.open_lightbox(id, ecx);
    }));

    // The column is as wide as the box, so the caption lines up with the picture and not with the
    // page.
    auto col = fw::div().flex().flex_col().w(box_w).child(std::move(box));
    if (caption_shown) {
        auto row = fw::div().id(piece("image-caption", id)).mt(6).w_full().flex().font_family(".SystemUIFont");
        auto field = caption_fields.find(id);
        // The live field belongs to the page; a preview, or a block whose field has not been made
        // yet, shows plain text.
        if (field != caption_fields.end() && !preview) {
            row.child(fw::AnyView(field->second));
            row.on_mouse_down(fw::MouseButton::Left,
                              cx.listener([](Editor& ed, const fw::MouseDownEvent&, fw::Window&, EditorContext& ecx) {
                                  // Keeps a press in the caption away from the handlers outside,
                                  // then clears what would compete with it: the block selection
                                  // and the popover.
                                  ecx.stop_propagation();
                                  ed.core.block_selection.reset();
                                  ed.close_popover();
                                  ecx.notify();
                              }));
        } else {
            row.justify_center()
                .text_size(13)
                .line_height(20)
                .font_weight(300)
                .text_color(ui::token_color(theme::UiToken::caption))
                .child(fw::text(*img->caption));
        }
        col.child(std::move(row));
    }
    // The outer row takes the full width so that the block's alignment has room to place the
    // column.
    auto out = fw::div().w_full().flex().child(std::move(col));
    if (block.align == model::Alignment::Center) (void)out.justify_center();
    else if (block.align == model::Alignment::Right) (void)out.justify_end();
    if (caption_shown) (void)out.pb(4);
    return fw::into_any(std::move(out));
}

}  // namespace velto::editor
