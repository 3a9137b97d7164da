// The window side of the trash: deleting documents with their descendants,
// restoring and deleting for good. Every store call is a job on the library
// worker; a deletion plan is one job, so the lock is taken and index.json
// written once however many documents go.

#include <fmt/format.h>

#include <unordered_set>
#include <utility>

#include "core/i18n/i18n.hpp"
#include "core/settings/settings.hpp"
#include "core/tree/tree.hpp"
#include "src/workspace/shared_store.hpp"
#include "src/workspace/workspace.hpp"

namespace velto::app {

// The separator goes in only once there is text before it, so a single part comes back unchanged
// and an empty list gives an empty string: {"a", "b"} with "; " gives "a; b".
std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += sep;
        out += p;
    }
    return out;
}

namespace {

using i18n::english;

std::vector<std::string> translated(std::vector<std::string> messages) {
    for (auto& m : messages) m = settings::translate_message(m);
    return messages;
}

// What one deletion job brings back to the window. The listing is set only if the trash page was
// showing when the deletion began; without it the window keeps its present trash rows.
struct TrashAnswer {
    store::TrashMoveResult result;
    std::optional<std::vector<store::TrashEntry>> listing;
    std::vector<std::string> warnings;
};

}  // namespace

// Turns the requested ids into moves that cover whole subtrees. A requested document moves with no
// root of its own, a descendant carries the id of the document it went with. For A over B over C
// and a request of A and C, C is skipped as covered by A, and the plan holds A with no root and B
// and C with root A.
std::vector<store::TrashMove> deletion_plan(const std::vector<DocRow>& rows,
                                            const std::vector<std::string>& requested) {
    const auto tree = tree::build_entry_tree(rows);
    // The views point into `requested`, which outlives the set. It holds the whole request before
    // the loop starts, so a child is found to be covered even when it is listed before its
    // ancestor.
    const std::unordered_set<std::string_view> asked(requested.begin(), requested.end());
    std::unordered_set<std::string> planned;
    std::vector<store::TrashMove> plan;
    for (const auto& id : requested) {
        bool covered = false;
        for (const auto& a : doc_ancestors(rows, id))
            if (asked.contains(a.id)) covered = true;
        if (covered) continue;
        for (auto& member : tree::subtree_ids(tree, id)) {
            // An id named twice in the request would bring its subtree in again; the set lets each
            // document into the plan once.
            if (!planned.insert(member).second) continue;
            // Compared before `member` is moved from on the next line.
            const bool root = member == id;
            plan.push_back({std::move(member), root ? std::nullopt : std::optional<std::string>(id)});
        }
    }
    return plan;
}

// Searches the live rows first and the trash second, so it also serves documents already deleted.
// An id found in neither gives an empty string.
std::string Workspace::title_of(std::string_view id) const {
    if (const DocRow* r = row(id)) return settings::display_title(r->title);
    for (const auto& e : trash_rows)
        if (e.id == id) return settings::display_title(e.title);
    return {};
}

// Deletes nothing itself: it closes both menus and leaves a pending confirmation. `id` is taken by
// value, so it stays good even if the caller passed the very string the row menu held, which is
// reset first.
void Workspace::confirm_delete(std::string id, fw::Context<Workspace>& cx) {
    sidebar.row_menu.doc.reset();
    doc_menu.open = false;
    doc_menu.panel = docmenu::DocMenuPanel::None;
    pending_confirm = confirm::Delete{.ids = {std::move(id)}};
    cx.notify();
}

// Holds two gates before run_deletion. A planned document open in another window refuses the whole
// request, not just that document; one open in this window is saved first.
void Workspace::delete_to_trash(std::vector<std::string> requested, fw::Context<Workspace>& cx) {
    // This plan serves the checks only. run_deletion makes its own, because the rows may have
    // changed by the time a save has finished.
    std::vector<store::TrashMove> plan = deletion_plan(rows, requested);
    std::unordered_set<std::string> planned;
    for (const auto& m : plan) planned.insert(m.id);

    for (auto& other : workspaces(cx.app())) {
        // This window's own open document is no reason to refuse; it is dealt with below.
        if (other.id() == cx.entity_id()) continue;
        const Workspace& o = other.read(cx.app());
        if (o.open_id_ && planned.contains(*o.open_id_)) {
            show_notice(NoticeKind::Error,
                        english() ? std::string("Close other windows editing these documents before deleting them.")
                                  : std::string(i18n::tr("请先关闭正在编辑这些文档的其他窗口，再删除")),
                        cx);
            return;
        }
    }
    if (open_id_ && planned.contains(*open_id_)) {
        // The open document is written first; a failed save raises the
        // dialog and the whole deletion waits behind it.
        with_saved(cx, [requested](Workspace& ws, fw::Context<Workspace>& cx) { ws.run_deletion(requested, cx); });
        return;
    }
    run_deletion(std::move(requested), cx);
}

void Workspace::run_deletion(const std::vector<std::string>& requested, fw::Context<Workspace>& cx) {
    auto* shared = shared_store::shared(cx.app());
    if (!shared) return;
    std::vector<store::TrashMove> plan = deletion_plan(rows, requested);
    // Read here and captured by value, because the job runs on the worker and must not touch the
    // workspace.
    const bool list_trash = page == PageKind::Trash;
    shared->run(
        cx.app(),
        [plan = std::move(plan), list_trash](store::Store& s, store::ParsedFiles&) {
            TrashAnswer a;
            a.result = store::move_plan_to_trash(s, plan);
            // Listed after the move and within the same job, so the listing takes in the documents
            // just moved.
            if (list_trash) a.listing = store::purge_trash(s);
            // Taken last, so warnings from both calls above are included.
            a.warnings = s.take_warnings();
            return a;
        },
        [weak = cx.weak_self()](TrashAnswer a, fw::App& app) {
            (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                ws.finish_deletion(std::move(a.result), std::move(a.listing), std::move(a.warnings), cx);
            });
        });
}

// Brings the window into line with what really moved, not with what was planned: a document whose
// move failed keeps its row, its place in the batch selection and, if open, its editor.
void Workspace::finish_deletion(store::TrashMoveResult result, std::optional<std::vector<store::TrashEntry>> listing,
                                std::vector<std::string> warnings, fw::Context<Workspace>& cx) {
    const std::unordered_set<std::string> moved(result.moved.begin(), result.moved.end());
    if (open_id_ && moved.contains(*open_id_)) drop_editor();
    // Has to come before a new document is picked below, or the first row could be one that has
    // just gone to the trash.
    std::erase_if(rows, [&](const DocRow& r) { return moved.contains(r.id); });
    if (sidebar.batch) std::erase_if(*sidebar.batch, [&](const std::string& id) { return moved.contains(id); });
    sidebar.row_menu.doc.reset();

    // Nothing is open, so the first remaining row is opened, or a new document is made when no row
    // is left.
    if (!open_id_) {
        // The page is kept and put back around the opening, so deleting from the trash page, say,
        // does not take the user away from it.
        const PageKind shown = page;
        if (!rows.empty()) open_document(rows.front().id, cx);
        else create_document(cx);
        page = shown;
    }
    update_editor_subpages(cx);
    if (listing) trash_rows = std::move(*listing);

    std::vector<std::string> errors;
    for (const auto& e : result.errors)
        errors.push_back(english() ? fmt::format("Could not delete document: {}", settings::translate_message(e))
                                   : fmt::format("删除失败：{}", settings::translate_message(e)));
    for (auto& w : translated(std::move(warnings))) errors.push_back(std::move(w));
    // Success is told only when there is neither an error nor a warning. Otherwise all of them
    // share one notice, and the same text is kept in save_error.
    if (errors.empty()) {
        show_notice(NoticeKind::Success,
                    english() ? std::string("Deleted successfully") : std::string(i18n::tr("删除成功")), cx);
    } else {
        std::string text = joined(errors, "；");
        save_error = text;
        show_notice(NoticeKind::Error, std::move(text), cx);
    }
    cx.notify();
}

// Restores the ids in one job and then calls `then` with true only if none of them failed. Without
// a store it returns early and `then` is not called.
void Workspace::restore_from_trash(std::vector<std::string> ids, fw::Context<Workspace>& cx,
                                   std::function<void(Workspace&, bool, fw::Context<Workspace>&)> then) {
    auto* shared = shared_store::shared(cx.app());
    if (!shared) return;
    using Answer = std::pair<std::vector<std::expected<bool, std::string>>, std::vector<store::TrashEntry>>;
    shared->run(
        cx.app(),
        [ids = std::move(ids)](store::Store& s, store::ParsedFiles&) {
            Answer a;
            // A failure does not stop the ids after it; each gets its own result.
            for (const auto& id : ids) a.first.push_back(store::restore_document(s, id));
            a.second = store::purge_trash(s);
            return a;
        },
        [weak = cx.weak_self(), then = std::move(then)](Answer a, fw::App& app) {
            (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                bool parent_missing = false;
                std::optional<std::string> failure;
                // An error outranks a missing parent, and the last error is the one shown. Results
                // of false and true give the notice about the changed location; true and an error
                // give the error alone.
                for (const auto& r : a.first) {
                    if (!r) failure = r.error();
                    else parent_missing = parent_missing || *r;
                }
                if (failure) {
                    const std::string detail = settings::translate_message(*failure);
                    std::string text = english() ? fmt::format("Could not restore document: {}", detail)
                                                 : fmt::format("恢复失败：{}", detail);
                    ws.save_error = text;
                    ws.show_notice(NoticeKind::Error, std::move(text), cx);
                } else if (parent_missing) {
                    ws.show_notice(
                        NoticeKind::Success,
                        english() ? std::string("Restored. Some documents were moved to My documents "
                                                "because their original location no longer exists.")
                                  : std::string(i18n::tr("恢复成功。部分文档由于原位置不存在，已恢复到“我的文档”")),
                        cx);
                } else {
                    ws.show_notice(NoticeKind::Success,
                                   english() ? std::string("Restored successfully") : std::string(i18n::tr("恢复成功")),
                                   cx);
                }
                ws.trash_rows = std::move(a.second);
                // Subpages and warnings wait for the reload, since the restored documents are not
                // among the old rows.
                ws.reload_rows(cx, [](Workspace& ws, fw::Context<Workspace>& cx) {
                    ws.update_editor_subpages(cx);
                    ws.show_store_warnings(cx);
                });
                cx.notify();
                // Called outside the reload's continuation, so `then` must not count on the
                // restored rows being there yet.
                if (then) then(ws, !failure, cx);
            });
        });
}

// Goes the way of restore_from_trash but leaves `rows` alone, as trashed documents are not among
// them; only the trash listing is replaced.
void Workspace::purge_from_trash(std::vector<std::string> ids, fw::Context<Workspace>& cx) {
    auto* shared = shared_store::shared(cx.app());
    if (!shared) return;
    using Answer = std::pair<std::optional<std::string>, std::vector<store::TrashEntry>>;
    shared->run(
        cx.app(),
        [ids = std::move(ids)](store::Store& s, store::ParsedFiles&) {
            Answer a;
            // Goes on past a failure and keeps the last error, so an error notice can stand beside
            // documents that were deleted. The listing taken afterwards shows which ones remain.
            for (const auto& id : ids)
                if (auto r = store::delete_forever(s, id); !r) a.first = r.error();
            a.second = store::purge_trash(s);
            return a;
        },
        [weak = cx.weak_self()](Answer a, fw::App& app) {
            (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                if (a.first) {
                    const std::string detail = settings::translate_message(*a.first);
                    std::string text = english() ? fmt::format("Could not delete document: {}", detail)
                                                 : fmt::format("删除失败：{}", detail);
                    // The trash page shows no save status, so the failure is a notice too.
                    ws.save_error = text;
                    ws.show_notice(NoticeKind::Error, std::move(text), cx);
                } else {
                    ws.show_notice(NoticeKind::Success,
                                   english() ? std::string("Permanently deleted") : std::string(i18n::tr("已彻底删除")),
                                   cx);
                }
                ws.trash_rows = std::move(a.second);
                ws.show_store_warnings(cx);
                cx.notify();
            });
        });
}

// Fetches the warnings with a job of its own, because the store is reached only on the worker. An
// empty answer stops before the window is updated, so nothing is redrawn.
void Workspace::show_store_warnings(fw::Context<Workspace>& cx) {
    auto* shared = shared_store::shared(cx.app());
    if (!shared) return;
    shared->run(
        cx.app(), [](store::Store& s, store::ParsedFiles&) { return s.take_warnings(); },
        [weak = cx.weak_self()](std::vector<std::string> warnings, fw::App& app) {
            if (warnings.empty()) return;
            (void)weak.update(
                app, [&](Workspace& ws, fw::Context<Workspace>& cx) { ws.show_warnings(std::move(warnings), cx); });
        });
}

void Workspace::show_warnings(std::vector<std::string> warnings, fw::Context<Workspace>& cx) {
    if (warnings.empty()) return;
    std::string text = joined(translated(std::move(warnings)), english() ? "; " : "；");
    // Copied before the text is moved into the notice.
    save_error = text;
    show_notice(NoticeKind::Error, std::move(text), cx);
}

}  // namespace velto::app
