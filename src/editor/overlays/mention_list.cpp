// The mention list that follows a typed "@": the other documents of the
// library, filtered by the text typed after the trigger.

#include <string>

#include "core/i18n/i18n.hpp"
#include "core/i18n/relative_time.hpp"
#include "core/settings/settings.hpp"
#include "core/theme/theme.hpp"
#include "core/utf8/fold_case.hpp"
#include "src/editor/overlays/edit_popovers.hpp"
#include "src/editor/overlays/overlays.hpp"
#include "src/editor/overlays/popover_rules.hpp"
#include "src/editor/overlays/steps.hpp"
#include "src/ui/highlight_text.hpp"

namespace velto::overlays {

namespace {

// A document's own icon is drawn as text centred in a 32 px box; without one, two icons are
// stacked at the same spot. The lines are added after the blue shape, in the body background
// colour, so they paint over it; swapped, the shape would cover them.
fw::AnyElement doc_icon(const editor::DocSummary& doc) {
    auto box = fw::div().size(32).flex_none();
    if (doc.icon)
        return fw::into_any(std::move(box).flex().items_center().justify_center().text_size(24).child(*doc.icon));
    return fw::into_any(std::move(box)
                            .relative()
                            .child(fw::div().absolute().top(0).left(0).child(
                                editor_ui::icon("doc-blue", 32, ui::fw_color(theme::token_primary_500()))))
                            .child(fw::div().absolute().top(0).left(0).child(
                                editor_ui::icon("doc-blue-lines", 32, ui::fw_color(theme::token_bg_body())))));
}

// One line that never wraps, cut with an ellipsis.
fw::Div one_line(float size, float line_height, theme::Hsla color, ui::HighlightText line) {
    return fw::div()
        .text_size(size)
        .line_height(line_height)
        .text_color(ui::fw_color(color))
        .whitespace_nowrap()
        .truncate()
        .overflow_hidden()
        .child(std::move(line));
}

// relative_time_with_clock is given whole seconds, so the leftover milliseconds are dropped: 1999
// becomes 1.
std::string modified_line(std::uint64_t modified_ms) {
    const std::string when = ui::relative_time_with_clock(modified_ms / 1000);
    return (i18n::english() ? "Last modified: " : "最近修改：") + when;
}

// Expects query_lower already folded, as mention_list passes it. The highlight range is found
// before the title is moved into its line, because the string can't be relied on afterwards.
fw::AnyElement mention_row(std::size_t i, const editor::DocSummary& doc, std::string_view query_lower, bool highlighted,
                           EditorContext& cx) {
    std::string title = settings::display_title(doc.title);
    std::optional<ui::TextHighlight> mark;
    if (auto range = title_highlight(title, query_lower))
        mark = ui::TextHighlight{range->first, range->second, ui::fw_color(theme::token_primary_500())};
    // The zero basis and zero minimum width let this column shrink below its text's natural width,
    // so a long title ends in an ellipsis instead of pushing past the panel.
    auto text =
        fw::div()
            .flex_grow()
            .flex_shrink()
            .flex_basis(0)
            .min_w(0)
            .flex_col()
            .child(one_line(13, 20, theme::token_text(), ui::HighlightText(std::move(title), mark)))
            .child(one_line(11, 16, theme::token_text_placeholder(), ui::HighlightText(modified_line(doc.modified))));
    auto row =
        fw::div()
            .id(fw::ElementId("mention", static_cast<std::int64_t>(i)))
            .flex_none()
            .h(48)
            .m_x(5)
            .p_x(8)
            .p_y(4)
            .rounded(4)
            .flex_row()
            .items_center()
            .cursor_pointer()
            .child(fw::div().mr(8).child(doc_icon(doc)))
            .child(std::move(text))
            .on_mouse_move(cx.listener([i](Editor& e, const fw::MouseMoveEvent&, fw::Window&, EditorContext& c) {
                // The handler keeps only the index, which has to mean the same row as
                // mention_menu.highlighted.
                mention_row_hover(e, i, c);
            }))
            .on_mouse_down(fw::MouseButton::Left,
                           cx.listener([doc](Editor& e, const fw::MouseDownEvent&, fw::Window&, EditorContext& c) {
                               // The row takes the press itself, so handlers further out don't
                               // react to it as well. doc was captured by value, so the document
                               // inserted is the one drawn here even if the candidates have been
                               // filtered again since.
                               c.app().stop_propagation();
                               e.apply_mention(doc, c);
                           }));
    if (highlighted) row.bg(ui::token_color(theme::UiToken::fill_hover));
    return fw::into_any(std::move(row));
}

}  // namespace

// Sets the highlight that mention_list reads when it next builds the rows. Mouse moves come in
// streams, so a row already highlighted returns without another notify, and an event arriving
// after the menu closed changes nothing.
void mention_row_hover(Editor& ed, std::uint64_t row, EditorContext& cx) {
    if (!ed.mention_menu.open || ed.mention_menu.highlighted == row) return;
    ed.mention_menu.highlighted = row;
    cx.notify();
}

}  // namespace velto::overlays

namespace velto::overlays::steps {

// Adds one popover to out, or nothing when the trigger's position can't be resolved.
// ed.layer_origin must be set by then, since the placement dereferences it.
void mention_list(Editor& ed, fw::Window& window, EditorContext& cx, Out& out) {
    const ResolvedAnchor trigger =
        record_anchor(ed, {AnchorKind::TextPosition, 0, ed.mention_menu.block, ed.mention_menu.trigger});
    if (!trigger.found) return;
    // Folded once here rather than in each row.
    const std::string query = utf8::fold_case(ed.mention_query());
    const auto& candidates = ed.filter_mention_candidates();

    // The scroll handle belongs to mention_menu, not to the elements built here, so it outlives
    // this list.
    auto list = fw::div()
                    .id("mention-list")
                    .flex_col()
                    .pt(5)
                    .pb(5)
                    .max_h(366)
                    .overflow_y_scroll()
                    .track_scroll(ed.mention_menu.list.handle);
    if (candidates.empty())
        list.child(fw::div()
                       .p(16)
                       .text_size(13)
                       .line_height(20)
                       .text_color(ui::fw_color(theme::token_text_caption()))
                       .child(std::string(i18n::tr("没有匹配结果，换个关键词试试吧"))));
    for (std::size_t i = 0; i < candidates.size(); ++i)
        list.child(mention_row(i, candidates[i], query, i == ed.mention_menu.highlighted, cx));

    auto panel = editor_ui::swallow_presses(
        editor_ui::popover_panel().id("mention-box").w(MENTION_LIST_WIDTH).child(std::move(list)));
    // Qualified because a plain mention_list would find this step function, not the placement
    // function of the outer namespace.
    const Placement p = overlays::mention_list(trigger.bounds, window.viewport_size().height, *ed.layer_origin);
    out.push_back(anchored_popover(p.at.x, p.at.y, p.corner, fw::into_any(std::move(panel))));
}

}  // namespace velto::overlays::steps
