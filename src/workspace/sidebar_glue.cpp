// The workspace side of the sidebar, the move-to dialog and the document
// menu: one host object that answers all three over a weak handle, and the
// row operations they call.

#include <fmt/format.h>

#include <algorithm>
#include <type_traits>

#include "core/i18n/i18n.hpp"
#include "core/settings/settings.hpp"
#include "core/tree/tree.hpp"
#include "src/workspace/transfer_ops.hpp"
#include "src/workspace/workspace.hpp"

namespace velto::app {

namespace {

using i18n::english;

// Answers the sidebar, the move dialog and the document menu, mostly by forwarding to the
// workspace through `with`. The three `update` overloads differ just in the state type their
// callback takes, so a caller's lambda must name that type for the right one to be chosen. Work
// that needs the library goes through the shared store and comes back over the weak handle.
class Glue final : public sidebar::Host, public tree::MoveHost, public docmenu::Host {
public:
    // `self_` is still empty after construction; `glue_of` fills it once a shared pointer owns the
    // object. Make hosts there, since `create_child_document` and `begin_rename` lock `self_`.
    Glue(fw::WeakEntity<Workspace> ws, fw::WindowHandle window) : ws_(std::move(ws)), window_(window) {}

    // Runs `fn` before returning, which is why the callers' lambdas may capture by reference. When
    // the workspace is gone `fn` is not run, and the dropped result makes the call do nothing.
    template <class F>
    void with(fw::App& app, F fn) {
        (void)ws_.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) { fn(ws, cx); });
    }

    // ---- sidebar ----
    void update(fw::App& app, std::function<void(sidebar::State&)> fn) override {
        // `sidebar_width` on the workspace is the lasting value and `sidebar.width` a working
        // copy, so it is copied in before `fn` and back after. With 260 stored, a drag callback
        // starts from 260, and if it sets 300 the workspace holds 300 afterwards.
        with(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
            ws.sidebar.width = ws.sidebar_width;
            fn(ws.sidebar);
            ws.sidebar_width = ws.sidebar.width;
            cx.notify();
        });
    }
    void set_page(fw::App& app, sidebar::Page page) override {
        // Converted by number, as is the reverse cast in `render_sidebar_column`, so both enums
        // must keep the same values for the same pages.
        with(app, [&](Workspace& ws, fw::Context<Workspace>& cx) { ws.set_page(PageKind(page), cx); });
    }
    void open_document(fw::App& app, const std::string& id) override {
        with(app, [&](Workspace& ws, fw::Context<Workspace>& cx) { ws.open_document(id, cx); });
    }
    void create_document(fw::App& app) override {
        with(app, [&](Workspace& ws, fw::Context<Workspace>& cx) { ws.create_document(cx); });
    }
    void create_child_document(fw::App& app, const std::string& parent) override {
        // The open document is saved first; a failed save keeps this as the dialog's continuation.
        auto self = self_.lock();
        with(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
            // The continuation may run long after this call has returned, so it owns the host
            // through `self` and holds its own copy of `parent`.
            ws.with_saved(cx,
                          [self, parent](Workspace&, fw::Context<Workspace>& cx) { self->create_child(parent, cx); });
        });
    }
    void open_in_new_window(fw::App& app, const std::string& id) override {
        with(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
            // Dropped before the other window is opened, so the row's menu does not stay up in
            // this one.
            ws.sidebar.row_menu.doc.reset();
            ws.open_in_new_window(id, cx);
        });
    }
    void duplicate_document(fw::App& app, const std::string& id) override {
        with(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
            ws.sidebar.row_menu.doc.reset();
            // Both the row menu and the document menu can lead here, so both are closed whichever
            // one was used.
            ws.doc_menu.open = false;
            ws.doc_menu.panel = docmenu::DocMenuPanel::None;
            ws.duplicate_and_open(id, cx);
        });
    }
    void duplicate_selected(fw::App& app, std::vector<std::string> ids) override {
        with(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
            ws.duplicate_selection(ids, cx);
            ws.sidebar.batch.reset();
            ws.sidebar.row_menu.doc.reset();
            cx.notify();
        });
    }
    void open_move_dialog(fw::App& app, std::vector<std::string> ids) override {
        with(app, [&](Workspace& ws, fw::Context<Workspace>& cx) { ws.open_move_dialog(std::move(ids), cx); });
    }
    void toggle_pin(fw::App& app, const std::string& id) override {
        with(app, [&](Workspace& ws, fw::Context<Workspace>& cx) { ws.toggle_pin(id, cx); });
    }
    void toggle_favourite(fw::App& app, const std::string& id) override {
        with(app, [&](Workspace& ws, fw::Context<Workspace>& cx) { ws.toggle_favourite(id, cx); });
    }
    void open_export_dialog(fw::App& app, const std::string& id) override {
        with(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
            ws.sidebar.row_menu.doc.reset();
            ws.doc_menu.open = false;
            ws.doc_menu.panel = docmenu::DocMenuPanel::None;
            transfer::open_export_dialog(ws, id, cx);
        });
    }
    void request_delete(fw::App& app, std::vector<std::string> ids, bool batch) override {
        with(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
            // One document from a row or document menu: the one path that asks for it.
            if (!batch && ids.size() == 1) return ws.confirm_delete(std::move(ids.front()), cx);
            // Nothing is deleted here: the ids move into a pending question, and the redraw shows
            // it. `batch` travels along so that the answer knows where the ids came from.
            ws.sidebar.row_menu.doc.reset();
            ws.pending_confirm = confirm::Delete{std::move(ids), batch};
            cx.notify();
        });
    }
    void begin_rename(fw::App& app, fw::Window& window, const std::string& id) override {
        auto self = self_.lock();
        with(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
            // The title is edited in the sidebar's row, and a hidden column draws no rows, so the
            // column is shown first.
            ws.sidebar_visible = true;
            sidebar::begin_rename(ws.sidebar, ws.rows, id, window, app, self);
            cx.notify();
        });
    }
    void rename_document(fw::App& app, const std::string& id, const std::string& title) override;
    void take_focus_from(fw::App& app, const fw::FocusHandle& field) override {
        with(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
            // The window is looked up by id because it may have closed. Focus goes to the page
            // just when `field` still holds it; if the user has already clicked elsewhere, that
            // newer focus is left alone.
            const fw::Window* w = app.window(window_.id());
            if (w && field.is_focused(*w)) ws.focus_page(cx);
        });
    }
    void save_width(fw::App& app, float width) override;

    // ---- move dialog ----
    void update(fw::App& app, std::function<void(tree::MoveDialog&)> fn) override {
        with(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
            // A late callback from a dialog that has since closed finds no state, and is dropped
            // without a redraw.
            if (!ws.move_dialog) return;
            fn(*ws.move_dialog);
            cx.notify();
        });
    }
    void redraw(fw::App& app) override {
        with(app, [](Workspace&, fw::Context<Workspace>& cx) { cx.notify(); });
    }
    void close(fw::App& app) override {
        with(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
            // The dialog goes first, then the editor takes the keyboard back from it.
            ws.move_dialog.reset();
            give_focus_back(ws, app);
            cx.notify();
        });
    }
    void confirm(fw::App& app, std::vector<std::string> ids, std::optional<std::string> parent) override;

    // ---- document menu ----
    void update(fw::App& app, std::function<void(docmenu::State&)> fn) override {
        with(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
            fn(ws.doc_menu);
            cx.notify();
        });
    }
    void set_page_width(fw::App& app, const std::string& id, docmenu::PageWidth width) override {
        with(app, [&](Workspace& ws, fw::Context<Workspace>& cx) { ws.set_page_width(id, width, cx); });
    }
    void open_find(fw::App& app) override {
        with(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
            // `find_in_doc` needs the window itself, so the request lapses if the window has
            // closed.
            if (fw::Window* w = app.window(window_.id())) ws.find_in_doc(false, *w, cx);
        });
    }
    void show_document_info(fw::App& app) override {
        with(app, [&](Workspace& ws, fw::Context<Workspace>& cx) { ws.show_document_info(cx); });
    }
    void request_refs_visibility(fw::App& app, bool hide) override;
    void request_delete(fw::App& app, std::vector<std::string> ids) override {
        // The document menu never acts on a batch. With a single id this ends in `confirm_delete`,
        // as for a row's menu.
        request_delete(app, std::move(ids), false);
    }
    void show_shortcuts(fw::App& app) override {
        with(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
            ws.shortcuts_open = true;
            cx.notify();
        });
    }

    // Weak, because a shared pointer to itself would keep the host alive for ever. Public so that
    // `glue_of` can set it.
    std::weak_ptr<Glue> self_;

private:
    // Does nothing while no editor is open. Focusing needs the window, hence the update through
    // its handle.
    void give_focus_back(Workspace& ws, fw::App& app) {
        if (!ws.editor()) return;
        (void)window_.update(app, [&](fw::Window& w, fw::App& a) { ws.editor()->focus(w, a); });
    }
    void create_child(const std::string& parent, fw::Context<Workspace>& cx);

    // The workspace owns this host through `sidebar_host`; a strong handle back would form a cycle
    // and neither would be freed.
    fw::WeakEntity<Workspace> ws_;
    fw::WindowHandle window_;
};

// Writes one index field. `apply` changes the cached row at once; when the
// write fails `restore` puts the old value back and the library's message
// shows as an error, else `done` gets the answer.
template <class Write, class Apply, class Restore, class Done>
void write_row_field(Workspace& ws, const std::string& id, fw::Context<Workspace>& cx, Write write, Apply apply,
                     Restore restore, Done done) {
    // An id without a cached row ends the call here: nothing is written and neither `restore` nor
    // `done` runs.
    DocRow* row = ws.row_mut(id);
    if (!row) return;
    // A full copy taken before `apply`, since it is what `restore` reads the old value from.
    DocRow before = *row;
    apply(*row);
    cx.notify();
    auto* shared = shared_store::shared(cx.app());
    if (!shared) return;
    // The answer arrives later, when rows may have been reloaded or sorted, so `row` is not
    // captured: the callback carries the id and looks the row up again. The workspace is held
    // weakly because it may have closed by then.
    shared->run(
        cx.app(), [write, id](store::Store& s, store::ParsedFiles&) { return write(s, id); },
        [weak = cx.weak_self(), id, before, restore, done](auto answer, fw::App& app) {
            (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                if (!answer) {
                    // If the row has vanished there is nothing to put back, but the error is still
                    // shown. `restore` may take the workspace as well as the two rows, which
                    // `set_page_width` uses to reach the editor.
                    if (DocRow* r = ws.row_mut(id)) {
                        if constexpr (std::is_invocable_v<Restore, Workspace&, DocRow&, const DocRow&>)
                            restore(ws, *r, before);
                        else restore(*r, before);
                    }
                    ws.show_notice(NoticeKind::Error, settings::translate_message(answer.error()), cx);
                    return;
                }
                // Reached on success alone, so a `done` may dereference `answer` without testing
                // it.
                done(ws, answer, cx);
            });
        });
}

// One host per workspace, made on first use and kept by it; the host holds
// the workspace only weakly.
std::shared_ptr<Glue> glue_of(Workspace& ws, fw::Context<Workspace>& cx) {
    // The cast is unchecked, so `sidebar_host` must never be given another kind of host.
    if (auto g = std::static_pointer_cast<Glue>(ws.sidebar_host)) return g;
    auto g = std::make_shared<Glue>(cx.weak_self(), ws.window_handle());
    // Has to follow `make_shared`: a weak pointer can be taken only from an object that a shared
    // pointer already owns.
    g->self_ = g;
    ws.sidebar_host = g;
    return g;
}

// Fills the pattern of the current language with the translated error. Each pattern needs one
// `{}`; as it is picked at run time, `fmt::runtime` is required and the compiler does not check
// it. With the detail "disk full", "Could not create document: {}" gives "Could not create
// document: disk full".
std::string failed(std::string_view zh, std::string_view en, const std::string& error) {
    auto detail = settings::translate_message(error);
    return english() ? fmt::format(fmt::runtime(en), detail) : fmt::format(fmt::runtime(zh), detail);
}

void Glue::rename_document(fw::App& app, const std::string& id, const std::string& title) {
    with(app, [&](Workspace& ws, fw::Context<Workspace>& cx) { ws.rename_document(id, title, cx); });
}

// Goes to the store without `with`, so it touches no workspace state and works even when the
// workspace has gone.
void Glue::save_width(fw::App& app, float width) {
    auto* shared = shared_store::shared(app);
    if (!shared) return;
    // Read, change one key, write back: the keys this build does not know stay.
    shared->run(
        app,
        [width](store::Store& s, store::ParsedFiles&) {
            // Loaded inside the job rather than before it, so that the save starts from the
            // settings as stored at that moment.
            store::Settings settings = store::load_settings(s);
            settings.sidebar_width = width;
            return store::save_settings(s, settings).has_value();
        },
        [](bool, fw::App&) {});
}

// Called once the open document is saved. The job makes the document and files it under `parent`;
// the callback then opens it in the workspace, if that still exists.
void Glue::create_child(const std::string& parent, fw::Context<Workspace>& cx) {
    auto* shared = shared_store::shared(cx.app());
    if (!shared) return;
    shared->run(
        cx.app(),
        [parent](store::Store& s, store::ParsedFiles&) -> std::expected<std::string, std::string> {
            auto made = store::create_empty_document(s);
            if (!made) return std::unexpected(made.error());
            // The id exists only once the document is made, so placing it under `parent` is a
            // second step. Either step's error comes back as the job's answer.
            auto moved = store::move_document(s, made->first, parent);
            if (!moved) return std::unexpected(moved.error());
            return made->first;
        },
        [weak = ws_, parent](std::expected<std::string, std::string> made, fw::App& app) {
            (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                if (!made) {
                    // Like a new top-level document's, the failure is the save status's.
                    ws.save_error = failed("新建失败：{}", "Could not create document: {}", made.error());
                    cx.notify();
                    return;
                }
                // Expanded before the reload, so the new child is not hidden under a collapsed
                // parent.
                ws.sidebar.expanded.insert(parent);
                // Opening waits until the rows have been reloaded, so the list already knows the
                // new document. The id is copied because `made` ends with this callback.
                ws.reload_rows(cx,
                               [id = *made](Workspace& ws, fw::Context<Workspace>& cx) { ws.open_document(id, cx); });
            });
        });
}

void Glue::confirm(fw::App& app, std::vector<std::string> ids, std::optional<std::string> parent) {
    with(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
        // `ids` and `parent` came by value, so dropping the batch and the dialog they were chosen
        // in cannot affect them. Both are cleared before the move starts, so the dialog does not
        // wait for its outcome.
        ws.sidebar.batch.reset();
        ws.move_dialog.reset();
        give_focus_back(ws, app);
        cx.notify();
        ws.move_documents(std::move(ids), std::move(parent), cx);
    });
}

// Reads the no-ask setting from the store first, then decides in the callback. Hiding with no-ask
// set is written at once; hiding without it, and showing in either case, puts a question instead.
void Glue::request_refs_visibility(fw::App& app, bool hide) {
    auto* shared = shared_store::shared(app);
    if (!shared) return;
    shared->run(
        app, [](store::Store& s, store::ParsedFiles&) { return store::load_settings(s).refs_hide_no_ask; },
        [weak = ws_, hide](bool no_ask, fw::App& app) {
            (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                // The document may have been closed during the read. The id is taken now, so the
                // change applies to the document open when the answer arrives, not when the menu
                // was used.
                if (!ws.open_id()) return;
                if (hide && no_ask) {
                    std::string id = *ws.open_id();
                    // The row changes at once, but the editor receives the rows only after the
                    // write has succeeded, so a failure has just the row to undo.
                    write_row_field(
                        ws, id, cx,
                        [](store::Store& s, const std::string& id) { return store::set_refs_hidden(s, id, true); },
                        [](DocRow& row) { row.refs_hidden = true; },
                        [](DocRow& row, const DocRow& old) { row.refs_hidden = old.refs_hidden; },
                        [](Workspace& ws, const auto&, fw::Context<Workspace>& cx) { ws.push_rows_to_editor(cx); });
                    return;
                }
                // The first field is the reverse of `hide`: a request to hide gives false, a
                // request to show gives true.
                ws.pending_confirm = confirm::References{!hide, no_ask};
                cx.notify();
            });
        });
}

}  // namespace

// Takes the frame by value, partly filled by the caller, and adds what the workspace knows: rows,
// page and open document.
fw::AnyElement Workspace::render_sidebar_column(fw::Window& window, fw::Context<Workspace>& cx, sidebar::Frame frame) {
    auto host = glue_of(*this, cx);
    // The same copy as in `Glue::update`, so the column is drawn at the workspace's width even if
    // the state's copy is stale.
    sidebar.width = sidebar_width;
    if (!sidebar_visible) {
        // A drag can still be going on when the column is hidden, so its overlay is drawn for as
        // long as `resizing` is set. Otherwise an empty element stands in for the column.
        if (sidebar.resizing) return sidebar::resize_overlay(host, window);
        return fw::into_any(fw::div());
    }
    frame.rows = rows;
    frame.rows_version = rows_version;
    frame.page = sidebar::Page(page);
    // Without an open document the field keeps its default, as the frame takes a plain value
    // rather than an optional.
    if (open_id_) frame.open_id = *open_id_;
    frame.editor_open = editor_ != nullptr;
    return sidebar::render_sidebar(sidebar, frame, host, window);
}

std::optional<fw::AnyElement> Workspace::render_move_dialog_layer(fw::Window& window, fw::Context<Workspace>& cx) {
    return tree::render_move_dialog(move_dialog, rows, glue_of(*this, cx), window, cx.app());
}

std::vector<fw::AnyElement> Workspace::render_doc_menu_layers(fw::Window& window, fw::Context<Workspace>& cx) {
    docmenu::Frame frame;
    frame.open_id = open_id_;
    // `row` gives null for an id not in the list, so an open document does not guarantee a row in
    // the frame.
    if (open_id_) frame.row = row(*open_id_);
    return docmenu::render_doc_menu(doc_menu, frame, glue_of(*this, cx), window.viewport_size());
}

// This and the next two hand out the same object under different interfaces, creating it if no
// render has done so yet.
std::shared_ptr<sidebar::Host> Workspace::sidebar_answers(fw::Context<Workspace>& cx) { return glue_of(*this, cx); }
std::shared_ptr<tree::MoveHost> Workspace::move_answers(fw::Context<Workspace>& cx) { return glue_of(*this, cx); }
std::shared_ptr<docmenu::Host> Workspace::doc_menu_answers(fw::Context<Workspace>& cx) { return glue_of(*this, cx); }

bool Workspace::toggle_batch_selection(std::string_view id) { return sidebar::toggle_batch_selection(sidebar, id); }

void Workspace::open_move_dialog(std::vector<std::string> ids, fw::Context<Workspace>& cx) {
    sidebar.row_menu.doc.reset();
    // Fetched before entering the window update, whose callback gets an `App` and not the
    // workspace context that `glue_of` needs.
    auto host = glue_of(*this, cx);
    (void)window_.update(cx.app(), [&](fw::Window& w, fw::App& app) {
        // Building the dialog needs the live window. If that is gone the callback does not run,
        // and no new dialog is set.
        move_dialog = tree::make_move_dialog(std::move(ids), w, app, host);
    });
    cx.notify();
}

void Workspace::toggle_pin(const std::string& id, fw::Context<Workspace>& cx) {
    const DocRow* r = row(id);
    if (!r) return;
    // The target value is fixed now and captured, so the job stores a definite value instead of
    // flipping whatever it finds. An unpinned row gives true: it shows as pinned at once, and
    // returns to false if the write fails.
    bool on = !r->pinned;
    write_row_field(
        *this, id, cx, [on](store::Store& s, const std::string& id) { return store::set_pinned(s, id, on); },
        [on](DocRow& row) { row.pinned = on; }, [](DocRow& row, const DocRow& old) { row.pinned = old.pinned; },
        [on](Workspace& ws, const auto&, fw::Context<Workspace>& cx) {
            // Sorting waits for success, so a failed write does not make the row jump away and
            // back.
            ws.sort_rows();
            ws.show_notice(NoticeKind::Success, std::string(i18n::tr(on ? "已添加到“置顶”" : "已从“置顶”移除")), cx);
        });
}

void Workspace::toggle_favourite(const std::string& id, fw::Context<Workspace>& cx) {
    const DocRow* r = row(id);
    if (!r) return;
    // `starred` holds a time, with 0 for not a favourite: a row at 0 is turned on, one with any
    // other value off.
    bool on = r->starred == 0;
    // The stored time comes with the answer; a failure leaves the old value.
    write_row_field(
        *this, id, cx, [on](store::Store& s, const std::string& id) { return store::set_starred(s, id, on); },
        [](DocRow&) {}, [](DocRow&, const DocRow&) {},
        [on, id](Workspace& ws, const auto& answer, fw::Context<Workspace>& cx) {
            // Takes the value the store returned, as the time is not known beforehand. The row is
            // looked up again since it may have gone in the meantime.
            if (DocRow* row = ws.row_mut(id)) row->starred = *answer;
            ws.show_notice(NoticeKind::Success, std::string(i18n::tr(on ? "已添加到“收藏”" : "已从“收藏”中移除")), cx);
        });
}

void Workspace::set_page_width(const std::string& id, store::PageWidth width, fw::Context<Workspace>& cx) {
    // The open editor follows the row, a failed write included.
    auto show = [id, app = &cx.app()](Workspace& ws, store::PageWidth w) {
        // The width may be set for a document other than the open one; then just its row changes
        // and the editor is left alone.
        if (ws.open_id() && *ws.open_id() == id && ws.editor()) ws.editor()->set_page_width(*app, w);
    };
    // `apply` may capture by reference because it runs before `write_row_field` returns. `restore`
    // runs after this method has ended, so it carries its own copy of `show`, which in turn holds
    // the id by value.
    write_row_field(
        *this, id, cx, [width](store::Store& s, const std::string& id) { return store::set_width(s, id, width); },
        [&](DocRow& row) {
            row.width = width;
            show(*this, width);
        },
        [show](Workspace& ws, DocRow& row, const DocRow& old) {
            // Row and editor go back together, since `apply` had already changed both.
            row.width = old.width;
            show(ws, old.width);
        },
        [](Workspace&, const auto&, fw::Context<Workspace>&) {});
}

}  // namespace velto::app
