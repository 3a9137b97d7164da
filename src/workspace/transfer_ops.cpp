/*
 * Runs a window's document export and import as chains of asynchronous steps. An export goes from
 * the dialog's request through a copy of the document and a path prompt to a background write. An
 * import goes from a path prompt through a background read of the chosen files to a single store
 * job, then reloads the rows and opens the last document made. Callbacks that outlive a call hold
 * the workspace weakly and get back to it through an update. Steps that end early, such as a
 * cancelled prompt, mostly do so without a notice.
 */
#include "src/workspace/transfer_ops.hpp"

#include <cstdlib>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "core/i18n/i18n.hpp"
#include "core/settings/settings.hpp"
#include "core/paste_markdown/paste_markdown.hpp"
#include "core/store/files.hpp"
#include "core/tree/tree.hpp"
#include "src/workspace/shared_store.hpp"

namespace velto::transfer {

namespace {

using app::Continuation;
using app::Workspace;
using WsContext = fw::Context<Workspace>;

// The raw titles of the document's direct children, in tree order.
std::vector<std::string> child_titles(const Workspace& ws, const std::string& id) {
    // Built from the rows as they stand at this call, so an export gets the child titles of the
    // moment its document copy arrived, not of the moment the dialog opened.
    const auto tree = tree::build_entry_tree(ws.rows);
    std::vector<std::string> titles;
    for (const auto* child : tree.children_of(id)) titles.push_back(child->title);
    return titles;
}

// The background closure shares ownership of the job, so the write does not depend on the window.
// The window is reached only through `weak` afterwards, and the result of that update is dropped:
// nobody is told if the window has gone.
void run_export(ExportJob job, const fs::path& chosen, fw::WeakEntity<Workspace> weak, fw::App& app) {
    auto shared_job = std::make_shared<ExportJob>(std::move(job));
    app.background([shared_job, chosen] { return write_export(*shared_job, chosen); },
                   [weak](ExportOutcome outcome, fw::App& app) {
                       // An outcome that yields no notice ends the export silently; whatever does
                       // yield one is shown as an error.
                       auto notice = export_notice(outcome);
                       if (!notice) return;
                       (void)weak.update(app, [&](Workspace& ws, WsContext& cx) {
                           ws.show_notice(app::NoticeKind::Error, std::move(*notice), cx);
                       });
                   })
        .detach();
}

}  // namespace

fw::NewPathOptions export_path_options(const std::string& suggested_name) {
    fw::NewPathOptions options;
    const char* home = std::getenv("HOME");
    // getenv returns null when HOME is unset, and a path must not be built from null, so the
    // directory is then left empty. With HOME at /home/a it is /home/a/Downloads.
    options.directory = home ? fs::path(home) / "Downloads" : fs::path();
    options.suggested_name = fw::safe_file_name(suggested_name);
    return options;
}

fw::PathPromptOptions import_path_options() {
    fw::PathPromptOptions options;
    options.files = true;
    options.directories = false;
    options.multiple = true;
    options.prompt = std::string(i18n::tr("导入"));
    for (std::string_view extension : IMPORT_EXTENSIONS) options.extensions.emplace_back(extension);
    return options;
}

void open_export_dialog(Workspace& ws, std::string id, WsContext& cx) {
    // A set request is what start_export looks for; without one it does nothing.
    ws.export_request = std::move(id);
    ws.export_scope = ExportScope::TextOnly;
    cx.notify();
}

void start_export(Workspace& ws, WsContext& cx) {
    // Takes the request and clears it in one step, so a second call before the dialog is opened
    // again finds nothing and one request cannot export twice.
    auto target = std::exchange(ws.export_request, std::nullopt);
    if (!target) return;
    cx.notify();
    // Read now and captured by value: opening the dialog for another document while this export is
    // under way sets ws.export_scope back, which must not change this one.
    const ExportScope scope = ws.export_scope;
    ws.document_for_copy(*target, cx,
                         [scope, id = *target](Workspace& ws, std::optional<model::Document> document, WsContext& cx) {
                             // No document means that it could not be read or that the editor was
                             // gone after the save; no path is asked for then.
                             if (!document) return;
                             ExportJob job{scope, std::move(*document), child_titles(ws, id)};
                             // The name has to be taken before the job is moved into the shared
                             // pointer below.
                             const std::string suggested = export_file_stem(job.document) + ".md";
                             auto shared_job = std::make_shared<ExportJob>(std::move(job));
                             auto weak = cx.weak_self();
                             cx.app()
                                 .prompt_for_new_path(export_path_options(suggested),
                                                      [shared_job, weak](fw::NewPathAnswer answer, fw::App& app) {
                                                          // A cancelled or failed dialog ends the export without a
                                                          // word.
                                                          if (!answer || !*answer) return;
                                                          // The first star unwraps the dialog's result, the
                                                          // second the optional path, both checked just above.
                                                          // The job is moved out, so this callback can serve
                                                          // one answer only.
                                                          run_export(std::move(*shared_job), **answer, weak, app);
                                                      })
                                 .detach();
                         });
}

void start_import(Workspace&, WsContext& cx) {
    auto weak = cx.weak_self();
    cx.app()
        .prompt_for_paths(import_path_options(),
                          [weak](fw::PathsAnswer answer, fw::App& app) {
                              // A failed dialog and an empty choice end the import alike, with
                              // nothing read.
                              if (!answer || answer->empty()) return;
                              (void)weak.update(app, [&](Workspace& ws, WsContext& cx) {
                                  ws.import_documents(std::move(*answer), cx);
                              });
                          })
        .detach();
}

}  // namespace velto::transfer

namespace velto::app {

namespace {

// What the background read hands back: one result per path, in the order of the paths, each a
// document or an error text, and one list of the pictures dropped across all the files.
struct ImportRead {
    std::vector<std::expected<model::Document, std::string>> documents;
    std::vector<image::DroppedImage> dropped;
};

// Which pictures an import left out and why; the rest of each document
// came in.
std::string dropped_pictures_notice(const std::vector<image::DroppedImage>& dropped) {
    std::vector<std::string> each;
    for (const auto& d : dropped) {
        const std::string reason = settings::translate_message(d.reason);
        each.push_back(i18n::english() ? fmt::format("{} ({})", d.name, reason)
                                       : fmt::format("{}（{}）", d.name, reason));
    }
    // Two pictures a.png and b.png with reasons X and Y read in English "2 pictures could not be
    // imported: a.png (X); b.png (Y)".
    const std::string list = joined(each, i18n::english() ? "; " : "；");
    return i18n::english() ? fmt::format("{} pictures could not be imported: {}", dropped.size(), list)
                           : fmt::format("{} 张图片未能导入：{}", dropped.size(), list);
}

}  // namespace

// Waits behind with_saved because the import may end by opening another document in the editor. It
// then makes two hops, a background read and a store job, and comes back to the window to report.
void Workspace::import_documents(std::vector<std::filesystem::path> paths, fw::Context<Workspace>& cx) {
    with_saved(cx, [paths = std::move(paths)](Workspace&, fw::Context<Workspace>& cx) {
        auto* shared = shared_store::shared(cx.app());
        if (!shared) return;
        // Reading and converting run on the pool; the store side is one
        // worker job with one lock and one index write.
        const std::filesystem::path assets = store::assets_dir();
        cx.background(
              [paths, assets] {
                  ImportRead read;
                  read.documents.reserve(paths.size());
                  // The files are read one after another inside this one task, so they can all
                  // append to `dropped` without a lock.
                  for (const auto& path : paths)
                      read.documents.push_back(transfer::read_import_file(path, assets, &read.dropped));
                  return read;
              },
              [](Workspace&, ImportRead imported, fw::Context<Workspace>& cx) {
                  auto& read = imported.documents;
                  // The store is looked up again after the read instead of carrying the raw
                  // pointer across it; null ends the import here.
                  auto* shared = shared_store::shared(cx.app());
                  if (!shared) return;
                  bool failed = false;
                  // A Markdown file over the size cap says so, unless other
                  // files failed for other reasons too.
                  bool only_too_large = true;
                  auto documents = std::make_shared<std::vector<model::Document>>();
                  // A file that failed is skipped and the others still go on to the store.
                  for (auto& one : read) {
                      if (one) {
                          documents->push_back(std::move(*one));
                          continue;
                      }
                      failed = true;
                      // Stays true only while each failure so far is the size cap. One file too
                      // large and one unreadable leave it false, and the general text is shown.
                      only_too_large = only_too_large && one.error() == paste::MARKDOWN_IMPORT_TOO_LARGE;
                  }
                  // Runs even when no file could be read, since the failure notice is shown from
                  // this job's callback.
                  shared->run(
                      cx.app(),
                      [documents](store::Store& s, store::ParsedFiles&) {
                          return store::create_documents_with(s, *documents);
                      },
                      [weak = cx.weak_self(), failed, only_too_large, dropped = std::move(imported.dropped)](
                          std::vector<std::expected<std::string, std::string>> made, fw::App& app) mutable {
                          std::optional<std::string> last;
                          // The last success wins: with made, failed, made, the third id is
                          // opened. A failure in the store is never the size cap, so it also
                          // clears only_too_large.
                          for (auto& id : made) {
                              if (id) {
                                  last = std::move(*id);
                              } else {
                                  failed = true;
                                  only_too_large = false;
                              }
                          }
                          (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                              // Opening waits for the reload so that the rows can already hold the
                              // new document. If nothing was made, the open document stays as it
                              // is.
                              ws.reload_rows(cx, [last](Workspace& ws, fw::Context<Workspace>& cx) {
                                  if (last) ws.open_document(*last, cx);
                              });
                              std::vector<std::string> told;
                              // only_too_large also starts out true when nothing failed, so it
                              // means something only under `failed`.
                              if (failed)
                                  told.emplace_back(i18n::tr(only_too_large
                                                                 ? paste::MARKDOWN_IMPORT_TOO_LARGE
                                                                 : std::string_view("导入失败，请检查文件格式")));
                              if (!dropped.empty()) told.push_back(dropped_pictures_notice(dropped));
                              if (!told.empty())
                                  ws.show_notice(NoticeKind::Error, joined(told, i18n::english() ? "; " : "；"), cx);
                              cx.notify();
                          });
                      });
              })
            .detach();
    });
}

// Gives `then` a document of its own by one of two routes: the open document is cloned from the
// editor after a save, another one is read by a store job. An empty optional stands for failure,
// without its reason. With no store, `then` runs before this call returns.
void Workspace::document_for_copy(
    const std::string& id, fw::Context<Workspace>& cx,
    std::function<void(Workspace&, std::optional<model::Document>, fw::Context<Workspace>&)> then) {
    if (open_id_ && *open_id_ == id) {
        // The editor's content is what the user sees, saved or not.
        save_current(cx, [then = std::move(then)](Workspace& ws, bool, fw::Context<Workspace>& cx) {
            std::optional<model::Document> copy;
            // A clone leaves the editor's document untouched when the caller moves its copy on.
            // The editor is checked here because the save may end after it was dropped.
            if (ws.editor_) copy = ws.editor_->document(cx.app()).clone();
            then(ws, std::move(copy), cx);
        });
        return;
    }
    auto* shared = shared_store::shared(cx.app());
    if (!shared) return then(*this, std::nullopt, cx);
    shared->run(
        cx.app(), [id](store::Store& s, store::ParsedFiles&) { return store::read_document(s, id); },
        [weak = cx.weak_self(), then = std::move(then)](std::expected<model::Document, std::string> read,
                                                        fw::App& app) mutable {
            (void)weak.update(app, [&](Workspace& ws, fw::Context<Workspace>& cx) {
                then(ws, read ? std::optional<model::Document>(std::move(*read)) : std::nullopt, cx);
            });
        });
}

}  // namespace velto::app
