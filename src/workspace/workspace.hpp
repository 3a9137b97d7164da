#pragma once
// The root view of every window: the cached rows of the library, the open
// document and its editor, saving, notices, the save-failure flow and the
// window's hooks. Operations live in files by topic: rows.cpp, documents.cpp,
// saving.cpp, notices.cpp, windows.cpp, keys_menus.cpp, startup.cpp; the
// frame of the window in frame.cpp, top_bar.cpp, sidebar_frame.cpp, modes.cpp
// and view_settings.cpp; the shortcut recorder in
// shortcut_recording.cpp.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/store/documents.hpp"
#include "framework/app/app.hpp"
#include "framework/app/window.hpp"
#include "src/docmenu/docmenu.hpp"
#include "src/home/home.hpp"
#include "src/editor/events.hpp"
#include "src/input/text_field.hpp"
#include "src/settings/settings.hpp"
#include "src/search/index.hpp"
#include "src/search/search.hpp"
#include "src/transfer/transfer.hpp"
#include "src/sidebar/move_dialog.hpp"
#include "src/sidebar/sidebar.hpp"
#include "src/editor/editor_handle.hpp"
#include "src/workspace/shared_store.hpp"

namespace velto::app {

using store::DocRow;

enum class PageKind : std::uint8_t { Document = 0, Home = 1, Trash = 2, Settings = 3 };
enum class NoticeKind : std::uint8_t { Success = 0, Error = 1, Info = 2 };
enum class DocMode : std::uint8_t { Editing = 0, Reading = 1 };

// The texts in their order with `sep` between them (notices that tell of
// several things at once).
std::string joined(const std::vector<std::string>& parts, std::string_view sep);

// A save of the open document that failed, kept on screen until a save of
// that document succeeds: typing does not clear it.
struct SaveProblem {
    enum class Kind : std::uint8_t {
        // Nothing was written; the changes live in this window only.
        NotSaved,
        // The text is in its file; only the document index was not updated.
        IndexNotSaved,
        // The document lies in the trash, so saving again cannot succeed.
        Trashed,
    };
    Kind kind = Kind::NotSaved;
    // The store's message in the interface's language, path and all.
    std::string detail;

    bool operator==(const SaveProblem&) const = default;
};

// The sidebar row menu; an absent id means closed. A negative x anchors the
// menu to a more button whose left edge is -1 - x.
// What the document information panel shows.
struct DocInfo {
    std::uint64_t created = 0;
    std::uint64_t modified = 0;
    std::uint64_t words = 0;
    std::uint64_t characters = 0;
    std::uint64_t size = 0;
    bool operator==(const DocInfo&) const = default;
};

// One ancestor of the open document in the top bar.
struct CrumbEntry {
    std::string id;
    std::string title;  // display title
    std::optional<std::string> icon;
    bool operator==(const CrumbEntry&) const = default;
};

// Bounds of elements by id name, written while they are painted.
using BoundsMap = std::map<std::string, fw::Bounds, std::less<>>;
using BoundsCell = std::shared_ptr<std::optional<fw::Bounds>>;

// What the confirmation dialog asks about.
namespace confirm {
struct Delete {
    std::vector<std::string> ids;
    bool from_batch = false;
    bool operator==(const Delete&) const = default;
};
struct Restore {
    std::vector<std::string> ids;
    bool operator==(const Restore&) const = default;
};
struct Purge {
    std::vector<std::string> ids;
    bool operator==(const Purge&) const = default;
};
struct References {
    bool show = false;
    bool no_ask = false;  // the do-not-ask-again box
    bool operator==(const References&) const = default;
};
struct SaveFailed {
    bool operator==(const SaveFailed&) const = default;
};
}  // namespace confirm
using ConfirmKind =
    std::variant<confirm::Delete, confirm::Restore, confirm::Purge, confirm::References, confirm::SaveFailed>;

class Workspace;
// What waits for the open document to be saved (or its changes dropped).
using Continuation = std::function<void(Workspace&, fw::Context<Workspace>&)>;

// The placeholder colour of the window's two search fields, adapted to the
// appearance in effect (set again after every change of it).
fw::Hsla search_placeholder_color();

// Larger `modified` first, stable.
void rows_by_modified(std::vector<DocRow>& rows);
// The row at `at`, whose time changed, to where rows_by_modified would put
// it among the others, without sorting them again.
void move_row_into_place(std::vector<DocRow>& rows, std::size_t at);
// The later of `modified` and `opened` first, stable, at most `limit` rows.
std::vector<const DocRow*> rows_by_recent(const std::vector<DocRow>& rows, std::size_t limit);
// `home_sort` of settings.json.
// The documents a window shows before it has scrolled: `open` first, then
// the rows of the sidebar's first `count` items and home's first `count`
// cards in `sort`, each id once.
std::vector<std::string> first_screen_ids(const std::vector<DocRow>& rows, std::span<const sidebar::Item> items,
                                          home::HomeSort sort, const std::optional<std::string>& open,
                                          std::size_t count);
// An id taken from document content opens only when it is a listed row's id
// or has the 36-character form of a generated id.
bool openable_id(std::string_view id, const std::vector<DocRow>& rows);

// The ancestors of `id`, root first; a missing parent or a loop in the
// parent links ends the chain.
std::vector<CrumbEntry> doc_ancestors(const std::vector<DocRow>& rows, std::string_view id);
// The same, reusing `cache` (row indices, leaf first) while its links still hold.
std::vector<CrumbEntry> doc_ancestors(const std::vector<DocRow>& rows, std::string_view id,
                                      std::vector<std::size_t>& cache);
// The top bar's breadcrumb for n crumbs: crumb indices in order, with
// nullopt standing for the folded "…" (three or more crumbs keep only the
// first and the last).
std::vector<std::optional<std::size_t>> breadcrumb_layout(std::size_t n);
// The tooltip of "…": the folded crumbs' titles joined with " / "; past
// the twentieth a last "…" stands for the rest.
std::string folded_crumbs_tooltip(const std::vector<CrumbEntry>& crumbs);
// What deleting `requested` moves, in order: each requested document not
// under another requested one, then its descendants breadth first, rooted at it.
std::vector<store::TrashMove> deletion_plan(const std::vector<DocRow>& rows, const std::vector<std::string>& requested);

// Nanoseconds spent in the editor's render, summed over every render of
// every window; the script runner's step benchmark sets it to 0 before a
// draw and reads it after.
std::atomic<std::uint64_t>& editor_render_nanos();

class Workspace {
public:
    struct Options {
        bool quick_note = false;
        std::optional<std::string> document_id;
    };
    Workspace(Options options, fw::Window& window, fw::Context<Workspace>& cx);
    Workspace(Workspace&&) = default;
    Workspace& operator=(Workspace&&) = default;

    fw::AnyElement render(fw::Window& window, fw::Context<Workspace>& cx);
    // The open document's editor, its render time added to editor_render_nanos.
    // It is told first whether a dialog stands in front of it.
    fw::AnyElement render_editor_timed(fw::Window& window, fw::Context<Workspace>& cx);
    // A dialog over the whole window is open: the move dialog, a confirmation,
    // the export dialog, the document information or the search dialog.
    bool dialog_in_front() const;
    // A confirmation or the export dialog holds the window's keyboard while it
    // is open (its panel tracks dialog_focus, see dialog_holding_keys): the
    // first frame with one takes the focus, the first without one gives it
    // back to the page (the editor on a document), unless something else has
    // taken it meanwhile.
    void keep_keyboard_in_dialog(fw::Window& window, fw::Context<Workspace>& cx);
    fw::FocusHandle dialog_focus;

    // ---- rows ----
    // Reloads the rows on the worker; `then` runs once they are in. The
    // listing takes `ahead` (files parsed beforehand) as its cache.
    void reload_rows(fw::Context<Workspace>& cx, Continuation then = {},
                     std::shared_ptr<store::ParsedFiles> ahead = nullptr);
    // A new window's rows: the documents on its first screen (`opening`, the
    // one being opened, among them) are parsed first, then the whole listing follows; the first window of the process
    // parses every file ahead off the worker, so the worker's jobs (opening,
    // saving) do not wait for it. `then` runs once every row is in.
    void load_rows_at_start(std::optional<std::string> opening, std::size_t screen_rows, Continuation then,
                            fw::Context<Workspace>& cx);
    // The first screen's parsed files into their rows, unless the listing
    // came first; a row changed meanwhile keeps what it has.
    void fill_first_rows(const store::ParsedFiles& parsed, fw::Context<Workspace>& cx);
    // The search index is then made from `same_rows` (a copy of `rows` made
    // off the UI thread; without one, here) in a background job.
    void set_rows(std::vector<DocRow> rows, fw::Context<Workspace>& cx,
                  std::shared_ptr<const std::vector<DocRow>> same_rows = nullptr);
    // Re-sorts the rows in place after a row's time changed; a row menu whose
    // document moves closes.
    void sort_rows();
    // The same when only the row of `id` changed its time.
    void sort_row(std::string_view id);
    const DocRow* row(std::string_view id) const;
    // Every change of a row's title or text goes through here, which tells the search.
    DocRow* row_mut(std::string_view id);

    // ---- documents ----
    // Saves the open document first (save, then continue).
    void open_document(std::string id, fw::Context<Workspace>& cx);
    void open_document_at_block(std::string id, std::uint64_t ordinal, fw::Context<Workspace>& cx);
    void create_document(fw::Context<Workspace>& cx);
    void set_page(PageKind page, fw::Context<Workspace>& cx);
    // Gives the keyboard focus to what the page shows: the editor, else the root.
    void focus_page(fw::Context<Workspace>& cx);
    void update_editor_subpages(fw::Context<Workspace>& cx);
    void push_rows_to_editor(fw::Context<Workspace>& cx);
    // After a save of the open document: its own row's times reach nothing
    // the editor shows (its mention list leaves it out, and its back-references
    // come from the other documents), so only a new title or icon is pushed,
    // as that one entry.
    void push_saved_row_to_editor(fw::Context<Workspace>& cx);

    // ---- saving ----
    // Writes the open document if it has changes; `done(ok)` runs once the
    // write is answered (at once when there is nothing to write).
    void save_current(fw::Context<Workspace>& cx,
                      std::function<void(Workspace&, bool, fw::Context<Workspace>&)> done = {});
    // Runs `then` once the open document is saved; when the save fails,
    // keeps `then` as the pending continuation and raises the dialog.
    void with_saved(fw::Context<Workspace>& cx, Continuation then);
    // The dialog's answers: "重试" (true) and "放弃修改" (false).
    void resolve_pending_action(bool save_first, fw::Context<Workspace>& cx);
    // "取消".
    void cancel_pending_action(fw::Context<Workspace>& cx);
    // The save problem's own button: saves again, or restores the trashed
    // document and then saves it.
    void retry_failed_save(fw::Context<Workspace>& cx);
    // Saves the open document once more, restoring it from the trash first
    // when that is where it went.
    void save_again(fw::Context<Workspace>& cx, std::function<void(Workspace&, bool, fw::Context<Workspace>&)> done);
    // The confirmation dialog's confirm button: closes it, then runs what it asked about.
    void answer_confirm(fw::Context<Workspace>& cx);
    void on_editor_event(const editor::EditorEvent& event, fw::Context<Workspace>& cx);
    void on_editor_changed(fw::Context<Workspace>& cx);
    void sync_other_windows(fw::Context<Workspace>& cx);
    void apply_row_update(std::string_view id, const std::string& title, const std::optional<std::string>& icon,
                          fw::Context<Workspace>& cx);
    void on_activation_changed(bool active, fw::Context<Workspace>& cx);

    // ---- modes and view settings of the open document ----
    // Saves first; nothing happens when the mode is already `mode`.
    void set_mode(DocMode mode, fw::Context<Workspace>& cx);
    DocMode current_mode() const;
    // Hiding asks first unless refs_hide_no_ask is set; showing always asks.
    void request_refs_visibility(bool show, fw::Context<Workspace>& cx);
    void set_refs_hidden(bool hidden, fw::Context<Workspace>& cx);
    void set_info_options(bool hidden, bool created, bool modified, fw::Context<Workspace>& cx);
    // Fills doc_info and opens the information panel.
    void show_document_info(fw::Context<Workspace>& cx);

    // ---- the frame ----
    // The upper bound of the drawn sidebar width for a window `window_width` wide.
    static float sidebar_width_bounds(float window_width);
    float drawn_sidebar_width(float window_width) const;
    void open_search(fw::Window& window, fw::Context<Workspace>& cx);

    // ---- the search dialog (search_dialog.cpp) ----
    // The results of the field's query: with none, the 20 most recently
    // modified or opened rows; else title matches, then text matches, each
    // group in row order.
    std::vector<const DocRow*> filtered_rows(const fw::App& app) const;
    // filtered_rows with what each row's snippet reads, or only its first result.
    search::Hits search_hits(const fw::App& app, bool first_only) const;
    // All of search_hits, found once per query and state of the rows: the
    // key, the frame it draws and the selection's moves share them.
    std::shared_ptr<const search::Hits> search_results(const fw::App& app) const;
    std::string search_query(const fw::App& app) const;
    void move_search_selection(int step, fw::Context<Workspace>& cx);
    void open_search_result(std::size_t index, fw::Context<Workspace>& cx);
    // The pointer came over row `index`.
    void select_search_result(std::size_t index, fw::Context<Workspace>& cx);
    void close_search_dialog(fw::Context<Workspace>& cx);
    void clear_search(fw::Context<Workspace>& cx);
    void on_search_field_event(input::TextFieldEvent event, fw::Context<Workspace>& cx);
    // The search field, made with the first use.
    fw::Entity<input::TextField> search_field_entity(fw::Context<Workspace>& cx);
    void open_settings_section(std::uint8_t section, fw::Context<Workspace>& cx);

    // ---- filing (filing.cpp; pin and favourite in sidebar_glue.cpp) ----
    // Under `target` (none: the top level); a document is never moved under
    // itself or its own descendants.
    void move_documents(std::vector<std::string> ids, std::optional<std::string> target, fw::Context<Workspace>& cx);
    // The sidebar's rename once committed: trimmed, and nothing when unchanged.
    void rename_document(const std::string& id, std::string_view title, fw::Context<Workspace>& cx);
    using DuplicateDone = std::function<void(Workspace&, std::optional<std::string>, fw::Context<Workspace>&)>;
    // A top-level copy titled "{} 副本" / "{} copy"; `done` gets its id.
    void duplicate_document(const std::string& id, fw::Context<Workspace>& cx, DuplicateDone done = {});
    void duplicate_and_open(const std::string& id, fw::Context<Workspace>& cx);
    // The selected rows' copies, in row order; none is opened.
    void duplicate_selection(const std::vector<std::string>& selected, fw::Context<Workspace>& cx);

    // ---- import and copies (transfer_ops.cpp) ----
    // Saves first, converts the files on the pool, stores them in one batch,
    // opens the last one imported and shows one notice for all failures.
    void import_documents(std::vector<std::filesystem::path> paths, fw::Context<Workspace>& cx);
    // The document to copy: the open one's current content (after a save
    // whose result does not matter), any other read from the library; none
    // when there is nothing to copy.
    void document_for_copy(
        const std::string& id, fw::Context<Workspace>& cx,
        std::function<void(Workspace&, std::optional<model::Document>, fw::Context<Workspace>&)> then);

    // ---- the trash (trash_ops.cpp) ----
    // The display title of a live row, else of a trash entry, else empty.
    std::string title_of(std::string_view id) const;
    // Asks before deleting one document from a row or document menu.
    void confirm_delete(std::string id, fw::Context<Workspace>& cx);
    // Moves the documents and their descendants to the trash; refused while
    // another window shows one of them, and after a save of the open one.
    void delete_to_trash(std::vector<std::string> ids, fw::Context<Workspace>& cx);
    // `then` learns whether every document came back.
    void restore_from_trash(std::vector<std::string> ids, fw::Context<Workspace>& cx,
                            std::function<void(Workspace&, bool, fw::Context<Workspace>&)> then = {});
    void purge_from_trash(std::vector<std::string> ids, fw::Context<Workspace>& cx);
    // The store's collected warnings as one error notice, if any.
    void show_store_warnings(fw::Context<Workspace>& cx);
    // Store warnings, translated and joined, as the error notice and the save status.
    void show_warnings(std::vector<std::string> warnings, fw::Context<Workspace>& cx);

    // ---- notices ----
    void show_notice(NoticeKind kind, std::string text, fw::Context<Workspace>& cx);

    // ---- windows ----
    // Saves, then removes the window; on failure the dialog's continuation does.
    void close_window(fw::Context<Workspace>& cx);
    // "在新窗口中打开": closes the row menu, then after this event opens a
    // quick-note window on the document.
    void open_in_new_window(std::string id, fw::Context<Workspace>& cx);
    // Saves for a quit; `done(false)` when the save failed and the dialog shows.
    void save_before_quit(fw::Context<Workspace>& cx, std::function<void(bool, fw::App&)> done);

    // ---- the settings page (settings_glue.cpp) ----
    // Page 3 and, on pages 2 and 3, the settings navigation that the
    // sidebar shows in place of the document list.
    fw::AnyElement render_settings_page(fw::Window& window, fw::Context<Workspace>& cx);
    fw::AnyElement render_settings_nav(fw::Context<Workspace>& cx);
    // The two corner buttons, also at the left of the sidebar's top bar.
    fw::AnyElement render_corner_buttons(fw::Context<Workspace>& cx);
    // What the corner buttons and the update pill show, as a key.
    std::uint64_t corner_parts_key(fw::Context<Workspace>& cx);
    // The theme menu over everything while it is open on the Appearance section.
    std::optional<fw::AnyElement> render_theme_menu(fw::Window& window, fw::Context<Workspace>& cx);
    void open_settings_section(settings::SettingsSection section, fw::Context<Workspace>& cx);
    // Starts the watcher of the themes folder; the main window's workspace only.
    void start_theme_watch(fw::Context<Workspace>& cx);
    // The window's system appearance changed: when that changes the dark
    // flag (the preference follows the system), every window is refreshed.
    void system_appearance_changed(bool dark, fw::Context<Workspace>& cx);
    // Brings the editor and the fields up to date with the installed preferences.
    void refresh_after_preferences(fw::Context<Workspace>& cx);
    // The page's narrow view of this workspace, for one update.
    std::unique_ptr<settings::Host> settings_host(fw::Context<Workspace>& cx);

    // ---- shortcut recording and the shortcuts page (shortcut_recording.cpp) ----
    // While a recording runs the application has no key bindings at all, so
    // every key press reaches the recorder.
    void start_shortcut_recording(std::string action, fw::Window& window, fw::Context<Workspace>& cx);
    // True when a recording runs: the key press was taken.
    bool record_shortcut_key(const fw::KeyDownEvent& event, fw::Context<Workspace>& cx);
    void save_shortcut_recording(fw::Context<Workspace>& cx);
    // Installs the bindings again; the caller redraws.
    void stop_shortcut_recording(fw::Context<Workspace>& cx);
    void clear_shortcut(const std::string& action, fw::Context<Workspace>& cx);
    void reset_shortcut(const std::string& action, fw::Context<Workspace>& cx);
    // Drops every override but the global hot key's.
    void reset_all_shortcuts(fw::Context<Workspace>& cx);

    fw::WindowHandle window_handle() const { return window_; }
    const std::optional<std::string>& open_id() const { return open_id_; }
    const std::shared_ptr<EditorHandle>& editor() const { return editor_; }

    // ---- state (read by the screens) ----
    bool quick_note = false;
    // Changed through row_mut, set_rows and the sorts only, which advance
    // rows_version, so the sidebar tells unchanged rows without comparing them.
    std::vector<DocRow> rows;
    std::uint64_t rows_version = 0;
    // Before the first listing arrives the rows come from index.json alone.
    bool rows_loaded = false;
    std::vector<store::TrashEntry> trash_rows;
    PageKind page = PageKind::Document;

    bool unsaved = false;
    std::optional<std::string> save_error;
    std::optional<SaveProblem> save_problem;
    std::optional<ConfirmKind> pending_confirm;
    Continuation pending_continuation;

    std::shared_ptr<const std::string> notice;
    NoticeKind notice_kind = NoticeKind::Success;
    fw::Instant notice_shown_at{};

    settings::SettingsState settings_page;
    bool sidebar_visible = true;
    float sidebar_width = 280;

    // ---- sidebar, move dialog and document menu (sidebar_glue.cpp) ----
    // Everything the sidebar keeps but the width, which stays in sidebar_width.
    sidebar::State sidebar;
    std::optional<tree::MoveDialog> move_dialog;
    docmenu::State doc_menu;
    // The one object that answers all three for this workspace, and its
    // three faces (what the renders are handed).
    std::shared_ptr<void> sidebar_host;
    std::shared_ptr<sidebar::Host> sidebar_answers(fw::Context<Workspace>& cx);
    std::shared_ptr<tree::MoveHost> move_answers(fw::Context<Workspace>& cx);
    std::shared_ptr<docmenu::Host> doc_menu_answers(fw::Context<Workspace>& cx);
    // The column for the window's left edge, with its menus and drag overlay;
    // `parts` brings the top bar's corner buttons, the update pill and the
    // settings navigation (rows, page and open document are filled in here).
    // While the sidebar is hidden only a running drag's overlay is drawn.
    fw::AnyElement render_sidebar_column(fw::Window& window, fw::Context<Workspace>& cx, sidebar::Frame parts = {});
    // The move dialog and the document menu, for an element at the window's origin.
    std::optional<fw::AnyElement> render_move_dialog_layer(fw::Window& window, fw::Context<Workspace>& cx);
    std::vector<fw::AnyElement> render_doc_menu_layers(fw::Window& window, fw::Context<Workspace>& cx);
    // Whether the selection changed (false at the limit).
    bool toggle_batch_selection(std::string_view id);
    void open_move_dialog(std::vector<std::string> ids, fw::Context<Workspace>& cx);
    void toggle_pin(const std::string& id, fw::Context<Workspace>& cx);
    void toggle_favourite(const std::string& id, fw::Context<Workspace>& cx);
    // The row, the index and, when `id` is open here, the editor; a failed write puts all back.
    void set_page_width(const std::string& id, store::PageWidth width, fw::Context<Workspace>& cx);
    home::HomeSort home_sort = home::HomeSort::Visited;
    // The document whose export dialog is open is export_request (below); the dialog's choice.
    transfer::ExportScope export_scope = transfer::ExportScope::TextOnly;
    bool home_cards = true;
    fw::FocusHandle focus_handle;

    // ---- the frame's state ----
    // The sidebar's own state (rows, menus, batch mode, rename, drag) is
    // `sidebar`; the document menu's is `doc_menu`; the settings page's is
    // `settings_page`.
    bool info_open = false;
    // The reading/editing mode menu under the top bar's mode button, and
    // that button as last laid out.
    bool mode_menu_open = false;
    BoundsCell mode_menu_anchor = std::make_shared<std::optional<fw::Bounds>>();
    DocInfo doc_info;
    fw::FocusHandle info_focus;
    bool search_open = false;
    std::optional<fw::Entity<input::TextField>> search_field;
    std::optional<std::size_t> search_selected;
    std::shared_ptr<fw::ListState> search_list = fw::list_state(0);
    // The rows' search index, made in the background after each set_rows;
    // null until it is in, and a query reads every row.
    std::shared_ptr<search::RowIndex> search_index;
    // Counts set_rows: only the index made for the latest one is taken.
    std::uint64_t search_index_load = 0;
    // Rows changed while the index is being made.
    std::vector<std::string> search_index_touched;
    // What search_results last found, and for which query, rows and index.
    struct SearchMemo {
        std::string query;
        std::uint64_t rows_version = 0;
        const search::RowIndex* index = nullptr;
        std::shared_ptr<const search::Hits> hits;
    };
    mutable SearchMemo search_memo;
    // Whether a row's reminder (one to notify of) falls in (after, until]:
    // read from the rows' notify times, which follow the rows row_mut
    // touches and are read whole only after set_rows.
    bool row_reminder_due(std::int64_t after_ms, std::int64_t until_ms) const;
    void reminder_row_touched(std::string_view id);
    // The notify times of the rows' reminders, the rows touched since they
    // were read, or that every row is to be read again.
    struct ReminderTimes {
        bool read_all = true;
        std::vector<std::string> touched;
        std::set<std::pair<std::int64_t, std::string>> times;
        std::unordered_map<std::string, std::vector<std::int64_t>> of_row;
    };
    mutable ReminderTimes reminder_times;
    // The trash page's open row menu.
    struct TrashMenu {
        std::string id;
        fw::Point at;
        std::uint8_t corner = 0;  // 0 top left, 1 top right
    };
    std::optional<TrashMenu> trash_menu;
    std::shared_ptr<fw::UniformListScrollHandle> trash_scroll = std::make_shared<fw::UniformListScrollHandle>();
    bool shortcuts_open = false;
    std::optional<std::string> export_request;
    std::shared_ptr<BoundsMap> layout_bounds = std::make_shared<BoundsMap>();

    // Opens the open document's find bar, with the replace row when `replace`.
    void find_in_doc(bool replace, fw::Window& window, fw::Context<Workspace>& cx);

    // The action being recorded, its strokes so far, and the last failure of
    // a shortcut operation (an empty action: one of the whole page).
    std::optional<std::string> recording_action;
    std::vector<std::string> shortcut_strokes;
    std::optional<std::pair<std::string, std::string>> shortcut_error;
    fw::Entity<input::TextField> shortcut_search;

private:
    void init_shortcut_search(fw::Context<Workspace>& cx);
    void install_editor(std::string id, model::Document doc, bool shown_elsewhere_state,
                        std::optional<editor::EditorCore> other_state, fw::Context<Workspace>& cx);
    std::vector<std::shared_ptr<EditorHandle>> editors_elsewhere(std::string_view id, fw::App& app) const;
    // Every request for a document, and every change of the editor, takes
    // a new ticket; an answer read for an older ticket comes after the user
    // moved on and must leave the editor alone.
    std::uint64_t take_editor_ticket() { return ++editor_ticket_; }
    bool editor_ticket_current(std::uint64_t ticket) const { return ticket == editor_ticket_; }
    // Closes the open document's editor without saving it.
    void drop_editor();
    void raise_save_failed(Continuation then, fw::Context<Workspace>& cx);
    // Other windows that do not list document `id` yet (written here) reload their rows.
    void list_in_other_windows(const std::string& id, fw::Context<Workspace>& cx);
    // Writes "index.json" a little after a save, with the rows of every save until then.
    void schedule_index_flush(fw::Context<Workspace>& cx);
    // Writes the index now, with the rows that wait for it.
    void flush_index_now(fw::Context<Workspace>& cx);
    fw::AnyElement render_top_bar(fw::Window& window, fw::Context<Workspace>& cx);
    std::optional<fw::AnyElement> render_mode_menu(fw::Context<Workspace>& cx);
    fw::AnyElement build_top_bar(std::string title, const std::vector<CrumbEntry>& crumbs, fw::Context<Workspace>& cx);
    fw::AnyElement render_breadcrumb(const std::vector<CrumbEntry>& crumbs, fw::Context<Workspace>& cx);
    fw::AnyElement render_page(fw::Window& window, fw::Context<Workspace>& cx);
    std::optional<fw::AnyElement> render_save_problem(fw::Context<Workspace>& cx);
    fw::Div with_workspace_actions(fw::Div root, fw::Context<Workspace>& cx);
    void on_capture_key(const fw::KeyDownEvent& event, fw::Window& window, fw::Context<Workspace>& cx);
    void on_bubble_key(const fw::KeyDownEvent& event, fw::Window& window, fw::Context<Workspace>& cx);
    void apply_mode(bool reading, fw::Context<Workspace>& cx);
    void run_deletion(const std::vector<std::string>& requested, fw::Context<Workspace>& cx);
    void finish_deletion(store::TrashMoveResult result, std::optional<std::vector<store::TrashEntry>> listing,
                         std::vector<std::string> warnings, fw::Context<Workspace>& cx);

    fw::WindowHandle window_;
    std::optional<std::string> open_id_;
    std::shared_ptr<EditorHandle> editor_;
    fw::Subscription editor_subscription_;
    fw::Subscription search_subscription_;
    std::vector<fw::Subscription> subscriptions_;
    fw::Task autosave_task_;
    // When the first change that autosave_task_ waits for was made.
    fw::Instant unsaved_since_{};
    fw::Task notice_task_;
    // The write of "index.json" that the saves of a burst wait for.
    fw::Task index_flush_task_;
    // What the editor was last handed by push_rows_to_editor.
    struct PushedIndex {
        std::uint64_t digest = 0;
        std::vector<BackReference> refs;
        bool refs_hidden = false;
        // The open document's title and icon as pushed.
        std::string own_title;
        std::optional<std::string> own_icon;
    };
    std::optional<PushedIndex> pushed_index_;
    // Asks the files parsed ahead at start to stop once the window is gone.
    std::shared_ptr<void> stop_parsing_ahead_;
    // Where row() last found a row; checked before it is trusted.
    mutable std::size_t row_hint_ = 0;
    // The open document's ancestors as row indices, for the breadcrumb.
    std::vector<std::size_t> crumb_chain_;
    // Counts edits; a save clears `unsaved` only when no edit came after its snapshot.
    std::uint64_t edit_generation_ = 0;
    std::uint64_t editor_ticket_ = 0;
};

// ---- the application around the windows ----

// Every open window's workspace, in window order (windows whose root view is
// something else are left out).
std::vector<fw::Entity<Workspace>> workspaces(fw::App& app);
std::optional<fw::Entity<Workspace>> workspace_of(fw::App& app, const fw::WindowHandle& window);
void register_workspace_window(fw::App& app, const fw::WindowHandle& window, fw::WeakEntity<Workspace> ws);
// Opens a window whose root view is a new Workspace.
std::expected<fw::WindowHandle, std::string> open_workspace_window(fw::App& app, const fw::WindowOptions& options,
                                                                   Workspace::Options ws_options);

// Saves every workspace window in turn, then quits; stops at the first window
// whose save fails (its dialog's continuation runs this again).
void save_all_and_quit(fw::App& app);
// Quits after writing what is still waiting: each window's unsaved document
// and every queued store job.
void quit_now(fw::App& app);
void close_window(fw::App& app, const fw::WindowHandle& window);
void quit_when_no_windows(fw::App& app);

// Checks the reminders of every document once (a live editor's over its
// row's) for notify times in (last, now] and hands each due one to the notifier.
void check_reminders(fw::App& app, std::int64_t last_ms, std::int64_t now_ms);
struct ReminderNotifier {
    std::function<void(fw::App&, const std::string& title, const model::Reminder&)> notify;
};
// One app-wide loop: every 15 s.
void start_reminder_loop(fw::App& app);

// The application-level answers to the app menu's and File menu's
// commands; they run only when no element of the focused window took the
// command. Closing waits until the dispatch is over, then saves first.
void on_hide_app_action(fw::App& app);
void on_hide_others_action(fw::App& app);
void on_show_all_action(fw::App& app);
void on_close_window_action(fw::App& app);
void on_quit_action(fw::App& app);

// Key tables and menus; registers the five handlers above.
void bind_workspace_keys(fw::App& app);
// The image viewer's table, context "Lightbox".
std::expected<void, std::string> bind_lightbox_keys(fw::App& app);
std::vector<fw::Menu> app_menus(fw::App& app);
void install_app_menus(fw::App& app);

}  // namespace velto::app
