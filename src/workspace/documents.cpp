/*
 * Opens, creates and drops the document of a workspace window and switches its pages. Opening goes
 * through with_saved, reads the file by a job on the shared store and swaps in a new editor when
 * the answer comes back. Each open, swap and drop takes a new editor ticket, which makes a read
 * still under way out of date. Jobs are answered in order, and two places queue an empty job just
 * to run after an earlier read. The answers hold the workspace weakly and do not keep it alive.
 */
#include <fmt/format.h>

#include "core/flags/flags.hpp"
#include "core/settings/settings.hpp"
#include "core/time/time.hpp"
#include "src/editor/handle.hpp"
#include "src/workspace/home_glue.hpp"
#include "src/workspace/workspace.hpp"
#include "core/i18n/i18n.hpp"

namespace velto::app {

namespace {

using i18n::english;

}  // namespace

std::shared_ptr<EditorHandle> make_editor(EditorInit init, fw::Window& window, fw::App& app) {
    return editor::make_editor_handle(std::move(init), window, app);
}

// Lists the editors that show this document in other windows. This window is left out by its
// handle, and a workspace counts only when it has both the matching id and a live editor.
std::vector<std::shared_ptr<EditorHandle>> Workspace::editors_elsewhere(std::string_view id, fw::App& app) const {
    std::vector<std::shared_ptr<EditorHandle>> out;
    for (auto& ws : workspaces(app)) {
        const Workspace& other = ws.read(app);
        if (other.window_ == window_) continue;
        if (other.open_id_ && *other.open_id_ == id && other.editor_) out.push_back(other.editor_);
    }
    return out;
}

void Workspace::open_document(std::string id, fw::Context<Workspace>& cx) {
    if (page != PageKind::Document) {
        page = PageKind::Document;
        cx.notify();
    }
    // Back to the open document: an answer still due for another is not wanted.
    if (open_id_ && *open_id_ == id) {
        take_editor_ticket();
        return;
    }
    // Everything that replaces the current editor waits inside this continuation, while the switch
    // to the document page above has already happened.
    with_saved(cx, [id = std::move(id)](Workspace& ws, fw::Context<Workspace>& cx) {
        auto others = ws.editors_elsewhere(id, cx.app());
        std::optional<editor::EditorCore> other_state;
        // The state is copied from the first editor found, before the read is queued. It is laid
        // over the document from the store later, so this window starts from what the other one
        // holds and not only from the saved file.
        if (!others.empty()) other_state = others.front()->clone_core(cx.app());
        auto* shared = shared_store::shared(cx.app());
        if (!shared) return;
        const bool elsewhere = !others.empty();
        // Suppose this open gets ticket 5 and another document is opened before the answer: that
        // takes 6, and the answer carrying 5 is dropped.
        const std::uint64_t ticket = ws.take_editor_ticket();
        shared->run(
            cx.app(),
            [id, elsewhere](store::Store& s, store::ParsedFiles&) { return store::open_document(s, id, elsewhere); },
            [weak = cx.weak_self(), id, ticket, other_state = std::move(other_state)](
                std::expected<model::Document, std::string> doc, fw::App& app) mutable {
                (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                    // Tested before the error, so a failed read that nobody waits for any more
                    // shows no notice either.
                    if (!ws.editor_ticket_current(ticket)) return;
                    if (!doc) {
                        auto detail = settings::translate_message(doc.error());
                        ws.show_notice(NoticeKind::Error,
                                       english() ? fmt::format("Could not open document: {}", detail)
                                                 : fmt::format("无法打开文档：{}", detail),
                                       cx);
                        return;
                    }
                    ws.install_editor(id, std::move(*doc), false, std::move(other_state), cx);
                });
            });
    });
}

// Puts a ready document in place of the current one and resets what belonged to the old: save
// state, autosave timer and open menus. It does not save the old document, so callers come here
// from within with_saved.
void Workspace::install_editor(std::string id, model::Document doc, bool, std::optional<editor::EditorCore> other_state,
                               fw::Context<Workspace>& cx) {
    // Without a window nothing has been changed yet, and the old editor stays.
    fw::Window* window = cx.app().window(window_.id());
    if (!window) return;
    take_editor_ticket();
    EditorInit init;
    init.id = id;
    init.document = std::move(doc);
    // A clock set before 1970 gives a negative number, which would become a huge one when cast to
    // unsigned; it counts as 0 instead.
    init.now_secs = static_cast<std::uint64_t>(std::max<std::int64_t>(0, time::now_secs()));
    // A document just created has no row until the rows are reloaded; the defaults of EditorInit
    // then stand.
    if (const DocRow* r = row(id)) {
        init.row = r->info_row();
        init.width = r->width;
        init.catalogue_shown = !r->catalogue_closed;
    }
    auto fresh = make_editor(std::move(init), *window, cx.app());
    // Done before the subscription below is made, so this workspace starts listening only once the
    // copied state is in.
    if (other_state) fresh->load_core_state(cx.app(), *other_state);
    editor_subscription_ =
        fresh->subscribe(cx.app(), [weak = cx.weak_self()](const editor::EditorEvent& e, fw::App& app) {
            (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) { ws.on_editor_event(e, cx); });
        });
    // An open search dialog keeps the keys: the user may be picking the next result.
    if (!search_open) fresh->focus(*window, cx.app());
    editor_ = std::move(fresh);
    pushed_index_.reset();
    open_id_ = id;
    unsaved = false;
    save_error.reset();
    save_problem.reset();
    // A timer started for the previous document would otherwise fire with the new one in its
    // place.
    autosave_task_.cancel();
    update_editor_subpages(cx);
    tree::reveal_in_tree(rows, id, sidebar.expanded);
    // Menus opened for the previous document would act on it.
    sidebar.row_menu = {};
    doc_menu.open = false;
    doc_menu.panel = docmenu::DocMenuPanel::None;
    mode_menu_open = false;
    if (auto* shared = shared_store::shared(cx.app()))
        shared->run(
            cx.app(), [id](store::Store& s, store::ParsedFiles&) { return store::mark_opened(s, id); },
            [weak = cx.weak_self(), id](std::optional<store::InfoRow> info, fw::App& app) {
                if (!info) return;
                (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>&) {
                    // The row is looked up by id again, since the list may have been reloaded
                    // while the job ran and an earlier pointer would dangle.
                    if (DocRow* r = ws.row_mut(id)) r->opened = info->opened;
                });
            });
    cx.notify();
}

// Leaves the window without a document. The ticket makes a read still under way out of date, so it
// cannot install an editor afterwards. Page, rows and save_error are left to the caller.
void Workspace::drop_editor() {
    take_editor_ticket();
    autosave_task_.cancel();
    unsaved = false;
    open_id_.reset();
    editor_.reset();
    editor_subscription_ = {};
}

// The ordinal counts blocks from 0 in the order walk_blocks visits them: 2 finds the third. An
// ordinal past the end finds nothing, and the document simply opens without scrolling.
void Workspace::open_document_at_block(std::string id, std::uint64_t ordinal, fw::Context<Workspace>& cx) {
    auto reveal = [ordinal](Workspace& ws, fw::Context<Workspace>& cx) {
        if (!ws.editor_) return;
        std::uint64_t n = 0;
        std::optional<model::BlockId> found;
        model::walk_blocks(ws.editor_->document(cx.app()).blocks, [&](const model::Block& b) {
            if (!found && n++ == ordinal) found = b.id;
        });
        if (found) ws.editor_->reveal_block(cx.app(), *found);
    };
    // The document is already here, so no read is queued and the block can be shown straight away.
    // open_document still turns to the document page and drops any other open under way.
    if (open_id_ && *open_id_ == id) {
        open_document(std::move(id), cx);
        reveal(*this, cx);
        return;
    }
    // The read is answered in order, so the check after it sees the new editor.
    open_document(id, cx);
    if (auto* shared = shared_store::shared(cx.app()))
        shared->run(
            cx.app(), [](store::Store&, store::ParsedFiles&) { return 0; },
            [weak = cx.weak_self(), id, reveal](int, fw::App& app) {
                (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                    // If the open failed, or the user has gone on to another document, the ids
                    // differ and nothing is scrolled.
                    if (ws.open_id_ && *ws.open_id_ == id) reveal(ws, cx);
                });
            });
}

void Workspace::create_document(fw::Context<Workspace>& cx) {
    with_saved(cx, [](Workspace& ws, fw::Context<Workspace>& cx) {
        auto* shared = shared_store::shared(cx.app());
        if (!shared) return;
        // The new document opens with its caret in the title in this very
        // turn, so keys typed right after the command land there; its file is
        // written behind it, ahead of every later write of the same id.
        const std::optional<std::string> previous = ws.open_id_;
        // Both are noted before anything changes, as the way back if the first write fails.
        const PageKind previous_page = ws.page;
        // The id is made here and not by the store job, so the editor can use it before the file
        // exists.
        std::string id = store::new_document_id();
        model::Document doc = model::Document::create();
        ws.close_search_dialog(cx);
        ws.info_open = false;
        home_state(ws, cx.app())->sort_menu_open = false;
        if (ws.search_field)
            (void)ws.search_field->update(
                cx.app(), [](input::TextField& f, fw::Context<input::TextField>& fcx) { f.set_text(fcx, ""); });
        ws.page = PageKind::Document;
        // Queued before install_editor, which queues mark_opened for the same id; the other way
        // round that job would run before the document was written. The job works on its own copy,
        // as the original is moved into the editor below.
        shared->run(
            cx.app(),
            [id, doc](store::Store& s, store::ParsedFiles&) -> std::expected<void, std::string> {
                auto made = store::save_document_locked(s, id, doc);
                if (!made) return std::unexpected(made.error());
                return {};
            },
            [weak = cx.weak_self(), id, previous, previous_page](std::expected<void, std::string> made, fw::App& app) {
                (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                    if (made) {
                        ws.list_in_other_windows(id, cx);
                        ws.reload_rows(cx, [id](Workspace& ws, fw::Context<Workspace>& cx) {
                            // A title typed before its first save is the row's already.
                            DocRow* r = ws.row_mut(id);
                            if (r && ws.editor_ && ws.open_id_ == id)
                                r->title = ws.editor_->document(cx.app()).title.text;
                            // install_editor has already tried this, but the new row was not in
                            // the list then.
                            tree::reveal_in_tree(ws.rows, id, ws.sidebar.expanded);
                        });
                        return;
                    }
                    auto detail = settings::translate_message(made.error());
                    std::string error = english() ? fmt::format("Could not create document: {}", detail)
                                                  : fmt::format("新建失败：{}", detail);
                    auto say = [error](Workspace& ws, fw::Context<Workspace>& cx) {
                        ws.save_error = error;
                        cx.notify();
                    };
                    // The user has moved on to another document: leave it open and only report the
                    // error.
                    if (ws.open_id_ != id) return say(ws, cx);
                    // Nothing was kept: back to what was open before, and the
                    // error said once that has opened (the answers come in order).
                    ws.drop_editor();
                    if (previous) ws.open_document(*previous, cx);
                    // Must follow open_document, which always turns to the document page; the user
                    // may have started from another one.
                    ws.page = previous_page;
                    ws.focus_page(cx);
                    if (!previous) return say(ws, cx);
                    auto* shared = shared_store::shared(cx.app());
                    if (!shared) return say(ws, cx);
                    // Setting the error now would be useless, because install_editor clears
                    // save_error when the previous document's read is answered. The empty job is
                    // queued behind that read, so the message is set after the clearing.
                    shared->run(
                        cx.app(), [](store::Store&, store::ParsedFiles&) { return 0; },
                        [weak = cx.weak_self(), say](int, fw::App& app) {
                            (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) { say(ws, cx); });
                        });
                });
            });
        ws.install_editor(std::move(id), std::move(doc), false, std::nullopt, cx);
    });
}

void Workspace::set_page(PageKind next, fw::Context<Workspace>& cx) {
    stop_shortcut_recording(cx);
    // The page changes at once and draws the trash_rows it has; the listing that purge_trash
    // returns replaces them when it arrives.
    if (next == PageKind::Trash) {
        if (auto* shared = shared_store::shared(cx.app()))
            shared->run(
                cx.app(), [](store::Store& s, store::ParsedFiles&) { return store::purge_trash(s); },
                [weak = cx.weak_self()](std::vector<store::TrashEntry> listing, fw::App& app) {
                    (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                        ws.trash_rows = std::move(listing);
                        cx.notify();
                    });
                });
    }
    // Set before focus_page is called, because that reads the page to decide where the keys go.
    page = next;
    sidebar.row_menu.doc.reset();
    home_state(*this, cx.app())->sort_menu_open = false;
    focus_page(cx);
    cx.notify();
}

void Workspace::focus_page(fw::Context<Workspace>& cx) {
    // Keys must keep reaching the window's actions when the focused element
    // leaves the screen: the editor on its page, else the window's root.
    fw::Window* w = cx.app().window(window_.id());
    if (!w) return;
    // A document page whose editor is not there yet falls back to the root as well.
    if (page == PageKind::Document && editor_) editor_->focus(*w, cx.app());
    else focus_handle.focus(*w);
}

}  // namespace velto::app
