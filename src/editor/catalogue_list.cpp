/*
 * Builds the rows of the table of contents and carries out their clicks. The function from
 * render_rows owns its RowsInput and makes one element for each row index the list asks for. The
 * click handlers reach the editor through a weak handle and end in on_fold_click or on_row_click,
 * which change editor state and notify. A jump to a heading is only recorded there, as a pending
 * scroll.
 */
#include "src/editor/catalogue_list.hpp"

#include <string>

#include <fmt/format.h>

#include "core/theme/theme.hpp"
#include "framework/label/label.hpp"
#include "src/editor/render/icons.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"

namespace velto::catalogue {

namespace {

// Passes the fixed RGB value through the theme's colour adaptation, so row colours should come
// from here and not from raw values.
fw::Hsla hex(std::uint32_t rgb) { return ui::fw_color(theme::adapt_color(theme::hex_hsla(rgb, 1))); }

// Takes the style by value because the row's font size replaces the one in it. Without a text
// system the width is 0, and no tooltip appears as long as the row has room left.
float measured_width(const std::string& text, fw::TextStyle style, float font_size) {
    auto ts = fw::installed_text_system();
    if (!ts) return 0;
    style.font_size = font_size;
    const fw::TextRun run = fw::run_for_style(style, text.size());
    return ts->shape_line(text, font_size, std::span(&run, 1)).width;
}

fw::AnyElement row_element(const RowsInput& in, std::size_t i) {
    const ListRow& lr = (*in.rows)[i];
    const CatalogueRow& r = lr.row;
    // Block 0 stands for the document title, which on_row_click treats apart too.
    const bool title = r.block == 0;
    const bool current = in.current == r.block;
    const bool folded = in.folded.contains(r.block);
    // Depth counts from 1 and must not be 0, as the subtraction is unsigned. Depth 1 gives no
    // indent and depth 3 gives 28.
    const float indent = static_cast<float>(r.depth - 1) * ROW_INDENT;
    const float font_size = title ? 14.f : 13.f;
    const auto index = static_cast<std::int64_t>(i);
    const std::string group = fmt::format("cat-row-{}", i);
    const fw::Hsla strong = hex(0x1F2329);

    // Every row gets this box, with or without a triangle, so titles of equal depth line up.
    auto fold = fw::div().id(fw::ElementId("cat-fold", index)).w(16).h(22).p_x(3).p_y(6).flex_none();
    if (lr.foldable) {
        auto icon = fw::div()
                        .w(10)
                        .h(10)
                        .text_color(hex(0x8F959E))
                        .child(render::editor_icon(folded ? "triangle-right" : "triangle-down", 10, hex(0x8F959E)));
        (void)icon.hover(ui::text_color_refinement(strong));
        // An open entry shows its triangle only while the pointer is over its row.
        if (!folded) (void)icon.opacity(0).group_hover(group, ui::opacity_refinement(1));
        fold.child(std::move(icon));
        // The handler runs after this function has returned, so it holds copies of the weak handle
        // and the block id instead of references to the row.
        fold.on_click([weak = in.editor, block = r.block](const fw::ClickEvent&, fw::Window&, fw::App& app) {
            // Folding is not a jump: the row below does not see this click.
            app.stop_propagation();
            (void)weak.update(app,
                              [&](editor::Editor& ed, editor::EditorContext& cx) { on_fold_click(ed, block, cx); });
        });
    }

    auto label = fw::div()
                     .flex_grow()
                     .flex_shrink()
                     .flex_basis(0)
                     .min_w(0)
                     .h(22)
                     .line_height(22)
                     .text_size(font_size)
                     .text_color(current ? strong : hex(0x646A73))
                     .whitespace_nowrap()
                     .overflow_hidden()
                     .truncate()
                     .child(fw::text(*r.text));
    if (title || current || r.top_level) (void)label.font_weight(600);
    (void)label.hover(ui::text_color_refinement(strong));

    auto row = fw::div()
                   .id(fw::ElementId("cat-row", index))
                   .group(group)
                   .w(in.width)
                   .h(ROW_HEIGHT)
                   .pb(8)
                   .pl(indent)
                   .flex()
                   .flex_row()
                   .cursor_pointer()
                   .child(std::move(fold))
                   .child(std::move(label));
    row.on_click([weak = in.editor, block = r.block](const fw::ClickEvent&, fw::Window&, fw::App& app) {
        (void)weak.update(app, [&](editor::Editor& ed, editor::EditorContext& cx) { on_row_click(ed, block, cx); });
    });
    if (row_needs_tooltip(measured_width(*r.text, in.text_style, font_size), in.width, r.depth))
        return fw::into_any(ui::Tooltip::attach(std::move(row), *r.text, ui::TooltipPlacement::Below));
    return fw::into_any(std::move(row));
}

}  // namespace

// The 16 is the width of the fold box. With a list width of 240 at depth 2 the room is 240 - 14 -
// 16 = 210, so a title 211 wide gets the tooltip and one of exactly 210 does not.
bool row_needs_tooltip(float text_width, float list_width, std::uint64_t depth) {
    const float room = list_width - static_cast<float>(depth - 1) * ROW_INDENT - 16;
    return text_width > room;
}

fw::UniformList catalogue_list(std::size_t count, fw::RenderRange render_range,
                               std::shared_ptr<fw::UniformListScrollHandle> scroll) {
    return fw::uniform_list("catalogue-list", count, std::move(render_range)).track_scroll(std::move(scroll));
}

fw::RenderRange render_rows(RowsInput input) {
    return [in = std::move(input)](std::pair<std::size_t, std::size_t> range, fw::Window&, fw::App&) {
        std::vector<fw::AnyElement> out;
        // Also bounded by the number of rows, so a range reaching past the end gives fewer
        // elements and no bad access.
        for (std::size_t i = range.first; i < range.second && i < in.rows->size(); ++i)
            out.push_back(row_element(in, i));
        return out;
    };
}

void on_fold_click(editor::Editor& ed, BlockId block, editor::EditorContext& cx) {
    // erase returns how many entries it removed; 0 means the entry was not folded, so it is folded
    // now.
    if (!ed.toc_ui.collapsed.erase(block)) ed.toc_ui.collapsed.insert(block);
    cx.notify();
}

void on_row_click(editor::Editor& ed, BlockId block, editor::EditorContext& cx) {
    ed.active_heading = block;
    ed.pending_heading = block;
    if (block == 0) {
        // The title needs no unfolding and no layout lookup, so the list is scrolled directly and
        // no pending scroll is set.
        ed.page_list->scroll_to({0, 0});
    } else {
        (void)ed.core.reveal_block(block);
        // Unfolding a heading that hid the entry is an edit to save.
        if (ed.core.changed) {
            // Reset along with the event, so that the same edit is not announced a second time
            // through this flag.
            ed.core.changed = false;
            cx.emit(editor::EditorEvent{editor::event::Changed{}});
        }
        // A heading that was only just unfolded may have no layout yet, so the jump is stored for
        // apply_pending_scroll, which can try more than once. It starts with offset 0 and no
        // attempts used.
        ed.pending_scroll = editor::PendingScroll{editor::PendingScroll::Block, block, 0, 0};
    }
    cx.notify();
}

}  // namespace velto::catalogue
