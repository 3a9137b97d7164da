// How a document is filed: pin, favourite, place in the tree, title from the
// sidebar, and copies. Every store call is a worker job; the cached rows
// change only once the store has taken the change, so a failed write never
// shows a state that is gone after a restart.

#include <fmt/format.h>

#include <unordered_set>
#include <utility>

#include "core/i18n/i18n.hpp"
#include "core/settings/settings.hpp"
#include "core/tree/tree.hpp"
#include "core/utf8/utf8.hpp"
#include "src/workspace/shared_store.hpp"
#include "src/workspace/workspace.hpp"

namespace velto::app {

namespace {

using i18n::english;

// Both patterns carry one "{}" for the translated error. The pattern is picked while the program
// runs, so fmt::runtime is needed and fmt cannot check it at compile time; a malformed pattern
// would throw when the failure is reported. The language is the one in use when this is called,
// not when the job was started.
std::string failure(std::string_view zh, std::string_view en, const std::string& error) {
    const std::string detail = settings::translate_message(error);
    return english() ? fmt::format(fmt::runtime(en), detail) : fmt::format(fmt::runtime(zh), detail);
}

}  // namespace

// Moves the documents under target, or passes the store no parent when target is empty. The ids
// are filtered against the cached rows first, then the store does the move on the worker, and the
// answer updates the rows back on the workspace.
void Workspace::move_documents(std::vector<std::string> ids, std::optional<std::string> target,
                               fw::Context<Workspace>& cx) {
    auto* shared = shared_store::shared(cx.app());
    if (!shared) return;
    if (target) {
        // A document never goes under itself or one of its descendants.
        const auto tree = tree::build_entry_tree(rows);
        // With B inside A and C inside B, moving A, B and D under C drops A and B, because C lies
        // in the subtree of each, and still moves D. Without this check the tree could get a loop.
        std::erase_if(ids, [&](const std::string& id) {
            for (const auto& below : tree::subtree_ids(tree, id))
                if (below == *target) return true;
            return false;
        });
    }
    // This also covers a move whose ids were all filtered out just above; it ends without a notice
    // or an error.
    if (ids.empty()) return;
    // Both lambdas hold their own copies of ids and target, as they run after this call has
    // returned. The workspace is held weakly, so an answer that arrives after it has closed
    // changes nothing.
    shared->run(
        cx.app(),
        [ids, target](store::Store& s, store::ParsedFiles&) {
            return store::move_documents(s, ids, target ? std::optional<std::string_view>(*target) : std::nullopt);
        },
        [weak = cx.weak_self(), ids, target](std::vector<std::expected<store::InfoRow, std::string>> moved,
                                             fw::App& app) {
            (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                bool failed = false;
                // Results are matched to ids by position, so ids must keep its order between the
                // job and this loop. If the second of three moves fails, the first and third rows
                // are still updated, save_error is set and the success notice is left out. With
                // several failures the last message is the one that stays.
                for (std::size_t i = 0; i < moved.size() && i < ids.size(); ++i) {
                    if (!moved[i]) {
                        failed = true;
                        ws.save_error = failure("移动失败：{}", "Could not move document: {}", moved[i].error());
                        continue;
                    }
                    // The row may have left the cache while the job ran, hence the null check.
                    if (DocRow* r = ws.row_mut(ids[i])) r->set_info_row(*moved[i]);
                }
                // Opens the target and the path down to it, so the moved documents can be seen in
                // their new place. This happens after a partly failed move as well.
                if (target) {
                    ws.sidebar.expanded.insert(*target);
                    tree::reveal_in_tree(ws.rows, *target, ws.sidebar.expanded);
                }
                ws.update_editor_subpages(cx);
                if (!failed) ws.show_notice(NoticeKind::Success, std::string(i18n::tr("移动成功")), cx);
                cx.notify();
            });
        });
}

// The new title takes one of three routes: the editor in this window, an editor elsewhere, or the
// store when no editor shows the document. Only the store route updates the cached row here.
void Workspace::rename_document(const std::string& id, std::string_view text, fw::Context<Workspace>& cx) {
    const DocRow* r = row(id);
    const std::string title(utf8::trim_space(text));
    // Both sides are trimmed before comparing, so " Notes " typed over "Notes" writes nothing. A
    // blank title is not refused: it differs from "Notes" and goes on.
    if (!r || title == utf8::trim_space(r->title)) return;
    // A document an editor shows takes the title there: one undo step, and
    // the usual change handling writes it.
    if (open_id_ && *open_id_ == id && editor_) return editor_->set_title(cx.app(), title);
    // Only the first of the other editors is given the title.
    if (auto others = editors_elsewhere(id, cx.app()); !others.empty())
        return others.front()->set_title(cx.app(), title);
    auto* shared = shared_store::shared(cx.app());
    if (!shared) return;
    shared->run(
        cx.app(), [id, title](store::Store& s, store::ParsedFiles&) { return store::rename_document(s, id, title); },
        [weak = cx.weak_self(), id, title](std::expected<store::InfoRow, std::string> renamed, fw::App& app) {
            (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                if (!renamed) {
                    ws.save_error = failure("重命名失败：{}", "Could not rename document: {}", renamed.error());
                } else if (DocRow* r = ws.row_mut(id)) {
                    // The row changes only in this branch, after the store has succeeded. Sorting
                    // comes last because it can move rows, after which r may point at a different
                    // document.
                    r->title = title;
                    r->set_info_row(*renamed);
                    ws.sort_rows();
                }
                ws.update_editor_subpages(cx);
                cx.notify();
            });
        });
}

// Reads the document, retitles it and stores it as a new one, in that order and partly on the
// worker. As long as the workspace lives, done (if set) gets the new id, or nullopt on failure.
// The cached rows are not touched, so callers reload them.
void Workspace::duplicate_document(const std::string& id, fw::Context<Workspace>& cx, DuplicateDone done) {
    const store::PageWidth width = row(id) ? row(id)->width : store::PageWidth::standard;
    document_for_copy(
        id, cx,
        [width, done = std::move(done)](Workspace& ws, std::optional<model::Document> copy,
                                        fw::Context<Workspace>& cx) mutable {
            auto* shared = shared_store::shared(cx.app());
            if (!copy || !shared) {
                if (done) done(ws, std::nullopt, cx);
                return;
            }
            // A document shown as "Plan" becomes "Plan copy" in English and "Plan 副本" otherwise.
            // The title is rebuilt as plain text, so formatting in the source title is not carried
            // over.
            const std::string shown = settings::display_title(copy->title.text);
            copy->title =
                model::RichText::plain(english() ? fmt::format("{} copy", shown) : fmt::format("{} 副本", shown));
            shared->run(
                cx.app(),
                [copy = std::move(*copy), width](store::Store& s, store::ParsedFiles&) {
                    auto made = store::create_document_with(s, copy);
                    // The width is the source's; a failure to keep it does not fail the copy.
                    if (made) (void)store::set_width(s, *made, width);
                    return made;
                },
                [weak = cx.weak_self(), done = std::move(done)](std::expected<std::string, std::string> made,
                                                                fw::App& app) mutable {
                    (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                        // Only a failure asks for a redraw here; after a success, showing the new
                        // document is left to done.
                        if (!made) {
                            ws.save_error =
                                failure("创建副本失败：{}", "Could not duplicate document: {}", made.error());
                            cx.notify();
                        }
                        if (done) done(ws, made ? std::optional<std::string>(std::move(*made)) : std::nullopt, cx);
                    });
                });
        });
}

void Workspace::duplicate_and_open(const std::string& id, fw::Context<Workspace>& cx) {
    duplicate_document(id, cx, [](Workspace& ws, std::optional<std::string> made, fw::Context<Workspace>& cx) {
        if (!made) return;
        // The new document has no cached row yet, so opening it waits in the callback of the
        // reload.
        ws.reload_rows(cx, [id = *made](Workspace& ws, fw::Context<Workspace>& cx) { ws.open_document(id, cx); });
    });
}

void Workspace::duplicate_selection(const std::vector<std::string>& selected, fw::Context<Workspace>& cx) {
    // In row order: the most recently modified first.
    const std::unordered_set<std::string> chosen(selected.begin(), selected.end());
    // Walking the rows instead of the selection also drops ids that have no row, and an id
    // selected twice is copied once.
    std::vector<std::string> ids;
    for (const auto& r : rows)
        if (chosen.contains(r.id)) ids.push_back(r.id);
    if (ids.empty()) return;
    // Each copy's answer comes back in order; the last reloads the rows once.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // For three ids only the copy at index 2 reloads. It does so even if that copy failed,
        // since the earlier ones may have succeeded and need to appear.
        const bool last = i + 1 == ids.size();
        duplicate_document(ids[i], cx, [last](Workspace& ws, std::optional<std::string>, fw::Context<Workspace>& cx) {
            if (last) ws.reload_rows(cx);
        });
    }
}

}  // namespace velto::app
