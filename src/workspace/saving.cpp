#include <algorithm>

#include <fmt/format.h>

#include "core/flags/flags.hpp"
#include "core/i18n/i18n.hpp"
#include "core/settings/settings.hpp"
#include "src/workspace/workspace.hpp"

namespace velto::app {

namespace {

using namespace std::chrono_literals;
constexpr fw::Duration AUTOSAVE_DELAY = 500ms;
// However closely the changes follow each other, the first unsaved one is
// written by then, so a kill while typing loses at most this much.
constexpr fw::Duration AUTOSAVE_CEILING = 3s;
// A save writes its document at once and its index row with the others of
// the same burst: one rewrite of "index.json" by then, however many saves.
constexpr fw::Duration INDEX_FLUSH_DELAY = 2s;

using i18n::english;

ConfirmKind save_failed_confirm() { return confirm::SaveFailed{}; }

// What the worker answers for a save: the new index row and the texts the
// rows cache, derived there so the UI thread only copies them in.
struct SaveAnswer {
    std::expected<store::InfoRow, std::string> info;
    std::string plain_text;
    std::vector<model::Reminder> reminders;
    std::vector<model::MentionRef> mentions;
    store::FailedSave failed;
};

// The top bar's one-line status of a failed save.
std::string save_status(const SaveProblem& problem) {
    switch (problem.kind) {
    case SaveProblem::Kind::Trashed:
        return english() ? std::string("Could not save: the document was moved to the Trash")
                         : std::string("保存失败：文档已被移入回收站");
    case SaveProblem::Kind::IndexNotSaved:
        return english() ? fmt::format("Saved to disk, but the document index was not updated: {}", problem.detail)
                         : fmt::format("已保存到磁盘，但文档索引未能更新：{}", problem.detail);
    case SaveProblem::Kind::NotSaved: break;
    }
    return english() ? fmt::format("Could not save: {}", problem.detail) : fmt::format("保存失败：{}", problem.detail);
}

}  // namespace

void Workspace::save_current(fw::Context<Workspace>& cx,
                             std::function<void(Workspace&, bool, fw::Context<Workspace>&)> done) {
    autosave_task_.cancel();
    auto finish = [&](bool ok) {
        if (done) done(*this, ok, cx);
    };
    if (!unsaved) return finish(true);
    auto* shared = shared_store::shared(cx.app());
    if (!open_id_ || !editor_ || !shared) {
        unsaved = false;
        return finish(true);
    }
    // The snapshot is taken now; edits made while the write runs stay unsaved.
    auto snapshot = std::make_shared<const model::Document>(editor_->document(cx.app()));
    const std::uint64_t generation = edit_generation_;
    std::string id = *open_id_;
    // Only the worker holds the snapshot, so a large document is also freed there.
    std::string title = snapshot->title.text;
    std::optional<std::string> icon = snapshot->icon;
    shared->run(
        cx.app(),
        [id, snapshot = std::move(snapshot)](store::Store& s, store::ParsedFiles&) {
            SaveAnswer answer{store::save_document_deferred(s, id, *snapshot), {}, {}, {}, {}};
            if (!answer.info) answer.failed = store::failed_save_state(s, id, *snapshot);
            if (answer.info) {
                answer.plain_text = snapshot->plain_text();
                answer.reminders = snapshot->reminders();
                answer.mentions = snapshot->mentions();
            }
            return answer;
        },
        [weak = cx.weak_self(), id, title = std::move(title), icon = std::move(icon), generation,
         done = std::move(done)](SaveAnswer answer, fw::App& app) {
            (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                const bool still_open = ws.open_id_ && *ws.open_id_ == id;
                if (!answer.info) {
                    // Only the index failed: the text is safe in its file, so
                    // nothing is lost by going on or quitting.
                    const bool text_stored = answer.failed.text_stored;
                    if (still_open) {
                        using Kind = SaveProblem::Kind;
                        ws.save_problem = SaveProblem{text_stored             ? Kind::IndexNotSaved
                                                      : answer.failed.trashed ? Kind::Trashed
                                                                              : Kind::NotSaved,
                                                      settings::translate_message(answer.info.error())};
                        ws.save_error = save_status(*ws.save_problem);
                        if (text_stored && ws.edit_generation_ == generation) ws.unsaved = false;
                    }
                    cx.notify();
                    if (done) done(ws, text_stored, cx);
                    return;
                }
                if (DocRow* r = ws.row_mut(id)) {
                    r->title = title;
                    r->icon = icon;
                    r->plain_text = std::move(answer.plain_text);
                    r->reminders = std::move(answer.reminders);
                    r->mentions = std::move(answer.mentions);
                    r->set_info_row(*answer.info);
                }
                ws.sort_row(id);
                ws.list_in_other_windows(id, cx);
                // While the index is told as not written, each save tries
                // it at once, so the notice goes as soon as it can be.
                const bool index_told = ws.save_problem && ws.save_problem->kind == SaveProblem::Kind::IndexNotSaved;
                if (index_told) ws.flush_index_now(cx);
                else ws.schedule_index_flush(cx);
                if (still_open) {
                    ws.editor_->set_modified_time(cx.app(), answer.info->modified);
                    ws.push_saved_row_to_editor(cx);
                    // What failed before has been written now (the index
                    // only once its write goes through).
                    if (ws.save_problem && !index_told) {
                        ws.save_problem.reset();
                        ws.save_error.reset();
                    }
                    if (ws.edit_generation_ == generation) {
                        ws.unsaved = false;
                        ws.save_error.reset();
                    }
                }
                cx.notify();
                if (done) done(ws, true, cx);
            });
        });
}

void Workspace::retry_failed_save(fw::Context<Workspace>& cx) {
    if (!save_problem || !open_id_) return;
    save_again(cx, {});
}

void Workspace::save_again(fw::Context<Workspace>& cx,
                           std::function<void(Workspace&, bool, fw::Context<Workspace>&)> done) {
    if (save_problem && save_problem->kind == SaveProblem::Kind::Trashed && open_id_) {
        // Back from the trash first; its file is the one this window last
        // wrote, so the save that follows is not refused.
        return restore_from_trash({*open_id_}, cx,
                                  [done = std::move(done)](Workspace& ws, bool restored, fw::Context<Workspace>& cx) {
                                      if (!restored) {
                                          if (done) done(ws, false, cx);
                                          return;
                                      }
                                      ws.unsaved = true;
                                      ws.save_current(cx, done);
                                  });
    }
    // After an index failure the text is on disk; writing it again also
    // writes the index.
    if (save_problem) unsaved = true;
    save_current(cx, std::move(done));
}

void Workspace::schedule_index_flush(fw::Context<Workspace>& cx) {
    if (index_flush_task_.pending()) return;
    index_flush_task_ =
        cx.after(INDEX_FLUSH_DELAY, [](Workspace& ws, fw::Context<Workspace>& cx) { ws.flush_index_now(cx); });
}

void Workspace::flush_index_now(fw::Context<Workspace>& cx) {
    index_flush_task_.cancel();
    auto* shared = shared_store::shared(cx.app());
    if (!shared) return;
    // A write that fails keeps the rows pending for the next one (and
    // the one at quit); the window says so meanwhile.
    shared->run(
        cx.app(), [](store::Store& s, store::ParsedFiles&) { return store::flush_index(s); },
        [weak = cx.weak_self()](std::expected<void, std::string> written, fw::App& app) {
            (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                // The texts are in their files either way; only the
                // index is told, and a failed document save stays first.
                using Kind = SaveProblem::Kind;
                const bool index_told = ws.save_problem && ws.save_problem->kind == Kind::IndexNotSaved;
                if (written) {
                    if (!index_told) return;
                    ws.save_problem.reset();
                    ws.save_error.reset();
                } else if (!ws.save_problem || index_told) {
                    ws.save_problem = SaveProblem{Kind::IndexNotSaved, settings::translate_message(written.error())};
                    ws.save_error = save_status(*ws.save_problem);
                }
                cx.notify();
            });
        });
}

void Workspace::list_in_other_windows(const std::string& id, fw::Context<Workspace>& cx) {
    // Not at their next activation: the user may be looking at them now.
    // Those that list it take its title and icon as this window has them.
    const DocRow* mine = row(id);
    for (auto& other : workspaces(cx.app())) {
        if (other.id() == cx.entity_id()) continue;
        (void)other.update(cx.app(), [&](Workspace& o, fw::Context<Workspace>& ocx) {
            DocRow* r = o.row_mut(id);
            if (!r) return o.reload_rows(ocx);
            if (!mine) return;
            r->title = mine->title;
            r->icon = mine->icon;
            ocx.notify();
        });
    }
}

void Workspace::with_saved(fw::Context<Workspace>& cx, Continuation then) {
    save_current(cx, [then = std::move(then)](Workspace& ws, bool ok, fw::Context<Workspace>& cx) mutable {
        if (!ok) return ws.raise_save_failed(std::move(then), cx);
        // An edit arrived while the write ran: write that too before going on.
        if (ws.unsaved) return ws.with_saved(cx, std::move(then));
        then(ws, cx);
    });
}

void Workspace::raise_save_failed(Continuation then, fw::Context<Workspace>& cx) {
    pending_continuation = std::move(then);
    pending_confirm = save_failed_confirm();
    cx.notify();
}

void Workspace::resolve_pending_action(bool save_first, fw::Context<Workspace>& cx) {
    if (save_first) {
        save_again(cx, [](Workspace& ws, bool ok, fw::Context<Workspace>& cx) {
            if (!ok) {
                ws.pending_confirm = save_failed_confirm();
                cx.notify();
                return;
            }
            ws.pending_confirm.reset();
            cx.notify();
            if (auto then = std::exchange(ws.pending_continuation, {})) ws.with_saved(cx, std::move(then));
        });
        return;
    }
    // Discarding: the text on disk comes back into every editor that shows
    // the document, so what the window shows is what the file holds.
    pending_confirm.reset();
    auto run_continuation = [](Workspace& ws, fw::Context<Workspace>& cx) {
        ws.unsaved = false;
        ws.save_error.reset();
        ws.save_problem.reset();
        ws.autosave_task_.cancel();
        cx.notify();
        if (auto then = std::exchange(ws.pending_continuation, {})) then(ws, cx);
    };
    auto* shared = shared_store::shared(cx.app());
    if (!open_id_ || !shared) return run_continuation(*this, cx);
    std::string id = *open_id_;
    const std::uint64_t ticket = take_editor_ticket();
    shared->run(
        cx.app(), [id](store::Store& s, store::ParsedFiles&) { return store::open_document(s, id, false); },
        [weak = cx.weak_self(), id, ticket, run_continuation](std::expected<model::Document, std::string> disk,
                                                              fw::App& app) {
            (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                if (disk && ws.editor_ticket_current(ticket) && ws.editor_) {
                    editor::EditorCore fresh(*disk);
                    ws.editor_->load_core_state(cx.app(), fresh);
                    for (auto& other : workspaces(cx.app())) {
                        if (other.id() == cx.entity_id()) continue;
                        (void)other.update(cx.app(), [&](Workspace& o, fw::Context<Workspace>& ocx) {
                            if (!o.open_id_ || *o.open_id_ != id || !o.editor_) return;
                            o.editor_->load_core_state(ocx.app(), fresh);
                            o.unsaved = false;
                            o.save_error.reset();
                            o.save_problem.reset();
                            o.autosave_task_.cancel();
                            if (DocRow* r = o.row_mut(id)) r->title = disk->title.text;
                            ocx.notify();
                        });
                    }
                    if (DocRow* r = ws.row_mut(id)) {
                        r->title = disk->title.text;
                        r->icon = disk->icon;
                    }
                } else if (!disk) {
                    ws.show_notice(NoticeKind::Error, settings::translate_message(disk.error()), cx);
                }
                run_continuation(ws, cx);
            });
        });
}

void Workspace::cancel_pending_action(fw::Context<Workspace>& cx) {
    pending_continuation = {};
    pending_confirm.reset();
    cx.notify();
}

void Workspace::on_editor_changed(fw::Context<Workspace>& cx) {
    // A failed save stays told until a save succeeds; any other status goes.
    if (!save_problem) save_error.reset();
    unsaved = true;
    ++edit_generation_;
    if (open_id_ && editor_) {
        const auto& title = editor_->document(cx.app()).title.text;
        if (const DocRow* r = row(*open_id_); r && r->title != title) row_mut(*open_id_)->title = title;
    }
    // No save waiting means every earlier change has been handed to a save
    // (or dropped): this one starts the ceiling's count.
    const fw::Instant now = cx.now();
    if (!autosave_task_.pending()) unsaved_since_ = now;
    const fw::Duration left = unsaved_since_ + AUTOSAVE_CEILING - now;
    const fw::Duration delay = std::clamp<fw::Duration>(left, fw::Duration::zero(), AUTOSAVE_DELAY);
    autosave_task_ = cx.after(delay, [](Workspace& ws, fw::Context<Workspace>& cx) { ws.save_current(cx); });
    cx.notify();
}

void Workspace::sync_other_windows(fw::Context<Workspace>& cx) {
    if (!open_id_ || !editor_) return;
    auto others = editors_elsewhere(*open_id_, cx.app());
    if (others.empty()) return;
    // One clone serves every other editor.
    editor::EditorCore state = editor_->clone_core(cx.app());
    for (auto& other : others) other->load_core_state(cx.app(), state);
    for (auto& ws : workspaces(cx.app())) {
        if (ws.id() == cx.entity_id()) continue;
        (void)ws.update(cx.app(), [&](Workspace& o, fw::Context<Workspace>& ocx) {
            o.apply_row_update(*open_id_, state.document.title.text, state.document.icon, ocx);
        });
    }
}

void Workspace::apply_row_update(std::string_view id, const std::string& title, const std::optional<std::string>& icon,
                                 fw::Context<Workspace>& cx) {
    if (DocRow* r = row_mut(id)) {
        r->title = title;
        r->icon = icon;
    }
    if (open_id_ && *open_id_ == id) unsaved = true;
    cx.notify();
}

void Workspace::on_activation_changed(bool active, fw::Context<Workspace>& cx) {
    if (active) {
        // Before the first listing is in, the one under way reads the folder
        // after this anyway; a second would parse every file once more.
        if (rows_loaded) reload_rows(cx);
        return;
    }
    stop_shortcut_recording(cx);
    cx.notify();
    save_current(cx);
}

void Workspace::on_editor_event(const editor::EditorEvent& event, fw::Context<Workspace>& cx) {
    namespace ev = editor::event;
    auto missing = [&] { show_notice(NoticeKind::Error, std::string(i18n::tr("文档不存在")), cx); };
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, ev::Changed>) {
                if (editor_ && editor_->revert_read_mode_changes(cx.app())) return;
                sync_other_windows(cx);
                on_editor_changed(cx);
            } else if constexpr (std::is_same_v<E, ev::SaveRequested>) {
                save_current(cx);
            } else if constexpr (std::is_same_v<E, ev::CatalogueShown>) {
                if (!open_id_) return;
                if (DocRow* r = row_mut(*open_id_)) r->catalogue_closed = !e.shown;
                if (auto* shared = shared_store::shared(cx.app()))
                    shared->run(
                        cx.app(),
                        [id = *open_id_, shown = e.shown](store::Store& s, store::ParsedFiles&) {
                            return store::set_catalogue_open(s, id, shown).has_value();
                        },
                        [](bool, fw::App&) {});
            } else if constexpr (std::is_same_v<E, ev::OpenDocument>) {
                // Ids from document content are not trusted as file names.
                if (!openable_id(e.id, rows)) return missing();
                open_document(e.id, cx);
            } else if constexpr (std::is_same_v<E, ev::OpenAtBlock>) {
                if (!openable_id(e.id, rows)) return missing();
                open_document_at_block(e.id, e.ordinal, cx);
            } else if constexpr (std::is_same_v<E, ev::EditorNotice>) {
                notice.reset();
                cx.notify();
            } else if constexpr (std::is_same_v<E, ev::ReadingMode>) {
                set_mode(e.reading ? DocMode::Reading : DocMode::Editing, cx);
            } else if constexpr (std::is_same_v<E, ev::HideReferences>) {
                request_refs_visibility(false, cx);
            } else if constexpr (std::is_same_v<E, ev::InfoOptions>) {
                set_info_options(e.hidden, e.created, e.modified, cx);
            } else if constexpr (std::is_same_v<E, ev::SearchLibrary>) {
                fw::Window* window = cx.app().window(window_.id());
                if (!window) return;
                open_search(*window, cx);
                (void)search_field_entity(cx).update(
                    cx.app(),
                    [&](input::TextField& f, fw::Context<input::TextField>& fcx) { f.set_text(fcx, e.text); });
                search_selected = search_hits(cx.app(), true).empty() ? std::nullopt : std::optional<std::size_t>(0);
                cx.notify();
            } else if constexpr (std::is_same_v<E, ev::DuplicateDocument>) {
                if (open_id_) duplicate_and_open(*open_id_, cx);
            }
        },
        event);
}

}  // namespace velto::app
