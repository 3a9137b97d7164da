// The floating bar over an image: crop, reset the crop, caption and the
// image's alignment. The crop box, caption field and resize handles belong
// to the image block; the bar only decides when it shows and calls them.

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "src/editor/image/image.hpp"
#include "src/editor/overlays/overlays.hpp"
#include "src/editor/overlays/steps.hpp"
#include "src/editor/overlays/toolbar.hpp"

namespace velto::overlays {

namespace {

using editor::CropMode;
using editor::ImageState;

// The bar is rebuilt from editor state on each pass: states that hide it are ruled out first, then
// one target image is picked and its rectangle recorded and checked against the page's viewport.
// Facts about the image's source and crop then choose a list of buttons, and that one list sets
// both the bar's width and the row's content. Presses go back to the editor by block id, so
// nothing built here is kept for the next pass. This lookup gives null both for a missing block
// and for a block of another kind.
const model::BlockKind::Image* image_kind(const Editor& ed, BlockId block) {
    const model::BlockKind* kind = ed.core.block_kind(block);
    return kind ? model::get_if<model::BlockKind::Image>(kind) : nullptr;
}

// The image being cropped, else the one whose caption is edited, else the
// image holding a collapsed caret while the editor has the focus.
std::optional<BlockId> image_toolbar_target(const Editor& ed, fw::Window& window) {
    // The order matters: a crop or an edited caption keeps its bar without asking where the caret
    // or the focus is, since the tests for those come after.
    if (ed.image.crop_on()) return ed.image.crop_block;
    if (ed.caption_focused_image) return *ed.caption_focused_image;
    const editor::EditorCore& core = ed.core;
    // Selected blocks, selected cells or a text range also rule the bar out, even when the
    // selection's head lies in an image.
    if (!ed.focused(window) || core.block_selection || core.cell_selection || !core.selection.is_collapsed())
        return std::nullopt;
    if (!image_kind(ed, core.selection.head.block)) return std::nullopt;
    return core.selection.head.block;
}

// Ties a toolbar button to the alignment it sets, so that the three alignment cases share one
// body.
struct AlignButton {
    ImageButton button;
    std::string_view id;
    std::string_view icon;
    std::string_view label;
    model::Alignment align;
};
constexpr std::array<AlignButton, 3> ALIGN_BUTTONS = {{
    {ImageButton::Left, "itb-left", "align-left", "左对齐", model::Alignment::Left},
    {ImageButton::Center, "itb-center", "align-center", "居中对齐", model::Alignment::Center},
    {ImageButton::Right, "itb-right", "align-right", "右对齐", model::Alignment::Right},
}};

// `text` is the untranslated string; the translation happens here, so callers pass the source text
// as it is.
fw::AnyElement with_tip(fw::Div button, std::string_view text) {
    return fw::into_any(
        ui::Tooltip::attach(std::move(button), std::string(i18n::tr(text)), ui::TooltipPlacement::Above));
}

// One of the bar's buttons, its icon in the primary colour while `active`;
// a left press runs `fn`.
template <class F>
fw::AnyElement bar_button(std::string_view id, std::string_view icon, bool active, std::string_view tip,
                          EditorContext& cx, F fn) {
    auto button = image::toolbar_button(std::string(id))
                      .flex_none()
                      .child(editor_ui::icon(
                          icon, 18, ui::token_color(active ? theme::UiToken::primary : theme::UiToken::text_code)));
    if (active) button = image::toolbar_button_active(std::move(button));
    return with_tip(on_left_press(std::move(button), cx, std::move(fn)), tip);
}

}  // namespace

// Gives none whenever the bar must not show. An idle crop still passes the first test, because the
// crop button is then the one that saves.
std::optional<fw::AnyElement> image_toolbar(Editor& ed, fw::Window& window, EditorContext& cx) {
    const ImageState& image = ed.image;
    // Hidden while the crop box or the image is dragged, and under the viewer.
    if (image.crop_mode != CropMode::Off && image.crop_mode != CropMode::Idle) return std::nullopt;
    if (image.resize.state != editor::ResizeState::None || image.viewer.open || ed.drag_ui.block.active())
        return std::nullopt;
    const std::optional<BlockId> target = image_toolbar_target(ed, window);
    if (!target) return std::nullopt;
    const BlockId block = *target;
    const ResolvedAnchor drawn = record_anchor(ed, {AnchorKind::Image, 0, block, 0});
    if (!drawn.found) return std::nullopt;
    const fw::Bounds area = ed.page_list->viewport();
    const fw::Bounds& r = drawn.bounds;
    // An image can be laid out and yet lie wholly outside the visible page; it gets no bar then.
    if (!r.intersects(area)) return std::nullopt;
    // Needed although the caret's path has already checked the kind: the crop and caption targets
    // come straight from editor state and may name a block that is no longer an image.
    const model::BlockKind::Image* img = image_kind(ed, block);
    if (!img) return std::nullopt;

    ImageFacts facts;
    facts.local_file =
        std::holds_alternative<image::source::Local>(ed.image_sources().resolve_source(img->source.value));
    facts.cropping = image.crop_on() && image.crop_block == block;
    // During a crop the live box decides, and the full image {0, 0, 1, 1} counts as no crop: a box
    // of {0.1, 0, 1, 1} makes this true at once, before anything is saved. Otherwise the stored
    // rectangle decides, if it is valid.
    facts.crop_exists = facts.cropping ? image.crop_box != std::array<float, 4>{0, 0, 1, 1}
                                       : image::valid_crop_rect(img->crop).has_value();
    // Stays false during a crop, so a crop that has begun can still be saved from its button, and
    // also when the block has no layout to measure.
    bool too_small = false;
    if (facts.local_file && !facts.cropping)
        if (auto layout = ed.image_block_layout(block)) too_small = image_too_small({layout->width, layout->height});
    const model::Alignment align = ed.core.block(block)->align;
    const std::vector<ImageButton> buttons = image_toolbar_buttons(facts);

    // Measured from the same list the loop below walks; a button added to the row outside that
    // list would not be counted in the width.
    const float width = image_toolbar_width(buttons);
    // The row has the bar's width less the panel's border, so the bar keeps it.
    auto row = fw::div().w(width - 2).h(40).p_x(8).flex_row().items_center().gap(8);
    for (ImageButton b : buttons) {
        switch (b) {
        case ImageButton::Crop:
            if (too_small) {
                // No hover and no press: the toggle would refuse it anyway.
                row.child(
                    with_tip(fw::div()
                                 .id("itb-crop")
                                 .size(24)
                                 .flex_none()
                                 .flex()
                                 .items_center()
                                 .justify_center()
                                 .child(editor_ui::icon("crop", 18, ui::token_color(theme::UiToken::text_disabled))),
                             "图片过小，请放大后重试"));
            } else {
                // One button starts and saves the crop, both through the same toggle; the tooltip
                // and the active look tell the two states apart.
                row.child(bar_button("itb-crop", "crop", facts.cropping, facts.cropping ? "保存裁剪" : "裁剪", cx,
                                     [block](Editor& e, EditorContext& ecx) { e.toggle_image_crop(block, ecx); }));
            }
            break;
        case ImageButton::Reset:
            row.child(bar_button("itb-reset", "image-reset", false, "重置图片", cx,
                                 [block](Editor& e, EditorContext& ecx) { e.reset_image_crop(block, ecx); }));
            break;
        case ImageButton::Divider: row.child(image::toolbar_divider().flex_none()); break;
        case ImageButton::Caption: {
            // A caption that is present but empty counts as none, so the tooltip offers to add
            // one.
            const bool has_caption = img->caption && !img->caption->empty();
            row.child(bar_button("itb-caption", "caption", false, has_caption ? "编辑描述" : "添加描述", cx,
                                 [block](Editor& e, EditorContext& ecx) { e.edit_image_caption(block, ecx); }));
            break;
        }
        case ImageButton::Left:
        case ImageButton::Center:
        case ImageButton::Right: {
            // The result is dereferenced without a test for the end, so each alignment button
            // named in these cases must have its entry in `ALIGN_BUTTONS`.
            const AlignButton& a = *std::find_if(ALIGN_BUTTONS.begin(), ALIGN_BUTTONS.end(),
                                                 [b](const AlignButton& x) { return x.button == b; });
            // The image alone, one undo step even when the alignment stays.
            row.child(bar_button(a.id, a.icon, a.align == align, a.label, cx,
                                 [block, value = a.align](Editor& e, EditorContext& ecx) {
                                     // The edit goes to the core directly, so `after_edit` has to
                                     // follow it for the editor to take up the change.
                                     e.core.set_blocks_align({block}, value);
                                     e.after_edit(ecx);
                                 }));
            break;
        }
        }
    }

    const fw::Point at = image_toolbar_origin(r, width, area);
    auto bar = editor_ui::swallow_presses(editor_ui::popover_panel().id("image-toolbar").child(std::move(row)));
    // The origin was worked out in window coordinates, like the image's rectangle and the
    // viewport; the popover is placed in the layer's.
    const fw::Point layer = to_layer(at, *ed.layer_origin);
    return anchored_popover(layer.x, layer.y, fw::Corner::TopLeft, fw::into_any(std::move(bar)));
}

}  // namespace velto::overlays

namespace velto::overlays::steps {

void image_toolbar(Editor& ed, fw::Window& window, EditorContext& cx, Out& out) {
    // The qualified name is needed: plain `image_toolbar` would find this function first, which
    // hides the one that builds the bar.
    if (auto bar = overlays::image_toolbar(ed, window, cx)) out.push_back(std::move(*bar));
}

}  // namespace velto::overlays::steps
