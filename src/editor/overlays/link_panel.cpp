// The link panel: the address row alone for a selected text, or the text and
// address rows with their labels, and the confirm button, under the range.

#include <algorithm>
#include <cmath>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "core/utf8/utf8.hpp"
#include "src/editor/link/elements.hpp"
#include "framework/label/label.hpp"
#include "src/editor/link/link.hpp"
#include "src/editor/overlays/link_placement.hpp"
#include "src/editor/overlays/link_popovers.hpp"
#include "src/editor/overlays/overlays.hpp"
#include "src/editor/overlays/steps.hpp"

namespace velto::overlays {

namespace {

// Popovers are laid out in a layer of no size, so a row that is not given
// its width shrinks to nothing: the panel's row carries its own, from the
// labels as the UI font draws them.
constexpr float FIELD_WIDTH = 280;
constexpr float LABEL_MARGIN = 8;
constexpr float CONFIRM_MARGIN = 16;
constexpr float CONFIRM_MIN_WIDTH = 72;
constexpr float CONFIRM_PADDING = 14;

float text_width(std::string_view text, float weight) {
    const auto ts = fw::installed_text_system();
    if (!ts) return 0;
    fw::Font font;
    font.weight = weight;
    return std::ceil(ts->measure(text, 13, font));
}

fw::Div field_label(std::string_view text, float width) {
    return fw::div()
        .w(width)
        .h(30)
        .mr(LABEL_MARGIN)
        .flex()
        .flex_row()
        .items_center()
        .whitespace_nowrap()
        .text_size(13)
        .child(std::string(text));
}

fw::AnyElement confirm_button(bool enabled, float width, EditorContext& cx) {
    auto ok = fw::div()
                  .id("link-ok")
                  .ml(CONFIRM_MARGIN)
                  .w(width)
                  .h(30)
                  .p_x(CONFIRM_PADDING)
                  .flex_none()
                  .flex()
                  .flex_row()
                  .items_center()
                  .justify_center()
                  .rounded(9)
                  .whitespace_nowrap()
                  .text_size(13)
                  .font_weight(600)
                  .text_color(fw::white())
                  .child(std::string(i18n::tr("确认")));
    if (!enabled)
        return fw::into_any(std::move(ok)
                                .bg(ui::fw_color(theme::adapt_color(theme::hex_hsla(0x3A85F7, 0.4f))))
                                .cursor(fw::CursorStyle::OperationNotAllowed));
    auto live = style::active_bg_primary(
        style::hover_bg_primary(std::move(ok).bg(ui::fw_color(theme::token_primary())).cursor_pointer()));
    live.on_click(
        cx.listener([](Editor& e, const fw::ClickEvent&, fw::Window&, EditorContext& ecx) { link_ok_click(e, ecx); }));
    return fw::into_any(std::move(live));
}

}  // namespace

void link_ok_click(Editor& ed, EditorContext& cx) { (void)ed.confirm_link_panel(cx); }

}  // namespace velto::overlays

namespace velto::overlays::steps {

void link_panel(Editor& ed, fw::Window& window, EditorContext& cx, Out& out) {
    const auto& open = *ed.overlay.as<popover::LinkPanel>();
    const BlockId block = open.block;
    const std::size_t start = open.start;
    const std::size_t end = open.end;
    // A block that is not drawn this frame has no panel; the overlay stays
    // open and the panel comes back with the block.
    // Recorded even when missing, so the page draws again once it appears.
    const ResolvedAnchor anchor = record_anchor(ed, {AnchorKind::TextPosition, 0, block, start});
    const auto laid = ed.layout->find(block);
    if (!anchor.found || laid == ed.layout->end()) return;
    const auto rects = laid->second.rects_for_range(start, end);
    const fw::Point at = to_layer(
        link_panel_point(laid->second.position_for_index(start), rects, laid->second.line_height), *ed.layer_origin);

    fw::App& app = cx.app();
    const bool valid = link::is_valid_url(utf8::trim_space(open.url.entity.read(app).text));
    const bool url_only = open.url_only;
    const std::string_view ok = i18n::tr("确认");
    const float confirm_width = std::max(CONFIRM_MIN_WIDTH, text_width(ok, 600) + 2 * CONFIRM_PADDING);
    const std::string_view text_label = i18n::tr("文本"), link_label = i18n::tr("链接");
    const float label_width = std::max(text_width(text_label, 400), text_width(link_label, 400));
    auto row = fw::div()
                   .w(FIELD_WIDTH + CONFIRM_MARGIN + confirm_width + (url_only ? 0 : label_width + LABEL_MARGIN))
                   .flex()
                   .flex_row()
                   .items_end();
    if (url_only) {
        row.child(link::input_row(open.url.entity, window, app));
    } else {
        row.child(fw::div()
                      .flex_none()
                      .flex()
                      .flex_col()
                      .gap(10)
                      .child(field_label(text_label, label_width))
                      .child(field_label(link_label, label_width)));
        row.child(fw::div()
                      .flex_none()
                      .flex()
                      .flex_col()
                      .gap(10)
                      .child(link::input_row(open.text.entity, window, app))
                      .child(link::input_row(open.url.entity, window, app)));
    }
    row.child(confirm_button(valid, confirm_width, cx));
    auto panel = editor_ui::raised_panel().id("link-panel").p(16).child(std::move(row));
    out.push_back(
        anchored_popover(at.x, at.y, fw::Corner::TopLeft, fw::into_any(editor_ui::swallow_presses(std::move(panel)))));
}

}  // namespace velto::overlays::steps
