/*
 * Turns the link lists in the editor's doc_directory into a panel element, or into nothing when
 * there is nothing to show. Backlinks are grouped by source document first, a RefsView then
 * settles visibility, tab and row count, and the elements are built from those two results. Tabs,
 * fold arrows and the show-more row write their state back into doc_directory and notify, so the
 * next render picks it up. Clicks on a document, a mention line or the hide button emit events
 * instead. The grouped lines point into the directory's backlinks, so they serve one render pass,
 * while click handlers hold copies.
 */
#include "src/editor/links/refs.hpp"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "core/i18n/i18n.hpp"
#include "core/settings/settings.hpp"
#include "core/theme/theme.hpp"
#include "src/editor/render/icons.hpp"
#include "framework/label/label.hpp"
#include "src/ui/text_runs.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"

namespace velto::links {

using editor::Editor;
using editor::EditorContext;
using editor::EditorEvent;

// Groups keep the order in which their source first appears. Sources A, B, A give two entries: A
// with two lines, then B with one.
std::vector<ReferringDoc> group_backlinks(const std::vector<editor::Backlink>& backlinks) {
    std::vector<ReferringDoc> docs;
    // Maps a source id to its index in docs. An index stays right when push_back moves the
    // vector's elements, which a pointer would not. The keys view the ids inside the backlinks
    // rather than copy them.
    std::unordered_map<std::string_view, std::size_t> at;
    for (const editor::Backlink& link : backlinks) {
        // docs.size() is the index a new group is about to get. For a source already seen,
        // try_emplace leaves the stored index alone and fresh is false.
        auto [it, fresh] = at.try_emplace(link.source_id, docs.size());
        if (fresh) docs.push_back({link.source_id, {}});
        // Stores the address of the caller's mention, which is why the loop goes by reference. The
        // result must not be used after the backlinks vector changes or goes away.
        docs[it->second].lines.push_back(&link.mention);
    }
    return docs;
}

RefsView refs_view(const editor::DocDirectory& d, std::size_t referring_docs) {
    RefsView v;
    // The document's hidden flag beats everything else. Without it, one entry on either side is
    // enough to show the panel.
    v.shown = !d.refs_hidden && (referring_docs > 0 || !d.doc_mentions.empty());
    // A stored tab is kept even when it is empty. Any other stored value means no choice yet: back
    // references win unless they are empty and the other list is not. With 0 referring documents
    // and 3 mentions the references tab opens; with 0 and 0 it is back references.
    if (d.refs_tab == TAB_REFERENCES || d.refs_tab == TAB_BACK_REFERENCES) v.tab = d.refs_tab;
    else v.tab = referring_docs > 0 || d.doc_mentions.empty() ? TAB_BACK_REFERENCES : TAB_REFERENCES;
    // Back references are counted by document, not by mention line, so a document with five lines
    // counts once.
    v.count = v.tab == TAB_BACK_REFERENCES ? referring_docs : d.doc_mentions.size();
    // refs_expanded: [0] the back-references tab, [1] the references tab.
    const bool expanded = d.refs_expanded[v.tab == TAB_BACK_REFERENCES ? 0 : 1];
    // The limit is higher than the folded size so that folding hides a worthwhile number: 12
    // entries all show, 13 fold to 10 and hide 3.
    v.rows = v.count <= ALL_ROWS_UP_TO || expanded ? v.count : FOLDED_ROWS;
    // Once the tab is expanded, rows equals count and this turns false, so the show-more row goes
    // away.
    v.more = v.rows < v.count;
    return v;
}

namespace {

// A linear scan by id. The result points into docs, and null means the document is not in the
// list; callers then use a fallback title, text or icon.
const editor::DocSummary* find_summary(const std::vector<editor::DocSummary>& docs, std::string_view id) {
    auto it = std::ranges::find(docs, id, &editor::DocSummary::id);
    return it == docs.end() ? nullptr : &*it;
}

// Shared look of the clickable boxes. It takes the div by value and returns it, so callers can go
// on chaining children and handlers.
fw::Div hover_box(fw::Div d) {
    return std::move(d)
        .cursor_pointer()
        .rounded(4)
        .hover([](fw::StyleRefinement s) { return s.bg(ui::black_alpha(0.045f)); })
        .active([](fw::StyleRefinement s) { return s.bg(ui::black_alpha(0.08f)); });
}

// The label is an i18n key and is translated here, so callers pass it raw. The value is what a
// click stores in refs_tab, and it should match the tab that the caller tests for selected.
fw::AnyElement tab(EditorContext& cx, std::string_view id, std::string_view label, std::size_t count, bool selected,
                   std::uint8_t value, std::optional<fw::AnyElement> after) {
    auto t = fw::div()
                 .id(fw::ElementId(std::string(id)))
                 .relative()
                 .flex()
                 .flex_none()
                 .whitespace_nowrap()
                 .items_center()
                 .mr(32)
                 .p_y(10)
                 .p_x(2)
                 .text_size(13)
                 .line_height(20)
                 .cursor_pointer()
                 .child(fw::text(fmt::format("{} ({})", i18n::tr(label), count)));
    // Becomes a child of the tab itself, so it sits in the same flex row, right after the label.
    if (after) t.child(std::move(*after));
    if (selected) {
        (void)t.text_color(ui::token_color(theme::UiToken::primary)).font_weight(600);
        // Placed against the tab, which is why the tab is relative. The bar reaches one pixel
        // below the tab's edge to meet the header's bottom border.
        t.child(fw::div().absolute().left(0).right(0).bottom(-1).h(2).rounded(1).bg(
            ui::token_color(theme::UiToken::primary)));
    } else {
        (void)t.text_color(ui::token_color(theme::UiToken::text_caption)).hover([](fw::StyleRefinement s) {
            return s.text_color(ui::fw_color(theme::token_text()));
        });
    }
    // Only the small value is captured. The stored choice then overrides the automatic one in
    // refs_view.
    t.on_click(cx.listener([value](Editor& ed, const fw::ClickEvent&, fw::Window&, EditorContext& ecx) {
        ed.doc_directory.refs_tab = value;
        ecx.notify();
    }));
    return fw::into_any(std::move(t));
}

// None is for rows that have no lines to fold and so get no arrow.
enum class Fold : std::uint8_t { None, Expanded, Collapsed };

// Uses the document's own icon text if there is one. A missing summary and a summary without an
// icon both get the drawn default.
fw::AnyElement doc_icon(const editor::DocSummary* summary) {
    if (summary && summary->icon) return fw::into_any(fw::div().text_size(16).mr(4).child(fw::text(*summary->icon)));
    // Two absolutely placed icons share one 16 by 16 box: the coloured sheet first, then its lines
    // on top in the background colour.
    return fw::into_any(fw::div()
                            .w(16)
                            .h(16)
                            .flex_none()
                            .mr(4)
                            .relative()
                            .child(fw::div().absolute().child(
                                render::editor_icon("doc-blue", 16, ui::token_color(theme::UiToken::primary_500))))
                            .child(fw::div().absolute().child(
                                render::editor_icon("doc-blue-lines", 16, ui::token_color(theme::UiToken::bg_body)))));
}

// Draws the optional fold arrow and the document link. The row number goes into the element ids,
// so it must differ between rows drawn together. Handlers copy the id because the reference may
// belong to a list that lives only for the render call.
fw::AnyElement doc_row(const std::vector<editor::DocSummary>& docs, const std::string& id, std::size_t row, Fold fold,
                       EditorContext& cx) {
    // With no summary the row still appears, titled as a deleted document.
    const editor::DocSummary* summary = find_summary(docs, id);
    const std::string title =
        summary ? settings::display_title(summary->title) : std::string(i18n::tr("此文档已被删除"));
    auto r = fw::div().flex().items_center().p_y(3);
    if (fold != Fold::None) {
        const bool expanded = fold == Fold::Expanded;
        r.child(hover_box(fw::div()
                              .id(fw::ElementId("refs-fold", static_cast<std::int64_t>(row)))
                              .w(20)
                              .h(20)
                              .flex_none()
                              .flex()
                              .items_center()
                              .justify_center())
                    .child(render::editor_icon(expanded ? "triangle-down" : "triangle-right", 12,
                                               ui::token_color(theme::UiToken::text_caption)))
                    .on_click(cx.listener([id](Editor& ed, const fw::ClickEvent&, fw::Window&, EditorContext& ecx) {
                        auto& collapsed = ed.doc_directory.refs_collapsed;
                        // erase returns the number of ids removed, so 0 means the document was
                        // expanded and is now added. The set holds collapsed ids only, which makes
                        // expanded the default.
                        if (!collapsed.erase(id)) collapsed.insert(id);
                        ecx.notify();
                    })));
    }
    // The zero minimum width here and on the title lets both shrink below the text's natural
    // width; without it the ellipsis would not appear in a narrow row.
    r.child(hover_box(fw::div()
                          .id(fw::ElementId("refs-doc", static_cast<std::int64_t>(row)))
                          .min_w(0)
                          .h(26)
                          .p_x(4)
                          .flex()
                          .items_center())
                .child(doc_icon(summary))
                .child(fw::div()
                           .min_w(0)
                           .overflow_hidden()
                           .whitespace_nowrap()
                           .text_ellipsis()
                           .text_size(15)
                           .text_color(ui::token_color(theme::UiToken::link))
                           .child(fw::text(title)))
                .on_click(cx.listener([id](Editor&, const fw::ClickEvent&, fw::Window&, EditorContext& ecx) {
                    ecx.emit(EditorEvent{editor::event::OpenDocument{id}});
                })));
    return fw::into_any(std::move(r));
}

// Builds the visible text and the byte ranges of its mentions together, then turns the ranges into
// coloured runs. A click opens the source document at the mention's ordinal.
fw::AnyElement line(const std::vector<editor::DocSummary>& docs, const std::string& source,
                    const model::MentionRef& mention, std::size_t row, std::size_t index, fw::Window& window,
                    EditorContext& cx) {
    // One label with the mentions as coloured runs, so the spaces around a
    // mention stay and the line wraps like text.
    std::string shown;
    std::vector<ui::ByteRange> mentions;
    for (const model::TextSegment& seg : mention.segments) {
        // Taken before the append, so start and the later size bracket exactly this segment. "see
        // ", a mention shown as "Plan" and " now" give "see Plan now" with the range 4 to 8. These
        // are byte offsets, so a multi-byte character counts for more than one.
        const std::size_t start = shown.size();
        if (!seg.target) {
            shown += seg.text;
            continue;
        }
        const editor::DocSummary* s = find_summary(docs, *seg.target);
        // The document's current title wins over the text stored in the mention, so a renamed
        // document shows its new name. The stored text is the fallback.
        shown += s ? settings::display_title(s->title) : seg.text;
        mentions.emplace_back(start, shown.size());
    }
    // Size and line height repeat the 13 and 22 set on the row's div below; change them together.
    fw::TextStyle style = window.text_style();
    style.font_size = 13;
    style.line_height_px = 22;
    style.color = ui::fw_color(theme::token_text());
    // The runs must cover shown in full and be made before the next statement moves the string
    // away.
    auto runs = ui::highlight_segments(fw::run_for_style(style, shown.size()), shown, mentions,
                                       ui::token_color(theme::UiToken::link));
    auto text = fw::div().text_color(style.color).child(fw::styled_text(std::move(shown), std::move(runs)));
    return fw::into_any(hover_box(fw::div()
                                      .id(fw::ElementId(fmt::format("refs-line-{}-{}", row, index)))
                                      .relative()
                                      .text_size(13)
                                      .line_height(22)
                                      .pt(3)
                                      .pb(3)
                                      .pl(24)
                                      .pr(6))
                            .child(fw::div()
                                       .absolute()
                                       .left(8)
                                       .top(3)
                                       .text_color(ui::fw_color(theme::token_text_placeholder()))
                                       .child(fw::text("•")))
                            .child(std::move(text))
                            .on_click(cx.listener([source, ordinal = mention.ordinal](Editor&, const fw::ClickEvent&,
                                                                                      fw::Window&, EditorContext& ecx) {
                                ecx.emit(EditorEvent{editor::event::OpenAtBlock{source, ordinal}});
                            })));
}

}  // namespace

std::optional<fw::AnyElement> render_refs_panel(Editor& ed, fw::Window& window, EditorContext& cx) {
    const editor::DocDirectory& d = ed.doc_directory;
    // This local vector owns the ids and line pointers used below, and its size is passed to
    // refs_view, so view.rows stays within it in the back-references loop.
    const std::vector<ReferringDoc> referring = group_backlinks(d.backlinks);
    const RefsView view = refs_view(d, referring.size());
    if (!view.shown) return std::nullopt;
    // Dereferenced without a test, so doc_summaries must be set whenever the panel is shown.
    const auto& docs = *d.doc_summaries;

    auto help =
        ui::tooltip(fw::div()
                        .id("refs-help")
                        .ml(4)
                        .child(render::editor_icon("circle-help", 14, ui::fw_color(theme::token_text_placeholder()))),
                    "本文被以下文档所引用", std::nullopt);
    // Both tabs show full totals, whatever number of rows is folded away.
    auto header =
        fw::div()
            .flex()
            .items_center()
            .justify_between()
            .mr(20)
            .border_b(1)
            .border_color(ui::fw_color(theme::token_line_divider()))
            .child(fw::div()
                       .flex()
                       .items_center()
                       .child(tab(cx, "refs-tab-back", "反向引用", referring.size(), view.tab == TAB_BACK_REFERENCES,
                                  TAB_BACK_REFERENCES, fw::into_any(std::move(help))))
                       .child(tab(cx, "refs-tab-refs", "本文引用", d.doc_mentions.size(), view.tab == TAB_REFERENCES,
                                  TAB_REFERENCES, std::nullopt)))
            .child(ui::tooltip(hover_box(fw::div().id("refs-hide").w(24).h(24).flex().items_center().justify_center())
                                   .child(render::editor_icon("x", 16, ui::token_color(theme::UiToken::text_caption))),
                               "隐藏引用列表", std::nullopt)
                       .on_click(cx.listener([](Editor&, const fw::ClickEvent&, fw::Window&, EditorContext& ecx) {
                           // Nothing is hidden here; the panel stays until refs_hidden is set in
                           // the directory.
                           ecx.emit(EditorEvent{editor::event::HideReferences{}});
                       })));

    auto body = fw::div().p_y(12).pr(20).flex().flex_col();
    // Reached only through a stored tab choice: a shown panel has entries on at least one side,
    // and the automatic choice picks a side that has some.
    if (view.count == 0) {
        body.child(fw::div()
                       .min_h(172)
                       .flex()
                       .flex_col()
                       .items_center()
                       .justify_center()
                       .text_size(13)
                       .line_height(20)
                       .text_color(ui::fw_color(theme::token_text_caption()))
                       .child(fw::text(std::string(i18n::tr(
                           view.tab == TAB_BACK_REFERENCES ? "本文暂未被其它文档引用" : "本文暂未引用其它文档")))));
    } else if (view.tab == TAB_REFERENCES) {
        for (std::size_t k = 0; k < view.rows; ++k)
            body.child(fw::div().h(32).flex().items_center().child(
                doc_row(docs, d.doc_mentions[k], REFERENCE_ROW_BASE + k, Fold::None, cx)));
    } else {
        // The row limit applies to documents. An expanded document shows all its lines, however
        // many there are.
        for (std::size_t k = 0; k < view.rows; ++k) {
            const ReferringDoc& doc = referring[k];
            const bool expanded = !d.refs_collapsed.contains(doc.id);
            body.child(doc_row(docs, doc.id, k, expanded ? Fold::Expanded : Fold::Collapsed, cx));
            if (!expanded) continue;
            auto lines = fw::div().ml(18).mt(2).mb(2).flex().flex_col();
            for (std::size_t i = 0; i < doc.lines.size(); ++i)
                lines.child(line(docs, doc.id, *doc.lines[i], k, i, window, cx));
            body.child(std::move(lines));
        }
    }
    // Stands below either list and opens only the tab it was drawn for.
    if (view.more)
        body.child(fw::div()
                       .id("refs-more")
                       .mt(4)
                       .text_size(13)
                       .line_height(20)
                       .text_color(ui::token_color(theme::UiToken::link))
                       .cursor_pointer()
                       .child(fw::text(std::string(i18n::tr("查看更多"))))
                       .on_click(cx.listener(
                           [tab = view.tab](Editor& ed, const fw::ClickEvent&, fw::Window&, EditorContext& ecx) {
                               // The index must match the one refs_view reads: 0 for back
                               // references, 1 for references.
                               ed.doc_directory.refs_expanded[tab == TAB_BACK_REFERENCES ? 0 : 1] = true;
                               ecx.notify();
                           })));

    // Stopping the left press here keeps clicks in the panel from also reaching press handlers
    // further out, which could otherwise treat them as clicks in the text.
    return fw::into_any(fw::div()
                            .id("refs")
                            .mt(40)
                            .mb(40)
                            .pl(20)
                            .pt(8)
                            .rounded(5)
                            .bg(ui::token_color(theme::UiToken::bg_overlay))
                            .on_mouse_down(fw::MouseButton::Left, [](const fw::MouseDownEvent&, fw::Window&,
                                                                     fw::App& app) { app.stop_propagation(); })
                            .child(std::move(header))
                            .child(std::move(body)));
}

}  // namespace velto::links
