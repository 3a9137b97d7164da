// The search dialog: a field over the list of matching documents (or the
// recently used ones), kept in step with every keystroke. The results are
// never stored; each frame and each key computes them from the rows.

#include <algorithm>

#include "core/i18n/i18n.hpp"
#include "core/theme/theme.hpp"
#include "core/utf8/utf8.hpp"
#include "src/transfer/transfer.hpp"
#include "src/ui/widgets.hpp"
#include "src/workspace/dialogs.hpp"

namespace velto::app {

namespace {

// Caps the list shown for an empty query. Searches are not cut to this number.
constexpr std::size_t RECENT_ROWS = 20;
// The 540 wide panel less the list's side padding (4 + 10) and a row's (12 + 8) leaves 506, so
// this width keeps 34 for the document icon. Change these numbers together.
constexpr float RESULT_TEXT_WIDTH = 472;

using i18n::english;

}  // namespace

// The floor is applied last and so wins over the window's size: a height of 900 gives 630, 600
// gives 480, and 250 gives 200 rather than 130.
float search_dialog_height(float window_height) { return std::max(std::min(window_height - 120.f, 630.f), 200.f); }

// The field is made on first use by search_field_entity. Until then the query counts as empty,
// which search_hits answers with the recent rows.
std::string Workspace::search_query(const fw::App& app) const {
    if (!search_field) return {};
    return search::normalize_query(search_field->read(app).text);
}

// Computes the hits afresh on each call; search_results is the memoized way in. The hits point
// into rows rather than copying them, so they must not be used after rows changes.
search::Hits Workspace::search_hits(const fw::App& app, bool first_only) const {
    const std::string query = search_query(app);
    if (query.empty()) {
        std::vector<search::RowIndex::Hit> recent;
        // These hits have no index text behind them, hence the null. The renderer asks for a hit's
        // lowered text only when the query is not empty, so it does not do so for these.
        for (const DocRow* r : rows_by_recent(rows, RECENT_ROWS)) recent.push_back({r, nullptr});
        return search::Hits(std::move(recent));
    }
    // Without an index the rows themselves are scanned, for the same query and with the same
    // first_only.
    if (!search_index) return search::scan_rows(rows, query, first_only);
    return search_index->find(rows, query, first_only);
}

// The dialog's drawing, its keys and its clicks all go through here, so an index into the hits
// means the same row to each of them while nothing changes. The shared pointer lets a caller keep
// its list after the memo has moved on to another query.
std::shared_ptr<const search::Hits> Workspace::search_results(const fw::App& app) const {
    std::string query = search_query(app);
    SearchMemo& memo = search_memo;
    // All three parts of the key must match. A change to the rows is noticed only through
    // rows_version, and the index is compared by address alone.
    if (memo.hits && memo.query == query && memo.rows_version == rows_version && memo.index == search_index.get())
        return memo.hits;
    // The rows' pointers and the index's texts stay valid while neither changes.
    memo.hits = std::make_shared<const search::Hits>(search_hits(app, false));
    memo.query = std::move(query);
    memo.rows_version = rows_version;
    memo.index = search_index.get();
    return memo.hits;
}

// Gives the rows in the order of the hits, so an empty query yields the recent ones. The pointers
// lead into rows and last no longer than the hits do.
std::vector<const DocRow*> Workspace::filtered_rows(const fw::App& app) const {
    std::vector<const DocRow*> out;
    const auto hits = search_results(app);
    for (std::size_t i = 0; i < hits->size(); ++i) out.push_back((*hits)[i].row);
    return out;
}

// Makes the field and its subscription together, once. Later calls return the same field, so its
// text outlives a closed dialog.
fw::Entity<input::TextField> Workspace::search_field_entity(fw::Context<Workspace>& cx) {
    if (search_field) return *search_field;
    search_field = cx.app().make<input::TextField>([](fw::Context<input::TextField>&) {
        auto field = input::TextField::create(std::string_view("搜索"));
        field.placeholder_color = search_placeholder_color();
        return field;
    });
    search_subscription_ = cx.subscribe(
        *search_field, [](Workspace& ws, const fw::Entity<input::TextField>&, const input::TextFieldEvent& e,
                          fw::Context<Workspace>& cx) { ws.on_search_field_event(e, cx); });
    return *search_field;
}

// Empties the query, so a caller that wants to start with a text must set it after this call, as
// the SearchLibrary event does.
void Workspace::open_search(fw::Window& window, fw::Context<Workspace>& cx) {
    search_open = true;
    // Chosen without looking whether there is a row at all; open_search_result checks the range,
    // so Enter on an empty list does nothing.
    search_selected = 0;
    sidebar.row_menu.doc.reset();
    doc_menu.open = false;
    doc_menu.panel = docmenu::DocMenuPanel::None;
    trash_menu.reset();
    info_open = false;
    auto field = search_field_entity(cx);
    (void)field.update(cx.app(), [&](input::TextField& f, fw::Context<input::TextField>& fcx) {
        // Closing leaves the last query in the field, so it is cleared here.
        f.set_text(fcx, "");
        f.font_size = 15;
        f.line_height = 22;
        f.focus_handle.focus(window);
    });
    // Every key builds the rows shown anew: the list builds only those in
    // view, none below it for a scroll to come.
    search_list = fw::list_state(0, 0);
    cx.notify();
}

void Workspace::on_search_field_event(input::TextFieldEvent event, fw::Context<Workspace>& cx) {
    using E = input::TextFieldEvent;
    switch (event) {
    case E::Changed:
        // The old position would now mean some other row, so a new query selects its first hit, or
        // nothing when there is none.
        search_selected = search_results(cx.app())->empty() ? std::nullopt : std::optional<std::size_t>(0);
        search_list->scroll_to({});
        break;
    case E::Submit:
        if (search_selected) open_search_result(*search_selected, cx);
        break;
    case E::Cancel:
        if (search_open) close_search_dialog(cx);
        break;
    case E::Up: move_search_selection(-1, cx); break;
    case E::Down: move_search_selection(1, cx); break;
    default: break;
    }
    cx.notify();
}

// Moves the selection one way or the other and wraps at both ends, counting hits and not list
// items.
void Workspace::move_search_selection(int step, fw::Context<Workspace>& cx) {
    const std::size_t n = search_results(cx.app())->size();
    if (n == 0) {
        search_selected.reset();
        cx.notify();
        return;
    }
    std::size_t next = 0;
    if (search_selected) {
        const auto count = static_cast<long long>(n);
        // The selection may date from a longer list, so it is first brought into range. The sum is
        // signed because a step up from 0 goes negative: with 5 hits, 0 - 1 leaves -1, and adding
        // 5 gives 4, the last hit. From 4, a step down gives 5 % 5 = 0.
        const long long moved = (static_cast<long long>(*search_selected % n) + step) % count;
        next = static_cast<std::size_t>(moved < 0 ? moved + count : moved);
    } else {
        // With nothing selected, Up starts at the last hit and Down at the first.
        next = step < 1 ? n - 1 : 0;
    }
    search_selected = next;
    // The heading "最近浏览" is the list's first item while the query is empty.
    search_list->scroll_to_item(next + (search_query(cx.app()).empty() ? 1 : 0));
    cx.notify();
}

void Workspace::close_search_dialog(fw::Context<Workspace>& cx) {
    // Without this check a call on a closed dialog would still move the focus to the page.
    if (!search_open) return;
    search_open = false;
    focus_page(cx);
    cx.notify();
}

void Workspace::open_search_result(std::size_t index, fw::Context<Workspace>& cx) {
    const auto results = search_results(cx.app());
    // The index comes from a stored selection or from a row drawn earlier, and the results may
    // have become shorter since.
    if (index >= results->size()) return;
    // The id is copied out, so nothing after this line reads through the row pointer while the
    // document is being opened.
    std::string id = (*results)[index].row->id;
    close_search_dialog(cx);
    open_document(std::move(id), cx);
    // Closing the dialog has already focused the page, but that was before open_document ran; this
    // repeats it for the state that call leaves.
    focus_page(cx);
}

void Workspace::select_search_result(std::size_t index, fw::Context<Workspace>& cx) {
    // Hovering the row that is already selected asks for no redraw.
    if (search_selected == index) return;
    search_selected = index;
    cx.notify();
}

void Workspace::clear_search(fw::Context<Workspace>& cx) {
    if (search_field)
        (void)search_field->update(cx.app(), [&](input::TextField& f, fw::Context<input::TextField>& fcx) {
            f.set_text(fcx, "");
            // The click was on the clear button, so the field is focused again and typing can go
            // on. With no window to be found, only the text is cleared.
            if (fw::Window* w = cx.app().window(window_.id())) f.focus_handle.focus(*w);
        });
    search_selected = 0;
    search_list->scroll_to({});
    cx.notify();
}

std::optional<fw::AnyElement> render_search_dialog(Workspace& ws, fw::Window& window, fw::Context<Workspace>& cx) {
    if (!ws.search_open) return std::nullopt;
    auto field = ws.search_field_entity(cx);
    const std::string raw = field.read(cx.app()).text;
    // Normalized the same way as in search_query, so the heading and the empty message agree with
    // the hits.
    const std::string query = search::normalize_query(raw);
    auto results = ws.search_results(cx.app());
    const bool heading = query.empty() && !results->empty();
    const bool nothing = !query.empty() && results->empty();
    // The heading needs an empty query and the message a non-empty one, so at most one item is
    // added: 20 recent rows make 21 items, 3 matches make 3, and no match makes 1.
    const std::size_t items = results->size() + (heading || nothing ? 1 : 0);
    // Reset only when the count differs, which includes the fresh state from open_search with its
    // 0 items. Other frames leave the list state alone.
    if (ws.search_list->item_count() != items) ws.search_list->reset(items);

    auto header = fw::div()
                      .h(46)
                      .flex_none()
                      .pl(12)
                      .pr(8)
                      .flex_row()
                      .items_center()
                      .child(fw::div().size(16).flex_none().ml(4).mr(10).relative().child(
                          fw::div().absolute().top(-0.75f).left(-0.75f).child(
                              ui::icon("search", 17.5f, ui::rgb_color(0x9C9FA0)))))
                      .child(fw::div()
                                 .flex_grow()
                                 .flex_shrink()
                                 .flex_basis(fw::px(0))
                                 .min_w(0)
                                 .pl(2)
                                 .flex_row()
                                 .items_center()
                                 .child(field));
    // Tests the raw text, so input that normalizes to nothing can still be cleared.
    if (!raw.empty())
        header.child(search::icon_button("search-clear", "search-clear", 18,
                                         ui::fw_color(theme::adapt_color(theme::hex_hsla(0x1F2225, 0.3f))))
                         .ml(8)
                         .on_click(cx.listener([](Workspace& ws, const fw::ClickEvent&, fw::Window&,
                                                  fw::Context<Workspace>& cx) { ws.clear_search(cx); })));

    auto weak = cx.weak_self();
    const std::optional<std::size_t> selected = ws.search_selected;
    // The closure holds its own share of the results and a copy of the selection, so the items it
    // builds fit the count given to the list above.
    auto render_item = [weak, results, heading, nothing, query, selected](std::size_t i, fw::Window& window,
                                                                          fw::App&) -> fw::AnyElement {
        auto grey = [](fw::Div d) {
            return std::move(d).text_size(12).line_height(18).text_color(ui::rgb_color(0x737377));
        };
        if (heading && i == 0)
            return fw::into_any(grey(fw::div().h(36).flex_none().pt(2).p_x(12).flex_row().items_center())
                                    .child(std::string(i18n::tr("最近浏览"))));
        if (nothing)
            return fw::into_any(grey(fw::div().flex_none().m(8).p_x(10))
                                    .child(std::string(i18n::tr("没有找到匹配的结果，尝试其他关键词进行搜索"))));
        // Turns a list item into a hit: below the heading, item 3 is hit 2. move_search_selection
        // adds the same offset when it scrolls.
        const std::size_t n = i - (heading ? 1 : 0);
        const search::RowIndex::Hit hit = (*results)[n];
        const DocRow& r = *hit.row;
        std::optional<search::MatchSnippet> snippet;
        if (!query.empty()) snippet = search::match_snippet(r.plain_text, search::lowered_text(hit), query);
        auto row = fw::div()
                       .id(fw::ElementId("search-hit", static_cast<std::int64_t>(n)))
                       .flex_none()
                       .pt(8)
                       .pr(8)
                       .pb(8)
                       .pl(12)
                       .flex_row()
                       .items_center()
                       .rounded(6)
                       .cursor_pointer()
                       .child(search::doc_icon(r))
                       .child(search::render_result_row(r, query, std::move(snippet), RESULT_TEXT_WIDTH, window));
        // An empty selection equals no n, so then no row is tinted.
        if (selected == n) row.bg(ui::black_alpha(0.045f));
        return fw::into_any(std::move(row)
                                .on_hover([weak, n](bool hovered, fw::Window&, fw::App& app) {
                                    // Leaving a row changes nothing, so the last one hovered stays
                                    // selected for Enter and the arrow keys.
                                    if (!hovered) return;
                                    (void)weak.update(app, [&](Workspace& w, fw::Context<Workspace>& cx) {
                                        w.select_search_result(n, cx);
                                    });
                                })
                                .on_click([weak, n](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                                    (void)weak.update(app, [&](Workspace& w, fw::Context<Workspace>& cx) {
                                        // Passes the hit's number, not the list item's; it is
                                        // looked up again in the results current at the click.
                                        w.open_search_result(n, cx);
                                    });
                                }));
    };
    auto list = fw::list(ws.search_list, std::move(render_item))
                    .id("search-results")
                    .flex_grow()
                    .flex_shrink()
                    .min_h(0)
                    .pt(4)
                    .pl(4)
                    .pr(10);

    const fw::Hsla surface = theme::dark_appearance() ? ui::DARK_SURFACE : ui::rgb_color(0xFFFFFF);
    // The panel stops left presses from going further, because the mask around it closes the
    // dialog on one.
    auto panel = fw::div()
                     .id("search-dialog")
                     .w(540)
                     .h(search_dialog_height(window.viewport_size().height))
                     .flex_col()
                     .rounded(16)
                     .bg(surface)
                     .shadow(ui::fw_shadows(theme::shadow_xl()))
                     .occlude()
                     .on_mouse_down(fw::MouseButton::Left, [](const fw::MouseDownEvent&, fw::Window&,
                                                              fw::App& app) { app.stop_propagation(); })
                     .child(std::move(header))
                     .child(fw::div().h(1).flex_none().bg(ui::black_alpha(0.06f)))
                     .child(std::move(list))
                     .child(fw::div()
                                .h(36)
                                .flex_none()
                                .pl(14)
                                .pr(8)
                                .flex_row()
                                .items_center()
                                .rounded_b(16)
                                .border_t(1)
                                .border_color(ui::black_alpha(0.06f))
                                .bg(ui::rgb_color(0xF7F7F7))
                                .text_size(12)
                                .line_height(18)
                                .text_color(ui::rgb_color(0x737377))
                                .whitespace_nowrap()
                                .overflow_hidden()
                                .child(english() ? std::string("Use ↑↓ to select, Enter to open")
                                                 : std::string("支持 ↑↓ 键选择、Enter 键打开")));
    // A left press outside the panel lands here and closes the dialog, leaving the open document
    // as it was.
    auto mask = transfer::export_dialog_mask("search-mask", fw::into_any(std::move(panel)))
                    .occlude()
                    .on_mouse_down(fw::MouseButton::Left,
                                   cx.listener([](Workspace& ws, const fw::MouseDownEvent&, fw::Window&,
                                                  fw::Context<Workspace>& cx) { ws.close_search_dialog(cx); }));
    return fw::into_any(fw::deferred(std::move(mask)).priority(3));
}

}  // namespace velto::app
