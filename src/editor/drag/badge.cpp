/*
 * Draws the label that follows dragged table rows or columns. table_drag_badge builds one shared
 * label from table_drag_badge_text, then lays it out beside or below a handle in the primary
 * colour, depending on the axis. Language and colours are looked up on each call, so a badge has
 * to be rebuilt to pick up a change in either.
 */
#include "src/editor/drag/badge.hpp"

#include <fmt/format.h>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "src/ui/widgets.hpp"

namespace velto::render {

std::string table_drag_badge_text(bool columns, std::uint64_t count, bool english) {
    // The noun is looked up for the language passed in, so that word and sentence pattern agree.
    const std::string_view word = i18n::tr(columns ? "列" : "行", english);
    return english ? fmt::format("{} {}", count, word) : fmt::format("共 {} {}", count, word);
}

fw::AnyElement table_drag_badge(bool columns, std::uint64_t count) {
    auto token = [](theme::UiToken t) { return ui::fw_color(theme::token_color(t)); };
    const fw::Hsla primary = token(theme::UiToken::primary);
    // Only the right and bottom borders are shared; each branch adds the third side, and the
    // handle closes the fourth.
    auto label = fw::div()
                     .flex()
                     .justify_center()
                     .p_x(10)
                     .text_size(12)
                     .text_color(token(theme::UiToken::text))
                     .opacity(0.8f)
                     .bg(token(theme::UiToken::primary_fill_1))
                     .border_color(primary)
                     .border_r(1)
                     .border_b(1)
                     .rounded_br(2)
                     .child(fw::text(table_drag_badge_text(columns, count, i18n::english())));
    auto badge = fw::div().id("table-drag-badge").absolute().flex().whitespace_nowrap();
    if (columns) {
        // The column handle is taken out of the flow and sits at -10, so the label itself starts
        // at the badge's origin. A row's handle stays in the flow and pushes its label 10 px to
        // the right.
        badge.flex_col()
            .child(fw::div().absolute().top(-10).left(0).w_full().min_w(50).h(10).bg(primary).rounded_t(2))
            .child(std::move(label).min_w(50).h(80).line_height(70).border_l(1).rounded_bl(2));
    } else {
        badge.flex_row()
            .child(fw::div().flex_none().w(10).h(40).bg(primary).rounded_l(2))
            .child(std::move(label).min_w(100).h(40).line_height(40).border_t(1).rounded_tr(2));
    }
    return fw::into_any(std::move(badge));
}

}  // namespace velto::render
