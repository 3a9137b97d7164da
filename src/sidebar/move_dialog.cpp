/*
 * Runs the dialog that picks a new parent for a set of documents. make_move_dialog creates the
 * state with a focused search field, whose events close the dialog or ask for a redraw. On each
 * render, render_move_dialog reads the query from that field, has move_lines turn the rows into a
 * flat list of lines, and gives the list their heights and a renderer. Clicks change the
 * MoveDialog through MoveHost::update, so a choice shows at the next render. Nothing is moved
 * until the OK button passes the ids and the chosen parent to MoveHost::confirm.
 */
#include "src/sidebar/move_dialog.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/flags/flags.hpp"
#include "core/i18n/i18n.hpp"
#include "core/settings/settings.hpp"
#include "core/tree/tree.hpp"
#include "core/utf8/fold_case.hpp"
#include "core/utf8/utf8.hpp"
#include "src/sidebar/detail.hpp"

namespace velto::tree {

namespace {

constexpr std::uint32_t MUTED = 0x737477;

using i18n::english;

}  // namespace

MoveDialog make_move_dialog(std::vector<std::string> ids, fw::Window& window, fw::App& app,
                            std::shared_ptr<MoveHost> host) {
    MoveDialog dialog;
    dialog.ids = std::move(ids);
    dialog.search = app.make<input::TextField>(
        [](fw::Context<input::TextField>&) { return input::TextField::create(std::string_view("搜索目标位置")); });
    // The handler is registered for this field's id and this event type, which is what makes the
    // cast from const void* valid. The subscription is stored in the dialog and so lasts as long
    // as it does.
    dialog.subscriptions.push_back(
        app.add_event_handler(dialog.search.id(), typeid(input::TextFieldEvent), [host](fw::App& a, const void* e) {
            if (*static_cast<const input::TextFieldEvent*>(e) == input::TextFieldEvent::Cancel) {
                // Closing drops this very subscription.
                a.defer([host](fw::App& a2) { host->close(a2); });
            } else {
                // The new text is not stored here; the redraw makes render_move_dialog read it
                // from the field again.
                host->redraw(a);
            }
        }));
    dialog.search.read(app).focus_handle.focus(window);
    return dialog;
}

// Titles are trimmed and folded in the same way in move_lines, so both sides of the comparison
// match: "  Road " becomes "road". Text made only of spaces becomes empty, which shows the tree
// instead of a search.
std::string move_query(std::string_view text) { return utf8::fold_case(utf8::trim_space(text)); }

// Returns the tree for an empty query and a flat list of hits otherwise. The query must already
// have gone through move_query, since it is compared with folded titles as it stands. The result
// has at least one line: Root heads the tree, and a search without hits gives NoResults. Lines
// point at rows instead of copying them, so the rows must outlive the lines.
std::vector<MoveLine> move_lines(std::span<const DocRow> rows, const MoveDialog& dialog, std::string_view query) {
    std::vector<MoveLine> lines;
    auto tree = build_entry_tree(rows);
    std::unordered_set<std::string_view> refused;
    std::vector<std::string> walked;
    // Whatever subtree_ids gives for a moved document is refused as a target, because placing a
    // document below its own descendant would close a loop. If a document and its child are both
    // being moved, the child is gathered twice and the set merges the two.
    for (const std::string& id : dialog.ids) {
        for (std::string& sub : subtree_ids(tree, id)) walked.push_back(std::move(sub));
    }
    // The set holds views into the strings of walked, so it is filled only once walked has stopped
    // growing. A reallocation would move short strings and leave the views dangling.
    for (const std::string& id : walked) refused.insert(id);

    if (!query.empty()) {
        auto& folded = *dialog.folded;
        // The untitled text follows the language, so it is not kept.
        std::string untitled = utf8::fold_case(settings::display_title(""));
        // A search goes through every row, whether or not its parents are expanded, so a hit can
        // lie deep inside a closed branch.
        for (const DocRow& r : rows) {
            if (refused.contains(r.id)) continue;
            const std::string* title = &untitled;
            // A blank title is matched by the text shown in its place, so searching for that text
            // finds untitled documents.
            if (!utf8::trim_space(r.title).empty()) {
                // The folded form is kept under the raw title rather than the document's id. A
                // renamed document therefore misses the old entry and gets a new one, and
                // documents with equal titles share one.
                auto it = folded.find(r.title);
                if (it == folded.end()) it = folded.emplace(r.title, utf8::fold_case(utf8::trim_space(r.title))).first;
                title = &it->second;
            }
            // A match anywhere in the title counts: the query "map" finds "road map".
            if (title->find(query) != std::string::npos) lines.push_back({MoveLine::Kind::Hit, &r});
        }
        if (lines.empty()) lines.push_back({MoveLine::Kind::NoResults});
        return lines;
    }
    lines.push_back({MoveLine::Kind::Root});
    auto open = [&](std::string_view id) { return dialog.expanded.contains(id); };
    for (const auto& v : visible_rows(tree, open)) {
        // A refused row hides its subtree, and visible_rows only lists
        // children of a listed row, so skipping it is enough.
        if (refused.contains(v.row->id)) continue;
        auto kids = tree.children_of(v.row->id);
        // The arrow depends on children that would be listed, not on children as such. A document
        // whose only child is being moved gets no arrow, since opening it would show nothing.
        bool arrow = std::any_of(kids.begin(), kids.end(), [&](const DocRow* k) { return !refused.contains(k->id); });
        lines.push_back({MoveLine::Kind::Row, v.row, v.depth, arrow});
    }
    return lines;
}

// The height of 30 and the margin of 2 make up the 32 that render_move_dialog declares to the list
// for a row, so a change here must be made there too.
fw::Div move_row(fw::ElementId id, bool selected) {
    auto row = fw::div().id(std::move(id)).h(30).mb(2).pr(5).flex_row().items_center().rounded(6).cursor_pointer();
    // The tree's list lays its rows out away from the dialog's text style, so
    // each row takes the dialog's ink itself (light on the dark surface).
    std::move(row).text_color(ui::rgb_color(ui::TEXT_COLOR));
    if (selected) return std::move(row).bg(ui::black_alpha(0.06f));
    return ui::hover_tint(std::move(row));
}

// An icon that is missing or empty falls back to the document glyph. Both forms take up 16 px, so
// titles line up whichever is used.
fw::AnyElement row_icon(const DocRow& row) {
    if (row.icon && !row.icon->empty()) {
        return fw::into_any(
            fw::div().flex_none().size(16).flex_row().items_center().justify_center().text_size(14).child(*row.icon));
    }
    return fw::into_any(ui::icon("doc", 16, ui::rgb_color(MUTED)));
}

// min_w(0) lets the title shrink below the width of its text; without it a long title would widen
// the row instead of being truncated.
fw::Div row_title(std::string text) {
    return fw::div()
        .ml(9)
        .flex_1()
        .min_w(0)
        .text_size(13)
        .line_height(20)
        .whitespace_nowrap()
        .overflow_hidden()
        .truncate()
        .child(std::move(text));
}

namespace {

// A copy of what the lines need, because the list draws them after render_move_dialog has
// returned. A change to the dialog reaches the lines when the next render makes a new view.
struct LineView {
    MoveTarget target;
    sidebar::IdSet expanded;
    std::shared_ptr<MoveHost> host;
};

void choose(MoveHost& host, fw::App& app, MoveTarget target) {
    host.update(app, [&](MoveDialog& d) { d.target = target; });
}

// Draws one line. NoResults and Root return from within the switch because they carry no row; only
// Hit and Row go on to the part that dereferences line.row.
fw::AnyElement render_line(const LineView& view, const MoveLine& line) {
    auto host = view.host;
    switch (line.kind) {
    // The padding of 80 and a 20 px line of text give the 100 that is declared to the list for
    // this kind.
    case MoveLine::Kind::NoResults:
        return fw::into_any(fw::div()
                                .pt(80)
                                .flex_row()
                                .justify_center()
                                .text_size(13)
                                .text_color(ui::rgb_color(MUTED))
                                .child(std::string(i18n::tr("无搜索结果"))));
    case MoveLine::Kind::Root:
        return fw::into_any(move_row("move-root", view.target.kind == MoveTarget::Kind::Root)
                                .pl(16)
                                .child(ui::icon("library", 16, ui::rgb_color(MUTED)))
                                .child(row_title(std::string(i18n::tr("我的文档"))))
                                .on_click([host](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                                    choose(*host, app, {MoveTarget::Kind::Root, {}});
                                }));
    case MoveLine::Kind::Hit:
    case MoveLine::Kind::Row: break;
    }
    const DocRow& row = *line.row;
    bool hit = line.kind == MoveLine::Kind::Hit;
    // The kind is compared as well as the id, because the id means something only for a Document
    // target; Root is chosen with an empty one.
    bool selected = view.target.kind == MoveTarget::Kind::Document && view.target.id == row.id;
    // Hits stay flush at 16 px because a search has no hierarchy to show, while tree rows move in
    // by 20 px a level: depth 2 gives 16 + 40 = 56.
    auto el = move_row(fw::ElementId((hit ? "move-hit-" : "move-") + row.id), selected)
                  .pl(hit ? 16.f : 16.f + 20.f * float(line.depth))
                  .on_click([host, id = row.id](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                      choose(*host, app, {MoveTarget::Kind::Document, id});
                  });
    if (!hit) {
        // The box is added to every tree row, even one without an arrow, so that icons and titles
        // at the same depth line up. Its 20 px and the margin of 8 take 28 px.
        auto arrow = fw::div()
                         .id(fw::ElementId(fmt::format("move-arrow-{}", row.id)))
                         .flex_none()
                         .size(20)
                         .p(5)
                         .mr(8)
                         .rounded(5)
                         .flex_row()
                         .items_center()
                         .justify_center();
        if (line.arrow) {
            auto triangle = ui::icon("tree-triangle", 10, ui::rgb_color(0x9C9FA0));
            if (view.expanded.contains(row.id)) triangle.with_rotation(90);
            arrow = ui::hover_tint_strong(std::move(arrow))
                        .child(std::move(triangle))
                        .on_mouse_down(fw::MouseButton::Left,
                                       [host, id = row.id](const fw::MouseDownEvent&, fw::Window&, fw::App& app) {
                                           // Taken on the press, so the row never sees a click.
                                           app.stop_propagation();
                                           host->update(app, [&](MoveDialog& d) {
                                               // erase returns how many ids it removed, so 0 means
                                               // that the row was closed and has to be opened. Rows
                                               // below keep their own entries, so a branch that is
                                               // closed and reopened looks as it did before.
                                               if (!d.expanded.erase(id)) d.expanded.insert(id);
                                           });
                                       });
        }
        el.child(std::move(arrow));
    }
    return fw::into_any(std::move(el).child(row_icon(row)).child(row_title(settings::display_title(row.title))));
}

}  // namespace

// Gives nothing when no dialog is open. Otherwise it returns a mask over the whole window with the
// dialog in its centre. The order inside matters: the lines come first, then the list's reset and
// heights, and then the renderer that indexes those same lines.
std::optional<fw::AnyElement> render_move_dialog(const std::optional<MoveDialog>& dialog, std::span<const DocRow> rows,
                                                 std::shared_ptr<MoveHost> host, fw::Window& window, fw::App& app) {
    if (!dialog) return std::nullopt;
    std::string query = move_query(dialog->search.read(app).text);
    auto lines = std::make_shared<std::vector<MoveLine>>(move_lines(rows, *dialog, query));
    // A new query starts the pane at its top; opening an arrow keeps its place.
    if (*dialog->shown_query != query) {
        *dialog->shown_query = query;
        // The count alone would not reveal a new query, since two searches may both find five
        // hits. After reset(0) the count differs from that of the lines, of which there is at
        // least one, so sync_heights rebuilds the list from the top.
        dialog->list->reset(0);
    }
    // Rows are 30 high with 2 below; the empty result is a 20 px line under 80.
    sidebar::detail::sync_heights(*dialog->list, lines->size(), [&](std::size_t i) {
        return (*lines)[i].kind == MoveLine::Kind::NoResults ? 100.f : 32.f;
    });

    auto view = std::make_shared<LineView>(LineView{dialog->target, dialog->expanded, host});
    auto pane = fw::div()
                    .id("move-tree")
                    .flex_1()
                    .min_w(0)
                    .p_y(12)
                    .p_x(8)
                    .flex_col()
                    .child(fw::list(dialog->list, [lines, view](std::size_t i, fw::Window&,
                                                                fw::App&) { return render_line(*view, (*lines)[i]); })
                               .flex_1()
                               .min_h(0));

    bool dark = theme::dark_appearance();
    auto search_box = fw::div()
                          .flex_none()
                          .mt(12)
                          .mr(8)
                          .mb(10)
                          .ml(8)
                          .h(30)
                          .pl(10)
                          .pr(8)
                          .flex_row()
                          .items_center()
                          .rounded(9)
                          .border(1)
                          .border_color(ui::black_alpha(0.08f))
                          .bg(dark ? ui::DARK_SURFACE : ui::rgb_color(0xFFFFFF))
                          .child(ui::icon("search", 15, ui::rgb_color(MUTED)))
                          .child(fw::div().flex_1().min_w(0).ml(6).flex_row().text_size(13).child(dialog->search));
    auto location = fw::div()
                        .m_x(8)
                        .h(30)
                        .p_x(10)
                        .flex_row()
                        .items_center()
                        .rounded(9)
                        .bg(ui::black_alpha(0.06f))
                        .child(ui::icon("library", 15, ui::rgb_color(0x303335)))
                        .child(fw::div().ml(8).text_size(13).line_height(20).child(i18n::tr("我的文档")));
    auto left = fw::div()
                    .w(240)
                    .flex_none()
                    .flex_col()
                    .bg(ui::rgb_color(0xF7F7F7))
                    .rounded_tl(9)
                    .rounded_bl(9)
                    .child(std::move(search_box))
                    .child(std::move(location));

    // With no target chosen the button only looks disabled: hover and active are given the same
    // dimmed colour so that it does not light up, and the cursor stays an arrow. Its click handler
    // is still attached and does the refusing itself.
    bool unset = dialog->target.kind == MoveTarget::Kind::Unset;
    auto ok = ui::primary_button("move-ok", "确定");
    if (unset) {
        auto dim = ui::rgb_color(ui::ACCENT_COLOR);
        dim.a *= 0.4f;
        auto keep = [dim](fw::StyleRefinement s) { return std::move(s).bg(dim); };
        ok.bg(dim).hover(keep).active(keep).cursor(fw::CursorStyle::Arrow);
    }
    // ids and target are copied as they stood at this render. A new choice reaches the button
    // through the redraw that follows it.
    ok.on_click([host, ids = dialog->ids, target = dialog->target](const fw::ClickEvent&, fw::Window&, fw::App& app) {
        if (target.kind == MoveTarget::Kind::Unset) return;
        // An empty parent stands for the root of the documents; a Document target passes its id.
        std::optional<std::string> parent;
        if (target.kind == MoveTarget::Kind::Document) parent = target.id;
        host->confirm(app, ids, parent);
    });

    // The frame has a fixed height of 512, so a long tree scrolls inside the pane and does not
    // stretch the dialog. The pane takes the width left over by the 240 px column and the 1 px
    // divider.
    auto body =
        fw::div().p_x(24).mt(16).mb(24).child(fw::div()
                                                  .h(512)
                                                  .flex_row()
                                                  .border(1)
                                                  .border_color(ui::black_alpha(0.08f))
                                                  .rounded(10)
                                                  .child(std::move(left))
                                                  .child(fw::div().w(1).h_full().flex_none().bg(ui::black_alpha(0.08f)))
                                                  .child(std::move(pane)));
    // A left press on the surface is stopped here. Otherwise it would travel up to the mask, whose
    // own press handler closes the dialog.
    auto surface =
        ui::dialog_surface("move-dialog")
            .relative()
            .w(828)
            .flex_col()
            .on_mouse_down(fw::MouseButton::Left, sidebar::detail::stop)
            .child(fw::div().pt(24).pr(56).pl(24).text_size(15).line_height(24).font_weight(600).child(
                std::string(i18n::tr("从 我的文档 移动到"))))
            .child(ui::close_button("move-close")
                       .absolute()
                       .top(27)
                       .right(25)
                       .on_click([host](const fw::ClickEvent&, fw::Window&, fw::App& app) { host->close(app); }))
            .child(std::move(body))
            .child(fw::div()
                       .p_x(24)
                       .pb(24)
                       .flex_row()
                       .justify_end()
                       .gap(12)
                       .child(ui::secondary_button("move-cancel", "取消")
                                  .on_click(
                                      [host](const fw::ClickEvent&, fw::Window&, fw::App& app) { host->close(app); }))
                       .child(std::move(ok)));
    // The mask takes its size from the window, as it has to cover everything outside the dialog
    // too. It occludes what lies below, and a left press on it closes the dialog without moving
    // anything, just as Cancel does.
    auto size = window.viewport_size();
    // Placed by the owner at the window's origin; anchoring would keep it 8 px in.
    auto mask = fw::div()
                    .id("move-mask")
                    .absolute()
                    .top(0)
                    .left(0)
                    .w(size.width)
                    .h(size.height)
                    .flex_row()
                    .items_center()
                    .justify_center()
                    .bg(ui::MODAL_MASK)
                    .occlude()
                    .on_mouse_down(fw::MouseButton::Left,
                                   [host](const fw::MouseDownEvent&, fw::Window&, fw::App& app) { host->close(app); })
                    .child(std::move(surface));
    return fw::into_any(fw::deferred(std::move(mask)).priority(3));
}

}  // namespace velto::tree
