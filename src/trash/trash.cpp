/*
 * Builds pieces for full-page views: a header bar, an empty-state block, column header cells, menu
 * rows, and the text telling how long a deleted entry has left. Titles and labels come in as
 * Chinese source text and are translated here, while the empty state's caption is shown as given.
 * Nothing is kept between calls; the element builders return new elements for the caller to
 * extend.
 */
#include "src/trash/trash.hpp"

#include <fmt/format.h>

#include "core/i18n/i18n.hpp"
#include "src/ui/tooltip.hpp"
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
    // The callback may be empty, and calling an empty std::function throws. The result of child is
    // dropped here because it changes header in place, and header is used again below.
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

// Both times are in seconds, and the period of 2,592,000 is exactly 30 days. With deleted at 0 and
// now at 200,000, 2,392,000 seconds remain, which is 27 full days and a rest, so the text says 28.
std::string remaining_time_text(std::uint64_t deleted, std::uint64_t now) {
    constexpr std::uint64_t PERIOD = 2'592'000;
    constexpr std::uint64_t DAY = 86'400;
    // A deletion time from a damaged index may lie anywhere; saturate rather than wrap.
    const std::uint64_t end = deleted > UINT64_MAX - PERIOD ? UINT64_MAX : deleted + PERIOD;
    // The comparison guards the unsigned subtraction, which would wrap to a huge value for an
    // entry past its end.
    const std::uint64_t remaining = end > now ? end - now : 0;
    // Exactly one day left is not below DAY and still reads as 1 day.
    if (remaining < DAY) return std::string(i18n::tr("即将彻底删除"));
    const std::uint64_t days = remaining / DAY + (remaining % DAY != 0 ? 1 : 0);
    return i18n::english() ? fmt::format("{} days", days) : fmt::format("{} 天", days);
}

fw::Div header_cell(bool fixed, std::string_view label_zh) {
    auto cell = fw::div().text_size(13).line_height(24).text_color(ui::rgb_color(0x88898B)).whitespace_nowrap();
    // The zero minimum width lets the flexible cell shrink below the width of its unwrapped label.
    if (fixed) std::move(cell).w(168).flex_none();
    else std::move(cell).flex_grow().flex_shrink().flex_basis(0).min_w(0);
    return std::move(cell).child(std::string(i18n::tr(label_zh)));
}

fw::Div menu_item(fw::ElementId id, std::string_view icon, std::string_view label_zh, fw::Hsla color) {
    // Copied before id is moved into the row below. The same group name links the row's hover
    // state to its label.
    const std::string group = id.name;
    const fw::Hsla plain = ui::rgb_color(ui::TEXT_COLOR);
    const fw::Hsla icon_color = color == plain ? ui::rgb_color(0x303335) : color;
    return ui::group_hover_style(ui::menu_row(std::move(id), group).text_color(color), group)
        .child(ui::icon(icon, 16, icon_color))
        .child(ui::label_button(label_zh, group, fw::white()));
}

}  // namespace velto::trash
