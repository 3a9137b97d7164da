#include "src/trash/trash.hpp"

#include "core/i18n/i18n.hpp"
#include "src/ui/widgets.hpp"

namespace velto::trash {

fw::Div page_header(std::string_view title_zh, float left_padding, bool sidebar_visible,
                    const std::function<fw::AnyElement(fw::Window&)>& corner_buttons, fw::Window& window) {
    auto header = fw::div()
                      .id("page-header")
                      .h(48)
                      .flex_none()
                      .flex_row()
                      .items_center()
                      .pr(163)
                      .pl(sidebar_visible ? left_padding : 16.f);
    if (!sidebar_visible && corner_buttons)
        std::move(header).child(fw::div().mr(12).flex_row().items_center().child(corner_buttons(window)));
    return std::move(header)
        .child(fw::div().text_size(17).line_height(24).font_weight(600).child(std::string(i18n::tr(title_zh))))
        .child(fw::div().flex_grow().flex_shrink().flex_basis(0));
}

fw::Div empty_state(std::string_view illustration, std::string caption) {
    return fw::div()
        .flex_grow()
        .flex_shrink()
        .flex_basis(0)
        .flex_col()
        .items_center()
        .justify_center()
        .pb(64)
        .child(fw::svg(std::string(illustration)).size(120).flex_none().text_color(ui::rgb_color(0xBBBFC4)))
        .child(fw::div()
                   .mt(16)
                   .text_size(13)
                   .line_height(20)
                   .text_color(ui::rgb_color(0x737477))
                   .child(std::move(caption)));
}

}  // namespace velto::trash
