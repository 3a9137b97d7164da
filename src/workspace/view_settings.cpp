/*
 * Changes view settings of the open document and fills its information panel. Store work runs as
 * jobs of the shared store, and the answers return through a weak handle, so a workspace that is
 * gone by then is left alone. The two settings work in opposite orders: the references flag
 * reaches the cached row only after the index write succeeds, while the info flags change in the
 * row at once and are put back if the write fails. The panel opens with its counts and gets the
 * size later.
 */
#include "core/i18n/text.hpp"
#include "core/settings/settings.hpp"
#include "src/workspace/workspace.hpp"

namespace velto::app {

namespace {

// Runs one index write on the worker; on failure `undo` puts the cached value
// back and the store's message is shown, so the window never shows a value
// that a restart would lose without saying so.
template <class Write, class Undo>
void write_row_setting(fw::Context<Workspace>& cx, Write write, Undo undo) {
    auto* shared = shared_store::shared(cx.app());
    if (!shared) return;
    shared->run(
        cx.app(), [write = std::move(write)](store::Store& s, store::ParsedFiles&) { return write(s); },
        [weak = cx.weak_self(), undo = std::move(undo)](std::expected<void, std::string> written, fw::App& app) {
            (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                if (written) return;
                undo(ws, cx);
                ws.show_notice(NoticeKind::Error, settings::translate_message(written.error()), cx);
            });
        });
}

}  // namespace

void Workspace::request_refs_visibility(bool show, fw::Context<Workspace>& cx) {
    // Takes the workspace as a parameter and captures only `show`, so the same question can be
    // raised at once or later from the store's answer.
    auto ask = [show](Workspace& ws, fw::Context<Workspace>& cx) {
        ws.pending_confirm = confirm::References{.show = show};
        cx.notify();
    };
    if (show) return ask(*this, cx);
    auto* shared = shared_store::shared(cx.app());
    if (!shared) return;
    shared->run(
        cx.app(), [](store::Store& s, store::ParsedFiles&) { return store::load_settings(s).refs_hide_no_ask; },
        [weak = cx.weak_self(), ask](bool no_ask, fw::App& app) {
            (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                if (no_ask) ws.set_refs_hidden(true, cx);
                else ask(ws, cx);
            });
        });
}

void Workspace::set_refs_hidden(bool hidden, fw::Context<Workspace>& cx) {
    if (!open_id_) return;
    auto* shared = shared_store::shared(cx.app());
    if (!shared) return;
    // The row changes only once the index holds the flag.
    shared->run(
        cx.app(),
        [id = *open_id_, hidden](store::Store& s, store::ParsedFiles&) {
            return store::set_refs_hidden(s, id, hidden);
        },
        [weak = cx.weak_self(), id = *open_id_, hidden](std::expected<void, std::string> written, fw::App& app) {
            (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                if (!written) {
                    ws.show_notice(NoticeKind::Error, settings::translate_message(written.error()), cx);
                    return;
                }
                // Another document may be open by now; the captured id keeps the change on the row
                // it was asked for, if that row is still listed.
                if (DocRow* r = ws.row_mut(id)) r->refs_hidden = hidden;
                ws.push_rows_to_editor(cx);
                cx.notify();
            });
        });
}

void Workspace::set_info_options(bool hidden, bool created, bool modified, fw::Context<Workspace>& cx) {
    if (!open_id_) return;
    DocRow* r = row_mut(*open_id_);
    const store::Meta wanted{hidden, created, modified};
    // Stays empty when the document has no row; the write still goes out, but a failure then has
    // nothing to restore.
    const std::optional<store::Meta> before = r ? std::optional(r->info) : std::nullopt;
    if (r) r->info = wanted;
    write_row_setting(
        cx, [id = *open_id_, wanted](store::Store& s) { return store::set_info(s, id, wanted); },
        [id = *open_id_, wanted, before](Workspace& ws, fw::Context<Workspace>& cx) {
            // Example: {false, true, true} becomes {true, true, true} and the write fails. If the
            // row still holds the latter, the former returns; if a second choice has made it
            // {true, false, true}, that stays.
            DocRow* r = ws.row_mut(id);
            // A later choice that is already in place is not undone.
            if (!r || !before || r->info != wanted) return;
            r->info = *before;
            cx.notify();
        });
}

void Workspace::show_document_info(fw::Context<Workspace>& cx) {
    save_current(cx);
    if (!open_id_ || !editor_) return;
    const DocRow* r = row(*open_id_);
    if (!r) return;
    const auto& doc = editor_->document(cx.app());
    // The line break keeps the title's last word from running into the body's first, as in
    // "PlanBuy milk".
    const std::string text = doc.title.text + "\n" + doc.plain_text();
    // A fresh struct holds `size` at 0 until the worker answers, so an earlier document's size is
    // not shown.
    DocInfo info;
    info.created = r->created;
    info.modified = r->modified;
    info.words = word_count(text);
    info.characters = char_count(text);
    doc_info = info;
    doc_menu.open = false;
    doc_menu.panel = docmenu::DocMenuPanel::None;
    info_open = true;
    if (fw::Window* w = cx.app().window(window_.id())) info_focus.focus(*w);
    cx.notify();
    // The size is measured where the files are, after any save queued above.
    if (auto* shared = shared_store::shared(cx.app()))
        shared->run(
            cx.app(),
            [id = *open_id_, doc = std::make_shared<const model::Document>(doc)](store::Store& s, store::ParsedFiles&) {
                return store::document_storage_size(s, id, *doc);
            },
            [weak = cx.weak_self(), id = *open_id_](std::uint64_t size, fw::App& app) {
                (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                    // Another document may have been opened while the size was measured, and its
                    // panel must not take this number.
                    if (!ws.open_id_ || *ws.open_id_ != id) return;
                    ws.doc_info.size = size;
                    cx.notify();
                });
            });
}

}  // namespace velto::app
