// The document information panel: facts taken when it opened, drawn as
// tiles in two groups.

#include <fmt/format.h>

#include <limits>

#include "core/i18n/i18n.hpp"
#include "core/i18n/relative_time.hpp"
#include "core/time/time.hpp"
#include "src/transfer/transfer.hpp"
#include "src/ui/widgets.hpp"
#include "src/workspace/dialogs.hpp"
#include "src/workspace/frame_stubs.hpp"

namespace velto::app {

namespace {

using i18n::english;

std::string tr_text(std::string_view zh) { return std::string(i18n::tr(zh)); }

// Reached from the close button and from a press on the mask; a second call finds the panel closed
// and leaves the focus alone. The focus must move because the panel that holds it is about to
// leave the screen.
void close_info(Workspace& ws, fw::Context<Workspace>& cx) {
    if (!ws.info_open) return;
    ws.info_open = false;
    ws.focus_page(cx);
    cx.notify();
}

// Tiles have a fixed width and wrap, so the number in a row follows from the width of the column
// around them.
fw::Div tile_group() { return fw::div().mt(12).flex_row().flex_wrap().gap_x(12).gap_y(8); }

}  // namespace

namespace docinfo {

// The unit is chosen from the whole byte count, before rounding: 1023 gives "1023 B", 1024 gives
// "1.00 KB" and 1536 gives "1.50 KB". One byte short of a megabyte is therefore still shown in KB,
// as "1024.00 KB".
std::string size_text(std::uint64_t bytes) {
    constexpr double KB = 1024.0;
    const auto s = static_cast<double>(bytes);
    if (bytes < 1024) return fmt::format("{} B", bytes);
    if (bytes < 1024ull * 1024) return fmt::format("{:.2f} KB", s / KB);
    if (bytes < 1024ull * 1024 * 1024) return fmt::format("{:.2f} MB", s / (KB * KB));
    return fmt::format("{:.2f} GB", s / (KB * KB * KB));
}

std::string date_text(std::uint64_t unix_secs) {
    // A damaged row's time beyond what the calendar takes is clamped, not wrapped.
    constexpr auto MAX = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 4);
    // The minimum is taken while the value is unsigned, so the cast always fits the signed type.
    // The day is that of the local time zone, so the same second can show different dates on two
    // machines.
    const time::LocalDateTime d = time::local_datetime(static_cast<std::int64_t>(std::min(unix_secs, MAX)));
    return english() ? fmt::format("{}-{:02}-{:02}", d.year, d.month, d.day)
                     : fmt::format("{}年{}月{}日", d.year, d.month, d.day);
}

// Expects text that is already translated. It sets no outer margin, so a caller can add its own,
// as the second group does.
fw::Div section_title(std::string_view text) {
    return fw::div()
        .text_size(13)
        .line_height(20)
        .font_weight(600)
        .text_color(ui::rgb_color(ui::TEXT_COLOR))
        .child(std::string(text));
}

// Label and value arrive ready to show. A prominent tile is 44 high with a 19 px value, a plain
// one 40 with 13 px. As the size is fixed, the value is kept on one line rather than wrapped out
// of the tile.
fw::Div info_tile(std::string_view label, std::string value, bool prominent) {
    auto shown = fw::div().text_color(ui::rgb_color(ui::TEXT_COLOR)).whitespace_nowrap();
    if (prominent) std::move(shown).text_size(19).line_height(26).font_weight(600);
    else std::move(shown).text_size(13).line_height(20);
    return fw::div()
        .w(278)
        .h(prominent ? 44 : 40)
        .flex_none()
        .pl(16)
        .flex_row()
        .items_center()
        .gap(16)
        .rounded(10)
        .bg(ui::rgb_color(0xF7F7F7))
        .child(fw::div().text_size(13).line_height(20).text_color(ui::rgb_color(0x737377)).child(std::string(label)))
        .child(std::move(shown).child(std::move(value)));
}

}  // namespace docinfo

// Draws the figures stored in doc_info and does not ask the editor, so they stay as they were
// while the panel is open. Only the relative "last modified" text is worked out again at each
// render.
std::optional<fw::AnyElement> render_doc_info(Workspace& ws, fw::Context<Workspace>& cx) {
    if (!ws.info_open) return std::nullopt;
    const DocInfo& info = ws.doc_info;
    auto click_close = cx.listener(
        [](Workspace& ws, const fw::ClickEvent&, fw::Window&, fw::Context<Workspace>& cx) { close_info(ws, cx); });

    // Does not flex: its 72 of the panel's 562 px are fixed, and the row below takes the other
    // 490.
    auto header =
        fw::div()
            .h(72)
            .flex_none()
            .p_x(24)
            .flex_row()
            .items_center()
            .justify_between()
            .border_b(1)
            .border_color(ui::black_alpha(0.06f))
            .child(fw::div().text_size(15).line_height(22).font_weight(600).child(std::string(i18n::tr("文档信息"))))
            .child(ui::close_button("doc-info-close").mr(3).on_click(click_close));
    // A single entry without a click handler, drawn in the highlighted fill: it names the content
    // beside it and switches nothing.
    auto nav = fw::div()
                   .w(224)
                   .flex_none()
                   .h_full()
                   .pt(12)
                   .p_x(12)
                   .border_r(1)
                   .border_color(ui::black_alpha(0.06f))
                   .child(fw::div()
                              .h(30)
                              .p_x(10)
                              .flex_row()
                              .items_center()
                              .gap(8)
                              .rounded(9)
                              .bg(ui::black_alpha(0.06f))
                              .text_size(13)
                              .line_height(20)
                              .text_color(ui::rgb_color(ui::TEXT_COLOR))
                              .child(ui::icon("list", 15, ui::rgb_color(0x303335)))
                              .child(tr_text("信息与数据")));
    // A zero basis and zero minimum width let this column take exactly what the side column
    // leaves, whatever its content. From 840 px go 224 for the side and 48 for padding, leaving
    // 568: two 278 px tiles and their 12 px gap fill it exactly, so a wider tile or gap would put
    // each tile on its own row.
    auto content =
        fw::div()
            .flex_grow()
            .flex_shrink()
            .flex_basis(fw::px(0))
            .min_w(0)
            .flex_col()
            .p(24)
            .child(docinfo::section_title(tr_text("概览")))
            .child(tile_group()
                       .child(docinfo::info_tile(tr_text("创建时间"), docinfo::date_text(info.created), false))
                       .child(docinfo::info_tile(tr_text("最近修改"), ui::time_ago_text(info.modified), false)))
            .child(docinfo::section_title(tr_text("文档统计")).mt(24))
            .child(tile_group()
                       .child(docinfo::info_tile(tr_text("总字数"), std::to_string(info.words), true))
                       .child(docinfo::info_tile(tr_text("总字符数"), std::to_string(info.characters), true))
                       .child(docinfo::info_tile(tr_text("大小"), docinfo::size_text(info.size), true)));
    // The panel is a child of the mask, whose left press closes it. Stopping the press here keeps
    // a click on a tile or on empty panel space from closing the panel.
    auto panel = ui::dialog_surface("doc-info")
                     .track_focus(ws.info_focus)
                     .w(840)
                     .h(562)
                     .flex_col()
                     .on_mouse_down(fw::MouseButton::Left, [](const fw::MouseDownEvent&, fw::Window&,
                                                              fw::App& app) { app.stop_propagation(); })
                     .child(std::move(header))
                     .child(fw::div()
                                .flex_grow()
                                .flex_shrink()
                                .flex_basis(fw::px(0))
                                .min_h(0)
                                .flex_row()
                                .child(std::move(nav))
                                .child(std::move(content)));
    // Closes on the press, not on the completed click. Occluding keeps the pointer from the page
    // beneath, so the press that closes the panel does not also act there.
    auto mask =
        transfer::export_dialog_mask("doc-info-mask", fw::into_any(std::move(panel)))
            .occlude()
            .on_mouse_down(fw::MouseButton::Left, cx.listener([](Workspace& ws, const fw::MouseDownEvent&, fw::Window&,
                                                                 fw::Context<Workspace>& cx) { close_info(ws, cx); }));
    // Deferred so that it is painted over the page wherever it sits in the tree; the priority
    // ranks it among the other deferred layers.
    return fw::into_any(fw::deferred(std::move(mask)).priority(3));
}

}  // namespace velto::app
