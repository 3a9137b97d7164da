/*
 * Draws the bar above the page: the breadcrumb and title on the left, the mode, more, search and
 * new-document buttons on the right. It also draws the menu that drops from the mode button and
 * the strip that explains a failed save. On a render, render_top_bar finds the open document's
 * ancestors, hashes what the bar shows and hands build_top_bar to fw::retained as the way to build
 * it. The ancestor chain is kept between renders as row indices, which are checked against the
 * rows before use. Buttons and menus are tied together by shared cells: a button stores its bounds
 * there, and the menu is placed from them. Click handlers change Workspace state and call notify,
 * and as the menu and sidebar flags are part of the hash, changing one changes the bar's key.
 */
#include <fmt/format.h>

#include "core/flags/flags.hpp"
#include "core/i18n/i18n.hpp"
#include "core/settings/settings.hpp"
#include "core/theme/theme.hpp"
#include "core/tree/tree.hpp"
#include "framework/app/retained.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/shortcuts/shortcuts.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"
#include "src/workspace/frame_stubs.hpp"
#include "src/workspace/transfer_ops.hpp"
#include "src/workspace/workspace.hpp"

namespace velto::app {

namespace {

using i18n::english;

// Grey of the crumb titles and of the fold marker; a crumb turns to ACCENT_COLOR under the
// pointer.
constexpr std::uint32_t CRUMB_COLOR = 0x737477;

}  // namespace

namespace {

// Row indices of `id` and its ancestors, leaf first; empty when the chain
// ends at a parent that is not listed or loops, which is never cached.
std::vector<std::size_t> ancestor_indices(const std::vector<DocRow>& rows, std::string_view id, bool& complete) {
    // An unknown id gives an empty chain. A walk that stops early still returns the rows it
    // reached, with `complete` false, so the caller can show a partial trail but must not keep it.
    std::vector<std::size_t> chain;
    auto self = std::ranges::find(rows, id, &DocRow::id);
    complete = self != rows.end();
    if (!complete) return chain;
    chain.push_back(std::size_t(self - rows.begin()));
    // Root first, up to a parent that is not listed or closes a loop.
    const auto above = tree::ancestors(rows, id);
    // tree::ancestors gives pointers into `rows`, so subtracting rows.data() turns each into an
    // index. Walking them backwards puts the nearest parent right after the document: ancestors at
    // rows 0 and 2 of a document at row 5 give {5, 2, 0}.
    for (auto it = above.rbegin(); it != above.rend(); ++it) chain.push_back(std::size_t(*it - rows.data()));
    // Only a true root has no parent. If the walk stopped at an unlisted parent or a loop, the
    // topmost row reached still names one, and the chain counts as incomplete.
    complete = !rows[chain.back()].parent;
    return chain;
}

// The links of a cached chain still hold: same ids at the same places, each
// one's parent the next, the last without one.
bool chain_holds(const std::vector<DocRow>& rows, std::string_view id, const std::vector<std::size_t>& chain) {
    // An empty chain, as left by a cleared cache, never holds. The range test must come before the
    // row is read, because rows may have been removed since the indices were stored.
    if (chain.empty() || chain[0] >= rows.size() || rows[chain[0]].id != id) return false;
    for (std::size_t k = 1; k < chain.size(); ++k) {
        const auto& parent = rows[chain[k - 1]].parent;
        // For {5, 2, 0} this asks that row 5's parent is the id now at row 2, then that row 2's
        // parent is the id now at row 0. A moved document, a reordered list or a shorter one fails
        // here and forces a new search.
        if (chain[k] >= rows.size() || !parent || *parent != rows[chain[k]].id) return false;
    }
    // The top row may have been moved under another document since; it would then have a parent,
    // and the chain would lack its new upper part.
    return !rows[chain.back()].parent;
}

// Turns a leaf-first chain into crumbs in reading order, root first, without the document itself,
// whose title the bar shows separately.
std::vector<CrumbEntry> crumbs_of(const std::vector<DocRow>& rows, const std::vector<std::size_t>& chain) {
    std::vector<CrumbEntry> out;
    // The test compares before it decrements, so k runs from size - 1 down to 1 and index 0, the
    // document, is left out. For {5, 2, 0} the crumbs come from row 0, then row 2. A chain of none
    // or one gives no crumbs.
    for (std::size_t k = chain.size(); k-- > 1;) {
        const DocRow& r = rows[chain[k]];
        out.push_back({r.id, settings::display_title(r.title), r.icon});
    }
    return out;
}

}  // namespace

// Searches the rows on each call. Completeness is ignored because nothing is kept: a broken chain
// simply shows the ancestors that were found.
std::vector<CrumbEntry> doc_ancestors(const std::vector<DocRow>& rows, std::string_view id) {
    bool complete = false;
    return crumbs_of(rows, ancestor_indices(rows, id, complete));
}

// `cache` is both read and written, and belongs to the caller. It holds positions only; ids,
// titles and icons are read from `rows` each time, so a renamed document shows its new title even
// when the cached chain still holds.
std::vector<CrumbEntry> doc_ancestors(const std::vector<DocRow>& rows, std::string_view id,
                                      std::vector<std::size_t>& cache) {
    // Checking the cached links costs the depth; finding them costs every row.
    if (!chain_holds(rows, id, cache)) {
        bool complete = false;
        auto chain = ancestor_indices(rows, id, complete);
        if (!complete) {
            // An incomplete chain is shown once but not stored, so the next call searches again
            // and picks up a parent that has since been listed.
            cache.clear();
            return crumbs_of(rows, chain);
        }
        cache = std::move(chain);
    }
    return crumbs_of(rows, cache);
}

// Chooses which crumbs to show: an index stands for that crumb, nullopt for the fold marker. Up to
// two crumbs are all shown, so n = 2 gives {0, 1} and n = 0 gives nothing. From three on only the
// first and last stay: n = 5 gives {0, nullopt, 4}.
std::vector<std::optional<std::size_t>> breadcrumb_layout(std::size_t n) {
    std::vector<std::optional<std::size_t>> out;
    if (n >= 3) return {std::size_t{0}, std::nullopt, n - 1};
    for (std::size_t i = 0; i < n; ++i) out.push_back(i);
    return out;
}

// Names the crumbs that breadcrumb_layout folds away, those between the first and the last. Crumbs
// A to E give "B / C / D"; fewer than three give an empty string.
std::string folded_crumbs_tooltip(const std::vector<CrumbEntry>& crumbs) {
    // A damaged index can nest documents thousands deep; the bubble stays readable.
    constexpr std::size_t MAX_NAMED = 20;
    std::string out;
    // Written as i + 1 < size rather than i < size - 1, since the unsigned subtraction would wrap
    // round for an empty list.
    for (std::size_t i = 1; i + 1 < crumbs.size(); ++i) {
        if (i > 1) out += " / ";
        // With 22 crumbs the 20 in the middle are all named. With 25, i = 21 writes a separator
        // and "…" in place of the remaining three.
        if (i > MAX_NAMED) {
            out += "…";
            break;
        }
        out += crumbs[i].title;
    }
    return out;
}

namespace {

fw::Div crumb_separator() {
    return fw::div().flex_none().m_x(3).child(ui::icon("chevron-right", 12, ui::rgb_color(0x9C9FA0)));
}

// Crumbs and sidebar buttons lie inside the bar's Drag area. Ending a left press at the control
// keeps it from the handlers of the elements around it.
auto stop_press = [](const fw::MouseDownEvent&, fw::Window&, fw::App& app) { app.stop_propagation(); };

// The two buttons shown while the sidebar is hidden: 30 square, hover 6 %.
fw::Div sidebar_hidden_button(std::string_view id, std::string_view icon, float icon_size) {
    // Comes without a click handler; the caller chains its own on_click to the returned element.
    return ui::hover_tint_strong(
        fw::div()
            .id(fw::ElementId(id))
            .size(30)
            .ml(4)
            .flex_none()
            .flex()
            .items_center()
            .justify_center()
            .cursor_pointer()
            .rounded(8)
            .on_mouse_down(fw::MouseButton::Left, stop_press)
            .child(ui::icon(icon, icon_size, ui::fw_color(theme::adapt_color(theme::hex_hsla(0x1F2225, 0.6f))))));
}

}  // namespace

// Lays out the trail that leads up to the title. Crumbs have a minimum width of 28 and a maximum
// of 200, and their titles are cut short when room runs out.
fw::AnyElement Workspace::render_breadcrumb(const std::vector<CrumbEntry>& crumbs, fw::Context<Workspace>& cx) {
    auto bar = fw::div().id("breadcrumb").h(20).min_w(0).flex_row().items_center().text_size(13).line_height(20);
    for (const auto& item : breadcrumb_layout(crumbs.size())) {
        if (!item) {
            // The fold marker stands for several documents, so it has no click action; hovering it
            // names them.
            bar.child(ui::Tooltip::attach(fw::div()
                                              .id("crumb-more")
                                              .size(20)
                                              .flex_none()
                                              .flex()
                                              .items_center()
                                              .justify_center()
                                              .rounded(4)
                                              .text_color(ui::rgb_color(CRUMB_COLOR))
                                              .child(std::string("…")),
                                          folded_crumbs_tooltip(crumbs), ui::TooltipPlacement::Below));
            bar.child(crumb_separator());
            continue;
        }
        // breadcrumb_layout was given this list's size, so a present index is within range.
        const CrumbEntry& c = crumbs[*item];
        // The click handler copies the id because it runs later, when the crumb list it was built
        // from may be gone.
        auto crumb = fw::div()
                         .id(fw::ElementId("crumb-" + c.id))
                         .min_w(28)
                         .max_w(200)
                         .p_x(4)
                         .flex_row()
                         .items_center()
                         .rounded(4)
                         .cursor_pointer()
                         .text_color(ui::rgb_color(CRUMB_COLOR))
                         .hover(ui::text_color_refinement(ui::rgb_color(ui::ACCENT_COLOR)))
                         .on_mouse_down(fw::MouseButton::Left, stop_press)
                         .on_click(cx.listener([id = c.id](Workspace& ws, const fw::ClickEvent&, fw::Window&,
                                                           fw::Context<Workspace>& cx) { ws.open_document(id, cx); }));
        if (c.icon)
            crumb.child(fw::div().size(20).mr(4).flex_none().flex().items_center().justify_center().text_size(16).child(
                *c.icon));
        crumb.child(fw::div().min_w(0).whitespace_nowrap().truncate().child(c.title));
        bar.child(std::move(crumb));
        // Follows the last crumb too, because the document's title comes next in the bar.
        bar.child(crumb_separator());
    }
    return fw::into_any(std::move(bar));
}

fw::AnyElement Workspace::render_top_bar(fw::Window& window, fw::Context<Workspace>& cx) {
    // crumb_chain_ keeps the chain between renders, so as long as the links hold only the
    // document's depth is checked and not every row.
    auto crumbs = open_id_ ? doc_ancestors(rows, *open_id_, crumb_chain_) : std::vector<CrumbEntry>{};
    std::string title;
    if (editor_) title = settings::display_title(editor_->document(cx.app()).title.text);
    // Kept between frames while what it shows holds, at the width the page
    // gets beside the sidebar: a keystroke in the body builds none of it.
    fw::KeyHasher h;
    // Whatever build_top_bar shows or branches on has to be part of this key; a value left out
    // could change while the kept bar still shows the old one.
    h.flag(sidebar_visible).flag(english()).text(title).u64(crumbs.size());
    // The flag tells a missing icon from an empty one, which hash the same text. save_error is
    // treated the same way below.
    for (const CrumbEntry& c : crumbs) h.text(c.id).text(c.title).flag(c.icon.has_value()).text(c.icon.value_or(""));
    h.flag(save_error.has_value()).text(save_error.value_or(""));
    h.flag(open_id_.has_value()).flag(current_mode() == DocMode::Reading).flag(mode_menu_open).flag(doc_menu.open);
    // The hint appears only on the button shown while the sidebar is hidden, so a changed shortcut
    // matters to the key only then.
    if (!sidebar_visible) h.text(shortcuts::shortcut_hint("workspace::ToggleSidebar", "⌘ + ]"));
    // Colours are settled when the bar is built, so a change of style or of light and dark has to
    // give a new key.
    h.u64(themes::STYLE_GENERATION.load(std::memory_order_relaxed)).flag(theme::dark_appearance());
    const float viewport = window.viewport_size().width;
    // Uses the clamped sidebar width, not the stored one. With a viewport of 1200 and a sidebar
    // clamped to 260, the bar gets 940.
    const float width = viewport - (sidebar_visible ? sidebar::clamp_width(viewport, sidebar.width) : 0);
    // The builder takes the locals by reference and moves the title out, so it may run once at
    // most, and only before this function returns. The hash must already be finished by then, as
    // it reads the title.
    return fw::retained(window, "top-bar-kept", h.finish(), width,
                        [&] { return build_top_bar(std::move(title), crumbs, cx); });
}

// Builds the bar afresh. Its handlers take the Workspace when they run instead of capturing state
// now, so they act on current values even if the elements were built some frames ago.
fw::AnyElement Workspace::build_top_bar(std::string title, const std::vector<CrumbEntry>& crumbs,
                                        fw::Context<Workspace>& cx) {
    auto bar = fw::div()
                   .id("top-bar")
                   .relative()
                   .h(48)
                   .flex_none()
                   .flex_row()
                   .items_center()
                   .pr(163)
                   .pl(sidebar_visible ? 18 : 16)
                   .window_control_area(fw::WindowControlArea::Drag);
    // With the sidebar hidden, the bar itself offers the ways to bring it back and to go to the
    // home page, set off by a thin divider.
    if (!sidebar_visible) {
        const std::string hint(shortcuts::shortcut_hint("workspace::ToggleSidebar", "⌘ + ]"));
        bar.child(ui::tooltip(sidebar_hidden_button("open-sidebar", "panel-left-open", 17)
                                  .on_click(cx.listener([](Workspace& ws, const fw::ClickEvent&, fw::Window&,
                                                           fw::Context<Workspace>& cx) {
                                      ws.sidebar_visible = true;
                                      cx.notify();
                                  })),
                              english() ? "Show sidebar" : "展开侧栏", std::string_view(hint)));
        bar.child(
            ui::tooltip(ui::active_tint(sidebar_hidden_button("header-home", "home", 18))
                            .on_click(cx.listener([](Workspace& ws, const fw::ClickEvent&, fw::Window&,
                                                     fw::Context<Workspace>& cx) { ws.set_page(PageKind::Home, cx); })),
                        "返回主页", std::nullopt));
        bar.child(fw::div().m_x(12).child(fw::div().w(1).h(18).flex_none().bg(ui::black_alpha(0.06f))));
    }

    // The zero minimum widths let this group and the title shrink below their text's natural
    // width; without them a long title would push against the buttons instead of being truncated.
    auto titles = fw::div()
                      .min_w(0)
                      .flex_row()
                      .items_center()
                      .gap(12)
                      .child(render_breadcrumb(crumbs, cx))
                      .child(fw::div()
                                 .id("top-bar-title")
                                 .min_w(0)
                                 .text_size(14)
                                 .line_height(20)
                                 .font_weight(600)
                                 .text_color(ui::rgb_color(ui::TEXT_COLOR))
                                 .whitespace_nowrap()
                                 .truncate()
                                 .child(std::move(title)));
    // A one-line form of the error, at most 220 wide; render_save_problem gives the full cause and
    // the way out.
    if (save_error)
        titles.child(fw::div()
                         .id("save-error")
                         .min_w(0)
                         .max_w(220)
                         .text_size(12)
                         .line_height(18)
                         .text_color(ui::rgb_color(0xFB2C36))
                         .whitespace_nowrap()
                         .truncate()
                         .child(*save_error));
    bar.child(std::move(titles));
    // Takes up the free space and so pushes the buttons to the right, keeping a gap of at least 16
    // when the titles are long.
    bar.child(fw::div().flex_grow().flex_shrink().flex_basis(fw::px(0)).min_w(16));

    auto actions = fw::div().h(32).flex_none().flex_row().items_center().gap(4);
    // Mode and more act on the open document, so without one only search and new are shown.
    if (open_id_) {
        const bool reading = current_mode() == DocMode::Reading;
        auto ink = ui::rgb_color(ui::TEXT_COLOR);
        // on_bounds writes the button's place into a cell shared with render_mode_menu and with
        // the menu's outside-press handler, so both see the latest bounds.
        auto mode = fw::div()
                        .id("doc-mode")
                        .h(28)
                        .p_x(8)
                        .flex_none()
                        .flex_row()
                        .items_center()
                        .gap(4)
                        .rounded(8)
                        .cursor_pointer()
                        .text_size(13)
                        .line_height(20)
                        .text_color(ink)
                        .child(ui::icon(reading ? "eye" : "pen-line", 16, ink.opacity(0.6f)))
                        .child(std::string(i18n::tr(reading ? "阅读" : "编辑")))
                        .child(ui::icon("chevron-down", 10, ink.opacity(0.6f)))
                        .on_bounds([cell = mode_menu_anchor](fw::Bounds b, fw::Window&, fw::App&) { *cell = b; })
                        .on_click(cx.listener(
                            [](Workspace& ws, const fw::ClickEvent&, fw::Window&, fw::Context<Workspace>& cx) {
                                ws.mode_menu_open = !ws.mode_menu_open;
                                // At most one of the two menus is open: opening either closes the
                                // other. Resetting the panel as well makes the document menu start
                                // without a submenu next time.
                                ws.doc_menu.open = false;
                                ws.doc_menu.panel = docmenu::DocMenuPanel::None;
                                cx.notify();
                            }));
        // While its menu is open the button keeps a fixed tint in place of the hover tint, so it
        // stays marked when the pointer moves into the menu.
        if (mode_menu_open) actions.child(std::move(mode).bg(ui::black_alpha(0.045f)));
        else actions.child(ui::hover_tint(std::move(mode)));
        auto more = ui::icon_button("doc-more", "ellipsis")
                        .relative()
                        .on_bounds([cell = doc_menu.anchor](fw::Bounds b, fw::Window&, fw::App&) { *cell = b; })
                        .on_click(cx.listener(
                            [](Workspace& ws, const fw::ClickEvent&, fw::Window&, fw::Context<Workspace>& cx) {
                                ws.doc_menu.open = !ws.doc_menu.open;
                                ws.doc_menu.panel = docmenu::DocMenuPanel::None;
                                ws.mode_menu_open = false;
                                cx.notify();
                            }));
        // The tooltip is left off while the menu is open.
        if (doc_menu.open) actions.child(std::move(more).bg(ui::black_alpha(0.045f)));
        else actions.child(ui::tooltip(std::move(more), "更多", std::nullopt));
    }
    actions.child(ui::Tooltip::attach(
        ui::icon_button("doc-search", "search").on_click([](const fw::ClickEvent&, fw::Window& w, fw::App& app) {
            // After this event, so the action's handler finds the workspace free.
            app.defer([window = w.handle()](fw::App& app) {
                // The deferred call looks the window up again by id, because it may have closed in
                // between; the raw reference from the click must not be carried over. The action
                // is skipped if the window or its registration is not found.
                fw::Window* w = app.window(window.id());
                auto id = app.actions().id_of("workspace::FocusSearch");
                if (w && id) w->dispatch_action(*id);
            });
        }),
        std::string(i18n::tr("搜索(⌘ + J)")), ui::TooltipPlacement::Below));
    actions.child(ui::tooltip(ui::icon_button("doc-new", "plus")
                                  .on_click(cx.listener([](Workspace& ws, const fw::ClickEvent&, fw::Window&,
                                                           fw::Context<Workspace>& cx) { ws.create_document(cx); })),
                              "新建文档", std::nullopt));
    bar.child(std::move(actions));
    return fw::into_any(std::move(bar));
}

// Gives the menu only on the document page, with a document open and the button's bounds known. On
// a first render before the button has reported its place there is nothing to hang the menu from,
// so none is drawn.
std::optional<fw::AnyElement> Workspace::render_mode_menu(fw::Context<Workspace>& cx) {
    if (!mode_menu_open || !open_id_ || page != PageKind::Document || !*mode_menu_anchor) return std::nullopt;
    const fw::Bounds button = **mode_menu_anchor;
    const DocMode current = current_mode();
    auto menu = ui::popover_surface().id("mode-menu").occlude().w(220).p_y(6).flex_col();
    struct Choice {
        const char* id;
        const char* icon;
        const char* title;
        const char* description;
        DocMode mode;
    };
    // The titles and descriptions are keys for i18n::tr, which is applied when a row is drawn, so
    // the static table need not change with the language.
    static constexpr Choice CHOICES[] = {{"mode-edit", "pen-line", "编辑", "可编辑文档", DocMode::Editing},
                                         {"mode-read", "eye", "阅读", "仅查看或评论文档", DocMode::Reading}};
    const fw::Hsla ink = ui::rgb_color(ui::TEXT_COLOR);
    for (const Choice& c : CHOICES) {
        auto text =
            fw::div()
                .flex_1()
                .min_w(0)
                .flex_col()
                .child(fw::div().text_size(13).line_height(20).text_color(ink).child(std::string(i18n::tr(c.title))))
                .child(fw::div()
                           .text_size(12)
                           .line_height(18)
                           .text_color(ui::rgb_color(0x737477))
                           .whitespace_nowrap()
                           .truncate()
                           .child(std::string(i18n::tr(c.description))));
        // The slot is 14 wide whether or not it holds the check mark, so the texts of both rows
        // line up and get the same width.
        auto check = fw::div().id(fw::ElementId(std::string(c.id) + "-check")).flex_none().w(14);
        if (c.mode == current) check.child(ui::icon("check", 14, ui::rgb_color(ui::ACCENT_COLOR)));
        menu.child(ui::hover_tint(
            fw::div()
                .id(c.id)
                .m_x(5)
                .p_x(8)
                .p_y(6)
                .rounded(6)
                .flex_row()
                .items_center()
                .gap(8)
                .cursor_pointer()
                .child(ui::icon(c.icon, 16, ui::rgb_color(0x303335)))
                .child(std::move(text))
                .child(std::move(check))
                .on_click(cx.listener([mode = c.mode](Workspace& ws, const fw::ClickEvent&, fw::Window&,
                                                      fw::Context<Workspace>& cx) { ws.set_mode(mode, cx); }))));
    }
    menu.on_mouse_down_out(cx.listener(
        [cell = mode_menu_anchor](Workspace& ws, const fw::MouseDownEvent& e, fw::Window&, fw::Context<Workspace>& cx) {
            // A press on the button is the button's own: its click closes the menu.
            if (*cell && (*cell)->contains(e.position)) return;
            ws.mode_menu_open = false;
            cx.notify();
        }));
    // The menu's top right corner goes 6 below the button's bottom right. For a button ending at x
    // = 980, y = 40 the corner is at (980, 46), and the 220 wide menu reaches left to 760.
    return fw::into_any(fw::deferred(fw::anchored()
                                         .position({button.right(), button.bottom() + 6})
                                         .anchor(fw::Corner::TopRight)
                                         .child(std::move(menu)))
                            .priority(2));
}

// What to do about a failed save, under the top bar until a save of the
// document succeeds: the cause with its full path, where the text is, and
// the way out (saving again, or restoring a trashed document, or a copy).
std::optional<fw::AnyElement> Workspace::render_save_problem(fw::Context<Workspace>& cx) {
    // The strip belongs to the open document, so a recorded problem without one shows nothing.
    if (!save_problem || !open_id_) return std::nullopt;
    const SaveProblem& problem = *save_problem;
    std::string headline;
    std::string advice;
    // Label for the kinds where saving again is the remedy; the Trashed case replaces it.
    std::string_view again = "重试";
    // Each case has to set both headline and advice. There is no default, so a kind added without
    // a case would show an empty strip.
    switch (problem.kind) {
    case SaveProblem::Kind::NotSaved:
        headline =
            english() ? fmt::format("Could not save: {}", problem.detail) : fmt::format("保存失败：{}", problem.detail);
        advice = english() ? "Your changes are only in this window. Retry, or export a copy using More → Download as."
                           : "修改只保存在本窗口中。可以重试，或通过右上角“...”→“下载为”导出一份副本。";
        break;
    case SaveProblem::Kind::IndexNotSaved:
        // Here the text itself has reached the disk and only the index is behind, so the advice
        // does not warn that changes could be lost.
        headline = english() ? fmt::format("The document index could not be updated: {}", problem.detail)
                             : fmt::format("文档索引未能更新：{}", problem.detail);
        advice = english() ? "The text is saved on disk. Retry to update the index."
                           : "文档内容已保存到磁盘。可以重试以更新文档索引。";
        break;
    case SaveProblem::Kind::Trashed:
        // The cause is fully known from the kind, so problem.detail is not shown.
        headline = english() ? std::string("This document was moved to the Trash in another window")
                             : std::string("该文档已在其他窗口中移入回收站");
        advice = english() ? "Your changes are only in this window. Restore the document to keep them, or export a "
                             "copy using More → Download as."
                           : "修改只保存在本窗口中。恢复文档即可保存修改，或通过右上角“...”→“下载为”导出一份副本。";
        again = "恢复";
        break;
    }
    // A zero basis and zero minimum width give the texts just the room the buttons leave, so a
    // long path does not force the buttons out.
    auto texts =
        fw::div()
            .min_w(0)
            .flex_grow()
            .flex_shrink()
            .flex_basis(fw::px(0))
            .flex_col()
            .gap(2)
            .text_size(13)
            .line_height(20)
            .child(fw::div()
                       .id("save-problem-cause")
                       .font_weight(600)
                       .text_color(ui::rgb_color(0xC10007))
                       .child(std::move(headline)))
            .child(
                fw::div().id("save-problem-advice").text_color(ui::rgb_color(ui::TEXT_COLOR)).child(std::move(advice)));
    auto buttons = fw::div().flex_none().flex_row().items_center().gap(8);
    buttons.child(
        ui::secondary_button("save-problem-export", "下载为")
            .on_click(cx.listener([](Workspace& ws, const fw::ClickEvent&, fw::Window&, fw::Context<Workspace>& cx) {
                // Checked again at click time, since the document may have been closed after the
                // strip was drawn.
                if (ws.open_id_) transfer::open_export_dialog(ws, *ws.open_id_, cx);
            })));
    // Retry and restore share this button and its handler; only the label depends on the kind.
    buttons.child(ui::primary_button("save-problem-again", again)
                      .on_click(cx.listener([](Workspace& ws, const fw::ClickEvent&, fw::Window&,
                                               fw::Context<Workspace>& cx) { ws.retry_failed_save(cx); })));
    return fw::into_any(fw::div()
                            .id("save-problem")
                            .flex_none()
                            .m_x(16)
                            .mb(8)
                            .p_x(16)
                            .p_y(10)
                            .rounded(10)
                            .border(1)
                            .border_color(ui::rgb_color(0xFFC9C9))
                            .bg(ui::rgb_color(0xFEF2F2))
                            .flex_row()
                            .items_center()
                            .gap(16)
                            .child(ui::icon("x", 16, ui::rgb_color(0xE7000B)))
                            .child(std::move(texts))
                            .child(std::move(buttons)));
}

}  // namespace velto::app
